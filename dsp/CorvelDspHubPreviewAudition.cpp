#include "dsp/CorvelDspHubPreviewAudition.h"

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/hub/CorvelNexus.h"

void CorvelDspHubPreviewAudition::Start(CCorvelSample* sample, int32_t key) {
  CCorvelRTAudition* player = hub_ ? hub_->AuditionPlayer() : nullptr;
  CCorvelExecution* x = hub_ ? hub_->Execution() : nullptr;
  if (!sample || !player || !x) return;
  // The start lets go of whatever the player held, under its lock.
  player->Start(sample, key & 0xFF);
  x->SetAuditionActive(true);
}

void CorvelDspHubPreviewAudition::Stop() {
  // The preview's copy is deleted after this: the player lets go of it first.
  if (hub_) hub_->StopAuditionPlayer();
}

bool CorvelDspHubPreviewAudition::Active() {
  CCorvelExecution* x = hub_ ? hub_->Execution() : nullptr;
  return x && x->AuditionActive();
}

double CorvelDspHubPreviewAudition::PlayPosition() {
  CCorvelRTAudition* player = hub_ ? hub_->AuditionPlayer() : nullptr;
  return player ? player->PlayPosition() : 0.0;
}

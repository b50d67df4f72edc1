// The hub's side of auditions: starting one at a key, and the stops that
// wait for the audio thread before a sample may go away.
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/hub/CorvelNexus.h"
#include "platform/CorvelPlatform.h"

namespace {
CCorvelSample *gAuditionSample = nullptr;
constexpr int kStopPolls = 100;
constexpr uint32_t kStopPollMs = 5;
}  // namespace

CCorvelSample *CorvelCurrentAuditionSample() { return gAuditionSample; }

CCorvelRTAudition *CorvelNexus::AuditionPlayer() const { return engine_ ? engine_->Audition() : nullptr; }

bool CorvelNexus::StopAudition() {
  const bool ended = StopAuditionPlayer();
  gAuditionSample = nullptr;
  return ended;
}

bool CorvelNexus::StopAuditionPlayer() {
  CCorvelRTAudition *player = AuditionPlayer();
  bool ended = true;
  if (player && execution_) {
    if (execution_->AuditionActive()) {
      player->Release();
      for (int i = 0; i < kStopPolls && execution_->AuditionActive(); ++i) {
        if (stopPollWait_)
          stopPollWait_(stopPollWaitContext_);
        else
          gCorvelPlatform->Sleep(kStopPollMs);
      }
      ended = !execution_->AuditionActive();
    }
    // A block that never came leaves the voice on the sample: it lets go
    // under the lock, so whoever deletes the sample next is safe.
    player->Detach();
    execution_->SetAuditionActive(false);
  }
  return ended;
}

void CorvelNexus::ReleaseAudition() {
  if (releaseAudition) releaseAudition();
  if (CCorvelRTAudition *player = AuditionPlayer()) {
    player->Release();
    player->Detach();
  }
  if (execution_) execution_->SetAuditionActive(false);
  gAuditionSample = nullptr;
}

void CorvelNexus::ForgetAuditionSample(const CCorvelSample *sample) {
  if (!sample) return;
  CCorvelRTAudition *player = AuditionPlayer();
  if (gAuditionSample == sample || (player && player->Holds(sample))) StopAudition();
}

void CorvelNexus::AuditionSample(CCorvelSample *sample, int key) {
  CCorvelRTAudition *player = AuditionPlayer();
  const bool active = execution_ && execution_->AuditionActive();
  if (sample && sample == gAuditionSample && active) return;
  if (gAuditionSample) StopAudition();
  if (sample && player && execution_) {
    // A voice still flagged (a sample that played out was not stopped, or a
    // stop that timed out) is waited for like any stop; the start itself then
    // lets go of whatever the player held under the lock.
    if (execution_->AuditionActive()) StopAudition();
    player->Start(sample, key & 0xFF);
    execution_->SetAuditionActive(true);
  }
  gAuditionSample = sample;
}

#include "host/hub/EngineQuiesce.h"

#include "host/hub/CorvelNexus.h"

EngineQuiesce::EngineQuiesce(CorvelNexus* hub, bool stopStreaming) : hub_(hub) {
  // Without the pause nothing was detached, and nothing is to be undone.
  if (hub_ && !hub_->QuiesceEngine(stopStreaming)) hub_ = nullptr;
}

void EngineQuiesce::Reattach(bool loadMultisetup) {
  if (!hub_ || reattached_) return;
  hub_->AttachBank(loadMultisetup);
  reattached_ = true;
}

EngineQuiesce::~EngineQuiesce() {
  if (!hub_) return;
  Reattach(false);
  hub_->ResumeEngine();
}

/*
 * Connects the processing commands to one hub by forwarding commits, sample copies and stores to
 * the hub's agents and by keeping its engine guards. Every operation first checks for a missing
 * hub and then fails without side effects, except that a sample handed over for storing is still
 * freed. CorvelDspUseHub owns the single agent it installs, and the agent uninstalls itself when
 * destroyed.
 */
#include "dsp/CorvelDspHubAgent.h"

#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "host/hub/EngineQuiesce.h"

CorvelDspHubAgent::CorvelDspHubAgent(CorvelNexus* hub) : hub_(hub) {}

CorvelDspHubAgent::~CorvelDspHubAgent() {
  // Clears the installed pointer only if it still names this agent, so a successor installed
  // meanwhile is left alone.
  if (CorvelDspAgent() == this) CorvelDspInstallSampleAgent(nullptr);
  while (!guards_.empty()) guards_.pop_back();
}

bool CorvelDspHubAgent::CommitEdit(CCorvelEditSample* edit) {
  if (!hub_) return false;
  // Resets the status first, so that a value left by an earlier store is not taken for the result
  // of this one.
  CorvelSetLastStoreStatus(0);
  return hub_->EditAgent().CommitEdit(edit);
}

CCorvelEditSample* CorvelDspHubAgent::EditSampleCopy(int32_t sampleNumber) {
  return hub_ ? SampleTransferAgent(hub_).EditSampleCopy(sampleNumber) : nullptr;
}

bool CorvelDspHubAgent::StoreSample(CCorvelSample* sample, int32_t slot) {
  if (!hub_) {
    delete sample;
    return false;
  }
  CorvelSetLastStoreStatus(0);
  return SampleTransferAgent(hub_).StoreSample(sample, slot);
}

bool CorvelDspHubAgent::BeginQuiesce() {
  if (!hub_) return false;
  auto guard = std::make_unique<EngineQuiesce>(hub_, true);
  // A guard that was refused is destroyed on return and never stored, so EndQuiesce must be called
  // only after a true result.
  if (!guard->Held()) return false;
  guards_.push_back(std::move(guard));
  return true;
}

void CorvelDspHubAgent::EndQuiesce() {
  // Releases the newest guard; nested calls therefore need one end for each successful begin.
  if (!guards_.empty()) guards_.pop_back();
}

void CorvelDspUseHub(CorvelNexus* hub) {
  static std::unique_ptr<CorvelDspHubAgent> agent;
  // Destroying the old agent first also uninstalls it, so a null hub leaves none behind.
  agent.reset();
  if (!hub) return;
  agent = std::make_unique<CorvelDspHubAgent>(hub);
  CorvelDspInstallSampleAgent(agent.get());
}

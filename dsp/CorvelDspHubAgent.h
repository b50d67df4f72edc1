#pragma once
// The sample processing commands' agent over a hub: commits go through the
// hub's sample editor agent, copies and stores through a transfer agent, and
// the quiesce is the hub's guard, refused when the render cannot be paused.
#include <memory>
#include <vector>

#include "dsp/CorvelDspCommand.h"

class CorvelNexus;
class EngineQuiesce;

class CorvelDspHubAgent : public CorvelDspSampleAgent {
 public:
  explicit CorvelDspHubAgent(CorvelNexus* hub);
  ~CorvelDspHubAgent() override;
  CorvelDspHubAgent(const CorvelDspHubAgent&) = delete;
  CorvelDspHubAgent& operator=(const CorvelDspHubAgent&) = delete;

  bool CommitEdit(CCorvelEditSample* edit) override;
  CCorvelEditSample* EditSampleCopy(int32_t sampleNumber) override;
  // The sample is taken over whatever the result.
  bool StoreSample(CCorvelSample* sample, int32_t slot) override;
  bool BeginQuiesce() override;
  void EndQuiesce() override;

 private:
  CorvelNexus* hub_;
  std::vector<std::unique_ptr<EngineQuiesce>> guards_;
};

// Makes the hub's agent the one every command uses (null: none); the hub
// must outlive it or be replaced by the next call.
void CorvelDspUseHub(CorvelNexus* hub);

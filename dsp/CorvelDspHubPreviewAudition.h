#pragma once
#include "dsp/CorvelDspAnalysisCommands.h"

class CorvelNexus;

// The previews' audition through the hub's audition player: the preview
// thread starts it on its looping copy, the dialog's thread stops it. It
// leaves the user interface's current audition sample alone, since that is
// the GUI thread's.
class CorvelDspHubPreviewAudition : public CorvelDspPreviewAudition {
 public:
  explicit CorvelDspHubPreviewAudition(CorvelNexus* hub) : hub_(hub) {}
  void Start(CCorvelSample* sample, int32_t key) override;
  void Stop() override;
  bool Active() override;
  double PlayPosition() override;

 private:
  CorvelNexus* hub_;
};

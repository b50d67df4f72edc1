// Processing commands run against a real hub's bank through the hub's agent:
// a gain edit's Do, Undo and Redo measured on the bank sample and at the
// output, and a quiesce the hub refuses while a block does not end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/CorvelDspEdits.h"
#include "dsp/CorvelDspHubAgent.h"
#include "engine/core/CorvelExecution.h"
#include "host/hub/CorvelSampleAgents.h"
#include "host/hub/EngineQuiesce.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelSampleList.h"
#include "tests/host/OfflineHub.h"

namespace {
struct DspHub : OfflineHub {
  DspHub() {
    {
      EngineQuiesce change(&hub, false);
      SineBank::Fill(*hub.DataManager()->GetBank());
      change.Reattach(true);
    }
    CorvelDspUseHub(&hub);
  }
  ~DspHub() { CorvelDspUseHub(nullptr); }
  CCorvelSample* BankSample() const { return hub.DataManager()->GetBank()->samples->GetSample(1); }
  // Level of the bank sample's frames, both sides.
  double SampleDb() const {
    CCorvelSample* s = BankSample();
    double sum = 0;
    for (int c = 0; c < 2; ++c)
      for (int f = 0; f < s->frameCount; ++f) {
        const double v = s->width == 2 ? s->GetShortFrame(c, f) / 32768.0 : s->GetFloatFrame(c, f);
        sum += v * v;
      }
    return 10 * std::log10(sum / (2.0 * s->frameCount));
  }
  double NoteDb() {
    Send(kNoteOn, 60, 127);
    std::vector<float> out;
    Render(40, &out);
    Send(kNoteOn, 60, 0);
    Render(20, nullptr);
    return RmsDb(out, 16 * 2 * kBlock, out.size());
  }
};
}  // namespace

TEST(DspHubAgent, AGainEditIsInTheBankSampleAndUndoAndRedoTakeItBackAndForth) {
  DspHub o;
  const double sampleDb = o.SampleDb(), noteDb = o.NoteDb();
  // The sine's own level, from its peak.
  EXPECT_NEAR(sampleDb, 20 * std::log10(SineBank::kPeak / std::sqrt(2.0)), 0.05);
  std::unique_ptr<CCorvelEditSample> source(SampleTransferAgent(&o.hub).EditSampleCopy(1));
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(o.hub.Submit(new CorvelDspAdjustGainCommand(&o.hub, 16500, *source, -6.0f, false, false), true));

  struct Step {
    const char* name;
    bool (CorvelNexus::*run)();
    double change;
  } steps[] = {{"do", nullptr, -6.0}, {"undo", &CorvelNexus::Undo, 0.0}, {"redo", &CorvelNexus::Redo, -6.0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.run) ASSERT_TRUE((o.hub.*s.run)());
    EXPECT_NEAR(o.SampleDb(), sampleDb + s.change, 0.05);
    EXPECT_NEAR(o.NoteDb(), noteDb + s.change, 0.1);
    EXPECT_EQ(o.BankSample()->width, 2);
  }
}

TEST(DspHubAgent, TheQuiesceIsRefusedWhileABlockDoesNotEnd) {
  DspHub o;
  CCorvelExecution* x = o.hub.Execution();
  x->SetPauseWaitSteps(3);
  ASSERT_TRUE(x->BeginBlock());
  bool ran = false;
  EXPECT_FALSE(DspWithQuiesce([&] { ran = true; }));
  EXPECT_FALSE(ran);
  x->EndBlock();
  x->SetPauseWaitSteps(CCorvelExecution::kPauseWaitSteps);
  EXPECT_TRUE(DspWithQuiesce([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(x->Paused());
}

// Convert Sample Rate in the sample editor: the dialog of the one sample asks
// for the rate, and the sample is converted by new rate / its own rate.
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>

#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "dsp/CorvelDspHubAgent.h"
#include "samples/CorvelEditSample.h"
#include "tests/views/SampleEditorRig.h"

namespace {
using RateRig = SampleEditorRig;

// Frames per cycle of the bank sample's left channel, from its rising zero crossings.
double FramesPerCycle(CCorvelSample* s) {
  int first = -1, last = -1, crossings = 0;
  for (int f = 1; f < static_cast<int>(s->frameCount); ++f)
    if (s->GetShortFrame(0, f - 1) < 0 && s->GetShortFrame(0, f) >= 0) {
      if (first < 0) first = f;
      last = f;
      ++crossings;
    }
  return crossings > 1 ? double(last - first) / (crossings - 1) : 0.0;
}
}  // namespace

TEST(SampleEditorRate, ConvertSampleRateAsksTheSamplesOwnDialogAndKeepsThePitch) {
  RateRig r;
  ASSERT_NE(r.view, nullptr);
  ASSERT_NE(r.view->EditSample(), nullptr);
  SampleEditorDialogRequest asked;
  int32_t rate = 22050;
  CorvelSetSampleEditorDialog([&](QWidget*, const SampleEditorDialogRequest& request, SampleEditorDialogValues* v) {
    asked = request;
    v->v[0] = rate;
    return true;
  });
  EXPECT_NEAR(FramesPerCycle(r.Bank()), SineBank::kSampleRate / SineBank::kFrequency, 0.5);
  const size_t steps = r.rig.hub->HistorySize();
  EXPECT_TRUE(r.view->OnCommand(CCorvelSampleView::kCmdSampleRate));
  EXPECT_EQ(asked.command, CCorvelSampleView::kCmdSampleRate);
  EXPECT_NE(asked.edit, nullptr) << "the dialog works on the sample being edited";
  EXPECT_EQ(asked.loopIndex, r.view->CurrentLoop());
  ASSERT_EQ(r.rig.hub->HistorySize(), steps + 1) << "one undo step";
  EXPECT_EQ(r.Bank()->GetRate(), 22050u);
  EXPECT_NEAR(r.Bank()->frameCount, SineBank::kFrames / 2, 2);
  // The same tone at half the rate: half the frames a cycle.
  EXPECT_NEAR(FramesPerCycle(r.Bank()), 22050 / SineBank::kFrequency, 0.5);

  // The rate the sample already has converts nothing.
  EXPECT_TRUE(r.view->OnCommand(CCorvelSampleView::kCmdSampleRate));
  EXPECT_EQ(r.rig.hub->HistorySize(), steps + 1);
  // Cancel changes nothing either.
  rate = 11025;
  CorvelSetSampleEditorDialog([](QWidget*, const SampleEditorDialogRequest&, SampleEditorDialogValues*) { return false; });
  EXPECT_TRUE(r.view->OnCommand(CCorvelSampleView::kCmdSampleRate));
  EXPECT_EQ(r.rig.hub->HistorySize(), steps + 1);
  EXPECT_EQ(r.Bank()->GetRate(), 22050u);
}

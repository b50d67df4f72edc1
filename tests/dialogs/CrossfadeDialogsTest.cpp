// Loop Processing and Paste: the longest crossfade each allows, worked by
// hand from the loop, the selection and the clipboard sample, and the values
// they keep for the rest of the run.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "dialogs/CorvelCrossfadeDialogs.h"
#include "dsp/CorvelDspEdits.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"
#include "tests/dialogs/DialogRig.h"

namespace {

class CrossfadeDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    LoopProcessSettings() = {};
    DspPasteSettings() = {};
  }
  // A sample of frames at rate, with the loop from start to its last frame.
  static void Shape(CCorvelSample& s, int32_t frames, uint32_t rate, int32_t loopStart = -1, int32_t loopLast = -1) {
    s.frameCount = frames;
    s.rate = rate;
    if (loopStart >= 0) s.SetLoop(loopStart, loopLast);
  }
};

TEST_F(CrossfadeDialogs, LoopMaximumFromTheLoop) {
  struct Case {
    int32_t start, last;  // -1: no loop
    int32_t maximum;
  } cases[] = {
      {1000, 1099, 98},  // the loop's length minus one, less one
      {0, 999, 0},       // no frames before the loop
      {10, 5000, 9},     // the frames before it, less one
      {-1, -1, 0},       // no such loop
      {1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    CCorvelSample s;
    Shape(s, 10000, 44100, c.start, c.last);
    LoopProcessSettings().crossfadeLength = 500;  // from an earlier use
    CLoopDialog d(nullptr, s, 0);
    EXPECT_EQ(d.Maximum(), c.maximum);
    EXPECT_EQ(LoopProcessSettings().crossfadeLength, c.maximum);
    EXPECT_EQ(d.crossfade_.length->maximum(), c.maximum);
    EXPECT_EQ(d.crossfade_.frames->isEnabled(), c.maximum > 0);
    EXPECT_EQ(d.crossfade_.length->isEnabled(), c.maximum > 0);
  }
}

TEST_F(CrossfadeDialogs, LoopLengthFieldAndSecondsAndOk) {
  CCorvelSample s;
  Shape(s, 10000, 1000, 1000, 1099);
  CLoopDialog d(nullptr, s, 0);
  EXPECT_FALSE(d.compress_->isChecked());
  EXPECT_TRUE(d.crossfade_.linear->isChecked());
  TypeAndLeave(d.crossfade_.frames, "1000");
  EXPECT_EQ(d.crossfade_.frames->text(), "98");
  EXPECT_EQ(d.crossfade_.length->value(), 98);
  EXPECT_EQ(d.crossfade_.seconds->text(), "0.098");
  d.crossfade_.length->setValue(50);
  EXPECT_EQ(d.crossfade_.frames->text(), "50");
  EXPECT_EQ(d.crossfade_.seconds->text(), "0.050000");
  d.truncate_->click();
  d.crossfade_.equalPower->click();
  EXPECT_TRUE(Shot(d, "loop_processing"));
  d.accept();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  const CorvelLoopProcessParams p = d.Params();
  EXPECT_EQ(p.loopIndex, 0);
  EXPECT_FALSE(p.compress);
  EXPECT_TRUE(p.truncate);
  EXPECT_EQ(p.crossfadeLength, 50);
  EXPECT_FALSE(p.linear);
}

TEST_F(CrossfadeDialogs, LoopCancelKeepsWhatWasToggledForTheNextUse) {
  CCorvelSample s;
  Shape(s, 10000, 44100, 1000, 1099);
  {
    CLoopDialog d(nullptr, s, 0);
    d.compress_->click();
    d.crossfade_.length->setValue(40);
    d.reject();
  }
  CLoopDialog d(nullptr, s, 0);
  EXPECT_TRUE(d.compress_->isChecked());
  EXPECT_EQ(d.crossfade_.frames->text(), "40");
  // A number in range typed but not left: the trackbar still gives 40.
  TypeAndEnter(d, d.crossfade_.frames, "70");
  EXPECT_EQ(d.Params().crossfadeLength, 40);
  // Out of range without leaving the field: refused, the dialog stays.
  CLoopDialog again(nullptr, s, 0);
  TypeAndEnter(again, again.crossfade_.frames, "500");
  EXPECT_NE(again.result(), QDialog::Accepted);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), u"Please enter an integer between 0 and 98.");
}

TEST_F(CrossfadeDialogs, PasteMaximumWorkedByHand) {
  struct Case {
    int32_t clipFrames;
    uint32_t clipRate;
    int32_t selStart, selEnd;
    int32_t mode;
    int32_t maximum;
  } cases[] = {
      {1000, 44100, 100, 100, 0, 100},    // the frames before the insertion point
      {1000, 44100, 5000, 5000, 0, 500},  // half the clipboard
      {1000, 22050, 5000, 5000, 0, 1000}, // at half the rate it counts twice
      {1000, 44100, 5000, 5300, 1, 150},  // a mix: half the span mixed over
      {1000, 44100, 5000, 9990, 2, 9},    // the frames after the range
      {0, 44100, 5000, 5000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    CCorvelSample target;
    Shape(target, 10000, 44100);
    target.selectionStart = c.selStart;
    target.selectionEnd = c.selEnd;
    CCorvelSample clip;
    Shape(clip, c.clipFrames, c.clipRate);
    EXPECT_EQ(CPasteDialog::MaximumCrossfade(target, &clip, c.mode), c.maximum);
  }
  CCorvelSample target;
  Shape(target, 10000, 44100);
  target.selectionStart = 5000;
  target.selectionEnd = 5000;
  EXPECT_EQ(CPasteDialog::MaximumCrossfade(target, nullptr, 0), 0);
}

TEST_F(CrossfadeDialogs, PasteModeChangeLowersTheMaximumAndCutsTheLength) {
  CCorvelSample target;
  Shape(target, 10000, 1000);
  target.selectionStart = 5000;
  target.selectionEnd = 5300;
  CCorvelSample clip;
  Shape(clip, 1000, 1000);
  CPasteDialog d(nullptr, target, &clip);
  EXPECT_EQ(d.mode_->currentText(), "Insert");
  EXPECT_EQ(d.mix_->value(), 50);
  EXPECT_FALSE(d.mix_->isEnabled());
  EXPECT_EQ(d.Maximum(), 500);
  TypeAndLeave(d.crossfade_.frames, "99999");
  EXPECT_EQ(d.crossfade_.frames->text(), "500");
  EXPECT_EQ(d.crossfade_.length->value(), 500);
  EXPECT_EQ(d.crossfade_.seconds->text(), "0.5");
  d.mode_->setCurrentIndex(1);
  EXPECT_EQ(DspPasteSettings().mode, 1);
  EXPECT_TRUE(d.mix_->isEnabled());
  EXPECT_EQ(d.Maximum(), 150);
  EXPECT_EQ(d.crossfade_.frames->text(), "150");
  d.mix_->setValue(80);
  d.crossfade_.length->setValue(120);
  d.crossfade_.equalPower->click();
  EXPECT_TRUE(Shot(d, "paste"));
  d.accept();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.CrossfadeLength(), 120);
  // The command reads these itself.
  EXPECT_EQ(DspPasteSettings().mode, 1);
  EXPECT_EQ(DspPasteSettings().mixAmount, 80);
  EXPECT_EQ(DspPasteSettings().crossfadeType, 1);
  // The next dialog of the run starts from them.
  CPasteDialog next(nullptr, target, &clip);
  EXPECT_EQ(next.mode_->currentIndex(), 1);
  EXPECT_EQ(next.mix_->value(), 80);
  EXPECT_TRUE(next.crossfade_.equalPower->isChecked());
  EXPECT_EQ(next.CrossfadeLength(), 0);
  // What the user moved before Cancel stays for the run.
  next.mix_->setValue(10);
  next.mode_->setCurrentIndex(2);
  next.crossfade_.linear->click();
  next.reject();
  EXPECT_EQ(DspPasteSettings().mixAmount, 10);
  EXPECT_EQ(DspPasteSettings().mode, 2);
  EXPECT_EQ(DspPasteSettings().crossfadeType, 0);
}

}  // namespace

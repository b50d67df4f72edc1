// The Centrisol dialog: what it shows on first use, how typed values are held
// to their ranges, where its sliders stand, and what the next opening finds.
#include <QCheckBox>
#include <QPushButton>

#include "dialogs/CorvelCentrisolDialog.h"
#include "dialogs/CorvelOperationDialogs.h"
#include "dsp/CorvelDspAnalysisCommands.h"
#include "samples/CorvelEditSample.h"
#include "tests/dialogs/DialogRig.h"

namespace {

using G = VoxExtractDialog;

// Exercises VoxExtractDialog through its numbered groups, each with an edit and a slider that must
// agree on one value. InitDialog() loads the "Centrisol" values from the store, leaving an edit
// holds the number to its range and moves the slider, and accept() writes the values back. With a
// preview attached, the same edits also reach the running sound, and the dialog starts and stops
// it. Without one, the audition button stays disabled.
class CentrisolDialog : public DialogTest {};

TEST_F(CentrisolDialog, FirstUseShowsTheDefaults) {
  VoxExtractDialog d(nullptr, nullptr);
  d.InitDialog();
  struct Case {
    int group;
    const char* text;
  } cases[] = {{G::kPan, "50"},  {G::kWidth, "10"}, {G::kSweep, "0"}, {G::kLow, "10"},
               {G::kHigh, "20000"}, {G::kGain, "24"}, {G::kPitch, "0"}};
  for (const Case& c : cases) EXPECT_EQ(d.Group(c.group).edit->text(), QString::fromLatin1(c.text)) << c.group;
  EXPECT_TRUE(d.normalizeBox->isChecked());
  EXPECT_TRUE(d.crossfadeBox->isChecked());
  EXPECT_FALSE(d.autoplayBox->isChecked());
  // Batch processing hands no preview: nothing to audition.
  EXPECT_FALSE(d.auditionButton->isEnabled());
  // Larger values upwards on the vertical sliders.
  EXPECT_EQ(d.Group(G::kGain).slider->value(), -24);
  EXPECT_EQ(d.Group(G::kHigh).slider->value(), -20000);
  EXPECT_TRUE(Shot(d, "centrisol"));
}

TEST_F(CentrisolDialog, LeavingAnEditHoldsItToItsRange) {
  // An empty width becomes 1 on leaving, not the default 10. The pitch row is in range and shows
  // that such a number stays as typed.
  struct Case {
    int group;
    const char* typed;
    const char* shown;
    int value;
  } cases[] = {{G::kPan, "150", "100", 100}, {G::kWidth, "80", "50", 50}, {G::kWidth, "", "1", 1},
               {G::kSweep, "-300", "-100", -100}, {G::kLow, "5", "10", 10}, {G::kPitch, "700", "700", 700}};
  for (const Case& c : cases) {
    VoxExtractDialog d(nullptr, nullptr);
    d.InitDialog();
    TypeAndLeave(d.Group(c.group).edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(d.Group(c.group).edit->text(), QString::fromLatin1(c.shown)) << c.typed;
    EXPECT_EQ(d.Value(c.group), c.value) << c.typed;
    // The expected position comes from the group's own conversion, so the check holds for linear
    // and logarithmic sliders alike.
    EXPECT_EQ(d.Group(c.group).slider->value(), d.Group(c.group).ValueToPosition(c.value));
  }
}

TEST_F(CentrisolDialog, TheFrequencySlidersAreLogarithmic) {
  VoxExtractDialog d(nullptr, nullptr);
  const G::HGroup& low = d.Group(G::kLow);
  // Halfway up the 10..20000 Hz range is the geometric middle.
  EXPECT_NEAR(low.PositionToValue(-10000), 10.0 * std::sqrt(2000.0), 1.0);
  EXPECT_EQ(low.PositionToValue(0), 10);
  EXPECT_EQ(low.PositionToValue(-20000), 20000);
  // Positions are whole numbers, and one step is about 0.04 % of the frequency, nearly 8 Hz at the
  // top. The tolerance therefore grows with hz: 1 at 100, 3 at 1000 and 41 at 20000.
  for (int hz : {10, 100, 447, 1000, 20000}) EXPECT_NEAR(low.PositionToValue(low.ValueToPosition(hz)), hz, hz / 500 + 1);
}

TEST_F(CentrisolDialog, OkKeepsTheValuesForTheNextOpeningAndCancelDoesNot) {
  EXPECT_TRUE(CorvelHasSettingsDialog(u"Centrisol"));
  {
    VoxExtractDialog d(nullptr, nullptr);
    d.InitDialog();
    TypeAndLeave(d.Group(G::kPan).edit, QStringLiteral("20"));
    TypeAndLeave(d.Group(G::kGain).edit, QStringLiteral("-6"));
    d.normalizeBox->click();
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
  }
  int32_t v = 0;
  ASSERT_TRUE(Stored(u"Centrisol", u"Pan", &v));
  EXPECT_EQ(v, 20);
  ASSERT_TRUE(Stored(u"Centrisol", u"Gain", &v));
  EXPECT_EQ(v, -6);
  ASSERT_TRUE(Stored(u"Centrisol", u"Normalize", &v));
  EXPECT_EQ(v, 0);
  // This field was not touched, yet OK stores it too.
  ASSERT_TRUE(Stored(u"Centrisol", u"High Filter", &v));
  EXPECT_EQ(v, 20000);
  {
    VoxExtractDialog d(nullptr, nullptr);
    d.InitDialog();
    EXPECT_EQ(d.Group(G::kPan).edit->text(), QStringLiteral("20"));
    EXPECT_FALSE(d.normalizeBox->isChecked());
    // Leaving the edit takes 90 into the dialog, but the store must still hold 20 after the
    // reject.
    TypeAndLeave(d.Group(G::kPan).edit, QStringLiteral("90"));
    d.reject();
  }
  ASSERT_TRUE(Stored(u"Centrisol", u"Pan", &v));
  EXPECT_EQ(v, 20);
}

TEST_F(CentrisolDialog, OkRefusesAnEditThatHoldsNoNumber) {
  VoxExtractDialog d(nullptr, nullptr);
  d.InitDialog();
  // setText() puts the lone minus in without leaving the edit, so it is accept() itself that meets
  // text without a number.
  d.Group(G::kPitch).edit->setText(QStringLiteral("-"));
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_FALSE(messages.empty());
}

// A stereo selection the preview can loop; heard by no one.
struct StereoPreview {
  // Failures are reported with EXPECT, since the ASSERT macros return from the function and cannot
  // be used in a constructor.
  StereoPreview() {
    bool ok = false;
    sample = std::make_unique<CCorvelEditSample>(8192, true, &ok);
    EXPECT_TRUE(ok);
    for (int i = 0; i < 8192; ++i) {
      sample->LeftFloats()[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
      sample->RightFloats()[i] = 0.2f * std::sin(0.07f * static_cast<float>(i));
    }
    sample->rate = 44100;
    sample->selectionStart = 0;
    // The last frame's index, 8192 - 1, so the selection covers the whole sample.
    sample->selectionEnd = 8191;
    preview = std::make_unique<CorvelDspVoxPreview>(nullptr, *sample);
  }
  // Members are destroyed in reverse order, so the preview goes before the sample it was built on.
  std::unique_ptr<CCorvelEditSample> sample;
  std::unique_ptr<CorvelDspVoxPreview> preview;
};

TEST_F(CentrisolDialog, StoredAutoplayStartsThePreviewAndUntickingStopsItEvenOnCancel) {
  CorvelDspInstallPreviewAudition(nullptr);
  // Stored before the dialog opens, because InitDialog() is where Autoplay takes effect.
  Store(u"Centrisol", u"Autoplay", 1);
  Store(u"Centrisol", u"Pan", 30);
  StereoPreview p;
  ASSERT_TRUE(p.preview->PreviewSample());
  {
    VoxExtractDialog d(nullptr, p.preview.get());
    d.InitDialog();
    EXPECT_NE(p.preview->State(), CorvelDspVoxCommand::kIdle);
    EXPECT_EQ(d.auditionButton->text(), QStringLiteral("S&top"));
    // Pan is a percentage in the dialog and a fraction in the live parameters: 30 becomes 0.3.
    // Pitch below is passed on unscaled.
    EXPECT_FLOAT_EQ(p.preview->Live().Load().pan, 0.3f);
    TypeAndLeave(d.Group(G::kPitch).edit, QStringLiteral("-300"));
    EXPECT_EQ(p.preview->Live().Load().pitch, -300);
    d.autoplayBox->click();
    EXPECT_EQ(p.preview->State(), CorvelDspVoxCommand::kIdle);
    EXPECT_EQ(d.auditionButton->text(), QStringLiteral("&Audition"));
    // Started by hand with Autoplay off, so that something is playing when the dialog is
    // cancelled.
    d.auditionButton->click();
    EXPECT_NE(p.preview->State(), CorvelDspVoxCommand::kIdle);
    d.reject();
  }
  // The dialog's end stopped the preview; the unticked Autoplay stays.
  EXPECT_EQ(p.preview->State(), CorvelDspVoxCommand::kIdle);
  int32_t v = -1;
  ASSERT_TRUE(Stored(u"Centrisol", u"Autoplay", &v));
  EXPECT_EQ(v, 0);
}

}  // namespace

// Fade, Adjust Gain, Bit Reduction, Stereo to Mono and Spectramesh: what
// each shows on first use, how typed numbers are held to the ranges, what OK
// hands the caller, and what the next opening finds.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "dialogs/CorvelLevelDialogs.h"
#include "tests/dialogs/DialogRig.h"

namespace {

// Drives five modal dialogs through their own widgets and reads back what they keep. A test builds
// a dialog, calls InitDialog to load the remembered values into the controls, types or moves the
// bar, and ends with accept, reject or Enter. The outcome is then read from the dialog's members
// or Params. Fade keeps its levels in the shared FadeSettings(), which outlives the dialog, so
// SetUp resets it before a test. The other four go through the settings store, which Stored and
// Store reach directly by section and value name.
class LevelDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    FadeSettings() = CorvelFadeSettings{};
  }
};

// ---- Fade ----

TEST_F(LevelDialogs, FadeStartsAtUnityToSilenceLinear) {
  CFadeDialog d(nullptr);
  d.InitDialog();
  EXPECT_EQ(d.startEdit_->text(), "0");
  EXPECT_EQ(d.endEdit_->text(), "-96");
  EXPECT_EQ(d.shape_->currentText(), "Linear");
  EXPECT_EQ(d.shape_->count(), 4);
  // Higher levels at the top of the vertical bars.
  EXPECT_EQ(d.startBar_->value(), 0);
  // The bar holds the negated level: -96 dB sits at 96, and a positive level has a negative bar
  // position.
  EXPECT_EQ(d.endBar_->value(), 96);
  EXPECT_TRUE(Shot(d, "fade"));
}

TEST_F(LevelDialogs, FadeLevelsHeldToTheirRange) {
  struct Case {
    const char* typed;
    bool enter;  // OK at once instead of leaving the field
    int32_t level;
    const char* shown;
  } cases[] = {
      {"200", false, 96, "96"}, {"-500", true, -96, "-500"}, {"-12", false, -12, "-12"}, {"-500", false, -96, "-96"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // SetUp runs once for the whole table, so a level written by one case would otherwise be the
    // next case's starting value.
    FadeSettings() = {};
    CFadeDialog d(nullptr);
    d.InitDialog();
    if (c.enter) {
      // Enter reaches OK while the field still holds the raw text, so the limit has to be applied
      // on that path too: -500 must arrive in the settings as -96.
      TypeAndEnter(d, d.startEdit_, c.typed);
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_EQ(FadeSettings().startDb, c.level);
    } else {
      TypeAndLeave(d.endEdit_, c.typed);
      EXPECT_EQ(d.endEdit_->text(), c.shown);
      EXPECT_EQ(FadeSettings().endDb, c.level);
      // The sign flips for both ends of the range: 96 puts the bar at -96 and -12 puts it at 12,
      // so the bar's own range has to reach below zero.
      EXPECT_EQ(d.endBar_->value(), -c.level);
    }
  }
}

TEST_F(LevelDialogs, FadeOkGivesTheCommandsValuesAndCancelKeepsTheMovedLevels) {
  {
    CFadeDialog d(nullptr);
    d.InitDialog();
    d.startBar_->setValue(96);  // dragged to the bottom
    EXPECT_EQ(d.startEdit_->text(), "-96");
    // A bar position of -6 means a level of +6 dB, which is what the settings hold after the
    // cancel.
    d.endBar_->setValue(-6);
    d.shape_->setCurrentIndex(2);
    d.reject();
  }
  // The levels moved before Cancel stay; the shape is only taken by OK.
  EXPECT_EQ(FadeSettings().startDb, -96);
  EXPECT_EQ(FadeSettings().endDb, 6);
  EXPECT_EQ(FadeSettings().shape, 0);
  CFadeDialog d(nullptr);
  d.InitDialog();
  EXPECT_EQ(d.startEdit_->text(), "-96");
  // Unlike the levels, the shape index travels from the combo box to Params only through accept.
  d.shape_->setCurrentIndex(3);
  d.accept();
  const CorvelFadeSettings p = d.Params();
  EXPECT_EQ(p.startDb, -96);
  EXPECT_EQ(p.endDb, 6);
  EXPECT_EQ(p.shape, 3);
}

// ---- Adjust Gain ----

TEST_F(LevelDialogs, AdjustGainTypedGain) {
  // The lowest gain, -96, is displayed as -inf, and -inf is read back as -96, so typing -96, -inf
  // or -200 ends in the same text and the same number. The fragment "in" is not taken for
  // infinity; it falls back to 0.
  struct Case {
    const char* typed;
    const char* shown;
    int32_t gain;
  } cases[] = {{"-96", "-inf", -96}, {"-inf", "-inf", -96}, {"200", "96", 96},
               {"in", "0", 0},       {"-7", "-7", -7},       {"-200", "-inf", -96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CAdjustGainDialog d(nullptr);
    d.InitDialog();
    TypeAndLeave(d.row_.edit, c.typed);
    EXPECT_EQ(d.row_.edit->text(), c.shown);
    EXPECT_EQ(d.gain, c.gain);
    // This bar carries the gain with its own sign, not negated as the Fade bars are.
    EXPECT_EQ(d.row_.bar->value(), c.gain);
  }
}

TEST_F(LevelDialogs, AdjustGainEnablingFollowsNormalizeAndChannels) {
  // Normalizing replaces the typed gain, so the gain row goes off with it. The separate-channels
  // box needs both stereo and normalizing: stereo 1 with normalize gives it, either one alone does
  // not.
  struct Case {
    int32_t stereo;
    bool normalize;
    bool gainOn, separatelyOn;
  } cases[] = {{0, false, true, false}, {0, true, false, false}, {1, true, false, true}, {1, false, true, false}};
  for (const Case& c : cases) {
    CAdjustGainDialog d(nullptr);
    d.stereo = c.stereo;
    d.headroom = QStringLiteral("(-3.2 dB)");
    d.InitDialog();
    EXPECT_EQ(d.headroomLabel_->text(), "(-3.2 dB)");
    // click() toggles, so this relies on the box starting unchecked. No case calls accept, so no
    // case leaves a stored tick for the next one.
    if (c.normalize) d.normalizeBox_->click();
    EXPECT_EQ(d.row_.bar->isEnabled(), c.gainOn);
    EXPECT_EQ(d.row_.edit->isEnabled(), c.gainOn);
    EXPECT_EQ(d.separatelyBox_->isEnabled(), c.separatelyOn);
  }
}

TEST_F(LevelDialogs, AdjustGainOkStoresAndTheNextOpeningShowsIt) {
  {
    CAdjustGainDialog d(nullptr);
    d.InitDialog();
    EXPECT_EQ(d.row_.edit->text(), "0");
    EXPECT_FALSE(d.normalizeBox_->isChecked());
    d.row_.bar->setValue(-96);
    EXPECT_EQ(d.row_.edit->text(), "-inf");
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(d.Params().gainDb, -96.0f);
    EXPECT_FALSE(d.Params().normalize);
  }
  int32_t v = 0;
  ASSERT_TRUE(Stored(u"Adjust Gain", u"Gain", &v));
  EXPECT_EQ(v, -96);
  {
    CAdjustGainDialog d(nullptr);
    d.stereo = 1;
    d.InitDialog();
    EXPECT_EQ(d.row_.edit->text(), "-inf");
    // Normalize has to be clicked first: the separate-channels box is disabled until then, and
    // click() does nothing on a disabled button.
    d.normalizeBox_->click();
    d.separatelyBox_->click();
    TypeAndLeave(d.row_.edit, "4");
    d.reject();  // nothing stored
  }
  // The 0 comes from the first dialog's OK. Had the cancelled dialog stored its tick, this would
  // read 1, and the click further down would turn normalizing off instead of on.
  ASSERT_TRUE(Stored(u"Adjust Gain", u"Normalize", &v));
  EXPECT_EQ(v, 0);
  CAdjustGainDialog d(nullptr);
  d.stereo = 1;
  d.InitDialog();
  d.normalizeBox_->click();
  d.separatelyBox_->click();
  TypeAndEnter(d, d.row_.edit, "-inf");
  const CorvelAdjustGainParams p = d.Params();
  EXPECT_FLOAT_EQ(p.gainDb, -96.0f);
  EXPECT_TRUE(p.normalize);
  EXPECT_TRUE(p.normalizeSeparately);
  CAdjustGainDialog shown(nullptr);
  shown.stereo = 1;
  shown.headroom = QStringLiteral("(-0.4 dB)");
  shown.InitDialog();
  EXPECT_TRUE(Shot(shown, "adjust_gain"));
}

TEST_F(LevelDialogs, AdjustGainRefusesATextThatIsNoNumber) {
  CAdjustGainDialog d(nullptr);
  d.InitDialog();
  // A lone minus sign could begin a number but is none. OK must then keep the dialog open, warn
  // once and leave the store without a Gain value.
  TypeAndEnter(d, d.row_.edit, "-");
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"Please enter an integer.");
  int32_t v = 0;
  EXPECT_FALSE(Stored(u"Adjust Gain", u"Gain", &v));
}

// ---- Bit Reduction ----

TEST_F(LevelDialogs, BitReductionOpensWithTheStoredBitsHeldToOneToSixteen) {
  struct Case {
    int32_t stored;  // -1: none
    const char* shown;
  } cases[] = {{-1, "1"}, {24, "16"}, {8, "8"}, {0, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A registry per case keeps the stored bits of one case out of the next.
    TestRegistry fresh;
    // Out-of-range values are put in the store directly, since the dialog would limit them itself:
    // 24 has to open as 16 and 0 as 1.
    if (c.stored >= 0) Store(u"Bit Reduction", u"Bitgrain", c.stored);
    CBitReductionDialog d(nullptr);
    d.InitDialog();
    EXPECT_EQ(d.row_.edit->text(), c.shown);
    EXPECT_EQ(d.row_.bar->value(), d.bits);
  }
}

TEST_F(LevelDialogs, BitReductionTypedBits) {
  {
    CBitReductionDialog d(nullptr);
    d.InitDialog();
    TypeAndLeave(d.row_.edit, "0");
    EXPECT_EQ(d.row_.edit->text(), "1");
    TypeAndLeave(d.row_.edit, "12");
    EXPECT_EQ(d.row_.bar->value(), 12);
    d.reject();
  }
  int32_t v = 0;
  EXPECT_FALSE(Stored(u"Bit Reduction", u"Bitgrain", &v));
  CBitReductionDialog d(nullptr);
  d.InitDialog();
  d.row_.bar->setValue(8);
  EXPECT_TRUE(Shot(d, "bit_reduction"));
  // Here Enter does take the typed text, limited to the top of the range: 40 gives 16 although the
  // bar stands at 8.
  TypeAndEnter(d, d.row_.edit, "40");
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.bits, 16);
  ASSERT_TRUE(Stored(u"Bit Reduction", u"Bitgrain", &v));
  EXPECT_EQ(v, 16);
}

// ---- Stereo to Mono ----

TEST_F(LevelDialogs, StereoToMonoMixComesFromTheTrackbar) {
  {
    CStereoToMonoDialog d(nullptr);
    d.InitDialog();
    EXPECT_EQ(d.row_.edit->text(), "50");
    EXPECT_EQ(d.row_.bar->value(), 50);
    TypeAndLeave(d.row_.edit, "150");
    EXPECT_EQ(d.row_.edit->text(), "100");
    EXPECT_EQ(d.row_.bar->value(), 100);
    d.row_.bar->setValue(30);
    EXPECT_EQ(d.row_.edit->text(), "30");
    // Enter without leaving the field: the trackbar's 30, not the typed 80.
    TypeAndEnter(d, d.row_.edit, "80");
    EXPECT_EQ(d.mix, 30);
    // The left weight is what the mix leaves over: 1 - 30 / 100 = 0.7.
    EXPECT_FLOAT_EQ(d.LeftWeight(), 0.7f);
    EXPECT_TRUE(Shot(d, "stereo_to_mono"));
  }
  int32_t v = 0;
  ASSERT_TRUE(Stored(u"Stereo To Mono", u"Mix", &v));
  EXPECT_EQ(v, 30);
  // A stored mix out of range shows as stored; OK takes the trackbar's end.
  Store(u"Stereo To Mono", u"Mix", 140);
  CStereoToMonoDialog d(nullptr);
  d.InitDialog();
  EXPECT_EQ(d.row_.edit->text(), "140");
  d.accept();
  EXPECT_EQ(d.mix, 100);
  // A mix of 100 leaves nothing for the left side: 1 - 100 / 100 = 0.
  EXPECT_FLOAT_EQ(d.LeftWeight(), 0.0f);
}

// ---- Spectramesh ----

TEST_F(LevelDialogs, SpectrameshIntensity) {
  {
    CConvolveDialog d(nullptr);
    d.InitDialog();
    EXPECT_EQ(d.row_.edit->text(), "0");  // no stored value and no default
    TypeAndLeave(d.row_.edit, "250");
    EXPECT_EQ(d.row_.edit->text(), "100");
    EXPECT_EQ(d.row_.bar->value(), 100);
    d.row_.bar->setValue(60);
    d.accept();
    // The percentage is handed out as a fraction: 60 / 100 = 0.6.
    EXPECT_FLOAT_EQ(d.Intensity(), 0.6f);
    EXPECT_TRUE(Shot(d, "spectramesh"));
  }
  {
    CConvolveDialog d(nullptr);
    d.InitDialog();
    EXPECT_EQ(d.row_.edit->text(), "60");
    EXPECT_EQ(d.row_.bar->value(), 60);
    // The bar stands at 60, so a result of 100 shows that the typed 250 was read and limited,
    // where Stereo to Mono would have kept the bar's value.
    TypeAndEnter(d, d.row_.edit, "250");
    EXPECT_EQ(d.intensity, 100);
  }
  int32_t v = 0;
  ASSERT_TRUE(Stored(u"Spectramesh", u"Intensity", &v));
  EXPECT_EQ(v, 100);
}

// Each opening shows what the last OK stored; OK stores what was chosen.
template <class Dialog>
void ExpectOpensAtTheStoredValue(int stored) {
  {
    // The first dialog is gone before the second is built, so the value can reach the second only
    // through what was stored. The number passed in must lie within the bar's range and be
    // displayed as a plain number.
    Dialog d(nullptr);
    d.InitDialog();
    d.row_.bar->setValue(stored);
    d.accept();
  }
  Dialog d(nullptr);
  d.InitDialog();
  EXPECT_EQ(d.row_.edit->text(), QString::number(stored));
  EXPECT_EQ(d.row_.bar->value(), stored);
}

TEST_F(LevelDialogs, EachOpeningShowsTheStoredValue) {
  ExpectOpensAtTheStoredValue<CConvolveDialog>(30);
  ExpectOpensAtTheStoredValue<CStereoToMonoDialog>(80);
  // The store already holds 80 here, so this shows that a later OK replaces an earlier value.
  CStereoToMonoDialog d(nullptr);
  d.InitDialog();
  d.row_.bar->setValue(20);
  d.accept();
  EXPECT_EQ(d.mix, 20);
  int32_t v = 0;
  ASSERT_TRUE(Stored(u"Stereo To Mono", u"Mix", &v));
  EXPECT_EQ(v, 20);
}

}  // namespace

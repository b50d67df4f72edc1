// Time compression (with its calculator, and the batch form) and pitch shift:
// the calculator's numbers against hand-worked ones, the stored ratio in
// tenths of a percent shared by both time-compression dialogs.
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "dialogs/CorvelTimexDialogs.h"
#include "tests/dialogs/DialogRig.h"

namespace {

using TimexDialogs = DialogTest;

// Half of 2 s is 1 s, and 120 BPM in half the time is 120 / 0.5 = 240. The slider counts tenths of
// a percent, so 50.0 % is 500. The original fields start as plain "2" and "120", while the
// worked-out ones carry fixed decimals.
TEST_F(TimexDialogs, FirstUseIsDeepAtFiftyPercent) {
  TimexDialog d(nullptr, 2.0f);
  d.InitDialog();
  EXPECT_EQ(d.algorithms_->currentText(), "Deep");
  EXPECT_EQ(d.algorithms_->count(), 12);
  EXPECT_EQ(d.ratioEdit_->text(), "50.0");
  EXPECT_EQ(d.slider_->value(), 500);
  EXPECT_EQ(d.newLengthEdit_->text(), "1.00000");
  EXPECT_EQ(d.newTempoEdit_->text(), "240.00");
  EXPECT_EQ(d.originalLengthEdit_->text(), "2");
  EXPECT_EQ(d.originalTempoEdit_->text(), "120");
}

TEST_F(TimexDialogs, CalculatorWorkedByHand) {
  // Each case: what is typed where, on a 2-second selection at 120 BPM.
  enum Field { kRatio, kNewLength, kNewTempo, kOriginalTempo, kSlider };
  // The slider column counts only for the kSlider rows, and typed for the others. New length is 2
  // s times the ratio and new tempo is 120 divided by it: 96 BPM gives 120 / 96 = 125 % and 2.5 s.
  // A length of 5 s would be 250 %, so it is held to 200 % and the length field is rewritten as 4
  // s.
  struct Case {
    Field field;
    const char* typed;
    int slider;
    const char* ratio;
    const char* newLength;
    const char* newTempo;
  } cases[] = {
      {kRatio, "75", 0, "75.0", "1.50000", "160.00"},
      {kNewLength, "5", 0, "200.0", "4.00000", "60.00"},  // held to twice the length
      {kNewLength, "3", 0, "150.0", "3.00000", "80.00"},
      {kNewLength, "0.1", 0, "50.0", "1.00000", "240.00"},
      {kNewTempo, "96", 0, "125.0", "2.50000", "96.00"},
      {kRatio, "500", 0, "200.0", "4.00000", "60.00"},
      {kSlider, "", 500, "50.0", "1.00000", "240.00"},
      {kSlider, "", 2000, "200.0", "4.00000", "60.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TestRegistry fresh;
    TimexDialog d(nullptr, 2.0f);
    d.InitDialog();
    switch (c.field) {
      case kRatio: TypeAndLeave(d.ratioEdit_, c.typed); break;
      case kNewLength: TypeAndLeave(d.newLengthEdit_, c.typed); break;
      case kNewTempo: TypeAndLeave(d.newTempoEdit_, c.typed); break;
      case kOriginalTempo: TypeAndLeave(d.originalTempoEdit_, c.typed); break;
      case kSlider: d.slider_->setValue(c.slider); break;
    }
    EXPECT_EQ(d.ratioEdit_->text(), c.ratio);
    EXPECT_EQ(d.newLengthEdit_->text(), c.newLength);
    EXPECT_EQ(d.newTempoEdit_->text(), c.newTempo);
    // Whichever field was changed, the slider has to follow the ratio shown. Rounding keeps a
    // product that falls just under a whole number from being cut to the one below.
    EXPECT_EQ(d.slider_->value(), qRound(d.ratioEdit_->text().toDouble() * 10));
  }
}

TEST_F(TimexDialogs, OriginalTempoMovesOnlyTheNewTempo) {
  TimexDialog d(nullptr, 2.0f);
  d.InitDialog();
  TypeAndLeave(d.ratioEdit_, "80");
  // At 80 % a tempo of 100 gives 100 / 0.8 = 125. The ratio and the new length do not depend on
  // the tempo, so they stay.
  TypeAndLeave(d.originalTempoEdit_, "100");
  EXPECT_EQ(d.originalTempoEdit_->text(), "100.00");
  EXPECT_EQ(d.newTempoEdit_->text(), "125.00");
  EXPECT_EQ(d.ratioEdit_->text(), "80.0");
  EXPECT_EQ(d.newLengthEdit_->text(), "1.60000");
  // The original tempo has a range of its own and is held to 240 when the field is left.
  TypeAndLeave(d.originalTempoEdit_, "300");
  EXPECT_EQ(d.originalTempoEdit_->text(), "240.00");
  EXPECT_TRUE(Shot(d, "time_compression"));
}

TEST_F(TimexDialogs, AnEmptySampleCountsOneSecond) {
  TimexDialog d(nullptr, 0.0f);
  d.InitDialog();
  // A selection of no length would leave nothing to divide a new length by. Taken as 1 s, the
  // longest new length is 2 s, so the 5 typed below becomes 2.
  EXPECT_FLOAT_EQ(d.originalLength, 1.0f);
  TypeAndLeave(d.newLengthEdit_, "5");
  EXPECT_EQ(d.newLengthEdit_->text(), "2.00000");
}

TEST_F(TimexDialogs, OkRefusesARatioTheTempoPushedOutOfRange) {
  TimexDialog d(nullptr, 2.0f);
  d.InitDialog();
  // Unlike a typed ratio or length, the new tempo is not held when the field is left: the ratio
  // shows the true 300 %, and the slider stops at its end of 2000. That makes this the way to
  // bring an out-of-range ratio to OK.
  TypeAndLeave(d.newTempoEdit_, "40");  // 120 to 40 BPM is 300 %
  EXPECT_EQ(d.ratioEdit_->text(), "300.0");
  EXPECT_EQ(d.slider_->value(), 2000);
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"Please enter a number between 50 and 200.");
  int32_t v = 0;
  // The refusal comes before anything is written: in a first-use registry the value is still
  // absent.
  EXPECT_FALSE(Stored(u"Time Compress", u"Ratio", &v));
}

TEST_F(TimexDialogs, StoredRatioSharedWithTheBatchDialog) {
  struct Case {
    int32_t stored;
    const char* shown;
  } cases[] = {{3000, "200.0"}, {100, "50.0"}, {1234, "123.4"}};
  // Stored values are tenths of a percent, so 1234 shows as 123.4. The range is applied on
  // reading: 3000 becomes 200 % and 100 becomes 50 %.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Store(u"Time Compress", u"Ratio", c.stored);
    Store(u"Time Compress", u"Algorithm", 7);
    CBatchTimexDialog d(nullptr);
    d.InitDialog();
    EXPECT_EQ(d.ratioEdit_->text(), c.shown);
    EXPECT_EQ(d.algorithms_->currentText(), "Broad-smooth");
  }
  {
    TimexDialog d(nullptr, 2.0f);
    d.InitDialog();
    // Leaving the field rounds to the tenth that can be stored. The factor below comes from that
    // rounded 66.7, not from the 66.66 typed, so what is applied and what is remembered agree.
    TypeAndLeave(d.ratioEdit_, "66.66");
    EXPECT_EQ(d.ratioEdit_->text(), "66.7");
    d.algorithms_->setCurrentIndex(4);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_NEAR(d.Params().factor, 0.667f, 1e-6);
    EXPECT_EQ(d.Params().algorithm, 4);
  }
  int32_t v = 0;
  ASSERT_TRUE(Stored(u"Time Compress", u"Ratio", &v));
  EXPECT_EQ(v, 667);
  // Reads what the other dialog stored on OK: the ratio as 667 and the algorithm as index 4, shown
  // as "High".
  CBatchTimexDialog batch(nullptr);
  batch.InitDialog();
  EXPECT_EQ(batch.ratioEdit_->text(), "66.7");
  EXPECT_EQ(batch.slider_->value(), 667);
  EXPECT_EQ(batch.algorithms_->currentText(), "High");
  batch.slider_->setValue(1500);
  EXPECT_EQ(batch.ratioEdit_->text(), "150.0");
  EXPECT_TRUE(Shot(batch, "time_compression_batch"));
  // Moving the slider changed only the dialog's own fields; Cancel drops that, and 667 stays
  // stored until the next dialog's OK writes 1500.
  batch.reject();
  ASSERT_TRUE(Stored(u"Time Compress", u"Ratio", &v));
  EXPECT_EQ(v, 667);
  CBatchTimexDialog again(nullptr);
  again.InitDialog();
  again.slider_->setValue(1500);
  again.accept();
  ASSERT_TRUE(Stored(u"Time Compress", u"Ratio", &v));
  EXPECT_EQ(v, 1500);
  // The sharing works the other way too: a ratio stored by the batch dialog opens here, whatever
  // the selection's length.
  TimexDialog back(nullptr, 1.0f);
  back.InitDialog();
  EXPECT_EQ(back.ratioEdit_->text(), "150.0");
}

// ---- Pitch Shift ----

using PitchDialog = DialogTest;

TEST_F(PitchDialog, FirstUseAndTheAlgorithmOnlyForConstantTime) {
  CPitchChangeDialog d(nullptr);
  d.InitDialog();
  EXPECT_EQ(d.row_.edit->text(), "0");
  EXPECT_TRUE(d.types_[0]->isChecked());
  EXPECT_EQ(d.algorithms_->currentText(), "Deep");
  EXPECT_FALSE(d.algorithms_->isEnabled());
  EXPECT_FALSE(d.algorithmLabel_->isEnabled());
  // click() emits clicked as a mouse press does, which setChecked() would not. Only the third type
  // uses the algorithm, so going to the second has to disable the list again.
  d.types_[2]->click();
  EXPECT_TRUE(d.algorithms_->isEnabled());
  d.types_[1]->click();
  EXPECT_FALSE(d.algorithms_->isEnabled());
}

TEST_F(PitchDialog, TuningHeldToAnOctave) {
  struct Case {
    const char* typed;
    const char* shown;
    int32_t cents;
  } cases[] = {{"5000", "1200", 1200}, {"-5000", "-1200", -1200}, {"-350", "-350", -350}};
  // 1200 cents are one octave. Edit, bar and tuning must all hold the same limited value: -5000
  // ends as -1200 in each.
  for (const Case& c : cases) {
    CPitchChangeDialog d(nullptr);
    d.InitDialog();
    TypeAndLeave(d.row_.edit, c.typed);
    EXPECT_EQ(d.row_.edit->text(), c.shown);
    EXPECT_EQ(d.row_.bar->value(), c.cents);
    EXPECT_EQ(d.tuning, c.cents);
  }
}

TEST_F(PitchDialog, OkStoresTheThreeValuesAndRefusesAnOutOfRangeTyping) {
  {
    CPitchChangeDialog d(nullptr);
    d.InitDialog();
    // Enter goes for OK with the text as typed, so 1300 is refused with a message, whereas leaving
    // the field would have quietly made it 1200. The dialog stays usable, and moving the bar
    // replaces the refused text.
    TypeAndEnter(d, d.row_.edit, "1300");
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"Please enter an integer between -1200 and 1200.");
    d.row_.bar->setValue(-700);
    d.types_[2]->click();
    d.algorithms_->setCurrentIndex(9);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    const CorvelPitchShiftParams p = d.Params();
    EXPECT_EQ(p.cents, -700);
    // The mode is the index of the checked button in types_.
    EXPECT_EQ(p.mode, 2);
    EXPECT_EQ(p.algorithm, 9);
  }
  CPitchChangeDialog d(nullptr);
  d.InitDialog();
  // A second dialog, built after the first has gone, so its three values can only come from what
  // OK stored.
  EXPECT_EQ(d.row_.edit->text(), "-700");
  EXPECT_TRUE(d.types_[2]->isChecked());
  EXPECT_EQ(d.algorithms_->currentText(), "Noisy");
  EXPECT_TRUE(Shot(d, "pitch_shift"));
  d.types_[0]->click();
  d.reject();
  int32_t v = -1;
  // The first type was clicked, but Cancel writes nothing, so the stored type is still the 2 of
  // the accepted dialog.
  ASSERT_TRUE(Stored(u"Pitch Shift", u"Type", &v));
  EXPECT_EQ(v, 2);
}

}  // namespace

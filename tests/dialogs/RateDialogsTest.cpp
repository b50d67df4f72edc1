// The sample-rate conversion dialogs: the calculator's lengths and single
// cycle against hand-worked numbers, the rate held to 7000..192000, and the
// rate shared by both dialogs through their section.
#include <QLabel>

#include "dialogs/CorvelOperationDialogs.h"
#include "dialogs/CorvelRateDialogs.h"
#include "samples/CorvelSample.h"
#include "tests/dialogs/DialogRig.h"

namespace {

class RateDialogs : public DialogTest {
 protected:
  // 44100 Hz, 88200 frames, a loop of 1000 frames from frame 5000.
  void SetUp() override {
    DialogTest::SetUp();
    sample.frameCount = 88200;
    sample.rate = 44100;
    sample.SetLoop(5000, 5999);
  }
  CCorvelSample sample;
};

TEST_F(RateDialogs, FirstUseAndTheCalculator) {
  CSampleRateConvertDialog d(nullptr, sample, 0);
  d.InitDialog();
  EXPECT_EQ(d.rateEdit_->text(), "44100");
  EXPECT_EQ(d.keyEdit_->text(), "C3");
  EXPECT_EQ(d.originalRateEdit_->text(), "44100");
  EXPECT_EQ(d.lengthEdit_->text(), "88200 samples");
  EXPECT_EQ(d.loopLengthEdit_->text(), "1000 samples");
  EXPECT_EQ(d.cycleEdit_->text(), "168.562");  // 44100 / 261.6256 Hz
  EXPECT_DOUBLE_EQ(d.Ratio(), 1.0);
}

TEST_F(RateDialogs, CalculatorWorkedByHand) {
  struct Case {
    const char* rate;
    const char* key;  // the note edit takes note names
    int32_t loop;
    const char *length, *loopLength, *cycle;
  } cases[] = {
      {"22050", "C3", 0, "44100 samples", "500 samples", "84.281"},
      {"48000", "C3", 0, "96000 samples", "1088 samples", "183.469"},  // 1088.43 truncated
      {"44100", "A3", -1, "88200 samples", "unlooped", "100.227"},     // 440 Hz, very nearly
      {"44100", "A3", 3, "88200 samples", "unlooped", "100.227"},
      {"6000", "C3", 0, "14000 samples", "158 samples", "26.756"},     // held to 7000 Hz
      {"250000", "G8", 0, "384000 samples", "4353 samples", "15.306"},  // 192000 Hz, key 127
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    TestRegistry fresh;
    CSampleRateConvertDialog d(nullptr, sample, c.loop);
    d.InitDialog();
    TypeAndLeave(d.rateEdit_, c.rate);
    TypeAndLeave(d.keyEdit_, c.key);
    EXPECT_EQ(d.lengthEdit_->text(), c.length);
    EXPECT_EQ(d.loopLengthEdit_->text(), c.loopLength);
    EXPECT_EQ(d.cycleEdit_->text(), c.cycle);
  }
}

TEST_F(RateDialogs, TypedRateHeldToItsRange) {
  CSampleRateConvertDialog d(nullptr, sample, 0);
  d.InitDialog();
  TypeAndLeave(d.rateEdit_, "6000");
  EXPECT_EQ(d.rateEdit_->text(), "7000");
  TypeAndLeave(d.rateEdit_, "250000");
  EXPECT_EQ(d.rateEdit_->text(), "192000");
  EXPECT_EQ(d.rateSpin_->Pos(), 192000);
  d.rateSpin_->Step(1);
  EXPECT_EQ(d.rateEdit_->text(), "192000");
  d.rateSpin_->Step(-1);
  EXPECT_EQ(d.newRate, 191999);
  d.keySpin_->Step(1);
  EXPECT_EQ(d.keyEdit_->text(), "C#3");
  EXPECT_EQ(d.key, 61);
  // Enter on a rate that never left its field: refused, nothing stored.
  TypeAndEnter(d, d.rateEdit_, "500");
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"Please enter an integer between 7000 and 192000.");
  int32_t v = 0;
  EXPECT_FALSE(Stored(u"Sample Rate Convert", u"Sample Rate", &v));
}

TEST_F(RateDialogs, RateSharedByBothDialogs) {
  {
    CSampleRateConvertDialog d(nullptr, sample, 0);
    d.InitDialog();
    TypeAndLeave(d.rateEdit_, "22050");
    TypeAndLeave(d.keyEdit_, "A3");
    EXPECT_TRUE(Shot(d, "sample_rate_convert"));
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(d.Ratio(), 0.5);
  }
  int32_t v = 0;
  ASSERT_TRUE(Stored(u"Sample Rate Convert", u"Key", &v));
  EXPECT_EQ(v, 69);
  {
    CBatchSampleRateConvertDialog b(nullptr);
    b.InitDialog();
    EXPECT_EQ(b.rateEdit_->text(), "22050");
    EXPECT_TRUE(Shot(b, "sample_rate_convert_batch"));
    // The arrows' position follows the typed number, held to their range.
    TypeAndEnter(b, b.rateEdit_, "250000");
    ASSERT_EQ(b.result(), QDialog::Accepted);
    EXPECT_EQ(b.newRate, 192000);
  }
  ASSERT_TRUE(Stored(u"Sample Rate Convert", u"Sample Rate", &v));
  EXPECT_EQ(v, 192000);
  // The single-sample dialog starts from the batch's rate, not the sample's.
  CSampleRateConvertDialog d(nullptr, sample, 0);
  d.InitDialog();
  EXPECT_EQ(d.rateEdit_->text(), "192000");
  EXPECT_EQ(d.keyEdit_->text(), "A3");
  d.reject();
}

// The batch processing opens the dialogs by section; each stores its values
// on OK, and a section without a dialog here leaves its values as they are.
TEST_F(RateDialogs, BatchDialogsBySection) {
  struct Case {
    const char16_t* section;
    int answer;
    bool ok;
  } cases[] = {{u"Sample Rate Convert", QDialog::Accepted, true},
               {u"Time Compress", QDialog::Rejected, false},
               {u"Adjust Gain", QDialog::Accepted, true},
               {u"Stereo To Mono", QDialog::Accepted, true},
               {u"Pitch Shift", QDialog::Accepted, true},
               {u"Bit Reduction", QDialog::Accepted, true},
               {u"Spectramesh", QDialog::Accepted, true},
               {u"Beat Analysis", QDialog::Accepted, true},
               {u"Centrisol", QDialog::Rejected, false},
               {u"No Dialog Here", QDialog::Rejected, true}};
  int runs = 0;
  for (const Case& c : cases) {
    CorvelOperationDialog::SetScript([&](CorvelOperationDialog& d) {
      ++runs;
      if (c.answer == QDialog::Accepted) d.accept();
      return d.result() == QDialog::Accepted ? c.answer : QDialog::Rejected;
    });
    EXPECT_EQ(CorvelRunSettingsDialog(nullptr, c.section), c.ok);
  }
  CorvelOperationDialog::SetScript({});
  EXPECT_EQ(runs, 9);
  int32_t v = 0;
  EXPECT_TRUE(Stored(u"Sample Rate Convert", u"Sample Rate", &v));
  EXPECT_EQ(v, 44100);
  EXPECT_TRUE(Stored(u"Beat Analysis", u"High Tempo", &v));
  EXPECT_EQ(v, 240);
  EXPECT_FALSE(Stored(u"Time Compress", u"Ratio", &v));
  EXPECT_TRUE(CorvelHasSettingsDialog(u"Centrisol"));
  EXPECT_FALSE(CorvelHasSettingsDialog(u"No Dialog Here"));
}

}  // namespace

// The Explode Region dialog: whether the notes fit from the start key, the
// tempo's limits, the MIDI-file controls, the question about an existing
// file, and what it remembers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "app/CRestrictedEdit.h"
#include "app/CorvelMessageBox.h"
#include "dialogs/CorvelDialogFields.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "dialogs/CCreateVoicesFromNotesDialog.h"
#include "tests/dialogs/DialogRig.h"

namespace {

// Covers the checks CCreateVoicesFromNotesDialog makes before it accepts: enough keys above the
// start key, a tempo within limits, and consent to replace an existing file. Open() sets up the
// dialog for these; accept() then either closes it or raises a message, which the message script
// answers and records in messages. The number of recorded messages tells whether a question was
// asked. Accepted values are stored and found by the next dialog's InitDialog(), whereas the tempo
// comes from the member its caller sets.
class CreateVoicesDialogTest : public DialogTest {
 protected:
  void TearDown() override {
    // The file dialog script captures a test's locals by reference, so it must not remain for the
    // next test.
    CorvelSetFileDialogScript({});
    DialogTest::TearDown();
  }
  // InitDialog() has to come first: it loads the stored start key and placement, which would
  // otherwise overwrite the ones set here.
  static void Open(CCreateVoicesFromNotesDialog& d, int start, int placement) {
    d.InitDialog();
    d.startSpin_->SetPos(start);
    d.placementList_->setCurrentIndex(placement);
  }
};

TEST_F(CreateVoicesDialogTest, TheNotesMustFitFromTheStartKey) {
  // Placement 1 counts every key up to 127, so 120 leaves 128 - 120 = 8. Placement 0 counts white
  // keys: from 120 these are C, D, E, F and G, hence 5, and from 60 five octaves of 7 plus those 5
  // make 40.
  struct Case {
    int start, placement, available;
  } const cases[] = {{60, 0, 40}, {120, 0, 5}, {120, 1, 8}, {0, 1, 128}, {127, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(CCreateVoicesFromNotesDialog::AvailableKeys(c.start, c.placement), c.available);

  CCreateVoicesFromNotesDialog fits(nullptr, 20);
  Open(fits, 60, 0);
  fits.accept();
  EXPECT_EQ(fits.result(), QDialog::Accepted);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(fits.startKey, 60);

  CCreateVoicesFromNotesDialog high(nullptr, 20);
  Open(high, 120, 0);
  high.accept();
  EXPECT_NE(high.result(), QDialog::Accepted);
  // Stops the test here if there is no message, since the next line reads the first one.
  ASSERT_EQ(messages.size(), 1u);
  const QString text = QString::fromStdU16String(messages[0]);
  EXPECT_TRUE(text.contains(QStringLiteral("contains 20 notes, but starting at C8 there"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("are only 5 notes available"))) << text.toStdString();
}

TEST_F(CreateVoicesDialogTest, TheTempoStaysWithinItsLimits) {
  CCreateVoicesFromNotesDialog d(nullptr, 1);
  d.InitDialog();
  d.exportCheck_->setChecked(true);
  TypeAndLeave(d.tempoEdit_, QStringLiteral("300"));
  EXPECT_EQ(d.tempoEdit_->text(), QStringLiteral("240.00"));
  EXPECT_DOUBLE_EQ(d.tempo, 240.0);
  EXPECT_FALSE(d.OnTempoSpin(1));  // the up arrow at the top is refused
  EXPECT_EQ(d.tempoEdit_->text(), QStringLiteral("240.00"));
  EXPECT_TRUE(d.OnTempoSpin(-1));
  EXPECT_EQ(d.tempoEdit_->text(), QStringLiteral("239.00"));
  // The step would give 39.5, below the lower limit. It is refused, not cut to the limit, and the
  // edit keeps its number, rewritten with two decimals.
  d.tempoEdit_->setText(QStringLiteral("40.5"));
  EXPECT_FALSE(d.OnTempoSpin(-1));
  EXPECT_EQ(d.tempoEdit_->text(), QStringLiteral("40.50"));
  // The arrows step from what the edit shows.
  d.tempoSpin_->Step(1);
  EXPECT_EQ(d.tempoEdit_->text(), QStringLiteral("41.50"));
}

TEST_F(CreateVoicesDialogTest, TheFileControlsFollowTheExportBox) {
  CCreateVoicesFromNotesDialog d(nullptr, 1);
  d.InitDialog();
  const std::vector<QWidget*> controls = {d.pathEdit_, d.browseButton_, d.tempoEdit_, d.tempoSpin_, d.pathLabel_};
  for (QWidget* w : controls) EXPECT_FALSE(w->isEnabled());
  // setChecked() emits toggled but not clicked, so the controls have to follow the box's state and
  // not just the mouse.
  d.exportCheck_->setChecked(true);
  for (QWidget* w : controls) EXPECT_TRUE(w->isEnabled());
}

TEST_F(CreateVoicesDialogTest, AnExistingFileIsAskedAboutUnlessItWasBrowsedTo) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tarrow_explode_test.mid";
  // The temporary stream is closed at the end of this statement, so the file is on disk before a
  // dialog looks for it.
  std::ofstream(file) << "MThd";
  const QString path = QString::fromStdU16String(file.u16string());
  {
    CCreateVoicesFromNotesDialog d(nullptr, 1);
    // The path is given as a member before InitDialog() runs; the test ticks no box here, and
    // accept() still asks.
    d.midiFilePath = path;
    Open(d, 60, 0);
    d.accept();  // the script answers with the first button, "&Overwrite"
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  // Emptied so that the count of 1 below belongs to the second dialog alone.
  messages.clear();
  CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest& r) {
    messages.push_back(r.text);
    // The answer is the low 16 bits of the last button's entry.
    return static_cast<int>(r.buttons.back() & 0xFFFF);  // "Enter a &New Name"
  });
  {
    CCreateVoicesFromNotesDialog d(nullptr, 1);
    d.midiFilePath = path;
    Open(d, 60, 0);
    d.accept();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NE(d.result(), QDialog::Accepted);
    // Browsing to the same file: the file dialog has asked, OK asks nothing more.
    CorvelSetFileDialogScript([&](const CorvelFileDialogRequest& r) {
      EXPECT_EQ(r.defaultExt, QStringLiteral("mid"));
      EXPECT_TRUE(r.confirmOverwrite);
      return std::vector<std::filesystem::path>{file};
    });
    // The browse button is enabled by this box, and click() does nothing on a disabled button.
    d.exportCheck_->setChecked(true);
    d.browseButton_->click();
    EXPECT_EQ(d.pathEdit_->text(), path);
    d.accept();
    // Still the one message from the refused accept() above: dialog and path are the same, and
    // only the browsing made the difference.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  std::filesystem::remove(file);
}

TEST_F(CreateVoicesDialogTest, StartPlacementAndExportComeBackButNotTempoOrPath) {
  {
    CCreateVoicesFromNotesDialog first(nullptr, 1);
    first.InitDialog();
    EXPECT_EQ(first.startSpin_->Pos(), 0);  // nothing stored yet
    first.startSpin_->SetPos(48);
    first.placementList_->setCurrentIndex(1);
    first.exportCheck_->setChecked(true);
    // The edit is not left, so accept() must read the tempo from its text to arrive at 99.0.
    first.tempoEdit_->setText(QStringLiteral("99.00"));
    first.accept();
    ASSERT_EQ(first.result(), QDialog::Accepted);
    EXPECT_EQ(first.placement, 1);
    EXPECT_TRUE(first.exportMidiFile);
    EXPECT_DOUBLE_EQ(first.tempo, 99.0);
  }
  CCreateVoicesFromNotesDialog next(nullptr, 1);
  // Set before InitDialog(), which shows this value and not the 99 accepted a moment ago.
  next.tempo = 130.0;
  next.InitDialog();
  EXPECT_EQ(next.startSpin_->Pos(), 48);
  // GetEditText() gives the key number, while the widget's own text shows the note name. Octaves
  // count from -2, so 48 / 12 - 2 makes it C2, just as 120 is C8.
  EXPECT_EQ(GetEditText(next.startEdit_), QStringLiteral("48"));
  EXPECT_EQ(next.startEdit_->text(), QStringLiteral("C2"));
  EXPECT_EQ(next.placementList_->currentIndex(), 1);
  EXPECT_TRUE(next.exportCheck_->isChecked());
  EXPECT_EQ(next.tempoEdit_->text(), QStringLiteral("130.00"));
  EXPECT_TRUE(next.pathEdit_->text().isEmpty());
  next.exportCheck_->setChecked(true);
  EXPECT_TRUE(Shot(next, "explode_region"));
}

}  // namespace

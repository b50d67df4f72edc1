// The one-question dialogs: what each shows for the fields its caller set,
// what OK hands back and what Cancel leaves, and the About box's version
// texts and its roll.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

#include "app/CorvelMessageBox.h"
#include "dialogs/CorvelSmallDialogs.h"
#include "tests/dialogs/DialogRig.h"

namespace {
// Checks what small dialogs take from their caller's fields and what they hand back. The name
// dialogs run through a script, a function that gets the dialog inside Run, fills its controls and
// returns the result; the caller's fields are set before Run and compared after it. The tempo map
// dialog and the About box are driven directly through their own methods and controls.
class SmallDialogs : public DialogTest {
 protected:
  void TearDown() override {
    // The scripts belong to the classes, not to a dialog, and one of them refers to local
    // variables of its test. Left in place, it would answer a later test's dialog with references
    // to variables that are gone.
    CGenerateNamesDialog::SetScript({});
    CRenameFileDialog::SetScript({});
    DialogTest::TearDown();
  }
};

TEST_F(SmallDialogs, GenerateNamesExchangesBaseNameAndOriginalKey) {
  // The long name is held to 24 characters, which end with the blank after "longer". In the
  // cancelled case the box is ticked and yet the caller keeps "Region" and 0.
  struct Case {
    const char* typed;
    bool key;
    bool ok;
    std::u16string name;
    int include;
  } cases[] = {
      {"Strings", true, true, u"Strings", 1},
      {"A base name much longer than twenty-four", false, true, u"A base name much longer ", 0},
      {"Other", true, false, u"Region", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CGenerateNamesDialog::SetScript([&](CGenerateNamesDialog& d) {
      EXPECT_EQ(d.name_->text(), "Region");
      EXPECT_FALSE(d.originalKey_->isChecked());
      if (c.ok && c.key) EXPECT_TRUE(Shot(d, "generate_names"));
      d.name_->clear();
      // insert() validates its text as typing does, which setText() does not.
      d.name_->insert(QString::fromUtf8(c.typed));
      d.originalKey_->setChecked(c.key);
      // Returned without accept(), so the fields are not handed back. The casts give both returns
      // the type int, which the lambda's deduced result needs.
      if (!c.ok) return static_cast<int>(QDialog::Rejected);
      d.accept();
      return static_cast<int>(QDialog::Accepted);
    });
    CGenerateNamesDialog d(nullptr);
    d.baseName = u"Region";
    EXPECT_EQ(d.Run() == QDialog::Accepted, c.ok);
    EXPECT_EQ(d.baseName, c.name);
    EXPECT_EQ(d.includeOriginalKey, c.include);
  }
}

// The caller's name appears in the field, and after accept() the edited text is in the same
// member.
TEST_F(SmallDialogs, RenameFileHasOnlyOkAndTakesTheName) {
  CRenameFileDialog::SetScript([](CRenameFileDialog& d) {
    EXPECT_EQ(d.name_->text(), "take 1.wav");
    EXPECT_EQ(d.findChildren<QPushButton*>().size(), 1);
    EXPECT_TRUE(Shot(d, "rename_file"));
    d.name_->setText("kick.wav");
    d.accept();
    return static_cast<int>(d.result());
  });
  CRenameFileDialog d(nullptr);
  d.name = u"take 1.wav";
  EXPECT_EQ(d.Run(), QDialog::Accepted);
  EXPECT_EQ(d.name, u"kick.wav");
}

// The count is held to its range at two moments, on leaving the field and on confirming. The cases
// "99999" and "" never leave the field, so accept() alone has to turn them into 9999 and 1.
TEST_F(SmallDialogs, TempoMapRepeatCountHeldTo1Through9999) {
  struct Case {
    const char* typed;
    bool leave;  // leave the field first, else confirm at once
    int count;
    const char* shown;
  } cases[] = {{"0", true, 1, "1"}, {"12", true, 12, "12"}, {"99999", false, 9999, "9999"}, {"", false, 1, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CTempoMapDialog d(nullptr, QStringLiteral("/tmp/Loop - Tempo.mid"), QStringLiteral("MIDI Files|*.mid||"));
    d.selectionText = QStringLiteral("1.1.0 - 5.1.0");
    // Comes after selectionText is set, since it carries the caller's text into the label.
    d.Fill();
    EXPECT_EQ(d.selection_->text(), "Selection: 1.1.0 - 5.1.0");
    EXPECT_EQ(d.repeatEdit_->text(), "1");
    EXPECT_EQ(d.defaultSuffix(), "mid");
    d.repeatEdit_->setText(QString::fromUtf8(c.typed));
    if (c.leave) {
      CorvelLeaveField(d.repeatEdit_);
      EXPECT_EQ(d.repeatEdit_->text(), c.shown);
    }
    d.accept();
    EXPECT_EQ(d.repeatCount, c.count);
    if (c.count == 12) {
      d.resize(720, 420);
      EXPECT_TRUE(Shot(d, "tempo_map"));
    }
  }
}

TEST_F(SmallDialogs, AboutVersionTexts) {
  struct Case {
    const char* version;
    const char* shortVersion;
  } cases[] = {{"2.0.1.5", "2.0"}, {"7", "7"}, {"3.1", "3.1"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(CAboutBox::ShortVersion(QString::fromLatin1(c.version)), c.shortVersion);
  // "Mmm d yyyy" with single blanks.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2} \\d{4}$")).match(CAboutBox::BuildDate()).hasMatch())
      << CAboutBox::BuildDate().toStdString();
}

TEST_F(SmallDialogs, AboutShowsTitleAndBuildAndRollsWithCtrl) {
  // The version belongs to the application, not the box. It is set before the box is built and
  // emptied again at the end for the tests that follow.
  QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1.5"));
  CAboutBox box(nullptr);
  EXPECT_EQ(box.windowTitle(), "About Tarrow");
  EXPECT_TRUE(box.large_->toPlainText().contains("Version 2.0\n")) << box.large_->toPlainText().toStdString();
  EXPECT_TRUE(box.build_->toPlainText().startsWith("Build 2.0.1.5 - 64 bit\n" + CAboutBox::BuildDate()))
      << box.build_->toPlainText().toStdString();
  EXPECT_FALSE(box.large_->isEnabled());
  box.show();
  // Lets the box be laid out, so that the text's scroll bar has a range to move in.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Shot(box, "about"));
  // Ctrl+OK rolls the text down until its end, then comes back and stops.
  box.OnOk(true);
  EXPECT_TRUE(box.Scrolling());
  EXPECT_EQ(box.timer_->interval(), 3000);
  EXPECT_GT(box.large_->verticalScrollBar()->value(), 0);
  box.OnOk(true);  // a second Ctrl+OK does not step again
  const int after = box.large_->verticalScrollBar()->value();
  // The ticks are called by hand, as waiting for the timer would take 3 seconds a step. The limit
  // of 20 ends the loop if the roll should never stop.
  for (int i = 0; i < 20 && box.Scrolling(); ++i) box.OnScrollTick();
  EXPECT_FALSE(box.Scrolling());
  EXPECT_EQ(box.large_->verticalScrollBar()->value(), 0);
  EXPECT_GT(after, 0);
  // OK without Ctrl closes, even while it rolls.
  box.OnOk(true);
  box.OnOk(false);
  EXPECT_EQ(box.result(), QDialog::Accepted);
  QCoreApplication::setApplicationVersion(QString());
}
}  // namespace

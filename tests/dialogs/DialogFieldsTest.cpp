// The fields the operation dialogs are built from: leaving an edit, the
// arrows beside an edit, and the refusals of the data exchange on OK.
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <clocale>
#include <cstdlib>
#include <string>

#include "support/TestDirs.h"
#include "tests/dialogs/DialogRig.h"

namespace {

using DialogFields = DialogTest;

// The focus event is sent straight to the edit, so the reason is the only thing that differs
// between cases. When the whole window loses activation or a popup opens, the field has not been
// left, and the handler must not run.
TEST_F(DialogFields, LeavingAFieldCountsOnlyForAnotherControl) {
  struct Case {
    Qt::FocusReason reason;
    int runs;
  } cases[] = {{Qt::TabFocusReason, 1},          {Qt::MouseFocusReason, 1}, {Qt::OtherFocusReason, 1},
               {Qt::ActiveWindowFocusReason, 0}, {Qt::PopupFocusReason, 0}};
  for (const Case& c : cases) {
    CRestrictedEdit* edit = CorvelMakeEdit(nullptr, kCorvelDigits);
    int runs = 0;
    CorvelOnFocusLost(edit, [&runs] { ++runs; });
    QFocusEvent out(QEvent::FocusOut, c.reason);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(runs, c.runs) << c.reason;
    // A new edit for each case keeps an earlier handler from adding to the next count.
    delete edit;
  }
}

// The number in the edit counts, not the last position set. SetPos(40) is held to 12, then "5" is
// put in the edit, and one step up gives 6; a step from the stored 12 could not.
TEST_F(DialogFields, ArrowsStepFromTheShownNumberWithinTheirRange) {
  QWidget parent;
  CRestrictedEdit* edit = CorvelMakeEdit(&parent, kCorvelDigits);
  CorvelUpDown spin(&parent, edit);
  spin.SetRange(1, 12);
  int steps = 0;
  spin.SetStepHandler([&steps](int) { ++steps; });
  spin.SetPos(40);
  EXPECT_EQ(edit->text(), "12");
  edit->setText("5");
  spin.Step(1);
  EXPECT_EQ(spin.Pos(), 6);
  EXPECT_EQ(edit->text(), "6");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(edit, &down);
  EXPECT_EQ(spin.Pos(), 5);
  // The call to Step and the Down key each ran the handler once; SetPos did not run it.
  EXPECT_EQ(steps, 2);
  edit->setText("30");
  EXPECT_EQ(spin.PosFromBuddy(), 12);
  // An empty edit gives 12 here, neither 0 nor the 5 last stepped to.
  edit->setText("");
  EXPECT_EQ(spin.PosFromBuddy(), 12);
}

// The limits belong to the range: 12 is taken and 13 is refused. A number too large for an int,
// such as 99999999999, is reported as no integer, not as out of range.
TEST_F(DialogFields, ExchangeRefusesWhatIsNoNumberOrOutOfRange) {
  struct Case {
    const char* text;
    bool real;
    bool taken;
    const char16_t* message;
  } cases[] = {
      {"12", false, true, nullptr},
      {"", false, false, u"Please enter an integer."},
      {"12x", false, false, u"Please enter an integer."},
      {"99999999999", false, false, u"Please enter an integer."},
      {"13", false, false, u"Please enter an integer between -12 and 12."},
      {"2.5", true, true, nullptr},
      {".", true, false, u"Please enter a number."},
      {"0.0005", true, false, u"Please enter a number between 0.001 and 10000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The fixture collects messages for the whole test, so they are dropped before each row.
    messages.clear();
    CRestrictedEdit edit;
    edit.setText(c.text);
    bool taken = false;
    if (c.real) {
      float v = 0.0f;
      taken = CorvelExchangeFloat(&edit, 0.001, 10000.0, &v);
      // The expected value is fixed because just one real row is taken; another accepted row would
      // need a value of its own in the table. The same goes for the 12 below.
      if (taken) EXPECT_FLOAT_EQ(v, 2.5f);
    } else {
      int v = 0;
      taken = CorvelExchangeInt(&edit, -12, 12, &v);
      if (taken) EXPECT_EQ(v, 12);
    }
    EXPECT_EQ(taken, c.taken);
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], c.message);
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

// Qt hands the user's locale to the C library; a German one reads "2.5" as 2.
// The fields show a point, so a value they show must be read back whole.
TEST_F(DialogFields, ExchangeReadsThePointUnderALocaleWithADecimalComma) {
  TempDir dir;
  const std::string locale = (dir.path() / "de_DE.UTF-8").string();
  const std::string make = "localedef -i de_DE -f UTF-8 '" + locale + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  const char* oldPath = std::getenv("LOCPATH");
  // Copied because setenv may invalidate the pointer from getenv; afterwards oldPath is only
  // tested for null.
  const std::string keep = oldPath ? oldPath : "";
  setenv("LOCPATH", dir.path().c_str(), 1);
  const std::string oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  // strtod stops at the point when the comma is the decimal sign. Without this check the test
  // could pass under a locale that changes nothing.
  ASSERT_EQ(std::strtod("2.5", nullptr), 2.0) << "the comma locale is not in effect";

  CRestrictedEdit edit;
  edit.setText("2.5");
  float v = 0.0f;
  const bool taken = CorvelExchangeFloat(&edit, 0.001, 10000.0, &v);
  edit.setText("0.0005");
  float refused = 0.0f;
  const bool small = CorvelExchangeFloat(&edit, 0.001, 10000.0, &refused);

  // The locale and LOCPATH belong to the whole process, so they are put back before the checks
  // that may end the test.
  std::setlocale(LC_NUMERIC, oldNumeric.c_str());
  if (oldPath)
    setenv("LOCPATH", keep.c_str(), 1);
  else
    unsetenv("LOCPATH");
  EXPECT_TRUE(taken);
  EXPECT_FLOAT_EQ(v, 2.5f);
  EXPECT_FALSE(small);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), u"Please enter a number between 0.001 and 10000.");
}

}  // namespace

// Spinners step with their arrows (an accelerating repeat while held), the
// arrow keys, typed text and MIDI; each press is one gesture. The program's
// spinners show and read their own texts.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/CDibSpinner.h"
#include "controls/CorvelSkins.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;
using namespace input;

// Points in the spinner's own coordinates: one on the upper arrow, one on the lower arrow and one
// that hits neither.
const QPoint kUp(4, 2), kDown(4, 11), kOff(40, 40);

// A spinner with its linked edit on a panel that records the notices. The panel is the first
// member, so it is destroyed last, after the two children placed on it. The constructor redraws
// once the link exists, which puts the starting text into the edit before a test looks at it.
template <class Spinner>
struct SpinRig {
  SpinRig() : edit(0, QColor(0x23, 0x2a, 0x33)) {
    panel.resize(120, 40);
    spinner.Create(&panel, QPoint(70, 10), 140);
    edit.Create(&panel, QPoint(10, 10), 141);
    edit.resize(55, 16);
    LinkEdit(&edit, &spinner);
    spinner.Redraw();
  }
  std::vector<int> Codes() const { return panel.ValueCodes(); }
  RecordingParent panel;
  Spinner spinner;
  CDibLinkedEdit edit;
};

// Calls the timer handler by hand, so nothing here waits on the clock. The press steps at once to
// 1, and four ticks bring the value to 5.
TEST(Spinner, HoldingAnArrowRepeatsFasterSlidingRestartsAndOffPauses) {
  SpinRig<CCorvelTransposeSpinner> r;
  Press(&r.spinner, kUp);
  EXPECT_TRUE(r.spinner.UpPressed());
  EXPECT_EQ(r.spinner.Value(0), V::Int(1));
  std::vector<int> gaps;
  for (int i = 0; i < 4; ++i) {
    r.spinner.OnTimer();
    gaps.push_back(static_cast<int>(r.spinner.Interval()));
  }
  // Every gap is a little over 11 percent shorter than the one before, for instance 221 to 196.
  // The cast drops fractions of a millisecond.
  EXPECT_EQ(gaps, (std::vector<int>{221, 196, 174, 154}));
  EXPECT_EQ(r.spinner.Value(0), V::Int(5));
  // The move itself does not step; the next tick does, from 5 to 4. The gap is back at 221, the
  // same as after the first tick of a fresh press.
  Move(&r.spinner, kDown);  // onto the down arrow: steps down, the gaps start again
  r.spinner.OnTimer();
  EXPECT_TRUE(r.spinner.DownPressed());
  EXPECT_EQ(r.spinner.Value(0), V::Int(4));
  EXPECT_EQ(static_cast<int>(r.spinner.Interval()), 221);
  Move(&r.spinner, kOff);  // off both: paused
  r.spinner.OnTimer();
  r.spinner.OnTimer();
  EXPECT_EQ(r.spinner.Value(0), V::Int(4));
  EXPECT_FALSE(r.spinner.UpPressed() || r.spinner.DownPressed());
  Release(&r.spinner, kOff);
  EXPECT_FALSE(r.spinner.Repeating());
  // One begin (100), six changes and one end (102). The changes are the press, four ticks up and
  // one tick down. The two ticks off the arrows add nothing, and a release out there still closes
  // the gesture.
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 101, 101, 101, 101, 101, 102}));
  EXPECT_EQ(r.edit.WindowText(), QStringLiteral("+4"));
}

TEST(Spinner, ReleasingOverAnArrowSendsExactlyOneEnd) {
  SpinRig<CCorvelTransposeSpinner> r;
  Press(&r.spinner, kDown);
  Release(&r.spinner, kDown);
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102}));
  EXPECT_EQ(r.spinner.Value(0), V::Int(-1));
}

TEST(Spinner, TheFirstRepeatWaitsAQuarterSecondOnTheClock) {
  SpinRig<CCorvelKeySpinner> r;
  // A reference, because the list has to grow while the wait below runs the event loop. Its first
  // entry is the press, the next two are repeats.
  const std::vector<qint64>& at = r.panel.TimeCode(kNotifyValueChanged);
  Press(&r.spinner, kUp);
  QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 3, 5000);
  Release(&r.spinner, kUp);
  // Only lower bounds are checked, so a slow machine cannot fail them. The limit of 249 leaves a
  // millisecond of tolerance below a quarter second, and 220 does the same for the following gap
  // of 221.
  EXPECT_GE(at[1] - at[0], 249);
  EXPECT_GE(at[2] - at[1], 220);
}

TEST(Spinner, APressWhileAKeyHoldsAnArrowIsIgnoredAndAltClickResets) {
  SpinRig<CCorvelTransposeSpinner> r;
  Key(&r.spinner, QEvent::KeyPress, Qt::Key_Up);
  Press(&r.spinner, kDown);
  EXPECT_FALSE(r.spinner.Repeating());
  // The two calls passed true stand for a key that is still held: the press steps again, to 2, and
  // the release does not end anything. The plain release after them sends the single 102.
  Key(&r.spinner, QEvent::KeyPress, Qt::Key_Up, true);
  Key(&r.spinner, QEvent::KeyRelease, Qt::Key_Up, true);
  Key(&r.spinner, QEvent::KeyRelease, Qt::Key_Up);
  EXPECT_EQ(r.spinner.Value(0), V::Int(2));
  // Steps by key report their changes and an end but no begin, unlike a press with the mouse,
  // which starts with 100.
  EXPECT_EQ(r.Codes(), (std::vector<int>{101, 101, 102}));
  r.panel.Clear();
  // The reset runs its whole gesture, begin to end, during the press. The checks pass before a
  // release is sent.
  Press(&r.spinner, kUp, Qt::AltModifier);
  EXPECT_FALSE(r.spinner.Repeating());
  EXPECT_EQ(r.spinner.Value(0), V::Int(0));
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102}));
  // Keys stop at the range's ends without a change to report.
  r.spinner.SetModelValue(V::Int(36));
  r.panel.Clear();
  Tap(&r.spinner, Qt::Key_Right);
  EXPECT_EQ(r.spinner.Value(0), V::Int(36));
  // At the upper end, 36, the key changes nothing, yet its release still reports the end.
  EXPECT_EQ(r.Codes(), (std::vector<int>{102}));
}

TEST(Spinner, TheProgramsSpinnersShowTheirTexts) {
  struct Case {
    CDibSpinner* spinner;
    V value;
    const char* text;
  };
  CCorvelFineTuneSpinner fine;
  CCorvelKeySpinner key;
  CCorvelTransposeSpinner transpose;
  CCorvelRangeSpinner range, noteRange;
  noteRange.SetNoteMode(true);
  CSensitivitySpinner percent;
  percent.SetCoarseMode();
  // Octaves start at -2, so key 60 is 60 / 12 - 2 = 3 and reads "C3". The fine tune shows two
  // decimals but drops one at 100, which keeps "+100.0" within its limit of six characters.
  const Case cases[] = {
      {&fine, V::Float(100.0f), "+100.0"}, {&fine, V::Float(5.25f), "+5.25"}, {&fine, V::Float(-99.99f), "-99.99"},
      {&fine, V::Float(0.0f), "+0.00"},    {&key, V::Int(60), "C3"},          {&key, V::Int(0), "C-2"},
      {&transpose, V::Int(7), "+7"},       {&transpose, V::Int(-12), "-12"},  {&range, V::Int(100), "100"},
      {&noteRange, V::Int(61), "C#3"},     {&percent, V::Int(75), "75%"},
  };
  for (const Case& c : cases) {
    QString text;
    c.spinner->FormatValue(c.value, text);
    EXPECT_EQ(text, QString::fromLatin1(c.text));
  }
  // Formatting the values above has not touched the stored ones: both spinners still hold their
  // starting values. The text limits below are asked with a null edit, so they must not depend on
  // one.
  EXPECT_EQ(key.Value(0), V::Int(60));
  EXPECT_EQ(percent.Value(0), V::Int(50));
  EXPECT_EQ(fine.GetTextLimit(nullptr), 6);
  EXPECT_EQ(transpose.GetTextLimit(nullptr), 3);
  EXPECT_EQ(range.GetTextLimit(nullptr), 3);
  EXPECT_EQ(noteRange.GetTextLimit(nullptr), 4);
}

TEST(Spinner, TypedTextIsReadAndClampedAndAnEmptyCommitRestoresTheText) {
  SpinRig<CCorvelKeySpinner> r;
  EXPECT_EQ(r.edit.WindowText(), QStringLiteral("C3"));
  EXPECT_EQ(r.edit.maxLength(), 4);
  EXPECT_EQ(r.spinner.focusPolicy(), Qt::ClickFocus);
  // The edit is blanked first, so finding "C3" in it afterwards shows that the empty commit put
  // the text back. It counts as no entry and sends no notice.
  r.edit.SetWindowText(QString());
  r.spinner.CommitText(&r.edit, QString());
  EXPECT_EQ(r.edit.WindowText(), QStringLiteral("C3"));
  EXPECT_TRUE(r.Codes().empty());
  struct Case {
    const char* typed;
    int value;
  };
  // A note is (octave + 2) * 12 plus its place in the octave. D3 gives 60 + 2 = 62 and A-2 gives 0
  // + 9 = 9. G9 would be 139 and is clamped to 127, while text that is no note gives 0.
  for (const Case c : {Case{"D3", 62}, Case{"zz", 0}, Case{"G9", 127}, Case{"A-2", 9}}) {
    r.spinner.CommitText(&r.edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(r.spinner.Value(0), V::Int(c.value)) << c.typed;
  }
  SpinRig<CCorvelFineTuneSpinner> fine;
  fine.spinner.CommitText(&fine.edit, QStringLiteral("12.5"));
  EXPECT_EQ(fine.spinner.Value(0), V::Float(12.5f));
  fine.spinner.CommitText(&fine.edit, QStringLiteral("."));
  EXPECT_EQ(fine.spinner.Value(0), V::Float(0.0f));
  fine.spinner.CommitText(&fine.edit, QStringLiteral("500"));
  EXPECT_EQ(fine.spinner.Value(0), V::Float(100.0f));
  // Three commits, three complete gestures. A lone "." reads as 0, and 500 is clamped to 100,
  // which is where the steps below start.
  EXPECT_EQ(fine.Codes(), (std::vector<int>{100, 101, 102, 100, 101, 102, 100, 101, 102}));
  // The edit's steps: one gesture around them, large steps of ten.
  fine.panel.Clear();
  fine.spinner.BeginEdit(&fine.edit);
  // The large step takes 100 to 90, the small one 90 to 89. BeginEdit and EndEdit send the begin
  // and the end, so both steps share one gesture.
  fine.spinner.StepBy(&fine.edit, -1, true);
  fine.spinner.StepBy(&fine.edit, -1, false);
  fine.spinner.EndEdit(&fine.edit);
  EXPECT_EQ(fine.spinner.Value(0), V::Float(89.0f));
  EXPECT_EQ(fine.Codes(), (std::vector<int>{100, 101, 101, 102}));
}

TEST(Spinner, CoarseSensitivityReadsAndShowsNoteValues) {
  SpinRig<CSensitivitySpinner> r;
  // SetCoarseMode reads this flag to choose the range, so the flag has to be set before the call.
  // The same order applies when switching back below.
  r.spinner.coarse = true;
  r.spinner.SetCoarseMode();
  EXPECT_EQ(r.spinner.Minimum(0), V::Int(0));
  EXPECT_EQ(r.spinner.Maximum(0), V::Int(10));
  EXPECT_EQ(r.spinner.Default(0), V::Int(2));
  EXPECT_EQ(r.spinner.Value(0), V::Int(2));
  r.spinner.SetModelValue(V::Int(7));
  r.spinner.Redraw();
  EXPECT_EQ(r.edit.WindowText(), QStringLiteral("2/1"));
  r.spinner.CommitText(&r.edit, QStringLiteral("1/4"));
  // In coarse mode the stored number is a place in a list of note values: "1/4" is 3 and "2/1" is
  // 7. A fraction outside the list, such as "3/7", falls back to 0.
  EXPECT_EQ(r.spinner.Value(0), V::Int(3));
  r.spinner.CommitText(&r.edit, QStringLiteral("3/7"));
  EXPECT_EQ(r.spinner.Value(0), V::Int(0));
  EXPECT_EQ(r.spinner.GetTextLimit(&r.edit), 4);
  r.spinner.coarse = false;
  r.spinner.SetCoarseMode();
  EXPECT_EQ(r.spinner.Maximum(0), V::Int(100));
  EXPECT_EQ(r.spinner.Value(0), V::Int(0));  // kept, not re-applied
  EXPECT_EQ(r.spinner.GetTextLimit(&r.edit), 4);  // "100%"
}

TEST(Spinner, AMixedSpinnerStoresItsCurrentValueAndShowsNoText) {
  SpinRig<CCorvelTransposeSpinner> r;
  r.spinner.SetMixed(true);
  r.spinner.Redraw();
  EXPECT_EQ(r.edit.WindowText(), QString());
  // The spinner already holds 0, but while it is mixed a user's choice of that same number is
  // still reported as a full gesture. The identical call after mixed is cleared sends nothing.
  r.spinner.SetValue(0, V::Int(0), true, true);
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102}));
  EXPECT_EQ(r.edit.WindowText(), QString());
  r.spinner.SetMixed(false);
  r.panel.Clear();
  r.spinner.SetValue(0, V::Int(0), true, true);
  EXPECT_TRUE(r.Codes().empty());
  EXPECT_EQ(r.edit.WindowText(), QStringLiteral("+0"));
}

TEST(Spinner, MidiSetsKeysByNoteAndStepsByIncrements) {
  // Neither spinner has been created on a parent, so handling MIDI must work without one.
  CCorvelKeySpinner key;
  CCorvelRangeSpinner range;
  const unsigned char note[3] = {0x90, 64, 90};
  const unsigned char increment[3] = {0xB0, 96, 0};
  EXPECT_TRUE(key.HandleMidi(note));
  EXPECT_EQ(key.Value(0), V::Int(64));
  EXPECT_TRUE(key.HandleMidi(increment));
  EXPECT_EQ(key.Value(0), V::Int(65));
  // Outside note mode the range spinner refuses the note and keeps 0. After SetNoteMode the same
  // message is accepted and stores its note number, 64.
  EXPECT_FALSE(range.HandleMidi(note));
  EXPECT_EQ(range.Value(0), V::Int(0));
  range.SetNoteMode(true);
  EXPECT_TRUE(range.HandleMidi(note));
  EXPECT_EQ(range.Value(0), V::Int(64));
}

TEST(SpinnerLook, SpinnersInTheirStates) {
  RecordingParent panel;
  panel.setAutoFillBackground(true);
  QPalette pal = panel.palette();
  pal.setColor(QPalette::Window, QColor(0xdf, 0xe3, 0xe8));
  panel.setPalette(pal);
  panel.resize(260, 40);
  panel.show();
  CCorvelKeySpinner a, b, c, d;
  std::vector<std::unique_ptr<CDibLinkedEdit>> edits;
  int x = 5;
  for (CDibSpinner* s : std::initializer_list<CDibSpinner*>{&a, &b, &c, &d}) {
    auto e = std::make_unique<CDibLinkedEdit>(0, QColor(0x23, 0x2a, 0x33));
    // The x position feeds the ids. It grows by 62 per pair, and the edit and its spinner take
    // neighbouring numbers, so no two controls share one.
    e->Create(&panel, QPoint(x, 12), 150 + x);
    e->resize(40, 16);
    s->Create(&panel, QPoint(x + 42, 13), 151 + x);
    LinkEdit(e.get(), s);
    s->Redraw();
    edits.push_back(std::move(e));
    x += 62;
  }
  // The second spinner is held on its up arrow and the third on its down arrow while the picture
  // is taken, and both are released after it. The comparison at the end samples the same spot,
  // four pixels in and three down, on the second spinner and on the untouched first one.
  Press(&b, kUp);
  Press(&c, kDown);
  d.setEnabled(false);
  const QImage shot = panel.grab().toImage();
  shot.save(ShotPath("ctl2_spinners.png"));
  Release(&b, kUp);
  Release(&c, kDown);
  // The pressed half is drawn in the accent colour.
  EXPECT_NE(shot.pixel(5 + 62 + 42 + 4, 13 + 3), shot.pixel(5 + 42 + 4, 13 + 3));
}

}  // namespace

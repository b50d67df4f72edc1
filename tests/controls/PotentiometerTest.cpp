// The potentiometers: drags, wheel, keys, Alt+click, the linked edit box, the
// value menu and the tracking tip, each user action one gesture; and the
// program's knobs with their ranges and formats.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "app/CorvelExplorerApp.h"
#include "controls/CorvelKnobs.h"
#include "controls/CorvelSkins.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;

// The event goes out through sendEvent, so its handling is finished before the next line of a test
// runs. A release reports no button as still held, as Qt does once the last one is up, while a
// press or a move reports the left one. The global position is mapped from the local one, so the
// two agree even for points far outside the widget, such as (5, -380).
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, mods);
  QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, p, mods);
}
void Move(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseMove, p); }
void Release(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseButtonRelease, p); }

// With autoRepeat set, the event looks like the ones a held key produces, which lets a test tell
// the repeat's releases from the real one.
void Key(QWidget* w, QEvent::Type type, int key, bool autoRepeat = false) {
  QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(w, &e);
}
void Tap(QWidget* w, int key) {
  Key(w, QEvent::KeyPress, key);
  Key(w, QEvent::KeyRelease, key);
}
// The delta is Qt's angle delta, where 120 is one notch of a common wheel. The pixel delta stays
// null, so only the angle can drive the knob.
void Wheel(QWidget* w, int delta) {
  QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// A parent that records, with a knob in it bound to a parameter.
struct KnobRig {
  // The global tracking mode is saved in the initialiser, before the body overwrites it. Range and
  // id are set after Create, so each test starts with a bound knob running from 0 to 100.
  explicit KnobRig(int tracking = kKnobRotary) : previousTracking(gCorvelKnobTracking) {
    gCorvelKnobTracking = tracking;
    parent.resize(200, 100);
    knob.Create(&parent, QPoint(10, 10), 501);
    knob.SetId(0, 77);
    knob.SetRange(V::Int(0), V::Int(100));
  }
  // Tracking is a global, so without this the mode of one test would leak into the next.
  ~KnobRig() { gCorvelKnobTracking = previousTracking; }
  int32_t previousTracking;
  RecordingParent parent;
  // Declared after the parent and so destroyed before it. A Qt parent deletes the children it
  // still has, and this one is a member that must not be deleted.
  CCorvelUnipolarKnob knob;
  // The registered codes only (the knob is bound, the parent takes them).
  std::vector<int> Codes() const { return parent.Codes(); }
};

// The point of the knob's sweep at fraction f of the range (0 = -130 degrees).
QPoint SweepPoint(double f, double radius = 11) {
  // Zero degrees points straight up and angles grow clockwise around (13, 13), the middle of the
  // 26 x 26 frame. A fraction of 0.5 gives (13, 2), and 0.75 gives 65 degrees and the point (23,
  // 8). Rounding to whole pixels shifts the angle slightly: (23, 8) lies at about 63.4 degrees, or
  // 74.4 on a range of 100, hence the tolerance of 2 in the tests.
  const double a = (-130.0 + 260.0 * f) * M_PI / 180.0;
  return QPoint(13 + static_cast<int>(std::lround(std::sin(a) * radius)),
                13 - static_cast<int>(std::lround(std::cos(a) * radius)));
}

TEST(Potentiometer, ARotaryDragJumpsToThePointedAngleAsOneGesture) {
  KnobRig r;
  r.knob.SetModelValue(V::Int(0));
  Press(&r.knob, QPoint(13, 2));  // straight up: the middle of the sweep
  EXPECT_EQ(r.knob.Value(0), V::Int(50));
  Move(&r.knob, SweepPoint(0.75));
  EXPECT_NEAR(r.knob.Value(0).AsInt(), 75, 2);
  Release(&r.knob, SweepPoint(0.75));
  // Code 100 opens the gesture, each change of the value sends 101, and 102 closes it. Here the
  // press and the move each changed the value once.
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 101, 102}));
  EXPECT_FALSE(r.knob.InGesture());
}

// The first move covers 100 pixels, half of the range 0 to 100, so 20 becomes 70. In vertical
// mode, upward is more. The second move lies 400 pixels from the press and would give 220, which
// is held at 100.
TEST(Potentiometer, LinearTrackingMovesHalfTheRangePerHundredPixels) {
  for (int tracking : {kKnobHorizontal, kKnobVertical}) {
    SCOPED_TRACE(tracking);
    KnobRig r(tracking);
    r.knob.SetModelValue(V::Int(20));
    Press(&r.knob, QPoint(5, 20));
    EXPECT_EQ(r.knob.Value(0), V::Int(20));  // the press alone changes nothing
    Move(&r.knob, tracking == kKnobHorizontal ? QPoint(105, 20) : QPoint(5, -80));
    EXPECT_EQ(r.knob.Value(0), V::Int(70));
    Move(&r.knob, tracking == kKnobHorizontal ? QPoint(405, 20) : QPoint(5, -380));
    EXPECT_EQ(r.knob.Value(0), V::Int(100));  // clamped
    // The release is back at the point of the press, yet the codes hold no third 101: letting go
    // does not move the value.
    Release(&r.knob, QPoint(5, 20));
    EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 101, 102}));
  }
}

// The sweep ends at 130 degrees on either side, leaving a gap at the bottom where both ends of the
// range lie close together. A move from 0 to 95 must be refused there, and one from 0 to 50 must
// be taken. The refused move does not end the drag, since the next one still counts.
TEST(Potentiometer, ARotaryKnobAtItsMinimumDoesNotJumpToItsTopEnd) {
  KnobRig r;
  r.knob.SetModelValue(V::Int(0));
  Press(&r.knob, SweepPoint(0.0));
  ASSERT_EQ(r.knob.Value(0), V::Int(0));
  Move(&r.knob, SweepPoint(0.95));  // across the gap: ignored
  EXPECT_EQ(r.knob.Value(0), V::Int(0));
  Move(&r.knob, SweepPoint(0.5));
  EXPECT_NEAR(r.knob.Value(0).AsInt(), 50, 2);
  Release(&r.knob, SweepPoint(0.5));
}

TEST(Potentiometer, AltClickResetsOnceAndOnlyWhenTheValueDiffers) {
  KnobRig r;
  r.knob.SetModelDefault(V::Int(30));
  r.knob.SetModelValue(V::Int(80));
  Press(&r.knob, QPoint(13, 13), Qt::AltModifier);
  Release(&r.knob, QPoint(13, 13));
  EXPECT_EQ(r.knob.Value(0), V::Int(30));
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102}));
  r.parent.Clear();
  // The value already equals the default, so nothing may be sent, not even an empty gesture.
  Press(&r.knob, QPoint(13, 13), Qt::AltModifier);
  EXPECT_TRUE(r.parent.notices.empty());
  r.knob.SetMixed(true);  // mixed: the default is stored for every object
  Press(&r.knob, QPoint(13, 13), Qt::AltModifier);
  // No release has followed this press, yet 102 is already there: the reset opens and closes its
  // gesture within the press itself.
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102}));
}

TEST(Potentiometer, AClickOnTheMaskedCornerDoesNothing) {
  KnobRig r;
  r.knob.SetModelValue(V::Int(10));
  // The corner is about 18 pixels from the middle of the knob, well beyond the radius of 11 that
  // the drags use.
  Press(&r.knob, QPoint(0, 0));
  Release(&r.knob, QPoint(0, 0));
  EXPECT_EQ(r.knob.Value(0), V::Int(10));
  EXPECT_TRUE(r.parent.notices.empty());
}

TEST(Potentiometer, AProgramChangeIsIgnoredWhileTheUserDrags) {
  KnobRig r;
  Press(&r.knob, QPoint(13, 2));
  // The drag owns the value until the release, so the 5 must not replace the 50 under the pointer.
  // The same call is repeated after the release, where it has to take effect.
  r.knob.SetModelValue(V::Int(5));
  EXPECT_EQ(r.knob.Value(0), V::Int(50));
  Release(&r.knob, QPoint(13, 2));
  r.knob.SetModelValue(V::Int(5));
  EXPECT_EQ(r.knob.Value(0), V::Int(5));
}

// Three presses, two of them repeats, take 10 to 13 with one 101 each inside a single pair of 100
// and 102. Only the release without the repeat flag closes the gesture.
TEST(Potentiometer, HeldArrowKeysMakeOneGestureAndEndsOfTheRangeOpenNone) {
  KnobRig r;
  r.knob.SetModelValue(V::Int(10));
  Key(&r.knob, QEvent::KeyPress, Qt::Key_Up);
  Key(&r.knob, QEvent::KeyRelease, Qt::Key_Up, true);  // the repeat's release does not end it
  Key(&r.knob, QEvent::KeyPress, Qt::Key_Up, true);
  Key(&r.knob, QEvent::KeyPress, Qt::Key_Up, true);
  Key(&r.knob, QEvent::KeyRelease, Qt::Key_Up);
  EXPECT_EQ(r.knob.Value(0), V::Int(13));
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 101, 101, 102}));
  r.parent.Clear();
  Tap(&r.knob, Qt::Key_End);
  Tap(&r.knob, Qt::Key_End);  // already there: nothing
  Tap(&r.knob, Qt::Key_PageUp);
  EXPECT_EQ(r.knob.Value(0), V::Int(100));
  // Three taps leave a single gesture: the first End goes from 13 to 100, and the second End and
  // the PageUp find the value at its maximum and send nothing.
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102}));
  r.parent.Clear();
  Tap(&r.knob, Qt::Key_Home);
  Tap(&r.knob, Qt::Key_PageUp);
  EXPECT_EQ(r.knob.Value(0), V::Int(10));  // page step 10
}

TEST(Potentiometer, TheClearKeyGoesToTheCentreOfTheRange) {
  // The expected centre is the midpoint as a whole number, with halves going up: 0 to 127 gives
  // 63.5 and so 64, and -64 to 63 gives -0.5 and so 0. Floating ranges follow the same rule, which
  // is why 0 to 1 expects 1 and not 0.5.
  struct Case {
    V minimum, maximum, centre;
  } cases[] = {
      {V::Int(0), V::Int(127), V::Int(64)},   {V::Int(-64), V::Int(63), V::Int(0)},
      {V::Int(-36), V::Int(36), V::Int(0)},   {V::Int(-72), V::Int(24), V::Int(-24)},
      {V::Float(0), V::Float(1), V::Float(1)}, {V::Double(-1), V::Double(1), V::Double(0)},
  };
  for (const Case& c : cases) {
    KnobRig r;
    r.knob.SetRange(c.minimum, c.maximum);
    // The knob has to start away from the expected centre, or the test would pass even if the key
    // did nothing.
    r.knob.SetModelValue(c.maximum.kind == kCorvelValueInt ? c.minimum : V(c.minimum));
    if (c.centre == c.minimum) r.knob.SetModelValue(c.maximum);
    Tap(&r.knob, Qt::Key_Clear);
    EXPECT_EQ(r.knob.Value(0), c.centre) << c.minimum.AsDouble() << ".." << c.maximum.AsDouble();
  }
}

// Two notches up add two steps each and the half notch down takes one back: 10 + 2 + 2 - 1 = 13.
// Each event sends one 101 however many steps it makes.
TEST(Potentiometer, TheWheelStepsTwicePerNotchAndEndsItsGestureAfterAPause) {
  KnobRig r;
  r.knob.SetModelValue(V::Int(10));
  Wheel(&r.knob, 120);
  Wheel(&r.knob, 120);
  Wheel(&r.knob, -60);  // half a notch is one step
  EXPECT_EQ(r.knob.Value(0), V::Int(13));
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 101, 101}));
  // A wheel has no release, so the gesture ends by time: it must still be open 200 ms after the
  // last turn and closed by 800 ms. The waits run the event loop, without which no timer could
  // fire.
  QTest::qWait(200);
  EXPECT_TRUE(r.knob.InGesture());
  QTest::qWait(600);
  EXPECT_FALSE(r.knob.InGesture());
  EXPECT_EQ(r.Codes().back(), 102);
}

TEST(Potentiometer, TheValueMenusDefaultIsOneGesture) {
  KnobRig r;
  r.knob.SetModelDefault(V::Int(40));
  r.knob.SetModelValue(V::Int(90));
  // Choose the menu's item as the user would, once it is up.
  QTimer::singleShot(50, [] {
    // A failing ASSERT leaves only this lambda, not the test around it.
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("&Default\tAlt+Click"));
    menu->setActiveAction(menu->actions().first());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  // The timer is started before this call because the lines after it expect the menu to have been
  // answered already.
  r.knob.ShowContextMenu(QPoint(20, 20));
  EXPECT_EQ(r.knob.Value(0), V::Int(40));
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102}));
}

// One tip serves both ways of changing the value: a drag places it by the pointer, a key sets the
// centred flag. It outlives the release for a moment and then lets go of its tool as well. The key
// press takes 50 to 51, and a mixed knob leaves the text empty at the next Update.
TEST(Potentiometer, TheTrackingTipShowsTheValueAndHidesAfterTheGesture) {
  KnobRig r;
  CDibToolTip tip(&r.parent);
  r.knob.SetToolTip(&tip);
  r.parent.show();
  Press(&r.knob, QPoint(13, 2));
  EXPECT_TRUE(tip.isVisible());
  EXPECT_EQ(tip.text(), QStringLiteral("50"));
  EXPECT_FALSE(r.knob.ToolInfo().flags & TTF_CENTERTIP);  // by the pointer while dragging
  Release(&r.knob, QPoint(13, 2));
  EXPECT_TRUE(tip.isVisible());
  QTest::qWait(700);
  EXPECT_FALSE(tip.isVisible());
  EXPECT_EQ(tip.Tool(), nullptr);
  Key(&r.knob, QEvent::KeyPress, Qt::Key_Up);
  EXPECT_TRUE(r.knob.ToolInfo().flags & TTF_CENTERTIP);
  EXPECT_EQ(tip.text(), QStringLiteral("51"));
  r.knob.SetMixed(true);
  tip.Update();
  EXPECT_EQ(tip.text(), QString());
}

TEST(Potentiometer, WindowTextSpeaksTheValueAndNothingWithoutOne) {
  CDibKnob bare(kSkinUnipolarKnob, kSkinKnobMask);
  char16_t buffer[8] = {u'x'};
  // Without a value the call returns 0 and leaves the buffer as it was, without even writing a
  // terminator; the x placed there beforehand proves it.
  EXPECT_EQ(bare.GetWindowText(buffer, 8), 0);
  EXPECT_EQ(buffer[0], u'x');
  EXPECT_EQ(bare.WindowTextLength(), 0);
  CCorvelFineTuneKnob fine;
  fine.SetModelValue(V::Float(12.345f));
  EXPECT_EQ(fine.WindowText(), QStringLiteral("+12.35"));
  // The count returned includes the terminator: a buffer of 4 holds the three characters of +12
  // and the closing null. WindowTextLength below leaves it out, giving 6 for +12.35.
  EXPECT_EQ(fine.GetWindowText(buffer, 4), 4);
  EXPECT_EQ(std::u16string(buffer), u"+12");
  fine.SetMixed(true);
  EXPECT_EQ(fine.WindowTextLength(), 6);  // mixed does not change the window text
  QString hover;
  fine.GetText(hover);
  EXPECT_TRUE(hover.isEmpty());
}

// --- linked edit box -------------------------------------------------------------------------

// The edit made beside the knob and linked to it; the parent shown, the edit focused.
void LinkBeside(RecordingParent& parent, CDibPotentiometer& knob, CDibLinkedEdit& edit) {
  // Qt gives keyboard focus only within the active window, so the parent is shown and activated
  // before the edit asks for it. The events are then processed so that the focus change has
  // arrived before a test begins.
  edit.Create(&parent, QPoint(50, 10), 502);
  edit.resize(60, 18);
  LinkEdit(&edit, &knob);
  parent.show();
  parent.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&parent));
  edit.setFocus();
  QApplication::processEvents();
}

struct EditRig : KnobRig {
  // The value is set after the link so that the edit receives it, and the notices of the setup are
  // dropped so that a test counts only its own.
  EditRig() : edit(0, Qt::white) {
    LinkBeside(parent, knob, edit);
    knob.SetModelValue(V::Int(20));
    parent.Clear();
  }
  CDibLinkedEdit edit;
};

TEST(LinkedEdit, ShowsTheValueAndStepsItAsOneGesture) {
  EditRig r;
  EXPECT_EQ(r.edit.text(), QStringLiteral("20"));
  EXPECT_EQ(r.knob.focusPolicy(), Qt::ClickFocus);  // the edit took the tab stop
  Key(&r.edit, QEvent::KeyPress, Qt::Key_PageUp);
  Key(&r.edit, QEvent::KeyRelease, Qt::Key_PageUp);
  EXPECT_EQ(r.knob.Value(0), V::Int(30));
  EXPECT_EQ(r.edit.text(), QStringLiteral("30"));
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102}));
}

TEST(LinkedEdit, TypedTextCommitsOnceWhenTheFocusLeaves) {
  EditRig r;
  // With everything selected, the typing replaces the 20 instead of adding to it.
  r.edit.selectAll();
  QTest::keyClicks(&r.edit, QStringLiteral("4a5"));  // the letter is refused
  EXPECT_EQ(r.edit.text(), QStringLiteral("45"));
  EXPECT_GT(r.edit.RefusedCount(), 0);
  r.knob.setFocus();
  QApplication::processEvents();
  EXPECT_EQ(r.knob.Value(0), V::Int(45));
  std::vector<int> codes;
  for (const Notice& n : r.parent.notices)
    if (n.registered) codes.push_back(n.code);
  EXPECT_EQ(codes, (std::vector<int>{100, 101, 102}));
  // Enter commits; the same text again changes nothing.
  r.edit.setFocus();
  QApplication::processEvents();
  // Cleared after the focus has come back, so that only what Enter itself causes is counted.
  r.parent.Clear();
  QTest::keyClick(&r.edit, Qt::Key_Return);
  EXPECT_TRUE(r.parent.notices.empty());
  // An emptied edit shows the value again.
  r.edit.clear();
  QTest::keyClick(&r.edit, Qt::Key_Return);
  EXPECT_EQ(r.edit.text(), QStringLiteral("45"));
}

TEST(LinkedEdit, AltClickInTheEditResetsTheControl) {
  EditRig r;
  r.knob.SetModelDefault(V::Int(60));
  Press(&r.edit, QPoint(5, 5), Qt::AltModifier);
  EXPECT_EQ(r.knob.Value(0), V::Int(60));
  EXPECT_EQ(r.edit.text(), QStringLiteral("60"));
}

// A knob that turns 0..1 and shows 0.000 to 50.000, the parameter's side as
// a glide time is shown, and one value by a word longer than either end.
class ScaledKnob : public CCorvelUnipolarKnob {
 public:
  ScaledKnob() { SetRange(V::Float(0.0f), V::Float(1.0f)); }
  // The parameter's side runs from 0 to 50 and the knob's from 0 to 1: a parameter of 25 becomes
  // 0.5 on the knob, and 0.5 becomes 25 again. A value without a kind passes unchanged, as there
  // is no number to scale.
  ControlValue Transform(int, const ControlValue& v, bool toControl) override {
    if (!v.HasKind()) return v;
    return V::Float(toControl ? v.AsFloat() / 50.0f : v.AsFloat() * 50.0f);
  }
  void FormatValue(const ControlValue& v, QString& out) override {
    // The value formatted is on the parameter's side. 25 gives a text of seven characters, one
    // more than 50.000, and a value without a kind leaves the output untouched.
    if (v.HasKind()) out = v.AsFloat() == 25.0f ? QStringLiteral("halfway") : QString::asprintf("%.3f", v.AsDouble());
  }
  QString AllowedCharacters() override { return QStringLiteral(".0123456789"); }
};

// The edit takes as many characters as the texts it shows at the range's
// ends, not the knob's own positions; a longer text the knob gives it is
// shown whole all the same, and its font narrows where the box is too narrow.
TEST(LinkedEdit, TypesAsLongAsTheShownTextsAndShowsALongerOneWhole) {
  RecordingParent parent;
  parent.resize(200, 100);
  ScaledKnob knob;
  knob.Create(&parent, QPoint(10, 10), 501);
  CDibLinkedEdit edit(0, Qt::white);
  LinkBeside(parent, knob, edit);
  knob.SetModelValue(V::Float(0.0f));
  edit.selectAll();
  // Seven characters are typed and the last is dropped. A limit taken from the knob's own ends,
  // 0.000 and 1.000, would be five and would already stop at 32.73.
  QTest::keyClicks(&edit, QStringLiteral("32.7375"));
  EXPECT_EQ(edit.text(), QStringLiteral("32.737")) << "six characters, as many as 50.000 has";
  QTest::keyClick(&edit, Qt::Key_Return);
  // Value gives the knob's own position, while SetModelValue and the typed text use the
  // parameter's scale, hence the division by 50.
  EXPECT_NEAR(knob.Value(0).AsFloat(), 32.737f / 50.0f, 1e-6f);

  knob.SetModelValue(V::Float(25.0f));
  EXPECT_EQ(edit.text(), QStringLiteral("halfway"));
  knob.SetModelValue(V::Float(50.0f));
  EXPECT_EQ(edit.text(), QStringLiteral("50.000"));

  // Narrowed to the width of fewer characters, the box draws its texts narrower, whole.
  const QFont own = edit.font();
  // The font is copied before the resize because narrowing the box changes what font() returns;
  // OwnerFont still gives the one from before.
  edit.resize(QFontMetrics(own).horizontalAdvance(QStringLiteral("50.0")), 18);
  EXPECT_LT(QFontMetrics(edit.font()).horizontalAdvance(QStringLiteral("50.000")),
            QFontMetrics(own).horizontalAdvance(QStringLiteral("50.000")));
  EXPECT_EQ(edit.OwnerFont(), own);
}

// --- the program's knobs -----------------------------------------------------------------------

TEST(StandardKnobs, TuningKnobsHaveTheirRangesStepsAndFormats) {
  CCorvelTransposeKnob transpose;
  EXPECT_EQ(transpose.WindowText(), QStringLiteral("+0"));
  for (int i = 0; i < 3; ++i) Tap(&transpose, Qt::Key_PageUp);
  EXPECT_EQ(transpose.Value(0), V::Int(36));
  EXPECT_EQ(transpose.WindowText(), QStringLiteral("+36"));

  CCorvelCoarseTuneKnob coarse;
  // The starting value and the centre differ here: the knob begins at 0, but the clear key goes to
  // the middle of -72 to 24, which is -24.
  EXPECT_EQ(coarse.Value(0), V::Int(0));
  Tap(&coarse, Qt::Key_Clear);
  EXPECT_EQ(coarse.Value(0), V::Int(-24));
  Tap(&coarse, Qt::Key_End);
  Tap(&coarse, Qt::Key_PageUp);
  EXPECT_EQ(coarse.Value(0), V::Int(24));
  Tap(&coarse, Qt::Key_Home);
  Tap(&coarse, Qt::Key_Down);
  EXPECT_EQ(coarse.Value(0), V::Int(-72));

  CCorvelFineTuneKnob fine;
  CDibLinkedEdit edit(0, Qt::black);
  LinkEdit(&edit, &fine);
  EXPECT_EQ(fine.GetTextLimit(&edit), 6);  // -100.0 and +100.0
  fine.CommitText(&edit, QStringLiteral("-12.5"));
  EXPECT_EQ(fine.Value(0), V::Float(-12.5f));
  // The decimals shrink as the number grows, which keeps the texts within six characters: -12.50
  // has two and +100.0 only one.
  EXPECT_EQ(edit.text(), QStringLiteral("-12.50"));
  fine.SetModelValue(V::Float(100));
  EXPECT_EQ(fine.WindowText(), QStringLiteral("+100.0"));
  fine.SetModelValue(V::Float(-5));
  EXPECT_EQ(fine.WindowText(), QStringLiteral("-5.00"));
  fine.CommitText(&edit, QStringLiteral("abc"));  // not a number: 0
  EXPECT_EQ(fine.Value(0), V::Float(0));
  EXPECT_EQ(fine.GetAllowedCharacters(&edit), QStringLiteral("+-.0123456789"));
}

TEST(StandardKnobs, FramesFollowTheValueWithTheMixedAndDisabledLooks) {
  CCorvelUnipolarKnob knob;
  knob.SetRange(V::Int(0), V::Int(127));
  int column = -1, row = -1;
  // The range is spread over columns 0 to 64 and rounded: 64 * 64 / 127 is 32.25 and gives 32, and
  // 1 * 64 / 127 is just over a half and gives 1, so the first step is already visible.
  for (auto [value, expected] : {std::pair{0, 0}, {127, 64}, {64, 32}, {1, 1}}) {
    EXPECT_TRUE(knob.FrameFromValue(V::Int(value), &column, &row));
    EXPECT_EQ(column, expected) << value;
    EXPECT_EQ(row, 0);
  }
  knob.SetMixed(true);
  knob.FrameFromValue(V::Int(3), &column, &row);
  // Column 65 follows the last column used for a value, so the mixed look cannot be taken for a
  // position.
  EXPECT_EQ(column, 65);
  knob.setEnabled(false);
  // For a disabled knob the result is false, but the row is still written and selects the second
  // row of frames.
  EXPECT_FALSE(knob.FrameFromValue(V::Int(3), &column, &row));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(knob.GetFrameSize(), QSize(26, 26));
  CCorvelSmallBipolarKnob small;
  EXPECT_EQ(small.GetFrameSize(), QSize(20, 20));
}

}  // namespace

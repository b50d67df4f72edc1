// The passive displays and the buttons: texts and readouts that repaint only
// on a change, indicators over what lies beneath, push, toggle, repeat and
// dialog buttons with their notifications, and the program's choice button.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QTimer>

#include "controls/CDibButton.h"
#include "controls/CDibTextDisplay.h"
#include "controls/CorvelSkins.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;
using namespace input;

constexpr int kTestStrip = 29001;  // two frames of 10 x 10: red, green
constexpr int kTestPanel = 29002;  // a 120 x 20 light panel

// Registers the two bitmaps for the life of the object and takes the loaders back in the
// destructor. Declare it before the controls that use them, so that it is destroyed after them.
struct TestSkins {
  TestSkins() {
    CorvelRegisterSkin(kTestStrip, [] {
      QImage image(20, 10, QImage::Format_RGB32);
      image.fill(Qt::red);
      // The unnamed painter ends with this statement, so painting is over before the image is
      // returned.
      QPainter(&image).fillRect(10, 0, 10, 10, Qt::green);
      return image;
    });
    CorvelRegisterSkin(kTestPanel, [] {
      QImage image(120, 20, QImage::Format_RGB32);
      image.fill(QColor(0xe8, 0xec, 0xf0));
      return image;
    });
  }
  ~TestSkins() {
    CorvelRegisterSkin(kTestStrip, nullptr);
    CorvelRegisterSkin(kTestPanel, nullptr);
  }
};

// Counts the paints a widget gets.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  // Returning false lets the event go on to the widget, so counting does not suppress the paint
  // itself.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// Qt queues and merges the repaints that update() asks for. Running the event loop delivers them,
// so a paint count means something only after this call.
void Settle() { QApplication::processEvents(); }

// A parent with a plain background colour, shown.
struct Panel : RecordingParent {
  // The filled background gives a known colour under the children: where a control draws nothing,
  // a grab of the panel shows exactly this colour.
  Panel(int w, int h, QColor colour = QColor(0x20, 0x40, 0x80)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
    resize(w, h);
    show();
  }
};

TEST(TextDisplay, SettingTheShownTextAgainRepaintsNeitherTextControl) {
  TestSkins skins;
  Panel panel(200, 80);
  CDibTextDisplay text(kTestPanel, 0xFF000000, false);
  text.Create(&panel, QPoint(0, 0), 10);
  CDibSegmentTextDisplay segments(kSkinRecordTimeFont, QStringLiteral(" 0123456789"), 11, 2);
  segments.Create(&panel, QPoint(0, 25), 11);
  text.SetWindowText(QStringLiteral("Level"));
  segments.SetWindowText(QStringLiteral("42"));
  // Delivers the paints left from creation and from the first texts before the counters are
  // attached. Otherwise they would be counted as repaints caused by setting the same text again.
  Settle();
  PaintCounter textPaints(&text), segmentPaints(&segments);
  text.SetWindowText(QStringLiteral("Level"));
  segments.SetWindowText(QStringLiteral("42"));
  Settle();
  EXPECT_EQ(textPaints.paints, 0);
  EXPECT_EQ(segmentPaints.paints, 0);
  text.SetWindowText(QStringLiteral("Pan"));
  segments.SetWindowText(QStringLiteral("43"));
  Settle();
  // At least one, not exactly one: how many paint events a change leads to is left open.
  EXPECT_GE(textPaints.paints, 1);
  EXPECT_GE(segmentPaints.paints, 1);
}

TEST(TextDisplay, ATipIsGivenOnlyWhenTheTextIsCut) {
  TestSkins skins;
  Panel panel(200, 40);
  CDibTextDisplay text(kTestPanel, 0xFF000000, false);
  text.Create(&panel, QPoint(0, 0), 10);
  text.SetWindowText(QStringLiteral("Cut"));
  // A marker value: GetText must leave its argument alone while the text fits, which an empty
  // string at the start would not show.
  QString tip = QStringLiteral("unchanged");
  text.GetText(tip);
  EXPECT_EQ(tip, QStringLiteral("unchanged"));
  const QString longText = QStringLiteral("A name far too long for one hundred and twenty pixels");
  text.SetWindowText(longText);
  text.GetText(tip);
  EXPECT_EQ(tip, longText);
}

TEST(TextDisplay, RightAlignedTextLiesAtTheRightEdge) {
  TestSkins skins;
  Panel panel(200, 40);
  CDibTextDisplay text(kTestPanel, 0xFF000000, false);
  text.Create(&panel, QPoint(0, 0), 10);
  text.SetWindowText(QStringLiteral("88"));
  // Grabs the control afresh on each call and returns the first and last column with a dark pixel.
  // The panel is light and the text black, so a grey value under 100 marks text. With no dark
  // pixel the result is (width, -1).
  auto darkColumns = [&] {
    const QImage shot = text.grab().toImage();
    int first = shot.width(), last = -1;
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y)
        if (qGray(shot.pixel(x, y)) < 100) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    return std::pair(first, last);
  };
  const auto [leftFirst, leftLast] = darkColumns();
  EXPECT_LT(leftFirst, 10);
  text.SetStaticStyle(kStaticRight);
  const auto [rightFirst, rightLast] = darkColumns();
  EXPECT_GT(rightFirst, 60);
  EXPECT_GE(rightLast, 110);
  (void)leftLast;
}

// The expected glyphs put the space at index 0 and digit d at d + 1, so 7 gives 8 and 9 gives 10.
// The result has two entries whatever the length of the text: "123" loses its last character and
// "7" gains a space.
TEST(SegmentDisplay, CellsTakeTheGlyphsOfTheTextPaddedOrCut) {
  struct Case {
    const char* text;
    std::vector<int> glyphs;
  };
  const Case cases[] = {
      {"7", {8, 0}},    // the glyph of 7, then the table's space
      {"123", {2, 3}},  // cut to two cells
      {"x9", {0, 10}},  // a character the table lacks shows glyph 0
      {"", {0, 0}},
  };
  for (const Case& c : cases) {
    CRecordTimeDisplay display;
    display.SetWindowText(QString::fromLatin1(c.text));
    EXPECT_EQ(display.Glyphs(), c.glyphs) << c.text;
  }
  CDibSegmentTextDisplay ascii(kSkinRecordTimeFont, QString(), 19, 3);
  ascii.SetWindowText(QStringLiteral("A~"));
  // Here the index is the character code less 0x20: A is 65 - 32 = 33 and ~ is 126 - 32 = 94. The
  // third cell has no character and gets 0.
  EXPECT_EQ(ascii.Glyphs(), (std::vector<int>{'A' - 0x20, '~' - 0x20, 0}));
}

TEST(SegmentDisplay, TheReadoutIsTwoCellsOfTheFontWide) {
  Panel panel(120, 60);
  CRecordTimeDisplay display;
  display.Create(&panel, QPoint(5, 5), 12);
  EXPECT_EQ(display.size(), QSize(70, 46));
  display.SetWindowText(QStringLiteral("7"));
  display.grab().save(ShotPath("ctl2_record_time.png"));
}

TEST(Indicator, ANegativeStateShowsWhatLiesBeneathAndAClickIsReported) {
  TestSkins skins;
  const QColor beneath(0x20, 0x40, 0x80);
  Panel panel(60, 30, beneath);
  CDibIndicator led(kTestStrip, 0, 2);
  led.Create(&panel, QPoint(5, 5), 21);
  EXPECT_EQ(led.size(), QSize(10, 10));
  // Grabs the panel and not the indicator, because only the parent's picture includes what lies
  // beneath. Panel point (10, 10) is (5, 5) inside the indicator, which stands at (5, 5).
  auto centre = [&] { return QColor(panel.grab().toImage().pixel(10, 10)); };
  EXPECT_EQ(centre(), QColor(Qt::red));
  led.SetState(1);
  EXPECT_EQ(centre(), QColor(Qt::green));
  led.SetState(-1);
  EXPECT_EQ(centre(), beneath);

  Click(&led, QPoint(3, 3));
  DoubleClick(&led, QPoint(3, 3));
  EXPECT_EQ(panel.Codes(), (std::vector<int>{104, 105}));
  EXPECT_EQ(panel.commandIds, (std::vector<int>{21, 21}));
}

// A label whose strip runs down: the state picks a row.
class VerticalLabel : public CDibIndicator {
 public:
  // Two rows and one column override the horizontal layout of the base, so a frame is 20 x 5
  // instead of a part of the strip's width.
  VerticalLabel() : CDibIndicator(kTestStrip, 0, 1) { SetGrid(2, 1); }
};

TEST(Indicator, AVerticalStripPicksTheRowAndIsStretchedToTheWindow) {
  TestSkins skins;
  // The test strip read as two rows of 20 x 5: the first row is red and green halves.
  Panel panel(60, 40);
  VerticalLabel label;
  label.Create(&panel, QPoint(0, 0), 22);
  // Twice the frame in both directions: the red half then covers x 0 to 19 and the green half 20
  // to 39, so both sampled points lie well inside their colour.
  label.resize(40, 10);
  const QImage shot = label.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(Qt::red));
  EXPECT_EQ(QColor(shot.pixel(35, 5)), QColor(Qt::green));
}

TEST(Page, APageStretchesItsFrameUnderTheControlsAndLetsTheMousePass) {
  TestSkins skins;
  Panel panel(80, 40);
  CDibPage page(kTestStrip, 0, 2);
  page.Create(&panel, QPoint(0, 0), 23);
  page.resize(60, 30);
  page.SetState(1);
  CDibIndicator led(kTestStrip, 0, 2);
  // Created after the page, so Qt stacks it above its sibling. It covers x and y 5 to 14 of the
  // panel; (8, 8) falls on it, while (50, 25) shows the page alone.
  led.Create(&panel, QPoint(5, 5), 24);
  const QImage shot = panel.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(50, 25)), QColor(Qt::green));  // the page, stretched
  EXPECT_EQ(QColor(shot.pixel(8, 8)), QColor(Qt::red));      // the control lying on it
  EXPECT_TRUE(page.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(page.focusPolicy(), Qt::NoFocus);
  CDibDisplay plain(kTestStrip, 0);
  plain.Create(&panel, QPoint(0, 0), 25);
  EXPECT_EQ(QColor(plain.grab().toImage().pixel(15, 5)), QColor(Qt::green));  // frame 0 is the whole bitmap
}

TEST(ButtonTextDisplay, WithoutAButtonAClickGoesToTheParent) {
  TestSkins skins;
  Panel panel(150, 30);
  CDibButtonTextDisplay display(kTestPanel, 0xFF000000, false);
  display.Create(&panel, QPoint(0, 0), 26);
  EXPECT_FALSE(display.testAttribute(Qt::WA_TransparentForMouseEvents));
  Click(&display, QPoint(4, 4));
  EXPECT_EQ(panel.ValueCodes(), (std::vector<int>{104}));
  // The last argument decides: with true the display stays empty although a text is passed, with
  // false the text appears.
  display.ShowChoice(QStringLiteral("Shown"), V::Int(1), true);
  EXPECT_EQ(display.WindowText(), QString());
  display.ShowChoice(QStringLiteral("Shown"), V::Int(1), false);
  EXPECT_EQ(display.WindowText(), QStringLiteral("Shown"));
}

// --- buttons ---------------------------------------------------------------------------

struct ButtonRig {
  ButtonRig() : panel(200, 80) {}
  Panel panel;
};

// Both buttons get the same press, move off and release outside. Pressed() follows the pointer,
// yet the push button still sends its 104, while the toggle sends nothing and keeps the value 0.
TEST(Button, ReleasingOutsideNotifiesAPushButtonButLeavesAToggle) {
  ButtonRig r;
  CDibButton push(kSkinPlainButton, 0, 0, 2, 0, 1);
  push.Create(&r.panel, QPoint(10, 10), 30);
  CCorvelPlainButton toggle;
  toggle.Create(&r.panel, QPoint(60, 10), 31);
  for (CDibButton* b : {&push, static_cast<CDibButton*>(&toggle)}) {
    Press(b, QPoint(5, 5));
    EXPECT_TRUE(b->Pressed());
    Move(b, QPoint(100, 100));
    EXPECT_FALSE(b->Pressed());
    Release(b, QPoint(100, 100));
  }
  EXPECT_EQ(r.panel.Codes(), (std::vector<int>{104}));
  EXPECT_EQ(r.panel.commandIds, (std::vector<int>{30}));
  EXPECT_EQ(toggle.Value(0), V::Int(0));
}

TEST(Button, AToggleGoesOneZeroOneAndFromTwoToZero) {
  ButtonRig r;
  CCorvelPlainButton toggle;
  toggle.Create(&r.panel, QPoint(10, 10), 31);
  Click(&toggle, QPoint(5, 5));
  EXPECT_EQ(toggle.Value(0), V::Int(1));
  // The frame's y is the row chosen by the value, here 1; its x is the column chosen by the
  // button's condition, 0 at rest and 2 when disabled.
  EXPECT_EQ(toggle.CurrentFrame(), QPoint(0, 1));
  Tap(&toggle, Qt::Key_Space);
  EXPECT_EQ(toggle.Value(0), V::Int(0));
  toggle.SetValue(0, V::Int(2), false, false);
  EXPECT_EQ(toggle.CurrentFrame(), QPoint(0, 2));
  Click(&toggle, QPoint(5, 5));
  EXPECT_EQ(toggle.Value(0), V::Int(0));
  // One 104 each for the first click, the space key and the second click. The SetValue between
  // them is not by the user and adds none.
  EXPECT_EQ(r.panel.Codes(), (std::vector<int>{104, 104, 104}));
  toggle.SetMixed(true);
  EXPECT_EQ(toggle.CurrentFrame(), QPoint(0, 2));
  toggle.setEnabled(false);
  EXPECT_EQ(toggle.CurrentFrame().x(), 2);
}

// A button has no range until its first value arrives; that value's kind then sets both limits, so
// Int(1) gives Int 0 to 2 and Float(1) a Float maximum of 2. A later user value of 7 is cut to 2.
TEST(Button, SettingTheCurrentValueNeitherRepaintsNorNotifiesAndAFirstValueGivesTheRange) {
  ButtonRig r;
  CDibButton toggle(kSkinPlainButton, kSkinPlainButtonMask, 1, 2, 3, 3);
  toggle.Create(&r.panel, QPoint(10, 10), 32);
  EXPECT_FALSE(toggle.Minimum(0).HasKind());
  toggle.SetValue(0, V::Int(1), true, false);
  EXPECT_EQ(toggle.Minimum(0), V::Int(0));
  EXPECT_EQ(toggle.Maximum(0), V::Int(2));
  toggle.SetValue(0, V::Int(7), true, false);  // a user value is clamped
  EXPECT_EQ(toggle.Value(0), V::Int(2));
  // Pending paints are delivered before counting starts and earlier notices are cleared, so
  // whatever is seen afterwards can only come from setting 2 again.
  Settle();
  PaintCounter paints(&toggle);
  r.panel.Clear();
  toggle.SetValue(0, V::Int(2), true, false);
  Settle();
  EXPECT_EQ(paints.paints, 0);
  EXPECT_TRUE(r.panel.notices.empty());
  CDibButton floats(kSkinPlainButton, 0, 1, 2, 3, 3);
  floats.SetValue(0, V::Float(1.0f), false, false);
  EXPECT_EQ(floats.Maximum(0), V::Float(2.0f));
  // Inverse swaps zero and one but keeps the kind of its argument: a Double gives a Double, a Bool
  // a Bool.
  EXPECT_EQ(CDibButton::Inverse(V::Double(0.0)), V::Double(1.0));
  EXPECT_EQ(CDibButton::Inverse(V::Bool(true)), V::Bool(false));
}

TEST(Button, ABoundToggleReportsThroughTheRegisteredMessage) {
  ButtonRig r;
  CCorvelPlainButton toggle;
  toggle.Create(&r.panel, QPoint(10, 10), 33);
  // Giving value 0 an id is what makes the notice arrive with its first field true; the other
  // tests here set no id and look at codes alone.
  toggle.SetId(0, 99);
  Click(&toggle, QPoint(5, 5));
  ASSERT_EQ(r.panel.notices.size(), 1u);
  EXPECT_EQ(r.panel.notices[0], (Notice{true, 104}));
}

TEST(RepeatButton, HoldingRepeatsAtShrinkingGapsUntilRelease) {
  ButtonRig r;
  CDibRepeatButton button(kSkinDropdownArrow, 0, -1);
  button.Create(&r.panel, QPoint(10, 10), 40);
  Press(&button, QPoint(3, 3));
  EXPECT_EQ(r.panel.Codes(), (std::vector<int>{104}));
  EXPECT_TRUE(button.Repeating());
  // The gaps, tick by tick: each the last times the factor, truncated when the timer starts.
  std::vector<int> gaps;
  for (int i = 0; i < 5; ++i) {
    // Ticks are made by hand, so the gaps can be checked without waiting for the clock. Each is
    // about 0.887 of the one before: 221 leads to 196, then 174.
    button.OnTimer();
    gaps.push_back(static_cast<int>(button.Interval()));
  }
  EXPECT_EQ(gaps, (std::vector<int>{221, 196, 174, 154, 137}));
  // One notification from the press and one from each of the five ticks. A tick after the release
  // must add nothing, which is why the count stays at 7 at the end.
  EXPECT_EQ(r.panel.Codes().size(), 6u);
  Move(&button, QPoint(200, 200));  // off the button: the repeat goes on
  button.OnTimer();
  EXPECT_EQ(r.panel.Codes().size(), 7u);
  Release(&button, QPoint(200, 200));
  EXPECT_FALSE(button.Repeating());
  button.OnTimer();
  EXPECT_EQ(r.panel.Codes().size(), 7u);
}

TEST(RepeatButton, TheFirstRepeatWaitsAQuarterSecondOnTheClock) {
  ButtonRig r;
  CDibRepeatButton button(kSkinDropdownArrow, 0, -1);
  button.Create(&r.panel, QPoint(10, 10), 40);
  // Must stay a reference: the list grows as notices arrive, and the waiting condition below reads
  // its size again while the event loop runs.
  const std::vector<qint64>& at = r.panel.TimeCode(kNotifyClicked);
  Press(&button, QPoint(3, 3));
  QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 3, 5000);
  Release(&button, QPoint(3, 3));
  // A timer never fires early; a loaded machine only makes the gaps longer.
  EXPECT_GE(at[1] - at[0], 249);
  EXPECT_GE(at[2] - at[1], 220);
}

TEST(RepeatButton, AHeldButtonNeverRepeatsFasterThanTheShortestTimerPeriod) {
  ButtonRig r;
  CDibRepeatButton button(kSkinDropdownArrow, 0, -1);
  button.Create(&r.panel, QPoint(10, 10), 40);
  const std::vector<qint64>& at = r.panel.TimeCode(kNotifyClicked);
  Press(&button, QPoint(3, 3));
  // About 2.3 s in: the gaps shrank below 10 ms after some 27 repeats.
  QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 40, 20000);
  Release(&button, QPoint(3, 3));
  // Two numbers part here: Interval() goes on shrinking, while Period(), the time the timer really
  // gets, stops at the floor. From a first gap of 250 ms, 27 steps of about 0.887 give roughly 9.8
  // ms, just under 10.
  EXPECT_EQ(button.Period(), CDibRepeatButton::kShortestPeriod);
  EXPECT_LT(button.Interval(), 5.0) << "the gap kept shrinking below the period";
  // Starts at 30, after the gap has reached the floor near repeat 27, so that only gaps held at
  // the shortest period are measured.
  for (size_t i = 30; i < 40; ++i) EXPECT_GE(at[i] - at[i - 1], 9) << "repeat " << i;
  // Ticks past the floor keep it.
  Press(&button, QPoint(3, 3));
  // Eighty more steps take the computed gap far below one millisecond, where truncation would give
  // 0; the period must still be the floor.
  for (int i = 0; i < 80; ++i) button.OnTimer();
  EXPECT_EQ(button.Period(), CDibRepeatButton::kShortestPeriod);
  Release(&button, QPoint(3, 3));
}

// A picker that accepts or cancels with the selection it was told.
class TestDialogButton : public CCorvelDialogButton {
 public:
  bool accept = true;
  ControlValue pick = V::Int(3);
  int made = 0;
  ControlValue shown;
  // The zero timer cannot fire before the event loop runs, so the caller has time to set the
  // dialog's selection first. Passing d as the context drops the callback if the dialog is
  // destroyed earlier. The raw pointer stays valid when ownership is moved to the caller.
  std::unique_ptr<CDibChoiceDialog> MakeDialog() override {
    ++made;
    auto dialog = std::make_unique<CDibChoiceDialog>();
    CDibChoiceDialog* d = dialog.get();
    QTimer::singleShot(0, d, [this, d] {
      // Read before the next line overwrites it: shown keeps the selection the button handed to
      // the dialog, pick is the one handed back.
      shown = d->selection;
      d->selection = pick;
      accept ? d->accept() : d->reject();
    });
    return dialog;
  }
};

// The member order counts. The skins come first, so they are registered before the display uses
// its panel and removed last. Button and display come after the panel, so they are destroyed
// before their parent, which must not delete them as its children.
struct DialogRig {
  DialogRig() : panel(200, 60), display(kTestPanel, 0xFF000000, false) {
    button.Create(&panel, QPoint(150, 10), 50);
    display.Create(&panel, QPoint(10, 10), 51);
    LinkDisplay(&display, &button);
    for (int v = 1; v <= 4; ++v) button.AddChoice(V::Int(v), QStringLiteral("Choice %1").arg(v));
    button.SetModelValue(V::Int(2));
    button.SetDefault(0, V::Int(1));
    // Brings the display up to date with the choice for value 2; the first test of the rig expects
    // to find "Choice 2" there.
    button.Redraw();
  }
  TestSkins skins;
  Panel panel;
  TestDialogButton button;
  CDibButtonTextDisplay display;
};

TEST(DialogButton, AClickRunsThePickerAndAnAcceptedChoiceIsOneUserChange) {
  DialogRig r;
  EXPECT_EQ(r.display.WindowText(), QStringLiteral("Choice 2"));
  Click(&r.button, QPoint(3, 3));
  EXPECT_EQ(r.button.made, 1);
  EXPECT_EQ(r.button.shown, V::Int(2));
  EXPECT_EQ(r.button.Value(0), V::Int(3));
  EXPECT_EQ(r.display.WindowText(), QStringLiteral("Choice 3"));
  // The second run picks 4 but cancels, so the value must stay 3 and the single 103 must come from
  // the accepted run.
  r.button.accept = false;
  r.button.pick = V::Int(4);
  Click(&r.button, QPoint(3, 3));
  EXPECT_EQ(r.button.Value(0), V::Int(3));
  EXPECT_EQ(r.panel.ValueCodes(), (std::vector<int>{103}));
}

TEST(DialogButton, AltClickResetsWithoutThePickerAndTheDisplayOnlyTakesTheFocus) {
  DialogRig r;
  Press(&r.button, QPoint(3, 3), Qt::AltModifier);
  Release(&r.button, QPoint(3, 3));
  EXPECT_EQ(r.button.made, 0);
  EXPECT_EQ(r.button.Value(0), V::Int(1));
  Click(&r.display, QPoint(3, 3));
  EXPECT_EQ(r.button.made, 0);
  // The last alternative accepts an inactive window, in which Qt does not give the button the
  // keyboard focus.
  EXPECT_TRUE(r.button.hasFocus() || QApplication::focusWidget() == &r.button || !r.panel.isActiveWindow());
  // Moves the value off its default again; otherwise the reset through the display could not be
  // told from no change.
  r.button.SetModelValue(V::Int(4));
  Press(&r.display, QPoint(3, 3), Qt::AltModifier);
  EXPECT_EQ(r.button.Value(0), V::Int(1));
}

TEST(DialogButton, ArrowKeysStepThroughTheChoicesAndAValueInNoneShowsNothing) {
  DialogRig r;
  struct Step {
    int key;
    int expected;
  };
  // Starts from 2, and each step goes on from the result of the last. The ends hold: Down at 4
  // stays 4 and Up at 1 stays 1, with no wrapping.
  const Step steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Right, 4}, {Qt::Key_Down, 4}, {Qt::Key_Home, 1},
                        {Qt::Key_Up, 1},   {Qt::Key_End, 4},   {Qt::Key_PageUp, 1}};
  for (const Step& s : steps) {
    Tap(&r.button, s.key);
    EXPECT_EQ(r.button.Value(0), V::Int(s.expected)) << s.key;
  }
  // No choice has the value 9, so the display goes empty and an arrow key has no place to step
  // from: value and notices stay as they are.
  r.button.SetModelValue(V::Int(9));
  r.button.Redraw();
  EXPECT_EQ(r.display.WindowText(), QString());
  r.panel.Clear();
  Tap(&r.button, Qt::Key_Down);
  EXPECT_EQ(r.button.Value(0), V::Int(9));
  EXPECT_TRUE(r.panel.notices.empty());
  r.button.SetMixed(true);
  // 2 does have a choice, so the empty text expected below can come only from the mixed state.
  r.button.SetModelValue(V::Int(2));
  r.button.SetMixed(true);
  r.button.Redraw();
  EXPECT_EQ(r.display.WindowText(), QString());
}

TEST(DialogButton, FocusGivesAKindlessButtonTheFirstChoiceSilently) {
  TestSkins skins;
  Panel panel(100, 40);
  TestDialogButton button;
  button.Create(&panel, QPoint(5, 5), 52);
  button.AddChoice(V::Int(5), QStringLiteral("Five"));
  button.AddChoice(V::Int(6), QStringLiteral("Six"));
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  // Sent directly, so the test does not depend on the window being active. The button takes 5, its
  // first choice, as value and as default, and the parent hears only of the focus, 106.
  QApplication::sendEvent(&button, &in);
  EXPECT_EQ(button.Value(0), V::Int(5));
  EXPECT_EQ(button.Default(0), V::Int(5));
  EXPECT_EQ(panel.Codes(), (std::vector<int>{106}));
}

TEST(ButtonLook, ButtonsInTheirStates) {
  TestSkins skins;
  Panel panel(260, 60, QColor(0xdf, 0xe3, 0xe8));
  std::vector<std::unique_ptr<CCorvelPlainButton>> toggles;
  for (int i = 0; i < 5; ++i) {
    auto b = std::make_unique<CCorvelPlainButton>();
    b->Create(&panel, QPoint(10 + 35 * i, 10), 60 + i);
    toggles.push_back(std::move(b));
  }
  toggles[1]->SetModelValue(V::Int(1));
  toggles[2]->SetMixed(true);
  toggles[3]->setEnabled(false);
  toggles[4]->SetModelValue(V::Int(1));
  // Not released before the grab, so the picture shows this toggle in its pressed look.
  Press(toggles[4].get(), QPoint(5, 5));  // held down
  TestDialogButton arrow;
  arrow.Create(&panel, QPoint(190, 12), 70);
  CDibButtonTextDisplay display(kTestPanel, 0xFF1E2A36, true);
  display.Create(&panel, QPoint(10, 35), 71);
  display.SetWindowText(QStringLiteral("Chosen sample"));
  const QImage shot = panel.grab().toImage();
  shot.save(ShotPath("ctl2_buttons.png"));
  // The on toggle lights its lamp in the accent colour; the off one does not.
  const QColor offLamp(shot.pixel(10 + 13, 10 + 7)), onLamp(shot.pixel(45 + 13, 10 + 7));
  // Both samples are point (13, 7) of a button: toggle 0 stands at x = 10 and toggle 1 at 10 + 35
  // = 45. The margin of 40 in blue keeps small differences in shade from passing as a lit lamp.
  EXPECT_GT(onLamp.blue(), offLamp.blue() + 40);
}

}  // namespace

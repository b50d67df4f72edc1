// Menu buttons choose from their popup, by keys and by Alt+click; scroll bars
// scroll with arrows, thumb, track, keys and the wheel, each press one gesture.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "controls/CDibMenuButton.h"
#include "controls/CDibScrollbar.h"
#include "controls/CorvelSkins.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;
using namespace input;

struct Panel : RecordingParent {
  Panel(int w, int h) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xdf, 0xe3, 0xe8));
    setPalette(pal);
    resize(w, h);
    show();
  }
};

// When the popup shows, picks its item at index (or only notes that it showed).
// Its pending looks go with it.
struct PopupPicker : QObject {
  // The first look waits for an event loop to run, so a picker must exist before the click: the
  // popup opens and closes inside that click.
  explicit PopupPicker(int index) : index(index) {
    QTimer::singleShot(0, this, [this] { Pick(); });
  }
  void Pick() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      // At most 50 looks, 5 ms apart, about a quarter of a second. If no popup comes up in that
      // time, shown stays false.
      if (++tries < 50) QTimer::singleShot(5, this, [this] { Pick(); });
      return;
    }
    shown = true;
    for (QAction* a : menu->actions()) {
      texts.push_back(a->text());
      // The text was pushed just before, so size minus one is this action's own position in the
      // menu.
      if (a->isChecked()) checked.push_back(static_cast<int>(texts.size()) - 1);
    }
    if (index < 0) {
      menu->close();
      return;
    }
    // Return triggers the highlighted action, so the highlight has to be set first. The index must
    // lie inside the menu.
    menu->setActiveAction(menu->actions().at(index));
    QTest::keyClick(menu, Qt::Key_Return);
  }
  int index;
  int tries = 0;
  bool shown = false;
  std::vector<QString> texts;
  std::vector<int> checked;
};

struct MenuRig {
  MenuRig() : panel(200, 40), display(kSkinEffectComboFace, 0xFF0DEFE9, false) {
    button.Create(&panel, QPoint(150, 10), 80);
    display.Create(&panel, QPoint(10, 10), 81);
    LinkDisplay(&display, &button);
    button.AddChoice(V::Int(0), QStringLiteral("Low pass"));
    button.AddChoice(V::Int(1), QStringLiteral("High pass"));
    button.AddChoice(V::Int(2), QStringLiteral("Band & notch"));
    // Starting on the middle choice leaves room to move either way: Down reaches 2 and Home
    // reaches 0.
    button.SetModelValue(V::Int(1));
    button.Redraw();
  }
  std::vector<int> ChoiceCodes() const { return panel.ValueCodes(); }
  // Declared before the controls so that it is destroyed after them. They are its child widgets
  // but also plain members, which a parent destroyed first would try to delete.
  Panel panel;
  CCorvelDropdownMenuButton button;
  CDibButtonTextDisplay display;
};

TEST(MenuButton, ItemsPerColumnFollowTheTable) {
  struct Case {
    int n, perColumn;
  };
  // The cases sit on both sides of each switch. 20 choices stay in one column, 21 make three
  // columns of 7, 22 make two of 11 and 25 make five of 5; from 110 on a column takes 21.
  for (const Case c : {Case{0, 20}, Case{20, 20}, Case{21, 7}, Case{22, 11}, Case{25, 5}, Case{109, 20}, Case{110, 21},
                       Case{500, 21}})
    EXPECT_EQ(ChoiceItemsPerColumn(c.n), c.perColumn) << c.n;
}

TEST(MenuButton, ThePopupBreaksColumnsChecksTheValueAndShowsAmpersands) {
  Panel panel(100, 30);
  CCorvelMenuButton button;
  button.Create(&panel, QPoint(5, 5), 82);
  for (int i = 0; i < 20; ++i) button.AddChoice(V::Int(i), QStringLiteral("Wave %1").arg(i));
  // The value 30 differs from the position 20, which shows below that the action's data comes from
  // the value. The last argument disables the choice.
  button.AddChoice(V::Int(30), QStringLiteral("Saw & square"), true);
  button.SetModelValue(V::Int(4));
  std::unique_ptr<QMenu> menu = button.MakeMenu();
  ASSERT_EQ(menu->actions().size(), 21);
  std::vector<int> breaks, checked;
  for (int i = 0; i < 21; ++i) {
    QAction* a = menu->actions()[i];
    if (a->property(kMenuColumnBreak).toBool()) breaks.push_back(i);
    if (a->isChecked()) checked.push_back(i);
  }
  EXPECT_EQ(breaks, (std::vector<int>{7, 14}));  // 21 choices: three columns of 7
  EXPECT_EQ(checked, (std::vector<int>{4}));
  // A single ampersand in a menu text marks a shortcut letter, so it is doubled to be shown as
  // itself.
  EXPECT_EQ(menu->actions()[20]->text(), QStringLiteral("Saw && square"));
  EXPECT_FALSE(menu->actions()[20]->isEnabled());
  EXPECT_EQ(menu->actions()[20]->data().toInt(), 0x8000 + 30);
  button.SetMixed(true);
  menu = button.MakeMenu();
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->isChecked());
}

TEST(MenuButton, CommandIdsCarryTheIntOfTheChoice) {
  // The fraction is cut off, not rounded: 2.7 gives 2, and 0x8000 + 2 is 0x8002. A negative choice
  // falls below 0x8000, as -3 gives 0x7FFD, and still converts back.
  EXPECT_EQ(ChoiceCommandId(V::Float(2.7f)), 0x8002);
  EXPECT_EQ(ChoiceCommandId(V::Bool(true)), 0x8001);
  EXPECT_EQ(ChoiceCommandId(V::Int(-3)), 0x8000 - 3);
  EXPECT_EQ(ChoiceFromCommandId(0x8002), 2);
  EXPECT_EQ(ChoiceFromCommandId(0x8000 - 3), -3);
}

TEST(MenuButton, AClickShowsThePopupAndTheChosenItemIsOneUserChange) {
  MenuRig r;
  EXPECT_EQ(r.display.WindowText(), QStringLiteral("High pass"));
  PopupPicker pick(2);
  Click(&r.button, QPoint(3, 3));
  ASSERT_TRUE(pick.shown);
  EXPECT_EQ(pick.checked, (std::vector<int>{1}));
  EXPECT_EQ(r.button.Value(0), V::Int(2));
  EXPECT_EQ(r.display.WindowText(), QStringLiteral("Band & notch"));
  EXPECT_FALSE(r.button.Pressed());
  // One 103 stands for the whole choice. The list keeps growing through the test, so the same
  // single entry after the second pick proves that nothing was added.
  EXPECT_EQ(r.ChoiceCodes(), (std::vector<int>{103}));
  // The checked item again: nothing is notified, the display is refreshed.
  r.display.SetWindowText(QStringLiteral("stale"));
  PopupPicker again(2);
  Click(&r.button, QPoint(3, 3));
  EXPECT_EQ(r.ChoiceCodes(), (std::vector<int>{103}));
  EXPECT_EQ(r.display.WindowText(), QStringLiteral("Band & notch"));
}

TEST(MenuButton, AltClickChoosesTheFirstItemWithoutThePopup) {
  MenuRig r;
  PopupPicker watch(-1);
  Press(&r.button, QPoint(3, 3), Qt::AltModifier);
  // The watcher looks only while an event loop runs. 30 ms leaves time for several of its looks,
  // so a popup would have been noted.
  QTest::qWait(30);
  EXPECT_FALSE(watch.shown);
  EXPECT_EQ(r.button.Value(0), V::Int(0));
  EXPECT_EQ(r.ChoiceCodes(), (std::vector<int>{103}));
  // From the display it is the same.
  r.button.SetModelValue(V::Int(2));
  Press(&r.display, QPoint(3, 3), Qt::AltModifier);
  EXPECT_EQ(r.button.Value(0), V::Int(0));
  // An empty list has no first item: nothing happens.
  Panel panel(50, 30);
  CCorvelMenuButton empty;
  empty.Create(&panel, QPoint(0, 0), 83);
  Press(&empty, QPoint(3, 3), Qt::AltModifier);
  // Either no notice at all or a single 106 passes; a 103 here would mean that a choice was made
  // from the empty list.
  EXPECT_TRUE(panel.notices.empty() || panel.Codes() == std::vector<int>{106});
}

TEST(MenuButton, KeysStepTheChoicesAndAMixedButtonShowsNoText) {
  MenuRig r;
  Tap(&r.button, Qt::Key_Down);
  EXPECT_EQ(r.button.Value(0), V::Int(2));
  Tap(&r.button, Qt::Key_Down);
  EXPECT_EQ(r.button.Value(0), V::Int(2));
  Tap(&r.button, Qt::Key_Home);
  EXPECT_EQ(r.button.Value(0), V::Int(0));
  EXPECT_FALSE(r.button.Pressed());
  Key(&r.button, QEvent::KeyPress, Qt::Key_Space);
  EXPECT_FALSE(r.button.Pressed());  // space shows no pressed frame
  // Four keys give two changes, 1 to 2 and 2 to 0. The second Down, already on the last choice,
  // and the space add none.
  EXPECT_EQ(r.ChoiceCodes(), (std::vector<int>{103, 103}));
  r.button.SetMixed(true);
  r.button.Redraw();
  EXPECT_EQ(r.display.WindowText(), QString());
}

// --- scroll bar ----------------------------------------------------------------------------

struct BarRig {
  // The skin for the end arrow (down or right) is passed before the one for the start arrow (up or
  // left).
  explicit BarRig(bool vertical = true)
      : panel(240, 240),
        bar(vertical ? kSkinZoneScrollTrack : kSkinZoneHScrollTrack, vertical ? kSkinVerticalThumb : kSkinHorizontalThumb,
            vertical ? kSkinDownArrow : kSkinRightArrow, vertical ? kSkinUpArrow : kSkinLeftArrow, kSkinArrowMask, 1) {
    bar.Create(&panel, QPoint(10, 10), 90);
    if (vertical)
      bar.resize(15, 215);  // a track of 185
    else
      bar.resize(215, 15);
  }
  Panel panel;
  CDibScrollbar bar;
  std::vector<int> Codes() const { return panel.ValueCodes(); }
};

TEST(Scrollbar, KeysMoveByLinePageAndToTheEnds) {
  struct Case {
    bool vertical;
    int key;
    int from, to;
  };
  // The bars start with a range of 0 to 100, a page of 10 and a line of 1. Page keys run the
  // opposite way on a horizontal bar: PageDown takes 50 to 40. A move past an end stops there, so
  // 95 plus a page gives 100.
  const Case cases[] = {
      {true, Qt::Key_PageDown, 50, 60}, {true, Qt::Key_PageUp, 50, 40},  {true, Qt::Key_End, 50, 100},
      {true, Qt::Key_Home, 50, 0},      {true, Qt::Key_Down, 50, 51},    {true, Qt::Key_Up, 50, 49},
      {false, Qt::Key_PageDown, 50, 40}, {false, Qt::Key_PageUp, 50, 60}, {false, Qt::Key_Right, 50, 51},
      {false, Qt::Key_Left, 50, 49},    {true, Qt::Key_PageDown, 95, 100}, {false, Qt::Key_Left, 0, 0},
  };
  for (const Case& c : cases) {
    BarRig r(c.vertical);
    r.bar.SetModelValue(V::Int(c.from));
    Tap(&r.bar, c.key);
    EXPECT_EQ(r.bar.Position(), c.to) << c.key << " vertical " << c.vertical;
    // A key that moves the value sends a lone 101 without the 100 and 102 of a mouse gesture, and
    // one that leaves it in place sends nothing.
    EXPECT_EQ(r.Codes(), c.to == c.from ? std::vector<int>{} : std::vector<int>{101});
  }
}

TEST(Scrollbar, HoldingAnArrowStepsPausesOffItAndEndsAsOneGesture) {
  BarRig r;
  const QPoint down = r.bar.EndArrowRect().center();
  Press(&r.bar, down);
  EXPECT_EQ(r.bar.Position(), 1);
  EXPECT_TRUE(r.bar.EndPressed());
  // The repeat handlers are called directly. No event loop runs in this test, so timers add no
  // steps of their own: the press gives 1 and these two calls give 2 and 3.
  r.bar.OnFirstRepeat();
  r.bar.OnRepeat();
  EXPECT_EQ(r.bar.Position(), 3);
  Move(&r.bar, QPoint(7, 100));  // off the arrow: the steps pause, the arrow comes up
  r.bar.OnRepeat();
  EXPECT_EQ(r.bar.Position(), 3);
  EXPECT_FALSE(r.bar.EndPressed());
  Move(&r.bar, down);
  r.bar.OnRepeat();
  EXPECT_EQ(r.bar.Position(), 4);
  EXPECT_TRUE(r.bar.EndPressed());
  Release(&r.bar, down);
  EXPECT_FALSE(r.bar.EndPressed());
  EXPECT_EQ(r.bar.ActivePart(), CDibScrollbar::kNone);
  // The four 101s are positions 1 to 4. The pause adds no code and does not split the gesture,
  // which ends only with the release.
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 101, 101, 101, 102}));
  // A repeat that arrives after the release must not move the bar.
  r.bar.OnRepeat();
  EXPECT_EQ(r.bar.Position(), 4);
}

TEST(Scrollbar, TheRepeatWaitsHalfASecondThenStepsQuickly) {
  BarRig r;
  // Held by reference, so the list grows while the wait below runs the event loop. Entry 0 is the
  // press's own step and entry 1 the first repeat.
  const std::vector<qint64>& at = r.panel.TimeCode(kNotifyValueChanged);
  Press(&r.bar, r.bar.EndArrowRect().center());
  QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 4, 5000);
  Release(&r.bar, r.bar.EndArrowRect().center());
  EXPECT_GE(at[1] - at[0], 499);
  // The quick repeat keeps its beat: a late step is not made up by the next one.
  EXPECT_GE(at[3] - at[1], 99);
}

TEST(Scrollbar, ATrackClickPagesUntilTheThumbReachesThePointer) {
  BarRig r;
  r.bar.SetModelValue(V::Int(100));
  const QPoint high(7, r.bar.TrackRect().top() + 40);
  Press(&r.bar, high);
  // Ten pages would take the bar from 100 to 0, so 20 repeats are more than enough to run through.
  // Stopping above 0 shows that the thumb under the pointer ended the paging.
  for (int i = 0; i < 20; ++i) r.bar.OnRepeat();
  Release(&r.bar, high);
  const int stopped = r.bar.Position();
  EXPECT_LT(stopped, 100);
  EXPECT_GT(stopped, 0);
  EXPECT_EQ(r.bar.HitTest(high), CDibScrollbar::kThumb);
  EXPECT_EQ((100 - stopped) % 10, 0);
  // Only the ends of the list are compared, because the number of 101s between them depends on
  // where the thumb meets the pointer.
  const std::vector<int> codes = r.Codes();
  EXPECT_EQ(codes.front(), 100);
  EXPECT_EQ(codes.back(), 102);
}

TEST(Scrollbar, TheThumbIsWholeCapsAtLeastTwoAndFollowsADrag) {
  struct Case {
    int maximum, page;
  };
  for (const Case c : {Case{100, 10}, Case{10000, 1}, Case{3, 1}, Case{0, 1}}) {
    BarRig r;
    r.bar.SetScrollInfo(0, c.maximum, c.page, 1);
    // The rectangle is one row longer than the caps. The rest is whole caps of 3, at least two of
    // them, even when the range is huge or empty.
    const int length = r.bar.ThumbRect().height() - 1;
    EXPECT_EQ(length % 3, 0) << c.maximum;
    EXPECT_GE(length, 6) << c.maximum;
    EXPECT_EQ(r.bar.ThumbRect().top(), r.bar.TrackRect().top()) << c.maximum;
  }
  BarRig r;
  const QRect thumb = r.bar.ThumbRect();
  EXPECT_EQ(thumb.left(), 1);
  EXPECT_EQ(thumb.width(), 13);
  Press(&r.bar, thumb.center());
  // The thumb's top can travel only the track less the thumb's length, so half of that distance
  // stands for about 50 of 100. The tolerance of 1 absorbs the rounding to pixels.
  const int room = r.bar.TrackRect().height() - (thumb.height() - 1);
  Move(&r.bar, thumb.center() + QPoint(0, room / 2));
  EXPECT_NEAR(r.bar.Position(), 50, 1);
  Move(&r.bar, thumb.center() + QPoint(0, 1000));
  EXPECT_EQ(r.bar.Position(), 100);
  EXPECT_EQ(r.bar.ThumbRect().bottom(), r.bar.TrackRect().bottom() + 1);
  Release(&r.bar, QPoint(7, 2000));
  // The far release adds no third 101, since the drag had already reached 100.
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 101, 102}));
}

TEST(Scrollbar, ADoubleClickBeginsASecondGestureAndTheWheelStepsLines) {
  BarRig r;
  const QPoint down = r.bar.EndArrowRect().center();
  Click(&r.bar, down);
  // Qt reports the second press of a double click as its own event type, and the bar has to treat
  // it as a press or quick clicks would lose steps.
  DoubleClick(&r.bar, down);
  Release(&r.bar, down);
  EXPECT_EQ(r.Codes(), (std::vector<int>{100, 101, 102, 100, 101, 102}));
  r.panel.Clear();
  r.bar.SetScrollInfo(0, 100, 10, 2);
  // The two clicks left the bar at 2, and three wheel steps of 2 lines each give 2 + 6 = 8. They
  // are one notice, and a wheel turn of 0 gives none.
  r.bar.ScrollByWheel(3);
  r.bar.ScrollByWheel(0);
  EXPECT_EQ(r.bar.Position(), 8);
  EXPECT_EQ(r.Codes(), (std::vector<int>{101}));
}

TEST(Scrollbar, ANewRangeMovesTheValueInsideWithoutNotifying) {
  BarRig r;
  r.bar.SetModelValue(V::Int(80));
  r.bar.SetScrollInfo(0, 40, 5, 1);
  EXPECT_EQ(r.bar.Position(), 40);
  EXPECT_TRUE(r.panel.notices.empty());
  // With the minimum equal to the maximum there is no distance to place the thumb by, so it must
  // rest at the track's top.
  r.bar.SetScrollInfo(10, 10, 1, 1);
  EXPECT_EQ(r.bar.Position(), 10);
  EXPECT_EQ(r.bar.ThumbRect().top(), r.bar.TrackRect().top());
}

TEST(ControlLook, MenuButtonsAndScrollBarsInTheirStates) {
  Panel panel(260, 130);
  CDibScrollbar vertical(kSkinLinksScrollTrack, kSkinVerticalThumb, kSkinDownArrow, kSkinUpArrow, kSkinArrowMask, 1);
  vertical.Create(&panel, QPoint(10, 10), 1);
  vertical.resize(15, 110);
  vertical.SetModelValue(V::Int(30));
  // Same skins and size as the first bar, so the brightness test at the end compares like with
  // like, on the middle columns 10 + 7 = 17 and 35 + 7 = 42.
  CDibScrollbar disabled(kSkinLinksScrollTrack, kSkinVerticalThumb, kSkinDownArrow, kSkinUpArrow, kSkinArrowMask, 1);
  disabled.Create(&panel, QPoint(35, 10), 2);
  disabled.resize(15, 110);
  disabled.setEnabled(false);
  CDibScrollbar horizontal(kSkinWaveHScrollTrack, kSkinHorizontalThumb, kSkinRightArrow, kSkinLeftArrow, kSkinArrowMask, 1);
  horizontal.Create(&panel, QPoint(60, 10), 3);
  horizontal.resize(190, 15);
  // The range is set before the value, because 700 lies outside the 0 to 100 a bar starts with.
  horizontal.SetScrollInfo(0, 1000, 250, 1);
  horizontal.SetModelValue(V::Int(700));
  Press(&horizontal, horizontal.StartArrowRect().center());  // the left arrow held down
  CDibScrollbar list(kSkinListScrollTrack, kSkinListScrollThumb, kSkinListScrollEndArrow, kSkinListScrollStartArrow, 0, 0);
  list.Create(&panel, QPoint(60, 35), 4);
  list.resize(15, 85);
  CCorvelMenuButton menu;
  menu.Create(&panel, QPoint(100, 40), 5);
  CCorvelMenuButton menuOff;
  menuOff.Create(&panel, QPoint(120, 40), 6);
  menuOff.setEnabled(false);
  // The picture is taken between the press and the release of the horizontal bar, so it shows that
  // arrow in its pressed state.
  const QImage shot = panel.grab().toImage();
  shot.save(ShotPath("ctl2_scroll_menu.png"));
  Release(&horizontal, horizontal.StartArrowRect().center());
  // The disabled bar is veiled lighter than the enabled one.
  EXPECT_GT(qGray(shot.pixel(42, 60)), qGray(shot.pixel(17, 100)));
}

}  // namespace

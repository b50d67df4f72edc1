// Tab strips select by click and arrow keys, skip disabled tabs, report only
// the user's changes, and show the disabled look per tab.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>

#include "controls/CDibTabControl.h"
#include "controls/CorvelSkins.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

using namespace input;

// Five 57-pixel tabs make a strip 285 pixels wide, which is where the 285 in the skin below and in
// the size check comes from.
constexpr int kStrip = 29101;  // 5 tabs of 57 x 16, two columns
const QColor kSelected(0x5f, 0xb0, 0xe0), kPlain(0x37, 0x40, 0x4b), kDisabledLook(0xb0, 0xb0, 0xb0);

// Draws a 570 x 80 image with one row per selectable tab. In row 2, for example, the left half
// highlights tab 2 and leaves the others plain, while the right half paints all five in the
// disabled colour. The skin stays registered just as long as this object lives.
struct StripSkin {
  StripSkin() {
    CorvelRegisterSkin(kStrip, [] {
      QImage image(285 * 2, 16 * 5, QImage::Format_RGB32);
      QPainter p(&image);
      for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 2; ++column)
          for (int tab = 0; tab < 5; ++tab) {
            const QRect cell(column * 285 + tab * 57, row * 16, 57, 16);
            p.fillRect(cell, column == 1 ? kDisabledLook : tab == row ? kSelected : kPlain);
            p.setPen(QColor(0xee, 0xf2, 0xf6));
            p.drawText(cell, Qt::AlignCenter, QStringLiteral("Tab %1").arg(tab + 1));
          }
      return image;
    });
  }
  ~StripSkin() { CorvelRegisterSkin(kStrip, nullptr); }
};

struct TabRig {
  explicit TabRig(bool enableStates = true) : tabs(kStrip, 5, enableStates) {
    panel.resize(300, 40);
    tabs.Create(&panel, QPoint(5, 5), 160);
  }
  // The skin comes first so that it is registered before the tabs are built and removed after they
  // are gone. The panel precedes the tabs so that the child is destroyed before its parent.
  StripSkin skin;
  RecordingParent panel;
  CDibTabControl tabs;
};

TEST(TabControl, ClicksSelectByFiftySevenPixelTabsAndOnlyChangesNotify) {
  TabRig r;
  EXPECT_EQ(r.tabs.size(), QSize(285, 16));
  EXPECT_EQ(r.tabs.HitTest(QPoint(56, 5)), 0);
  EXPECT_EQ(r.tabs.HitTest(QPoint(57, 5)), 1);
  Press(&r.tabs, QPoint(57, 5));
  EXPECT_EQ(r.tabs.Selected(), 1);
  Press(&r.tabs, QPoint(60, 5));  // the selected tab again
  r.tabs.SetTabEnabled(3, false);
  // x = 176 lies in tab 3, which covers 171 to 227.
  Press(&r.tabs, QPoint(3 * 57 + 5, 5));  // a disabled tab
  EXPECT_EQ(r.tabs.Selected(), 1);
  r.tabs.SetSelected(4);  // from code: silent
  // The first press alone is reported: the repeated press, the disabled tab and the call from code
  // add nothing.
  EXPECT_EQ(r.panel.ValueCodes(), (std::vector<int>{104}));
  EXPECT_EQ(r.panel.commandIds.back(), 160);
}

TEST(TabControl, ArrowKeysStepOverDisabledTabsAndStopAtTheEnds) {
  TabRig r;
  r.tabs.SetTabEnabled(1, false);
  struct Step {
    int key;
    int selected;
  };
  // Starts on tab 0 with tab 1 disabled, so Right goes from 0 to 2 and the last Left from 2 to 0.
  const Step steps[] = {{Qt::Key_Left, 0},  {Qt::Key_Right, 2}, {Qt::Key_Down, 3}, {Qt::Key_Right, 4},
                        {Qt::Key_Right, 4}, {Qt::Key_Up, 3},    {Qt::Key_Left, 2}, {Qt::Key_Left, 0}};
  for (const Step& s : steps) {
    Tap(&r.tabs, s.key);
    EXPECT_EQ(r.tabs.Selected(), s.selected) << s.key;
  }
  // Eight keys but six changes: the first Left and the second Right on tab 4 move nothing and stay
  // silent.
  EXPECT_EQ(r.panel.ValueCodes(), std::vector<int>(6, 104));
}

TEST(TabControl, AClickFinishesTheValueBeingTyped) {
  TabRig r;
  // Declared after the rig, so it is destroyed before its parent panel.
  QLineEdit edit(&r.panel);
  int focusOuts = 0;
  struct Watch : QObject {
    int* n;
    explicit Watch(int* n) : n(n) {}
    // Returning false lets the edit still handle the events being counted.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::FocusOut) ++*n;
      return false;
    }
  } watch(&focusOuts);
  edit.installEventFilter(&watch);
  r.panel.show();
  r.panel.activateWindow();
  edit.setFocus();
  QApplication::processEvents();
  if (QApplication::focusWidget() != &edit) GTEST_SKIP() << "the platform gives no focus";
  Press(&r.tabs, QPoint(100, 5));
  // The focus leaves the edit once, which ends the typing, and is back in it after the press.
  EXPECT_EQ(focusOuts, 1);
  EXPECT_EQ(QApplication::focusWidget(), &edit);
}

TEST(TabControl, DisabledTabsAndADisabledStripShowTheDisabledLook) {
  // Samples 4 pixels in from the tab's corner, clear of the centred label.
  auto tabColour = [](CDibTabControl& tabs, int tab) { return QColor(tabs.grab().toImage().pixel(tab * 57 + 4, 4)); };
  TabRig r;
  r.tabs.SetSelected(2);
  r.tabs.SetTabEnabled(4, false);
  EXPECT_EQ(tabColour(r.tabs, 2), kSelected);
  EXPECT_EQ(tabColour(r.tabs, 0), kPlain);
  EXPECT_EQ(tabColour(r.tabs, 4), kDisabledLook);
  r.panel.show();
  r.panel.grab().save(ShotPath("ctl2_tabs.png"));
  r.tabs.setEnabled(false);
  // Tab 2 is still selected but loses its highlight too.
  for (int t = 0; t < 5; ++t) EXPECT_EQ(tabColour(r.tabs, t), kDisabledLook) << t;
  TabRig plain(false);
  plain.tabs.setEnabled(false);
  // Without enable states, disabling the strip leaves the normal look.
  EXPECT_EQ(tabColour(plain.tabs, 0), kSelected);
}

}  // namespace

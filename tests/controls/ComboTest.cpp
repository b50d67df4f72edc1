// Combos choose their item by the drop list and the mouse, by keys on the face
// and in the list, by first letters and by MIDI data entry; the list scrolls
// when the items do not fit and never opens below the work area.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "controls/CDibCombo.h"
#include "controls/CorvelSkins.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;
using namespace input;

// Deferred deletions are sent explicitly because processEvents alone does not carry out a
// deleteLater outside a running event loop.
void Drain() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

// A shown parent with one combo of five items, item 0 selected and no notification recorded yet.
// The panel is declared before the combo so that the combo is destroyed first; a Qt parent that
// goes first deletes its remaining children, and this one is a member, not a heap object.
struct ComboRig {
  explicit ComboRig(std::initializer_list<const char*> names = {"Chorus", "Delay", "Flanger", "Phaser", "Reverb"}) {
    panel.resize(260, 60);
    panel.show();
    combo.Create(&panel, QPoint(10, 10), 120);
    int v = 0;
    // Values count up from 0 in the order of the names, so in these tests an item's value equals
    // its index.
    for (const char* n : names) combo.AddItem(QString::fromLatin1(n), V::Int(v++));
    combo.SetModelValue(V::Int(0));
    // byUser is false, so this selects item 0 without adding a code to the record.
    combo.SetValue(0, V::Int(0), false, false);
  }
  // An open list is closed and the pending events run while the panel and the combo still exist.
  ~ComboRig() {
    if (combo.DropList()) combo.DropList()->Close();
    Drain();
  }
  // Focus codes are left out, so a click or key that moves the focus does not disturb the expected
  // sequences.
  std::vector<int> Codes() const { return panel.ValueCodes(); }
  // Returns null when the click opened nothing, so callers assert on the result before they use
  // it.
  CDibDropList* OpenByMouse() {
    Click(&combo.DropButton(), QPoint(3, 3));
    return combo.DropList();
  }
  RecordingParent panel;
  CCorvelCombo combo;
};

// Value 3 selects index 3, "Phaser". Value 42 belongs to no item, so the index becomes -1 and the
// text empty, yet Value(0) must still return 42 and not the last value that matched.
TEST(Combo, AValueNoItemHoldsClearsTheSelectionAndKeepsTheValue) {
  ComboRig r;
  r.combo.SetValue(0, V::Int(3), false, false);
  EXPECT_EQ(r.combo.SelectedIndex(), 3);
  EXPECT_EQ(r.combo.WindowText(), QStringLiteral("Phaser"));
  r.combo.SetValue(0, V::Int(42), false, false);
  EXPECT_EQ(r.combo.SelectedIndex(), -1);
  EXPECT_EQ(r.combo.WindowText(), QString());
  EXPECT_EQ(r.combo.Value(0), V::Int(42));
  EXPECT_TRUE(r.Codes().empty());
  // Index 17 is past the five items and yields an empty string.
  EXPECT_EQ(r.combo.GetItemText(17), QString());
}

TEST(Combo, SelectingTheSelectedIndexNeitherRepaintsNorNotifies) {
  ComboRig r;
  // Paints still pending from showing the panel are delivered before the counter is installed;
  // otherwise they would be counted against the SelectIndex call.
  QApplication::processEvents();
  int paints = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* n) : n(n) {}
    bool eventFilter(QObject*, QEvent* e) override {
      // False passes the event on, so the combo still paints while it is being counted.
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&paints);
  r.combo.installEventFilter(&counter);
  r.combo.SelectIndex(0, true);
  QApplication::processEvents();
  EXPECT_EQ(paints, 0);
  EXPECT_TRUE(r.Codes().empty());
  r.combo.SelectIndex(2, true);
  QApplication::processEvents();
  // A lower bound only, since Qt decides how many paint events one update becomes.
  EXPECT_GE(paints, 1);
  EXPECT_EQ(r.Codes(), (std::vector<int>{103}));
  r.combo.removeEventFilter(&counter);
}

// Arrow and page keys stop at the ends and do not wrap: Down at index 4 stays at 4 and Left at 0
// stays at 0.
TEST(Combo, FaceKeysMoveTheSelectionWithinTheList) {
  ComboRig r;
  struct Step {
    int key;
    int index;
  };
  const Step steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Right, 2}, {Qt::Key_End, 4},  {Qt::Key_Down, 4},
                        {Qt::Key_Up, 3},   {Qt::Key_Home, 0},  {Qt::Key_Left, 0}, {Qt::Key_PageDown, 4},
                        {Qt::Key_PageUp, 0}};
  for (const Step& s : steps) {
    Tap(&r.combo, s.key);
    EXPECT_EQ(r.combo.SelectedIndex(), s.index) << s.key;
  }
  EXPECT_EQ(r.combo.Value(0), V::Int(0));
  // Nine keys but seven codes: the second Down and the Left find the selection already at an end,
  // and an unchanged selection sends nothing.
  EXPECT_EQ(r.Codes(), std::vector<int>(7, 103));
}

// The search starts after the current item and ignores case. From "Alpha", b finds "beta" (1),
// "Bravo" (2) and "Blue" (3), then wraps past "Charlie" back to 1.
TEST(Combo, FirstLettersCycleThroughTheItemsThatBeginWithThem) {
  ComboRig r({"Alpha", "beta", "Bravo", "Blue", "Charlie"});
  const int expected[] = {1, 2, 3, 1};
  for (int index : expected) {
    Tap(&r.combo, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(r.combo.SelectedIndex(), index);
  }
  Tap(&r.combo, Qt::Key_C, QStringLiteral("c"));
  EXPECT_EQ(r.combo.SelectedIndex(), 4);
  Tap(&r.combo, Qt::Key_Z, QStringLiteral("z"));  // no item: the first one
  EXPECT_EQ(r.combo.SelectedIndex(), 0);
}

TEST(Combo, TheMouseChoosesFromTheDropList) {
  ComboRig r;
  CDibDropList* list = r.OpenByMouse();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->HotIndex(), 0);
  EXPECT_EQ(list->VisibleRows(), 5);
  // All five rows fit, so no scroll bar is created.
  EXPECT_EQ(list->Scrollbar(), nullptr);
  // The list overlaps the lower edge of the face by one pixel.
  EXPECT_EQ(list->geometry().top(), r.combo.mapToGlobal(QPoint(0, r.combo.height())).y() - 1);
  // Five rows of 16 pixels and 2 more make a height of 82.
  EXPECT_EQ(list->size(), QSize(224, 16 * 5 + 2));
  const QPoint row3 = list->RowRect(3).center();
  Move(list, row3);
  EXPECT_EQ(list->HotIndex(), 3);
  // The release alone makes the choice; no press inside the list is needed, so a drag from the
  // button onto a row works too.
  Release(list, row3);
  EXPECT_EQ(r.combo.DropList(), nullptr);
  EXPECT_EQ(r.combo.SelectedIndex(), 3);
  EXPECT_EQ(r.combo.Value(0), V::Int(3));
  // One code in all: hovering over row 3 moved only the hot item, and the selection changed on
  // release.
  EXPECT_EQ(r.Codes(), (std::vector<int>{103}));
  Drain();
}

// Each key in the list changes the combo at once. Escape therefore has nothing to take back: it
// closes the list at index 3, and the three codes belong to Down, Down and P.
TEST(Combo, KeysInTheOpenListApplyEachStepAndEscapeKeepsIt) {
  ComboRig r;
  CDibDropList* list = r.OpenByMouse();
  ASSERT_NE(list, nullptr);
  Tap(list, Qt::Key_Down);
  Tap(list, Qt::Key_Down);
  EXPECT_EQ(r.combo.SelectedIndex(), 2);
  Tap(list, Qt::Key_P, QStringLiteral("p"));
  EXPECT_EQ(r.combo.SelectedIndex(), 3);
  Tap(list, Qt::Key_Escape);
  EXPECT_EQ(r.combo.DropList(), nullptr);
  EXPECT_EQ(r.combo.SelectedIndex(), 3);
  EXPECT_EQ(r.Codes(), (std::vector<int>{103, 103, 103}));
  // F4 on the face opens it again.
  Tap(&r.combo, Qt::Key_F4);
  ASSERT_NE(r.combo.DropList(), nullptr);
  // A reopened list starts with the selected item hot, not with the first row.
  EXPECT_EQ(r.combo.DropList()->HotIndex(), 3);
  Drain();
}

TEST(Combo, AListLongerThanTheScreenScrollsAndKeepsTheHotItemVisible) {
  RecordingParent panel;
  panel.resize(260, 60);
  panel.show();
  CCorvelCombo combo;
  combo.Create(&panel, QPoint(10, 10), 121);
  for (int i = 0; i < 200; ++i) combo.AddItem(QStringLiteral("Item %1").arg(i), V::Int(i));
  combo.SetValue(0, V::Int(0), false, false);
  Click(&combo.DropButton(), QPoint(3, 3));
  CDibDropList* list = combo.DropList();
  ASSERT_NE(list, nullptr);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const int rows = list->VisibleRows();
  // Only whole rows are shown: a work area 600 pixels high would give 37 rows of 16.
  EXPECT_EQ(rows, work.height() / 16);
  EXPECT_LT(rows, 200);
  ASSERT_NE(list->Scrollbar(), nullptr);
  EXPECT_LE(list->geometry().bottom(), work.bottom());
  EXPECT_GE(list->geometry().bottom(), work.bottom() - 1);  // moved up by the overlap
  // The bar's position is the index of the first visible row, so its maximum leaves the last page
  // full. With 37 rows it would be 163.
  EXPECT_EQ(list->Scrollbar()->Maximum(0), V::Int(200 - rows));
  // From row 0 this many steps reach the last visible row, rows - 1, without scrolling. The next
  // step moves the hot item to index rows, and the list scrolls by just one.
  for (int i = 0; i < rows - 1; ++i) Tap(list, Qt::Key_Down);
  EXPECT_EQ(list->FirstVisible(), 0);
  Tap(list, Qt::Key_Down);
  EXPECT_EQ(list->FirstVisible(), 1);
  EXPECT_EQ(list->Scrollbar()->Position(), 1);
  EXPECT_EQ(combo.SelectedIndex(), rows);
  // Scrolling with the bar moves the rows, not the choice.
  list->Scrollbar()->ScrollByWheel(5);
  // The first row was 1 and the bar moved it by 5.
  EXPECT_EQ(list->FirstVisible(), 6);
  EXPECT_EQ(combo.SelectedIndex(), rows);
  list->grab().save(ShotPath("ctl2_combo_list.png"));
  list->Close();
  Drain();
}

TEST(Combo, ADoubleClickReportsWithoutOpeningAndAltClickResets) {
  ComboRig r;
  r.combo.SetDefault(0, V::Int(4));
  // A silent move away from the default 4, so that the reset below is a real change and sends its
  // code.
  r.combo.SelectIndex(1, false);
  DoubleClick(&r.combo, QPoint(20, 5));
  EXPECT_EQ(r.combo.DropList(), nullptr);
  EXPECT_EQ(r.Codes(), (std::vector<int>{105}));
  // The reset happens on the press itself; no release is sent to the face.
  Press(&r.combo, QPoint(20, 5), Qt::AltModifier);
  EXPECT_EQ(r.combo.SelectedIndex(), 4);
  r.combo.SelectIndex(1, false);
  // Alt on the drop button resets as well and must not open the list, not even after the release.
  Press(&r.combo.DropButton(), QPoint(3, 3), Qt::AltModifier);
  Release(&r.combo.DropButton(), QPoint(3, 3));
  EXPECT_EQ(r.combo.DropList(), nullptr);
  EXPECT_EQ(r.combo.SelectedIndex(), 4);
  EXPECT_EQ(r.Codes(), (std::vector<int>{105, 103, 103}));
}

TEST(Combo, AnEmptyComboOpensNothingAndIgnoresKeys) {
  RecordingParent panel;
  CCorvelCombo combo;
  combo.Create(&panel, QPoint(0, 0), 122);
  Click(&combo.DropButton(), QPoint(3, 3));
  EXPECT_EQ(combo.DropList(), nullptr);
  Tap(&combo, Qt::Key_Down);
  EXPECT_EQ(combo.SelectedIndex(), -1);
  // Codes and not ValueCodes: the focus codes 106 and 107 may appear, but no lower code, such as
  // 103 for a choice, may.
  for (int code : panel.Codes()) EXPECT_GE(code, 106);
}

// Controller 6 spreads 0 to 127 over the indices 0 to 4: 63 gives 63 / 127 * 4 = 1.98, so item 2,
// and 16 gives 0.504, so item 1. Controllers 96 and 97 then step the value up to 2 and down to 1
// and 0. The cases share one combo, so their order matters.
TEST(Combo, MidiDataEntryPicksTheNearestItemAndIncrementsStepTheValue) {
  ComboRig r;
  struct Case {
    unsigned char controller, data;
    int index;
  };
  const Case cases[] = {{6, 0, 0}, {6, 127, 4}, {6, 63, 2}, {6, 16, 1}, {96, 0, 2}, {97, 0, 1}, {97, 0, 0}};
  for (const Case& c : cases) {
    const unsigned char message[3] = {0xB0, c.controller, c.data};
    r.combo.HandleMidi(message);
    EXPECT_EQ(r.combo.SelectedIndex(), c.index) << int(c.controller) << " " << int(c.data);
  }
  const unsigned char noteOn[3] = {0x90, 60, 100};
  EXPECT_FALSE(r.combo.HandleMidi(noteOn));
}

TEST(Combo, TheDropButtonSitsAtTheEndOfAHorizontalOrVerticalFace) {
  constexpr int kTallFace = 29301;
  CorvelRegisterSkin(kTallFace, [] {
    QImage image(20, 120, QImage::Format_RGB32);
    image.fill(QColor(0x37, 0x40, 0x4b));
    return image;
  });
  RecordingParent panel;
  panel.resize(300, 200);
  CCorvelCombo wide;
  wide.Create(&panel, QPoint(0, 0), 123);
  EXPECT_EQ(wide.size(), QSize(222, 16));
  // The button is 16 pixels square and ends flush with the face: 222 - 16 = 206.
  EXPECT_EQ(wide.DropButton().geometry(), QRect(206, 0, 16, 16));
  ComboSkin tall = kEffectComboSkin;
  tall.faceBitmap = kTallFace;
  tall.vertical = true;
  CCorvelCombo upright(tall);
  upright.Create(&panel, QPoint(250, 0), 124);
  upright.AddItem(QStringLiteral("Upright"), V::Int(0));
  upright.SetValue(0, V::Int(0), false, false);
  // On the 20 by 120 face the button keeps 2 pixels at each side and below: x = 2 and y = 120 - 16
  // - 2 = 102.
  EXPECT_EQ(upright.DropButton().geometry(), QRect(2, 102, 16, 16));
  // The text runs bottom to top: its ink lies in the face's lower part, in a narrow column.
  const QImage shot = upright.grab().toImage();
  int top = shot.height(), left = shot.width(), right = -1;
  // The scan stops at row 100, above the button at 102, and takes red above 0xC0 as ink, since the
  // face itself is filled with red 0x37.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qRed(shot.pixel(x, y)) > 0xC0) {
        top = std::min(top, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(top, 20);
  EXPECT_LT(right - left, 16);
  CorvelRegisterSkin(kTallFace, nullptr);
}

TEST(Combo, DisablingVeilsTheFaceAndTheDropButton) {
  RecordingParent panel;
  panel.setAutoFillBackground(true);
  panel.resize(250, 80);
  panel.show();
  CCorvelCombo plain, focused, disabled;
  // The three combos stand at y = 5, 29 and 53.
  int y = 5;
  for (CCorvelCombo* c : {&plain, &focused, &disabled}) {
    c->Create(&panel, QPoint(10, y), 130 + y);
    c->AddItem(QStringLiteral("Stereo Delay"), V::Int(0));
    c->AddItem(QStringLiteral("Chorus & Flanger"), V::Int(1));
    c->SetValue(0, V::Int(y > 10 ? 1 : 0), false, false);
    y += 24;
  }
  disabled.setEnabled(false);
  EXPECT_FALSE(disabled.DropButton().isEnabled());
  EXPECT_TRUE(plain.DropButton().isEnabled());
  // The window is activated first because a widget gets the keyboard focus only in the active
  // window.
  panel.activateWindow();
  focused.setFocus();
  QApplication::processEvents();
  const QImage shot = panel.grab().toImage();
  shot.save(ShotPath("ctl2_combos.png"));
  // Both samples lie 8 pixels below the top of their face, at y = 61 and y = 13. The veil must
  // make the disabled face the lighter one.
  EXPECT_GT(qGray(shot.pixel(150, 5 + 48 + 8)), qGray(shot.pixel(150, 5 + 8)));
}

}  // namespace

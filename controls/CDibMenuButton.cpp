/*
 * Opens a popup on a press, a Space release or a call from the linked display, and turns the
 * chosen item into a command. ShowMenu takes the popup from TakeMenu, runs it modally and passes
 * the chosen action's id to OnMenuCommand, which CCorvelMenuButton overrides to set its value. The
 * id travels in the action's data, so ChoiceCommandId and ChoiceFromCommandId must stay inverses
 * of each other.
 */
#include "controls/CDibMenuButton.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <array>

#include "app/CMainFrame.h"
#include "app/CorvelFrameList.h"
#include "controls/CorvelSkins.h"

namespace {
// Items per column for 21 to 109 choices; up to 20 all fit one column, 110 and more take 21.
constexpr std::array<uint8_t, 89> kItemsPerColumn = {
    7,  11, 12, 12, 5,  13, 9,  14, 15, 15, 16, 16, 11, 17, 9,  12, 19, 19, 13, 20, 14, 14, 15,
    11, 15, 12, 16, 16, 7,  10, 17, 13, 14, 9,  11, 14, 19, 15, 15, 15, 16, 16, 9,  16, 13, 11,
    14, 14, 14, 14, 15, 18, 15, 15, 15, 19, 11, 13, 17, 20, 9,  17, 17, 12, 17, 18, 18, 11, 18,
    18, 19, 19, 19, 19, 19, 16, 14, 14, 11, 20, 17, 17, 13, 13, 21, 20, 20, 20, 20};
}  // namespace

int ChoiceItemsPerColumn(int n) {
  if (n <= 20) return 20;
  if (n >= 110) return 21;
  // 21 choices read entry 0 and get 7 per column, so three full columns; 22 read entry 1 and get
  // two columns of 11.
  return kItemsPerColumn[static_cast<size_t>(n - 21)];
}

// Fractions are cut off, so a float 2.7 gives 0x8002; a kind not listed gives the bare base, the
// same id as the value 0.
int ChoiceCommandId(const ControlValue& v) {
  int i = 0;
  switch (v.kind) {
    case kCorvelValueFloat: i = static_cast<int>(v.RawFloat()); break;
    case kCorvelValueDouble: i = static_cast<int>(v.RawDouble()); break;
    case kCorvelValueInt: i = v.RawInt(); break;
    case kCorvelValueBool: i = v.RawByte() ? 1 : 0; break;
    default: break;
  }
  return kChoiceCommandBase + i;
}

// The low 16 bits are read as signed, so 0x7FFF comes back as -1. Values from -32768 to 32767
// survive the round trip.
int ChoiceFromCommandId(int id) { return static_cast<int16_t>(static_cast<uint16_t>(id - kChoiceCommandBase)); }

// --- CDibMenuButton -----------------------------------------------------------------------

CDibMenuButton::CDibMenuButton(int bitmapId, int maskId, int focusInset, QWidget* parent)
    : CDibChoiceButton(bitmapId, maskId, 1, focusInset, 3, 1, parent) {}

// The caller's made owns a newly built menu and must outlive the returned pointer, which may be a
// sub-menu inside it. Position -1 means the whole menu; a position out of range gives null, and
// then nothing is shown.
QMenu* CDibMenuButton::TakeMenu(std::unique_ptr<QMenu>& made) {
  QMenu* menu = menu_;
  if (!menu) {
    made = MakeMenu();
    menu = made.get();
  }
  if (!menu || subMenu_ == -1) return menu;
  const QList<QAction*> actions = menu->actions();
  if (subMenu_ < 0 || subMenu_ >= actions.size()) return nullptr;
  return actions[subMenu_]->menu();
}

void CDibMenuButton::ShowMenu() {
  std::unique_ptr<QMenu> made;
  QMenu* popup = TakeMenu(made);
  if (!popup) return;
  SetPressed(true);
  repaint();
  OnInitMenuPopup(popup);
  open_ = popup;
  QAction* chosen = popup->exec(mapToGlobal(rect().bottomLeft() + QPoint(0, 1)));
  open_ = nullptr;
  SetPressed(false);
  repaint();
  // A dismissed popup returns null and issues nothing. The action belongs to the menu, so its id
  // is read while made still holds that menu.
  if (chosen && chosen->data().isValid()) OnMenuCommand(chosen->data().toInt());
}

// The main window sets the items' states, as for its own menus.
void CDibMenuButton::OnInitMenuPopup(QMenu* popup) {
  if (const CMainFrame* frame = CorvelFrameList::MainWindow()) frame->UpdateMenu(popup);
}

bool CDibMenuButton::OnMenuCommand(int) { return false; }

void CDibMenuButton::ChooseFirst() {
  std::unique_ptr<QMenu> made;
  QMenu* popup = TakeMenu(made);
  if (!popup || popup->actions().isEmpty()) return;
  const QVariant id = popup->actions().first()->data();
  if (id.isValid() && id.toInt() != 0 && id.toInt() != -1) OnMenuCommand(id.toInt());
}

void CDibMenuButton::ActivateFromDisplay(Qt::KeyboardModifiers modifiers) {
  setFocus(Qt::MouseFocusReason);
  if (modifiers & Qt::AltModifier)
    ChooseFirst();
  else
    ShowMenu();
}

void CDibMenuButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibValuedControl::mousePressEvent(e);
  e->accept();
  setFocus(Qt::MouseFocusReason);
  if (AltClick(e)) {
    ChooseFirst();
    return;
  }
  SetPressed(true);
  repaint();
  ShowMenu();
}

void CDibMenuButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

// The press has already run the whole popup, so the release has nothing left to do.
void CDibMenuButton::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void CDibMenuButton::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Space) return CDibValuedControl::keyReleaseEvent(e);
  e->accept();
  // A held key sends repeated releases too; only the real one opens the popup.
  if (!e->isAutoRepeat()) ShowMenu();
}

// --- CCorvelMenuButton --------------------------------------------------------------------

CCorvelMenuButton::CCorvelMenuButton(QWidget* parent) : CDibMenuButton(kSkinDropdownArrow, 0, 0, parent) {}

std::unique_ptr<QMenu> CCorvelMenuButton::MakeMenu() {
  auto menu = std::make_unique<QMenu>(this);
  const ChoiceList& list = Choices();
  const int perColumn = ChoiceItemsPerColumn(static_cast<int>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    const ChoiceEntry& c = list[i];
    QString text = c.label;
    // A single ampersand would be taken as a shortcut mark and vanish from the label.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    QAction* a = menu->addAction(text);
    a->setData(ChoiceCommandId(c.value));
    a->setCheckable(true);
    // With mixed values no item is checked, not even the one equal to Value(0).
    a->setChecked(!IsMixed() && c.value == Value(0));
    a->setEnabled(!c.grayed);
    // With 22 choices at 11 per column, item 11 starts the second column; item 0 needs no break.
    a->setProperty(kMenuColumnBreak, i != 0 && i % static_cast<size_t>(perColumn) == 0);
  }
  return menu;
}

bool CCorvelMenuButton::OnMenuCommand(int id) {
  // The released look is painted at once, before SetValue runs.
  SetPressed(false);
  repaint();
  if (parentWidget()) parentWidget()->repaint();
  SetValue(0, ControlValue::Int(ChoiceFromCommandId(id)), true, false);
  return true;
}

// A kindless value shows no label either (it could equal a kindless choice).
void CCorvelMenuButton::UpdateDisplay() {
  const ControlValue v = Value(0);
  if (!LinkedDisplay()) return;
  if (v.HasKind())
    ShowIn(LinkedDisplay(), v, IsMixed());
  else
    LinkedDisplay()->ShowChoice(QString(), v, IsMixed());
}

void CCorvelMenuButton::keyPressEvent(QKeyEvent* e) {
  if (!StepChoiceByKey(e, *this, *this)) CDibValuedControl::keyPressEvent(e);
}

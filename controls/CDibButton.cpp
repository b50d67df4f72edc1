/*
 * Turns mouse, key and timer input on the kit's buttons into a pressed look, a stored value and
 * notices to the owner. A press sets the pressed and captured state, and the release acts on it: a
 * toggle inverts its value, a push button reports a click and a dialog button runs its dialog.
 * Painting reads the same state back, with the column of the skin frame taken from the enabled and
 * pressed state and the row from the value. Choice buttons hand their value to a linked display
 * instead, looking the label up in a list of choices.
 */
#include "controls/CDibButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/CMemDC.h"
#include "controls/CorvelSkins.h"
#include "resources/CorvelResources.h"

namespace {
// The value of a frame row: ints as they are, floats and doubles truncated, bools 0 or 1.
int RowOf(const ControlValue& v) {
  switch (v.kind) {
    case kCorvelValueFloat: return static_cast<int>(v.RawFloat());
    case kCorvelValueDouble: return static_cast<int>(v.RawDouble());
    case kCorvelValueInt: return v.RawInt();
    case kCorvelValueBool: return v.RawByte() ? 1 : 0;
    // Any other kind, such as a value not set yet, shows the first row.
    default: return 0;
  }
}
}  // namespace

// --- CDibButton -----------------------------------------------------------------------------

CDibButton::CDibButton(int bitmapId, int maskId, int valueCount, int focusInset, int toggle, int rows, QWidget* parent)
    : CDibValuedControl(bitmapId, maskId, valueCount, parent), focusInset_(focusInset), toggle_(toggle) {
  // Three columns make the frame a third of the skin's width; CurrentFrame picks one of them by
  // state.
  SetGrid(rows, 3);
  // A shaped button shows what lies beneath it outside its shape.
  if (Image() && Image()->Region()) setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Anything but zero counts as on, so a click on Int(2), the mixed row, gives Int(0) and the next
// click Int(1). The kind is kept because SetValue compares and clamps against values of that kind.
ControlValue CDibButton::Inverse(const ControlValue& v) {
  switch (v.kind) {
    case kCorvelValueInt: return ControlValue::Int(v.RawInt() == 0 ? 1 : 0);
    case kCorvelValueBool: return ControlValue::Bool(v.RawByte() == 0);
    case kCorvelValueFloat: return ControlValue::Float(v.RawFloat() == 0.0f ? 1.0f : 0.0f);
    case kCorvelValueDouble: return ControlValue::Double(v.RawDouble() == 0.0 ? 1.0 : 0.0);
    default: return v;
  }
}

void CDibButton::SetValue(int, const ControlValue& value, bool byUser, bool) {
  // The first value that arrives settles the kind of the limits; later calls find a minimum with a
  // kind and leave them alone. The top of 2 leaves room for the rows off, on and mixed, while a
  // bool has just its two states.
  if (!Minimum(0).HasKind()) {
    switch (value.kind) {
      case kCorvelValueFloat: SetLimits(0, ControlValue::Float(0.0f), ControlValue::Float(2.0f)); break;
      case kCorvelValueInt: SetLimits(0, ControlValue::Int(0), ControlValue::Int(2)); break;
      case kCorvelValueBool: SetLimits(0, ControlValue::Bool(false), ControlValue::Bool(true)); break;
      case kCorvelValueDouble: SetLimits(0, ControlValue::Double(0.0), ControlValue::Double(2.0)); break;
      default: break;
    }
  }
  // Only a user's value is held to the limits. A value set by the program is stored as it is, and
  // CurrentFrame clamps the row when it paints.
  const ControlValue v = byUser ? Clamp(value, Minimum(0), Maximum(0)) : value;
  // An equal value ends here, with no notice and no repaint, so callers that also changed the
  // pressed look must call update() themselves.
  if (v == Value(0)) return;
  StoreValue(0, v);
  if (byUser) Notify(kNotifyClicked, 0);
  update();
}

QPoint CDibButton::CurrentFrame() const {
  // Disabled wins over pressed, so a button disabled while held down shows the disabled face.
  const int column = !isEnabled() ? 2 : pressed_ ? 1 : 0;
  int row = 0;
  // The clamp keeps a value outside the grid on an existing row: with three rows, Int(5) shows row
  // 2 and Int(-1) row 0. A skin of one row ignores the value.
  if (Rows() >= 2) row = IsMixed() ? 2 : std::clamp(RowOf(Value(0)), 0, Rows() - 1);
  return {column, row};
}

void CDibButton::SetPressed(bool pressed) {
  // Mouse moves call this again and again during a drag; only a real change costs a repaint.
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  update();
}

// PlaceChild gives a tab stop Qt::StrongFocus, which includes the TabFocus bit tested here, and
// other buttons Qt::ClickFocus, which does not.
void CDibButton::FocusByStyle() {
  if (focusPolicy() & Qt::TabFocus) setFocus(Qt::MouseFocusReason);
}

void CDibButton::paintEvent(QPaintEvent*) {
  if (!Image()) return;
  QPainter target(this);
  {
    // The inner block ends the life of mem before the focus rectangle is drawn straight on target,
    // so the rectangle comes after the face.
    CMemDC mem(&target, rect());
    const QPoint f = CurrentFrame();
    DrawFrame(mem.Painter(), rect(), f.x(), f.y(), true);
  }
  // With an inset of 2, a 20 by 20 button gets a 16 by 16 rectangle at (2, 2), moved to (3, 3)
  // while pressed. An inset of 0 stays put, since a shift would push the rectangle over the edge.
  if (focusInset_ != -1) {
    QRect r = rect().adjusted(focusInset_, focusInset_, -focusInset_, -focusInset_);
    if (pressed_ && focusInset_ != 0) r.translate(1, 1);
    DrawFocusRect(target, r);
  }
}

void CDibButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibValuedControl::mousePressEvent(e);
  e->accept();
  FocusByStyle();
  // The release acts only on a captured button, so a release whose press was not taken here does
  // nothing.
  captured_ = true;
  pressed_ = true;
  update();
}

// A quick second click is a second press.
void CDibButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

// Dragging off the button shows it released and dragging back shows it pressed again, while the
// capture holds throughout.
void CDibButton::mouseMoveEvent(QMouseEvent* e) {
  if (!captured_) return;
  SetPressed(rect().contains(e->position().toPoint()));
}

void CDibButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return;
  captured_ = false;
  pressed_ = false;
  if (IsToggle()) {
    // A toggle lets the user back out: released outside the button, it keeps its value.
    if (rect().contains(e->position().toPoint())) SetValue(0, Inverse(Value(0)), true, false);
    // Needed even when the value did not change, because pressed_ was cleared without going
    // through SetPressed.
    update();
    return;
  }
  // repaint() draws at once where update() would wait for the event loop, so the released face is
  // visible before the owner's handler runs, however long that takes.
  repaint();
  Notify(kNotifyClicked, 0);
}

void CDibButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Space) return CDibValuedControl::keyPressEvent(e);
  e->accept();
  // A held key sends repeated presses; the look changes on the first one and the action waits for
  // the release.
  if (!pressed_) SetPressed(true);
}

void CDibButton::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Space) return CDibValuedControl::keyReleaseEvent(e);
  e->accept();
  // Auto-repeat also delivers releases while the key is still down. Skipping them gives one action
  // for each real release.
  if (e->isAutoRepeat()) return;
  pressed_ = false;
  if (IsToggle()) {
    SetValue(0, Inverse(Value(0)), true, false);
  } else {
    Notify(kNotifyClicked, 0);
  }
  update();
}

// --- CDibRepeatButton -------------------------------------------------------------------

CDibRepeatButton::CDibRepeatButton(int bitmapId, int maskId, int focusInset, QWidget* parent)
    : CDibButton(bitmapId, maskId, 0, focusInset, 0, 1, parent) {
  // Each tick starts the next wait itself with a new length, so the timer must not repeat on its
  // own. The precise type avoids the few percent of slack Qt allows a coarse timer, which would
  // blur the shrinking gaps.
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

void CDibRepeatButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibValuedControl::mousePressEvent(e);
  e->accept();
  FocusByStyle();
  SetCaptured(true);
  SetPressed(true);
  // Draws the pressed face before the first notice, whose handler may take a while.
  repaint();
  Notify();
  // Every new press starts again at the slow pace, whatever gap the last hold had reached.
  interval_ = kFirstInterval;
  timer_.start(static_cast<int>(interval_));
}

void CDibRepeatButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

// The pressed look does not follow the pointer: the repeat goes on off the button.
void CDibRepeatButton::mouseMoveEvent(QMouseEvent*) {}

void CDibRepeatButton::OnTimer() {
  if (Pressed()) Notify();
  // Checked after the notice, because its handler may hide or disable the button and so end the
  // capture; starting the timer again would then keep a dead repeat alive.
  if (!Captured()) return;
  // The fraction stays in interval_ and only the timer gets whole milliseconds, so rounding does
  // not add up: 250, then 221.8 run as 221, then 196.8 run as 196. Below 10 the timer stays at 10
  // although interval_ goes on shrinking.
  interval_ *= kShrink;
  timer_.start(std::max(static_cast<int>(interval_), kShortestPeriod));
}

// Hides the inherited Notify, which takes a notice and an index. The press and each timer tick
// come through here, so the watcher hears them before the owner does.
void CDibRepeatButton::Notify() {
  if (watcher_) watcher_();
  SendControlCommand(this, DialogId(), kNotifyClicked);
}

void CDibRepeatButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !Captured()) return;
  // No notice on release: the press has already sent the first one.
  SetPressed(false);
  CaptureLost();
}

// Ends a hold from whichever side it comes: release, hiding or disabling. It does no harm when
// nothing is held.
void CDibRepeatButton::CaptureLost() {
  SetCaptured(false);
  timer_.stop();
  update();
}

// A button hidden while held may not see the release, so the repeat is stopped here.
void CDibRepeatButton::hideEvent(QHideEvent* e) {
  CDibButton::hideEvent(e);
  SetPressed(false);
  CaptureLost();
}

void CDibRepeatButton::changeEvent(QEvent* e) {
  CDibButton::changeEvent(e);
  // Qt sends this event after the state has changed and gives a disabled widget no mouse events,
  // so the release could not end the repeat.
  if (e->type() == QEvent::EnabledChange && !isEnabled()) {
    SetPressed(false);
    CaptureLost();
  }
}

// --- CDibButtonTextDisplay ------------------------------------------------------------

CDibButtonTextDisplay::CDibButtonTextDisplay(int bitmapId, QRgb textColour, bool transparent, QWidget* parent)
    : CDibTextDisplay(bitmapId, textColour, transparent, parent) {
  TakeClicks(true);
}

void CDibButtonTextDisplay::ShowChoice(const QString& label, const ControlValue&, bool mixed) {
  SetWindowText(mixed ? QString() : label);
}

void CDibButtonTextDisplay::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  e->accept();
  // A linked button decides what the click means and the display sends nothing itself; without one
  // the display reports the click under its own id.
  if (button_)
    button_->ActivateFromDisplay(e->modifiers());
  else
    SendControlCommand(this, DialogId(), kNotifyClicked);
}

// --- CDibDialogButton -----------------------------------------------------------------

CDibDialogButton::CDibDialogButton(int bitmapId, int maskId, int focusInset, int rows, QWidget* parent)
    : CDibChoiceButton(bitmapId, maskId, 1, focusInset, 0, rows, parent) {}

// Both links are plain pointers that own nothing, so each side must stay alive for as long as the
// other may call it.
void LinkDisplay(CDibButtonTextDisplay* display, CDibChoiceButton* button) {
  display->SetLinkedButton(button);
  button->SetLinkedDisplay(display);
}

bool CDibDialogButton::RunDialog() {
  std::unique_ptr<CDibChoiceDialog> dialog = MakeDialog();
  if (!dialog) return false;
  // The dialog opens on the current value. It lives for this one run and is destroyed on return,
  // so the selection has to be read before that.
  dialog->selection = Value(0);
  bool accepted = false;
  if (dialog->exec() == QDialog::Accepted) {
    // Choosing the value already held still returns true, but SetValue then sends no notice.
    SetValue(0, dialog->selection, true, true);
    accepted = true;
  }
  setFocus(Qt::OtherFocusReason);
  return accepted;
}

// Without a range there is nothing to clamp. The notice goes out before the display is updated, so
// a handler that looks at the display still finds the old label unless it refreshes it.
void CDibChoiceButton::SetValue(int, const ControlValue& value, bool byUser, bool) {
  if (value != Value(0)) {
    StoreValue(0, value);
    if (byUser) Notify(kNotifyChoiceChanged, 0);
  }
  if (display_) UpdateDisplay();
}

void CDibChoiceButton::RefreshDisplay() {
  if (display_) UpdateDisplay();
}

void CDibDialogButton::ActivateFromDisplay(Qt::KeyboardModifiers modifiers) {
  setFocus(Qt::MouseFocusReason);
  if (modifiers & Qt::AltModifier)
    SetValue(0, Default(0), true, true);
  else
    RunDialog();
}

void CDibDialogButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibValuedControl::mousePressEvent(e);
  e->accept();
  FocusByStyle();
  // An Alt click resets to the default at once and takes no capture, so the release that follows
  // opens no dialog.
  if (AltClick(e))
    SetValue(0, Default(0), true, false);
  else
    SetCaptured(true);
  SetPressed(true);
}

void CDibDialogButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CDibDialogButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The look and the capture are cleared before RunDialog, which does not return until the dialog
  // is closed.
  SetPressed(false);
  if (Captured()) {
    SetCaptured(false);
    RunDialog();
  }
  update();
}

void CDibDialogButton::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Space) return CDibValuedControl::keyReleaseEvent(e);
  e->accept();
  if (e->isAutoRepeat()) return;
  SetPressed(false);
  RunDialog();
}

// --- choices ------------------------------------------------------------------------------

void ChoiceOwner::AddItem(int stringId, const ControlValue& value, bool grayed) {
  const QString label = stringId == 0 ? QString() : QString::fromStdU16String(CorvelString(stringId));
  AddChoice(value, label, grayed);
}

// The first match wins: of two choices with equal values the later one is not found, so LabelOf
// gives the label of the earlier one.
int ChoiceOwner::FindChoice(const ControlValue& v) const {
  const ChoiceList& list = Choices();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].value == v) return static_cast<int>(i);
  return -1;
}

QString ChoiceOwner::LabelOf(const ControlValue& v, bool mixed) const {
  const int at = mixed ? -1 : FindChoice(v);
  return at < 0 ? QString() : Choices()[static_cast<size_t>(at)].label;
}

void ChoiceOwner::ShowIn(DibButtonDisplay* display, const ControlValue& v, bool mixed) const {
  if (display) display->ShowChoice(LabelOf(v, mixed), v, mixed);
}

int ChoiceOwner::NavigateChoice(int key, const ControlValue& current) const {
  const int count = static_cast<int>(Choices().size());
  const int at = FindChoice(current);
  if (count == 0 || at < 0) return -1;
  int next = at;
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_PageDown:
    case Qt::Key_End: next = count - 1; break;
    case Qt::Key_Left:
    case Qt::Key_Up: next = at - 1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: next = at + 1; break;
    default: return -1;
  }
  // There is no wrapping. With three choices and the last one current, Down gives 3 and End gives
  // 2, the current position; both come back as -1.
  return next < 0 || next >= count || next == at ? -1 : next;
}

namespace {
// Whether the key is one the choice buttons step with.
bool ChoiceKey(int key) {
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_Home:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: return true;
    default: return false;
  }
}
}  // namespace

// True means the key is used up and the caller must not pass it on to its base class.
bool StepChoiceByKey(QKeyEvent* e, const ChoiceOwner& choices, ValuedControl& button) {
  if (e->key() == Qt::Key_Space) {
    e->accept();  // no pressed look; the release still opens the picker or menu
    return true;
  }
  if (!ChoiceKey(e->key())) return false;
  e->accept();
  // At the end of the list the value stays as it is, but the key still counts as handled.
  const int next = choices.NavigateChoice(e->key(), button.Value(0));
  if (next >= 0) button.SetValue(0, choices.Choices()[static_cast<size_t>(next)].value, true, true);
  return true;
}

// --- CCorvelDialogButton ----------------------------------------------------------------

CCorvelDialogButton::CCorvelDialogButton(QWidget* parent) : CDibDialogButton(kSkinDropdownArrow, 0, 0, 1, parent) {}

void CCorvelDialogButton::UpdateDisplay() { ShowIn(LinkedDisplay(), Value(0), IsMixed()); }

// Unlike the base class, a plain click on the display just moves the focus here and opens nothing;
// Alt still resets to the default.
void CCorvelDialogButton::ActivateFromDisplay(Qt::KeyboardModifiers modifiers) {
  setFocus(Qt::MouseFocusReason);
  if (modifiers & Qt::AltModifier) SetValue(0, Default(0), true, true);
}

void CCorvelDialogButton::keyPressEvent(QKeyEvent* e) {
  if (!StepChoiceByKey(e, *this, *this)) CDibValuedControl::keyPressEvent(e);
}

void CCorvelDialogButton::focusInEvent(QFocusEvent* e) {
  CDibDialogButton::focusInEvent(e);  // repaints and reports 106
  // front() on an empty list is undefined, so this check must come before both uses.
  if (Choices().empty()) return;
  // The list is read at each focus, so the default that an Alt click restores follows a shared
  // list set in the meantime.
  SetDefault(0, Choices().front().value);
  // StoreValue bypasses SetValue, so the display is not refreshed at this point.
  if (!Value(0).HasKind()) StoreValue(0, Choices().front().value);
}

// --- CCorvelPlainButton, CDibDisplay ------------------------------------------------------

CCorvelPlainButton::CCorvelPlainButton(QWidget* parent)
    : CDibButton(kSkinPlainButton, kSkinPlainButtonMask, 1, 2, 3, 3, parent) {
  // Int 0 picks row 0, the off face of the three rows asked for above.
  SetModelDefault(ControlValue::Int(0));
}

CDibDisplay::CDibDisplay(int bitmapId, int maskId, QWidget* parent) : CDibControl(parent) {
  SetBitmap(bitmapId, maskId);
  // Drawing is clipped to the mask, so the pixels outside the shape are not painted here and what
  // lies beneath has to show there.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFocusPolicy(Qt::NoFocus);
}

void CDibDisplay::paintEvent(QPaintEvent*) {
  if (!Image()) return;
  QPainter p(this);
  DrawFrame(p, rect(), 0, 0, true);
}

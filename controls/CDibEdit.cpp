#include "controls/CDibEdit.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "controls/CDibPotentiometer.h"

namespace {
// A line edit's own limit when none is set.
constexpr int kNoLimit = 32767;
}  // namespace

CDibEdit::CDibEdit(int bitmapId, const QColor& textColour, QWidget* parent) : CRestrictedEdit(parent), DibWindow(this) {
  setFrame(false);
  // The skin shows through: the edit paints no background of its own.
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, textColour);
  setPalette(pal);
  setAutoFillBackground(false);
  SetBitmap(bitmapId, 0);
  ownerFont_ = font();
  QObject::connect(this, &QLineEdit::textChanged, this, [this] { FitFont(); });
}

int CDibEdit::TextRoom() const {
  // QLineEdit keeps two pixels free on each side of its contents and a pixel
  // for the caret after the text; a wider text scrolls and loses an end.
  const QMargins m = textMargins();
  return contentsRect().width() - m.left() - m.right() - 2 * 2 - 1;
}

void CDibEdit::MakeRoomFor(const QStringList& texts) {
  roomFor_ = texts;
  FitFont();
}

void CDibEdit::FitFont() {
  const QFont fitted = FitFontToWidth(ownerFont_, QStringList(roomFor_) << text(), TextRoom());
  if (fitted == font()) return;
  fitting_ = true;
  setFont(fitted);
  fitting_ = false;
}

void CDibEdit::changeEvent(QEvent* e) {
  CRestrictedEdit::changeEvent(e);
  if (e->type() != QEvent::FontChange || fitting_) return;
  ownerFont_ = font();
  FitFont();
}

void CDibEdit::resizeEvent(QResizeEvent* e) {
  CRestrictedEdit::resizeEvent(e);
  FitFont();
}

bool CDibEdit::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  id_ = id;
  PlaceChild(parent, point, style);  // an edit keeps its rectangle: no region
  ShowByStyle(style);
  return true;
}

void CDibEdit::LimitText(int n) {
  limit_ = std::max(n, 0);
  setMaxLength(limit_ > 0 ? std::max(limit_, static_cast<int>(text().size())) : kNoLimit);
}

void CDibEdit::SetWindowText(const QString& t) {
  if (t == text()) return;
  const bool selected = hasSelectedText() && selectedText() == text();
  // A line edit cuts a text longer than its limit.
  if (limit_ > 0) setMaxLength(std::max(limit_, static_cast<int>(t.size())));
  setText(t);
  if (selected)
    SelectAllFromStart();
  else
    home(false);
}

void CDibEdit::SelectAllFromStart() {
  end(false);
  home(true);
}

void CDibEdit::paintEvent(QPaintEvent* e) {
  {
    QPainter p(this);
    DrawFrame(p, rect(), 0, 0, false);
    if (!isEnabled()) DrawDisabledVeil(p, rect(), Image() ? Image()->Region() : std::nullopt);
  }
  CRestrictedEdit::paintEvent(e);
}

bool CDibEdit::NavigationKey(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return true;
  }
  if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
    e->accept();
    focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
    return true;
  }
  return false;
}

void CDibEdit::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    Commit();
    // Taken as the control's value: what the edit holds is no longer being typed.
    setModified(false);
    SelectAllFromStart();
    return;
  }
  if (NavigationKey(e)) return;
  CRestrictedEdit::keyPressEvent(e);
}

void CDibEdit::focusInEvent(QFocusEvent* e) {
  CRestrictedEdit::focusInEvent(e);
  SelectAllFromStart();
}

void CDibEdit::focusOutEvent(QFocusEvent* e) {
  // Only text typed since the value was last taken is a change: a commit of
  // the shown value would be a new undo step of nothing (and end the redo).
  if (isModified()) Commit();
  setModified(false);
  CRestrictedEdit::focusOutEvent(e);
  update();
}

void CDibEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
  SendControlCommand(this, id_, kNotifyDoubleClicked);
}

CDibLinkedEdit::CDibLinkedEdit(int bitmapId, const QColor& textColour, QWidget* parent)
    : CDibEdit(bitmapId, textColour, parent) {}

void CDibLinkedEdit::Commit() {
  if (client_) client_->CommitText(this, text());
}

void CDibLinkedEdit::focusInEvent(QFocusEvent* e) {
  if (client_) {
    const std::u16string chars = client_->GetAllowedCharacters(this).toStdU16String();
    SetAllowedCharacters(chars.c_str());
  }
  CDibEdit::focusInEvent(e);
}

void CDibLinkedEdit::mousePressEvent(QMouseEvent* e) {
  CDibEdit::mousePressEvent(e);
  if (client_ && (e->modifiers() & Qt::AltModifier)) client_->ResetToDefault(this);
}

void CDibLinkedEdit::keyPressEvent(QKeyEvent* e) {
  if (NavigationKey(e)) return;
  const int r = std::max(1, e->count());
  int n = 0;
  bool large = false;
  switch (e->key()) {
    case Qt::Key_Up: n = r; break;
    case Qt::Key_Down: n = -r; break;
    case Qt::Key_PageUp: n = r, large = true; break;
    case Qt::Key_PageDown: n = -r, large = true; break;
    default: CDibEdit::keyPressEvent(e); return;
  }
  e->accept();
  if (!client_) return;
  if (!stepping_) {
    stepping_ = true;
    client_->BeginEdit(this);
  }
  client_->StepBy(this, n, large);
}

void CDibLinkedEdit::keyReleaseEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      e->accept();
      if (e->isAutoRepeat() || !client_ || !stepping_) return;
      stepping_ = false;
      client_->EndEdit(this);
      SelectAllFromStart();
      return;
    default: CDibEdit::keyReleaseEvent(e);
  }
}

void LinkEdit(CDibLinkedEdit* edit, DibLinkedEditClient* control, int index) {
  if (!edit || !control) return;
  edit->SetClient(control);
  control->AttachEdit(edit, index);
}

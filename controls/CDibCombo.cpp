/*
 * Runs a combo face and its popup list as two widgets that point at each other. A click on the
 * drop button arrives as a command event, or F4 comes in as a key, and a list is created that
 * copies the current selection as its highlighted row. The list has no items of its own: it paints
 * rows through the combo's DrawItem and sends choices back through SelectIndex, which stores the
 * value and notifies. Hiding the list, for whatever reason, clears the combo's pointer to it and
 * schedules its deletion, so each list object serves one opening.
 */
#include "controls/CDibCombo.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/CMemDC.h"
#include "app/CorvelMessages.h"
#include "controls/CorvelSkins.h"

// The low byte is red, the reverse of QRgb: 0x000DEFE9 gives red 233, green 239, blue 13.
QColor ColorFromRef(ColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The initialisers are positional and must follow the member order of ComboSkin. The highlight is
// the one ARGB value here: 0x60C0C0C0 is grey 192 at alpha 96 of 255, so the item stays readable
// under it.
const ComboSkin kEffectComboSkin = {kSkinEffectComboFace,     kSkinEffectComboRow,      kSkinEffectComboButton,
                                    kSkinListScrollTrack,     kSkinListScrollThumb,     kSkinListScrollStartArrow,
                                    kSkinListScrollEndArrow,  0x000DEFE9,               0x00B5B694,
                                    0x60C0C0C0,               false};

namespace {

// The sent command of a child control, when e is one; null otherwise.
CorvelMessageEvent* ChildCommand(QEvent* e) {
  return e->type() == WM_COMMAND ? dynamic_cast<CorvelMessageEvent*>(e) : nullptr;
}

// The screen's room for windows around the point (the whole screen without its bars).
QRect WorkArea(const QPoint& at) {
  // screenAt gives null for a point outside every screen, for instance when the combo's lower edge
  // is dragged off the desktop. The primary screen then stands in, and a fixed size if there is no
  // screen at all.
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// --- CDibCombo ------------------------------------------------------------------------------

CDibCombo::CDibCombo(const ComboSkin& skin, QWidget* parent)
    : CDibValuedControl(skin.faceBitmap, 0, 1, parent), skin_(skin), button_(skin.buttonBitmap) {}

CDibCombo::~CDibCombo() {
  // The list is a top-level widget without a Qt parent, so destroying the combo does not destroy
  // it. It has to be told to let go of the combo and close.
  if (list_) list_->Detach();
}

void CDibCombo::DropButtonFace::mousePressEvent(QMouseEvent* e) {
  // The click command carries no modifiers, so they are kept here, before the base class handles
  // the press, for event() to read.
  clickModifiers = e->modifiers();
  CDibButton::mousePressEvent(e);
}

bool CDibCombo::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  CDibValuedControl::Create(parent, point, id, style);
  button_.Create(this, QPoint(0, 0), kDropButtonId, kControlVisible | kControlTabStop);
  button_.setFocusPolicy(Qt::NoFocus);  // the face keeps the keyboard
  PlaceButton();
  button_.setEnabled(isEnabled());
  return true;
}

// The gap across the face is reused at its end, so the button sits evenly in the corner. A 120 x
// 20 face with a 14 x 14 button gives margin 3 and position (103, 3).
void CDibCombo::PlaceButton() {
  const QSize face = size(), b = button_.size();
  if (skin_.vertical) {
    const int margin = (face.width() - b.width()) / 2;
    button_.move(margin, face.height() - b.height() - margin);
  } else {
    const int margin = (face.height() - b.height()) / 2;
    button_.move(face.width() - b.width() - margin, margin);
  }
}

void CDibCombo::resizeEvent(QResizeEvent* e) {
  CDibValuedControl::resizeEvent(e);
  // Narrowed or widened by its view: the arrow stays at the face's end.
  if (button_.parentWidget()) PlaceButton();
}

QRect CDibCombo::FaceRect() const {
  // Until Create has made the button a child, its geometry means nothing and the whole control
  // counts as face.
  if (!button_.parentWidget()) return rect();
  const QRect b = button_.geometry();
  return skin_.vertical ? QRect(0, 0, width(), b.top()) : QRect(0, 0, b.left(), height());
}

void CDibCombo::CloseList() {
  if (list_) list_->Close();
}

void CDibCombo::AddItem(const QString& text, const ControlValue& value) {
  // An open list worked out its row count and scroll range in Open, so it cannot stay up while the
  // items change.
  CloseList();
  items_.push_back({text, value, nullptr});
}

void CDibCombo::SetItemDrawing(int index, std::unique_ptr<ComboItemDrawing> drawing) {
  if (index >= 0 && index < ItemCount()) items_[static_cast<size_t>(index)].drawing = std::move(drawing);
}

void CDibCombo::ResetContent() {
  CloseList();
  items_.clear();
  // Cleared directly and not through SelectIndex: no notification goes out and the stored value
  // stays as it was.
  selected_ = -1;
  text_.clear();
  update();
}

QString CDibCombo::GetItemText(int index) const {
  return index >= 0 && index < ItemCount() ? items_[static_cast<size_t>(index)].text : QString();
}

void CDibCombo::SelectIndex(int index, bool notify) {
  if (index == selected_) return;
  selected_ = index;
  update(FaceRect());
  // Without a selection the stored value is left alone. SetValue relies on this to keep a value
  // that no item holds.
  if (index != -1)
    StoreValue(0, index >= 0 && index < ItemCount() ? items_[static_cast<size_t>(index)].value : ControlValue());
  if (notify) Notify(kNotifyChoiceChanged, 0);
  text_ = GetItemText(index);
}

// The value is stored first, then searched for. With items 10, 20, 20 the value 20 selects index
// 1, while 30 selects -1 and remains the control's value. If the index does not change,
// SelectIndex returns early and nobody is notified.
void CDibCombo::SetValue(int, const ControlValue& value, bool byUser, bool) {
  StoreValue(0, value);
  int found = -1;
  for (int i = 0; i < ItemCount() && found < 0; ++i)
    if (items_[static_cast<size_t>(i)].value == value) found = i;
  SelectIndex(found, byUser);
}

void CDibCombo::ResetToDefault() { SetValue(0, Default(0), true, false); }

void CDibCombo::OnDropButton(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::AltModifier) {
    ResetToDefault();
    return;
  }
  // list_ is non-null just while a list is open, because hideEvent clears it; this keeps a second
  // list from being opened over the first.
  if (list_ || items_.empty()) return;
  list_ = new CDibDropList(this);
  list_->Open();
}

bool CDibCombo::event(QEvent* e) {
  if (CorvelMessageEvent* m = ChildCommand(e)) {
    if (CommandControlId(m->wParam) == kDropButtonId && CommandCode(m->wParam) == kNotifyClicked) {
      setFocus(Qt::MouseFocusReason);
      OnDropButton(button_.clickModifiers);
      // Reset so that a later click command without a mouse press before it does not inherit an
      // old Alt.
      button_.clickModifiers = Qt::NoModifier;
    }
    m->result = 0;
    return true;
  }
  return CDibValuedControl::event(e);
}

// The result is not clamped: Up from 0 gives -1 and Down from the last item gives the item count,
// so callers must bring it into range.
int CDibCombo::NavigateIndex(int key, const QString& text, int from) const {
  const int count = ItemCount();
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_Home: return 0;
    case Qt::Key_PageDown:
    case Qt::Key_End: return count - 1;
    case Qt::Key_Left:
    case Qt::Key_Up: return from - 1;
    case Qt::Key_Right:
    case Qt::Key_Down: return from + 1;
    default: break;
  }
  if (key < Qt::Key_0 || key > Qt::Key_Z) return from;
  // First letters: from the item after the current one round to the one before it.
  const QChar wanted = text.isEmpty() ? QChar(key) : text.at(0);
  // Starting one past the current item makes repeated presses cycle. With Chorus, Delay, Comp and
  // Chorus current, C tests Delay, then returns 2. An empty combo skips the loop, so the modulo
  // never divides by zero.
  for (int step = 1; step <= count; ++step) {
    const int i = (from + step) % count;
    if (i < 0) continue;
    const QString& t = items_[static_cast<size_t>(i)].text;
    if (i == from) break;
    if (!t.isEmpty() && t.at(0).toCaseFolded() == wanted.toCaseFolded()) return i;
  }
  return -1;
}

void CDibCombo::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F4) {
    e->accept();
    OnDropButton(e->modifiers());
    return;
  }
  const int next = NavigateIndex(e->key(), e->text(), selected_);
  // An unchanged index means either a key that is not for the combo, which goes to the base class,
  // or a navigation key with nowhere to go, which is swallowed.
  if (next == selected_ && !(e->key() >= Qt::Key_0 && e->key() <= Qt::Key_Z)) {
    switch (e->key()) {
      case Qt::Key_PageUp: case Qt::Key_Home: case Qt::Key_PageDown: case Qt::Key_End:
      case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down: e->accept(); return;
      default: return CDibValuedControl::keyPressEvent(e);
    }
  }
  e->accept();
  // An empty combo has nothing to choose: a key must not report a change to no value.
  if (items_.empty() || next == selected_) return;
  // Up on the first item arrives as -1, is clamped to 0 and ends in SelectIndex as no change, so
  // no notification is sent.
  SelectIndex(std::clamp(next, 0, ItemCount() - 1), true);
}

void CDibCombo::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibValuedControl::mousePressEvent(e);
  e->accept();
  setFocus(Qt::MouseFocusReason);
  if (AltClick(e)) ResetToDefault();
}

void CDibCombo::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  e->accept();
  SendControlCommand(this, DialogId(), kNotifyDoubleClicked);
}

void CDibCombo::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  setFocus(Qt::OtherFocusReason);
  ShowContextMenu(e->globalPos());
}

void CDibCombo::changeEvent(QEvent* e) {
  CDibValuedControl::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) button_.setEnabled(isEnabled());
}

void CDibCombo::DrawItem(QPainter& p, int index, const QRect& rect, bool highlighted, bool focusRect) {
  if (index >= 0 && index < ItemCount()) {
    ComboItem& item = items_[static_cast<size_t>(index)];
    if (item.drawing) {
      item.drawing->Draw(p, rect);
    } else if (!item.text.isEmpty()) {
      p.save();
      p.setFont(ControlFont() ? *ControlFont() : font());
      p.setPen(ColorFromRef(skin_.textColour));
      if (skin_.vertical) {
        // Written bottom to top from the lower left.
        const QRect box = rect.adjusted(2, 0, 0, -2);
        p.setClipRect(box);
        // With the origin at the lower left and a turn of -90 degrees, text x runs up the screen
        // and y runs right, hence the swapped width and height below. For a 20 x 100 rect at the
        // origin, text point (10, 0) lands at (2, 87).
        p.translate(box.left(), box.bottom());
        p.rotate(-90);
        p.drawText(QRect(0, 0, box.height(), box.width()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   item.text);
      } else {
        p.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
      }
      p.restore();
    }
  }
  // Laid on after the content, so it tints custom drawings and text alike.
  if (highlighted) p.fillRect(rect, QColor::fromRgba(skin_.highlight));
  if (focusRect) DrawFocusRect(p, rect);
}

void CDibCombo::paintEvent(QPaintEvent*) {
  QPainter target(this);
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  const QRect face = FaceRect();
  if (Image()) Image()->Draw(p, face, face, false);
  const bool focused = hasFocus() && isEnabled();
  const QRect itemRect = face.adjusted(1, 1, 0, -1);
  // A mixed value is drawn as index -1: no text or drawing, but still the highlight and focus
  // rectangle.
  DrawItem(p, IsMixed() ? -1 : selected_, itemRect, focused, focused);
  if (!isEnabled()) DrawDisabledVeil(p, rect(), Image() ? Image()->Region() : std::nullopt);
}

// --- CDibDropList ---------------------------------------------------------------------------

CDibDropList::CDibDropList(CDibCombo* owner)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), DibWindow(this), owner_(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  const ComboSkin& skin = owner->Skin();
  SetBitmap(skin.rowBitmap, 0);
  border_ = ColorFromRef(skin.borderColour);
  hot_ = owner->SelectedIndex();
  scrollbar_ = std::make_unique<CDibScrollbar>(skin.scrollTrackBitmap, skin.scrollThumbBitmap, skin.scrollEndArrowBitmap,
                                               skin.scrollStartArrowBitmap, 0, 0);
}

CDibDropList::~CDibDropList() {
  // The scroll bar is held by the unique_ptr and is also a child widget once created. Freeing it
  // here takes it off the child list before the QWidget base deletes its children.
  scrollbar_.reset();
  if (owner_ && owner_->list_ == this) owner_->list_ = nullptr;
}

int CDibDropList::RowWidth() const { return GetFrameSize().width(); }
// At least 1, because Open and mouseMoveEvent divide by it.
int CDibDropList::RowHeight() const { return std::max(1, GetFrameSize().height()); }
int CDibDropList::ScrollWidth() const {
  return scrollbarShown_ && scrollbar_->Image() ? scrollbar_->Image()->Size().width() : 0;
}

void CDibDropList::Open() {
  const int count = owner_->ItemCount();
  const QRect work = WorkArea(owner_->mapToGlobal(QPoint(0, owner_->height())));
  const int maxRows = std::max(1, work.height() / RowHeight());
  visibleRows_ = std::min(maxRows, count);
  QRect r(owner_->mapToGlobal(QPoint(0, owner_->height())), QSize(RowWidth(), RowHeight() * visibleRows_));
  r.adjust(-1, -1, 1, 1);
  if (r.bottom() > work.bottom()) r.translate(0, work.bottom() - r.bottom());
  // The highlighted item goes to the top unless that would leave empty rows at the end. With 60
  // items, 50 visible and item 55 highlighted, the first row is 10.
  first_ = hot_ < 0 ? 0 : std::min(hot_, count - visibleRows_);
  setGeometry(r);
  if (visibleRows_ < count) {
    const int w = scrollbar_->Image() ? scrollbar_->Image()->Size().width() : 15;
    scrollbar_->Create(this, QPoint(RowWidth() - w + 1, 1), kScrollbarId, kControlVisible);
    scrollbar_->resize(w, RowHeight() * visibleRows_);
    scrollbar_->setFocusPolicy(Qt::NoFocus);
    scrollbar_->SetScrollInfo(0, count - visibleRows_, visibleRows_, 1);
    scrollbar_->SetModelValue(ControlValue::Int(first_));
    scrollbarShown_ = true;
  }
  lastCursor_ = QCursor::pos();
  // If the cursor rests on the combo's face at opening, the first left release is swallowed unless
  // the mouse moves first, so it does not choose a row.
  ignoreRelease_ = owner_->FaceRect().contains(owner_->mapFromGlobal(lastCursor_));
  show();
  setFocus(Qt::PopupFocusReason);
}

QRect CDibDropList::RowRect(int visibleRow) const {
  return QRect(1, visibleRow * RowHeight() + 1, RowWidth() - ScrollWidth(), RowHeight());
}

void CDibDropList::paintEvent(QPaintEvent*) {
  if (!owner_) return;
  QPainter target(this);
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  p.setPen(border_);
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  for (int i = 0; i < visibleRows_; ++i) {
    const QRect row = RowRect(i);
    if (Image()) Image()->Draw(p, row, QRect(QPoint(0, 0), row.size()), false);
    const int index = first_ + i;
    owner_->DrawItem(p, index, row.adjusted(1, 1, -1, -1), index == hot_, false);
  }
}

void CDibDropList::mouseMoveEvent(QMouseEvent* e) {
  const QPoint screen = e->globalPosition().toPoint();
  // A popup appearing under a resting cursor can get a move event without real movement; that must
  // not take the highlight from the selected item.
  if (screen == lastCursor_) return;
  lastCursor_ = screen;
  ignoreRelease_ = false;
  const QPoint p = e->position().toPoint();
  const QRect rows(1, 1, RowWidth() - ScrollWidth(), RowHeight() * visibleRows_);
  if (!rows.contains(p)) return;
  // The 1 is the frame above the rows. With rows 20 high and first_ 3, y = 45 gives 3 + 44 / 20 =
  // item 5.
  const int index = first_ + (p.y() - 1) / RowHeight();
  if (index == hot_) return;
  hot_ = index;
  update();
}

void CDibDropList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (ignoreRelease_) {
    ignoreRelease_ = false;
    return;
  }
  // Closing returns the focus to the combo, which sends commands to its parent, and a handler
  // there may destroy the combo. The guarded pointer turns null in that case.
  QPointer<CDibCombo> owner = owner_;
  const int hot = hot_;
  Close();
  if (!owner) return;
  if (owner->parentWidget()) owner->parentWidget()->repaint();
  owner->SelectIndex(hot, true);
}

void CDibDropList::MoveHot(int index) {
  const int count = owner_->ItemCount();
  index = std::clamp(index, 0, std::max(count - 1, 0));
  if (index == hot_ || count == 0) return;
  if (index < first_ || index >= first_ + visibleRows_) {
    // Scrolls just far enough: with rows 0 to 9 shown, moving to item 12 sets first_ to 12 - 10 +
    // 1 = 3.
    first_ = index < first_ ? index : index - visibleRows_ + 1;
    if (scrollbarShown_) scrollbar_->SetModelValue(ControlValue::Int(first_));
  }
  update();
  hot_ = index;
  // Keys select and notify at once while the list stays open, unlike the mouse, which selects on
  // release. It comes last because a handler may change the items and so close this list.
  owner_->SelectIndex(index, true);
}

void CDibDropList::keyPressEvent(QKeyEvent* e) {
  if (!owner_) return;
  e->accept();
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      QPointer<CDibCombo> owner = owner_;
      const bool next = e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier);
      Close();
      if (owner) owner->FocusNeighbour(next);
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F4: Close(); return;
    default: break;
  }
  const int next = owner_->NavigateIndex(e->key(), e->text(), hot_);
  if (next != hot_ || (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_Z)) MoveHot(next);
}

bool CDibDropList::event(QEvent* e) {
  if (auto* m = ChildCommand(e)) {
    if (CommandControlId(m->wParam) == kScrollbarId && CommandCode(m->wParam) == kNotifyValueChanged) {
      first_ = scrollbar_->Position();
      update();
    }
    m->result = 0;
    return true;
  }
  return QWidget::event(e);
}

void CDibDropList::Detach() {
  // Cleared before closing, so that hideEvent neither writes to the combo nor focuses it while it
  // is being destroyed.
  owner_ = nullptr;
  Close();
}

void CDibDropList::Close() {
  if (closed_) return;
  closed_ = true;
  hide();
}

// Common end of every closing, including when Qt itself hides the popup after a click outside it.
void CDibDropList::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  closed_ = true;
  // The list is gone for the combo at once; the window object goes at the next turn.
  if (owner_) {
    // Forgotten before the focus moves, so handlers of the focus command already find the combo
    // without a list.
    if (owner_->list_ == this) owner_->list_ = nullptr;
    owner_->setFocus(Qt::PopupFocusReason);
  }
  deleteLater();
}

/*
 * Turns presses, drags, keys and wheel steps into an integer scroll position and paints the bar
 * from it. OnLayout splits the widget into two arrows and a track, then ComputeThumb derives the
 * thumb from the range, page and position, so the track must be laid out first. User input ends in
 * SetValue, which clamps, stores, moves the thumb and notifies. A press records the held part; the
 * two timers and the move handler work from that part and the last pointer place until release.
 */
#include "controls/CDibScrollbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "app/CMemDC.h"

// Works on magnitudes and puts the sign back last, so halves round away from zero both ways: 5 * 1
// / 2 gives 3 and -5 * 1 / 2 gives -3. Results outside the int range are pinned to its ends.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t q = (std::llabs(p) + std::llabs(static_cast<int64_t>(c)) / 2) / std::llabs(static_cast<int64_t>(c));
  const int64_t r = ((p < 0) != (c < 0)) ? -q : q;
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int>(r);
}

CDibScrollbar::CDibScrollbar(int trackBitmap, int thumbBitmap, int endArrowBitmap, int startArrowBitmap, int arrowMask,
                             int thumbInset, QWidget* parent)
    : CDibValuedControl(trackBitmap, 0, 1, parent),
      thumbId_(thumbBitmap),
      endArrowId_(endArrowBitmap),
      startArrowId_(startArrowBitmap),
      arrowMask_(arrowMask),
      thumbInset_(thumbInset) {
  thumb_ = CDibCache::Acquire(thumbBitmap, 0);
  endArrow_ = CDibCache::Acquire(endArrowBitmap, arrowMask);
  startArrow_ = CDibCache::Acquire(startArrowBitmap, arrowMask);
  // The track bitmap's shape decides the orientation; a square one counts as horizontal, and
  // without an image the bar stays vertical.
  if (Image()) vertical_ = Image()->Size().height() > Image()->Size().width();
  SetLimits(0, ControlValue::Int(0), ControlValue::Int(100));
  page_ = 10;
  StoreValue(0, ControlValue::Int(0));
  firstTimer_.setSingleShot(true);
  // Qt's default coarse timers may be off by about 5 %; precise ones keep the repeat even.
  firstTimer_.setTimerType(Qt::PreciseTimer);
  repeatTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&firstTimer_, &QTimer::timeout, this, [this] { OnFirstRepeat(); });
  QObject::connect(&repeatTimer_, &QTimer::timeout, this, [this] { OnRepeat(); });
}

// The cache is keyed by id and mask, so these pairs must match the ones acquired in the
// constructor: 0 for the thumb, arrowMask_ for both arrows.
CDibScrollbar::~CDibScrollbar() {
  CDibCache::Release(thumbId_, 0);
  CDibCache::Release(endArrowId_, arrowMask_);
  CDibCache::Release(startArrowId_, arrowMask_);
}

void CDibScrollbar::SetScrollInfo(int minimum, int maximum, int page, int line) {
  SetLimits(0, ControlValue::Int(minimum), ControlValue::Int(maximum));
  page_ = page;
  line_ = line;
  // Goes through StoreValue, not SetValue, so pulling the old position into a new range sends no
  // notification.
  StoreValue(0, Clamp(Value(0), Minimum(0), Maximum(0)));
  ComputeThumb();
  update();
}

void CDibScrollbar::ScrollByWheel(int n) {
  if (n == 0) return;
  SetValue(0, ControlValue::Int(Position() + n * line_), true, false);
}

// The start arrow's size serves both ends. Its bitmap holds three cells side by side, so a
// horizontal bar takes a third of the width while a vertical one takes the full height.
int CDibScrollbar::ArrowLength() const {
  if (!startArrow_ || startArrow_->Bitmap().isNull()) return 0;
  return vertical_ ? startArrow_->Size().height() : startArrow_->Size().width() / 3;
}

// Never less than 1, because ThumbLength divides by it.
int CDibScrollbar::CapLength() const {
  if (!thumb_ || thumb_->Bitmap().isNull()) return 1;
  return std::max(1, vertical_ ? thumb_->Size().height() : thumb_->Size().width() / 3);
}

int CDibScrollbar::TrackLength() const { return vertical_ ? trackRect_.height() : trackRect_.width(); }

void CDibScrollbar::OnLayout() {
  const QRect c = rect();
  const int a = ArrowLength();
  if (vertical_) {
    startRect_ = QRect(0, 0, c.width(), a);
    endRect_ = QRect(0, c.height() - a, c.width(), a);
    trackRect_ = QRect(0, a, c.width(), std::max(0, c.height() - 2 * a));
  } else {
    startRect_ = QRect(0, 0, a, c.height());
    endRect_ = QRect(c.width() - a, 0, a, c.height());
    trackRect_ = QRect(a, 0, std::max(0, c.width() - 2 * a), c.height());
  }
  ComputeThumb();
}

// The thumb covers page / (page + range) of the track, rounded to a multiple of the cap and never
// under two caps. With range 0..100, page 10, a 220 pixel track and a cap of 8: 11 pages give 20,
// the rest of 4 is dropped, and the thumb is 16 long. A page of 0 or less counts as one full page.
int CDibScrollbar::ThumbLength() const {
  const int lo = Minimum(0).AsInt(), hi = Maximum(0).AsInt();
  double pages = page_ > 0 ? static_cast<double>(page_ + hi - lo) / page_ : 1.0;
  if (pages < 1.0) pages = 1.0;
  int length = static_cast<int>(TrackLength() / pages);
  const int cap = CapLength();
  const int rest = length % cap;
  length = rest <= cap / 2 ? length - rest : length - rest + cap;
  return std::max(length, 2 * cap);
}

void CDibScrollbar::ComputeThumb() {
  const int lo = Minimum(0).AsInt(), hi = Maximum(0).AsInt();
  const int length = ThumbLength();
  // A span of at least 1 keeps an empty range from reaching MulDiv as a zero divisor, which would
  // return -1 as the offset.
  const int span = hi - lo >= 1 ? hi - lo : 1;
  // The thumb travels over the track less its own length: position 50 of 0..100 on a 220 pixel
  // track with a 16 pixel thumb gives 50 * 204 / 100 = 102.
  const int offset = MulDiv(Position() - lo, TrackLength() - length, span);
  if (vertical_)
    thumbRect_ = QRect(trackRect_.left() + thumbInset_, trackRect_.top() + offset,
                       trackRect_.width() - 2 * thumbInset_, length + 1);
  else
    thumbRect_ = QRect(trackRect_.left() + offset, trackRect_.top() + thumbInset_, length + 1,
                       trackRect_.height() - 2 * thumbInset_);
}

void CDibScrollbar::SetValue(int, const ControlValue& value, bool byUser, bool asGesture) {
  const ControlValue v = Clamp(value, Minimum(0), Maximum(0));
  // An unchanged value ends here, so pushing against either end of the range sends nothing.
  if (v == Value(0)) return;
  if (byUser && asGesture) Notify(kNotifyGestureBegin, 0);
  // Stored before the change is notified, so an owner that reads Position() in its handler gets
  // the new place.
  StoreValue(0, v);
  const QRect old = thumbRect_;
  ComputeThumb();
  // A step too small to move the thumb by a pixel skips the repaint but still notifies.
  if (old != thumbRect_) update(old.united(thumbRect_));
  if (byUser) {
    Notify(kNotifyValueChanged, 0);
    if (asGesture) Notify(kNotifyGestureEnd, 0);
  }
}

// Arrows win over the thumb. Whatever is left is judged along the bar's axis alone, so a point
// beside or beyond the widget still counts as track before or after the thumb.
CDibScrollbar::Part CDibScrollbar::HitTest(const QPoint& p) const {
  if (startRect_.contains(p)) return kStartArrow;
  if (endRect_.contains(p)) return kEndArrow;
  if (thumbRect_.contains(p)) return kThumb;
  const int along = vertical_ ? p.y() : p.x();
  const int thumbStart = vertical_ ? thumbRect_.top() : thumbRect_.left();
  return along < thumbStart ? kTrackBefore : kTrackAfter;
}

void CDibScrollbar::SetArrowPressed(Part part, bool pressed) {
  // Any part but kStartArrow selects the end arrow, so callers must pass one of the two arrows.
  bool& flag = part == kStartArrow ? startPressed_ : endPressed_;
  if (flag == pressed) return;
  flag = pressed;
  update(part == kStartArrow ? startRect_ : endRect_);
}

void CDibScrollbar::StepAtPointer() {
  const Part at = HitTest(pointer_);
  // Paging stops once the thumb arrives under the pointer, since the hit then changes to kThumb.
  // The repeat timer keeps running, so stepping resumes if the pointer comes back over the held
  // part.
  if (at != active_) {
    SetArrowPressed(kStartArrow, false);
    SetArrowPressed(kEndArrow, false);
    return;
  }
  int step = 0;
  switch (active_) {
    case kStartArrow: step = -line_; break;
    case kTrackBefore: step = -page_; break;
    case kTrackAfter: step = page_; break;
    case kEndArrow: step = line_; break;
    default: break;
  }
  if (active_ == kStartArrow || active_ == kEndArrow) SetArrowPressed(active_, true);
  // Passes asGesture as false because the press has already opened the gesture and the release
  // will close it.
  SetValue(0, ControlValue::Int(Position() + step), true, false);
}

// Swaps the 500 ms delay for the 50 ms repeat and takes a step at once instead of waiting for the
// first short tick.
void CDibScrollbar::OnFirstRepeat() {
  firstTimer_.stop();
  if (!captured_) return;
  repeatTimer_.start(kRepeatMs);
  StepAtPointer();
}

void CDibScrollbar::OnRepeat() {
  if (captured_) StepAtPointer();
  else repeatTimer_.stop();
}

void CDibScrollbar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibValuedControl::mousePressEvent(e);
  e->accept();
  if (focusPolicy() & Qt::TabFocus) setFocus(Qt::MouseFocusReason);
  captured_ = true;
  // The gesture opens before the first step, so the value changes of this press fall inside it.
  Notify(kNotifyGestureBegin, 0);
  pointer_ = e->position().toPoint();
  active_ = HitTest(pointer_);
  if (active_ == kThumb) {
    // Remembers where along the thumb it was gripped, so the thumb does not jump to the pointer
    // when the drag starts. A thumb press starts no timer.
    grabOffset_ = vertical_ ? pointer_.y() - thumbRect_.top() : pointer_.x() - thumbRect_.left();
    return;
  }
  firstTimer_.start(kFirstRepeatMs);
  StepAtPointer();
}

// Qt delivers the second press of a quick pair here, so without this every other fast click on an
// arrow would be lost.
void CDibScrollbar::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CDibScrollbar::mouseMoveEvent(QMouseEvent* e) {
  if (!captured_) return;
  // Kept up to date for arrow and track presses too, because the timer steps test this point.
  pointer_ = e->position().toPoint();
  if (active_ != kThumb) return;
  const int lo = Minimum(0).AsInt(), hi = Maximum(0).AsInt();
  const int position = (vertical_ ? pointer_.y() : pointer_.x()) - ArrowLength() - grabOffset_;
  // The inverse of ComputeThumb: with 204 pixels of room, a thumb offset of 102 in 0..100 gives
  // 50. SetValue clamps drags past the ends. Without room there is nothing to map, and the return
  // also avoids a zero divisor.
  const int room = TrackLength() - ThumbLength();
  if (room <= 0) return;
  SetValue(0, ControlValue::Int(lo + MulDiv(position, hi - lo, room)), true, false);
}

void CDibScrollbar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return;
  captured_ = false;
  // Both timers stop before the gesture end goes out, so no step can follow it.
  firstTimer_.stop();
  repeatTimer_.stop();
  Notify(kNotifyGestureEnd, 0);
  active_ = kNone;
  SetArrowPressed(kStartArrow, false);
  SetArrowPressed(kEndArrow, false);
  repaint();
}

void CDibScrollbar::keyPressEvent(QKeyEvent* e) {
  const int v = Position();
  // Flips the keys with the orientation: on a vertical bar Down and PageDown raise the value, on a
  // horizontal one Right, Up and PageUp do. Home and End ignore it.
  const int sign = vertical_ ? 1 : -1;
  int next = v;
  switch (e->key()) {
    case Qt::Key_PageUp: next = v - sign * page_; break;
    case Qt::Key_PageDown: next = v + sign * page_; break;
    case Qt::Key_Home: next = Minimum(0).AsInt(); break;
    case Qt::Key_End: next = Maximum(0).AsInt(); break;
    case Qt::Key_Left:
    case Qt::Key_Down: next = v + sign * line_; break;
    case Qt::Key_Up:
    case Qt::Key_Right: next = v - sign * line_; break;
    default: return CDibValuedControl::keyPressEvent(e);
  }
  e->accept();
  SetValue(0, ControlValue::Int(next), true, false);
}

void CDibScrollbar::paintEvent(QPaintEvent*) {
  QPainter target(this);
  {
    CMemDC mem(&target, rect());
    QPainter& p = mem.Painter();
    if (const DibImage* track = Image(); track && !track->Bitmap().isNull()) {
      const QSize f = track->Size();
      const int frame = vertical_ ? f.height() : f.width();
      const int bar = vertical_ ? height() : width();
      // A shorter track bitmap is tiled from the start: 40 pixels on a bar of 100 go to 0, 40 and
      // 80, the last running off the edge.
      if (frame >= bar) {
        track->Draw(p, rect(), QRect(QPoint(), f), false);
      } else {
        for (int at = 0; at < bar; at += frame)
          track->Draw(p, vertical_ ? QRect(0, at, f.width(), frame) : QRect(at, 0, frame, f.height()), QRect(QPoint(), f),
                      false);
      }
    }
    auto arrow = [&p](const DibImage* image, const QRect& r, bool pressed) {
      if (!image || image->Bitmap().isNull()) return;
      // Of the three cells, the first is the released arrow and the second the pressed one.
      const int w = image->Size().width() / 3, h = image->Size().height();
      image->Draw(p, r, QRect(pressed ? w : 0, 0, w, h), false);
    };
    arrow(endArrow_, endRect_, endPressed_);
    arrow(startArrow_, startRect_, startPressed_);
    if (thumb_ && !thumb_->Bitmap().isNull()) {
      const int cw = thumb_->Size().width() / 3, ch = thumb_->Size().height();
      const int cap = CapLength();
      const QRect& t = thumbRect_;
      // The thumb's cells are start cap, middle and end cap. The caps keep their length and the
      // middle fills what lies between. QRect's bottom() and right() are the last pixel inside,
      // hence the + 1 when placing the end cap.
      if (vertical_) {
        thumb_->Draw(p, QRect(t.left(), t.top(), t.width(), cap), QRect(0, 0, cw, ch), true);
        thumb_->Draw(p, QRect(t.left(), t.top() + cap, t.width(), std::max(0, t.height() - 2 * cap)), QRect(cw, 0, cw, ch),
                     true);
        thumb_->Draw(p, QRect(t.left(), t.bottom() + 1 - cap, t.width(), cap), QRect(2 * cw, 0, cw, ch), true);
      } else {
        thumb_->Draw(p, QRect(t.left(), t.top(), cap, t.height()), QRect(0, 0, cw, ch), true);
        thumb_->Draw(p, QRect(t.left() + cap, t.top(), std::max(0, t.width() - 2 * cap), t.height()), QRect(cw, 0, cw, ch),
                     true);
        thumb_->Draw(p, QRect(t.right() + 1 - cap, t.top(), cap, t.height()), QRect(2 * cw, 0, cw, ch), true);
      }
    }
    DrawFocusRect(p, thumbRect_.adjusted(2, 2, -2, -2));
    // Comes last so that the veil covers track, arrows and thumb alike.
    if (!isEnabled()) DrawDisabledVeil(p, rect(), Image() ? Image()->Region() : std::nullopt);
  }
}

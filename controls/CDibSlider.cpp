/*
 * Maps pointer places to values and values back to pixels or frames for controls that move along a
 * straight line. OnLayout sets the direction, thumb size and travel that the mappings share, so it
 * must run before them. The thumb slider uses PositionOf to place its thumb and the value to
 * choose the thumb's cell; the filled slider uses PositionOf for both ends of its bar. Vertical
 * controls measure from the bottom, so up means more.
 */
#include "controls/CDibSlider.h"

#include <QPainter>

#include "app/CMemDC.h"

namespace {
bool Numeric(int32_t kind) { return kind == kCorvelValueFloat || kind == kCorvelValueInt || kind == kCorvelValueDouble; }

// Brings a limit to the model value's kind, so that the matching Raw read in ValueFromPoint is
// valid even when the limits were stored in another kind. Other kinds pass through unchanged.
ControlValue InKind(const ControlValue& v, int32_t kind) {
  switch (kind) {
    case kCorvelValueFloat: return ControlValue::Float(v.AsFloat());
    case kCorvelValueInt: return ControlValue::Int(v.AsInt());
    case kCorvelValueDouble: return ControlValue::Double(v.AsDouble());
    default: return v;
  }
}
}  // namespace

CDibSlider::CDibSlider(int bitmapId, int maskId, int thumbSize, QWidget* parent)
    : CDibPotentiometer(bitmapId, maskId, parent), thumbSize_(thumbSize) {}

void CDibSlider::OnLayout() {
  const QSize f = GetFrameSize();
  vertical_ = f.width() < f.height();
  // The thumb's centre can move over the long side less one thumb length: a 120 pixel frame with a
  // 20 pixel thumb leaves 100.
  travel_ = (vertical_ ? f.height() : f.width()) - thumbSize_;
}

ControlValue CDibSlider::ValueFromPoint(const QPoint& p) {
  const ControlValue current = Value(0);
  // A track no longer than the thumb maps no point: the value stays.
  if (travel_ <= 0) return current;
  // Half a thumb is taken off so that the value follows the thumb's centre. The result can be
  // negative or exceed the travel; the final Clamp deals with both.
  const int position = (vertical_ ? GetFrameSize().height() - p.y() : p.x()) - thumbSize_ / 2;
  const int32_t kind = ModelValue().kind;
  const ControlValue lo = InKind(Minimum(0), kind), hi = InKind(Maximum(0), kind);
  ControlValue v;
  switch (kind) {
    case kCorvelValueFloat:
      v = ControlValue::Float((hi.RawFloat() - lo.RawFloat()) * static_cast<float>(position) / static_cast<float>(travel_) +
                              lo.RawFloat());
      break;
    case kCorvelValueInt:
      // Multiplies in 64 bits, as a wide range times the position could overflow an int, and
      // truncates. For 0..127 with travel 100 and position 50, 6350 / 100 gives 63.
      v = ControlValue::Int(static_cast<int32_t>(
          lo.RawInt() + static_cast<int64_t>(position) * (static_cast<int64_t>(hi.RawInt()) - lo.RawInt()) / travel_));
      break;
    case kCorvelValueDouble:
      v = ControlValue::Double((hi.RawDouble() - lo.RawDouble()) * position / travel_ + lo.RawDouble());
      break;
    // A kind without arithmetic returns a default-constructed value and skips the clamp.
    default: return v;
  }
  return Clamp(v, Minimum(0), Maximum(0));
}

bool CDibSlider::FrameFromValue(const ControlValue& v, int* column, int* row) {
  *column = IsMixed() ? Columns() - 1 : ValueFrameColumn(v, Minimum(0), Maximum(0), Columns() - 2);
  *row = 0;
  // The last column is kept for the mixed state, so with 65 columns mixed shows 64 and a value is
  // mapped with 63 as its limit. The result reports whether the control is enabled.
  return isEnabled();
}

int CDibSlider::PositionOf(const ControlValue& v) const {
  const ControlValue& lo = Minimum(0);
  const double span = RangeSpan(lo, Maximum(0));
  // A value that can't be measured, or an empty range, sits at the low end, and the division by
  // zero is avoided.
  if (!Numeric(v.kind) || span == 0.0) return thumbSize_ / 2;
  const double offset = v.AsDouble() - lo.AsDouble();
  // Undoes ValueFromPoint, truncating to a whole pixel: 63 in 0..127 with travel 100 and thumb
  // size 20 gives 49.6 + 10, so 59.
  return static_cast<int>(offset / span * travel_ + thumbSize_ / 2);
}

// --- slider with a thumb -------------------------------------------------------------------

CDibSliderLite::CDibSliderLite(int trackBitmapId, int thumbBitmapId, int thumbMaskId, QWidget* parent)
    : CDibSlider(trackBitmapId, 0, 0, parent), thumbBitmapId_(thumbBitmapId), thumbMaskId_(thumbMaskId) {
  thumbImage_ = CDibCache::Acquire(thumbBitmapId, thumbMaskId);
}

CDibSliderLite::~CDibSliderLite() {
  if (thumbImage_) CDibCache::Release(thumbBitmapId_, thumbMaskId_);
}

// Replaces the base layout because the thumb's size comes from its bitmap, a grid of thumbFrames_
// columns and two rows. The size must be set before the travel is worked out from it. Without a
// bitmap the size stays as it was, 0 from the constructor.
void CDibSliderLite::OnLayout() {
  const QSize f = GetFrameSize();
  const bool vertical = f.width() < f.height();
  if (thumbImage_ && !thumbImage_->Bitmap().isNull())
    SetThumbSize(vertical ? thumbImage_->Size().height() / 2 : thumbImage_->Size().width() / thumbFrames_);
  SetLayout(vertical, (vertical ? f.height() : f.width()) - ThumbSize());
}

int CDibSliderLite::ThumbColumn(const ControlValue& v) const {
  const ControlValue& lo = Minimum(0);
  const ControlValue& hi = Maximum(0);
  const ControlValue span = hi.Subtract(lo);
  const ControlValue offset = v.Subtract(lo);
  const int last = thumbFrames_ - 1;
  int column = 0;
  if (v.kind == kCorvelValueInt && span.AsInt() != 0)
    column = static_cast<int>(static_cast<int64_t>(last) * offset.AsInt() / span.AsInt());
  else if (Numeric(v.kind) && span.AsDouble() != 0.0)
    column = RoundHalfAway(last * offset.AsDouble() / span.AsDouble());
  return std::clamp(column, 0, last);
}

void CDibSliderLite::paintEvent(QPaintEvent*) {
  QPainter target(this);
  if (Image() && Image()->Region()) target.setClipRegion(*Image()->Region());
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  if (Image()) Image()->Draw(p, rect(), QRect(QPoint(0, 0), rect().size()), false);
  DrawFocusRect(p, rect());
  // A mixed value has no single place, so the track is shown without a thumb.
  if (!thumbImage_ || thumbImage_->Bitmap().isNull() || IsMixed()) return;
  const ControlValue& v = Value(0);
  const int pos = PositionOf(v);
  const int half = ThumbSize() / 2;
  // PositionOf gives the centre, counted from the bottom when vertical, while drawing needs the
  // top left corner. In a 120 pixel high widget with a 20 pixel thumb, the minimum has its centre
  // at 10 and its top at 120 - 10 - 10 = 100.
  const QPoint at = Vertical() ? QPoint(rect().left(), rect().top() + rect().height() - pos - half)
                               : QPoint(rect().left() + pos - half, rect().top());
  const int cellW = thumbImage_->Size().width() / thumbFrames_;
  const int cellH = thumbImage_->Size().height() / 2;
  const int row = isEnabled() ? 0 : 1;
  thumbImage_->Draw(p, QRect(at, QSize(cellW, cellH)), QRect(ThumbColumn(v) * cellW, row * cellH, cellW, cellH), false);
}

// --- filled slider -------------------------------------------------------------------------

CDibFilledSlider::CDibFilledSlider(int bitmapId, QWidget* parent) : CDibSlider(bitmapId, 0, 0, parent) { SetGrid(2, 2); }

bool CDibFilledSlider::FillSpan(int* p0, int* p1) const {
  const ControlValue& v = Value(0);
  const ControlValue& lo = Minimum(0);
  const ControlValue& hi = Maximum(0);
  // The value and both limits must share one numeric kind, since the integer origin below reads
  // the limits raw.
  if (IsMixed() || v.kind != lo.kind || v.kind != hi.kind || !Numeric(v.kind)) return false;
  // An empty range succeeds with an empty span; paintEvent then draws no fill because p1 is not
  // above p0.
  if (RangeSpan(lo, hi) == 0.0) {
    *p0 = *p1 = 0;
    return true;
  }
  int a = PositionOf(v);
  // The thumb size is 0 here, so the range's start lies at pixel 0.
  int b = 0;
  if (centred_) {
    // The origin: 0 when the range straddles it, else the middle of the range.
    const bool straddles = lo.AsDouble() < 0 && hi.AsDouble() > 0;
    ControlValue origin;
    if (v.kind == kCorvelValueInt)
      origin = ControlValue::Int(straddles ? 0 : lo.RawInt() + (hi.RawInt() - lo.RawInt()) / 2);
    else
      origin = AddInKind(lo, straddles ? -lo.AsDouble() : (hi.AsDouble() - lo.AsDouble()) / 2);
    // With -50..50 over 100 pixels, a value of 20 lies at 70 and the origin at 50, so the fill
    // runs from 50 to 70.
    b = PositionOf(origin);
    if (a == b) a += 2;  // a two-pixel mark at the origin
  }
  *p0 = std::min(a, b);
  *p1 = std::max(a, b);
  return true;
}

void CDibFilledSlider::paintEvent(QPaintEvent*) {
  QPainter target(this);
  if (Image() && Image()->Region()) target.setClipRegion(*Image()->Region());
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  const int row = isEnabled() ? 0 : 1;
  // Column 0 is the bar without fill, drawn whole; column 1 holds the filled look, and the rows
  // are enabled and disabled.
  DrawFrame(p, rect(), 0, row, true);
  int p0 = 0, p1 = 0;
  if (FillSpan(&p0, &p1) && p1 > p0 && Image()) {
    const QSize f = GetFrameSize();
    // Source and target are cut at the same span so the filled picture lines up with the bar
    // beneath. Vertical spans are flipped because they count from the bottom: 0..30 in a 100 pixel
    // frame starts at y 70.
    const QRect inFrame = Vertical() ? QRect(0, f.height() - p1, f.width(), p1 - p0) : QRect(p0, 0, p1 - p0, f.height());
    const QRect dest = Vertical() ? QRect(0, rect().height() - p1, rect().width(), p1 - p0)
                                  : QRect(p0, 0, p1 - p0, rect().height());
    Image()->Draw(p, dest, inFrame.translated(f.width(), row * f.height()), true);
  }
  DrawFocusRect(p, rect());
}

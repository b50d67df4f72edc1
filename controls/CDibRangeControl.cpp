/*
 * Lets the user drag the ends of a value window along a horizontal or vertical axis, once with a
 * fade at each end (four values) and once as a plain low and high pair. A press picks an edge by
 * its cached pixel in edges_, or else the band between the ends; each drag step turns the pointer
 * pixel into values, stores them, notifies and refreshes tip and edits. SetValue is the other way
 * in and applies the same pushing rules to user input. The edge pixels are derived from the
 * values, so values must be stored before ComputeEdges runs, while painting works its positions
 * out afresh from the values.
 */
#include "controls/CDibRangeControl.h"

#include <QCursor>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/CMemDC.h"
#include "controls/CorvelSpanSkins.h"

namespace {

constexpr int kGrab = 3;     // pixels either side of an edge that grab it
constexpr int kTipChars = 79;

bool Alt(Qt::KeyboardModifiers m) { return (m & Qt::AltModifier) != 0; }

// Keeps the colour of c and ANDs its alpha with mask, so an opaque c takes the mask as its alpha:
// 0xFF204060 with 0x18 gives 0x18204060.
QColor WithAlphaMask(QRgb c, uint32_t mask) { return QColor::fromRgba((c & 0x00FFFFFFu) | (c & (mask << 24))); }

// The rectangle of the axis stretch [a, b] (both pixels in) across the band.
QRect AxisRect(bool vertical, const QRect& client, const QRect& across, int a, int b) {
  // Callers may pass the ends in either order. On a vertical axis position 0 is the bottom pixel
  // row, so with a client height of 100 the stretch 10 to 19 becomes rows 80 to 89.
  if (a > b) std::swap(a, b);
  if (vertical) return QRect(across.left(), client.height() - 1 - b, across.width(), b - a + 1);
  return QRect(a, across.top(), b - a + 1, across.height());
}

}  // namespace

// --- range control -------------------------------------------------------------------------

CDibRangeControl::CDibRangeControl(int bitmapId, int, uint32_t lineColour, int, int, int, int axisLow, int axisHigh,
                                   QWidget* parent)
    : CDibSpanControl((CorvelEnsureSpanSkins(), bitmapId), 4, kHideTimer, parent),
      line_(lineColour),
      axisLow_(axisLow),
      axisHigh_(axisHigh) {
  // Only index 0 gets limits here, and the code below reads index 0 as the range for all four
  // values.
  SetLimits(0, ControlValue::Int(0), ControlValue::Int(127));
  // The band's colour across its thickness, one entry per pixel row (column when vertical).
  const QImage strip = CorvelSkinBitmap(kSkinRangeColourStrip);
  if (!strip.isNull()) {
    const int n = Vertical() ? strip.width() : strip.height();
    // The alpha is forced to opaque because the fades later mask it down. If the bitmap is null,
    // strip_ stays empty and painting falls back to the single colour fill_.
    for (int i = 0; i < n; ++i) strip_.push_back(0xFF000000u | (strip.pixel(Vertical() ? i : 0, Vertical() ? 0 : i) & 0xFFFFFFu));
  }
}

// With slots each value owns a stretch of pixels, so the span counts one more value and the full
// length is shared out; without slots the values are points and the last one lands on the last
// pixel. For an axis of 0 to 127 on 256 pixels, value 60 starts at pixel 120 with slots, and value
// 127 lies at 255 without. The 64-bit product keeps large values from overflowing.
int CDibRangeControl::PositionOf(int v) const {
  const int64_t span = static_cast<int64_t>(axisHigh_) - axisLow_ + (HasSlots() ? 1 : 0);
  if (span == 0) return 0;
  const int64_t length = HasSlots() ? AxisLength() : AxisLength() - 1;
  return static_cast<int>((static_cast<int64_t>(v) - axisLow_) * length / span);
}

// The reverse of PositionOf, not limited to the shown axis: a pixel before 0 or past the end gives
// a value outside it, and the caller has to clamp.
int CDibRangeControl::ValueAt(int p) const {
  const int64_t span = static_cast<int64_t>(axisHigh_) - axisLow_ + (HasSlots() ? 1 : 0);
  const int64_t length = HasSlots() ? AxisLength() : AxisLength() - 1;
  if (length <= 0) return axisLow_;
  if (!HasSlots()) return static_cast<int>(axisLow_ + static_cast<int64_t>(p) * span / length);
  // The key whose slot holds the pixel: the last one that starts at or before it.
  const int64_t n = span * (static_cast<int64_t>(p) + 1) - 1;
  // Rounds down for negative n too, where plain integer division would round toward zero and give
  // the first key for a pixel just before the axis. With 128 keys on 256 pixels, pixel 121 gives n
  // = 128 * 122 - 1 = 15615 and so key 60, whose slot is pixels 120 and 121.
  return static_cast<int>(axisLow_ + (n >= 0 ? n / length : -((-n + length - 1) / length)));
}

// The high side of a key window lies at the far side of its key's slot, so the
// band covers every key it plays and no other.
int CDibRangeControl::SlotEnd(int v) const { return HasSlots() ? PositionOf(v + 1) - 1 : PositionOf(v); }

// The cached edge pixels depend on the axis length, so a new layout has to work them out again.
void CDibRangeControl::OnLayout() { ComputeEdges(); }

void CDibRangeControl::ComputeEdges() {
  // Without all four values there is nothing to place, so the previous edges stay as they are.
  for (int i = 0; i < 4; ++i)
    if (!Value(i).HasKind()) return;
  const std::array<int, 4> old = edges_;
  // Entries 1 and 3 hold where the fades end inside the window, not the fade lengths: low 40 with
  // a fade of 10 puts edge 1 at the position of 50.
  edges_[1] = PositionOf(V(kLow) + V(kLowFade));
  edges_[3] = SlotEnd(V(kHigh) - V(kHighFade));
  edges_[0] = PositionOf(V(kLow));
  edges_[2] = SlotEnd(V(kHigh));
  // Edges 0 and 1 belong to the low side, 2 and 3 to the high side. Only a side that moved is
  // repainted, over the stretch that covers its old and new place, with 5 pixels to spare for the
  // lines and the fade that reach past the edge.
  for (int pair = 0; pair < 4; pair += 2) {
    if (old[pair] == edges_[pair] && old[pair + 1] == edges_[pair + 1]) continue;
    const int lo = std::min({old[pair], old[pair + 1], edges_[pair], edges_[pair + 1]}) - 5;
    const int hi = std::max({old[pair], old[pair + 1], edges_[pair], edges_[pair + 1]}) + 5;
    update(AxisRect(Vertical(), rect(), rect(), lo, hi));
  }
}

// Returns the first edge in index order that is close enough, not the nearest one. An end edge
// therefore wins over its own fade edge when both lie on the same pixel. The distance must be
// below kGrab, so an edge at pixel 100 answers from 98 to 102.
int CDibRangeControl::HitTest(int p) const {
  for (int i = 0; i < 4; ++i)
    if (std::abs(edges_[static_cast<size_t>(i)] - p) < kGrab) return i;
  // The ends of the window still reach an edge that lies beyond the shown span.
  const int v = ValueAt(p);
  const int m = Minimum(0).AsInt(), M = Maximum(0).AsInt();
  // Applies only when the axis starts inside the range, so that the low end can lie out of sight.
  // The border pixels then stand for the hidden edge, and of two hidden edges the fade edge is
  // taken, since it is nearer to the shown part. The next branch does the same for the high end.
  if (axisLow_ != m && p < kGrab) {
    if (V(kLow) < v) return V(kLowFade) != 0 && V(kLow) + V(kLowFade) < v ? 1 : 0;
  } else if (axisHigh_ != M && p > AxisLength() - kGrab) {
    if (v < V(kHigh)) return V(kHighFade) != 0 && v < V(kHigh) - V(kHighFade) ? 3 : 2;
  }
  return -1;
}

void CDibRangeControl::SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) {
  if (index < 0 || index > 3) return;
  // Only user input is clamped; a value set by the program is stored as given, and the pushing
  // rules further down are skipped for it as well.
  const ControlValue v = byUser ? Clamp(value, Minimum(0), Maximum(0)) : value;
  // An unchanged value sends no notification, but the edit is still refreshed, since typed text
  // may have been clamped back to the current value.
  if (Value(index).HasKind() && Value(index) == v) {
    RefreshEdit(index);
    return;
  }
  // The new state is built in a copy, so the number of changes is known and the gesture can begin
  // before any value is stored.
  std::array<ControlValue, 4> next;
  for (int i = 0; i < 4; ++i) next[static_cast<size_t>(i)] = Transform(i, Value(i), true);
  next[static_cast<size_t>(index)] = v;
  if (byUser) {
    const int m = Minimum(0).AsInt(), M = Maximum(0).AsInt();
    auto at = [&](int i) { return next[static_cast<size_t>(i)].AsInt(); };
    auto put = [&](int i, int x) { next[static_cast<size_t>(i)] = ControlValue::Int(x); };
    // The low side keeps its place and pushes the high side up. In a range of 0 to 127 with low
    // 40, fade 10, high 60 and high fade 5, setting low to 55 moves high to 65 and cuts the high
    // fade to 0. The order matters: each line relies on the values the line before has corrected.
    if (index <= kLowFade) {
      if (at(kLow) + at(kLowFade) > M) put(kLowFade, M - at(kLow));
      if (at(kHigh) < at(kLow) + at(kLowFade)) put(kHigh, at(kLow) + at(kLowFade));
      if (at(kHigh) - at(kHighFade) < at(kLow) + at(kLowFade)) put(kHighFade, at(kHigh) - (at(kLow) + at(kLowFade)));
    } else {
      // The mirror case: the high side pushes the low side down. From the same start, setting high
      // to 30 leaves its fade at 5, moves low to 25 and cuts the low fade to 0.
      if (at(kHigh) - at(kHighFade) < m) put(kHighFade, at(kHigh) - m);
      if (at(kHigh) - at(kHighFade) < at(kLow)) put(kLow, at(kHigh) - at(kHighFade));
      if (at(kHigh) - at(kHighFade) < at(kLow) + at(kLowFade)) put(kLowFade, at(kHigh) - at(kHighFade) - at(kLow));
    }
  }
  int changed = 0, which = kAnyValueIndex;
  for (int i = 0; i < 4; ++i)
    if (next[static_cast<size_t>(i)] != Value(i)) ++changed, which = i;
  // A single change is reported under its own index; when others were pushed along, one
  // notification stands for all of them.
  const auto notifyAt = static_cast<uint16_t>(changed == 1 ? which : kAnyValueIndex);
  if (byUser && asGesture) Notify(kNotifyGestureBegin, notifyAt);
  for (int i = 0; i < 4; ++i) StoreValue(i, next[static_cast<size_t>(i)]);
  ComputeEdges();
  update();
  if (byUser) Notify(kNotifyValueChanged, notifyAt);
  if (byUser && asGesture) Notify(kNotifyGestureEnd, notifyAt);
  if (changed > 1)
    RefreshEdits();
  else
    RefreshEdit(index);
}

void CDibRangeControl::ResetToDefault() {
  const ControlValue m = Minimum(0), M = Maximum(0);
  // Already at the defaults, so no empty gesture is sent.
  if (V(kLow) == m.AsInt() && V(kLowFade) == m.AsInt() && V(kHighFade) == m.AsInt() && V(kHigh) == M.AsInt()) return;
  Notify(kNotifyGestureBegin, kAnyValueIndex);
  StoreValue(kLow, ControlValue::Int(m.AsInt()));
  StoreValue(kLowFade, ControlValue::Int(m.AsInt()));
  StoreValue(kHighFade, ControlValue::Int(m.AsInt()));
  StoreValue(kHigh, ControlValue::Int(M.AsInt()));
  ComputeEdges();
  update();
  Notify(kNotifyValueChanged, kAnyValueIndex);
  Notify(kNotifyGestureEnd, kAnyValueIndex);
  RefreshEdits();
}

void CDibRangeControl::GetText(QString& out) { JoinEnds(kLow, kHigh, out); }

// While a fade edge is dragged the tip shows where that edge stands, not the stored fade length:
// high 100 with a fade of 20 reads as 80. With no edge in hand, as in a band drag, it shows both
// ends.
QString CDibRangeControl::NeedTipText() {
  QString text;
  switch (dragMode_) {
    case kLow: FormatValue(kLow, ControlValue::Int(V(kLow)), text); break;
    case kHigh: FormatValue(kHigh, ControlValue::Int(V(kHigh)), text); break;
    case kLowFade: FormatValue(kLow, ControlValue::Int(V(kLow) + V(kLowFade)), text); break;
    case kHighFade: FormatValue(kHigh, ControlValue::Int(V(kHigh) - V(kHighFade)), text); break;
    default: GetText(text); break;
  }
  return text.left(kTipChars);
}

void CDibRangeControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    CDibSpanControl::mousePressEvent(e);
    return;
  }
  e->accept();
  // A further left press during a drag must not replace the edge or the band anchor in use.
  if (captured_) return;
  const int p = AxisPosition(e->position().toPoint());
  dragMode_ = HitTest(p);
  if (dragMode_ < 0) {
    // Alt resets only away from the edges; on an edge the modifier is passed on to EdgeDrag.
    if (Alt(e->modifiers())) {
      ResetToDefault();
      return;
    }
    // A press outside the window starts nothing. Inside it, the pressed pixel and the edges of
    // that moment become the fixed reference for the whole band drag, while dragMode_ stays -1.
    if (!(p > edges_[0] && p < edges_[2])) return;
    bandAnchor_ = p;
    bandStart_ = edges_;
  }
  BeginDrag();
  // The press itself counts as the first step, so an edge goes to the pointer's value at once
  // without waiting for a move.
  DragStep(p, e->modifiers());
}

void CDibRangeControl::mouseMoveEvent(QMouseEvent* e) {
  const int p = AxisPosition(e->position().toPoint());
  if (captured_)
    DragStep(p, e->modifiers());
  else
    SetEdgeCursor(HitTest(p) >= 0);
}

void CDibRangeControl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return;
  // Both marks are cleared because DragStep and NeedTipText choose what to do by them.
  dragMode_ = -1;
  bandAnchor_ = -1;
  EndDrag();
}

void CDibRangeControl::DragStep(int p, Qt::KeyboardModifiers mods) {
  if (bandAnchor_ >= 0)
    BandDrag(p);
  else if (dragMode_ >= 0)
    EdgeDrag(ValueAt(p), mods);
}

// Each step starts from the values as they stand now, not from those at the press. What the
// dragged edge has pushed aside therefore stays there when the pointer goes back.
void CDibRangeControl::EdgeDrag(int a, Qt::KeyboardModifiers mods) {
  const int m = Minimum(0).AsInt(), M = Maximum(0).AsInt();
  const int b = std::clamp(a, std::min(m, M), M);
  const std::array<int, 4> before{V(0), V(1), V(2), V(3)};
  // Alt pulls a fade edge out of its end edge when the two lie together.
  const int endEdge = dragMode_ & ~1;
  if (fadeSplit_ != 0 && Alt(mods) && edges_[static_cast<size_t>(dragMode_)] == edges_[static_cast<size_t>(endEdge)])
    dragMode_ = endEdge + 1;
  int low = before[0], lowFade = before[1], high = before[2], highFade = before[3];
  switch (dragMode_) {
    // The low fade keeps its length and travels with the low end, shortened only where it would
    // pass the maximum. The high end is pushed up next, and the high fade gets what room is left.
    case kLow:
      low = b;
      lowFade = std::min(lowFade, M - low);
      high = std::max(high, low + lowFade);
      highFade = std::min(highFade, high - lowFade - low);
      break;
    // Here b is the position of the inner edge, so the length follows from it. With low 40,
    // dragging to 55 gives a fade of 15, and dragging to 30 takes low down to 30 with a fade of 0.
    case kLowFade:
      low = std::min(low, b);
      lowFade = b - low;
      high = std::max(high, b);
      highFade = std::min(highFade, high - b);
      break;
    // The high fade travels with the high end and shrinks near the minimum. The low end then
    // yields to the inner edge of that fade, and the low fade comes last.
    case kHigh:
      high = b;
      highFade = std::min(highFade, high - m);
      low = std::min(low, high - highFade);
      lowFade = std::min(lowFade, high - highFade - low);
      break;
    // Dragging the inner edge above the high end lifts high with it and leaves a fade of 0;
    // dragging it below the low end pulls low down.
    case kHighFade:
      high = std::max(high, b);
      highFade = high - b;
      low = std::min(low, b);
      lowFade = std::min(lowFade, b - low);
      break;
    default: return;
  }
  const std::array<int, 4> after{low, lowFade, high, highFade};
  int changed = 0, which = 0;
  for (int i = 0; i < 4; ++i)
    if (after[static_cast<size_t>(i)] != before[static_cast<size_t>(i)]) ++changed, which = i;
  // Several pixels can stand for one value, so a move within them stores and sends nothing.
  if (changed == 0) return;
  for (int i = 0; i < 4; ++i) StoreValue(i, ControlValue::Int(after[static_cast<size_t>(i)]));
  ComputeEdges();
  Notify(kNotifyValueChanged, kAnyValueIndex);
  UpdateTip();
  if (changed > 1)
    RefreshEdits();
  else
    RefreshEdit(which);
}

// Shifts all edges by the pointer's distance from the anchor, measured from the edges at the
// press. Each edge stops at the border by itself, so the band narrows there: edges 20, 30, 80, 70
// moved by 30 on 100 pixels become 50, 60, 99, 99. Because the start is kept, the full width
// returns when the pointer comes back.
void CDibRangeControl::BandDrag(int p) {
  // The band stops at the last pixel, which still belongs to the last shown value.
  for (size_t i = 0; i < 4; ++i) edges_[i] = std::clamp(p + bandStart_[i] - bandAnchor_, 0, AxisLength() - 1);
  const int low = ValueAt(edges_[0]), high = ValueAt(edges_[2]);
  StoreValue(kLow, ControlValue::Int(low));
  StoreValue(kHigh, ControlValue::Int(high));
  // Fades are stored as lengths, so the inner edges are turned into values first and then measured
  // from their ends.
  StoreValue(kLowFade, ControlValue::Int(ValueAt(edges_[1]) - low));
  StoreValue(kHighFade, ControlValue::Int(high - ValueAt(edges_[3])));
  Notify(kNotifyValueChanged, kAnyValueIndex);
  UpdateTip();
  RefreshEdits();
  // ComputeEdges is not called here, as edges_ already holds the dragged pixels, so the repaint
  // must be asked for directly.
  update();
}

void CDibRangeControl::paintEvent(QPaintEvent*) {
  QPainter target(this);
  if (Image() && Image()->Region()) target.setClipRegion(*Image()->Region());
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  if (Image()) Image()->Draw(p, rect(), QRect(QPoint(0, 0), rect().size()), false);
  bool kinds = true;
  for (int i = 0; i < 4; ++i) kinds = kinds && Value(i).HasKind();
  // Mixed values or a missing one leave just the background, without a band or edge lines.
  if (!IsMixed() && kinds) {
    // On a scale of points a single value is drawn up to the next one.
    const int high = !HasSlots() && V(kHigh) == V(kLow) ? V(kHigh) + 1 : V(kHigh);
    const int p0 = PositionOf(V(kLow)), p1 = PositionOf(V(kLow) + V(kLowFade));
    const int p2 = SlotEnd(high - V(kHighFade)), p3 = SlotEnd(high);
    const QRect inset = rect().adjusted(inset_, inset_, -inset_, -inset_);
    const int thickness = Vertical() ? inset.width() : inset.height();
    // With strip colours the band is painted one pixel line at a time across its thickness;
    // without them a single pass fills all of it.
    const int rows = strip_.empty() ? 1 : thickness;
    for (int i = 0; i < rows; ++i) {
      // A band thicker than the strip repeats the strip's last colour.
      const QRgb c = strip_.empty() ? fill_ : strip_[static_cast<size_t>(std::min<int>(i, static_cast<int>(strip_.size()) - 1))];
      QRect across = inset;
      if (!strip_.empty()) across = Vertical() ? QRect(inset.left() + i, inset.top(), 1, inset.height())
                                               : QRect(inset.left(), inset.top() + i, inset.width(), 1);
      const QRect lowFade = AxisRect(Vertical(), rect(), across, p0, p1);
      const QRect body = AxisRect(Vertical(), rect(), across, p1, p2);
      const QRect highFade = AxisRect(Vertical(), rect(), across, p2, p3);
      // Faint at the outer end of each fade, nearly solid at its inner edge.
      auto fade = [&](const QRect& r, int from, int to, uint32_t fromMask, uint32_t toMask) {
        const QRect g = r.adjusted(-1, -1, 1, 1);
        QLinearGradient grad;
        // The vertical axis grows upward while y grows downward, so the gradient's ends are
        // flipped the same way as in AxisRect.
        if (Vertical())
          grad = QLinearGradient(0, rect().height() - 1 - from, 0, rect().height() - 1 - to);
        else
          grad = QLinearGradient(from, g.top(), to, g.top());
        grad.setColorAt(0, WithAlphaMask(c, fromMask));
        grad.setColorAt(1, WithAlphaMask(c, toMask));
        p.fillRect(r, grad);
      };
      fade(lowFade, p0, p1, 0x18, 0xE0);
      p.fillRect(body, QColor::fromRgba(c));
      fade(highFade, p2, p3, 0xE0, 0x18);
    }
    // The lines come after the fills, which would otherwise cover them.
    for (int edge : {p0, p1, p2, p3}) p.fillRect(AxisRect(Vertical(), rect(), inset, edge, edge), QColor::fromRgba(line_));
  }
  paintDisabledVeil(p);
}

// --- simple range control ------------------------------------------------------------------

CDibSimpleRangeControl::CDibSimpleRangeControl(int, int, int, QWidget* parent)
    : CDibSpanControl((CorvelEnsureSpanSkins(), kSkinZoneVelocityRange), 2, kHideTimer, parent) {
  for (int i = 0; i < 2; ++i) SetLimits(i, ControlValue::Int(0), ControlValue::Int(10000));
  // The image is borrowed from the shared cache under this id and 0, and the destructor gives it
  // back under the same pair, only if one was obtained.
  strip_ = CDibCache::Acquire(kSkinRangeColourStrip, 0);
}

CDibSimpleRangeControl::~CDibSimpleRangeControl() {
  if (strip_) CDibCache::Release(kSkinRangeColourStrip, 0);
}

// Puts the minimum on pixel 0 and the maximum on the last pixel: for 0 to 10000 on 201 pixels,
// 5000 lies at pixel 100.
int CDibSimpleRangeControl::PositionOf(int v) const {
  const int m = Minimum(0).AsInt(), M = Maximum(0).AsInt();
  return DibMulDiv(v - m, AxisLength() - 1, M - m);
}

// A pixel can cover many values. With 0 to 10000 on 201 pixels a drag moves in steps of 50, while
// SetValue can store the values in between.
int CDibSimpleRangeControl::ValueAt(int p) const {
  const int m = Minimum(0).AsInt(), M = Maximum(0).AsInt();
  return m + DibMulDiv(p, M - m, AxisLength() - 1);
}

void CDibSimpleRangeControl::OnLayout() { ComputeEdges(); }

void CDibSimpleRangeControl::ComputeEdges() {
  if (!Value(0).HasKind() || !Value(1).HasKind()) return;
  edges_[0] = PositionOf(V(0));
  edges_[1] = PositionOf(V(1));
  update();
}

// When both ends share a pixel the low one is taken. Dragging it down opens the range, and
// dragging it up carries the high end along.
int CDibSimpleRangeControl::EdgeNear(int p) const {
  for (int i = 0; i < 2; ++i)
    if (std::abs(edges_[static_cast<size_t>(i)] - p) < kGrab) return i;
  return -1;
}

void CDibSimpleRangeControl::SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) {
  if (index < 0 || index > 1) return;
  const ControlValue v = byUser ? Clamp(value, Minimum(index), Maximum(index)) : value;
  if (Value(index).HasKind() && Value(index) == v) {
    RefreshEdit(index);
    return;
  }
  std::array<ControlValue, 2> next{Transform(0, Value(0), true), Transform(1, Value(1), true)};
  next[static_cast<size_t>(index)] = v;
  // If the ends cross, the one being set wins and the other joins it: with 3000 and 5000, setting
  // the low end to 7000 makes both 7000. Values set by the program are not reordered.
  if (byUser && next[1].AsInt() < next[0].AsInt()) {
    if (index == 0)
      next[1] = ControlValue::Int(next[0].AsInt());
    else
      next[0] = ControlValue::Int(next[1].AsInt());
  }
  int changed = 0, which = kAnyValueIndex;
  for (int i = 0; i < 2; ++i)
    if (next[static_cast<size_t>(i)] != Value(i)) ++changed, which = i;
  const auto notifyAt = static_cast<uint16_t>(changed == 1 ? which : kAnyValueIndex);
  if (byUser && asGesture) Notify(kNotifyGestureBegin, notifyAt);
  StoreValue(0, next[0]);
  StoreValue(1, next[1]);
  ComputeEdges();
  if (byUser) Notify(kNotifyValueChanged, notifyAt);
  if (byUser && asGesture) Notify(kNotifyGestureEnd, notifyAt);
  RefreshEdit(index);
  // The other end's edit needs a refresh only when that end was pushed along.
  if (changed > 1) RefreshEdit(1 - index);
}

void CDibSimpleRangeControl::ResetToDefault() {
  const int m = Minimum(0).AsInt(), M = Maximum(1).AsInt();
  if (V(0) == m && V(1) == M) return;
  Notify(kNotifyGestureBegin, kAnyValueIndex);
  StoreValue(0, ControlValue::Int(m));
  StoreValue(1, ControlValue::Int(M));
  ComputeEdges();
  Notify(kNotifyValueChanged, kAnyValueIndex);
  Notify(kNotifyGestureEnd, kAnyValueIndex);
  RefreshEdits();
}

void CDibSimpleRangeControl::GetText(QString& out) { JoinEnds(0, 1, out); }

QString CDibSimpleRangeControl::NeedTipText() {
  QString text;
  if (dragMode_ >= 0)
    FormatValue(dragMode_, Value(dragMode_), text);
  else
    GetText(text);
  return text.left(kTipChars);
}

void CDibSimpleRangeControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    CDibSpanControl::mousePressEvent(e);
    return;
  }
  e->accept();
  if (captured_) return;
  // Alt is tested before the edges here, so it resets the range wherever the press lands, on an
  // edge as well.
  if (Alt(e->modifiers())) {
    ResetToDefault();
    return;
  }
  const int p = AxisPosition(e->position().toPoint());
  dragMode_ = EdgeNear(p);
  if (dragMode_ < 0) {
    if (!(p > edges_[0] && p < edges_[1])) return;
    bandAnchor_ = p;
    bandStart_ = edges_;
  }
  BeginDrag();
  DragStep(p);
}

void CDibSimpleRangeControl::mouseMoveEvent(QMouseEvent* e) {
  const int p = AxisPosition(e->position().toPoint());
  if (captured_) {
    DragStep(p);
    return;
  }
  SetEdgeCursor(EdgeNear(p) >= 0);
}

void CDibSimpleRangeControl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return;
  dragMode_ = -1;
  bandAnchor_ = -1;
  EndDrag();
}

void CDibSimpleRangeControl::DragStep(int p) {
  // The anchor decides first: a band drag moves both ends by the pointer's distance from the press
  // and leaves dragMode_ at -1.
  if (bandAnchor_ >= 0) {
    for (size_t i = 0; i < 2; ++i) {
      edges_[i] = std::clamp(p + bandStart_[i] - bandAnchor_, 0, AxisLength());
      StoreValue(static_cast<int>(i), ControlValue::Int(ValueAt(edges_[i])));
    }
    Notify(kNotifyValueChanged, kAnyValueIndex);
    UpdateTip();
    RefreshEdits();
    update();
    return;
  }
  if (dragMode_ < 0) return;
  const int m = Minimum(0).AsInt(), M = Maximum(0).AsInt();
  const int b = std::clamp(ValueAt(p), std::min(m, M), M);
  int low = V(0), high = V(1);
  const int oldLow = low, oldHigh = high;
  // The dragged end takes the pointer's value and pushes the other along, so low never ends up
  // above high.
  if (dragMode_ == 0) {
    low = b;
    high = std::max(high, low);
  } else {
    high = b;
    low = std::min(low, high);
  }
  if (low == oldLow && high == oldHigh) return;
  StoreValue(0, ControlValue::Int(low));
  StoreValue(1, ControlValue::Int(high));
  ComputeEdges();
  Notify(kNotifyValueChanged, kAnyValueIndex);
  UpdateTip();
  if (low != oldLow) RefreshEdit(0);
  if (high != oldHigh) RefreshEdit(1);
}

void CDibSimpleRangeControl::paintEvent(QPaintEvent*) {
  QPainter target(this);
  if (Image() && Image()->Region()) target.setClipRegion(*Image()->Region());
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  if (Image()) Image()->Draw(p, rect(), QRect(QPoint(0, 0), rect().size()), false);
  // The band is drawn for a horizontal control only, and only when both values are present and not
  // mixed; otherwise just the background shows.
  if (!IsMixed() && !Vertical() && strip_ && Value(0).HasKind() && Value(1).HasKind()) {
    const int high = V(1) == V(0) ? V(1) + 1 : V(1);
    const int x0 = PositionOf(V(0)), x1 = PositionOf(high);
    const QRect inset = rect().adjusted(inset_, inset_, -inset_, -inset_);
    const QRect band(inset.left() + x0, inset.top(), x1 + 1 - (inset.left() + x0), inset.height());
    if (band.width() > 0) strip_->Draw(p, band, QRect(QPoint(0, 0), strip_->Size()), true);
  }
  paintDisabledVeil(p);
}

// Selection, cursors, snapping and the mouse of the display.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "views/sampleeditor/CWaveformDisplay.h"

namespace {
// Pixels either side of a selection end that still count as being on it.
constexpr int kEdgeTolerance = 4;
// With the cap below, a drag held far outside scrolls at most 50 pixels about 28 times a second,
// roughly 1400 pixels per second.
constexpr int kAutoScrollPeriodMs = 35;
constexpr int kAutoScrollMaxPixels = 50;

// Zero counts as not positive, so a step from 0 to 5 is a crossing and a step from 0 to -5 is not.
template <class T>
bool Positive(T v) {
  return v > 0;
}
}  // namespace

// --- searches

int CWaveformDisplay::FindAdjacentMarker(int type, int frame, bool forward, bool skipHidden) const {
  if (!markers_) return -1;
  MarkerSearchKey key;
  key.marker.type = type;
  key.marker.frame = frame;
  key.forward = forward;
  key.skipHidden = skipHidden;
  return markers_->FindAdjacent(key);
}

const WaveformMarker* CWaveformDisplay::FindPartnerLoopMarker(const WaveformMarker& marker) const {
  return markers_ ? markers_->FindPartnerLoop(marker) : nullptr;
}

// Float samples are compared with the threshold as it is; 16-bit samples need it in sample units.
// A threshold of 0.01 becomes 327.67, cut to 327.
double CWaveformDisplay::ThresholdInFrameUnits() const {
  return is16Bit_ ? std::trunc(static_cast<double>(zeroThreshold_) * 32767.0) : zeroThreshold_;
}

template <class T>
int CWaveformDisplay::ZeroCrossingOf(const T* s, int frame, bool forward, double threshold) const {
  const int n = FrameCount();
  const int step = forward ? 1 : -1;
  int i = std::clamp(frame + step, 0, n - 1);
  // The bounds keep s[i + step] inside the data and leave out the outermost sample in the
  // direction of travel: the last pair compared is n-3 and n-2 going forward, 2 and 1 going
  // backward.
  while (forward ? i < n - 2 : i > 1) {
    const T cur = s[i], next = s[i + step];
    if (Positive(cur) != Positive(next)) {
      const double a = std::fabs(static_cast<double>(cur)), b = std::fabs(static_cast<double>(next));
      const int pick = b < a ? i + step : i;
      // A crossing whose quieter sample is still above the threshold is passed over and the scan
      // goes on. With a threshold of 0.1, the pair 0.3 and -0.05 gives the second sample, while
      // 0.3 and -0.2 is skipped.
      if (std::min(a, b) <= threshold) return pick;
    }
    i += step;
  }
  return -1;
}

int CWaveformDisplay::FindZeroCrossing(int frame, int channel, bool forward) const {
  if (!HasData() || channel < 0 || channel >= ChannelCount()) return -1;
  const void* data = ChannelData(channel);
  if (is16Bit_) return ZeroCrossingOf(static_cast<const int16_t*>(data), frame, forward, ThresholdInFrameUnits());
  return ZeroCrossingOf(static_cast<const float*>(data), frame, forward, ThresholdInFrameUnits());
}

// The crossing nearest to the frame on one side: the pair's smaller member
// that is small enough.
template <class T>
int CWaveformDisplay::SnapCrossingOf(const T* s, int frame, bool after, double threshold) const {
  const int n = FrameCount();
  if (after) {
    for (int i = std::clamp(frame, 0, n - 1); i < n - 2; ++i) {
      if (Positive(s[i]) == Positive(s[i + 1])) continue;
      const double a = std::fabs(static_cast<double>(s[i])), b = std::fabs(static_cast<double>(s[i + 1]));
      if (std::min(a, b) <= threshold) return b < a ? i + 1 : i;
    }
  } else {
    for (int i = std::clamp(frame, 0, n - 1); i >= 2; --i) {
      if (Positive(s[i - 1]) == Positive(s[i])) continue;
      const double a = std::fabs(static_cast<double>(s[i - 1])), b = std::fabs(static_cast<double>(s[i]));
      if (std::min(a, b) <= threshold) return a < b ? i - 1 : i;
    }
  }
  return -1;
}

// Needs the markers in ascending frame order, since the first hit in the scan direction is taken
// as the nearest. If no usable marker lies on that side, the last frame or frame 0 is returned and
// out stays untouched, so there is an answer on both sides even without a marker.
int CWaveformDisplay::FindMarkerSnapPoint(const std::vector<WaveformMarker>& sorted, int f, bool forward,
                                          WaveformMarker* out) const {
  const WaveformMarkerVisibility* shown = MarkerVisibility();
  auto usable = [&](const WaveformMarker& m) { return !m.hidden && shown && shown->IsMarkerTypeShown(m.type); };
  if (forward) {
    for (const WaveformMarker& m : sorted)
      if (usable(m) && m.frame >= f) {
        if (out) *out = m;
        return m.frame;
      }
    return FrameCount() - 1;
  }
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
    if (usable(*it) && it->frame <= f) {
      if (out) *out = *it;
      return it->frame;
    }
  return 0;
}

// Snaps one end of the request and returns -1 if nothing fits. Slots 0 and 1 of c hold the
// candidates after and before the frame for the first channel, 2 and 3 those for the second, so
// the array has room for two channels at most.
int CWaveformDisplay::SnapFrame(int mode, const WaveformSelection& request, bool snapStart,
                                WaveformMarker* marker) const {
  const int f = snapStart ? request.start : request.end;
  int c[4] = {-1, -1, -1, -1};
  WaveformMarker found[4];
  if (mode == kSnapZeroCrossing && HasData()) {
    const double t = ThresholdInFrameUnits();
    for (int ch = 0; ch < ChannelCount(); ++ch) {
      const void* data = ChannelData(ch);
      if (is16Bit_) {
        c[2 * ch] = SnapCrossingOf(static_cast<const int16_t*>(data), f, true, t);
        c[2 * ch + 1] = SnapCrossingOf(static_cast<const int16_t*>(data), f, false, t);
      } else {
        c[2 * ch] = SnapCrossingOf(static_cast<const float*>(data), f, true, t);
        c[2 * ch + 1] = SnapCrossingOf(static_cast<const float*>(data), f, false, t);
      }
    }
  } else if (mode == kSnapMarkers && markers_) {
    // Sorting a copy leaves the marker list in its own order. The sort is stable, so among markers
    // on the same frame the forward search finds the first listed and the backward search the last
    // listed.
    std::vector<WaveformMarker> sorted(markers_->begin(), markers_->end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WaveformMarker& a, const WaveformMarker& b) { return a.frame < b.frame; });
    c[0] = FindMarkerSnapPoint(sorted, f, true, &found[0]);
    c[1] = FindMarkerSnapPoint(sorted, f, false, &found[1]);
    // Markers belong to no channel, so both pairs get the same candidates and the choice of base
    // below makes no difference to them.
    c[2] = c[0];
    c[3] = c[1];
    found[2] = found[0];
    found[3] = found[1];
  }
  // The second channel decides only when channels can be selected separately and the left one is
  // not in the request. A selection of both channels therefore snaps to the left channel's
  // crossings.
  const int base = channelSelective_ && ChannelCount() == 2 && !request.left ? 2 : 0;
  int best = -1;
  for (int i = base; i < base + 2; ++i) {
    if (c[i] == -1) continue;
    // A start must land before the requested end and an end after the requested start. With both
    // at 100 and crossings at 90 and 120, the start can only take 90 and the end only 120.
    if (snapStart ? c[i] >= request.end : c[i] <= request.start) continue;
    // The nearer candidate wins: for frame 100, 95 beats 110. At equal distance the one after the
    // frame is kept, as it is looked at first.
    if (best == -1 || std::abs(f - c[i]) < std::abs(f - c[best])) best = i;
  }
  if (best == -1) return -1;
  if (marker) *marker = found[best];
  return c[best];
}

// Callers test this before snapping to markers. With nothing shown, FindMarkerSnapPoint would
// still offer frame 0 and the last frame, and the ends of a selection would be pulled out to them.
bool CWaveformDisplay::HasShownMarkers() const {
  const WaveformMarkerVisibility* shown = MarkerVisibility();
  if (!markers_ || !shown) return false;
  return std::any_of(markers_->begin(), markers_->end(),
                     [&](const WaveformMarker& m) { return !m.hidden && shown->IsMarkerTypeShown(m.type); });
}

// --- owner operations

void CWaveformDisplay::SetSelection(int start, int end, bool left, bool right) {
  if (snapMode_ == kSnapZeroCrossing || (snapMode_ == kSnapMarkers && HasShownMarkers())) {
    const WaveformSelection request{start, end, -1, left, right};
    // Both ends are snapped from the same unsnapped request, so the result for one does not shift
    // the limits for the other.
    WaveformMarker a, b;
    int s = SnapFrame(snapMode_, request, true, &a);
    int e = SnapFrame(snapMode_, request, false, &b);
    if (s != -1 && e != -1 && e < s) std::swap(s, e);
    // A start equal to the drag anchor is the fixed end of a running drag and stays put; snapping
    // it again on each mouse move could make it wander.
    if (s != -1 && start != dragAnchor_) start = s;
    if (e != -1) {
      // Onto a beat, loop start or onset the selection ends just before it;
      // a loop end is a loop's last frame and is kept.
      if (snapMode_ == kSnapMarkers && (b.type == kMarkerBarBeat || b.type == kMarkerBeat ||
                                        b.type == kMarkerLoopStart || b.type == kMarkerNoteOnset))
        e -= 1;
      end = e;
    }
  }
  selectionStart_ = start;
  selectionEnd_ = end;
  editCursor_ = -1;
  leftSelected_ = left;
  rightSelected_ = right;
}

// Takes the range as given, without snapping, and selects both channels. Extending spans any gap:
// 100..200 extended by 400..500 becomes 100..500.
void CWaveformDisplay::SelectRange(int start, int end, bool extend) {
  Notify(kWaveSelectionBegin, true);
  if (extend && HasSelection()) {
    start = std::min(selectionStart_, start);
    end = std::max(selectionEnd_, end);
  }
  selectionStart_ = start;
  selectionEnd_ = end;
  leftSelected_ = rightSelected_ = true;
  Invalidate();
  Notify(kWaveSelectionChanged, true);
  Notify(kWaveSelectionEnd, true);
}

void CWaveformDisplay::ClearSelection(bool notify) {
  if (notify) Notify(kWaveSelectionBegin, true);
  selectionStart_ = selectionEnd_ = -1;
  InvalidateFrameColumn(editCursor_);
  editCursor_ = -1;
  Invalidate();
  if (notify) {
    Notify(kWaveSelectionChanged, true);
    Notify(kWaveSelectionEnd, true);
  }
}

// Puts back a stored state word for word, edit cursor and channels included. Going through
// SetSelection instead would snap the ends again and drop the cursor.
void CWaveformDisplay::RestoreSelection(const WaveformSelection& r, bool notify) {
  if (notify) Notify(kWaveSelectionBegin, true);
  selectionStart_ = r.start;
  selectionEnd_ = r.end;
  editCursor_ = r.editCursor;
  leftSelected_ = r.left;
  rightSelected_ = r.right;
  Invalidate();
  if (notify) {
    Notify(kWaveSelectionChanged, true);
    Notify(kWaveSelectionEnd, true);
  }
}

void CWaveformDisplay::SelectMarkerRegion(const WaveformMarker& marker, bool extend) {
  int start = marker.frame, end;
  if (marker.type == kMarkerLoopStart || marker.type == kMarkerLoopEnd) {
    // Either end of the loop may be passed in, so the two frames are ordered here. A loop marker
    // without a partner selects just its own frame.
    const WaveformMarker* partner = FindPartnerLoopMarker(marker);
    const int other = partner ? partner->frame : marker.frame;
    start = std::min(marker.frame, other);
    end = std::max(marker.frame, other);
  } else {
    // Other markers reach to the next visible one of the same type, whose frame is included, or to
    // the last frame if there is none. A non-negative index also means markers_ is set, so the
    // dereference below is valid.
    const int next = FindAdjacentMarker(marker.type, marker.frame, true, true);
    end = next >= 0 ? (*markers_)[next].frame : FrameCount() - 1;
  }
  SelectRange(start, end, extend);
}

// Gives the visible part of the selection in pixels. The rectangle is emptied first, so callers
// that ignore the result can still pass it on or test it with IsEmpty.
bool CWaveformDisplay::GetSelectionRect(WaveRect* rect) const {
  *rect = WaveRect{};
  if (!HasSelection() || selectionStart_ > lastVisible_ || selectionEnd_ < firstVisible_) return false;
  WaveRect r = ClientRect();
  // A selection that begins left of the view is drawn from the view's edge. The right side is kept
  // at least one pixel further, as a short range can shrink to nothing when many frames share a
  // pixel.
  r.left = selectionStart_ <= firstVisible_ ? 0 : PixelDistance(selectionStart_ - firstVisible_);
  if (selectionEnd_ == selectionStart_)
    r.right = r.left + 1;
  else
    r.right = std::max(PixelDistance(selectionEnd_ - firstVisible_), r.left + 1);
  // With only one channel selected, the rectangle is cut down to that channel's row.
  if (channelCount_ == 2) {
    if (!leftSelected_)
      r.top = rows_[1].top;
    else if (!rightSelected_)
      r.bottom = rows_[0].bottom;
  }
  *rect = r;
  return !r.IsEmpty();
}

bool CWaveformDisplay::IsOnSelectionEdge(QPoint point) const {
  if (!HasSelection()) return false;
  const int xs = FrameToX(selectionStart_), xe = FrameToX(selectionEnd_);
  // When both ends share a pixel there is no edge to show while hovering. mousePressEvent sets
  // captured_ before OnDragBegin asks, so a press can still grab such a selection.
  if (xs == xe && !captured_) return false;
  const int x = point.x();
  const bool near = (xs >= 0 && std::abs(x - xs) <= kEdgeTolerance) || (xe >= 0 && std::abs(x - xe) <= kEdgeTolerance);
  if (!near) return false;
  // With separate channels, an edge exists only within the row of a channel that is selected.
  if (channelSelective_ && channelCount_ == 2) {
    const int y = point.y();
    const bool inLeft = y >= rows_[0].top && y < rows_[0].bottom && leftSelected_;
    const bool inRight = y >= rows_[1].top && y < rows_[1].bottom && rightSelected_;
    return inLeft || inRight;
  }
  return true;
}

// Frames outside the view are ignored, and so is -1, so callers may pass an unset cursor. To erase
// a cursor, call this before changing its frame, because the old column is unknown afterwards.
void CWaveformDisplay::InvalidateFrameColumn(int frame) {
  if (frame < firstVisible_ || frame > firstVisible_ + visibleCount_ || frame < 0) return;
  InvalidateRect(WaveRect{FrameToX(frame), 0, FrameToX(frame) + 1, height()});
}

void CWaveformDisplay::SetEditCursor(int frame, bool drawNow) {
  InvalidateFrameColumn(editCursor_);
  editCursor_ = ClampFrame(frame);
  if (drawNow) DrawEditCursor();
}

// Centres the view on the frame, unless the whole sample is already visible. A frame past the end
// is ignored altogether and does not move the cursor either.
void CWaveformDisplay::GoToFrame(int frame, bool moveCursor) {
  if (frame >= FrameCount()) return;
  if (moveCursor) {
    InvalidateFrameColumn(editCursor_);
    editCursor_ = ClampFrame(frame);
  }
  if (visibleCount_ < FrameCount()) SetScrollPosition(frame - visibleCount_ / 2);
}

// Any negative frame removes the play cursor. followingPlay_ is cleared on every call and set
// again only when following has scrolled the view, which tells the zoom methods not to scroll away
// from the playback position.
void CWaveformDisplay::SetPlayCursor(int frame, bool follow) {
  followingPlay_ = false;
  if (frame == playCursor_) return;
  const int f = std::max(frame, -1);
  if (f == -1) {
    Invalidate();
  } else {
    if (playCursor_ < 0) InvalidateFrameColumn(editCursor_);
    const int xo = FrameToX(playCursor_), xn = FrameToX(f);
    if (xo != xn) {
      const WaveRect client = ClientRect();
      // While the end of the sample lies beyond the right side, each move that changes the
      // cursor's pixel recentres the view. Once the end is in view, the cursor runs on towards it
      // without scrolling.
      if (follow && playCursor_ >= 0 && (xn < client.left || FrameToX(FrameCount() - 1) > client.right)) {
        // Centres on the previous play position: at frame 10000 with 4000 frames visible, the view
        // should start at 8000.
        const int target = std::clamp(playCursor_ - visibleCount_ / 2, 0,
                                      std::max(FrameCount() - visibleCount_ / 2 - 1, 0));
        if (target != firstVisible_) {
          followingPlay_ = target != 0;
          SetScrollPosition(target);
        }
      }
      // The strip must cover the old column, to erase it, and the new one. When following, it also
      // reaches to the centre, where the cursor can end up after the scroll: 300 and 310 with the
      // centre at 400 give 300 to 401.
      int from = std::min(xo, xn), to = std::max(xo, xn) + 1;
      if (follow) {
        const int centre = (client.left + client.right) / 2;
        from = std::min(from, centre);
        to = std::max(to, centre + 1);
      }
      InvalidateRect(WaveRect{from, 0, to, height()});
    }
  }
  playCursor_ = f;
  repaint();
}

// --- the mouse

bool CWaveformDisplay::InTopZone(QPoint point) const {
  if (!channelSelective_ || channelCount_ != 2) return false;
  return point.y() - rows_[0].top < rows_[0].Height() / 4;
}

// The lower quarter of the right row means the right channel only: in a row 200 pixels high,
// offsets above 150. Outside both zones, or without separate channels, both channels are meant.
bool CWaveformDisplay::InBottomZone(QPoint point) const {
  if (!channelSelective_ || channelCount_ != 2) return false;
  return static_cast<int>(static_cast<int64_t>(rows_[1].Height()) * 3 / 4) < point.y() - rows_[1].top;
}

// Handles the press. A plain press empties the selection and sets the anchor, a press on an edge
// or with Shift moves the nearer end, and Shift without a selection extends from the old edit
// cursor. OnDrag then works from dragAnchor_.
void CWaveformDisplay::OnDragBegin(QPoint point, bool controlKey, bool shiftKey) {
  (void)controlKey;
  const bool left = !InBottomZone(point), right = !InTopZone(point);
  WaveRect old;
  GetSelectionRect(&old);
  InvalidateRect(old);
  InvalidateFrameColumn(editCursor_);
  pressX_ = point.x();
  // Kept because the cursor is overwritten below, while Shift still needs its earlier position to
  // extend from.
  const int oldCursor = editCursor_;
  // t is the frame under the pointer and p its snapped position. SetSelection is given t because
  // it snaps by itself.
  const int t = XToFrame(point.x());
  const bool onEdge = IsOnSelectionEdge(point);
  int p = t;
  if (snapMode_ == kSnapZeroCrossing || (snapMode_ == kSnapMarkers && HasShownMarkers())) {
    // The request ends at the right side of the view, so the press cannot snap to a point beyond
    // it.
    const WaveformSelection request{t, std::min(FrameCount() - 1, firstVisible_ + visibleCount_), -1, left, right};
    const int snapped = SnapFrame(snapMode_, request, true, nullptr);
    if (snapped != -1) p = snapped;  // nothing to snap to: the pressed frame
  }
  editCursor_ = ClampFrame(p);
  InvalidateFrameColumn(editCursor_);
  Notify(kWaveCursorPlaced, true);
  Notify(kWaveSelectionBegin, true);
  const bool present = HasSelection();
  auto grabEdge = [&] {
    const int s = selectionStart_, e = selectionEnd_;
    // Moves the end nearer to the press and anchors the other. With 100..200 selected, a press at
    // 130 gives 130..200 anchored at 200, one at 170 gives 100..170 anchored at 100, and one at
    // 250 gives 100..250.
    if (p < s || (p <= e && p - s < e - t)) {
      // The anchor is set before SetSelection, which compares the start with it to decide whether
      // to snap.
      dragAnchor_ = e;
      SetSelection(t, e, left, right);
    } else {
      dragAnchor_ = s;
      SetSelection(s, t, left, right);
    }
  };
  if (!shiftKey && !onEdge) {
    selectionStart_ = selectionEnd_ = -1;
    leftSelected_ = left;
    rightSelected_ = right;
    dragAnchor_ = p;
  } else if (shiftKey && !present) {
    if (oldCursor >= 0) {
      SetSelection(std::min(t, oldCursor), std::max(t, oldCursor), left, right);
      dragAnchor_ = oldCursor;
    } else {
      // Nothing to extend from: nothing becomes selected.
      selectionStart_ = selectionEnd_ = -1;
      editCursor_ = -1;
      leftSelected_ = left;
      rightSelected_ = right;
      dragAnchor_ = -1;
    }
  } else {
    grabEdge();
  }
  WaveRect now;
  GetSelectionRect(&now);
  InvalidateRect(now);
  Notify(kWaveSelectionChanged, true);
}

// Runs for mouse moves and for scroll ticks, as the frame under a resting pointer changes when the
// view moves. Until dragging_ is set it only updates the pointer shape, so a slight shake during a
// click selects nothing.
void CWaveformDisplay::OnDrag(QPoint point, bool startAutoScroll) {
  if (startAutoScroll && !autoScrollTimer_) autoScrollTimer_ = startTimer(kAutoScrollPeriodMs);
  if (IsOnSelectionEdge(point)) UpdateCursorShape(point);
  if (!dragging_) return;
  WaveRect old;
  GetSelectionRect(&old);
  const int h = XToFrame(point.x());
  InvalidateFrameColumn(editCursor_);
  editCursor_ = ClampFrame(h);
  const bool left = !InBottomZone(point), right = !InTopZone(point);
  // The anchor stays fixed and the pointer may cross it: with the anchor at 500, the pointer at
  // 300 selects 300..500 and at 700 selects 500..700.
  if (h < dragAnchor_)
    SetSelection(h, dragAnchor_, left, right);
  else
    SetSelection(dragAnchor_, h, left, right);
  // The pointer can be past the end of the sample. A range wholly beyond it is dropped, and one
  // partly beyond it is cut at the last frame.
  if (selectionStart_ >= FrameCount()) {
    selectionStart_ = selectionEnd_ = -1;
  } else {
    selectionEnd_ = std::min(selectionEnd_, FrameCount() - 1);
    leftSelected_ = left;
    rightSelected_ = right;
  }
  WaveRect now;
  GetSelectionRect(&now);
  WaveRect u;
  if (old.IsEmpty() && now.IsEmpty()) {
    Invalidate();
  } else {
    // An empty rectangle is replaced by the other one, as its zero coordinates would otherwise
    // stretch the union to the corner of the display.
    if (old.IsEmpty()) old = now;
    if (now.IsEmpty()) now = old;
    u = WaveRect{std::min(old.left, now.left) - 2, std::min(old.top, now.top), std::max(old.right, now.right) + 2,
                 std::max(old.bottom, now.bottom)};
    InvalidateRect(u);
  }
  repaint();
  Notify(kWaveSelectionChanged, true);
}

void CWaveformDisplay::OnDragEnd(QPoint point) {
  StopAutoScroll();
  // After a click that selected no range, or a drag ending on a single frame, the place of release
  // decides the channels.
  if (selectionStart_ == selectionEnd_) {
    leftSelected_ = !InBottomZone(point);
    rightSelected_ = !InTopZone(point);
    Notify(kWaveSelectionChanged, true);
  }
  WaveRect r;
  GetSelectionRect(&r);
  InvalidateRect(r);
  Notify(kWaveSelectionEnd, true);
}

// Zero means that no timer runs. OnDrag relies on this to start only one, so the id must be reset
// here.
void CWaveformDisplay::StopAutoScroll() {
  if (autoScrollTimer_) killTimer(autoScrollTimer_);
  autoScrollTimer_ = 0;
}

void CWaveformDisplay::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CStatic::mousePressEvent(e);
  // Without data captured_ stays false, so the moves and the release that follow do not reach the
  // drag code.
  if (!HasData()) return;
  captured_ = true;
  dragging_ = false;
  lastPointer_ = e->position().toPoint();
  OnDragBegin(lastPointer_, e->modifiers() & Qt::ControlModifier, e->modifiers() & Qt::ShiftModifier);
}

void CWaveformDisplay::mouseMoveEvent(QMouseEvent* e) {
  const QPoint point = e->position().toPoint();
  lastPointer_ = point;
  if (!captured_) {
    UpdateCursorShape(point);
    return;
  }
  bool startTimer = false;
  if (!dragging_) {
    // Only horizontal travel counts, so moving straight up or down does not begin a drag. The
    // scroll timer is requested just once, on the move that passes the distance.
    dragging_ = std::abs(point.x() - pressX_) >= QGuiApplication::styleHints()->startDragDistance();
    startTimer = dragging_;
  }
  OnDrag(point, startTimer);
}

void CWaveformDisplay::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return CStatic::mouseReleaseEvent(e);
  // The drag state is cleared only after OnDragEnd has finished with the selection.
  OnDragEnd(e->position().toPoint());
  dragging_ = false;
  captured_ = false;
}

// This does not set captured_, so the second release goes to the base class and does not end a
// drag that never began.
void CWaveformDisplay::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CStatic::mouseDoubleClickEvent(e);
  // The first press of the double click was handled as a press.
  if (!IsOnSelectionEdge(e->position().toPoint())) SendCommandToParent(kWaveDoubleClick);
}

void CWaveformDisplay::timerEvent(QTimerEvent* e) {
  if (e->timerId() != autoScrollTimer_ || !autoScrollTimer_) return CStatic::timerEvent(e);
  OnAutoScrollTimer();
}

// Does a single scroll step for a pointer supplied by the caller; the drag part runs only if the
// button is held on the display.
void CWaveformDisplay::AutoScrollToward(QPoint pointer) {
  lastPointer_ = pointer;
  OnAutoScrollTimer();
}

void CWaveformDisplay::OnAutoScrollTimer() {
  const QPoint point = lastPointer_;
  const WaveRect client = ClientRect();
  int d;
  if (point.x() > client.right)
    d = std::min(point.x() - client.right, kAutoScrollMaxPixels);
  else if (point.x() < client.left)
    d = std::max(point.x() - client.left, -kAutoScrollMaxPixels);
  else
    return;
  // A positive zoom counts frames per pixel, a negative one pixels per frame. At the cap of 50
  // pixels, zoom 4 scrolls 200 frames and zoom -8 scrolls 6.
  int frames = zoom_ >= 0 ? d * zoom_ : d / -zoom_;
  // Close to the border the division can give 0, as with 3 pixels at zoom -8. One frame is the
  // minimum, so that scrolling does not stall.
  if (frames == 0) frames = d > 0 ? 1 : -1;
  // SetScrollPosition and OnDrag both call repaint. Holding updates back until the view and the
  // selection agree shows one finished picture per tick.
  setUpdatesEnabled(false);
  SetScrollPosition(firstVisible_ + frames);
  if (captured_) {
    bool startTimer = false;
    if (!dragging_) {
      dragging_ = std::abs(point.x() - pressX_) >= QGuiApplication::styleHints()->startDragDistance();
      startTimer = dragging_;
    }
    OnDrag(point, startTimer);
  }
  setUpdatesEnabled(true);
  Invalidate();
  repaint();
}

// Returns whether a special pointer was set. Edges are tested before the zones, so a selection end
// inside a zone shows that channel's edge pointer.
bool CWaveformDisplay::UpdateCursorShape(QPoint point) {
  const bool zones = channelSelective_ && channelCount_ == 2;
  if (IsOnSelectionEdge(point)) {
    if (zones && InTopZone(point))
      setCursor(leftEdgeCursor_);
    else if (zones && InBottomZone(point))
      setCursor(rightEdgeCursor_);
    else
      setCursor(edgeCursor_);
    return true;
  }
  if (zones && InTopZone(point)) {
    setCursor(leftOnlyCursor_);
    return true;
  }
  if (zones && InBottomZone(point)) {
    setCursor(rightOnlyCursor_);
    return true;
  }
  unsetCursor();
  return false;
}

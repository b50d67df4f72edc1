// Horizontal zoom and scroll, and the vertical zoom of the display.
#include <algorithm>
#include <cmath>

#include "views/sampleeditor/CWaveformDisplay.h"

// Doubles or halves the scale. 1 and -1 both mean one pixel per frame, and 0 is no valid zoom, so
// zooming in runs 4, 2, 1, -1, -2 and zooming out goes back the same way.
int CWaveformDisplay::ZoomStepFrom(int zoom, bool zoomIn) {
  int z;
  if (zoomIn)
    z = zoom == 1 ? -1 : zoom > 0 ? zoom / 2 : zoom * 2;
  else
    z = zoom == -1 ? 1 : zoom > 0 ? zoom * 2 : zoom / 2;
  if (z == 0) z = zoomIn ? -1 : 1;
  return std::clamp(z, kWaveZoomMin, kWaveZoomMax);
}

// Zero asks for the zoom that fits the whole sample. Too large a value is limited, too small a one
// refused, and an unchanged zoom returns false without notifying anyone.
bool CWaveformDisplay::SetZoom(int z, bool silent) {
  if (z == 0) z = ZoomForFrameCount(FrameCount());
  z = std::min(z, kWaveZoomMax);
  if (z == zoom_ || z < kWaveZoomMin) return false;
  const int centre = firstVisible_ + visibleCount_ / 2;
  const int viewEnd = firstVisible_ + visibleCount_;
  auto inView = [&](int f) { return f >= firstVisible_ && f <= viewEnd; };
  // Picks the frame to keep in the middle: the edit cursor if it sits on a selection end, else the
  // middle of a fully visible selection, else its one visible end, else the centre of the view.
  int focus;
  if (HasSelection()) {
    const int s = selectionStart_, e = selectionEnd_;
    if (editCursor_ == s || editCursor_ == e)
      focus = editCursor_;
    else if (s < firstVisible_)
      focus = inView(e) ? e : centre;
    else if (s <= viewEnd)
      focus = inView(e) ? (s + e) / 2 : s;
    else
      focus = centre;
  } else {
    focus = inView(editCursor_) ? editCursor_ : centre;
  }
  zoom_ = z;
  // visibleCount_ depends on the zoom and must be renewed before the new start is worked out from
  // it; the second call then updates the range for that start. Focus 10000 with 4000 visible
  // frames gives 8000, or 7000 if the sample has 11000 frames.
  RecomputeVisibleRange();
  firstVisible_ = std::max(std::min(focus - visibleCount_ / 2, FrameCount() - visibleCount_), 0);
  RecomputeVisibleRange();
  pointsValid_ = false;
  Invalidate();
  UpdateRuler(kTimeRulerId);
  UpdateRuler(kOverviewStripId);
  if (!silent) SendCommandToParent(kWaveZoomChanged);
  return true;
}

bool CWaveformDisplay::ZoomIn() { return SetZoom(ZoomStepFrom(zoom_, true), false); }

bool CWaveformDisplay::ZoomOut(bool limited) {
  if (limited && IsZoomOutLimit()) return false;
  return SetZoom(ZoomStepFrom(zoom_, false), false);
}

// True when the next step would reach twice the fitting scale. With a fit of 16, the step from 16
// to 32 is refused; with a fit of -8, the step from -8 to -4 is.
bool CWaveformDisplay::IsZoomOutLimit() const {
  const int next = ZoomStepFrom(zoom_, false);
  const int fit = ZoomForFrameCount(FrameCount());
  return (fit < 0 && next >= fit / 2) || (fit > 0 && next >= 2 * fit);
}

void CWaveformDisplay::ZoomStep(int frame, bool zoomIn, bool limited) {
  if (!zoomIn && limited && IsZoomOutLimit()) return;
  // Silent, because the view is scrolled afterwards and the parent should hear of the zoom once,
  // with the final position.
  SetZoom(ZoomStepFrom(zoom_, zoomIn), true);
  if (!followingPlay_) SetScrollPosition(frame - visibleCount_ / 2);
  SendCommandToParent(kWaveZoomChanged);
}

void CWaveformDisplay::ZoomStepAtX(int x, bool zoomIn) {
  if (!zoomIn && IsZoomOutLimit()) return;
  // Must be read before the zoom changes, as it depends on the old scale.
  const int f = XToFrame(x);
  SetZoom(ZoomStepFrom(zoom_, zoomIn), true);
  if (!followingPlay_) {
    const int z = zoom_;
    // Keeps that frame under x. For frame 5000 at x 100, zoom 4 starts the view at 4600 and zoom
    // -4 at 4975.
    const int first = z > 0 ? f - x * z : f - static_cast<int>(std::lround(static_cast<double>(x) / -z));
    SetScrollPosition(std::max(first, 0));
  }
  SendCommandToParent(kWaveZoomChanged);
}

// An edit cursor in view takes precedence over x. Otherwise an x outside the selection is moved to
// its nearer end.
void CWaveformDisplay::ZoomAroundFocus(int x, bool zoomIn) {
  if (editCursor_ >= firstVisible_ && editCursor_ <= firstVisible_ + visibleCount_) {
    ZoomStep(editCursor_, zoomIn, true);
    return;
  }
  if (HasSelection()) {
    const int f = XToFrame(x);
    if (f < selectionStart_)
      x = FrameToX(selectionStart_);
    else if (f > selectionEnd_)
      x = FrameToX(selectionEnd_);
  }
  ZoomStepAtX(x, zoomIn);
}

void CWaveformDisplay::ShowRange(int start, int end) {
  const int n = end - start;
  SetZoom(ZoomForFrameCount(n), true);
  if (!followingPlay_) SetScrollPosition(start + n / 2 - visibleCount_ / 2);
  SendCommandToParent(kWaveZoomChanged);
}

void CWaveformDisplay::ZoomToFit() {
  // Done first because SetZoom leaves the position alone when the zoom already fits.
  firstVisible_ = 0;
  RecomputeVisibleRange();
  SetZoom(ZoomForFrameCount(FrameCount()), false);
  if (verticalLevel_ != 0) {
    verticalLevel_ = 0;
    verticalGain_ = 1.0f;
    verticalOffset_ = 0.0f;
    pointsValid_ = false;
    Invalidate();
    UpdateRuler(kLevelRulerId);
    SendCommandToParent(kWaveVerticalZoomChanged);
  }
  SendCommandToParent(kWaveScrolled);
}

void CWaveformDisplay::SetScrollPosition(int frame) {
  const int frames = FrameCount();
  int f = std::max(std::min(frame, frames - visibleCount_ - 1), 0);
  if (f == firstVisible_) return;
  // Measured before firstVisible_ changes, as it is the distance from the old position.
  const int d = PixelDistance(f - firstVisible_);
  firstVisible_ = f;
  RecomputeVisibleRange();
  // Aligns the start to whole pixels, 1003 at zoom 4 becoming 1000. The last position is exempt,
  // so that the end of the sample stays reachable.
  if (zoom_ > 0 && f < frames - visibleCount_ - 1) firstVisible_ = f - f % zoom_;
  RecomputeVisibleRange();
  // A shift of less than a pixel is stored, but neither drawn nor reported.
  if (d == 0) return;
  if (rulers_)
    for (auto& [id, ruler] : *rulers_)
      if (ruler && id != kLevelRulerId) ruler->OnDisplayScrolled();
  pointsValid_ = false;
  Invalidate();
  repaint();
  SendCommandToParent(kWaveScrolled);
}

// Half of the level range that is out of sight. For levels -1 to 1 at gain 4 this is 0.75, which
// puts the edge of the view exactly on the edge of the range.
float CWaveformDisplay::VerticalOffsetLimit() const {
  return (levelMaximum_ - levelMinimum_) * (verticalGain_ - 1.0f) / verticalGain_ * 0.5f;
}

void CWaveformDisplay::ClampVerticalOffset() {
  const float m = VerticalOffsetLimit();
  verticalOffset_ = verticalLevel_ == 0 ? 0.0f : std::clamp(verticalOffset_, -m, m);
}

void CWaveformDisplay::SetVerticalZoom(int level) {
  if (level == verticalLevel_ || level < 0) return;
  verticalLevel_ = std::min(level, 30);  // beyond that the gain leaves float's useful range
  // Each level doubles the gain, so level 3 gives 8. The offset limit depends on the gain, so the
  // offset is clamped right after.
  verticalGain_ = std::ldexp(1.0f, verticalLevel_);
  ClampVerticalOffset();
  pointsValid_ = false;
  Invalidate();
  UpdateRuler(kLevelRulerId);
  SendCommandToParent(kWaveVerticalZoomChanged);
}

void CWaveformDisplay::SetVerticalView(float offset, int level) {
  // The level goes first, since the offset is clamped against the new gain. A NaN would pass
  // through std::clamp unchanged, so an offset that is not finite becomes 0.
  SetVerticalZoom(level);
  verticalOffset_ = std::isfinite(offset) ? offset : 0.0f;
  ClampVerticalOffset();
  if (WaveformRuler* r = FindRuler(kLevelRulerId)) r->OnDisplayScrolled();
  pointsValid_ = false;
  Invalidate();
  repaint();
  SendCommandToParent(kWaveVerticalViewSet);
}

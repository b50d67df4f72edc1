/*
 * Turns a mouse drag into a rubber band and reports its progress to the parent. The press stores
 * an anchor frame and a band without width, each drag step spans the band from that frame to the
 * pointer, and the release reports either the band's end or, if no drag was under way, a placed
 * cursor. The band is hidden before its rectangle changes and shown again afterwards, because
 * ShowBand repaints only the rectangle held at that moment.
 */
#include "views/sampleeditor/CWaveformOverview.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

CWaveformOverview::CWaveformOverview(QWidget* parent) : CWaveformDisplay(false, false, parent) {}

void CWaveformOverview::OnDragBegin(QPoint point, bool controlKey, bool shiftKey) {
  (void)controlKey;
  (void)shiftKey;
  SetPressX(point.x());
  SetDragAnchor(XToFrame(point.x()));
  const WaveRect client = ClientRect();
  rubberBand_ = WaveRect{point.x(), client.top + 1, point.x(), client.bottom - 1};
}

void CWaveformOverview::OnDrag(QPoint point, bool dragJustStarted) {
  if (!IsDragging()) return;
  if (dragJustStarted) SendCommandToParent(kWaveRubberBandBegin);
  ShowBand(false);
  rubberBand_.right = point.x();
  rubberBand_.left = FrameToX(DragAnchor());
  // After a leftward drag the anchor sits in right; the next step sets both edges anew, so swaps
  // never build up.
  if (rubberBand_.right < rubberBand_.left) std::swap(rubberBand_.left, rubberBand_.right);
  if (rubberBand_.bottom < rubberBand_.top) std::swap(rubberBand_.top, rubberBand_.bottom);
  ShowBand(!rubberBand_.IsEmpty());
  SendCommandToParent(kWaveRubberBandMoved);
}

void CWaveformOverview::OnDragEnd(QPoint point) {
  (void)point;
  if (IsDragging()) {
    // Only the visibility is cleared, so the parent can still read the coordinates through
    // RubberBand().
    ShowBand(false);
    SendCommandToParent(kWaveRubberBandEnd);
  } else {
    SendCommandToParent(kWaveCursorPlaced);
  }
}

void CWaveformOverview::ShowBand(bool shown) {
  if (bandShown_ == shown) return;
  bandShown_ = shown;
  update(rubberBand_.ToQRect().adjusted(-1, -1, 1, 1));
}

void CWaveformOverview::paintEvent(QPaintEvent* e) {
  CWaveformDisplay::paintEvent(e);
  if (!bandShown_ || rubberBand_.IsEmpty()) return;
  // The focus rectangle: a dotted frame that inverts what lies under it.
  QPainter p(this);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(Qt::white, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  // Qt's outline covers one pixel more than the given size, hence the minus one.
  p.drawRect(QRect(rubberBand_.left, rubberBand_.top, rubberBand_.Width() - 1, rubberBand_.Height() - 1));
}

bool CWaveformOverview::UpdateCursorShape(QPoint point) {
  (void)point;
  unsetCursor();  // the window's own cursor everywhere
  return false;
}

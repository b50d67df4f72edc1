/*
 * Draws a box over the frames that the large display shows and lets the mouse move or resize it.
 * display_ supplies the visible range and receives the changes, while overview_ converts between
 * frames and pixels; callers check both before they use RangeLeft and RangeRight. A press chooses
 * the mode through dragAnchor_, where -1 means moving and a frame number is the end that stays
 * fixed while resizing. Moves then scroll or zoom display_ until the release clears captured_.
 */
#include "views/sampleeditor/CWaveformOverviewRuler.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "views/sampleeditor/CWaveformDisplay.h"

namespace {
constexpr int kEdgeZoneMinWidth = 10;
constexpr int kEdgeDistance = 5;
constexpr int kAnchorDeadZone = 2;
constexpr int kMinimumBoxWidth = 4;
}  // namespace

CWaveformOverviewRuler::CWaveformOverviewRuler(QWidget* parent) : CStatic(parent) { setMouseTracking(true); }

int CWaveformOverviewRuler::RangeLeft() const { return overview_->FrameToX(display_->FirstVisibleFrame()); }
int CWaveformOverviewRuler::RangeRight() const { return overview_->FrameToX(display_->LastVisibleFrame()); }

bool CWaveformOverviewRuler::IsOnEdge(int x) const {
  if (!display_ || !overview_) return false;
  const int x1 = RangeLeft(), x2 = RangeRight();
  // A box this narrow has no edge zones, as they would leave hardly any place to grab it for
  // moving. With edges at 100 and 120, x from 96 to 104 and from 116 to 124 counts as an edge.
  if (x2 - x1 <= kEdgeZoneMinWidth) return false;
  return std::abs(x - x1) < kEdgeDistance || std::abs(x - x2) < kEdgeDistance;
}

void CWaveformOverviewRuler::paintEvent(QPaintEvent* e) {
  (void)e;
  if (!display_ || !overview_ || display_->FrameCount() <= 0) return;
  // What lies behind the strip is Qt's to draw: the strip paints only the box.
  QPainter p(this);
  DrawVisibleRange(&p, rect());
}

void CWaveformOverviewRuler::DrawVisibleRange(QPainter* p, const QRect& client) {
  const int x1 = RangeLeft();
  const int right = std::max(x1 + kMinimumBoxWidth, RangeRight());
  const QRect box(x1, client.top(), right - x1, client.height() - 1);
  p->fillRect(box, QColor(0x06, 0xA9, 0xAC));
  p->setPen(QPen(QColor(0x79, 0x7C, 0x7E), 1));
  p->setBrush(Qt::NoBrush);
  p->drawRect(box);
}

void CAcquireDialogOverviewRuler::DrawVisibleRange(QPainter* p, const QRect& client) {
  const int x1 = RangeLeft();
  const int right = std::max(x1 + 4, RangeRight());
  QColor text = palette().color(QPalette::ButtonText);
  text.setAlpha(255);
  p->setPen(QPen(text, 1));
  const int bottom = client.bottom();  // the last row: bottom - 1 of an exclusive edge
  p->drawLine(x1, client.top(), x1, bottom);
  p->drawLine(x1, bottom, right, bottom);
  p->drawLine(right, client.top(), right, bottom);
}

void CWaveformOverviewRuler::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !display_ || !overview_) return CStatic::mousePressEvent(e);
  const int x = e->position().toPoint().x();
  const int f = overview_->XToFrame(x);
  const bool inside = display_->FirstVisibleFrame() <= f && f <= display_->LastVisibleFrame();
  const bool onEdge = IsOnEdge(x);
  // The edge zones reach outside the range, so a press just beside the box is captured too.
  captured_ = inside || onEdge;
  const int x1 = RangeLeft(), x2 = RangeRight();
  if (onEdge) {
    // The end opposite the grabbed edge becomes the anchor. The offset stops the edge from jumping
    // to the pointer: an edge at 100 pressed at 103 goes to 107 when the pointer reaches 110.
    if (std::abs(x - x1) < kEdgeDistance) {
      dragAnchor_ = display_->LastVisibleFrame();
      dragOffset_ = x - x1;
    } else {
      dragAnchor_ = display_->FirstVisibleFrame();
      dragOffset_ = x - x2;
    }
  } else {
    dragAnchor_ = -1;
    dragOffset_ = x - x1;
  }
}

void CWaveformOverviewRuler::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x();
  if (!captured_) {
    if (display_ && overview_ && IsOnEdge(x))
      setCursor(sizeCursor_);
    else
      unsetCursor();
    return;
  }
  if (!display_ || !overview_) return;
  if (dragAnchor_ == -1) {
    display_->SetScrollPosition(overview_->XToFrame(x - dragOffset_));
    return;
  }
  const int ax = overview_->FrameToX(dragAnchor_);
  int start, end;
  bool rightOfAnchor;
  if (x > ax + kAnchorDeadZone) {
    start = dragAnchor_;
    end = overview_->XToFrame(x - dragOffset_);
    rightOfAnchor = true;
  } else if (x < ax - kAnchorDeadZone) {
    start = overview_->XToFrame(x - dragOffset_);
    end = dragAnchor_;
    rightOfAnchor = false;
  } else {
    return;
  }
  // Tested before clamping, which would turn -1 into frame 0.
  if (start == -1 || end == -1) return;
  const int last = display_->FrameCount() - 1;
  // The inner max keeps the clamp bounds in order when there are no frames.
  start = std::clamp(start, 0, std::max(last, 0));
  end = std::clamp(end, 0, std::max(last, 0));
  const int z = display_->ZoomForFrameCount(end - start);
  if (z == display_->Zoom()) return;
  display_->setUpdatesEnabled(false);
  display_->SetZoom(z, false);
  // Read after SetZoom, so that the count belongs to the new zoom: with the anchor at 5000 and
  // 1000 frames visible, the view starts at 4000.
  display_->SetScrollPosition(rightOfAnchor ? dragAnchor_ : dragAnchor_ - display_->VisibleCount());
  display_->setUpdatesEnabled(true);
  display_->update();
  display_->repaint();
  update();
}

void CWaveformOverviewRuler::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CStatic::mouseReleaseEvent(e);
  dragOffset_ = 0;
  captured_ = false;
}

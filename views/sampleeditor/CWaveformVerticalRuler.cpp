/*
 * Paints level ticks and threshold handles beside a display and turns a handle drag into a new
 * zero threshold. Rebuild measures the vertical offset between the two widgets and refills ticks
 * and handles_, which painting, hit testing and tips then read, so it has to run after a scroll, a
 * resize or a new display. Tick keys are display coordinates and get displayOffset_ when drawn,
 * whereas handles_ already contains it. A press fixes the channel and the permitted y range, moves
 * write the threshold to the display and notify the parent, and the release ends the drag.
 */
#include "views/sampleeditor/CWaveformVerticalRuler.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/WaveformRulerTip.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"

namespace {
constexpr int kHandleWidth = 10;
constexpr int kHandleHeight = 10;
constexpr int kThresholdIconSize = 16;
constexpr int kTipTextLimit = 80;
constexpr int kPixelsPerTick = 24;
}  // namespace

// Tips depend on moves that arrive with no button held, which Qt delivers only with tracking on.
CWaveformVerticalRuler::CWaveformVerticalRuler(QWidget* parent) : CStatic(parent) { setMouseTracking(true); }

CWaveformVerticalRuler::~CWaveformVerticalRuler() { EndTip(); }

void CWaveformVerticalRuler::AttachDisplay(CWaveformDisplay* display) {
  display_ = display;
  Rebuild();
}

void CWaveformVerticalRuler::Rebuild() {
  // Mapped through global coordinates, so neither widget has to be an ancestor of the other. The
  // ticks and handles follow because the handles use this offset.
  if (display_) displayOffset_ = mapFromGlobal(display_->mapToGlobal(QPoint(0, 0))).y();
  RebuildTicks();
  RebuildHandles();
}

void CWaveformVerticalRuler::Update() {
  Rebuild();
  update();
  if (display_) display_->update();
}

void CWaveformVerticalRuler::OnDisplayScrolled() {
  Rebuild();
  update();
  repaint();
}

void CWaveformVerticalRuler::resizeEvent(QResizeEvent* e) {
  CStatic::resizeEvent(e);
  Rebuild();
  update();
}

QString CWaveformVerticalRuler::FormatLevel(float v) const {
  const float range = display_ ? display_->LevelMaximum() - display_->LevelMinimum() : 2.0f;
  char text[64];
  if (unit_ == kLevelUnitPercent) {
    // Half the level range counts as 100 percent: with a range of 2, a level of 0.5 gives 50.000,
    // which is then trimmed to 50.
    std::snprintf(text, sizeof text, "%3.3f", static_cast<double>(v * 200.0f / range));
    QString s = QString::fromLatin1(text);
    if (s.contains(QLatin1Char('.'))) {
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
  }
  if (unit_ == kLevelUnitPlain) {
    std::snprintf(text, sizeof text, "%4.4f", static_cast<double>(v));
    return QString::fromLatin1(text);
  }
  // Zero has no logarithm, so it gets a fixed text.
  if (v == 0.0f) return QStringLiteral("-Inf.");
  // Decibels are relative to half the range and ignore the sign: with a range of 2, both 0.5 and
  // -0.5 give -6.0.
  std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(std::fabs(static_cast<double>(v)) * 2.0 / range));
  return QString::fromLatin1(text);
}

void CWaveformVerticalRuler::RebuildTicks() {
  ticks.clear();
  if (!display_) return;
  const int channels = std::max(display_->ChannelCount(), 1);
  const int n = std::max(display_->height() / channels / kPixelsPerTick, 1);
  // The division is the largest power of two that fits, at most 128. A channel 300 pixels high
  // allows 12, so f becomes 8; with range 2 and gain 1 the step is 0.125, and every second tick is
  // long.
  int f = 1;
  while (f * 2 <= n && f < 128) f *= 2;
  const double range = static_cast<double>(display_->LevelMaximum()) - display_->LevelMinimum();
  const double gain = display_->VerticalGain();
  // The negated tests refuse NaN as well as zero and negative values, so the step below is a
  // usable divisor.
  if (!(range > 0) || !(gain > 0)) return;
  const double top = range / 2, step = range / gain / (2.0 * f);
  const std::vector<WaveRect>& rows = display_->ChannelRows();
  for (int c = 0; c < channels && c < static_cast<int>(rows.size()); ++c) {
    const WaveRect& row = rows[c];
    // Only the levels that can land inside the row are walked: a far zoom
    // would otherwise step through millions of levels off the screen.
    const double highest = std::min(top, static_cast<double>(display_->YToLevel(row.top - 1, c)) + step);
    // Rounding down starts at or just above the highest level wanted: with top 1, step 0.125 and
    // highest 0.6, it starts at index 3, level 0.625.
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::floor((top - highest) / step)));
    // This is the index of the last level, hence the inclusive loop. The small addition keeps a
    // quotient such as 15.9999999 from losing that level.
    const int64_t count = static_cast<int64_t>(std::floor(2 * top / step + 1e-6));
    bool firstOfChannel = true;
    for (int64_t k = first; k <= count; ++k) {
      const double level = top - static_cast<double>(k) * step;
      const int y = display_->LevelToY(static_cast<float>(level), c);
      // Levels fall and y grows with k, so nothing after this point can land in the row.
      if (y >= row.bottom) break;
      if (y < row.top) continue;
      // Parity counts from the top level, not from the first visible one, so a level keeps its
      // tick length while the view scrolls.
      const bool isLong = k % 2 == 0;
      RulerTick tick{isLong, {}, false};
      // In channels below the first, the topmost tick drawn goes without a label, as it lies close
      // to the labels of the channel above.
      if (isLong && !(c > 0 && firstOfChannel)) tick.label = FormatLevel(static_cast<float>(level)).toStdString();
      ticks.emplace(y, tick);
      firstOfChannel = false;
    }
  }
}

void CWaveformVerticalRuler::RebuildHandles() {
  handles_.clear();
  if (!display_) return;
  const float t = display_->ZeroThreshold();
  const int x = width() - kHandleWidth;
  for (int c = 0; c < display_->ChannelCount(); ++c) {
    // Each channel adds its upper handle, then its lower one; mousePressEvent recovers channel and
    // side from that order. The upper handle hangs down from its threshold line.
    handles_.emplace_back(x, display_->LevelToY(t, c) + displayOffset_, kHandleWidth, kHandleHeight);
    const int end = display_->LevelToY(-t, c) + displayOffset_ + 1;
    // The lower handle ends on its line: with the line at 150 it covers rows 140 to 150.
    handles_.emplace_back(x, end - (kHandleHeight + 1), kHandleWidth, kHandleHeight + 1);
  }
}

void CWaveformVerticalRuler::paintEvent(QPaintEvent* e) {
  (void)e;
  if (!display_) return;
  QPainter p(this);
  const QColor colour = QColor::fromRgba(colour_);
  p.setPen(QPen(colour, 1));
  p.setFont(font());
  const int fontHeight = QFontMetrics(font()).height();
  const int right = width() - 1;
  for (const auto& [key, tick] : ticks) {
    const int Y = key + displayOffset_;
    p.drawLine(right - (tick.longTick ? 4 : 2), Y, right, Y);
    if (tick.label.empty()) continue;
    // A label wider than the ruler ("-0.2500" in the level unit) is narrowed to
    // fit, so that its sign is not cut away at the left edge.
    const QString label = QString::fromStdString(tick.label);
    const int room = std::max(right - 4, 1);
    const int wide = QFontMetrics(font()).horizontalAdvance(label);
    p.save();
    if (wide > room) {
      // Scales about the right edge, which therefore stays in place: a label 40 wide in a room of
      // 30 would begin at -10 and now begins at 0.
      p.translate(room, 0);
      p.scale(static_cast<double>(room) / wide, 1.0);
      p.translate(-room, 0);
    }
    p.drawText(QRect(room - std::max(wide, room), Y - fontHeight / 2, std::max(wide, room), fontHeight),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label);
    p.restore();
  }
  if (!showThreshold_) return;
  if (upperIcon_.IsNull()) upperIcon_ = WaveformRulerIcon(kIconThresholdUpper, kThresholdIconSize);
  if (lowerIcon_.IsNull()) lowerIcon_ = WaveformRulerIcon(kIconThresholdLower, kThresholdIconSize);
  const float t = display_->ZeroThreshold();
  const std::vector<WaveRect>& rows = display_->ChannelRows();
  for (int c = 0; c < display_->ChannelCount() && c < static_cast<int>(rows.size()); ++c) {
    const int yu = display_->LevelToY(t, c), yl = display_->LevelToY(-t, c);
    const int x = width() - kThresholdIconSize;
    if (yu >= rows[c].top && yu < rows[c].bottom) upperIcon_.Draw(p, QPoint(x, yu + displayOffset_));
    // Puts the icon's last row on the line: 16 rows starting 15 above 150 end at 150.
    if (yl >= rows[c].top && yl < rows[c].bottom) lowerIcon_.Draw(p, QPoint(x, yl + displayOffset_ - 15));
  }
}

void CWaveformVerticalRuler::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CStatic::mousePressEvent(e);
  draggedChannel_ = -1;
  if (!display_) return;
  const QPoint point = e->position().toPoint();
  lastPointer_ = point;
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (!handles_[i].contains(point)) continue;
    hit_ = true;
    draggedChannel_ = static_cast<int>(i / 2);
    grabOffset_ = point.y() - handles_[i].top();
    if (i % 2 == 0) {
      // y grows downwards, so the higher level gives the smaller limit.
      dragMinimumY_ = display_->LevelToY(1.0f, draggedChannel_);
      dragMaximumY_ = display_->LevelToY(0.0f, draggedChannel_);
    } else {
      dragMinimumY_ = display_->LevelToY(0.0f, draggedChannel_);
      dragMaximumY_ = display_->LevelToY(-1.0f, draggedChannel_);
    }
    SendCommandToParent(kRulerDragBegin);
    return;
  }
}

void CWaveformVerticalRuler::mouseMoveEvent(QMouseEvent* e) {
  const QPoint point = e->position().toPoint();
  lastPointer_ = point;
  if (draggedChannel_ >= 0 && display_) {
    const int c = draggedChannel_;
    int d = point.y() - displayOffset_ - grabOffset_;
    const int centre = display_->LevelToY(0.0f, c);
    if (d > centre) d += kHandleHeight;
    // Positions beyond the limits are ignored rather than clamped, so the threshold keeps its last
    // accepted value.
    if (d >= dragMinimumY_ && d <= dragMaximumY_) {
      // One unsigned threshold serves both handles of every channel, hence the absolute value.
      const float t = std::fabs(display_->YToLevel(d, c));
      const float old = display_->ZeroThreshold();
      if (t != old) {
        // Old handles and lines are recorded before the threshold changes; afterwards the areas to
        // erase could no longer be found from handles_.
        const std::vector<QRect> oldHandles = handles_;
        std::vector<int> oldLines;
        for (int ch = 0; ch < display_->ChannelCount(); ++ch)
          oldLines.insert(oldLines.end(), {display_->LevelToY(old, ch), display_->LevelToY(-old, ch)});
        display_->SetZeroThreshold(t);
        display_->RefreshRulers();
        SendCommandToParent(kRulerDragChanged);
        for (const QRect& r : oldHandles) update(r);
        RebuildHandles();
        for (const QRect& r : handles_) update(r);
        // The display's threshold lines move: the bands between old and new lines repaint.
        for (int ch = 0, i = 0; ch < display_->ChannelCount(); ++ch)
          for (float sign : {1.0f, -1.0f}) {
            // Reads the old lines in the order they were stored, positive then negative for each
            // channel. Moving from 100 to 110 repaints rows 99 to 111, one spare row on each side.
            const int a = oldLines[i++], b = display_->LevelToY(sign * t, ch);
            display_->update(QRect(0, std::min(a, b) - 1, display_->width(), std::abs(a - b) + 3));
          }
      }
    }
  }
  TrackTip();
}

void CWaveformVerticalRuler::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CStatic::mouseReleaseEvent(e);
  if (draggedChannel_ < 0) return;
  // Cleared before the notice goes out, so a parent that asks for DraggedChannel() already gets
  // -1.
  draggedChannel_ = -1;
  hit_ = false;
  SendCommandToParent(kRulerDragEnd);
}

QString CWaveformVerticalRuler::TipTextAt(QPoint point) const {
  if (!showThreshold_ || !display_) return {};
  const bool onHandle = std::any_of(handles_.begin(), handles_.end(), [&](const QRect& r) { return r.contains(point); });
  if (!onHandle) return {};
  QString text = FormatLevel(display_->ZeroThreshold());
  // Four characters are kept before the sign, so 12.345 becomes 12.3% and 100 becomes 100%.
  if (unit_ == kLevelUnitPercent)
    text = text.left(4) + QStringLiteral("%");
  else if (unit_ == kLevelUnitDecibels)
    text += QStringLiteral(" dB");
  return text.left(kTipTextLimit);
}

void CWaveformVerticalRuler::TrackTip() {
  // Works from lastPointer_, so mouseMoveEvent must store the pointer before calling this.
  TrackRulerTip(tooltip_, this, &tool_, !TipTextAt(lastPointer_).isEmpty());
}

void CWaveformVerticalRuler::EndTip() { EndRulerTip(tooltip_, this); }

void CWaveformVerticalRuler::leaveEvent(QEvent* e) {
  EndTip();
  CStatic::leaveEvent(e);
}

// Accepting the event keeps it from travelling on to the parent widget.
void CVoiceZoneWaveformVerticalRuler::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

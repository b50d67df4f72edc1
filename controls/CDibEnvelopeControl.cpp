/*
 * Draws and edits an envelope as a chain of points, in which a row of the segment table adds its
 * time to the x of the row before and sets its height from a baseline. Layout turns the frame into
 * scales, BuildPolyline turns the breakpoints into pixels, and paintEvent draws them. Dragging,
 * typing and stepping all meet in SetValue, which updates the breakpoint, rebuilds the line and
 * stores the value in the base class. Those stored values are the lasting state: OnLayout reads
 * the breakpoints back from them.
 */
#include "controls/CDibEnvelopeControl.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "app/CMemDC.h"
#include "controls/CorvelSpanSkins.h"

const EnvelopeSegment kCorvelEnvelopeSegments[8] = {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0},
                                                    {1, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 0}};

// Static because the constructor needs the count for its base class, before rows_ exists. A null
// table counts as no values.
int CDibEnvelopeControl::CountValues(const EnvelopeSegment* table, int rows) {
  int n = 0;
  for (int i = 0; table && i < rows; ++i) n += (table[i].hasTime ? 1 : 0) + (table[i].hasLevel ? 1 : 0);
  return n;
}

// The comma expression runs CorvelEnsureSpanSkins before the base constructor receives the bitmap
// id.
CDibEnvelopeControl::CDibEnvelopeControl(int bitmapId, QRgb lineColour, QRgb axisColour, QRgb handleColour, int handleSize,
                                         int lineWidth, int margin, int rowCount, const EnvelopeSegment* table,
                                         float levelMinimum, float levelMaximum, float timeMaximum, QWidget* parent)
    : CDibSpanControl((CorvelEnsureSpanSkins(), bitmapId), CountValues(table, rowCount), 0, parent),
      levelMinimum_(levelMinimum),
      levelMaximum_(levelMaximum),
      timeMaximum_(timeMaximum),
      line_(lineColour),
      axis_(axisColour),
      handle_(handleColour),
      handleSize_(handleSize),
      lineWidth_(lineWidth),
      margin_(margin) {
  for (int i = 0; table && i < rowCount; ++i) rows_.push_back(table[i]);
  breakpoints_.resize(rows_.size());
  polyline_.resize(rows_.size() + 1);
  map_.resize(rows_.size());
  // Values are numbered row by row, time before level. With kCorvelEnvelopeSegments, row 1 gets 0
  // and 1, row 4 gets 6 and 7, the key-up row 5 gets none and row 6 goes on with 8 and 9.
  // Reordering the table therefore renumbers the values.
  int next = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].hasTime) map_[i].time = next++;
    if (rows_[i].hasLevel) map_[i].level = next++;
  }
  setFocusPolicy(Qt::ClickFocus);
  // Comes last: OnLayout writes into the vectors by index, so they must have their sizes by now.
  OnLayout();
}

void CDibEnvelopeControl::Layout() {
  const QSize f = GetFrameSize();
  const int innerLeft = margin_, innerTop = margin_;
  const int innerWidth = f.width() - 2 * margin_, innerHeight = f.height() - 2 * margin_;
  const int innerRight = innerLeft + innerWidth, innerBottom = innerTop + innerHeight;
  const int rows = RowCount();
  // The first row is a start point and takes no width, so eight rows share the width in seven
  // parts. The division drops the remainder: 285 pixels give segments of 40 and leave 5 over.
  segmentWidth_ = rows > 1 ? innerWidth / (rows - 1) : innerWidth;
  keyUpRow_ = -1;
  for (int i = 0; i < rows && keyUpRow_ < 0; ++i)
    if (rows_[static_cast<size_t>(i)].keyUp) keyUpRow_ = i;
  // A range with a minimum other than 0 has its zero line in the middle; otherwise zero lies on
  // the lowest inner pixel row.
  baselineY_ = levelMinimum_ != 0.0f ? innerTop + innerHeight / 2 : innerBottom - 1;
  // Counted back from the right, so that the segments after key-up have room at full length. With
  // a frame 300 wide, a margin of 10 and eight rows, segments are 40 wide and key-up row 5 lands
  // at 290 - 40 * 2 - 10 = 200.
  keyUpX_ = innerRight - segmentWidth_ * (rows - keyUpRow_ - 1) - innerLeft;
  // A grid too small for its margin maps nothing rather than dividing by zero.
  timePerPixel_ = segmentWidth_ > 0 ? static_cast<double>(timeMaximum_) / segmentWidth_ : 0.0;
  levelPerPixel_ = innerHeight > 1 ? (static_cast<double>(levelMaximum_) - levelMinimum_) / (innerHeight - 1) : 0.0;
  // SetTimeMaximum only stores its number; these limits and the time scale follow it when Layout
  // next runs.
  for (const Indices& m : map_) {
    if (m.time >= 0) SetLimits(m.time, ControlValue::Float(0.0f), ControlValue::Float(timeMaximum_));
    if (m.level >= 0) SetLimits(m.level, ControlValue::Float(levelMinimum_), ControlValue::Float(levelMaximum_));
  }
}

void CDibEnvelopeControl::OnLayout() {
  Layout();
  // The breakpoints follow the stored values, so a new size or skin draws them where they were.
  for (size_t i = 0; i < rows_.size(); ++i) {
    breakpoints_[i] = Breakpoint();
    // A value that has no kind yet leaves its breakpoint at 0.
    if (map_[i].time >= 0 && Value(map_[i].time).HasKind()) breakpoints_[i].time = Value(map_[i].time).AsFloat();
    if (map_[i].level >= 0 && Value(map_[i].level).HasKind()) breakpoints_[i].level = Value(map_[i].level).AsFloat();
  }
  BuildPolyline();
}

// Works from left to right, since each point starts at the x of the one before. A longer time thus
// pushes the later points along, as far as the key-up row.
void CDibEnvelopeControl::BuildPolyline() {
  // A hair above the quotient, so that a full time maximum spans exactly one segment.
  auto truncated = [](double d) {
    d += d >= 0 ? 1e-9 : -1e-9;
    // The clamp keeps the double within what an int can hold, as converting a larger one is
    // undefined.
    return std::isfinite(d) ? static_cast<int>(std::clamp(d, -1e6, 1e6)) : 0;
  };
  for (size_t i = 0; i < rows_.size(); ++i) {
    const QPoint before = i == 0 ? QPoint(margin_, baselineY_) : polyline_[i - 1];
    // The key-up point has a fixed x and takes over the height reached before it. The rows after
    // it count from there, so the times before key-up do not move them.
    if (static_cast<int>(i) == keyUpRow_) {
      polyline_[i] = QPoint(keyUpX_, before.y());
      continue;
    }
    const int x0 = i == 0 ? margin_ : before.x();
    const int dx = timePerPixel_ > 0 ? truncated(breakpoints_[i].time / timePerPixel_) : 0;
    const int dy = levelPerPixel_ > 0 ? truncated(breakpoints_[i].level / levelPerPixel_) : 0;
    polyline_[i] = QPoint(x0 + dx, baselineY_ - dy);
  }
  polyline_.back() = QPoint(GetFrameSize().width() - margin_ - 1, rows_.empty() ? baselineY_ : polyline_[rows_.size() - 1].y());
}

// The one way in for a changed value. An index of -1 does nothing, which lets a drag pass the
// index of a time or level its row lacks.
void CDibEnvelopeControl::SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) {
  if (index < 0 || index >= Count()) return;
  int row = -1;
  bool isTime = false;
  for (size_t i = 0; i < map_.size() && row < 0; ++i)
    if (map_[i].time == index || map_[i].level == index) row = static_cast<int>(i), isTime = map_[i].time == index;
  if (row < 0) return;
  ControlValue v = value;
  if (v.kind == kCorvelValueFloat)
    v = isTime ? Clamp(v, ControlValue::Float(0.0f), ControlValue::Float(timeMaximum_))
               : Clamp(v, ControlValue::Float(levelMinimum_), ControlValue::Float(levelMaximum_));
  const float d = v.AsFloat();
  // An equal value sends no notifications, but the edit is still refreshed, so a typed text that
  // came to the same number is replaced.
  if (Value(index).HasKind() && Value(index).AsFloat() == d) {
    RefreshEdit(index);
    return;
  }
  Breakpoint& b = breakpoints_[static_cast<size_t>(row)];
  (isTime ? b.time : b.level) = d;
  BuildPolyline();
  update();
  const auto at = static_cast<uint16_t>(index);
  // The value is stored between the begin and the change notification, so an owner that reads it
  // on the change gets the new one.
  if (byUser && asGesture) Notify(kNotifyGestureBegin, at);
  StoreValue(index, ControlValue::Float(d));
  if (byUser) Notify(kNotifyValueChanged, at);
  if (byUser && asGesture) Notify(kNotifyGestureEnd, at);
  RefreshEdit(index);
}

// Reads the longest number at the start and ignores the rest: "12.5ms" gives 12.5 and "abc" gives
// 0. The C locale makes the decimal sign a point whatever the user's settings are.
ControlValue CDibEnvelopeControl::ParseText(int, const QString& text) {
  static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
  const QRegularExpressionMatch m = number.match(text);
  bool ok = false;
  const double d = m.hasMatch() ? QLocale::c().toDouble(m.captured(0).trimmed(), &ok) : 0.0;
  return ControlValue::Float(ok && std::isfinite(d) ? static_cast<float>(d) : 0.0f);
}

void CDibEnvelopeControl::FormatValue(int, const ControlValue& value, QString& out) {
  out = QString::asprintf("%.2f", static_cast<double>(value.AsFloat()));
}

void CDibEnvelopeControl::CommitText(CDibLinkedEdit* edit, const QString& text) {
  const int index = EditIndex(edit);
  if (index < 0) return;
  SetValue(index, Transform(index, ParseText(index, text), true), true, true);
}

// A step is 1, or 10 when large, and SetValue clamps the sum: a time of 3 stepped down by a large
// step becomes 0, not -7. It reports the change without a gesture around it.
void CDibEnvelopeControl::StepBy(CDibLinkedEdit* edit, int n, bool large) {
  const int index = EditIndex(edit);
  if (index < 0) return;
  SetValue(index, ControlValue::Float(Value(index).AsFloat() + static_cast<float>(large ? 10 * n : n)), true, false);
}

QRect CDibEnvelopeControl::HandleRect(int row) const {
  const QPoint c = polyline_[static_cast<size_t>(row)];
  const int grow = row == keyUpRow_ - 1 ? 1 : 0;  // the level held until key-up stands out
  return QRect(c.x() - handleSize_ / 2 - grow, c.y() - handleSize_ / 2 - grow, handleSize_ + 2 * grow,
               handleSize_ + 2 * grow);
}

// The area is one pixel larger than handleSize_, which centres it for an even size: 6 covers 47 to
// 53 around 50. Where handles overlap, as with times of 0, the lowest row wins.
int CDibEnvelopeControl::HandleAt(const QPoint& p) const {
  for (int i = 0; i < RowCount(); ++i) {
    if (!HasValue(i)) continue;
    const QPoint c = polyline_[static_cast<size_t>(i)];
    if (QRect(c.x() - handleSize_ / 2, c.y() - handleSize_ / 2, handleSize_ + 1, handleSize_ + 1).contains(p)) return i;
  }
  return -1;
}

void CDibEnvelopeControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibSpanControl::mousePressEvent(e);
  e->accept();
  setFocus(Qt::MouseFocusReason);
  const int row = HandleAt(e->position().toPoint());
  if (row < 0) return;
  dragRow_ = row;
  // Moves the pointer onto the point itself, so that the drag does not begin with a jump by the
  // distance between the click and the handle's centre.
  QCursor::setPos(mapToGlobal(polyline_[static_cast<size_t>(row)]));
  Notify(kNotifyGestureBegin, kAnyValueIndex);
  // Set after the begin notification, so a move handled before this is not yet taken as a drag.
  captured_ = true;
  dragging_ = true;
}

void CDibEnvelopeControl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (!(dragging_ && captured_)) {
    if (HandleAt(p) >= 0)
      setCursor(Qt::CrossCursor);
    else
      unsetCursor();
    return;
  }
  const auto row = static_cast<size_t>(dragRow_);
  const int previousX = row == 0 ? margin_ : polyline_[row - 1].x();
  // Half a pixel is added so that the truncation in BuildPolyline returns to the pointer's column:
  // 10 pixels at 2.5 per pixel give 26.25, which divides back to 10.5 and becomes 10.
  const double t = std::clamp((p.x() - previousX + 0.5) * timePerPixel_, 0.0, static_cast<double>(timeMaximum_));
  const double l = std::clamp((baselineY_ - p.y() - 0.5) * levelPerPixel_, static_cast<double>(levelMinimum_),
                              static_cast<double>(levelMaximum_));
  // No gesture is asked for here, as the press has begun one for the whole drag and the release
  // ends it.
  SetValue(map_[row].time, ControlValue::Float(static_cast<float>(t)), true, false);
  SetValue(map_[row].level, ControlValue::Float(static_cast<float>(l)), true, false);
  repaint();
}

void CDibEnvelopeControl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return;
  if (dragging_) {
    dragging_ = false;
    Notify(kNotifyGestureEnd, kAnyValueIndex);
  }
  captured_ = false;
  dragRow_ = -1;
}

// The envelope has no value menu.
void CDibEnvelopeControl::contextMenuEvent(QContextMenuEvent* e) { e->ignore(); }

void CDibEnvelopeControl::paintEvent(QPaintEvent*) {
  QPainter target(this);
  if (Image() && Image()->Region()) target.setClipRegion(*Image()->Region());
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  if (Image()) Image()->Draw(p, rect(), QRect(QPoint(0, 0), rect().size()), false);
  QPen pen(QColor::fromRgba(axis_), 1);
  p.setPen(pen);
  // The zero line is drawn only where levels can go below it.
  if (levelMinimum_ < 0) p.drawLine(margin_, baselineY_, width() - margin_ - 1, baselineY_);
  pen.setStyle(Qt::DashLine);
  p.setPen(pen);
  if (keyUpRow_ >= 0) p.drawLine(keyUpX_, margin_, keyUpX_, height() - margin_);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor::fromRgba(line_), lineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The rows' points; the last point only carries the held level to the edge.
  p.drawPolyline(polyline_.data(), RowCount());
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor::fromRgba(handle_), 1));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < RowCount(); ++i)
    if (HasValue(i)) p.drawRect(HandleRect(i).adjusted(0, 0, -1, -1));
  paintDisabledVeil(p);
}

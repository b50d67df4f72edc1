#pragma once
// The envelope graph: segments of a time (width) and a level (the height each
// ends at) drawn as a polyline over a grid, a key-up point between the
// segments that run while a key is held and those after its release. Every
// time and level is one float value, dragged by its breakpoint's handle or
// typed in a linked edit.
#include <QColor>
#include <QPoint>
#include <cstdint>
#include <vector>

#include "controls/CDibSpanControl.h"

// One row of an envelope's segment table (non-zero = yes).
struct EnvelopeSegment {
  uint8_t hasTime;
  uint8_t hasLevel;
  uint8_t keyUp;
};

// The program's envelope: a start point, four segments, the key-up point, two more segments.
extern const EnvelopeSegment kCorvelEnvelopeSegments[8];

class CDibEnvelopeControl : public CDibSpanControl {
 public:
  CDibEnvelopeControl(int bitmapId, QRgb lineColour, QRgb axisColour, QRgb handleColour, int handleSize, int lineWidth,
                      int margin, int rowCount, const EnvelopeSegment* table, float levelMinimum, float levelMaximum,
                      float timeMaximum, QWidget* parent = nullptr);

  // The scales and the values' ranges from the frame, the margin and the maxima.
  void Layout();
  void SetTimeMaximum(float t) { timeMaximum_ = t; }

  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void OnLayout() override;

  // DibLinkedEditClient: five digits, committed as one gesture.
  int GetTextLimit(CDibLinkedEdit*) override { return 5; }
  void CommitText(CDibLinkedEdit* edit, const QString& text) override;
  void StepBy(CDibLinkedEdit* edit, int n, bool large) override;
  // The text as a decimal number (0 when it does not start with one).
  ControlValue ParseText(int index, const QString& text) override;
  // "%.2f".
  void FormatValue(int index, const ControlValue& value, QString& out) override;
  void GetText(QString&) override {}

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The value index of a row's time or level, -1 where it has none.
  int TimeIndex(int row) const { return map_[static_cast<size_t>(row)].time; }
  int LevelIndex(int row) const { return map_[static_cast<size_t>(row)].level; }
  // The polyline: one point per row and the point at the right edge.
  const std::vector<QPoint>& Polyline() const { return polyline_; }
  int BaselineY() const { return baselineY_; }
  int KeyUpX() const { return keyUpX_; }
  int KeyUpRow() const { return keyUpRow_; }
  int SegmentWidth() const { return segmentWidth_; }
  double TimePerPixel() const { return timePerPixel_; }
  double LevelPerPixel() const { return levelPerPixel_; }
  int DragRow() const { return dragRow_; }
  // The row whose handle square holds p, -1 for none.
  int HandleAt(const QPoint& p) const;
  // The outline square of a row's handle as drawn.
  QRect HandleRect(int row) const;

 protected:
  QString NeedTipText() override { return QString(); }
  QWidget* TipAnchor() override { return this; }
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  struct Indices {
    int time = -1, level = -1;
  };
  struct Breakpoint {
    float time = 0.0f, level = 0.0f;
  };
  static int CountValues(const EnvelopeSegment* table, int rows);
  void BuildPolyline();
  bool HasValue(int row) const { return rows_[static_cast<size_t>(row)].hasTime || rows_[static_cast<size_t>(row)].hasLevel; }

  std::vector<EnvelopeSegment> rows_;
  float levelMinimum_, levelMaximum_, timeMaximum_;
  int keyUpRow_ = -1;
  int keyUpX_ = 0;
  double levelPerPixel_ = 1.0, timePerPixel_ = 1.0;
  int baselineY_ = 0;
  int segmentWidth_ = 1;
  std::vector<Breakpoint> breakpoints_;
  std::vector<QPoint> polyline_;
  std::vector<Indices> map_;
  int dragRow_ = -1;
  bool dragging_ = false;
  QRgb line_, axis_, handle_;
  int handleSize_, lineWidth_, margin_;
};

#pragma once
// The strip over the overview display that marks which part of the sample
// the large display shows; dragging it moves that part, dragging an edge
// resizes it in whole zoom steps.
#include <QCursor>

#include "app/CorvelChildControl.h"
#include "views/sampleeditor/WaveformRuler.h"

class CWaveformDisplay;
class QPainter;
struct WaveRect;

class CWaveformOverviewRuler : public CStatic, public WaveformRuler {
 public:
  explicit CWaveformOverviewRuler(QWidget* parent = nullptr);

  void AttachDisplay(CWaveformDisplay* display) override { display_ = display; }
  void Update() override { update(); }
  void OnDisplayScrolled() override { update(); }

  // The overview under the strip, whose mapping places the range.
  void SetOverview(CWaveformDisplay* overview) { overview_ = overview; }
  CWaveformDisplay* Display() const { return display_; }
  CWaveformDisplay* Overview() const { return overview_; }
  int DragAnchor() const { return dragAnchor_; }
  int DragOffset() const { return dragOffset_; }
  bool HoldsCapture() const { return captured_; }

  // The visible range's x positions in the strip.
  int RangeLeft() const;
  int RangeRight() const;
  bool IsOnEdge(int x) const;

  virtual void DrawVisibleRange(QPainter* painter, const QRect& client);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  CWaveformDisplay* display_ = nullptr;
  CWaveformDisplay* overview_ = nullptr;
  QCursor sizeCursor_{Qt::SizeHorCursor};
  int dragOffset_ = 0;
  int dragAnchor_ = -1;
  bool captured_ = false;
};

// The acquire dialog's strip: the range as a bracket open at the top.
class CAcquireDialogOverviewRuler : public CWaveformOverviewRuler {
 public:
  using CWaveformOverviewRuler::CWaveformOverviewRuler;
  void DrawVisibleRange(QPainter* painter, const QRect& client) override;
};

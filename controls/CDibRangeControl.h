#pragma once
// The span editors: the range control (low and high ends with a fade zone
// inside each, four int values dragged edge by edge or as one band) and the
// simple range control (low and high on a scale of 0..10000, no fades).
#include <QColor>
#include <array>
#include <cstdint>
#include <vector>

#include "controls/CDibSpanControl.h"

class CDibRangeControl : public CDibSpanControl {
 public:
  enum : int { kLow = 0, kLowFade = 1, kHigh = 2, kHighFade = 3 };
  static constexpr int kHideTimer = 73000;

  // The colour-strip id and the three ints are kept for callers; the strip is
  // always the kit's own.
  CDibRangeControl(int bitmapId, int colourStripId, uint32_t lineColour, int unused1, int unused2, int unused3, int axisLow,
                   int axisHigh, QWidget* parent = nullptr);

  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void ResetToDefault() override;
  void OnLayout() override;

  void GetText(QString& out) override;

  // Value <-> pixel along the axis (integer arithmetic, truncating). A key
  // axis (one that does not start at 0) gives each key a slot of its own that
  // runs from PositionOf(key) to SlotEnd(key), the last pixel belonging to the
  // last shown key; a scale from 0 puts each value on one point.
  int PositionOf(int value) const;
  int ValueAt(int position) const;
  int SlotEnd(int value) const;
  bool HasSlots() const { return axisLow_ != 0; }
  // The edge under a place along the axis (0..3), -1 for none.
  int HitTest(int position) const;
  int EdgePosition(int i) const { return edges_[static_cast<size_t>(i)]; }
  int DragMode() const { return dragMode_; }
  const std::vector<QRgb>& ColourStrip() const { return strip_; }
  void SetFadeSplit(int on) { fadeSplit_ = on; }
  void SetInset(int inset) { inset_ = inset; }
  int AxisLow() const { return axisLow_; }
  int AxisHigh() const { return axisHigh_; }

 protected:
  QString NeedTipText() override;
  QWidget* TipAnchor() override { return this; }
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int V(int i) const { return Value(i).AsInt(); }
  void ComputeEdges();
  void DragStep(int position, Qt::KeyboardModifiers mods);
  void EdgeDrag(int value, Qt::KeyboardModifiers mods);
  void BandDrag(int position);

  QRgb fill_ = 0xFF000000u;
  QRgb line_;
  int inset_ = 0;
  std::vector<QRgb> strip_;
  std::array<int, 4> edges_{};
  int dragMode_ = -1;
  int bandAnchor_ = -1;
  std::array<int, 4> bandStart_{};
  int fadeSplit_ = 127;
  int axisLow_, axisHigh_;
};

class CDibSimpleRangeControl : public CDibSpanControl {
 public:
  static constexpr int kHideTimer = 73001;
  // The three arguments are kept for callers; skin, strip and scale are fixed.
  CDibSimpleRangeControl(int unused1 = 0, int unused2 = 0, int unused3 = 0, QWidget* parent = nullptr);
  ~CDibSimpleRangeControl() override;

  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void ResetToDefault() override;
  void OnLayout() override;
  void GetText(QString& out) override;

  int PositionOf(int value) const;
  int ValueAt(int position) const;
  int EdgePosition(int i) const { return edges_[static_cast<size_t>(i)]; }
  int DragMode() const { return dragMode_; }
  void SetInset(int inset) { inset_ = inset; }

 protected:
  QString NeedTipText() override;
  QWidget* TipAnchor() override { return this; }
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int V(int i) const { return Value(i).AsInt(); }
  int EdgeNear(int position) const;
  void ComputeEdges();
  void DragStep(int position);

  int inset_ = 0;
  DibImage* strip_ = nullptr;
  std::array<int, 2> edges_{};
  int dragMode_ = -1;
  int bandAnchor_ = -1;
  std::array<int, 2> bandStart_{};
};

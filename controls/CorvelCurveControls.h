#pragma once
// Previews of the response curves a preferences page lets the user pick: a
// plain window that draws one 128-point curve (input level across, output
// level up), for the 24 velocity curves and the 3 volume curves.
#include <memory>

#include "app/CorvelChildControl.h"
#include "controls/CorvelPlots.h"

class CCorvelCurveControl : public CStatic {
 public:
  static constexpr int kPoints = 128;
  explicit CCorvelCurveControl(QWidget* parent = nullptr);
  ~CCorvelCurveControl() override;
  // Shows curve n of the control's family (clamped into the family).
  virtual void SetCurve(int n) = 0;
  // The curve shown; -1 before one is set.
  int Curve() const { return curve_; }
  const CorvelByteTablePlotArtist& Artist() const { return *artist_; }

 protected:
  void ShowTable(int n, const uint8_t* table);
  void paintEvent(QPaintEvent* e) override;

 private:
  std::unique_ptr<CorvelByteTablePlotArtist> artist_;
  int curve_ = -1;
};

class CCorvelVelocityCurveControl : public CCorvelCurveControl {
 public:
  static constexpr int kCurves = 24;
  using CCorvelCurveControl::CCorvelCurveControl;
  void SetCurve(int n) override;
};

class CCorvelVolumeCurveControl : public CCorvelCurveControl {
 public:
  static constexpr int kCurves = 3;
  using CCorvelCurveControl::CCorvelCurveControl;
  void SetCurve(int n) override;
};

// The program's curve tables: the velocity curves 0..23 as the engine plays
// them, then the volume curves 0..2; null for a number outside the family.
const uint8_t* CorvelVelocityCurveTable(int n);
const uint8_t* CorvelVolumeCurveTable(int n);

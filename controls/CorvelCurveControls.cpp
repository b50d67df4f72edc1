/*
 * Builds one shared set of response tables on first use and shows one of them at a time in a small
 * preview window. SetCurve brings the number into the family's range, looks the table up and hands
 * it to ShowTable, which passes the pointer to the plot artist and asks for a repaint. No table is
 * copied on the way, so the artist reads the shared storage directly.
 */
#include "controls/CorvelCurveControls.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/base/CorvelTables.h"
#include "engine/core/CorvelMidi.h"

namespace {

using Table = std::array<uint8_t, CCorvelCurveControl::kPoints>;

// Velocity curves, then volume curves, one block of 128 bytes each.
const std::array<Table, CCorvelVelocityCurveControl::kCurves + CCorvelVolumeCurveControl::kCurves>& Curves() {
  // A function-local static is filled once and lives until the program ends, which keeps the
  // pointers given to callers and artists valid.
  static const auto curves = [] {
    std::array<Table, CCorvelVelocityCurveControl::kCurves + CCorvelVolumeCurveControl::kCurves> t{};
    for (int c = 0; c < CCorvelVelocityCurveControl::kCurves; ++c)
      for (int i = 0; i < CCorvelCurveControl::kPoints; ++i) t[c][i] = CorvelVelocity(c, i);
    Table& linear = t[CCorvelVelocityCurveControl::kCurves];
    Table& square = t[CCorvelVelocityCurveControl::kCurves + 1];
    for (int i = 0; i < CCorvelCurveControl::kPoints; ++i) {
      linear[i] = static_cast<uint8_t>(i);
      // The square law of the channel volume, sampled at the middle of each step.
      const double x = (i + 0.5) / 128.0;
      // Input 0 gives 0.99, rounded to 1, so this curve does not start at zero; 64 gives 95.7,
      // stored as 96, and 127 gives 127.
      square[i] = static_cast<uint8_t>(std::lround(127.0 * (1.0 - (1.0 - x) * (1.0 - x))));
    }
    // The logarithmic law the engine applies to the channel volume.
    std::copy(std::begin(CorvelTableData::kCC7LogCurve), std::end(CorvelTableData::kCC7LogCurve),
              t[CCorvelVelocityCurveControl::kCurves + 2].begin());
    return t;
  }();
  return curves;
}

}  // namespace

const uint8_t* CorvelVelocityCurveTable(int n) {
  return n >= 0 && n < CCorvelVelocityCurveControl::kCurves ? Curves()[n].data() : nullptr;
}

const uint8_t* CorvelVolumeCurveTable(int n) {
  // The volume tables lie behind the 24 velocity tables, so volume curve 0 is entry 24.
  return n >= 0 && n < CCorvelVolumeCurveControl::kCurves ? Curves()[CCorvelVelocityCurveControl::kCurves + n].data()
                                                          : nullptr;
}

CCorvelCurveControl::CCorvelCurveControl(QWidget* parent) : CStatic(parent) {
  const QColor text = palette().color(QPalette::WindowText);
  const QRgb colour = 0xFF000000u | (text.rgb() & 0xFFFFFFu);
  artist_ = std::make_unique<CorvelByteTablePlotArtist>(kPoints, 128, kLabelBottomRight, colour, colour, 2);
}

CCorvelCurveControl::~CCorvelCurveControl() = default;

void CCorvelCurveControl::ShowTable(int n, const uint8_t* table) {
  curve_ = n;
  artist_->SetData(table);
  update();
}

void CCorvelVelocityCurveControl::SetCurve(int n) {
  // Clamping comes before the lookup, so the table pointer is not null and curve_ holds the number
  // really shown.
  n = std::clamp(n, 0, kCurves - 1);
  ShowTable(n, CorvelVelocityCurveTable(n));
}

void CCorvelVolumeCurveControl::SetCurve(int n) {
  n = std::clamp(n, 0, kCurves - 1);
  ShowTable(n, CorvelVolumeCurveTable(n));
}

void CCorvelCurveControl::paintEvent(QPaintEvent*) {
  if (!artist_) return;
  QPainter p(this);
  QRect r = rect().adjusted(1, 1, -1, -1);
  // The workspace grey behind the curve, as the system's dialogs show previews.
  p.fillRect(r, palette().color(QPalette::Dark));
  // The second inset leaves a one-pixel grey margin between the filled area and the curve's
  // rectangle.
  r.adjust(1, 1, -1, -1);
  artist_->Draw(p, r);
}

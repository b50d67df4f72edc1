/*
 * Supplies the plots of the voice processing view: glide curve, LFO waveshape, filter response and
 * envelope. Their background grids are drawn in code and registered when the first of these
 * controls is built. The glide and LFO plots look up a row in tables computed once and kept for
 * the life of the program, and hand the pointer to an artist that draws it. The envelope display
 * has no table; it converts stage times between seconds and axis positions, depending on whether
 * it is in BPM mode.
 */
#include "views/voiceprocessing/VoiceProcessingGraphics.h"

#include <QPainter>
#include <QPaintEvent>
#include <array>
#include <cmath>
#include <vector>

#include "app/CMemDC.h"
#include "controls/CorvelSkins.h"

namespace {
constexpr QRgb kCurveColour = 0xE6B5FFFF;
constexpr QRgb kHandleColour = 0xC8FFFFFF;
// The envelope knobs' time curve: position 0..1 to 0..163.67 seconds.
constexpr double kTimeOffset = 0.07, kTimeScale = 14.285714, kTimeLongest = 163.67;

QImage EnvelopeSkin() {
  QImage image(196, 140, QImage::Format_RGB32);
  image.fill(QColor(0x1c, 0x22, 0x29));
  QPainter p(&image);
  p.setPen(QColor(0x3a, 0x44, 0x50));
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  p.setPen(QPen(QColor(0x2c, 0x35, 0x3f), 1, Qt::DotLine));
  for (int x = 4; x < image.width() - 4; x += 27) p.drawLine(x, 4, x, image.height() - 5);
  for (int y = 4; y < image.height() - 4; y += 22) p.drawLine(4, y, image.width() - 5, y);
  return image;
}

// A dark plot well with a dotted grid of cols x rows cells.
QImage GridSkin(int w, int h, int cols, int rows) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(0x1c, 0x22, 0x29));
  QPainter p(&image);
  p.setPen(QPen(QColor(0x2c, 0x35, 0x3f), 1, Qt::DotLine));
  // Multiplying before dividing spreads the remainder over the cells: 99 pixels in 4 columns gives
  // lines at 24, 49 and 74. The loop starts at 1, so a count of 1 draws no inner line.
  for (int c = 1; c < cols; ++c) p.drawLine(c * w / cols, 1, c * w / cols, h - 2);
  for (int r = 1; r < rows; ++r) p.drawLine(1, r * h / rows, w - 2, r * h / rows);
  p.setPen(QColor(0x3a, 0x44, 0x50));
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  return image;
}

// The response plot's grid: decades of frequency from 20 Hz to 20 kHz.
QImage FilterSkin() {
  // One column means no evenly spaced verticals, leaving room for the decade lines below.
  QImage image = GridSkin(156, 69, 1, 4);
  QPainter p(&image);
  p.setPen(QPen(QColor(0x2c, 0x35, 0x3f), 1, Qt::DotLine));
  for (double f : {100.0, 1000.0, 10000.0}) {
    // The three decades span columns 0 to 155, the last of the 156. So 100 Hz falls at log10(5) /
    // 3 * 155, column 36, with 1 kHz at 87 and 10 kHz at 139.
    const int x = static_cast<int>(std::log10(f / 20.0) / 3.0 * 155);
    p.drawLine(x, 1, x, 67);
  }
  return image;
}

// Has the same job as the function of this name beside the view's labels, but registers its own
// four skins. Both are in unnamed namespaces, so they do not clash.
int Skin(int id) {
  static const bool done = [] {
    CorvelRegisterSkin(CCorvelEnvelopeDisplay::kSkin, EnvelopeSkin);
    CorvelRegisterSkin(CCorvelGlideCurveGraphic::kSkin, [] { return GridSkin(99, 57, 4, 4); });
    CorvelRegisterSkin(CCorvelLfoWaveshapeGraphic::kSkin, [] { return GridSkin(101, 50, 4, 2); });
    CorvelRegisterSkin(CCorvelFilterTypeDisplay::kSkin, FilterSkin);
    return true;
  }();
  (void)done;
  return id;
}

// The logarithmic glide curve; the others blend it with the straight line.
constexpr uint8_t kLogarithmic[128] = {
    0,   6,   18,  28,  36,  41,  46,  50,  54,  57,  60,  62,  64,  66,  68,  70,  72,  73,  75,  76,  78,  79,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  91,  92,  93,  94,  94,  95,  96,  96,  97,  98,
    98,  99,  99,  100, 100, 101, 101, 102, 102, 103, 103, 104, 104, 105, 105, 106, 106, 107, 107, 107, 108, 108,
    109, 109, 109, 110, 110, 111, 111, 111, 112, 112, 112, 113, 113, 113, 114, 114, 114, 115, 115, 115, 116, 116,
    116, 116, 117, 117, 117, 118, 118, 118, 118, 119, 119, 119, 120, 120, 120, 120, 121, 121, 121, 121, 122, 122,
    122, 122, 122, 123, 123, 123, 123, 124, 124, 124, 124, 124, 125, 125, 125, 126, 126, 127};

using GlideTable = std::array<std::array<uint8_t, 128>, 9>;
// Row k mixes k eighths of the logarithmic curve with 8 - k eighths of the straight line, so row 0
// is straight and row 8 fully logarithmic. For k = 4 and i = 2 that is (4 * 2 + 4 * 18) / 8 = 10.
// The weights add up to 8, so a result stays between the two curves and fits a byte.
const GlideTable& Glides() {
  static const GlideTable table = [] {
    GlideTable t{};
    for (int k = 0; k <= 8; ++k)
      for (int i = 0; i < 128; ++i)
        t[static_cast<size_t>(k)][static_cast<size_t>(i)] = static_cast<uint8_t>(((8 - k) * i + k * kLogarithmic[i]) / 8);
    return t;
  }();
  return table;
}

using Wave = std::array<int16_t, 256>;
struct Run {
  int value, count;
};
// Runs beyond 256 samples are cut off and a short list leaves zeros at the end, so the counts
// should add up to 256. That is why a shape made of three runs of 85 needs one more sample.
Wave Runs(std::initializer_list<Run> runs) {
  Wave w{};
  size_t i = 0;
  for (const Run& r : runs)
    for (int n = 0; n < r.count && i < w.size(); ++n) w[i++] = static_cast<int16_t>(r.value);
  return w;
}

// 2048 x s / (the largest s), truncated.
template <class F>
Wave Normalised(F&& s) {
  // The function must be positive somewhere in the cycle, because the peak starts at 0 and is the
  // divisor below.
  double peak = 0.0;
  for (int i = 0; i < 256; ++i) peak = std::max(peak, s(2.0 * M_PI * i / 256.0));
  Wave w{};
  for (int i = 0; i < 256; ++i) w[static_cast<size_t>(i)] = static_cast<int16_t>(2048.0 * s(2.0 * M_PI * i / 256.0) / peak);
  return w;
}

std::array<Wave, 16> BuildWaves() {
  std::array<Wave, 16> t{};
  for (int i = 0; i < 256; ++i) {
    const double theta = 2.0 * M_PI * i / 256.0;
    const size_t k = static_cast<size_t>(i);
    // A triangle: up to 2048 at 64, down to -2048 at 192, and back to -32 at 255, one step short
    // of the start.
    t[0][k] = static_cast<int16_t>(i <= 64 ? 32 * i : i <= 192 ? 2048 - 32 * (i - 64) : -2048 + 32 * (i - 192));
    t[1][k] = static_cast<int16_t>(2048.0 * std::sin(theta));
    // A rising saw that starts part way up: 163 at 0, 2035 at 117, then a drop to -2044 at 118. It
    // ends at 147, so the cycle joins its own start.
    t[2][k] = static_cast<int16_t>(i <= 117 ? 163 + 16 * i : i <= 245 ? -2044 + 16 * (i - 118) : 3 + 16 * (i - 246));
  }
  t[3] = Runs({{2048, 128}, {-2048, 128}});
  t[4] = Runs({{2048, 86}, {-2048, 170}});
  t[5] = Runs({{2048, 64}, {-2048, 192}});
  t[6] = Runs({{2048, 43}, {-2048, 213}});
  t[7] = Runs({{2048, 32}, {-2048, 224}});
  t[8] = Runs({{0, 64}, {2048, 64}, {0, 64}, {-2048, 64}});
  t[9] = Runs({{0, 64}, {1194, 64}, {2048, 64}, {1194, 64}});
  t[10] = Runs({{0, 85}, {853, 85}, {1194, 85}, {0, 1}});
  t[11] = Runs({{0, 64}, {-682, 64}, {-1706, 64}, {-682, 64}});
  t[12] = Normalised([](double th) { return std::sin(th) + std::sin(2 * th); });
  t[12][38] = 2047;
  t[13] = Normalised([](double th) { return std::sin(th) + 0.33 * std::sin(3 * th) + 0.2 * std::sin(5 * th); });
  // Samples 21 and 107 mirror each other around 64, where these odd harmonics are equal apart from
  // rounding. They are set after Normalised, which would otherwise overwrite them.
  t[13][21] = 2048;
  t[13][107] = 2047;
  // A sine with a fixed noise on it: the same picture every time.
  uint32_t seed = 0x2545F491u;
  for (int i = 0; i < 256; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The noise lies between -400 and 400, so with the 1600 sine the sum stays within 2000. The
    // fixed seed and unsigned wrap-around make the sequence repeatable.
    const int noise = static_cast<int>((seed >> 16) % 801) - 400;
    t[14][static_cast<size_t>(i)] = static_cast<int16_t>(1600.0 * std::sin(2.0 * M_PI * i / 256.0) + noise);
  }
  const int hemi[16] = {0, 682, -2176, 1877, -853, 1536, -1706, 853, 1194, -512, 0, 2048, -170, -1365, -2048, 341};
  // Sixteen levels are held for 16 samples each.
  for (int i = 0; i < 256; ++i) t[15][static_cast<size_t>(i)] = static_cast<int16_t>(hemi[i / 16]);
  return t;
}
}  // namespace

// The row stays valid for the whole run, so callers may keep the pointer. A curve outside 0 to 8
// gives null, which UpdateArtist passes straight on to SetData.
const uint8_t* GlideCurveRow(int curve) {
  return curve >= 0 && curve <= 8 ? Glides()[static_cast<size_t>(curve)].data() : nullptr;
}

const int16_t* LfoWaveshapeRow(int shape) {
  static const std::array<Wave, 16> waves = BuildWaves();
  return shape >= 0 && shape < 16 ? waves[static_cast<size_t>(shape)].data() : nullptr;
}

CCorvelGlideCurveGraphic::CCorvelGlideCurveGraphic(QWidget* parent) : CCorvelPlotControl(Skin(kSkin), parent) {}

void CCorvelGlideCurveGraphic::CreateArtist() {
  SetArtist(std::make_unique<CorvelByteTablePlotArtist>(128, 128, kLabelBottomRight));
}

void CCorvelGlideCurveGraphic::UpdateArtist(const ControlValue& value) {
  if (auto* a = dynamic_cast<CorvelPlotArtist*>(Artist())) a->SetData(GlideCurveRow(value.AsInt()));
}

CCorvelLfoWaveshapeGraphic::CCorvelLfoWaveshapeGraphic(QWidget* parent) : CCorvelPlotControl(Skin(kSkin), parent) {}

void CCorvelLfoWaveshapeGraphic::CreateArtist() {
  // The range is 2176 rather than 2048 because the stepped shape 15 goes down to -2176.
  SetArtist(std::make_unique<CorvelShortTablePlotArtist>(256, 2176, kLabelBottomLeft));
}

void CCorvelLfoWaveshapeGraphic::UpdateArtist(const ControlValue& value) {
  // Random has no table row. The artist keeps its previous data, which does not show because
  // paintEvent draws random_ instead.
  if (value.AsInt() == kRandom) return;
  if (auto* a = dynamic_cast<CorvelPlotArtist*>(Artist())) a->SetData(LfoWaveshapeRow(value.AsInt()));
}

void CCorvelLfoWaveshapeGraphic::paintEvent(QPaintEvent*) {
  QPainter target(this);
  // Declared after target, so it is destroyed first, while the painter it was given still exists.
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  DrawFrame(p, rect(), 0, 0, size() != GetFrameSize());
  const ControlValue& v = Value(0);
  // With no value, or with mixed values, just the empty grid is shown.
  if (!v.HasKind() || IsMixed()) return;
  if (v.AsInt() == kRandom)
    random_.Draw(p, rect());
  else if (Artist())
    Artist()->Draw(p, rect());
}

CCorvelFilterTypeDisplay::CCorvelFilterTypeDisplay(QWidget* parent) : CCorvelFilterPlot(Skin(kSkin), parent) {}

CCorvelEnvelopeDisplay::CCorvelEnvelopeDisplay(bool unipolar, QWidget* parent)
    : CDibEnvelopeControl(Skin(kSkin), kCurveColour, 0, kHandleColour, 5, 1, 4, 8, kCorvelEnvelopeSegments,
                          unipolar ? 0.0f : -100.0f, 100.0f, 1.0f, parent) {
  // Sets the time axis and layout through the same path as a later mode change.
  SetBpmMode(false);
}

void CCorvelEnvelopeDisplay::SetBpmMode(bool bpm) {
  bpm_ = bpm;
  SetTimeMaximum(bpm ? 127.0f : 1.0f);
  Layout();
  // The first stage's time keeps within the new axis until the view re-reads.
  const ControlValue& first = Value(0);
  // Leaving BPM mode with a first time of 96 would put it far beyond the seconds axis, so it is
  // cut to 1. The other stages are not touched here.
  if (first.HasKind() && first.AsFloat() > (bpm ? 127.0f : 1.0f))
    SetValue(0, ControlValue::Float(bpm ? 127.0f : 1.0f), false, false);
  update();
}

ControlValue CCorvelEnvelopeDisplay::Transform(int index, const ControlValue& value, bool toControl) {
  // Even indexes are times and odd ones levels. Levels, and times in BPM mode, are already in axis
  // units and pass through.
  if (bpm_ || index % 2 == 1 || !value.HasKind()) return value;
  const double longest = std::log(kTimeLongest * kTimeScale);
  if (toControl) {
    // Negative times are raised to 0, since the logarithm is undefined from -0.07 down.
    const double x = std::max(0.0, value.AsDouble());
    return ControlValue::Float(static_cast<float>(std::log((x + kTimeOffset) * kTimeScale) / longest));
  }
  const double c = value.AsDouble();
  // The inverse of the branch above. Position 0 gives 0 seconds, and 0.5 gives about 48.35 * 0.07
  // - 0.07 = 3.31 seconds, which converts back to 0.5. A change to one branch needs the matching
  // change in the other.
  return ControlValue::Float(static_cast<float>(std::pow(kTimeLongest * kTimeScale, c) * kTimeOffset - kTimeOffset));
}

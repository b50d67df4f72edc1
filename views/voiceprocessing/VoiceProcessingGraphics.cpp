#include "views/voiceprocessing/VoiceProcessingGraphics.h"

#include <QPainter>
#include <cmath>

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

int Skin(int id) {
  static const bool done = (CorvelRegisterSkin(CCorvelEnvelopeDisplay::kSkin, EnvelopeSkin), true);
  (void)done;
  return id;
}
}  // namespace

CCorvelEnvelopeDisplay::CCorvelEnvelopeDisplay(bool unipolar, QWidget* parent)
    : CDibEnvelopeControl(Skin(kSkin), kCurveColour, 0, kHandleColour, 5, 1, 4, 8, kCorvelEnvelopeSegments,
                          unipolar ? 0.0f : -100.0f, 100.0f, 1.0f, parent) {
  SetBpmMode(false);
}

void CCorvelEnvelopeDisplay::SetBpmMode(bool bpm) {
  bpm_ = bpm;
  SetTimeMaximum(bpm ? 127.0f : 1.0f);
  Layout();
  // The first stage's time keeps within the new axis until the view re-reads.
  const ControlValue& first = Value(0);
  if (first.HasKind() && first.AsFloat() > (bpm ? 127.0f : 1.0f))
    SetValue(0, ControlValue::Float(bpm ? 127.0f : 1.0f), false, false);
  update();
}

ControlValue CCorvelEnvelopeDisplay::Transform(int index, const ControlValue& value, bool toControl) {
  if (bpm_ || index % 2 == 1 || !value.HasKind()) return value;
  const double longest = std::log(kTimeLongest * kTimeScale);
  if (toControl) {
    const double x = std::max(0.0, value.AsDouble());
    return ControlValue::Float(static_cast<float>(std::log((x + kTimeOffset) * kTimeScale) / longest));
  }
  const double c = value.AsDouble();
  return ControlValue::Float(static_cast<float>(std::pow(kTimeLongest * kTimeScale, c) * kTimeOffset - kTimeOffset));
}

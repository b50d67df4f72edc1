#include "controls/CorvelSkins.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>

namespace {

// One calm palette for every skin: slate bodies, a soft blue for the value,
// light marks; the disabled row washes the same drawing out.
const QColor kBodyTop(0x5a, 0x66, 0x75);
const QColor kBodyBottom(0x37, 0x40, 0x4b);
const QColor kRim(0x25, 0x2b, 0x33);
const QColor kTrack(0x2a, 0x30, 0x39);
const QColor kAccent(0x5f, 0xb0, 0xe0);
const QColor kMark(0xee, 0xf2, 0xf6);
const QColor kThumb(0xd8, 0xdd, 0xe3);

constexpr int kKnobColumns = 66;  // 65 value frames and the mixed look
constexpr int kWheelColumns = 129;
constexpr double kSweepDegrees = 130.0;

QColor Washed(const QColor& c, bool disabled) {
  if (!disabled) return c;
  const int g = qGray(c.rgb());
  return QColor((g + 0xc0) / 2, (g + 0xc0) / 2, (g + 0xc4) / 2);
}

// A point at angle degrees clockwise from straight up.
QPointF Polar(QPointF centre, double radius, double degrees) {
  const double a = degrees * M_PI / 180.0;
  return {centre.x() + std::sin(a) * radius, centre.y() - std::cos(a) * radius};
}

void KnobFrame(QPainter& p, QRectF cell, int column, bool bipolar, bool disabled) {
  const double size = cell.width();
  const QPointF c = cell.center();
  const double r = size / 2.0 - 0.5;
  p.setRenderHint(QPainter::Antialiasing, true);
  // The value ring around the cap.
  const double ringR = r - 1.5;
  const QRectF ring(c.x() - ringR, c.y() - ringR, 2 * ringR, 2 * ringR);
  p.setPen(Qt::NoPen);
  p.setBrush(Washed(kRim, disabled));
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Washed(kTrack, disabled), 2.0, Qt::SolidLine, Qt::FlatCap));
  p.drawArc(ring, static_cast<int>((90 + kSweepDegrees) * 16), static_cast<int>(-2 * kSweepDegrees * 16));
  const bool mixed = column == kKnobColumns - 1;
  const double value = mixed ? 0.0 : -kSweepDegrees + 2 * kSweepDegrees * column / (kKnobColumns - 2);
  if (!mixed) {
    const double from = bipolar ? 0.0 : -kSweepDegrees;
    p.setPen(QPen(Washed(kAccent, disabled), 2.0, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, static_cast<int>((90 - from) * 16), static_cast<int>(-(value - from) * 16));
  }
  // The cap, lit from above.
  const double capR = r - 3.5;
  QLinearGradient shade(c.x(), c.y() - capR, c.x(), c.y() + capR);
  shade.setColorAt(0, Washed(kBodyTop, disabled));
  shade.setColorAt(1, Washed(kBodyBottom, disabled));
  p.setPen(QPen(Washed(kRim, disabled), 0.8));
  p.setBrush(shade);
  p.drawEllipse(c, capR, capR);
  if (mixed) {
    // Several values: three dots instead of a pointer.
    p.setPen(Qt::NoPen);
    p.setBrush(Washed(kAccent, disabled));
    const double d = size / 7.0;
    for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(c.x() + i * d, c.y()), 1.2, 1.2);
    return;
  }
  p.setPen(QPen(Washed(kMark, disabled), size > 22 ? 2.0 : 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(Polar(c, capR * 0.25, value), Polar(c, capR * 0.9, value));
}

QImage KnobStrip(int size, bool bipolar) {
  QImage image(size * kKnobColumns, size * 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < kKnobColumns; ++column)
      KnobFrame(p, QRectF(column * size, row * size, size, size), column, bipolar, row == 1);
  return image;
}

// Black where the control is: the round knob.
QImage RoundMask(int size) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(0, 0, size, size));
  return image;
}

// The thin pan wheel: a slot with a centre tick and the value's mark, filled
// from the centre; the last frame is the mixed look.
QImage PanWheelStrip() {
  const int w = 85, h = 11;
  QImage image(w * kWheelColumns, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int column = 0; column < kWheelColumns; ++column) {
    const QRectF cell(column * w, 0, w, h);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(cell, kRim);
    p.fillRect(cell.adjusted(1, 1, -1, -1), kTrack);
    const double centre = cell.left() + 1 + 83.0 * 64 / 127;
    if (column == kWheelColumns - 1) {
      p.setPen(QPen(kAccent, 1, Qt::DotLine));
      p.drawLine(QPointF(cell.left() + 3, h / 2.0), QPointF(cell.right() - 3, h / 2.0));
      continue;
    }
    const double x = cell.left() + 1 + 83.0 * column / 127;
    p.fillRect(QRectF(std::min(x, centre), 4, std::abs(x - centre) + 1, 3), kAccent.darker(160));
    p.fillRect(QRectF(centre, 2, 1, h - 4), kBodyTop);
    p.fillRect(QRectF(x, 1, 2, h - 2), kMark);
  }
  return image;
}

// The standard slider's thumb: 65 cells of 20 x 12, enabled and disabled rows.
QImage SliderThumb() {
  const int w = 20, h = 12, columns = 65;
  QImage image(w * columns, h * 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < columns; ++column) {
      const QRectF cell(column * w + 0.5, row * h + 0.5, w - 1, h - 1);
      p.setPen(QPen(Washed(kRim, row == 1), 1));
      p.setBrush(Washed(kThumb, row == 1));
      p.drawRoundedRect(cell, 2.5, 2.5);
      p.setPen(QPen(Washed(kAccent, row == 1).darker(130), 2));
      p.drawLine(QPointF(cell.center().x(), cell.top() + 2.5), QPointF(cell.center().x(), cell.bottom() - 2.5));
    }
  return image;
}

QImage ThumbMask() {
  QImage image(20, 12, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(QRectF(0, 0, 20, 12), 2.5, 2.5);
  return image;
}

std::map<int, std::function<QImage()>>& Painters() {
  static std::map<int, std::function<QImage()>> painters = {
      {kSkinUnipolarKnob, [] { return KnobStrip(26, false); }},
      {kSkinBipolarKnob, [] { return KnobStrip(26, true); }},
      {kSkinKnobMask, [] { return RoundMask(26); }},
      {kSkinSmallUnipolarKnob, [] { return KnobStrip(20, false); }},
      {kSkinSmallBipolarKnob, [] { return KnobStrip(20, true); }},
      {kSkinSmallKnobMask, [] { return RoundMask(20); }},
      {kSkinSkinnyPanWheel, PanWheelStrip},
      {kSkinSliderThumb, SliderThumb},
      {kSkinSliderThumbMask, ThumbMask},
  };
  return painters;
}

}  // namespace

QImage CorvelSkinBitmap(int id) {
  auto it = Painters().find(id);
  return it == Painters().end() || !it->second ? QImage() : it->second();
}

void CorvelRegisterSkin(int id, std::function<QImage()> painter) {
  if (painter)
    Painters()[id] = std::move(painter);
  else
    Painters().erase(id);
}

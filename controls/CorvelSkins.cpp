/*
 * Paints the controls' bitmaps in code and hands them out by id. One table maps ids to painters:
 * CorvelSkinBitmap finds the id and runs its painter afresh on each call, and CorvelRegisterSkin
 * replaces or removes entries in that same table. Knobs, buttons and scroll parts share a palette
 * and a few helpers. Their frames lie in a grid of equal cells where column and row stand for
 * value or state, so a cell size or frame count must change together with the control that uses
 * it. Masks are separate bitmaps that have to fit the cell size and outline of their face.
 */
#include "controls/CorvelSkins.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <map>

#include "app/CDibSplash.h"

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
// 128 positions and the mixed look. CorvelSliders.cpp has its own constant of this value for the
// wheel's grid, so the two must change together.
constexpr int kWheelColumns = 129;
// Degrees to either side of straight up: the whole turn is 260, leaving a gap of 100 at the
// bottom.
constexpr double kSweepDegrees = 130.0;

// Averages the colour's grey with a light, faintly blue grey, which halves the contrast but keeps
// light and dark in order. kAccent, for example, has a grey of 155 and becomes 173, 173, 175.
QColor Washed(const QColor& c, bool disabled) {
  if (!disabled) return c;
  const int g = qGray(c.rgb());
  return QColor((g + 0xc0) / 2, (g + 0xc0) / 2, (g + 0xc4) / 2);
}

// A point at angle degrees clockwise from straight up.
QPointF Polar(QPointF centre, double radius, double degrees) {
  // Zero is up and y grows downwards, hence sine for x and minus cosine for y: 90 degrees gives
  // the point straight to the right of the centre.
  const double a = degrees * M_PI / 180.0;
  return {centre.x() + std::sin(a) * radius, centre.y() - std::cos(a) * radius};
}

// The layers go from back to front: rim, track, value arc, cap, then the pointer or the dots. The
// cap is opaque and would hide a pointer drawn before it.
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
  // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock, so an angle from
  // straight up becomes 90 minus itself. The track starts at 220 degrees, lower left, and the
  // negative span runs 260 degrees clockwise.
  p.drawArc(ring, static_cast<int>((90 + kSweepDegrees) * 16), static_cast<int>(-2 * kSweepDegrees * 16));
  const bool mixed = column == kKnobColumns - 1;
  // Columns 0 to 64 spread evenly over the turn: 0 gives -130, 32 gives 0 (straight up) and 64
  // gives 130. Column 65 is the mixed look and has no angle.
  const double value = mixed ? 0.0 : -kSweepDegrees + 2 * kSweepDegrees * column / (kKnobColumns - 2);
  if (!mixed) {
    // A bipolar arc grows from straight up, a unipolar one from the left end. At column 48 the
    // value is 65 degrees, so the arc spans 65 degrees when bipolar and 195 when unipolar.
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
  // The 26-pixel knob gets the 2-pixel pointer, the 20-pixel knob the thinner one.
  p.setPen(QPen(Washed(kMark, disabled), size > 22 ? 2.0 : 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(Polar(c, capR * 0.25, value), Polar(c, capR * 0.9, value));
}

QImage KnobStrip(int size, bool bipolar) {
  // Size 26 makes a bitmap of 1716 x 52: 66 frames across, the enabled row above the disabled one.
  QImage image(size * kKnobColumns, size * 2, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, and the round frames never paint their corners, so the
  // background has to be filled first.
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
  // Antialiasing stays off, so the mask has no grey edge pixels. The circle fills the whole cell
  // and reaches half a pixel beyond the knob's rim.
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
  // Frames must be painted left to right: the mark of column 127 starts at pixel 84 of an 85-pixel
  // cell and is 2 wide, so it spills into the next cell, whose own background then covers it.
  for (int column = 0; column < kWheelColumns; ++column) {
    const QRectF cell(column * w, 0, w, h);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(cell, kRim);
    p.fillRect(cell.adjusted(1, 1, -1, -1), kTrack);
    // Uses the formula of x below with column 64, so at that column the mark sits exactly on the
    // centre.
    const double centre = cell.left() + 1 + 83.0 * 64 / 127;
    if (column == kWheelColumns - 1) {
      p.setPen(QPen(kAccent, 1, Qt::DotLine));
      p.drawLine(QPointF(cell.left() + 3, h / 2.0), QPointF(cell.right() - 3, h / 2.0));
      continue;
    }
    const double x = cell.left() + 1 + 83.0 * column / 127;
    // Taking the smaller x and the absolute distance lets the bar grow to either side. The extra
    // pixel keeps the width above zero at the centre. The tick and the mark follow, so they stay
    // visible on top.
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
      // The half-pixel inset puts the 1-pixel outline on pixel centres, which keeps it sharp and
      // inside its own cell.
      const QRectF cell(column * w + 0.5, row * h + 0.5, w - 1, h - 1);
      p.setPen(QPen(Washed(kRim, row == 1), 1));
      p.setBrush(Washed(kThumb, row == 1));
      p.drawRoundedRect(cell, 2.5, 2.5);
      p.setPen(QPen(Washed(kAccent, row == 1).darker(130), 2));
      // Every column gets the same picture; only the row changes the look.
      p.drawLine(QPointF(cell.center().x(), cell.top() + 2.5), QPointF(cell.center().x(), cell.bottom() - 2.5));
    }
  return image;
}

QImage ThumbMask() {
  QImage image(20, 12, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // The mask must hold pure black and white only, so its edge is not smoothed.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(QRectF(0, 0, 20, 12), 2.5, 2.5);
  return image;
}


// A raised face: released (0), pressed (1, darker and shifted) and disabled (2).
void FaceCell(QPainter& p, const QRectF& cell, int state, double radius) {
  const bool disabled = state == 2;
  QLinearGradient shade(cell.topLeft(), cell.bottomLeft());
  // Pressing turns the gradient round, dark at the top and lighter below, so the face looks sunk.
  // This function does not move anything: ThreeStates and PlainButton shift the mark themselves.
  shade.setColorAt(0, Washed(state == 1 ? kBodyBottom : kBodyTop, disabled));
  shade.setColorAt(1, Washed(state == 1 ? kBodyTop.darker(115) : kBodyBottom, disabled));
  p.setPen(QPen(Washed(kRim, disabled), 1));
  p.setBrush(shade);
  p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Three states side by side, each with a mark drawn by mark(cell, state).
QImage ThreeStates(int w, int h, double radius, const std::function<void(QPainter&, QRectF, int)>& mark) {
  QImage image(w * 3, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int state = 0; state < 3; ++state) {
    const QRectF cell(state * w, 0, w, h);
    FaceCell(p, cell, state, radius);
    // The mark is drawn after the face, which would otherwise cover it. Pressed, its cell moves
    // half a pixel right and down. The painter still carries the face's pen and brush here, so a
    // mark has to set its own.
    mark(p, state == 1 ? cell.translated(0.5, 0.5) : cell, state);
  }
  return image;
}

// A small triangle pointing by direction (0 up, 1 right, 2 down, 3 left) in cell.
void Arrow(QPainter& p, const QRectF& cell, int direction, const QColor& colour) {
  const QPointF c = cell.center();
  // The shorter side sets the size, so the triangle also fits a cell that is not square: 11 x 12
  // gives 2.42, and the corners lie 1.3 times that from the centre.
  const double r = std::min(cell.width(), cell.height()) * 0.22;
  QPolygonF tri;
  const double a0 = direction * 90.0;
  // The tip points along the direction and the two base corners lie 135 degrees to either side.
  // Direction 2 puts the tip at 180, straight down, and the base at 315 and 45, upper left and
  // upper right.
  for (double a : {a0, a0 + 135.0, a0 - 135.0}) tri << Polar(c, r * 1.3, a);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(tri);
}

QImage ArrowButtons(int w, int h, int direction) {
  return ThreeStates(w, h, 2.0, [direction](QPainter& p, QRectF cell, int state) {
    Arrow(p, cell, direction, Washed(state == 1 ? kAccent : kMark, state == 2));
  });
}

// Size and radius have to repeat those of the face: 27 x 14 with 3.0 for the plain button, 15 x 15
// with 2.0 for the arrows, 9 x 14 with 1.5 for the spinner.
QImage FilledMask(int w, int h, double radius) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);
  return image;
}

// The plain toggle: columns released, pressed, disabled; rows off, on, mixed.
QImage PlainButton() {
  const int w = 27, h = 14;
  QImage image(w * 3, h * 3, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const QRectF cell(column * w, row * h, w, h);
      FaceCell(p, cell, column, 3.0);
      const bool disabled = column == 2;
      // The lamp is 12 x 4 around the cell's centre and follows the press by half a pixel.
      const QRectF lamp = QRectF(cell.center().x() - 6, cell.center().y() - 2, 12, 4).translated(column == 1 ? 0.5 : 0, column == 1 ? 0.5 : 0);
      p.setPen(Qt::NoPen);
      if (row == 2) {
        p.setBrush(Washed(kAccent, disabled));
        // The dots are placed from the lamp's rectangle, so they shift with a press too.
        for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(lamp.center().x() + 4 * i, lamp.center().y()), 1.2, 1.2);
      } else {
        p.setBrush(Washed(row == 1 ? kAccent : kTrack, disabled));
        p.drawRoundedRect(lamp, 1.5, 1.5);
      }
    }
  return image;
}

// Seven-segment style digits of the record time: " 0123456789" in 11 cells of 35 x 46.
QImage RecordTimeFont() {
  const int w = 35, h = 46;
  // A character's place here is its cell: the blank is cell 0 and digit d is cell d + 1, so '4'
  // starts at x = 175.
  const char* table = " 0123456789";
  QImage image(w * 11, h, QImage::Format_RGB32);
  image.fill(kTrack);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Segments a..g of each digit.
  static const uint8_t kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  for (int i = 0; i < 11; ++i) {
    const double x = i * w + 7, top = 5, width = 21, half = 18;
    const QRectF segs[7] = {{x + 2, top, width - 4, 3},        {x + width - 3, top + 2, 3, half - 2},
                            {x + width - 3, top + half + 2, 3, half - 2}, {x + 2, top + 2 * half + 1, width - 4, 3},
                            {x, top + half + 2, 3, half - 2},   {x, top + 2, 3, half - 2},
                            {x + 2, top + half, width - 4, 3}};
    // The blank is tested first because it has no entry: ' ' - '0' is -16, which would read before
    // the table.
    const uint8_t on = table[i] == ' ' ? 0 : kSegments[table[i] - '0'];
    for (int s = 0; s < 7; ++s) {
      p.setPen(Qt::NoPen);
      // Bit s lights segs[s], so the order of the rectangles must follow the bits. Unlit segments
      // are still drawn, a little lighter than the background, and the blank shows all seven that
      // way.
      p.setBrush((on >> s) & 1 ? kAccent : kTrack.lighter(125));
      p.drawRoundedRect(segs[s], 1.2, 1.2);
    }
  }
  return image;
}

// A flat strip for list rows and combo faces.
QImage Strip(int w, int h, const QColor& top, const QColor& bottom) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient shade(0, 0, 0, h);
  shade.setColorAt(0, top);
  shade.setColorAt(1, bottom);
  p.fillRect(QRect(0, 0, w, h), shade);
  p.setPen(kRim);
  // A 1-pixel outline reaches one pixel past the given width and height, so both are reduced by
  // one to keep the right and bottom edges in the image.
  p.drawRect(QRect(0, 0, w - 1, h - 1));
  return image;
}

// A scroll track: a sunk slot along the long side.
QImage Track(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(QRect(0, 0, w, h), kTrack);
  p.setPen(kRim);
  // Lines run along the long sides only and the ends stay open. A square would count as
  // horizontal.
  if (h > w) {
    p.drawLine(0, 0, 0, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
  } else {
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, h - 1, w - 1, h - 1);
  }
  return image;
}

// The thumb's start cap, middle and end cap side by side; each cell capW x capH.
QImage Thumb(int capW, int capH, bool vertical) {
  QImage image(capW * 3, capH, QImage::Format_RGB32);
  image.fill(kTrack);
  QPainter p(&image);
  for (int column = 0; column < 3; ++column) {
    // QRect's right() is the last pixel inside, so lines drawn there stay within the cell.
    const QRect cell(column * capW, 0, capW, capH);
    p.fillRect(cell, kThumb);
    p.setPen(kBodyTop);
    // The cells lie side by side in both orientations. The middle one gets only the lines along
    // the bar, so it looks the same at every step of its length; the closing line belongs to the
    // caps.
    if (vertical) {
      p.drawLine(cell.left(), 0, cell.left(), capH - 1);
      p.drawLine(cell.right(), 0, cell.right(), capH - 1);
      if (column == 0) p.drawLine(cell.left(), 0, cell.right(), 0);
      if (column == 2) p.drawLine(cell.left(), capH - 1, cell.right(), capH - 1);
    } else {
      p.drawLine(cell.left(), 0, cell.right(), 0);
      p.drawLine(cell.left(), capH - 1, cell.right(), capH - 1);
      if (column == 0) p.drawLine(cell.left(), 0, cell.left(), capH - 1);
      if (column == 2) p.drawLine(cell.right(), 0, cell.right(), capH - 1);
    }
  }
  return image;
}

// The spinner: both arrows in one face; columns released, up pressed, down pressed.
QImage Spinner() {
  const int w = 9, h = 14;
  QImage image(w * 3, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int column = 0; column < 3; ++column) {
    for (int half = 0; half < 2; ++half) {
      const QRectF cell(column * w, half * h / 2.0, w, h / 2.0);
      // Column 1 presses the upper half and column 2 the lower; column 0 presses neither.
      const bool pressed = (column == 1 && half == 0) || (column == 2 && half == 1);
      FaceCell(p, cell, pressed ? 1 : 0, 1.5);
      Arrow(p, cell.adjusted(-1, 0, 1, 0), half == 0 ? 0 : 2, pressed ? kAccent : kMark);
    }
  }
  return image;
}

// A quiet texture for the pane without a view: fine diagonal ribs on the panel colour.
QImage PaneTile() {
  // Both sides must stay multiples of the 30-pixel rib spacing: 690 is 23 periods and 570 is 19.
  // Starting at -h below also covers the upper left corner.
  const int w = 690, h = 570;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(0xdf, 0xe3, 0xe8));
  QPainter p(&image);
  p.setPen(QPen(QColor(0xd4, 0xd9, 0xdf), 1));
  // The ribs run at 45 degrees with a period that divides both sides, so tiles join seamlessly.
  for (int x = -h; x < w; x += 30) p.drawLine(x, h, x + h, 0);
  return image;
}

std::map<int, std::function<QImage()>>& Painters() {
  // Built on the first call and returned by reference, so lookups and registrations work on the
  // same table. Should an id be listed twice, the map keeps the first entry.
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
      {kSkinRecordTimeFont, RecordTimeFont},
      {kSkinDropdownArrow, [] { return ArrowButtons(11, 12, 2); }},
      {kSkinPlainButton, PlainButton},
      {kSkinPlainButtonMask, [] { return FilledMask(27, 14, 3.0); }},
      {kSkinEffectComboFace, [] { return Strip(222, 16, kBodyTop, kBodyBottom); }},
      {kSkinEffectComboRow, [] { return Strip(222, 16, kBodyBottom, kBodyBottom.darker(110)); }},
      {kSkinEffectComboButton, [] { return ArrowButtons(16, 16, 2); }},
      {kSkinListScrollTrack, [] { return Track(15, 40); }},
      {kSkinListScrollThumb, [] { return Thumb(15, 3, true); }},
      {kSkinListScrollStartArrow, [] { return ArrowButtons(15, 15, 0); }},
      {kSkinListScrollEndArrow, [] { return ArrowButtons(15, 15, 2); }},
      {kSkinLinksScrollTrack, [] { return Track(15, 40); }},
      {kSkinZoneScrollTrack, [] { return Track(15, 40); }},
      {kSkinWaveScrollTrack, [] { return Track(15, 40); }},
      {kSkinVerticalThumb, [] { return Thumb(13, 3, true); }},
      {kSkinUpArrow, [] { return ArrowButtons(15, 15, 0); }},
      {kSkinDownArrow, [] { return ArrowButtons(15, 15, 2); }},
      {kSkinArrowMask, [] { return FilledMask(15, 15, 2.0); }},
      {kSkinZoneHScrollTrack, [] { return Track(40, 15); }},
      {kSkinWaveHScrollTrack, [] { return Track(40, 15); }},
      {kSkinHorizontalThumb, [] { return Thumb(2, 13, false); }},
      {kSkinLeftArrow, [] { return ArrowButtons(15, 15, 3); }},
      {kSkinRightArrow, [] { return ArrowButtons(15, 15, 1); }},
      {kSkinSpinner, Spinner},
      {kSkinAboutPicture, CDibSplash::Picture},
      {kSkinEmptyPaneTile, PaneTile},
      {kSkinSpinnerMask, [] { return FilledMask(9, 14, 1.5); }},
  };
  return painters;
}

}  // namespace

QImage CorvelSkinBitmap(int id) {
  // An empty std::function would throw when called, so it is treated like an unknown id and gives
  // a null image.
  auto it = Painters().find(id);
  return it == Painters().end() || !it->second ? QImage() : it->second();
}

QImage CorvelSkinStrip(int w, int h, const QColor& top, const QColor& bottom) { return Strip(w, h, top, bottom); }

// Changes only what later lookups paint; images already handed out stay as they are. Removing an
// id that isn't in the table does nothing.
void CorvelRegisterSkin(int id, std::function<QImage()> painter) {
  if (painter)
    Painters()[id] = std::move(painter);
  else
    Painters().erase(id);
}

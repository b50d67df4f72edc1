// The preset globals view's skins, drawn in code: the panel with its printed
// captions, the two-frame headings, the edit boxes, the volume wheel, the
// tuning display and the cord number column.
#include <QLinearGradient>
#include <QPainter>

#include "controls/CorvelSkins.h"
#include "views/presetglobals/CorvelPresetGlobalsControls.h"

namespace {
// The palette shared by the makers below. The lit heading and the bars use separate constants,
// kLit and kAccent, that hold the same value at present, so changing one does not recolour the
// other.
const QColor kPanelTop(0x3b, 0x44, 0x4f);
const QColor kPanelBottom(0x30, 0x38, 0x42);
const QColor kGroup(0x28, 0x2f, 0x38);
const QColor kGroupLine(0x4a, 0x55, 0x62);
const QColor kCaption(0xa9, 0xb6, 0xc4);
const QColor kHeading(0xdc, 0xe4, 0xec);
const QColor kLit(0x5f, 0xb0, 0xe0);
const QColor kWell(0x1a, 0x1f, 0x25);
const QColor kWellRim(0x52, 0x5d, 0x6a);
const QColor kAccent(0x5f, 0xb0, 0xe0);

// Sized in pixels rather than points, so the text keeps fitting the fixed pixel boxes whatever the
// screen's resolution.
QFont CaptionFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// With no width, x is the left edge and align has no effect; drawText at a point takes the
// baseline, so the 9 added to y turns a top edge into one. With a width, the text is aligned
// inside a box 12 pixels high.
void Caption(QPainter& p, int x, int y, const QString& text, int w = 0, Qt::Alignment align = Qt::AlignLeft) {
  p.setPen(kCaption);
  p.setFont(CaptionFont(9));
  if (w <= 0) {
    p.drawText(QPoint(x, y + 9), text);
    return;
  }
  p.drawText(QRect(x, y, w, 12), align | Qt::AlignVCenter, text);
}

// Takes the four edges, not a width and height, with right and bottom exclusive. The half-pixel
// inset puts the one-pixel pen on pixel centres so the line stays sharp: edges 6 and 186 give a
// rectangle from 6.5 to 185.5.
void Group(QPainter& p, int l, int t, int r, int b) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kGroupLine, 1));
  p.setBrush(kGroup);
  p.drawRoundedRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1), 5, 5);
}

// The order matters: a new QImage holds undefined pixels, so the gradient covers the whole of it
// first, then come the opaque groups, and the captions last, or the groups would paint over them.
QImage Background() {
  QImage image(690, 570, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 570);
  g.setColorAt(0, kPanelTop);
  g.setColorAt(1, kPanelBottom);
  p.fillRect(image.rect(), g);
  Group(p, 6, 6, 186, 142);
  Group(p, 188, 3, 283, 100);
  Group(p, 285, 7, 392, 97);
  Group(p, 4, 145, 186, 236);
  Group(p, 188, 97, 393, 237);
  Group(p, 8, 237, 393, 566);
  Group(p, 395, 292, 688, 566);
  Group(p, 396, 6, 685, 291);
  // Preset Globals.
  Caption(p, 14, 86, QStringLiteral("VOLUME (dB)"), 100, Qt::AlignHCenter);
  Caption(p, 110, 86, QStringLiteral("TRANSPOSE"), 70, Qt::AlignHCenter);
  Caption(p, 21, 121, QStringLiteral("TUNING TABLE"));
  // Tempocoil and tempo.
  Caption(p, 196, 72, QStringLiteral("LOCK TO TEMPO"), 84, Qt::AlignHCenter);
  Caption(p, 292, 86, QStringLiteral("TEMPO (BPM)"), 94, Qt::AlignHCenter);
  // Key CC Win.
  Caption(p, 25, 203, QStringLiteral("ON"), 30, Qt::AlignHCenter);
  Caption(p, 81, 203, QStringLiteral("LOW"), 40, Qt::AlignHCenter);
  Caption(p, 129, 203, QStringLiteral("HIGH"), 40, Qt::AlignHCenter);
  // Modulators.
  Caption(p, 200, 122, QStringLiteral("CHAN LAG 1"), 90, Qt::AlignLeft);
  Caption(p, 290, 122, QStringLiteral("CHAN LAG 2"), 90, Qt::AlignLeft);
  Caption(p, 200, 172, QStringLiteral("POLY KEY TIMER"), 90, Qt::AlignLeft);
  Caption(p, 290, 172, QStringLiteral("CHAN RAMP TIME"), 100, Qt::AlignLeft);
  // Initial controllers.
  for (int i = 0; i < 16; ++i) {
    // Eight controllers to a column. For i = 9, col and row are both 1, so "CTRL J" lands at x
    // 201, y 307.
    const int col = i / 8, row = i % 8;
    Caption(p, 14 + 187 * col, 270 + 37 * row, QStringLiteral("CTRL %1").arg(QChar('A' + i)));
    Caption(p, 110 + 187 * col, 268 + 37 * row, QStringLiteral("LABEL"));
  }
  // Cords.
  Caption(p, 424, 326, QStringLiteral("SOURCE"));
  Caption(p, 500, 326, QStringLiteral("AMOUNT (%)"));
  Caption(p, 572, 326, QStringLiteral("DESTINATION"));
  // Sends.
  const char* sends[] = {"MAIN (%)", "AUX 1 (%)", "AUX 2 (%)", "AUX 3 (%)"};
  for (int s = 0; s < 4; ++s) Caption(p, 632, 32 + 60 * s, QString::fromLatin1(sends[s]), 54, Qt::AlignHCenter);
  return image;
}

// A heading: the plain title, and beside it the same title lit.
QImage Heading(const QString& title, int width) {
  // Both frames lie side by side in one image of twice the width, the lit one starting at x =
  // width. The ground is transparent so the panel shows through around the title.
  QImage image(width * 2, 14, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setFont(CaptionFont(10, true));
  for (int frame = 0; frame < 2; ++frame) {
    const QRect r(frame * width, 0, width, 14);
    if (frame == 1) {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Qt::NoPen);
      p.setBrush(kLit.darker(170));
      // The lit plate stops one pixel short of the frame's right edge.
      p.drawRoundedRect(QRectF(r).adjusted(0, 0, -1, 0), 3, 3);
    }
    p.setPen(frame == 1 ? QColor(Qt::white) : kHeading);
    p.drawText(r.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
  }
  return image;
}

// A sunken text well.
QImage Well(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // RGB32 carries no transparency, so the corners outside the rounded rim are filled with the
  // group colour to blend into the panel.
  image.fill(kGroup);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kWellRim, 1));
  p.setBrush(kWell);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 2.5, 2.5);
  return image;
}

// The volume wheel: 129 frames of a bar filled from the left, the last mixed.
QImage VolumeWheel() {
  // Columns 0 to 127 show a value, and column 128 is the mixed look.
  const int w = 85, h = 11, columns = 129;
  QImage image(w * columns, h, QImage::Format_RGB32);
  QPainter p(&image);
  for (int column = 0; column < columns; ++column) {
    const QRectF cell(column * w, 0, w, h);
    p.fillRect(cell, kWellRim.darker(160));
    p.fillRect(cell.adjusted(1, 1, -1, -1), kWell);
    // The mixed frame has no value to show: it gets a dotted line across the well and skips the
    // bar and the marker.
    if (column == columns - 1) {
      p.setPen(QPen(kAccent, 1, Qt::DotLine));
      p.drawLine(QPointF(cell.left() + 3, h / 2.0), QPointF(cell.right() - 3, h / 2.0));
      continue;
    }
    // Spreads 0 to 127 over the 83 pixels inside the one-pixel rim: column 0 gives 0, column 64
    // about 41.8, column 127 the full 83.
    const double x = 83.0 * column / 127;
    p.fillRect(QRectF(cell.left() + 1, 3, x + 1, h - 6), kAccent.darker(140));
    // In the highest columns the two-pixel marker reaches past the cell's right edge. The next
    // cell is painted afterwards from its own edge and covers the excess, so the frames must be
    // drawn from left to right.
    p.fillRect(QRectF(cell.left() + 1 + x, 1, 2, h - 2), QColor(0xee, 0xf2, 0xf6));
  }
  return image;
}

// The cord numbers 1-8, and beside them 9-16.
QImage CordNumbers() {
  // Rows are 28 pixels apart and a number is centred in the top 22 of them, so the height must
  // stay a multiple of the row pitch used in the drawing loop.
  const int w = 18, h = 28 * 8;
  QImage image(w * 2, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setFont(CaptionFont(10, true));
  p.setPen(kHeading);
  for (int frame = 0; frame < 2; ++frame)
    for (int r = 0; r < 8; ++r)
      p.drawText(QRect(frame * w, r * 28, w, 22), Qt::AlignCenter, QString::number(frame * 8 + r + 1));
  return image;
}

// The wet/dry bar: the empty track, then the filled one the fill is copied
// from, up to the value; the lower row is the disabled look.
QImage WetDry() {
  const int w = 120, h = 10;
  QImage image(w * 2, h * 2, QImage::Format_RGB32);
  QPainter p(&image);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      const QRect cell(column * w, row * h, w, h);
      p.fillRect(cell, kWell);
      // Column 0 keeps the bare well. The bar in column 1 is inset by one pixel at the sides and
      // two above and below, which leaves a rim of the well around it.
      if (column == 1) p.fillRect(cell.adjusted(1, 2, -1, -2), row == 0 ? kAccent : kAccent.darker(200));
    }
  return image;
}

// The slider's caption in the room left of it: "D/W", twice (the indicator's two frames).
QImage WetDryCaption() {
  const int w = 18, h = 12;
  QImage image(w * 2, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setFont(CaptionFont(8, true));
  p.setPen(kHeading);
  for (int frame = 0; frame < 2; ++frame) p.drawText(QRect(frame * w, 0, w, h), Qt::AlignCenter, QStringLiteral("D/W"));
  return image;
}

// Hands the registry a maker for each skin id instead of a finished image. It returns a value only
// so that a static can be initialised from it.
bool RegisterAll() {
  CorvelRegisterSkin(kSkinPresetGlobalsBackground, Background);
  const struct {
    int id;
    const char* title;
    int width;
  } headings[] = {
      {kSkinPresetGlobalsLabel, "PRESET GLOBALS", 110}, {kSkinPresetTempocoilLabel, "TEMPOCOIL", 80},
      {kSkinPresetTempoLabel, "INITIAL TEMPO", 92},    {kSkinPresetKeyCCWinLabel, "KEY CC WIN", 110},
      {kSkinPresetModulatorsLabel, "MODULATORS", 110}, {kSkinPresetControllersLabel, "INITIAL CONTROLLERS", 150},
      {kSkinPresetCordsLabel, "CORDS", 90},            {kSkinPresetEffectsLabel, "EFFECTS", 90},
  };
  for (const auto& h : headings) {
    const QString title = QString::fromLatin1(h.title);
    const int width = h.width;
    // The title and width are captured by value, since the maker can outlive both the loop
    // variable and the local table.
    CorvelRegisterSkin(h.id, [title, width] { return Heading(title, width); });
  }
  // The wells share one drawing and differ in width alone; the height is 16 throughout.
  CorvelRegisterSkin(kSkinPresetGlobalsEdit, [] { return Well(36, 16); });
  CorvelRegisterSkin(kSkinPresetCordEdit, [] { return Well(40, 16); });
  CorvelRegisterSkin(kSkinPresetKeyCCWinEdit, [] { return Well(26, 16); });
  CorvelRegisterSkin(kSkinPresetLabelEdit, [] { return Well(70, 16); });
  CorvelRegisterSkin(kSkinPresetWetDryLabel, WetDryCaption);
  CorvelRegisterSkin(kSkinPresetCordSourceDisplay, [] { return Well(64, 16); });
  CorvelRegisterSkin(kSkinPresetCordDestinationDisplay, [] { return Well(93, 16); });
  CorvelRegisterSkin(kSkinPresetTuningDisplay, [] { return Well(128, 16); });
  CorvelRegisterSkin(kSkinPresetVolumeWheel, VolumeWheel);
  CorvelRegisterSkin(kSkinPresetCordNumberLabel, CordNumbers);
  CorvelRegisterSkin(kSkinPresetWetDrySlider, WetDry);
  return true;
}
}  // namespace

void RegisterPresetGlobalsSkins() {
  // A function-local static is initialised once, on the first call, so repeated calls register
  // nothing twice. Nothing here runs before main unless a caller does.
  static const bool done = RegisterAll();
  (void)done;
}

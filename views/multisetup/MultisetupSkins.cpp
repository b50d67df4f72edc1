// The multisetup page's skins, drawn in code: text wells, the activity light,
// the channel numbers (plain, then highlighted), the tracks, the wheels and the buttons' frames.
#include <QPainter>
#include <QStringList>

#include "controls/CorvelSkins.h"
#include "views/multisetup/CorvelMultisetupControls.h"

namespace {
// Draws the multisetup page's pictures with QPainter and registers a factory for each under its
// skin id. RegisterMultisetupSkins is the way in: it has the Tv skins ensured on every call, then
// runs RegisterAll once. Controls with several looks get one image holding all their frames,
// mostly built by Frames, which hands a drawing lambda one cell at a time; whoever shows such a
// skin must pick cells by the same column and row order. Wells, tracks and the background are
// single pictures.
const QColor kWell(0xc9, 0xd3, 0xd2);
const QColor kWellRim(0x6a, 0x76, 0x78);
const QColor kDarkWell(0x1a, 0x22, 0x26);
const QColor kDarkRim(0x4a, 0x58, 0x5e);
const QColor kAccent(0x5f, 0xb0, 0xe0);
const QColor kTrack(0x24, 0x2b, 0x31);
const QColor kLed(0x6c, 0xf0, 0x6a);
const QColor kFace(0x3a, 0x44, 0x4e);

// The half-pixel offset and the size less one put the one-pixel outline on pixel centres, so
// antialiasing keeps it sharp and inside the image. The first fill shows only at the corners
// outside the rounded shape, which is why it follows the surface the well lies on.
QImage Well(int w, int h, bool dark) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(dark ? kTrack : kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(dark ? kDarkRim : kWellRim, 1));
  p.setBrush(dark ? kDarkWell : kWell);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 2.5, 2.5);
  return image;
}

// Frames side by side; draw(p, cell, column, row).
template <class Draw>
QImage Frames(int w, int h, int columns, int rows, Draw draw) {
  // The painter is neither moved nor clipped to the cell: draw gets the cell in whole-image
  // coordinates and has to add cell.left() and cell.top() itself. With cells 85 wide, column 2
  // starts at x = 170. Pen, brush and font also carry over from one cell to the next, so a drawing
  // lambda sets what it uses.
  QImage image(w * columns, h * rows, QImage::Format_RGB32);
  image.fill(kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) draw(p, QRect(c * w, r * h, w, h), c, r);
  return image;
}

// Column 0 is the dark light, column 1 the lit one; darker(400) brings the brightness down to a
// quarter.
QImage Led() {
  return Frames(10, 10, 2, 1, [](QPainter& p, QRect cell, int c, int) {
    p.setPen(QPen(kDarkRim, 1));
    p.setBrush(c == 1 ? kLed : kLed.darker(400));
    p.drawEllipse(QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5));
  });
}

// Columns 0 to 63 are the plain numbers 1 to 64 and columns 64 to 127 the same numbers
// highlighted, so channel ch (from 0) is found at ch or ch + 64. Column 70 is a lit "7": 70 % 64 +
// 1.
QImage ChannelNumbers() {
  return Frames(22, 14, 128, 1, [](QPainter& p, QRect cell, int c, int) {
    const bool lit = c >= 64;
    if (lit) {
      // The plate has no outline. The pen is set again before the text, which would not show with
      // NoPen.
      p.setPen(Qt::NoPen);
      p.setBrush(kAccent.darker(130));
      p.drawRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), 2, 2);
    }
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(lit ? QColor(Qt::white) : QColor(0xb8, 0xc4, 0xcc));
    p.drawText(cell, Qt::AlignCenter, QString::number(c % 64 + 1));
  });
}

// Along the long side: a track taller than wide makes the slider vertical.
QImage Track(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kFace);
  QPainter p(&image);
  // A 100 by 12 track gets a groove 92 long and 4 high at (4, 4); a 16 by 166 one gets a groove 4
  // wide and 158 long at (6, 4). The four pixels left free at both ends stay in the face colour.
  const QRect groove = w >= h ? QRect(4, h / 2 - 2, w - 8, 4) : QRect(w / 2 - 2, 4, 4, h - 8);
  p.fillRect(groove, kDarkWell);
  p.setPen(kDarkRim);
  // Without antialiasing drawRect reaches one pixel beyond the rectangle's width and height, so it
  // is shrunk by one to keep the rim on the groove.
  p.drawRect(groove.adjusted(0, 0, -1, -1));
  return image;
}

// The master slider's thumb across its vertical track: every frame alike, the second row greyed.
QImage MasterThumb() {
  return Frames(16, 8, 65, 2, [](QPainter& p, QRect cell, int, int r) {
    p.setPen(QPen(kDarkRim, 1));
    p.setBrush(r == 0 ? QColor(0xdd, 0xe4, 0xea) : QColor(0x80, 0x88, 0x90));
    p.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setPen(kAccent.darker(120));
    // The mark runs across the thumb, two pixels short of both sides, on the row that
    // QRect::center rounds down to: y = 3 of 8.
    p.drawLine(cell.left() + 2, cell.center().y(), cell.right() - 2, cell.center().y());
  });
}

// Frames 0 to 127 show a 7-bit value; frame 128 is the empty well, with neither bar nor marker. A
// bipolar wheel grows its bar from the middle, a unipolar one from the left edge.
QImage Wheel(bool bipolar) {
  return Frames(85, 11, 129, 1, [bipolar](QPainter& p, QRect cell, int c, int) {
    p.fillRect(cell, kDarkRim);
    p.fillRect(cell.adjusted(1, 1, -1, -1), kDarkWell);
    if (c == 128) return;
    // Value 0 puts the two-pixel marker at offset 1 and value 127 at offset 82, so it covers 82
    // and 83 and still leaves the right rim of the 85-pixel cell visible.
    const int x = cell.left() + 1 + 81 * c / 127;
    const int from = bipolar ? cell.left() + 42 : cell.left() + 1;
    // min and abs let the bar run to either side of its origin, and the + 1 counts both end
    // pixels. Bipolar frame 0 fills offsets 1 to 42. The y values are absolute, which works
    // because this skin has a single row.
    p.fillRect(QRect(std::min(from, x), 3, std::abs(x - from) + 1, 5), kAccent.darker(140));
    p.fillRect(QRect(x, 1, 2, 9), QColor(0xee, 0xf2, 0xf6));
  });
}

// Released, pressed, disabled across; off, on, mixed down.
QImage Button(int w, int h, const QString& caption) {
  return Frames(w, h, 3, 3, [caption](QPainter& p, QRect cell, int c, int r) {
    p.setPen(QPen(kDarkRim, 1));
    // lighter(90) is below 100 and so darkens: a pressed button is darker than a released one in
    // all three rows. The disabled column keeps the released face and differs by its grey text.
    p.setBrush(r == 1 ? kAccent.darker(c == 1 ? 160 : 120) : kFace.lighter(c == 1 ? 90 : 130));
    p.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c == 2 ? QColor(0x80, 0x88, 0x90) : QColor(Qt::white));
    // The mixed row has the face of the off row, so the dash is what tells the two apart.
    p.drawText(cell, Qt::AlignCenter, r == 2 ? QStringLiteral("-") : caption);
  });
}

// The aux effects' bypass switch: lit (amber, as a warning) while the effect
// is bypassed, dark while it runs.
QImage BypassButton(int w, int h) {
  const QColor amber(0xe8, 0xa2, 0x2c);
  return Frames(w, h, 3, 3, [amber](QPainter& p, QRect cell, int c, int r) {
    p.setPen(QPen(kDarkRim, 1));
    // darker(100) leaves the amber as it is, for the released lit look; pressed is darkened to 150
    // and disabled to 190. The mixed row takes the unlit face.
    p.setBrush(r == 1 ? amber.darker(c == 1 ? 150 : c == 2 ? 190 : 100) : kFace.lighter(c == 1 ? 90 : 130));
    p.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    // The disabled grey is tested first, so it also wins on the lit row; the near-black is for
    // reading on amber.
    p.setPen(c == 2 ? QColor(0x80, 0x88, 0x90) : r == 1 ? QColor(0x20, 0x18, 0x08) : QColor(Qt::white));
    p.drawText(cell, Qt::AlignCenter, r == 2 ? QStringLiteral("-") : QStringLiteral("BYP"));
  });
}

// Frame 1 is the accented look and frame 0 the plain one; any further frame would be plain too.
QImage Caption(int w, int h, const QString& text, int frames) {
  return Frames(w, h, frames, 1, [text](QPainter& p, QRect cell, int c, int) {
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(c == 1 ? kAccent : QColor(0xb8, 0xc4, 0xcc));
    p.drawText(cell, Qt::AlignCenter, text);
  });
}

// One picture of the whole strip per selected tab; with disabled looks a
// second column beside it with every tab greyed.
QImage Tabs(const QStringList& captions, int tabWidth, bool disabledColumn = false) {
  // The image has one row per selected tab. Five tabs of 44 give 220 by 80; four of 48 with the
  // disabled column give 384 by 64.
  const int n = static_cast<int>(captions.size()), h = 16, columns = disabledColumn ? 2 : 1;
  QImage image(tabWidth * n * columns, h * n, QImage::Format_RGB32);
  image.fill(kFace);
  QPainter p(&image);
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(8);
  f.setBold(true);
  p.setFont(f);
  for (int column = 0; column < columns; ++column)
    for (int selected = 0; selected < n; ++selected)
      for (int t = 0; t < n; ++t) {
        const QRect cell(column * tabWidth * n + t * tabWidth, selected * h, tabWidth, h);
        const bool grey = column == 1;
        p.setPen(QPen(kDarkRim, 1));
        p.setBrush(grey ? kFace.darker(120) : t == selected ? kAccent.darker(130) : kFace.lighter(115));
        // The shape reaches 2.5 pixels below its row, which pushes the rounded bottom corners out
        // and leaves the tab open at the foot. The spill lands in the next row, which is drawn
        // later over it, so rows must go from top to bottom.
        p.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, 2.5), 3, 3);
        p.setPen(grey ? QColor(0x70, 0x78, 0x80) : t == selected ? QColor(Qt::white) : QColor(0xb8, 0xc4, 0xcc));
        p.drawText(cell, Qt::AlignCenter, captions[t]);
      }
  return image;
}

// The strip area's backdrop: single strip, strips with outputs, strips with an effect panel.
QImage StripPage() {
  // Frame 1 lets the strip rows run to the right edge, where the outputs are; frame 2 ends them at
  // 476, ahead of the panel at 484. Frame 0 has labels in place of rows.
  return Frames(688, 302, 3, 1, [](QPainter& p, QRect cell, int c, int) {
    p.setPen(QPen(kDarkRim, 1));
    p.setBrush(kFace.darker(115));
    p.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // The strips' rows, 17 pixels apart from the page's top.
    const int stripsRight = c == 1 ? cell.right() - 2 : cell.left() + 476;
    if (c != 0)
      for (int r = 0; r < 16; ++r)
        p.fillRect(QRect(cell.left() + 2, cell.top() + 10 + 17 * r, stripsRight - cell.left() - 2, 16),
                   r % 2 ? kFace.darker(118) : kFace.darker(108));
    if (c == 0) {
      QFont f(QStringLiteral("Sans"));
      f.setPixelSize(9);
      f.setBold(true);
      p.setFont(f);
      p.setPen(QColor(0xb8, 0xc4, 0xcc));
      // The page's corner stands for (1, 25) in the view, so the labels can be listed in view
      // coordinates: "PRESET" at (36, 42) is drawn at (35, 17) of the frame. These points are the
      // text's left end and baseline, not its top.
      const QPoint o = cell.topLeft() - QPoint(1, 25);  // view coordinates
      const struct {
        int x, y;
        const char* text;
      } labels[] = {{36, 42, "PRESET"}, {254, 42, "CHANNEL"}, {44, 96, "NAME"}, {202, 139, "CATEGORY"},
                    {98, 209, "VOLUME"},  {266, 209, "PAN"},     {117, 266, "OUTPUT"}, {256, 264, "FX A"},
                    {297, 264, "FX B"},   {340, 264, "AUX"}};
      for (const auto& l : labels) p.drawText(o + QPoint(l.x, l.y), QString::fromLatin1(l.text));
    }
    if (c != 1) {
      // The aux effect panel beside the strips or the single strip.
      p.setBrush(kFace.darker(135));
      p.drawRoundedRect(QRectF(cell.left() + 484, cell.top() + 4, 200, 294), 4, 4);
    }
  });
}

// The wet/dry bar: the empty track, then the filled one the fill is copied
// from, up to the value; the lower row is the disabled look.
QImage WetDry() {
  // The fill leaves a border of one pixel at the sides and two above and below, so the well's
  // colour still frames it where it is copied over the empty track.
  return Frames(80, 10, 2, 2, [](QPainter& p, QRect cell, int c, int r) {
    p.fillRect(cell, kDarkWell);
    if (c == 1) p.fillRect(cell.adjusted(1, 2, -1, -2), r == 0 ? kAccent : kAccent.darker(200));
  });
}

// The whole page under the controls, with the labels of the master area.
QImage Background() {
  QImage image(690, 570, QImage::Format_RGB32);
  image.fill(kFace.darker(130));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const auto panel = [&p](QRect r) {
    p.setPen(QPen(kDarkRim, 1));
    p.setBrush(kFace.darker(112));
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  };
  panel(QRect(8, 330, 302, 234));    // controllers
  panel(QRect(316, 330, 162, 234));  // tune, transpose, filter, lock
  panel(QRect(482, 330, 118, 234));  // tempo, aux outputs, limiter
  panel(QRect(602, 326, 84, 238));   // meters and main volume
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0xb8, 0xc4, 0xcc));
  const auto label = [&p](int x, int y, const QString& t) { p.drawText(QPoint(x, y), t); };
  label(14, 340, QStringLiteral("MIDI CONTROLLERS"));
  // The letters A to P go in four columns, 76 apart, and four rows, 57 apart: j = 5 is "F" at (96,
  // 409).
  for (int j = 0; j < 16; ++j) label(20 + 76 * (j % 4), 352 + 57 * (j / 4), QString(QChar('A' + j)));
  label(338, 340, QStringLiteral("TUNE"));
  label(420, 340, QStringLiteral("TRANSPOSE"));
  label(324, 408, QStringLiteral("FILTER OVERRIDE"));
  label(324, 530, QStringLiteral("LOCK TEMPO"));
  label(506, 340, QStringLiteral("TEMPO"));
  label(486, 413, QStringLiteral("AUX OUTPUTS"));
  label(486, 528, QStringLiteral("LIMIT"));
  label(518, 522, QStringLiteral("RELEASE"));
  label(646, 336, QStringLiteral("MAIN"));
  return image;
}

// Hands over functions, not finished images. The result is always true and exists so that a static
// can be initialised from this call.
bool RegisterAll() {
  CorvelRegisterSkin(4209, Background);
  CorvelRegisterSkin(kSkinMultiFilterGraphic, [] { return Well(148, 72, true); });
  const struct {
    int id, w, h;
    bool dark;
  } wells[] = {
      {kSkinMultiPresetDisplay, 120, 16, false},      {kSkinMultiOutputDisplay, 64, 16, false},
      {kSkinMultiVolumeEdit, 30, 16, false},          {kSkinMultiPanEdit, 30, 16, false},
      {kSkinMultiMasterEdit, 44, 16, false},          {kSkinMultiLimitEdit, 44, 16, false},
      {kSkinMultiOffsetEdit, 30, 16, false},          {kSkinMultiOffsetDisplay, 40, 12, true},
      {kSkinMultiAuxOutputDisplay, 80, 16, false},    {kSkinMultiSinglePresetEdit, 50, 16, true},
      {kSkinMultiSingleChannelEdit, 26, 16, true},    {kSkinMultiSinglePresetDisplay, 150, 16, true},
      {kSkinMultiSingleBankProgram, 64, 16, true},    {kSkinMultiSingleCategoryDisplay, 100, 16, true},
      {kSkinMultiSingleOutputDisplay, 80, 16, false},  {kSkinMultiFilterDisplay, 90, 16, false},
      {kSkinMultiLockTempoDisplay, 50, 16, false},
  };
  for (const auto& w : wells) {
    // Copied out of the row so that the lambda holds its own values; the table is a local and ends
    // with this function.
    const int width = w.w, height = w.h;
    const bool dark = w.dark;
    CorvelRegisterSkin(w.id, [width, height, dark] { return Well(width, height, dark); });
  }
  CorvelRegisterSkin(kSkinMultiMidiLed, Led);
  CorvelRegisterSkin(kSkinMultiChannelNumber, ChannelNumbers);
  CorvelRegisterSkin(kSkinMultiVolumeTrack, [] { return Track(100, 12); });
  CorvelRegisterSkin(kSkinMultiPanTrack, [] { return Track(64, 12); });
  CorvelRegisterSkin(kSkinMultiMasterTrack, [] { return Track(16, 166); });
  // The shared slider thumb is looked up when the lambda runs, not at registration.
  CorvelRegisterSkin(kSkinMultiPanThumb, [] { return CorvelSkinBitmap(kSkinSliderThumb); });
  CorvelRegisterSkin(kSkinMultiMasterThumb, MasterThumb);
  CorvelRegisterSkin(kSkinMultiVolumeWheel, [] { return Wheel(false); });
  CorvelRegisterSkin(kSkinMultiPanWheel, [] { return Wheel(true); });
  CorvelRegisterSkin(kSkinMultiBigButton, [] { return Button(30, 20, QStringLiteral("FX")); });
  CorvelRegisterSkin(kSkinMultiBypassButton, [] { return BypassButton(20, 14); });
  CorvelRegisterSkin(kSkinMultiSingleCategoryButton, [] { return Button(28, 14, QStringLiteral("CAT")); });
  // Unlike the two-frame captions, the text changes with the frame as well as the colour: "ALL"
  // plain, "CAT" accented.
  CorvelRegisterSkin(kSkinMultiSingleCategoryIndicator, [] {
    return Frames(30, 12, 2, 1, [](QPainter& p, QRect cell, int c, int) {
      QFont f(QStringLiteral("Sans"));
      f.setPixelSize(9);
      p.setFont(f);
      p.setPen(c == 1 ? kAccent : QColor(0xb8, 0xc4, 0xcc));
      p.drawText(cell, Qt::AlignCenter, c == 1 ? QStringLiteral("CAT") : QStringLiteral("ALL"));
    });
  });
  // It sits left of its slider, in the 19 pixels before it.
  CorvelRegisterSkin(kSkinMultiWetDryLabel, [] { return Caption(18, 12, QStringLiteral("MIX"), 2); });
  CorvelRegisterSkin(kSkinMultiWetDrySlider, WetDry);
  CorvelRegisterSkin(kSkinMultiStripPage, StripPage);
  CorvelRegisterSkin(kSkinMultiChannelTabs, [] {
    return Tabs({QStringLiteral("SINGLE"), QStringLiteral("1 - 16"), QStringLiteral("17 - 32"), QStringLiteral("33 - 48"),
                 QStringLiteral("49 - 64")},
                44);
  });
  CorvelRegisterSkin(kSkinMultiEffectsTabs, [] {
    return Tabs({QStringLiteral("OUTS"), QStringLiteral("AUX FX 1"), QStringLiteral("AUX FX 2"), QStringLiteral("AUX FX 3")},
                48, true);
  });
  return true;
}
}  // namespace

void RegisterMultisetupSkins() {
  // This stands outside the once-only static, so it runs on every call, and before the first
  // registration here.
  CorvelEnsureTvSkins();
  // A function-local static is initialised once, even with several threads calling, so repeated
  // calls do not register the skins again.
  static const bool done = RegisterAll();
  (void)done;
}

/*
 * Draws the bitmaps of the range bars, keyboards, envelope grid and level meters with QPainter
 * instead of reading them from image files. CorvelEnsureSpanSkins pairs skin ids with painter
 * functions once per process, and those painters share nothing but the palette constants.
 * CorvelKeyboardSkinRange supplies the key range that picks the bright keys of a registered
 * keyboard. CorvelPianoSkin and CorvelPaintOctaveNumber work outside the ids: a caller passes its
 * own geometry or painter and gets the result directly.
 */
#include "controls/CorvelSpanSkins.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <mutex>

#include "app/CRestrictedEdit.h"
#include "controls/CDibKeyboard.h"

namespace {

// The kit's palette (as the knobs and sliders use it).
const QColor kRim(0x25, 0x2b, 0x33);
const QColor kTrack(0x2a, 0x30, 0x39);
const QColor kTrackLight(0x3a, 0x42, 0x4e);
const QColor kAccent(0x5f, 0xb0, 0xe0);
const QColor kMark(0xee, 0xf2, 0xf6);
const QColor kWarm(0xe0, 0x9a, 0x5f);
const QColor kHot(0xe0, 0x5f, 0x5f);

QImage ColourStrip() {
  // A new QImage holds undefined pixels, so the loop must write all 14 rows. Dividing by 13, not
  // 14, makes t reach exactly 1.0 on the last row.
  QImage image(1, 14, QImage::Format_RGB32);
  for (int y = 0; y < 14; ++y) {
    // Lit from above: lighter on top, deeper below.
    const double t = y / 13.0;
    image.setPixel(0, y, QColor::fromRgbF(0.56 - 0.22 * t, 0.78 - 0.24 * t, 0.93 - 0.2 * t).rgb());
  }
  return image;
}

// A slot with ticks: every `every` values a short tick, every `major` a long one.
QImage RangeTrack(int width, int axisLow, int axisHigh, bool keys) {
  // The first fill covers the undefined pixels, and the second leaves a one-pixel border of it
  // showing.
  QImage image(width, 14, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), kRim);
  p.fillRect(QRect(1, 1, width - 2, 12), kTrack);
  // As the range control places them: keys in slots over the whole width, other values on points.
  const int span = axisHigh - axisLow + (keys ? 1 : 0);
  // Points need the last value on the last pixel: at width 351, velocity 127 lands on 127 * 350 /
  // 127 = 350. Keys need room after their start: key 108 of 21..108 starts at 87 * 351 / 88 = 347
  // and ends at 351.
  const int length = keys ? width : width - 1;
  for (int v = axisLow; v <= axisHigh; ++v) {
    const int x = (v - axisLow) * length / span;
    if (keys) {
      // The black keys as darker cells, the Cs as light ticks.
      static const bool black[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
      // The end of a slot comes from the same formula as the start of its neighbour, so integer
      // rounding leaves neither gaps nor overlaps between keys.
      const int next = (v + 1 - axisLow) * length / span;
      // A plain remainder is enough as index because the axes used here start at 0 or 21; a
      // negative value would index before the table.
      if (black[v % 12]) p.fillRect(QRect(x, 1, std::max(1, next - x), 6), kRim);
      if (v % 12 == 0) p.fillRect(QRect(x, 1, 1, 12), kTrackLight);
    } else if (v % 16 == 0) {
      // Values 0, 16, 32 up to 112 get a tick in the lower rows 9 to 12; at width 351, value 16
      // stands at x = 44.
      p.fillRect(QRect(x, 9, 1, 4), kTrackLight);
    }
  }
  return image;
}

// The second remainder keeps the index in 0..11 for negative keys too: -1 becomes 11, a white key.
bool IsBlack(int key) {
  static const bool black[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  return black[((key % 12) + 12) % 12];
}

// All 128 keys are drawn whatever the range; first and last, both inclusive, just choose the
// brighter shades. The width follows from the 75 white keys among 0..127 at 9 pixels each, 675 in
// total.
QImage Keyboard(int first, int last) {
  const int w = 9, rowH = 55;
  QImage image(675, rowH * 2, QImage::Format_RGB32);
  image.fill(kRim);
  QPainter p(&image);
  QFont font;
  // A size in pixels keeps the lettering within the 9-pixel keys at any screen resolution.
  font.setPixelSize(7);
  p.setFont(font);
  for (int row = 0; row < 2; ++row) {
    const int top = row * rowH;
    int m = 0;
    for (int key = 0; key < 128; ++key) {
      // Black keys take no column of their own, so m, which counts white keys, must not advance
      // for them. They are painted after this loop, as they lie over the white ones.
      if (IsBlack(key)) continue;
      const bool in = key >= first && key <= last;
      const QRect r(m * w, top, w, rowH);
      QColor face = in ? QColor(0xf4, 0xf6, 0xf8) : QColor(0xa8, 0xb0, 0xba);
      if (row == 1) face = in ? kAccent.lighter(130) : kAccent.darker(110);
      p.fillRect(r.adjusted(0, 0, -1, -1), face);
      p.fillRect(QRect(r.right(), top, 1, rowH), kRim);
      if (key % 12 == 0) {
        p.setPen(in ? kRim : QColor(0x50, 0x58, 0x62));
        // The translation and rotation must be undone before the next key, or its rectangles would
        // be drawn turned as well.
        p.save();
        p.translate(r.left() + 1, top + rowH - 2);
        p.rotate(-90);
        // After the quarter turn the text runs upwards and the y offset of 6 points right, which
        // puts the baseline near the key's right edge.
        p.drawText(QPoint(0, 6), FormatNoteName(key));
        p.restore();
      }
      ++m;
    }
    // The black keys over the whites: C#, D#, F#, G#, A# at 7, 17, 33, 43, 53 in each octave of 63.
    static const int offsets[5] = {7, 17, 33, 43, 53};
    static const int semis[5] = {1, 3, 6, 8, 10};
    for (int octave = 0; octave * 12 < 128; ++octave)
      for (int b = 0; b < 5; ++b) {
        const int key = octave * 12 + semis[b];
        // The eleventh octave is cut short: 121, 123 and 126 are drawn, and 128 ends the inner
        // loop.
        if (key > 127) break;
        const bool in = key >= first && key <= last;
        const QRect r(octave * 63 + offsets[b], top, 5, 35);
        QColor face = in ? QColor(0x2a, 0x30, 0x39) : QColor(0x4a, 0x52, 0x5d);
        if (row == 1) face = kAccent.darker(160);
        p.fillRect(r, face);
        // The highlight covers three rows and leaves the lowest row of the key in the face colour.
        p.fillRect(QRect(r.left() + 1, r.bottom() - 3, 3, 3), face.lighter(140));
      }
  }
  return image;
}

}  // namespace

// The key rectangles come from CDibKeyboard::LayoutKeys, so the picture follows the same geometry
// as a keyboard that lays out its keys with the same arguments.
QImage CorvelPianoSkin(int lowestKey, int highestKey, int whiteKeyWidth, int blackKeyWidth, int blackKeyHeight,
                       int height, const std::array<int, 5>& blackKeyOffsets) {
  const CDibKeyboard::KeyLayout keys = CDibKeyboard::LayoutKeys(lowestKey, highestKey, whiteKeyWidth, blackKeyWidth,
                                                                blackKeyHeight, blackKeyOffsets, height);
  // A layout without white keys would give a width of 0 and a null image that cannot be painted
  // on, hence at least one column.
  const int width = std::max(1, static_cast<int>(keys.whiteRects.size()) * whiteKeyWidth);
  QImage image(width, height * 2, QImage::Format_RGB32);
  image.fill(kRim);
  QPainter p(&image);
  for (int row = 0; row < 2; ++row) {
    const QPoint down(0, row * height);
    for (size_t i = 0; i < keys.whiteRects.size(); ++i) {
      const QRect r = keys.whiteRects[i].translated(down);
      p.fillRect(r.adjusted(0, 0, -1, -1), row == 0 ? QColor(0xf4, 0xf6, 0xf8) : kAccent.lighter(130));
    }
    // This loop has to follow the white keys, whose rectangles would otherwise cover the black
    // ones.
    for (const QRect& key : keys.blackRects) {
      const QRect r = key.translated(down);
      const QColor face = row == 0 ? QColor(0x2a, 0x30, 0x39) : kAccent.darker(160);
      p.fillRect(r, face);
      p.fillRect(QRect(r.left() + 1, r.bottom() - 3, r.width() - 2, 3), face.lighter(140));
    }
  }
  return image;
}

// Key 60 gives 60 / 12 - 2 = 3 and key 0 gives -2. The text box ends two rows above the key's
// bottom edge, and save and restore hand the painter back with the caller's font and pen.
void CorvelPaintOctaveNumber(QPainter& p, const QRect& whiteKey, int key) {
  QFont font;
  font.setPixelSize(7);
  p.save();
  p.setFont(font);
  p.setPen(kTrackLight);
  p.drawText(QRect(whiteKey.left(), whiteKey.bottom() - 9, whiteKey.width() - 1, 8), Qt::AlignCenter,
             QString::number(key / 12 - 2));
  p.restore();
}

namespace {

QImage EnvelopeGrid() {
  QImage image(187, 143, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), kRim);
  const QRect inner(4, 4, 179, 135);
  p.fillRect(inner, kTrack);
  p.setPen(kTrackLight);
  for (int i = 0; i <= 7; ++i) p.drawLine(inner.left() + i * 25, inner.top(), inner.left() + i * 25, inner.bottom());
  for (int j = 0; j <= 4; ++j) {
    // Using height - 1 puts the last line on the bottom row: y takes the values 4, 37, 71, 104 and
    // 138.
    const int y = inner.top() + j * (inner.height() - 1) / 4;
    p.drawLine(inner.left(), y, inner.right(), y);
  }
  return image;
}

// Two frames side by side: the unlit meter and the lit one, segments of `segment`
// pixels with a one-pixel gap, warm towards the top, the clip zone red.
QImage Meter(int width, int height, int segment, bool vertical, int clipZone) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), kRim);
  // The width given covers both frames, so 34 makes two meters of 17 pixels.
  const int fw = width / 2;
  for (int lit = 0; lit < 2; ++lit) {
    const QRect frame(lit * fw, 0, fw, height);
    const int length = vertical ? height : fw;
    for (int s = 0; s < length; s += segment) {
      const double t = static_cast<double>(s) / length;  // 0 at the bar's start
      // For a height of 193 in steps of 3, the warm colour starts at s = 126 and the hot one at s
      // = 165.
      QColor c = t > 0.85 ? kHot : t > 0.65 ? kWarm : kAccent;
      // A clip zone of 0 matches no segment, as s stays below length.
      if (s >= length - clipZone) c = kHot;
      if (!lit) c = c.darker(300);
      // One pixel of each step is left as the gap; a segment of 1 still gets a visible pixel.
      const int size = std::max(1, segment - 1);
      if (vertical)
        p.fillRect(QRect(frame.left() + 2, height - s - size, fw - 4, size), c);
      else
        p.fillRect(QRect(frame.left() + s, 2, size, height - 4), c);
    }
  }
  return image;
}

}  // namespace

// Both ends are inclusive and both pointers must be valid, as they are written without a check.
// The full keyboard and unknown ids fall to the default, 0 to 127.
void CorvelKeyboardSkinRange(int bitmapId, int* first, int* last) {
  switch (bitmapId) {
    case kSkinKeyboardPiano: *first = 21, *last = 108; break;
    case kSkinKeyboardThreeOctave: *first = 48, *last = 84; break;
    case kSkinKeyboardQk61: *first = 36, *last = 96; break;
    case kSkinKeyboardQk49: *first = 36, *last = 84; break;
    case kSkinKeyboardQk25: *first = 48, *last = 72; break;
    default: *first = 0, *last = 127; break;
  }
}

void CorvelEnsureSpanSkins() {
  // Further calls do nothing, and a call from another thread waits until the first has registered
  // everything.
  static std::once_flag once;
  std::call_once(once, [] {
    CorvelRegisterSkin(kSkinRangeColourStrip, ColourStrip);
    CorvelRegisterSkin(kSkinLinksKeyRange, [] { return RangeTrack(351, 21, 108, true); });
    CorvelRegisterSkin(kSkinZoneKeyRange, [] { return RangeTrack(351, 21, 108, true); });
    CorvelRegisterSkin(kSkinLinksVelocityRange, [] { return RangeTrack(351, 0, 127, false); });
    CorvelRegisterSkin(kSkinZoneVelocityRange, [] { return RangeTrack(351, 0, 127, false); });
    CorvelRegisterSkin(kSkinLinksCcRange, [] { return RangeTrack(221, 0, 127, false); });
    CorvelRegisterSkin(kSkinZoneCcRange, [] { return RangeTrack(226, 0, 127, false); });
    // The painter captures id by value because the loop variable is gone when it runs later.
    for (int id : {kSkinKeyboardFull, kSkinKeyboardPiano, kSkinKeyboardQk61, kSkinKeyboardThreeOctave, kSkinKeyboardQk25,
                   kSkinKeyboardQk49})
      CorvelRegisterSkin(id, [id] {
        int first = 0, last = 127;
        CorvelKeyboardSkinRange(id, &first, &last);
        return Keyboard(first, last);
      });
    CorvelRegisterSkin(kSkinEnvelopeGrid, EnvelopeGrid);
    CorvelRegisterSkin(kSkinOutputMeterLeft, [] { return Meter(34, 193, 3, true, 10); });
    CorvelRegisterSkin(kSkinOutputMeterRight, [] { return Meter(34, 193, 3, true, 10); });
    CorvelRegisterSkin(kSkinLimiterMeter, [] { return Meter(162, 14, 3, false, 0); });
    CorvelRegisterSkin(kSkinInputMeter, [] { return Meter(34, 148, 2, true, 2); });
  });
}

#pragma once
// The skins of the range controls, keyboards, envelope grid and meters, drawn
// in code in the kit's palette and put under their ids the first time one of
// these controls is made.
#include <QImage>
#include <array>

#include "controls/CorvelSkins.h"

class QPainter;
class QRect;

enum CorvelSpanSkinId : int {
  kSkinRangeColourStrip = 4343,  // 1 x 14: the band's colour across its thickness
  kSkinLinksCcRange = 4801,      // 221 x 14
  kSkinLinksKeyRange = 4803,     // 351 x 14, keys 21..108
  kSkinLinksVelocityRange = 4820,
  kSkinZoneCcRange = 4401,  // 226 x 14
  kSkinZoneKeyRange = 4411,
  kSkinZoneVelocityRange = 4419,
  kSkinKeyboardFull = 4311,  // 675 x 110: keys up, keys down
  kSkinKeyboardPiano = 4312,
  kSkinKeyboardQk61 = 4313,
  kSkinKeyboardThreeOctave = 4314,
  kSkinKeyboardQk25 = 4315,
  kSkinKeyboardQk49 = 4316,
  kSkinEnvelopeGrid = 4611,     // 187 x 143
  kSkinOutputMeterRight = 4100,  // 34 x 193: unlit, lit
  kSkinOutputMeterLeft = 4101,
  kSkinLimiterMeter = 4105,  // 162 x 14
  kSkinInputMeter = 394,     // 34 x 148
};

// A keyboard's skin for the range and geometry the keyboard lays its keys out
// by: the keys up in the first row, down in the second, height pixels each.
// It bears no octave numbers: the keyboard writes them for the keys as they
// play (CorvelPaintOctaveNumber), whatever its octave shift.
QImage CorvelPianoSkin(int lowestKey, int highestKey, int whiteKeyWidth, int blackKeyWidth, int blackKeyHeight,
                       int height, const std::array<int, 5>& blackKeyOffsets);
// The octave number of a C key at the foot of its white key.
void CorvelPaintOctaveNumber(QPainter& p, const QRect& whiteKey, int key);
// Puts the painters above under their ids once per process.
void CorvelEnsureSpanSkins();
// The keys a keyboard skin draws brighter, as [first, last].
void CorvelKeyboardSkinRange(int bitmapId, int* first, int* last);

#pragma once
// The skin bitmaps of the controls, by resource id. The program draws its own
// skins: each id names a painter that makes the whole bitmap (a grid of equal
// frames, as the control using it expects) the first time the cache asks.
#include <QColor>
#include <QImage>
#include <functional>

// The bitmap of id; a null image for an id the program has no skin of.
QImage CorvelSkinBitmap(int id);
// Puts a skin painter under id (replacing the program's own); a null painter
// removes it. Painters run on the GUI thread.
void CorvelRegisterSkin(int id, std::function<QImage()> painter);
// A flat strip from top to bottom colour in a dark rim: list rows and combo faces.
QImage CorvelSkinStrip(int w, int h, const QColor& top, const QColor& bottom);

// The skin ids of the program's own controls.
enum CorvelSkinId : int {
  kSkinSmallUnipolarKnob = 4319,
  kSkinSmallBipolarKnob = 4320,
  kSkinSmallKnobMask = 4321,
  kSkinSkinnyPanWheel = 4332,
  kSkinKnobMask = 4334,
  kSkinBipolarKnob = 4335,
  kSkinUnipolarKnob = 4336,
  kSkinSliderThumb = 4337,
  kSkinSliderThumbMask = 4339,
  // Text displays, buttons, menu buttons and combos.
  kSkinRecordTimeFont = 399,
  kSkinDropdownArrow = 4310,
  kSkinPlainButton = 4322,
  kSkinPlainButtonMask = 4323,
  kSkinEffectComboFace = 4487,
  kSkinEffectComboRow = 4488,
  kSkinEffectComboButton = 4324,
  // Scroll bars: the drop list's and the effect panel's, and the views'.
  kSkinListScrollTrack = 4325,
  kSkinListScrollEndArrow = 4326,
  kSkinListScrollThumb = 4327,
  kSkinListScrollStartArrow = 4328,
  kSkinLinksScrollTrack = 4822,
  kSkinZoneScrollTrack = 4415,
  kSkinWaveScrollTrack = 4454,
  kSkinVerticalThumb = 4342,
  kSkinDownArrow = 4307,
  kSkinUpArrow = 4306,
  kSkinArrowMask = 4344,
  kSkinZoneHScrollTrack = 4427,
  kSkinWaveHScrollTrack = 4453,
  kSkinHorizontalThumb = 4341,
  kSkinRightArrow = 4309,
  kSkinLeftArrow = 4308,
  // The about box's picture and the empty pane's texture.
  kSkinAboutPicture = 158,
  kSkinEmptyPaneTile = 4000,
  // Spinners.
  kSkinSpinner = 4304,
  kSkinSpinnerMask = 4305,
};

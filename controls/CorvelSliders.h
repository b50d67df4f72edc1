#pragma once
// The program's standard slider (with a thumb, editable by MIDI) and its thin
// wheels, among them the pan wheel.
#include "controls/CDibSlider.h"

class CCorvelSlider : public CDibSliderLite, public MidiInterface {
 public:
  // The views pass thumb bitmap 4337 and mask 4339 and set the range, the
  // default and the page step themselves. unusedId is kept for their calls.
  CCorvelSlider(int trackBitmapId, int unusedId, int thumbBitmapId, int thumbMaskId, QWidget* parent = nullptr);

  // A MIDI edit is one gesture, shown by the centred tip.
  void BeginMidiEdit() override;
  void EndMidiEdit() override;
  // Control changes only; a note falls through to the view.
  bool HandleMidi(const unsigned char* message) override;
};

// A thin wheel: 129 frames along an 85-pixel strip, the last the mixed look,
// with a two-pixel thumb.
class CCorvelSkinnyWheel : public CDibSlider {
 public:
  explicit CCorvelSkinnyWheel(int bitmapId, QWidget* parent = nullptr);
};

// Pan -64..+63, centred at 0, shown with its sign.
class CCorvelSkinnyPanWheel : public CCorvelSkinnyWheel {
 public:
  explicit CCorvelSkinnyPanWheel(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

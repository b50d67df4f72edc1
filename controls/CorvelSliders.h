#pragma once
// The program's standard slider (with a thumb, editable by MIDI) and its thin
// wheels, among them the pan wheel.
#include "controls/CDibSlider.h"

// The program's sliders under MIDI: an edit is one gesture, shown by the
// centred tip that hides a moment after the edit ends.
template <class Slider>
class CorvelSliderMidi : public Slider, public MidiInterface {
 public:
  using Slider::Slider;
  void BeginMidiEdit() override {
    this->BeginGesture();
    this->StartTip(true);
  }
  void EndMidiEdit() override {
    this->EndGesture();
    this->StartTipHideTimer();
  }
  // Control changes only; a note falls through to the view.
  bool HandleMidi(const unsigned char* message) override {
    const bool consumed = MidiToControl::ControlChange(message, this);
    this->UpdateTip();
    this->Redraw();
    return consumed;
  }
};

class CCorvelSlider : public CorvelSliderMidi<CDibSliderLite> {
 public:
  // The views pass thumb bitmap 4337 and mask 4339 and set the range, the
  // default and the page step themselves. unusedId is kept for their calls.
  CCorvelSlider(int trackBitmapId, int unusedId, int thumbBitmapId, int thumbMaskId, QWidget* parent = nullptr);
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

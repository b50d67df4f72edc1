#pragma once
// The pictures of the voice processing view: the envelope graph on the time
// scale of the envelope knobs, the glide curve and the LFO waveshape.
#include "controls/CDibEnvelopeControl.h"

class CCorvelGlideCurveGraphic;
class CCorvelLfoWaveshapeGraphic;
class CCorvelFilterTypeDisplay;

// Six stages, a time and a level each, time first. The time axis runs over
// knob positions 0..1 in seconds and over the tempo index 0..127 in BPM mode.
class CCorvelEnvelopeDisplay : public CDibEnvelopeControl {
 public:
  static constexpr int kSkin = 4611;
  // unipolar: levels 0..100 (the Amp envelope), else -100..100.
  explicit CCorvelEnvelopeDisplay(bool unipolar, QWidget* parent = nullptr);
  void SetBpmMode(bool bpm);
  bool BpmMode() const { return bpm_; }
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;

 private:
  bool bpm_ = false;
};

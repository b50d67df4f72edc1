#pragma once
// The pictures of the voice processing view: the glide curve and the LFO
// waveshape drawn from built-in tables on the kit's plot controls, the
// filter's response, and the envelope graph on the time scale of the
// envelope knobs.
#include <cstdint>

#include "controls/CDibEnvelopeControl.h"
#include "controls/CorvelPlots.h"

// Row k of the glide curves (0..8): 128 entries 0..127; null outside.
const uint8_t* GlideCurveRow(int curve);
// Row v of the LFO waveshapes (0..15): one cycle of 256 samples, 2048 the full swing; null outside.
const int16_t* LfoWaveshapeRow(int shape);

class CCorvelGlideCurveGraphic : public CCorvelPlotControl {
 public:
  static constexpr int kSkin = 4620;
  explicit CCorvelGlideCurveGraphic(QWidget* parent = nullptr);

 protected:
  void CreateArtist() override;
  void UpdateArtist(const ControlValue& value) override;
};

class CCorvelLfoWaveshapeGraphic : public CCorvelPlotControl {
 public:
  static constexpr int kSkin = 4626;
  static constexpr int kRandom = 255;
  explicit CCorvelLfoWaveshapeGraphic(QWidget* parent = nullptr);

 protected:
  void CreateArtist() override;
  // Random keeps the last row for the shape chosen after it.
  void UpdateArtist(const ControlValue& value) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  CorvelVoiceRandomArtist random_{kPlotColour};
};

// The response of the voice's filter.
class CCorvelFilterTypeDisplay : public CCorvelFilterPlot {
 public:
  static constexpr int kSkin = 4613;
  explicit CCorvelFilterTypeDisplay(QWidget* parent = nullptr);
};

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

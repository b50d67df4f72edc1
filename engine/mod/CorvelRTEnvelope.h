/*
 * Keeps two results side by side: output, which moves in straight lines, and curvedOutput, which
 * Process derives from it through a table during the attacks when attackCurve is set. Levels and
 * rates are copies taken at trigger time, while the modulation inputs are read as the envelope
 * runs.
 */
#pragma once
// The six-segment envelope of a voice: two attacks, two decays (the second ends
// at the sustain level) and two releases, one level step per block.
#include "engine/mod/CorvelRTModulator.h"

class CCorvelEnvelope;

class CCorvelRTEnvelope : public CCorvelRTModulator {
 public:
  // The first six values double as segment numbers, and code compares stages with <=, so the order
  // must not change.
  enum Stage : int32_t {
    kAttack1 = 0, kAttack2, kDecay1, kDecay2, kRelease1, kRelease2, kSustain, kDamp, kDone
  };

  CCorvelRTEnvelope(const CCorvelMidiState* midi, const CCorvelRateTables* tables, bool attackCurve);
  ~CCorvelRTEnvelope() override = default;

  void Configure(const CCorvelEnvelope* record);
  void Trigger() override;
  void TriggerFrom(const CCorvelRTEnvelope& other);
  void Release() override;
  void Damp(bool slow) override;
  void Process() override;
  // An envelope whose last level is not 0 stays unfinished after its final segment.
  bool IsFinished() const override { return stage == kDone && output == 0.0f; }
  // Nothing to do here: Step asks for the current tempo whenever it runs in tempo mode.
  void SetTempo(float) override {}
  // Edits to the record's segments take effect at the next trigger, when they are copied.
  void ParameterChanged(int32_t) override {}

  // Level change per block of segment s, always positive.
  float Step(int s);

  CCorvelScaledDestination ratesInput;
  CCorvelScaledDestination attackInput;
  CCorvelScaledDestination decayInput;
  CCorvelScaledDestination releaseInput;
  uint8_t mode = 0;
  bool attackCurve;
  int32_t stage = kAttack1;
  float levels[6] = {};
  float rates[6] = {1, 1, 1, 1, 1, 1};
  CCorvelDestination sustainInput{CCorvelDestination::kSum, 0.0f};
  bool tempoMode = false;
  float curvedOutput = 0;
  float increment = 0;
  float startLevel = 0;
  float releaseStart = 0;
  bool flat[3] = {};
  float flatTime = 0;

 private:
  const CCorvelEnvelope* Record() const;
  void CopySegments();
  float Sustain() { return levels[3] + sustainInput.Read(); }
  static float Direction(float target, float from) { return target >= from ? 1.0f : -1.0f; }
  float EnterAttack1();
  float EnterAttack2();
  float EnterDecay1();
  float EnterDecay2();
  float EnterRelease();
  float EnterRelease2();
  float Curve(float x) const;
  float EnvelopeStep(double t) const;
};

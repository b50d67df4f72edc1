#pragma once
// The stepping side of the function generator: up to 64 stored values walked in
// one of six directions, a phase of 2.0 per step, start positions taken from
// the engine clock, the glide toward the neighbouring step and the trigger and
// gate outputs. The modulator wraps this with its inputs and rate.
#include <cstdint>

#include "engine/base/CorvelNoise.h"

enum CorvelStepDirection : int32_t {
  kStepForward = 0,
  kStepBackward = 1,
  kStepPendulum = 2,
  kStepRandom = 3,
  kStepBrownian = 4,
  kStepOneShot = 5,
};

enum CorvelStepStartMode : int32_t {
  kStepStartKey = 0,
  kStepStartFreeRun = 1,
  kStepStartChannel = 2,
};

class CCorvelStepSequence {
 public:
  static constexpr int kSteps = 64;

  // Values and flags are borrowed (64 entries each, or null for none); length,
  // direction and start mode are limited here to what the arrays and the
  // stepping know, whatever the bank holds.
  void Configure(const float* values, const uint8_t* flags, int32_t length, int32_t direction, int32_t startMode,
                 bool smooth);

  // Effective last step: the length moved by 64 steps per unit of modulation, 0..63.
  int32_t UpdateLastStep(float lengthModulation);

  // Trigger, in three parts so that the owner can ask the clock for a position
  // only when one is used: Begin rewinds to step 0 and takes the last step;
  // UsesClock says whether the start position comes from the clock; Finish
  // applies the direction and sets the outputs.
  void Begin(float lengthModulation);
  bool UsesClock(bool channelKeysHeld) const;
  // Lands on the step and phase reached after `x` phase units from step 0.
  void SetPosition(double x);
  void Finish(float directionModulation, CCorvelNoise& noise);

  // One block: the output of the current step and phase, then the advance by
  // `inc`; a new step takes the direction modulation and the length.
  void Advance(double inc, float lengthModulation, float directionModulation, CCorvelNoise& noise);
  bool Finished() const { return finished; }

  const float* values = nullptr;
  const uint8_t* flags = nullptr;
  int32_t length = 0;
  int32_t direction = kStepForward;
  int32_t startMode = kStepStartKey;
  bool smooth = false;

  bool movingForward = true;
  bool pendulumUp = true;
  bool finished = false;  // a one-shot past its last step
  bool placed = false;    // the start position came from the clock
  int32_t lastStep = 0;
  int32_t step = 0;
  float phase = -1;  // -1..1 within the step

  float output = 0;
  float triggerOutput = 0;
  float gateOutput = 0;

 private:
  float Glide() const;
  int32_t RandomStep(CCorvelNoise& noise) const;
  void Forward();
  void Backward();
  float Flag(int32_t s) const { return flags && flags[s] ? 1.0f : 0.0f; }
};

#pragma once
// The function generator: a step sequencer as a modulation source, with the
// step value (optionally gliding), a one-block trigger at flagged steps and a
// gate that holds the flag for the step.
#include "model/CorvelParamIds.h"
#include "engine/mod/CorvelRTClocked.h"
#include "engine/mod/CorvelStepSequence.h"

class CCorvelBlockClock;
class CCorvelFuncGen;

class CCorvelRTFuncGen : public CCorvelRTClockedModulator {
 public:
  // The voice's rate parameter of function generator 1; each further one is 4096 on.
  static constexpr int32_t kRateParameter = CorvelParamId::kFuncGenRate;
  static constexpr int32_t kRateParameterStride = kCorvelParamInstanceStride;

  // `engine` gives the block clock and the channel's held keys and first-key
  // block; without one the clock stands at block 0 and no key is held.
  CCorvelRTFuncGen(const CCorvelBlockClock* engine, const CCorvelMidiState* midi, const CCorvelRateTables* tables);
  ~CCorvelRTFuncGen() override = default;

  virtual void Configure(const CCorvelFuncGen* generator, int32_t channel, int32_t startOffset);
  void Trigger() override;
  void CopyState(const CCorvelRTModulator& other) override;
  void Process() override;
  void ParameterChanged(int32_t id) override;

  const CCorvelFuncGen* Record() const;
  // What cords read besides the value (`output`).
  const float* TriggerOutput() const { return &sequence.triggerOutput; }
  const float* GateOutput() const { return &sequence.gateOutput; }

  CCorvelDestination lengthInput{CCorvelDestination::kSum, 0.0f};
  CCorvelDestination directionInput{CCorvelDestination::kSum, 0.0f};
  CCorvelStepSequence sequence;
  int32_t channel = 0;
};

#pragma once
// The low-frequency oscillator of a voice, also used for the eight tempo
// clocks: a phase that advances once per block at a rate from the rate table
// or at a note length that follows the tempo, read as one of seventeen waves.
#include "model/CorvelParamIds.h"
#include "engine/mod/CorvelRTClocked.h"

class CCorvelBlockClock;
class CCorvelLFO;

class CCorvelRTLFO : public CCorvelRTClockedModulator {
 public:
  // The voice's rate parameters of LFO 1 and LFO 2.
  static constexpr int32_t kRateParameter1 = CorvelParamId::kLfo1Frequency;
  static constexpr int32_t kRateParameter2 = CorvelParamId::kLfo2Frequency;

  // `engine` gives the block counter and block size that free-running phases
  // follow; without one the clock stands at block 0.
  CCorvelRTLFO(const CCorvelBlockClock* engine, const CCorvelMidiState* midi, const CCorvelRateTables* tables);
  ~CCorvelRTLFO() override = default;

  // `startOffset`: the frame within the block at which the voice started (0 for the clocks).
  virtual void Configure(const CCorvelLFO* lfo, int32_t startOffset);
  void Trigger() override;
  void CopyState(const CCorvelRTModulator& other) override;
  void Process() override;
  void ParameterChanged(int32_t id) override;

  const CCorvelLFO* Record() const;

  CCorvelLfoWave wave;
};

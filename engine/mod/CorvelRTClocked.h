#pragma once
// What the LFO and the function generator share: the block clock they place
// their phase by, the rate input (free, or a note length of the tempo) and the
// noise of their random waves and steps.
#include <cstdint>

#include "engine/base/CorvelBlockClock.h"
#include "engine/base/CorvelNoise.h"
#include "engine/mod/CorvelLfoWave.h"
#include "engine/mod/CorvelRTModulator.h"

class CCorvelRTClockedModulator : public CCorvelRTModulator {
 public:
  static constexpr float kSyncedScale = 25.0f;

  // `engine` gives the block counter and block size that the phases follow;
  // without one the clock stands at block 0.
  CCorvelRTClockedModulator(const CCorvelBlockClock* engine, const CCorvelMidiState* midi,
                            const CCorvelRateTables* tables, float freeScale)
      : CCorvelRTModulator(midi, tables), engine(engine), noise(CCorvelNoise::ClockSeed()), freeScale_(freeScale) {
    frequencyInput.scale = freeScale;
  }

  // Phase increment of this block.
  double Rate() {
    const float f = frequencyInput.Read();
    return CCorvelLfoWave::Increment(*tables, tempoSynced, tempoSynced ? CurrentTempo() : 0.0f, syncIndex, f);
  }

  const CCorvelBlockClock* engine;
  CCorvelScaledDestination frequencyInput;
  CCorvelNoise noise;
  int32_t syncIndex = 0;
  int32_t startOffset = 0;

 protected:
  // After the record is configured: a synced rate reads the note index, a free
  // one starts at its rate.
  void ConfigureRate(int32_t syncedIndex, float freeRate) {
    frequencyInput.negativeScale = 0;
    if (tempoSynced) {
      syncIndex = syncedIndex;
      frequencyInput.Reset(0.0f);
      frequencyInput.scale = kSyncedScale;
    } else {
      frequencyInput.scale = freeScale_;
      frequencyInput.Reset(freeRate);
    }
  }
  // Blocks on the clock at the voice's start frame.
  double ClockPosition() const {
    return engine ? static_cast<double>(startOffset) / engine->BlockSize() + engine->blockCounter : 0.0;
  }

 private:
  float freeScale_;
};

#pragma once
// The wave side of the low-frequency oscillator: a phase that advances once per
// block, the seventeen wave shapes read from it, the start phases, the
// alignment of free-running phases to the engine clock and the per-block rate
// for free and tempo-synced rates. The modulator wraps this with its inputs.
#include <cstdint>

#include "engine/base/CorvelNoise.h"

class CCorvelRateTables;

enum CorvelLfoWaveShape : int8_t {
  kLfoRandom = -1,
  kLfoTriangle = 0,
  kLfoSine = 1,
  kLfoSawtooth = 2,
  kLfoSquare = 3,
  kLfoPulse33 = 4,
  kLfoPulse25 = 5,
  kLfoPulse16 = 6,
  kLfoPulse12 = 7,
  kLfoOctaves = 8,
  kLfoFifthOctave = 9,
  kLfoSus4Trip = 10,
  kLfoNeener = 11,
  kLfoSine12 = 12,
  kLfoSine135 = 13,
  kLfoSineNoise = 14,
  kLfoHemiQuaver = 15,
};

class CCorvelLfoWave {
 public:
  static constexpr int kFirstWave = -1;
  static constexpr int kLastWave = 15;
  static constexpr int kSyncEntries = 25;

  // The stored wave byte as a wave to play: the byte is signed (255 is the
  // random wave) and anything outside -1..15 takes the nearest wave, so no
  // stored value selects a shape that does not exist.
  static int8_t WaveOf(uint8_t storedByte);

  // Per-block phase increment of a free rate: the rate table at a position
  // 0..1 (ends held; NaN reads the slowest rate).
  static double FreeIncrement(const CCorvelRateTables& tables, float position);
  // Per-block phase increment of a tempo-synced rate: note index `syncIndex`
  // (0 = 1/32 .. 24 = 8/1) moved toward shorter notes by the whole part of the
  // modulation, at `bpm`.
  static double SyncedIncrement(const CCorvelRateTables& tables, float bpm, int syncIndex, float modulation);
  // The increment of either kind of rate, as the LFO and the function generator read it.
  static double Increment(const CCorvelRateTables& tables, bool synced, float bpm, int syncIndex, float value) {
    return synced ? SyncedIncrement(tables, bpm, syncIndex, value) : FreeIncrement(tables, value);
  }
  // A rate moved by the note's variation: rate + noise x variation, in 0..1.
  static float VariedRate(float rate, float variation, CCorvelNoise& noise);

  // Puts phase and output where the wave starts.
  void Start(int8_t wave, CCorvelNoise& noise);
  // One block: advance by `inc` (one wrap at most) and read the wave.
  void Step(const CCorvelRateTables& tables, double inc, CCorvelNoise& noise);
  // Moves the phase to where it would be after `elapsedBlocks` blocks at `inc`
  // from the start phase, then reads the wave at that phase.
  void AlignToClock(const CCorvelRateTables& tables, double elapsedBlocks, double inc, CCorvelNoise& noise);

  int8_t wave = kLfoTriangle;
  float phase = 0;  // -1..1, one cycle is 2.0
  float second = 0;
  float third = 0;
  float output = 0;

 private:
  void Read(const CCorvelRateTables& tables, float previous, double inc, CCorvelNoise& noise);
};

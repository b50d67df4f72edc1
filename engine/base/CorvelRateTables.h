#pragma once
// The set of rate and tuning tables an engine is built with. One set exists
// per sample rate and block size in use; an engine holds a reference to its
// own, so building an engine for another rate or block size (the plug-in build
// may hold two in one process) never changes the tables under an engine that
// is running.
#include <cstdint>
#include <memory>

#include "engine/base/CorvelTables.h"

class CCorvelRateTables {
 public:
  static constexpr int kTableTunings = 9;

  // The shared set for this rate and block size, built on first use; null for a
  // rate or block size of 0 or below, or when a table could not be built. Call
  // outside the audio thread.
  static std::shared_ptr<const CCorvelRateTables> Acquire(int sampleRate, int blockSize);

  ~CCorvelRateTables();
  CCorvelRateTables(const CCorvelRateTables&) = delete;
  CCorvelRateTables& operator=(const CCorvelRateTables&) = delete;

  int sampleRate;
  int blockSize;
  double blockDuration;  // seconds

  CCorvelEnvelopeTable* envelope = nullptr;
  CCorvelTrapWinTable* trapWin = nullptr;
  CCorvelLFOTable* lfo = nullptr;
  CCorvelTesselAmpTable* tesselAmp = nullptr;
  CCorvelDbToGainTable* dbToGain = nullptr;
  CCorvelSineTable* sine = nullptr;
  CCorvelGlideTable* glide = nullptr;
  CCorvelModDelayTable* modDelay = nullptr;
  CCorvelPanTable* pan = nullptr;
  CCorvelClassicMonoPanTable* classicMonoPan = nullptr;
  CCorvelGMPanTable* gmPan = nullptr;
  CCorvelBandLimitedTable* bandLimited = nullptr;
  CCorvelCoarseTable* coarse = nullptr;
  CCorvelFineTable* fine = nullptr;
  CCorvelCC7LogTable* cc7Log = nullptr;
  CCorvelLagTable* lag = nullptr;
  CCvEnvelopeTempoTable* envelopeTempo = nullptr;
  CCorvelGamelanTable* gamelan = nullptr;
  float* tunings[kTableTunings] = {};  // twelve deviations in semitones each

  // Per-voice filter frequency smoothing: the Lag table read at 1 % of its range.
  float filterSmoothDivisor = 1;
  double filterSmoothK = 1;
  // Largest pitch ratio a streamed sample may play at for this block size.
  double maxStreamedRatio = 32;

  bool Valid() const;

  // Gain of a value 0..127 in a trigger window (low, low fade, high fade, high).
  double WindowGain(int value, const int8_t window[4]) const;
  // sin(pi + pi x) for x in -1..1.
  float SineLookup(float x) const;
  void ClassicMonoPanGains(float position, float* first, float* second) const;
  void GMPanGains(float position, float* first, float* second) const;
  // Pitch in semitones on the key scale; keys outside 0..127 are clamped.
  float KeyToPitch(int key, int tuning) const;
  // The envelope rate table at a fractional position 0..1 of its size.
  double EnvelopeRate(double c) const;

 private:
  CCorvelRateTables(int sampleRate, int blockSize);
  void Build();
  void BuildTuningTables();
};

// Table-tuning entries 1..11: a ratio r > 0, or a deviation given directly.
struct CorvelTuningEntry {
  bool ratio;
  double value;
};
extern const CorvelTuningEntry kCorvelTableTunings[CCorvelRateTables::kTableTunings][11];

#include "engine/mod/CorvelLfoWave.h"

#include <cmath>

#include "engine/base/CorvelRateTables.h"

namespace {

// Step waves: semitones / 12, held for equal shares of the cycle.
constexpr float kOctaves[4] = {0.0f, 1.0f, 0.0f, -1.0f};
constexpr float kFifthOctave[4] = {0.0f, 7.0f / 12, 1.0f, 7.0f / 12};
constexpr float kSus4Trip[3] = {0.0f, 5.0f / 12, 7.0f / 12};
constexpr float kNeener[4] = {0.0f, -2.0f / 12, -5.0f / 12, -2.0f / 12};
constexpr float kHemiQuaver[16] = {0.0f,        4.0f / 12,  -7.0f / 12, 11.0f / 12, -5.0f / 12, 9.0f / 12,
                                   -10.0f / 12, 5.0f / 12,  7.0f / 12,  -3.0f / 12, 0.0f,       1.0f,
                                   -1.0f / 12,  -8.0f / 12, -1.0f,      2.0f / 12};

// Factors that bring the sums of partials back to the range of one sine.
constexpr double kSine12Gain = 0.5681261053328559;
constexpr double kSine135Gain = 1.0752688172083478;

float StepValue(const float* steps, int n, float p) {
  int k = static_cast<int>((p * 0.5f + 0.5f) * n);
  if (k < 0) k = 0;
  if (k > n - 1) k = n - 1;
  return steps[k];
}

float Pulse(float p, float threshold) { return p > threshold ? 0.5f : -0.5f; }

void Wrap(float& phase) {
  if (phase >= 1.0f) phase -= 2.0f;
}

}  // namespace

int8_t CCorvelLfoWave::WaveOf(uint8_t storedByte) {
  int w = static_cast<int8_t>(storedByte);
  if (w < kFirstWave) w = kFirstWave;
  if (w > kLastWave) w = kLastWave;
  return static_cast<int8_t>(w);
}

double CCorvelLfoWave::FreeIncrement(const CCorvelRateTables& tables, float position) {
  if (!(position == position)) return tables.lfo->data[0];
  return tables.lfo->Lookup(position);
}

double CCorvelLfoWave::SyncedIncrement(const CCorvelRateTables& tables, float bpm, int syncIndex, float modulation) {
  // Truncation of a huge or NaN modulation must not overflow the integer.
  int shift = 0;
  if (modulation == modulation) {
    if (modulation > 64.0f) shift = 64;
    else if (modulation < -64.0f) shift = -64;
    else shift = static_cast<int>(modulation);
  }
  int i = syncIndex - shift;
  if (i < 0) i = 0;
  if (i > kSyncEntries - 1) i = kSyncEntries - 1;
  return bpm * tables.modDelay->tempoSync[i] * 2.0;
}

float CCorvelLfoWave::VariedRate(float rate, float variation, CCorvelNoise& noise) {
  if (variation == 0.0f) return rate;
  float r = rate + noise.Next() * variation;
  if (!(r >= 0.0f)) r = 0.0f;
  if (r > 1.0f) r = 1.0f;
  return r;
}

void CCorvelLfoWave::Start(int8_t w, CCorvelNoise& noise) {
  wave = w;
  output = 0;
  phase = second = third = 0;
  switch (wave) {
    case kLfoRandom: phase = noise.Next(); break;
    case kLfoTriangle: phase = 0.5f; break;
    case kLfoSquare: output = 1.0f; break;
    case kLfoPulse33: phase = static_cast<float>(1.0 / 3.0); output = 1.0f; break;
    case kLfoPulse25: phase = 0.5f; output = 1.0f; break;
    case kLfoPulse16: phase = 0.68f; output = 1.0f; break;
    case kLfoPulse12: phase = 0.76f; output = 1.0f; break;
    case kLfoOctaves:
    case kLfoFifthOctave:
    case kLfoSus4Trip:
    case kLfoNeener:
    case kLfoHemiQuaver: phase = -1.0f; break;
    default: break;
  }
}

void CCorvelLfoWave::Step(const CCorvelRateTables& tables, double inc, CCorvelNoise& noise) {
  const float previous = phase;
  phase = static_cast<float>(phase + inc);
  Wrap(phase);
  Read(tables, previous, inc, noise);
}

void CCorvelLfoWave::AlignToClock(const CCorvelRateTables& tables, double elapsedBlocks, double inc,
                                  CCorvelNoise& noise) {
  const double x = (elapsedBlocks * inc + phase + 1.0) * 0.5;
  const double f = x - std::floor(x);
  phase = static_cast<float>(f * 2.0 - 1.0);
  Read(tables, phase, inc, noise);
}

void CCorvelLfoWave::Read(const CCorvelRateTables& tables, float previous, double inc, CCorvelNoise& noise) {
  const float p = phase;
  // The sine table holds sin(pi + pi x); read at -x it gives sin(pi x).
  auto sine = [&tables](float x) { return tables.SineLookup(-x); };
  switch (wave) {
    case kLfoRandom:
      if (previous < 0.0f && p >= 0.0f) output = 0.5f * noise.Next();
      break;
    case kLfoTriangle: output = 0.5f * (2.0f * std::fabs(p) - 1.0f); break;
    case kLfoSine: output = 0.5f * sine(p); break;
    case kLfoSawtooth: output = 0.5f * p; break;
    case kLfoSquare: output = Pulse(p, 0.0f); break;
    case kLfoPulse33: output = static_cast<double>(p) > 1.0 / 3.0 ? 0.5f : -0.5f; break;
    case kLfoPulse25: output = Pulse(p, 0.5f); break;
    case kLfoPulse16: output = Pulse(p, 0.68f); break;
    case kLfoPulse12: output = Pulse(p, 0.76f); break;
    case kLfoOctaves: output = StepValue(kOctaves, 4, p); break;
    case kLfoFifthOctave: output = StepValue(kFifthOctave, 4, p); break;
    case kLfoSus4Trip: output = StepValue(kSus4Trip, 3, p); break;
    case kLfoNeener: output = StepValue(kNeener, 4, p); break;
    case kLfoSine12:
      second = static_cast<float>(second + 2.0 * inc);
      Wrap(second);
      output = static_cast<float>(0.5 * kSine12Gain * (static_cast<double>(sine(p)) + sine(second)));
      break;
    case kLfoSine135:
      second = static_cast<float>(second + 3.0 * inc);
      Wrap(second);
      third = static_cast<float>(third + 5.0 * inc);
      Wrap(third);
      output = static_cast<float>(0.5 * kSine135Gain *
                                  (static_cast<double>(sine(p)) + 0.33 * sine(second) + 0.2 * sine(third)));
      break;
    case kLfoSineNoise:
      if (p != previous) {
        output = output + 0.66f * sine(p) + 0.33f * noise.Next();
        output = 0.5f * output;
      }
      break;
    case kLfoHemiQuaver: output = StepValue(kHemiQuaver, 16, p); break;
    default: break;
  }
}

#pragma once
// The engine's pseudo-random generator: a 32-bit linear congruential sequence.
// Every object that needs randomness holds its own, so sequences stay
// independent and reproduce from a seed.
#include <cstdint>

#include "platform/CorvelPlatform.h"

class CCorvelNoise {
 public:
  explicit CCorvelNoise(uint32_t s = 0) : seed(s) {}
  virtual ~CCorvelNoise() {}

  // Uniform in -1 .. +0.999969 in steps of 1/32768.
  float Next() {
    seed = seed * 1926314165u + 907633515u;
    return static_cast<float>(static_cast<int16_t>(seed & 0xFFFFu)) * (1.0f / 32768.0f);
  }

  // A seed in 0..58 from the platform clock, so that runs differ.
  static uint32_t ClockSeed() {
    uint64_t now = 0;
    if (gCorvelPlatform) gCorvelPlatform->GetMicroseconds(&now);
    return static_cast<uint32_t>(now) % 59u;
  }

  uint32_t seed;
};

#pragma once
// The engine's pseudo-random source: a 32-bit linear congruential generator.
// Every owner keeps its own instance, so sequences are independent and repeat
// from a seed.
#include <cstdint>

#include "platform/CorvelPlatform.h"

class CCorvelNoise {
 public:
  static constexpr uint32_t kMultiplier = 1926314165u;
  static constexpr uint32_t kIncrement = 907633515u;

  explicit CCorvelNoise(uint32_t s = 0) : seed(s) {}
  virtual ~CCorvelNoise() {}

  // Seeds from a clock reading: its low 32 bits modulo 59.
  void SeedFromClock(uint64_t microseconds) { seed = static_cast<uint32_t>(microseconds) % 59u; }
  // The same seed taken from the platform clock now, so that runs differ.
  static uint32_t ClockSeed() {
    uint64_t now = 0;
    if (gCorvelPlatform) gCorvelPlatform->GetMicroseconds(&now);
    return static_cast<uint32_t>(now) % 59u;
  }
  uint32_t Advance() {
    seed = seed * kMultiplier + kIncrement;
    return seed;
  }
  // -1 .. +0.999969 in steps of 1/32768.
  float Next() {
    Advance();
    return Value();
  }
  // The value of the current seed without advancing it.
  float Value() const { return static_cast<float>(static_cast<int16_t>(seed & 0xFFFF)) * (1.0f / 32768.0f); }

  uint32_t seed;
};

// A slew limiter for controller values: the current value moves toward the
// target by a fixed step per block.
class CCorvelRTCCLag {
 public:
  void Jump(float value) {
    current = target = value;
    moving = false;
  }
  void SetTarget(float value) {
    target = value;
    moving = true;
  }
  // One block; true while still moving. step: the per-block step of the
  // rate tables (CCorvelRTCCLag::BlockStep).
  bool Step(float step) {
    if (!moving) return false;
    if (current > target) {
      current -= step;
      if (current <= target) {
        current = target;
        moving = false;
      }
    } else if (current < target) {
      current += step;
      if (current >= target) {
        current = target;
        moving = false;
      }
    } else {
      moving = false;
    }
    return moving;
  }

  float current = 0;
  float target = 0;
  bool moving = false;
};

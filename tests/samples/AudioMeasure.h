/*
 * Measures pitch and level of rendered samples and runs outside tools for the audio tests.
 */
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Frequency of a steady tone from the rising zero crossings of the middle of
// the signal, interpolated between samples.
template <typename T>
double MeasureFrequency(const T* x, int64_t frames, double rate) {
  const int64_t from = frames / 4, to = frames - frames / 4;
  double first = -1, last = -1;
  int crossings = 0;
  for (int64_t i = from; i + 1 < to; ++i) {
    const double a = x[i], b = x[i + 1];
    if (a < 0 && b >= 0) {
      // Values of -1 and 3 around frame i put the crossing at i + 0.25.
      const double t = i + (-a) / (b - a);
      if (first < 0)
        first = t;
      else
        ++crossings;
      last = t;
    }
  }
  // The first crossing is not counted, so crossings holds whole periods: 10 periods over 1000
  // frames at 44100 give 441 Hz.
  return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// An empty range gives 0.
template <typename T>
double Rms(const T* x, int64_t from, int64_t to) {
  double sum = 0;
  for (int64_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

inline bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

#pragma once
// Independent measurements for the dsp tests, all in double precision.
#include <cmath>
#include <vector>

constexpr double kTestPi = 3.14159265358979323846;

inline std::vector<float> Sine(int frames, double freq, double rate, double amp = 0.5) {
  std::vector<float> x(frames);
  for (int i = 0; i < frames; ++i) x[i] = static_cast<float>(amp * std::sin(2 * kTestPi * freq * i / rate));
  return x;
}

// Amplitude of the component at `freq` in x[from, from + n) under a
// four-term Blackman-Harris window (side lobes below -92 dB), normalised so
// that a sine of amplitude A reads A.
inline double ToneAmplitude(const float* x, int n, double freq, double rate) {
  const double w = 2 * kTestPi * freq / rate;
  double re = 0, im = 0, gain = 0;
  for (int i = 0; i < n; ++i) {
    const double p = 2 * kTestPi * i / (n - 1);
    const double win = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    re += win * x[i] * std::cos(w * i);
    im -= win * x[i] * std::sin(w * i);
    gain += win;
  }
  return 2 * std::sqrt(re * re + im * im) / gain;
}

inline double Db(double ratio) { return 20 * std::log10(ratio); }

// Largest component from `lo` to `hi` Hz, scanned in steps of `step` Hz,
// leaving out `guard` Hz around `skip`.
inline double LargestComponent(const float* x, int n, double rate, double lo, double hi, double step,
                               double skip, double guard) {
  double best = 0;
  for (double f = lo; f <= hi; f += step)
    if (std::fabs(f - skip) > guard) best = std::fmax(best, ToneAmplitude(x, n, f, rate));
  return best;
}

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

// x[0, n) under a four-term Blackman-Harris window (side lobes below -92 dB),
// ready to read the amplitude of any frequency in it.
class WindowedBlock {
 public:
  WindowedBlock(const float* x, int n) : w_(n) {
    for (int i = 0; i < n; ++i) {
      const double p = 2 * kTestPi * i / (n - 1);
      const double win = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
      w_[i] = win * x[i];
      gain_ += win;
    }
  }
  // Normalised so that a sine of amplitude A reads A.
  double Amplitude(double freq, double rate) const {
    const double step = -2 * kTestPi * freq / rate;
    const double cr = std::cos(step), ci = std::sin(step);
    double pr = 1, pi = 0, re = 0, im = 0;
    for (double v : w_) {
      re += v * pr;
      im += v * pi;
      const double t = pr * cr - pi * ci;
      pi = pr * ci + pi * cr;
      pr = t;
    }
    return 2 * std::sqrt(re * re + im * im) / gain_;
  }

 private:
  std::vector<double> w_;
  double gain_ = 0;
};

inline double ToneAmplitude(const float* x, int n, double freq, double rate) {
  return WindowedBlock(x, n).Amplitude(freq, rate);
}

inline double Db(double ratio) { return 20 * std::log10(ratio); }

// The frequency of the strongest component within 5 % of `guess`, found by
// scanning ever more finely.
inline double SpectralPeak(const float* x, int n, double rate, double guess) {
  const WindowedBlock block(x, n);
  double best = guess, span = guess * 0.05;
  for (int pass = 0; pass < 4; ++pass) {
    double bestAmp = -1;
    const double centre = best;
    for (int i = -20; i <= 20; ++i) {
      const double f = centre + span * i / 20;
      const double a = block.Amplitude(f, rate);
      if (a > bestAmp) bestAmp = a, best = f;
    }
    span /= 10;
  }
  return best;
}

// Largest component from `lo` to `hi` Hz, scanned in steps of `step` Hz,
// leaving out `guard` Hz around `skip`.
inline double LargestComponent(const float* x, int n, double rate, double lo, double hi, double step,
                               double skip, double guard) {
  const WindowedBlock block(x, n);
  double best = 0;
  for (double f = lo; f <= hi; f += step)
    if (std::fabs(f - skip) > guard) best = std::fmax(best, block.Amplitude(f, rate));
  return best;
}

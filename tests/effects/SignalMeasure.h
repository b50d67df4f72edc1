#pragma once
// Spectral and timing measurements on rendered interleaved stereo buffers.
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace fxtest {

// Amplitude of the component at hz in frames [from, to) of one channel, read
// through a Hann window (a sine of amplitude A reads as A).
inline double ToneAmplitude(const std::vector<float>& s, size_t from, size_t to, int channel, double hz, int rate) {
  const size_t n = to - from;
  const std::complex<double> turn = std::polar(1.0, -2 * M_PI * hz / rate);
  const std::complex<double> windowTurn = std::polar(1.0, 2 * M_PI / static_cast<double>(n));
  std::complex<double> phasor = 1, window = 1, sum = 0;
  double wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * window.real();
    sum += s[2 * (from + i) + static_cast<size_t>(channel)] * w * phasor;
    wsum += w;
    phasor *= turn;
    window *= windowTurn;
  }
  return 2 * std::abs(sum) / wsum;
}

// The strongest frequency between lo and hi Hz, searched in steps of step Hz.
inline double PeakFrequency(const std::vector<float>& s, size_t from, size_t to, int channel, double lo, double hi,
                            double step, int rate) {
  double best = lo, bestAmp = -1;
  for (double f = lo; f <= hi; f += step) {
    const double a = ToneAmplitude(s, from, to, channel, f, rate);
    if (a > bestAmp) {
      bestAmp = a;
      best = f;
    }
  }
  return best;
}

// Frames from `from` on at which one channel falls through level.
inline std::vector<size_t> FallingCrossings(const std::vector<float>& s, int channel, float level, size_t from = 1) {
  std::vector<size_t> at;
  const size_t c = static_cast<size_t>(channel);
  for (size_t i = from < 1 ? 1 : from; i < s.size() / 2; ++i)
    if (s[2 * (i - 1) + c] > level && s[2 * i + c] <= level) at.push_back(i);
  return at;
}

}  // namespace fxtest

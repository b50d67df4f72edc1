/*
 * Checks the in-place real FFT against a slow direct sum in double precision, against spectra that
 * can be worked out by hand, and by a round trip through its inverse. All checks rely on one
 * packed layout: the real part of bin k, for k from 0 to n / 2, sits at index k, and the imaginary
 * part at n - k. The transform takes the size, its base-2 logarithm and cosine and sine tables
 * from the caller, so the tests build these for each n.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/RealFft.h"
#include "dsp/ToneMeasure.h"

namespace {

struct Tables {
  std::vector<float> cosine, sine;
  explicit Tables(int n) : cosine(n), sine(n) {
    for (int j = 0; j < n; ++j) {
      cosine[j] = static_cast<float>(std::cos(2 * kTestPi * j / n));
      sine[j] = static_cast<float>(std::sin(2 * kTestPi * j / n));
    }
  }
};

int Log2(int n) {
  int m = 0;
  while ((1 << m) < n) ++m;
  return m;
}

std::vector<float> Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> x(n);
  for (float& v : x) v = d(rng);
  return x;
}

}  // namespace

TEST(RealFft, MatchesADirectDftInDouble) {
  for (int n = 2; n <= 8192; n *= 2) {
    const std::vector<float> x = Noise(n, n);
    std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
    double largest = 0;
    for (int k = 0; k <= n / 2; ++k) {
      for (int t = 0; t < n; ++t) {
        // The product is reduced modulo n in integers, which keeps the angle below one turn, so a
        // large t * k costs no accuracy.
        const double a = 2 * kTestPi * static_cast<double>((static_cast<long long>(t) * k) % n) / n;
        re[k] += x[t] * std::cos(a);
        im[k] -= x[t] * std::sin(a);
      }
      largest = std::fmax(largest, std::hypot(re[k], im[k]));
    }
    Tables tables(n);
    std::vector<float> y = x;
    RealFft(y.data(), n, Log2(n), tables.cosine.data(), tables.sine.data());
    // Bins 0 and n / 2 of a real input have no imaginary part, so each needs one slot only and the
    // loop below leaves them out.
    double worst = std::fabs(y[0] - re[0]) + std::fabs(y[n / 2] - re[n / 2]);
    for (int k = 1; k < n / 2; ++k)
      worst = std::fmax(worst, std::hypot(y[k] - re[k], y[n - k] - im[k]));
    EXPECT_LT(worst / largest, 1e-5) << "n = " << n;
  }
}

TEST(RealFft, KnownSpectra) {
  const int n = 64;
  Tables t(n);
  std::vector<float> ones(n, 0.75f), cosine(n), sine(n);
  for (int i = 0; i < n; ++i) {
    cosine[i] = static_cast<float>(std::cos(2 * kTestPi * 5 * i / n));
    sine[i] = static_cast<float>(std::sin(2 * kTestPi * 5 * i / n));
  }
  RealFft(ones.data(), n, 6, t.cosine.data(), t.sine.data());
  RealFft(cosine.data(), n, 6, t.cosine.data(), t.sine.data());
  RealFft(sine.data(), n, 6, t.cosine.data(), t.sine.data());
  // A constant 0.75 sums to 64 * 0.75 = 48 in bin 0. A unit wave of five periods gives n / 2 = 32
  // in bin 5: real for the cosine, negative imaginary for the sine, hence at n - 5.
  EXPECT_NEAR(ones[0], 48.0f, 1e-4);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(ones[i], 0.0f, 1e-4) << i;
  EXPECT_NEAR(cosine[5], 32.0f, 1e-4);
  EXPECT_NEAR(cosine[n - 5], 0.0f, 1e-4);
  EXPECT_NEAR(sine[n - 5], -32.0f, 1e-4);
  EXPECT_NEAR(sine[5], 0.0f, 1e-4);

  // Two points: sum and difference; the inverse of that is twice the input.
  Tables t2(2);
  std::vector<float> two = {3.0f, 1.0f};
  RealFft(two.data(), 2, 1, t2.cosine.data(), t2.sine.data());
  EXPECT_EQ(two, (std::vector<float>{4.0f, 2.0f}));
  RealFftInverse(two.data(), 2, 1, t2.cosine.data(), t2.sine.data());
  EXPECT_EQ(two, (std::vector<float>{6.0f, 2.0f}));
}

TEST(RealFft, InverseOfForwardReturnsNTimesTheInput) {
  for (int n = 2; n <= 65536; n *= 2) {
    const std::vector<float> x = Noise(n, 7 * n);
    // The shared sine table layout of the analysis graph: one table of
    // 0.75 n + 2 values, the cosines starting a quarter period in.
    std::vector<float> table(static_cast<size_t>(0.75 * n + 2));
    // As cos(a) is sin(a) a quarter turn on, the cosine pointer at n / 4 still has n / 2 + 2
    // values ahead of it.
    for (size_t j = 0; j < table.size(); ++j) table[j] = static_cast<float>(std::sin(2 * kTestPi * j / n));
    std::vector<float> y = x;
    RealFft(y.data(), n, Log2(n), table.data() + n / 4, table.data());
    RealFftInverse(y.data(), n, Log2(n), table.data() + n / 4, table.data());
    double worst = 0;
    for (int i = 0; i < n; ++i) worst = std::fmax(worst, std::fabs(y[i] / n - x[i]));
    EXPECT_LT(worst, 2e-5) << "n = " << n;
  }
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/CorvelAutoCorrelator.h"
#include "dsp/ToneMeasure.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"

namespace {

// Noise repeating every `period` frames.
std::vector<float> PeriodicNoise(int frames, int period) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> cycle(period);
  for (float& v : cycle) v = d(rng);
  std::vector<float> x(frames);
  for (int i = 0; i < frames; ++i) x[i] = cycle[i % period];
  return x;
}

std::unique_ptr<CCorvelEditSample> LoopedSample(int frames, int period, int start, int end) {
  bool ok = false;
  auto s = std::make_unique<CCorvelEditSample>(frames, false, &ok);
  EXPECT_TRUE(ok);
  s->rate = 44100;
  float* x = s->LeftFloats();
  for (int i = 0; i < frames; ++i) {
    double v = 0;
    for (int k = 1; k <= 5; ++k) v += std::sin(2 * kTestPi * k * (i % period) / period + k) / k;
    x[i] = static_cast<float>(0.3 * v);
  }
  s->loopZones->AppendItem(new CCvSampleLoopZone(start, end));
  return s;
}

}  // namespace

TEST(AutoCorrelator, LoopStartContinuesThePeriod) {
  const int w = 1320;  // 30 ms at 44100 Hz
  struct Case {
    int start, end;
  };
  const int period = 441;
  const Case cases[] = {{20000, 40000}, {25123, 39001}, {1000, 30000}, {10000, 10000 + 3 * w}, {8000, 8000 + w}};
  for (const Case& c : cases) {
    auto s = LoopedSample(50000, period, c.start, c.end);
    const int found = CAutoCorrelator().FindLoopStart(*s, 0);
    EXPECT_GE(found, 0);
    EXPECT_LE(found, c.end - 1) << "the loop never becomes empty";
    if (c.end - 1 - std::max(c.start - 2 * w, 0) >= 3 * w)
      EXPECT_EQ(((c.end - found) % period + period) % period, 1) << c.start << ".." << c.end;
    EXPECT_LE(std::abs(found - c.start), 2 * w + w);
  }
}

TEST(AutoCorrelator, LoopSearchEdges) {
  auto s = LoopedSample(50000, 441, 100, 900);  // the reference would begin before frame 0
  EXPECT_EQ(CAutoCorrelator().FindLoopStart(*s, 0), 100);
  EXPECT_EQ(CAutoCorrelator().FindLoopStart(*s, 1), -1);
  EXPECT_EQ(CAutoCorrelator().FindLoopStart(*s, -1), -1);
  // A loop end past the frames held is not read.
  auto t = LoopedSample(50000, 441, 20000, 60000);
  EXPECT_EQ(CAutoCorrelator().FindLoopStart(*t, 0), 20000);
}

TEST(DownsampledAutoCorrelator, FindsTheRepeatInEveryRefinementMode) {
  const std::vector<float> x = PeriodicNoise(40000, 300);
  struct Case {
    int mode;
    int tolerance;  // how fine the last pass is
  };
  const Case cases[] = {{0, 8}, {1, 3}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {9, 0}};
  for (const Case& c : cases) {
    auto correlator = std::make_unique<CDownsampledAutoCorrelator>();
    const int lag = correlator->FindBestLag(x.data(), static_cast<int>(x.size()), 5000, 100, 500, 1000, 8, c.mode);
    EXPECT_GE(lag, 300 - c.tolerance) << "mode " << c.mode;
    EXPECT_LE(lag, 300 + c.tolerance) << "mode " << c.mode;
  }
}

TEST(DownsampledAutoCorrelator, SearchesStayWithinTheScratchBlocksAt192kHz) {
  // Splice searches of the presets whose last pass compares single frames,
  // at 192 frames per ms: their windows (3072 to 5760 frames) exceed the
  // 3000-value reference block unless narrowed.
  struct Preset {
    const char* name;
    int lagMin, lagMax, decimation, windowMs;
  };
  const Preset presets[] = {{"High", 5, 20, 6, 16}, {"Broad", 5, 50, 8, 28}, {"Difficult", 5, 50, 4, 30},
                            {"X-smooth", 5, 35, 16, 30}};
  const int d = 192;
  const std::vector<float> x = PeriodicNoise(200000, 2000);
  for (const Preset& p : presets) {
    for (int direction : {1, -1}) {
      auto correlator = std::make_unique<CDownsampledAutoCorrelator>();
      const int from = direction > 0 ? p.lagMin * d : -p.lagMax * d;
      const int to = direction > 0 ? p.lagMax * d : -p.lagMin * d;
      const int lag = correlator->FindBestLag(x.data(), static_cast<int>(x.size()), 60000, from, to, p.windowMs * d,
                                              p.decimation, 5);
      EXPECT_GE(lag, from) << p.name;
      EXPECT_LE(lag, to) << p.name;
      // The refinement looks only inside the coarse winner's block, so the
      // repeat is found to within one block.
      const int off = ((lag % 2000) + 2000) % 2000;
      EXPECT_LE(std::min(off, 2000 - off), p.decimation) << p.name << " found " << lag;
    }
  }
  // A single-frame search whose lag range would overflow the search block,
  // and one at the end of the source: both narrowed, neither reads past.
  auto correlator = std::make_unique<CDownsampledAutoCorrelator>();
  const int wide = correlator->FindBestLag(x.data(), static_cast<int>(x.size()), 1000, 1, 20000, 3000, 1, 0);
  EXPECT_GE(wide, 1);
  EXPECT_LE(wide, 6001);
  const int late = correlator->FindBestLag(x.data(), static_cast<int>(x.size()), 199000, 10, 5000, 4000, 4, 5);
  EXPECT_GE(late, 10);
  EXPECT_LE(late, 1000);
  EXPECT_EQ(correlator->FindBestLag(x.data(), static_cast<int>(x.size()), 300000, 10, 50, 100, 4, 5), 10);
}

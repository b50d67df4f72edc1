// Sample playback measured on rendered blocks: pitch, loops, release, kernels,
// streaming, reverse playback and the guard frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "OscillatorRig.h"
#include "engine/base/CorvelTables.h"
#include "engine/osc/CorvelRTSSEOscillator.h"

using namespace osctest;

namespace {

// Both classes: the plain one and the vectorised one users hear.
class BothClasses : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Oscillator, BothClasses, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Vectorised" : "Plain"; });

std::unique_ptr<CCorvelSample> Sine(int frames, double period, int width = 2, bool stereo = false) {
  return MakeSample(frames, width, stereo, [=](int, int i) { return 0.5 * std::sin(2 * kPi * i / period); });
}

struct PitchCase {
  const char* name;
  float key;
  uint8_t root;
  int8_t coarse;
  float fine;  // semitones
  uint32_t sampleRate;
  double ratio;
};

TEST_P(BothClasses, PitchFollowsKeyRootCoarseAndFineWithinOneCent) {
  const PitchCase cases[] = {
      {"octave down", 48, 60, 0, 0, kRate, 0.5},
      {"unison", 60, 60, 0, 0, kRate, 1.0},
      {"fifth up", 60, 60, 7, 0.0195500f, kRate, 1.5},
      {"octave by coarse", 60, 60, 12, 0, kRate, 2.0},
      {"two octaves by key", 84, 60, 0, 0, kRate, 4.0},
      {"half-rate sample", 72, 60, 0, 0, kRate / 2, 2.0},
      {"fine up a half", 61, 62, 0, 0.5f, kRate, std::exp2(-0.5 / 12)},
  };
  for (bool hq : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (hq ? " 8-tap" : " linear"));
      auto s = Sine(8000, 100.0);
      s->rate = c.sampleRate;
      SetLoop(s.get(), 0, 8000);
      Rig rig(GetParam(), hq);
      rig.zone.originalKey = c.root;
      rig.block.coarseTune = c.coarse;
      rig.block.fineTune = c.fine;
      rig.Start(s.get(), c.key);
      const auto y = rig.Render(kRate / 2);
      const double expected = 441.0 * c.ratio * c.sampleRate / kRate;
      const double cents = 1200 * std::log2(MeasureFrequency(y, 256) / expected);
      EXPECT_LT(std::fabs(cents), 1.0);
    }
  }
}

TEST_P(BothClasses, LinearAtRatioOneReproducesSixteenBitFrames) {
  auto s = MakeSample(1000, 2, false, [](int, int i) { return ((i * 37) % 200 - 100) / 128.0; });
  SetLoop(s.get(), 100, 900);
  Rig rig(GetParam(), false);
  rig.Start(s.get());
  const auto y = rig.Render(512);
  const auto* d = static_cast<const int16_t*>(s->GetChannelData(0));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(y[i], d[i] * (1.0f / 32768.0f)) << i;
}

// A loop cut at zero crossings of a sine plays on without a jump at the wrap,
// a loop starting at frame 0 included (it leans on the guard frames).
TEST_P(BothClasses, LoopAtZeroCrossingsIsSeamless) {
  struct Case {
    int start, end;
    int width;
    bool hq;
    float ratio;
  };
  const Case cases[] = {
      {0, 640, 2, false, 1.0f},  {0, 640, 2, true, 1.0f},   {0, 640, 4, true, 1.37f},
      {64, 704, 2, true, 0.73f}, {64, 704, 4, false, 1.9f}, {128, 512, 4, true, 2.3f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " w" << c.width << " hq" << c.hq << " r"
                                    << c.ratio);
    auto s = Sine(c.end + 200, 64.0, c.width);
    SetLoop(s.get(), c.start, c.end);
    Rig rig(GetParam(), c.hq);
    rig.Start(s.get());
    rig.osc->baseRatio = 1;
    rig.osc->SetPitch(12 * std::log2(c.ratio), 0);
    const auto y = rig.Render(6000);
    // The largest step of a sine of amplitude 0.5 and period 64 / ratio.
    const double maxStep = 0.5 * 2 * kPi / 64 * c.ratio;
    const int from = static_cast<int>(c.end / c.ratio) + 16;  // after the first wrap
    double worst = 0;
    for (int i = from; i < 6000; ++i) worst = std::max(worst, std::fabs(double(y[i]) - y[i - 1]));
    EXPECT_LT(worst, maxStep * 1.08);
    EXPECT_GT(worst, maxStep * 0.8);
    EXPECT_GT(rig.osc->wrapCount, 2);
  }
}

TEST_P(BothClasses, ReleaseOfALoopPlaysOutAndEndsInSilence) {
  for (bool hq : {false, true}) {
    auto s = Sine(3000, 50.0, 4);
    SetLoop(s.get(), 500, 1000);
    Rig rig(GetParam(), hq);
    rig.Start(s.get());
    std::vector<bool> on;
    rig.Render(kBlock * 20, &on);
    EXPECT_TRUE(on.back());
    rig.osc->Release();
    std::vector<bool> after;
    const auto y = rig.Render(kBlock * 40, &after);
    // The phase runs on from the loop to the end of the sample (3000 frames
    // past at most one loop), then the output is exactly 0.
    const auto last = std::find(after.begin(), after.end(), false);
    ASSERT_NE(last, after.end());
    const int endBlock = static_cast<int>(last - after.begin());
    EXPECT_GE(endBlock * kBlock, 2000 - kBlock);
    EXPECT_LE(endBlock * kBlock, 3000 + kBlock);
    EXPECT_GT(Rms(y, 0, kBlock * 4), 0.2);
    for (int i = (endBlock + 1) * kBlock; i < static_cast<int>(y.size()); ++i) ASSERT_EQ(y[i], 0.0f);
  }
}

TEST_P(BothClasses, OneShotIsSilentAfterThePlayEndInTheSameBlock) {
  auto s = MakeSample(300, 2, false, [](int, int) { return 0.5; });
  Rig rig(GetParam(), true);
  rig.Start(s.get());
  std::vector<bool> on;
  const auto y = rig.Render(kBlock * 6, &on);
  EXPECT_NEAR(y[100], 0.5, 1e-3);
  for (int i = 301; i < static_cast<int>(y.size()); ++i) ASSERT_EQ(y[i], 0.0f) << i;
  EXPECT_TRUE(on[0]);
  EXPECT_FALSE(on.back());
}

// The 8-tap kernel computed in double from the kernel prototypes: the rendered
// values stay within the table's phase resolution of it, from the first frame
// and a million frames into a long sample, where a position rounded to single
// precision keeps only an eighth of a frame: there the fraction must come from
// the position in double.
TEST_P(BothClasses, EightTapKernelAgreesWithDoubleReference) {
  unsigned seed = 7;
  auto noise = [&seed](int, int) {
    seed = seed * 1664525u + 1013904223u;
    return ((seed >> 8) / double(1 << 24) - 0.5) * 0.9;
  };
  constexpr double kFar = (1 << 20) + 0.3;
  for (int width : {2, 4}) {
    for (double start : {0.0, kFar}) {
      auto s = MakeSample(start > 0 ? (1 << 20) + 8192 : 20000, width, false, noise);
      for (float r : {0.61f, 1.0f, 1.3f, 2.2f, 3.7f}) {
        SCOPED_TRACE(testing::Message() << "width " << width << " start " << start << " ratio " << r);
        Rig rig(GetParam(), true);
        rig.Start(s.get());
        rig.osc->baseRatio = 1;
        rig.osc->SetPitch(12 * std::log2(r), 0);
        if (start > 0) rig.osc->phase = start;
        const float ratio = rig.osc->ratio;
        const auto y = rig.Render(2048);
        const int band = CorvelKernelBand(Tables()->bandLimited, ratio);
        // The prototype as the table samples it: 16384 points over its 512, four
        // taps of 4096 phases each, linear between points.
        auto K = [&](double d) {
          const double p = std::fabs(d) * 4096 * 511 / 16383;
          const int i = static_cast<int>(p);
          if (i >= CCorvelBandLimitedTable::kPrototypePoints - 1) return 0.0;
          const double a = CCorvelBandLimitedTable::Prototype(band, i);
          const double b = CCorvelBandLimitedTable::Prototype(band, i + 1);
          return a + (b - a) * (p - i);
        };
        double p = start, worst = 0, sum = 0;
        for (int j = 0; j < 2048; ++j, p += ratio) {
          const int i = static_cast<int>(p);
          const double f = p - i;
          double ref = 0;
          for (int k = -3; k <= 4; ++k) ref += rig.osc->EdgeValue(0, i + k) * K(k - f);
          ref *= width == 2 ? 1.0 / 32768 : 1.0;
          const double e = std::fabs(ref - y[j]);
          worst = std::max(worst, e);
          sum += e * e;
        }
        EXPECT_LT(worst, 5e-4);
        EXPECT_LT(std::sqrt(sum / 2048), 1e-4);
      }
    }
  }
}

// The vectorised class forms each value as its one-frame kernel does: per lane
// k the product with the row of the fraction (tap i - k) plus the product with
// the mirrored row (tap i + 1 + k), the four lanes summed from the last to the
// first, in single precision. Several frames at once change none of it, played
// forward or in reverse.
TEST(OscillatorClasses, VectorisedValuesAreTheOneFrameSums) {
  unsigned seed = 11;
  auto noise = [&seed](int, int) {
    seed = seed * 1664525u + 1013904223u;
    return ((seed >> 8) / double(1 << 24) - 0.5) * 0.9;
  };
  struct Case {
    int width;
    bool stereo;
    float ratio;
    bool reverse;
  };
  std::vector<Case> cases;
  for (int width : {2, 4})
    for (bool stereo : {false, true})
      for (float r : {0.61f, 1.37f, 2.2f})
        for (bool reverse : {false, true}) cases.push_back({width, stereo, r, reverse});
  for (bool wide : {false, true}) {
    if (CorvelUseWideKernels(wide) != wide) continue;  // no 256-bit vectors here
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "width " << c.width << " stereo " << c.stereo << " ratio " << c.ratio
                                      << " reverse " << c.reverse << " wide " << wide);
      auto s = MakeSample(20000, c.width, c.stereo, noise);
      SetLoop(s.get(), 1000, 19990);
      Rig rig(1, true);
      if (c.reverse) rig.zone.mode = 1;
      rig.Start(s.get());
      rig.osc->baseRatio = 1;
      rig.osc->SetPitch(12 * std::log2(c.ratio), 0);
      const float ratio = rig.osc->ratio, scale = rig.osc->scale;
      const double step = c.reverse ? static_cast<double>(-ratio) : static_cast<double>(ratio);
      double p = rig.osc->phase;
      ASSERT_GT(p + 2048 * step, 1000);  // no wrap in the frames checked
      const auto y = rig.Render(2048);
      const float* h = Tables()->bandLimited->tables[CorvelKernelBand(Tables()->bandLimited, ratio)];
      const int channels = c.stereo ? 2 : 1;
      for (int j = 0; j < 2048; ++j, p += step) {
        const int i = static_cast<int>(p);
        const float f = std::min(std::fabs(static_cast<float>(p - i)), 1.0f);
        const int L = static_cast<int>(f * 4096.0f) << 2, M = 16384 - L;
        for (int ch = 0; ch < channels; ++ch) {
          float lane[4];
          for (int k = 0; k < 4; ++k) {
            const float a = h[L + k] * rig.osc->EdgeValue(ch, i - k);
            const float b = h[M + k] * rig.osc->EdgeValue(ch, i + 1 + k);
            lane[k] = a + b;
          }
          const float expected = (((lane[3] + lane[2]) + lane[1]) + lane[0]) * scale;
          ASSERT_EQ(y[static_cast<size_t>(j * channels + ch)], expected) << "frame " << j << " channel " << ch;
        }
      }
    }
  }
  CorvelUseWideKernels(true);
}

// Pitched up by 2, a tone above the new Nyquist frequency folds back with
// linear interpolation; the band-limited kernel removes most of it.
TEST_P(BothClasses, BandLimitedKernelAttenuatesToneAboveNewNyquist) {
  auto high = Sine(40000, 1 / 0.42);  // 0.42 of the sample rate
  auto low = Sine(40000, 1 / 0.05);
  auto level = [&](CCorvelSample* s, bool hq) {
    Rig rig(GetParam(), hq);
    rig.zone.originalKey = 48;
    rig.Start(s, 60);
    const auto y = rig.Render(8192);
    return Rms(y, 512, 8192) / (0.5 / std::sqrt(2.0));
  };
  const double linearAlias = level(high.get(), false), sincAlias = level(high.get(), true);
  EXPECT_GT(linearAlias, 0.5);
  EXPECT_LT(sincAlias, 0.1);  // at least 20 dB down
  EXPECT_GT(level(low.get(), true), 0.9);
}

TEST(OscillatorClasses, VectorisedAgreesWithPlainWhereBothPlay) {
  for (int width : {2, 4}) {
    for (bool stereo : {false, true}) {
      for (bool hq : {false, true}) {
        SCOPED_TRACE(testing::Message() << width << stereo << hq);
        auto s = MakeSample(6000, width, stereo,
                            [](int c, int i) { return 0.4 * std::sin(i * (0.05 + 0.02 * c)) + 0.1 * std::sin(i * 0.7); });
        SetLoop(s.get(), 1000, 5000);
        Rig a(0, hq), b(1, hq);
        for (Rig* r : {&a, &b}) {
          r->Start(s.get(), 63.3f);
        }
        const auto ya = a.Render(4096), yb = b.Render(4096);
        ASSERT_EQ(ya.size(), yb.size());
        double worst = 0;
        for (size_t i = 0; i < ya.size(); ++i) worst = std::max(worst, std::fabs(double(ya[i]) - yb[i]));
        EXPECT_LT(worst, 2e-4);
      }
    }
  }
}

// The 8-tap loops on 256-bit vectors and on 128-bit vectors: the same output
// bit for bit, through loop wraps inside a group, the sample's edges, a sample
// shorter than the edge copy, the chorus lanes and streamed segments, also
// segments whose right channel starts 37 frames after the left one.
TEST(OscillatorClasses, WideAndNarrowKernelsGiveTheSameOutput) {
  if (!CorvelUseWideKernels(true)) GTEST_SKIP() << "no 256-bit vectors on this processor";
  struct Case {
    int frames, loopStart, loopEnd;
    float key;
    bool chorus, streamed;
    int shift;
  } cases[] = {{6000, 1000, 4997, 63.3f, false, false, 0}, {6000, 2000, 2077, 71.9f, false, false, 0},
               {20, 3, 17, 58.2f, false, false, 0},        {6000, 1000, 4997, 66.6f, true, false, 0},
               {6000, 1000, 4997, 63.3f, false, true, 0},  {6000, 1000, 4997, 66.6f, true, true, 0},
               {6000, 1000, 4997, 63.3f, false, true, 37}};
  for (int width : {2, 4}) {
    for (bool stereo : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << width << stereo << c.frames << c.chorus << c.streamed << c.shift);
        auto memory = MakeSample(c.frames, width, stereo, [](int ch, int i) {
          return 0.4 * std::sin(i * (0.05 + 0.02 * ch)) + 0.1 * std::sin(i * 0.7);
        });
        SetLoop(memory.get(), c.loopStart, c.loopEnd);
        ScriptedStreamSample streamed;
        if (c.streamed) {
          streamed.width = static_cast<int16_t>(width);
          streamed.floatData = width == 4;
          streamed.frameCount = c.frames;
          streamed.bytesPerChannel = width * c.frames;
          streamed.channelFlags = memory->channelFlags;
          streamed.shift = c.shift;
          ASSERT_TRUE(streamed.AllocateFrameBlocks(nullptr));
          for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            std::memcpy(static_cast<char*>(streamed.GetChannelData(ch)) - 4 * width,
                        static_cast<char*>(memory->GetChannelData(ch)) - 4 * width,
                        static_cast<size_t>(width) * (c.frames + 8));
          SetLoop(&streamed, c.loopStart, c.loopEnd);
        }
        std::vector<float> y[2];
        for (int wide : {0, 1}) {
          CorvelUseWideKernels(wide != 0);
          Rig rig(1, true);
          if (c.chorus) rig.block.chorusAmount = 0.5f;
          rig.Start(c.streamed ? &streamed : memory.get(), c.key);
          if (c.chorus) rig.osc->SetPitch(0, 1.0f);
          y[wide] = rig.Render(3000);
        }
        CorvelUseWideKernels(true);
        ASSERT_EQ(y[0].size(), y[1].size());
        for (size_t i = 0; i < y[0].size(); ++i) ASSERT_EQ(y[0][i], y[1][i]) << i;
        EXPECT_GT(Rms(y[1], 0, static_cast<int>(y[1].size())), 0.05);
      }
    }
  }
}

// Streamed stereo frames are the one-frame sums of each channel at its own
// cursor, which counts from the start of that channel's segment (the right
// one's segments start 37 frames later), with the left cursor's fraction:
// also where the two cursors lie on either side of a power of two inside a
// group, and from a phase whose steps are rounded (3.3 has more bits than any
// unit in the last place below a segment's end), where the groups may share
// one set of indices only within one binade.
TEST(OscillatorClasses, StreamedStereoValuesAreEachChannelsOneFrameSums) {
  constexpr int kFrames = 6000, kSegment = ScriptedStreamSample::kSegment;
  for (bool wide : {false, true}) {
    if (CorvelUseWideKernels(wide) != wide) continue;  // no 256-bit vectors here
    for (int width : {2, 4}) {
      for (int shift : {0, 37}) {
        for (double start : {0.0, 3.3}) {
          for (float r : {0.83f, 1.37f, 2.2f}) {
            SCOPED_TRACE(testing::Message() << "wide " << wide << " width " << width << " shift " << shift
                                            << " start " << start << " ratio " << r);
            auto memory = MakeSample(kFrames, width, true, [](int ch, int i) {
              return 0.4 * std::sin(i * (0.05 + 0.02 * ch)) + 0.1 * std::sin(i * 0.7);
            });
            ScriptedStreamSample streamed;
            streamed.width = static_cast<int16_t>(width);
            streamed.floatData = width == 4;
            streamed.frameCount = kFrames;
            streamed.bytesPerChannel = width * kFrames;
            streamed.channelFlags = memory->channelFlags;
            streamed.rate = kRate;
            streamed.shift = shift;
            ASSERT_TRUE(streamed.AllocateFrameBlocks(nullptr));
            for (int ch = 0; ch < 2; ++ch)
              std::memcpy(static_cast<char*>(streamed.GetChannelData(ch)) - 4 * width,
                          static_cast<char*>(memory->GetChannelData(ch)) - 4 * width,
                          static_cast<size_t>(width) * (kFrames + 8));
            SetLoop(&streamed, 1000, kFrames - 10);
            Rig rig(1, true);
            rig.Start(&streamed);
            rig.osc->baseRatio = 1;
            rig.osc->SetPitch(12 * std::log2(r), 0);
            rig.osc->phase = start;
            const double step = rig.osc->ratio;
            const float scale = rig.osc->scale;
            const auto y = rig.Render(2048);
            const float* h = Tables()->bandLimited->tables[CorvelKernelBand(Tables()->bandLimited, rig.osc->ratio)];
            auto frame = [&](int ch, int i) {
              const void* d = memory->GetChannelData(ch);
              return width == 2 ? static_cast<float>(static_cast<const int16_t*>(d)[i])
                                : static_cast<const float*>(d)[i];
            };
            // The segment of channel ch that holds frame x, as the sample serves it.
            auto first = [&](int ch, double x) {
              const int s = ch ? shift : 0;
              const int b = static_cast<int>(x) < kSegment + s ? 0 : (static_cast<int>(x) - s) / kSegment;
              return b == 0 ? 0 : b * kSegment + s;
            };
            auto end = [&](int ch, int firstFrame) {
              const int s = ch ? shift : 0;
              return firstFrame == 0 ? kSegment + s : firstFrame + kSegment;
            };
            double phase = start;
            for (int j = 0; j < 2048; j += kBlock) {
              int s[2], e[2];
              double q[2];
              for (int ch = 0; ch < 2; ++ch) {
                s[ch] = first(ch, phase);
                e[ch] = end(ch, s[ch]);
                q[ch] = phase - s[ch];
              }
              for (int n = j; n < j + kBlock; ++n) {
                const int i0 = static_cast<int>(q[0]);
                const float f = std::min(std::fabs(static_cast<float>(q[0] - i0)), 1.0f);
                const int L = static_cast<int>(f * 4096.0f) << 2, M = 16384 - L;
                for (int ch = 0; ch < 2; ++ch) {
                  const int i = s[ch] + static_cast<int>(q[ch]);
                  float lane[4];
                  for (int k = 0; k < 4; ++k) lane[k] = h[L + k] * frame(ch, i - k) + h[M + k] * frame(ch, i + 1 + k);
                  const float expected = (((lane[3] + lane[2]) + lane[1]) + lane[0]) * scale;
                  ASSERT_EQ(y[static_cast<size_t>(2 * n + ch)], expected) << "frame " << n << " channel " << ch;
                }
                for (int ch = 0; ch < 2; ++ch) {
                  q[ch] += step;
                  if (q[ch] < e[ch] - s[ch]) continue;
                  const double x = q[ch] + s[ch];
                  s[ch] = e[ch];
                  e[ch] = end(ch, s[ch]);
                  q[ch] = x - s[ch];
                }
              }
              phase = q[0] + s[0];
            }
          }
        }
      }
    }
  }
  CorvelUseWideKernels(true);
}

// Loop modes 1 and 3: a rising ramp plays falling in the vectorised class and
// stays silent in the plain one.
TEST(OscillatorReverse, RisingRampPlaysFalling) {
  for (int mode : {1, 3}) {
    for (bool hq : {false, true}) {
      for (int width : {2, 4}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " hq " << hq << " width " << width);
        auto s = MakeSample(1000, width, true, [](int c, int i) { return (c ? -1 : 1) * i / 1200.0; });
        Rig sse(1, hq), plain(0, hq);
        for (Rig* r : {&sse, &plain}) {
          r->zone.mode = mode;
          r->Start(s.get());
        }
        const auto y = sse.Render(1200);
        EXPECT_NEAR(y[2 * 20], 979 / 1200.0, 2e-3);
        for (int i = 8; i < 990; ++i) {
          ASSERT_LT(y[2 * i], y[2 * (i - 1)]) << i;
          ASSERT_GT(y[2 * i + 1], y[2 * (i - 1) + 1]) << i;
        }
        const auto q = plain.Render(1200);
        EXPECT_EQ(Rms(q, 0, 1200, 2, 0), 0.0);
      }
    }
  }
}

TEST(OscillatorReverse, OneShotEndsAtThePlayStartAndLoopWrapsUpward) {
  auto s = MakeSample(2000, 4, false, [](int, int i) { return i / 2000.0; });
  {
    Rig rig(1, false);
    rig.zone.mode = 1;  // the sample has no loop: plays once, backwards
    rig.Start(s.get());
    std::vector<bool> on;
    const auto y = rig.Render(kBlock * 20, &on);
    EXPECT_NEAR(y[0], 1999 / 2000.0, 1e-6);
    for (int i = 2001; i < static_cast<int>(y.size()); ++i) ASSERT_EQ(y[i], 0.0f);
    EXPECT_FALSE(on.back());
  }
  {
    SetLoop(s.get(), 100, 200);
    Rig rig(1, false);
    rig.zone.mode = 1;
    rig.Start(s.get());
    const auto y = rig.Render(4000);
    // Past the run-in from frame 1999 the output stays inside the loop window.
    for (int i = 1950; i < 4000; ++i) {
      ASSERT_GE(y[i], 98 / 2000.0f);
      ASSERT_LE(y[i], 201 / 2000.0f);
    }
    EXPECT_GT(rig.osc->wrapCount, 10);
  }
}

// Two voices of one sample: the one that loops from frame 0 keeps the guard
// frames for its loop to itself; the sample and the other voice never see them.
TEST_P(BothClasses, LoopGuardFramesStayWithTheirOscillator) {
  for (int width : {2, 4}) {
    auto s = MakeSample(600, width, true, [](int c, int i) { return (c ? 0.3 : 0.6) * std::sin(i * 0.3) + 0.2; });
    auto copyGuards = [&] {
      std::vector<char> g;
      for (int c = 0; c < 2; ++c) {
        const char* d = static_cast<const char*>(s->GetChannelData(c));
        g.insert(g.end(), d - 4 * width, d);
        g.insert(g.end(), d + 600 * width, d + 604 * width);
      }
      return g;
    };
    const auto before = copyGuards();
    Rig oneShotAlone(GetParam(), true);
    oneShotAlone.zone.mode = 4;
    oneShotAlone.Start(s.get());
    const auto alone = oneShotAlone.Render(800);

    Rig looper(GetParam(), true), oneShot(GetParam(), true);
    looper.zone.mode = 2;  // the whole range loops: guards take the loop's values
    oneShot.zone.mode = 4;
    looper.Start(s.get());
    oneShot.Start(s.get());
    std::vector<float> shared;
    for (int b = 0; b < 7; ++b) {
      looper.Render(kBlock);
      const auto y = oneShot.Render(kBlock);
      shared.insert(shared.end(), y.begin(), y.end());
    }
    EXPECT_GT(looper.osc->wrapCount, 0);
    EXPECT_EQ(copyGuards(), before);
    for (size_t i = 0; i < shared.size() && i < alone.size(); ++i) ASSERT_EQ(shared[i], alone[i]) << i;
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(looper.osc->EdgeValue(c, -4 + k), looper.osc->EdgeValue(c, 596 + k));
        EXPECT_EQ(looper.osc->EdgeValue(c, 600 + k), looper.osc->EdgeValue(c, k));
      }
    }
    looper.osc->Release();
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(looper.osc->EdgeValue(c, 600 + k), 0.0f);
  }
}

struct RangeCase {
  int32_t start, end;
  double playStart, playEnd;
};

TEST(OscillatorRange, ZoneRangeIsClampedToTheSample) {
  const RangeCase cases[] = {
      {-1, 400, 0, 1000},  {-2, 400, 0, 1000}, {-7, -7, 0, 1000},   {10, -5, 0, 1000},
      {10, 400, 10, 401},  {0, 999, 0, 1000},  {10, 5000, 10, 1000}, {600, 400, 400, 401},
      {2000, 3000, 999, 1000},
  };
  auto s = MakeSample(1000, 2, false, [](int, int i) { return i / 1000.0; });
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
    for (int mode : {0, 1}) {
      Rig rig(1, true);
      rig.zone.startFrame = c.start;
      rig.zone.endFrame = c.end;
      rig.zone.mode = mode;
      for (float offset : {0.0f, 0.5f, 1.0f}) {
        rig.Start(s.get(), 60, offset);
        EXPECT_EQ(rig.osc->playStart, c.playStart);
        EXPECT_EQ(rig.osc->playEnd, c.playEnd);
        EXPECT_GE(rig.osc->phase, c.playStart - 2);
        EXPECT_LE(rig.osc->phase, c.playEnd + 1);
        rig.Render(kBlock * 3);
      }
    }
  }
}

// The tail: without a loop the phase cycles over the last 64 frames after the
// end, and the render reports the playback until the second wrap.
TEST_P(BothClasses, OneShotSoundsUntilTheSecondWrapOfTheTail) {
  auto s = MakeSample(1000, 2, false, [](int, int) { return 0.25; });
  Rig rig(GetParam());
  rig.Start(s.get());
  EXPECT_FALSE(rig.osc->looping);
  EXPECT_EQ(rig.osc->loopStart, 1000 - 64);
  std::vector<bool> on;
  rig.Render(kBlock * 10, &on);
  // Play end at frame 1000 (block 7), the tail's next wrap 64 frames later.
  EXPECT_TRUE(on[7]);
  EXPECT_FALSE(on[8]);
}

TEST_P(BothClasses, ChorusLanesAreTunedApartAndDelayed) {
  auto s = Sine(20000, 100.0, 4);
  SetLoop(s.get(), 0, 20000);
  Rig left(GetParam(), true), right(GetParam(), true);
  left.block.chorusAmount = 0.5f;
  right.block.chorusAmount = 0.5f;
  right.osc->rightLane = true;
  left.Start(s.get());
  right.Start(s.get());
  const float width = 1.0f;
  left.osc->SetPitch(0, width);
  right.osc->SetPitch(0, width);
  right.osc->laneDelay = -40;
  std::vector<float> y;
  for (int b = 0; b < 120; ++b) {
    bool miss;
    left.osc->Render(&left.buffer, &miss);
    right.osc->Render(&left.buffer, &miss);  // both lanes into one stereo buffer
    y.insert(y.end(), left.buffer.data, left.buffer.data + left.buffer.count);
  }
  for (int i = 0; i < 40; ++i) ASSERT_EQ(y[2 * i + 1], 0.0f);
  EXPECT_NE(y[2 * 41 + 1], 0.0f);
  const double fl = MeasureFrequency(y, 200, 2, 0), fr = MeasureFrequency(y, 200, 2, 1);
  EXPECT_NEAR(1200 * std::log2(fl / 441.0), -25, 1.0);
  EXPECT_NEAR(1200 * std::log2(fr / 441.0), 25, 1.0);
}

// What the render gives a streamed block whose reads are missing: none on a
// device-paced render, a wait on an offline one. This one lands the read the
// scripted sample withheld, or finds nothing queued.
class ScriptedReadWait : public CCvStreamReadWait {
 public:
  ScriptedReadWait(ScriptedStreamSample* s, bool lands) : sample_(s), lands_(lands) {}
  bool AwaitReads() override {
    ++waits;
    if (!lands_) return false;
    // The fetch that found the data missing is asked again, now with it.
    --sample_->calls;
    sample_->script[static_cast<size_t>(sample_->calls)] = 0;
    return true;
  }
  int waits = 0;

 private:
  ScriptedStreamSample* sample_;
  bool lands_;
};

// Streamed playback against the scripted sample. Where the render may not
// wait, a block without data is silent and reported, a late streamer is
// reported while the block still plays, and the phase moves on so that later
// blocks match the playback from memory. Where it may wait and the read
// lands, no block misses and every block is the playback from memory.
TEST_P(BothClasses, StreamedPlaybackReportsScriptedMisses) {
  struct Case {
    const char* name;
    bool wait, lands;
  } const cases[] = {
      {"no wait (device-paced)", false, false},
      {"a wait with nothing queued", true, false},
      {"a wait that lands the reads (offline)", true, true},
  };
  for (const Case& k : cases) {
    for (bool stereo : {false, true}) {
      for (bool hq : {false, true}) {
        SCOPED_TRACE(testing::Message() << k.name << ", stereo " << stereo << " hq " << hq);
        auto fill = [](int c, int i) { return 0.5 * std::sin(i * (0.031 + 0.01 * c)); };
        auto memory = MakeSample(4000, 2, stereo, fill);
        SetLoop(memory.get(), 1000, 3000);
        ScriptedStreamSample streamed;
        streamed.width = 2;
        streamed.frameCount = 4000;
        streamed.bytesPerChannel = 8000;
        streamed.channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
        ASSERT_TRUE(streamed.AllocateFrameBlocks(nullptr));
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
          std::memcpy(static_cast<char*>(streamed.GetChannelData(c)) - 8,
                      static_cast<char*>(memory->GetChannelData(c)) - 8, 8000 + 16);
        SetLoop(&streamed, 1000, 3000);
        streamed.script = {0, 0, 2, 0, 1, 0};
        Rig a(GetParam(), hq), b(GetParam(), hq);
        ScriptedReadWait wait(&streamed, k.lands);
        if (k.wait) b.creator->SetReadWait(&wait);
        a.Start(memory.get(), 64.5f);
        b.Start(&streamed, 64.5f);
        const int blocks = 60;  // past several wraps of the loop
        std::vector<bool> misses;
        const auto ya = a.Render(kBlock * blocks);
        const auto yb = b.Render(kBlock * blocks, nullptr, &misses);
        const int w = stereo ? 2 : 1;
        const bool missed = !k.lands;
        EXPECT_EQ(misses[0], false);
        EXPECT_EQ(misses[2], missed);
        EXPECT_EQ(misses[4], missed);
        EXPECT_EQ(misses[5], false);
        EXPECT_EQ(wait.waits, k.wait ? 2 : 0);
        if (missed)
          for (int i = 0; i < kBlock * w; ++i) ASSERT_EQ(yb[2 * kBlock * w + i], 0.0f);
        for (int blk : {0, 1, 2, 3, 4, 5, 30, 59}) {
          if (missed && blk == 2) continue;
          double worst = 0;
          for (int i = 0; i < kBlock * w; ++i)
            worst = std::max(worst, std::fabs(double(ya[blk * kBlock * w + i]) - yb[blk * kBlock * w + i]));
          EXPECT_LT(worst, 3e-4) << "block " << blk;
        }
        EXPECT_EQ(a.osc->wrapCount, b.osc->wrapCount);
      }
    }
  }
}

TEST(OscillatorBands, RatioSelectsBandAtThresholds) {
  const auto* t = Tables()->bandLimited;
  struct {
    float ratio;
    int band;
  } cases[] = {{0.5f, 0}, {std::exp2(0.25f), 0}, {1.2f, 1}, {2.0f, 3}, {2.01f, 4}, {2.9f, 6}, {32.0f, 6}};
  for (const auto& c : cases) EXPECT_EQ(CorvelKernelBand(t, c.ratio), c.band) << c.ratio;
}

}  // namespace

/*
 * Tests sample rate conversion from the filter table up to a whole stereo sample with its
 * selection and loops. The block tests feed generated signals through ResampleBlock, where the
 * ratio is target rate over source rate, and measure frequency, level and unwanted components of
 * the result. Spare elements after the output buffers show whether a conversion wrote too far. The
 * last test covers ConvertSampleRate, which also has to carry positions over to the new rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/CorvelResampler.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "dsp/ToneMeasure.h"
#include "samples/AudioMeasure.h"

namespace {

struct Conversion {
  double from, to;
  double Ratio() const { return to / from; }
};

std::vector<float> Convert(const std::vector<float>& in, double ratio) {
  // The extra last element keeps its marker value unless the conversion writes past the truncated
  // frame count; it must be checked before the resize drops it.
  std::vector<float> out(static_cast<size_t>(in.size() * ratio) + 1, 12345.0f);
  const int n = ResampleBlock(in.data(), out.data(), static_cast<int>(in.size()), ratio);
  EXPECT_EQ(out.back(), 12345.0f) << "the output block was exceeded";
  out.resize(n);
  return out;
}

}  // namespace

TEST(Resampler, TableHasItsZeroCrossingsOnWholeFrames) {
  std::vector<float> t(kResampleTableSize);
  // Here 256 table entries span one source frame: 256 and 2048 are the first and eighth whole
  // frame, 128 and 384 lie halfway between frames.
  MakeResampleTable(t.data());
  EXPECT_FLOAT_EQ(t[0], 0.98f);
  EXPECT_NEAR(t[128], 0.61789, 1e-5);
  EXPECT_NEAR(t[256], 0.0, 1e-7);
  EXPECT_NEAR(t[384], -0.19044, 1e-5);
  EXPECT_NEAR(t[2048], 0.0, 1e-7);
}

TEST(Resampler, FrameCountIsTruncatedProduct) {
  const std::vector<float> in(1000, 0.1f);
  struct Case {
    int count;
    double ratio;
    int frames;
  };
  // The product is cut, not rounded: 1000 * 48000 / 44100 = 1088.4 gives 1088, and 3 * 0.25 = 0.75
  // gives no frame at all.
  const Case cases[] = {{1000, 2.0, 2000}, {1000, 0.5, 500}, {1000, 48000.0 / 44100.0, 1088},
                        {1000, 44100.0 / 96000.0, 459}, {3, 0.25, 0}, {1, 1.0, 1}};
  for (const Case& c : cases) {
    // With a null output the call only reports the frame count, so a caller can size its buffer
    // first.
    EXPECT_EQ(ResampleBlock(in.data(), nullptr, c.count, c.ratio), c.frames);
    std::vector<float> out(c.frames + 1, 7.0f);
    EXPECT_EQ(ResampleBlock(in.data(), out.data(), c.count, c.ratio), c.frames) << c.ratio;
    EXPECT_EQ(out[c.frames], 7.0f);
  }
  EXPECT_EQ(ResampleBlockInverse(in.data(), nullptr, 1000, 2.0), 500);
  std::vector<float> half(500);
  EXPECT_EQ(ResampleBlockInverse(in.data(), half.data(), 1000, 2.0), 500);
}

TEST(Resampler, KeepsASinesFrequency) {
  const Conversion conversions[] = {{44100, 48000}, {48000, 44100}, {96000, 44100}, {22050, 44100}, {44100, 44100}};
  for (const Conversion& c : conversions) {
    for (double f : {100.0, 1000.0, 5000.0}) {
      const std::vector<float> out = Convert(Sine(static_cast<int>(c.from), f, c.from), c.Ratio());
      EXPECT_NEAR(MeasureFrequency(out.data(), out.size(), c.to), f, f * 0.001) << c.from << "->" << c.to;
    }
  }
}

TEST(Resampler, PassBandIsFlatWithin02Db) {
  const Conversion conversions[] = {{44100, 48000}, {96000, 44100}, {48000, 44100}};
  for (const Conversion& c : conversions) {
    // 0.4 of the lower rate stays below that rate's half, the highest frequency both sides can
    // hold; for 96000 to 44100 it is 17640 Hz.
    const double top = 0.4 * std::fmin(c.from, c.to);
    double lo = 1e9, hi = -1e9;
    for (double f = 50; f <= top; f += top / 16) {
      // Dividing by the ratio yields about 12000 output frames whatever the rates, enough for the
      // 8192 measured from frame 1000 on, away from both ends.
      const std::vector<float> out = Convert(Sine(static_cast<int>(12000 / c.Ratio()), f, c.from, 0.5), c.Ratio());
      const double db = Db(ToneAmplitude(out.data() + 1000, 8192, f, c.to) / 0.5);
      lo = std::fmin(lo, db);
      hi = std::fmax(hi, db);
    }
    EXPECT_LT(hi - lo, 0.2) << c.from << "->" << c.to;
    // The level sits at the table's peak of 0.98, about -0.18 dB, not at 0 dB.
    EXPECT_NEAR(hi, Db(0.98), 0.2);
  }
}

TEST(Resampler, ImagesAndAliasesStayLow) {
  struct Case {
    Conversion c;
    double tone;
    double limitDb;
  };
  const Case cases[] = {{{44100, 48000}, 10000, -60}, {{96000, 44100}, 30000, -50}};
  for (const Case& k : cases) {
    const std::vector<float> out = Convert(Sine(32768, k.tone, k.c.from, 0.5), k.c.Ratio());
    const float* mid = out.data() + 1000;
    const int n = 8192;
    // A 30000 Hz tone cannot exist at 44100 Hz and would fold to 14100 Hz, so there the leftovers
    // are compared with the input amplitude of 0.5 instead of with the tone in the output.
    const double reference = k.tone < k.c.to / 2 ? ToneAmplitude(mid, n, k.tone, k.c.to) : 0.5;
    const double worst = LargestComponent(mid, n, k.c.to, 20, k.c.to / 2 - 20, 25, k.tone, 150);
    EXPECT_LT(Db(worst / reference), k.limitDb) << k.c.from << "->" << k.c.to;
  }
}

TEST(Resampler, ClipsBelowFullScale) {
  std::vector<float> in(400);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 20) % 2 ? 1.0f : -1.0f;  // ringing square
  std::vector<float> out = Convert(in, 1.5);
  for (float v : out) {
    EXPECT_LE(v, 0.9999695f);
    EXPECT_GE(v, -1.0f);
  }
}

TEST(Resampler, ConvertsASampleWithItsRateSelectionAndLoops) {
  struct Case {
    double ratio;
    int selStart, selEnd;  // -1: none
    int expectStart, expectEnd;
  };
  // Selection ends name the last frame and scale directly: 399 * 2 = 798. A start without an end
  // selects up to the last destination frame, 499 of 500, while a missing start and end both stay
  // -1.
  const Case cases[] = {{2.0, 200, 399, 400, 798}, {2.0, -1, -1, -1, -1}, {0.5, 200, -1, 100, 499}, {0.5, 900, 999, 450, 499}};
  for (const Case& c : cases) {
    bool ok = false;
    CCorvelEditSample source(1000, true, &ok);
    ASSERT_TRUE(ok);
    source.rate = 22050;
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 1000; ++i) source.Floats(ch)[i] = static_cast<float>(0.5 * std::sin(2 * kTestPi * (1000 + 500 * ch) * i / 22050.0));
    source.loopZones->AppendItem(new CCvSampleLoopZone(100, 500));
    source.selectionStart = c.selStart;
    source.selectionEnd = c.selEnd;
    const int n = static_cast<int>(1000 * c.ratio);
    CCorvelEditSample destination(n, true, &ok);
    ASSERT_TRUE(ok);
    // The copy is given no ratio, so the scaled loop positions expected below have to come from
    // ConvertSampleRate.
    destination.CopyLoopZones(source);
    ASSERT_TRUE(ConvertSampleRate(source, destination, c.ratio));
    EXPECT_EQ(destination.GetRate(), static_cast<uint32_t>(22050 * c.ratio + 0.5));
    EXPECT_EQ(destination.selectionStart, c.expectStart);
    EXPECT_EQ(destination.selectionEnd, c.expectEnd);
    ASSERT_EQ(destination.loopZones->GetCount(), 1);
    EXPECT_EQ(destination.loopZones->Item(0)->start, static_cast<int>(100 * c.ratio));
    // The loop's last frame (499) scales; its end stays one past it.
    EXPECT_EQ(destination.loopZones->Item(0)->end, static_cast<int>(499 * c.ratio) + 1);
    // The channels carry 1000 and 1500 Hz, so swapped or duplicated channels would fail here.
    for (int ch = 0; ch < 2; ++ch)
      EXPECT_NEAR(MeasureFrequency(destination.Floats(ch), n, destination.GetRate()), 1000 + 500 * ch, 0.001 * (1000 + 500 * ch));
  }
  bool ok = false;
  // Doubling 1000 frames cannot fit into 10, and the conversion must refuse.
  CCorvelEditSample source(1000, false, &ok), shorter(10, false, &ok);
  EXPECT_FALSE(ConvertSampleRate(source, shorter, 2.0));
}

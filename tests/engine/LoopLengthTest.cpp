// The length of a loop measured on the rendered output: a sample of silence
// with single-frame markers on the loop's first and last frames and just
// outside it shows, frame by frame, which frames play and in what order, so a
// loop one frame too long or too short (or a few frames, from a guard or a
// fade) cannot hide behind a pitch measurement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "OscillatorRig.h"
#include "RenderRig.h"

using namespace osctest;

namespace {

// Marker values, at least 0.1 apart. The 8-tap kernel lets a neighbouring
// marker through its side taps by a few hundredths (across the loop seam the
// loop's first and last frames are neighbours), hence its wider tolerance.
constexpr double kFirst = 0.9;     // the loop's first frame
constexpr double kLast = -0.7;     // the loop's last frame
constexpr double kAfter = 0.5;     // the frame just past the loop end
constexpr double kBefore = -0.4;   // the frame just before the loop start

struct LoopCase {
  const char* name;
  int frames;
  int start, end;  // loop zone: first frame, one past the last
  int mode;        // zone play mode
  int rangeStart = -1, rangeEnd = -1;  // zone range: first and last frame played
};

// The frames a loop [s, e) plays at ratio 1 from frame `from`: forward up to
// e - 1 then s .. e - 1 again and again; reverse down to s then e - 1 .. s.
std::vector<int> FramesPlayed(int from, int s, int e, bool reverse, int count) {
  std::vector<int> f;
  int p = from;
  for (int t = 0; t < count; ++t) {
    f.push_back(p);
    p += reverse ? -1 : 1;
    if (!reverse && p >= e) p = s;
    if (reverse && p < s) p = e - 1;
  }
  return f;
}

// The markers of a loop [s, e) of a sample of n frames.
std::map<int, double> Markers(int n, int s, int e) {
  std::map<int, double> m{{s, kFirst}, {e - 1, kLast}};
  if (e < n) m[e] = kAfter;
  if (s > 0) m[s - 1] = kBefore;
  return m;
}

std::unique_ptr<CCorvelSample> MarkerSample(int n, int width, bool stereo, const std::map<int, double>& m) {
  // The right channel carries the markers inverted, so a swap of the
  // channels shows too.
  return MakeSample(n, width, stereo, [&](int c, int i) {
    const auto it = m.find(i);
    return it == m.end() ? 0.0 : (c ? -it->second : it->second);
  });
}

// The loop window each case plays and where playback starts.
struct Expected {
  int s, e, from;
  bool reverse;
};

Expected Window(const LoopCase& c) {
  const bool reverse = c.mode == 1 || c.mode == 3;
  const bool range = c.rangeStart >= 0;
  const int ps = range ? c.rangeStart : 0;
  const int pe = range ? c.rangeEnd + 1 : c.frames;
  const bool whole = c.mode == 2 || c.mode == 3;
  const int s = whole ? ps : c.start, e = whole ? pe : c.end;
  const int from = reverse ? (range ? c.rangeEnd : c.frames - 1) : ps;
  return {s, e, from, reverse};
}

const LoopCase kCases[] = {
    {"whole sample 4410", 4410, 0, 4410, 0},
    {"whole sample 300", 300, 0, 300, 0},
    {"inner loop 500..1500", 2000, 500, 1500, 0},
    {"seven frames", 600, 200, 207, 0},
    {"loop ends four frames before the end", 1200, 100, 1196, 0},
    {"forward loop over the sample", 1000, 0, 0, 2},
    {"forward loop over the zone range", 1000, 0, 0, 2, 100, 899},
    {"backward over the loop zone", 2000, 500, 1500, 1},
    {"backward loop over the zone range", 1000, 0, 0, 3, 100, 899},
};

class LoopLength : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Oscillator, LoopLength, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Vectorised" : "Plain"; });

std::unique_ptr<CCorvelSample> CaseSample(const LoopCase& c, int width, bool stereo) {
  const Expected x = Window(c);
  auto s = MarkerSample(c.frames, width, stereo, Markers(c.frames, x.s, x.e));
  SetLoop(s.get(), c.start, c.end > 0 ? c.end : c.frames);
  return s;
}

void StartCase(Rig& rig, const LoopCase& c, CCorvelSample* s, float key = 60) {
  rig.zone.mode = c.mode;
  rig.zone.startFrame = c.rangeStart;
  rig.zone.endFrame = c.rangeEnd;
  rig.Start(s, key);
}

// At ratio 1 every output frame is one frame of the sample: the output must be
// the marker sequence of the loop, frame for frame, over several passes.
TEST_P(LoopLength, EachOutputFrameIsTheNextFrameOfTheLoop) {
  for (const LoopCase& c : kCases) {
    const Expected x = Window(c);
    // The plain class leaves the backward modes silent.
    if (x.reverse && GetParam() == 0) continue;
    for (int width : {2, 4})
      for (bool stereo : {false, true})
        for (bool hq : {false, true}) {
          SCOPED_TRACE(testing::Message() << c.name << (width == 2 ? " 16-bit" : " float")
                                          << (stereo ? " stereo" : " mono") << (hq ? " 8-tap" : " linear"));
          auto s = CaseSample(c, width, stereo);
          const auto markers = Markers(c.frames, x.s, x.e);
          Rig rig(GetParam(), hq);
          StartCase(rig, c, s.get());
          const int count = c.frames + 4 * (x.e - x.s) + 300;
          const auto y = rig.Render(count);
          const auto played = FramesPlayed(x.from, x.s, x.e, x.reverse, count);
          const int ch = stereo ? 2 : 1;
          const double tolerance = hq ? 0.05 : 1e-3;
          int wrong = 0;
          for (int t = 0; t < count && wrong < 3; ++t) {
            const auto it = markers.find(played[t]);
            const double want = it == markers.end() ? 0.0 : it->second;
            for (int k = 0; k < ch; ++k) {
              const double got = y[static_cast<size_t>(t) * ch + k];
              if (std::fabs(got - (k ? -want : want)) > tolerance) {
                ADD_FAILURE() << "output frame " << t << " channel " << k << ": " << got << ", expected frame "
                              << played[t] << " (" << want << ")";
                ++wrong;
              }
            }
          }
        }
  }
}

// Off ratio 1 the phase steps are exact binary fractions, so the output
// repeats exactly with the loop's length in output frames, whatever the
// kernel.
TEST_P(LoopLength, OutputRepeatsWithTheLoopLengthOverTheRatio) {
  struct RatioCase {
    float key;
    double ratio;
  } ratios[] = {{48, 0.5}, {72, 2.0}, {84, 4.0}};
  for (const LoopCase& c : kCases) {
    const Expected x = Window(c);
    const int length = x.e - x.s;
    if (x.reverse && GetParam() == 0) continue;
    for (const RatioCase& r : ratios) {
      if (length % static_cast<int>(std::max(1.0, r.ratio)) != 0 || length < r.ratio) continue;
      for (bool hq : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << " ratio " << r.ratio << (hq ? " 8-tap" : " linear"));
        auto s = CaseSample(c, 2, false);
        Rig rig(GetParam(), hq);
        StartCase(rig, c, s.get(), r.key);
        const int period = static_cast<int>(length / r.ratio);
        const int settle = static_cast<int>(c.frames / r.ratio) + 8;
        const auto y = rig.Render(settle + 3 * period);
        double peak = 0, diff = 0, shorter = 0, longer = 0;
        for (int t = settle; t + period + 1 < settle + 2 * period; ++t) {
          peak = std::max(peak, std::fabs(double(y[t])));
          diff = std::max(diff, std::fabs(double(y[t]) - y[t + period]));
          shorter = std::max(shorter, std::fabs(double(y[t]) - y[t + period - 1]));
          longer = std::max(longer, std::fabs(double(y[t]) - y[t + period + 1]));
        }
        // The band-limited tables of the higher ratios spread the markers.
        EXPECT_GT(peak, 0.05);
        EXPECT_EQ(diff, 0.0);
        // One frame either way is already a different signal.
        if (period > 2) {
          EXPECT_GT(shorter, 0.25 * peak);
          EXPECT_GT(longer, 0.25 * peak);
        }
      }
    }
  }
}

// Released: a loop held through the release keeps its length; a loop left at
// the release plays the frames after its end once, then falls silent at the
// end of the sample.
TEST_P(LoopLength, ReleaseKeepsOrLeavesTheLoopAtItsEnd) {
  const LoopCase c{"inner loop 500..1500", 2000, 500, 1500, 0};
  const Expected x = Window(c);
  const int length = x.e - x.s;
  for (bool held : {true, false})
    for (bool hq : {false, true}) {
      SCOPED_TRACE(testing::Message() << (held ? "held through the release" : "left at the release")
                                      << (hq ? " 8-tap" : " linear"));
      auto s = CaseSample(c, 2, false);
      s->loopInRelease = held ? 1 : 0;
      Rig rig(GetParam(), hq);
      StartCase(rig, c, s.get());
      // Release in the middle of the second pass.
      const int releaseBlock = (c.end + length / 2) / kBlock;
      auto y = rig.Render(releaseBlock * kBlock);
      rig.osc->Release();
      const auto after = rig.Render(6 * length);
      y.insert(y.end(), after.begin(), after.end());
      std::vector<int> firsts, lasts, afters;
      for (int t = 0; t < static_cast<int>(y.size()); ++t) {
        if (std::fabs(y[t] - kFirst) < 0.02) firsts.push_back(t);
        if (std::fabs(y[t] - kLast) < 0.02) lasts.push_back(t);
        if (std::fabs(y[t] - kAfter) < 0.02) afters.push_back(t);
      }
      ASSERT_GE(lasts.size(), 2u);
      for (size_t k = 1; k < firsts.size(); ++k) EXPECT_EQ(firsts[k] - firsts[k - 1], length) << k;
      for (size_t k = 1; k < lasts.size(); ++k) EXPECT_EQ(lasts[k] - lasts[k - 1], length) << k;
      if (held) {
        EXPECT_TRUE(afters.empty());
        EXPECT_GT(lasts.back(), static_cast<int>(y.size()) - length);
      } else {
        // The pass running at the release is the last: its end runs on into
        // the frames after the loop and the sample's end.
        ASSERT_EQ(afters.size(), 1u);
        EXPECT_EQ(afters[0], lasts.back() + 1);
        EXPECT_LT(lasts.back(), releaseBlock * kBlock + length);
        double tail = 0;
        for (size_t t = afters[0] + (c.frames - c.end); t < y.size(); ++t) tail = std::max(tail, double(std::fabs(y[t])));
        EXPECT_EQ(tail, 0.0);
      }
    }
}

// Through a whole voice of the engine, with the loop set by its inclusive
// last frame as the file readers set it.
TEST(LoopLengthVoice, AVoicePlaysTheLoopAtItsLength) {
  struct Case {
    int frames, first, last;
  } cases[] = {{4410, 0, 4409}, {2000, 500, 1499}, {700, 100, 106}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, loop " << c.first << ".." << c.last);
    const int length = c.last - c.first + 1;
    RenderRig rig;
    auto* s = new CCorvelSample();
    s->width = 2;
    s->frameCount = c.frames;
    s->bytesPerChannel = 2 * c.frames;
    s->channelFlags = kCvChannelStereo;
    s->rate = 44100;
    ASSERT_TRUE(s->AllocateFrameBlocks(nullptr));
    const auto markers = Markers(c.frames, c.first, c.last + 1);
    for (int ch = 0; ch < 2; ++ch)
      for (int f = -4; f < c.frames + 4; ++f) {
        const auto it = markers.find(f);
        s->SetShortFrame(ch, f, it == markers.end() ? 0 : static_cast<int16_t>(std::lround(it->second * 32767)));
      }
    s->SetLoop(c.first, c.last);
    s->loopMode = 1;
    rig.bank.samples.ReplaceAt(s, 1);
    rig.Send({0x90, 60, 127});
    std::vector<float> out;
    rig.Render((c.frames + 6 * length) / RenderRig::kBlock + 2, &out);
    // The voice's gain scales every marker alike: find the first marker's
    // level once the attack is over, then the frames that carry each marker.
    double peak = 0;
    for (size_t i = 0; i < out.size(); i += 2) peak = std::max(peak, double(out[i]));
    ASSERT_GT(peak, 0.01);
    const double unit = peak / kFirst;
    std::vector<int> firsts, lasts;
    int afters = 0;
    for (size_t i = 2 * c.frames; i < out.size(); i += 2) {
      const double v = out[i] / unit;
      const int t = static_cast<int>(i / 2);
      if (std::fabs(v - kFirst) < 0.05) firsts.push_back(t);
      if (std::fabs(v - kLast) < 0.05) lasts.push_back(t);
      if (std::fabs(v - kAfter) < 0.05) ++afters;
    }
    ASSERT_GE(firsts.size(), 3u);
    ASSERT_GE(lasts.size(), 3u);
    for (size_t k = 1; k < firsts.size(); ++k) EXPECT_EQ(firsts[k] - firsts[k - 1], length) << k;
    for (size_t k = 1; k < lasts.size(); ++k) EXPECT_EQ(lasts[k] - lasts[k - 1], length) << k;
    // The last frame of a pass is followed by the first of the next.
    for (size_t k = 0; k < lasts.size(); ++k)
      if (lasts[k] + 1 <= firsts.back()) EXPECT_NE(std::find(firsts.begin(), firsts.end(), lasts[k] + 1), firsts.end());
    EXPECT_EQ(afters, 0);
  }
}

}  // namespace

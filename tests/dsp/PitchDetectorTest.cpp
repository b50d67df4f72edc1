#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp/ImportBatch.h"
#include "dsp/PitchDetector.h"
#include "dsp/ToneMeasure.h"

namespace {

// A steady tone of `harmonics` harmonics falling off as 1/k.
std::vector<float> HarmonicTone(double f0, int rate, double seconds, int harmonics) {
  std::vector<float> x(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < x.size(); ++i) {
    double v = 0;
    for (int k = 1; k <= harmonics; ++k) v += std::sin(2 * kTestPi * f0 * k * i / rate + k) / k;
    x[i] = static_cast<float>(0.25 * v);
  }
  return x;
}

// Karplus-Strong string: a noise burst circulating through a delay line with
// a two-point average, tuned to f0 with a first-order all-pass for the
// fractional part of the period.
std::vector<float> PluckedString(double f0, int rate, double seconds) {
  const double period = rate / f0 - 0.5;  // the average delays by half a frame
  int n = static_cast<int>(std::floor(period - 0.5));
  const double fraction = period - n;  // in [0.5, 1.5): a well-behaved all-pass
  const double c = (1 - fraction) / (1 + fraction);
  std::vector<double> line(n);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  for (double& v : line) v = noise(rng);
  std::vector<float> x(static_cast<size_t>(seconds * rate));
  double previous = 0, apIn = 0, apOut = 0;
  int at = 0;
  for (float& out : x) {
    const double y = line[at];
    const double averaged = 0.4985 * (y + previous);  // slight loss per round
    previous = y;
    const double tuned = c * averaged + apIn - c * apOut;
    apIn = averaged;
    apOut = tuned;
    line[at] = tuned;
    at = (at + 1) % n;
    out = static_cast<float>(y);
  }
  return x;
}

std::vector<std::string>* g_lines = nullptr;
void CollectLine(const char* line) {
  if (g_lines) g_lines->push_back(line);
}

}  // namespace

TEST(PitchDetector, FindsA440ToneAtCommonRates) {
  for (int rate : {44100, 48000, 96000}) {
    const std::vector<float> steady = HarmonicTone(440, rate, 1.5, 12);
    const std::vector<float> plucked = PluckedString(440, rate, 2.0);
    EXPECT_NEAR(PitchDetector().DetectFromFloat(static_cast<int>(steady.size()), rate, steady.data()), 440.0, 1.1)
        << "steady tone at " << rate;
    EXPECT_NEAR(PitchDetector().DetectFromFloat(static_cast<int>(plucked.size()), rate, plucked.data()), 440.0,
                1.1)
        << "plucked string at " << rate;
  }
}

TEST(PitchDetector, ReadsSixteenBitFramesLikeFloat) {
  const std::vector<float> tone = HarmonicTone(440, 44100, 1.0, 12);
  std::vector<int16_t> pcm(tone.size());
  for (size_t i = 0; i < tone.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(tone[i] * 32767));
  PitchDetector detector;
  EXPECT_NEAR(detector.DetectFromPcm16(static_cast<int>(pcm.size()), 44100, pcm.data()), 440.0, 1.1);
  // A second call on the same detector starts afresh.
  const std::vector<float> other = HarmonicTone(330, 44100, 1.0, 12);
  EXPECT_NEAR(detector.DetectFromFloat(static_cast<int>(other.size()), 44100, other.data()), 330.0, 1.1);
}

TEST(PitchDetector, LowFundamentalIsFoundThroughItsUpperHarmonics) {
  const std::vector<float> tone = HarmonicTone(110, 44100, 1.5, 30);
  EXPECT_NEAR(PitchDetector().DetectFromFloat(static_cast<int>(tone.size()), 44100, tone.data()), 110.0, 1.1);
}

TEST(PitchDetector, SilenceAndTooShortInputGiveZero) {
  const std::vector<float> silence(44100, 0.0f);
  EXPECT_EQ(PitchDetector().DetectFromFloat(44100, 44100, silence.data()), 0.0f);
  const std::vector<float> tone = HarmonicTone(440, 44100, 0.02, 12);  // shorter than one hop
  EXPECT_EQ(PitchDetector().DetectFromFloat(static_cast<int>(tone.size()), 44100, tone.data()), 0.0f);
  EXPECT_EQ(PitchDetector().DetectFromFloat(0, 44100, nullptr), 0.0f);
}

TEST(PitchDetector, WritesOneTraceLinePerFrame) {
  std::vector<std::string> lines;
  g_lines = &lines;
  SetDebugOutput(CollectLine);
  const std::vector<float> tone = HarmonicTone(440, 44100, 1.0, 12);
  PitchDetector().DetectFromFloat(static_cast<int>(tone.size()), 44100, tone.data());
  SetDebugOutput(nullptr);
  g_lines = nullptr;
  // 44100 frames in 512-frame blocks; windows of 2205 every 2205 frames, the
  // first centred on frame 0, so about one per 50 ms.
  EXPECT_GE(lines.size(), 18u);
  EXPECT_LE(lines.size(), 21u);
  for (const std::string& l : lines) EXPECT_EQ(l.rfind("Pitch ", 0), 0u) << l;
}

// Every key from the piano's lowest B (31 Hz) to B7 (3951 Hz), as a sine and
// as a sawtooth, at 44.1 and 48 kHz, of one channel and of two: the detected
// frequency names the key the tone was made at (as the import assigns keys).
TEST(PitchDetector, EveryKeyFrom31HzTo4kHzIsFoundOnSinesAndSaws) {
  struct Wave {
    const char* name;
    int harmonics;  // 1: a sine; else a band-limited sawtooth
  };
  for (const Wave& wave : {Wave{"sine", 1}, Wave{"saw", 0}})
    for (int rate : {44100, 48000})
      for (int key = 23; key <= 107; ++key) {
        const double f0 = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        const int harmonics = wave.harmonics ? wave.harmonics : std::clamp(static_cast<int>(0.45 * rate / f0), 1, 40);
        const std::vector<float> left = HarmonicTone(f0, rate, 0.6, harmonics);
        const bool stereo = key % 2 == 1;  // every other key also with a second channel
        std::vector<float> right;
        if (stereo) right = HarmonicTone(f0, rate, 0.6, harmonics);
        const float hz = PitchDetector().DetectFromFloat(static_cast<int>(left.size()), rate, left.data(),
                                                         stereo ? right.data() : nullptr);
        EXPECT_EQ(KeyPitchDetect::NearestKey(hz), key)
            << wave.name << " at " << f0 << " Hz, " << rate << " Hz, detected " << hz << (stereo ? " (stereo)" : "");
      }
}

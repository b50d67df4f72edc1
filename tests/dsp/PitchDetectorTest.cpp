#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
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

// The 16-bit frames of a mono PCM WAV file and its rate; empty when the file
// is not one.
std::vector<int16_t> ReadMonoPcm16(const std::string& path, int* rate) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  std::vector<int16_t> frames;
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return frames;
  bool mono16 = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const size_t size = le(at + 4, 4);
    const size_t body = at + 8;
    if (size > bytes.size() - body) break;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      mono16 = le(body, 2) == 1 && le(body + 2, 2) == 1 && le(body + 14, 2) == 16;
      *rate = static_cast<int>(le(body + 4, 4));
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && mono16) {
      for (size_t i = 0; i + 1 < size; i += 2) frames.push_back(static_cast<int16_t>(le(body + i, 2)));
    }
    at = body + size + (size & 1);
  }
  return frames;
}

double Cents(double hz, double reference) { return 1200 * std::log2(hz / reference); }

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

// Recorded tones whose strongest partials lie far above the fundamental, and
// a made tone whose fundamental is weak beside one strong high partial: the
// detected pitch stays with the fundamental (or, for the organ pipe, whose
// spectra name its octave, with that octave), never with the partial.
TEST(PitchDetector, TonesWithStrongHighPartialsAreFoundAtTheirFundamental) {
  struct Tone {
    std::string name;
    std::vector<int16_t> frames;
    int rate;
    std::vector<double> fundamentals;  // any of them, within 50 cents
  };
  std::vector<Tone> tones;
  for (const auto& [file, hz] : {std::pair<const char*, std::vector<double>>{"organ-d1-22050.wav", {78.3, 156.6}},
                                 {"glockenspiel-g7-44100.wav", {782.0}}}) {
    int rate = 0;
    std::vector<int16_t> frames = ReadMonoPcm16(std::string(TARROW_TEST_DATA_DIR) + "/" + file, &rate);
    ASSERT_GT(frames.size(), 22050u) << file;
    tones.push_back({file, std::move(frames), rate, hz});
  }
  {
    // 110 Hz at a tenth of its sixth harmonic, the other harmonics fainter still.
    const int rate = 44100;
    std::vector<int16_t> frames(static_cast<size_t>(rate));
    for (size_t i = 0; i < frames.size(); ++i) {
      double v = 0;
      for (int k = 1; k <= 12; ++k)
        v += (k == 6 ? 1.0 : k == 1 ? 0.1 : 0.05) * std::sin(2 * kTestPi * 110 * k * i / rate + k);
      frames[i] = static_cast<int16_t>(std::lround(8000 * v));
    }
    tones.push_back({"weak fundamental", std::move(frames), rate, {110.0}});
  }
  for (const Tone& t : tones) {
    const double hz = PitchDetector().DetectFromPcm16(static_cast<int>(t.frames.size()), t.rate, t.frames.data());
    double nearest = 1e9;
    for (double f : t.fundamentals) nearest = std::min(nearest, std::fabs(Cents(hz, f)));
    EXPECT_LT(nearest, 50.0) << t.name << ": detected " << hz << " Hz";
  }
}

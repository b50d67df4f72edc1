// The delays, choruses and flangers measured on rendered signals: where each
// echo falls and how loud it is, the delay swept by the LFOs read back from
// a click train, tempo and division changes without clicks, the flangers'
// null, and settings from stored blocks that no integer conversion can trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EffectRig.h"

namespace {

using fxtest::Effect;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

namespace delay {
enum { kMix, kLeftDelay, kRightDelay, kMode, kFeedback, kHfDamping };
}
namespace mono {
enum { kMix, kDelayTime, kFeedback, kHfDamping, kPan };
}
namespace bpm {
enum { kMix, kLeftDivision, kRightDivision, kMode, kFeedback, kHfDamping };
}
namespace chorus {
enum { kMix, kInitialDelay, kDepth, kRate, kFeedback, kWaveform };
}
namespace monochorus {
enum { kMix, kInitialDelay, kDepth, kRate, kFeedback, kPan, kLfoToPan };
}
namespace flanger {
// The tempo flanger's parameter 3 is its note division, 6 its sync trigger.
enum { kMix, kInitialDelay, kDepth, kRateOrDivision, kFeedback, kThroughZero, kSync };
}

// The input after the new processor's 10 ms mix ramp.
size_t SettledAt(int rate) { return static_cast<size_t>(rate / 50); }

// A click on the chosen channels at `at`, silence around it.
std::vector<float> Click(size_t frames, size_t at, bool left = true, bool right = true) {
  std::vector<float> s = fxtest::Silence(frames);
  if (left) s[2 * at] = 1.0f;
  if (right) s[2 * at + 1] = 1.0f;
  return s;
}

// The largest magnitude of a channel in [from, to) outside the given frames.
double LargestElsewhere(const std::vector<float>& s, int channel, size_t from, size_t to,
                        const std::vector<size_t>& frames) {
  double m = 0;
  for (size_t i = from; i < std::min(to, s.size() / 2); ++i)
    if (std::find(frames.begin(), frames.end(), i) == frames.end()) m = std::max(m, std::fabs(double{s[2 * i + channel]}));
  return m;
}

// One expected echo: on a channel, after nL left and nR right delays and
// `steps` frames more, at `scale` times the feedback to the power `fbPower`.
// The delays feed back the echo of the frame before, so each pass through
// the feedback adds a frame.
struct Echo {
  int channel;
  int nL, nR;
  int fbPower;
  double scale;
  int steps = 0;
};

// Checks every expected echo of a click at `at`, and silence everywhere else
// up to the last of them (on a channel without echoes, up to the last echo
// of the other).
void ExpectEchoes(const std::vector<float>& s, size_t at, size_t dL, size_t dR, double fb,
                  const std::vector<Echo>& echoes) {
  std::vector<size_t> frames[2];
  std::vector<double> expect[2];
  size_t last[2] = {at, at};
  for (const Echo& e : echoes) {
    frames[e.channel].push_back(at + e.nL * dL + e.nR * dR + e.steps);
    expect[e.channel].push_back(e.scale * std::pow(fb, e.fbPower));
    last[e.channel] = std::max(last[e.channel], frames[e.channel].back());
  }
  for (int ch = 0; ch < 2; ++ch) {
    for (size_t k = 0; k < frames[ch].size(); ++k) {
      ASSERT_LT(frames[ch][k], s.size() / 2);
      EXPECT_NEAR(s[2 * frames[ch][k] + ch], expect[ch][k], 1e-5)
          << "channel " << ch << ", echo at " << frames[ch][k] - at << " frames";
    }
    const size_t to = frames[ch].empty() ? last[1 - ch] : last[ch];
    EXPECT_LT(LargestElsewhere(s, ch, at, to + 1, frames[ch]), 1e-6) << "channel " << ch;
  }
}

// --- the stereo delay ---------------------------------------------------

struct StereoDelayCase {
  int rate;
  float leftMs, rightMs;
  int mode;
  float feedback;  // percent
  bool clickLeft, clickRight;
  std::vector<Echo> echoes;
};

TEST(StereoDelay, EchoesAtTheTruncatedFramesOfEachSideEachRepeatScaledByTheFeedback) {
  const StereoDelayCase cases[] = {
      {44100, 0.5f, 0.5f, 0, 0, true, true, {{0, 1, 0, 0, 1}, {1, 0, 1, 0, 1}}},
      {48000, 250, 100, 0, 50, true, true,
       {{0, 1, 0, 0, 1}, {0, 2, 0, 1, 1, 1}, {0, 3, 0, 2, 1, 2}, {1, 0, 1, 0, 1}, {1, 0, 2, 1, 1, 1},
        {1, 0, 3, 2, 1, 2}, {1, 0, 4, 3, 1, 3}, {1, 0, 5, 4, 1, 4}, {1, 0, 6, 5, 1, 5},
        {1, 0, 7, 6, 1, 6}}},
      {44100, 333.3f, 0, 0, 90, true, false, {{0, 1, 0, 0, 1}, {0, 2, 0, 1, 1, 1}}},
      {96000, 2000, 1000, 0, 0, false, true, {{1, 0, 1, 0, 1}}},
      // Ping pong: a left click enters the right line, then crosses over.
      {48000, 30, 70, 1, 60, true, false,
       {{1, 0, 1, 0, 1}, {0, 1, 1, 1, 1, 1}, {1, 1, 2, 2, 1, 1}, {0, 2, 2, 3, 1, 2}, {1, 2, 3, 4, 1, 2}}},
      // Mono ping pong: half the sum into one line, its echo into the other.
      {48000, 40, 25, 2, 50, true, false,
       {{0, 1, 0, 0, 0.5}, {1, 1, 1, 0, 0.5}, {0, 2, 1, 1, 0.5, 1}, {1, 2, 2, 1, 0.5, 1}}},
      {48000, 40, 25, 3, 50, true, false,
       {{1, 0, 1, 0, 0.5}, {0, 1, 1, 0, 0.5}, {1, 1, 2, 1, 0.5, 1}, {0, 2, 2, 1, 0.5, 1}}},
  };
  for (const StereoDelayCase& c : cases) {
    for (int block : {1, 64, 512}) {
      SCOPED_TRACE("rate " + std::to_string(c.rate) + ", mode " + std::to_string(c.mode) + ", " +
                   std::to_string(c.leftMs) + "/" + std::to_string(c.rightMs) + " ms, block " + std::to_string(block));
      Effect fx("delay");
      fx.SetFloat(delay::kMix, 100);
      fx.SetFloat(delay::kLeftDelay, c.leftMs);
      fx.SetFloat(delay::kRightDelay, c.rightMs);
      fx.SetInt(delay::kMode, c.mode);
      fx.SetFloat(delay::kFeedback, c.feedback);
      fx.SetFloat(delay::kHfDamping, 1);
      ASSERT_TRUE(fx.Start(c.rate, block));
      const auto frames = [&](float ms) {
        return std::max<size_t>(2, static_cast<size_t>(static_cast<double>(c.rate) * ms / 1000));
      };
      const size_t dL = frames(c.leftMs), dR = frames(c.rightMs);
      size_t last = 0;
      for (const Echo& e : c.echoes) last = std::max(last, e.nL * dL + e.nR * dR);
      const size_t at = SettledAt(c.rate);
      std::vector<float> s = Click(at + last + 100, at, c.clickLeft, c.clickRight);
      fx.Run(s);
      ExpectEchoes(s, at, dL, dR, c.feedback / 100.0, c.echoes);
    }
  }
}

// Stored blocks may carry any bits: a delay that is no number takes the
// shortest delay, one beyond the line its longest, and neither trips the
// conversion to whole frames.
TEST(StereoDelay, DelaysFromHostileSettingsStayWithinTheLine) {
  const int rate = 48000;
  const size_t longest = static_cast<size_t>(rate * 2.005);
  struct Case {
    float ms;
    size_t frames;
  };
  for (const Case c : {Case{kNan, 2}, Case{-1e30f, 2}, Case{1e30f, longest}, Case{3000, longest},
                       Case{std::numeric_limits<float>::infinity(), longest}}) {
    Effect fx("delay");
    fx.SetFloat(delay::kMix, 100);
    fx.SetFloat(delay::kLeftDelay, c.ms);
    fx.SetFloat(delay::kRightDelay, 10);
    ASSERT_TRUE(fx.Start(rate, 128));
    const size_t at = SettledAt(rate);
    std::vector<float> s = Click(at + longest + 10, at);
    fx.Run(s);
    ExpectEchoes(s, at, c.frames, 480, 0, {{0, 1, 0, 0, 1}, {1, 0, 1, 0, 1}});
  }
}

// The damped echo is the one-pole lowpass of the click: its first sample is
// the coefficient for the cutoff, and it sums to the click.
TEST(StereoDelay, HfDampingLowpassesTheEchoAtItsCutoff) {
  for (const char* library : {"delay", "fx_delay_mono", "fx_delay_bpm"}) {
    for (float damping : {0.0f, 0.5f}) {
      const int rate = 48000;
      Effect fx(library);
      fx.SetFloat(0, 100);
      const int dampingParam = std::string(library) == "fx_delay_mono" ? int{mono::kHfDamping} : int{delay::kHfDamping};
      fx.SetFloat(dampingParam, damping);
      ASSERT_TRUE(fx.Start(rate, 256));
      const size_t at = SettledAt(rate);
      std::vector<float> s = Click(at + rate, at);
      fx.Run(s);
      size_t onset = at;
      while (onset < s.size() / 2 && std::fabs(s[2 * onset]) < 1e-6f) ++onset;
      ASSERT_LT(onset, s.size() / 2);
      double sum = 0;
      for (size_t i = onset; i < onset + 2000; ++i) sum += s[2 * i];
      const double fc = damping * 14000 + 6000;
      const double a = 1 - std::exp(-2 * M_PI * fc / rate);
      // The mono delay's echo is the sum of both clicks halved, at 0.75 on each side.
      const double level = std::string(library) == "fx_delay_mono" ? 0.75 : 1;
      EXPECT_NEAR(s[2 * onset] / level, a, 1e-4) << library << " at " << fc << " Hz";
      EXPECT_NEAR(sum / level, 1, 1e-3) << library;
    }
  }
}

// --- the mono delay -----------------------------------------------------

TEST(MonoDelay, EchoAtTheRoundedFramesPannedAndScaledByTheFeedback) {
  struct Case {
    int rate;
    float ms;
    size_t frames;  // int(rate x ms / 1000 + 0.5), at least 2
    float feedback, pan;
    double left, right;  // pan gains
  };
  const Case cases[] = {
      {48000, 1999, 95952, 0, 0, 0.75, 0.75}, {48000, 0.01f, 2, 30, 0, 0.75, 0.75},
      {44100, 1.01f, 45, 50, -100, 1, 0},     {44100, 250, 11025, 80, 100, 0, 1},
      {96000, 12.34f, 1185, 99.9f, 50, 0.4375, 0.9375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.ms) + " ms");
    Effect fx("fx_delay_mono");
    fx.SetFloat(mono::kMix, 100);
    fx.SetFloat(mono::kDelayTime, c.ms);
    fx.SetFloat(mono::kFeedback, c.feedback);
    fx.SetFloat(mono::kPan, c.pan);
    ASSERT_TRUE(fx.Start(c.rate, 100));
    const size_t at = SettledAt(c.rate);
    const int repeats = c.frames > 20000 ? 1 : 4;
    std::vector<float> s = Click(at + repeats * c.frames + 50, at, true, false);  // the line takes the mono sum
    fx.Run(s);
    std::vector<Echo> echoes;
    for (int k = 0; k < repeats; ++k) {
      echoes.push_back({0, k + 1, 0, k, 0.5 * c.left, k});
      echoes.push_back({1, k + 1, 0, k, 0.5 * c.right, k});
    }
    ExpectEchoes(s, at, c.frames, 0, c.feedback / 100.0, echoes);
  }
}

// The feedback never passes 0.999, also when a source pushes it.
TEST(MonoDelay, FeedbackModulationStopsAtItsLimit) {
  for (const char* library : {"fx_delay_mono", "delay", "fx_delay_bpm"}) {
    const int rate = 48000;
    Effect fx(library);
    const bool isMono = std::string(library) == "fx_delay_mono";
    fx.SetFloat(0, 100);
    fx.SetFloat(isMono ? int{mono::kFeedback} : int{delay::kFeedback}, 99.9f);
    if (std::string(library) == "delay") fx.SetFloat(delay::kLeftDelay, 250);
    const int source = isMono ? 1 : std::string(library) == "delay" ? 1 : 3;
    fx.master().sources[source] = 1;
    ASSERT_TRUE(fx.Start(rate, 128));
    const size_t at = SettledAt(rate) + 2000;  // past the tempo delay's first crossfade
    // 250 ms, or a quarter note at 120 beats per minute.
    const size_t d = std::string(library) == "fx_delay_bpm" ? rate / 2 : rate / 4;
    std::vector<float> s = Click(at + 2 * d + 100, at, true, false);
    fx.Run(s);
    const double first = s[2 * (at + d)], second = s[2 * (at + 2 * d + 1)];
    // The mono delay holds 0.999; the two stereo delays let the source reach 1.
    EXPECT_NEAR(second / first, isMono ? 0.999 : 1.0, 1e-5) << library;
  }
}

// --- the tempo-synced delay ---------------------------------------------

// A note at the tempo in frames, halved until it fits the 4-second line; a
// tempo below 0.0001 beats per minute, or none at all, counts as that.
size_t NoteFrames(double wholeNotes, double tempo, int rate) {
  double d = wholeNotes * 240 / (tempo >= 0.0001 ? tempo : 0.0001) * rate;
  const double longest = static_cast<int>(rate * 4 + 1.5);
  while (d >= longest + 1) d /= 2;
  return std::max<size_t>(2, static_cast<size_t>(d));
}

TEST(TempoDelay, EchoesAtTheDivisionOfTheTempoEachRepeatScaledByTheFeedback) {
  struct Case {
    int rate;
    float tempo;
    int left, right;  // divisions
    double leftNotes, rightNotes;
    float feedback;
  };
  const Case cases[] = {
      {48000, 120, 4, 5, 0.25, 0.125, 40},       // 0.5 s and 0.25 s
      {44100, 97, 9, 16, 1.0 / 3, 0.375, 0},     // half-note triplet, dotted quarter
      {48000, 30, 0, 2, 4, 1, 0},                // 32 s and 8 s halve down to 4 s
      {48000, 0, 4, 20, 0.25, 0.0234375, 0},     // no tempo: halved until it fits
      {48000, kNan, 4, 20, 0.25, 0.0234375, 0},  // a host that gives no number: the same
      {44100, -60, 1, 3, 2, 0.5, 0},
      {48000, std::numeric_limits<float>::infinity(), 4, 0, 0.25, 4, 0},  // the shortest delay
      {96000, 190, 8, 14, 1.0 / 64, 1.0 / 96, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tempo) + " beats per minute at " + std::to_string(c.rate));
    Effect fx("fx_delay_bpm");
    fx.master().tempo = c.tempo;
    fx.SetFloat(bpm::kMix, 100);
    fx.SetInt(bpm::kLeftDivision, c.left);
    fx.SetInt(bpm::kRightDivision, c.right);
    fx.SetFloat(bpm::kFeedback, c.feedback);
    ASSERT_TRUE(fx.Start(c.rate, 128));
    const size_t dL = NoteFrames(c.leftNotes, c.tempo, c.rate), dR = NoteFrames(c.rightNotes, c.tempo, c.rate);
    // The tempo is read with the first block; its lengths crossfade in over 33 ms.
    const size_t at = static_cast<size_t>(c.rate * 0.08);
    const int repeats = c.feedback > 0 ? 3 : 1;
    std::vector<float> s = Click(at + repeats * std::max(dL, dR) + 50, at);
    fx.Run(s);
    std::vector<Echo> echoes;
    for (int k = 0; k < repeats; ++k) {
      echoes.push_back({0, k + 1, 0, k, 1, k});
      echoes.push_back({1, 0, k + 1, k, 1, k});
    }
    ExpectEchoes(s, at, dL, dR, c.feedback / 100.0, echoes);
  }
}

// The largest step between neighbouring frames of a channel in [from, to).
double LargestStep(const std::vector<float>& s, size_t from, size_t to, int channel) {
  double m = 0;
  for (size_t i = from + 1; i < to; ++i) m = std::max(m, std::fabs(double{s[2 * i + channel]} - s[2 * (i - 1) + channel]));
  return m;
}

// Sets a list entry and tells the running processor, as the host does.
void ChangeEntry(Effect& fx, int index, int32_t entry) {
  fx.SetInt(index, entry);
  fx.rt()->ParamChanged(index);
}

// Tempo and division changes crossfade between the two taps: a sine coming
// through never jumps. Requests during a crossfade wait for its end, the last
// one winning: afterwards a click echoes at the last length asked for only.
TEST(TempoDelay, ChangesCrossfadeWithoutAClickAndTheLastWaitingRequestWins) {
  const int rate = 48000, block = 64;
  Effect fx("fx_delay_bpm");
  fx.SetFloat(bpm::kMix, 100);
  ASSERT_TRUE(fx.Start(rate, block));
  const double hz = 220;
  const size_t frames = static_cast<size_t>(rate) * 3;
  std::vector<float> sine = fxtest::Sine(frames, hz, rate, 0.5f);
  std::vector<float> s = sine;
  // Block by block, with the changes between blocks as a host makes them.
  std::vector<float> one(2 * block);
  for (size_t b = 0; b * block < frames; ++b) {
    const size_t at = b * block;
    if (at == static_cast<size_t>(rate)) fx.master().tempo = 100;  // a tempo change
    if (at == static_cast<size_t>(rate * 1.5)) ChangeEntry(fx, bpm::kLeftDivision, 5);
    if (at == static_cast<size_t>(rate * 1.5) + 4 * block) ChangeEntry(fx, bpm::kLeftDivision, 6);
    if (at == static_cast<size_t>(rate * 1.5) + 8 * block) ChangeEntry(fx, bpm::kLeftDivision, 3);
    std::copy(s.begin() + 2 * at, s.begin() + 2 * (at + block), one.begin());
    fx.rt()->Process(one.data());
    std::copy(one.begin(), one.end(), s.begin() + 2 * at);
  }
  // A sine's own steepest step, and what a crossfade between two delayed
  // copies adds to it; a jump between taps would be up to twice the amplitude.
  const double steady = 2 * M_PI * hz / rate * 0.5;
  const double allowed = steady + 2 * 0.5 / (rate * 0.033) + 1e-4;
  EXPECT_LT(LargestStep(s, rate / 2 + 10, frames, 0), allowed);
  EXPECT_LT(LargestStep(s, rate / 2 + 10, frames, 1), allowed);

  // The last request, "1/2" at 100 beats per minute, is what the left side
  // plays once the lines are cleared of the sine.
  fx.rt()->Reset();
  const size_t at = 64 * 64;
  std::vector<float> click = Click(at + rate * 2, at);
  fx.Run(click);
  ExpectEchoes(click, at, NoteFrames(0.5, 100, rate), NoteFrames(0.25, 100, rate), 0,
               {{0, 1, 0, 0, 1}, {1, 0, 1, 0, 1}});
}

// A reset clears the history but keeps a length still waiting for its turn.
TEST(TempoDelay, ResetKeepsTheLengthAskedForDuringACrossfade) {
  const int rate = 44100;
  Effect fx("fx_delay_bpm");
  fx.SetFloat(bpm::kMix, 100);
  ASSERT_TRUE(fx.Start(rate, 32));
  std::vector<float> s = fxtest::Silence(rate / 10);
  fx.Run(s);
  ChangeEntry(fx, bpm::kLeftDivision, 3);  // crossfades to 1 s
  ChangeEntry(fx, bpm::kLeftDivision, 6);  // waits
  fx.rt()->Reset();
  const size_t at = 32 * 100;
  std::vector<float> click = Click(at + rate, at, true, false);
  fx.Run(click);
  ExpectEchoes(click, at, NoteFrames(0.0625, 120, rate), 0, 0, {{0, 1, 0, 0, 1}});
}

// The division sources scale each note by powers of two, 16 times longer at
// -1 and 16 times shorter at +1.
TEST(TempoDelay, DivisionSourcesScaleTheNoteByOctaves) {
  struct Case {
    float source;
    double factor;
  };
  for (const Case c : {Case{1, 1.0 / 16}, Case{-0.5f, 4}, Case{0.1f, 1}, Case{0.3f, 0.5}, Case{-1, 16}}) {
    const int rate = 48000;
    Effect fx("fx_delay_bpm");
    fx.SetFloat(bpm::kMix, 100);
    fx.master().sources[1] = c.source;
    ASSERT_TRUE(fx.Start(rate, 128));
    const size_t dL = NoteFrames(0.25 * c.factor, 120, rate), dR = NoteFrames(0.25, 120, rate);
    const size_t at = static_cast<size_t>(rate * 0.08);
    std::vector<float> s = Click(at + std::max(dL, dR) + 10, at);
    fx.Run(s);
    ExpectEchoes(s, at, dL, dR, 0, {{0, 1, 0, 0, 1}, {1, 0, 1, 0, 1}});
  }
}

// --- delays swept by an LFO, read back from click trains ------------------

// The triangle LFO as the effects run it: 0 at the start, rising first, one
// step per frame before the frame is read; its phase advances by whole
// 2^-32 parts of a cycle, the nearest below `hz`.
double Triangle(double frame, double hz, int rate, bool fromLowest = false) {
  const double step = std::floor(hz / rate * 4294967296.0) / 4294967296.0;
  double u = (frame + 1) * step + (fromLowest ? 0.75 : 0);
  u -= std::floor(u);
  return u < 0.25 ? 4 * u : u < 0.75 ? 2 - 4 * u : 4 * u - 4;
}

// Where the echo of each click of a train comes out, as the centroid of the
// output around the expected place; the delay expected at output frame n is
// expected(n). Checks each against the expectation and that the echo is
// whole (the weights of the interpolation sum to the click's level). The
// steeper the sweep (slope, in frames of delay per frame), the more the two
// interpolated frames of an echo differ in their delay and weight.
void ExpectSweptDelays(const std::vector<float>& out, int channel, const std::vector<size_t>& clicks,
                       const std::function<double(double)>& expected, double level, double slope) {
  const double tolerance = 0.02 + slope;
  double worst = 0;
  size_t checked = 0;
  for (size_t m : clicks) {
    double d = expected(static_cast<double>(m));
    for (int k = 0; k < 20; ++k) d = expected(static_cast<double>(m) + d);  // the delay where the echo lands
    const size_t lo = m + static_cast<size_t>(std::max(0.0, d - 3)), hi = m + static_cast<size_t>(d + 4);
    if (hi >= out.size() / 2) break;
    double sum = 0, moment = 0;
    for (size_t n = lo; n <= hi; ++n) {
      sum += out[2 * n + channel];
      moment += static_cast<double>(n) * out[2 * n + channel];
    }
    ASSERT_NEAR(sum, level, (0.02 + 3 * slope) * level) << "click at " << m;
    const double measured = moment / sum - static_cast<double>(m);
    worst = std::max(worst, std::fabs(measured - d));
    ++checked;
  }
  EXPECT_GT(checked, clicks.size() / 2);
  EXPECT_LT(worst, tolerance) << "channel " << channel;
}

std::vector<size_t> ClickTrain(std::vector<float>& s, size_t from, size_t spacing, bool left = true,
                               bool right = true) {
  std::vector<size_t> at;
  for (size_t m = from; m < s.size() / 2; m += spacing) {
    if (left) s[2 * m] = 1;
    if (right) s[2 * m + 1] = 1;
    at.push_back(m);
  }
  return at;
}

TEST(Chorus, LeftAndRightDelaysSweepOppositeWaysAtTheRateAndDepth) {
  struct Case {
    int rate;
    float initialMs, depth, hz;
    int waveform;
  };
  const Case cases[] = {
      {48000, 15, 12, 1, 0}, {44100, 30, 100, 3, 0}, {96000, 50, 100, 0.5f, 0},
      {48000, 20, 60, 2, 1}, {44100, 10, 40, 5, 7},  // any entry but 0 is the sine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.initialMs) + " ms, depth " +
                 std::to_string(c.depth) + ", " + std::to_string(c.hz) + " Hz, waveform " + std::to_string(c.waveform));
    Effect fx("chorus");
    fx.SetFloat(chorus::kMix, 100);
    fx.SetFloat(chorus::kInitialDelay, c.initialMs);
    fx.SetFloat(chorus::kDepth, c.depth);
    fx.SetFloat(chorus::kRate, c.hz);
    fx.SetInt(chorus::kWaveform, c.waveform);
    ASSERT_TRUE(fx.Start(c.rate, 128));
    const double centre = c.rate * c.initialMs / 1000.0, swing = c.rate * 0.01 * c.depth / 100;
    std::vector<float> s = fxtest::Silence(static_cast<size_t>(c.rate) * 2);
    const std::vector<size_t> clicks = ClickTrain(s, SettledAt(c.rate), 61);
    fx.Run(s);
    const auto lfo = [&](double n) {
      return c.waveform == 0 ? Triangle(n, c.hz, c.rate) : std::sin(2 * M_PI * c.hz * (n + 1) / c.rate);
    };
    const double slope = 2 * M_PI * c.hz * swing / c.rate;
    ExpectSweptDelays(s, 0, clicks, [&](double n) { return centre + lfo(n) * swing; }, 1, slope);
    ExpectSweptDelays(s, 1, clicks, [&](double n) { return centre - lfo(n) * swing; }, 1, slope);
  }
}

// With no modulation the chorus is a plain stereo delay whose repeats fall
// at multiples of the initial delay, scaled by the feedback (inverted when
// it is negative).
TEST(Chorus, DepthZeroRepeatsAtTheInitialDelayScaledByTheFeedback) {
  for (const float feedback : {-99.0f, -50.0f, 0.0f, 70.0f}) {
    const int rate = 48000;
    Effect fx("chorus");
    fx.SetFloat(chorus::kMix, 100);
    fx.SetFloat(chorus::kInitialDelay, 20);
    fx.SetFloat(chorus::kDepth, 0);
    fx.SetFloat(chorus::kFeedback, feedback);
    ASSERT_TRUE(fx.Start(rate, 128));
    const size_t at = SettledAt(rate), d = 960;
    std::vector<float> s = Click(at + 4 * d + 10, at);
    fx.Run(s);
    std::vector<Echo> echoes;
    for (int k = 0; k < 4; ++k) {
      echoes.push_back({0, k + 1, 0, k, 1});
      echoes.push_back({1, k + 1, 0, k, 1});
    }
    ExpectEchoes(s, at, d, 0, feedback / 100.0, echoes);
  }
}

TEST(MonoChorusDelay, DelaySweepsAtTheRateAndDepthAndPansTheEcho) {
  struct Case {
    int rate;
    float initialMs, depth, hz, pan;
    double initialFrames;  // the initial delay, at least 10 ms
    double left, right;
  };
  const Case cases[] = {
      {48000, 250, 0, 1, 0, 12000, 0.75, 0.75},       {48000, 1000, 100, 0.5f, -100, 48000, 1, 0},
      {44100, 2, 50, 4, 100, 441, 0, 1},              {96000, 30, 30, 7, 50, 2880, 0.4375, 0.9375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.initialMs) + " ms, depth " +
                 std::to_string(c.depth));
    Effect fx("fx_chorus_delay_mono");
    fx.SetFloat(monochorus::kMix, 100);
    fx.SetFloat(monochorus::kInitialDelay, c.initialMs);
    fx.SetFloat(monochorus::kDepth, c.depth);
    fx.SetFloat(monochorus::kRate, c.hz);
    fx.SetFloat(monochorus::kFeedback, 0);
    fx.SetFloat(monochorus::kPan, c.pan);
    ASSERT_TRUE(fx.Start(c.rate, 100));
    const double swing = c.rate * 0.01 * c.depth / 100;
    std::vector<float> s = fxtest::Silence(static_cast<size_t>(c.rate) * 3);
    const std::vector<size_t> clicks = ClickTrain(s, SettledAt(c.rate), 173, true, false);
    fx.Run(s);
    const double slope = 4 * c.hz * swing / c.rate;
    const auto expected = [&](double n) { return c.initialFrames + Triangle(n, c.hz, c.rate) * swing; };
    if (c.left > 0) ExpectSweptDelays(s, 0, clicks, expected, 0.5 * c.left, slope);
    if (c.right > 0) ExpectSweptDelays(s, 1, clicks, expected, 0.5 * c.right, slope);
  }
}

// Held still, the line repeats the mono sum at multiples of its delay,
// scaled by the feedback (inverted when negative), on both sides at 0.75.
TEST(MonoChorusDelay, DepthZeroRepeatsScaledByTheFeedback) {
  for (const float feedback : {-99.0f, -40.0f, 20.0f, 150.0f}) {
    const int rate = 44100;
    Effect fx("fx_chorus_delay_mono");
    fx.SetFloat(monochorus::kMix, 100);
    fx.SetFloat(monochorus::kInitialDelay, 100);
    fx.SetFloat(monochorus::kDepth, 0);
    fx.SetFloat(monochorus::kFeedback, feedback);
    ASSERT_TRUE(fx.Start(rate, 128));
    const size_t at = SettledAt(rate), d = 4410;
    std::vector<float> s = Click(at + 4 * d + 10, at);
    fx.Run(s);
    std::vector<Echo> echoes;
    for (int k = 0; k < 4; ++k) {
      echoes.push_back({0, k + 1, 0, k, 0.75});
      echoes.push_back({1, k + 1, 0, k, 0.75});
    }
    SCOPED_TRACE("feedback " + std::to_string(feedback));
    ExpectEchoes(s, at, d, 0, std::clamp(feedback / 100.0, -0.99, 0.99), echoes);
  }
}

// LFO -> Pan 100 % with Pan 0 moves the echo from fully left at the LFO's
// lowest point to fully right at its highest, through the pan law.
TEST(MonoChorusDelay, LfoToPanSweepsTheEchoAcrossTheSides) {
  const int rate = 48000;
  const double hz = 2;
  Effect fx("fx_chorus_delay_mono");
  fx.SetFloat(monochorus::kMix, 100);
  fx.SetFloat(monochorus::kInitialDelay, 10);
  fx.SetFloat(monochorus::kDepth, 0);
  fx.SetFloat(monochorus::kRate, static_cast<float>(hz));
  fx.SetFloat(monochorus::kFeedback, 0);
  fx.SetFloat(monochorus::kLfoToPan, 100);
  ASSERT_TRUE(fx.Start(rate, 64));
  std::vector<float> s = fxtest::Silence(static_cast<size_t>(rate));
  const std::vector<size_t> clicks = ClickTrain(s, SettledAt(rate), 97, true, false);
  fx.Run(s);
  const size_t d = 480;
  double worst = 0;
  for (size_t m : clicks) {
    if (m + d >= s.size() / 2) break;
    const double u = (Triangle(static_cast<double>(m + d), hz, rate) + 1) / 2;
    worst = std::max(worst, std::fabs(s[2 * (m + d)] - 0.5 * (1 - u * u)));
    worst = std::max(worst, std::fabs(s[2 * (m + d) + 1] - 0.5 * (2 - u) * u));
  }
  EXPECT_LT(worst, 1e-4);
}

// --- the flangers -------------------------------------------------------

// The modulated delay at depth 0 sits at the initial delay, where the dry
// path is delayed too; inverted and at equal gains the two cancel exactly.
TEST(Flanger, DepthZeroThroughZeroOutOfPhaseNullsExactly) {
  for (const char* library : {"flanger", "fx_flanger_bpm"}) {
    for (const fxtest::RunCase run : fxtest::AllRuns()) {
      for (float ms : {0.0f, 1.1f, 2.5f, 4.0f, 9.0f}) {
        SCOPED_TRACE(std::string(library) + " " + std::to_string(run.rate) + " Hz, block " +
                     std::to_string(run.block) + ", " + std::to_string(ms) + " ms");
        Effect fx(library);
        fx.SetFloat(flanger::kMix, 50);
        fx.SetFloat(flanger::kInitialDelay, ms);
        fx.SetFloat(flanger::kDepth, 0);
        fx.SetFloat(flanger::kFeedback, 0);
        fx.SetInt(flanger::kThroughZero, 2);
        ASSERT_TRUE(fx.Start(run.rate, run.block));
        std::vector<float> s = fxtest::Noise(static_cast<size_t>(run.rate / 10), 0.8f);
        fx.Run(s);
        const size_t settled = static_cast<size_t>(run.rate * 0.01) + 1;
        for (size_t i = settled; i < s.size() / 2; ++i) {
          ASSERT_EQ(s[2 * i], 0.0f) << "frame " << i;
          ASSERT_EQ(s[2 * i + 1], 0.0f) << "frame " << i;
        }
      }
    }
  }
}

// With the mix at 0 only the dry path speaks: the offset input itself, or,
// with through-zero on, delayed by the initial delay in whole frames (at
// least 2, at most 4 ms) and inverted out of phase.
TEST(Flanger, DryPathFollowsTheThroughZeroMode) {
  struct Case {
    int rate;
    float ms;
    int mode;
    size_t frames;
    float sign;
  };
  const Case cases[] = {{48000, 1.1f, 0, 0, 1},  {48000, 4, 1, 192, 1},  {48000, 10, 2, 192, -1},
                        {44100, 0.02f, 1, 2, 1}, {44100, 2.2f, 2, 97, -1}, {96000, 3, 5, 288, -1}};
  for (const char* library : {"flanger", "fx_flanger_bpm"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(library) + " mode " + std::to_string(c.mode) + ", " + std::to_string(c.ms) + " ms");
      Effect fx(library);
      fx.SetFloat(flanger::kMix, 0);
      fx.SetFloat(flanger::kInitialDelay, c.ms);
      fx.SetInt(flanger::kThroughZero, c.mode);
      ASSERT_TRUE(fx.Start(c.rate, 32));
      const std::vector<float> in = fxtest::Noise(4000, 0.5f);
      std::vector<float> s = in;
      fx.Run(s);
      for (size_t i = c.frames; i < 4000; ++i) {
        const size_t from = i - c.frames;
        const float g = (from % 2 == 0 ? -1.0f : 1.0f) * 3.7252903e-09f;  // the guard, negative first
        ASSERT_EQ(s[2 * i], c.sign * (in[2 * from] + g)) << "frame " << i;
        ASSERT_EQ(s[2 * i + 1], c.sign * (in[2 * from + 1] + g)) << "frame " << i;
      }
    }
  }
}

// The free flanger's delay sweeps between (1 - depth) and (1 + depth) times
// the initial delay at its rate; the tempo flanger's once per note at the
// tempo. Read back from click trains through the wet path alone.
TEST(Flanger, DelaySweepsAtTheRateOrTheNoteOfTheTempo) {
  struct Case {
    const char* library;
    int rate;
    float ms, depth;
    float rateOrDivision;
    float tempo;
    double hz;
  };
  const Case cases[] = {
      {"flanger", 48000, 2, 100, 2, 120, 2},
      {"flanger", 44100, 4, 50, 0.4f, 120, 0.4},
      {"flanger", 96000, 1.1f, 30, 20, 120, 20},
      {"fx_flanger_bpm", 48000, 3, 80, 4, 120, 2},              // a quarter note at 120
      {"fx_flanger_bpm", 48000, 3, 80, 4, 60, 1},
      {"fx_flanger_bpm", 44100, 2, 100, 16, 120, 4.0 / 3},      // dotted quarter
      {"fx_flanger_bpm", 96000, 4, 60, 0, 120, 0.125},          // four whole notes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.rate) + " Hz, " + std::to_string(c.ms) + " ms, " +
                 std::to_string(c.hz) + " Hz");
    Effect fx(c.library);
    fx.master().tempo = c.tempo;
    fx.SetFloat(flanger::kMix, 100);
    fx.SetFloat(flanger::kInitialDelay, c.ms);
    fx.SetFloat(flanger::kDepth, c.depth);
    if (std::string(c.library) == "flanger")
      fx.SetFloat(flanger::kRateOrDivision, c.rateOrDivision);
    else
      fx.SetInt(flanger::kRateOrDivision, static_cast<int>(c.rateOrDivision));
    fx.SetFloat(flanger::kFeedback, 0);
    ASSERT_TRUE(fx.Start(c.rate, 64));
    const double delay = static_cast<int>(c.rate * c.ms / 1000.0), depth = delay * c.depth / 100;
    std::vector<float> s = fxtest::Silence(static_cast<size_t>(c.rate) * 2);
    const std::vector<size_t> clicks = ClickTrain(s, SettledAt(c.rate), 41);
    fx.Run(s);
    // The tempo flanger starts from its lowest point: its construction
    // applies the sync trigger too.
    const bool fromLowest = std::string(c.library) != "flanger";
    const auto expected = [&](double n) {
      return std::max(2.0, delay + Triangle(n, c.hz, c.rate, fromLowest) * depth);
    };
    const double slope = 4 * c.hz * depth / c.rate;
    ExpectSweptDelays(s, 0, clicks, expected, 1, slope);
    ExpectSweptDelays(s, 1, clicks, expected, 1, slope);
  }
}

// The modulated lines recirculate: each repeat of a click, at multiples of
// the initial delay, is the one before times the feedback, which a source
// can move but never past 0.99 either way.
TEST(Flanger, RepeatsScaledByTheFeedbackWithinItsLimits) {
  struct Case {
    float feedback, source;
    double gain;
  };
  for (const char* library : {"flanger", "fx_flanger_bpm"}) {
    for (const Case c : {Case{-30, 0, -0.3}, Case{60, 0, 0.6}, Case{-99, -1, -0.99}, Case{50, 1, 0.99},
                         Case{200, 0, 0.99}}) {
      const int rate = 48000;
      Effect fx(library);
      fx.SetFloat(flanger::kMix, 100);
      fx.SetFloat(flanger::kInitialDelay, 4);
      fx.SetFloat(flanger::kDepth, 0);
      fx.SetFloat(flanger::kFeedback, c.feedback);
      fx.master().sources[3] = c.source;
      ASSERT_TRUE(fx.Start(rate, 128));
      const size_t at = SettledAt(rate), d = 192;
      std::vector<float> s = Click(at + 6 * d + 10, at);
      fx.Run(s);
      std::vector<Echo> echoes;
      for (int k = 0; k < 6; ++k) {
        echoes.push_back({0, k + 1, 0, k, 1});
        echoes.push_back({1, k + 1, 0, k, 1});
      }
      SCOPED_TRACE(std::string(library) + " feedback " + std::to_string(c.feedback));
      ExpectEchoes(s, at, d, 0, c.gain, echoes);
    }
  }
}

// The sync trigger and a rising sync source put the LFO at its lowest point:
// the next click takes the shortest delay of the sweep. A source that stays
// up, or rises further, does not restart it again.
TEST(Flanger, SyncRestartsTheSweepAtItsShortestDelay) {
  const int rate = 48000, block = 50;
  Effect fx("fx_flanger_bpm");
  fx.SetFloat(flanger::kMix, 100);
  fx.SetFloat(flanger::kInitialDelay, 4);
  fx.SetFloat(flanger::kDepth, 50);
  fx.SetFloat(flanger::kFeedback, 0);
  ASSERT_TRUE(fx.Start(rate, block));
  const double shortest = 96, hz = 2;
  std::vector<float> warm = fxtest::Silence(rate / 4 + 13);  // somewhere along the sweep
  fx.Run(warm);
  // Where the click at the start of the next block comes out.
  const auto delayOfNextBlock = [&]() {
    std::vector<float> s = Click(block * 20, 0);
    fx.Run(s);
    double sum = 0, moment = 0;
    for (size_t n = 0; n < s.size() / 2; ++n) {
      sum += s[2 * n];
      moment += static_cast<double>(n) * s[2 * n];
    }
    return moment / sum;
  };
  struct Step {
    bool trigger;
    float source;
    bool restarts;
  };
  const Step steps[] = {{true, 0, true}, {false, 0.5f, true}, {false, 1, false}, {false, 0, false}, {false, 0.3f, true}};
  for (const Step& step : steps) {
    if (step.trigger) fx.rt()->ParamChanged(flanger::kSync);
    fx.master().sources[1] = step.source;
    const double d = delayOfNextBlock();
    if (step.restarts) {
      // From the lowest point the sweep rises again while the echo is on its way.
      double expect = shortest;
      for (int k = 0; k < 20; ++k) expect = shortest + 96 * (Triangle(expect, hz, rate, true) + 1);
      EXPECT_NEAR(d, expect, 0.05) << "source " << step.source;
    } else {
      EXPECT_GT(d, shortest + 1) << "source " << step.source;
    }
  }
}

}  // namespace

namespace {

// An impulse decaying into silence never leaves these effects' signal paths
// with subnormal numbers, with their feedback at its most.
TEST(ModulationDelayDenormals, DecayingImpulseNeverReachesSubnormals) {
  struct Case {
    const char* library;
    int feedbackParam;
    float feedback;
  };
  const Case cases[] = {{"chorus", 4, -99},     {"fx_chorus_delay_mono", 4, 99}, {"delay", 4, 99.9f},
                        {"fx_delay_mono", 2, 99.9f}, {"fx_delay_bpm", 4, 99.9f}, {"flanger", 4, -99},
                        {"fx_flanger_bpm", 4, 99}};
  for (const Case& c : cases) {
    fxtest::Effect fx(c.library);
    fx.SetFloat(0, 100);
    fx.SetFloat(c.feedbackParam, c.feedback);
    // In the delays HF Damping follows the feedback: at 0 it damps the most.
    fx.SetFloat(c.feedbackParam + 1, 0);
    ASSERT_TRUE(fx.Start(48000, 128));
    EXPECT_EQ(fxtest::SubnormalsAfterImpulse(fx), 0u) << c.library;
  }
}

}  // namespace

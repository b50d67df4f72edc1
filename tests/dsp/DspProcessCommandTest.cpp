/*
 * Runs the sample-processing commands on synthetic sine tones and measures what they commit. The
 * tests build their input through Rated, call Do on a command, and read the result from
 * agent.committed, either frame by frame or as the frequency and level of a tone. Undo and a
 * second Do go to the same command object, so they exercise what it kept from the first run. A
 * later commit takes the place of the earlier one in the agent, which is why results needed for a
 * comparison are copied out before the next step. The last test drives the commands through a
 * CommandProcessor instead.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DspCommandFixture.h"
#include "commands/framework/CommandProcessor.h"
#include "dsp/CorvelDspAnalysisCommands.h"
#include "dsp/CorvelDspProcessCommands.h"
#include "samples/CorvelMarkers.h"

namespace {

std::vector<float> Tone(int frames, double hz, double rate, double amp) { return Sine(frames, hz, rate, amp); }

class DspProcessTest : public DspCommandTest {
 protected:
  // The sample (and its bank copy) at a rate, with a loop zone when asked.
  CCorvelEditSample& Rated(const std::vector<float>& left, const std::vector<float>& right, uint32_t rate,
                           int32_t selStart, int32_t selEnd, int32_t loopStart = -1, int32_t loopEnd = -1) {
    CCorvelEditSample& s = MakeSample(left, right, selStart, selEnd);
    // The edit sample and its bank copy must agree on rate and loops, so both get the same values.
    // Each list receives a loop zone object of its own, not a shared one.
    for (CCorvelSample* x : {static_cast<CCorvelSample*>(&s), link.Bank().samples->GetSample(1)}) {
      x->rate = rate;
      // Only loopStart decides whether a zone is added: -1 means no loop, while 0 is a valid
      // start.
      if (loopStart >= 0) x->loopZones->AppendItem(new CCvSampleLoopZone(loopStart, loopEnd));
    }
    return s;
  }
  int32_t CommittedLoopStart() const {
    // Only the first zone is looked at. A committed sample without zones gives -1, which no real
    // start can equal.
    return agent.committed->loopZones->GetCount() ? agent.committed->loopZones->Item(0)->start : -1;
  }
  // The tone's frequency in the committed channel, measured over [from, from + n).
  double Pitch(int ch, int from, int n, double rate, double guess) {
    // The window is not checked against the length, so the caller must keep from + n within the
    // committed frames.
    const std::vector<float> x = Committed(ch);
    return SpectralPeak(x.data() + from, n, rate, guess);
  }
  double Level(int ch, int from, int n, double rate, double hz) {
    // Level takes the rate before the frequency, while ToneAmplitude takes them the other way
    // round.
    const std::vector<float> x = Committed(ch);
    return ToneAmplitude(x.data() + from, n, hz, rate);
  }
};

TEST_F(DspProcessTest, RateConversionKeepsTheToneAndScalesLengthSelectionAndLoops) {
  struct Case {
    uint32_t from, to;
  };
  const double hz = 1000;
  for (const Case c : {Case{44100, 48000}, Case{48000, 22050}}) {
    // Half a second of sound at the source rate, so both cases cover the same time although their
    // frame counts differ (22050 and 24000).
    const int frames = static_cast<int>(c.from) / 2;
    const std::vector<float> left = Tone(frames, hz, c.from, 0.5), right = Tone(frames, 1500, c.from, 0.25);
    CCorvelEditSample& s = Rated(left, right, c.from, 1000, 9999, 4000, 8000);
    // All positions scale by this ratio and are truncated. From 48000 to 22050 it is 0.459375, so
    // the selection 1000 to 9999 becomes 459 to 4593, and the loop start 4000 lands at 1837.5,
    // hence its tolerance of one frame.
    const double ratio = static_cast<double>(c.to) / c.from;
    CorvelDspSRCCommand cmd(nullptr, s, ratio);
    ASSERT_TRUE(cmd.Do());
    const int n = static_cast<int>(frames * ratio);
    ASSERT_EQ(agent.committed->frameCount, n) << c.to;
    EXPECT_EQ(agent.committed->rate, c.to);
    // Each tone keeps its frequency in Hz at the new rate, at the 0.98 gain.
    EXPECT_NEAR(Pitch(0, n / 4, n / 2, c.to, hz), hz, hz * 0.001) << c.to;
    // The window is the middle half of the result, which keeps the ends of the converted sound out
    // of the measurement. 1.5 Hz is the same 0.1 percent as for the left channel.
    EXPECT_NEAR(Pitch(1, n / 4, n / 2, c.to, 1500), 1500, 1.5) << c.to;
    EXPECT_NEAR(Db(Level(0, n / 4, n / 2, c.to, hz) / 0.5), Db(0.98), 0.2) << c.to;
    EXPECT_EQ(agent.committed->selectionStart, static_cast<int>(1000 * ratio));
    EXPECT_EQ(agent.committed->selectionEnd, static_cast<int>(9999 * ratio));
    EXPECT_NEAR(CommittedLoopStart(), 4000 * ratio, 1);
    // Kept so that the redo below can be compared with it bit for bit.
    const std::vector<float> first = Committed();

    ASSERT_TRUE(cmd.Undo());
    EXPECT_EQ(agent.committed->rate, c.from);
    // Exact equality: Undo has to bring back the original frames, since converting the result back
    // to the old rate would only come close.
    EXPECT_EQ(Committed(0), left);
    EXPECT_EQ(Committed(1), right);
    EXPECT_EQ(CommittedLoopStart(), 4000);
    ASSERT_TRUE(cmd.Do());
    EXPECT_EQ(Committed(), first);
  }
}

TEST_F(DspProcessTest, PitchShiftMovesTheToneBySemitones) {
  const double rate = 44100, hz = 440;
  const int frames = 44100;
  struct Case {
    int cents, mode;
  };
  // Cents are hundredths of a semitone, so 1200 is an octave. Mode 2 must keep the length, while
  // mode 1 resamples and so changes length and pitch together.
  for (const Case c : {Case{1200, 2}, Case{-1200, 2}, Case{700, 2}, Case{-500, 2}, Case{700, 1}, Case{-1200, 1}}) {
    CCorvelEditSample& s = Rated(Tone(frames, hz, rate, 0.5), Tone(frames, hz, rate, 0.3), 44100, -1, -1);
    CorvelDspNerithRetuneCommand cmd(nullptr, s, c.cents, c.mode, 2);
    ASSERT_TRUE(cmd.Do()) << c.cents;
    // For 700 cents the factor is about 1.498: the 440 Hz tone should appear near 659 Hz, and in
    // mode 1 the 44100 frames shrink to about 29433. At -1200 the factor is 0.5 and the frames
    // double to 88200.
    const double factor = std::pow(2.0, c.cents / 1200.0), want = hz * factor;
    const int n = agent.committed->frameCount;
    if (c.mode == 2)
      EXPECT_EQ(n, frames);
    else
      EXPECT_NEAR(n, frames / factor, 2) << c.cents;
    EXPECT_EQ(agent.committed->rate, 44100u);
    // The sample came in without a selection, and scaling must not turn the -1 markers into real
    // positions.
    EXPECT_TRUE(agent.committed->selectionStart < 0 && agent.committed->selectionEnd < 0);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_NEAR(Pitch(ch, n / 4, n / 2, rate, want), want, want * 0.01) << c.cents << " mode " << c.mode;
      // At least half of the input amplitude, 0.5 on the left and 0.3 on the right, must be found
      // at the new frequency.
      EXPECT_GT(Level(ch, n / 4, n / 2, rate, want), ch ? 0.15 : 0.25) << c.cents << " mode " << c.mode;
    }
    ASSERT_TRUE(cmd.Undo());
    EXPECT_EQ(Committed(), Tone(frames, hz, rate, 0.5));
  }
}

TEST_F(DspProcessTest, PitchShiftByRateOrOverASelection) {
  // Mode 0: only the rate moves.
  const std::vector<float> tone = Tone(44100, 440, 44100, 0.5);
  CCorvelEditSample& s = Rated(tone, {}, 44100, -1, -1);
  CorvelDspNerithRetuneCommand nudge(nullptr, s, 1200, 0, 2);
  ASSERT_TRUE(nudge.Do());
  // An octave up doubles 44100 to 88200, and the same frames then play twice as fast.
  EXPECT_EQ(agent.committed->rate, 88200u);
  EXPECT_EQ(Committed(), tone);

  // Mode 1 over a selection: the selection halves an octave up, the frames
  // after it and their loop follow its new end.
  CCorvelEditSample& t = Rated(tone, {}, 44100, 10000, 29999, 35000, 40000);
  CorvelDspNerithRetuneCommand up(nullptr, t, 1200, 1, 2);
  ASSERT_TRUE(up.Do());
  const std::vector<float> out = Committed();
  ASSERT_EQ(out.size(), 44100u - 10000u);
  EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + 10000, out.begin()));
  // The frame that stood first after the selection, 30000, must now be at 20000, with everything
  // behind it unchanged.
  EXPECT_TRUE(std::equal(tone.begin() + 30000, tone.end(), out.begin() + 20000));
  EXPECT_EQ(agent.committed->selectionStart, 10000);
  EXPECT_EQ(agent.committed->selectionEnd, 19999);
  EXPECT_EQ(CommittedLoopStart(), 25000);
  // The window 11000 to 18999 lies wholly inside the shortened selection, so the untouched 440 Hz
  // tone around it cannot leak in.
  EXPECT_NEAR(Pitch(0, 11000, 8000, 44100, 880), 880, 880 * 0.01);
}

TEST_F(DspProcessTest, TimeCompressionChangesTheLengthAndKeepsThePitch) {
  const double rate = 44100;
  // The selection is inclusive at both ends, which makes n 39689 - 4410 + 1 = 35280 frames.
  const int frames = 44100, first = 4410, last = 39689, n = last - first + 1;
  // The right channel follows the left one's splices, as a stereo recording's
  // correlated channels would.
  const std::vector<float> left = Tone(frames, 440, rate, 0.5), right = Tone(frames, 880, rate, 0.3);
  for (const int preset : {0, 2, 4, 8, 11}) {
    for (const float ratio : {0.8f, 1.25f}) {
      CCorvelEditSample& s = Rated(left, right, 44100, first, last, 41000, 43000);
      CorvelDspTimexCommand cmd(nullptr, s, ratio, preset);
      ASSERT_TRUE(cmd.Do());
      // The float ratio is widened before the multiplication. 0.8f is slightly above 0.8 as a
      // double, so 35280 frames give just over 28224 and truncate to 28224, leaving 37044 frames
      // in all. With 1.25 the span grows to 44100 and the total to 52920.
      const int length = static_cast<int>(n * static_cast<double>(ratio));
      ASSERT_EQ(agent.committed->frameCount, frames - n + length) << preset << " " << ratio;
      EXPECT_EQ(agent.committed->selectionStart, first);
      EXPECT_EQ(agent.committed->selectionEnd, first + length - 1);
      // The marker scaling moves what follows by the scaled span from the
      // first to the last frame, which may be a frame short of the frames.
      EXPECT_NEAR(CommittedLoopStart(), 41000 + length - n, 1);
      const std::vector<float> out = Committed();
      EXPECT_TRUE(std::equal(left.begin(), left.begin() + first, out.begin()));
      EXPECT_TRUE(std::equal(left.begin() + last + 1, left.end(), out.begin() + first + length));
      // The middle half of the stretched span, well clear of the joins with the untouched frames
      // on either side.
      const int from = first + length / 4, span = length / 2;
      // A tenth of a percent, ten times tighter than in the pitch shift test, because here the
      // pitch must not move at all.
      EXPECT_NEAR(Pitch(0, from, span, rate, 440), 440, 0.44) << preset << " " << ratio;
      EXPECT_NEAR(Pitch(1, from, span, rate, 880), 880, 0.88) << preset << " " << ratio;
      ASSERT_TRUE(cmd.Undo());
      EXPECT_EQ(Committed(), left);
    }
  }
}

TEST_F(DspProcessTest, SpectrameshWithAUnitImpulseGivesTheSelectionBack) {
  CCorvelEditSample& s = Rated(Tone(20000, 440, 44100, 0.5), Tone(20000, 440, 44100, 0.25), 44100, 1000, 8999);
  const std::vector<float> left = Frames(s, 0), right = Frames(s, 1);
  {
    // The clipboard holds no impulse yet, so Do must fail with one message and commit nothing.
    CorvelDspConvolveCommand none(nullptr, s);
    EXPECT_FALSE(none.Do());
    EXPECT_EQ(messages, std::vector<int32_t>{0});
    EXPECT_FALSE(agent.committed);
  }
  bool ok = false;
  auto* impulse = new CCorvelEditSample(64, false, &ok);
  std::fill(impulse->LeftFloats(), impulse->LeftFloats() + 64, 0.0f);
  // Convolving with a single 1 at frame 0 returns the input itself, so what remains to be seen is
  // the normalisation and the handling of the selection's ends.
  impulse->LeftFloats()[0] = 1.0f;
  impulse->rate = 44100;
  clipboard.SetSample(impulse);

  CorvelDspConvolveCommand cmd(nullptr, s);
  ASSERT_TRUE(cmd.Do());
  const std::vector<float> l = Committed(0), r = Committed(1);
  // Both channels normalised together: the louder peak becomes 0.98.
  const float k = 0.98f / 0.5f;
  // With k = 1.96 the left peak goes from 0.5 to 0.98 and the right from 0.25 to 0.49. Scaling
  // each channel by its own peak would fail on the right.
  double worst = 0;
  for (int i = 1000; i < 8998; ++i)
    worst = std::max({worst, std::fabs(double(l[i]) - k * left[i]), std::fabs(double(r[i]) - k * right[i])});
  EXPECT_LT(worst, 2e-3);
  EXPECT_EQ(l[8998], 0.0f);  // the selection's last two frames take no part
  EXPECT_EQ(l[8999], 0.0f);
  // Frames outside the selection must stay as they were, without the gain of 1.96.
  EXPECT_TRUE(std::equal(left.begin(), left.begin() + 1000, l.begin()));
  EXPECT_TRUE(std::equal(left.begin() + 9000, left.end(), l.begin() + 9000));

  // Redo gives the first result though the clipboard changed.
  auto* other = new CCorvelEditSample(64, false, &ok);
  // A flat block of 0.25 smears the tone, so a redo that read the clipboard again would give a
  // clearly different result.
  std::fill(other->LeftFloats(), other->LeftFloats() + 64, 0.25f);
  clipboard.SetSample(other);
  ASSERT_TRUE(cmd.Undo());
  EXPECT_EQ(Committed(0), left);
  ASSERT_TRUE(cmd.Do());
  EXPECT_EQ(Committed(0), l);
  EXPECT_EQ(Committed(1), r);

  // Half intensity blends the dry selection back in.
  clipboard.SetSample([&] {
    auto* unit = new CCorvelEditSample(64, false, &ok);
    std::fill(unit->LeftFloats(), unit->LeftFloats() + 64, 0.0f);
    unit->LeftFloats()[0] = 1.0f;
    return unit;
  }());
  // The clipboard needs a unit impulse again, because the flat one from the redo check was still
  // on it.
  CorvelDspConvolveCommand half(nullptr, s, 0.5f);
  ASSERT_TRUE(half.Do());
  const std::vector<float> h = Committed(0);
  // Half dry plus half normalised wet: 0.5 + 0.5 * 1.96 = 1.48 times the input.
  EXPECT_NEAR(h[5000], 0.5f * left[5000] + 0.5f * k * left[5000], 2e-3);
  // The wet part is zero in the selection's last two frames, so only the halved dry signal is left
  // there.
  EXPECT_NEAR(h[8999], 0.5f * left[8999], 1e-6);
}

TEST_F(DspProcessTest, SpectrameshWithAStereoImpulseWidensAMonoSampleOnRedoToo) {
  CCorvelEditSample& s = Rated(Tone(8000, 440, 44100, 0.5), {}, 44100, -1, -1);
  const std::vector<float> dry = Frames(s, 0);
  bool ok = false;
  auto* impulse = new CCorvelEditSample(32, true, &ok);
  for (int ch = 0; ch < 2; ++ch) std::fill(impulse->Floats(ch), impulse->Floats(ch) + 32, 0.0f);
  impulse->LeftFloats()[0] = 1.0f;
  impulse->RightFloats()[0] = -1.0f;  // the right channel comes out inverted
  impulse->rate = 44100;
  clipboard.SetSample(impulse);
  CorvelDspConvolveCommand cmd(nullptr, s);
  ASSERT_TRUE(cmd.Do());
  // An ASSERT, because the right channel is read next and has to exist.
  ASSERT_TRUE(agent.committed->IsStereo());
  const std::vector<float> l = Committed(0), r = Committed(1);
  EXPECT_NEAR(l[4000], 1.96f * dry[4000], 2e-3);
  EXPECT_NEAR(r[4000], -1.96f * dry[4000], 2e-3);
  ASSERT_TRUE(cmd.Undo());
  // Undo must take the added channel away again, not only restore the left frames.
  EXPECT_FALSE(agent.committed->IsStereo());
  EXPECT_EQ(Committed(0), dry);
  ASSERT_TRUE(cmd.Do());
  ASSERT_TRUE(agent.committed->IsStereo());
  EXPECT_EQ(Committed(0), l);
  EXPECT_EQ(Committed(1), r);
}

// Every processing command of these files: Do, Undo and Redo through the
// history, and a cancel before the kernel that leaves nothing behind.
TEST_F(DspProcessTest, EachCommandUndoesRedoesAndCancels) {
  using Factory = std::function<Command*(CCorvelEditSample&)>;
  // A case holds a factory and not a command because each pass needs two instances, one to be
  // cancelled and one to go through the history.
  struct Case {
    const char* name;
    Factory make;
  };
  const Case cases[] = {
      {"rate", [](CCorvelEditSample& s) { return new CorvelDspSRCCommand(nullptr, s, 48000.0 / 44100); }},
      {"convolve", [](CCorvelEditSample& s) { return new CorvelDspConvolveCommand(nullptr, s, 0.7f); }},
      {"nudge", [](CCorvelEditSample& s) { return new CorvelDspNerithRetuneCommand(nullptr, s, 300, 0, 2); }},
      {"resample", [](CCorvelEditSample& s) { return new CorvelDspNerithRetuneCommand(nullptr, s, -300, 1, 2); }},
      {"constant", [](CCorvelEditSample& s) { return new CorvelDspNerithRetuneCommand(nullptr, s, 500, 2, 5); }},
      {"timex", [](CCorvelEditSample& s) { return new CorvelDspTimexCommand(nullptr, s, 0.9f, 3); }},
      {"centrisol", [](CCorvelEditSample& s) {
         CentrisolSettings settings;
         settings.gainDb = -12;
         return new CorvelDspVoxCommand(nullptr, s, settings);
       }},
  };
  link.progress = &cancelProgress;
  bool ok = false;
  // Needed by the convolve case, which fails without a sample on the clipboard. The other commands
  // run with it present.
  auto* impulse = new CCorvelEditSample(16, false, &ok);
  std::fill(impulse->LeftFloats(), impulse->LeftFloats() + 16, 0.0f);
  impulse->LeftFloats()[3] = 0.5f;
  clipboard.SetSample(impulse);
  const std::vector<float> left = Tone(30000, 440, 44100, 0.5), right = Tone(30000, 700, 44100, 0.4);
  for (const Case& c : cases) {
    CCorvelEditSample& s = Rated(left, right, 44100, 3000, 20999);
    CommandProcessor processor;
    // Drops the result of the previous case, which would otherwise make the check for no commit
    // fail.
    agent.committed.reset();
    // At 1 the command is stopped before it commits. At 0, further down, it runs through.
    cancelProgress.cancelAt = 1;
    EXPECT_FALSE(processor.Submit(c.make(s), true)) << c.name;
    EXPECT_FALSE(agent.committed) << c.name;
    EXPECT_EQ(processor.HistorySize(), 0u) << c.name;

    cancelProgress.cancelAt = 0;
    ASSERT_TRUE(processor.Submit(c.make(s), true)) << c.name;
    ASSERT_TRUE(agent.committed) << c.name;
    EXPECT_EQ(processor.HistorySize(), 1u) << c.name;
    // Copied now, since the Undo that follows replaces the committed sample.
    const std::vector<float> doneLeft = Committed(0), doneRight = Committed(1);
    const uint32_t doneRate = agent.committed->rate;
    ASSERT_TRUE(processor.Undo()) << c.name;
    EXPECT_EQ(Committed(0), left) << c.name;
    EXPECT_EQ(Committed(1), right) << c.name;
    EXPECT_EQ(agent.committed->rate, 44100u) << c.name;
    EXPECT_EQ(agent.committed->selectionStart, 3000) << c.name;
    ASSERT_TRUE(processor.Redo()) << c.name;
    EXPECT_EQ(Committed(0), doneLeft) << c.name;
    EXPECT_EQ(Committed(1), doneRight) << c.name;
    EXPECT_EQ(agent.committed->rate, doneRate) << c.name;
  }
}

}  // namespace

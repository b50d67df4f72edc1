/*
 * Checks the commands that edit a sample's frames: gain, fade, reverse, cut, paste, channel and
 * bit changes. A test builds its input with MakeSample, runs a command and compares the frames
 * that reached the agent with the expected ones. Undo commits through the agent as Do does, so the
 * same Committed call shows both results. Paste also depends on the clipboard and on shared paste
 * settings, which the tests fill in before they build the command. Later tests cover cancelling,
 * refused commits and a failed allocation.
 */
#include <algorithm>
#include <functional>
#include <set>

#include "DspCommandFixture.h"
#include "commands/framework/CommandProcessor.h"
#include "dsp/CorvelDspEdits.h"
#include "platform/CorvelPCPlatform.h"

namespace {

TEST_F(DspCommandTest, GainChangesTheSelectionByItsDecibels) {
  // The selection covers frames 100 to 199 with both ends included, hence the checks just inside
  // and just outside each end. A change of -6 dB is a factor of about 0.501, so 0.5 becomes
  // 0.2506.
  CCorvelEditSample& s = MakeSample(std::vector<float>(1000, 0.5f), {}, 100, 199);
  CorvelDspAdjustGainCommand cmd(nullptr, 16504, s, -6.0f, false, false);
  ASSERT_TRUE(cmd.Do());
  const std::vector<float> out = Committed();
  EXPECT_NEAR(Db(out[150] / 0.5), -6.0, 0.01);
  EXPECT_NEAR(Db(out[100] / 0.5), -6.0, 0.01);
  EXPECT_NEAR(Db(out[199] / 0.5), -6.0, 0.01);
  EXPECT_FLOAT_EQ(out[99], 0.5f);
  EXPECT_FLOAT_EQ(out[200], 0.5f);
  // The stored result keeps the user's selection.
  EXPECT_EQ(agent.committed->selectionStart, 100);
}

TEST_F(DspCommandTest, GainOfTheLowestSettingSilencesAndLoudGainClips) {
  CCorvelEditSample& s = MakeSample(Sine(500, 50, 0.5f));
  CorvelDspAdjustGainCommand quiet(nullptr, 16504, s, -1000.0f, false, false);
  ASSERT_TRUE(quiet.Do());
  for (float v : Committed()) EXPECT_EQ(v, 0.0f);
  // 24 dB is a factor of about 15.8, so the sine's peaks of 0.5 would reach 7.9 if nothing limited
  // them.
  CorvelDspAdjustGainCommand loud(nullptr, 16504, s, 24.0f, false, false);
  ASSERT_TRUE(loud.Do());
  const std::vector<float> out = Committed();
  EXPECT_LE(*std::max_element(out.begin(), out.end()), kDspClipHigh);
  EXPECT_GE(*std::min_element(out.begin(), out.end()), -1.0f);
  // Without a selection the whole sample is processed and none is stored.
  EXPECT_EQ(agent.committed->selectionStart, -1);
}

TEST_F(DspCommandTest, NormaliseBringsThePeakToMinusPointOneSevenDecibels) {
  struct Case {
    bool separately;
    double leftDb, rightDb;  // peaks after, in dB
  };
  // One gain for both sides follows the louder one: 0.5 is raised by 1.96 to 0.98, and the same
  // factor takes 0.25 to 0.49. Working separately, the right side gets its own factor of 3.92 and
  // reaches 0.98 too.
  for (const Case& c : {Case{false, Db(0.98), Db(0.49)}, Case{true, Db(0.98), Db(0.98)}}) {
    // A period of 100 puts a frame on each crest, so the measured peak is the full amplitude.
    CCorvelEditSample& s = MakeSample(Sine(1000, 100, 0.5f), Sine(1000, 100, 0.25f));
    CorvelDspAdjustGainCommand cmd(nullptr, 16501, s, 0.0f, true, c.separately);
    ASSERT_TRUE(cmd.Do());
    auto peak = [](const std::vector<float>& v) {
      float p = 0;
      for (float x : v) p = std::max(p, std::fabs(x));
      return p;
    };
    EXPECT_NEAR(Db(peak(Committed(0))), c.leftDb, 0.01) << c.separately;
    EXPECT_NEAR(Db(peak(Committed(1))), c.rightDb, 0.01) << c.separately;
  }
  // Silence stays silence.
  CCorvelEditSample& silent = MakeSample(std::vector<float>(100, 0.0f));
  CorvelDspNormalizeCommand n(nullptr, silent);
  ASSERT_TRUE(n.Do());
  // A gain derived from a peak of 0 would be infinite and turn the frames into NaN, which this
  // comparison would catch.
  for (float v : Committed()) EXPECT_EQ(v, 0.0f);
}

TEST_F(DspCommandTest, FadeLevelsAtChosenFrames) {
  const int n = 1000;
  CCorvelEditSample& s = MakeSample(std::vector<float>(n, 0.5f));
  CorvelDspFadeCommand linear(nullptr, s, 0, -20, 0);
  ASSERT_TRUE(linear.Do());
  std::vector<float> out = Committed();
  EXPECT_NEAR(Db(out[0] / 0.5), 0.0, 0.01);
  EXPECT_NEAR(Db(out[n / 2] / 0.5), Db(0.55), 0.01);   // halfway between 1 and 0.1 in amplitude
  // With steps of 1/1000 the last frame is one step short of the end level: 1 - 0.9 * 0.999 =
  // 0.1009, or -19.92 dB, so it needs the wider tolerance.
  EXPECT_NEAR(Db(out[n - 1] / 0.5), -20.0, 0.1);
  // Shape 1 squares the level: the end is at -40 dB.
  CorvelDspFadeCommand curved(nullptr, s, 0, -20, 1);
  ASSERT_TRUE(curved.Do());
  out = Committed();
  EXPECT_NEAR(Db(out[n / 2] / 0.5), 2 * Db(0.55), 0.01);
  EXPECT_NEAR(Db(out[n - 1] / 0.5), -40.0, 0.2);
  // Equal levels at both ends leave nothing to fade, so the frames must come through unchanged
  // under this shape too.
  CorvelDspFadeCommand flat(nullptr, s, 0, 0, 3);
  ASSERT_TRUE(flat.Do());
  for (float v : Committed()) EXPECT_FLOAT_EQ(v, 0.5f);
  // A single frame cannot fade; nothing is stored.
  CCorvelEditSample& one = MakeSample(std::vector<float>(10, 0.5f), {}, 4, 4);
  // commits also counts refused attempts, so an unchanged count shows that the fade stopped before
  // it reached the agent.
  const int before = agent.commits;
  CorvelDspFadeCommand tooShort(nullptr, one, 0, -20, 0);
  EXPECT_FALSE(tooShort.Do());
  EXPECT_EQ(agent.commits, before);
}

TEST_F(DspCommandTest, ReverseTwiceAndSwapTwiceGiveTheOriginal) {
  const std::vector<float> l = Sine(300, 37, 0.7f), r = Ramp(300, 0.002f);
  CCorvelEditSample& s = MakeSample(l, r, 20, 250);
  CorvelDspReverseCommand once(nullptr, s);
  ASSERT_TRUE(once.Do());
  EXPECT_NE(Committed(0), l);
  // Reverse takes the selection's end as exclusive, unlike gain: with 20 to 250 it mirrors frames
  // 20 to 249, so frame i trades places with frame 269 - i.
  EXPECT_FLOAT_EQ(Committed(0)[20], l[249]);
  EXPECT_FLOAT_EQ(Committed(0)[250], l[250]);  // the end frame stays
  CorvelDspReverseCommand twice(nullptr, *agent.committed);
  // The second command was given the object inside agent.committed, and its own commit replaces
  // what that pointer owns. Moving the ownership to first keeps the object alive at the same
  // address while the command runs.
  std::unique_ptr<CCorvelEditSample> first = std::move(agent.committed);
  ASSERT_TRUE(twice.Do());
  EXPECT_EQ(Committed(0), l);
  EXPECT_EQ(Committed(1), r);

  CorvelDspSwapChannelsCommand swap(nullptr, s);
  ASSERT_TRUE(swap.Do());
  EXPECT_FLOAT_EQ(Committed(0)[100], r[100]);
  EXPECT_FLOAT_EQ(Committed(1)[100], l[100]);
  CorvelDspSwapChannelsCommand back(nullptr, *agent.committed);
  // The swapped sample is kept alive in the same way. The reversed one that first held is freed
  // here, and no command runs on it any more.
  first = std::move(agent.committed);
  ASSERT_TRUE(back.Do());
  EXPECT_EQ(Committed(0), l);
  EXPECT_EQ(Committed(1), r);
  // Swap on a mono sample refuses.
  CCorvelEditSample& mono = MakeSample(l);
  CorvelDspSwapChannelsCommand none(nullptr, mono);
  EXPECT_FALSE(none.Do());
}

TEST_F(DspCommandTest, BitReductionLeavesAtMostTwoToTheBitsLevels) {
  for (int bits : {1, 3, 8, 12}) {
    // A period that is not a whole number spreads the frames over many phases, and an amplitude
    // close to 1 uses nearly the full range, so the sine visits enough levels for the lower bound
    // as well. For 3 bits the count has to lie between 4 and 8.
    CCorvelEditSample& s = MakeSample(Sine(20000, 997.3, 0.999f));
    CorvelDspBitReductionCommand cmd(nullptr, s, bits);
    ASSERT_TRUE(cmd.Do());
    const std::vector<float> out = Committed();
    std::set<float> levels(out.begin(), out.end());
    EXPECT_LE(levels.size(), size_t{1} << bits) << bits;
    EXPECT_GE(levels.size(), size_t{1} << (bits - 1)) << bits;
    EXPECT_EQ(agent.committed->viewFlag, 1);  // stored as 16-bit
  }
}

TEST_F(DspCommandTest, DcFilterRemovesTheOffset) {
  // 1000 frames hold ten whole periods, so the sine itself averages to zero and the 0.2 added
  // below is the entire mean that the filter has to remove.
  std::vector<float> v = Sine(1000, 100, 0.3f);
  for (float& x : v) x += 0.2f;
  CCorvelEditSample& s = MakeSample(v);
  CorvelDspDcFilterCommand cmd(nullptr, s);
  ASSERT_TRUE(cmd.Do());
  double sum = 0;
  for (float x : Committed()) sum += x;
  EXPECT_NEAR(sum / 1000, 0.0, 1e-5);
}

TEST_F(DspCommandTest, StereoAndMonoConversions) {
  const std::vector<float> l(100, 0.8f), r(100, 0.2f);
  struct Case {
    float x, expected;
  };
  // x is the left side's share of the mix: 0.5 gives 0.5 * 0.8 + 0.5 * 0.2 = 0.5.
  for (const Case& c : {Case{1.0f, 0.8f}, Case{0.0f, 0.2f}, Case{0.5f, 0.5f}}) {
    CCorvelEditSample& s = MakeSample(l, r);
    CorvelDspStereoToMonoCommand cmd(nullptr, s, c.x);
    ASSERT_TRUE(cmd.Do());
    EXPECT_FALSE(agent.committed->IsStereo());
    EXPECT_FLOAT_EQ(Committed(0)[50], c.expected);
  }
  CCorvelEditSample& mono = MakeSample(l);
  CorvelDspMonoToStereoCommand up(nullptr, mono);
  ASSERT_TRUE(up.Do());
  ASSERT_TRUE(agent.committed->IsStereo());
  // The new right side is an exact copy, with no level taken off.
  EXPECT_EQ(Committed(1), l);
}

// (sample, selection) -> frames after, for cut, delete and truncate.
TEST_F(DspCommandTest, CutDeleteAndTruncateTable) {
  const std::vector<float> ten = Ramp(10);
  // Names the expected frames by their index in Ramp(10) and computes them just as Ramp does, so
  // whole vectors can be compared exactly: R({0, 5}) is 0.01 and 0.06.
  auto R = [](std::initializer_list<int> idx) {
    std::vector<float> v;
    for (int i : idx) v.push_back((i + 1) * 0.01f);
    return v;
  };
  struct Case {
    const char* name;
    std::function<Command*(CCorvelEditSample&)> make;
    // Both ends are included: 2 and 4 take three frames out of ten and leave seven. The refused
    // rows have no selection, a selection of one frame, or one that would leave no frame at all.
    int32_t s, e;
    bool ok;
    std::vector<float> after;
    int32_t message;  // -1: none
  };
  const std::vector<Case> cases = {
      {"cut middle", [](CCorvelEditSample& x) { return new CorvelDspCutCommand(nullptr, x); }, 2, 4, true,
       R({0, 1, 5, 6, 7, 8, 9}), -1},
      {"delete middle", [](CCorvelEditSample& x) { return new CorvelDspDeleteCommand(nullptr, x); }, 2, 4, true,
       R({0, 1, 5, 6, 7, 8, 9}), -1},
      {"delete start", [](CCorvelEditSample& x) { return new CorvelDspDeleteCommand(nullptr, x); }, 0, 0 + 2, true,
       R({3, 4, 5, 6, 7, 8, 9}), -1},
      {"delete all but one", [](CCorvelEditSample& x) { return new CorvelDspDeleteCommand(nullptr, x); }, 0, 8,
       true, R({9}), -1},
      {"delete everything", [](CCorvelEditSample& x) { return new CorvelDspDeleteCommand(nullptr, x); }, 0, 9,
       false, {}, 0},
      {"delete without selection", [](CCorvelEditSample& x) { return new CorvelDspDeleteCommand(nullptr, x); }, -1,
       -1, false, {}, 0},
      {"delete one-frame selection", [](CCorvelEditSample& x) { return new CorvelDspDeleteCommand(nullptr, x); }, 5,
       5, false, {}, 0},
      {"truncate middle", [](CCorvelEditSample& x) { return new CorvelDspTruncateCommand(nullptr, x); }, 3, 6, true,
       R({3, 4, 5, 6}), -1},
      {"truncate one-frame selection", [](CCorvelEditSample& x) { return new CorvelDspTruncateCommand(nullptr, x); },
       5, 5, false, {}, 0},
  };
  for (const Case& c : cases) {
    // Cleared so that a refused case is not judged by what the case before it stored or reported.
    messages.clear();
    agent.committed.reset();
    CCorvelEditSample& s = MakeSample(ten, {}, c.s, c.e);
    std::unique_ptr<Command> cmd(c.make(s));
    EXPECT_EQ(cmd->Do(), c.ok) << c.name;
    if (c.ok) EXPECT_EQ(Committed(), c.after) << c.name;
    else EXPECT_FALSE(agent.committed) << c.name;
    if (c.message >= 0) EXPECT_EQ(messages, std::vector<int32_t>{c.message}) << c.name;
  }
}

TEST_F(DspCommandTest, CutOfOneStereoChannelSilencesIt) {
  CCorvelEditSample& s = MakeSample(Ramp(10), Ramp(10), 2, 4);
  CorvelDspCutCommand cmd(nullptr, s);
  // Both channels share one frame count, so one side cannot be shortened alone. The cut silences
  // frames 2 to 4 there instead, and the length stays 10.
  cmd.SetChannelMode(kDspRight);
  ASSERT_TRUE(cmd.Do());
  EXPECT_EQ(Committed(0), Ramp(10));
  std::vector<float> r = Ramp(10);
  std::fill(r.begin() + 2, r.begin() + 5, 0.0f);
  EXPECT_EQ(Committed(1), r);
}

TEST_F(DspCommandTest, CutAndCopyPutTheSelectionOnTheClipboard) {
  for (bool cut : {false, true}) {
    CCorvelEditSample& s = MakeSample(Ramp(10), {}, 3, 5);
    std::unique_ptr<Command> cmd(cut ? static_cast<Command*>(new CorvelDspCutCommand(nullptr, s))
                                     : new CorvelDspCopyCommand(nullptr, s));
    ASSERT_TRUE(cmd->Do());
    CCorvelSample* clip = GetClipboardSample();
    ASSERT_NE(clip, nullptr);
    std::unique_ptr<CCorvelEditSample> floats = std::make_unique<CCorvelEditSample>(*clip, 0);
    const std::vector<float> ten = Ramp(10);
    // Selection 3 to 5 includes both ends, so the clip holds three frames, 0.04 to 0.06, and cut
    // and copy must agree on that.
    EXPECT_EQ(Frames(*floats), std::vector<float>(ten.begin() + 3, ten.begin() + 6)) << cut;
  }
}

// (sample, selection, clipboard, mode) -> frames after.
TEST_F(DspCommandTest, PasteTable) {
  const std::vector<float> clipFrames = {0.9f, 0.8f, 0.7f};
  auto R = [](std::initializer_list<int> idx) {
    std::vector<float> v;
    for (int i : idx) v.push_back((i + 1) * 0.01f);
    return v;
  };
  auto cat = [](std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    int32_t mode, s, e;
    std::vector<float> after;
  };
  std::vector<float> mixed = Ramp(10);
  // Mixing at 50 takes half of each side and keeps the length: frame 2 becomes 0.5 * 0.03 + 0.5 *
  // 0.9 = 0.465.
  for (int i = 0; i < 3; ++i) mixed[2 + i] = 0.5f * mixed[2 + i] + 0.5f * clipFrames[i];
  // Inserting over several frames replaces them, so 10 - 3 + 3 stays 10. A one-frame selection is
  // only a position: the clip goes in front of that frame, nothing is lost and the result has 13
  // frames. Without a selection the clip takes the place of the whole sample, which leaves 3.
  const std::vector<Case> cases = {
      {"insert over selection", 0, 2, 4, cat(cat(R({0, 1}), clipFrames), R({5, 6, 7, 8, 9}))},
      {"insert over one frame", 0, 5, 5, cat(cat(R({0, 1, 2, 3, 4}), clipFrames), R({5, 6, 7, 8, 9}))},
      {"insert over one-frame at start", 0, 0, 0, cat(clipFrames, Ramp(10))},
      {"insert without selection", 0, -1, -1, clipFrames},
      {"mix over selection", 1, 2, 4, mixed},
  };
  for (const Case& c : cases) {
    bool ok = false;
    auto* clip = new CCorvelEditSample(3, false, &ok);
    std::copy(clipFrames.begin(), clipFrames.end(), clip->LeftFloats());
    clipboard.SetSample(clip);
    // The settings outlive a test, so every test here that pastes assigns them itself and does not
    // rely on what an earlier one left.
    DspPasteSettings() = CorvelDspPasteSettings{c.mode, 50, 0};
    CCorvelEditSample& s = MakeSample(Ramp(10), {}, c.s, c.e);
    CorvelDspPasteCommand cmd(nullptr, s, 0);
    // The length must already be right before Do, from the selection, the clip and the mode alone.
    EXPECT_EQ(cmd.WorkFrames(), static_cast<int32_t>(c.after.size())) << c.name;
    ASSERT_TRUE(cmd.Do()) << c.name;
    const std::vector<float> out = Committed();
    ASSERT_EQ(out.size(), c.after.size()) << c.name;
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.after[i], 1e-6) << c.name << " frame " << i;
  }
}

TEST_F(DspCommandTest, InsertCrossfadeIsClampedSoTheLengthAgreesWithTheKernel) {
  bool ok = false;
  auto* clip = new CCorvelEditSample(40, false, &ok);
  std::fill(clip->LeftFloats(), clip->LeftFloats() + 40, 0.5f);
  clipboard.SetSample(clip);
  DspPasteSettings() = CorvelDspPasteSettings{0, 50, 1};
  struct Case {
    int32_t s, e, asked, expected;
  };
  // Limits: frames before the selection, frames after it, half the pasted frames.
  for (const Case& c : {Case{5, 60, 100, 5}, Case{50, 95, 100, 4}, Case{40, 50, 100, 20}, Case{40, 50, 3, 3}}) {
    CCorvelEditSample& s = MakeSample(std::vector<float>(100, 0.25f), {}, c.s, c.e);
    CorvelDspPasteCommand cmd(nullptr, s, c.asked);
    EXPECT_EQ(cmd.CrossfadeLength(), c.expected) << c.s << ".." << c.e;
    ASSERT_TRUE(cmd.Do());
    EXPECT_EQ(agent.committed->frameCount, cmd.WorkFrames());
    // The paste has two joins, and the sides overlap by the crossfade's length at each, so that
    // length comes off twice. For the first case this is 100 + 40 - 10 - 56 = 74.
    EXPECT_EQ(agent.committed->frameCount, 100 + 40 - 2 * c.expected - (c.e - c.s + 1));
    // Adding both sides at full gain would give 0.5 + 0.25 = 0.75 in the overlap, which is over
    // this limit of about 0.707.
    for (float v : Committed()) EXPECT_LE(v, 0.5f * std::sqrt(2.0f) + 1e-4f);  // equal power of two levels
  }
}

TEST_F(DspCommandTest, PasteRedoneAfterTheClipboardChangedGivesTheFirstResult) {
  bool ok = false;
  auto* clip = new CCorvelEditSample(3, false, &ok);
  std::fill(clip->LeftFloats(), clip->LeftFloats() + 3, 0.9f);
  clipboard.SetSample(clip);
  DspPasteSettings() = CorvelDspPasteSettings{0, 50, 0};
  CCorvelEditSample& s = MakeSample(Ramp(10), {}, 2, 4);
  CorvelDspPasteCommand cmd(nullptr, s, 0);
  ASSERT_TRUE(cmd.Do());
  const std::vector<float> first = Committed();
  // The replacement has another length, so a redo that read the clipboard again would give 14
  // frames instead of 10. The command has to hold on to what it pasted the first time.
  clipboard.SetSample(new CCorvelEditSample(7, false, &ok));
  ASSERT_TRUE(cmd.Undo());
  EXPECT_EQ(Committed(), Ramp(10));
  ASSERT_TRUE(cmd.Do());
  EXPECT_EQ(Committed(), first);
}

TEST_F(DspCommandTest, EveryCommandsDoUndoRedoLeaveTheSampleAsBefore) {
  const std::vector<float> l = Sine(400, 31, 0.4f), r = Sine(400, 17, 0.3f);
  bool ok = false;
  auto* clip = new CCorvelEditSample(20, true, &ok);
  std::fill(clip->LeftFloats(), clip->LeftFloats() + 20, 0.1f);
  std::fill(clip->RightFloats(), clip->RightFloats() + 20, 0.2f);
  clipboard.SetSample(clip);
  DspPasteSettings() = CorvelDspPasteSettings{0, 50, 0};
  using Make = std::function<Command*(CCorvelEditSample&)>;
  // The table mixes edits that keep the length, change it or drop a channel, so Undo has to
  // restore the frame count and the stereo state as well as the frames.
  const std::vector<std::pair<const char*, Make>> makers = {
      {"cut", [](CCorvelEditSample& x) { return new CorvelDspCutCommand(nullptr, x); }},
      {"delete", [](CCorvelEditSample& x) { return new CorvelDspDeleteCommand(nullptr, x); }},
      {"paste", [](CCorvelEditSample& x) { return new CorvelDspPasteCommand(nullptr, x, 5); }},
      {"swap", [](CCorvelEditSample& x) { return new CorvelDspSwapChannelsCommand(nullptr, x); }},
      {"gain", [](CCorvelEditSample& x) { return new CorvelDspAdjustGainCommand(nullptr, 16504, x, 3, false, false); }},
      {"normalise", [](CCorvelEditSample& x) { return new CorvelDspNormalizeCommand(nullptr, x); }},
      {"reverse", [](CCorvelEditSample& x) { return new CorvelDspReverseCommand(nullptr, x); }},
      {"dc", [](CCorvelEditSample& x) { return new CorvelDspDcFilterCommand(nullptr, x); }},
      {"bits", [](CCorvelEditSample& x) { return new CorvelDspBitReductionCommand(nullptr, x, 4); }},
      {"to mono", [](CCorvelEditSample& x) { return new CorvelDspStereoToMonoCommand(nullptr, x, 0.5f); }},
      {"fade", [](CCorvelEditSample& x) { return new CorvelDspFadeCommand(nullptr, x, 0, -30, 2); }},
      {"truncate", [](CCorvelEditSample& x) { return new CorvelDspTruncateCommand(nullptr, x); }},
  };
  for (const auto& [name, make] : makers) {
    CCorvelEditSample& s = MakeSample(l, r, 50, 300);
    std::unique_ptr<Command> cmd(make(s));
    ASSERT_TRUE(cmd->Do()) << name;
    const std::vector<float> doneL = Committed(0);
    const bool doneStereo = agent.committed->IsStereo();
    ASSERT_TRUE(cmd->Undo()) << name;
    // Exact equality rules out an undo that merely applies the opposite edit: frames reduced to 4
    // bits cannot be turned back, and dividing by a gain rounds.
    EXPECT_EQ(Committed(0), l) << name;
    EXPECT_EQ(Committed(1), r) << name;
    EXPECT_EQ(agent.committed->selectionStart, 50) << name;
    // The second round checks that Undo leaves the command fit to run again and that a redo
    // repeats the first result.
    ASSERT_TRUE(cmd->Do()) << name;
    EXPECT_EQ(Committed(0), doneL) << name;
    EXPECT_EQ(agent.committed->IsStereo(), doneStereo) << name;
    ASSERT_TRUE(cmd->Undo()) << name;
    EXPECT_EQ(Committed(0), l) << name;
  }
}

TEST_F(DspCommandTest, TwoRunsGiveTheStoredSampleTwoIds) {
  CCorvelEditSample& s = MakeSample(Ramp(10));
  CorvelDspReverseCommand cmd(nullptr, s);
  ASSERT_TRUE(cmd.Do());
  // Read out now, because the next commit frees this sample.
  const uint32_t first = agent.committed->id;
  ASSERT_TRUE(cmd.Do());
  // Same command and same input, yet a new id: an id marks one stored result, not the command that
  // made it.
  EXPECT_NE(agent.committed->id, first);
}

TEST_F(DspCommandTest, CancelLeavesBankAndHistoryConsistent) {
  CancellingProgress& progress = cancelProgress;
  // The progress object is a fixture member because link keeps a plain pointer to it beyond the
  // test body.
  link.progress = &progress;
  struct Case {
    int cancelAt;       // the Step call that reports Cancel
    bool stored;        // a commit happened
    size_t recorded;    // history entries after Submit
  };
  // 1: before the kernel; 2: after the kernel, before the commit; 3: after the commit.
  for (const Case& c : {Case{1, false, 0}, Case{2, false, 0}, Case{3, true, 1}, Case{0, true, 1}}) {
    agent.committed.reset();
    progress.ends = 0;
    progress.cancelAt = c.cancelAt;
    CCorvelEditSample& s = MakeSample(Ramp(10), {}, 1, 5);
    CommandProcessor processor;
    auto* cmd = new CorvelDspReverseCommand(nullptr, s);
    EXPECT_EQ(processor.Submit(cmd, true), c.stored) << c.cancelAt;
    EXPECT_EQ(agent.committed != nullptr, c.stored) << c.cancelAt;
    EXPECT_EQ(processor.HistorySize(), c.recorded) << c.cancelAt;
    // Each way out has to close the progress exactly once, a cancelled run included.
    EXPECT_EQ(progress.ends, 1) << c.cancelAt;
    if (c.recorded) {
      // What was stored can be undone.
      ASSERT_TRUE(processor.Undo());
      EXPECT_EQ(Committed(), Ramp(10));
    }
  }
}

TEST_F(DspCommandTest, FailuresReportTheirMessages) {
  CCorvelEditSample& s = MakeSample(Ramp(10));
  agent.accept = false;
  CorvelDspReverseCommand cmd(nullptr, s);
  EXPECT_FALSE(cmd.Do());
  EXPECT_EQ(messages, std::vector<int32_t>{kDspMessageStore});
  messages.clear();
  // Undo stores the old frames through the same agent, so a refusal there has to be reported in
  // the same way.
  EXPECT_FALSE(cmd.Undo());
  EXPECT_EQ(messages, std::vector<int32_t>{kDspMessageStore});
}

}  // namespace

namespace {

TEST_F(DspCommandTest, ALongEditWithoutAProgressWindowRunsThrough) {
  CCorvelEditSample& s = MakeSample(std::vector<float>(1048577, 0.5f));
  // With no progress object nothing can report a cancel, and its absence must not be taken for a
  // pressed Cancel.
  link.progress = nullptr;
  CorvelDspAdjustGainCommand cmd(nullptr, 16504, s, -6.0f, false, false);
  ASSERT_TRUE(cmd.Do());
  EXPECT_FALSE(cmd.cancelled);
  // This is the last frame, so an edit that stopped early would show here.
  EXPECT_NEAR(Db(Committed()[1048576] / 0.5), -6.0, 0.01);
}

}  // namespace

namespace {

// The process's platform, except that one chosen large allocation fails.
class FailingPlatform : public CCorvelPCPlatform {
 public:
  void* AllocLargeBlock(uint32_t bytes) override {
    // Counts only while failAt is set, then fails exactly one request; the others reach the real
    // platform.
    if (failAt > 0 && ++calls == failAt) return nullptr;
    return CCorvelPCPlatform::AllocLargeBlock(bytes);
  }
  int failAt = 0, calls = 0;
};

TEST_F(DspCommandTest, MonoToStereoWithoutMemoryStaysMonoAndReportsIt) {
  CCorvelEditSample& s = MakeSample(Ramp(100));
  CorvelDspMonoToStereoCommand cmd(nullptr, s);
  static FailingPlatform failing;  // outlives every block it handed out
  CCorvelPlatform* const saved = gCorvelPlatform;
  // Swapped in only around Do, so the blocks that MakeSample and the constructor ask for are not
  // counted.
  gCorvelPlatform = &failing;
  failing.failAt = 2;  // the destination's block goes through; the right channel's does not
  const bool done = cmd.Do();
  // Put back before the checks, so whatever runs later allocates normally again.
  gCorvelPlatform = saved;
  EXPECT_FALSE(done);
  EXPECT_EQ(messages, std::vector<int32_t>{kDspMessageMemory});
  EXPECT_FALSE(agent.committed);
  // No further large block was asked for, so the failure ended the command and was not retried.
  EXPECT_EQ(failing.calls, 2);
}

}  // namespace

/*
 * Checks the commands that set, find and process a sample's loop. LoopedSample gives source and
 * the bank sample the same loop. The loop point, switch and autocorrelate commands then change the
 * sample in the bank, which the tests read through BankZone and Bank. CorvelDspLoopProcess
 * rewrites frames instead, so its results arrive at the agent and are read with Committed.
 */
#include "DspCommandFixture.h"
#include "dsp/CorvelDspLoops.h"
#include "samples/CorvelMarkers.h"

namespace {

class DspLoopTest : public DspCommandTest {
 protected:
  CCorvelEditSample& LoopedSample(const std::vector<float>& frames, int32_t start, int32_t end) {
    CCorvelEditSample& s = MakeSample(frames);
    if (!s.loopZones) s.loopZones = new CCvSampleLoopZoneList;
    s.loopZones->AppendItem(new CCvSampleLoopZone(start, end));
    // MakeSample has already stored a copy without this zone, so the bank sample is replaced once
    // more.
    link.Bank().samples->ReplaceAt(new CCorvelEditSample(s), 1);
    return s;
  }
  CCvSampleLoopZone* BankZone() {
    CCorvelSample* b = link.Bank().samples->GetSample(1);
    // Null when the sample, its list or the first zone is absent; tests that dereference the
    // result rely on LoopedSample having run.
    return b && b->loopZones && b->loopZones->GetCount() ? b->loopZones->Item(0) : nullptr;
  }
  CCorvelSample* Bank() { return link.Bank().samples->GetSample(1); }
};

TEST_F(DspLoopTest, LoopPointsStoreTheEndOnePastTheLastFrameAndUndoPutsThemBack) {
  LoopedSample(std::vector<float>(1000, 0.1f), 100, 900);
  CorvelDspLoopPoints cmd(nullptr, *source, 200, 499, 0);
  EXPECT_EQ(cmd.doChange.kind, kChangeLoops);
  ASSERT_TRUE(cmd.Do());
  EXPECT_EQ(BankZone()->start, 200);
  EXPECT_EQ(BankZone()->end, 500);
  // Every quiesce that Do was granted has been ended again.
  EXPECT_EQ(agent.held, 0);
  ASSERT_TRUE(cmd.Undo());
  EXPECT_EQ(BankZone()->start, 100);
  EXPECT_EQ(BankZone()->end, 900);
  // After a redo, Undo must still return to the first loop and not to the values that the first Do
  // set.
  ASSERT_TRUE(cmd.Do());
  ASSERT_TRUE(cmd.Undo());
  EXPECT_EQ(BankZone()->end, 900);
}

TEST_F(DspLoopTest, RefusedQuiesceChangesNothingAndFails) {
  LoopedSample(std::vector<float>(1000, 0.1f), 100, 900);
  // All three commands change the bank sample, so each has to obtain the quiesce before it writes
  // anything.
  agent.allowQuiesce = false;
  CorvelDspLoopPoints points(nullptr, *source, 200, 499, 0);
  EXPECT_FALSE(points.Do());
  EXPECT_EQ(BankZone()->start, 100);
  CorvelDspLoopInRls rls(nullptr, *source, 1);
  EXPECT_FALSE(rls.Do());
  EXPECT_EQ(Bank()->loopInRelease, 0);
  CorvelDspAutocorrelateLoop ac(nullptr, *source, 0);
  EXPECT_FALSE(ac.Do());
  EXPECT_EQ(BankZone()->start, 100);
}

TEST_F(DspLoopTest, SwitchCommandsToggleAndUndo) {
  LoopedSample(std::vector<float>(1000, 0.1f), 100, 900);
  struct Case {
    const char* name;
    std::function<Command*(CCorvelEditSample&, int)> make;
    std::function<uint8_t(CCorvelSample&)> read;
  };
  const std::vector<Case> cases = {
      {"loop type", [](CCorvelEditSample& s, int v) { return new CorvelDspLoopType(nullptr, s, v); },
       [](CCorvelSample& s) { return s.loopMode; }},
      {"loop in release", [](CCorvelEditSample& s, int v) { return new CorvelDspLoopInRls(nullptr, s, v); },
       [](CCorvelSample& s) { return s.loopInRelease; }},
      {"meter", [](CCorvelEditSample& s, int v) { return new CorvelDspTripletMeterCommand(nullptr, s, v); },
       [](CCorvelSample& s) { return s.triplet; }},
  };
  for (const Case& c : cases) {
    const uint8_t before = c.read(*Bank());
    // Asks for the opposite of the current value, so there is something to change whatever the
    // sample starts with.
    std::unique_ptr<Command> on(c.make(*source, !before));
    ASSERT_TRUE(on->Do()) << c.name;
    EXPECT_EQ(c.read(*Bank()), !before) << c.name;
    ASSERT_TRUE(on->Undo()) << c.name;
    EXPECT_EQ(c.read(*Bank()), before) << c.name;
    EXPECT_EQ(BankZone()->start, 100) << c.name;
  }
}

TEST_F(DspLoopTest, AutocorrelateOnAPeriodicSignalAndUndo) {
  const int period = 441;
  LoopedSample(Sine(44100, period, 0.5f), 10000, 30000);
  CorvelDspAutocorrelateLoop cmd(nullptr, *source, 0);
  // A zone's end is one past its last frame, so a remainder of 1 means that the new start and the
  // last frame, 29999, are whole periods apart. The loop as set is 20000 frames long, which leaves
  // 155.
  EXPECT_EQ((30000 - cmd.NewStart()) % period, 1);
  ASSERT_TRUE(cmd.Do());
  EXPECT_EQ(BankZone()->start, cmd.NewStart());
  ASSERT_TRUE(cmd.Undo());
  EXPECT_EQ(BankZone()->start, 10000);
  // A loop ending within the search window of the first frame keeps its start.
  LoopedSample(Sine(44100, period, 0.5f), 100, 1000);
  CorvelDspAutocorrelateLoop close(nullptr, *source, 0);
  EXPECT_EQ(close.NewStart(), 100);
}

TEST_F(DspLoopTest, LoopProcessCrossfadeStaysInsideTheResult) {
  const int f = 4000;
  struct Case {
    int32_t s, e;
    bool truncate;
  };
  // Truncated, and a loop that ends the sample: the fade's last step would
  // land one past the result.
  for (const Case& c : {Case{1000, 3000, true}, Case{1000, f, false}, Case{1000, 3000, false}}) {
    std::vector<float> frames(f, 0.5f);
    for (int i = 0; i < 1000; ++i) frames[i] = 0.1f;
    LoopedSample(frames, c.s, c.e);
    CorvelDspLoopProcess cmd(nullptr, *source, 0, false, c.truncate, 200, true);
    ASSERT_TRUE(cmd.Do()) << c.e;
    EXPECT_EQ(agent.committed->frameCount, c.truncate ? c.e : f);
    const std::vector<float> out = Committed();
    // The loop's end fades toward the frames before its start (0.1).
    EXPECT_NEAR(out[c.e - 1], 0.1f + 0.4f / 201, 0.01f) << c.e;
    EXPECT_FLOAT_EQ(out[c.e - 201], 0.5f);
    ASSERT_TRUE(cmd.Undo());
    EXPECT_EQ(Committed(), frames);
  }
}

TEST_F(DspLoopTest, LoopProcessLevelMatchAndRefusals) {
  std::vector<float> frames(8000);
  // The sign changes from frame to frame, so the level over a stretch equals its amplitude: 0.5 at
  // the loop's start and 0.25 at its end, which asks for a gain of 2.
  for (int i = 0; i < 8000; ++i) frames[i] = (i % 2 ? 1 : -1) * (i < 4000 ? 0.5f : 0.25f);
  LoopedSample(frames, 2000, 6000);
  CorvelDspLoopProcess cmd(nullptr, *source, 0, true, false, 0, true);
  ASSERT_TRUE(cmd.Do());
  const std::vector<float> out = Committed();
  EXPECT_NEAR(std::fabs(out[5999]), 0.5f, 0.01f);  // end brought to the start's level
  // If the gain stopped with the loop, the level would jump at frame 6000.
  EXPECT_NEAR(std::fabs(out[7000]), 0.5f, 0.01f);  // and what follows with it
  // This loop holds only frames 100 and 101, fewer than the fade of 10 asks for.
  LoopedSample(frames, 100, 102);
  CorvelDspLoopProcess tiny(nullptr, *source, 0, true, false, 10, true);
  EXPECT_FALSE(tiny.Do());
}

}  // namespace

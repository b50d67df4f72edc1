// The load and merge commands through the hub's own link: the channel an
// assigning merge plays on, previews ended before a merge takes the bank's
// lists, and the memory display asked for after every load.
#include <functional>
#include <string>
#include <vector>

#include "commands/K7LoadMergeCommands.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/CorvelSampleAgents.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "samples/CorvelSampleList.h"
#include "support/TestDirs.h"
#include "tests/host/OfflineHub.h"

namespace {
constexpr int kBasic = 5;    // the channel the user plays
constexpr int kRunning = 9;  // where the last incoming message was
constexpr double kOtherHz = 882.0;    // 88 whole cycles in the sine's frames
constexpr double kPreviewHz = 1323.0;  // 132

struct Played {
  double db = -300;
  double hz = 0;
};

Played PlayOn(OfflineHub& o, int channel) {
  std::vector<float> out;
  o.Send(static_cast<uint8_t>(0x90 | channel), 60, 127);
  o.Render(4, nullptr);
  o.Render(24, &out);
  o.Send(static_cast<uint8_t>(0x80 | channel), 60, 0);
  o.Render(20, nullptr);
  return {RmsDb(out, 0, out.size(), 2), MeasuredHz(out, 0, out.size(), kRate, 2)};
}

class HubLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(o.hub.Engine(), nullptr);
    ASSERT_EQ(SineBank::Save(dir.path() / "Sine.tqb"), 0);
    ASSERT_EQ(SineBank::Save(dir.path() / "Other.tqb", kOtherHz), 0);
    ASSERT_EQ(SineBank::Save(dir.path() / "Preview.tqb", kPreviewHz), 0);
    ASSERT_TRUE(CorvelSucceeded(o.hub.LoadFile(dir.path() / "Sine.tqb")));
    o.hub.Midi()->inputRing.basicChannel = kBasic;
    o.hub.SetChannelPreset(0, kBasic, false);
    o.hub.SetChannelPreset(0, kRunning, false);
    // A message on another channel moves the MIDI parser's running channel.
    PlayOn(o, kRunning);
    ASSERT_EQ(o.hub.Midi()->inputRing.currentChannel, kRunning);
    ASSERT_EQ(o.hub.CurrentMidiChannel(), kBasic);
  }
  K7LoadFileObjectsCommand* Merge(bool assign) {
    auto* c = new K7LoadFileObjectsCommand(&o.hub, true, assign);
    c->path = (dir.path() / "Other.tqb").u16string();
    return c;
  }
  CCorvelData& Bank() { return *o.hub.DataManager()->GetBank(); }
  int Program(int channel) { return o.hub.Engine()->GetChannelProgram(channel); }
  TempDir dir;
  OfflineHub o;
};
}  // namespace

// The merged preset plays on the basic channel, not where the last message
// came in, and Undo gives that channel its old preset back.
TEST_F(HubLink, AnAssigningMergeAndItsUndoActOnTheBasicChannel) {
  K7LoadFileObjectsCommand* merge = Merge(true);
  ASSERT_TRUE(o.hub.Submit(merge, true));
  ASSERT_EQ(merge->AddedPresets().size(), 1u);
  EXPECT_EQ(Program(kBasic), merge->AddedPresets().front());
  EXPECT_EQ(Program(kRunning), 0);
  EXPECT_NEAR(PlayOn(o, kBasic).hz, kOtherHz, 4.0);
  EXPECT_NEAR(PlayOn(o, kRunning).hz, SineBank::kFrequency, 2.0);

  ASSERT_TRUE(o.hub.Undo());
  EXPECT_EQ(Program(kBasic), 0);
  const Played after = PlayOn(o, kBasic);
  EXPECT_NEAR(after.hz, SineBank::kFrequency, 2.0);
  EXPECT_GT(after.db, -30.0);
}

// A preview or an audition running when a merge starts is ended first: the
// channel plays its own preset again, a preview's objects are gone before
// the merge notes what the bank holds, so it records (and its Undo takes
// out) exactly the other bank's preset and sample.
TEST_F(HubLink, AMergeEndsARunningPreviewBeforeItTakesTheBank) {
  struct Case {
    const char* what;
    std::function<void()> start;
    std::function<bool()> running;
  } cases[] = {
      {"preset preview", [&] { o.hub.PreviewBankPreset(dir.path() / "Preview.tqb", 0); },
       [&] { return o.hub.PresetPreviewActive() && Bank().presets->CountPresent() == 2; }},
      {"audition of a bank sample", [&] { o.hub.AuditionAgent().StartAudition(1, 60); },
       [&] { return CorvelCurrentAuditionSample() != nullptr && o.hub.Execution()->AuditionActive(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    o.Render(2, nullptr);
    ASSERT_TRUE(c.running());

    K7LoadFileObjectsCommand* merge = Merge(false);
    ASSERT_TRUE(o.hub.Submit(merge, true));
    EXPECT_FALSE(o.hub.PresetPreviewActive());
    EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
    EXPECT_FALSE(o.hub.Execution()->AuditionActive());
    EXPECT_EQ(Program(kBasic), 0);
    EXPECT_NEAR(PlayOn(o, kBasic).hz, SineBank::kFrequency, 2.0);
    EXPECT_EQ(merge->AddedPresets().size(), 1u);
    EXPECT_EQ(merge->AddedSamples().size(), 1u);
    EXPECT_EQ(Bank().presets->CountPresent(), 2);
    EXPECT_EQ(Bank().samples->CountPresent(), 2);

    ASSERT_TRUE(o.hub.Undo());
    EXPECT_EQ(Bank().presets->CountPresent(), 1);
    EXPECT_EQ(Bank().samples->CountPresent(), 1);
    EXPECT_NEAR(PlayOn(o, kBasic).hz, SineBank::kFrequency, 2.0);
    o.hub.ClearHistory();
  }
}

// Every load asks the status bar to show the memory in use again, also one
// that could not pause the engine and so failed.
TEST_F(HubLink, EveryLoadSetsTheHistoryChangedFlag) {
  CCorvelExecution* x = o.hub.Execution();
  struct Case {
    const char* what;
    bool merge;
    bool refusePause;
    bool result;
  } cases[] = {
      {"load", false, false, true},
      {"merge", true, false, true},
      {"merge while the engine cannot be paused", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.hub.memoryChanged = false;
    auto* command = new K7LoadFileObjectsCommand(&o.hub, c.merge, false);
    command->path = (dir.path() / "Other.tqb").u16string();
    if (c.refusePause) {
      x->SetPauseWaitSteps(3);
      ASSERT_TRUE(x->BeginBlock());
    }
    EXPECT_EQ(o.hub.Submit(command, true), c.result);
    if (c.refusePause) {
      x->EndBlock();
      x->SetPauseWaitSteps(CCorvelExecution::kPauseWaitSteps);
    }
    EXPECT_TRUE(o.hub.memoryChanged);
  }
}

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "commands/K7MultisetupCommands.h"
#include "commands/K7ParameterCommands.h"
#include "commands/framework/CommandProcessor.h"
#include "engine/core/CorvelExecution.h"
#include "platform/CorvelPCPlatform.h"
#include "model/CorvelParamIds.h"
#include "support/TestDirs.h"
#include "tests/commands/K7Fixture.h"
#include "tests/host/OfflineHub.h"

namespace Pid = CorvelParamId;

namespace {
using MultisetupCommands = K7Fixture;

constexpr int32_t kMasterSelect1 = 9093;
constexpr int32_t kMasterParam1 = 9094;

ParamRecord Record(int32_t id, CorvelValue v = {}) { return ParamRecord{id, v}; }

CCorvelMultiSetup* Stored(const std::u16string& name, int16_t program) {
  auto* m = new CCorvelMultiSetup();
  m->SetName(name.c_str(), static_cast<int32_t>(name.size()));
  m->parts[0].presetNumber = program;
  return m;
}

std::string Names(CCorvelMultiSetupList* list) {
  std::string s;
  for (int i = 0; i < list->GetCount(); ++i) {
    const CCorvelMultiSetup* m = list->GetMultiSetup(i);
    std::string n;
    if (m)
      for (const char16_t* c = m->name; *c; ++c) n += static_cast<char>(*c);
    if (i) s += ',';
    s += m ? n : std::string("-");
  }
  return s;
}
}  // namespace

TEST_F(MultisetupCommands, GetReadsTheLiveMix) {
  link.live.parts[2].volume = 90;
  link.live.parts[2].outputBus = 4;
  link.live.tempo = 133.0f;
  ParamRecord part3[] = {Record(Pid::kPartVolume), Record(Pid::kPartOutputBus)};
  K7GetMultisetupParametersCommand get(nullptr, 3, 2, part3);
  EXPECT_FALSE(get.undoable);
  EXPECT_EQ(get.doChange.kind, kChangeNone);
  ASSERT_TRUE(get.Do());
  EXPECT_EQ(part3[0].value.AsInt(), 90);
  EXPECT_EQ(part3[1].value.AsInt(), 4);
  EXPECT_EQ(link.Calls(), "capture");

  ParamRecord global[] = {Record(Pid::kTempo), Record(kMasterParam1)};
  K7GetMultisetupParametersCommand whole(nullptr, 0, 2, global);
  // An empty master effect slot gives no value, and the read fails.
  EXPECT_FALSE(whole.Do());
  EXPECT_FLOAT_EQ(global[0].value.AsFloat(), 133.0f);
  EXPECT_EQ(global[1].value.kind, kCorvelValueNone);

  // Without the real-time engine the defaults stand.
  link.execution = false;
  ASSERT_TRUE(get.Do());
  EXPECT_EQ(part3[0].value.AsInt(), 127);
  link.engine = false;
  EXPECT_FALSE(get.Do());
}

TEST_F(MultisetupCommands, SetAppliesInOrderAndUndoesToTheValuesWhenBuilt) {
  link.live.parts[0].volume = 100;
  link.live.parts[0].outputBus = 1;
  ParamRecord values[] = {Record(Pid::kPartVolume, CorvelValue::Int(64)),
                          Record(Pid::kPartOutputBus, CorvelValue::Int(2))};
  CommandProcessor p;
  auto* set = new K7SetMultisetupParametersCommand(nullptr, 1, 2, values);
  EXPECT_EQ(set->label, kLabelEditMultisetup);
  EXPECT_EQ(set->doChange.kind, kChangeParameters);
  ExpectAddress(set->doChange.address, {kTagMultisetup, -1, -1, -1});
  ExpectAddress(set->undoChange.address, {kTagMultisetup, -1, -1, -1});
  // The user changes the mix after the command is built: Undo still goes
  // back to the values of that moment.
  link.live.parts[0].volume = 110;
  link.calls.clear();
  ASSERT_TRUE(p.Submit(set, true));
  EXPECT_EQ(link.Calls(), "set 323/0=64; set 628/0=2");
  link.calls.clear();
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(link.Calls(), "set 323/0=100; set 628/0=1");
  link.engine = false;
  EXPECT_FALSE(p.Redo());
}

TEST_F(MultisetupCommands, ChoosingAMasterEffectWaitsForTheLoader) {
  struct Case {
    int busyPolls;
    int expectedSleeps;
  } cases[] = {{0, 1}, {3, 4}, {1000, kEffectLoadPolls}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busyPolls);
    ParamRecord choose[] = {Record(kMasterSelect1, CorvelValue::Int(2))};
    K7SetMultisetupParametersCommand set(nullptr, 0, 1, choose);
    link.sleeps = link.sleptMs = 0;
    link.masterBusyPolls = c.busyPolls;
    ASSERT_TRUE(set.Do());
    EXPECT_EQ(link.sleeps, c.expectedSleeps);
    EXPECT_EQ(link.sleptMs, 10 * c.expectedSleeps);
  }
}

TEST_F(MultisetupCommands, TheDeviceRestartsOnlyForAnOutputPairWithoutABuffer) {
  struct Case {
    const char* what;
    bool asio;
    std::vector<int32_t> buffered;
    int32_t id, pair;
    bool restarts;
  } cases[] = {
      {"no ASIO device", false, {}, Pid::kPartOutputBus, 3, false},
      {"the pair has its buffer", true, {0, 3}, Pid::kPartOutputBus, 3, false},
      {"a new pair beside buffers in use", true, {0}, Pid::kPartOutputBus, 3, true},
      {"a device without buffers", true, {}, Pid::kPartOutputBus, 0, true},
      {"routed to no output", true, {}, Pid::kPartOutputBus, -1, false},
      {"an aux bus to a new pair", true, {0}, Pid::kMasterOutput, 2, true},
      {"not a routing value", true, {}, Pid::kPartVolume, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.asio = c.asio;
    link.bufferedPairs = c.buffered;
    ParamRecord r[] = {Record(c.id, CorvelValue::Int(c.pair))};
    K7SetMultisetupParametersCommand set(nullptr, 1, 1, r);
    link.calls.clear();
    ASSERT_TRUE(set.Do());
    EXPECT_EQ(link.Calls().find("restart driver") != std::string::npos, c.restarts) << link.Calls();
  }
}

TEST_F(MultisetupCommands, LoadTakesAStoredMultisetupAndUndoReturnsToTheLiveMix) {
  CCorvelData& bank = link.Bank();
  bank.multisetups->DeleteAll();
  bank.multisetups->ReplaceAt(Stored(u"Stage", 7), 1);
  link.live.parts[0].presetNumber = 2;  // unsaved live change

  CommandProcessor p;
  auto* empty = new K7LoadMultisetupCommand(nullptr, 0);
  EXPECT_FALSE(p.Submit(empty, true));
  EXPECT_EQ(link.Calls(), "silence");  // silenced all the same, nothing saved

  link.calls.clear();
  auto* load = new K7LoadMultisetupCommand(nullptr, 1);
  EXPECT_EQ(load->label, kLabelLoadMultisetup);
  EXPECT_EQ(load->doChange.kind, kChangeReloaded);
  ExpectAddress(load->undoChange.address, {kTagMultisetup, -1, -1, -1});
  ASSERT_TRUE(p.Submit(load, true));
  EXPECT_EQ(link.Calls(), "silence; capture; load mix 7");
  EXPECT_EQ(link.live.parts[0].presetNumber, 7);
  link.calls.clear();
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(link.Calls(), "load mix 2");
  ASSERT_TRUE(p.Redo());
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(link.live.parts[0].presetNumber, 2);
  EXPECT_FALSE(K7LoadMultisetupCommand(nullptr, 1).Undo());  // nothing saved yet
}

TEST_F(MultisetupCommands, StoreReportsAddedOrReplacedAndKeepsTheOtherNumbers) {
  struct Case {
    const char* what;
    uint16_t index;
    std::string after;
    std::string undone;
    int32_t doKind, undoKind;
  } cases[] = {
      {"into an empty slot", 1, "A,Live,C", "A,-,C", kChangeAdded, kChangeDeleted},
      {"over a multisetup", 2, "A,-,Live", "A,-,C", kChangeName, kChangeName},
      {"past the end pads", 5, "A,-,C,-,-,Live", "A,-,C,-,-,-", kChangeAdded, kChangeDeleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCorvelData& bank = link.Bank();
    bank.multisetups->DeleteAll();
    bank.multisetups->ReplaceAt(Stored(u"A", 0), 0);
    bank.multisetups->ReplaceAt(Stored(u"C", 0), 2);
    CCorvelMultiSetup* c2 = bank.multisetups->GetMultiSetup(2);
    link.live.parts[0].presetNumber = 9;
    CommandProcessor p;
    auto* store = new K7WriteMultisetupCommand(nullptr, c.index, u"Live");
    EXPECT_EQ(store->label, kLabelStoreMultisetup);
    ASSERT_TRUE(p.Submit(store, true));
    EXPECT_EQ(Names(bank.multisetups), c.after);
    EXPECT_EQ(bank.multisetups->GetMultiSetup(c.index)->parts[0].presetNumber, 9);
    EXPECT_EQ(store->doChange.kind, c.doKind);
    ExpectAddress(store->doChange.address, {kTagMultisetup, c.index, -1, -1});
    ASSERT_TRUE(p.Undo());
    EXPECT_EQ(Names(bank.multisetups), c.undone);
    EXPECT_EQ(store->undoChange.kind, c.undoKind);
    EXPECT_EQ(bank.multisetups->GetMultiSetup(2), c2);  // the same object back
    ASSERT_TRUE(p.Redo());
    EXPECT_EQ(Names(bank.multisetups), c.after);
  }
  K7WriteMultisetupCommand longName(nullptr, 0, u"A name longer than thirty-one characters");
  ASSERT_TRUE(longName.Do());
  EXPECT_EQ(std::u16string(link.Bank().multisetups->GetMultiSetup(0)->name), u"A name longer than thirty-one c");
}

namespace {
// The sine bank in an offline hub, with its rendered blocks counted.
struct CountedSineHub : CCorvelBlockTickListener {
  CountedSineHub() {
    EXPECT_EQ(SineBank::Save(dir.path() / "Sine.tqb"), 0);
    EXPECT_EQ(o.hub.LoadFile(dir.path() / "Sine.tqb"), 0);
    o.hub.Execution()->SetBlockTickListener(this);
  }
  ~CountedSineHub() override { o.hub.Execution()->SetBlockTickListener(nullptr); }
  void Tick() override { rendered.fetch_add(1); }
  TempDir dir;
  OfflineHub o;
  std::atomic<int> rendered{0};
};
}  // namespace

// The real engine: the audio thread hands the mix over between blocks, and
// no block is skipped for it.
TEST(LiveMixHandOver, ReadsWhileRenderingWithoutPausing) {
  CountedSineHub hub;
  OfflineHub& o = hub.o;
  CCorvelExecution& x = *o.hub.Execution();
  std::atomic<int>& rendered = hub.rendered;
  // A loaded machine may hold the audio thread back a long time: the wait
  // must not run out and fall back to the pause.
  x.SetLiveMixWaitSteps(10000);
  struct AudioThread {
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread thread;
    ~AudioThread() {
      stop.store(true);
      if (thread.joinable()) thread.join();
    }
  } audio;
  audio.thread = std::thread([&] {
    while (!audio.stop.load()) {
      o.hub.Engine()->ProcessBlock();
      audio.blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // Before its first block the thread is not yet playing the engine.
  while (audio.blocks.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  o.Send(kNoteOn, 60, 127);
  for (int round = 0; round < 40; ++round) {
    const int volume = 20 + round;
    o.Send(static_cast<uint8_t>(0xB0 | 6), 7, static_cast<uint8_t>(volume));  // channel 6 volume
    ParamRecord r[] = {Record(Pid::kPartVolume), Record(Pid::kPartProgram)};
    // The controller reaches the engine at a block's start: read until it shows.
    bool seen = false;
    for (int tries = 0; tries < 200 && !seen; ++tries) {
      K7GetMultisetupParametersCommand get(&o.hub, 7, 2, r);
      ASSERT_TRUE(get.Do());
      seen = r[0].value.AsInt() == volume;
    }
    EXPECT_TRUE(seen) << round;
  }
  audio.stop.store(true);
  audio.thread.join();
  // Every block the thread ran was rendered: none was paused for a read.
  EXPECT_EQ(rendered.load(), audio.blocks.load());
}

// A view reads its controls one by one right after a bank load or an engine
// restart, before the host's first block: the reads go under the pause, as
// nothing plays yet. Once blocks fall due they are skipped by that pause, and
// a skipped block must count as a device playing, or read after read pauses
// again and the host hears nothing for as long as the view reads.
TEST(LiveMixHandOver, BlocksThatFallDueDuringReadsAreNotPausedReadAfterRead) {
  CountedSineHub hub;
  OfflineHub& o = hub.o;
  CCorvelExecution& x = *o.hub.Execution();
  std::atomic<int>& rendered = hub.rendered;
  // A loaded machine may hold the audio thread back; a read that asks as the
  // last block has gone waits this out and reads under a pause.
  x.SetLiveMixWaitSteps(2000);
  // The first block falls due under a read's pause, before any has ended.
  ASSERT_TRUE(x.Pause());
  o.hub.Engine()->ProcessBlock();
  x.Resume();
  ASSERT_EQ(rendered.load(), 0);
  constexpr int kBlocks = 60;
  std::atomic<int> due{0};
  // Blocks a millisecond apart, as a device of short periods asks for them.
  std::thread audio([&] {
    while (due.load() < kBlocks) {
      o.hub.Engine()->ProcessBlock();
      due.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  CorvelMultisetupState m;
  int reads = 0;
  for (; due.load() < kBlocks; ++reads) ASSERT_TRUE(x.TakeLiveMix(&m)) << reads;
  audio.join();
  // A device plays: every read waits for a block's hand-over, and only the
  // read under way as the audio thread started may skip one block.
  EXPECT_GE(rendered.load(), kBlocks - 1) << reads << " reads";
  EXPECT_FALSE(x.Paused());
}

TEST(LiveMixHandOver, WithoutAnAudioThreadItReadsUnderAPause) {
  OfflineHub o;
  CCorvelExecution& x = *o.hub.Execution();
  x.SetLiveMixWaitSteps(5);
  o.Send(static_cast<uint8_t>(0xB0 | 4), 7, 33);
  o.hub.Engine()->ProcessBlock();
  CorvelMultisetupState m;
  ASSERT_TRUE(x.TakeLiveMix(&m));
  EXPECT_EQ(m.parts[4].volume, 33);
  EXPECT_FALSE(x.Paused());
}

namespace {
// The process's platform with the sleeps of the thread that made it counted:
// a read that waits for a block sleeps, one that does not never does. It goes
// in before the hub starts its threads, which read the platform too, and
// leaves after they end.
class SleepCount {
 public:
  SleepCount() : saved_(gCorvelPlatform), counting_(std::make_unique<Counting>()) { gCorvelPlatform = counting_.get(); }
  ~SleepCount() {
    counting_.reset();  // a platform's end clears the pointer to it
    gCorvelPlatform = saved_;
  }
  int Take() { return counting_->sleeps.exchange(0); }

 private:
  struct Counting : CCorvelPCPlatform {
    void Sleep(uint32_t milliseconds) override {
      if (std::this_thread::get_id() == reader) sleeps.fetch_add(1);
      CCorvelPCPlatform::Sleep(milliseconds);
    }
    const std::thread::id reader = std::this_thread::get_id();
    std::atomic<int> sleeps{0};
  };
  CCorvelPlatform* saved_;
  std::unique_ptr<Counting> counting_;
};
}  // namespace

// A bank loaded before anything plays the engine (a host restoring its
// project, the program without an audio device) reads the mix for every
// view: no read waits for blocks that are not coming, and once blocks come
// again a read waits for the next one as before.
TEST(LiveMixHandOver, NoReadWaitsForBlocksThatAreNotComing) {
  SleepCount sleeps;
  OfflineHub o;
  CCorvelExecution& x = *o.hub.Execution();
  constexpr int kSteps = 5;
  x.SetLiveMixWaitSteps(kSteps);
  sleeps.Take();  // whatever the start slept
  CorvelMultisetupState m;
  for (int read = 0; read < 20; ++read) ASSERT_TRUE(x.TakeLiveMix(&m)) << read;
  EXPECT_EQ(sleeps.Take(), 0) << "no block has ever ended";

  // A block ends, then none: the first read waits out its steps, the rest
  // know that nothing renders.
  o.Send(static_cast<uint8_t>(0xB0 | 4), 7, 33);
  o.hub.Engine()->ProcessBlock();
  ASSERT_TRUE(x.TakeLiveMix(&m));
  EXPECT_EQ(m.parts[4].volume, 33);
  EXPECT_EQ(sleeps.Take(), kSteps);
  for (int read = 0; read < 20; ++read) ASSERT_TRUE(x.TakeLiveMix(&m)) << read;
  EXPECT_EQ(sleeps.Take(), 0);

  o.Send(static_cast<uint8_t>(0xB0 | 4), 7, 44);
  o.hub.Engine()->ProcessBlock();
  ASSERT_TRUE(x.TakeLiveMix(&m));
  EXPECT_EQ(m.parts[4].volume, 44);
  EXPECT_EQ(sleeps.Take(), kSteps) << "a block ended since: blocks may be coming";
  EXPECT_FALSE(x.Paused());
}

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelEngineListener.h"
#include "engine/base/CorvelBuffer.h"

namespace {

struct FakeClock {
  uint64_t now = 1000000;
  std::vector<uint64_t> steps;  // added on each read when set
  size_t next = 0;
  static uint64_t Read(void* self) {
    auto* c = static_cast<FakeClock*>(self);
    if (c->next < c->steps.size()) c->now += c->steps[c->next++];
    return c->now;
  }
};

struct Bank : CCorvelEngineBank {
  bool HasPreset(int program) const override { return program >= 0 && program < 10; }
  int PresetController(int, int) const override { return -1; }
  float PresetTempo(int) const override { return 0; }
  int PresetKeyControlKey(int) const override { return -1; }
};

struct Notes : CCorvelNoteObserver {
  int ons = 0;
  void OnNoteOn(int, int, int, bool, int) override { ++ons; }
  void OnNoteOff(int, int, int, bool) override {}
};

TEST(CpuBudget, Arithmetic) {
  CorvelCpuBudget b;
  b.Configure(44100, 128);
  EXPECT_EQ(b.blockTime, 2902);
  EXPECT_EQ(b.budget, 1741);
  EXPECT_EQ(b.softThreshold, 1392);
  struct LimitCase { int in, limit; };
  for (const LimitCase c : {LimitCase{5, 10}, {95, 80}, {60, 60}}) {
    b.SetLimit(c.in);
    EXPECT_EQ(b.limit, c.limit);
    EXPECT_EQ(b.budget, 2902 * c.limit / 100);
    EXPECT_EQ(b.softThreshold, static_cast<int>(b.budget * 0.8));
  }
}

TEST(CpuBudget, AveragesPairsAndRates) {
  CorvelCpuBudget b;
  b.Configure(44100, 128);
  b.Measure(100, 0);
  EXPECT_EQ(b.averaged, 0);  // only after a pair
  b.Measure(300, 0);
  EXPECT_EQ(b.averaged, 200);
  EXPECT_EQ(b.costRate, 0);
  EXPECT_EQ(b.baseline, 200);  // no voice: the baseline follows
  b.Measure(600, 4);
  b.Measure(600, 4);
  EXPECT_EQ(b.averaged, 600);
  EXPECT_DOUBLE_EQ(b.costRate, 400 / 4.0);
  b.Measure(100, 3);
  b.Measure(100, 3);  // not above the baseline: the rate is the cost sum itself
  EXPECT_DOUBLE_EQ(b.costRate, 3.0);
  EXPECT_EQ(b.largest, 600);
}

TEST(Engine, ProcessBlockMeasuresWithInjectedClock) {
  CCorvelEngine engine(44100, 128, 0);
  FakeClock clock;
  engine.SetClock(FakeClock::Read, &clock);
  engine.ProcessBlock();  // takes the start-up marks of the rings
  engine.ProcessBlock();
  clock.next = 0;
  clock.steps = {0, 1000, 0, 3000};  // t0, t1 of two blocks
  engine.ProcessBlock();
  engine.ProcessBlock();
  EXPECT_EQ(engine.Budget().last, 3000);
  EXPECT_EQ(engine.Budget().averaged, 2000);
}

TEST(Engine, RefusesZeroRateOrBlock) {
  for (auto [rate, block] : {std::pair{0, 128}, {44100, 0}}) {
    CCorvelEngine engine(rate, block, 0);
    EXPECT_FALSE(engine.Valid());
    engine.ProcessBlock();  // does nothing, divides by nothing
    EXPECT_EQ(engine.Budget().blockTime, 0);
  }
}

struct TickCounter : CCorvelBlockTickListener {
  int ticks = 0;
  void Tick() override { ++ticks; }
};

TEST(Engine, DestructorDetachesTickListener) {
  TickCounter tick;  // on the stack: deleting it would crash
  {
    CCorvelEngine engine(44100, 128, 0);
    engine.Execution()->SetBlockTickListener(&tick);
    engine.ProcessBlock();
  }
  EXPECT_EQ(tick.ticks, 1);
}

TEST(Engine, PausedBlockSkipsDispatchButKeepsHousekeeping) {
  CCorvelEngine engine(44100, 128, 0);
  Notes notes;
  Bank bank;
  engine.Execution()->SetNoteObserver(&notes);
  engine.Execution()->AttachBank(&bank);
  CCorvelExecution& x = *engine.Execution();
  x.OutputBus(0)->Fill(0.5f);
  const float glideBefore = x.GlideCurrent();
  ASSERT_TRUE(x.Pause());
  const uint8_t on[] = {0x90, 60, 100};
  engine.Midi()->QueueMidi(0, on, 3);
  engine.ProcessBlock();
  EXPECT_EQ(notes.ons, 0);                        // dispatch skipped, MIDI stays queued
  EXPECT_TRUE(engine.Midi()->inputRing.HasUnread());
  EXPECT_EQ(x.OutputBus(0)->Peak(), 0.0f);        // used buses still cleared
  EXPECT_GT(x.GlideCurrent(), glideBefore);         // glide still steps
  EXPECT_FALSE(x.Rendering());
  x.Resume();
  engine.ProcessBlock();
  EXPECT_EQ(notes.ons, 1);  // the bank stayed attached: the note plays on resume
}

TEST(Engine, NotesQueuedWhileBankDetachedStartNothing) {
  CCorvelEngine engine(44100, 128, 0);
  Notes notes;
  Bank bank;
  CCorvelExecution& x = *engine.Execution();
  x.SetNoteObserver(&notes);
  x.AttachBank(&bank);
  ASSERT_TRUE(x.Pause());
  x.DetachBank();
  const uint8_t on[] = {0x90, 60, 100};
  engine.Midi()->QueueMidi(0, on, 3);
  x.AttachBank(&bank);
  x.Resume();
  engine.ProcessBlock();
  EXPECT_EQ(notes.ons, 0);
  engine.Midi()->QueueMidi(0, on, 3);  // after the resume: plays
  engine.ProcessBlock();
  EXPECT_EQ(notes.ons, 1);
}

TEST(Engine, ClockBurstQueuedDuringPauseIsNoTempo) {
  CCorvelEngine engine(44100, 128, 0);
  FakeClock clock;
  engine.SetClock(FakeClock::Read, &clock);
  CCorvelExecution& x = *engine.Execution();
  const uint8_t start[] = {0xFA};
  engine.Midi()->QueueMidi(0, start, 1);
  engine.ProcessBlock();
  std::vector<uint8_t> beat(24, 0xF8);
  clock.now += 500000;
  engine.Midi()->QueueMidi(0, beat.data(), 24);
  engine.ProcessBlock();
  ASSERT_FLOAT_EQ(engine.Midi()->Tempo(), 120.0f);
  ASSERT_TRUE(x.Pause());
  for (int i = 0; i < 4; ++i) engine.Midi()->QueueMidi(0, beat.data(), 24);  // two seconds of clock
  clock.now += 2000000;
  x.Resume();
  engine.ProcessBlock();
  EXPECT_FLOAT_EQ(engine.Midi()->Tempo(), 120.0f);  // not 240
  clock.now += 500000;
  engine.Midi()->QueueMidi(0, beat.data(), 24);
  engine.ProcessBlock();
  EXPECT_FLOAT_EQ(engine.Midi()->Tempo(), 120.0f);  // the timer restarted at the resume
}

// The audio thread never starts a block on the bank after the pause has been granted.
TEST(Engine, PauseHandshakeKeepsAudioThreadOff) {
  CCorvelEngine engine(44100, 128, 0);
  CCorvelExecution& x = *engine.Execution();
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  std::atomic<bool> bankBusy{false};
  struct Watch : CCorvelBlockTickListener {
    std::atomic<bool>* busy;
    std::atomic<int>* bad;
    void Tick() override {
      if (busy->load()) ++*bad;
    }
  } watch;
  watch.busy = &bankBusy;
  watch.bad = &violations;
  x.SetBlockTickListener(&watch);
  std::thread audio([&] {
    while (!stop.load()) engine.ProcessBlock();
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(x.Pause());
    bankBusy = true;
    std::this_thread::yield();
    bankBusy = false;
    x.Resume();
  }
  stop = true;
  audio.join();
  EXPECT_EQ(violations.load(), 0);
}

struct ParamCase {
  int id, index, value;
  int outputBus, auxOutput;
};

TEST(Execution, RoutingParametersClamp) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  const ParamCase cases[] = {{628, 1, 70, 63, -1}, {628, 1, -5, -1, -1}, {629, 0, 70, -1, 66}, {629, 0, -5, -1, -1}};
  for (const ParamCase& c : cases) {
    x.SetValueInt(c.id, c.index, c.value);
    if (c.id == 628) EXPECT_EQ(x.Channel(1).outputBus, c.outputBus);
    else EXPECT_EQ(x.Aux(0).outputIndex, c.auxOutput);
    EXPECT_TRUE(x.TakeRoutingChange());
  }
  x.SetValueInt(628, 99, 3);  // channel outside 0..63 ignored
  x.SetValueInt(629, 7, 3);
  EXPECT_FALSE(x.RoutingChangePending());
}

TEST(Execution, BypassWordsKeepBitOne) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  const_cast<CCorvelRTEffectSlot&>(x.Channel(2).inserts[0]).bypass = 2;
  x.SetValueInt(800, 2, 0);
  EXPECT_EQ(x.Channel(2).inserts[0].bypass.load(), 3u);
  x.SetValueInt(800, 2, 1);
  EXPECT_EQ(x.Channel(2).inserts[0].bypass.load(), 2u);
  x.SetValueInt(865, 0, 0);
  EXPECT_EQ(x.MasterSlot(1).bypass.load(), 1u);
}

TEST(Execution, ResetReportsRoutingChanges) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  bool changed = true;
  x.Reset(&changed);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(x.OutputUsed(0));
  x.SetValueInt(628, 1, 5);
  x.Reset(&changed);
  EXPECT_TRUE(changed);
  x.ClearUsedOutputs();  // the next block takes the new outputs
  EXPECT_TRUE(x.OutputUsed(5));
}

TEST(Execution, ChannelVolumeCurves) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  EXPECT_EQ(x.ChannelVolume(0), 0.0f);
  midi.volumeCurve = 1;
  EXPECT_FLOAT_EQ(x.ChannelVolume(0.5f), 0.75f);
  midi.volumeSensitivity = 0;
  EXPECT_FLOAT_EQ(x.ChannelVolume(0.3f), 1.0f);
  EXPECT_EQ(x.ChannelVolume(0), 0.0f);
}

TEST(Execution, TempoParameterAndMasterVolume) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  struct L : CCorvelEngineListener {
    std::vector<float> tempos;
    void OnProgramChange(int, int, int) override {}
    void OnVolumeChange(int, float) override {}
    void OnPanChange(int, float) override {}
    void OnControllerChange(int, int, float) override {}
    void OnTempoChange(float bpm) override { tempos.push_back(bpm); }
    void OnMasterVolumeChange(float) override {}
  } l;
  midi.SetListener(&l);
  x.SetValue(319, 0, CorvelValue::Float(500));
  x.SetValue(319, 0, CorvelValue::Double(5));
  x.SetValue(319, 0, CorvelValue::None());
  x.SetValueInt(319, 0, 95);
  EXPECT_EQ(l.tempos, (std::vector<float>{240, 20, 20, 95}));
  x.SetParameter(681, -6.0f);
  EXPECT_NEAR(x.MasterGain(), 0.501187, 1e-5);
  EXPECT_EQ(x.GlideTarget(), x.MasterGain());
  x.SetParameterInt(183, 50);
  EXPECT_FLOAT_EQ(x.MasterTuning(), 0.5f);
  x.SetParameterInt(683, 20);
  EXPECT_EQ(x.Limiter(3).ReleaseSetting(), 20);
}

TEST(Execution, MultisetupLoadAndCaptureRoundTrip) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  Bank bank;
  x.AttachBank(&bank);
  CorvelMultisetupState m;
  m.parts[0].program = 5;
  m.parts[1].program = 300;  // the bank has no such preset
  m.parts[2].program = -1;
  m.parts[3].pan = -64;
  m.parts[4].pan = 63;
  m.parts[5].outputBus = 100;
  m.parts[6].insertAEnable = false;
  m.parts[7].controllers[3] = 64;
  m.auxOutputs[1] = 90;
  m.tempo = 500;
  m.tempoFollow[8] = 1;
  x.LoadMultisetup(&m);
  EXPECT_EQ(x.Channel(0).program, 5);
  EXPECT_EQ(x.Channel(1).program, -1);
  EXPECT_TRUE(midi.channels[1].noProgram);
  EXPECT_TRUE(midi.channels[2].noProgram);
  EXPECT_EQ(midi.channels[3].pan, 0.0f);
  EXPECT_EQ(midi.channels[0].pan, 0.5f);
  EXPECT_EQ(midi.channels[4].pan, 1.0f);
  EXPECT_EQ(x.Channel(5).outputBus, 63);
  EXPECT_EQ(x.Aux(1).outputIndex, 66);
  EXPECT_EQ(x.Channel(6).inserts[0].bypass.load() & 1, 1u);
  EXPECT_FLOAT_EQ(midi.Tempo(), 240.0f);
  CorvelMultisetupState back;
  x.CaptureChannelState(&back);
  EXPECT_EQ(back.parts[0].program, 5);
  EXPECT_EQ(back.parts[1].program, -1);
  EXPECT_EQ(back.parts[3].pan, -64);
  EXPECT_EQ(back.parts[0].pan, 0);
  EXPECT_EQ(back.parts[4].pan, 63);
  EXPECT_EQ(back.parts[5].outputBus, 63);
  EXPECT_FALSE(back.parts[6].insertAEnable);
  EXPECT_EQ(back.parts[7].controllers[3], 64);
  EXPECT_EQ(back.parts[0].volume, 127);
  EXPECT_EQ(back.auxOutputs[1], 66);
  EXPECT_EQ(back.tempoFollow[8], 1);
  EXPECT_EQ(back.tempo, 240.0f);
}

}  // namespace

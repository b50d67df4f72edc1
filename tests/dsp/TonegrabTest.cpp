// The auto-sampler's note plan and its run, played by a real offline hub's
// engine block by block under a clock the test moves: the MIDI messages that
// reach a fake output device, their order and their times in milliseconds.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dsp/CTonegrab.h"
#include "dsp/CTonegrabProgram.h"
#include "engine/core/CorvelEngine.h"
#include "host/midi/VostraneMidiSystem.h"
#include "support/WaitFor.h"
#include "tests/host/OfflineHub.h"

namespace {
// --- the note plan -------------------------------------------------------------

TonegrabParameters Plan(int low, int high, int interval, int lowVelocity, int highVelocity, int velocities,
                        float keyDown = 1, float keyUp = 1, float pause = 1, bool scaled = false) {
  TonegrabParameters p;
  p.lowNote = low, p.highNote = high, p.noteInterval = interval;
  p.lowVelocity = lowVelocity, p.highVelocity = highVelocity, p.velocityCount = velocities;
  p.keyDownTime = keyDown, p.keyUpTime = keyUp, p.pauseTime = pause, p.keyScaling = scaled;
  return p;
}

TEST(TonegrabPlan, NotesStepByTheIntervalAndEndOnTheHighNote) {
  struct Case {
    int low, high, interval;
    std::vector<int> notes;
  } cases[] = {
      {36, 96, 3, {}},  // filled below: 36, 39, ..., 96
      {36, 96, 7, {36, 43, 50, 57, 64, 71, 78, 85, 92, 96}},
      {60, 60, 5, {60}},
      {60, 64, 12, {60, 64}},
  };
  for (int k = 36; k <= 96; k += 3) cases[0].notes.push_back(k);
  for (const Case& c : cases) {
    CTonegrabDefaultProgram plan(Plan(c.low, c.high, c.interval, 1, 127, 1));
    std::vector<int> got;
    for (int i = 0; i < plan.NoteCount(); ++i) got.push_back(plan.NoteAt(i));
    EXPECT_EQ(got, c.notes) << c.low << ".." << c.high << " by " << c.interval;
  }
  EXPECT_EQ(CTonegrabDefaultProgram(Plan(36, 96, 3, 1, 127, 1)).NoteCount(), 21);
  EXPECT_EQ(CTonegrabDefaultProgram(TonegrabParameters{}).Name(), u"Default");
}

TEST(TonegrabPlan, VelocityLayersSpreadEvenlyAndRound) {
  struct Case {
    int low, high, count;
    std::vector<int> layers;
  } cases[] = {
      {1, 127, 3, {1, 64, 127}},
      {1, 127, 4, {1, 43, 85, 127}},
      {20, 100, 5, {20, 40, 60, 80, 100}},
      {10, 90, 1, {90}},
      {1, 2, 2, {1, 2}},
  };
  for (const Case& c : cases) {
    CTonegrabDefaultProgram plan(Plan(36, 48, 12, c.low, c.high, c.count));
    std::vector<int> got;
    for (int i = 0; i < static_cast<int>(c.layers.size()); ++i) got.push_back(plan.VelocityAt(i));
    EXPECT_EQ(got, c.layers) << c.low << ".." << c.high << " x" << c.count;
  }
}

TEST(TonegrabPlan, KeyScalingShortensHigherKeysByAFifthPerOctave) {
  CTonegrabDefaultProgram scaled(Plan(36, 96, 1, 1, 127, 1, 2.0f, 1.0f, 0.0f, true));
  CTonegrabDefaultProgram plain(Plan(36, 96, 1, 1, 127, 1, 2.0f, 1.0f, 0.0f, false));
  struct Case {
    int note;
    double factor;
  } cases[] = {{36, 1.0}, {30, 1.0}, {48, 0.8}, {60, 0.64}, {42, std::pow(0.8, 0.5)}, {49, 0.8 * std::pow(0.8, 1 / 12.0)}};
  for (const Case& c : cases) {
    EXPECT_NEAR(scaled.KeyDownDuration(c.note), 2.0 * c.factor, 1e-5) << c.note;
    EXPECT_NEAR(scaled.KeyUpDuration(c.note), 1.0 * c.factor, 1e-5) << c.note;
    EXPECT_FLOAT_EQ(plain.KeyDownDuration(c.note), 2.0f);
    EXPECT_FLOAT_EQ(plain.KeyUpDuration(c.note), 1.0f);
  }
  // A pause of 0 still leaves the instrument 50 ms.
  EXPECT_FLOAT_EQ(scaled.PauseDuration(), 0.05f);
  EXPECT_NEAR(scaled.StepDuration(48), 0.05 + 0.8 * 3.0, 1e-5);
  EXPECT_EQ(scaled.IsKeyScaled(), 1.0f);
  EXPECT_EQ(plain.IsKeyScaled(), 0.0f);
}

// --- the run ---------------------------------------------------------------------

struct Sent {
  uint8_t status, note, velocity;
  int64_t ms;  // the test clock when the device got it
};

// The clock every block reads; the output stamps what it sends with it.
std::atomic<uint64_t> gClockUs{0};
uint64_t TestClock(void*) { return gClockUs.load(); }

// While set, a send stays inside the device (and so inside the port's send
// lock) until it is cleared; gInDevice says that one is there.
std::atomic<bool> gDeviceHeld{false};
std::atomic<bool> gInDevice{false};

struct RecordingOut : OsMidiOutDevice {
  RecordingOut(std::string n, std::vector<Sent>* log, std::mutex* lock) : name(std::move(n)), log(log), lock(lock) {}
  const std::string& Name() const override { return name; }
  int Open() override { return open = true, kOsMidiOk; }
  int Close() override { return open = false, kOsMidiOk; }
  bool IsOpen() const override { return open; }
  int SendShort(uint32_t p) override {
    gInDevice = true;
    while (gDeviceHeld.load()) std::this_thread::yield();
    gInDevice = false;
    std::lock_guard<std::mutex> g(*lock);
    log->push_back({static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16),
                    static_cast<int64_t>(gClockUs.load() / 1000)});
    return kOsMidiOk;
  }
  int SendLong(const uint8_t*, size_t) override { return kOsMidiOk; }
  std::string name;
  std::vector<Sent>* log;
  std::mutex* lock;
  bool open = false;
};

// "Synth" twice: a name that matches several ports opens the last one.
struct RunBackend : OsMidiBackend {
  std::vector<Sent>* logs;  // one log per output
  std::mutex* lock;
  int made = 0;
  std::vector<std::string> InputNames() override { return {}; }
  std::vector<std::string> OutputNames() override { return {"Synth", "Other", "Synth"}; }
  std::unique_ptr<OsMidiInDevice> CreateInput(const std::string&) override { return nullptr; }
  std::unique_ptr<OsMidiOutDevice> CreateOutput(const std::string& n) override {
    return std::make_unique<RecordingOut>(n, &logs[made++], lock);
  }
};

// A run whose end the test sees.
struct CountedRun : CTonegrab {
  CountedRun(CorvelNexus* hub, CTonegrabProgram* plan, const std::u16string& port, int channel, int* deaths)
      : CTonegrab(hub, plan, port, channel), deaths(deaths) {}
  ~CountedRun() override { ++*deaths; }
  int* deaths;
};

AudioStartSettings Audio(int rate, int block) {
  AudioStartSettings s = OfflineHub::Settings();
  s.sampleRate = rate;
  s.bufferSize = block;
  return s;
}

class TonegrabRun : public ::testing::Test {
 protected:
  void Open(int rate = 48000, int block = 128) {
    rate_ = rate, block_ = block;
    rig_ = std::make_unique<OfflineHub>(Audio(rate, block));
    ASSERT_NE(Engine(), nullptr);
    gClockUs = 1000000000;  // far from 0, as a machine's clock is
    frames_ = 0;
    Engine()->SetClock(TestClock, nullptr);
    auto backend = std::make_unique<RunBackend>();
    backend->logs = logs_;
    backend->lock = &lock_;
    ASSERT_EQ(system_.Init(std::move(backend)), kMidiOk);
    gVostraneMidiSystem = &system_;
  }
  void TearDown() override {
    runs_.clear();
    rig_.reset();
    gVostraneMidiSystem = nullptr;
  }
  CCorvelEngine* Engine() { return rig_->hub.Engine(); }
  CorvelNexus* Hub() { return &rig_->hub; }
  // The clock moves on by one block, then the block renders and ticks; what
  // the tick gave the sender reaches the device before the next block.
  void Block(CTonegrab* run) {
    frames_ += block_;
    gClockUs = 1000000000 + static_cast<uint64_t>(frames_ * 1000000.0 / rate_);
    Engine()->ProcessBlock();
    if (run) ASSERT_TRUE(run->WaitUntilSent(2000));
  }
  void BlocksUntil(CTonegrab* run, int state, size_t messages, int limit = 100000) {
    for (int i = 0; i < limit && !(run->GetState() == state && Log().size() >= messages); ++i) Block(run);
    ASSERT_EQ(run->GetState(), state);
    ASSERT_GE(Log().size(), messages);
  }
  // Blocks until the engine lets the run go (or the limit is reached).
  int RenderToEnd(CTonegrab* run, int limit) {
    int n = 0;
    while (Engine()->AutoSampler() && n < limit) Block(run), ++n;
    return n;
  }
  std::vector<Sent> Log(int port = 2) {
    std::lock_guard<std::mutex> g(lock_);
    return logs_[port];
  }
  double BlockMs() const { return block_ * 1000.0 / rate_; }
  int64_t StartMs() const { return 1000000; }

  int rate_ = 48000, block_ = 128;
  double frames_ = 0;
  std::unique_ptr<OfflineHub> rig_;
  CVostraneMidiSystem system_;
  std::vector<Sent> logs_[3];
  std::mutex lock_;
  std::vector<std::unique_ptr<CTonegrab>> runs_;
};

TEST_F(TonegrabRun, PlaysEveryNoteOfALayerBeforeTheNextLayerThenEnds) {
  Open();
  // Notes 60, 62, 64 at velocities 40 and 100 on MIDI channel 4.
  auto* plan = new CTonegrabDefaultProgram(Plan(60, 64, 2, 40, 100, 2, 0.1f, 0.05f, 0.05f));
  auto run = std::make_unique<CTonegrab>(Hub(), plan, u"Synth", 3);
  EXPECT_TRUE(run->PortOpened());
  EXPECT_EQ(CTonegrab::CurrentProgram(), plan);
  ASSERT_TRUE(run->Start());
  EXPECT_EQ(Engine()->AutoSampler(), run.get());
  EXPECT_FALSE(CTonegrab::Finished());
  RenderToEnd(run.get(), 100000);

  const std::vector<Sent> log = Log();
  ASSERT_EQ(log.size(), 12u);
  const int notes[] = {60, 62, 64, 60, 62, 64};
  const int velocities[] = {40, 40, 40, 100, 100, 100};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(log[2 * k].status, 0x93) << k;
    EXPECT_EQ(log[2 * k + 1].status, 0x83) << k;
    EXPECT_EQ(log[2 * k].note, notes[k]);
    EXPECT_EQ(log[2 * k + 1].note, notes[k]);
    EXPECT_EQ(log[2 * k].velocity, velocities[k]);
  }
  EXPECT_TRUE(CTonegrab::Finished());
  EXPECT_EQ(run->GetState(), CTonegrab::kIdle);
  EXPECT_EQ(Engine()->AutoSampler(), nullptr);
  EXPECT_TRUE(Log(0).empty());  // the first "Synth" stays closed
  // Nothing more once it has ended, nor when it is deleted.
  for (int i = 0; i < 50; ++i) Block(run.get());
  run.reset();
  EXPECT_EQ(Log().size(), 12u);
}

// The times of key-down, key-up and gap as the device receives them: each
// message at or after its plan time, counted from the start, and at most one
// block (and the clock's millisecond) later, whatever the rate and block.
struct TimingCase {
  int rate, block;
  float keyDown, keyUp, pause;
  bool scaled;
};

class TonegrabTiming : public TonegrabRun, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TonegrabTiming, MessagesFollowThePlanTimesWithinOneBlock) {
  const TimingCase c = GetParam();
  Open(c.rate, c.block);
  ASSERT_TRUE(Engine()->Valid()) << "the engine refused " << c.rate << "/" << c.block;
  const TonegrabParameters p = Plan(48, 72, 12, 1, 127, 2, c.keyDown, c.keyUp, c.pause, c.scaled);
  auto run = std::make_unique<CTonegrab>(Hub(), new CTonegrabDefaultProgram(p), u"Synth", 0);
  ASSERT_TRUE(run->Start());
  RenderToEnd(run.get(), 2000000);
  ASSERT_TRUE(CTonegrab::Finished());

  const std::vector<Sent> log = Log();
  ASSERT_EQ(log.size(), 12u);  // keys 48, 60, 72 in two layers
  // The plan's times, summed here from the parameters in milliseconds.
  const double pause = std::max(c.pause, 0.05f) * 1000.0;
  double t = 0;
  for (int k = 0; k < 6; ++k) {
    const int note = 48 + 12 * (k % 3);
    const double scale = c.scaled ? std::pow(0.8, (note - 48) / 12) : 1.0;
    const double on = t, off = t + c.keyDown * scale * 1000.0;
    t = off + c.keyUp * scale * 1000.0 + pause;
    const double gotOn = static_cast<double>(log[2 * k].ms - StartMs());
    const double gotOff = static_cast<double>(log[2 * k + 1].ms - StartMs());
    EXPECT_GE(gotOn, on - 1) << "note-on " << k;
    EXPECT_LE(gotOn, on + BlockMs() + 1) << "note-on " << k;
    EXPECT_GE(gotOff, off - 1) << "note-off " << k;
    EXPECT_LE(gotOff, off + BlockMs() + 1) << "note-off " << k;
    EXPECT_EQ(log[2 * k].note, note);
    EXPECT_EQ(log[2 * k].velocity, k < 3 ? 1 : 127);
  }
  // Times come from the start, not from the last message: no drift builds up.
  const double lastOn = static_cast<double>(log[10].ms - StartMs());
  const double planned = 5 * ((c.keyDown + c.keyUp) * 1000.0 + pause);
  if (!c.scaled) EXPECT_LE(lastOn - planned, BlockMs() + 1);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, TonegrabTiming,
                         ::testing::Values(TimingCase{44100, 64, 0.25f, 0.125f, 0.0625f, false},
                                           TimingCase{44100, 128, 0.25f, 0.125f, 0.0625f, false},
                                           TimingCase{44100, 512, 0.25f, 0.125f, 0.0625f, false},
                                           TimingCase{48000, 64, 0.25f, 0.125f, 0.0625f, false},
                                           TimingCase{48000, 128, 0.2f, 0.1f, 0.0f, false},
                                           TimingCase{48000, 512, 0.25f, 0.125f, 0.0625f, true},
                                           TimingCase{44100, 100, 0.3f, 0.07f, 0.11f, false},
                                           TimingCase{48000, 44, 0.3f, 0.07f, 0.11f, true},
                                           TimingCase{44100, 1020, 0.25f, 0.125f, 0.0625f, false},
                                           // Key-down 3 s, key-up 2 s, gap 2 s: note-ons 7 s apart.
                                           TimingCase{48000, 512, 3.0f, 2.0f, 2.0f, false}),
                         [](const ::testing::TestParamInfo<TimingCase>& i) {
                           return "Rate" + std::to_string(i.param.rate) + "Block" + std::to_string(i.param.block) +
                                  "Step" + std::to_string(i.index) + (i.param.scaled ? "Scaled" : "");
                         });

// The audio thread only queues: while the sender is held inside the device,
// with the port's send lock taken, blocks still render and the run plays on
// to its end; what it queued then reaches the device in order.
TEST_F(TonegrabRun, BlocksGoOnWhileTheSenderIsHeldInThePort) {
  Open();
  auto run = std::make_unique<CTonegrab>(
      Hub(), new CTonegrabDefaultProgram(Plan(60, 64, 2, 50, 50, 1, 0.05f, 0.05f, 0.05f)), u"Synth", 0);
  gDeviceHeld = true;
  ASSERT_TRUE(run->Start());
  std::atomic<bool> ended{false};
  std::atomic<bool> senderHeld{false};
  std::thread audio([&] {
    // The first note-on goes to the sender, which then stays in the device;
    // every later block ticks with the lock held elsewhere.
    for (int i = 0; i < 1000 && !gInDevice.load(); ++i) Block(nullptr);
    senderHeld = WaitForOutcome([] { return gInDevice.load(); }, 10);
    RenderToEnd(nullptr, 100000);
    ended = true;
  });
  const bool rendered = WaitForOutcome([&] { return ended.load(); }, 30);
  gDeviceHeld = false;
  audio.join();
  ASSERT_TRUE(rendered) << "a block waited for the port";
  ASSERT_TRUE(senderHeld) << "the sender never reached the device";
  EXPECT_TRUE(CTonegrab::Finished());
  ASSERT_TRUE(run->WaitUntilSent(2000));
  const std::vector<Sent> log = Log();
  ASSERT_EQ(log.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(log[k].status, k % 2 ? 0x80 : 0x90) << k;
    EXPECT_EQ(log[k].note, 60 + 2 * (k / 2)) << k;
  }
  EXPECT_EQ(run->DroppedMessages(), 0);
}

// The keys still sounding after the messages: note-ons not yet let go.
std::vector<int> Sounding(const std::vector<Sent>& log) {
  std::vector<int> held;
  for (const Sent& m : log) {
    if ((m.status & 0xF0) == 0x90) held.push_back(m.note);
    if ((m.status & 0xF0) == 0x80)
      for (auto it = held.begin(); it != held.end(); ++it)
        if (*it == m.note) {
          held.erase(it);
          break;
        }
  }
  return held;
}

// A stop at each point of a note's cycle: the user interface writes the
// abort, and the very next block lets the key go, takes the run off the
// engine and ends it; nothing sounds on and nothing follows.
struct StopCase {
  const char* when;
  int state;
  size_t messages;  // sent before the stop
};

class TonegrabStop : public TonegrabRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(TonegrabStop, TheNextBlockLetsTheKeyGoAndEndsTheRun) {
  const StopCase c = GetParam();
  Open();
  auto run = std::make_unique<CTonegrab>(
      Hub(), new CTonegrabDefaultProgram(Plan(60, 64, 2, 50, 90, 2, 0.2f, 0.1f, 0.1f)), u"Synth", 9);
  ASSERT_TRUE(run->Start());
  BlocksUntil(run.get(), c.state, c.messages);
  const size_t before = Log().size();
  std::thread stopper([&] { run->Stop(); });
  while (run->GetState() != CTonegrab::kAbort) std::this_thread::yield();
  Block(run.get());
  EXPECT_EQ(run->GetState(), CTonegrab::kIdle);
  EXPECT_EQ(Engine()->AutoSampler(), nullptr);
  stopper.join();
  const std::vector<Sent> log = Log();
  ASSERT_EQ(log.size(), before + 1);  // the note-off of the current key
  EXPECT_EQ(log.back().status, 0x89);
  EXPECT_TRUE(Sounding(log).empty());
  EXPECT_FALSE(CTonegrab::Finished());
  for (int i = 0; i < 40; ++i) Block(run.get());
  run.reset();
  EXPECT_EQ(Log().size(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(PointsOfTheCycle, TonegrabStop,
                         ::testing::Values(StopCase{"BeforeTheFirstBlock", CTonegrab::kSendNoteOn, 0},
                                           StopCase{"KeyDown", CTonegrab::kSendNoteOff, 1},
                                           StopCase{"KeyUp", CTonegrab::kGap, 2},
                                           StopCase{"Gap", CTonegrab::kSendNoteOn, 2},
                                           StopCase{"SecondLayerKeyDown", CTonegrab::kSendNoteOff, 7}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.when); });

// No block renders (the audio stopped): the stop gives up waiting after its
// bounded wait, takes the run off the engine itself and lets the key go.
TEST_F(TonegrabRun, AStopWithoutBlocksDetachesTheRunItself) {
  Open();
  auto run = std::make_unique<CTonegrab>(Hub(), new CTonegrabDefaultProgram(Plan(60, 60, 1, 64, 64, 1, 5, 1, 1)),
                                         u"Synth", 0);
  ASSERT_TRUE(run->Start());
  BlocksUntil(run.get(), CTonegrab::kSendNoteOff, 1);
  run->Stop();
  EXPECT_EQ(Engine()->AutoSampler(), nullptr);
  EXPECT_EQ(run->GetState(), CTonegrab::kIdle);
  ASSERT_TRUE(run->WaitUntilSent(2000));
  const std::vector<Sent> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].status, 0x80);
  EXPECT_EQ(log[1].note, 60);
  for (int i = 0; i < 20; ++i) Block(run.get());
  EXPECT_EQ(Log().size(), 2u);
}

// Deleting a run the engine still ticks, with a key down: it comes off the
// engine first and the key is let go.
TEST_F(TonegrabRun, DeletingARunningRunLetsTheKeyGo) {
  Open();
  auto run = std::make_unique<CTonegrab>(Hub(), new CTonegrabDefaultProgram(Plan(40, 40, 1, 99, 99, 1, 5, 1, 1)),
                                         u"Synth", 1);
  ASSERT_TRUE(run->Start());
  BlocksUntil(run.get(), CTonegrab::kSendNoteOff, 1);
  run.reset();
  EXPECT_EQ(Engine()->AutoSampler(), nullptr);
  const std::vector<Sent> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].status, 0x81);
  EXPECT_EQ(log[1].note, 40);
  Block(nullptr);
}

// A new run started while another is registered: the old one is deleted
// (its held key let go), and its plan, replaced as the current one while it
// still played, lived until then.
TEST_F(TonegrabRun, StartingANewRunDeletesTheRegisteredOne) {
  Open();
  int deaths = 0;
  auto* oldPlan = new CTonegrabDefaultProgram(Plan(50, 50, 1, 70, 70, 1, 5, 1, 1));
  auto* old = new CountedRun(Hub(), oldPlan, u"Synth", 2, &deaths);
  ASSERT_TRUE(old->Start());
  BlocksUntil(old, CTonegrab::kSendNoteOff, 1);
  auto* newPlan = new CTonegrabDefaultProgram(Plan(70, 72, 2, 30, 30, 1, 0.1f, 0.1f, 0.1f));
  auto next = std::make_unique<CountedRun>(Hub(), newPlan, u"Synth", 2, &deaths);
  EXPECT_EQ(CTonegrab::CurrentProgram(), newPlan);
  for (int i = 0; i < 20; ++i) Block(old);  // the old run still reads its plan
  EXPECT_EQ(deaths, 0);
  ASSERT_TRUE(next->Start());
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(Engine()->AutoSampler(), next.get());
  ASSERT_TRUE(next->WaitUntilSent(2000));
  RenderToEnd(next.get(), 100000);
  const std::vector<Sent> log = Log();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[1].status, 0x82);
  EXPECT_EQ(log[1].note, 50);
  EXPECT_EQ(log[2].note, 70);
  EXPECT_EQ(log[4].note, 72);
  EXPECT_TRUE(Sounding(log).empty());
  // Starting the registered run again begins it anew.
  ASSERT_TRUE(next->Start());
  EXPECT_EQ(deaths, 1);
  RenderToEnd(next.get(), 100000);
  EXPECT_EQ(Log().size(), 10u);
}

// The engine deletes the run still registered when it goes.
TEST_F(TonegrabRun, TheEngineDeletesItsRunWhenItGoes) {
  Open();
  int deaths = 0;
  auto* run = new CountedRun(Hub(), new CTonegrabDefaultProgram(Plan(60, 62, 2, 1, 1, 1)), u"Synth", 0, &deaths);
  ASSERT_TRUE(run->Start());
  Block(run);
  rig_.reset();
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(Sounding(Log()).empty());
}

// The port is found by its exact name; without one the run plays to nowhere
// and still ends.
TEST_F(TonegrabRun, APortOfAnotherSpellingIsNotOpened) {
  Open();
  auto run = std::make_unique<CTonegrab>(Hub(), new CTonegrabDefaultProgram(Plan(60, 61, 1, 1, 1, 1, 0.05f, 0.05f, 0)),
                                         u"synth", 0);
  EXPECT_FALSE(run->PortOpened());
  ASSERT_TRUE(run->Start());
  RenderToEnd(run.get(), 100000);
  EXPECT_TRUE(CTonegrab::Finished());
  for (auto& l : logs_) EXPECT_TRUE(l.empty());
}

TEST_F(TonegrabRun, NothingStartsWithoutAPlan) {
  Open();
  CTonegrab run(Hub(), nullptr, u"Synth", 0);
  EXPECT_FALSE(run.Start());
  EXPECT_EQ(Engine()->AutoSampler(), nullptr);
  EXPECT_EQ(CTonegrab::CurrentProgram(), nullptr);
  CTonegrab unhubbed(nullptr, new CTonegrabDefaultProgram(Plan(60, 60, 1, 1, 1, 1)), u"Synth", 0);
  EXPECT_FALSE(unhubbed.Start());
}
}  // namespace

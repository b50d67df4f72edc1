// The plug-in engine and the instrument's MIDI buckets in this process: an
// engine with a fixed 128-frame block against host blocks of other sizes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/CorvelExplorerApp.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "os/OsRegistry.h"
#include "platform/CorvelPCPlatform.h"
#include "support/TestRegistry.h"
#include "tests/host/HubBank.h"
#include "tests/vsti/VstTestHost.h"
#include "vsti/CorvelPluginEngine.h"
#include "vsti/CorvelVSTMidiBuffer.h"
#include "vsti/CorvelVstInstrument.h"
#include "vsti/CorvelVstNexus.h"

namespace {
uint64_t FixedClock(void*) { return 1000; }

constexpr int kEngineBlock = 128;
constexpr int kNoteFrame = 10;

class PluginEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SineBank::Save(reg_.dir() / "Sine.tqb"), 0);
    settings_.audioType = kCorvelAudioPlugin;
    settings_.sampleRate = 44100;
    settings_.bufferSize = kEngineBlock;
    settings_.streaming = false;
  }

  // A fresh engine with the bank, host blocks of hostBlock frames, one
  // note-on at kNoteFrame; the left channel of calls of the given sizes.
  std::vector<float> Render(int hostBlock, const std::vector<int>& calls, std::vector<int>* readPositions = nullptr) {
    hub_ = std::make_unique<CorvelVstNexus>();
    EXPECT_EQ(hub_->Start(settings_), 0);
    EXPECT_EQ(hub_->LoadFile(reg_.dir() / "Sine.tqb"), 0);
    auto* e = dynamic_cast<CCorvelPluginEngine*>(hub_->Engine());
    EXPECT_NE(e, nullptr);
    if (!e) return {};
    EXPECT_EQ(e->EngineBlockSize(), kEngineBlock);
    e->SetClock(&FixedClock, nullptr);
    e->SetDeliveredChannels(2);
    const int count = (hostBlock + kEngineBlock - 1) / kEngineBlock;
    buckets_ = std::make_unique<CCorvelVSTMidiBuffer[]>(static_cast<size_t>(count));
    e->SetMidiBuckets(buckets_.get(), count);
    EXPECT_TRUE(e->SetBlockSize(hostBlock));
    const uint8_t note[] = {0xF4, kNoteFrame, 0, 0, 0, 0x90 | SineBank::kChannel, 60, 127};
    buckets_[0].Append(note, sizeof note);
    std::vector<float> left;
    for (int n : calls) {
      std::vector<float> l(static_cast<size_t>(n), 9.0f), r(static_cast<size_t>(n), 9.0f);
      float* outs[] = {l.data(), r.data()};
      e->Render(outs, n);
      left.insert(left.end(), l.begin(), l.end());
      if (readPositions) readPositions->push_back(e->HostReadPosition());
    }
    return left;
  }

  void TearDown() override {
    hub_.reset();
    if (app_) {
      app_.reset();  // its exit takes the platform object with the other singletons
      CCorvelPCPlatform::EnsureCreated();
    }
  }
  // The plug-in's application, as the library's entry makes it.
  CCorvelExplorerApp* PluginApp() {
    if (!app_) {
      app_ = std::make_unique<CCorvelExplorerApp>();
      app_->InitPluginInstance();
    }
    return app_.get();
  }

  TestRegistry reg_;
  std::unique_ptr<CCorvelExplorerApp> app_;
  AudioStartSettings settings_;
  std::unique_ptr<CorvelVstNexus> hub_;
  std::unique_ptr<CCorvelVSTMidiBuffer[]> buckets_;
};

std::vector<int> Calls(int size, int total) {
  std::vector<int> c;
  for (; total > 0; total -= size) c.push_back(total < size ? total : size);
  return c;
}
}  // namespace

// Whatever the host block and the call sizes, the host receives the engine's
// blocks one after another, nothing lost or repeated: the stream of engine
// block by engine block.
TEST_F(PluginEngineTest, CarryOverDeliversTheEngineBlocksInOrder) {
  constexpr int kTotal = 40 * kEngineBlock;
  const std::vector<float> reference = Render(kEngineBlock, Calls(kEngineBlock, kTotal));
  ASSERT_EQ(reference.size(), size_t(kTotal));
  ASSERT_NEAR(MeasuredHz(reference, 1000, kTotal, 44100), SineBank::kFrequency, 0.5);
  ASSERT_NEAR(RmsDb(reference, 1000, kTotal), SineBank::ExpectedDb(7), 1.0);
  // The sine starts at its zero crossing.
  ASSERT_GE(Onset(reference), size_t(kNoteFrame));
  ASSERT_LE(Onset(reference), size_t(kNoteFrame + 2));
  struct Case {
    int hostBlock, call;
  };
  for (const Case c : {Case{512, 512}, Case{500, 500}, Case{200, 200}, Case{512, 200}, Case{500, 37}, Case{200, 1},
                       Case{512, 511}}) {
    const std::vector<float> x = Render(c.hostBlock, Calls(c.call, kTotal));
    ASSERT_EQ(x.size(), reference.size());
    size_t differing = 0;
    for (size_t i = 0; i < x.size(); ++i) differing += x[i] != reference[i];
    EXPECT_EQ(differing, 0u) << "host block " << c.hostBlock << ", calls of " << c.call;
  }
}

TEST_F(PluginEngineTest, ShortCallsDeliverTheCarriedBlockFirst) {
  std::vector<int> positions;
  Render(512, {200, 200, 200, 200, 200}, &positions);
  // 200 of a new block, 200..399 carried, 112 carried and 88 of a new block.
  EXPECT_EQ(positions, (std::vector<int>{200, 400, 88, 288, 488}));
}

// Buses not in use give zeros on their channels, whatever the host left there.
TEST_F(PluginEngineTest, UnusedBusesGiveZeros) {
  hub_ = std::make_unique<CorvelVstNexus>();
  ASSERT_EQ(hub_->Start(settings_), 0);
  auto* e = dynamic_cast<CCorvelPluginEngine*>(hub_->Engine());
  ASSERT_NE(e, nullptr);
  e->SetDeliveredChannels(6);
  ASSERT_TRUE(e->SetBlockSize(300));
  std::vector<std::vector<float>> out(6, std::vector<float>(100, 9.0f));
  float* outs[6];
  for (int c = 0; c < 6; ++c) outs[c] = out[c].data();
  for (int call = 0; call < 4; ++call) {
    e->Render(outs, 100);
    for (const auto& v : out)
      for (float f : v) ASSERT_EQ(f, 0.0f);
  }
}

// An engine that has just started has a routing reset waiting, and the user
// interface reads the new engine's mix under short pauses. When a pause holds
// the reset back but is gone by the block's render, the block's note must not
// start only for the reset to end it at the next block: it waits for the
// block after the reset and then plays on.
TEST_F(PluginEngineTest, ANoteOutlivesTheRoutingResetAPauseHeldBack) {
  hub_ = std::make_unique<CorvelVstNexus>();
  ASSERT_EQ(hub_->Start(settings_), 0);
  ASSERT_EQ(hub_->LoadFile(reg_.dir() / "Sine.tqb"), 0);
  auto* e = dynamic_cast<CCorvelPluginEngine*>(hub_->Engine());
  ASSERT_NE(e, nullptr);
  CCorvelExecution* x = e->Execution();
  e->SetDeliveredChannels(2);
  buckets_ = std::make_unique<CCorvelVSTMidiBuffer[]>(1);
  e->SetMidiBuckets(buckets_.get(), 1);
  ASSERT_TRUE(e->SetBlockSize(kEngineBlock));
  std::vector<float> l(kEngineBlock), r(kEngineBlock);
  float* outs[] = {l.data(), r.data()};
  const auto block = [&] {
    e->Render(outs, kEngineBlock);
    float peak = 0;
    for (float v : l) peak = std::max(peak, std::fabs(v));
    return peak;
  };
  std::atomic<bool> toggling{false}, busy{false}, stop{false};
  std::atomic<int> pauses{0};
  std::thread reader([&] {
    while (!stop.load()) {
      busy.store(true);
      if (toggling.load() && x->Pause()) {
        pauses.fetch_add(1);
        x->Resume();
      }
      busy.store(false);
      if (!toggling.load()) std::this_thread::yield();
    }
  });
  int silenced = 0;
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(e->Silence(false));
    x->RequestRoutingChange();
    const uint8_t note[] = {0xF4, 0, 0, 0, 0, 0x90 | SineBank::kChannel, 60, 127};
    buckets_[0].Append(note, sizeof note);
    toggling.store(true);
    block();
    toggling.store(false);
    // The reads are over before the blocks that should carry the note.
    while (busy.load()) std::this_thread::yield();
    float last = 0;
    for (int b = 0; b < 8; ++b) last = block();
    if (last < 0.01f) ++silenced;
  }
  stop.store(true);
  reader.join();
  EXPECT_GT(pauses.load(), 0) << "the reads never held a pause";
  EXPECT_EQ(silenced, 0) << "of " << kRounds << " notes";
}

namespace {
struct Recorded {
  int index;
  float value;
};
class AutomationTarget : public OsVstPlugin {
 public:
  AutomationTarget() : OsVstPlugin(nullptr, 1, 256) {}
  void setParameter(int32_t index, float value) override { seen.push_back({index, value}); }
  std::vector<Recorded> seen;
};
}  // namespace

TEST_F(PluginEngineTest, ControllerChangesAreReportedAsAutomation) {
  hub_ = std::make_unique<CorvelVstNexus>();
  ASSERT_EQ(hub_->Start(settings_), 0);
  auto* e = dynamic_cast<CCorvelVSTEngine*>(hub_->Engine());
  ASSERT_NE(e, nullptr);
  AutomationTarget target;
  e->SetAutomationTarget(&target);
  struct Case {
    int id, channel;
    CorvelValue value;
    int index;  // -1: no automation
    float expected;
  };
  const Case cases[] = {
      {680, 3, CorvelValue::Int(127), 63, 1.0f},
      {327, 0, CorvelValue::Float(63.9f), 0, 63 / 127.0f},
      {338, 15, CorvelValue::Double(127.0), 251, 1.0f},
      {680, 15, CorvelValue::Int(127), 255, 1.0f},
      {677, 1, CorvelValue::Bool(true), 28, 1 / 127.0f},
      {339, 0, CorvelValue::Int(127), -1, 0},
      {326, 0, CorvelValue::Int(127), -1, 0},
      // Channels past the 16 the host knows.
      {327, 16, CorvelValue::Int(127), -1, 0},
      {327, 40, CorvelValue::Int(127), -1, 0},
  };
  for (const Case& c : cases) {
    target.seen.clear();
    e->SetValue(c.id, c.channel, c.value);
    if (c.index < 0) {
      EXPECT_TRUE(target.seen.empty()) << c.id << " " << c.channel;
    } else {
      ASSERT_EQ(target.seen.size(), 1u) << c.id;
      EXPECT_EQ(target.seen[0].index, c.index);
      EXPECT_FLOAT_EQ(target.seen[0].value, c.expected);
    }
  }
}

// --- the instrument's buckets --------------------------------------------------------

namespace {
intptr_t QuietHost(OsVstEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == kOsVstHostVersion ? 2400 : 0;
}

// The buckets' bytes: (bucket, offset) of each note-on marker.
struct Marker {
  int bucket;
  int32_t offset;
  bool operator==(const Marker&) const = default;
};
std::vector<Marker> Markers(const CCorvelVstInstrument& inst) {
  std::vector<Marker> out;
  for (int b = 0; b < inst.BucketCount(); ++b) {
    const CCorvelVSTMidiBuffer& k = inst.Buckets()[b];
    for (int i = 0; i + 5 <= k.length; ++i)
      if (k.buffer[i] == 0xF4) {
        int32_t v;
        std::memcpy(&v, k.buffer + i + 1, 4);
        out.push_back({b, v});
        EXPECT_EQ(k.buffer[i + 5] & 0xF0, 0x90) << "the note follows its marker";
        i += 7;
      }
  }
  return out;
}

void Send(CCorvelVstInstrument& inst, const std::vector<std::pair<int, uint8_t>>& events) {
  std::vector<OsVstMidiEvent> ev(events.size());
  std::vector<uint8_t> list(sizeof(OsVstEvents) + sizeof(void*) * events.size());
  auto* e = reinterpret_cast<OsVstEvents*>(list.data());
  e->numEvents = static_cast<int32_t>(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    ev[i] = OsVstMidiEvent{};
    ev[i].type = kOsVstMidiType;
    ev[i].deltaFrames = events[i].first;
    ev[i].midiData[0] = static_cast<char>(events[i].second);
    ev[i].midiData[1] = 60;
    ev[i].midiData[2] = 100;
    e->events[i] = reinterpret_cast<OsVstEvent*>(&ev[i]);
  }
  EXPECT_EQ(inst.processEvents(e), 1);
}
}  // namespace

TEST_F(PluginEngineTest, EventsAreSortedIntoTheBucketOfTheirEngineBlock) {
  CCorvelVstInstrument inst(&QuietHost, PluginApp());
  inst.open();  // 44.1 kHz, block 128: an engine block of 128
  ASSERT_NE(inst.Engine(), nullptr);
  ASSERT_EQ(inst.Engine()->EngineBlockSize(), 128);
  struct Case {
    int hostBlock, buckets;
    int delta;
    Marker expected;
  };
  for (const Case c : {Case{512, 4, 200, {1, 72}}, Case{512, 4, 0, {0, 0}}, Case{512, 4, 511, {3, 127}},
                       Case{500, 4, 499, {3, 115}}, Case{500, 4, 127, {0, 127}}, Case{500, 4, 128, {1, 0}},
                       Case{200, 2, 150, {1, 22}},
                       // Outside the block: at its edges.
                       Case{512, 4, 900, {3, 127}}, Case{500, 4, 512, {3, 127}}, Case{512, 4, -7, {0, 0}}}) {
    inst.blockSize = c.hostBlock;  // as the host announced it
    inst.SetupMidiBuckets(c.hostBlock);
    ASSERT_EQ(inst.BucketCount(), c.buckets);
    Send(inst, {{c.delta, 0x92}});
    EXPECT_EQ(Markers(inst), std::vector<Marker>{c.expected}) << c.hostBlock << " " << c.delta;
  }
  // Other kinds go in without a marker; system messages not at all.
  inst.SetupMidiBuckets(512);
  Send(inst, {{10, 0x82}, {10, 0xC2}, {10, 0xF8}, {10, 0xB2}});
  EXPECT_EQ(inst.Buckets()[0].length, 3 + 2 + 3);
}

TEST_F(PluginEngineTest, AMarkerAndItsNoteGoInTogether) {
  CCorvelVstInstrument inst(&QuietHost, PluginApp());
  inst.open();
  ASSERT_NE(inst.Engine(), nullptr);
  inst.SetupMidiBuckets(128);
  // Fill the one bucket to 4 bytes short of its end with note-offs.
  std::vector<std::pair<int, uint8_t>> offs(511, {0, 0x82});
  Send(inst, offs);
  const CCorvelVSTMidiBuffer& b = inst.Buckets()[0];
  ASSERT_EQ(b.length, 1533);
  Send(inst, {{5, 0x92}});
  EXPECT_EQ(b.length, 1533) << "room for the marker but not the note: neither";
  Send(inst, {{5, 0x82}});
  EXPECT_EQ(b.length, 1533) << "a message that does not fit is dropped";
}

namespace {
OsVstTimeInfo gTime{};
intptr_t TimedHost(OsVstEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode == kOsVstHostVersion) return 2400;
  if (opcode == kOsVstHostGetTime) return reinterpret_cast<intptr_t>(&gTime);
  return 0;
}
}  // namespace

TEST_F(PluginEngineTest, TheHostTempoCountsOnlyWhenValidAndFollowed) {
  struct Case {
    uint32_t externalTempo;
    int32_t flags;
    double tempo;
    float expected;
  };
  for (const Case c : {Case{1, kOsVstTempoValid, 300, 240}, Case{1, kOsVstTempoValid, 90, 90},
                       Case{1, kOsVstTempoValid, 5, 20}, Case{1, 0, 90, 120}, Case{0, kOsVstTempoValid, 90, 120}}) {
    {
      OsRegistryKey key;
      ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, u"Software\\Quenfor Professional\\Tarrow\\Settings", true,
                         kOsRegWrite),
                0);
      key.SetDword(u"External Tempo", c.externalTempo);
    }
    CCorvelVstInstrument inst(&TimedHost, PluginApp());
    inst.open();
    ASSERT_NE(inst.Engine(), nullptr);
    gTime = OsVstTimeInfo{};
    gTime.flags = c.flags;
    gTime.tempo = c.tempo;
    std::vector<float> l(128), r(128);
    float* outs[] = {l.data(), r.data()};
    inst.processReplacing(nullptr, outs, 128);
    EXPECT_FLOAT_EQ(inst.Engine()->Midi()->Tempo(), c.expected) << c.tempo << " " << c.flags;
    inst.close();
  }
}

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelEngineListener.h"

namespace {

struct Event {
  std::string what;
  int a = 0, b = 0, c = 0;
  float v = 0;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.what << "(" << e.a << "," << e.b << "," << e.c << "," << e.v << ")";
}

struct Recorder : CCorvelEngineListener, CCorvelNoteObserver {
  std::vector<Event> events;
  void OnProgramChange(int ch, int bank, int program) override { events.push_back({"program", ch, bank, program}); }
  void OnVolumeChange(int ch, float v) override { events.push_back({"volume", ch, 0, 0, v}); }
  void OnPanChange(int ch, float v) override { events.push_back({"pan", ch, 0, 0, v}); }
  void OnControllerChange(int ch, int i, float v) override { events.push_back({"cc", ch, i, 0, v}); }
  void OnTempoChange(float bpm) override { events.push_back({"tempo", 0, 0, 0, bpm}); }
  void OnMasterVolumeChange(float db) override { events.push_back({"master", 0, 0, 0, db}); }
  void OnNoteOn(int ch, int key, int vel, bool, int offset) override { events.push_back({"on", ch, key, vel, float(offset)}); }
  void OnNoteOff(int ch, int key, int vel, bool) override { events.push_back({"off", ch, key, vel}); }
  std::vector<Event> Only(const std::string& what) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.what == what) out.push_back(e);
    return out;
  }
};

struct FakeClock {
  uint64_t now = 1000000;
  static uint64_t Read(void* self) { return static_cast<FakeClock*>(self)->now; }
};

struct FakeBank : CCorvelEngineBank {
  bool HasPreset(int program) const override { return program >= 0 && program < 10; }
  int PresetController(int, int k) const override { return k == 0 ? 100 : -1; }
  float PresetTempo(int program) const override { return program == 3 ? 90.0f : 0.0f; }
  int PresetKeyControlKey(int program) const override { return program == 2 ? 36 : -1; }
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<CCorvelEngine>(44100, 128, 0);
    ASSERT_TRUE(engine->Valid());
    engine->SetClock(FakeClock::Read, &clock);
    engine->SetListener(&rec);
    engine->Execution()->SetNoteObserver(&rec);
    engine->Execution()->AttachBank(&bank);
  }
  void Input(std::vector<uint8_t> bytes, int port = 0) {
    ASSERT_TRUE(engine->Midi()->QueueMidi(port, bytes.data(), static_cast<int>(bytes.size())));
  }
  void User(std::vector<uint8_t> bytes, int port = 0) {
    ASSERT_TRUE(engine->Midi()->userRing.WriteMessage(port, bytes.data(), static_cast<int>(bytes.size())));
  }
  CorvelMidiChannel& Ch(int c) { return engine->Midi()->channels[c]; }

  FakeClock clock;
  FakeBank bank;
  Recorder rec;
  std::unique_ptr<CCorvelEngine> engine;
};

struct ScriptCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int port;
  std::vector<Event> notes;
};

TEST_F(Dispatch, NoteScripts) {
  const ScriptCase cases[] = {
      {"data before any status dropped", {0x40, 0x41}, 0, {}},
      {"note on", {0x90, 60, 100}, 0, {{"on", 0, 60, 100}}},
      {"port and nibble", {0x93, 61, 10}, 2, {{"on", 35, 61, 10}}},
      {"running status", {0x91, 60, 1, 62, 2, 64, 0}, 0, {{"on", 1, 60, 1}, {"on", 1, 62, 2}, {"off", 1, 64, 127}}},
      {"note off velocity through curve", {0x80, 60, 40}, 0, {{"off", 0, 60, 40}}},
      {"running status survives the block", {62, 5}, 0, {{"off", 0, 62, 5}}},
      {"real-time inside a message", {0x90, 60, 0xF8, 70}, 0, {{"on", 0, 60, 70}}},
      {"system common ends running status", {0x90, 60, 70, 0xF6, 61, 70}, 0, {{"on", 0, 60, 70}}},
      {"active sensing keeps running status", {0x90, 60, 70, 0xFE, 61, 70}, 0, {{"on", 0, 60, 70}, {"on", 0, 61, 70}}},
      {"undefined real-time inside messages", {0x90, 62, 0xF9, 71, 0xFD, 63, 0xFE, 72}, 0,
       {{"on", 0, 62, 71}, {"on", 0, 63, 72}}},
  };
  for (const ScriptCase& c : cases) {
    rec.events.clear();
    Input(c.bytes, c.port);
    engine->ProcessBlock();
    std::vector<Event> notes;
    for (const Event& e : rec.events)
      if (e.what == "on" || e.what == "off") notes.push_back(e);
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

TEST_F(Dispatch, VelocityZeroIsReleaseAt127WhateverTheCurve) {
  engine->Midi()->inputRing.velocityCurve = 10;
  Input({0x90, 60, 0, 0x80, 61, 127});
  engine->ProcessBlock();
  ASSERT_EQ(rec.Only("off").size(), 2u);
  EXPECT_EQ(rec.Only("off")[0], (Event{"off", 0, 60, 127}));
  EXPECT_EQ(rec.Only("off")[1].c, 124);  // a note-off velocity passes the curve
}

TEST_F(Dispatch, VelocityCurvesAtTheirPoints) {
  static const int kInputs[9] = {1, 16, 32, 48, 64, 80, 96, 112, 127};
  static const int kPoints[24][9] = {
      {1, 16, 32, 48, 64, 80, 96, 112, 127},  {1, 5, 13, 24, 38, 56, 76, 101, 127},
      {2, 27, 47, 59, 64, 68, 80, 100, 127},  {2, 29, 55, 77, 95, 109, 119, 125, 127},
      {3, 43, 74, 97, 112, 121, 126, 127, 127}, {2, 14, 23, 34, 48, 66, 90, 118, 127},
      {2, 14, 23, 34, 51, 79, 105, 126, 127}, {2, 14, 23, 34, 48, 71, 105, 126, 127},
      {4, 24, 33, 44, 58, 79, 105, 126, 127}, {1, 8, 9, 14, 23, 37, 58, 88, 125},
      {1, 8, 8, 10, 15, 26, 45, 78, 124},     {2, 27, 29, 34, 43, 57, 78, 108, 127},
      {4, 25, 29, 34, 40, 47, 58, 77, 127},   {6, 72, 90, 100, 108, 114, 118, 122, 127},
      {1, 7, 16, 28, 43, 61, 81, 103, 127},   {1, 4, 10, 20, 33, 50, 71, 98, 127},
      {1, 3, 8, 16, 28, 44, 66, 94, 127},     {1, 2, 6, 12, 22, 37, 59, 89, 127},
      {2, 4, 7, 14, 24, 39, 60, 90, 127},     {2, 3, 6, 11, 19, 33, 54, 85, 127},
      {1, 13, 20, 26, 33, 43, 61, 89, 127},   {2, 24, 33, 34, 33, 36, 49, 79, 127},
      {1, 6, 8, 11, 16, 28, 49, 82, 127},     {2, 21, 30, 35, 44, 60, 82, 107, 127},
  };
  for (int c = 0; c < 24; ++c) {
    for (int p = 0; p < 9; ++p) EXPECT_EQ(CorvelVelocity(c, kInputs[p]), kPoints[c][p]) << "curve " << c;
    for (int v = 1; v < 128; ++v) ASSERT_GE(CorvelVelocity(c, v), 1);
    const int zero = CorvelVelocity(c, 0);
    EXPECT_LE(zero, 2);
    if (c == 0 || (c >= 9 && c <= 13)) {
      EXPECT_EQ(zero, 0) << c;
    }
  }
  // Curve 13 is the logarithmic volume law between its points too, steep at its start.
  static const int kLogStart[10] = {0, 6, 18, 28, 36, 41, 46, 50, 54, 57};
  for (int v = 0; v < 10; ++v) EXPECT_EQ(CorvelVelocity(13, v), kLogStart[v]) << "input " << v;
  // Played through the ring: curve 13 plays 16 as 72.
  engine->Midi()->inputRing.velocityCurve = 13;
  Input({0x90, 60, 16});
  engine->ProcessBlock();
  EXPECT_EQ(rec.Only("on").at(0).c, 72);
}

TEST_F(Dispatch, ChannelModes) {
  CCorvelMidiBuffer& ring = engine->Midi()->inputRing;
  ring.basicChannel = 2;
  ring.channelMode = 1;  // poly: only the basic channel plays
  Input({0x93, 60, 100, 0x92, 61, 100});
  engine->ProcessBlock();
  EXPECT_EQ(rec.Only("on"), (std::vector<Event>{{"on", 2, 61, 100}}));
  rec.events.clear();
  ring.channelMode = 2;  // omni: every channel and port plays the basic channel
  Input({0x93, 62, 100});
  Input({0x9F, 63, 100}, 3);
  engine->ProcessBlock();
  EXPECT_EQ(rec.Only("on"), (std::vector<Event>{{"on", 2, 62, 100}, {"on", 2, 63, 100}}));
}

TEST_F(Dispatch, FrameOffsetAppliesToTheNextNoteOnOnly) {
  const int32_t offset = 77;
  const uint8_t on1[] = {0x90, 60, 100};
  const uint8_t on2[] = {0x90, 61, 100};
  ASSERT_TRUE(engine->Midi()->inputRing.WriteMessage(0, on1, 3, &offset));
  ASSERT_TRUE(engine->Midi()->inputRing.WriteMessage(0, on2, 3));
  engine->ProcessBlock();
  EXPECT_EQ(rec.Only("on"), (std::vector<Event>{{"on", 0, 60, 100, 77.0f}, {"on", 0, 61, 100, 0.0f}}));
}

TEST_F(Dispatch, AtMost512ChannelMessagesPerBlockPerRing) {
  for (int i = 0; i < 600; ++i) Input({0x90, static_cast<uint8_t>(i % 128), 100, 0xF8});
  engine->ProcessBlock();
  EXPECT_EQ(rec.Only("on").size(), 512u);
  engine->ProcessBlock();
  EXPECT_EQ(rec.Only("on").size(), 600u);
}

TEST_F(Dispatch, ControllersPanVolumeAndListener) {
  Input({0xB1, 7, 127, 0xB1, 10, 0, 0xB1, 10, 64, 0xB1, 10, 127, 0xB1, 11, 64, 0xB1, 21, 127, 0xB1, 1, 127});
  Input({0xE1, 0, 0, 0xE2, 127, 127, 0xD1, 64});
  engine->ProcessBlock();
  EXPECT_FLOAT_EQ(Ch(1).volume, 1.0f);
  EXPECT_FLOAT_EQ(Ch(1).pan, 1.0f);
  EXPECT_FLOAT_EQ(Ch(1).expression, 64 / 127.0f);
  EXPECT_FLOAT_EQ(Ch(1).controllers[0], 1.0f);
  EXPECT_FLOAT_EQ(Ch(1).modWheel, 1.0f);
  EXPECT_FLOAT_EQ(Ch(1).pitchWheel, -1.0f);
  EXPECT_NEAR(Ch(2).pitchWheel, 0.99988f, 1e-5);
  EXPECT_FLOAT_EQ(Ch(1).pressure, 0.5f);
  const auto pans = rec.Only("pan");
  ASSERT_EQ(pans.size(), 3u);
  EXPECT_FLOAT_EQ(pans[0].v, 0.0f);
  EXPECT_FLOAT_EQ(pans[1].v, 0.5f);
  EXPECT_FLOAT_EQ(pans[2].v, 1.0f);
  EXPECT_EQ(rec.Only("volume").size(), 1u);
  EXPECT_EQ(rec.Only("cc"), (std::vector<Event>{{"cc", 1, 0, 0, 1.0f}}));
  // The channel volume the voices get follows the curve and sensitivity.
  EXPECT_FLOAT_EQ(engine->Execution()->Channel(1).targets.volume, 1.0f);
}

TEST_F(Dispatch, UserRingChangesAreAppliedButNotReported) {
  User({0xB0, 7, 0, 0xC0, 5});
  engine->ProcessBlock();
  EXPECT_EQ(Ch(0).volume, 0.0f);
  EXPECT_EQ(Ch(0).program, 5);
  EXPECT_TRUE(rec.Only("volume").empty());
  EXPECT_TRUE(rec.Only("program").empty());
  Input({0xB0, 7, 127, 0xC0, 6});
  engine->ProcessBlock();
  EXPECT_EQ(rec.Only("volume").size(), 1u);
  EXPECT_EQ(rec.Only("program"), (std::vector<Event>{{"program", 0, 0, 6}}));
}

TEST_F(Dispatch, UserRingBeforeInputRing) {
  Input({0x90, 1, 1});
  User({0x90, 2, 2});
  engine->ProcessBlock();
  ASSERT_EQ(rec.Only("on").size(), 2u);
  EXPECT_EQ(rec.Only("on")[0].b, 2);
  EXPECT_EQ(rec.Only("on")[1].b, 1);
}

TEST_F(Dispatch, BankSelectAndProgramChange) {
  Input({0xB4, 0, 1, 0xB4, 32, 2, 0xC4, 7});
  engine->ProcessBlock();
  EXPECT_EQ(Ch(4).bank, 130);
  EXPECT_EQ(Ch(4).program, 7);
  EXPECT_EQ(engine->Execution()->Channel(4).program, 130 * 128 + 7);
  EXPECT_EQ(rec.Only("program"), (std::vector<Event>{{"program", 4, 130, 7}}));
  engine->Midi()->receiveProgramChanges = false;
  rec.events.clear();
  Input({0xB4, 0, 5, 0xC4, 9});
  engine->ProcessBlock();
  EXPECT_EQ(engine->Midi()->inputRing.bankSelect[4], 130);
  EXPECT_EQ(Ch(4).program, 7);
  EXPECT_TRUE(rec.Only("program").empty());
}

TEST_F(Dispatch, ProgramChangeAppliesPresetControllersAndKeyControl) {
  Ch(3).controllers[1] = 0.25f;
  Input({0xC3, 2});
  engine->ProcessBlock();
  EXPECT_FLOAT_EQ(Ch(3).controllers[0], 100 / 127.0f);
  EXPECT_FLOAT_EQ(Ch(3).controllers[1], 0.25f);  // -1 leaves the controller as it was
  EXPECT_EQ(engine->Execution()->Channel(3).keyCCKey, 36);
}

TEST_F(Dispatch, FootswitchFlipFlop) {
  Input({0xB0, 64, 127, 0xB0, 64, 0, 0xB0, 64, 127});
  std::vector<float> flips;
  CCorvelMidiBuffer& ring = engine->Midi()->inputRing;
  // Step the three messages one at a time through small blocks.
  for (int i = 0; i < 3; ++i) {
    (void)ring;
    engine->ProcessBlock();
  }
  EXPECT_EQ(Ch(0).flipFlops[0], 0.0f);
  EXPECT_EQ(Ch(0).footswitches[0], 1.0f);
  // The three intermediate values, through single messages.
  for (uint8_t v : {127, 0, 127}) {
    Input({0xB0, 64, v});
    engine->ProcessBlock();
    flips.push_back(Ch(0).flipFlops[0]);
  }
  EXPECT_EQ(flips, (std::vector<float>{1, 1, 0}));
}

TEST_F(Dispatch, ResetAllControllersReportsSixteen) {
  Ch(0).volume = 0.1f;
  Input({0xB0, 121, 0});
  engine->ProcessBlock();
  EXPECT_EQ(Ch(0).volume, 1.0f);
  EXPECT_EQ(rec.Only("cc").size(), 16u);
}

TEST_F(Dispatch, ClockTempoAndClamp) {
  std::vector<uint8_t> beat(24, 0xF8);
  Input({0xFA});
  engine->ProcessBlock();
  clock.now += 500000;  // 120 BPM
  Input(beat);
  engine->ProcessBlock();
  EXPECT_FLOAT_EQ(engine->Midi()->Tempo(), 120.0f);
  clock.now += 100000000;  // 0.6 BPM clamps to 20
  Input(beat);
  engine->ProcessBlock();
  EXPECT_FLOAT_EQ(engine->Midi()->Tempo(), 20.0f);
  Input(beat);  // no time elapsed: infinite tempo, clamped to 240
  engine->ProcessBlock();
  EXPECT_FLOAT_EQ(engine->Midi()->Tempo(), 240.0f);
  EXPECT_EQ(rec.Only("tempo").size(), 3u);
  engine->Midi()->externalTempo = false;
  clock.now += 1000000;
  Input(beat);
  engine->ProcessBlock();
  EXPECT_FLOAT_EQ(engine->Midi()->Tempo(), 240.0f);
}

struct SysexCase {
  std::vector<uint8_t> bytes;
  bool acts;
  float db;
};

TEST_F(Dispatch, MasterVolumeSysex) {
  const SysexCase cases[] = {
      {{0xF0, 0x7F, 0x10, 0x04, 0x01, 127, 127, 0xF7}, true, 10},
      {{0xF0, 0x7F, 0x10, 0x04, 0x01, 0, 0, 0xF7}, true, -96},
      {{0xF0, 0x7F, 0x10, 0x04, 0x01, 9830 & 0x7F, 9830 >> 7, 0xF7}, true, -48},
      // Short: the level bytes still in the buffer from the message before.
      {{0xF0, 0x7F, 0x10, 0x04, 0x01, 0xF7}, true, -48},
      {{0xF0, 0x7E, 0x10, 0x04, 0x01, 1, 1, 0xF7}, false, 0},
      {{0xF7}, false, 0},
  };
  for (const SysexCase& c : cases) {
    rec.events.clear();
    engine->Execution()->SetMasterGain(0.5f);
    Input(c.bytes);
    engine->ProcessBlock();
    const auto master = rec.Only("master");
    if (!c.acts) {
      EXPECT_TRUE(master.empty());
      EXPECT_EQ(engine->Execution()->MasterGain(), 0.5f);
      continue;
    }
    ASSERT_EQ(master.size(), 1u);
    EXPECT_NEAR(master[0].v, c.db, 0.01);
    EXPECT_NEAR(engine->Execution()->MasterGain(), std::pow(10.0, master[0].v / 20), 1e-6);
  }
}

TEST_F(Dispatch, SysexEndLeavesTheMessageOpen) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    float db;  // of the last master-volume change
    size_t changes;
  };
  // t = (msb * 128 + lsb) / 16383 * 5 between the table's points -70 (t = 2) and -48 (t = 3).
  const double half = -70 + 22 * (8192 / 16383.0 * 5 - 2);
  const double halfAndLsb = -70 + 22 * ((8192 + 127) / 16383.0 * 5 - 2);
  const Case cases[] = {
      {"data after an F7 carry the message on", {0xF0, 0x7F, 0x10, 0x04, 0xF7, 0x01, 0x00, 0x40, 0xF7}, float(half), 1},
      {"a short message takes the level byte left in the buffer",
       {0xF0, 0x7F, 0x10, 0x04, 0x01, 0x00, 0x40, 0xF7, 0xF0, 0x7F, 0x10, 0x04, 0x01, 0x7F, 0xF7},
       float(halfAndLsb), 2},
  };
  for (const Case& c : cases) {
    SetUp();  // a parser whose buffer holds nothing yet
    rec.events.clear();
    Input(c.bytes);
    engine->ProcessBlock();
    const auto master = rec.Only("master");
    ASSERT_EQ(master.size(), c.changes) << c.name;
    EXPECT_NEAR(master.back().v, c.db, 0.01) << c.name;
  }
}

TEST_F(Dispatch, PitchBendTakesLsbAndMsbApart) {
  Input({0xE1, 0x00, 0x40, 0xE2, 0x7F, 0x00});
  engine->ProcessBlock();
  EXPECT_EQ(Ch(1).pitchWheel, 0.0f);
  EXPECT_FLOAT_EQ(Ch(2).pitchWheel, (-64 * 128 + 127) / 8192.0f);
}

TEST_F(Dispatch, SystemResetRestoresDefaultsAndDropsQueue) {
  Ch(5).volume = 0.2f;
  Input({0xFF, 0x95, 60, 100});
  engine->ProcessBlock();
  EXPECT_EQ(Ch(5).volume, 1.0f);
  EXPECT_TRUE(rec.Only("on").empty());
}

TEST_F(Dispatch, SystemResetEndsRunningStatusAndLaterBytesPlay) {
  Input({0x91, 60, 100, 0xFF, 61, 100});
  engine->ProcessBlock();
  Input({62, 100});  // no status since the reset
  Input({0x92, 63, 100});
  engine->ProcessBlock();
  const std::vector<Event> expected = {{"on", 1, 60, 100}, {"on", 2, 63, 100}};
  EXPECT_EQ(rec.Only("on"), expected);
}

// A basic channel outside 0..63 (a setting the parser does not own) never
// addresses a channel that does not exist.
TEST_F(Dispatch, BasicChannelOutsideTheChannelsIsClamped) {
  struct Case {
    int mode, basic, port;
    uint8_t status;
    int plays;  // -1: ignored
  } cases[] = {
      {2, 99, 0, 0x90, 63}, {2, -5, 1, 0x93, 0}, {1, 70, 3, 0x9F, 63}, {1, 70, 3, 0x9E, -1}, {1, -1, 0, 0x90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " basic " << c.basic);
    engine->Midi()->inputRing.channelMode = c.mode;
    engine->Midi()->inputRing.basicChannel = c.basic;
    rec.events.clear();
    Input({c.status, 60, 100, static_cast<uint8_t>(0xB0 | (c.status & 0x0F)), 7, 64}, c.port);
    engine->ProcessBlock();
    const auto on = rec.Only("on");
    if (c.plays < 0) {
      EXPECT_TRUE(on.empty());
      continue;
    }
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].a, c.plays);
    EXPECT_NEAR(Ch(c.plays).volume, 64 / 127.0f, 1e-6);
  }
}

TEST(MidiRing, QueueMidiClampsPort) {
  CCorvelMidi midi;
  struct Obs : CCorvelNoteObserver {
    std::vector<int> channels;
    void OnNoteOn(int ch, int, int, bool, int) override { channels.push_back(ch); }
    void OnNoteOff(int, int, int, bool) override {}
  } obs;
  CCorvelExecution x(44100, 128, &midi, 0);
  x.SetNoteObserver(&obs);
  const uint8_t on[] = {0x91, 60, 100};
  midi.QueueMidi(-3, on, 3);
  midi.QueueMidi(9, on, 3);
  midi.inputRing.Dispatch(false);
  EXPECT_EQ(obs.channels, (std::vector<int>{1, 49}));
}

TEST(MidiRing, OverflowDropsWholeMessages) {
  CCorvelMidiBuffer ring(64);
  const uint8_t msg[] = {0x90, 60, 100};
  int stored = 0;
  while (ring.WriteMessage(0, msg, 3)) ++stored;
  EXPECT_EQ(stored, 63 / 5);  // five bytes each, one byte kept free
  EXPECT_LT(ring.FreeBytes(), 5u);
  EXPECT_FALSE(ring.WriteMessage(0, msg, 3));
  const uint8_t huge[100] = {0xF0};
  EXPECT_FALSE(ring.WriteRaw(huge, 100));
}

// Several writers on their own threads while the reader drains: every complete
// message arrives whole, once, in each writer's order.
TEST(MidiRing, ManyWritersOneReader) {
  CCorvelMidi midi;
  struct Obs : CCorvelNoteObserver {
    std::vector<int> seen[4];
    int malformed = 0;
    void OnNoteOn(int ch, int key, int vel, bool, int) override {
      const int port = ch / 16;
      if (ch % 16 != port || vel != key + 1) ++malformed;
      seen[port].push_back(key);
    }
    void OnNoteOff(int, int, int, bool) override { ++malformed; }
  } obs;
  CCorvelExecution x(44100, 128, &midi, 0);
  x.SetNoteObserver(&obs);
  x.AttachBank(nullptr);
  constexpr int kPerWriter = 20000;
  std::atomic<int> sent[4] = {};
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        const uint8_t key = static_cast<uint8_t>(i % 126);
        const uint8_t msg[] = {static_cast<uint8_t>(0x90 | w), key, static_cast<uint8_t>(key + 1)};
        if (midi.QueueMidi(w, msg, 3)) ++sent[w];
        else std::this_thread::yield();
      }
    });
  std::thread reader([&] {
    while (!done.load()) midi.inputRing.Dispatch(false);
    midi.inputRing.Dispatch(false);
  });
  for (auto& t : writers) t.join();
  while (midi.inputRing.HasUnread()) std::this_thread::yield();
  done = true;
  reader.join();
  midi.inputRing.Dispatch(false);
  EXPECT_EQ(obs.malformed, 0);
  for (int w = 0; w < 4; ++w) {
    ASSERT_EQ(static_cast<int>(obs.seen[w].size()), sent[w].load()) << w;
    EXPECT_GT(sent[w].load(), 0);
  }
}

// What JACK's process cycle queues goes through a ring of its own, without
// the other writers' lock, and is dispatched in the same block with the
// settings the device input has: curve, mode, controller numbers, listener.
TEST_F(Dispatch, TheCycleRingPlaysWithTheDeviceInputsSettings) {
  CCorvelMidi& midi = *engine->Midi();
  midi.inputRing.velocityCurve = 13;  // plays 16 as 72
  midi.inputRing.controllerNumbers[kCorvelFirstAssignableEntry] = 30;
  const uint8_t fromCycle[] = {0x91, 60, 16, 0xB1, 30, 127, 0xB1, 7, 0};
  const uint8_t fromDevice[] = {0x92, 62, 16};
  ASSERT_TRUE(midi.QueueMidi(1, fromCycle, sizeof fromCycle, true));
  ASSERT_TRUE(midi.QueueMidi(0, fromDevice, sizeof fromDevice));
  EXPECT_TRUE(midi.cycleRing.HasUnread());
  engine->ProcessBlock();
  EXPECT_FALSE(midi.cycleRing.HasUnread());
  EXPECT_EQ(rec.Only("on"), (std::vector<Event>{{"on", 2, 62, 72}, {"on", 17, 60, 72}}));
  EXPECT_FLOAT_EQ(Ch(17).controllers[0], 1.0f);
  EXPECT_EQ(rec.Only("volume"), (std::vector<Event>{{"volume", 17, 0, 0, 0.0f}}));

  // A reset of the state drops what the cycle queued; a resume after a pause
  // marks it as queued before, as for the other rings.
  ASSERT_TRUE(midi.QueueMidi(0, fromDevice, sizeof fromDevice, true));
  midi.ResetState();
  EXPECT_FALSE(midi.cycleRing.HasUnread());
  rec.events.clear();
  ASSERT_TRUE(midi.QueueMidi(0, fromDevice, sizeof fromDevice, true));
  midi.MarkInputResume(true);
  engine->ProcessBlock();
  EXPECT_TRUE(rec.Only("on").empty());
}

// A bare port prefix (an empty message from a device) moves the port that the
// next bytes in the ring are read on; the port keeps its low two bits.
TEST_F(Dispatch, BarePortPrefixMovesThePort) {
  const struct {
    int port;
    int channel;
  } cases[] = {{1, 20}, {3, 52}, {6, 36}, {0, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    rec.events.clear();
    ASSERT_TRUE(engine->QueuePortPrefix(c.port));
    const uint8_t on[3] = {0x94, 60, 90};
    ASSERT_TRUE(engine->Midi()->inputRing.WriteRaw(on, 3));
    engine->ProcessBlock();
    EXPECT_EQ(rec.Only("on"), (std::vector<Event>{{"on", c.channel, 60, 90}}));
  }
}

}  // namespace

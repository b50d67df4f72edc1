/*
 * Tests the MIDI port system, and the sink that queues messages for the engine, against devices
 * driven by hand. A message enters through the handler a FakeIn was opened with, passes through
 * the system and comes out at the sinks added to that input or, by thru, at a FakeOut. The later
 * tests call CorvelMidiSink directly and look at the engine's input ring, the observers and the
 * engine's state after ProcessBlock. Several tests involve a second thread, so what it writes may
 * be read here only after a counter, a join or a sink's removal has ordered the two.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelCreator.h"
#include "host/hub/CorvelMidiSink.h"
#include "host/midi/VostraneMidiSystem.h"

namespace {
// Devices the test plays by hand.
struct FakeIn : OsMidiInDevice {
  explicit FakeIn(std::string n) : name(std::move(n)) {}
  const std::string& Name() const override { return name; }
  // Keeps the handler, through which the tests later inject messages as the device would. The
  // attempt is counted before the result is chosen, so failed opens count too.
  int Open(OsMidiInHandler* h) override {
    ++opens;
    handler = h;
    return failOpen ? kOsMidiOpenFailed : kOsMidiOk;
  }
  int Start() override { return kOsMidiOk; }
  int Stop() override { return kOsMidiOk; }
  int Close() override {
    ++closes;
    handler = nullptr;
    return kOsMidiOk;
  }
  bool IsOpen() const override { return handler != nullptr; }
  std::string name;
  OsMidiInHandler* handler = nullptr;
  int opens = 0, closes = 0;
  bool failOpen = false;
};

// Sends come from the thru thread: the test reads what was sent once the
// count says it is there.
struct FakeOut : OsMidiOutDevice {
  explicit FakeOut(std::string n) : name(std::move(n)) {}
  const std::string& Name() const override { return name; }
  int Open() override {
    open = true;
    return kOsMidiOk;
  }
  int Close() override {
    open = false;
    return kOsMidiOk;
  }
  bool IsOpen() const override { return open; }
  // The message and the thread id are stored before the counter rises with release order. A reader
  // that sees the new count with acquire order therefore also sees what was stored; raising the
  // counter first would let the test read the vectors while they change.
  int SendShort(uint32_t p) override {
    shorts.push_back(p);
    thread = std::this_thread::get_id();
    sent.fetch_add(1, std::memory_order_release);
    return kOsMidiOk;
  }
  int SendLong(const uint8_t*, size_t n) override {
    longs.push_back(n);
    thread = std::this_thread::get_id();
    sent.fetch_add(1, std::memory_order_release);
    return kOsMidiOk;
  }
  // Whether count sends have come, within a few seconds.
  bool WaitSent(int count) const {
    for (int i = 0; i < 5000 && sent.load(std::memory_order_acquire) < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sent.load(std::memory_order_acquire) >= count;
  }
  std::string name;
  bool open = false;
  std::vector<uint32_t> shorts;
  std::vector<size_t> longs;
  std::thread::id thread;
  std::atomic<int> sent{0};
};

struct FakeBackend : OsMidiBackend {
  // The order matters to the tests: "V-DSP Main" stands before the exact "V-DSP", and a lower-case
  // name lies between them.
  std::vector<std::string> ins{"Keys", "V-DSP Main", "v-dsp low", "V-DSP"}, outs{"Synth"};
  // Both map pointers must be set before a device is created, since creation writes through them.
  std::map<std::string, FakeIn*>* inDevices;
  std::map<std::string, FakeOut*>* outDevices;
  std::vector<std::string> InputNames() override { return ins; }
  std::vector<std::string> OutputNames() override { return outs; }
  // Ownership goes to the caller, while the map keeps a plain pointer for the test to reach the
  // fake. That pointer is good only as long as the new owner keeps the device.
  std::unique_ptr<OsMidiInDevice> CreateInput(const std::string& n) override {
    auto d = std::make_unique<FakeIn>(n);
    (*inDevices)[n] = d.get();
    return d;
  }
  std::unique_ptr<OsMidiOutDevice> CreateOutput(const std::string& n) override {
    auto d = std::make_unique<FakeOut>(n);
    (*outDevices)[n] = d.get();
    return d;
  }
};

struct Received {
  std::string kind;
  std::vector<uint8_t> bytes;
  uint32_t time;
};

// Copies the bytes of each message, so the record does not depend on the caller's buffer after the
// callback. It has no lock: a test may touch got only while no other thread can be delivering to
// this sink.
class RecordingSink : public VVostraneMidiMessageSink {
 public:
  void OnShortMessage(const uint8_t* b, uint32_t t) override { got.push_back({"channel", {b[0], b[1], b[2], b[3]}, t}); }
  void OnRealTime(const uint8_t* b, uint32_t t) override { got.push_back({"realtime", {b[0]}, t}); }
  void OnSystemCommon(const uint8_t* b, uint32_t t) override { got.push_back({"common", {b[0], b[1]}, t}); }
  void OnSysex(const CVostraneSysexMessage& m, uint32_t t) override {
    got.push_back({"sysex", std::vector<uint8_t>(m.data, m.data + m.length), t});
  }
  std::vector<Received> got;
};

// Builds a system on the fake backend, with the "Keys" input and "Synth" output looked up but not
// opened. The maps are declared before the system, so they are destroyed after it.
class MidiSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<FakeBackend>();
    // The maps have to be connected before the move, as the backend belongs to the system
    // afterwards.
    backend->inDevices = &ins;
    backend->outDevices = &outs;
    ASSERT_EQ(system.Init(std::move(backend)), kMidiOk);
    gVostraneMidiSystem = &system;
    keys = system.FindInput(u"Keys");
    synth = system.FindOutput(u"Synth");
    ASSERT_TRUE(keys && synth);
  }
  void TearDown() override { gVostraneMidiSystem = nullptr; }
  // The handler is null until the input has been opened, so this is called after OpenInput. The
  // name must be one of the backend's: the map's operator[] would add a null device for an unknown
  // one.
  OsMidiInHandler* Device(const char* name) { return ins[name]->handler; }

  std::map<std::string, FakeIn*> ins;
  std::map<std::string, FakeOut*> outs;
  CVostraneMidiSystem system;
  CVostraneMidiInputWin* keys = nullptr;
  CVostraneMidiOutputWin* synth = nullptr;
};
}  // namespace

// Lookup by name is exact, so u"V-DSP" finds the fourth port, whereas FindVDspInput takes the
// first port whose name begins that way, which is the second.
TEST_F(MidiSystem, FindsPortsByNameAndTheFirstVDsp) {
  std::vector<CVostraneMidiInputWin*> all;
  system.GetInputs(all);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(system.FindVDspInput(), all[1]);  // further characters qualify, lower case does not
  EXPECT_EQ(system.FindInput(u"keys"), nullptr);
  EXPECT_EQ(system.FindInput(u"V-DSP"), all[3]);
  // A second registration of a port is refused.
  EXPECT_EQ(system.AddInput(keys), kMidiAlreadyPresent);
}

// Two opens reach the device once, and the port stays open until the second close. A third close
// finds the count at 0 and is refused.
TEST_F(MidiSystem, SharedOpeningCountsUsers) {
  EXPECT_EQ(system.OpenInput(keys), kMidiOk);
  EXPECT_EQ(system.OpenInput(keys), kMidiOk);
  EXPECT_EQ(ins["Keys"]->opens, 1);
  uint16_t size = 0, count = 0;
  system.GetSysexBuffers(keys, &size, &count);
  EXPECT_EQ(size, 32);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(system.CloseInput(keys), kMidiOk);
  EXPECT_TRUE(system.InputIsOpen(keys));
  EXPECT_EQ(system.CloseInput(keys), kMidiOk);
  EXPECT_FALSE(system.InputIsOpen(keys));
  EXPECT_EQ(system.CloseInput(keys), kMidiNotOpen);
  EXPECT_EQ(system.OpenInput(nullptr), kMidiNullArgument);
  // A failed first open leaves the count at 0, so the next one tries again.
  ins["Keys"]->failOpen = true;
  EXPECT_EQ(system.OpenInput(keys), kMidiInputOpenFailed);
  EXPECT_EQ(system.OpenCount(keys), 0);
  ins["Keys"]->failOpen = false;
  EXPECT_EQ(system.OpenInput(keys), kMidiOk);
  EXPECT_EQ(system.CloseInput(keys), kMidiOk);
}

// The packed word holds the status in its lowest byte and the data bytes above it: 0x004093 is
// status 0x93, key 0x40, velocity 0. It arrives as note-off 0x83 with velocity 0x40, while
// 0x644090 has velocity 0x64 and passes unchanged.
TEST_F(MidiSystem, InputTurnsVelocityZeroIntoNoteOffAndStampsTime) {
  RecordingSink sink;
  ASSERT_EQ(system.AddInputSink(keys, &sink), kMidiOk);
  EXPECT_EQ(system.AddInputSink(keys, &sink), kMidiAlreadyPresent);
  ASSERT_EQ(system.OpenInput(keys), kMidiOk);
  OsMidiInHandler* dev = Device("Keys");
  // Read after opening, as the expected stamp is the port's start time plus the device's own time,
  // here 250.
  const uint32_t start = keys->startTime;
  struct Case {
    uint32_t packed;
    const char* kind;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0x004093, "channel", {0x83, 0x40, 0x40, 0}},
      {0x644090, "channel", {0x90, 0x40, 0x64, 0}},
      {0x0000F8, "realtime", {0xF8}},
      {0x0005F3, "common", {0xF3, 0x05}},
  };
  for (const Case& c : cases) dev->OnShortMessage(c.packed, 250);
  ASSERT_EQ(sink.got.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sink.got[i].kind, cases[i].kind);
    EXPECT_EQ(sink.got[i].bytes, cases[i].bytes);
    EXPECT_EQ(sink.got[i].time, start + 250);
  }
  system.CloseInput(keys);
  EXPECT_EQ(system.RemoveInputSink(keys, &sink), kMidiOk);
  EXPECT_EQ(system.RemoveInputSink(keys, &sink), kMidiNotPresent);
}

// With 32-byte buffers, 100 bytes take four pieces, 128 bytes in all. The last piece carries
// message bytes 96 to 99, and its other 28 bytes are filled with 0xF7, so a sink always gets
// full-length pieces here and has to stop at the first 0xF7.
TEST_F(MidiSystem, SysexArrivesInBufferSizedPieces) {
  RecordingSink sink;
  system.AddInputSink(keys, &sink);
  ASSERT_EQ(system.OpenInput(keys), kMidiOk);
  std::vector<uint8_t> msg(100);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i & 0x7F);
  msg[0] = 0xF0;
  msg[99] = 0xF7;
  Device("Keys")->OnLongMessage(msg.data(), msg.size(), 10);
  ASSERT_EQ(sink.got.size(), 4u);
  std::vector<uint8_t> joined;
  for (auto& r : sink.got) {
    ASSERT_EQ(r.bytes.size(), 32u);
    joined.insert(joined.end(), r.bytes.begin(), r.bytes.end());
  }
  EXPECT_EQ(std::vector<uint8_t>(joined.begin(), joined.begin() + 100), msg);
  for (size_t i = 100; i < joined.size(); ++i) EXPECT_EQ(joined[i], 0xF7);
  system.CloseInput(keys);
}

// Chunks hold at most 256 bytes, so 600 bytes without an end mark go out as 256, 256 and 88. In
// the second case sending stops after the first 0xF7, which makes 4 bytes of the 6. An empty
// message succeeds without a send.
TEST_F(MidiSystem, OutputSendsSysexUpToItsEndInChunks) {
  ASSERT_EQ(system.OpenOutput(synth), kMidiOk);
  struct Case {
    std::vector<uint8_t> data;
    std::vector<size_t> chunks;
  } cases[] = {
      {std::vector<uint8_t>(600, 0x10), {256, 256, 88}},
      {{0xF0, 0x43, 0x10, 0xF7, 0xF7, 0xF7}, {4}},
      {{}, {}},
  };
  for (auto& c : cases) {
    outs["Synth"]->longs.clear();
    CVostraneSysexMessage m(c.data.data(), static_cast<uint16_t>(c.data.size()), false);
    EXPECT_EQ(system.SendSysex(synth, m), kMidiOk);
    EXPECT_EQ(outs["Synth"]->longs, c.chunks);
  }
  const uint8_t note[4] = {0x90, 60, 100, 0};
  EXPECT_EQ(system.SendShort(synth, note), kMidiOk);
  // The output packs the bytes with the status lowest: 0x90, 60 (0x3C) and 100 (0x64) become
  // 0x643C90.
  EXPECT_EQ(outs["Synth"]->shorts, std::vector<uint32_t>{0x643C90});
  system.CloseOutput(synth);
  EXPECT_EQ(system.SendShort(synth, note), kMidiOk);  // closed: nothing goes out
  EXPECT_EQ(outs["Synth"]->shorts.size(), 1u);
}

// The thru is set while both ports are closed, and setting the same pair again is refused.
TEST_F(MidiSystem, ThruIsRecordedAndDoneInSoftware) {
  EXPECT_EQ(system.SetThru(keys, synth), kMidiOk);
  EXPECT_EQ(system.SetThru(keys, synth), kMidiThruAlreadySet);
  EXPECT_EQ(system.GetThru(keys), synth);
  system.OpenOutput(synth);
  system.OpenInput(keys);  // the recorded thru is made when the input opens
  // The device's callback only queues: the send is a thread's of its own,
  // as the callback may be JACK's process cycle, which must never wait.
  Device("Keys")->OnShortMessage(0x00403C90, 1);
  std::vector<uint8_t> sysex(600, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  Device("Keys")->OnLongMessage(sysex.data(), sysex.size(), 1);
  Device("Keys")->OnShortMessage(0x000001C2, 1);
  // Five sends are due: the note, three sysex chunks (256, 256 and 88 bytes) and the program
  // change. Waiting for the count comes first, because the vectors are filled on the other thread.
  // Short and long sends are kept apart, so their order relative to each other is not checked.
  ASSERT_TRUE(outs["Synth"]->WaitSent(5));
  EXPECT_EQ(outs["Synth"]->shorts, (std::vector<uint32_t>{0x403C90, 0x1C2}));
  EXPECT_EQ(outs["Synth"]->longs, (std::vector<size_t>{256, 256, 88}));
  EXPECT_NE(outs["Synth"]->thread, std::this_thread::get_id());
  // An output that is not the recorded target cannot clear the thru; the right one must be named.
  CVostraneMidiOutputWin other(nullptr, 9);
  EXPECT_EQ(system.ClearThru(keys, &other), kMidiNotPresent);
  EXPECT_EQ(system.ClearThru(keys, synth), kMidiOk);
  // Sent after the thru was cleared, so the count must still be 5 once the input has closed.
  Device("Keys")->OnShortMessage(0x00403C90, 2);
  system.CloseInput(keys);
  EXPECT_EQ(outs["Synth"]->sent.load(), 5);
  system.CloseOutput(synth);
}

TEST_F(MidiSystem, SinkSetChangesWhileACallbackRuns) {
  // The set is changed under its lock: adding and removing sinks while the
  // device thread delivers never walks a half-changed list.
  ASSERT_EQ(system.OpenInput(keys), kMidiOk);
  OsMidiInHandler* dev = Device("Keys");
  std::atomic<bool> stop{false};
  // Plays the device thread, delivering without pause until stop is set. It is joined before
  // CloseInput, so no delivery is running while the port closes.
  std::thread feeder([&] {
    while (!stop.load()) dev->OnShortMessage(0x403C90, 0);
  });
  std::vector<RecordingSink> sinks(16);
  for (int round = 0; round < 200; ++round)
    for (auto& s : sinks) {
      system.AddInputSink(keys, &s);
      system.RemoveInputSink(keys, &s);
      // Clearing without a lock relies on the removal above: once it has returned, the feeder no
      // longer writes to this sink's got.
      s.got.clear();
    }
  stop = true;
  feeder.join();
  system.CloseInput(keys);
}

// The device thread walks the sinks without a lock; once RemoveInputSink has
// returned, the sink it removed is never called again, so it may go.
TEST_F(MidiSystem, ARemovedSinkIsNotCalledAfterItsRemovalReturned) {
  // Calls that come after removed is set are counted apart as late. The members are atomic because
  // the feeder writes them while the test reads them.
  struct Watched : VVostraneMidiMessageSink {
    void OnShortMessage(const uint8_t*, uint32_t) override {
      calls.fetch_add(1);
      if (removed.load()) late.fetch_add(1);
    }
    void OnRealTime(const uint8_t*, uint32_t) override {}
    void OnSystemCommon(const uint8_t*, uint32_t) override {}
    void OnSysex(const CVostraneSysexMessage&, uint32_t) override {}
    std::atomic<bool> removed{false};
    std::atomic<int> calls{0}, late{0};
  };
  ASSERT_EQ(system.OpenInput(keys), kMidiOk);
  OsMidiInHandler* dev = Device("Keys");
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    while (!stop.load()) dev->OnShortMessage(0x403C90, 0);
  });
  for (int round = 0; round < 300; ++round) {
    // The sink lives for one round, so a call after its removal could reach a destroyed object.
    Watched sink;
    ASSERT_EQ(system.AddInputSink(keys, &sink), kMidiOk);
    while (sink.calls.load() == 0) std::this_thread::yield();
    // The wait above makes sure the feeder is already delivering to this sink, so the removal
    // competes with running callbacks and not with an idle port.
    ASSERT_EQ(system.RemoveInputSink(keys, &sink), kMidiOk);
    // Set after RemoveInputSink has returned, so a call still finishing during the removal does
    // not count as late. The yield then gives the feeder a chance to make a wrong call.
    sink.removed.store(true);
    std::this_thread::yield();
    EXPECT_EQ(sink.late.load(), 0) << round;
  }
  stop = true;
  feeder.join();
  system.CloseInput(keys);
}

// --- sinks into the engine's ring ---------------------------------------------------------

namespace {
class ActivityCount : public Observer<CorvelMidiSink, int> {
 public:
  void Update(CorvelMidiSink*, int channel) override { channels.push_back(channel); }
  std::vector<int> channels;
};
}  // namespace

// The queued figures include a two-byte prefix: a program change takes 2 + 2 = 4 bytes, a note 2 +
// 3 = 5, and the ended sysex 2 + 8 = 10, its bytes after 0xF7 being dropped. A disabled sink still
// lights the channel but queues no channel message. Lit channels are numbered within the port, so
// status 0xC5 lights 5 although the sink is on port 1.
TEST(MidiSink, QueuesBehindThePortPrefixAndLightsChannels) {
  CreateEngineCreator(48000, 128);
  CCorvelEngine engine(48000, 128, 0);
  // ProcessBlock is not called in this test, so nothing drains the ring and the drop in free bytes
  // is what the sink queued.
  CCorvelMidiBuffer& ring = engine.Midi()->inputRing;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool enabled;
    int kind;  // 0 channel, 1 real-time, 2 common, 3 sysex
    uint32_t queued;  // bytes added to the ring, prefix included
    std::vector<int> lit;
  } cases[] = {
      {"program change", {0xC5, 0x07, 0, 0}, true, 0, 4, {5}},
      {"note on", {0x92, 60, 100, 0}, true, 0, 5, {2}},
      {"disabled: lights but queues nothing", {0x93, 60, 100, 0}, false, 0, 0, {3}},
      {"disabled still queues real-time", {0xFE, 0, 0, 0}, false, 1, 3, {}},
      {"clock", {0xF8, 0, 0, 0}, true, 1, 3, {}},
      {"song select", {0xF3, 0x02, 0, 0}, true, 2, 4, {}},
      {"sysex up to its end", {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7, 0x00, 0x00}, true, 3, 10, {}},
      {"sysex without an end is queued whole", {0xF0, 0x01, 0x02}, true, 3, 5, {}},
  };
  CorvelMidiSink sink(1);
  ActivityCount lights;
  sink.Attach(&lights);
  CorvelMidiActivityObserver activity;
  sink.Attach(&activity);
  // Without an engine nothing is queued.
  const uint8_t note[4] = {0x90, 60, 100, 0};
  const uint32_t free0 = ring.FreeBytes();
  sink.OnShortMessage(note, 0);
  EXPECT_EQ(ring.FreeBytes(), free0);
  // The note sent without an engine has lit channel 0, so the record is emptied before the cases
  // start.
  lights.channels.clear();
  sink.SetEngine(&engine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.SetEnabled(c.enabled);
    const uint32_t before = ring.FreeBytes();
    lights.channels.clear();
    if (c.kind == 0) sink.OnShortMessage(c.bytes.data(), 0);
    if (c.kind == 1) sink.OnRealTime(c.bytes.data(), 0);
    if (c.kind == 2) sink.OnSystemCommon(c.bytes.data(), 0);
    if (c.kind == 3) {
      CVostraneSysexMessage m(const_cast<uint8_t*>(c.bytes.data()), static_cast<uint16_t>(c.bytes.size()), false);
      sink.OnSysex(m, 0);
    }
    EXPECT_EQ(before - ring.FreeBytes(), c.queued);
    EXPECT_EQ(lights.channels, c.lit);
  }
  EXPECT_TRUE(activity.Active(5));
  EXPECT_TRUE(activity.Active(3));
  EXPECT_TRUE(activity.Active(0));  // lit also before the sink had an engine
  EXPECT_FALSE(activity.Active(1));
  // Take returns one bit per lit channel, here 1 + 4 + 8 + 32 = 45 for channels 0, 2, 3 and 5, and
  // clears them, so a second call gives 0.
  EXPECT_EQ(activity.Take(), 1u | (1u << 2) | (1u << 3) | (1u << 5));
  EXPECT_EQ(activity.Take(), 0u);
  // The observers are declared after the sink and are destroyed before it, so they are detached
  // while they still exist.
  sink.DetachAll();
}

// The engine numbers channels across ports in steps of 16. Both messages wait in the ring until
// ProcessBlock, and that single block must report the note's start and its end.
TEST(MidiSink, NoteReachesTheEngineOnItsPort) {
  CreateEngineCreator(48000, 128);
  CCorvelEngine engine(48000, 128, 0);
  struct Notes : CCorvelNoteObserver {
    void OnNoteOn(int channel, int key, int velocity, bool, int) override { on.push_back({channel, key, velocity}); }
    void OnNoteOff(int channel, int key, int, bool) override { off.push_back({channel, key, 0}); }
    std::vector<std::vector<int>> on, off;
  } notes;
  engine.Execution()->SetNoteObserver(&notes);
  CorvelMidiSink sink(2);
  sink.SetEngine(&engine);
  const uint8_t on[4] = {0x93, 60, 100, 0};
  const uint8_t off[4] = {0x83, 60, 64, 0};
  sink.OnShortMessage(on, 0);
  sink.OnShortMessage(off, 0);
  engine.ProcessBlock();
  ASSERT_EQ(notes.on.size(), 1u);
  EXPECT_EQ(notes.on[0][0], 2 * 16 + 3);  // port 2, channel 3
  EXPECT_EQ(notes.on[0][1], 60);
  EXPECT_EQ(notes.on[0][2], 100);
  ASSERT_EQ(notes.off.size(), 1u);
}

// Port 1, channel 5 is engine channel 21. Pressure 0x40 is 64 / 128 = 0.5, and the bend's high
// byte 0x60 gives (96 - 64) * 128 / 8192 = 0.5. The bend follows directly, so a wrong length for
// the pressure message would spoil its value as well.
TEST(MidiSink, ChannelPressureReachesTheEngineOnItsPort) {
  CreateEngineCreator(48000, 128);
  CCorvelEngine engine(48000, 128, 0);
  CorvelMidiSink sink(1);
  sink.SetEngine(&engine);
  // Two bytes: the sink must not wait for a third, nor take the next message's.
  const uint8_t pressure[4] = {0xD5, 0x40, 0, 0};
  const uint8_t bend[4] = {0xE5, 0x00, 0x60, 0};
  sink.OnShortMessage(pressure, 0);
  sink.OnShortMessage(bend, 0);
  engine.ProcessBlock();
  const CorvelMidiChannel& c = engine.Midi()->channels[16 + 5];
  EXPECT_FLOAT_EQ(c.pressure, 0x40 / 128.0f);
  EXPECT_FLOAT_EQ(c.pitchWheel, (0x60 - 64) * 128 / 8192.0f);
  EXPECT_EQ(engine.Midi()->channels[5].pressure, 0.0f);  // port 0 is another channel
}

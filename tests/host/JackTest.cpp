#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/thread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelFillThread.h"
#include "host/audio/CorvelASIO.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/hub/AcquisitionManager.h"
#include "host/hub/CorvelNexus.h"
#include "host/midi/VostraneMidiSystem.h"
#include "model/CorvelMultiSetup.h"
#include "samples/CorvelSample.h"
#include "os/OsJackDriver.h"
#include "os/OsJackHandOver.h"
#include "os/OsJackSession.h"
#include "os/OsLog.h"
#include "os/OsMidiPorts.h"
#include "support/JackMidiRecorder.h"
#include "support/JackServerScope.h"
#include "support/StepDeadline.h"
#include "support/TestDirs.h"
#include "support/TestRegistry.h"
#include "tests/host/HubBank.h"

// A client whose server went away is left open once libjack has opened
// another (closing it then crashes in the library), and so are the rings its
// callback might still read: the sanitizer build's leak check leaves them out.
extern "C" const char* __lsan_default_suppressions() { return "leak:jack_ringbuffer_create\n"; }

namespace {
constexpr int kServerRate = 48000;
constexpr int kServerPeriod = 256;

#define SKIP_OUTSIDE_CI(why)                         \
  if (JackServerScope::RequiredHere()) FAIL() << why; \
  else GTEST_SKIP() << why

// The process's own server, named after the build and the run.
#define REQUIRE_JACK() TARROW_REQUIRE_JACK_SERVER(JackServerScope::ProcessServer(TARROW_JACK_SERVER "-"))

using jack_midi::WaitFor;

using JackDeadline = StepDeadline;

// Leaves the process-wide MIDI system pointer as it found it, also when a
// test ends early.
struct MidiSystemScope {
  explicit MidiSystemScope(CVostraneMidiSystem* m) { gVostraneMidiSystem = m; }
  ~MidiSystemScope() { gVostraneMidiSystem = nullptr; }
};

AudioStartSettings AsioSettings(int rate) {
  AudioStartSettings s;
  s.audioType = kCorvelAudioAsio;
  s.asioDeviceIndex = 0;
  s.sampleRate = rate;
  s.bufferSize = 128;
  return s;
}

// A JACK client of the test's own, named after the process. Declared as the
// last member of its user, so that it closes (and its process callback stops)
// before the members the callback reads are gone.
class OwnJackClient {
 public:
  explicit OwnJackClient(const char* prefix)
      : client_(jack_client_open((prefix + std::to_string(getpid())).c_str(), JackNoStartServer, nullptr)) {}
  ~OwnJackClient() {
    if (client_) jack_client_close(client_);
  }
  OwnJackClient(const OwnJackClient&) = delete;
  OwnJackClient& operator=(const OwnJackClient&) = delete;
  operator jack_client_t*() const { return client_; }

 private:
  jack_client_t* client_;
};

// A JACK client that plays a note over JACK MIDI and records two audio inputs.
class TestClient {
 public:
  static constexpr int kCycles = 120;
  static constexpr int kNoteOnCycle = 30;
  static constexpr int kNoteOffCycle = 80;
  static constexpr jack_midi_data_t kNoteOn = 0x90 | SineBank::kChannel;

  TestClient() {
    if (!client_) return;
    midi_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (int c = 0; c < 2; ++c)
      in_[c] = jack_port_register(client_, c ? "in_r" : "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (auto& r : recorded) r.assign(static_cast<size_t>(kCycles) * kServerPeriod, 0.0f);
    jack_set_process_callback(client_, &TestClient::Process, this);
  }
  bool Ok() const { return client_ && midi_ && in_[0] && in_[1]; }
  std::string MidiName() const { return jack_port_name(midi_); }
  bool Activate() { return jack_activate(client_) == 0; }
  bool Connect(const std::string& from, int input) { return jack_connect(client_, from.c_str(), jack_port_name(in_[input])) == 0; }
  void Go() { go_.store(true); }
  bool WaitDone() {
    return WaitFor([this] { return cycle_.load() >= kCycles; });
  }
  // Frames between the cycles that sent the note-on and the note-off, on
  // JACK's frame clock: a period for each cycle between them, more for a
  // cycle the client missed. Not in wall-clock time: a dummy server that fell
  // behind on a loaded machine runs the cycles it owes back to back.
  jack_nframes_t NoteGapFrames() const { return offFrame_.load() - onFrame_.load(); }
  // The time JACK gives the start of the cycle that sent the note-on (0) or
  // the note-off (1), in microseconds on its clock: a server whose cycles run
  // late gives times behind the moment they run.
  jack_time_t CycleStart(int note) const { return (note ? offCycle_ : onCycle_).load(); }
  std::vector<float> recorded[2];

 private:
  static int Process(jack_nframes_t n, void* p) {
    auto& self = *static_cast<TestClient*>(p);
    const OsJackHandOver handOver(n, {self.midi_, self.in_[0], self.in_[1]});
    void* mb = jack_port_get_buffer(self.midi_, n);
    jack_midi_clear_buffer(mb);
    if (!self.go_.load() || n != kServerPeriod) return 0;
    const int c = self.cycle_.load();
    if (c >= kCycles) return 0;
    if (c == kNoteOnCycle) {
      const jack_midi_data_t on[3] = {kNoteOn, 60, 127};
      jack_midi_event_write(mb, 0, on, 3);
      self.onFrame_.store(jack_last_frame_time(self.client_));
      self.onCycle_.store(jack_frames_to_time(self.client_, jack_last_frame_time(self.client_)));
    }
    if (c == kNoteOffCycle) {
      const jack_midi_data_t off[3] = {kNoteOn, 60, 0};  // velocity 0: a note-off
      jack_midi_event_write(mb, 0, off, 3);
      self.offFrame_.store(jack_last_frame_time(self.client_));
      self.offCycle_.store(jack_frames_to_time(self.client_, jack_last_frame_time(self.client_)));
    }
    for (int s = 0; s < 2; ++s) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(self.in_[s], n));
      std::copy(in, in + n, self.recorded[s].begin() + static_cast<long>(c) * kServerPeriod);
    }
    self.cycle_.store(c + 1);
    return 0;
  }

  jack_port_t* midi_ = nullptr;
  jack_port_t* in_[2] = {};
  std::atomic<bool> go_{false};
  std::atomic<int> cycle_{0};
  std::atomic<jack_nframes_t> onFrame_{0}, offFrame_{0};
  std::atomic<jack_time_t> onCycle_{0}, offCycle_{0};
  OwnJackClient client_{"tarrow_test_"};
};

// JACK's clock less the MIDI clock, in milliseconds. Of several reads of
// JACK's clock, each between two of the MIDI clock, the one whose MIDI reads
// lie closest together: a thread held up between two reads would otherwise
// shift the difference by as long as it was held.
double JackToMidiMs(const CVostraneMidiSystem& midi) {
  double best = 0.0;
  uint32_t width = UINT32_MAX;
  for (int i = 0; i < 64 && width > 0; ++i) {
    const uint32_t before = midi.GetTime();
    const jack_time_t jack = jack_get_time();
    const uint32_t after = midi.GetTime();
    if (after - before < width) {
      width = after - before;
      best = static_cast<double>(jack) / 1000.0 - before;
    }
  }
  return best;
}

// The application's own sink on the same input: what it saw, and when.
class StampSink : public VVostraneMidiMessageSink {
 public:
  static constexpr int kMax = 16;
  void OnShortMessage(const uint8_t* b, uint32_t t) override {
    const int i = count.load();
    if (i < kMax) {
      status[i] = b[0];
      key[i] = b[1];
      velocity[i] = b[2];
      stamp[i] = t;
      arrival[i] = gVostraneMidiSystem->GetTime();
      count.store(i + 1);
    }
  }
  void OnRealTime(const uint8_t*, uint32_t) override {}
  void OnSystemCommon(const uint8_t*, uint32_t) override {}
  void OnSysex(const CVostraneSysexMessage&, uint32_t) override {}
  std::atomic<int> count{0};
  uint8_t status[kMax] = {}, key[kMax] = {}, velocity[kMax] = {};
  uint32_t stamp[kMax] = {}, arrival[kMax] = {};
};

// A JACK client that writes given MIDI events, each in a given cycle after Go.
class MidiSender {
 public:
  struct Event {
    int cycle;
    std::vector<uint8_t> bytes;
  };
  explicit MidiSender(std::vector<Event> events) : events_(std::move(events)) {
    if (!client_) return;
    out_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &MidiSender::Process, this);
  }
  bool Start() { return client_ && out_ && jack_activate(client_) == 0; }
  std::string PortName() const { return jack_port_name(out_); }
  // The full names of the ports this one feeds.
  std::vector<std::string> Connections() const {
    std::vector<std::string> names;
    if (const char** c = jack_port_get_connections(out_)) {
      for (const char** p = c; *p; ++p) names.emplace_back(*p);
      jack_free(c);
    }
    return names;
  }
  void Go() { go_.store(true); }
  bool WaitSent() {
    return WaitFor([this] { return sent_.load() == static_cast<int>(events_.size()); });
  }

 private:
  static int Process(jack_nframes_t n, void* p) {
    auto& self = *static_cast<MidiSender*>(p);
    const OsJackHandOver handOver(n, {self.out_});
    void* mb = jack_port_get_buffer(self.out_, n);
    jack_midi_clear_buffer(mb);
    if (!self.go_.load()) return 0;
    const int c = self.cycle_++;
    for (const Event& e : self.events_)
      if (e.cycle == c && jack_midi_event_write(mb, 0, e.bytes.data(), e.bytes.size()) == 0) self.sent_.fetch_add(1);
    return 0;
  }
  std::vector<Event> events_;
  jack_port_t* out_ = nullptr;
  std::atomic<bool> go_{false};
  int cycle_ = 0;  // the process thread's own
  std::atomic<int> sent_{0};
  OwnJackClient client_{"tarrow_sender_"};
};
}  // namespace

TEST(JackDriver, TheServerOwnsRateAndBufferSize) {
  JackDeadline deadline(30);
  REQUIRE_JACK();
  OsJackDriver driver("tarrow_driver_test");
  ASSERT_TRUE(driver.init(nullptr));
  EXPECT_EQ(driver.canSampleRate(kServerRate), kAsioOk);
  EXPECT_NE(driver.canSampleRate(44100), kAsioOk);
  EXPECT_NE(driver.setSampleRate(44100), kAsioOk);
  int32_t mn, mx, pref, gran;
  ASSERT_EQ(driver.getBufferSize(&mn, &mx, &pref, &gran), kAsioOk);
  EXPECT_EQ(pref, kServerPeriod);
  OsAsioChannelInfo info;
  info.channel = 0;
  ASSERT_EQ(driver.getChannelInfo(&info), kAsioOk);
  EXPECT_EQ(info.type, kAsioFloat32LSB);
  EXPECT_STREQ(info.name, "out_1");
  // Both channels of an input pair carry the pair's name: client and ports.
  for (int32_t channel : {0, 1}) {
    OsAsioChannelInfo in;
    in.channel = channel;
    in.isInput = 1;
    ASSERT_EQ(driver.getChannelInfo(&in), kAsioOk);
    EXPECT_STREQ(in.name, "tarrow_driver_test:in_1+in_2") << channel;
  }
}

TEST(JackHub, MissingServerIsAFailureToStartAudio) {
  JackDeadline deadline(30);
  setenv("JACK_DEFAULT_SERVER", "tarrow-no-such-server", 1);
  CorvelNexus hub;
  EXPECT_EQ(hub.Start(AsioSettings(48000)), 2);
  // The program goes on without audio: engine and sinks exist.
  EXPECT_NE(hub.Engine(), nullptr);
  EXPECT_NE(hub.Sink(3), nullptr);
  const CorvelStartReport report = CorvelAudioStartReport(2, 48000);
  EXPECT_EQ(report.messageId, 291);
  hub.Stop();
  EXPECT_EQ(hub.Engine(), nullptr);
}

// The server's rate is the rate: a rate the settings ask for that the server
// does not run is no failure, and the engine runs at the server's.
TEST(JackHub, TheServersRateIsTheRateWhateverIsRequested) {
  JackDeadline deadline(30);
  REQUIRE_JACK();
  struct Case {
    int requested, result;
  } cases[] = {{kServerRate, 0}, {44100, 0}, {96000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    CorvelNexus hub;
    EXPECT_EQ(hub.Start(AsioSettings(c.requested)), c.result);
    ASSERT_NE(hub.Asio(), nullptr);
    EXPECT_EQ(hub.Asio()->SampleRate(), kServerRate);
    EXPECT_EQ(hub.Execution()->SampleRate(), kServerRate);
    // The server's buffer, cut into blocks of at most 10 ms.
    EXPECT_EQ(hub.Execution()->BlockSize(), ChooseBlockSize(kServerPeriod, kServerRate));
    std::u16string name;
    bool active = true;
    EXPECT_TRUE(hub.GetOutputName(0, &name, &active));
    EXPECT_EQ(name, u"out_1");
    EXPECT_FALSE(active);
    EXPECT_FALSE(hub.GetOutputName(1000, &name, &active));
    hub.Stop();
  }
  const CorvelStartReport report = CorvelAudioStartReport(1, kServerRate);
  EXPECT_EQ(report.messageId, 146);
  EXPECT_NE(report.text.find(u"48000 Hz"), std::u16string::npos);
}

TEST(JackHub, ANoteOverJackMidiPlaysABankVoiceThroughTheOutputPorts) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);

  deadline.Step("test client");
  TestClient test;
  ASSERT_TRUE(test.Ok());
  ASSERT_TRUE(test.Activate());

  deadline.Step("MIDI system");
  CVostraneMidiSystem midi;  // the ALSA sequencer may be missing; JACK's ports are there
  ASSERT_EQ(midi.Init(), kMidiOk);
  MidiSystemScope midiScope(&midi);
  CVostraneMidiInputWin* input = midi.FindInput(VostraneMidiName(test.MidiName()));
  ASSERT_NE(input, nullptr);
  StampSink app;
  midi.AddInputSink(input, &app);

  deadline.Step("hub start");
  CorvelNexus hub;
  AudioStartSettings s = AsioSettings(kServerRate);
  s.midiInputs[0] = input;
  ASSERT_EQ(hub.Start(s), 0);
  deadline.Step("bank open");
  ASSERT_EQ(hub.LoadFile(path), 0);
  auto* jack = dynamic_cast<OsJackDriver*>(hub.Asio()->Driver());
  ASSERT_NE(jack, nullptr);
  deadline.Step("connect");
  ASSERT_TRUE(test.Connect(jack->PortName(false, 0), 0));
  ASSERT_TRUE(test.Connect(jack->PortName(false, 1), 1));
  deadline.Step("play");
  test.Go();
  ASSERT_TRUE(test.WaitDone());
  WaitFor([&] { return app.count.load() >= 2; }, 2);

  // The application's sink saw the same messages, stamped on the MIDI clock.
  ASSERT_EQ(app.count.load(), 2);
  EXPECT_EQ(app.status[0], TestClient::kNoteOn);
  EXPECT_EQ(app.status[1], 0x80 | SineBank::kChannel);
  EXPECT_EQ(app.velocity[1], 0x40);
  // Each stamp is the time of the cycle that brought the message to the
  // program, put from JACK's clock on the MIDI clock: the cycle that sent it,
  // or the next one where the server runs the program's client first (the
  // test client listens to its output too). The message arrives no earlier.
  // A synchronous server waiting for slow clients runs its cycles late, and
  // its times then trail the arrivals by as much.
  const double jackToMidiMs = JackToMidiMs(midi);
  const double periodMs = kServerPeriod * 1000.0 / kServerRate;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const double cycleMs = static_cast<double>(test.CycleStart(i)) / 1000.0 - jackToMidiMs;
    EXPECT_GE(static_cast<double>(app.stamp[i]), cycleMs - 3.0);
    EXPECT_LE(static_cast<double>(app.stamp[i]), cycleMs + periodMs + 3.0);
    EXPECT_GE(app.arrival[i] + 1, app.stamp[i]);
  }
  // The gap of the stamps is the gap of the cycles that sent the messages.
  EXPECT_NEAR(static_cast<double>(app.stamp[1] - app.stamp[0]),
              static_cast<double>(test.CycleStart(1) - test.CycleStart(0)) / 1000.0, 3.0);
  EXPECT_GE(test.NoteGapFrames(), static_cast<jack_nframes_t>(TestClient::kNoteOffCycle - TestClient::kNoteOnCycle) * kServerPeriod);

  const int onFrame = TestClient::kNoteOnCycle * kServerPeriod;
  const int offFrame = TestClient::kNoteOffCycle * kServerPeriod;
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const std::vector<float>& x = test.recorded[side];
    int onset = -1;
    for (int i = 0; i < static_cast<int>(x.size()); ++i)
      if (std::fabs(x[static_cast<size_t>(i)]) > 1e-3f) {
        onset = i;
        break;
      }
    ASSERT_GE(onset, onFrame);
    EXPECT_LE(onset - onFrame, 2 * kServerPeriod);
    // The held part, past the attack and the start-up glide.
    const size_t from = static_cast<size_t>(onset + 8 * kServerPeriod), to = static_cast<size_t>(offFrame);
    EXPECT_NEAR(RmsDb(x, from, to), SineBank::ExpectedDb(s.headroom), 1.0);
    EXPECT_NEAR(MeasuredHz(x, from, to, kServerRate), SineBank::kFrequency, 0.5);
    // Silence once the release has run, within two periods of the note-off.
    const size_t tail = static_cast<size_t>(offFrame + 2 * kServerPeriod + SineBank::kReleaseSeconds * kServerRate);
    EXPECT_LT(RmsDb(x, tail, x.size()), -120);
  }
  deadline.Step("hub stop");
  hub.Stop();
  midi.RemoveInputSink(input, &app);
}

// Under a real-time server the render workers run one below the server's
// process thread, which renders the blocks: a worker woken on its processor
// never preempts it, and none ranks above the process thread of any other
// client of the server.
TEST(JackHub, RenderWorkersRunOneBelowTheServersProcessThread) {
  JackDeadline deadline(60);
  constexpr int kServerPriority = 40;  // its clients' process threads run a little below
  JackServerScope server(TARROW_JACK_SERVER "-rt-", true, kServerPriority);
  TARROW_REQUIRE_JACK_SERVER(server);
  int processThread = -1;
  if (jack_client_t* probe =
          jack_client_open(("rtprobe" + std::to_string(getpid())).c_str(), JackNoStartServer, nullptr)) {
    processThread = jack_client_real_time_priority(probe);
    jack_client_close(probe);
  }
  if (processThread < 2) GTEST_SKIP() << "the server was granted no real-time priority here";
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);

  deadline.Step("hub start");
  CorvelNexus hub;
  AudioStartSettings s = AsioSettings(kServerRate);
  s.extraThreads = 3;
  ASSERT_EQ(hub.Start(s), 0);
  ASSERT_EQ(hub.LoadFile(path), 0);
  CCorvelExecution* x = hub.Execution();
  ASSERT_NE(x, nullptr);
  const auto* workers = dynamic_cast<const CCorvelPCFillThread*>(x->Workers());
  if (!workers) GTEST_SKIP() << "one processor: no render workers";
  // Workers render the blocks the admission finds heavy: here each one with
  // voices enough, so that every worker wakes.
  ASSERT_TRUE(x->Pause());
  x->ForceHeavyLoad(true);
  x->Resume();
  for (uint32_t k = 0; k < 24; ++k) hub.SendMidi((0x90u | SineBank::kChannel) | (40 + k) << 8 | 100u << 16, 0);

  deadline.Step("workers");
  const auto scheduling = [&](int k) {
    sched_param p{};
    const int tid = workers->WorkerThreadId(k);
    const int policy = tid > 0 ? sched_getscheduler(tid) : -1;
    if (tid <= 0 || sched_getparam(tid, &p) != 0) return std::pair<int, int>{-1, -1};
    return std::pair<int, int>{policy, p.sched_priority};
  };
  const auto allRealtime = [&] {
    for (int k = 0; k < workers->Count(); ++k)
      if (scheduling(k).first != SCHED_FIFO) return false;
    return true;
  };
  EXPECT_TRUE(WaitFor(allRealtime, 20)) << "a worker never took real-time priority";
  for (int k = 0; k < workers->Count(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(scheduling(k).first, SCHED_FIFO);
    EXPECT_EQ(scheduling(k).second, processThread - 1) << "the process thread runs at " << processThread;
  }
  deadline.Step("hub stop");
  hub.Stop();
}

// Bridges from older ports put several messages into one JACK event, or send
// data bytes under running status: every complete message reaches the sinks.
TEST(JackMidi, EveryMessageOfAnEventReachesTheSinks) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  MidiSender sender({
      {2, {0x91, 60, 100, 62, 100}},  // two note-ons, the second under running status
      {4, {0x81, 60, 64, 62, 64}},    // two note-offs the same way
      {6, {0x91, 64, 100}},
      {6, {64, 0}},                   // running status across events: a note-off by velocity 0
  });
  ASSERT_TRUE(sender.Start());
  deadline.Step("MIDI system");
  CVostraneMidiSystem midi;
  ASSERT_EQ(midi.Init(), kMidiOk);
  MidiSystemScope midiScope(&midi);
  CVostraneMidiInputWin* input = midi.FindInput(VostraneMidiName(sender.PortName()));
  ASSERT_NE(input, nullptr);
  StampSink sink;
  ASSERT_EQ(midi.AddInputSink(input, &sink), kMidiOk);
  ASSERT_EQ(midi.OpenInput(input), kMidiOk);
  ASSERT_TRUE(WaitFor([&] { return !sender.Connections().empty(); }));
  deadline.Step("send");
  sender.Go();
  ASSERT_TRUE(sender.WaitSent());
  WaitFor([&] { return sink.count.load() >= 6; }, 5);
  midi.CloseInput(input);
  midi.RemoveInputSink(input, &sink);

  struct Message {
    uint8_t status, key, velocity;
  };
  std::vector<Message> seen;
  for (int i = 0; i < sink.count.load(); ++i) seen.push_back({sink.status[i], sink.key[i], sink.velocity[i]});
  const std::vector<Message> expected = {{0x91, 60, 100}, {0x91, 62, 100}, {0x81, 60, 64},
                                         {0x81, 62, 64},  {0x91, 64, 100}, {0x81, 64, 64}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].status, expected[i].status) << i;
    EXPECT_EQ(seen[i].key, expected[i].key) << i;
    EXPECT_EQ(seen[i].velocity, expected[i].velocity) << i;
  }
}

// The MIDI input is read by the audio driver's own client: one client of the
// program on the server, called "Tarrow" whichever of the two comes up first.
TEST(JackMidi, TheAudioClientReadsTheMidiInputWhicheverStartsFirst) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  for (bool midiFirst : {true, false}) {
    SCOPED_TRACE(midiFirst ? "MIDI first" : "audio first");
    MidiSender sender({});
    ASSERT_TRUE(sender.Start());
    CVostraneMidiSystem midi;
    ASSERT_EQ(midi.Init(), kMidiOk);
    MidiSystemScope midiScope(&midi);
    CVostraneMidiInputWin* input = midi.FindInput(VostraneMidiName(sender.PortName()));
    ASSERT_NE(input, nullptr);
    {
      OsJackDriver audio;
      if (!midiFirst) ASSERT_TRUE(audio.init(nullptr));
      ASSERT_EQ(midi.OpenInput(input), kMidiOk);
      if (midiFirst) ASSERT_TRUE(audio.init(nullptr));
      EXPECT_EQ(audio.ClientName(), kOsJackClientName);
      ASSERT_TRUE(WaitFor([&] { return !sender.Connections().empty(); }));
      const std::vector<std::string> fed = sender.Connections();
      ASSERT_EQ(fed.size(), 1u);
      EXPECT_EQ(fed[0].substr(0, fed[0].find(':')), audio.ClientName());
      OwnJackClient look("tarrow_look");
      // Every port of the program is on that client.
      const char** ours = jack_get_ports(look, "^Tarrow", nullptr, 0);
      ASSERT_NE(ours, nullptr);
      for (const char** p = ours; *p; ++p)
        EXPECT_EQ(std::string(*p).rfind(audio.ClientName() + ":", 0), 0u) << *p;
      jack_free(ours);
      midi.CloseInput(input);
    }
    OsJackSession::CloseIdle();
  }
}

// A driver left without buffers (nothing routed to any output) is restarted
// when a bank comes in, with buffers for the bank's routing, and the channels
// it had to quiesce for that hold the bank's multisetup.
TEST(JackHub, ARestartOfAnIdleDriverKeepsTheLoadedMultisetup) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  TestRegistry registry;
  TempDir dir;
  auto save = [](const std::filesystem::path& path, auto edit) {
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    SineBank::Fill(*manager.GetBank());
    edit(*manager.GetBank()->currentMultiSetup);
    return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
  };
  const auto unrouted = dir.path() / "Unrouted.tqb", routed = dir.path() / "Routed.tqb";
  ASSERT_EQ(save(unrouted,
                 [](CCorvelMultiSetup& m) {
                   for (CorvelMultiPart& p : m.parts) p.outputBus = -1;
                 }),
            0);
  ASSERT_EQ(save(routed,
                 [](CCorvelMultiSetup& m) {
                   m.parts[SineBank::kChannel].outputBus = 1;
                   m.parts[SineBank::kChannel].volume = 90;
                   m.parts[SineBank::kChannel].pan = -30;
                 }),
            0);

  deadline.Step("hub start");
  CorvelNexus hub;
  ASSERT_EQ(hub.Start(AsioSettings(kServerRate)), 0);
  ASSERT_EQ(hub.LoadFile(unrouted), 0);
  // A record input the driver does not have: the restart leaves it no buffer at all.
  hub.SetRecordInput(1000);
  ASSERT_EQ(hub.Asio()->OutputBufferCount(), 0);
  ASSERT_EQ(hub.Asio()->InputBufferCount(), 0);

  deadline.Step("load routed bank");
  ASSERT_EQ(hub.LoadFile(routed), 0);
  EXPECT_GT(hub.Asio()->OutputBufferCount(), 0);
  CorvelMultisetupState live;
  hub.Execution()->CaptureChannelState(&live);
  const CorvelMultisetupPart& part = live.parts[SineBank::kChannel];
  EXPECT_EQ(part.outputBus, 1);
  EXPECT_EQ(part.volume, 90);
  EXPECT_EQ(part.pan, -30);
  deadline.Step("hub stop");
  hub.Stop();
}

// Where the sequencer's device node is missing the ALSA library is not called,
// so it prints nothing at every start. Run beside the test's JACK server:
// without one, RtMidi's JACK clients leak the ring buffers they made.
TEST(JackMidi, NoSequencerDeviceMeansNoAlsaAttempt) {
  JackDeadline deadline(30);
  REQUIRE_JACK();
  testing::internal::CaptureStderr();
  auto backend = OsCreateRtMidiBackend("/nonexistent/tarrow/snd/seq");
  (void)backend->InputNames();
  (void)backend->OutputNames();
  auto in = backend->CreateInput("no such port");
  (void)in->Open(nullptr);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find("ALSA"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("seq"), std::string::npos) << printed;
}

// A system-exclusive message is handed to the port a buffer at a time; over
// JACK MIDI it must still leave as one whole event.
TEST(JackMidi, LongSysexLeavesAsOneEvent) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  jack_midi::MidiRecorder recorder("tarrow_sysex_");
  ASSERT_TRUE(recorder.Ok());
  ASSERT_TRUE(recorder.Activate());
  deadline.Step("open output");
  auto backend = OsCreateRtMidiBackend();
  std::string target;
  for (const std::string& name : backend->OutputNames())
    if (name.find(recorder.PortName()) != std::string::npos) target = name;
  if (target.empty()) {
    SKIP_OUTSIDE_CI("RtMidi lists no JACK output for the recorder");
  }
  auto out = backend->CreateOutput(target);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Open(), kOsMidiOk);
  // Events written before the server runs the new connection are lost: wait
  // for the connection and then for two whole cycles of the recorder.
  deadline.Step("connection");
  ASSERT_TRUE(recorder.WaitConnected());
  std::vector<uint8_t> sysex(700);
  sysex.front() = 0xF0;
  for (size_t i = 1; i + 1 < sysex.size(); ++i) sysex[i] = static_cast<uint8_t>(i & 0x7F);
  sysex.back() = 0xF7;
  deadline.Step("send");
  for (size_t at = 0; at < sysex.size(); at += 256)
    ASSERT_EQ(out->SendLong(sysex.data() + at, std::min<size_t>(256, sysex.size() - at)), kOsMidiOk);
  ASSERT_EQ(out->SendShort(0x403C90), kOsMidiOk);  // a note-on after it
  deadline.Step("wait for both events");
  WaitFor([&] { return recorder.Sizes().size() >= 2; });  // compared below
  out->Close();
  EXPECT_EQ(recorder.Sizes(), (std::vector<uint32_t>{700, 3}));
}

// A MIDI output on JACK is a port of the program's one client, not a client
// of RtMidi's: a flood of messages, quicker than the server's cycles take
// them, arrives whole and in order, with a long system-exclusive message
// among them, whether the audio driver's client was there first or not.
TEST(JackMidi, OutputsArePortsOfTheOneClientAndEveryMessageArrivesInOrder) {
  JackDeadline deadline(120);
  REQUIRE_JACK();
  for (bool audioFirst : {false, true}) {
    SCOPED_TRACE(audioFirst ? "audio first" : "MIDI first");
    jack_midi::MidiRecorder recorder("tarrow_out_rec_");
    ASSERT_TRUE(recorder.Ok());
    ASSERT_TRUE(recorder.Activate());
    {
      OsJackDriver audio;
      if (audioFirst) ASSERT_TRUE(audio.init(nullptr));
      deadline.Step("open output");
      auto backend = OsCreateRtMidiBackend("/nonexistent/tarrow/snd/seq");
      const std::vector<std::string> names = backend->OutputNames();
      ASSERT_NE(std::find(names.begin(), names.end(), recorder.PortName()), names.end());
      auto out = backend->CreateOutput(recorder.PortName());
      ASSERT_EQ(out->Open(), kOsMidiOk);
      deadline.Step("connection");
      ASSERT_TRUE(recorder.WaitConnected());

      std::vector<uint32_t> sent, sizes;
      std::vector<uint8_t> sysex(300);
      sysex.front() = 0xF0;
      for (size_t i = 1; i + 1 < sysex.size(); ++i) sysex[i] = static_cast<uint8_t>(i & 0x7F);
      sysex.back() = 0xF7;
      deadline.Step("send");
      for (int i = 0; i < 1500; ++i) {
        if (i == 700) {
          ASSERT_EQ(out->SendLong(sysex.data(), 100), kOsMidiOk);
          ASSERT_EQ(out->SendLong(sysex.data() + 100, sysex.size() - 100), kOsMidiOk);
          sent.push_back(0xF0 | (1u << 8) | (2u << 16));
          sizes.push_back(300);
          continue;
        }
        // Notes on and off over the keys, with a program change now and then.
        const bool program = i % 50 == 0;
        const uint32_t m = program ? (0xC3u | (static_cast<uint32_t>(i / 50 % 128) << 8))
                                   : ((i % 2 ? 0x80u : 0x90u) | (static_cast<uint32_t>(i % 128) << 8) | (100u << 16));
        ASSERT_EQ(out->SendShort(m), kOsMidiOk) << i;
        sent.push_back(m);
        sizes.push_back(program ? 2 : 3);
      }
      deadline.Step("wait for every message");
      WaitFor([&] { return recorder.Count() >= static_cast<int>(sent.size()); }, 60);
      EXPECT_EQ(recorder.Events(), sent);
      EXPECT_EQ(recorder.Sizes(), sizes);

      // The recorder hears the program's client, and the program has no other.
      OwnJackClient look("tarrow_look");
      const char** feeding = jack_port_get_all_connections(look, jack_port_by_name(look, recorder.PortName().c_str()));
      ASSERT_NE(feeding, nullptr);
      // An output to a named destination has a port of its own: the first
      // is the program's own output, for the user to connect.
      EXPECT_EQ(std::string(feeding[0]), std::string(kOsJackClientName) + ":midi_out_2");
      jack_free(feeding);
      const char** all = jack_get_ports(look, nullptr, nullptr, 0);
      ASSERT_NE(all, nullptr);
      for (const char** p = all; *p; ++p) {
        const std::string client = std::string(*p).substr(0, std::string(*p).find(':'));
        EXPECT_TRUE(client.rfind("Tarrow", 0) != 0 || client == kOsJackClientName) << *p;
        EXPECT_EQ(client.find("RtMidi"), std::string::npos) << *p;
      }
      jack_free(all);
      out->Close();
    }
    OsJackSession::CloseIdle();
  }
}

// A JACK client that plays a counter on two outputs: frame n of its stream
// carries n on the left and -n on the right, exact in a float.
class CounterClient {
 public:
  CounterClient() {
    if (!client_) return;
    for (int c = 0; c < 2; ++c)
      out_[c] = jack_port_register(client_, c ? "count_r" : "count_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &CounterClient::Process, this);
    jack_set_xrun_callback(client_, &CounterClient::Xrun, this);
  }
  // Cycles the server reported as late (a loaded machine, the sanitizer build).
  int Xruns() const { return xruns_.load(); }
  bool Ok() const { return client_ && out_[0] && out_[1]; }
  bool Activate() { return jack_activate(client_) == 0; }
  bool Connect(int output, const std::string& to) {
    return jack_connect(client_, jack_port_name(out_[output]), to.c_str()) == 0;
  }
  int64_t Frames() const { return next_.load(); }

 private:
  static int Process(jack_nframes_t n, void* p) {
    auto& self = *static_cast<CounterClient*>(p);
    const OsJackHandOver handOver(n, {self.out_[0], self.out_[1]});
    auto* l = static_cast<float*>(jack_port_get_buffer(self.out_[0], n));
    auto* r = static_cast<float*>(jack_port_get_buffer(self.out_[1], n));
    int64_t k = self.next_.load();
    for (jack_nframes_t i = 0; i < n; ++i, ++k) {
      l[i] = static_cast<float>(k % (1 << 24));
      r[i] = -l[i];
    }
    self.next_.store(k);
    return 0;
  }
  static int Xrun(void* p) {
    ++static_cast<CounterClient*>(p)->xruns_;
    return 0;
  }
  jack_port_t* out_[2] = {};
  std::atomic<int> xruns_{0};
  std::atomic<int64_t> next_{1};  // 0 stays the silence before the first cycle
  OwnJackClient client_{"tarrow_count_"};
};

// The record input of a JACK-driven hub through the acquisition manager: the
// file holds every frame the engine was handed, in order, with no gap or
// repeat, the unfinished last buffer included.
TEST(JackHub, ARecordingOfTheRecordInputHasEveryFrameInOrder) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  TestRegistry registry;
  TempDir dir;
  deadline.Step("hub start");
  CorvelNexus hub;
  ASSERT_EQ(hub.Start(AsioSettings(kServerRate)), 0);
  hub.SetRecordInput(0);
  ASSERT_GT(hub.Asio()->InputBufferCount(), 0);
  auto* jack = dynamic_cast<OsJackDriver*>(hub.Asio()->Driver());
  ASSERT_NE(jack, nullptr);
  deadline.Step("counter client");
  CounterClient counter;
  ASSERT_TRUE(counter.Ok());
  ASSERT_TRUE(counter.Activate());
  ASSERT_TRUE(counter.Connect(0, jack->PortName(true, 0)));
  ASSERT_TRUE(counter.Connect(1, jack->PortName(true, 1)));
  // Each connection enters the server's graph at a cycle of its own, and the
  // hub hands the engine its input a block late: the recording starts only
  // once both channels have been flowing for a while, so its first frames are
  // not those where the right one was still unconnected.
  const int64_t connectedAt = counter.Frames();
  ASSERT_TRUE(WaitFor([&] { return counter.Frames() > connectedAt + 16 * kServerPeriod; }));

  // A cycle the server drops (an xrun) skips a period of the counter before
  // it reaches the hub: such an attempt says nothing and is made again.
  bool measured = false;
  for (int attempt = 0; attempt < 4 && !measured; ++attempt) {
    SCOPED_TRACE(attempt);
    deadline.Step("record");
    AcquisitionManager m(&hub);
    const int xruns = counter.Xruns();
    ASSERT_TRUE(m.StartRecording());
    const int64_t from = counter.Frames();
    ASSERT_TRUE(WaitFor([&] { return counter.Frames() - from > 20000; }));
    deadline.Step("stop");
    ASSERT_TRUE(m.Stop());
    EXPECT_EQ(m.RecordingStatus(), 0);
    const int64_t frames = m.FramesRecorded();
    EXPECT_GT(frames, 20000);
    EXPECT_EQ(m.BytesWritten(), static_cast<uint64_t>(frames) * 8);
    if (counter.Xruns() != xruns) continue;

    std::vector<float> file;
    if (FILE* f = std::fopen(m.TemporaryPath().c_str(), "rb")) {
      float x[2];
      while (std::fread(x, sizeof x, 1, f) == 1) file.insert(file.end(), x, x + 2);
      std::fclose(f);
    }
    ASSERT_EQ(file.size(), static_cast<size_t>(2 * frames));
    // The counter starts somewhere in the recording's first block; from there
    // on every frame is the one after the last.
    size_t start = 0;
    while (start < file.size() / 2 && file[2 * start] == 0.0f) ++start;
    ASSERT_LT(start, static_cast<size_t>(frames));
    for (size_t n = start + 1; n < file.size() / 2; ++n) {
      ASSERT_EQ(file[2 * n], file[2 * (n - 1)] + 1.0f) << n;
      ASSERT_EQ(file[2 * n + 1], -file[2 * n]) << n;
    }
    m.FinishRecording(true);
    ASSERT_NE(m.SourceSample(), nullptr);
    EXPECT_EQ(m.SourceSample()->frameCount, frames);
    measured = true;
  }
  if (!measured) {
    hub.Stop();
    GTEST_SKIP() << "the server dropped cycles during every attempt";
  }
  deadline.Step("hub stop");
  hub.Stop();
}

namespace {
// The ports a port of the server is connected to, by full name.
std::vector<std::string> ConnectionsOf(jack_client_t* client, const std::string& port) {
  std::vector<std::string> names;
  jack_port_t* p = port.empty() ? nullptr : jack_port_by_name(client, port.c_str());
  if (const char** c = p ? jack_port_get_all_connections(client, p) : nullptr) {
    for (const char** n = c; *n; ++n) names.emplace_back(*n);
    jack_free(c);
  }
  return names;
}
}  // namespace

TEST(JackHub, TheFirstOutputPairPlaysToTheServersFirstPlaybackPortsOnce) {
  JackDeadline deadline(30);
  REQUIRE_JACK();
  OwnJackClient look("tarrow_look");
  ASSERT_TRUE(look);
  const char** playback = jack_get_ports(look, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
  ASSERT_NE(playback, nullptr);
  ASSERT_NE(playback[0], nullptr);
  ASSERT_NE(playback[1], nullptr);
  const std::string left = playback[0], right = playback[1];
  jack_free(playback);
  CorvelNexus hub;
  ASSERT_EQ(hub.Start(AsioSettings(kServerRate)), 0);
  auto* jack = dynamic_cast<OsJackDriver*>(hub.Asio()->Driver());
  ASSERT_NE(jack, nullptr);
  const std::string out1 = jack->PortName(false, 0), out2 = jack->PortName(false, 1);
  EXPECT_EQ(ConnectionsOf(look, out1), std::vector<std::string>{left});
  EXPECT_EQ(ConnectionsOf(look, out2), std::vector<std::string>{right});
  // What the user undoes stays undone.
  ASSERT_EQ(jack_disconnect(look, out1.c_str(), left.c_str()), 0);
  EXPECT_EQ(jack->ConnectToPlayback(0, 2), 0);
  // The server shows a change of the graph from its next cycle on, which a
  // slow machine (or the sanitizer build) may start late; once shown, it
  // stays through later cycles.
  EXPECT_TRUE(WaitFor([&] { return ConnectionsOf(look, out1).empty(); }));
  const jack_nframes_t shown = jack_frame_time(look);
  WaitFor([&] { return jack_frame_time(look) - shown > 4 * kServerPeriod; });
  EXPECT_TRUE(ConnectionsOf(look, out1).empty());
  // The other outputs are the user's to connect.
  const std::string out3 = jack->PortName(false, 2);
  if (!out3.empty()) EXPECT_TRUE(ConnectionsOf(look, out3).empty());
  hub.Stop();
}

TEST(JackLibraries, WithoutAServerTheyWriteToTheProgramsLogNotTheTerminal) {
  JackDeadline deadline(30);
  setenv("JACK_DEFAULT_SERVER", "tarrow-no-such-server", 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OsJackServerRunning());
  {
    std::unique_ptr<OsMidiBackend> rt = OsCreateRtMidiBackend("/dev/tarrow-no-sequencer");
    EXPECT_TRUE(rt->InputNames().empty());
    EXPECT_TRUE(rt->OutputNames().empty());
  }
  const std::string terminal = testing::internal::GetCapturedStderr();
  EXPECT_EQ(terminal.find("Cannot connect to server"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("jack server is not running"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("MidiInJack"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("MidiOutJack"), std::string::npos) << terminal;
  const std::vector<std::string> lines = OsLogLines();
  const auto said = [&](const char* text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(said("JACK: ")) << "libjack's own lines";
  EXPECT_TRUE(said("RtMidi: no JACK server"));
  // Probing again adds nothing: the same lines are recent.
  const size_t count = lines.size();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OsJackServerRunning());
  EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(OsLogLines().size(), count);
}

namespace {
// A JACK client that listens to the program's first output ports: the peak
// of each since the last Reset, and the cycles it has run.
class OutputPeaks {
 public:
  static constexpr int kPorts = 4;  // each named in Process's hand-over
  OutputPeaks() {
    if (!client_) return;
    for (int i = 0; i < kPorts; ++i)
      in_[i] = jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                  JackPortIsInput, 0);
    jack_set_process_callback(client_, &OutputPeaks::Process, this);
    active_ = jack_activate(client_) == 0;
  }
  bool Ok() const { return active_ && in_[kPorts - 1]; }
  // The program's output port i (0-based) into our input i.
  bool Connect(const std::string& from, int i) { return jack_connect(client_, from.c_str(), jack_port_name(in_[i])) == 0; }
  // Forgets the peaks, and waits two cycles so that none of what came before counts.
  void Reset() {
    reset_.store(true);
    const int from = cycles_.load();
    WaitFor([&] { return cycles_.load() >= from + 2 && !reset_.load(); });
  }
  float Peak(int i) const { return peak_[i].load(); }
  int Cycles() const { return cycles_.load(); }

 private:
  static int Process(jack_nframes_t n, void* p) {
    auto& self = *static_cast<OutputPeaks*>(p);
    const OsJackHandOver handOver(n, {self.in_[0], self.in_[1], self.in_[2], self.in_[3]});
    if (self.reset_.exchange(false))
      for (auto& v : self.peak_) v.store(0.0f);
    for (int i = 0; i < kPorts; ++i) {
      const auto* x = static_cast<const float*>(jack_port_get_buffer(self.in_[i], n));
      float peak = self.peak_[i].load();
      for (jack_nframes_t f = 0; f < n; ++f) peak = std::max(peak, std::fabs(x[f]));
      self.peak_[i].store(peak);
    }
    self.cycles_.fetch_add(1);
    return 0;
  }
  jack_port_t* in_[kPorts] = {};
  std::atomic<float> peak_[kPorts] = {};
  std::atomic<bool> reset_{false};
  std::atomic<int> cycles_{0};
  bool active_ = false;
  OwnJackClient client_{"tarrow_peaks_"};
};

// An audio driver's buffers and the tone its callback plays into every output.
struct ToneDriver {
  static constexpr float kLevel = 0.5f;
  static inline ToneDriver* playing = nullptr;
  std::vector<OsAsioBufferInfo> infos;
  OsJackDriver driver;
  int phase = 0;  // the process thread's own

  bool Start(int outputs) {
    if (!driver.init(nullptr)) return false;
    infos.assign(static_cast<size_t>(outputs), OsAsioBufferInfo{});
    for (int i = 0; i < outputs; ++i) infos[static_cast<size_t>(i)].channelNum = i;
    OsAsioCallbacks callbacks;
    callbacks.bufferSwitch = &ToneDriver::Switch;
    playing = this;
    int32_t frames = 0;
    driver.getBufferSize(nullptr, nullptr, &frames, nullptr);
    return driver.createBuffers(infos.data(), outputs, frames, &callbacks) == kAsioOk && driver.start() == kAsioOk;
  }
  void End() {
    driver.stop();
    driver.disposeBuffers();
    playing = nullptr;
  }
  static void Switch(int32_t, int32_t) {
    ToneDriver& self = *playing;
    int32_t frames = 0;
    self.driver.getBufferSize(nullptr, nullptr, &frames, nullptr);
    const int start = self.phase;
    for (auto& info : self.infos) {
      auto* out = static_cast<float*>(info.buffers[0]);
      for (int32_t f = 0; out && f < frames; ++f)
        out[f] = kLevel * static_cast<float>(std::sin(2 * M_PI * 440.0 * (start + f) / kServerRate));
    }
    self.phase = start + frames;
  }
};

// An input that counts the note-ons it is handed.
struct NoteCounter : OsMidiInHandler {
  void OnShortMessage(uint32_t packed, uint32_t) override {
    if ((packed & 0xF0) == 0x90) notes.fetch_add(1);
  }
  void OnLongMessage(const uint8_t*, size_t, uint32_t) override {}
  std::atomic<int> notes{0};
};
}  // namespace

// Output ports an earlier driver played into and the current one does not
// use play silence: the server would otherwise play their last buffer again
// in every cycle.
TEST(JackDriver, AfterARestartWithFewerOutputsTheUnusedPortsAreSilent) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  OutputPeaks peaks;
  ASSERT_TRUE(peaks.Ok());
  {
    ToneDriver first;
    deadline.Step("four outputs");
    ASSERT_TRUE(first.Start(4));
    for (int i = 0; i < OutputPeaks::kPorts; ++i) ASSERT_TRUE(peaks.Connect(first.driver.PortName(false, i), i)) << i;
    peaks.Reset();
    ASSERT_TRUE(WaitFor([&] { return peaks.Peak(3) > 0.4f; }));
    first.End();
  }
  ToneDriver second;
  deadline.Step("two outputs");
  ASSERT_TRUE(second.Start(2));
  peaks.Reset();
  const int from = peaks.Cycles();
  ASSERT_TRUE(WaitFor([&] { return peaks.Cycles() >= from + 20; }));
  EXPECT_GT(peaks.Peak(0), 0.4f);
  EXPECT_GT(peaks.Peak(1), 0.4f);
  EXPECT_EQ(peaks.Peak(2), 0.0f);
  EXPECT_EQ(peaks.Peak(3), 0.0f);
  second.End();
  OsJackSession::CloseIdle();
}

// A JACK MIDI input and output opened after the server went away and came
// back, before any audio driver opened again, have their ports on the new
// server: the client the lost server left behind is not handed out.
TEST(JackMidi, DevicesOpenedAfterTheServerCameBackAreOnTheNewServer) {
  JackDeadline deadline(90);
  JackServerScope server(TARROW_JACK_SERVER "-back-");
  TARROW_REQUIRE_JACK_SERVER(server);
  auto audio = std::make_unique<OsJackDriver>();
  ASSERT_TRUE(audio->init(nullptr));
  std::shared_ptr<OsJackSession> lost = OsJackSession::Find(kOsJackClientName);
  ASSERT_NE(lost, nullptr);
  deadline.Step("server away");
  server.Stop();
  ASSERT_TRUE(WaitFor([&] { return lost->Gone(); }));
  lost.reset();  // the driver alone holds the lost client now
  deadline.Step("server back");
  ASSERT_TRUE(server.Start());

  jack_midi::MidiRecorder recorder("tarrow_back_rec_");
  ASSERT_TRUE(recorder.Ok());
  ASSERT_TRUE(recorder.Activate());
  MidiSender sender({{2, {0x90, 60, 100}}});
  ASSERT_TRUE(sender.Start());
  auto backend = OsCreateRtMidiBackend("/nonexistent/tarrow/snd/seq");
  // The peers' ports reach the lists a moment after they are registered.
  const auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ASSERT_TRUE(WaitFor([&] { return listed(backend->InputNames(), sender.PortName()); }));
  ASSERT_TRUE(WaitFor([&] { return listed(backend->OutputNames(), recorder.PortName()); }));
  NoteCounter counter;
  auto in = backend->CreateInput(sender.PortName());
  auto out = backend->CreateOutput(recorder.PortName());
  deadline.Step("devices open");
  ASSERT_EQ(in->Open(&counter), kOsMidiOk);
  ASSERT_EQ(in->Start(), kOsMidiOk);
  ASSERT_EQ(out->Open(), kOsMidiOk);
  deadline.Step("connections");
  const auto feedsTheProgram = [&] {
    const std::vector<std::string> c = sender.Connections();
    return std::find(c.begin(), c.end(), std::string(kOsJackClientName) + ":midi_in") != c.end();
  };
  EXPECT_TRUE(WaitFor(feedsTheProgram));
  ASSERT_TRUE(recorder.WaitConnected());
  deadline.Step("messages");
  sender.Go();
  EXPECT_TRUE(sender.WaitSent());
  EXPECT_TRUE(WaitFor([&] { return counter.notes.load() == 1; }));
  ASSERT_EQ(out->SendShort(0x90 | (62u << 8) | (90u << 16)), kOsMidiOk);
  EXPECT_TRUE(WaitFor([&] { return recorder.Count() == 1; }));
  EXPECT_EQ(recorder.Events(), std::vector<uint32_t>{0x90 | (62u << 8) | (90u << 16)});
  in->Close();
  out->Close();
  audio.reset();
  lost.reset();
  OsJackSession::CloseIdle();
}

// The first output pair goes to the playback ports as a pair: where a
// patchbay has connected one of its ports already, neither is connected, and
// the patchbay's connection stays as it made it.
TEST(JackDriver, APairWithOnePortConnectedAlreadyIsLeftAlone) {
  JackDeadline deadline(30);
  REQUIRE_JACK();
  OwnJackClient look("tarrow_look");
  ASSERT_TRUE(look);
  OutputPeaks patchbay;
  ASSERT_TRUE(patchbay.Ok());
  ToneDriver driver;
  ASSERT_TRUE(driver.Start(2));
  const std::string out1 = driver.driver.PortName(false, 0), out2 = driver.driver.PortName(false, 1);
  ASSERT_TRUE(patchbay.Connect(out2, 1));
  const std::string taken = ConnectionsOf(look, out2).empty() ? std::string() : ConnectionsOf(look, out2)[0];
  EXPECT_NE(taken, "");
  EXPECT_EQ(driver.driver.ConnectToPlayback(0, 2), 0);
  EXPECT_TRUE(ConnectionsOf(look, out1).empty());
  EXPECT_EQ(ConnectionsOf(look, out2), std::vector<std::string>{taken});
  driver.End();
  OsJackSession::CloseIdle();
}

// The program's own MIDI output port is there from the client's start and is
// the first output the pickers list; what is sent through it reaches an
// instrument the user connected to it from outside.
TEST(JackMidi, TheOwnOutputPortIsThereFromTheStartAndPlaysWhatIsConnectedToIt) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  OsJackDriver audio;
  ASSERT_TRUE(audio.init(nullptr));
  const std::string own = std::string(kOsJackClientName) + ":midi_out";
  OwnJackClient look("tarrow_look");
  ASSERT_NE(jack_port_by_name(look, own.c_str()), nullptr);
  jack_midi::MidiRecorder instrument("tarrow_instrument_");
  ASSERT_TRUE(instrument.Ok());
  ASSERT_TRUE(instrument.Activate());
  auto backend = OsCreateRtMidiBackend("/nonexistent/tarrow/snd/seq");
  const std::vector<std::string> names = backend->OutputNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), own);
  EXPECT_NE(std::find(names.begin(), names.end(), instrument.PortName()), names.end());
  auto out = backend->CreateOutput(own);
  ASSERT_EQ(out->Open(), kOsMidiOk);
  ASSERT_EQ(jack_connect(look, own.c_str(), instrument.PortName().c_str()), 0);
  ASSERT_TRUE(instrument.WaitConnected());
  ASSERT_EQ(out->SendShort(0x90 | (64u << 8) | (80u << 16)), kOsMidiOk);
  EXPECT_TRUE(WaitFor([&] { return instrument.Count() == 1; }));
  EXPECT_EQ(instrument.Events(), std::vector<uint32_t>{0x90 | (64u << 8) | (80u << 16)});
  // Closing the device leaves the port and the user's connection as they are.
  out->Close();
  EXPECT_EQ(ConnectionsOf(look, own), std::vector<std::string>{instrument.PortName()});
  OsJackSession::CloseIdle();
}

// A client's requests of its server from two threads at once each get their
// own answer: the thread that connects named sources as they appear runs
// beside the thread that registers ports.
TEST(JackSession, PortsRegisterWhileAnotherThreadConnects) {
  JackDeadline deadline(60);
  REQUIRE_JACK();
  OwnJackClient peer("tarrow_requests_peer_");
  ASSERT_TRUE(peer);
  jack_port_t* in = jack_port_register(peer, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(jack_activate(peer), 0);
  const std::string name = "tarrow_requests_" + std::to_string(getpid());
  std::shared_ptr<OsJackSession> session = OsJackSession::Get(name);
  ASSERT_NE(session, nullptr);
  const std::string ours = session->MidiOutputName(0), theirs = jack_port_name(in);
  ASSERT_FALSE(ours.empty());
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0}, requests{0};
  std::thread connecting([&] {
    while (!stop.load()) {
      if (session->Connect(ours.c_str(), theirs.c_str()) != 0) refused.fetch_add(1);
      if (session->Disconnect(ours.c_str(), theirs.c_str()) != 0) refused.fetch_add(1);
      requests.fetch_add(2);
    }
  });
  ASSERT_TRUE(WaitFor([&] { return requests.load() > 0; }));
  int registered = 0;
  for (int c = 0; c < OsJackSession::kOutputPorts; ++c) registered += session->AudioPort(false, c) != nullptr;
  stop.store(true);
  connecting.join();
  EXPECT_EQ(registered, OsJackSession::kOutputPorts);
  EXPECT_EQ(refused.load(), 0) << "of " << requests.load();
  session.reset();
  OsJackSession::CloseIdle();
}

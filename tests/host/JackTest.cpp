#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/CorvelASIO.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/hub/CorvelNexus.h"
#include "host/midi/VostraneMidiSystem.h"
#include "os/OsJackDriver.h"
#include "os/OsMidiPorts.h"
#include "support/StepDeadline.h"
#include "support/TestDirs.h"
#include "support/TestRegistry.h"
#include "tests/host/HubBank.h"

namespace {
constexpr int kServerRate = 48000;
constexpr int kServerPeriod = 256;

// Points this process at the fixture's server; false when none answers.
bool TestServerRuns() {
  setenv("JACK_DEFAULT_SERVER", TARROW_JACK_SERVER, 1);
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("tarrow_probe", JackNoStartServer, &status);
  if (!probe) return false;
  jack_client_close(probe);
  return true;
}

#define REQUIRE_JACK()                                                                        \
  if (!TestServerRuns()) GTEST_SKIP() << "no JACK server " TARROW_JACK_SERVER                 \
                                         " (run through ctest, whose fixture starts jackd)"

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

// A JACK client that plays a note over JACK MIDI and records two audio inputs.
class TestClient {
 public:
  static constexpr int kCycles = 120;
  static constexpr int kNoteOnCycle = 30;
  static constexpr int kNoteOffCycle = 80;
  static constexpr jack_midi_data_t kNoteOn = 0x90 | SineBank::kChannel;

  TestClient() : name_("tarrow_test_" + std::to_string(getpid())) {
    client_ = jack_client_open(name_.c_str(), JackNoStartServer, nullptr);
    if (!client_) return;
    midi_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (int c = 0; c < 2; ++c)
      in_[c] = jack_port_register(client_, c ? "in_r" : "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (auto& r : recorded) r.assign(static_cast<size_t>(kCycles) * kServerPeriod, 0.0f);
    jack_set_process_callback(client_, &TestClient::Process, this);
  }
  ~TestClient() {
    if (client_) jack_client_close(client_);
  }
  bool Ok() const { return client_ && midi_ && in_[0] && in_[1]; }
  std::string MidiName() const { return jack_port_name(midi_); }
  bool Activate() { return jack_activate(client_) == 0; }
  bool Connect(const std::string& from, int input) { return jack_connect(client_, from.c_str(), jack_port_name(in_[input])) == 0; }
  void Go() { go_.store(true); }
  bool WaitDone(int ms) {
    for (int i = 0; i < ms / 10 && cycle_.load() < kCycles; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return cycle_.load() >= kCycles;
  }
  std::vector<float> recorded[2];

 private:
  static int Process(jack_nframes_t n, void* p) {
    auto& self = *static_cast<TestClient*>(p);
    void* mb = jack_port_get_buffer(self.midi_, n);
    jack_midi_clear_buffer(mb);
    if (!self.go_.load() || n != kServerPeriod) return 0;
    const int c = self.cycle_.load();
    if (c >= kCycles) return 0;
    if (c == kNoteOnCycle) {
      const jack_midi_data_t on[3] = {kNoteOn, 60, 127};
      jack_midi_event_write(mb, 0, on, 3);
    }
    if (c == kNoteOffCycle) {
      const jack_midi_data_t off[3] = {kNoteOn, 60, 0};  // velocity 0: a note-off
      jack_midi_event_write(mb, 0, off, 3);
    }
    for (int s = 0; s < 2; ++s) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(self.in_[s], n));
      std::copy(in, in + n, self.recorded[s].begin() + static_cast<long>(c) * kServerPeriod);
    }
    self.cycle_.store(c + 1);
    return 0;
  }

  std::string name_;
  jack_client_t* client_ = nullptr;
  jack_port_t* midi_ = nullptr;
  jack_port_t* in_[2] = {};
  std::atomic<bool> go_{false};
  std::atomic<int> cycle_{0};
};

// The application's own sink on the same input: what it saw, and when.
class StampSink : public VVostraneMidiMessageSink {
 public:
  void OnShortMessage(const uint8_t* b, uint32_t t) override {
    const int i = count.load();
    if (i < 8) {
      status[i] = b[0];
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
  uint8_t status[8] = {}, velocity[8] = {};
  uint32_t stamp[8] = {}, arrival[8] = {};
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

TEST(JackHub, ARequestedRateTheServerDoesNotRunGivesResultOne) {
  JackDeadline deadline(30);
  REQUIRE_JACK();
  struct Case {
    int requested, result;
  } cases[] = {{kServerRate, 0}, {44100, 1}};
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
  ASSERT_TRUE(test.WaitDone(10000));

  // The application's sink saw the same messages, stamped on the MIDI clock.
  ASSERT_EQ(app.count.load(), 2);
  EXPECT_EQ(app.status[0], TestClient::kNoteOn);
  EXPECT_EQ(app.status[1], 0x80 | SineBank::kChannel);
  EXPECT_EQ(app.velocity[1], 0x40);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(static_cast<double>(app.stamp[i]), app.arrival[i], 20.0) << i;
  EXPECT_NEAR(static_cast<double>(app.stamp[1] - app.stamp[0]),
              (TestClient::kNoteOffCycle - TestClient::kNoteOnCycle) * kServerPeriod * 1000.0 / kServerRate, 15.0);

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

namespace {
// A JACK client that records the sizes of the MIDI events reaching its input.
class MidiSizeRecorder {
 public:
  MidiSizeRecorder() : name_("tarrow_sysex_" + std::to_string(getpid())) {
    client_ = jack_client_open(name_.c_str(), JackNoStartServer, nullptr);
    if (!client_) return;
    in_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &MidiSizeRecorder::Process, this);
  }
  ~MidiSizeRecorder() {
    if (client_) jack_client_close(client_);
  }
  bool Ok() const { return client_ && in_; }
  bool Activate() { return jack_activate(client_) == 0; }
  std::string PortName() const { return jack_port_name(in_); }
  // Event sizes seen so far (a fixed array: the process callback must not allocate).
  std::vector<uint32_t> Sizes() const {
    const int n = std::min(count_.load(), kMax);
    return std::vector<uint32_t>(sizes_, sizes_ + n);
  }

 private:
  static constexpr int kMax = 64;
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<MidiSizeRecorder*>(arg);
    void* buffer = jack_port_get_buffer(self->in_, frames);
    const uint32_t events = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < events; ++i) {
      jack_midi_event_t e;
      if (jack_midi_event_get(&e, buffer, i) != 0) continue;
      const int at = self->count_.load();
      if (at < kMax) self->sizes_[at] = static_cast<uint32_t>(e.size);
      self->count_.store(at + 1);
    }
    return 0;
  }
  std::string name_;
  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  uint32_t sizes_[kMax] = {};
  std::atomic<int> count_{0};
};
}  // namespace

// A system-exclusive message is handed to the port a buffer at a time; over
// JACK MIDI it must still leave as one whole event.
TEST(JackMidi, LongSysexLeavesAsOneEvent) {
  REQUIRE_JACK();
  JackDeadline deadline(30);
  MidiSizeRecorder recorder;
  ASSERT_TRUE(recorder.Ok());
  ASSERT_TRUE(recorder.Activate());
  deadline.Step("open output");
  auto backend = OsCreateRtMidiBackend();
  std::string target;
  for (const std::string& name : backend->OutputNames())
    if (name.find(recorder.PortName()) != std::string::npos) target = name;
  if (target.empty()) GTEST_SKIP() << "RtMidi lists no JACK output for the recorder";
  auto out = backend->CreateOutput(target);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Open(), kOsMidiOk);
  std::vector<uint8_t> sysex(700);
  sysex.front() = 0xF0;
  for (size_t i = 1; i + 1 < sysex.size(); ++i) sysex[i] = static_cast<uint8_t>(i & 0x7F);
  sysex.back() = 0xF7;
  deadline.Step("send");
  for (size_t at = 0; at < sysex.size(); at += 256)
    ASSERT_EQ(out->SendLong(sysex.data() + at, std::min<size_t>(256, sysex.size() - at)), kOsMidiOk);
  ASSERT_EQ(out->SendShort(0x403C90), kOsMidiOk);  // a note-on after it
  deadline.Step("wait");
  for (int i = 0; i < 200 && recorder.Sizes().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  out->Close();
  EXPECT_EQ(recorder.Sizes(), (std::vector<uint32_t>{700, 3}));
}

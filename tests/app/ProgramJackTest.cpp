#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "app/CMainFrame.h"
#include "app/CorvelDoc.h"
#include "app/CorvelExplorerApp.h"
#include "engine/core/CorvelEngine.h"
#include "host/audio/CorvelASIO.h"
#include "host/midi/VostraneMidiSystem.h"
#include "os/OsJackDriver.h"
#include "os/OsJackHandOver.h"
#include "os/OsLog.h"
#include "platform/CorvelPCPlatform.h"
#include "support/JackServerScope.h"
#include "support/StepDeadline.h"
#include "tests/app/AppRig.h"
#include "tests/host/HubBank.h"


namespace {
constexpr int kRate = 48000;
constexpr int kPeriod = 256;

// A dummy JACK server of this test's own, which the test stops and starts.
class OwnJackServer : public JackServerScope {
 public:
  OwnJackServer() : JackServerScope(TARROW_JACK_SERVER "-", false) {}
};

using Deadline = StepDeadline;

// Plays one note over JACK MIDI and records what comes back on two inputs.
class Player {
 public:
  static constexpr int kCycles = 120, kOnCycle = 30, kOffCycle = 80;
  explicit Player(const char* name = "tarrow_player") {
    client_ = jack_client_open(name, JackNoStartServer, nullptr);
    if (!client_) return;
    midi_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (int c = 0; c < 2; ++c)
      in_[c] = jack_port_register(client_, c ? "in_r" : "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (auto& r : recorded) r.assign(static_cast<size_t>(kCycles) * kPeriod, 0.0f);
    jack_set_process_callback(client_, &Player::Process, this);
    jack_activate(client_);
  }
  ~Player() {
    if (client_) jack_client_close(client_);
  }
  bool Ok() const { return client_ && midi_ && in_[0] && in_[1]; }
  std::string MidiName() const { return jack_port_name(midi_); }
  bool Connect(const std::string& from, int input) {
    return !from.empty() && jack_connect(client_, from.c_str(), jack_port_name(in_[input])) == 0;
  }
  void Go() { go_.store(true); }
  bool Done() const { return cycle_.load() >= kCycles; }
  std::vector<float> recorded[2];

 private:
  static int Process(jack_nframes_t n, void* p) {
    auto& self = *static_cast<Player*>(p);
    const OsJackHandOver handOver(n, {self.midi_, self.in_[0], self.in_[1]});
    void* mb = jack_port_get_buffer(self.midi_, n);
    jack_midi_clear_buffer(mb);
    const int c = self.cycle_.load();
    if (!self.go_.load() || n != kPeriod || c >= kCycles) return 0;
    const jack_midi_data_t status = 0x90 | SineBank::kChannel;
    if (c == kOnCycle) {
      const jack_midi_data_t on[3] = {status, 60, 127};
      jack_midi_event_write(mb, 0, on, 3);
    }
    if (c == kOffCycle) {
      const jack_midi_data_t off[3] = {status, 60, 0};
      jack_midi_event_write(mb, 0, off, 3);
    }
    for (int s = 0; s < 2; ++s) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(self.in_[s], n));
      std::copy(in, in + n, self.recorded[s].begin() + static_cast<long>(c) * kPeriod);
    }
    self.cycle_.store(c + 1);
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* midi_ = nullptr;
  jack_port_t* in_[2] = {};
  std::atomic<bool> go_{false};
  std::atomic<int> cycle_{0};
};

// Connects the player to the program's first output pair, plays, and
// measures the held note on both sides.
void PlayAndMeasure(CCorvelExplorerApp& app, Player& player, Deadline& deadline) {
  CorvelNexus* hub = app.Document()->Hub();
  // Every start is followed by a check of the driver, which opens it anew;
  // the note is played once it is done.
  deadline.Step("driver check");
  ASSERT_TRUE(PumpUntil([&] { return !app.Document()->DriverMessagesPending(); }, 5000));
  PumpUntil([] { return false; }, 3 * CCorvelDoc::kDriverPollMs);
  ASSERT_NE(hub->Asio(), nullptr);
  auto* jack = dynamic_cast<OsJackDriver*>(hub->Asio()->Driver());
  ASSERT_NE(jack, nullptr);
  deadline.Step("connect");
  ASSERT_TRUE(player.Connect(jack->PortName(false, 0), 0));
  ASSERT_TRUE(player.Connect(jack->PortName(false, 1), 1));
  deadline.Step("play");
  player.Go();
  ASSERT_TRUE(PumpUntil([&] { return player.Done(); }, 15000));
  const int onFrame = Player::kOnCycle * kPeriod, offFrame = Player::kOffCycle * kPeriod;
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const std::vector<float>& x = player.recorded[side];
    int onset = -1;
    for (int i = 0; i < static_cast<int>(x.size()) && onset < 0; ++i)
      if (std::fabs(x[static_cast<size_t>(i)]) > 1e-3f) onset = i;
    ASSERT_GE(onset, onFrame);
    EXPECT_LE(onset - onFrame, 3 * kPeriod);
    const size_t from = static_cast<size_t>(onset + 8 * kPeriod), to = static_cast<size_t>(offFrame);
    EXPECT_NEAR(RmsDb(x, from, to), SineBank::ExpectedDb(7), 1.0);
    EXPECT_NEAR(MeasuredHz(x, from, to, kRate), SineBank::kFrequency, 0.5);
    const size_t tail = static_cast<size_t>(offFrame + 3 * kPeriod + SineBank::kReleaseSeconds * kRate);
    EXPECT_LT(RmsDb(x, tail, x.size()), -120);
  }
}
}  // namespace

// The program started against a dummy server plays a note sent to its MIDI
// input at its output ports, and does so again after the server was stopped
// and started while it ran.
TEST(ProgramJack, PlaysANoteAndPlaysAgainAfterTheServerCameBack) {
  if (!OsAsioDrivers().empty() && system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no jackd";
  Deadline deadline(90);
  TestQtApplication();
  TestRegistry reg;
  ScriptedMessageBox box;
  setenv("XDG_DOCUMENTS_DIR", (reg.dir().path() / "Documents").c_str(), 1);
  OwnJackServer server;
  deadline.Step("server start");
  ASSERT_TRUE(server.Start());
  const auto bank = reg.dir().path() / "Sine.tqb";
  // The bank is written before any start makes the platform object; an
  // earlier test's exit may have deleted it.
  CCorvelPCPlatform::EnsureCreated();
  ASSERT_EQ(SineBank::Save(bank), 0);

  auto player = std::make_unique<Player>();
  ASSERT_TRUE(player->Ok());
  const std::string source = player->MidiName();
  WriteSettingString(u"MIDI Input 0", std::u16string(source.begin(), source.end()));
  WriteSettingDword(u"Sample Rate", kRate);

  deadline.Step("program start");
  CCorvelExplorerApp app;
  ASSERT_TRUE(app.InitInstance({QString::fromStdString(bank.string())}));
  EXPECT_TRUE(box.shown.empty()) << "a message at start-up";
  CorvelNexus* hub = app.Document()->Hub();
  EXPECT_EQ(hub->fileName, bank.u16string());
  ASSERT_NE(hub->Sink(0)->input, nullptr);
  EXPECT_EQ(*gVostraneMidiSystem->InputName(hub->Sink(0)->input), std::u16string(source.begin(), source.end()));
  // The driver is checked once more after the start; nothing changes here.
  const CCorvelEngine* engine = hub->Engine();
  PumpUntil([] { return false; }, 3 * CCorvelDoc::kDriverPollMs);
  EXPECT_EQ(hub->Engine(), engine);
  {
    SCOPED_TRACE("first start");
    PlayAndMeasure(app, *player, deadline);
  }

  deadline.Step("server stop");
  server.Stop();
  ASSERT_TRUE(PumpUntil([&] { return app.Document()->WaitingForServer(); }, 10000));
  EXPECT_EQ(hub->Engine(), nullptr);
  // A second start hands a bank over while the server is away: it opens, and
  // plays once the server is back.
  deadline.Step("hand-off while waiting");
  const auto other = reg.dir().path() / "Other.tqb";
  ASSERT_EQ(SineBank::Save(other), 0);
  ASSERT_NE(app.MainFrame(), nullptr);
  app.MainFrame()->OnOpenFiles({QStringLiteral("Tarrow"), QString::fromStdString(other.string())});
  EXPECT_TRUE(box.shown.empty()) << "a message for a bank opened while waiting for the server";
  EXPECT_EQ(hub->fileName, other.u16string());
  EXPECT_TRUE(app.Document()->WaitingForServer());
  // And it saves: the bank is in memory whether or not an engine plays it.
  std::filesystem::path saved = reg.dir().path() / "Saved";
  ASSERT_TRUE(hub->SaveBank(&saved, kCorvelWriteOwnSave));
  EXPECT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
  EXPECT_EQ(hub->fileName, saved.u16string());
  deadline.Step("old player gone");
  player.reset();
  deadline.Step("server start again");
  ASSERT_TRUE(server.Start());
  player = std::make_unique<Player>();
  ASSERT_TRUE(player->Ok());
  deadline.Step("program back");
  ASSERT_TRUE(PumpUntil(
      [&] {
        return !app.Document()->WaitingForServer() && hub->Asio() && hub->Asio()->Running() && hub->Sink(0)->input &&
               gVostraneMidiSystem->InputIsOpen(hub->Sink(0)->input);
      },
      15000));
  EXPECT_EQ(hub->fileName, saved.u16string());  // the bank handed over and saved stayed
  EXPECT_TRUE(box.shown.empty()) << "a message while waiting for the server";
  {
    SCOPED_TRACE("after the server came back");
    PlayAndMeasure(app, *player, deadline);
  }
  deadline.Step("exit");
  player.reset();
  app.ExitInstance();
  EXPECT_EQ(ReadSettingString(u"Audio Type"), u"ASIO");
  EXPECT_EQ(ReadSettingString(u"MIDI Input 0"), std::u16string(source.begin(), source.end()));
  unsetenv("XDG_DOCUMENTS_DIR");
}

// Without a server the program starts without audio, says so once, and the
// audio type stays what the user chose.
TEST(ProgramJack, WithoutAServerTheProgramRunsSilentAndKeepsTheAudioType) {
  TestQtApplication();
  TestRegistry reg;
  ScriptedMessageBox box;
  setenv("XDG_DOCUMENTS_DIR", (reg.dir().path() / "Documents").c_str(), 1);
  OwnJackServer server;  // named, never started
  {
    CCorvelExplorerApp app;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_TRUE(box.Showed(u"The audio system could not be initialized."));
    EXPECT_NE(app.Document()->Hub()->Engine(), nullptr);
    app.ExitInstance();
  }
  EXPECT_EQ(ReadSettingString(u"Audio Type"), u"ASIO");
  unsetenv("XDG_DOCUMENTS_DIR");
}

namespace {
// The settings and documents folder of a test of its own, with a server of
// its own that is not started yet.
struct OwnServerRig {
  OwnServerRig() { setenv("XDG_DOCUMENTS_DIR", (reg.dir().path() / "Documents").c_str(), 1); }
  ~OwnServerRig() { unsetenv("XDG_DOCUMENTS_DIR"); }
  TestRegistry reg;
  ScriptedMessageBox box;
  OwnJackServer server;
};

// Starts the program on the running server and lets the driver check after
// the start run: the program plays at the server's rate, and nothing is
// asked or told.
void StartAtTheServersRate(const ScriptedMessageBox& box, Deadline& deadline, int serverRate) {
  CCorvelExplorerApp app;
  ASSERT_TRUE(app.InitInstance({}));
  EXPECT_TRUE(box.shown.empty()) << (box.shown.empty() ? std::string() : QString::fromStdU16String(box.shown[0].text).toStdString());
  deadline.Step("driver check");
  ASSERT_TRUE(PumpUntil([&] { return !app.Document()->DriverMessagesPending(); }, 5000));
  PumpUntil([] { return false; }, 3 * CCorvelDoc::kDriverPollMs);
  EXPECT_TRUE(box.shown.empty());
  EXPECT_EQ(app.Document()->Hub()->Execution()->SampleRate(), serverRate);
  EXPECT_TRUE(app.Document()->Hub()->Asio()->Running());
  app.ExitInstance();
}
}  // namespace

// A rate the server does not run (a first start's 44.1 kHz on a 48 kHz
// server): the server's rate is the rate, so nothing is asked or told before
// the main window shows, the driver check after the start finds nothing more
// to change, and the rate in effect is what is saved.
TEST(ProgramJack, ARateTheServerDoesNotRunGivesWayToTheServersSilentlyAndItIsSaved) {
  if (system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no jackd";
  Deadline deadline(60);
  TestQtApplication();
  OwnServerRig rig;
  ASSERT_TRUE(rig.server.Start());
  WriteSettingDword(u"Sample Rate", 44100);
  StartAtTheServersRate(rig.box, deadline, kRate);
  uint32_t rate = 0;
  ASSERT_TRUE(ReadSettingDword(u"Sample Rate", &rate));
  EXPECT_EQ(rate, static_cast<uint32_t>(kRate));
}

// A server running at a rate Preferences does not list (88.2 kHz): the
// program plays at it and saves it, and the next start reads the saved
// rate back as it is, with nothing said or logged of it.
TEST(ProgramJack, AServersRateThatPreferencesDoesNotListIsSavedAndReadBackAsItIs) {
  if (system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no jackd";
  Deadline deadline(90);
  TestQtApplication();
  OwnServerRig rig;
  rig.server.SetSampleRate(88200);
  ASSERT_TRUE(rig.server.Start());
  for (const char* start : {"first start", "second start"}) {
    SCOPED_TRACE(start);
    deadline.Step(start);
    StartAtTheServersRate(rig.box, deadline, 88200);
    for (const std::string& line : OsLogLines())
      EXPECT_EQ(line.find("the stored sample rate 88200"), std::string::npos) << line;
    uint32_t rate = 0;
    ASSERT_TRUE(ReadSettingDword(u"Sample Rate", &rate));
    EXPECT_EQ(rate, 88200u);
  }
}

namespace {
class HintRecorder : public CorvelDocView {
 public:
  void OnUpdate(int hint, const CCorvelHint*) override { hints.push_back(hint); }
  std::vector<int> hints;
};
}  // namespace

// The server's buffer size changes while the program plays: the driver asks
// for a reset, and the document restarts the engine at the new size.
TEST(ProgramJack, ANewServerBufferSizeRestartsTheEngineToFitIt) {
  if (system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no jackd";
  Deadline deadline(60);
  TestQtApplication();
  TestRegistry reg;
  ScriptedMessageBox box;
  setenv("XDG_DOCUMENTS_DIR", (reg.dir().path() / "Documents").c_str(), 1);
  OwnJackServer server;
  ASSERT_TRUE(server.Start());
  WriteSettingDword(u"Sample Rate", kRate);
  {
    CCorvelExplorerApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CorvelNexus* hub = app.Document()->Hub();
    ASSERT_TRUE(PumpUntil([&] { return !app.Document()->DriverMessagesPending(); }, 5000));
    PumpUntil([] { return false; }, 3 * CCorvelDoc::kDriverPollMs);
    ASSERT_EQ(hub->Execution()->BlockSize(), kPeriod);
    HintRecorder hints;
    app.Document()->AddView(&hints);
    deadline.Step("new buffer size");
    jack_client_t* c = jack_client_open("tarrow_resizer", JackNoStartServer, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(jack_set_buffer_size(c, 128), 0);
    jack_client_close(c);
    deadline.Step("restart");
    ASSERT_TRUE(PumpUntil([&] { return hub->Execution() && hub->Execution()->BlockSize() == 128 && hub->Asio()->Running(); },
                          10000));
    EXPECT_NE(std::find(hints.hints.begin(), hints.hints.end(), kHintEngineStopping), hints.hints.end());
    EXPECT_NE(std::find(hints.hints.begin(), hints.hints.end(), kHintEngineRestarted), hints.hints.end());
    EXPECT_TRUE(box.shown.empty());
    app.Document()->RemoveView(&hints);
    app.ExitInstance();
  }
  uint32_t block = 0;
  ASSERT_TRUE(ReadSettingDword(u"Buffer Size", &block));
  EXPECT_EQ(block, 128u);
  unsetenv("XDG_DOCUMENTS_DIR");
}

namespace {
// Watches the program's ports as a patchbay does: connects an output of the
// program to its own input the moment the output appears, and counts the
// ports of the program that go away.
class Patchbay {
 public:
  explicit Patchbay(std::string port) : port_(std::move(port)) {
    client_ = jack_client_open("tarrow_patchbay", JackNoStartServer, nullptr);
    if (!client_) return;
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_port_registration_callback(client_, &Patchbay::Registered, this);
    jack_activate(client_);
    connector_ = std::thread([this] { Connect(); });
  }
  ~Patchbay() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    if (connector_.joinable()) connector_.join();
    if (client_) jack_client_close(client_);
  }
  bool Ok() const { return client_ && in_; }
  // Whether the watched port feeds this client now.
  bool Connected() const { return jack_port_connected_to(in_, port_.c_str()) != 0; }
  int Connections() const { return made_.load(); }
  int ProgramPortsGone() const { return gone_.load(); }

 private:
  static void Registered(jack_port_id_t id, int registered, void* p) {
    auto& self = *static_cast<Patchbay*>(p);
    jack_port_t* port = jack_port_by_id(self.client_, id);
    const char* name = port ? jack_port_name(port) : nullptr;
    if (!name || std::string(name).rfind("Tarrow:", 0) != 0) return;
    if (!registered) {
      self.gone_.fetch_add(1);
      return;
    }
    if (name != self.port_) return;
    {
      std::lock_guard<std::mutex> hold(self.lock_);
      self.appeared_ = true;
    }
    self.wake_.notify_all();
  }
  // JACK's callbacks may not connect: a thread of its own does, at once.
  void Connect() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!quit_) {
      wake_.wait(hold, [this] { return quit_ || appeared_; });
      if (quit_) break;
      appeared_ = false;
      hold.unlock();
      if (jack_connect(client_, port_.c_str(), jack_port_name(in_)) == 0) made_.fetch_add(1);
      hold.lock();
    }
  }

  std::string port_;
  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  std::mutex lock_;
  std::condition_variable wake_;
  bool appeared_ = false, quit_ = false;
  std::atomic<int> made_{0}, gone_{0};
  std::thread connector_;
};

// The settings, message box and server of a program start on a JACK server
// of the test's own with the sine bank to open.
struct ProgramOnJack {
  ProgramOnJack() {
    TestQtApplication();
    setenv("XDG_DOCUMENTS_DIR", (reg.dir().path() / "Documents").c_str(), 1);
  }
  ~ProgramOnJack() { unsetenv("XDG_DOCUMENTS_DIR"); }
  // Starts the server and writes the bank; false when either fails.
  bool Begin() {
    if (!server.Start()) return false;
    WriteSettingDword(u"Sample Rate", kRate);
    CCorvelPCPlatform::EnsureCreated();
    return SineBank::Save(bank) == 0;
  }
  QStringList Arguments() const { return {QString::fromStdString(bank.string())}; }
  TestRegistry reg;
  ScriptedMessageBox box;
  OwnJackServer server;
  std::filesystem::path bank = reg.dir().path() / "Sine.tqb";
};

// Whether this source port feeds the program's MIDI input now.
bool FeedsTheProgram(const std::string& source) {
  jack_client_t* look = jack_client_open("tarrow_look", JackNoStartServer, nullptr);
  if (!look) return false;
  bool feeds = false;
  jack_port_t* port = jack_port_by_name(look, source.c_str());
  if (const char** c = port ? jack_port_get_all_connections(look, port) : nullptr) {
    for (const char** n = c; *n; ++n) feeds = feeds || std::string(*n) == "Tarrow:midi_in";
    jack_free(c);
  }
  jack_client_close(look);
  return feeds;
}

// Whether a port of this full name is on the server now.
bool PortThere(const std::string& name) {
  jack_client_t* look = jack_client_open("tarrow_look", JackNoStartServer, nullptr);
  if (!look) return false;
  const bool there = jack_port_by_name(look, name.c_str()) != nullptr;
  jack_client_close(look);
  return there;
}
}  // namespace

// A patchbay connects the program's first output the moment it appears; the
// connection is still there 5 s later, at start and after the server came
// back: the ports are made once and stay.
TEST(ProgramJack, AConnectionMadeTheMomentAnOutputAppearsStays) {
  if (system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no jackd";
  Deadline deadline(120);
  ProgramOnJack rig;
  OwnJackServer& server = rig.server;
  deadline.Step("server start");
  ASSERT_TRUE(rig.Begin());
  auto patchbay = std::make_unique<Patchbay>("Tarrow:out_1");
  ASSERT_TRUE(patchbay->Ok());
  deadline.Step("program start");
  CCorvelExplorerApp app;
  ASSERT_TRUE(app.InitInstance(rig.Arguments()));
  for (const char* when : {"at start", "after the server came back"}) {
    SCOPED_TRACE(when);
    deadline.Step(when);
    ASSERT_TRUE(PumpUntil([&] { return patchbay->Connected(); }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return !app.Document()->DriverMessagesPending(); }, 5000));
    // Five seconds of the program running on, its driver check included.
    PumpUntil([] { return false; }, 5000);
    EXPECT_TRUE(patchbay->Connected());
    EXPECT_EQ(patchbay->Connections(), 1);
    EXPECT_EQ(patchbay->ProgramPortsGone(), 0);
    if (std::string(when) != "at start") break;
    deadline.Step("server stop");
    server.Stop();
    patchbay.reset();
    ASSERT_TRUE(PumpUntil([&] { return app.Document()->WaitingForServer(); }, 10000));
    deadline.Step("server start again");
    ASSERT_TRUE(server.Start());
    patchbay = std::make_unique<Patchbay>("Tarrow:out_1");
    ASSERT_TRUE(patchbay->Ok());
  }
  EXPECT_TRUE(rig.box.shown.empty());
  patchbay.reset();
  app.ExitInstance();
}

// On JACK the program's MIDI input port is there whether or not "MIDI Input
// 0" names a source and the source is there; a named source that comes
// later is connected to it, and its note plays. A source connected from
// outside (a patchbay, jack_connect) plays from its first note, with or
// without a named source.
TEST(ProgramJack, TheMidiInputPortIsAlwaysThereAndTakesItsSourceWhenItAppears) {
  if (system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no jackd";
  const struct Case {
    const char* what;
    std::u16string named;
    bool fromOutside;
  } cases[] = {
      {"no source named", u"", true},
      {"none picked", u"<None>", true},
      {"another source named", u"tarrow_other:midi_out", true},
      {"the named source comes later", u"tarrow_late:midi_out", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deadline deadline(90);
    ProgramOnJack rig;
    deadline.Step("server start");
    ASSERT_TRUE(rig.Begin());
    if (!c.named.empty()) WriteSettingString(u"MIDI Input 0", c.named);
    deadline.Step("program start");
    CCorvelExplorerApp app;
    ASSERT_TRUE(app.InitInstance(rig.Arguments()));
    EXPECT_TRUE(rig.box.shown.empty());
    EXPECT_TRUE(PortThere("Tarrow:midi_in"));
    if (c.fromOutside) {
      deadline.Step("connected from outside");
      Player player("tarrow_patched");
      ASSERT_TRUE(player.Ok());
      jack_client_t* patchbay = jack_client_open("tarrow_patchbay", JackNoStartServer, nullptr);
      ASSERT_NE(patchbay, nullptr);
      EXPECT_EQ(jack_connect(patchbay, player.MidiName().c_str(), "Tarrow:midi_in"), 0);
      jack_client_close(patchbay);
      ASSERT_TRUE(PumpUntil([&] { return FeedsTheProgram(player.MidiName()); }, 10000));
      PlayAndMeasure(app, player, deadline);
    } else {
      deadline.Step("source appears");
      Player player("tarrow_late");
      ASSERT_TRUE(player.Ok());
      ASSERT_TRUE(PumpUntil([&] { return FeedsTheProgram(player.MidiName()); }, 10000));
      PlayAndMeasure(app, player, deadline);
    }
    app.ExitInstance();
    if (!c.named.empty()) EXPECT_EQ(ReadSettingString(u"MIDI Input 0"), c.named);
    else EXPECT_EQ(ReadSettingString(u"MIDI Input 0"), u"<None>");
  }
}

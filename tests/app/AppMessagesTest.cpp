// The application's own messages and commands: Livetrace MIDI for the
// editors, object numbers, the About box, the manuals and the web links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <array>
#include <fstream>
#include <thread>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "app/CorvelAppMessages.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelMessages.h"
#include "app/CorvelWindowUtils.h"
#include "os/OsRegistry.h"
#include "platform/CorvelPCPlatform.h"
#include "support/AllocationGuard.h"
#include "support/TestRegistry.h"
#include "tests/app/AppRig.h"

TARROW_COUNT_ALLOCATIONS

namespace {
uint32_t Pack(int status, int d1, int d2 = 0x40) { return static_cast<uint32_t>(status | (d1 << 8) | (d2 << 16)); }

// Records what the node pane's view is sent and answers the sample view's
// question as told.
struct PaneSpy : QObject {
  bool sampleViewTakes = false;
  std::vector<std::pair<int, uint32_t>> got;  // 0 sample view, 1 editor
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != UWM_MIDI_TO_SAMPLE_VIEW && e->type() != UWM_MIDI_TO_EDITOR) return false;
    auto* m = static_cast<CorvelMessageEvent*>(e);
    const bool sample = e->type() == UWM_MIDI_TO_SAMPLE_VIEW;
    got.push_back({sample ? 0 : 1, static_cast<uint32_t>(m->wParam)});
    if (sample) m->result = sampleViewTakes ? 1 : 0;
    return true;
  }
};

struct ProgramRig {
  TestRegistry reg;
  ScriptedMessageBox boxes;
  CCorvelExplorerApp app;
  NamedMidiBackend* midi = nullptr;  // the app's
  std::vector<QString> opened;
  // With a MIDI input of this name bound as the Livetrace input.
  explicit ProgramRig(const char* livetrace = nullptr) {
    setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
    TestQtApplication();
    WriteSettingDword(u"Load Last File on Startup", 0);
    if (livetrace) WriteSettingString(u"Livetrace MIDI Input", QString::fromUtf8(livetrace).toStdU16String());
    app.SetScreenQuery(std::make_unique<FixedScreen>(1600, 32));
    auto backend = std::make_unique<NamedMidiBackend>(livetrace ? std::vector<std::string>{livetrace} : std::vector<std::string>{});
    midi = backend.get();
    app.SetMidiBackend(std::move(backend));
    EXPECT_TRUE(app.InitInstance({QStringLiteral("-ns")}));
    CorvelSetShellOpener([this](const QString& s) { opened.push_back(s); });
  }
  ~ProgramRig() {
    CorvelSetShellOpener(nullptr);
    app.ExitInstance();
    // The program's end deleted the process's platform object; the tests after this one need it.
    CCorvelPCPlatform::EnsureCreated();
  }
  CorvelCommandUpdate Update(int id) { return app.MainFrame()->RouteUpdate(id); }
};
}  // namespace

TEST(AppMessages, LivetraceMidiIsClassifiedAndRoutedToTheEditors) {
  struct Case {
    const char* what;
    uint32_t packed;
    bool audition, sampleTakes;
    bool toSample, toEditor;
  } cases[] = {
      {"note, no audition", Pack(0x90, 60), false, false, false, true},
      {"note-off, no audition", Pack(0x80, 60), false, false, false, true},
      {"note, sample view keeps it", Pack(0x91, 60), true, false, true, false},
      {"note, sample view passes it on", Pack(0x90, 60), true, true, true, true},
      {"controller 6 goes to the editor only", Pack(0xB0, 6), true, true, false, true},
      {"controller 96, sample view first", Pack(0xB0, 96), true, false, true, false},
      {"controller 96 passed on", Pack(0xB0, 96), true, true, true, true},
      {"sample controller without audition", Pack(0xB0, 64), false, true, false, false},
      {"controller 7 dropped", Pack(0xB0, 7), true, true, false, false},
      {"controller 98 dropped", Pack(0xB0, 98), true, true, false, false},
      {"pitch bend dropped", Pack(0xE0, 0), true, true, false, false},
      {"program change dropped", Pack(0xC0, 5), true, true, false, false},
  };
  for (const Case& c : cases) {
    int asked = 0;
    const CorvelEditorMidiRoute r = CorvelRouteEditorMidi(CorvelClassifyEditorMidi(c.packed), c.audition, [&] {
      ++asked;
      return c.sampleTakes;
    });
    EXPECT_EQ(r.toSampleView, c.toSample) << c.what;
    EXPECT_EQ(r.toEditor, c.toEditor) << c.what;
    EXPECT_EQ(asked, c.toSample ? 1 : 0) << c.what;
  }
}

// The Livetrace input plays on its device's own thread (on JACK the process
// cycle), which hands each message over without allocating; the GUI thread
// looks for them only while Ctrl+Alt is held or audition from MIDI is on.
TEST(AppMessages, TheLivetraceInputReachesTheNodePaneOnlyWhileAsked) {
  ProgramRig rig("Keys");
  CMainFrame* frame = rig.app.MainFrame();
  ASSERT_NE(frame, nullptr);
  frame->show();
  frame->activateWindow();
  QApplication::setActiveWindow(frame);
  QWidget* pane = frame->Splitter()->widget(1);
  ASSERT_NE(pane, nullptr);
  OsMidiInHandler* input = rig.midi->OpenHandler("Keys");
  ASSERT_NE(input, nullptr) << "the Livetrace input is open";
  PaneSpy spy;
  pane->installEventFilter(&spy);
  int allocations = 0;
  // From a thread of the device's own, as its callback does.
  const auto play = [&](uint32_t packed) {
    std::thread device([&] {
      const int before = GuardedAllocations();
      {
        AllocationGuard guard;
        input->OnShortMessage(packed, 5);
      }
      allocations += GuardedAllocations() - before;
    });
    device.join();
  };
  const auto arrived = [&](size_t count) { return PumpUntil([&] { return spy.got.size() >= count; }, 5000); };
  // Neither Ctrl+Alt nor audition from MIDI: nothing is asked for, and the
  // GUI thread does not look.
  play(Pack(0x90, 60));
  EXPECT_FALSE(rig.app.LivetraceWatched());
  rig.app.ctrlAltHeld = true;
  EXPECT_TRUE(rig.app.LivetraceWatched());
  play(Pack(0x90, 61));
  ASSERT_TRUE(arrived(1));
  EXPECT_EQ(spy.got[0], (std::pair<int, uint32_t>{1, Pack(0x90, 61)})) << "what was played while nothing asked is gone";
  // A note-on of velocity 0 reaches the editor as a note-off.
  play(Pack(0x90, 62, 0));
  ASSERT_TRUE(arrived(2));
  EXPECT_EQ(spy.got[1], (std::pair<int, uint32_t>{1, Pack(0x80, 62)}));
  rig.app.ctrlAltHeld = false;
  EXPECT_FALSE(rig.app.LivetraceWatched());
  rig.app.auditionFromMidi = true;
  EXPECT_TRUE(rig.app.LivetraceWatched());
  spy.sampleViewTakes = true;
  play(Pack(0xE0, 0));  // pitch bend: for neither view
  play(Pack(0xB0, 96));
  ASSERT_TRUE(arrived(4));
  EXPECT_EQ(spy.got[2], (std::pair<int, uint32_t>{0, Pack(0xB0, 96)}));
  EXPECT_EQ(spy.got[3], (std::pair<int, uint32_t>{1, Pack(0xB0, 96)}));
  // The floating keyboard plays on the GUI thread itself.
  rig.app.ReceiveMidiMessage(Pack(0x90, 64), 1234);
  ASSERT_TRUE(arrived(6));
  EXPECT_EQ(spy.got[4], (std::pair<int, uint32_t>{0, Pack(0x90, 64)}));
  EXPECT_EQ(spy.got[5], (std::pair<int, uint32_t>{1, Pack(0x90, 64)}));
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.got.size(), 6u);
  if (TARROW_ALLOCATION_GUARD) EXPECT_EQ(allocations, 0) << "the input's thread allocated";
  pane->removeEventFilter(&spy);
  rig.app.auditionFromMidi = false;  // one switch for the whole process
}

TEST(AppMessages, ObjectNumberModesAreCheckedStoredAndAnnounced) {
  ProgramRig rig;
  struct Spy : QObject {
    int heard = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == UWM_OBJECT_NUMBERS_CHANGED) ++heard;
      return false;
    }
  } spy;
  rig.app.MainFrame()->Splitter()->installEventFilter(&spy);
  for (int mode = 2; mode >= 0; --mode) {
    EXPECT_TRUE(rig.app.MainFrame()->RouteCommand(32922 + mode));
    EXPECT_EQ(rig.app.objectNumberMode, mode);
    uint32_t stored = 99;
    ASSERT_TRUE(ReadSettingDword(u"Show Object Numbers", &stored));
    EXPECT_EQ(stored, static_cast<uint32_t>(mode));
    for (int other = 0; other < 3; ++other) EXPECT_EQ(*rig.Update(32922 + other).checked, other == mode) << mode << other;
  }
  EXPECT_EQ(spy.heard, 3);
  rig.app.MainFrame()->Splitter()->removeEventFilter(&spy);
}

TEST(AppMessages, TheManualsAreFoundBesideTheProgramOrUnderTheInstalledFolder) {
  ProgramRig rig;
  // The guide the build puts beside the program is what Help Topics opens.
  const size_t before = rig.boxes.shown.size();  // the start may have reported the audio
  EXPECT_TRUE(rig.app.MainFrame()->RouteCommand(57667));
  EXPECT_EQ(rig.boxes.shown.size(), before);
  ASSERT_EQ(rig.opened.size(), 1u);
  EXPECT_EQ(rig.opened[0], QString::fromStdU16String(BuildDocumentationPath(GetModuleFolder(), u"Manual.pdf")));
  rig.opened.clear();
  // A file named by the user that is in neither place: the message names the path beside the program.
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(CorvelAppRegistryPath());
    key.WriteString(u"Help File", u"Missing.pdf");
  }
  EXPECT_TRUE(rig.app.MainFrame()->RouteCommand(57667));
  ASSERT_EQ(rig.boxes.shown.size(), before + 1);
  const std::u16string beside = BuildDocumentationPath(GetModuleFolder(), u"Missing.pdf");
  EXPECT_NE(rig.boxes.shown.back().text.find(beside), std::u16string::npos);
  EXPECT_NE(rig.boxes.shown.back().text.find(u"could not be found"), std::u16string::npos);
  EXPECT_TRUE(rig.opened.empty());
  // The installed folder of the machine key, with a file name of the user's.
  const std::filesystem::path install = rig.reg.dir().path() / "install";
  std::filesystem::create_directories(install / "Documents");
  std::ofstream(install / "Documents" / "Guide.pdf") << "%PDF";
  {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kLocalMachine, CorvelAppRegistryPath(), true), kOsRegOk);
    ASSERT_EQ(key.SetString(u"Path", install.u16string()), kOsRegOk);
  }
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(CorvelAppRegistryPath());
    key.WriteString(u"Advanced Applications Guide", u"Guide.pdf");
  }
  EXPECT_TRUE(rig.app.MainFrame()->RouteCommand(33313));
  ASSERT_EQ(rig.opened.size(), 1u);
  EXPECT_EQ(rig.opened[0], QString::fromStdString((install / "Documents" / "Guide.pdf").string()));
  const DocumentationLookup missing = FindDocumentationFile(CorvelAppRegistryPath(), u"Missing.pdf");
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.path, BuildDocumentationPath(install.u16string(), u"Missing.pdf"));
}

TEST(AppMessages, WebLinksOpenTheirDefaultsUnlessTheUserKeyNamesOthers) {
  ProgramRig rig;
  for (const int id : {32956, 32954, 32955}) EXPECT_TRUE(rig.app.MainFrame()->RouteCommand(id));
  ASSERT_EQ(rig.opened.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.opened[i], QString::fromStdU16String(CorvelWebLinkOf(std::array{32956, 32954, 32955}[i])->fallback));
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.OpenForWrite(CorvelAppRegistryPath() + u"\\URLs");
    key.WriteString(u"Buy Sounds", u"https://example.org/sounds");
  }
  EXPECT_TRUE(rig.app.MainFrame()->RouteCommand(32954));
  EXPECT_EQ(rig.opened.back(), QStringLiteral("https://example.org/sounds"));
}

TEST(AppMessages, TheAboutItemNamesTheProgramAndOpensTheBox) {
  ProgramRig rig;
  EXPECT_EQ(*rig.Update(57664).text, QStringLiteral("&About Tarrow..."));
  int shown = 0;
  CCorvelExplorerApp::AboutBoxScript() = [&](QWidget& box) {
    ++shown;
    box.show();
    QCoreApplication::processEvents();
    const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(box.grab().save(QString::fromStdString((out / "about-box.png").string())));
  };
  EXPECT_TRUE(rig.app.MainFrame()->RouteCommand(57664));
  CCorvelExplorerApp::AboutBoxScript() = nullptr;
  EXPECT_EQ(shown, 1);
}

TEST(AppMessages, DriverMessagesReachEveryObserverInOrder) {
  ProgramRig rig;
  struct Watch : AsioMessageObserver {
    std::vector<std::pair<int, int>>* log;
    int tag;
    void Update(AsioMessageSubject*, AsioMessage m) override { log->push_back({tag, m.selector * 100 + m.value}); }
  };
  std::vector<std::pair<int, int>> log;
  Watch a, b;
  a.log = b.log = &log;
  a.tag = 1;
  b.tag = 2;
  rig.app.Attach(&a);
  rig.app.Attach(&b);
  ASSERT_TRUE(CorvelThreadMessages::Post(UWM_ASIO_MESSAGE, 7, 5));
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 2; }, 2000));
  rig.app.Detach(&a);
  rig.app.Detach(&b);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], (std::pair<int, int>{1, 705}));
  EXPECT_EQ(log[1], (std::pair<int, int>{2, 705}));
}

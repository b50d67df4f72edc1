/*
 * Drives the application object through start-up, use and exit, and checks what it leaves in its
 * windows, globals and settings. Most tests build a StartRig for the settings store and message
 * box recorder, then configure a WatchedApp, whose screen query, MIDI backend and document opener
 * must be in place before InitInstance uses them. ExitInstance takes down the global singletons
 * and saves, so pointers and stored values are compared after it. The command-line parser is
 * tested on its own, and the two cases that end a process run in a separate one.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QLineEdit>
#include <QApplication>
#include <QScreen>
#include <QPointer>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "app/CMainFrame.h"
#include "app/CorvelNodeView.h"
#include "app/CorvelDoc.h"
#include "app/CorvelExplorerApp.h"
#include "engine/core/CorvelCreator.h"
#include "host/midi/VostraneMidiSystem.h"
#include "librarian/CorvelWinLibIndex.h"
#include "model/CorvelClipboard.h"
#include "platform/CorvelPlatform.h"
#include "resources/CorvelResources.h"
#include "tests/app/AppRig.h"

namespace {
// Starts without a JACK server of its own: audio fails to start and the
// program runs on.
void NoJackServer() { setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1); }

// Records each singleton step as it runs.
class WatchedApp : public CCorvelExplorerApp {
 public:
  // Filled in call order. It stays empty when start-up is refused before the first singleton,
  // which the display test uses as its sign.
  std::vector<std::string> steps;
  // Set to false before InitInstance, this logs the step but skips the base class, so
  // gVostraneMidiSystem stays null and the program starts as if it had no MIDI system.
  bool withMidi = true;

 protected:
  void CreateMidiSystem() override {
    steps.push_back("midi");
    if (withMidi) CCorvelExplorerApp::CreateMidiSystem();
  }
  void CreatePlatform() override {
    steps.push_back("platform");
    CCorvelExplorerApp::CreatePlatform();
  }
  void CreateEffectRegistry() override {
    steps.push_back("effects");
    CCorvelExplorerApp::CreateEffectRegistry();
  }
  void CreateLibraryIndex() override {
    steps.push_back("library");
    CCorvelExplorerApp::CreateLibraryIndex();
  }
  void CreateEngineCreator() override {
    steps.push_back("creator");
    CCorvelExplorerApp::CreateEngineCreator();
  }
  void CreateClipboard() override {
    steps.push_back("clipboard");
    CCorvelExplorerApp::CreateClipboard();
  }
  // One entry stands for the whole teardown and is logged before the base class begins it.
  void DeleteSingletons() override {
    // What is left after each deletion, in the order the application deletes.
    steps.push_back("delete");
    CCorvelExplorerApp::DeleteSingletons();
  }
};

// The registry is a member, so its folder exists when the constructor body points the documents
// folder into it. Tests declare the rig before the application, so the application is destroyed
// first and its store and message box outlast it.
struct StartRig {
  StartRig() {
    NoJackServer();
    setenv("XDG_DOCUMENTS_DIR", (reg.dir().path() / "Documents").c_str(), 1);
    TestQtApplication();
  }
  // Runs before reg is destroyed, so the variable does not go on naming that registry's folder.
  ~StartRig() { unsetenv("XDG_DOCUMENTS_DIR"); }
  TestRegistry reg;
  ScriptedMessageBox box;
};
}  // namespace

// The limit on width lies between 1023, which stops the program, and 1024, which starts it. A
// depth of 8 brings a warning but lets the start go on. With 1000 and 8 both boxes appear, colour
// first, so the depth check must come before the width check that ends start-up.
TEST(Startup, TheDisplayChecksWarnOrStop) {
  struct Case {
    int width, depth;
    bool starts;
    std::vector<std::u16string> headlines;
  } cases[] = {
      {1600, 24, true, {}},
      {1024, 32, true, {}},
      {1600, 8, true, {u"Tarrow requires high-color graphics capabilities."}},
      {1023, 24, false, {u"Tarrow requires a screen resolution of 1024 x 768 or better."}},
      {1000, 8, false,
       {u"Tarrow requires high-color graphics capabilities.", u"Tarrow requires a screen resolution of 1024 x 768"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    StartRig rig;
    WatchedApp app;
    app.withMidi = false;
    app.SetScreenQuery(std::make_unique<FixedScreen>(c.width, c.depth));
    EXPECT_EQ(app.InitInstance({}), c.starts);
    std::vector<CorvelMessageBoxRequest> display;
    // Other boxes can appear in the same start, such as the one about the audio system, which
    // cannot start here. The word "requires" picks out the display checks, so the count compares
    // those alone.
    for (const auto& r : rig.box.shown)
      if (r.text.find(u"requires") != std::u16string::npos) display.push_back(r);
    ASSERT_EQ(display.size(), c.headlines.size());
    for (size_t i = 0; i < display.size(); ++i) {
      EXPECT_NE(display[i].text.find(c.headlines[i]), std::u16string::npos);
      EXPECT_TRUE(display[i].rtf);
      EXPECT_EQ(display[i].icon, CorvelSystemIcon::kWarning);
      EXPECT_EQ(display[i].buttons, std::vector<int>{kIdsOk});
      EXPECT_EQ(display[i].cancelId, kIdsOk);
    }
    // A narrow screen ends start-up before any singleton or window exists.
    EXPECT_EQ(app.steps.empty(), !c.starts);
    EXPECT_EQ(app.MainFrame() != nullptr, c.starts);
    // Also called after a refused start, so the exit has to cope with having no window and no
    // singletons.
    app.ExitInstance();
  }
}

// Start-up is checked by the list of steps and by the globals they fill; exit by the "delete"
// entry coming last and by the same globals being null again.
TEST(Startup, SingletonsComeInOrderAndGoInReverseWithTheMidiSystemLast) {
  StartRig rig;
  WatchedApp app;
  // With a backend that merely names its ports, the MIDI system can be created whatever devices
  // the machine has.
  app.SetMidiBackend(std::make_unique<NamedMidiBackend>(std::vector<std::string>{"Keys"}));
  ASSERT_TRUE(app.InitInstance({}));
  EXPECT_EQ(app.steps, (std::vector<std::string>{"midi", "platform", "effects", "library", "creator", "clipboard"}));
  EXPECT_NE(gVostraneMidiSystem, nullptr);
  EXPECT_NE(gCorvelPlatform, nullptr);
  EXPECT_NE(gCvEffectCreator, nullptr);
  ASSERT_NE(gCorvelLibraryIndex, nullptr);
  // The database library sits beside the programs of the build.
  EXPECT_TRUE(gCorvelLibraryIndex->HasDatabaseLibrary());
  EXPECT_TRUE(std::filesystem::is_directory(rig.reg.dir().path() / "Documents" / "Quenfor Professional" /
                                            "Tarrow Family" / "Librarian"));
  ASSERT_NE(CorvelCurrentCreator(), nullptr);
  EXPECT_NE(gCorvelClipboard, nullptr);
  // The document, the frame and the hub, with an engine that no device drives.
  ASSERT_NE(app.Document(), nullptr);
  ASSERT_NE(app.Document()->Hub(), nullptr);
  EXPECT_NE(app.Document()->Hub()->Engine(), nullptr);
  // This box is expected: the rig names a JACK server that does not exist. The engine checked
  // above is there all the same, so failing audio must not end the start.
  EXPECT_TRUE(rig.box.Showed(u"The audio system could not be initialized."));
  EXPECT_TRUE(app.MainFrame()->isVisible());
  EXPECT_EQ(app.MainFrame()->windowTitle(), QStringLiteral("Untitled - Tarrow"));

  // Looked at: the main window as it first opens.
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(app.MainFrame()->grab().save(QString::fromStdString((out / "main-frame.png").string())));

  app.ExitInstance();
  EXPECT_EQ(app.steps.back(), "delete");
  EXPECT_EQ(gVostraneMidiSystem, nullptr);
  EXPECT_EQ(gCorvelPlatform, nullptr);
  EXPECT_EQ(gCvEffectCreator, nullptr);
  EXPECT_EQ(gCorvelLibraryIndex, nullptr);
  EXPECT_EQ(CorvelCurrentCreator(), nullptr);
  EXPECT_EQ(gCorvelClipboard, nullptr);
}

TEST(Startup, WithoutAMidiSystemTheProgramRunsAndSavesNoInputs) {
  StartRig rig;
  // A stored input is planted so that the exit has something to replace. Had the start left the
  // setting alone, "Keys" would still be there at the end.
  WriteSettingString(u"MIDI Input 0", u"Keys");
  {
    WatchedApp app;
    app.withMidi = false;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(gVostraneMidiSystem, nullptr);
    EXPECT_EQ(app.LivetraceInput(), nullptr);
    EXPECT_NE(app.Document()->Hub()->Engine(), nullptr);
    app.ExitInstance();
  }
  EXPECT_EQ(ReadSettingString(u"MIDI Input 0"), u"<None>");
  // The start without a server kept the audio type.
  EXPECT_EQ(ReadSettingString(u"Audio Type"), u"ASIO");
}

// A settings store of another's making is set aside at the first read; the
// program starts on fresh settings and says so in a box over its window.
TEST(Startup, ARefusedSettingsStoreIsSaidAndKeptAsideAndFreshSettingsUsed) {
  StartRig rig;
  // SQLite makes a missing database file but not its folder, so the folder has to exist before the
  // open.
  std::filesystem::create_directories(rig.reg.user());
  const std::filesystem::path store = rig.reg.user() / "registry.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  // The table bears the name keys but has a single column x, and a trigger hangs on it. The file
  // is thus a valid SQLite database that this program did not make, not a damaged one.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE keys(x); CREATE TRIGGER t AFTER INSERT ON keys BEGIN SELECT 1; END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Taken before the program starts. The same size under the refused name afterwards indicates
  // that the old store was moved aside whole, not emptied or rewritten.
  const auto size = std::filesystem::file_size(store);
  {
    WatchedApp app;
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(app.MainFrame()->isVisible());
    int shown = 0;
    for (const CorvelMessageBoxRequest& r : rig.box.shown) {
      // Boxes on other matters are skipped. The count must still end at 1: settings are read many
      // times during a start, but the refusal is told once.
      if (r.text.find(u"The settings store ") == std::u16string::npos) continue;
      ++shown;
      EXPECT_NE(r.text.find(u"registry.refused.db"), std::u16string::npos);
      EXPECT_NE(r.text.find(u"fresh settings"), std::u16string::npos);
      EXPECT_EQ(r.icon, CorvelSystemIcon::kWarning);
      EXPECT_EQ(r.buttons, std::vector<int>{kIdsOk});
    }
    EXPECT_EQ(shown, 1);
    app.ExitInstance();
  }
  EXPECT_EQ(std::filesystem::file_size(rig.reg.user() / "registry.refused.db"), size);
  // The fresh store holds what the program saved.
  EXPECT_EQ(ReadSettingString(u"Audio Type"), u"ASIO");
}

// The first row stores nothing and gives the defaults; each other row stores one value and must
// change one field. The 5 for the clip indicators shows that a flag is true for a nonzero number,
// not just for 1.
TEST(Startup, TheApplicationValuesHaveTheirDefaults) {
  struct Case {
    const char16_t* name;
    bool store;
    uint32_t value;
    int32_t objectNumbers;
    bool clip, expand, selectPreset, lastFile;
    int32_t knob;
  } cases[] = {
      {u"", false, 0, 0, false, false, true, true, 0},
      {u"Show Object Numbers", true, 2, 2, false, false, true, true, 0},
      {u"Auto-clear Clip Indicators", true, 5, 0, true, false, true, true, 0},
      {u"Expand Tree Items When Selected", true, 1, 0, false, true, true, true, 0},
      {u"Select Preset When Editing in Multi Mode", true, 0, 0, false, false, false, true, 0},
      {u"Load Last File on Startup", true, 0, 0, false, false, true, false, 0},
      {u"Knob Tracking", true, 3, 0, false, false, true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    StartRig rig;
    // Stored before the application exists, since InitInstance reads the values.
    if (c.store) WriteSettingDword(c.name, c.value);
    WatchedApp app;
    app.withMidi = false;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(app.objectNumberMode, c.objectNumbers);
    EXPECT_EQ(app.autoClearClipIndicators, c.clip);
    EXPECT_EQ(app.expandTreeItemsWhenSelected, c.expand);
    EXPECT_EQ(app.selectPresetInMultiMode, c.selectPreset);
    EXPECT_EQ(app.loadLastFile, c.lastFile);
    EXPECT_EQ(gCorvelKnobTracking, c.knob);
    EXPECT_EQ(CorvelCurrentCreator()->SampleRate(), 44100);
    app.ExitInstance();
    // Knob tracking is a global and outlives the application, so the 3 of the last row would
    // otherwise carry over into later tests.
    gCorvelKnobTracking = 0;
  }
}

// The first argument that is not a switch becomes the file, so a.tqb wins over b.tqb. The splash
// switch is matched whole and in either case: -Ns counts, -nsx does not. Unknown switches and a
// lone "-" are skipped without becoming the file, which leaves x.k7b in the last row.
TEST(Startup, TheCommandLineNamesAFileAndTheSplashSwitch) {
  struct Case {
    QStringList args;
    bool splash;
    const char* file;
  } cases[] = {
      {{}, true, ""},
      {{"-ns"}, false, ""},
      {{"-NS", "bank.tqb"}, false, "bank.tqb"},
      {{"a.tqb", "b.tqb", "-Ns"}, false, "a.tqb"},
      {{"-x", "ns"}, true, "ns"},
      // Only '-' begins a switch: an absolute path, even "/ns", is a file.
      {{"/banks/a.tqb", "/ns"}, true, "/banks/a.tqb"},
      {{"/ns", "b.tqb"}, true, "/ns"},
      {{"-nsx", "-", "x.k7b"}, true, "x.k7b"},
  };
  for (const Case& c : cases) {
    CCorvelCommandLineInfo info;
    info.Parse(c.args);
    EXPECT_EQ(info.showSplash, c.splash) << c.args.join(' ').toStdString();
    EXPECT_EQ(info.file.string(), c.file);
  }
}

// The start-up picture: up after a plain start, none with "-ns"; a key or a
// mouse button press anywhere closes it and goes no further; it goes itself.
TEST(Startup, TheSplashWindowClosesAtTheFirstPressAndTakesIt) {
  StartRig rig;
  {
    WatchedApp app;
    app.withMidi = false;
    ASSERT_TRUE(app.InitInstance({"-ns"}));
    EXPECT_EQ(app.Splash(), nullptr);
    app.ExitInstance();
  }
  struct Case {
    const char* press;
  } cases[] = {{"key"}, {"left"}, {"right"}, {"middle"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    WatchedApp app;
    app.withMidi = false;
    ASSERT_TRUE(app.InitInstance({}));
    // A QPointer turns null when its object is deleted, so it can be compared later without
    // touching a dead window.
    QPointer<QWidget> splash = app.Splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect centres are whole numbers, so an odd and an even width can differ by one pixel even
    // when the window is centred.
    EXPECT_LE(std::abs(splash->geometry().center().x() - screen.center().x()), 1);
    if (std::string(c.press) == "key") {
      const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
      std::filesystem::create_directories(out);
      EXPECT_TRUE(splash->grab().save(QString::fromStdString((out / "splash.png").string())));
    }
    // The press is for the main frame; the splash takes it.
    struct Watch : QObject {
      // Counts presses that get as far as the frame's own event filters. Returning false lets the
      // event go on, so the watcher does not change what it measures.
      int presses = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) ++presses;
        return false;
      }
    } watch;
    app.MainFrame()->installEventFilter(&watch);
    if (std::string(c.press) == "key") {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QApplication::sendEvent(app.MainFrame(), &key);
    } else {
      const Qt::MouseButton b = std::string(c.press) == "left"    ? Qt::LeftButton
                                : std::string(c.press) == "right" ? Qt::RightButton
                                                                  : Qt::MiddleButton;
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), b, b, Qt::NoModifier);
      QApplication::sendEvent(app.MainFrame(), &press);
    }
    EXPECT_EQ(watch.presses, 0);
    // The test runs no event loop of its own, so a pending deleteLater has to be carried out by
    // hand before the pointer can be seen to turn null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(splash, nullptr);
    // Once it is gone, presses reach their windows again.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(app.MainFrame(), &again);
    // One press after the splash has gone, and one counted: whatever took the first press must not
    // stay active afterwards.
    EXPECT_EQ(watch.presses, 1);
    app.MainFrame()->removeEventFilter(&watch);
    app.ExitInstance();
  }
}

// Keys pass the application before their window: Ctrl+Alt held reaches the
// frame as the modifier state; the space bar sends the play command and,
// when a handler took it, neither its press nor its release goes further;
// a repeat, a shifted space and a space typed into an edit pass unchanged.
TEST(Startup, KeysPassTheApplicationFirstForCtrlAltAndTheSpaceAudition) {
  StartRig rig;
  WatchedApp app;
  app.withMidi = false;
  ASSERT_TRUE(app.InitInstance({"-ns"}));
  CMainFrame* frame = app.MainFrame();
  struct Player : CorvelFrameNodeUi {
    const CorvelViewClass* ViewClass() const override { return nullptr; }
    // The id is compared first, so plays rises for the audition command alone. The increment also
    // makes the result true, which tells the frame that the command was taken.
    bool OnCommand(int id) override { return id == CCorvelExplorerApp::kCmdSpaceAudition && ++plays > 0; }
    int plays = 0;
  } player;
  frame->SetInstrumentNodeUi(&player);
  auto* target = new QWidget(frame);
  target->setFocusPolicy(Qt::StrongFocus);
  auto* edit = new QLineEdit(frame);
  target->show();
  edit->show();
  struct Seen : QObject {
    int keys = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) ++keys;
      return false;
    }
  } seen;
  // These filters sit on the widgets and see a key only if the application has let it through, so
  // a count of 0 means it was stopped earlier.
  target->installEventFilter(&seen);
  edit->installEventFilter(&seen);
  // Whether a space plays depends on which widget has the focus. The window is made active and
  // events are run first, and the assertion ends the test here if the focus did not arrive.
  QApplication::setActiveWindow(frame);
  target->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), target);

  // Sends the event straight to the widget and returns after it is handled. A space carries its
  // text as well, because a line edit inserts an event's text and not its key code.
  auto send = [&](QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool repeat = false) {
    QKeyEvent e(type, key, mods, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
    QApplication::sendEvent(to, &e);
  };
  send(target, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  send(target, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  EXPECT_EQ(player.plays, 1);
  EXPECT_EQ(seen.keys, 0);  // both taken
  send(target, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);  // a repeat passes
  send(target, QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(player.plays, 1);
  // The two are the repeated press and the shifted press; the plain press and its release before
  // them were swallowed.
  EXPECT_EQ(seen.keys, 2);
  edit->setFocus();
  QApplication::processEvents();
  send(edit, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);  // typed into the edit
  EXPECT_EQ(player.plays, 1);
  EXPECT_EQ(edit->text(), QStringLiteral(" "));

  EXPECT_FALSE(frame->ModifierState());
  // The modifiers of a key event describe the state before the key itself: Control goes down with
  // none, Alt with Control alone. The application must add the pressed key to see that both are
  // held.
  send(edit, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  send(edit, QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(frame->ModifierState());
  EXPECT_TRUE(app.ctrlAltHeld);
  // On release the mask still names Alt, so the mask alone would say that both keys are down. The
  // released key has to be taken off for the state to become false.
  send(edit, QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_FALSE(frame->ModifierState());
  // player is a local that the frame points to, so it is unhooked before the exit and before it
  // goes out of scope.
  frame->SetInstrumentNodeUi(nullptr);
  app.ExitInstance();
}

namespace {
// Counts the files the opener was asked for.
class RecordingOpener : public VCorvelDocumentOpener {
 public:
  // The log is borrowed, not owned. It must outlive the application that holds the opener, which
  // is why the test declares opened before app.
  explicit RecordingOpener(std::vector<std::string>* log) : log_(log) {}
  // Notes the path and reports success without touching the document, so the files named in the
  // table need not exist.
  bool OpenDocumentFile(CCorvelDoc*, const std::filesystem::path& path) override {
    log_->push_back(path.string());
    return true;
  }

 private:
  std::vector<std::string>* log_;
};
}  // namespace

TEST(Startup, TheCommandLineFileComesBeforeTheLastFile) {
  struct Case {
    QStringList args;
    bool lastFile;
    std::vector<std::string> recent;
    std::vector<std::string> opened;
  } cases[] = {
      {{"named.tqb"}, true, {"/banks/last.tqb"}, {"named.tqb"}},
      {{}, true, {"/banks/last.tqb"}, {"/banks/last.tqb"}},
      {{}, false, {"/banks/last.tqb"}, {}},
      {{}, true, {}, {}},
  };
  for (const Case& c : cases) {
    StartRig rig;
    {
      // The key has a block of its own, so it is closed before the application reads the list.
      // Values are named File1, File2 and so on from a single character, which suits up to nine
      // entries.
      CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
      key.OpenForWrite(u"Software\\Quenfor Professional\\Tarrow\\Recent File List");
      for (size_t i = 0; i < c.recent.size(); ++i)
        key.WriteString(u"File" + std::u16string(1, static_cast<char16_t>(u'1' + i)),
                        std::u16string(c.recent[i].begin(), c.recent[i].end()));
    }
    WriteSettingDword(u"Load Last File on Startup", c.lastFile ? 1 : 0);
    std::vector<std::string> opened;
    WatchedApp app;
    app.withMidi = false;
    app.SetDocumentOpener(std::make_unique<RecordingOpener>(&opened));
    ASSERT_TRUE(app.InitInstance(c.args));
    // The whole list is compared: in the first row the file from the command line must be the one
    // file opened, with the last file not opened in addition.
    EXPECT_EQ(opened, c.opened);
    app.ExitInstance();
  }
}

TEST(Startup, TheRecentFileListIsWrittenAtExit) {
  StartRig rig;
  const std::filesystem::path bank = rig.reg.dir().path() / "x.tqb";
  {
    WatchedApp app;
    app.withMidi = false;
    ASSERT_TRUE(app.InitInstance({}));
    // Twelve names and then the bank make thirteen, and the list keeps ten, newest first. What
    // remains is x.tqb followed by b11 down to b3; b0 to b2 fall off the end.
    for (int i = 0; i < 12; ++i) app.AddToRecentFileList(rig.reg.dir().path() / QStringLiteral("b%1.tqb").arg(i).toStdString());
    app.AddToRecentFileList(bank);
    EXPECT_EQ(app.RecentFiles().Entries().size(), 10u);
    app.ExitInstance();
  }
  // A list built anew and filled by Load shows what was stored at exit, not what the application
  // had in memory.
  CorvelRecentFileList list;
  list.Load();
  ASSERT_EQ(list.Entries().size(), 10u);
  EXPECT_EQ(list.First(), bank.u16string());
  EXPECT_EQ(std::filesystem::path(list.Entries()[1]).filename(), "b11.tqb");
}

// A missing or empty setting falls back to the first port whose name begins with V-DSP, passing
// over "Keys". "<None>" binds nothing even when such a port is there, so a user's choice of no
// input survives the next start. Other text must equal a port's name exactly: "keys" does not find
// "Keys".
TEST(Startup, TheLivetraceInputIsBoundByItsExactName) {
  struct Case {
    const char* what;
    bool store;
    std::u16string setting;
    std::vector<std::string> ports;
    const char16_t* bound;  // null: none
  } cases[] = {
      {"missing: the first V-DSP port", false, u"", {"Keys", "V-DSP In 1", "V-DSP In 2"}, u"V-DSP In 1"},
      {"empty: the first V-DSP port", true, u"", {"Keys", "V-DSP In 1"}, u"V-DSP In 1"},
      {"no V-DSP port", false, u"", {"Keys"}, nullptr},
      {"a name", true, u"Keys", {"Keys", "V-DSP In 1"}, u"Keys"},
      {"the name's case matters", true, u"keys", {"Keys"}, nullptr},
      {"<None>", true, u"<None>", {"Keys", "V-DSP In 1"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartRig rig;
    if (c.store) WriteSettingString(u"Livetrace MIDI Input", c.setting);
    WatchedApp app;
    app.SetMidiBackend(std::make_unique<NamedMidiBackend>(c.ports));
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_NE(gVostraneMidiSystem, nullptr);
    CVostraneMidiInputWin* port = app.LivetraceInput();
    if (!c.bound) {
      EXPECT_EQ(port, nullptr);
    } else {
      ASSERT_NE(port, nullptr);
      EXPECT_EQ(*gVostraneMidiSystem->InputName(port), c.bound);
      EXPECT_TRUE(gVostraneMidiSystem->InputIsOpen(port));
      // Rebinding closes the old port once (sink 0 of the engine may hold it too).
      const int before = gVostraneMidiSystem->OpenCount(port);
      // Binding null gives up this one use of the port. The count is compared with its earlier
      // value and not with zero, because the engine may keep the port open for itself.
      app.BindMidiInput(nullptr);
      EXPECT_EQ(gVostraneMidiSystem->OpenCount(port), before - 1);
    }
    app.ExitInstance();
  }
}

// The crash handler lets the devices and the history go and leaves the engine running.
TEST(Startup, TheCrashHandlerReleasesDevicesButLeavesTheEngine) {
  StartRig rig;
  WatchedApp app;
  app.SetMidiBackend(std::make_unique<NamedMidiBackend>(std::vector<std::string>{"Keys"}));
  ASSERT_TRUE(app.InitInstance({}));
  CorvelNexus* hub = app.Document()->Hub();
  // A limit is set so that the history can hold steps; the handler must leave the count of done
  // steps at 0.
  hub->SetHistoryLimit(10);
  EXPECT_EQ(app.OnUnhandledException(), 0);
  EXPECT_EQ(gVostraneMidiSystem, nullptr);
  EXPECT_EQ(hub->DoneCount(), 0u);
  EXPECT_NE(hub->Engine(), nullptr);
  // The ordinary exit follows the handler, so it has to manage with the MIDI system already gone.
  app.ExitInstance();
}

TEST(StartupDeathTest, AnUncaughtExceptionRunsTheCrashHandlerAndAborts) {
  // The threadsafe style starts the test program afresh for the child instead of going on from a
  // fork, which matters because a started application may have threads running. If InitInstance
  // failed, the child would not die and the test would fail.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StartRig rig;
        WatchedApp app;
        app.withMidi = false;
        if (app.InitInstance({})) std::terminate();
      },
      "unhandled exception; releasing the MIDI and audio devices");
}

TEST(Startup, WithoutADisplayTheProgramSaysSoAndEnds) {
  // The Qt platform variable is removed too, since a test run may set one that needs no display.
  // Standard error is joined to standard output because popen reads just the latter.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " TARROW_BINARY_DIR "/Tarrow 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  // pclose gives a wait status, not an exit code, so it is taken apart below: first that the
  // program ended by itself and not by a signal, then that its code is 2.
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(out.find("Tarrow needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set."), std::string::npos) << out;
}

// The instrument's editor in a host's X11 window: the test host makes its
// windows with Xlib on an X server of its own (Xvfb, started for this
// process on a display it picks) and hands their ids to effEditOpen.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/TestRegistry.h"
#include "tests/host/HubBank.h"
#include "tests/vsti/VstTestHost.h"

// Xlib's macros (Bool, Status, None) would break Qt's headers: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
// One X server for the whole test program: Qt keeps its connection until
// the process ends, so the server goes only then.
class XServer {
 public:
  static const std::string& Display() {
    static XServer server;
    return server.display_;
  }

 private:
  XServer() {
    const std::string xvfb = TARROW_XVFB;
    if (xvfb.empty() || access(xvfb.c_str(), X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 3);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // -displayfd: the server picks a free display and writes its number.
      execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && poll(&p, 1, 200) >= 0) {
      char c;
      if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid_ = -1;
  std::string display_;
};

// What the test host knows of a window on the server.
struct WindowState {
  bool viewable = false;
  int width = 0, height = 0;
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DOCUMENTS_DIR", (reg_.dir() / "Documents").c_str(), 1);
    const std::string& display = XServer::Display();
    if (display.empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it): the editor needs an X server";
    if (QGuiApplication::instance() && QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "the instrument's Qt application of this process was made without X11 by an earlier test; "
                      "the editor tests run in a process of their own (as ctest runs them)";
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    x_ = XOpenDisplay(display.c_str());
    ASSERT_NE(x_, nullptr) << display;
    ASSERT_NE(VstTestHost::Library(), nullptr) << dlerror();
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
  }

  Window MakeHostWindow(int width, int height) {
    const int screen = DefaultScreen(x_);
    const Window w = XCreateSimpleWindow(x_, RootWindow(x_, screen), 0, 0, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, BlackPixel(x_, screen),
                                         BlackPixel(x_, screen));
    XMapWindow(x_, w);
    XSync(x_, False);
    return w;
  }
  std::vector<Window> Children(Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(x_, w, &root, &parent, &children, &count)) out.assign(children, children + count);
    if (children) XFree(children);
    return out;
  }
  WindowState StateOf(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_, w, &a)) return {};
    return {a.map_state == IsViewable, a.width, a.height};
  }
  // Runs the hosts' idle calls until the host window has a viewable child,
  // or gives up after a few seconds (a loaded machine is slow to map).
  Window WaitForChild(std::initializer_list<VstTestHost*> hosts, Window w, bool wantViewable = true) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      for (VstTestHost* h : hosts) h->Dispatch(kOsVstEditIdle);
      XSync(x_, False);
      Window found = 0;
      for (Window c : Children(w))
        if (StateOf(c).viewable) found = c;
      if ((found != 0) == wantViewable) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  // The window's pixels, saved as a screenshot; the number of distinct colours.
  size_t Capture(Window w, const std::string& name) {
    const WindowState s = StateOf(w);
    XImage* image = XGetImage(x_, w, 0, 0, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                              AllPlanes, ZPixmap);
    if (!image) return 0;
    QImage shot(s.width, s.height, QImage::Format_RGB32);
    std::set<unsigned long> colours;
    for (int y = 0; y < s.height; ++y)
      for (int xx = 0; xx < s.width; ++xx) {
        const unsigned long p = XGetPixel(image, xx, y);
        colours.insert(p);
        shot.setPixel(xx, y, static_cast<QRgb>(0xFF000000u | (p & 0xFFFFFFu)));
      }
    XDestroyImage(image);
    const std::filesystem::path dir = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    shot.save(QString::fromStdString((dir / name).string()));
    return colours.size();
  }
  // Draws: runs idle calls until the window shows more than a few colours.
  size_t WaitForDrawing(VstTestHost& host, Window w, const std::string& name) {
    size_t colours = 0;
    for (int i = 0; i < 100 && colours < 8; ++i) {
      for (int k = 0; k < 5; ++k) host.Dispatch(kOsVstEditIdle);
      XSync(x_, False);
      colours = Capture(w, name);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return colours;
  }
  static OsVstRect Rect(VstTestHost& host) {
    OsVstRect* r = nullptr;
    EXPECT_EQ(host.Dispatch(kOsVstEditGetRect, 0, 0, &r), 1);
    return r ? *r : OsVstRect{};
  }
  static intptr_t Open(VstTestHost& host, Window w) {
    return host.Dispatch(kOsVstEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(w)));
  }

  TestRegistry reg_;
  Display* x_ = nullptr;
};
}  // namespace

TEST_F(EditorTest, TheFrameIsTheHostWindowsChildAtTheRectsSizeAndDraws) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  OsVstRect* none = nullptr;
  EXPECT_EQ(host.Dispatch(kOsVstEditGetRect, 0, 0, &none), 0) << "no frame before the instance opens";
  EXPECT_EQ(Open(host, MakeHostWindow(100, 100)), 0);
  host.Start(44100, 512);

  // The size is known before the frame is first shown.
  const OsVstRect r = Rect(host);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.left, 0);
  ASSERT_GT(r.right, 600);
  ASSERT_GT(r.bottom, 400);
  const Window first = MakeHostWindow(r.right, r.bottom);
  ASSERT_EQ(Open(host, first), 1);
  const Window frame = WaitForChild({&host}, first);
  ASSERT_NE(frame, 0u) << "the frame is a viewable child of the host's window";
  const WindowState s = StateOf(frame);
  EXPECT_EQ(s.width, r.right);
  EXPECT_EQ(s.height, r.bottom);
  EXPECT_GE(WaitForDrawing(host, frame, "vsti-editor-open.png"), 8u) << "the frame draws its menus, bars and panes";

  // Closed: no viewable child is left in the host's window.
  host.Dispatch(kOsVstEditClose);
  EXPECT_EQ(WaitForChild({&host}, first, false), 0u);

  // Opened again, in a new window: the same frame, shown there.
  const Window second = MakeHostWindow(r.right, r.bottom);
  ASSERT_EQ(Open(host, second), 1);
  const Window again = WaitForChild({&host}, second);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(StateOf(again).width, r.right);
  EXPECT_EQ(StateOf(again).height, r.bottom);
  EXPECT_GE(WaitForDrawing(host, again, "vsti-editor-reopened.png"), 8u);
  EXPECT_EQ(Rect(host).right, r.right) << "the rectangle stays the one measured at the open";

  // The instance closes with its editor open: the frame goes with it.
  host.Dispatch(kOsVstClose);
  host.effect = nullptr;  // closed: the destructor must not close it again
  EXPECT_EQ(WaitForChild({}, second, false), 0u);
}

TEST_F(EditorTest, TwoInstancesHaveFramesOfTheirOwn) {
  VstTestHost a, b;
  ASSERT_NE(a.effect, nullptr);
  ASSERT_NE(b.effect, nullptr);
  a.Start(44100, 512);
  b.Start(48000, 256);
  const OsVstRect r = Rect(a);
  const Window wa = MakeHostWindow(r.right, r.bottom), wb = MakeHostWindow(r.right, r.bottom);
  ASSERT_EQ(Open(a, wa), 1);
  ASSERT_EQ(Open(b, wb), 1);
  const Window fa = WaitForChild({&a, &b}, wa), fb = WaitForChild({&a, &b}, wb);
  ASSERT_NE(fa, 0u);
  ASSERT_NE(fb, 0u);
  EXPECT_NE(fa, fb);
  EXPECT_GE(WaitForDrawing(b, fb, "vsti-editor-second.png"), 8u);

  // Closing the first instance leaves the second's editor as it was.
  a.Dispatch(kOsVstEditClose);
  a.Dispatch(kOsVstClose);
  a.effect = nullptr;
  EXPECT_EQ(WaitForChild({&b}, wa, false), 0u);
  EXPECT_EQ(WaitForChild({&b}, wb), fb);
  EXPECT_GE(WaitForDrawing(b, fb, "vsti-editor-second-alone.png"), 8u);
  b.Dispatch(kOsVstEditClose);
}

// On a screen, where the plug-in asks its questions: the chunk of an instance
// that never had a bank restores without one and asks nothing; a bank that
// has gone is asked for once.
TEST_F(EditorTest, AChunkWithoutABankAsksNothingAndAMissingBankIsAskedFor) {
  std::vector<uint8_t> blank;
  {
    VstTestHost never;
    ASSERT_NE(never.effect, nullptr);
    never.Start(44100, 512);
    blank = never.GetChunk();
  }
  ASSERT_GE(blank.size(), 4u);
  ASSERT_EQ(blank[1], 1) << "an empty path: only its terminator";
  std::vector<uint8_t> gone = VstTestHost::ChunkHeader(u"/no/such/folder/Gone.tqb");
  gone.insert(gone.end(), blank.begin() + 4, blank.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;
    int questions;
  };
  for (const Case& c : {Case{"empty path", blank, 0}, Case{"header only, empty path", VstTestHost::ChunkHeader(u""), 0},
                        Case{"missing bank file", gone, 1}}) {
    SCOPED_TRACE(c.what);
    VstTestHost host;
    ASSERT_NE(host.effect, nullptr);
    host.Start(44100, 512);
    EXPECT_EQ(host.SetChunk(c.chunk), static_cast<intptr_t>(c.chunk.size()));
    EXPECT_EQ(host.Questions(), c.questions);
    OsVstMidiProgramName p{};
    EXPECT_EQ(host.Dispatch(kOsVstGetCurrentMidiProgram, 0, 0, &p), -1) << "no bank";
  }
}

TEST(VstLibrary, StaysLoadedOnceLoaded) {
  // Hosts unload a library after scanning it: Qt under a running application
  // must never go with it, so the instrument beside the entry library, which
  // holds the Qt, is marked not to be unloaded.
  ASSERT_NE(VstTestHost::Library(), nullptr) << dlerror();
  { VstTestHost host; }  // the first instance loads the instrument
  const std::string core = (std::filesystem::path(TARROW_VSTI).parent_path() / "TarrowVSTi.core").string();
  void* lib = dlopen(core.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "the instrument is not loaded";
  dlclose(lib);  // the reference NOLOAD took
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(lib, RTLD_DI_LINKMAP, &map), 0);
  bool nodelete = false;
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_FLAGS_1) nodelete = (d->d_un.d_val & DF_1_NODELETE) != 0;
  EXPECT_TRUE(nodelete);
}

TEST(VstLibrary, AnX11ServerThatCannotBeReachedLeavesTheHostRunning) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "this process has its Qt application already; ctest runs the case alone";
  // The instrument's Qt application is made once per process: a child of its
  // own makes it with a display that answers nobody.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("DISPLAY", ":987", 1);
    unsetenv("QT_QPA_PLATFORM");
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    {
      VstTestHost host;
      if (!host.effect) _exit(3);
      host.Start(44100, 512);
      OsVstRect* r = nullptr;
      if (host.Dispatch(kOsVstEditGetRect, 0, 0, &r) != 1 || !r || r->right <= 0) _exit(4);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the instrument ended the host (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(VstLibrary, AHostsOwnQtApplicationIsSharedNotReplaced) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "this process has its Qt application already; ctest runs the case alone";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    // The host is a Qt Widgets program of its own.
    static int argc = 3;
    static char name[] = "host", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    QApplication own(argc, argv);
    {
      VstTestHost a, b;
      if (!a.effect || !b.effect) _exit(3);
      a.Start(44100, 512);
      b.Start(44100, 512);
      if (QCoreApplication::instance() != &own) _exit(4);
      // Both instances' frames are windows of the host's application.
      int frames = 0;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow")) ++frames;
      if (frames != 2) _exit(5);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The instrument in a Qt 5 host (a program of the tests' own whose code
// exports Qt 5's inline functions, as a Qt 5 sequencer's libraries do):
// File > Open in the editor shows the dialog, the typed name opens the bank,
// and the host lives on. Bound the host's way, Qt 6's file dialog model ran
// Qt 5's copies of QTimer's functions on its own timers and the host died.
TEST_F(EditorTest, FileOpenInAQt5HostsEditorOpensTheBank) {
  const std::string qt5Host = TARROW_QT5_HOST;
  if (qt5Host.empty()) GTEST_SKIP() << "Qt 5 or the X test extension is not installed (scripts/setup.sh installs them)";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' run-time in the host refuses a library that binds to itself first";
#endif
  // A path typed by keys without shift: lowercase letters, digits and signs.
  const std::filesystem::path folder = "/tmp/tarrowqt5host" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::filesystem::path bank = folder / "sine.tqb";
  ASSERT_EQ(SineBank::Save(bank), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(qt5Host.c_str(), "qt5_vst_host", TARROW_VSTI, bank.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  ASSERT_TRUE(WIFEXITED(status)) << "the host died (signal " << WTERMSIG(status) << ")";
  // 6: no editor; 7: no dialog; 8: the dialog's answer opened no bank.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

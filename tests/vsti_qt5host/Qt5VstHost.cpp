// A Qt 5 host of the plug-in tests' own, as a Qt 5 sequencer is one: a Qt 5
// application whose code exports Qt 5's inline functions (linked with its
// symbols exported, as a host's own libraries are), the plug-in's editor in
// one of its windows, idle calls from a Qt 5 timer. It chooses File > Open in
// the editor (Ctrl+O, pressed on the X server), types the bank's path into
// the dialog, and checks that the bank is the instrument's afterwards.
//
//   qt5_vst_host TarrowVSTi.so bank.tqb
//
// Exit status 0 when all went through; 2..9 name the step that failed (6 no
// editor, 7 no dialog, 8 the dialog's answer opened no bank); a signal when
// the plug-in crashed the host.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/OsVstAbi.h"

// Xlib's macros would break Qt's headers: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The host's own copies of Qt 5's inline functions, as a sequencer's
// libraries export them; Qt 6 has functions of the same names.
extern "C" {
__attribute__((used)) bool (QTimer::*const kIsActive)() const = &QTimer::isActive;
__attribute__((used)) void (QTimer::*const kSetSingleShot)(bool) = &QTimer::setSingleShot;
}

namespace {
intptr_t HostCallback(OsVstEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == kOsVstHostVersion ? 2400 : 0;
}

// Runs the host's event loop until done says so or the time is up.
bool RunUntil(QApplication& app, const std::function<bool()>& done, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    app.processEvents(QEventLoop::AllEvents, 10);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string WindowName(Display* x, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(x, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

// The viewable top-level windows of the server with a name.
std::vector<Window> NamedTopLevels(Display* x) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable && !WindowName(x, children[i]).empty())
        out.push_back(children[i]);
    }
  if (children) XFree(children);
  return out;
}

void Key(Display* x, KeySym sym, bool down) {
  XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down ? True : False, 0);
}
void Press(Display* x, KeySym sym, KeySym modifier = NoSymbol) {
  if (modifier != NoSymbol) Key(x, modifier, true);
  Key(x, sym, true);
  Key(x, sym, false);
  if (modifier != NoSymbol) Key(x, modifier, false);
  XFlush(x);
}
// Lowercase letters, digits and the path's signs: keys without shift on a US layout.
bool Type(Display* x, const std::string& text) {
  for (char c : text) {
    KeySym sym = NoSymbol;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) sym = static_cast<KeySym>(c);
    else if (c == '/') sym = XK_slash;
    else if (c == '.') sym = XK_period;
    else if (c == '-') sym = XK_minus;
    else return false;
    Press(x, sym);
  }
  return true;
}

// The path a bank chunk names: the unit count (big-endian), then UTF-16LE.
std::string ChunkPath(OsVstEffect* e) {
  void* data = nullptr;
  const intptr_t n = e->dispatcher(e, kOsVstGetChunk, 0, 0, &data, 0);
  if (n < 2 || !data) return {};
  const auto* b = static_cast<const uint8_t*>(data);
  const int units = (b[0] << 8) | b[1];
  std::string path;
  for (int i = 0; i < units && 2 + 2 * i + 1 < n; ++i) {
    const int c = b[2 + 2 * i] | (b[3 + 2 * i] << 8);
    if (c == 0) break;
    path.push_back(static_cast<char>(c));
  }
  return path;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  alarm(90);  // a host that hangs fails too
  XInitThreads();
  const std::string path = argv[2];
  QApplication app(argc, argv);

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  auto entry = library ? reinterpret_cast<OsVstEntryProc>(dlsym(library, "VSTPluginMain")) : nullptr;
  OsVstEffect* e = entry ? entry(&HostCallback) : nullptr;
  if (!e) return 4;
  auto dispatch = [e](int32_t opcode, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
    return e->dispatcher(e, opcode, 0, value, ptr, opt);
  };
  dispatch(kOsVstOpen);
  dispatch(kOsVstSetSampleRate, 0, nullptr, 48000);
  dispatch(kOsVstSetBlockSize, 512);
  dispatch(kOsVstMainsChanged, 1);

  OsVstRect* rect = nullptr;
  dispatch(kOsVstEditGetRect, 0, &rect);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Qt 5 host"));
  window.resize(rect && rect->right > 0 ? rect->right : 800, rect && rect->bottom > 0 ? rect->bottom : 600);
  window.show();
  if (!dispatch(kOsVstEditOpen, 0, reinterpret_cast<void*>(window.winId()))) return 5;
  QTimer idle;
  QObject::connect(&idle, &QTimer::timeout, [&] { dispatch(kOsVstEditIdle); });
  idle.start(10);

  // The user, on the X server beside the host: waits for the editor, chooses
  // File > Open by its key, and answers the dialog. The dialog runs its own
  // event loop inside the host's idle call, so the user cannot be the host's.
  std::atomic<int> step{0};
  std::thread user([&] {
    Display* u = XOpenDisplay(nullptr);
    if (!u) return;
    const Window host = static_cast<Window>(window.winId());
    Window editor = 0, dialog = 0;
    const std::vector<Window> before = NamedTopLevels(u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int tick = 0; std::chrono::steady_clock::now() < until && !dialog; ++tick) {
      if (!editor) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(u, host, &root, &parent, &children, &count))
          for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(u, children[i], &a) && a.map_state == IsViewable) editor = children[i];
          }
        if (children) XFree(children);
        if (editor) step = 1;
      } else if (tick % 50 == 0) {  // again each half second until the dialog shows
        XSetInputFocus(u, editor, RevertToParent, CurrentTime);
        XSync(u, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Press(u, XK_o, XK_Control_L);
      }
      for (Window w : NamedTopLevels(u))
        if (std::find(before.begin(), before.end(), w) == before.end()) dialog = w;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!dialog) {
      XCloseDisplay(u);
      return;
    }
    step = 2;
    std::fprintf(stderr, "the dialog \"%s\" shows\n", WindowName(u, dialog).c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XSetInputFocus(u, dialog, RevertToParent, CurrentTime);
    XSync(u, False);
    if (Type(u, path)) {
      Press(u, XK_Return);
      step = 3;
    }
    XCloseDisplay(u);
  });
  const bool loaded = RunUntil(app, [&] { return step.load() == 3 && ChunkPath(e) == path; }, 70);
  user.join();
  if (!loaded) {
    std::fprintf(stderr, "after step %d the instrument's bank is \"%s\"\n", step.load(), ChunkPath(e).c_str());
    return 6 + step.load();
  }
  idle.stop();
  dispatch(kOsVstEditClose);
  dispatch(kOsVstMainsChanged, 0);
  dispatch(kOsVstClose);
  return 0;
}

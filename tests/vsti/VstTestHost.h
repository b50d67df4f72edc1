#pragma once
// A small VST 2.4 host for the tests: it loads TarrowVSTi.so as a host does
// (dlopen, the entry, the dispatcher), answers the host callback with values a
// test sets, records automation, and renders on a thread of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/OsVstAbi.h"

// What the plug-in makes once per process (its application, its UI thread,
// its log) is seen fresh only by a process's first instance: true in a
// process made for the running test alone, where its body then runs;
// otherwise runs the test in such a process (prepare runs in the child
// first), checks that it passed, and answers false.
inline bool RunsAlone(const std::function<void()>& prepare = {}) {
  if (std::getenv("TARROW_VSTI_ALONE")) {
    if (prepare) prepare();
    return true;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv("TARROW_VSTI_ALONE", "1", 1);
    execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run in a process of its own failed: its output is above";
  return false;
}

// A case before this one in the process gave the Qt application a thread of
// the instrument's own: a case that drives the instrument's windows from this
// thread must then run in a process of its own (RunsAlone).
inline bool QtApplicationOnAnotherThread() {
  return QCoreApplication::instance() && QCoreApplication::instance()->thread() != QThread::currentThread();
}

// The first frame whose level passes threshold; the size when none does.
inline size_t Onset(const std::vector<float>& x, float threshold = 1e-4f) {
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] > threshold || x[i] < -threshold) return i;
  return x.size();
}

class VstTestHost {
 public:
  struct Automation {
    int index;
    float value;
  };

  // The library stays loaded for the whole test program, as a host keeps it.
  static void* Library() {
    static void* lib = dlopen(TARROW_VSTI, RTLD_NOW | RTLD_LOCAL);
    return lib;
  }
  static OsVstEntryProc Entry(const char* name = "VSTPluginMain") {
    return Library() ? reinterpret_cast<OsVstEntryProc>(dlsym(Library(), name)) : nullptr;
  }

  explicit VstTestHost(intptr_t version = 2400) : version_(version) {
    Current() = this;
    if (OsVstEntryProc entry = Entry()) effect = entry(&Callback);
    if (effect) effect->user = this;
    Current() = nullptr;
  }
  ~VstTestHost() {
    if (effect) Dispatch(kOsVstClose);
  }
  VstTestHost(const VstTestHost&) = delete;
  VstTestHost& operator=(const VstTestHost&) = delete;

  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  std::string Text(int32_t opcode, int32_t index = 0) {
    char text[256] = {};
    Dispatch(opcode, index, 0, text);
    return text;
  }

  // Open, rate, block, resume: the order hosts use. The instrument's Qt
  // application exists from the open on; a question it asks (a modal box
  // or dialog) is declined with its Esc button, as no one here can click.
  void Start(float rate, int block) {
    Dispatch(kOsVstOpen);
    DeclineQuestions();
    Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, rate);
    Dispatch(kOsVstSetBlockSize, 0, block);
    Dispatch(kOsVstMainsChanged, 0, 1);
  }

  // A chunk's header: the big-endian unit count, then the path as UTF-16LE
  // and its terminator.
  static std::vector<uint8_t> ChunkHeader(const std::u16string& path) {
    std::vector<uint8_t> chunk;
    const size_t n = path.size() + 1;
    chunk.push_back(static_cast<uint8_t>(n >> 8));
    chunk.push_back(static_cast<uint8_t>(n));
    for (char16_t c : path) {
      chunk.push_back(static_cast<uint8_t>(c));
      chunk.push_back(static_cast<uint8_t>(c >> 8));
    }
    chunk.push_back(0);
    chunk.push_back(0);
    return chunk;
  }
  // The bank chunk that names a bank file and carries no channels.
  void LoadBank(const std::u16string& path) { SetChunk(ChunkHeader(path)); }

  // The bank chunk as the host stores it (a copy), and handing one back.
  std::vector<uint8_t> GetChunk() {
    void* data = nullptr;
    const intptr_t n = Dispatch(kOsVstGetChunk, 0, 0, &data);
    if (n <= 0 || !data) return {};
    const auto* b = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(b, b + n);
  }
  intptr_t SetChunk(std::vector<uint8_t> chunk, bool isPreset = false) {
    return Dispatch(kOsVstSetChunk, isPreset ? 1 : 0, static_cast<intptr_t>(chunk.size()), chunk.data());
  }

  // MIDI events of one block: (delta, status, data 1, data 2).
  struct Midi {
    int delta;
    uint8_t status, d1, d2;
  };
  intptr_t SendMidi(const std::vector<Midi>& messages) {
    std::vector<OsVstMidiEvent> events(messages.size());
    std::vector<uint8_t> list(sizeof(OsVstEvents) + sizeof(OsVstEvent*) * messages.size());
    auto* e = reinterpret_cast<OsVstEvents*>(list.data());
    e->numEvents = static_cast<int32_t>(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      OsVstMidiEvent& m = events[i];
      std::memset(&m, 0, sizeof m);
      m.type = kOsVstMidiType;
      m.byteSize = sizeof m;
      m.deltaFrames = messages[i].delta;
      m.midiData[0] = static_cast<char>(messages[i].status);
      m.midiData[1] = static_cast<char>(messages[i].d1);
      m.midiData[2] = static_cast<char>(messages[i].d2);
      e->events[i] = reinterpret_cast<OsVstEvent*>(&m);
    }
    return Dispatch(kOsVstProcessEvents, 0, 0, e);
  }

  // Renders calls of the given sizes on a thread of its own, the events of
  // each call sent before it; the channels appended call after call.
  std::vector<std::vector<float>> Render(const std::vector<int>& calls,
                                         const std::vector<std::vector<Midi>>& midi = {}, float fill = 0) {
    const int outputs = effect->numOutputs;
    std::vector<std::vector<float>> result(static_cast<size_t>(outputs));
    std::thread audio([&] {
      for (size_t k = 0; k < calls.size(); ++k) {
        if (k < midi.size() && !midi[k].empty()) SendMidi(midi[k]);
        std::vector<std::vector<float>> buffers(static_cast<size_t>(outputs),
                                                std::vector<float>(static_cast<size_t>(calls[k]), fill));
        std::vector<float*> pointers;
        for (auto& b : buffers) pointers.push_back(b.data());
        effect->processReplacing(effect, nullptr, pointers.data(), calls[k]);
        for (int c = 0; c < outputs; ++c)
          result[static_cast<size_t>(c)].insert(result[static_cast<size_t>(c)].end(), buffers[static_cast<size_t>(c)].begin(),
                                                buffers[static_cast<size_t>(c)].end());
      }
    });
    audio.join();
    return result;
  }

  // The questions come on the plug-in's thread of windows: the timer that
  // declines them runs there.
  void DeclineQuestions() {
    QCoreApplication* app = QCoreApplication::instance();
    if (decliner_ || !app) return;
    auto* timer = new QTimer;
    timer->moveToThread(app->thread());
    std::shared_ptr<std::atomic<int>> asked = asked_;
    QObject::connect(timer, &QTimer::timeout, timer, [asked] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++*asked;
        d->reject();
      }
    });
    QMetaObject::invokeMethod(timer, [timer] { timer->start(20); }, Qt::QueuedConnection);
    decliner_.reset(timer);
  }
  // Declined so far.
  int Questions() const { return asked_->load(); }

  OsVstEffect* effect = nullptr;
  // What the host answers.
  int32_t processLevel = 2;  // real-time
  bool giveTime = false;
  OsVstTimeInfo time{};
  std::string product = "Tarrow Test Host";
  int wantMidiCalls = 0;
  std::vector<Automation> automation;

 private:
  static VstTestHost*& Current() {
    thread_local VstTestHost* h = nullptr;
    return h;
  }
  static VstTestHost* Of(OsVstEffect* e) {
    return e && e->user ? static_cast<VstTestHost*>(e->user) : Current();
  }
  static intptr_t Callback(OsVstEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    VstTestHost* h = Of(e);
    (void)value;
    switch (opcode) {
      case kOsVstHostVersion: return h ? h->version_ : 2400;
      case kOsVstHostAutomate:
        if (h) h->automation.push_back({index, opt});
        return 0;
      case kOsVstHostWantMidi:
        if (h) ++h->wantMidiCalls;
        return 1;
      case kOsVstHostGetTime: return h && h->giveTime ? reinterpret_cast<intptr_t>(&h->time) : 0;
      case kOsVstHostGetCurrentProcessLevel: return h ? h->processLevel : 0;
      case kOsVstHostGetProductString:
        if (!h || !ptr) return 0;
        std::strncpy(static_cast<char*>(ptr), h->product.c_str(), 63);
        return 1;
      default: return 0;
    }
  }

  struct LaterDelete {
    void operator()(QTimer* t) const { t->deleteLater(); }
  };
  intptr_t version_;
  std::shared_ptr<std::atomic<int>> asked_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<QTimer, LaterDelete> decliner_;
};


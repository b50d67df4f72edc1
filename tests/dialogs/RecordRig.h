#pragma once
// A hub without an output device whose record input the test feeds block
// by block, as the device's thread would, with an acquisition manager
// recording into a folder of the test's own. The engine's clock may be the
// test's: each block then moves it on by a given step.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>
#include <thread>

#include "engine/base/CorvelBuffer.h"
#include "host/hub/AcquisitionManager.h"
#include "host/hub/CorvelPCRecordFile.h"
#include "support/TestDirs.h"
#include "tests/host/OfflineHub.h"

inline constexpr double kRecordPi = 3.14159265358979323846;

// A hub whose record input the test feeds: a sine of the given amplitude on
// the left, half of it on the right.
struct RecordRig {
  OfflineHub o;
  uint64_t nowUs = 1000000;
  uint64_t stepUs = 0;  // 0 keeps the engine's own clock
  TempDir folder;
  std::unique_ptr<AcquisitionManager> manager;
  int64_t next = 0;

  RecordRig() {
    SetSetting(u"Recording Directory", folder.path().u16string());
    o.hub.Engine()->recordInputOn = true;
    manager = std::make_unique<AcquisitionManager>(&o.hub);
    // No block follows a stop here: the wait for one is short.
    manager->SetEngineWait(50);
  }
  // From now on every block moves the engine's clock on by step.
  void UseTestClock(uint64_t step) {
    stepUs = step;
    o.hub.Engine()->SetClock([](void* self) { return static_cast<RecordRig*>(self)->nowUs; }, this);
  }
  void Blocks(int count, float amplitude) {
    CCorvelEngine* e = o.hub.Engine();
    for (int b = 0; b < count; ++b) {
      CCorvelBuffer* in = e->RecordInput();
      for (int i = 0; i < in->frames; ++i, ++next) {
        const float x = amplitude * static_cast<float>(std::sin(2 * kRecordPi * 441.0 * next / kRate));
        in->data[2 * i] = x;
        in->data[2 * i + 1] = 0.5f * x;
      }
      if (stepUs) nowUs += stepUs;
      WaitForTheWriter(in->frames);
      e->ProcessBlock();
      // At the pace of real time, so that the writer keeps up.
      std::this_thread::sleep_for(std::chrono::microseconds(kBlock * 1000000 / kRate));
    }
  }
  // The take's writer has two buffers: the block that fills one while the
  // other is still on its way to the disk would drop the take. A device's
  // thread does not wait; the test does, on a loaded machine too, until the
  // file holds the other buffer. A write the test makes fail never lands:
  // the wait then gives up after a while and the block finds the take ended.
  void WaitForTheWriter(int frames) {
    if (!manager->Recording()) return;
    const int64_t perBuffer = CCorvelPCRecordFile::FramesPerBuffer(kRate);
    const int64_t recorded = manager->GetPosition();
    // Two blocks ahead: the take may count a block after the engine has it.
    if (recorded < perBuffer || recorded % perBuffer + 2 * frames < perBuffer) return;
    const auto handed = static_cast<std::uintmax_t>(recorded / perBuffer * perBuffer * CCorvelPCRecordFile::kChannels *
                                                    CCorvelPCRecordFile::kBytesPerSample);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(manager->TemporaryPath(), error);
      if ((!error && size >= handed) || std::chrono::steady_clock::now() > until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};


// The user's documents (where the templates live) in a folder of the test's
// own while it lasts.
class DocumentsScope {
 public:
  DocumentsScope() {
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_DOCUMENTS_DIR", dir_.path().c_str(), 1);
  }
  ~DocumentsScope() {
    if (had_)
      setenv("XDG_DOCUMENTS_DIR", old_.c_str(), 1);
    else
      unsetenv("XDG_DOCUMENTS_DIR");
  }
  DocumentsScope(const DocumentsScope&) = delete;
  DocumentsScope& operator=(const DocumentsScope&) = delete;

 private:
  TempDir dir_;
  bool had_ = false;
  std::string old_;
};

#pragma once
// Render workers: threads that render voices of the block's render list while
// the audio thread renders its own share. A worker claims one entry at a time
// under the engine's worker lock and renders it outside the lock; the audio
// thread does all mixing once every started worker has signalled done.
#include <atomic>
#include <cstdint>
#include <memory>

#include "os/OsEvent.h"
#include "os/OsThread.h"
#include "platform/CorvelPlatform.h"

class CCorvelExecution;
class CCorvelRTVoice;
struct CorvelVoiceScratch;

// One voice to render in this block; the result is its finished flag.
struct CorvelRenderEntry {
  CCorvelRTVoice* voice = nullptr;
  bool finished = false;
};

// The part of the render list a worker was given: it claims from cursor to
// end, one entry at a time, and so does the audio thread when it takes over
// what the worker has not claimed. A claim is one compare-and-swap: neither
// side ever waits for the other.
struct CorvelWorkerRange {
  int end = 0;
  std::atomic<int> cursor{0};
  std::atomic<bool> stop{false};
  int rendered = 0;  // entries the worker itself rendered in this block
  void Reset(int first, int last) {
    end = last;
    cursor.store(first, std::memory_order_relaxed);
    stop.store(false, std::memory_order_relaxed);
    rendered = 0;
  }
  // The next entry this thread renders, or -1 once the range is used up.
  int Claim() {
    int i = cursor.load(std::memory_order_relaxed);
    while (i < end)
      if (cursor.compare_exchange_weak(i, i + 1, std::memory_order_acq_rel)) return i;
    return -1;
  }
};

// What the engine shares with its workers: the list and the ranges are set
// before the workers are started and read after they are done; in between an
// entry belongs to the one thread that claimed it.
struct CorvelRenderShare {
  static constexpr int kMaxEntries = 256;
  static constexpr int kMaxWorkers = 3;
  std::atomic<bool> run{true};
  CorvelRenderEntry list[kMaxEntries];
  int count = 0;
  CorvelWorkerRange ranges[kMaxWorkers];
  // Each worker renders through its own scratch buffers.
  const CorvelVoiceScratch* scratch[kMaxWorkers] = {};
};

class CCorvelFillThread {
 public:
  virtual ~CCorvelFillThread() {}
  virtual void Start() = 0;
  virtual void SignalStart(int index) = 0;
  virtual void SignalDone(int index) = 0;
  virtual void WaitStart(int index) = 0;
  virtual void WaitAllDone() = 0;
};

class CCorvelPCFillThread : public CCorvelFillThread {
 public:
  static constexpr uint32_t kTeardownWaitMs = 60000;

  // count is capped to 1..3; the threads begin at Start.
  CCorvelPCFillThread(CorvelRenderShare& share, int count);
  ~CCorvelPCFillThread() override;
  CCorvelPCFillThread(const CCorvelPCFillThread&) = delete;
  CCorvelPCFillThread& operator=(const CCorvelPCFillThread&) = delete;

  void Start() override;
  void SignalStart(int index) override;
  void SignalDone(int index) override;
  void WaitStart(int index) override;
  void WaitAllDone() override;
  int Count() const { return count_; }
  // The worker loop of worker index.
  void Work(int index);
  // Renders the claimed entries of one range; shared by the workers and the
  // audio thread's take-over of what a worker has not claimed.
  static void ClaimAndRender(CorvelRenderShare& share, CorvelWorkerRange& range, bool stopAtFlag,
                             const CorvelVoiceScratch* scratch = nullptr);

 private:
  bool Valid(int index) const { return index >= 0 && index < count_; }
  CorvelRenderShare& share_;
  int count_;
  bool started_ = false;
  OsEvent start_[CorvelRenderShare::kMaxWorkers];
  OsEvent done_[CorvelRenderShare::kMaxWorkers];
  OsThread threads_[CorvelRenderShare::kMaxWorkers];
};

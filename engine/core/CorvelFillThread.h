#pragma once
// Render workers: threads that render voices of the block's render list while
// the audio thread renders its own share. A worker claims one entry at a time
// and renders it; the audio thread takes over whatever is left unclaimed and
// does all mixing once the voices the workers claimed are rendered. A worker
// that wakes late costs the block nothing: it finds its range taken.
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
// side ever waits for the other to claim. Cursor and end share one word, so
// that a worker that wakes late, while the audio thread gives out the next
// block's ranges, never measures one block's cursor against another's end.
struct CorvelWorkerRange {
  std::atomic<uint32_t> span{0};
  std::atomic<bool> stop{false};
  // Entries the worker itself rendered in this block, counted as each one is
  // done; the audio thread sleeps on this word only when a claimed voice
  // takes longer than its spin.
  std::atomic<uint32_t> rendered{0};
  std::atomic<uint32_t> sleeping{0};
  // The audio thread's own: where the range began and what it took over.
  int first = 0;
  int taken = 0;

  static constexpr uint32_t Pack(int cursor, int end) {
    return static_cast<uint32_t>(cursor) | static_cast<uint32_t>(end) << 16;
  }
  int Cursor() const { return static_cast<int>(span.load(std::memory_order_acquire) & 0xFFFFu); }
  int End() const { return static_cast<int>(span.load(std::memory_order_acquire) >> 16); }
  // Entries the worker claimed: what the audio thread waits for once the
  // range is used up.
  uint32_t ClaimedByWorker() const { return static_cast<uint32_t>(End() - first - taken); }
  // On the audio thread, between blocks: the counts go back before the new
  // span is published, so a worker's claim on it counts afresh.
  void Reset(int firstEntry, int last) {
    rendered.store(0, std::memory_order_relaxed);
    stop.store(false, std::memory_order_relaxed);
    first = firstEntry;
    taken = 0;
    span.store(Pack(firstEntry, last), std::memory_order_release);
  }
  // On the worker, after each claimed entry is rendered; wakes the audio
  // thread if it has stopped spinning for it.
  void CountRendered() {
    rendered.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping.load(std::memory_order_seq_cst)) OsWakeWaiting(rendered, 1);
  }
  // The next entry this thread renders, or -1 once the range is used up.
  int Claim() {
    uint32_t v = span.load(std::memory_order_acquire);
    while ((v & 0xFFFFu) < (v >> 16))
      if (span.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        return static_cast<int>(v & 0xFFFFu);
    return -1;
  }
};

// How long the audio thread waited for voices a worker was still rendering:
// every block it waited at all, those that took longer than its spin and
// slept, and the longest wait. The audio thread alone writes them.
struct CorvelWorkerWaits {
  std::atomic<uint64_t> waits{0};
  std::atomic<uint64_t> slept{0};
  std::atomic<int64_t> worstNs{0};
};

// What the engine shares with its workers: the list and the ranges are set
// before the workers are started and read after they are done; in between an
// entry belongs to the one thread that claimed it.
struct CorvelRenderShare {
  static constexpr int kMaxEntries = 256;
  static constexpr int kMaxWorkers = 3;
  static_assert(kMaxEntries < 0x10000, "a range's cursor and end share one word");
  std::atomic<bool> run{true};
  CorvelRenderEntry list[kMaxEntries];
  int count = 0;
  CorvelWorkerRange ranges[kMaxWorkers];
  // Each worker renders through its own scratch buffers.
  const CorvelVoiceScratch* scratch[kMaxWorkers] = {};
  // How long the audio thread spins on a voice a worker is rendering before
  // it sleeps (a quarter of a block, set by the engine).
  int64_t spinNs = 500000;
  CorvelWorkerWaits waits;
  // The SCHED_FIFO priority of the thread the workers render for when they
  // should run at real-time priority (one below it), 0 when they should not:
  // written by the audio thread at each block, non-zero only while the
  // engine plays a real-time device, does not render offline and its
  // rendering thread has such a priority. A worker follows it when it wakes.
  std::atomic<int> realtimePriority{0};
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
  // The audio thread's wait for the entries the workers have claimed: none
  // for a worker that has not woken, one voice at most for the others.
  static void WaitForClaims(CorvelRenderShare& share, int count);
  // The system's thread id of worker index once it runs, else 0.
  int WorkerThreadId(int index) const { return Valid(index) ? threadIds_[index].load() : 0; }

 private:
  bool Valid(int index) const { return index >= 0 && index < count_; }
  CorvelRenderShare& share_;
  int count_;
  bool started_ = false;
  OsEvent start_[CorvelRenderShare::kMaxWorkers];
  OsThread threads_[CorvelRenderShare::kMaxWorkers];
  std::atomic<int> threadIds_[CorvelRenderShare::kMaxWorkers] = {};
};

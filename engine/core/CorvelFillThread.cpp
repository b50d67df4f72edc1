#include "engine/core/CorvelFillThread.h"

#include <chrono>

#include "engine/base/CvUtil.h"
#include "engine/voice/CorvelRTVoice.h"
#include "os/OsLock.h"
#include "os/OsRealtime.h"

namespace {
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

const char* const kWorkerNames[CorvelRenderShare::kMaxWorkers] = {
    "CCorvelPCFillThread::DoFill0", "CCorvelPCFillThread::DoFill1", "CCorvelPCFillThread::DoFill2"};
}  // namespace

CCorvelPCFillThread::CCorvelPCFillThread(CorvelRenderShare& share, int count)
    : share_(share), count_(count < 1 ? 1 : (count > CorvelRenderShare::kMaxWorkers ? CorvelRenderShare::kMaxWorkers
                                                                                      : count)) {}

CCorvelPCFillThread::~CCorvelPCFillThread() {
  // The engine has cleared the run flag: a woken worker leaves its loop.
  share_.run.store(false);
  for (int i = 0; i < count_; ++i) {
    start_[i].Set();
    threads_[i].Join(kTeardownWaitMs);
  }
}

void CCorvelPCFillThread::Start() {
  if (started_) return;
  started_ = true;
  for (int i = 0; i < count_; ++i)
    threads_[i].Start([this, i] {
      SetThreadName(kWorkerNames[i]);
      threadIds_[i].store(OsCurrentThreadId());
      OsLockMarkNoWaitThread(true);  // a worker renders for the audio thread: its waits count as the block's
      Work(i);
    });
}

void CCorvelPCFillThread::SignalStart(int index) {
  if (Valid(index)) start_[index].Set();
}

void CCorvelPCFillThread::SignalDone(int index) {
  if (Valid(index)) share_.ranges[index].CountRendered();
}

void CCorvelPCFillThread::WaitStart(int index) {
  if (Valid(index)) start_[index].Wait();
}

void CCorvelPCFillThread::WaitAllDone() { WaitForClaims(share_, count_); }

void CCorvelPCFillThread::WaitForClaims(CorvelRenderShare& share, int count) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point begun{};
  bool waited = false, slept = false;
  for (int k = 0; k < count; ++k) {
    CorvelWorkerRange& r = share.ranges[k];
    const uint32_t claimed = r.ClaimedByWorker();
    if (r.rendered.load(std::memory_order_acquire) >= claimed) continue;
    if (!waited) begun = Clock::now();
    waited = true;
    // The worker is rendering its last claim: spin for it, as it is on a
    // processor of its own, and sleep only when it has lost that processor.
    for (int spins = 0; r.rendered.load(std::memory_order_acquire) < claimed; ++spins) {
      CpuRelax();
      if ((spins & 63) == 63 && Clock::now() - begun > std::chrono::nanoseconds(share.spinNs)) break;
    }
    if (r.rendered.load(std::memory_order_acquire) >= claimed) continue;
    slept = true;
    OsLockCountWait();
    r.sleeping.store(1, std::memory_order_seq_cst);
    for (uint32_t seen; (seen = r.rendered.load(std::memory_order_seq_cst)) < claimed;)
      OsWaitWhileEqual(r.rendered, seen);
    r.sleeping.store(0, std::memory_order_relaxed);
  }
  if (!waited) return;
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begun).count();
  share.waits.waits.fetch_add(1, std::memory_order_relaxed);
  if (slept) share.waits.slept.fetch_add(1, std::memory_order_relaxed);
  if (ns > share.waits.worstNs.load(std::memory_order_relaxed)) share.waits.worstNs.store(ns, std::memory_order_relaxed);
}

void CCorvelPCFillThread::ClaimAndRender(CorvelRenderShare& share, CorvelWorkerRange& range, bool stopAtFlag,
                                         const CorvelVoiceScratch* scratch) {
  while (!(stopAtFlag && range.stop.load(std::memory_order_acquire))) {
    const int i = range.Claim();
    if (i < 0) break;
    CorvelRenderEntry& e = share.list[i];
    e.finished = e.voice->RenderDeferred(e.voice->bus.buffer, scratch);
    if (stopAtFlag) range.CountRendered();
    else ++range.taken;
  }
}

void CCorvelPCFillThread::Work(int k) {
  // A worker begins at normal priority: an engine that renders offline (a
  // bounce, a test) must not take processors from the machine's real-time work.
  int priority = 0;
  for (;;) {
    WaitStart(k);
    if (!share_.run.load()) break;
    if (const int want = share_.realtimePriority.load(std::memory_order_relaxed); want != priority) {
      priority = want;
      // Just below the thread that woke it, whatever gave that thread its
      // priority: a worker woken on its processor never preempts it, and
      // ranks below every other client a JACK server runs at that priority.
      // Asked once a change: without the right the worker stays as it is.
      if (want > 0)
        OsSetRealtimePriorityBelow(want);
      else
        OsSetNormalPriority();
    }
    ClaimAndRender(share_, share_.ranges[k], true, share_.scratch[k]);
  }
}

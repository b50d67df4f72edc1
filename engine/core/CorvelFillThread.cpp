#include "engine/core/CorvelFillThread.h"

#include "engine/base/CvUtil.h"
#include "engine/voice/CorvelRTVoice.h"
#include "os/OsLock.h"

namespace {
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
      SetTimeCriticalPriority();
      OsLockMarkNoWaitThread(true);  // a worker renders for the audio thread: its waits count as the block's
      Work(i);
    });
}

void CCorvelPCFillThread::SignalStart(int index) {
  if (Valid(index)) start_[index].Set();
}

void CCorvelPCFillThread::SignalDone(int index) {
  if (Valid(index)) done_[index].Set();
}

void CCorvelPCFillThread::WaitStart(int index) {
  if (Valid(index)) start_[index].Wait();
}

void CCorvelPCFillThread::WaitAllDone() {
  for (int i = 0; i < count_; ++i) done_[i].Wait();
}

void CCorvelPCFillThread::ClaimAndRender(CorvelRenderShare& share, CorvelWorkerRange& range, bool stopAtFlag,
                                         const CorvelVoiceScratch* scratch) {
  while (!(stopAtFlag && range.stop.load(std::memory_order_acquire))) {
    const int i = range.Claim();
    if (i < 0) break;
    CorvelRenderEntry& e = share.list[i];
    e.finished = e.voice->RenderDeferred(e.voice->bus.buffer, scratch);
    if (stopAtFlag) ++range.rendered;
  }
}

void CCorvelPCFillThread::Work(int k) {
  for (;;) {
    WaitStart(k);
    if (!share_.run.load()) break;
    ClaimAndRender(share_, share_.ranges[k], true, share_.scratch[k]);
    SignalDone(k);
  }
}

#include "samples/CorvelPCSampleStreamer.h"

#include "os/OsThreadPriority.h"
#include "samples/CvSampleStreamManager.h"

CCorvelPCSampleStreamer::CCorvelPCSampleStreamer() : wake_(false, false), stop_(false, false) {
  thread_.Start([this] {
    OsSetAboveNormalPriority();
    DoStream();
  });
}

CCorvelPCSampleStreamer::~CCorvelPCSampleStreamer() {
  if (CCvSampleStreamManager* m = GetStreamManager()) m->SetRunning(false);
  stop_.Set();
  wake_.Set();
  manager_.store(nullptr, std::memory_order_release);
  thread_.Join(kStopWaitMilliseconds);
}

void CCorvelPCSampleStreamer::Wake() {
  // Most blocks queue no read: the thread then sleeps through them.
  CCvSampleStreamManager* m = GetStreamManager();
  if (!m || m->TakeReadsQueued()) wake_.Set();
}

void CCorvelPCSampleStreamer::ServeNow(int32_t count) {
  if (CCvSampleStreamManager* m = GetStreamManager()) m->Serve(count);
}

bool CCorvelPCSampleStreamer::ServeQueued() {
  CCvSampleStreamManager* m = GetStreamManager();
  const int32_t queued = m ? m->GetQueuedCount() : 0;
  if (queued <= 0) return false;
  // A pass serves the newest read of one queue and swaps the queues: two
  // passes a read, and a failed read leaves its queue as a served one does.
  for (int32_t i = 0; i < 2 * queued + 2 && m->GetQueuedCount() > 0; ++i) m->Serve(1);
  return true;
}

void CCorvelPCSampleStreamer::SetStreamManager(CCvSampleStreamManager* manager) {
  std::lock_guard<std::mutex> guard(serving_);
  manager_.store(manager, std::memory_order_release);
}

int32_t CCorvelPCSampleStreamer::DoStream() {
  OsSetThreadName(kThreadName);
  while (!stop_.Wait(0)) {
    for (;;) {
      std::lock_guard<std::mutex> guard(serving_);
      CCvSampleStreamManager* m = GetStreamManager();
      if (!m || m->GetQueuedCount() <= 0) break;
      m->Serve(1);
    }
    wake_.Wait();
  }
  return 0;
}

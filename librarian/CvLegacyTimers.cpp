#include "librarian/CvLegacyTimers.h"

#include <mutex>
#include <new>

namespace {
constexpr int32_t kNoMemory = -10005;

struct Queues {
  std::mutex lock;
  CCvUtilTimerQueue* queue[2] = {nullptr, nullptr};
};

// Never destroyed: devices and volumes left at exit may still ask for their
// queue after the owners of the queues have deleted them.
Queues& TheQueues() {
  static Queues* queues = new Queues;
  return *queues;
}

std::atomic<uint32_t> gIdleDelayMs{10000};
}  // namespace

int32_t EnsureLegacyTimerQueue(CvLegacyQueue which, CCvUtilTimerQueue** queue) {
  Queues& qs = TheQueues();
  std::lock_guard<std::mutex> guard(qs.lock);
  CCvUtilTimerQueue*& q = qs.queue[static_cast<int>(which)];
  if (!q) {
    auto* made = new (std::nothrow) CCvUtilTimerQueue;
    if (!made) return kNoMemory;
    if (int r = made->Init()) {
      delete made;
      return r;
    }
    q = made;
  }
  if (queue) *queue = q;
  return 0;
}

CCvUtilTimerQueue* LegacyTimerQueue(CvLegacyQueue which) {
  Queues& qs = TheQueues();
  std::lock_guard<std::mutex> guard(qs.lock);
  return qs.queue[static_cast<int>(which)];
}

void DeleteLegacyTimerQueue(CvLegacyQueue which) {
  Queues& qs = TheQueues();
  CCvUtilTimerQueue* q;
  {
    std::lock_guard<std::mutex> guard(qs.lock);
    q = qs.queue[static_cast<int>(which)];
    qs.queue[static_cast<int>(which)] = nullptr;
  }
  delete q;
}

uint32_t LegacyIdleDelayMs() { return gIdleDelayMs.load(std::memory_order_relaxed); }
void SetLegacyIdleDelayForTests(uint32_t milliseconds) { gIdleDelayMs.store(milliseconds, std::memory_order_relaxed); }

// --- use count with idle close ------------------------------------------------

CvIdleUse::CvIdleUse(CvLegacyQueue which) : which_(which) {
  node_.callback = &CvIdleUse::OnIdleTimer;
  node_.user = this;
}

CvIdleUse::~CvIdleUse() {
  // The concrete class has closed already; only the node may still be linked.
  if (CCvUtilTimerQueue* q = LegacyTimerQueue(which_)) q->Remove(&node_, nullptr);
}

int32_t CvIdleUse::LockQueue(CCvUtilTimerQueue** queue) {
  if (int32_t r = EnsureLegacyTimerQueue(which_, queue)) return r;
  return (*queue)->GetMutex()->Lock();
}

int32_t CvIdleUse::AcquireUse() {
  CCvUtilTimerQueue* q = nullptr;
  if (int32_t r = LockQueue(&q)) return r;
  int32_t r = 0;
  if (uses_.load() == 0) r = OpenUse();
  if (r == 0) uses_.fetch_add(1);
  q->GetMutex()->Unlock();
  return r;
}

int32_t CvIdleUse::ReleaseUse() {
  CCvUtilTimerQueue* q = nullptr;
  if (int32_t r = LockQueue(&q)) return r;
  const int32_t r = ReleaseUseLocked();
  q->GetMutex()->Unlock();
  return r;
}

int32_t CvIdleUse::ReleaseUseLocked() {
  int32_t r = 0;
  const int32_t n = uses_.load();
  if (n == 1) r = CloseUse();
  if (n > 0 && r == 0) uses_.fetch_sub(1);
  return r;
}

int32_t CvIdleUse::ReleaseUseLater(uint32_t milliseconds) {
  CCvUtilTimerQueue* q = nullptr;
  if (int32_t r = LockQueue(&q)) return r;
  bool pending = false;
  int32_t r = q->Remove(&node_, &pending);
  if (r == 0 && pending) r = ReleaseUseLocked();
  if (r == 0) r = q->Add(&node_);
  if (r == 0) r = q->Schedule(&node_, milliseconds);
  q->GetMutex()->Unlock();
  return r;
}

void CvIdleUse::CloseUseNow() {
  CCvUtilTimerQueue* q = LegacyTimerQueue(which_);
  if (q && q->GetMutex()->Lock() == 0) {
    q->Remove(&node_, nullptr);
    if (uses_.exchange(0) != 0) CloseUse();
    q->GetMutex()->Unlock();
  } else if (uses_.exchange(0) != 0) {
    CloseUse();
  }
}

// On the queue's worker thread, with the queue's mutex held and the node
// already unlinked by the queue. It goes through no queue look-up, so a queue
// being deleted is never made anew from here.
void CvIdleUse::OnIdleTimer(void* self) { static_cast<CvIdleUse*>(self)->ReleaseUseLocked(); }

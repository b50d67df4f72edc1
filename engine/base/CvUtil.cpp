#include "engine/base/CvUtil.h"

#include <cerrno>
#include <new>

#include "os/OsClock.h"
#include "os/OsThread.h"

void SetThreadName(const char* name) { OsSetThreadName(name); }

std::string CvThreadName(pthread_t thread) { return OsThreadName(thread); }

void SetTimeCriticalPriority() { OsSetTimeCriticalPriority(); }

// --- mutex ---------------------------------------------------------------------

CCvUtilMutex::~CCvUtilMutex() {
  if (created_) pthread_mutex_destroy(&mutex_);
}

int CCvUtilMutex::Create() {
  pthread_mutexattr_t attr;
  int r = pthread_mutexattr_init(&attr);
  if (r) return r;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);  // refused quietly where absent
  r = pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
  created_ = r == 0;
  return r;
}

int CCvUtilMutex::Lock() { return created_ ? pthread_mutex_lock(&mutex_) : EINVAL; }
int CCvUtilMutex::Unlock() { return created_ ? pthread_mutex_unlock(&mutex_) : EINVAL; }

// --- timer task ----------------------------------------------------------------

CCvUtilTimerTask::~CCvUtilTimerTask() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int CCvUtilTimerTask::Start() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    return EAGAIN;
  }
  return 0;
}

int CCvUtilTimerTask::Arm(uint32_t milliseconds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_ = false;
    armed_ = true;
    due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  }
  wake_.notify_all();
  return 0;
}

int CCvUtilTimerTask::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
  return 0;
}

int CCvUtilTimerTask::GetState() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_) return 0;
  if (serving_ || (armed_ && std::chrono::steady_clock::now() >= due_)) return 2;
  return armed_ ? 1 : 0;
}

void CCvUtilTimerTask::Run() {
  SetThreadName("CCvUtilWinTimerTask::WorkerThreadGlue");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (quit_) break;
    if (!armed_) {
      wake_.wait(lock);
      continue;
    }
    if (wake_.wait_until(lock, due_) != std::cv_status::timeout && !quit_) continue;
    if (quit_) break;
    if (!armed_ || std::chrono::steady_clock::now() < due_) continue;
    armed_ = false;
    serving_ = true;
    lock.unlock();
    callback_(user_);
    lock.lock();
    serving_ = false;
    if (!armed_) idle_ = true;
  }
}

// --- timer queue ---------------------------------------------------------------

CCvUtilTimerQueue::~CCvUtilTimerQueue() {
  delete task_;
  delete mutex_;
}

int CCvUtilTimerQueue::Init() {
  auto* m = new (std::nothrow) CCvUtilMutex;
  if (!m) return kCvUtilNoMemory;
  mutex_ = m;
  if (int r = mutex_->Create()) return r;
  task_ = new (std::nothrow) CCvUtilTimerTask(&CCvUtilTimerQueue::Fire, this);
  if (!task_) return kCvUtilNoMemory;
  return task_->Start();
}

int CCvUtilTimerQueue::Rearm() {
  int64_t earliest = 0;
  for (CvUtilTimerNode* n = head_; n; n = n->next)
    if (n->due > 0 && (earliest == 0 || n->due < earliest)) earliest = n->due;
  if (earliest == 0) return task_->Cancel();  // nothing needs to fire
  const int64_t now = OsSystemTime100ns();
  return task_->Arm(earliest > now ? static_cast<uint32_t>((earliest - now) / 10000) : 0);
}

int CCvUtilTimerQueue::Add(CvUtilTimerNode* node) {
  if (!mutex_ || !node) return EINVAL;
  if (int r = mutex_->Lock()) return r;
  node->due = 0;
  node->next = head_;
  head_ = node;
  const int armed = Rearm();
  const int r = mutex_->Unlock();
  return armed ? armed : r;
}

int CCvUtilTimerQueue::Remove(CvUtilTimerNode* node, bool* found) {
  if (found) *found = false;
  if (!mutex_ || !node) return EINVAL;
  if (int r = mutex_->Lock()) return r;
  bool hit = false;
  for (CvUtilTimerNode** p = &head_; *p; p = &(*p)->next)
    if (*p == node) {
      *p = node->next;
      node->next = nullptr;
      hit = true;
      break;
    }
  const int armed = hit ? Rearm() : 0;
  if (found) *found = hit;
  const int r = mutex_->Unlock();
  return armed ? armed : r;
}

int CCvUtilTimerQueue::Schedule(CvUtilTimerNode* node, uint32_t milliseconds) {
  if (!mutex_ || !node) return EINVAL;
  if (int r = mutex_->Lock()) return r;
  node->due = OsSystemTime100ns() + static_cast<int64_t>(milliseconds) * 10000;
  if (node->due <= 0) node->due = 1;
  const int armed = Rearm();
  const int r = mutex_->Unlock();
  return armed ? armed : r;
}

// Callbacks run with the queue's mutex held; it is re-entrant, so they may add,
// remove and schedule nodes of this queue.
void CCvUtilTimerQueue::Fire(void* self) {
  auto* q = static_cast<CCvUtilTimerQueue*>(self);
  const int64_t now = OsSystemTime100ns();
  if (q->mutex_->Lock()) return;
  for (CvUtilTimerNode** p = &q->head_; *p;) {
    CvUtilTimerNode* n = *p;
    if (n->due > 0 && n->due <= now) {
      *p = n->next;
      n->next = nullptr;
      n->due = 0;
      n->callback(n->user);
    } else {
      p = &n->next;
    }
  }
  q->Rearm();
  q->mutex_->Unlock();
}

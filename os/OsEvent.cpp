#include "os/OsEvent.h"

#include <chrono>

void OsEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  if (manual_) cond_.notify_all();
  else cond_.notify_one();
}

void OsEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool OsEvent::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (milliseconds == kInfinite) {
    cond_.wait(lock, [this] { return set_; });
  } else if (!cond_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; })) {
    return false;
  }
  if (!manual_) set_ = false;
  return true;
}

void OsEventPair::Set(int which) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_[which ? 1 : 0] = true;
  }
  cond_.notify_all();
}

int OsEventPair::WaitAny(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return set_[0] || set_[1]; };
  if (milliseconds == OsEvent::kInfinite) cond_.wait(lock, ready);
  else if (!cond_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) return -1;
  const int which = set_[0] ? 0 : 1;
  set_[which] = false;
  return which;
}

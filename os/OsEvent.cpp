#include "os/OsEvent.h"

#include <chrono>

void OsEvent::Set() {
  if (set_.exchange(true)) return;  // set already: whoever set it wakes the waiter
  // A waiter counts itself before it tests the flag, and this reads the count
  // after setting the flag: at least one of the two sees the other. With
  // nobody counted, the next waiter finds the flag set and does not sleep.
  if (sleepers_.load() == 0) return;
  // A waiter between its test and its sleep holds the mutex: taking it here
  // means the notify reaches it asleep or finds it gone.
  { std::lock_guard<std::mutex> lock(mutex_); }
  if (manual_) cond_.notify_all();
  else cond_.notify_one();
}

void OsEvent::Reset() { set_.store(false); }

bool OsEvent::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  sleepers_.fetch_add(1);
  auto isSet = [this] { return set_.load(); };
  bool got = true;
  if (milliseconds == kInfinite) cond_.wait(lock, isSet);
  else got = cond_.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet);
  sleepers_.fetch_sub(1);
  if (!got) return false;
  // Auto-reset: the waiters consume under the mutex, so only a Set can come
  // between the test and this, and it finds the flag set and adds nothing.
  if (!manual_) set_.store(false);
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

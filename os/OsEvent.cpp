#include "os/OsEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

namespace {
using Clock = std::chrono::steady_clock;

long Futex(const std::atomic<uint32_t>& word, int op, uint32_t value, const timespec* timeout) {
  // The word is private to this process: the private futex skips the
  // shared-memory lookup.
  return syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), op | FUTEX_PRIVATE_FLAG, value, timeout,
                 nullptr, 0);
}
}  // namespace

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

bool OsWaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t value, int64_t timeoutNs) {
  if (word.load(std::memory_order_acquire) != value) return true;
  if (timeoutNs < 0) {
    Futex(word, FUTEX_WAIT, value, nullptr);
    return true;
  }
  timespec t{static_cast<time_t>(timeoutNs / 1000000000), static_cast<long>(timeoutNs % 1000000000)};
  return !(Futex(word, FUTEX_WAIT, value, &t) == -1 && errno == ETIMEDOUT);
}

void OsWakeWaiting(const std::atomic<uint32_t>& word, int count) { Futex(word, FUTEX_WAKE, count, nullptr); }

void OsEvent::Set() {
  if (set_.exchange(1u) == 1u) return;  // set already: whoever set it wakes the waiter
  // A waiter counts itself before it tests the flag, and this reads the count
  // after setting the flag: at least one of the two sees the other. With
  // nobody counted, the next waiter finds the flag set and does not sleep; a
  // waiter about to sleep finds the word changed and does not sleep either.
  if (sleepers_.load() == 0) return;
  OsWakeWaiting(set_, manual_ ? INT_MAX : 1);
}

void OsEvent::Reset() { set_.store(0u); }

bool OsEvent::Take() {
  if (manual_) return set_.load() == 1u;
  uint32_t expected = 1u;
  return set_.compare_exchange_strong(expected, 0u);
}

bool OsEvent::Wait(uint32_t milliseconds) {
  if (Take()) return true;
  if (milliseconds == 0) return false;
  const bool forever = milliseconds == kInfinite;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  sleepers_.fetch_add(1);
  bool got = false;
  for (;;) {
    // Tested after counting itself: a Set from here on either wakes this
    // sleep or changes the word before it begins.
    if ((got = Take())) break;
    int64_t left = -1;
    if (!forever) {
      left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
    }
    // Another waiter of an auto-reset event may take the Set that woke this
    // one: the loop then sleeps again.
    OsWaitWhileEqual(set_, 0u, left);
  }
  sleepers_.fetch_sub(1);
  return got;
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

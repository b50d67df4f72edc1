/*
 * Runs a callback once per period on a dedicated thread, which sleeps to an absolute monotonic
 * deadline that moves on by one period each time. Stop sets quit_ and joins the thread. Start and
 * Stop belong to one controlling thread, since running_ is tested and set in separate steps.
 */
#include "os/OsPeriodicTimer.h"

#include <cerrno>
#include <ctime>

namespace {
void AddNanoseconds(timespec& t, long ns) {
  t.tv_nsec += ns;
  while (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
}
bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
}  // namespace

bool OsPeriodicTimer::Start(uint32_t periodMs, Callback callback, void* user, const std::string& threadName,
                            bool timeCritical) {
  if (running_.load() || !callback) return false;
  if (periodMs < kMinimumPeriodMs) periodMs = kMinimumPeriodMs;
  quit_.store(false);
  const long periodNs = static_cast<long>(periodMs) * 1000000L;
  thread_ = std::make_unique<OsThread>();
  const bool ok = thread_->Start([this, periodNs, callback, user, threadName, timeCritical] {
    OsSetThreadName(threadName.c_str());
    if (timeCritical) OsSetTimeCriticalPriority();
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!quit_.load(std::memory_order_acquire)) {
      AddNanoseconds(next, periodNs);
      // The deadline is absolute, so a sleep cut short by a signal is simply resumed.
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
      }
      // A Stop during the sleep suppresses the tick that was due.
      if (quit_.load(std::memory_order_acquire)) break;
      callback(user);
      ticks_.fetch_add(1, std::memory_order_relaxed);
      // After a long stall, tick once and resume from now rather than firing a burst.
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      timespec limit = next;
      // With a 10 ms period the schedule is dropped once it lags by more than 100 ms.
      AddNanoseconds(limit, 10 * periodNs);
      if (Before(limit, now)) next = now;
    }
  });
  if (ok) running_.store(true, std::memory_order_release);
  return ok;
}

void OsPeriodicTimer::Stop() {
  if (!running_.load()) return;
  quit_.store(true, std::memory_order_release);
  // Nothing wakes the sleeping thread, so this can take up to a period.
  thread_->Join();
  thread_.reset();
  running_.store(false, std::memory_order_release);
}

#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Sleeps while word still holds value, for at most timeoutNs nanoseconds
// (negative: no limit); false on a time-out. A wake, a change of the word
// or a spurious return all end the sleep: callers test the word again.
bool OsWaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t value, int64_t timeoutNs = -1);
// Wakes up to count threads asleep in OsWaitWhileEqual on word. One system
// call, no lock: the audio thread may call it.
void OsWakeWaiting(const std::atomic<uint32_t>& word, int count);

// An event that threads wait on: auto-reset (one waiter released per Set, the
// event clears as it releases it) or manual-reset (stays set until Reset).
// Set takes no lock at all, and makes no system call when the event is set
// already or nobody sleeps on it, so the audio thread may signal every block
// without ever waiting on the thread it wakes.
class OsEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  explicit OsEvent(bool manualReset = false, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet ? 1u : 0u) {}

  void Set();
  void Reset();
  // True when the event was set within the time (milliseconds, kInfinite for no limit).
  bool Wait(uint32_t milliseconds = kInfinite);

 private:
  bool Take();
  const bool manual_;
  std::atomic<uint32_t> set_;         // 1 while set; the word sleepers wait on
  std::atomic<int32_t> sleepers_{0};  // waiters that may be asleep on it
};

// Waits for the first of two events; 0 or 1 names the one that was set, -1 a time-out.
// Both must be auto-reset events owned by the caller.
class OsEventPair {
 public:
  OsEventPair() = default;
  void Set(int which);
  int WaitAny(uint32_t milliseconds = OsEvent::kInfinite);

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool set_[2] = {false, false};
};

#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// An event that threads wait on: auto-reset (one waiter released per Set, the
// event clears as it releases it) or manual-reset (stays set until Reset).
// Set takes no lock when the event is set already or nobody sleeps on it, so
// the audio thread may signal every block.
class OsEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  explicit OsEvent(bool manualReset = false, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}

  void Set();
  void Reset();
  // True when the event was set within the time (milliseconds, kInfinite for no limit).
  bool Wait(uint32_t milliseconds = kInfinite);

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  const bool manual_;
  std::atomic<bool> set_;
  std::atomic<int32_t> sleepers_{0};  // waiters inside Wait, counted under the mutex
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

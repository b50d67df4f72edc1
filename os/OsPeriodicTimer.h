#pragma once
// A periodic timer in the shape of a multimedia timer: the callback runs every
// period on one thread of its own, against an absolute schedule, so a late tick
// does not push the later ones. The thread is named and may ask for real-time
// priority; a tick that overruns the period is followed at once by the next.
#include <atomic>
#include <memory>
#include <cstdint>
#include <string>

#include "os/OsThread.h"

class OsPeriodicTimer {
 public:
  using Callback = void (*)(void* user);
  static constexpr uint32_t kMinimumPeriodMs = 1;

  OsPeriodicTimer() = default;
  ~OsPeriodicTimer() { Stop(); }
  OsPeriodicTimer(const OsPeriodicTimer&) = delete;
  OsPeriodicTimer& operator=(const OsPeriodicTimer&) = delete;

  bool Start(uint32_t periodMs, Callback callback, void* user, const std::string& threadName, bool timeCritical);
  // Returns once no tick runs and none will.
  void Stop();
  bool Running() const { return running_.load(std::memory_order_acquire); }
  uint64_t Ticks() const { return ticks_.load(std::memory_order_relaxed); }

 private:
  std::unique_ptr<OsThread> thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
  std::atomic<uint64_t> ticks_{0};
};

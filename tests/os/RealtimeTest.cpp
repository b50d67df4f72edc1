// Real-time priority and locked memory as the system grants them: the audio
// thread takes the highest priority within the limit, its workers one below,
// and memory is locked up to the memory lock limit and no further.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "os/OsLog.h"
#include "os/OsRealtime.h"

namespace {

// The priority a new thread ends with after asking for it.
int PriorityOfAThreadAsking(int below) {
  int seen = -1;
  std::thread t([&] {
    OsSetRealtimePriority(below);
    seen = OsCurrentRealtimePriority();
  });
  t.join();
  return seen;
}

bool LogHas(const std::string& text) {
  for (const std::string& line : OsLogLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

struct PriorityCase {
  int ceiling, audio, worker;
};

bool GrantedAsExpected(const PriorityCase& c) {
  OsSetRealtimeCeiling(c.ceiling);
  const int audio = PriorityOfAThreadAsking(0);
  const int worker = PriorityOfAThreadAsking(1);
  // Without any right to real time (an ordinary user without an audio
  // group) both stay at normal priority, and the log says so.
  if (audio == 0) return worker == 0 && LogHas("no real-time priority granted");
  return audio == c.audio && worker == c.worker &&
         LogHas("SCHED_FIFO " + std::to_string(c.audio) + " for the audio thread, " + std::to_string(c.worker));
}

// Each case in a process of its own: the ceiling and the one log line are
// the process's.
TEST(OsRealtime, ThreadsTakeTheHighestPriorityGrantedAndWorkersOneBelow) {
  const PriorityCase cases[] = {{95, 95, 94}, {99, 99, 98}, {1, 1, 1}, {0, 0, 0}};
  for (const PriorityCase& c : cases) {
    SCOPED_TRACE(c.ceiling);
    EXPECT_EXIT(std::exit(GrantedAsExpected(c) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  }
}

// The priority a new thread ends with after asking for one below served.
int PriorityOfAThreadServing(int served) {
  int seen = -1;
  std::thread([&] {
    OsSetRealtimePriorityBelow(served);
    seen = OsCurrentRealtimePriority();
  }).join();
  return seen;
}

// A thread that renders for another takes one below it, whoever set that
// one's priority, and never more than the process may ask for; with
// nothing to serve at real time it keeps the normal policy.
TEST(OsRealtime, AThreadServingAnotherTakesOneBelowItWithinTheCeiling) {
  if (PriorityOfAThreadAsking(0) == 0) GTEST_SKIP() << "no real-time priority granted here";
  struct Case {
    int ceiling, served, expected;
  };
  const Case cases[] = {{99, 90, 89}, {99, 35, 34}, {99, 2, 1}, {99, 1, 1}, {99, 0, 0}, {20, 90, 20}, {0, 90, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ceiling) + " " + std::to_string(c.served));
    EXPECT_EXIT(
        {
          OsSetRealtimeCeiling(c.ceiling);
          std::exit(PriorityOfAThreadServing(c.served) == c.expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Locks a small block under a limit of 256 KB, then refuses one past it.
bool LockedWithinTheLimit() {
  rlimit r{};
  getrlimit(RLIMIT_MEMLOCK, &r);
  r.rlim_cur = 256 * 1024;
  if (setrlimit(RLIMIT_MEMLOCK, &r) != 0) return true;  // nothing to try here
  std::vector<char> small(64 * 1024), large(512 * 1024);
  const bool first = OsLockRealtimeMemory(small.data(), small.size());
  const size_t locked = OsLockedRealtimeBytes();
  const bool second = OsLockRealtimeMemory(large.data(), large.size());
  return first && locked >= small.size() && locked <= small.size() + 2 * 4096 && !second &&
         OsLockedRealtimeBytes() == locked && LogHas("leaves the rest unlocked") && !OsLockRealtimeMemory(nullptr, 10);
}

TEST(OsRealtime, MemoryIsLockedUpToTheLimitAndNoFurther) {
  EXPECT_EXIT(std::exit(LockedWithinTheLimit() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

#include "os/OsEvent.h"
#include "os/OsWake.h"

TEST(OsEvent, AutoResetReleasesOneWaitPerSignalledStretch) {
  OsEvent e(false, false);
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  e.Set();  // setting a set event adds nothing
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
  EXPECT_TRUE(OsEvent(false, true).Wait(0));
}

TEST(OsEvent, ManualResetStaysSetUntilReset) {
  OsEvent e(true, false);
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
}

// Two threads hand a token back and forth, each waking the other and then
// sleeping: a wake-up lost between a waiter's test and its sleep stalls the
// exchange, which the time limit turns into a failure instead of a hang.
TEST(OsEvent, NoWakeUpIsLostBetweenThreads) {
  OsEvent ping(false, false), pong(false, false);
  constexpr int kRounds = 20000;
  std::atomic<int> stalls{0};
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (!ping.Wait(5000)) {
        ++stalls;
        return;
      }
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds && stalls == 0; ++i) {
    ping.Set();
    if (!pong.Wait(5000)) ++stalls;
  }
  other.join();
  EXPECT_EQ(stalls, 0);
}

// Another thread's wakes make the descriptor readable, however many there
// were; a clear on the watching side leaves it quiet until the next.
TEST(OsWake, WakesFromAnotherThreadReadOnceAndClear) {
  OsWake wake;
  ASSERT_GE(wake.Fd(), 0);
  auto readable = [&](int ms) {
    pollfd p{wake.Fd(), POLLIN, 0};
    return poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
  };
  EXPECT_FALSE(readable(0));
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) wake.Wake();
  });
  EXPECT_TRUE(readable(10000));
  other.join();
  wake.Clear();
  EXPECT_FALSE(readable(0));
  wake.Clear();  // nothing to read: returns at once
  wake.Wake();
  EXPECT_TRUE(readable(0));
}

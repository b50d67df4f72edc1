/*
 * Checks the engine's thread, mutex and timer-queue helpers against real threads. The timer tests
 * share one callback, which counts its firings through the node's user pointer and can queue a
 * second node from inside itself. As callbacks may run on another thread, the count is atomic and
 * the tests poll it up to a deadline.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/base/CvUtil.h"

namespace {

TEST(CvUtil, ThreadRegistryKeepsFullName) {
  std::string seen;
  std::thread t([&] {
    SetThreadName("CCorvelPCFillThread::DoFill2");
    seen = CvThreadName(pthread_self());
    char system[32] = {};
    pthread_getname_np(pthread_self(), system, sizeof system);
    // Linux keeps at most 15 characters of a thread name plus the terminator, so the system sees a
    // cut name while the registry returns all of it.
    EXPECT_EQ(std::string(system), "CCorvelPCFillTh");
    SetTimeCriticalPriority();  // without real-time rights nothing fails
  });
  // The join orders the thread's write to seen before the read below.
  t.join();
  EXPECT_EQ(seen, "CCorvelPCFillThread::DoFill2");
}

TEST(CvUtil, MutexIsReentrant) {
  CCvUtilMutex m;
  EXPECT_NE(m.Lock(), 0);  // not created yet
  ASSERT_EQ(m.Create(), 0);
  EXPECT_EQ(m.Lock(), 0);
  EXPECT_EQ(m.Lock(), 0);
  EXPECT_EQ(m.Unlock(), 0);
  EXPECT_EQ(m.Unlock(), 0);
}

struct Fired {
  std::atomic<int> count{0};
  CCvUtilTimerQueue* queue = nullptr;
  CvUtilTimerNode* again = nullptr;
};

void Count(void* user) {
  auto* f = static_cast<Fired*>(user);
  ++f->count;
  if (f->again) {  // calls the queue from inside its own callback
    f->queue->Add(f->again);
    f->queue->Schedule(f->again, 0);
    f->again = nullptr;
  }
}

// Polls up to 500 times, 2 ms apart, so a missing callback fails after about a second instead of
// hanging.
bool WaitFor(const std::atomic<int>& v, int target) {
  for (int i = 0; i < 500 && v.load() < target; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return v.load() >= target;
}

TEST(CvUtil, TimerQueueFiresScheduledNodesOnly) {
  CCvUtilTimerQueue q;
  ASSERT_EQ(q.Init(), 0);
  Fired scheduled, idle;
  CvUtilTimerNode a{Count, &scheduled}, b{Count, &idle};
  ASSERT_EQ(q.Add(&a), 0);
  ASSERT_EQ(q.Add(&b), 0);  // added, never scheduled
  ASSERT_EQ(q.Schedule(&a, 0), 0);
  EXPECT_TRUE(WaitFor(scheduled.count, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(scheduled.count.load(), 1);  // fired once and left the list
  EXPECT_EQ(idle.count.load(), 0);
  bool found = true;
  CvUtilTimerNode stranger;
  EXPECT_EQ(q.Remove(&stranger, &found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(q.Remove(&b, &found), 0);
  EXPECT_TRUE(found);
}

TEST(CvUtil, CallbackMayUseTheQueue) {
  CCvUtilTimerQueue q;
  ASSERT_EQ(q.Init(), 0);
  Fired f;
  CvUtilTimerNode first{Count, &f}, second{Count, &f};
  f.queue = &q;
  f.again = &second;
  q.Add(&first);
  q.Schedule(&first, 1);
  // The first firing makes the count 1 and queues second, whose firing makes it 2.
  EXPECT_TRUE(WaitFor(f.count, 2));
}

TEST(CvUtil, DestroyingQueueWithArmedTimerCallsNothing) {
  Fired f;
  CvUtilTimerNode n{Count, &f};
  {
    CCvUtilTimerQueue q;
    ASSERT_EQ(q.Init(), 0);
    q.Add(&n);
    q.Schedule(&n, 10000);
  }
  EXPECT_EQ(f.count.load(), 0);
}

}  // namespace

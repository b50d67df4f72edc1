#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "os/OsThread.h"

namespace {

// A thread named by the one routine is found by its handle from another
// thread with the full name, while the system keeps the first 15 characters.
TEST(OsThreadName, FoundByHandleWithTheFullName) {
  const struct {
    const char* name;
    const char* system;
  } cases[] = {
      {"Streamer", "Streamer"},
      {"ExactlyFifteen!", "ExactlyFifteen!"},
      {"CCorvelPCFillThread::DoFill2", "CCorvelPCFillTh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<void> named, looked;
    std::string own, system;
    std::thread t([&] {
      OsSetThreadName(c.name);
      own = OsCurrentThreadName();
      char buffer[32] = {};
      pthread_getname_np(pthread_self(), buffer, sizeof buffer);
      system = buffer;
      named.set_value();
      looked.get_future().wait();
    });
    named.get_future().wait();
    EXPECT_EQ(OsThreadName(t.native_handle()), c.name);
    looked.set_value();
    t.join();
    EXPECT_EQ(own, c.name);
    EXPECT_EQ(system, c.system);
  }
  EXPECT_EQ(OsThreadName(pthread_t{}), "");
}

}  // namespace

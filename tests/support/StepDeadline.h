#pragma once
// Ends the test program when a test outlives its time, naming the step it
// hung in: a library call that blocks (a JACK server that starves or went
// away) must fail the test, not hold the whole run until ctest's time-out.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class StepDeadline {
 public:
  explicit StepDeadline(int seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "test still in step \"%s\" after %d s: giving up\n", step_, seconds);
            std::fflush(stderr);
            std::_Exit(3);
          }
        }) {}
  ~StepDeadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  void Step(const char* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = name;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  const char* step_ = "start";
  std::thread thread_;
};

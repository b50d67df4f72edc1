#pragma once
#include <cstdint>
#include <pthread.h>
#include <string>

// The one routine that names a thread: for debuggers (the system keeps 15
// characters) and in the process's registry, which keeps the full name and
// answers it by thread handle or, on the thread itself, at no cost.
void OsSetThreadName(const char* name);
const char* OsCurrentThreadName();
// The full name registered for a thread, empty when it has none.
std::string OsThreadName(pthread_t thread);
// The system's id of the calling thread (as /proc/<pid>/task lists it).
int OsCurrentThreadId();

// The audio thread's real-time priority, the highest the system grants
// (OsSetRealtimePriority); without the right to it the thread keeps its own.
void OsSetTimeCriticalPriority();

#include <functional>

// A joinable worker thread. The body runs on the new thread; Join waits at most
// the given milliseconds (kept for callers that bound their wait) and reports
// whether the thread ended.
class OsThread {
 public:
  OsThread() = default;
  ~OsThread();
  OsThread(const OsThread&) = delete;
  OsThread& operator=(const OsThread&) = delete;

  bool Start(std::function<void()> body);
  bool Join(uint32_t milliseconds = 0xFFFFFFFFu);
  bool IsRunning() const { return started_ && !joined_; }

 private:
  struct State;
  State* state_ = nullptr;
  bool started_ = false;
  bool joined_ = false;
};

#include "os/OsThread.h"

#include "os/OsRealtime.h"

#include <cstring>
#include <map>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {
thread_local char tFullName[128] = "";

std::mutex gNamesLock;
// Never destroyed: a thread that starts while the process exits may still name
// itself after the statics are gone.
std::map<pthread_t, std::string>& Names() {
  static auto* names = new std::map<pthread_t, std::string>;
  return *names;
}
}  // namespace

void OsSetThreadName(const char* name) {
  if (!name) return;
  std::strncpy(tFullName, name, sizeof tFullName - 1);
  tFullName[sizeof tFullName - 1] = 0;
  char shortName[16];
  std::strncpy(shortName, name, 15);
  shortName[15] = 0;
  pthread_setname_np(pthread_self(), shortName);
  std::lock_guard<std::mutex> lock(gNamesLock);
  Names()[pthread_self()] = name;
}

const char* OsCurrentThreadName() { return tFullName; }

std::string OsThreadName(pthread_t thread) {
  std::lock_guard<std::mutex> lock(gNamesLock);
  auto it = Names().find(thread);
  return it == Names().end() ? std::string() : it->second;
}

int OsCurrentThreadId() { return static_cast<int>(gettid()); }

void OsSetTimeCriticalPriority() { OsSetRealtimePriority(0); }

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct OsThread::State {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
};

OsThread::~OsThread() {
  if (started_ && !joined_) Join();
  delete state_;
}

bool OsThread::Start(std::function<void()> body) {
  if (started_) return false;
  state_ = new State;
  State* s = state_;
  try {
    s->thread = std::thread([s, body = std::move(body)] {
      body();
      std::lock_guard<std::mutex> lock(s->mutex);
      s->finished = true;
      s->done.notify_all();
    });
  } catch (...) {
    return false;
  }
  started_ = true;
  return true;
}

bool OsThread::Join(uint32_t milliseconds) {
  if (!started_ || joined_) return true;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (milliseconds != 0xFFFFFFFFu &&
        !state_->done.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return state_->finished; })) {
      return false;
    }
  }
  state_->thread.join();
  joined_ = true;
  return true;
}

#include "os/OsThread.h"

#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace {
thread_local char tFullName[128] = "";
}

void OsSetThreadName(const char* name) {
  if (!name) return;
  std::strncpy(tFullName, name, sizeof tFullName - 1);
  tFullName[sizeof tFullName - 1] = 0;
  char shortName[16];
  std::strncpy(shortName, name, 15);
  shortName[15] = 0;
  pthread_setname_np(pthread_self(), shortName);
}

const char* OsCurrentThreadName() { return tFullName; }

void OsSetTimeCriticalPriority() {
  sched_param p{};
  p.sched_priority = sched_get_priority_max(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);  // refused quietly without rights
}

/*
 * Reads the monotonic and wall clocks and sleeps for whole milliseconds.
 */
#include "os/OsClock.h"

#include <cerrno>
#include <ctime>

uint64_t OsMicroseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

int64_t OsSystemTime100ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds between 1601-01-01 and 1970-01-01.
  constexpr int64_t kEpochDelta = 11644473600LL;
  // The start of 1970 gives 116444736000000000.
  return (static_cast<int64_t>(ts.tv_sec) + kEpochDelta) * 10000000LL + ts.tv_nsec / 100;
}

void OsSleepMilliseconds(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep stores the time left in ts, so a signal does not shorten the sleep.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

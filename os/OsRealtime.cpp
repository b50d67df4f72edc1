#include "os/OsRealtime.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "os/OsLog.h"

namespace {
std::atomic<int> gCeiling{-1};
std::atomic<bool> gPriorityLogged{false};
std::atomic<size_t> gLocked{0};
std::atomic<bool> gLockRefused{false};

int RtprioLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_RTPRIO, &r) != 0) return 0;
  if (r.rlim_cur == RLIM_INFINITY) return 1 << 30;
  return static_cast<int>(std::min<rlim_t>(r.rlim_cur, 1 << 30));
}

bool TryFifo(int priority) {
  if (priority < 1) return false;
  sched_param p{};
  p.sched_priority = priority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

void LogPriority(int granted, int below, int limit) {
  if (gPriorityLogged.exchange(true)) return;
  std::string line;
  const std::string limitText = limit >= (1 << 30) ? "unlimited" : std::to_string(limit);
  if (granted > 0) {
    const int audio = granted + below;
    line = "SCHED_FIFO " + std::to_string(audio) + " for the audio thread, " + std::to_string(std::max(1, audio - 1)) +
           " for its render workers (RLIMIT_RTPRIO " + limitText + ")";
  } else {
    line = "no real-time priority granted (RLIMIT_RTPRIO " + limitText +
           "): the audio thread and its workers run at normal priority";
  }
  OsLog("real-time", line);
}
}  // namespace

void OsSetRealtimeCeiling(int priority) { gCeiling.store(priority < 0 ? 0 : priority); }

namespace {
// The most the process asks for: the scheduler's, or the ceiling set below it.
int Top() {
  const int top = sched_get_priority_max(SCHED_FIFO);
  const int ceiling = gCeiling.load();
  return ceiling >= 0 ? std::min(top, ceiling) : top;
}

// A privileged process may take what it wants; an ordinary user only up to
// the limit its group grants, and asking above it fails: then `allowed`.
// The priority granted, 0 for none.
int TryWithinLimit(int want, int allowed) {
  if (want >= 1 && TryFifo(want)) return want;
  if (allowed >= 1 && allowed < want && TryFifo(allowed)) return allowed;
  return 0;
}
}  // namespace

bool OsSetRealtimePriority(int below) {
  const int top = Top();
  const int limit = RtprioLimit();
  const int granted = top < 1 ? 0
                              : TryWithinLimit(std::max(1, top - below),
                                               limit >= 1 ? std::max(1, std::min(limit, top) - below) : 0);
  LogPriority(granted, below, limit);
  return granted > 0;
}

bool OsSetRealtimePriorityBelow(int served) {
  if (served < 1) return false;
  const int want = std::min(std::max(1, served - 1), Top());
  const int limit = RtprioLimit();
  return TryWithinLimit(want, std::min(limit, want)) > 0;
}

bool OsSetNormalPriority() {
  sched_param p{};
  p.sched_priority = 0;
  return pthread_setschedparam(pthread_self(), SCHED_OTHER, &p) == 0;
}

uint64_t OsThreadSerial() {
  static std::atomic<uint64_t> next{1};
  thread_local const uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
  return serial;
}

int OsCurrentRealtimePriority() {
  int policy = 0;
  sched_param p{};
  if (pthread_getschedparam(pthread_self(), &policy, &p) != 0) return 0;
  return policy == SCHED_FIFO || policy == SCHED_RR ? p.sched_priority : 0;
}

namespace {
// The whole pages that hold [p, p + bytes).
struct Pages {
  uintptr_t begin, span;
  Pages(const void* p, size_t bytes) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    begin = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    span = ((reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1)) - begin;
  }
};
}  // namespace

namespace {
// Locks the pages of [p, p + bytes) when they fit within RLIMIT_MEMLOCK
// beside what is locked already, and counts them: the bytes locked, 0 when
// none. Kept within the limit even where a privilege would let more
// through: the limit is what the user's group meant the program to hold.
size_t LockWithinLimit(const void* p, size_t bytes, rlimit* limit, bool* bounded) {
  const Pages pages(p, bytes);
  *bounded = getrlimit(RLIMIT_MEMLOCK, limit) == 0 && limit->rlim_cur != RLIM_INFINITY;
  if (*bounded && gLocked.load(std::memory_order_relaxed) + pages.span > limit->rlim_cur) return 0;
  if (mlock(reinterpret_cast<const void*>(pages.begin), pages.span) != 0) return 0;
  gLocked.fetch_add(pages.span, std::memory_order_relaxed);
  return pages.span;
}
}  // namespace

bool OsLockRealtimeMemory(const void* p, size_t bytes) {
  if (!p || bytes == 0 || gLockRefused.load(std::memory_order_relaxed)) return false;
  rlimit r{};
  bool bounded = false;
  if (LockWithinLimit(p, bytes, &r, &bounded) > 0) return true;
  if (!gLockRefused.exchange(true))
    OsLog("real-time", "locked " + std::to_string(gLocked.load() / 1024) + " KB of real-time memory; the memory lock limit (" +
                           (bounded ? std::to_string(r.rlim_cur / 1024) + " KB" : std::string("unlimited")) +
                           ") leaves the rest unlocked");
  return false;
}

size_t OsTryLockMemory(const void* p, size_t bytes) {
  if (!p || bytes == 0) return 0;
  rlimit r{};
  bool bounded = false;
  return LockWithinLimit(p, bytes, &r, &bounded);
}

void OsUnlockRealtimeMemory(const void* p, size_t bytes) {
  if (!p || bytes == 0) return;
  const Pages pages(p, bytes);
  munlock(reinterpret_cast<const void*>(pages.begin), pages.span);
}

void OsForgetLockedBytes(size_t bytes) {
  size_t now = gLocked.load();
  while (!gLocked.compare_exchange_weak(now, now > bytes ? now - bytes : 0)) {
  }
  gLockRefused.store(false);
}

size_t OsLockedRealtimeBytes() { return gLocked.load(std::memory_order_relaxed); }

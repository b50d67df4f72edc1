#include "os/OsLock.h"

#include <atomic>

namespace {
thread_local bool tNoWait = false;
std::atomic<uint64_t> gNoWaitWaits{0};
}  // namespace

void OsLockInit(OsLock* lock) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // The audio thread takes these locks too (the engine's and the stream
  // manager's). With priority inheritance a lower-priority holder, such as
  // the disk streamer, runs at the waiter's priority until it lets go, so
  // the audio thread never waits on a holder that others keep off the CPU.
  // Where the system offers no such locks, a plain recursive lock serves.
  const bool inherit = pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) == 0;
  if (pthread_mutex_init(&lock->mutex, &attr) != 0 && inherit) {
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
    pthread_mutex_init(&lock->mutex, &attr);
  }
  pthread_mutexattr_destroy(&attr);
}

void OsLockDelete(OsLock* lock) { pthread_mutex_destroy(&lock->mutex); }
void OsLockEnter(OsLock* lock) {
  if (tNoWait) {
    if (pthread_mutex_trylock(&lock->mutex) == 0) return;
    gNoWaitWaits.fetch_add(1, std::memory_order_relaxed);
  }
  pthread_mutex_lock(&lock->mutex);
}
void OsLockLeave(OsLock* lock) { pthread_mutex_unlock(&lock->mutex); }
bool OsLockTryEnter(OsLock* lock) { return pthread_mutex_trylock(&lock->mutex) == 0; }

void OsLockMarkNoWaitThread(bool on) { tNoWait = on; }
bool OsLockNoWaitThread() { return tNoWait; }
void OsLockCountWait() {
  if (tNoWait) gNoWaitWaits.fetch_add(1, std::memory_order_relaxed);
}
uint64_t OsLockNoWaitWaits() { return gNoWaitWaits.load(std::memory_order_relaxed); }

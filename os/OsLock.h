#pragma once
#include <pthread.h>

#include <cstdint>

// Lock storage owned by its user. Entering is recursive for the owning thread,
// as the engine and the stream manager re-enter their locks.
struct OsLock {
  pthread_mutex_t mutex;
};

void OsLockInit(OsLock* lock);
void OsLockDelete(OsLock* lock);
void OsLockEnter(OsLock* lock);
void OsLockLeave(OsLock* lock);
bool OsLockTryEnter(OsLock* lock);

// A thread that must never wait (the audio thread, a render worker) marks
// itself; every time such a thread enters a lock another thread holds, the
// wait is counted, for the soak and the tests to see.
void OsLockMarkNoWaitThread(bool on);
bool OsLockNoWaitThread();
uint64_t OsLockNoWaitWaits();
// Counts a wait of the calling thread that is about to sleep on something
// other than a lock (an event, a futex word), when the thread is so marked.
void OsLockCountWait();

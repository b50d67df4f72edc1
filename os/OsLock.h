#pragma once
#include <pthread.h>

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

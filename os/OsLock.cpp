#include "os/OsLock.h"

void OsLockInit(OsLock* lock) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void OsLockDelete(OsLock* lock) { pthread_mutex_destroy(&lock->mutex); }
void OsLockEnter(OsLock* lock) { pthread_mutex_lock(&lock->mutex); }
void OsLockLeave(OsLock* lock) { pthread_mutex_unlock(&lock->mutex); }
bool OsLockTryEnter(OsLock* lock) { return pthread_mutex_trylock(&lock->mutex) == 0; }

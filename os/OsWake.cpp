#include "os/OsWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

OsWake::OsWake() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

OsWake::~OsWake() {
  if (fd_ >= 0) close(fd_);
}

void OsWake::Wake() const {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  // A full counter is already readable: nothing is lost when this fails.
  if (write(fd_, &one, sizeof one) < 0) return;
}

void OsWake::Clear() const {
  if (fd_ < 0) return;
  uint64_t count = 0;
  if (read(fd_, &count, sizeof count) < 0) return;
}

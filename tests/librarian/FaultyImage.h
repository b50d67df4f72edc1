#pragma once
#include <atomic>
#include <cerrno>

#include "librarian/CvDIOImageDevice.h"

namespace legacy_test {

// An image read through pread whose reads fail or come back short where the
// test says.
class FaultyImage : public CCvDIOImageDevice {
 public:
  using CCvDIOImageDevice::CCvDIOImageDevice;
  std::atomic<int64_t> failAt{-1};
  std::atomic<bool> shortRead{false};
  std::atomic<int> reads{0};

 protected:
  int64_t ReadImageAt(void* destination, size_t bytes, int64_t offset) override {
    ++reads;
    const int64_t f = failAt.exchange(-1);
    if (f >= offset && f < offset + static_cast<int64_t>(bytes)) {
      errno = EIO;
      return -1;
    }
    const int64_t got = CCvDIOImageDevice::ReadImageAt(destination, bytes, offset);
    return shortRead.exchange(false) && got > 0 ? got - 1 : got;
  }
};

}  // namespace legacy_test

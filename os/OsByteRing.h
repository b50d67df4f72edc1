#pragma once
// A ring of whole messages with one writer and one reader, neither of which
// locks, allocates or waits: the writer may be a real-time thread. A message
// that does not fit whole is dropped.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class OsByteRing {
 public:
  static constexpr size_t kMostBytes = 0xFFFF;  // of one message

  // capacity: bytes of the ring, a length of two bytes per message included.
  explicit OsByteRing(size_t capacity) : data_(new uint8_t[capacity]), capacity_(capacity) {}

  // The writer's side. False (and nothing written) when there is no room.
  bool Write(const uint8_t* bytes, size_t size) {
    if (!bytes || size == 0 || size > kMostBytes) return false;
    const size_t w = write_.load(std::memory_order_relaxed);
    const size_t r = read_.load(std::memory_order_acquire);
    const size_t used = w - r;
    if (used + 2 + size > capacity_) return false;
    const uint8_t head[2] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    Put(w, head, 2);
    Put(w + 2, bytes, size);
    write_.store(w + 2 + size, std::memory_order_release);
    return true;
  }

  // The reader's side: the next message into out (room for kMostBytes); its
  // size, 0 when none waits.
  size_t Read(uint8_t* out) {
    const size_t r = read_.load(std::memory_order_relaxed);
    if (write_.load(std::memory_order_acquire) == r) return 0;
    uint8_t head[2];
    Get(r, head, 2);
    const size_t size = head[0] | (static_cast<size_t>(head[1]) << 8);
    Get(r + 2, out, size);
    read_.store(r + 2 + size, std::memory_order_release);
    return size;
  }
  // The reader's side: forgets what waits.
  void Clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

 private:
  void Put(size_t at, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) data_[(at + i) % capacity_] = bytes[i];
  }
  void Get(size_t at, uint8_t* bytes, size_t n) const {
    for (size_t i = 0; i < n; ++i) bytes[i] = data_[(at + i) % capacity_];
  }

  std::unique_ptr<uint8_t[]> data_;
  const size_t capacity_;
  // Counts of bytes ever written and read: their difference is what waits.
  std::atomic<size_t> write_{0}, read_{0};
};

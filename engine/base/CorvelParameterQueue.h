#pragma once
// Parameter edits on their way from the user interface to the audio thread: a
// bounded ring of (parameter id, index) pairs with one writer and one reader.
// The slots are part of the object, so neither side ever allocates, and
// neither side waits: a full ring refuses the edit and the writer takes
// another path.
#include <atomic>
#include <cstdint>

struct CorvelParameterUpdate {
  int id = 0;
  int index = 0;
};

class CCorvelParameterQueue {
 public:
  static constexpr int kCapacity = 256;  // a power of two
  static_assert((kCapacity & (kCapacity - 1)) == 0);

  // Writer side. False, queueing nothing, when the ring is full.
  bool Push(int id, int index) {
    const uint32_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= uint32_t{kCapacity}) return false;
    slots_[w & (uint32_t{kCapacity} - 1)] = {id, index};
    write_.store(w + 1, std::memory_order_release);
    return true;
  }

  // Reader side: hands every update queued before the call to apply, oldest
  // first. Updates pushed meanwhile wait for the next drain, so one drain does
  // bounded work. Returns how many were handed on.
  template <typename Apply>
  int Drain(Apply&& apply) {
    const uint32_t first = read_.load(std::memory_order_relaxed);
    const uint32_t end = write_.load(std::memory_order_acquire);
    for (uint32_t r = first; r != end; ++r) {
      const CorvelParameterUpdate u = slots_[r & (uint32_t{kCapacity} - 1)];
      read_.store(r + 1, std::memory_order_release);  // the slot is free for the writer again
      apply(u);
    }
    return static_cast<int>(end - first);
  }

  // Either side: how many updates wait.
  int Pending() const {
    return static_cast<int>(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
  }

 private:
  std::atomic<uint32_t> write_{0};
  std::atomic<uint32_t> read_{0};
  CorvelParameterUpdate slots_[kCapacity];
};

#include "platform/CorvelHandle.h"

#include <cstring>

#include "platform/CorvelPlatform.h"

CCorvelPtrHandle::CCorvelPtrHandle(uint32_t size, uint32_t growthStep)
    : size_(size), step_(growthStep ? growthStep : 16), owns_(1) {
  const uint64_t cap = Round(size);
  if (cap <= 0xFFFFFFFFu) {
    capacity_ = static_cast<uint32_t>(cap);
    data_ = static_cast<uint8_t*>(gCorvelPlatform->Alloc(capacity_));
  }
  if (!data_) {
    size_ = 0;
    capacity_ = 0;
  }
}

CCorvelPtrHandle::CCorvelPtrHandle(void* data, uint32_t bytes)
    : size_(bytes), capacity_(bytes), step_(bytes ? bytes : 1), data_(static_cast<uint8_t*>(data)), owns_(0) {}

CCorvelPtrHandle::~CCorvelPtrHandle() {
  if (owns_) gCorvelPlatform->Free(data_);
}

uint64_t CCorvelPtrHandle::Round(uint64_t n) const {
  if (n == 0) return step_;
  return (n + step_ - 1) / step_ * step_;
}

// The capacity for `needed` bytes when the block must grow: at least half as
// much again as now, so that a stream or list growing a little at a time
// copies its bytes a logarithmic number of times instead of once per step.
uint64_t CCorvelPtrHandle::GrowTo(uint64_t needed) const {
  const uint64_t exact = Round(needed);
  const uint64_t ample = Round(static_cast<uint64_t>(capacity_) + capacity_ / 2);
  return ample > exact && ample <= 0xFFFFFFFFu ? ample : exact;
}

// Builds a new block of `capacity` bytes holding bytes 0..head-1, then the
// `bytes` inserted bytes, then the old bytes from head + drop to the end. The
// old block goes only after the copy, since the inserted bytes may lie in it.
// A failed allocation leaves the handle as it was.
bool CCorvelPtrHandle::Rebuild(uint64_t capacity, bool viaAllocBlock, uint32_t head, const void* inserted,
                               uint32_t bytes, uint32_t drop) {
  if (capacity > 0xFFFFFFFFu) return false;
  const uint32_t cap = static_cast<uint32_t>(capacity);
  uint8_t* block = static_cast<uint8_t*>(viaAllocBlock ? gCorvelPlatform->AllocBlock(cap) : gCorvelPlatform->Alloc(cap));
  if (!block) return false;
  const uint32_t tail = size_ - head - drop;
  if (head) std::memcpy(block, data_, head);
  if (bytes) std::memcpy(block + head, inserted, bytes);
  if (tail) std::memcpy(block + head + bytes, data_ + head + drop, tail);
  if (owns_) gCorvelPlatform->Free(data_);
  data_ = block;
  capacity_ = cap;
  owns_ = 1;
  size_ = head + bytes + tail;
  return true;
}

bool CCorvelPtrHandle::SetSize(uint32_t n) {
  if (!data_) return false;
  // Grows ahead of need, and gives memory back only when at most half of the
  // block would stay in use.
  const uint64_t exact = Round(n);
  const uint64_t cap = exact > capacity_ ? GrowTo(n) : exact <= capacity_ / 2 ? exact : capacity_;
  if (cap != capacity_) {
    const uint32_t keep = n < size_ ? n : size_;
    if (!Rebuild(cap, true, keep, nullptr, 0, size_ - keep)) return false;
  }
  size_ = n;
  return true;
}

bool CCorvelPtrHandle::Append(const void* source, uint32_t n) {
  if (!data_) return false;
  const uint64_t newSize = static_cast<uint64_t>(size_) + n;
  if (newSize > 0xFFFFFFFFu) return false;
  if (newSize > capacity_) return Rebuild(GrowTo(newSize), false, size_, source, n, 0);
  if (n) std::memmove(data_ + size_, source, n);
  size_ = static_cast<uint32_t>(newSize);
  return true;
}

bool CCorvelPtrHandle::Insert(uint32_t offset, const void* source, uint32_t n) {
  if (!data_ || offset > size_ || n == 0) return false;
  const uint64_t newSize = static_cast<uint64_t>(size_) + n;
  if (newSize > 0xFFFFFFFFu) return false;
  if (newSize > capacity_) return Rebuild(GrowTo(newSize), false, offset, source, n, 0);
  std::memmove(data_ + offset + n, data_ + offset, size_ - offset);
  std::memcpy(data_ + offset, source, n);
  size_ = static_cast<uint32_t>(newSize);
  return true;
}

bool CCorvelPtrHandle::Remove(uint32_t offset, uint32_t n) {
  if (!data_ || n == 0 || static_cast<uint64_t>(offset) + n > size_) return false;
  const uint64_t cap = (n == size_) ? step_ : Round(size_ - n);
  // Shrinking the block is a nicety: when it fails the bytes move in place.
  if (cap < capacity_ && Rebuild(cap, false, offset, nullptr, 0, n)) return true;
  std::memmove(data_ + offset, data_ + offset + n, size_ - offset - n);
  size_ -= n;
  return true;
}

bool CCorvelPtrHandle::SetCapacity(uint32_t n) {
  if (!data_) return false;
  const uint64_t cap = Round(n < size_ ? size_ : n);
  if (cap == capacity_) return true;
  return Rebuild(cap, true, size_, nullptr, 0, 0);
}

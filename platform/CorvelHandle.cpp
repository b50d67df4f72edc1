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

// Moves the bytes in use into a new block of `capacity` bytes. A failed
// allocation leaves the handle as it was.
bool CCorvelPtrHandle::Reallocate(uint64_t capacity, bool viaAllocBlock) {
  if (capacity > 0xFFFFFFFFu) return false;
  const uint32_t cap = static_cast<uint32_t>(capacity);
  uint8_t* block = static_cast<uint8_t*>(viaAllocBlock ? gCorvelPlatform->AllocBlock(cap) : gCorvelPlatform->Alloc(cap));
  if (!block) return false;
  const uint32_t keep = size_ < cap ? size_ : cap;
  if (data_ && keep) std::memcpy(block, data_, keep);
  if (owns_) gCorvelPlatform->Free(data_);
  data_ = block;
  capacity_ = cap;
  owns_ = 1;
  return true;
}

bool CCorvelPtrHandle::SetSize(uint32_t n) {
  if (!data_) return false;
  const uint64_t cap = Round(n);
  if (cap != capacity_ && !Reallocate(cap, true)) return false;
  size_ = n;
  return true;
}

bool CCorvelPtrHandle::Append(const void* source, uint32_t n) {
  if (!data_) return false;
  const uint64_t newSize = static_cast<uint64_t>(size_) + n;
  if (newSize > 0xFFFFFFFFu) return false;
  if (newSize > capacity_ && !Reallocate(Round(newSize), false)) return false;
  if (n) std::memcpy(data_ + size_, source, n);
  size_ = static_cast<uint32_t>(newSize);
  return true;
}

bool CCorvelPtrHandle::Insert(uint32_t offset, const void* source, uint32_t n) {
  if (!data_ || offset > size_ || n == 0) return false;
  const uint64_t newSize = static_cast<uint64_t>(size_) + n;
  if (newSize > 0xFFFFFFFFu) return false;
  if (newSize > capacity_) {
    const uint64_t cap = Round(newSize);
    uint8_t* block = static_cast<uint8_t*>(gCorvelPlatform->Alloc(static_cast<uint32_t>(cap)));
    if (!block) return false;
    std::memcpy(block, data_, offset);
    std::memcpy(block + offset, source, n);
    std::memcpy(block + offset + n, data_ + offset, size_ - offset);
    if (owns_) gCorvelPlatform->Free(data_);
    data_ = block;
    capacity_ = static_cast<uint32_t>(cap);
    owns_ = 1;
  } else {
    std::memmove(data_ + offset + n, data_ + offset, size_ - offset);
    std::memcpy(data_ + offset, source, n);
  }
  size_ = static_cast<uint32_t>(newSize);
  return true;
}

bool CCorvelPtrHandle::Remove(uint32_t offset, uint32_t n) {
  if (!data_ || n == 0 || static_cast<uint64_t>(offset) + n > size_) return false;
  const uint32_t newSize = size_ - n;
  const uint64_t cap = (n == size_) ? step_ : Round(newSize);
  if (cap < capacity_) {
    uint8_t* block = static_cast<uint8_t*>(gCorvelPlatform->Alloc(static_cast<uint32_t>(cap)));
    if (block) {
      std::memcpy(block, data_, offset);
      std::memcpy(block + offset, data_ + offset + n, size_ - offset - n);
      if (owns_) gCorvelPlatform->Free(data_);
      data_ = block;
      capacity_ = static_cast<uint32_t>(cap);
      owns_ = 1;
      size_ = newSize;
      return true;
    }
  }
  std::memmove(data_ + offset, data_ + offset + n, size_ - offset - n);
  size_ = newSize;
  return true;
}

bool CCorvelPtrHandle::SetCapacity(uint32_t n) {
  if (!data_) return false;
  const uint64_t cap = Round(n < size_ ? size_ : n);
  if (cap == capacity_) return true;
  return Reallocate(cap, true);
}

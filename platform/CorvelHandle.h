#pragma once
#include <cstdint>

// A growable memory block behind a small interface: the storage of object
// lists, opaque chunk bodies and banks held in memory.
class CCorvelHandle {
 public:
  virtual ~CCorvelHandle() = default;
  virtual bool IsValid() = 0;
  virtual void* GetData() = 0;
  virtual uint32_t GetSize() = 0;
  virtual bool SetSize(uint32_t n) = 0;
  virtual bool Append(const void* source, uint32_t n) = 0;
  virtual bool Insert(uint32_t offset, const void* source, uint32_t n) = 0;
  virtual bool Remove(uint32_t offset, uint32_t n) = 0;
  virtual bool SetCapacity(uint32_t n) = 0;
};

class CCorvelPtrHandle : public CCorvelHandle {
 public:
  // An owning handle of `size` bytes (contents uninitialised) with the given
  // growth step. When the allocation fails the handle exists but is invalid.
  CCorvelPtrHandle(uint32_t size, uint32_t growthStep);
  // A non-owning handle over caller memory: size, capacity and step all `bytes`.
  CCorvelPtrHandle(void* data, uint32_t bytes);
  ~CCorvelPtrHandle() override;

  CCorvelPtrHandle(const CCorvelPtrHandle&) = delete;
  CCorvelPtrHandle& operator=(const CCorvelPtrHandle&) = delete;

  bool IsValid() override { return data_ != nullptr; }
  void* GetData() override { return data_; }
  uint32_t GetSize() override { return size_; }
  bool SetSize(uint32_t n) override;
  bool Append(const void* source, uint32_t n) override;
  bool Insert(uint32_t offset, const void* source, uint32_t n) override;
  bool Remove(uint32_t offset, uint32_t n) override;
  bool SetCapacity(uint32_t n) override;

  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetGrowthStep() const { return step_; }
  bool OwnsData() const { return owns_ != 0; }

 private:
  uint64_t Round(uint64_t n) const;
  uint64_t GrowTo(uint64_t needed) const;
  bool Rebuild(uint64_t capacity, bool viaAllocBlock, uint32_t head, const void* inserted, uint32_t bytes,
               uint32_t drop);

  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t step_ = 16;
  uint8_t* data_ = nullptr;
  uint8_t owns_ = 1;
};

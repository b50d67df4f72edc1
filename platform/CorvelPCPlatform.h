/*
 * Implements the abstract platform interface for this machine: memory, locks, clock, shared
 * memory, file mapping, text conversion, byte order and maths. An object must exist before code
 * calls through gCorvelPlatform; callers then work through the base class. The object's own state
 * is a fallback block, handed out by GetScratchBlock, and a clock rate.
 */
#pragma once
#include "platform/CorvelPlatform.h"

// The platform services of this machine.
class CCorvelPCPlatform : public CCorvelPlatform {
 public:
  // 0x18000 is 96 * 1024, which is 24 units of 4,096 bytes but not a power of two, so an offset
  // cannot be rounded to it with a bit mask.
  static constexpr uint32_t kIoBlockSize = 0x18000;  // 98,304 bytes

  CCorvelPCPlatform();
  ~CCorvelPCPlatform() override;

  // Creates the process's platform object when there is none yet.
  static void EnsureCreated();

  // The fallback read-ahead buffer of a file whose own buffer could not be made.
  void* GetScratchBlock() const { return scratch_; }

  uint64_t GetAvailablePhysicalMemory() override;
  uint64_t GetTotalPhysicalMemory() override;
  uint64_t GetMicroseconds(uint64_t* out) override;
  uint32_t GetIoBlockSize() override;
  int HasSSE() override;
  int GetProcessorCount() override;
  // InitLock comes before any other call on a record. Entering is recursive, so two entries by one
  // thread need two LeaveLock calls.
  void InitLock(CorvelLockRecord* lock) override;
  void DeleteLock(CorvelLockRecord* lock) override;
  void EnterLock(CorvelLockRecord* lock) override;
  void LeaveLock(CorvelLockRecord* lock) override;
  // After false the caller does not hold the lock and must not call LeaveLock.
  bool TryEnterLock(CorvelLockRecord* lock) override;
  void Sleep(uint32_t milliseconds) override;
  void* Alloc(uint32_t bytes) override;
  void* AllocBlock(uint32_t bytes) override;
  void Free(void* block) override;
  void* AllocPages(uint32_t bytes) override;
  void* AllocLargeBlock(uint32_t bytes) override;
  int FreePages(void* block) override;
  bool CreateSharedMemory(intptr_t* mapping, void** view, const char* name, uint32_t bytes) override;
  bool CreateZeroedSharedMemory(intptr_t* mapping, void** view, const char* name, uint32_t bytes) override;
  bool OpenSharedMemory(intptr_t* mapping, void** view, const char* name) override;
  void CloseSharedMemory(intptr_t mapping, void* view) override;
  bool MapFileReadOnly(const std::filesystem::path& path, void** view, CorvelMappedFile* record) override;
  void UnmapFile(void* view, CorvelMappedFile* record) override;
  CCorvelHandle* NewHandleCopy(CCorvelHandle* source) override;
  CCorvelHandle* NewHandleOver(void* data, uint32_t bytes) override;
  CCorvelHandle* NewHandle(uint32_t bytes) override;
  CCorvelHandle* NewPtrHandle(uint32_t bytes) override;
  void CopyBytes(void* destination, const void* source, uint32_t bytes) override;
  void ZeroBytes(void* destination, uint32_t bytes) override;
  void MoveBytes(void* destination, const void* source, uint32_t bytes) override;
  void CopyWideN(char16_t* destination, const char16_t* source, uint32_t n) override;
  void CopyNarrowN(char* destination, const char* source, uint32_t n) override;
  void CopyWide(char16_t* destination, const char16_t* source) override;
  void CopyNarrow(char* destination, const char* source) override;
  uint32_t WideLength(const char16_t* s) override;
  uint32_t NarrowLength(const char* s) override;
  uint32_t Utf8ToWide(char16_t* destination, const char* source, uint32_t capacity) override;
  uint32_t WideToUtf8(char* destination, const char16_t* source, uint32_t capacity) override;
  void CleanWideField(char16_t* field, uint32_t n) override;
  // Works in place. CCorvelStream::WriteArray calls it before and after a write and relies on the
  // second call undoing the first.
  void SwapToStreamOrder(void* field, uint32_t bytes, uint32_t byteOrder) override;
  double Fabs(double x) override;
  double Sin(double x) override;
  double Cos(double x) override;
  double Tan(double x) override;
  double Exp(double x) override;
  double Exp2(double x) override;
  double Log10(double x) override;
  double Log2(double x) override;
  double Pow(double base, double exponent) override;
  double Sqrt(double x) override;
  uint32_t Random32() override;

 private:
  // One block per object: files that fall back to it at the same time share the same bytes.
  void* scratch_ = nullptr;
  // Is 0.0 until assigned, and dividing by it before then gives no usable time.
  double ticksPerMicrosecond_ = 0.0;
};

// The platform object's UTF-8 conversion, for code that may run before the
// platform object exists (the MIDI system is made first at start-up).
uint32_t CorvelUtf8ToWide(char16_t* destination, const char* source, uint32_t capacity);

#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "os/OsLock.h"
#include "os/OsMapping.h"

class CCorvelHandle;

// Lock record: storage owned by the caller, initialised and entered through the
// platform. Entering is recursive for the owning thread.
using CorvelLockRecord = OsLock;
// Filled by MapFileReadOnly, consumed by UnmapFile.
using CorvelMappedFile = OsMappedFile;

// The services every part of the engine, the bank model, the file layer and the
// streamer takes from the operating system. One object per process, reached only
// through gCorvelPlatform. The operations are thin and safe from any thread; the
// clock, maths, byte copies and locks never allocate, so the audio thread may
// call them.
class CCorvelPlatform {
 public:
  virtual uint64_t GetAvailablePhysicalMemory() = 0;
  virtual uint64_t GetTotalPhysicalMemory() = 0;
  virtual uint64_t GetMicroseconds(uint64_t* out) = 0;
  virtual uint32_t GetIoBlockSize() = 0;
  virtual int HasSSE() = 0;
  virtual int GetProcessorCount() = 0;
  virtual void InitLock(CorvelLockRecord* lock) = 0;
  virtual void DeleteLock(CorvelLockRecord* lock) = 0;
  virtual void EnterLock(CorvelLockRecord* lock) = 0;
  virtual void LeaveLock(CorvelLockRecord* lock) = 0;
  // Enters the lock only when nobody else holds it: the audio side's way in.
  virtual bool TryEnterLock(CorvelLockRecord* lock) = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual void* Alloc(uint32_t bytes) = 0;
  virtual void* AllocBlock(uint32_t bytes) = 0;
  virtual void Free(void* block) = 0;
  virtual void* AllocPages(uint32_t bytes) = 0;
  virtual void* AllocLargeBlock(uint32_t bytes) = 0;
  virtual int FreePages(void* block) = 0;
  virtual bool CreateSharedMemory(intptr_t* mapping, void** view, const char* name, uint32_t bytes) = 0;
  virtual bool CreateZeroedSharedMemory(intptr_t* mapping, void** view, const char* name, uint32_t bytes) = 0;
  virtual bool OpenSharedMemory(intptr_t* mapping, void** view, const char* name) = 0;
  virtual void CloseSharedMemory(intptr_t mapping, void* view) = 0;
  virtual bool MapFileReadOnly(const std::filesystem::path& path, void** view, CorvelMappedFile* record) = 0;
  virtual void UnmapFile(void* view, CorvelMappedFile* record) = 0;
  virtual CCorvelHandle* NewHandleCopy(CCorvelHandle* source) = 0;
  virtual CCorvelHandle* NewHandleOver(void* data, uint32_t bytes) = 0;
  virtual CCorvelHandle* NewHandle(uint32_t bytes) = 0;
  virtual CCorvelHandle* NewPtrHandle(uint32_t bytes) = 0;
  virtual void CopyBytes(void* destination, const void* source, uint32_t bytes) = 0;
  virtual void ZeroBytes(void* destination, uint32_t bytes) = 0;
  virtual void MoveBytes(void* destination, const void* source, uint32_t bytes) = 0;
  virtual void CopyWideN(char16_t* destination, const char16_t* source, uint32_t n) = 0;
  virtual void CopyNarrowN(char* destination, const char* source, uint32_t n) = 0;
  virtual void CopyWide(char16_t* destination, const char16_t* source) = 0;
  virtual void CopyNarrow(char* destination, const char* source) = 0;
  virtual uint32_t WideLength(const char16_t* s) = 0;
  virtual uint32_t NarrowLength(const char* s) = 0;
  virtual uint32_t Utf8ToWide(char16_t* destination, const char* source, uint32_t capacity) = 0;
  virtual uint32_t WideToUtf8(char* destination, const char16_t* source, uint32_t capacity) = 0;
  virtual void CleanWideField(char16_t* field, uint32_t n) = 0;
  virtual void SwapToStreamOrder(void* field, uint32_t bytes, uint32_t byteOrder) = 0;
  virtual double Fabs(double x) = 0;
  virtual double Sin(double x) = 0;
  virtual double Cos(double x) = 0;
  virtual double Tan(double x) = 0;
  virtual double Exp(double x) = 0;
  virtual double Exp2(double x) = 0;
  virtual double Log10(double x) = 0;
  virtual double Log2(double x) = 0;
  virtual double Pow(double base, double exponent) = 0;
  virtual double Sqrt(double x) = 0;
  virtual uint32_t Random32() = 0;
  virtual ~CCorvelPlatform();
};

extern CCorvelPlatform* gCorvelPlatform;

// Byte-order flag of a stream: 1 little-endian (this machine's order), any
// other value big-endian.
constexpr uint32_t kCorvelLittleEndian = 1;
constexpr uint32_t kCorvelBigEndian = 0;

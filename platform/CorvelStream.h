#pragma once
#include <cstdint>
#include <filesystem>
#include <type_traits>

#include "platform/CorvelPlatform.h"
#include "platform/CorvelTypes.h"

// The byte stream under all reading and writing of banks, samples and audio
// files. It carries the byte order of its data and a sticky status: a long
// chain of field reads and writes runs unchecked and the caller looks at the
// status once at the end. Only Rewind clears the status.
class CCorvelStream {
 public:
  virtual ~CCorvelStream() = default;

  // Bytes transferred, -1 on failure.
  virtual int32_t Read(void* destination, uint32_t bytes) = 0;
  virtual int32_t Write(const void* source, uint32_t bytes) = 0;
  // Positioned frame read for the disk streamer: -1 on failure, else the bytes
  // copied. position -1 reads at the current position.
  virtual int32_t ReadFramesAt(void* destination, uint32_t bytes, uint32_t byteOrder, uint32_t elementSize,
                               int64_t position) = 0;
  virtual int64_t Tell() = 0;
  virtual void Seek(int64_t position) = 0;
  virtual void Skip(int64_t bytes) = 0;
  virtual int64_t GetSize() = 0;
  virtual void Back(int64_t bytes) = 0;
  virtual void Rewind() = 0;
  virtual int32_t GetSectorSize() = 0;
  virtual CCorvelStream* OpenPoolStream(const CorvelGuid& setId, int32_t poolNumber, int32_t mode, bool temporary) = 0;
  virtual CCorvelStream* OpenSiblingStream(int32_t mode) = 0;
  virtual bool PoolFileExists(const CorvelGuid& setId, int32_t poolNumber) = 0;
  virtual bool IsRomSetInstalled(const CorvelGuid& setId) = 0;
  virtual int32_t GetNextFreePoolNumber() = 0;
  virtual bool Reopen(int32_t mode) = 0;
  virtual void DeleteFile() = 0;
  virtual bool CommitPoolFile() = 0;
  // Empty when the stream has no file.
  virtual std::filesystem::path GetPath() = 0;
  // Puts what was written on the disk; false (and a status) when some of it
  // did not get there.
  virtual bool Flush() { return true; }
  // The final name of a pool file of this stream's bank; empty where there are none.
  virtual std::filesystem::path GetPoolFilePath(const CorvelGuid& setId, int32_t poolNumber) {
    (void)setId, (void)poolNumber;
    return {};
  }

  // Writes a buffer of elements in the stream's byte order; the caller's buffer
  // is unchanged afterwards.
  int32_t WriteArray(void* buffer, uint32_t totalBytes, uint32_t elementSize);

  uint32_t GetByteOrder() const { return byteOrder_; }
  void SetByteOrder(uint32_t flag) { byteOrder_ = flag; }
  int32_t GetStatus() const { return status_; }
  void SetStatus(int32_t status) { status_ = status; }
  void ClearStatus() { status_ = 0; }

  int32_t AddRef() { return ++refCount_; }
  // Drops one reference; the holder that brings the count below 1 deletes the stream.
  static void Release(CCorvelStream* stream) {
    if (stream && --stream->refCount_ < 1) delete stream;
  }
  int32_t GetRefCount() const { return refCount_; }

  // Field helpers: a multi-byte number passes SwapToStreamOrder with the
  // stream's flag after reading and before writing. They return whether all
  // bytes moved; a short read leaves the value zero.
  template <typename T>
  bool ReadNumber(T& value) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    value = T{};
    T tmp{};
    if (Read(&tmp, sizeof(T)) != static_cast<int32_t>(sizeof(T))) return false;
    gCorvelPlatform->SwapToStreamOrder(&tmp, sizeof(T), byteOrder_);
    value = tmp;
    return true;
  }
  template <typename T>
  bool WriteNumber(T value) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    gCorvelPlatform->SwapToStreamOrder(&value, sizeof(T), byteOrder_);
    return Write(&value, sizeof(T)) == static_cast<int32_t>(sizeof(T));
  }
  // Tags are the four letters in order, never swapped.
  bool ReadTag(CorvelTag& tag);
  bool WriteTag(CorvelTag tag);
  // Writes n zero bytes (padding and reserved fields).
  void WriteZeros(int64_t n);

 protected:
  uint32_t byteOrder_ = kCorvelBigEndian;
  int32_t status_ = 0;
  int32_t refCount_ = 0;
};

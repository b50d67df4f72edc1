#pragma once
#include <cstdint>
#include <filesystem>

#include "platform/CorvelTypes.h"

// Open modes of a file.
enum CorvelOpenMode : int32_t {
  kCorvelOpenReadAhead = 0,  // read, through the read-ahead buffer, bypassing the system cache
  kCorvelOpenWrite = 1,      // write, created or truncated
  kCorvelOpenReadWrite = 2,  // read and write an existing file
  kCorvelOpenRead = 3,       // read, direct
};

// The file under every file stream: a file on disk, or a read-only file on a
// volume of the older samplers' media. Positions and sizes are at most 4 GiB - 1.
class CCorvelFile {
 public:
  virtual ~CCorvelFile() = default;
  virtual std::filesystem::path GetPath() = 0;
  virtual bool Exists() = 0;
  virtual bool Delete() = 0;
  virtual bool Open(int32_t mode) = 0;
  virtual bool IsOpen() = 0;
  virtual void Close() = 0;
  // Bytes read, 0 at the end, -1 on failure.
  virtual int32_t Read(void* destination, uint32_t bytes) = 0;
  virtual int32_t Write(const void* source, uint32_t bytes) = 0;
  virtual int64_t GetSize() = 0;
  virtual int64_t Tell() = 0;
  virtual void Seek(int64_t position) = 0;
  virtual void Skip(int64_t bytes) = 0;
  virtual void Back(int64_t bytes) = 0;
  virtual void Rewind() = 0;
  virtual int32_t GetSectorSize() = 0;
  virtual int32_t ReadFramesAt(void* destination, uint32_t bytes, bool swap, uint32_t elementSize,
                               int64_t position) = 0;
  virtual CCorvelFile* CreatePoolFile(const CorvelGuid& setId, int32_t poolNumber, bool createFolder,
                                      bool temporary) = 0;
  virtual CCorvelFile* CreateSiblingFile() = 0;
  virtual bool PoolFileExists(const CorvelGuid& setId, int32_t poolNumber) = 0;
  virtual bool IsRomSetInstalled(const CorvelGuid& setId) = 0;
  virtual bool IsPoolFileOf(CCorvelFile* other) = 0;
  virtual uint64_t GetPoolSize() = 0;
  virtual int32_t GetNextFreePoolNumber() = 0;
  virtual bool DeletePool() = 0;
  virtual bool CommitPoolFile() = 0;
  // Puts what was written on the disk; false when some of it did not get there.
  virtual bool Flush() { return true; }
  // Where a pool file of this bank lies; empty where there are none.
  virtual std::filesystem::path GetPoolFilePath(const CorvelGuid& setId, int32_t poolNumber, bool temporary) const {
    (void)setId, (void)poolNumber, (void)temporary;
    return {};
  }
  // Last-write time in 100 ns units since 1601; 0 when there is no file.
  virtual void GetFileTime(uint64_t* time) = 0;
};

#pragma once
#include <cstdint>

#include "platform/CorvelFile.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelStream.h"

// The stream over a file. Built on the stack by open, save, import and export,
// and on the heap when it is shared (the open bank file while samples stream
// from it). Without a file every operation reports status 4 or does nothing;
// a file that cannot be opened in the requested mode gives status 6.
class CCorvelFileStream : public CCorvelStream, public CCorvelObject {
 public:
  // A file that is already open is rewound instead of opened again.
  CCorvelFileStream(CCorvelFile* file, bool ownsFile, int32_t mode);
  // Deletes the file when it owns it, else closes it.
  ~CCorvelFileStream() override;

  CCorvelFileStream(const CCorvelFileStream&) = delete;
  CCorvelFileStream& operator=(const CCorvelFileStream&) = delete;

  int32_t Read(void* destination, uint32_t bytes) override;
  int32_t Write(const void* source, uint32_t bytes) override;
  // -1 on failure. Leaves the status alone: the disk streamer reads through
  // this while the stream belongs to the bank.
  int32_t ReadFramesAt(void* destination, uint32_t bytes, uint32_t byteOrder, uint32_t elementSize,
                       int64_t position) override;
  int64_t Tell() override;
  void Seek(int64_t position) override;
  void Skip(int64_t bytes) override;
  int64_t GetSize() override;
  void Back(int64_t bytes) override;
  // Clears the status, then rewinds the file.
  void Rewind() override;
  int32_t GetSectorSize() override;
  // A new heap stream that owns the pool file, or null when a pool file to be
  // read does not exist. The caller owns the stream.
  CCorvelStream* OpenPoolStream(const CorvelGuid& setId, int32_t poolNumber, int32_t mode, bool temporary) override;
  // A new heap stream over a second file object for the same path.
  CCorvelStream* OpenSiblingStream(int32_t mode) override;
  bool PoolFileExists(const CorvelGuid& setId, int32_t poolNumber) override;
  bool IsRomSetInstalled(const CorvelGuid& setId) override;
  int32_t GetNextFreePoolNumber() override;
  bool Reopen(int32_t mode) override;
  void DeleteFile() override;
  bool CommitPoolFile() override;
  std::filesystem::path GetPath() override;
  bool Flush() override;
  std::filesystem::path GetPoolFilePath(const CorvelGuid& setId, int32_t poolNumber) override;

  CCorvelFile* GetFile() { return file_; }
  bool OwnsFile() const { return ownsFile_ != 0; }

  static bool IsValidMode(int32_t mode) { return mode >= kCorvelOpenReadAhead && mode <= kCorvelOpenRead; }

 private:
  // False, with status 4, when the stream has no file.
  bool NeedFile();
  CCorvelStream* StreamOver(CCorvelFile* file, int32_t mode);

  CCorvelFile* file_ = nullptr;
  uint8_t ownsFile_ = 0;
};

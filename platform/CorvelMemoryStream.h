#pragma once
#include <cstdint>

#include "platform/CorvelHandle.h"
#include "platform/CorvelStream.h"

// A stream over a memory block: banks copied to the clipboard or dragged out
// are written into one and read back from one.
//
// A writable stream grows its block as writes and seeks pass its end; bytes
// that a seek or a skip jumps over read as zero. A read-only stream (over
// caller bytes, or a block opened read-only) never changes the block: a
// write fails with status 4 and a seek beyond the end stops at the end.
//
// Reading past the end returns -1 and leaves the status alone: a bank walk
// ends there without having failed.
class CCorvelMemoryStream : public CCorvelStream {
 public:
  CCorvelMemoryStream(CCorvelHandle* block, bool ownsBlock, bool readOnly = false);
  // Read-only over `bytes` bytes that the caller keeps alive for the stream's life.
  CCorvelMemoryStream(const void* data, uint32_t bytes);
  ~CCorvelMemoryStream() override;

  CCorvelMemoryStream(const CCorvelMemoryStream&) = delete;
  CCorvelMemoryStream& operator=(const CCorvelMemoryStream&) = delete;

  int32_t Read(void* destination, uint32_t bytes) override;
  int32_t Write(const void* source, uint32_t bytes) override;
  // Not offered by memory: always 0.
  int32_t ReadFramesAt(void* destination, uint32_t bytes, uint32_t byteOrder, uint32_t elementSize,
                       int64_t position) override;
  int64_t Tell() override { return position_; }
  void Seek(int64_t position) override;
  void Skip(int64_t bytes) override;
  int64_t GetSize() override { return size_; }
  void Back(int64_t bytes) override;
  // Position 0; unlike a file stream's, the status is left as it is.
  void Rewind() override { position_ = 0; }
  int32_t GetSectorSize() override { return -1; }
  CCorvelStream* OpenPoolStream(const CorvelGuid&, int32_t, int32_t, bool) override { return nullptr; }
  CCorvelStream* OpenSiblingStream(int32_t) override { return nullptr; }
  bool PoolFileExists(const CorvelGuid&, int32_t) override { return false; }
  bool IsRomSetInstalled(const CorvelGuid&) override { return false; }
  int32_t GetNextFreePoolNumber() override { return -1; }
  bool Reopen(int32_t) override { return false; }
  void DeleteFile() override {}
  bool CommitPoolFile() override { return false; }
  std::filesystem::path GetPath() override { return {}; }

  // Resizes the block (new bytes zero); false, and nothing changed, when it
  // cannot grow or the stream is read-only.
  bool SetLength(uint32_t bytes);

  bool IsReadOnly() const { return readOnly_ != 0; }
  CCorvelHandle* GetBlock() { return block_; }
  const uint8_t* GetData() const;

 private:
  bool Resize(uint64_t bytes);

  CCorvelHandle* block_ = nullptr;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  uint8_t ownsBlock_ = 0;
  uint8_t readOnly_ = 0;
};

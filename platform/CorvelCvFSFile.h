#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/CorvelFile.h"
#include "platform/CvFSVolume.h"

// A read-only file on a volume of the older samplers' media, so that a bank on
// such a disk opens through the same reader as one on a hard disk. It has no
// sample pool of its own and cannot be written or deleted.
class CCorvelCvFSFile : public CCorvelFile {
 public:
  // The volume is not owned; it outlives its files.
  CCorvelCvFSFile(VCvFSVolume* volume, std::vector<std::u16string> folders, std::u16string name);
  // The file holds the volume, so a remount of its medium never frees it under
  // a bank that is kept open for streaming.
  CCorvelCvFSFile(std::shared_ptr<VCvFSVolume> volume, std::vector<std::u16string> folders, std::u16string name);
  ~CCorvelCvFSFile() override;
  CCorvelCvFSFile(const CCorvelCvFSFile&) = delete;
  CCorvelCvFSFile& operator=(const CCorvelCvFSFile&) = delete;

  std::filesystem::path GetPath() override { return std::filesystem::path(name_); }
  bool Exists() override;
  bool Delete() override { return false; }
  bool Open(int32_t mode) override;
  bool IsOpen() override { return file_ != nullptr; }
  void Close() override;
  int32_t Read(void* destination, uint32_t bytes) override;
  int32_t Write(const void*, uint32_t) override { return -1; }
  int64_t GetSize() override { return file_ ? static_cast<int64_t>(file_->GetLength()) : 0; }
  int64_t Tell() override { return position_; }
  void Seek(int64_t position) override { position_ = position; }
  void Skip(int64_t bytes) override { position_ += bytes; }
  void Back(int64_t bytes) override { position_ -= bytes; }
  void Rewind() override { position_ = 0; }
  int32_t GetSectorSize() override { return -1; }
  int32_t ReadFramesAt(void*, uint32_t, bool, uint32_t, int64_t) override { return -1; }
  CCorvelFile* CreatePoolFile(const CorvelGuid&, int32_t, bool, bool) override { return nullptr; }
  CCorvelFile* CreateSiblingFile() override { return nullptr; }
  bool PoolFileExists(const CorvelGuid&, int32_t) override { return false; }
  bool IsRomSetInstalled(const CorvelGuid&) override { return false; }
  bool IsPoolFileOf(CCorvelFile*) override { return false; }
  uint64_t GetPoolSize() override { return 0; }
  int32_t GetNextFreePoolNumber() override { return -1; }
  bool DeletePool() override { return false; }
  bool CommitPoolFile() override { return false; }
  void GetFileTime(uint64_t*) override {}

 private:
  std::shared_ptr<VCvFSVolume> keep_;
  VCvFSVolume* volume_;
  std::vector<std::u16string> folders_;
  std::u16string name_;
  VCvFSFile* file_ = nullptr;
  int64_t position_ = 0;
};

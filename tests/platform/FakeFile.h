/*
 * Lets file streams be tested without touching a real disk. A FakeFile holds a name, an open flag
 * and a position, and looks its bytes up in the FakeDisk by name, so objects with the same name
 * share contents but not positions. Pool and sibling files are made on the same disk. The disk
 * must outlive its files, whose destructors count themselves out in it.
 */
#pragma once
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/CorvelFile.h"

// An in-memory file with a shared "disk", so pool and sibling files that the
// stream asks for can be checked. Calls are recorded for the tests.
struct FakeDisk {
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> log;
  bool failReads = false;
  bool failOpen = false;
  int alive = 0;
};

class FakeFile : public CCorvelFile {
 public:
  FakeFile(FakeDisk* disk, std::string name) : disk_(disk), name_(std::move(name)) { ++disk_->alive; }
  ~FakeFile() override { --disk_->alive; }

  std::filesystem::path GetPath() override { return name_; }
  bool Exists() override { return disk_->files.count(name_) != 0; }
  bool Delete() override {
    disk_->log.push_back("delete " + name_);
    return disk_->files.erase(name_) != 0;
  }
  bool Open(int32_t mode) override {
    // Logged before the outcome is known, so refused opens appear in the log too.
    disk_->log.push_back("open " + name_ + " " + std::to_string(mode));
    if (disk_->failOpen) return false;
    // Write mode creates or empties the entry; with the other modes a missing name fails.
    if (mode == kCorvelOpenWrite) disk_->files[name_].clear();
    else if (!Exists()) return false;
    open_ = true;
    pos_ = 0;
    return true;
  }
  bool IsOpen() override { return open_; }
  void Close() override {
    disk_->log.push_back("close " + name_);
    open_ = false;
  }
  int32_t Read(void* destination, uint32_t bytes) override {
    if (!open_ || disk_->failReads) return -1;
    auto& d = Data();
    // The position is tested first because the unsigned difference would wrap beyond the end.
    // Reading there gives 0, not -1.
    const uint32_t n = pos_ >= d.size() ? 0 : std::min<uint64_t>(bytes, d.size() - pos_);
    if (n) std::memcpy(destination, d.data() + pos_, n);
    pos_ += n;
    return static_cast<int32_t>(n);
  }
  int32_t Write(const void* source, uint32_t bytes) override {
    if (!open_) return -1;
    auto& d = Data();
    // Grows with zeros over a gap: writing 1 byte at position 4 of a 2-byte file makes it 5 bytes
    // long.
    if (d.size() < pos_ + bytes) d.resize(pos_ + bytes);
    std::memcpy(d.data() + pos_, source, bytes);
    pos_ += bytes;
    return static_cast<int32_t>(bytes);
  }
  int64_t GetSize() override { return static_cast<int64_t>(Data().size()); }
  int64_t Tell() override { return static_cast<int64_t>(pos_); }
  void Seek(int64_t position) override { pos_ = static_cast<uint64_t>(position); }
  void Skip(int64_t bytes) override { pos_ += bytes; }
  // Stops at 0: going back 5 from 3 gives 0. Skip and Seek have no such limit.
  void Back(int64_t bytes) override { pos_ = bytes < static_cast<int64_t>(pos_) ? pos_ - bytes : 0; }
  void Rewind() override {
    disk_->log.push_back("rewind " + name_);
    pos_ = 0;
  }
  int32_t GetSectorSize() override { return 512; }
  int32_t ReadFramesAt(void* destination, uint32_t bytes, bool swap, uint32_t elementSize,
                       int64_t position) override {
    disk_->log.push_back("frames " + std::to_string(swap) + " " + std::to_string(elementSize) + " " +
                         std::to_string(position));
    if (disk_->failReads) return -1;
    // A negative position means reading on from the current one.
    if (position >= 0) pos_ = static_cast<uint64_t>(position);
    return Read(destination, bytes);
  }
  CCorvelFile* CreatePoolFile(const CorvelGuid& setId, int32_t poolNumber, bool createFolder,
                              bool temporary) override {
    disk_->log.push_back("pool " + std::to_string(setId.bytes[0]) + " " + std::to_string(poolNumber) + " " +
                         std::to_string(createFolder) + " " + std::to_string(temporary));
    if (poolNumber < 0) return nullptr;
    // The caller owns the new object, which is closed and need not exist on the disk yet;
    // createFolder and temporary go no further than the log.
    return new FakeFile(disk_, name_ + ".pool" + std::to_string(poolNumber));
  }
  CCorvelFile* CreateSiblingFile() override { return new FakeFile(disk_, name_); }
  bool PoolFileExists(const CorvelGuid&, int32_t poolNumber) override {
    return disk_->files.count(name_ + ".pool" + std::to_string(poolNumber)) != 0;
  }
  bool IsRomSetInstalled(const CorvelGuid& setId) override { return setId.bytes[0] == 1; }
  bool IsPoolFileOf(CCorvelFile*) override { return false; }
  uint64_t GetPoolSize() override { return 0; }
  int32_t GetNextFreePoolNumber() override { return 42; }
  bool DeletePool() override { return false; }
  bool CommitPoolFile() override {
    disk_->log.push_back("commit " + name_);
    return true;
  }
  void GetFileTime(uint64_t* time) override { *time = 0; }

 private:
  // operator[] adds an empty entry for an unknown name, after which Exists returns true.
  std::vector<uint8_t>& Data() { return disk_->files[name_]; }

  FakeDisk* disk_;
  std::string name_;
  bool open_ = false;
  uint64_t pos_ = 0;
};

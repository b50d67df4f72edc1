#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "os/OsFile.h"
#include "platform/CorvelFile.h"

// The read-ahead buffer of a bank file, shared with the pool and sibling files
// made from it. Its memory is one I/O block of pages (aligned as reads that
// bypass the system cache need). Files that share it never read through it at
// the same time.
class CCvPCReadBuffer {
 public:
  // Reference count 1; memory from the platform's AllocPages (null when that fails).
  CCvPCReadBuffer();
  CCvPCReadBuffer(const CCvPCReadBuffer&) = delete;
  CCvPCReadBuffer& operator=(const CCvPCReadBuffer&) = delete;

  void AddRef() { ++refCount_; }
  // Deletes the buffer when the last reference goes.
  static void Release(CCvPCReadBuffer* buffer);

  void* GetMemory() const { return memory_; }
  uint32_t GetSize() const { return size_; }
  int32_t GetRefCount() const { return refCount_; }
  // The file whose block the memory holds now (null: none). Files that share
  // the buffer each remember their own block; only the holder's is still there.
  const void* GetHolder() const { return holder_; }
  void SetHolder(const void* file) { holder_ = file; }

 private:
  ~CCvPCReadBuffer();
  const void* holder_ = nullptr;
  void* memory_ = nullptr;
  uint32_t size_ = 0;
  int32_t refCount_ = 1;
};

// The pool files one bank save writes, under their temporary names. They take
// their final names together just before the bank file takes its own, so
// that a failed or killed save leaves no finished pool file behind that an
// old bank could be mistaken to name; Abandon removes them again.
class CCvPoolFileCommit {
 public:
  void Add(const std::filesystem::path& temporary, const std::filesystem::path& final);
  // Gives every file its final name, then makes the names durable; false at
  // the first failure.
  bool Commit();
  // Removes every file added, under the name it has now.
  void Abandon();

 private:
  struct Entry {
    std::filesystem::path temporary, final;
    bool renamed = false;
  };
  std::vector<Entry> entries_;
};

// A file on disk. In open mode 0 reads go through a one-block read-ahead
// buffer filled by reads that bypass the system cache; the other modes read
// and write the file directly; a file told to gather its writes gathers
// those of mode 1 in blocks of memory that reach the disk a block at a time.
// The bank file also answers where its sample
// pool files lie (a "SamplePool" folder beside it) and where the ROM sample
// sets registered on the machine keep their samples.
class CCorvelPCFile : public CCorvelFile {
 public:
  // shared: the buffer object to share (a reference is taken), or null.
  explicit CCorvelPCFile(const std::filesystem::path& path, CCvPCReadBuffer* shared = nullptr);
  ~CCorvelPCFile() override;
  CCorvelPCFile(const CCorvelPCFile&) = delete;
  CCorvelPCFile& operator=(const CCorvelPCFile&) = delete;

  std::filesystem::path GetPath() override { return path_; }
  bool Exists() override;
  bool Delete() override;
  bool Open(int32_t mode) override;
  bool IsOpen() override { return file_.IsOpen(); }
  void Close() override;
  int32_t Read(void* destination, uint32_t bytes) override;
  int32_t Write(const void* source, uint32_t bytes) override;
  int64_t GetSize() override;
  int64_t Tell() override;
  void Seek(int64_t position) override;
  void Skip(int64_t bytes) override;
  void Back(int64_t bytes) override;
  void Rewind() override;
  int32_t GetSectorSize() override { return sectorSize_; }
  // position -1 reads at the file position straight into the destination (any
  // size). Any other position reads at most one I/O block through the
  // read-ahead buffer in mode 0 (directly in the other modes) and refuses a
  // larger request. Answers the bytes copied, 0 at the end, -1 on failure;
  // the sequential read state is left alone.
  int32_t ReadFramesAt(void* destination, uint32_t bytes, bool swap, uint32_t elementSize,
                       int64_t position) override;
  CCorvelFile* CreatePoolFile(const CorvelGuid& setId, int32_t poolNumber, bool createFolder,
                              bool temporary) override;
  CCorvelFile* CreateSiblingFile() override;
  bool PoolFileExists(const CorvelGuid& setId, int32_t poolNumber) override;
  bool IsRomSetInstalled(const CorvelGuid& setId) override;
  bool IsPoolFileOf(CCorvelFile* other) override;
  uint64_t GetPoolSize() override;
  int32_t GetNextFreePoolNumber() override;
  bool DeletePool() override;
  // Within a save (SetPoolCommit) the pool file is put on the disk and left to
  // the save to rename; otherwise it takes its final name now.
  bool CommitPoolFile() override;
  void GetFileTime(uint64_t* time) override;
  // Writes out the gathered blocks and syncs the file to the disk.
  bool Flush() override;

  // Pool files, pool counts and free numbers follow this bank path instead of
  // the file's own: a bank written under a temporary name keeps the pool of
  // the name it will have. Empty: the file's own path.
  void SetPoolBase(const std::filesystem::path& bankPath) { poolBase_ = bankPath; }
  // Temporary pool files made from this file are renamed by the save's commit.
  void SetPoolCommit(CCvPoolFileCommit* commit) { poolCommit_ = commit; }
  // Writes of mode 1 gather in blocks from the next open, so do those of the
  // temporary pool files made from this file. A write the disk refuses may
  // then show only at Flush, which the writer calls before it trusts the file.
  void SetGatherWrites(bool gather) { gatherWrites_ = gather; }

  // The pool folder beside this (bank) file.
  std::filesystem::path GetPoolFolder() const;
  // Own pool files of this bank: "<bank>SL<digits>.kbl" in the pool folder.
  std::vector<std::filesystem::path> ListPoolFiles() const;
  // The file holding a sample: the own pool file (".kbt" while being written,
  // else ".kbl") for the zero identity, else the ROM set's file; empty when the
  // set is not registered.
  std::filesystem::path GetPoolFilePath(const CorvelGuid& setId, int32_t poolNumber, bool temporary) const override;
  // Temporary pool files of this bank (".kbt") in the pool folder.
  std::vector<std::filesystem::path> ListTemporaryPoolFiles() const;

  CCvPCReadBuffer* GetSharedBuffer() const { return shared_; }
  bool IsBuffered() const { return buffered_; }
  // Whether block loads bypass the system cache (mode 0 on a file system that allows it).
  bool IsDirect() const { return file_.IsDirect(); }
  // Blocks loaded since the file was made (for checking the read-ahead).
  int64_t GetBlockLoads() const { return blockLoads_; }

 private:
  bool LoadBlock(int64_t block);
  void SeekBuffered(int64_t position);
  void ForgetBlock();
  // Whether the block this file loaded is still in the buffer; when a file
  // sharing the buffer has loaded one of its own since, this file's block is
  // read in again (false when that fails).
  bool ReclaimBlock();
  const std::filesystem::path& PoolBase() const { return poolBase_.empty() ? path_ : poolBase_; }
  std::vector<std::filesystem::path> ListPoolFilesEndingIn(const char* suffix) const;
  // The gathered writes of mode 1: blocks of the file, each with the range of
  // it written since it last went to the disk.
  struct WriteBlock {
    int64_t index = -1;
    int32_t low = 0, high = 0;
    uint64_t lastUse = 0;
    std::unique_ptr<uint8_t[]> data;
  };
  WriteBlock* BlockFor(int64_t index);
  bool WriteOut(WriteBlock& block);
  bool WriteOutAll();
  int32_t GatherWrite(const void* source, uint32_t bytes);

  std::filesystem::path path_;
  std::filesystem::path poolBase_;
  OsFile file_;
  uint8_t* buffer_ = nullptr;
  int32_t valid_ = 0;
  int32_t offset_ = -1;
  int32_t blockCounter_ = 0;
  uint32_t access_ = 0;
  bool buffered_ = true;
  bool loadFailed_ = false;
  int32_t sectorSize_ = 0;
  int32_t bufferSize_ = 0;
  CCvPCReadBuffer* shared_ = nullptr;
  int64_t blockLoads_ = 0;
  CCvPoolFileCommit* poolCommit_ = nullptr;
  bool exclusive_ = false;  // created anew, never over a file that is there
  bool gatherWrites_ = false;
  bool gathering_ = false;
  bool writeFailed_ = false;
  int64_t writePosition_ = 0;
  uint64_t writeClock_ = 0;
  std::vector<WriteBlock> writeBlocks_;
  std::set<int64_t> writtenOut_;  // blocks some of which went to the disk
};

// Reads the ROM set's registration: the "FilePath" value (empty when the set
// or the value is missing) and whether both "FilePath" and "DllPath" hold text.
bool CorvelFindRomSet(const CorvelGuid& setId, std::filesystem::path* filePath);

// The errno of the first open for writing, write, flush or rename of a bank or
// pool file that the disk refused, on any thread, since the last reset (0:
// none), so that a failed save or import can say why it failed.
void CorvelResetFileWriteError();
int CorvelFirstFileWriteError();

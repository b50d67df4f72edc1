#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>

#include "os/OsFile.h"
#include "platform/CorvelPCFile.h"

class CCorvelStream;

// A bank file written beside its target under a short temporary name (a
// prefix of the target's name and a counter). The target is replaced by
// Commit in one step once everything the save writes is on disk; a write
// that fails, or one never committed, removes the temporary file and leaves
// the old bank file as it was. Pool files are looked up and written under
// the target's name; the temporary ones the save writes take their final
// names in Commit, just before the bank file does.
//
// While it writes, a save holds a lock on its temporary file. Each save
// first removes the temporary files of its target that no running save
// holds (left by a save that was killed).
class CCvSafeBankWrite {
 public:
  // withPool: the target is an own-format bank whose pool's temporary files
  // are swept too.
  explicit CCvSafeBankWrite(const std::filesystem::path& target, bool withPool = false);
  ~CCvSafeBankWrite();
  CCvSafeBankWrite(const CCvSafeBankWrite&) = delete;
  CCvSafeBankWrite& operator=(const CCvSafeBankWrite&) = delete;

  // Runs write on a stream over the temporary file, then puts the file on
  // the disk. The status: 0 when write answered true with stream status 0 and
  // the file reached the disk; 6 when the temporary file cannot be created;
  // otherwise the stream's status, or 5 when it has none.
  int32_t Write(const std::function<bool(CCorvelStream*)>& write);
  // Gives the written pool files and then the written file their final names;
  // false (every new file removed, the old ones in place) when a rename or a
  // sync of a folder fails or nothing was written. The old bank file keeps a
  // second name until this object goes: a caller removes the pool files the
  // new bank no longer names before it lets it go.
  bool Commit();

  const std::filesystem::path& GetTemporaryPath() const { return temporary_; }

  // The longest file name a folder entry may have.
  static constexpr size_t kMaxNameBytes = 255;
  // Whether the pool files of an own-format bank of this name ("<name>SL000.kbl")
  // fit that limit; the longest bank name that does.
  static bool PoolNamesFit(const std::filesystem::path& target);
  static size_t MaxPoolBankNameBytes(const std::filesystem::path& target);

 private:
  bool CreateTemporary();
  void SweepStale();
  // Deletes what this save wrote (the old files stay).
  void Abandon();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::filesystem::path backup_;
  std::string prefix_;
  bool withPool_ = false;
  OsFile lock_;        // held on the temporary file while the save runs
  OsFile backupLock_;  // held on the old bank file while it has its second name
  CCvPoolFileCommit pools_;
  bool written_ = false;
  bool committed_ = false;
};

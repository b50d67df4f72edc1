#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>

class CCorvelStream;

// A bank file written beside its target under a unique temporary name. The
// target is replaced by Commit in one step once everything the save writes is
// on disk; a write that fails, or one never committed, removes the temporary
// file and leaves the old bank file as it was. Pool files are looked up and
// written under the target's name.
class CCvSafeBankWrite {
 public:
  explicit CCvSafeBankWrite(const std::filesystem::path& target);
  ~CCvSafeBankWrite();
  CCvSafeBankWrite(const CCvSafeBankWrite&) = delete;
  CCvSafeBankWrite& operator=(const CCvSafeBankWrite&) = delete;

  // Runs write on a stream over the temporary file. The status: 0 when write
  // answered true with stream status 0; 6 when the temporary file cannot be
  // created; otherwise the stream's status, or 5 when it has none.
  int32_t Write(const std::function<bool(CCorvelStream*)>& write);
  // Gives the written file the target's name; false (the temporary file
  // removed) when the rename fails or nothing was written.
  bool Commit();

  const std::filesystem::path& GetTemporaryPath() const { return temporary_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  bool written_ = false;
  bool committed_ = false;
};

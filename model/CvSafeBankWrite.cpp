#include "model/CvSafeBankWrite.h"

#include <cstdio>
#include <random>
#include <string>

#include "os/OsFile.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"

namespace {
std::filesystem::path UniqueBeside(const std::filesystem::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  for (;;) {
    char tag[24];
    std::snprintf(tag, sizeof tag, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    // Appended piece by piece: "." + a temporary string trips a false -Wrestrict at -O3.
    std::string name(1, '.');
    name += target.filename().string();
    name += tag;
    std::filesystem::path candidate = target.parent_path() / name;
    if (!OsFileExists(candidate)) return candidate;
  }
}
}  // namespace

CCvSafeBankWrite::CCvSafeBankWrite(const std::filesystem::path& target)
    : target_(target), temporary_(UniqueBeside(target)) {}

CCvSafeBankWrite::~CCvSafeBankWrite() {
  if (!committed_) OsDeleteFile(temporary_);
}

int32_t CCvSafeBankWrite::Write(const std::function<bool(CCorvelStream*)>& write) {
  written_ = false;
  int32_t status;
  bool ok;
  {
    auto* file = new CCorvelPCFile(temporary_);
    file->SetPoolBase(target_);
    CCorvelFileStream stream(file, true, kCorvelOpenWrite);
    if (stream.GetStatus() != kCorvelOk) return kCorvelCannotOpen;
    ok = write(&stream);
    status = stream.GetStatus();
  }  // the file is closed here
  if (ok && status == kCorvelOk) {
    written_ = true;
    return kCorvelOk;
  }
  OsDeleteFile(temporary_);
  return status != kCorvelOk ? status : kCorvelCannotWrite;
}

bool CCvSafeBankWrite::Commit() {
  if (!written_ || committed_) return committed_;
  {
    // The data reaches the disk before the name changes, so that a crash
    // leaves the old bank file or the new one, never a torn one.
    OsFile flush;
    if (flush.Open(temporary_, OsFileAccess::kRead)) flush.Sync();
  }
  if (!OsReplaceFile(temporary_, target_)) {
    OsDeleteFile(temporary_);
    return false;
  }
  OsSyncFolder(target_.parent_path());
  committed_ = true;
  return true;
}

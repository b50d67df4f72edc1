#include "model/CvSafeBankWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "model/CorvelData.h"
#include "platform/CorvelFileStream.h"

namespace {
// Long enough to tell banks apart at a glance, short enough that the
// temporary name fits wherever the bank's own name does.
constexpr size_t kPrefixBytes = 32;
constexpr char kTemporarySuffix[] = ".tmp";
constexpr char kBackupSuffix[] = ".old";
constexpr char kPoolNameTail[] = "SL000.kbl";

// The name's first bytes, not cutting a UTF-8 character in two.
std::string PrefixOf(const std::string& name) {
  if (name.size() <= kPrefixBytes) return name;
  size_t n = kPrefixBytes;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
}  // namespace

CCvSafeBankWrite::CCvSafeBankWrite(const std::filesystem::path& target, bool withPool)
    : target_(target), prefix_(std::string(".").append(PrefixOf(target.filename().string())).append(".")),
      withPool_(withPool) {}

CCvSafeBankWrite::~CCvSafeBankWrite() {
  if (!committed_) {
    Abandon();
    return;
  }
  if (!backup_.empty()) OsDeleteFile(backup_);
  lock_.Close();
  backupLock_.Close();
}

bool CCvSafeBankWrite::PoolNamesFit(const std::filesystem::path& target) {
  return target.stem().string().size() + std::strlen(kPoolNameTail) <= kMaxNameBytes;
}

size_t CCvSafeBankWrite::MaxPoolBankNameBytes(const std::filesystem::path& target) {
  return kMaxNameBytes - std::strlen(kPoolNameTail) + target.extension().string().size();
}

bool CCvSafeBankWrite::CreateTemporary() {
  const std::filesystem::path folder = target_.parent_path();
  for (uint32_t counter = 1; counter < 100000; ++counter) {
    const std::filesystem::path candidate = folder / (prefix_ + std::to_string(counter) + kTemporarySuffix);
    if (lock_.Open(candidate, OsFileAccess::kCreateNew)) {
      // Locked at once: a save starting meanwhile takes an unlocked file for
      // one left by a killed save.
      lock_.TryLock();
      temporary_ = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void CCvSafeBankWrite::SweepStale() {
  const std::filesystem::path folder = target_.parent_path();
  std::vector<std::filesystem::path> stale;
  std::vector<OsFile> held;  // the stale files stay locked until they are gone
  for (const auto& file : OsListFolder(folder.empty() ? std::filesystem::path(".") : folder)) {
    const std::string name = file.filename().string();
    if (file == temporary_ || name.compare(0, prefix_.size(), prefix_) != 0) continue;
    if (!EndsWith(name, kTemporarySuffix) && !EndsWith(name, kBackupSuffix)) continue;
    const std::string counter =
        name.substr(prefix_.size(), name.size() - prefix_.size() - std::strlen(kTemporarySuffix));
    // A counter, or the random hex number of the older temporary names.
    if (counter.empty() || counter.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    OsFile probe;
    if (!probe.Open(file, OsFileAccess::kRead)) continue;
    // Another save of this bank is under way: what looks left over may be its.
    if (!probe.TryLock()) return;
    stale.push_back(file);
    held.push_back(std::move(probe));
  }
  CCorvelPCFile bank(target_);
  const CorvelGuid own{};
  if (withPool_) {
    // A save killed after its pool files took their final names left its
    // bank file under the temporary name; one killed after its bank file
    // took its place left the old bank file under its second name. Either
    // way the pool files it names that the bank in place does not are
    // nobody's.
    std::vector<int32_t> current;
    if (!stale.empty() && OsFileExists(target_)) {
      CCorvelFileStream in(new CCorvelPCFile(target_), true, kCorvelOpenRead);
      current = CCorvelData::ReadPoolLinks(&in);
    }
    for (const auto& file : stale) {
      CCorvelFileStream in(new CCorvelPCFile(file), true, kCorvelOpenRead);
      for (int32_t pool : CCorvelData::ReadPoolLinks(&in))
        if (std::find(current.begin(), current.end(), pool) == current.end())
          OsDeleteFile(bank.GetPoolFilePath(own, pool, false));
    }
    for (const auto& file : bank.ListTemporaryPoolFiles()) OsDeleteFile(file);
  }
  for (const auto& file : stale) OsDeleteFile(file);
}

void CCvSafeBankWrite::Abandon() {
  pools_.Abandon();
  if (!temporary_.empty()) OsDeleteFile(temporary_);
  temporary_.clear();
  lock_.Close();
  backupLock_.Close();
}

int32_t CCvSafeBankWrite::Write(const std::function<bool(CCorvelStream*)>& write) {
  written_ = false;
  if (temporary_.empty() && !CreateTemporary()) return kCorvelCannotOpen;
  SweepStale();
  int32_t status;
  bool ok;
  {
    auto* file = new CCorvelPCFile(temporary_);
    file->SetPoolBase(target_);
    file->SetPoolCommit(&pools_);
    file->SetGatherWrites(true);
    CCorvelFileStream stream(file, true, kCorvelOpenWrite);
    if (stream.GetStatus() != kCorvelOk) {
      Abandon();
      return kCorvelCannotOpen;
    }
    ok = write(&stream);
    // The data reaches the disk before the name changes, so that a crash
    // leaves the old bank file or the new one, never a torn one.
    if (ok && stream.GetStatus() == kCorvelOk) stream.Flush();
    status = stream.GetStatus();
  }  // the file is closed here
  if (ok && status == kCorvelOk) {
    written_ = true;
    return kCorvelOk;
  }
  Abandon();
  return status != kCorvelOk ? status : kCorvelCannotWrite;
}

bool CCvSafeBankWrite::Commit() {
  if (!written_ || committed_) return committed_;
  const std::filesystem::path folder = target_.parent_path().empty() ? "." : target_.parent_path();
  if (!pools_.Commit()) {
    Abandon();
    return false;
  }
  // The old file keeps a second name until the new one's name is durable,
  // so that it can come back when that fails. Where the file system has no
  // second names, the failure is still reported.
  const bool hadOld = OsFileExists(target_);
  backup_.clear();
  if (hadOld) {
    std::filesystem::path backup = temporary_;
    backup.replace_extension(kBackupSuffix);
    if (backupLock_.Open(target_, OsFileAccess::kRead) && backupLock_.TryLock() && OsLinkFile(target_, backup))
      backup_ = backup;
    else
      backupLock_.Close();
  }
  if (!OsReplaceFile(temporary_, target_)) {
    if (!backup_.empty()) OsDeleteFile(backup_);
    Abandon();
    return false;
  }
  temporary_.clear();  // the name is free for other saves now
  if (!OsSyncFolder(folder)) {
    if (!backup_.empty() && OsReplaceFile(backup_, target_)) {
      Abandon();
    } else if (!hadOld) {
      OsDeleteFile(target_);
      Abandon();
    } else {
      // The new bank stays in place whole: its pool files stay with it.
      pools_ = CCvPoolFileCommit();
      Abandon();
    }
    return false;
  }
  // The old file's second name goes with this object, once the caller has
  // removed the pool files the new bank no longer names: a save killed
  // before that leaves it behind, and the next save removes what it names
  // that the bank in place does not.
  committed_ = true;
  return true;
}

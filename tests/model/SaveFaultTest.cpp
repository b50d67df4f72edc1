// Saves that fail or are killed part way: the file layer's fault seam fails
// or kills at the Nth operation, and what is on disk afterwards is the old
// bank with its pool files or the new one, byte for byte, never a mix.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/BankFixtures.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CvSafeBankWrite.h"
#include "os/OsFile.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "support/FileFaults.h"
#include "support/TestDirs.h"

namespace {
using namespace bank_fixture;

// Every file under a folder, by its path inside it.
using Tree = std::map<std::string, std::vector<uint8_t>>;

Tree ReadTree(const std::filesystem::path& dir) {
  Tree tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) tree[std::filesystem::relative(e.path(), dir).string()] = ReadAll(e.path());
  return tree;
}

void RestoreTree(const std::filesystem::path& dir, const Tree& tree) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
  for (const auto& [name, bytes] : tree) {
    std::filesystem::create_directories((dir / name).parent_path());
    WriteAll(dir / name, bytes);
  }
}

std::string PoolName(const std::string& bank, uint32_t pool) {
  char number[16];
  std::snprintf(number, sizeof number, "SL%03u.kbl", pool);
  return bank + number;
}

// What a reader of the bank gets: the bank file and each pool file it names.
struct Outcome {
  std::vector<uint8_t> bank;
  std::map<uint32_t, std::vector<uint8_t>> pool;
  bool operator==(const Outcome&) const = default;
};

Outcome ReadOutcome(const std::filesystem::path& bankPath) {
  Outcome o;
  o.bank = ReadAll(bankPath);
  for (const auto& [sample, pool] : PoolLinks(o.bank))
    o.pool[pool] = ReadAll(bankPath.parent_path() / "SamplePool" / PoolName(bankPath.stem().string(), pool));
  return o;
}

// A saved bank, opened, with changes in its pool samples and its bank file:
// sample 3's data edited, a new sample 5, a preset renamed. With saveAs it is
// saved over another bank of the same name in another folder, whose pool
// numbers are those of the first.
struct ChangedBank {
  explicit ChangedBank(bool streaming, bool saveAs = false)
      : manager(streaming, 64, 22050, nullptr), target(saveAs ? dir / "Other" / "Bank.tqb" : dir / "Bank.tqb") {
    {
      CCorvelDataManager first(streaming, 64, 22050, nullptr);
      FillBank(*first.GetBank());
      EXPECT_EQ(first.SaveBank(new CCorvelPCFile(path()), kCorvelWriteOwnSave, nullptr), 0);
    }
    if (saveAs) {
      std::filesystem::create_directory(target.parent_path());
      CCorvelDataManager other(streaming, 64, 22050, nullptr);
      for (int i = 1; i <= 4; ++i) other.GetBank()->samples->ReplaceAt(MakeSample(2000 + i, false, 2, u"Other"), i);
      EXPECT_EQ(other.SaveBank(new CCorvelPCFile(target), kCorvelWriteOwnSave, nullptr), 0);
    }
    before = ReadTree(dir.path());
    EXPECT_EQ(manager.OpenBank(new CCorvelPCFile(path()), nullptr), 0);
    CCorvelData* bank = manager.GetBank();
    CCorvelSample* edited = bank->samples->GetSample(3);
    edited->MakeResident(true);
    edited->SetFloatFrame(0, 10, 0.25f);
    edited->storageFlags |= kCvStorageChanged;
    bank->samples->ReplaceAt(MakeSample(5000, false, 2, u"Added"), 5);
    bank->presets->GetPreset(0)->SetName(u"Renamed", 7);
  }
  std::filesystem::path path() const { return dir / "Bank.tqb"; }
  int32_t Save() { return manager.SaveBank(new CCorvelPCFile(target), kCorvelWriteOwnSave, nullptr); }

  TempDir dir;
  CCorvelDataManager manager;
  std::filesystem::path target;  // where it is saved
  Tree before;
};

// Runs fn in a child process (the bank in memory here stays as it is):
// its exit code, or -1 when it was killed.
template <typename Fn>
int InChild(Fn fn) {
  const pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? -1 : WEXITSTATUS(status);
}

// Opened afresh and saved without faults, the bank leaves no file of a
// killed save behind: the folder holds the bank and its pool, the pool the
// files the bank names.
void ExpectCleanAfterNextSave(const std::filesystem::path& bankPath, const std::string& where) {
  const int saved = InChild([&] {
    CCorvelDataManager next(true, 64, 22050, nullptr);
    if (next.OpenBank(new CCorvelPCFile(bankPath), nullptr) != 0) return 2;
    return next.SaveBank(new CCorvelPCFile(bankPath), kCorvelWriteOwnSave, nullptr) == 0 ? 0 : 1;
  });
  EXPECT_EQ(saved, 0) << where;
  EXPECT_EQ(EntriesOf(bankPath.parent_path()), (std::vector<std::string>{bankPath.filename().string(), "SamplePool"}))
      << where;
  std::vector<std::string> linked;
  for (const auto& [pool, bytes] : ReadOutcome(bankPath).pool) linked.push_back(PoolName(bankPath.stem().string(), pool));
  std::sort(linked.begin(), linked.end());
  std::vector<std::string> present;
  for (const std::string& name : EntriesOf(bankPath.parent_path() / "SamplePool"))
    if (name.rfind(bankPath.stem().string() + "SL", 0) == 0) present.push_back(name);
  EXPECT_EQ(present, linked) << where;
}

// Every operation of the save in turn is the one that kills it, or the one
// that fails. Killed: the old bank or the new one. Failing: the new one when
// the save says so, else the old one, and the bank in memory saves whole
// at the next try.
TEST(SaveFaults, ASaveKilledOrFailingAtAnyPointLeavesTheOldBankOrTheNewOne) {
  enum { kSavedNew = 0, kFailedOld = 1, kFailedNotOld = 2, kRetryFailed = 3, kRetryNotNew = 4, kSavedNotNew = 5 };
  struct Case {
    const char* name;
    bool kill;
    bool streaming;
    bool saveAs;
  } cases[] = {{"killed, streamed", true, true, false},   {"killed, in memory", true, false, false},
               {"failing, streamed", false, true, false}, {"failing, in memory", false, false, false},
               {"killed, saved over another bank", true, true, true},
               {"failing, saved over another bank", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangedBank bank(c.streaming, c.saveAs);
    const Outcome old = ReadOutcome(bank.target);
    Outcome fresh;
    auto saveFaultyAt = [&](int n) {
      return InChild([&] {
        int status;
        {
          SeamScope seam;
          (c.kill ? Seam::killAt : Seam::failAt) = n;
          status = bank.Save();
        }
        if (status == 0) return ReadOutcome(bank.target) == fresh ? int{kSavedNew} : int{kSavedNotNew};
        if (ReadOutcome(bank.target) != old) return int{kFailedNotOld};
        if (bank.Save() != 0) return int{kRetryFailed};
        return ReadOutcome(bank.target) == fresh ? int{kFailedOld} : int{kRetryNotNew};
      });
    };
    // The operations of a save without faults.
    const int operations = InChild([&] {
      SeamScope seam;
      return bank.Save() == 0 && Seam::seen < 250 ? Seam::seen : 255;
    });
    ASSERT_LT(operations, 250);
    fresh = ReadOutcome(bank.target);
    ASSERT_NE(fresh, old);
    int sawOld = 0, sawNew = 0;
    for (int n = 1; n <= operations; ++n) {
      RestoreTree(bank.dir.path(), bank.before);
      const int result = saveFaultyAt(n);
      const std::string where = "at operation " + std::to_string(n);
      if (c.kill) {
        const Outcome seen = ReadOutcome(bank.target);
        EXPECT_TRUE(seen == old || seen == fresh) << where;
        (seen == old ? sawOld : sawNew) += 1;
      } else {
        EXPECT_TRUE(result == kSavedNew || result == kFailedOld) << where << ": " << result;
        (result == kSavedNew ? sawNew : sawOld) += 1;
      }
      CCorvelDataManager reader(c.streaming, 64, 22050, nullptr);
      EXPECT_EQ(reader.OpenBank(new CCorvelPCFile(bank.target), nullptr), 0) << where;
      if (c.kill) ExpectCleanAfterNextSave(bank.target, where);
    }
    EXPECT_GT(sawOld, 5);
    EXPECT_GT(sawNew, 0);
  }
}

// Each way the disk may refuse to keep what was written is a failed save,
// with the old bank and every file beside it as they were; the next try
// saves the changes.
TEST(SaveFaults, SyncsThatFailAndFolderSyncsThatFailFailTheSave) {
  struct Case {
    const char* name;
    std::function<void()> fault;
  } cases[] = {
      {"a pool file's fsync", [] { Seam::FailNthOf(OsFileOp::kSync, 1); }},
      {"the bank file's fsync", [] { Seam::FailNthOf(OsFileOp::kSync, 3); }},
      {"the pool folder's sync", [] { Seam::FailOn(OsFileOp::kSync, "/SamplePool"); }},
      {"the pool folder cannot be opened for its sync", [] { Seam::FailOn(OsFileOp::kOpen, "/SamplePool"); }},
      {"the bank folder's sync after the rename", [] { Seam::FailNthOf(OsFileOp::kSync, 5); }},
      {"a pool file's rename", [] { Seam::FailNthOf(OsFileOp::kRename, 2); }},
      {"the bank file's rename", [] { Seam::FailOn(OsFileOp::kRename, "/Bank.tqb"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangedBank bank(false);
    int32_t status;
    {
      SeamScope seam;
      c.fault();
      status = bank.Save();
    }
    EXPECT_NE(status, 0);
    EXPECT_EQ(ReadTree(bank.dir.path()), bank.before);
    ASSERT_EQ(bank.Save(), 0);
    CCorvelDataManager reader(false, 64, 22050, nullptr);
    ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(bank.path()), nullptr), 0);
    EXPECT_EQ(reader.GetBank()->samples->GetSample(3)->GetFloatFrame(0, 10), 0.25f);
    EXPECT_EQ(reader.GetBank()->samples->GetSample(5)->GetName(), u"Added");
  }
}

// The disk is told to keep each file a save writes and each folder it names
// them in: the new bank file, each pool file written anew, the pool folder
// and the bank's folder are all synced, seen below the fault hook, where the
// real calls are made. Files are known by their inodes, which the renames of
// the commit keep.
std::vector<ino_t> gSynced;
int RecordSync(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) == 0) gSynced.push_back(st.st_ino);
  return ::fsync(fd);
}

TEST(SaveFaults, ASaveSyncsEachFileItWritesAndEachFolderItNamesThemIn) {
  for (const bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "streaming" : "in memory");
    ChangedBank bank(streaming);
    gSynced.clear();
    OsFileSetSyncCallForTests(&RecordSync);
    const int32_t status = bank.Save();
    OsFileSetSyncCallForTests(nullptr);
    ASSERT_EQ(status, 0);
    const auto pool = bank.dir / "SamplePool";
    const std::map<int, uint32_t> links = PoolLinks(ReadAll(bank.path()));
    ASSERT_TRUE(links.count(3) && links.count(5));
    const struct {
      const char* what;
      std::filesystem::path path;
    } named[] = {{"the bank file", bank.path()},
                 {"the edited sample's pool file", pool / PoolName("Bank", links.at(3))},
                 {"the added sample's pool file", pool / PoolName("Bank", links.at(5))},
                 {"the pool folder", pool},
                 {"the bank's folder", bank.dir.path()}};
    for (const auto& n : named) {
      struct stat st{};
      ASSERT_EQ(::stat(n.path.c_str(), &st), 0) << n.what;
      EXPECT_NE(std::find(gSynced.begin(), gSynced.end(), st.st_ino), gSynced.end()) << n.what << " was not synced";
    }
  }
}

// Once a write of the save has failed, the save is lost: it writes no more
// pool files, and the old bank stays.
TEST(SaveFaults, ASaveWritesNoPoolFileAfterAFailedOne) {
  TempDir dir;
  CCorvelDataManager manager(true, 64, 22050, nullptr);
  for (int i = 0; i < 10; ++i) manager.GetBank()->samples->ReplaceAt(MakeSample(3000, false, 2, u"S"), i);
  SeamScope seam;
  Seam::FailNthOf(OsFileOp::kWrite, 1);  // the first pool file's
  EXPECT_NE(manager.SaveBank(new CCorvelPCFile(dir / "Bank.tqb"), kCorvelWriteOwnSave, nullptr), 0);
  EXPECT_EQ(Seam::poolOpens, 1);
  EXPECT_EQ(EntriesOf(dir / "SamplePool"), std::vector<std::string>{});
  EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"SamplePool"});
}

// The pool file a save must create cannot be: the cannot-open status, the
// old bank and its pool files whole.
TEST(SaveFaults, APoolFileThatCannotBeCreatedFailsTheSaveAsCannotOpen) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& pool)> block;
  } cases[] = {
      {"read-only pool folder",
       [](const std::filesystem::path& pool) {
         std::filesystem::permissions(pool, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
       }},
      // The new sample 5 is written as pool file 5.
      {"a folder in its place",
       [](const std::filesystem::path& pool) { std::filesystem::create_directories(pool / "BankSL005.kbt" / "in"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangedBank bank(true);
    const auto pool = bank.dir / "SamplePool";
    c.block(pool);
    const Tree before = ReadTree(bank.dir.path());
    SeamScope seam;
    if (OsFile probe; probe.Open(pool / "probe", OsFileAccess::kCreateNew)) {
      // Permissions do not stop this user: the folder refuses new files the way it would.
      probe.Close();
      std::filesystem::remove(pool / "probe");
      Seam::error = EACCES;
      Seam::FailOn(OsFileOp::kOpen, ".kbt");
    }
    EXPECT_EQ(bank.Save(), kCorvelCannotOpen);
    std::filesystem::permissions(pool, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadTree(bank.dir.path()), before);
    // The bank in memory still plays from the old files.
    EXPECT_EQ(bank.manager.GetBank()->samples->GetSample(1)->dataStream->GetPath(), pool / "BankSL001.kbl");
  }
}

// A save holds a lock on its temporary file: another save of the bank at the
// same time leaves it, and the temporary pool files, alone. Once no save
// holds them, the next save removes them.
TEST(SaveFaults, TemporaryFilesOfARunningSaveStayAndThoseOfAKilledOneGo) {
  ChangedBank bank(true);
  const auto running = bank.dir / ".Bank.tqb.7.tmp";
  const auto poolTemporary = bank.dir / "SamplePool" / "BankSL009.kbt";
  const auto killed = bank.dir / ".Bank.tqb.8.tmp";
  const auto killedEarlier = bank.dir / ".Bank.tqb.3f9c0a1b2d4e5f60.tmp";  // as older saves named them
  WriteAll(killedEarlier, {7});
  WriteAll(killed, {1, 2, 3});
  WriteAll(poolTemporary, {4, 5, 6});
  OsFile held;
  ASSERT_TRUE(held.Open(running, OsFileAccess::kCreateNew));
  ASSERT_TRUE(held.TryLock());
  ASSERT_EQ(bank.Save(), 0);
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(killedEarlier));
  EXPECT_TRUE(std::filesystem::exists(poolTemporary));
  held.Close();  // that save has gone
  ASSERT_EQ(bank.Save(), 0);
  EXPECT_EQ(EntriesOf(bank.dir.path()), (std::vector<std::string>{"Bank.tqb", "SamplePool"}));
  for (const std::string& name : EntriesOf(bank.dir / "SamplePool")) EXPECT_EQ(name.substr(name.size() - 4), ".kbl");
}

// Bank names up to the file system's 255 bytes save in the formats without
// pool files; the own format takes names whose pool file names fit
// ("<name>SL000.kbl"), and refuses longer ones before writing anything.
TEST(SaveFaults, LongBankNamesSaveOrAreRefusedBeforeAnythingIsWritten) {
  for (size_t bytes : {234u, 246u, 250u, 251u, 255u}) {
    SCOPED_TRACE(bytes);
    TempDir dir;
    // Two-byte characters where the temporary name's prefix ends.
    std::string stem(bytes - 4 - 2 * 8, 'b');
    for (int i = 0; i < 8; ++i) stem.insert(20, "\xc3\xa9");
    const auto own = dir / (stem + ".tqb");
    const auto legacy = dir / (stem + ".b7k");
    ASSERT_EQ(own.filename().string().size(), bytes);
    CCorvelDataManager manager(true, 64, 22050, nullptr);
    FillBank(*manager.GetBank());
    EXPECT_EQ(manager.SaveLegacyBank(new CCorvelPCFile(legacy), kCorvelWriteLegacy, nullptr), 0);
    EXPECT_EQ(CCvSafeBankWrite::MaxPoolBankNameBytes(own), 250u);
    const bool fits = bytes <= 250;
    EXPECT_EQ(CCvSafeBankWrite::PoolNamesFit(own), fits);
    EXPECT_EQ(manager.SaveBank(new CCorvelPCFile(own), kCorvelWriteOwnSave, nullptr), fits ? 0 : kCorvelCannotWrite);
    EXPECT_EQ(EntriesOf(dir.path()), fits ? (std::vector<std::string>{"SamplePool", legacy.filename().string(),
                                                                      own.filename().string()})
                                          : std::vector<std::string>{legacy.filename().string()});
    if (!fits) continue;
    CCorvelDataManager reader(true, 64, 22050, nullptr);
    EXPECT_EQ(reader.OpenBank(new CCorvelPCFile(own), nullptr), 0);
    EXPECT_EQ(reader.GetBank()->samples->CountPresent(), 2);
  }
}

// Writes go to the disk in blocks: a bank of a thousand short samples saves
// with about one write() call a pool file, and a long sample's pool file in
// calls of at least 64 KB.
TEST(SaveFaults, ASaveWritesInBlocks) {
  struct Case {
    const char* name;
    int samples;
    int32_t frames;
    int maxWrites;
  } cases[] = {{"a thousand short samples", 1000, 1000, 1100}, {"one long sample", 1, 4000000, 8000000 / 65536 + 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    for (int i = 0; i < c.samples; ++i) manager.GetBank()->samples->ReplaceAt(MakeSample(c.frames, false, 2, u"S"), i);
    SeamScope seam;
    ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(dir / "Bank.tqb"), kCorvelWriteOwnSave, nullptr), 0);
    EXPECT_LE(Seam::writes, c.maxWrites);
    EXPECT_EQ(EntriesOf(dir / "SamplePool").size(), static_cast<size_t>(c.samples));
  }
}

}  // namespace

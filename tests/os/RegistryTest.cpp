#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/TestRegistry.h"
#include "os/OsLog.h"
#include "os/OsRegistry.h"

namespace {
constexpr auto kUser = OsRegistryHive::kCurrentUser;
constexpr auto kMachine = OsRegistryHive::kLocalMachine;

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::vector<std::u16string> SubKeys(const OsRegistryKey& key) {
  std::vector<std::u16string> names;
  std::u16string name;
  for (uint32_t i = 0; key.EnumSubKey(i, &name) == kOsRegOk; ++i) names.push_back(name);
  return names;
}

TEST(Registry, ValuesRoundTripByType) {
  TestRegistry reg;
  OsRegistryKey key;
  ASSERT_EQ(key.Open(kUser, u"Software\\Quenfor Professional\\Tarrow\\Settings", true), kOsRegOk);
  const uint8_t blob[] = {0, 1, 2, 0xFF, 0};
  EXPECT_EQ(key.SetDword(u"Knob Tracking", 0xDEADBEEF), kOsRegOk);
  EXPECT_EQ(key.SetString(u"Recording Directory", u"/home/\u00e9l\u00e8ve/rec \U0001F3B9"), kOsRegOk);
  EXPECT_EQ(key.SetValue(u"Placement", kOsRegBinary, blob, sizeof blob), kOsRegOk);
  EXPECT_EQ(key.SetString(u"", u"default"), kOsRegOk);

  OsRegistryKey again;
  ASSERT_EQ(again.Open(kUser, u"Software\\Quenfor Professional\\Tarrow\\Settings"), kOsRegOk);
  uint32_t dw = 0;
  EXPECT_EQ(again.GetDword(u"knob tracking", &dw), kOsRegOk);  // names ignore case
  EXPECT_EQ(dw, 0xDEADBEEFu);
  std::u16string text;
  EXPECT_EQ(again.GetString(u"Recording Directory", &text), kOsRegOk);
  EXPECT_EQ(text, u"/home/\u00e9l\u00e8ve/rec \U0001F3B9");
  EXPECT_EQ(again.GetString(u"", &text), kOsRegOk);
  EXPECT_EQ(text, u"default");
  uint32_t type = 0;
  std::vector<uint8_t> data;
  EXPECT_EQ(again.GetValue(u"Placement", &type, &data), kOsRegOk);
  EXPECT_EQ(type, kOsRegBinary);
  EXPECT_EQ(data, std::vector<uint8_t>(blob, blob + sizeof blob));
  // Strings are stored with their terminating zero, as the settings code sizes them.
  EXPECT_EQ(again.GetValue(u"", &type, &data), kOsRegOk);
  EXPECT_EQ(type, kOsRegString);
  EXPECT_EQ(data.size(), 16u);
  // A value longer than 4 bytes is no DWORD; a missing one is not found.
  EXPECT_EQ(again.GetDword(u"Placement", &dw), kOsRegMoreData);
  EXPECT_EQ(again.GetDword(u"Missing", &dw), kOsRegNotFound);
  EXPECT_EQ(again.GetString(u"Missing", &text), kOsRegNotFound);
}

TEST(Registry, OpenCreatesParentsAndEnumeratesInNameOrder) {
  TestRegistry reg;
  OsRegistryKey key;
  EXPECT_EQ(key.Open(kUser, u"A\\B"), kOsRegNotFound);
  EXPECT_FALSE(key.IsOpen());
  for (const char16_t* path : {u"A\\B\\zeta", u"A\\B\\Alpha\\Deep", u"a\\b\\beta", u"A\\\\B\\Gamma\\"})
    ASSERT_EQ(key.Open(kUser, path, true), kOsRegOk);
  ASSERT_EQ(key.Open(kUser, u"a\\B"), kOsRegOk);
  EXPECT_EQ(key.GetPath(), u"a\\B");
  EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"Alpha", u"beta", u"Gamma", u"zeta"}));
  EXPECT_EQ(key.EnumSubKey(4, nullptr), kOsRegNoMoreItems);
  uint64_t written = 0;
  ASSERT_EQ(key.EnumSubKey(0, nullptr, &written), kOsRegOk);
  EXPECT_GT(written, 116444736000000000ull);  // after 1970 in 100 ns units since 1601

  // Values enumerate in the order they were first written; a rewrite keeps the place.
  for (const char16_t* name : {u"z", u"a", u"m"}) key.SetDword(name, 1);
  key.SetString(u"Z", u"again");
  std::vector<std::u16string> names;
  std::u16string name;
  uint32_t type = 0;
  for (uint32_t i = 0; key.EnumValue(i, &name, &type) == kOsRegOk; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"z", u"a", u"m"}));
  EXPECT_EQ(key.EnumValue(0, &name, &type), kOsRegOk);
  EXPECT_EQ(type, kOsRegString);
}

TEST(Registry, DeleteValueAndKeyTree) {
  TestRegistry reg;
  OsRegistryKey key;
  ASSERT_EQ(key.Open(kUser, u"Software\\Classes\\Tarrow.BankFile\\Shell\\Edit\\Command", true), kOsRegOk);
  key.SetString(u"", u"edit");
  OsRegistryKey sibling;
  ASSERT_EQ(sibling.Open(kUser, u"Software\\Classes\\Tarrow.BankFile\\DefaultIcon", true), kOsRegOk);
  sibling.SetString(u"", u"icon");

  OsRegistryKey type;
  ASSERT_EQ(type.Open(kUser, u"Software\\Classes\\Tarrow.BankFile"), kOsRegOk);
  type.SetDword(u"x", 1);
  EXPECT_EQ(type.DeleteValue(u"X"), kOsRegOk);
  EXPECT_EQ(type.DeleteValue(u"x"), kOsRegNotFound);
  EXPECT_EQ(type.DeleteKey(u"shell"), kOsRegOk);
  EXPECT_EQ(type.DeleteKey(u"Shell"), kOsRegNotFound);
  EXPECT_EQ(type.DeleteKey(u""), kOsRegInvalidParameter);
  EXPECT_EQ(SubKeys(type), (std::vector<std::u16string>{u"DefaultIcon"}));
  std::u16string text;
  EXPECT_EQ(sibling.GetString(u"", &text), kOsRegOk);
  EXPECT_EQ(text, u"icon");

  // The key that was deleted under an open handle takes no more values, and
  // re-creating the path does not bring the old values back.
  EXPECT_EQ(key.SetString(u"", u"late"), kOsRegKeyDeleted);
  OsRegistryKey recreated;
  ASSERT_EQ(recreated.Open(kUser, u"Software\\Classes\\Tarrow.BankFile\\Shell\\Edit\\Command", true), kOsRegOk);
  EXPECT_EQ(recreated.GetString(u"", &text), kOsRegNotFound);
}

// A deleted key takes the values of every key below it along: a key made
// again under any of those names starts empty, and a sibling whose name
// begins the same keeps its own.
TEST(Registry, DeletedKeyTakesTheValuesOfItsWholeSubtree) {
  TestRegistry reg;
  const std::u16string base = u"Software\\Quenfor Professional\\Tarrow\\Settings";
  auto values = [&](const std::u16string& path) {
    OsRegistryKey key;
    std::vector<std::u16string> names;
    if (key.Open(kUser, base + path) != kOsRegOk) return names;
    std::u16string name;
    uint32_t type;
    for (uint32_t i = 0; key.EnumValue(i, &name, &type) == kOsRegOk; ++i) names.push_back(name);
    return names;
  };
  struct Level {
    const char16_t* path;
    std::vector<std::u16string> names;
  } levels[] = {{u"\\Groupie", {u"e"}},  // made first: the deleted keys hold the highest numbers
                {u"\\Group", {u"", u"a", u"b"}},
                {u"\\Group\\Inner", {u"c"}},
                {u"\\Group\\Inner\\Deep", {u"d", u"f"}}};
  for (const Level& l : levels) {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(kUser, base + l.path, true), kOsRegOk);
    for (const std::u16string& name : l.names) ASSERT_EQ(key.SetDword(name, 7), kOsRegOk);
    ASSERT_EQ(values(l.path), l.names);
  }
  OsRegistryKey settings;
  ASSERT_EQ(settings.Open(kUser, base), kOsRegOk);
  ASSERT_EQ(settings.DeleteKey(u"Group"), kOsRegOk);
  EXPECT_EQ(SubKeys(settings), std::vector<std::u16string>{u"Groupie"});
  EXPECT_EQ(values(u"\\Groupie"), std::vector<std::u16string>{u"e"});

  OsRegistryKey again;
  ASSERT_EQ(again.Open(kUser, base + u"\\Group\\Inner\\Deep", true), kOsRegOk);
  for (const char16_t* path : {u"\\Group", u"\\Group\\Inner", u"\\Group\\Inner\\Deep"})
    EXPECT_TRUE(values(path).empty()) << std::string(path, path + std::char_traits<char16_t>::length(path));
  uint32_t value = 0;
  EXPECT_EQ(again.GetDword(u"d", &value), kOsRegNotFound);
}

TEST(Registry, ReadAccessRefusesWrites) {
  TestRegistry reg;
  OsRegistryKey key;
  ASSERT_EQ(key.Open(kUser, u"K", true), kOsRegOk);
  ASSERT_EQ(key.Open(kUser, u"K", false, kOsRegRead), kOsRegOk);
  EXPECT_EQ(key.SetDword(u"v", 1), kOsRegAccessDenied);
  EXPECT_EQ(key.DeleteKey(u"x"), kOsRegAccessDenied);
  key.Close();
  EXPECT_EQ(key.SetDword(u"v", 1), kOsRegInvalidParameter);
}

TEST(Registry, MachineHiveWithoutFolderHasNoKeysAndStaysUncreated) {
  TestRegistry reg;
  OsRegistryKey key;
  EXPECT_EQ(key.Open(kMachine, u"Software\\Wow6432Node\\Quenfor Professional\\Vostrane ROM\\"), kOsRegNotFound);
  EXPECT_EQ(key.Open(kMachine, u""), kOsRegNotFound);
  EXPECT_FALSE(std::filesystem::exists(reg.machine()));

  // The hives are separate stores.
  ASSERT_EQ(key.Open(kMachine, u"Software\\X", true), kOsRegOk);
  key.SetDword(u"v", 7);
  EXPECT_EQ(key.Open(kUser, u"Software\\X"), kOsRegNotFound);
}

TEST(Registry, FollowsTheEnvironmentToAnotherFolder) {
  TestRegistry first;
  OsRegistryKey key;
  ASSERT_EQ(key.Open(kUser, u"Software\\X", true), kOsRegOk);
  ASSERT_EQ(key.SetDword(u"v", 1), kOsRegOk);
  {
    TestRegistry second;
    OsRegistryKey other;
    EXPECT_EQ(other.Open(kUser, u"Software\\X"), kOsRegNotFound);
    // A key opened before the change keeps its own store.
    EXPECT_EQ(key.SetDword(u"w", 2), kOsRegOk);
  }
  OsRegistryKey back;
  ASSERT_EQ(back.Open(kUser, u"Software\\X"), kOsRegOk);
  uint32_t w = 0;
  EXPECT_EQ(back.GetDword(u"w", &w), kOsRegOk);
  EXPECT_EQ(w, 2u);
}

// Counts the values named prefix0 .. prefix(n-1) holding their index.
int CountValues(const char* prefix, int n) {
  OsRegistryKey key;
  if (key.Open(kUser, u"Software\\Shared") != kOsRegOk) return 0;
  int found = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t v = 0;
    if (key.GetDword(U(prefix + std::to_string(i)), &v) == kOsRegOk && v == static_cast<uint32_t>(i)) ++found;
  }
  return found;
}

// Writes n values, each with a fresh key object as the settings code does.
bool WriteValues(const char* prefix, int n) {
  for (int i = 0; i < n; ++i) {
    OsRegistryKey key;
    if (key.Open(kUser, u"Software\\Shared", true) != kOsRegOk) return false;
    if (key.SetDword(U(prefix + std::to_string(i)), static_cast<uint32_t>(i)) != kOsRegOk) return false;
  }
  return true;
}

TEST(Registry, TwoProcessesWriteAtOnceAndSeeEachOthersValues) {
  TestRegistry reg;
  constexpr int kCount = 300;
  // The parent has a connection open before the fork; the child must make its own.
  ASSERT_TRUE(WriteValues("warm", 1));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = WriteValues("child", kCount);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ok && CountValues("parent", kCount) < kCount && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ok = ok && CountValues("parent", kCount) == kCount && CountValues("child", kCount) == kCount;
    _exit(ok ? 0 : 1);
  }
  EXPECT_TRUE(WriteValues("parent", kCount));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(CountValues("parent", kCount), kCount);
  EXPECT_EQ(CountValues("child", kCount), kCount);
  EXPECT_EQ(CountValues("warm", 1), 1);
}

TEST(Registry, ThreadsShareTheProcessStore) {
  TestRegistry reg;
  std::thread a([] { EXPECT_TRUE(WriteValues("a", 200)); });
  std::thread b([] { EXPECT_TRUE(WriteValues("b", 200)); });
  a.join();
  b.join();
  EXPECT_EQ(CountValues("a", 200), 200);
  EXPECT_EQ(CountValues("b", 200), 200);
}

// The settings database found by fuzzing (its first byte was the run's
// selector): key A (id 1) has the child X whose id is 0, the root's own, so
// the keys form a cycle through the root.
void PlaceFuzzedStore(const std::filesystem::path& folder, const char* name) {
  std::ifstream in(std::string(TARROW_TEST_DATA_DIR) + "/hostile/" + name, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 1u);
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "registry.db", std::ios::binary);
  out.write(bytes.data() + 1, static_cast<std::streamsize>(bytes.size() - 1));
}

// Runs the work in a child process and waits for it to end: true when it
// ended on its own with status 0 within the time.
bool EndsInTime(const std::function<bool()>& work, std::chrono::seconds limit) {
  const pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(Registry, DeletingAKeyEndsWhenTheKeysFormACycle) {
  TestRegistry reg;
  PlaceFuzzedStore(reg.user(), "settings-key-cycle.db");
  EXPECT_TRUE(EndsInTime(
      [] {
        {
          OsRegistryKey other;
          if (other.Open(kUser, u"B", true) != kOsRegOk || other.SetDword(u"kept", 7) != kOsRegOk) return false;
        }
        OsRegistryKey root;
        if (root.Open(kUser, u"") != kOsRegOk || root.DeleteKey(u"A") != kOsRegOk) return false;
        // The subtree went, the root and its other keys did not; the row
        // that claims the root's id is no key of any path.
        OsRegistryKey gone, kept, claimed;
        uint32_t v = 0;
        return gone.Open(kUser, u"A") == kOsRegNotFound && kept.Open(kUser, u"B") == kOsRegOk &&
               kept.GetDword(u"kept", &v) == kOsRegOk && v == 7 && claimed.Open(kUser, u"A\\X") == kOsRegNotFound;
      },
      std::chrono::seconds(30)));
}

// A number is at most four bytes: a shorter value (a damaged or
// hand-edited store) fills the low bytes, a longer one reads as too long,
// and one of no bytes as missing; the caller's value stays as it was when
// nothing is read.
TEST(Registry, ANumberOfFewerThanFourBytesFillsTheLowBytes) {
  TestRegistry reg;
  OsRegistryKey key;
  ASSERT_EQ(key.Open(kUser, u"Software\\Tarrow\\Settings", true), kOsRegOk);
  const uint8_t bytes[8] = {0x44, 0xAC, 0x01, 0, 0x11, 0x22, 0x33, 0x44};
  const struct {
    size_t size;
    int32_t result;
    uint32_t value;
  } cases[] = {{0, kOsRegNotFound, 7},     {1, kOsRegOk, 0x44},       {2, kOsRegOk, 44100},
               {3, kOsRegOk, 0x01AC44},    {4, kOsRegOk, 0x01AC44},   {5, kOsRegMoreData, 7},
               {8, kOsRegMoreData, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_EQ(key.SetValue(u"Sample Rate", kOsRegDword, bytes, c.size), kOsRegOk);
    uint32_t value = 7;
    EXPECT_EQ(key.GetDword(u"Sample Rate", &value), c.result);
    EXPECT_EQ(value, c.value);
  }
  // A settings store found by fuzzing: "Sample Rate" of the settings key is
  // a number of no bytes at all.
  TestRegistry fuzzed;
  PlaceFuzzedStore(fuzzed.user(), "registry-empty-value.bin");
  OsRegistryKey settings;
  ASSERT_EQ(settings.Open(kUser, u"Software\\Quenfor Professional\\Tarrow\\Settings"), kOsRegOk);
  uint32_t value = 7;
  EXPECT_EQ(settings.GetDword(u"Sample Rate", &value), kOsRegNotFound);
  EXPECT_EQ(value, 7u);
}

// The program works only on a settings store it made: the user's store that
// holds anything else (a trigger, a view, another table) is set aside whole
// under another name, the user is told (stderr, the log and a notice the
// program shows), and a fresh store takes its place. The machine's store
// is only not used, and stays as it is.
TEST(Registry, AStoreHoldingWhatTheProgramDoesNotMakeIsSetAsideForAFreshOne) {
  const char* extras[] = {
      "CREATE TRIGGER t AFTER INSERT ON keys BEGIN SELECT 1; END",
      "CREATE VIEW v AS SELECT * FROM keys",
      "CREATE TABLE more(x)",
      "CREATE INDEX byName ON vals(name)",
  };
  OsRegistryTakeNotices();
  for (const char* extra : extras) {
    SCOPED_TRACE(extra);
    TestRegistry reg;
    {
      OsRegistryKey key;
      ASSERT_EQ(key.Open(kUser, u"Software\\Tarrow", true), kOsRegOk);
      ASSERT_EQ(key.SetDword(u"x", 1), kOsRegOk);
    }
    // The store is held open by the process; another connection alters it.
    const std::filesystem::path file = reg.user() / "registry.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, extra, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const auto Bytes = [](const std::filesystem::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::vector<char>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    // Fresh folders make the process open the files anew: the user's, then
    // the machine's.
    TestRegistry other;
    std::filesystem::create_directories(other.user());
    std::filesystem::create_directories(other.machine());
    std::filesystem::copy_file(file, other.user() / "registry.db");
    std::filesystem::copy_file(file, other.machine() / "registry.db");
    const std::vector<char> refused = Bytes(file);
    OsRegistryKey read, write;
    ::testing::internal::CaptureStderr();
    // Nothing of the refused store is read; the fresh one is made on the
    // first write.
    EXPECT_EQ(read.Open(kUser, u"Software\\Tarrow"), kOsRegNotFound);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::filesystem::path aside = other.user() / "registry.refused.db";
    EXPECT_EQ(Bytes(aside), refused);
    EXPECT_FALSE(std::filesystem::exists(other.user() / "registry.db"));
    ASSERT_EQ(write.Open(kUser, u"Software\\Tarrow", true), kOsRegOk);
    uint32_t v = 0;
    EXPECT_EQ(write.GetDword(u"x", &v), kOsRegNotFound);
    EXPECT_EQ(write.SetDword(u"y", 2), kOsRegOk);
    EXPECT_EQ(Bytes(aside), refused);
    // Said once, naming both files.
    const std::vector<std::string> notices = OsRegistryTakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    for (const std::string& text : {said, notices[0]}) {
      EXPECT_NE(text.find((other.user() / "registry.db").string()), std::string::npos) << text;
      EXPECT_NE(text.find(aside.string()), std::string::npos) << text;
      EXPECT_NE(text.find("fresh settings"), std::string::npos) << text;
    }
    bool logged = false;
    for (const std::string& line : OsLogLines()) logged = logged || line.find(aside.string()) != std::string::npos;
    EXPECT_TRUE(logged);
    // A store refused where one was set aside before goes beside it under
    // a name of its own.
    {
      TestRegistry again;
      std::filesystem::create_directories(again.user());
      std::filesystem::copy_file(file, again.user() / "registry.db");
      std::filesystem::copy_file(file, again.user() / "registry.refused.db");
      OsRegistryKey fresh;
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(fresh.Open(kUser, u"Software\\Tarrow", true), kOsRegOk);
      ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(Bytes(again.user() / "registry.refused-2.db"), refused);
      EXPECT_EQ(OsRegistryTakeNotices().size(), 1u);
    }
    // The machine's store is not used, and not moved.
    setenv("TARROW_MACHINE_CONFIG_DIR", other.machine().c_str(), 1);
    OsRegistryKey machine;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(machine.Open(kMachine, u"Software\\Tarrow", false, kOsRegRead), kOsRegFailed);
    const std::string machineSaid = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(machineSaid.find("not used"), std::string::npos) << machineSaid;
    EXPECT_EQ(Bytes(other.machine() / "registry.db"), refused);
    EXPECT_EQ(OsRegistryTakeNotices().size(), 1u);
  }
  // The store the program made opens as before.
  TestRegistry reg;
  PlaceFuzzedStore(reg.user(), "settings-key-cycle.db");
  OsRegistryKey key;
  EXPECT_EQ(key.Open(kUser, u"A"), kOsRegOk);
}

// SQLite's own tables are no stranger's: a store a database tool has run
// ANALYZE on (which adds sqlite_stat1) is used as it stands, with its
// values, and nothing is set aside or said.
TEST(Registry, AStoreSQLiteHasAnalyzedIsUsedAsItStands) {
  TestRegistry made;
  {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(kUser, u"Software\\Tarrow", true), kOsRegOk);
    ASSERT_EQ(key.SetDword(u"Sample Rate", 48000), kOsRegOk);
  }
  const std::filesystem::path file = made.user() / "registry.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  int stats = 0;
  ASSERT_EQ(sqlite3_exec(
                db, "SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'",
                [](void* n, int, char** v, char**) { return *static_cast<int*>(n) = std::atoi(v[0]), 0; }, &stats,
                nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(stats, 1);
  // A fresh folder makes the process open the analyzed file anew.
  TestRegistry reg;
  std::filesystem::create_directories(reg.user());
  std::filesystem::copy_file(file, reg.user() / "registry.db");
  OsRegistryTakeNotices();
  OsRegistryKey key;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(key.Open(kUser, u"Software\\Tarrow", true), kOsRegOk);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  uint32_t rate = 0;
  EXPECT_EQ(key.GetDword(u"Sample Rate", &rate), kOsRegOk);
  EXPECT_EQ(rate, 48000u);
  EXPECT_EQ(key.SetDword(u"Buffer Size", 512), kOsRegOk);
  EXPECT_TRUE(OsRegistryTakeNotices().empty());
  EXPECT_FALSE(std::filesystem::exists(reg.user() / "registry.refused.db"));
}

}  // namespace

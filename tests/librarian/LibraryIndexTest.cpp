#include <gtest/gtest.h>
// The routine table's layout only; the test reads the database through SQLite itself.
#define SQLITE_CORE 1
#include <sqlite3ext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "engine/base/CvUtil.h"
#include "librarian/CorvelWinLibIndex.h"
#include "os/OsEvent.h"
#include "os/OsLibrary.h"
#include "support/TestDirs.h"
#include "LibraryTree.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kBankSeconds = 1600000000;  // 2020-09-13
constexpr int64_t kBankNanoseconds = 123456789;

// The index with hooks for the tests: an extra cancel condition, a look at
// each bank file as it is opened, and banks made to fail.
class TestIndex : public CCorvelWinLibIndex {
 public:
  using CCorvelWinLibIndex::CCorvelWinLibIndex;
  void UseRoutines(const sqlite3_api_routines* routines) { SetRoutines(routines); }

  bool IsCancelled() override { return (cancelWhen && cancelWhen()) || CCorvelWinLibIndex::IsCancelled(); }
  CCorvelFile* OpenFile(const fs::path& path) override {
    if (onOpen) onOpen(path);
    return CCorvelWinLibIndex::OpenFile(path);
  }
  int IndexBank(int32_t type, const fs::path& path, const std::u16string& title) override {
    if (path.filename() == failing) return kLibIndexDatabaseFailure;
    return CCorvelWinLibIndex::IndexBank(type, path, title);
  }

  std::function<bool()> cancelWhen;
  std::function<void(const fs::path&)> onOpen;
  fs::path failing;
};

std::unique_ptr<TestIndex> MakeIndex(const fs::path& database, bool withLibrary = true) {
  auto index = std::make_unique<TestIndex>(database);
  if (withLibrary) EXPECT_TRUE(index->BindDatabaseLibrary(TARROW_VOSTRANESQL));
  EXPECT_EQ(index->Init(), 0);
  return index;
}

// Starts an update and waits for its end; the update's result.
int RunUpdate(CCorvelLibIndex& index, const fs::path& root, int* endState = nullptr) {
  const int started = index.StartUpdate(root);
  if (started != 0) return started;
  int state = kLibUpdateRunning;
  int result = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (state == kLibUpdateRunning && std::chrono::steady_clock::now() < deadline) {
    result = index.GetStatus(&state, nullptr);
    if (state == kLibUpdateRunning) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NE(state, kLibUpdateRunning) << "the update did not end";
  if (endState) *endState = state;
  return result;
}

// The banks of the library tree.
const BankContents kPianoBank{
    {{0, u"Grand 100%", u"Keys"}, {2, u"BrightXKeys", u"Keys"}, {5, u"Rock'n'Roll", u"Piano's"}},
    {{1, u"Low C", u"Piano", 300, false}, {3, u"Pad stereo", u"Pads", 500, true}}};
// The older format keeps no categories.
const BankContents kStringsBank{{{1, u"Bright_Keys", u"Keys"}}, {{1, u"Cello", u"Strings", 200, false}}};
const BankContents kQuietBank{{{0, u"Quiet Pad", u"Pads"}, {1, u"Στρινγς Ensemble", u"Strings"}}, {}};
const BankContents kHiddenBank{{{0, u"Secret", u"Keys"}}, {}};

const char* const kPianoFile = "Piano's Bank.tqb";
const char* const kStringsFile = "Ωmega Στρινγς.k7b";

class LibraryIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir / "Library Root";
    database = dir / "Documents" / "Library.db";
    fs::create_directories(root / "sub");
    fs::create_directories(root / ".hidden");
    WriteOwnBank(root / kPianoFile, kPianoBank);
    WriteLegacyBank(root / "sub" / kStringsFile, kStringsBank);
    WriteOwnBank(root / "sub" / ".Quiet.TQB", kQuietBank);  // hidden file, extension in capitals
    WriteOwnBank(root / ".hidden" / "Hidden.tqb", kHiddenBank);
    WriteBytes(root / "sub" / "NotABank.tqb", "this is no bank at all");
    WriteBytes(root / "notes.txt", "FORM");
    fs::create_directory_symlink("..", root / "sub" / "loop");  // leads back to the root
    for (const fs::path& p : BankFiles()) SetFileTime(p, kBankSeconds, kBankNanoseconds);
  }

  std::vector<fs::path> BankFiles() const {
    return {root / kPianoFile, root / "sub" / kStringsFile, root / "sub" / ".Quiet.TQB",
            root / ".hidden" / "Hidden.tqb", root / "sub" / "NotABank.tqb"};
  }
  // The indexed banks: every bank file but the one in the hidden folder.
  std::vector<fs::path> IndexedBanks() const {
    return {root / kPianoFile, root / "sub" / kStringsFile, root / "sub" / ".Quiet.TQB",
            root / "sub" / "NotABank.tqb"};
  }

  // Path -> its rows "name|type|category|id|size", sorted.
  std::map<std::string, std::vector<std::string>> EntriesByPath() const {
    std::map<std::string, std::vector<std::string>> out;
    for (const DbRow& r : ReadRows(database, "SELECT Path, Name, Type, Category, ObjectId, ObjectSize FROM Entries"))
      out[r[0]].push_back(r[1] + "|" + r[2] + "|" + r[3] + "|" + r[4] + "|" + r[5]);
    for (auto& [path, rows] : out) std::sort(rows.begin(), rows.end());
    return out;
  }
  // Paths are stored as the file system names them.
  static std::string Stored(const fs::path& p) { return p.native(); }

  TempDir dir;
  fs::path root;
  fs::path database;
};

TEST_F(LibraryIndexTest, FreshDatabaseGetsTheFourTablesAndOneVersionRow) {
  {
    auto index = MakeIndex(database);
    std::vector<fs::path> roots;
    EXPECT_EQ(index->GetRoots(&roots), 0);
    EXPECT_TRUE(roots.empty());
  }
  const std::vector<DbRow> tables = ReadRows(database, "SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY name");
  const std::vector<DbRow> expected = {
      {"Entries",
       "CREATE TABLE Entries ( \t\tName VARCHAR(128) NOT NULL, \t\tType INT NOT NULL, \t\tCategory VARCHAR(128), "
       "\t\tPath VARCHAR(520) NOT NULL, \t\tObjectId INT NOT NULL, \t\tObjectSize INT NOT NULL \t\t)"},
      {"IndexedPaths", "CREATE TABLE IndexedPaths (\t\tPath VARCHAR(520) UNIQUE NOT NULL, \t\tDate INT NOT NULL \t\t)"},
      {"IndexedRoots", "CREATE TABLE IndexedRoots (\t\tRoot VARCHAR UNIQUE NOT NULL\t\t)"},
      {"Properties", "CREATE TABLE Properties (\t\tVersion NUMBER\t\t)"},
  };
  EXPECT_EQ(tables, expected);
  // Opening it again (a new connection) adds no second version row and records no error.
  auto again = MakeIndex(database);
  std::vector<std::u16string> categories;
  EXPECT_EQ(again->GetCategories(&categories), 0);
  EXPECT_EQ(again->GetLastError(nullptr), 0);
  EXPECT_EQ(ReadRows(database, "SELECT Version FROM Properties"), (std::vector<DbRow>{{"3"}}));
}

TEST_F(LibraryIndexTest, UpdateIndexesEveryBankOfTheTreeWithItsPresetsAndSamples) {
  auto index = MakeIndex(database);
  int state = -1;
  EXPECT_EQ(RunUpdate(*index, root, &state), 0);
  EXPECT_EQ(state, kLibUpdateIdle);
  EXPECT_EQ(index->GetLastError(nullptr), 0);

  const std::string own = std::to_string(kLibTypeOwnBank), legacy = std::to_string(kLibTypeLegacyBank);
  const std::string prst = std::to_string(kLibTypePreset), smpl = std::to_string(kLibTypeSample);
  // Apostrophes are stored as U+0384; a stereo sample counts both channels.
  const std::map<std::string, std::vector<std::string>> expected = {
      {Stored(root / kPianoFile),
       {"BrightXKeys|" + prst + "|Keys|2|0", "Grand 100%|" + prst + "|Keys|0|0", "Low C|" + smpl + "|Piano|1|600",
        "Pad stereo|" + smpl + "|Pads|3|2000", "Piano\xCE\x84s Bank|" + own + "||0|0",
        "Rock\xCE\x84n\xCE\x84Roll|" + prst + "|Piano\xCE\x84s|5|0"}},
      {Stored(root / "sub" / kStringsFile),
       {"Bright_Keys|" + prst + "||1|0", "Cello|" + smpl + "||1|400", "Ωmega Στρινγς|" + legacy + "||0|0"}},
      {Stored(root / "sub" / ".Quiet.TQB"),
       {".Quiet|" + own + "||0|0", "Quiet Pad|" + prst + "|Pads|0|0", "Στρινγς Ensemble|" + prst + "|Strings|1|0"}},
      // Not a bank: its bank row only.
      {Stored(root / "sub" / "NotABank.tqb"), {"NotABank|" + own + "||0|0"}},
  };
  EXPECT_EQ(EntriesByPath(), expected);

  // One date row per indexed bank: the file's time in 100 ns units since 1601.
  const std::string date = std::to_string(WindowsFileTime(kBankSeconds, kBankNanoseconds));
  std::vector<DbRow> dates = ReadRows(database, "SELECT Path, Date FROM IndexedPaths ORDER BY Path");
  std::vector<DbRow> expectedDates;
  for (const fs::path& p : IndexedBanks()) expectedDates.push_back({Stored(p), date});
  std::sort(expectedDates.begin(), expectedDates.end());
  EXPECT_EQ(dates, expectedDates);
  EXPECT_EQ(ReadRows(database, "SELECT count(*) FROM Entries WHERE instr(Name || Category, '''') > 0"),
            (std::vector<DbRow>{{"0"}}));

  // The root's row, once however often it is updated; read back with its apostrophes.
  EXPECT_EQ(RunUpdate(*index, root), 0);
  std::vector<fs::path> roots;
  EXPECT_EQ(index->GetRoots(&roots), 0);
  EXPECT_EQ(roots, std::vector<fs::path>{root});
  std::vector<std::u16string> categories;
  EXPECT_EQ(index->GetCategories(&categories), 0);
  EXPECT_EQ(categories, (std::vector<std::u16string>{u"Keys", u"Pads", u"Piano", u"Piano\u0384s", u"Strings"}));
}

struct SearchCase {
  const char* what;
  int32_t type;
  std::u16string category;
  std::u16string name;
  std::set<std::u16string> names;
};

TEST_F(LibraryIndexTest, SearchFiltersByTypeCategoryAndNameWithSqlWildcards) {
  auto index = MakeIndex(database);
  ASSERT_EQ(RunUpdate(*index, root), 0);
  const std::set<std::u16string> allPresets = {u"Grand 100%", u"BrightXKeys", u"Rock\u0384n\u0384Roll",
                                               u"Στρινγς Ensemble", u"Bright_Keys", u"Quiet Pad"};
  const SearchCase cases[] = {
      {"every preset", kLibTypePreset, u"", u"", allPresets},
      {"samples", kLibTypeSample, u"", u"", {u"Low C", u"Pad stereo", u"Cello"}},
      {"legacy banks", kLibTypeLegacyBank, u"", u"", {u"Ωmega Στρινγς"}},
      {"category, any case", kLibTypeAny, u"keys", u"", {u"BrightXKeys", u"Grand 100%"}},
      {"category matched inside its text", kLibTypeAny, u"EYS", u"", {u"BrightXKeys", u"Grand 100%"}},
      {"underscore is any one character", kLibTypePreset, u"", u"Bright_Keys", {u"BrightXKeys", u"Bright_Keys"}},
      {"a single underscore: any category with a character",
       kLibTypeAny,
       u"_",
       u"",
       {u"Grand 100%", u"BrightXKeys", u"Rock\u0384n\u0384Roll", u"Στρινγς Ensemble", u"Quiet Pad", u"Low C",
        u"Pad stereo"}},
      {"percent is any run", kLibTypeAny, u"", u"Gr%0", {u"Grand 100%"}},
      {"type and name", kLibTypeSample, u"", u"pad", {u"Pad stereo"}},
      {"type and category", kLibTypePreset, u"Pads", u"", {u"Quiet Pad"}},
      {"all three", kLibTypePreset, u"Str", u"ensemble", {u"Στρινγς Ensemble"}},
      {"non-Latin name", kLibTypeAny, u"", u"Στρινγς", {u"Στρινγς Ensemble", u"Ωmega Στρινγς"}},
      {"stored swap matches U+0384", kLibTypeAny, u"", u"Rock\u0384n", {u"Rock\u0384n\u0384Roll"}},
      {"an apostrophe finds the swapped name", kLibTypeAny, u"", u"Rock'n", {u"Rock\u0384n\u0384Roll"}},
      {"an apostrophe in the category too", kLibTypeAny, u"Piano's", u"", {u"Rock\u0384n\u0384Roll"}},
      {"quotes in a filter stay text", kLibTypeAny, u"", u"x' OR '1'='1", {}},
      {"no match", kLibTypeAny, u"Drums", u"", {}},
  };
  for (const SearchCase& c : cases) {
    CorvelLibQuery* query = nullptr;
    ASSERT_EQ(index->Query(c.type, c.category, c.name, &query), 0) << c.what;
    ASSERT_NE(query, nullptr);
    std::vector<CorvelLibEntry> rows;
    EXPECT_EQ(index->TakeResults(query, &rows), 0);
    EXPECT_TRUE(query->rows.empty());
    delete query;
    std::set<std::u16string> names;
    for (const CorvelLibEntry& e : rows) names.insert(e.name);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(rows.size(), c.names.size()) << c.what;
    EXPECT_EQ(index->GetLastError(nullptr), 0) << c.what;
  }

  // Every row, each with its object, its bank's path (apostrophe restored) and its size.
  CorvelLibQuery* all = nullptr;
  ASSERT_EQ(index->Query(kLibTypeAny, u"", u"", &all), 0);
  EXPECT_EQ(all->rows.size(), std::stoul(ReadRows(database, "SELECT count(*) FROM Entries")[0][0]));
  const auto rock = std::find_if(all->rows.begin(), all->rows.end(),
                                 [](const CorvelLibEntry& e) { return e.name == u"Rock\u0384n\u0384Roll"; });
  ASSERT_NE(rock, all->rows.end());
  EXPECT_EQ(rock->path, root / kPianoFile);
  EXPECT_EQ(rock->category, u"Piano\u0384s");
  EXPECT_EQ(rock->type, kLibTypePreset);
  EXPECT_EQ(rock->objectId, 5);
  const auto pad = std::find_if(all->rows.begin(), all->rows.end(),
                                [](const CorvelLibEntry& e) { return e.name == u"Pad stereo"; });
  ASSERT_NE(pad, all->rows.end());
  EXPECT_EQ(pad->objectSize, 2000);
  EXPECT_EQ(pad->objectId, 3);
  delete all;
}

TEST_F(LibraryIndexTest, NamesAndPathsWithQuotesAndSqlStayData) {
  const fs::path odd = root / "a'); DROP TABLE Entries; --.tqb";
  WriteOwnBank(odd, {{{0, u"'; DELETE FROM Entries; --", u"x'y"}}, {}});
  auto index = MakeIndex(database);
  ASSERT_EQ(RunUpdate(*index, root), 0);
  const auto rows = EntriesByPath();
  ASSERT_TRUE(rows.count(Stored(odd)));
  EXPECT_EQ(rows.at(Stored(odd)).size(), 2u);
  EXPECT_EQ(rows.size(), IndexedBanks().size() + 1);
  CorvelLibQuery* query = nullptr;
  ASSERT_EQ(index->Query(kLibTypePreset, u"x\u0384y", u"", &query), 0);
  ASSERT_EQ(query->rows.size(), 1u);
  EXPECT_EQ(query->rows[0].name, u"\u0384; DELETE FROM Entries; --");
  EXPECT_EQ(query->rows[0].path, odd);
  delete query;
}

// A path is stored and given back exactly as the file system names it: a
// real U+0384 and an apostrophe are two files, each with its own rows, while
// names keep the swap and a search for O'Brien finds the name stored swapped.
TEST_F(LibraryIndexTest, PathsAreStoredExactlyAndTwinsStayApart) {
  const fs::path quote = root / "O'Brien.tqb";
  const fs::path tonos = root / "O\u0384Brien.tqb";
  WriteOwnBank(quote, {{{0, u"O'Brien Lead", u""}}, {}});
  WriteOwnBank(tonos, {{{0, u"Tonos Lead", u""}}, {}});
  auto index = MakeIndex(database);
  ASSERT_EQ(RunUpdate(*index, root), 0);
  const auto rows = EntriesByPath();
  ASSERT_TRUE(rows.count(quote.native()));
  ASSERT_TRUE(rows.count(tonos.native()));
  EXPECT_EQ(rows.at(quote.native()),
            (std::vector<std::string>{"O\xCE\x84" "Brien Lead|" + std::to_string(kLibTypePreset) + "||0|0",
                                      "O\xCE\x84" "Brien|" + std::to_string(kLibTypeOwnBank) + "||0|0"}));
  EXPECT_EQ(rows.at(tonos.native()).size(), 2u);
  CorvelLibQuery* query = nullptr;
  ASSERT_EQ(index->Query(kLibTypePreset, u"", u"O'Brien", &query), 0);
  ASSERT_EQ(query->rows.size(), 1u);
  EXPECT_EQ(query->rows[0].name, u"O\u0384Brien Lead");
  EXPECT_EQ(query->rows[0].path, quote);
  EXPECT_TRUE(fs::exists(query->rows[0].path));
  delete query;
  ASSERT_EQ(index->Query(kLibTypePreset, u"", u"Tonos", &query), 0);
  ASSERT_EQ(query->rows.size(), 1u);
  EXPECT_EQ(query->rows[0].path, tonos);
  delete query;
}

// Files whose names differ only by an apostrophe and a Greek tonos are
// twins, not one file stored the older way: one update indexes every one of
// them once, in whichever order the folder lists them, and later updates
// change nothing.
TEST_F(LibraryIndexTest, OneUpdateIndexesEveryTwinOnce) {
  const fs::path twins = dir / "Twins";
  fs::create_directories(twins);
  const char* const stems[] = {"a", "b", "Bob", "Pad", "x y", "Zed", "Lo", "Hi"};
  for (const char* stem : stems) {
    WriteOwnBank(twins / (std::string(stem) + "'s.tqb"), {{{0, u"Quote", u""}}, {}});
    WriteOwnBank(twins / (std::string(stem) + "\u0384s.tqb"), {{{0, u"Tonos", u""}, {1, u"Two", u""}}, {}});
  }
  auto index = MakeIndex(database);
  const auto count = [&] { return ReadRows(database, "SELECT count(*) FROM Entries")[0][0]; };
  ASSERT_EQ(RunUpdate(*index, twins), 0);
  // Each quote bank has its title and one preset, each tonos bank its title and two.
  EXPECT_EQ(count(), std::to_string(std::size(stems) * 5));
  for (const char* stem : stems) {
    const auto rows = EntriesByPath();
    EXPECT_EQ(rows.count((twins / (std::string(stem) + "'s.tqb")).native()), 1u) << stem;
    EXPECT_EQ(rows.count((twins / (std::string(stem) + "\u0384s.tqb")).native()), 1u) << stem;
  }
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(RunUpdate(*index, twins), 0);
    EXPECT_EQ(count(), std::to_string(std::size(stems) * 5));
  }
  // The order that lost a twin: the tonos bank indexed first, its quote
  // twin coming later.
  const fs::path later = dir / "Later";
  fs::create_directories(later);
  WriteOwnBank(later / "k\u0384s.tqb", {{{0, u"Tonos", u""}}, {}});
  ASSERT_EQ(RunUpdate(*index, later), 0);
  WriteOwnBank(later / "k's.tqb", {{{0, u"Quote", u""}}, {}});
  ASSERT_EQ(RunUpdate(*index, later), 0);
  const auto rows = EntriesByPath();
  EXPECT_EQ(rows.count((later / "k\u0384s.tqb").native()), 1u);
  EXPECT_EQ(rows.count((later / "k's.tqb").native()), 1u);
  EXPECT_EQ(ReadRows(database, "SELECT count(*) FROM IndexedPaths WHERE Path LIKE ?", {later.native() + "%"}),
            (std::vector<DbRow>{{"2"}}));
}

// An older index stored paths with their apostrophes swapped: the next
// update reads those banks again under their real paths and leaves no row
// under the swapped one.
TEST_F(LibraryIndexTest, PathsAnOlderIndexStoredSwappedAreReadAgain) {
  auto index = MakeIndex(database);
  ASSERT_EQ(RunUpdate(*index, root), 0);
  const std::string real = (root / kPianoFile).native();
  const std::string swapped = CCorvelLibIndex::SwapApostrophes(real);
  ASSERT_NE(real, swapped);
  // As the older index left it: the bank's rows and its date under the
  // swapped path.
  for (const char* table : {"Entries", "IndexedPaths"})
    RunSql(database, std::string("UPDATE ") + table + " SET Path=replace(Path, '''', char(900))");
  ASSERT_EQ(EntriesByPath().count(real), 0u);
  ASSERT_EQ(RunUpdate(*index, root), 0);
  const auto rows = EntriesByPath();
  EXPECT_EQ(rows.count(swapped), 0u);
  ASSERT_EQ(rows.count(real), 1u);
  EXPECT_EQ(rows.at(real).size(), 6u);
  EXPECT_EQ(ReadRows(database, "SELECT count(*) FROM IndexedPaths WHERE Path=?", {swapped}),
            (std::vector<DbRow>{{"0"}}));
  EXPECT_EQ(ReadRows(database, "SELECT count(*) FROM IndexedPaths WHERE Path=?", {real}), (std::vector<DbRow>{{"1"}}));
}

// The program works only on a library database it made: the one found by
// fuzzing carries a trigger that recurses for ever on every insert. It is
// refused before anything is written, with a reason, and searches answer at
// once.
TEST_F(LibraryIndexTest, ADatabaseHoldingWhatTheIndexDoesNotMakeIsRefused) {
  std::ifstream in(std::string(TARROW_TEST_DATA_DIR) + "/hostile/library-index-endless-trigger.db", std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 1u);
  fs::create_directories(database.parent_path());
  {
    // The fuzzing run's first byte chose its options; the database follows.
    std::ofstream out(database, std::ios::binary);
    out.write(bytes.data() + 1, static_cast<std::streamsize>(bytes.size() - 1));
  }
  const auto before = fs::file_size(database);
  auto index = MakeIndex(database);
  int state = kLibUpdateRunning;
  EXPECT_EQ(RunUpdate(*index, root, &state), kLibIndexDatabaseFailure);
  EXPECT_EQ(state, kLibUpdateFailed);
  std::u16string why;
  EXPECT_NE(index->GetLastError(&why), 0);
  EXPECT_NE(why.find(u"that the Library does not make"), std::u16string::npos);
  std::vector<fs::path> roots;
  EXPECT_EQ(index->GetRoots(&roots), kLibIndexDatabaseFailure);
  CorvelLibQuery* query = nullptr;
  EXPECT_EQ(index->Query(kLibTypeAny, u"", u"", &query), kLibIndexDatabaseFailure);
  delete query;
  EXPECT_EQ(fs::file_size(database), before);
  EXPECT_EQ(ReadRows(database, "SELECT count(*) FROM Entries"), (std::vector<DbRow>{{"0"}}));

  // Other additions are refused the same way; the index's own database opens.
  for (const char* extra : {"CREATE VIEW v AS SELECT * FROM Entries", "CREATE TABLE More(x)",
                            "CREATE INDEX ByName ON Entries(Name)"}) {
    SCOPED_TRACE(extra);
    TempDir other;
    const fs::path made = other / "Library.db";
    {
      auto fresh = MakeIndex(made);
      ASSERT_EQ(RunUpdate(*fresh, root), 0);
    }
    RunSql(made, extra);
    auto again = MakeIndex(made);
    EXPECT_EQ(again->GetRoots(&roots), kLibIndexDatabaseFailure);
  }
}

// Statements prepared or executed through the routine table.
std::atomic<int> gStatements{0};
const sqlite3_api_routines* gReal = nullptr;
int CountingPrepare(sqlite3* db, const char* sql, int n, sqlite3_stmt** st, const char** tail) {
  ++gStatements;
  return gReal->prepare_v2(db, sql, n, st, tail);
}
int CountingExec(sqlite3* db, const char* sql, sqlite3_callback cb, void* user, char** message) {
  ++gStatements;
  return gReal->exec(db, sql, cb, user, message);
}

TEST_F(LibraryIndexTest, UnchangedTreeCostsOneQueryPerBankAndATouchedBankIsReplacedAlone) {
  auto index = MakeIndex(database);
  ASSERT_EQ(RunUpdate(*index, root), 0);
  const auto before = ReadRows(database, "SELECT rowid, Path FROM Entries ORDER BY rowid");

  // Count the statements of a second update through a table that wraps the library's.
  auto* bind = reinterpret_cast<const sqlite3_api_routines* (*)()>(
      OsLibrarySymbol(OsLoadLibrary(TARROW_VOSTRANESQL, nullptr), "LoadVostraneSQLRoutines"));
  ASSERT_NE(bind, nullptr);
  gReal = bind();
  static sqlite3_api_routines counting = *gReal;
  counting.prepare_v2 = CountingPrepare;
  counting.exec = CountingExec;
  index->UseRoutines(&counting);
  gStatements = 0;
  ASSERT_EQ(RunUpdate(*index, root), 0);
  // The root's two rows, then one query per bank file (a file's time equal to the stored one is not newer).
  EXPECT_EQ(gStatements.load(), 2 + static_cast<int>(IndexedBanks().size()));
  EXPECT_EQ(ReadRows(database, "SELECT rowid, Path FROM Entries ORDER BY rowid"), before);

  // A newer time on one bank replaces that bank's rows only.
  const auto byPath = EntriesByPath();
  SetFileTime(root / "sub" / kStringsFile, kBankSeconds + 10, 0);
  RunSql(database, "UPDATE Entries SET Category='stale' WHERE Path='" + Stored(root / "sub" / kStringsFile) + "'");
  ASSERT_EQ(RunUpdate(*index, root), 0);
  EXPECT_EQ(EntriesByPath(), byPath);
  const auto after = ReadRows(database, "SELECT rowid, Path FROM Entries ORDER BY rowid");
  std::vector<DbRow> keptBefore, keptAfter;
  for (const auto& r : before)
    if (r[1] != Stored(root / "sub" / kStringsFile)) keptBefore.push_back(r);
  for (const auto& r : after)
    if (r[1] != Stored(root / "sub" / kStringsFile)) keptAfter.push_back(r);
  EXPECT_EQ(keptAfter, keptBefore);
  EXPECT_EQ(ReadRows(database, "SELECT Date FROM IndexedPaths WHERE Path=?", {Stored(root / "sub" / kStringsFile)}),
            (std::vector<DbRow>{{std::to_string(WindowsFileTime(kBankSeconds + 10, 0))}}));
  index->UseRoutines(gReal);

  // A bank deleted from the disk keeps its rows until the library is cleared.
  fs::remove(root / kPianoFile);
  ASSERT_EQ(RunUpdate(*index, root), 0);
  EXPECT_EQ(EntriesByPath(), byPath);
}

TEST_F(LibraryIndexTest, CancelledUpdateLeavesNoHalfIndexedBankAndTheNextUpdateFinishesIt) {
  auto index = MakeIndex(database);
  // Cancel while the bank with three presets and two samples is half written.
  int checks = 0;
  bool inPiano = false;
  index->onOpen = [&](const fs::path& p) { inPiano = p.filename() == kPianoFile; };
  index->cancelWhen = [&] { return inPiano && ++checks > 2; };
  int state = -1;
  EXPECT_EQ(RunUpdate(*index, root, &state), 0);
  EXPECT_EQ(state, kLibUpdateIdle);
  EXPECT_GT(checks, 2);
  const auto rows = EntriesByPath();
  EXPECT_EQ(rows.count(Stored(root / kPianoFile)), 0u);
  EXPECT_TRUE(ReadRows(database, "SELECT Date FROM IndexedPaths WHERE Path=?", {Stored(root / kPianoFile)}).empty());
  // Every bank indexed before the cancel is whole, with its date row.
  for (const auto& [path, entries] : rows)
    EXPECT_EQ(ReadRows(database, "SELECT count(*) FROM IndexedPaths WHERE Path=?", {path}),
              (std::vector<DbRow>{{"1"}}))
        << path;

  index->cancelWhen = nullptr;
  EXPECT_EQ(RunUpdate(*index, root), 0);
  const auto whole = EntriesByPath();
  ASSERT_EQ(whole.count(Stored(root / kPianoFile)), 1u);
  EXPECT_EQ(whole.at(Stored(root / kPianoFile)).size(), 6u);
  EXPECT_EQ(whole.size(), IndexedBanks().size());
}

TEST_F(LibraryIndexTest, TheSystemsPseudoFoldersAreNeverWalked) {
  auto index = MakeIndex(database);
  int looked = 0;  // entries of folders the walk went through
  index->cancelWhen = [&] { return ++looked, false; };
  for (const char* system : {"/proc", "/sys", "/dev", "/run"}) {
    if (!fs::is_directory(system)) continue;
    looked = 0;
    EXPECT_EQ(RunUpdate(*index, system), 0) << system;
    EXPECT_EQ(looked, 0) << system;
  }
  // Reached from a folder of the user's, /proc is left out too: the link is
  // one entry more, and nothing below it (both runs over banks indexed already).
  EXPECT_EQ(RunUpdate(*index, root), 0);
  looked = 0;
  EXPECT_EQ(RunUpdate(*index, root), 0);
  const int without = looked;
  fs::create_directory_symlink("/proc", root / "sub" / "proc");
  looked = 0;
  EXPECT_EQ(RunUpdate(*index, root), 0);
  EXPECT_EQ(looked, without + 1);
  // Every root chosen is kept for the next update's list.
  std::vector<fs::path> roots;
  ASSERT_EQ(index->GetRoots(&roots), 0);
  EXPECT_NE(std::find(roots.begin(), roots.end(), root), roots.end());
}

TEST_F(LibraryIndexTest, FailedStatementEndsTheUpdateFailedAndRollsTheBankBack) {
  auto index = MakeIndex(database);
  std::vector<fs::path> roots;
  ASSERT_EQ(index->GetRoots(&roots), 0);  // the schema is there now
  // Rows of one shape only: the bank rows go in, a sample row is refused.
  RunSql(database, "CREATE TRIGGER NoSamples BEFORE INSERT ON Entries WHEN NEW.Type = " +
                       std::to_string(kLibTypeSample) + " BEGIN SELECT RAISE(ABORT, 'no samples here'); END");
  int state = -1;
  EXPECT_EQ(RunUpdate(*index, root, &state), kLibIndexDatabaseFailure);
  EXPECT_EQ(state, kLibUpdateFailed);
  std::u16string text;
  EXPECT_NE(index->GetLastError(&text), 0);
  EXPECT_NE(text.find(u"no samples here"), std::u16string::npos);
  EXPECT_EQ(index->GetLastError(&text), 0);  // read once
  // The banks with samples are rolled back whole; the walk went on with the others.
  const auto rows = EntriesByPath();
  EXPECT_EQ(rows.count(Stored(root / kPianoFile)), 0u);
  EXPECT_EQ(rows.count(Stored(root / "sub" / kStringsFile)), 0u);
  EXPECT_EQ(rows.count(Stored(root / "sub" / ".Quiet.TQB")), 1u);
  EXPECT_EQ(rows.count(Stored(root / "sub" / "NotABank.tqb")), 1u);
  EXPECT_TRUE(ReadRows(database, "SELECT Date FROM IndexedPaths WHERE Path=?", {Stored(root / kPianoFile)}).empty());
  int s = -1;
  EXPECT_EQ(index->GetStatus(&s, nullptr), kLibIndexDatabaseFailure);

  // The next update starts from a clean result and, with the trigger gone, ends well.
  RunSql(database, "DROP TRIGGER NoSamples");
  ASSERT_EQ(index->StartUpdate(root), 0);
  EXPECT_EQ(index->GetStatus(&s, nullptr), 0);
  for (int i = 0; i < 30000 && s == kLibUpdateRunning; ++i) {
    EXPECT_EQ(index->GetStatus(&s, nullptr), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(s, kLibUpdateIdle);
  EXPECT_EQ(EntriesByPath().size(), IndexedBanks().size());
}

TEST_F(LibraryIndexTest, WalkReportsTheFirstFailureAndGoesOn) {
  auto index = MakeIndex(database);
  index->failing = kStringsFile;
  int state = -1;
  EXPECT_EQ(RunUpdate(*index, root, &state), kLibIndexDatabaseFailure);
  EXPECT_EQ(state, kLibUpdateFailed);
  // Whatever the order of the entries, every other bank is indexed.
  EXPECT_EQ(EntriesByPath().size(), IndexedBanks().size() - 1);
}

TEST_F(LibraryIndexTest, UpdateRunsOnItsNamedThreadAndRefusesASecondStart) {
  auto index = MakeIndex(database);
  OsEvent gate(true, false);
  std::atomic<bool> waiting{false};
  std::string threadName;
  index->onOpen = [&](const fs::path&) {
    if (threadName.empty()) threadName = CvThreadName(pthread_self());
    waiting = true;
    gate.Wait(30000);
  };
  ASSERT_EQ(index->StartUpdate(root), 0);
  for (int i = 0; i < 3000 && !waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(waiting.load());
  int state = -1;
  fs::path current;
  index->GetStatus(&state, &current);
  EXPECT_EQ(state, kLibUpdateRunning);
  // The bank being opened, somewhere below the root.
  EXPECT_NE(index->TypeOfFile(current), kLibTypeAny) << current;
  EXPECT_EQ(current.native().rfind(root.native() + "/", 0), 0u) << current;
  EXPECT_EQ(index->StartUpdate(root), kLibIndexUpdateRunning);
  // Searches on this thread meanwhile share the connection.
  CorvelLibQuery* query = nullptr;
  EXPECT_EQ(index->Query(kLibTypeAny, u"", u"", &query), 0);
  delete query;
  gate.Set();
  // While the update writes, searches and lists on this thread keep working.
  for (int i = 0; i < 30000 && state == kLibUpdateRunning; ++i) {
    CorvelLibQuery* q = nullptr;
    EXPECT_EQ(index->Query(kLibTypePreset, u"", u"a", &q), 0);
    delete q;
    std::vector<std::u16string> categories;
    EXPECT_EQ(index->GetCategories(&categories), 0);
    index->GetStatus(&state, nullptr);
  }
  EXPECT_EQ(state, kLibUpdateIdle);
  EXPECT_EQ(threadName, "UpdateIndexThreadGlue");
  EXPECT_EQ(index->StopUpdate(), 0);
}

TEST_F(LibraryIndexTest, ClearAllStopsTheUpdateAndEmptiesTheLibrary) {
  auto index = MakeIndex(database);
  ASSERT_EQ(RunUpdate(*index, root), 0);
  ASSERT_EQ(index->StartUpdate(root / "sub"), 0);
  EXPECT_EQ(index->ClearAll(), 0);
  for (const char* table : {"Entries", "IndexedPaths", "IndexedRoots"})
    EXPECT_EQ(ReadRows(database, std::string("SELECT count(*) FROM ") + table), (std::vector<DbRow>{{"0"}})) << table;
  EXPECT_EQ(ReadRows(database, "SELECT Version FROM Properties"), (std::vector<DbRow>{{"3"}}));
}

TEST(LibraryIndexWithoutDatabase, OperationsAnswerDatabaseFailureAndSearchesAreEmpty) {
  TempDir dir;
  const fs::path database = dir / "Librarian" / "Library.db";
  for (const char* library : {"/nonexistent/VostraneSQL.so", "libm.so.6"}) {
    CCorvelWinLibIndex index(database);
    EXPECT_FALSE(index.BindDatabaseLibrary(library)) << library;  // missing, or without the export
    ASSERT_EQ(index.Init(), 0);
    EXPECT_FALSE(index.HasDatabaseLibrary());
    CorvelLibQuery* query = nullptr;
    EXPECT_EQ(index.Query(kLibTypeAny, u"", u"", &query), 0);
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(query->rows.empty());
    delete query;
    std::vector<fs::path> roots{"/left/over"};
    EXPECT_EQ(index.GetRoots(&roots), kLibIndexDatabaseFailure);
    EXPECT_TRUE(roots.empty());
    std::vector<std::u16string> categories{u"x"};
    EXPECT_EQ(index.GetCategories(&categories), kLibIndexDatabaseFailure);
    EXPECT_TRUE(categories.empty());
    EXPECT_EQ(index.ClearAll(), kLibIndexDatabaseFailure);
    EXPECT_EQ(index.StartUpdate(dir.path()), kLibIndexDatabaseFailure);
    EXPECT_EQ(index.EnsureSchema(), kLibIndexDatabaseFailure);
    EXPECT_EQ(index.InsertEntry(u"n", kLibTypePreset, u"", dir / "b.tqb", 0, 0), kLibIndexDatabaseFailure);
    EXPECT_EQ(index.Query(kLibTypeAny, u"", u"", nullptr), kLibIndexBadArgument);
    int state = -1;
    EXPECT_EQ(index.GetStatus(&state, nullptr), 0);
    EXPECT_EQ(state, kLibUpdateIdle);
    EXPECT_FALSE(fs::exists(database));
  }
}

TEST(LibraryIndexCreation, MakesTheLibrarianFolderUnderTheDocumentsFolder) {
  TempDir dir;
  std::unique_ptr<CCorvelWinLibIndex> index(CorvelCreateLibraryIndex(dir / "Docs"));
  ASSERT_NE(index, nullptr);
  const fs::path expected = dir / "Docs" / "Quenfor Professional" / "Tarrow Family" / "Librarian" / "Library.db";
  EXPECT_EQ(index->GetDatabasePath(), expected);
  EXPECT_TRUE(fs::is_directory(expected.parent_path()));
  // The test program sits beside the database library, where a bare name finds it.
  EXPECT_TRUE(index->HasDatabaseLibrary());
  std::vector<fs::path> roots;
  EXPECT_EQ(index->GetRoots(&roots), 0);
  EXPECT_TRUE(fs::exists(expected));
}

}  // namespace

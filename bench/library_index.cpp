// The library index.
//  - BM_IndexTree: a full update of a folder tree of 40 banks (each with 60
//    presets and 40 samples, headers read only) into an empty database; the
//    counter is Entries rows written per second.
//  - BM_ReadTreeHeadersOnly: the same banks read as the update reads them,
//    without the database.
//  - BM_ReindexUnchanged: the same tree updated again: one query per bank.
//  - BM_Search: searches of a database of 100,000 entries by type, category
//    and name (argument: 0 type only, 1 name, 2 category and name, 3 every
//    row); mean and worst latency per search.
// The banks and the large database are built once per process in a
// temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "librarian/CorvelWinLibIndex.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "samples/CvSampleStreamManager.h"

namespace fs = std::filesystem;

namespace {

// Times the library index on data it generates itself. Function-local statics build the temporary
// folder, the bank tree and the large database on first use, and later calls return the same path,
// so the benchmarks share one copy. The update benchmarks open a database through MakeIndex and
// drive it with RunUpdate, which starts an update and polls until it ends; the search benchmark
// queries the large database instead. Folder's destructor removes everything at process exit.
constexpr int kBanks = 40;
constexpr int kPresetsPerBank = 60;
constexpr int kSamplesPerBank = 40;
// The bank's own row plus one for each preset and sample: 1 + 60 + 40 = 101, so an update of the
// whole tree counts as 40 * 101 = 4040 rows.
constexpr int kRowsPerBank = 1 + kPresetsPerBank + kSamplesPerBank;
constexpr int kSearchRows = 100000;

const char16_t* const kCategories[] = {u"Keys", u"Pads", u"Strings", u"Drums", u"Bass", u"Leads", u"Brass", u"FX"};

struct Folder {
  Folder() {
    CCorvelPCPlatform::EnsureCreated();
    // An unset and an empty variable both fall back to the system's temporary folder. The process
    // id below keeps two runs at the same time out of each other's files.
    const char* base = std::getenv("TARROW_TEST_TMP");
    path = fs::path(base && *base ? base : fs::temp_directory_path().string()) /
           ("library-index-bench-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

Folder& Temp() {
  static Folder folder;
  return folder;
}

// The lambda runs on the first call only, and that call pays for writing all the banks. Callers
// therefore fetch the path before their timed loop.
const fs::path& Tree() {
  static const fs::path root = [] {
    const fs::path r = Temp().path / "tree";
    for (int b = 0; b < kBanks; ++b) {
      // Five folders of eight banks each: bank 13 goes into Folder 3.
      const fs::path folder = r / ("Folder " + std::to_string(b % 5));
      fs::create_directories(folder);
      CCorvelDataManager manager(false, 64, 22050, nullptr);
      CCorvelData& bank = *manager.GetBank();
      for (int p = 0; p < kPresetsPerBank; ++p) {
        auto* preset = new CCorvelPreset;
        // The letters wrap after 26 and shift by one from bank to bank, so names repeat within a
        // bank: preset 25 of bank 3 gives (25 + 3) % 26 = 2, "Preset C".
        const std::u16string name = u"Preset " + std::u16string(1, static_cast<char16_t>(u'A' + (p + b) % 26));
        preset->SetName(name.data(), static_cast<int32_t>(name.size()));
        const std::u16string category = kCategories[p % 8];
        preset->SetCategory(category.data(), static_cast<int32_t>(category.size()));
        bank.presets->ReplaceAt(preset, p);
      }
      // Samples take indices 1 to 40, unlike the presets, which start at 0.
      for (int s = 1; s <= kSamplesPerBank; ++s) {
        auto* sample = new CCorvelSample;
        // The sizes have to agree: 64 frames of 2 bytes are 128 bytes per channel. They are set
        // before the frame blocks are allocated.
        sample->width = 2;
        sample->frameCount = 64;
        sample->bytesPerChannel = 128;
        sample->channelFlags = kCvChannelMono;
        sample->AllocateFrameBlocks(nullptr);
        const std::u16string name = u"Sample " + std::u16string(1, static_cast<char16_t>(u'a' + s % 26));
        sample->SetName(name.data(), static_cast<uint32_t>(name.size()));
        bank.samples->ReplaceAt(sample, s);
      }
      manager.SaveBank(new CCorvelPCFile(folder / ("Bank " + std::to_string(b) + ".tqb")), kCorvelWriteOwnSave,
                       nullptr);
    }
    return r;
  }();
  return root;
}

std::unique_ptr<CCorvelWinLibIndex> MakeIndex(const fs::path& database) {
  auto index = std::make_unique<CCorvelWinLibIndex>(database);
  index->BindDatabaseLibrary();
  index->Init();
  return index;
}

// Blocks until the update ends and returns true only if both the start and the last status call
// gave 0. The state starts as running, so the status is read at least once. The sleep between
// polls can add roughly 200 microseconds to a measured time.
bool RunUpdate(CCorvelLibIndex& index, const fs::path& root) {
  if (index.StartUpdate(root) != 0) return false;
  int state = kLibUpdateRunning;
  int result = 0;
  while (state == kLibUpdateRunning) {
    result = index.GetStatus(&state, nullptr);
    if (state == kLibUpdateRunning) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return result == 0;
}

void BM_IndexTree(benchmark::State& state) {
  const fs::path root = Tree();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new file name for each iteration, so that every update starts from an empty database.
    const fs::path database = Temp().path / ("index-" + std::to_string(run++) + ".db");
    auto index = MakeIndex(database);
    std::vector<fs::path> roots;
    index->GetRoots(&roots);  // the schema, outside the measurement
    state.ResumeTiming();
    if (!RunUpdate(*index, root)) state.SkipWithError("update failed");
    state.PauseTiming();
    // The index is destroyed before its database file is removed, both outside the measured time.
    index.reset();
    fs::remove(database);
    state.ResumeTiming();
  }
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(kBanks) * kRowsPerBank, benchmark::Counter::kIsIterationInvariantRate);
}
// Real time, because the calling thread sleeps while it waits for the update and its CPU time
// would leave that waiting out.
BENCHMARK(BM_IndexTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bank reading alone (headers only, as the update reads), for the share
// of the update that is not the database's.
void BM_ReadTreeHeadersOnly(benchmark::State& state) {
  const fs::path root = Tree();
  std::vector<fs::path> banks;
  // The banks lie one level down, in the numbered folders, hence the recursive walk; it is done
  // once, outside the timing.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().extension() == ".tqb") banks.push_back(e.path());
  for (auto _ : state) {
    for (const fs::path& p : banks) {
      // All four objects are made anew for each bank, so opening and closing the file is part of
      // the cost. They are destroyed in reverse order: the bank goes before the manager, stream
      // and file it was given.
      CCorvelPCFile file(p);
      CCorvelFileStream stream(&file, false, kCorvelOpenRead);
      CCvSampleStreamManager manager(CCvSampleStreamManager::kMinPreloadFrames);
      CCorvelData bank(&stream, kCvLoadHeaderOnly, &manager, nullptr, nullptr);
      benchmark::DoNotOptimize(bank.presets->GetCount());
    }
  }
  state.counters["banks_per_second"] =
      benchmark::Counter(static_cast<double>(banks.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadTreeHeadersOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReindexUnchanged(benchmark::State& state) {
  const fs::path root = Tree();
  const fs::path database = Temp().path / "reindex.db";
  auto index = MakeIndex(database);
  // This update fills the database before timing starts. If it fails, the run is marked as skipped
  // and the loop below is not entered.
  if (!RunUpdate(*index, root)) state.SkipWithError("first update failed");
  for (auto _ : state)
    if (!RunUpdate(*index, root)) state.SkipWithError("update failed");
  state.counters["banks_per_second"] =
      benchmark::Counter(static_cast<double>(kBanks), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReindexUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 entries written straight into the index's schema in one transaction.
const fs::path& LargeDatabase() {
  static const fs::path database = [] {
    const fs::path db = Temp().path / "large.db";
    // The temporary index is destroyed at the end of this statement, before the file is opened
    // again directly through SQLite.
    MakeIndex(db)->EnsureSchema();
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    // Without an explicit transaction SQLite would commit each of the 100,000 inserts on its own,
    // which is far slower.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO Entries (Name, Type, Category, Path, ObjectId, ObjectSize) VALUES (?,?,?,?,?,?)",
                       -1, &st, nullptr);
    // The fixed seed gives the same sequence of random numbers in every run.
    std::mt19937 random(7);
    const char* const categories[] = {"Keys", "Pads", "Strings", "Drums", "Bass", "Leads", "Brass", "FX"};
    const char* const words[] = {"Grand", "Warm", "Bright", "Dark", "Soft", "Hard", "Analog", "Choir", "Piano", "Pluck"};
    for (int i = 0; i < kSearchRows; ++i) {
      // Each run of 250 rows is one bank: its own row first, then 249 presets and samples in
      // roughly equal shares. Row 5003 belongs to bank 20 in Folder 0, has object id 3 and a name
      // ending in 3.
      const int bank = i / 250;
      const std::string path = "/home/user/Library/Folder " + std::to_string(bank % 20) + "/Bank " +
                               std::to_string(bank) + ".tqb";
      const bool isBank = i % 250 == 0;
      const bool isSample = !isBank && random() % 2;
      const std::string name = isBank ? "Bank " + std::to_string(bank)
                                      : std::string(words[random() % 10]) + " " + words[random() % 10] + " " +
                                            std::to_string(i % 1000);
      // SQLITE_TRANSIENT makes SQLite copy the text, as name and path live only for this
      // iteration.
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, isBank ? kLibTypeOwnBank : isSample ? kLibTypeSample : kLibTypePreset);
      sqlite3_bind_text(st, 3, isBank ? "" : categories[random() % 8], -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 5, i % 250);
      sqlite3_bind_int(st, 6, isSample ? 44100 : 0);
      sqlite3_step(st);
      // A stepped statement must be reset before it can be bound again. The reset keeps the old
      // bindings, but all six are replaced for each row.
      sqlite3_reset(st);
    }
    // The statement is finalized before the close, because sqlite3_close refuses a connection that
    // still has statements.
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    return db;
  }();
  return database;
}

void BM_Search(benchmark::State& state) {
  auto index = MakeIndex(LargeDatabase());
  struct Filter {
    int32_t type;
    std::u16string category, name;
  };
  // The benchmark's argument is the index into this table, so a new filter also needs a wider
  // DenseRange below.
  const Filter filters[] = {{kLibTypePreset, u"", u""},
                            {kLibTypeAny, u"", u"Piano Choir"},
                            {kLibTypePreset, u"Pads", u"warm"},
                            {kLibTypeAny, u"", u""}};
  const Filter& f = filters[state.range(0)];
  double worst = 0.0;
  size_t rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CorvelLibQuery* query = nullptr;
    if (index->Query(f.type, f.category, f.name, &query) != 0) state.SkipWithError("search failed");
    if (query) rows = query->rows.size();
    // The caller owns the result. Freeing it falls inside the timed span, so the latency covers
    // the query, its rows and their release.
    delete query;
    // Kept by hand because the benchmark's own time is a mean over the iterations, which hides a
    // single slow search.
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_Search)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#include "librarian/CorvelLibIndex.h"

#include <sqlite3ext.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "model/CorvelData.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelFile.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "samples/CvSampleStreamManager.h"

namespace {

// Names, categories and filter texts are kept to 127 bytes of UTF-8, as the
// older index stored them.
constexpr size_t kTextBytes = 127;

constexpr const char* kCreateStatements[] = {
    "CREATE TABLE Entries ( \t\tName VARCHAR(128) NOT NULL, \t\tType INT NOT NULL, \t\tCategory VARCHAR(128), "
    "\t\tPath VARCHAR(520) NOT NULL, \t\tObjectId INT NOT NULL, \t\tObjectSize INT NOT NULL \t\t)",
    "CREATE TABLE IndexedPaths (\t\tPath VARCHAR(520) UNIQUE NOT NULL, \t\tDate INT NOT NULL \t\t)",
    "CREATE TABLE IndexedRoots (\t\tRoot VARCHAR UNIQUE NOT NULL\t\t)",
    "CREATE TABLE Properties (\t\tVersion NUMBER\t\t)",
};
constexpr const char* kTableNames[] = {"Entries", "IndexedPaths", "IndexedRoots", "Properties"};

const char kApostrophe[] = "'";
const char kTonos[] = "\xCE\x84";  // U+0384 GREEK TONOS

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t at = 0;
  for (;;) {
    const size_t next = text.find(from, at);
    if (next == std::string_view::npos) break;
    out.append(text, at, next - at);
    out.append(to);
    at = next + from.size();
  }
  out.append(text, at, std::string_view::npos);
  return out;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out(text.size() * 3 + 1, '\0');
  const uint32_t n = gCorvelPlatform->WideToUtf8(out.data(), text.c_str(), static_cast<uint32_t>(out.size()));
  out.resize(n ? n - 1 : 0);
  return out;
}

// Empty for a null or malformed text.
std::u16string FromUtf8(const char* text) {
  if (!text) return {};
  const size_t bytes = std::strlen(text);
  std::u16string out(bytes + 1, u'\0');
  const uint32_t n = gCorvelPlatform->Utf8ToWide(out.data(), text, static_cast<uint32_t>(out.size()));
  out.resize(n ? n - 1 : 0);
  return out;
}

// Cut at a character boundary so that at most `bytes` remain.
std::string Clip(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string PathText(const std::filesystem::path& path) { return path.native(); }

std::u16string FieldText(const char16_t* field, size_t n) {
  size_t length = 0;
  while (length < n && field[length]) ++length;
  return std::u16string(field, length);
}

const char* Text(const unsigned char* column) { return reinterpret_cast<const char*>(column); }

// Whether a stored path names something on disk now.
bool NamesAFile(const std::string& stored) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(stored), ec);
}

}  // namespace

// One statement with its values bound, run under the connection's mutex so
// that its error message is the one of this statement. A kept statement is
// reset instead of finalised.
class CCorvelLibIndex::Statement {
 public:
  Statement(CCorvelLibIndex* index, const char* sql, sqlite3_stmt** kept = nullptr)
      : index_(index), api_(index->routines_), kept_(kept) {
    mutex_ = api_->db_mutex(index->db_);
    api_->mutex_enter(mutex_);
    if (kept_ && *kept_) {
      stmt_ = *kept_;
      return;
    }
    rc_ = api_->prepare_v2(index->db_, sql, -1, &stmt_, nullptr);
    if (rc_ == SQLITE_OK && !stmt_) rc_ = SQLITE_MISUSE;  // an empty statement
    if (rc_ == SQLITE_OK && kept_) *kept_ = stmt_;
  }
  ~Statement() {
    if (stmt_) {
      if (kept_ && *kept_ == stmt_) api_->reset(stmt_);
      else api_->finalize(stmt_);
    }
    api_->mutex_leave(mutex_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int i, std::string_view text) {
    if (rc_ == SQLITE_OK)
      rc_ = api_->bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, int64_t value) {
    if (rc_ == SQLITE_OK) rc_ = api_->bind_int64(stmt_, i, value);
  }
  // SQLITE_ROW, SQLITE_DONE or the failure.
  int Step() {
    if (rc_ == SQLITE_OK || rc_ == SQLITE_ROW) rc_ = api_->step(stmt_);
    return rc_;
  }
  // Runs a statement that returns no rows; false (recorded) on a failure.
  bool Run() {
    Step();
    if (rc_ == SQLITE_DONE || rc_ == SQLITE_ROW) return true;
    Record();
    return false;
  }
  bool Failed() const { return rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE; }
  void Record() { index_->RecordError(rc_, api_->errmsg(index_->db_)); }
  sqlite3_stmt* Get() const { return stmt_; }
  const sqlite3_api_routines* Api() const { return api_; }

 private:
  CCorvelLibIndex* index_;
  const sqlite3_api_routines* api_;
  sqlite3_stmt** kept_;
  sqlite3_mutex* mutex_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

CCorvelLibIndex::CCorvelLibIndex(std::filesystem::path databasePath, const sqlite3_api_routines* routines)
    : routines_(routines), databasePath_(std::move(databasePath)) {}

CCorvelLibIndex::~CCorvelLibIndex() {
  CloseDatabase();
  delete mutex_;
}

std::string CCorvelLibIndex::SwapApostrophes(std::string_view utf8) { return ReplaceAll(utf8, kApostrophe, kTonos); }
std::string CCorvelLibIndex::UnswapApostrophes(std::string_view utf8) { return ReplaceAll(utf8, kTonos, kApostrophe); }

int CCorvelLibIndex::Init() {
  if (mutex_) return 0;
  auto* mutex = new (std::nothrow) CCvUtilMutex;
  if (!mutex) return kLibIndexNoMemory;
  if (const int r = mutex->Create(); r != 0) {
    delete mutex;
    return r;
  }
  mutex_ = mutex;
  return 0;
}

int CCorvelLibIndex::Open() {
  if (!routines_) return kLibIndexDatabaseFailure;
  std::lock_guard<std::mutex> lock(openLock_);
  if (db_) return 0;
  const std::u16string path = databasePath_.u16string();
  sqlite3* db = nullptr;
  if (routines_->open16(path.c_str(), &db) != SQLITE_OK) {
    if (db) routines_->close(db);
    return kLibIndexDatabaseFailure;
  }
  db_ = db;
  return 0;
}

void CCorvelLibIndex::CloseDatabase() {
  std::lock_guard<std::mutex> lock(openLock_);
  if (!routines_ || !db_) return;
  if (insertEntry_) routines_->finalize(insertEntry_);
  insertEntry_ = nullptr;
  routines_->close(db_);
  db_ = nullptr;
  schemaChecked_ = false;
}

void CCorvelLibIndex::RecordError(int code, const char* message) {
  std::lock_guard<std::mutex> lock(errorLock_);
  lastErrorCode_ = code;
  lastErrorText_ = message ? message : "";
}

int CCorvelLibIndex::ExecFixed(const char* sql, bool record) {
  char* message = nullptr;
  const int rc = routines_->exec(db_, sql, nullptr, nullptr, &message);
  // The message belongs to this call, so it needs no lock of the connection.
  if (rc != SQLITE_OK && record) RecordError(rc, message ? message : "");
  if (message) routines_->free(message);
  return rc;
}

int CCorvelLibIndex::EnsureSchema() {
  if (!routines_) return kLibIndexDatabaseFailure;
  if (Open() != 0) return kLibIndexDatabaseFailure;
  std::lock_guard<std::mutex> lock(openLock_);
  if (schemaChecked_) return 0;
  bool allCreated = true;
  for (const char* sql : kCreateStatements)
    if (ExecFixed(sql, false) != SQLITE_OK) allCreated = false;
  if (allCreated) {
    if (ExecFixed("INSERT INTO Properties (Version) VALUES (3)", true) != SQLITE_OK) return kLibIndexDatabaseFailure;
  } else {
    // A CREATE fails on a table that exists; any other failure leaves a table
    // missing, and that is no database to work on.
    for (const char* table : kTableNames) {
      Statement st(this, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
      st.Bind(1, std::string_view(table));
      if (st.Step() != SQLITE_ROW) {
        st.Record();
        return kLibIndexDatabaseFailure;
      }
      if (routines_->column_int(st.Get(), 0) != 1) {
        RecordError(SQLITE_ERROR, (std::string("no table ") + table).c_str());
        return kLibIndexDatabaseFailure;
      }
    }
  }
  // Only a database this index made is worked on: anything else in it (a
  // trigger, a view, another table or index) could run on every insert.
  if (!HoldsOnlyOwnSchema()) return kLibIndexDatabaseFailure;
  schemaChecked_ = true;
  return 0;
}

bool CCorvelLibIndex::HoldsOnlyOwnSchema() {
  Statement st(this, "SELECT type, name, sql FROM sqlite_master");
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    const char* type = Text(routines_->column_text(st.Get(), 0));
    const char* name = Text(routines_->column_text(st.Get(), 1));
    const char* sql = Text(routines_->column_text(st.Get(), 2));
    const std::string_view t = type ? type : "", n = name ? name : "";
    bool own = false;
    if (t == "table") {
      for (size_t i = 0; i < std::size(kTableNames); ++i)
        own = own || (n == kTableNames[i] && sql && std::string_view(sql) == kCreateStatements[i]);
    } else if (t == "index") {
      // The indexes SQLite makes for the UNIQUE columns have no statement.
      own = !sql && (n == "sqlite_autoindex_IndexedPaths_1" || n == "sqlite_autoindex_IndexedRoots_1");
    }
    if (!own) {
      RecordError(SQLITE_ERROR, ("the database holds a " + std::string(t) + " '" + std::string(n) +
                                 "' that the Library does not make")
                                    .c_str());
      return false;
    }
  }
  if (rc != SQLITE_DONE) {
    st.Record();
    return false;
  }
  return true;
}

CCorvelLibIndex::CQuery* CCorvelLibIndex::CreateQuery(int32_t type, const std::u16string& category,
                                                      const std::u16string& name) {
  return new (std::nothrow) CQuery(this, type, category, name);
}

int CCorvelLibIndex::Query(int32_t type, const std::u16string& category, const std::u16string& name,
                           CQuery** query) {
  if (!query) return kLibIndexBadArgument;
  *query = nullptr;
  CQuery* q = nullptr;
  try {
    q = CreateQuery(type, category, name);
  } catch (...) {
    q = nullptr;
  }
  if (!q) return kLibIndexNoMemory;
  int result = 0;
  try {
    result = Search(q);
  } catch (...) {
    q->rows.clear();
    result = kLibIndexNoMemory;
  }
  *query = q;
  // Without the database library the library is simply empty.
  return routines_ ? result : 0;
}

int CCorvelLibIndex::Search(CQuery* q) {
  q->rows.reserve(2000);
  if (!routines_) return kLibIndexDatabaseFailure;
  if (EnsureSchema() != 0) return kLibIndexDatabaseFailure;
  std::string sql = "SELECT Name, Type, Category, Path, ObjectId, ObjectSize FROM Entries";
  const char* joint = " WHERE ";
  const bool byType = q->type != kLibTypeAny;
  // Names and categories are stored with their apostrophes swapped, so the
  // texts searched for are too.
  const std::string category = Clip(SwapApostrophes(ToUtf8(q->category)), kTextBytes);
  const std::string name = Clip(SwapApostrophes(ToUtf8(q->name)), kTextBytes);
  if (byType) {
    sql += joint + std::string("Type=?");
    joint = " AND ";
  }
  if (!category.empty()) {
    sql += joint + std::string("Category LIKE ?");
    joint = " AND ";
  }
  if (!name.empty()) sql += joint + std::string("Name LIKE ?");
  Statement st(this, sql.c_str());
  int i = 1;
  if (byType) st.Bind(i++, int64_t{q->type});
  if (!category.empty()) st.Bind(i++, "%" + category + "%");
  if (!name.empty()) st.Bind(i++, "%" + name + "%");
  const sqlite3_api_routines* api = routines_;
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    sqlite3_stmt* s = st.Get();
    CEntry e;
    e.name = FromUtf8(Text(api->column_text(s, 0)));
    e.type = api->column_int(s, 1);
    e.category = FromUtf8(Text(api->column_text(s, 2)));
    const char* path = Text(api->column_text(s, 3));
    e.path = path ? path : "";
    e.objectId = api->column_int(s, 4);
    e.objectSize = api->column_int64(s, 5);
    q->rows.push_back(std::move(e));
  }
  if (rc != SQLITE_DONE) {
    st.Record();
    return kLibIndexDatabaseFailure;
  }
  return 0;
}

int CCorvelLibIndex::TakeResults(CQuery* query, std::vector<CEntry>* rows) {
  if (!query || !rows) return kLibIndexBadArgument;
  query->rows.swap(*rows);
  return 0;
}

int CCorvelLibIndex::ClearAll() {
  if (!routines_) return kLibIndexDatabaseFailure;
  if (const int r = StopUpdate(); r != 0) return r;
  if (!mutex_) return kLibIndexBadArgument;
  if (const int r = mutex_->Lock(); r != 0) return r;
  int result = EnsureSchema();
  if (result == 0) {
    // All or nothing: a failing statement leaves the library as it was.
    bool ok = ExecFixed("BEGIN", true) == SQLITE_OK;
    for (const char* sql : {"DELETE FROM Entries", "DELETE FROM IndexedRoots", "DELETE FROM IndexedPaths"})
      ok = ok && ExecFixed(sql, true) == SQLITE_OK;
    ok = ok && ExecFixed("COMMIT", true) == SQLITE_OK;
    if (!ok) {
      ExecFixed("ROLLBACK", false);
      result = kLibIndexDatabaseFailure;
    }
  }
  mutex_->Unlock();
  return result;
}

// The non-empty texts of a one-column reading statement. Its failure is not
// recorded (a library being filled is no error to show), but it is reported.
template <typename Add>
int CCorvelLibIndex::ReadTexts(const char* sql, Add add) {
  if (!routines_ || EnsureSchema() != 0) return kLibIndexDatabaseFailure;
  Statement st(this, sql);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    const char* text = Text(routines_->column_text(st.Get(), 0));
    if (text && *text) add(text);
  }
  return rc == SQLITE_DONE ? 0 : kLibIndexDatabaseFailure;
}

int CCorvelLibIndex::GetCategories(std::vector<std::u16string>* categories) {
  if (!categories) return kLibIndexBadArgument;
  categories->clear();
  return ReadTexts("SELECT DISTINCT Category FROM Entries ORDER BY Category",
                   [&](const char* text) { categories->push_back(FromUtf8(text)); });
}

int CCorvelLibIndex::GetRoots(std::vector<std::filesystem::path>* roots) {
  if (!roots) return kLibIndexBadArgument;
  roots->clear();
  return ReadTexts("SELECT Root FROM IndexedRoots ORDER BY Root",
                   [&](const char* text) { roots->emplace_back(text); });
}

int CCorvelLibIndex::GetLastError(std::u16string* text) {
  std::lock_guard<std::mutex> lock(errorLock_);
  const int code = lastErrorCode_;
  lastErrorCode_ = 0;
  if (code != 0 && text) *text = FromUtf8(lastErrorText_.c_str()).substr(0, 256);
  return code;
}

int CCorvelLibIndex::InsertEntry(const std::u16string& name, int32_t type, const std::u16string& category,
                                 const std::filesystem::path& path, uint16_t objectId, int64_t objectSize) {
  if (!routines_ || Open() != 0) return kLibIndexDatabaseFailure;
  Statement st(this,
               "INSERT INTO Entries (Name, Type, Category, Path, ObjectId, ObjectSize) VALUES (?, ?, ?, ?, ?, ?)",
               &insertEntry_);
  st.Bind(1, Clip(SwapApostrophes(ToUtf8(name)), kTextBytes));
  st.Bind(2, int64_t{type});
  st.Bind(3, Clip(SwapApostrophes(ToUtf8(category)), kTextBytes));
  // A path is bound as the file system names it: a swap would make two
  // files one and name a file that is not there.
  st.Bind(4, PathText(path));
  st.Bind(5, int64_t{objectId});
  st.Bind(6, objectSize);
  return st.Run() ? 0 : kLibIndexDatabaseFailure;
}

int CCorvelLibIndex::ReadStoredDate(const std::string& storedPath, uint64_t* date, bool* found) {
  *date = 0;
  *found = false;
  Statement st(this, "SELECT Date FROM IndexedPaths WHERE Path=?");
  st.Bind(1, storedPath);
  const int rc = st.Step();
  if (rc == SQLITE_ROW) {
    *date = static_cast<uint64_t>(routines_->column_int64(st.Get(), 0));
    *found = true;
    return 0;
  }
  if (rc == SQLITE_DONE) return 0;
  st.Record();
  return kLibIndexDatabaseFailure;
}

int CCorvelLibIndex::IndexPreset(uint16_t index, const CCorvelPreset* preset, const std::filesystem::path& bankPath) {
  return InsertEntry(FieldText(preset->name, 32), kLibTypePreset, FieldText(preset->category, 32), bankPath, index, 0);
}

int CCorvelLibIndex::IndexSample(uint16_t index, const CCorvelSample* sample, const std::filesystem::path& bankPath) {
  const int64_t size = static_cast<int64_t>(sample->bytesPerChannel) * (sample->IsStereo() ? 2 : 1);
  return InsertEntry(FieldText(sample->name, 32), kLibTypeSample, FieldText(sample->category, 32), bankPath, index,
                     size);
}

int CCorvelLibIndex::IndexBank(int32_t type, const std::filesystem::path& path, const std::u16string& title) {
  if (!routines_ || EnsureSchema() != 0) return kLibIndexDatabaseFailure;
  std::unique_ptr<CCorvelFile> file(OpenFile(path));
  if (!file) return kLibIndexNoMemory;
  uint64_t fileTime = 0;
  file->GetFileTime(&fileTime);
  const std::string stored = PathText(path);

  int result = 0;
  uint64_t storedDate = 0;
  bool found = false;
  if (ReadStoredDate(stored, &storedDate, &found) != 0) {
    result = kLibIndexDatabaseFailure;  // indexed all the same
    found = true;                       // there may be rows to replace
  } else if (found && fileTime <= storedDate) {
    return 0;
  }
  // An older index stored the path with its apostrophes swapped: those rows
  // are this file's, and go for the ones read now, unless a file of its own
  // bears that name (a'b beside the same name with a Greek tonos), whose
  // rows they are.
  const std::string olderForm = SwapApostrophes(stored);
  const std::string* older = olderForm != stored && !NamesAFile(olderForm) ? &olderForm : nullptr;

  // Headers only: no sample frames are read. A file that cannot be read
  // leaves the lists empty and still gets its bank row.
  CCvSampleStreamManager manager(CCvSampleStreamManager::kMinPreloadFrames);
  std::unique_ptr<CCorvelData> bank;
  {
    CCorvelFileStream stream(file.get(), false, kCorvelOpenRead);
    bank = std::make_unique<CCorvelData>(&stream, kCvLoadHeaderOnly, &manager, nullptr, nullptr);
  }

  if (ExecFixed("BEGIN", true) != SQLITE_OK) return kLibIndexDatabaseFailure;
  try {
    return WriteBankRows(*bank, type, path, title, stored, older, fileTime, found) ? result
                                                                                    : kLibIndexDatabaseFailure;
  } catch (...) {
    ExecFixed("ROLLBACK", false);  // nothing of the bank stays behind
    return kLibIndexNoMemory;
  }
}

bool CCorvelLibIndex::WriteBankRows(CCorvelData& bank, int32_t type, const std::filesystem::path& path,
                                    const std::u16string& title, const std::string& stored,
                                    const std::string* older, uint64_t fileTime, bool replace) {
  bool ok = true;
  for (const std::string* form : {replace ? &stored : nullptr, older}) {
    if (!form) continue;
    for (const char* sql : {"DELETE FROM Entries WHERE Path=?", "DELETE FROM IndexedPaths WHERE Path=?"}) {
      Statement st(this, sql);
      st.Bind(1, *form);
      ok = ok && st.Run();
    }
  }
  ok = ok && InsertEntry(title, type, u"", path, 0, 0) == 0;
  bool cancelled = false;
  for (int32_t i = 0; ok && bank.presets && i < bank.presets->GetCount() && i <= 0xFFFF; ++i) {
    if (IsCancelled()) {
      cancelled = true;
      break;
    }
    if (CCorvelPreset* preset = bank.presets->GetPreset(i))
      ok = IndexPreset(static_cast<uint16_t>(i), preset, path) == 0;
  }
  for (int32_t i = 0; ok && !cancelled && bank.samples && i < bank.samples->GetCount() && i <= 0xFFFF; ++i) {
    if (IsCancelled()) {
      cancelled = true;
      break;
    }
    if (CCorvelSample* sample = bank.samples->GetSample(i))
      ok = IndexSample(static_cast<uint16_t>(i), sample, path) == 0;
  }
  if (ok && !cancelled) {
    // Last, so that a bank is only ever up to date with all its rows.
    Statement st(this, "INSERT INTO IndexedPaths (Path, Date) VALUES (?, ?)");
    st.Bind(1, stored);
    st.Bind(2, static_cast<int64_t>(fileTime));
    ok = st.Run();
  }
  if (ok && !cancelled) ok = ExecFixed("COMMIT", true) == SQLITE_OK;
  if (!ok || cancelled) ExecFixed("ROLLBACK", false);
  return ok;
}

void CCorvelLibIndex::SetCurrentPath(const std::filesystem::path& path) {
  if (!mutex_ || mutex_->Lock() != 0) return;
  currentPath_ = path;
  mutex_->Unlock();
}

int CCorvelLibIndex::StartUpdate(const std::filesystem::path& root) {
  if (!routines_) return kLibIndexDatabaseFailure;
  if (!mutex_) return kLibIndexBadArgument;
  if (const int r = mutex_->Lock(); r != 0) return r;
  if (updateState_ == kLibUpdateRunning) {
    mutex_->Unlock();
    return kLibIndexUpdateRunning;
  }
  updateState_ = kLibUpdateRunning;
  // A poller that stops at a non-zero result must not see the last update's.
  lastUpdateResult_ = 0;
  const int r = StartThread(root);
  if (r != 0) updateState_ = kLibUpdateFailed;
  mutex_->Unlock();
  return r;
}

int CCorvelLibIndex::StopUpdate() { return StopThread(); }

int CCorvelLibIndex::GetStatus(int* state, std::filesystem::path* currentPath) {
  if (!mutex_) return kLibIndexBadArgument;
  if (const int r = mutex_->Lock(); r != 0) return r;
  if (state) *state = updateState_;
  if (currentPath) *currentPath = currentPath_;
  const int result = lastUpdateResult_;
  mutex_->Unlock();
  return result;
}

int CCorvelLibIndex::UpdateRoot(const std::filesystem::path& root) {
  int result = 0;
  if (mutex_ && mutex_->Lock() == 0) {
    lastUpdateResult_ = 0;
    mutex_->Unlock();
  }
  result = EnsureSchema();
  if (result == 0 && !routines_) result = kLibIndexDatabaseFailure;
  if (result == 0) {
    const std::string stored = PathText(root);
    bool ok = true;
    // The root as an older index stored it (its apostrophes swapped) goes
    // too, unless a folder of its own bears that name.
    const std::string older = SwapApostrophes(stored);
    const std::pair<const char*, const std::string*> statements[] = {
        {"DELETE FROM IndexedRoots WHERE Root=?", older != stored && !NamesAFile(older) ? &older : nullptr},
        {"DELETE FROM IndexedRoots WHERE Root=?", &stored},
        {"INSERT INTO IndexedRoots (Root) VALUES (?)", &stored}};
    for (const auto& [sql, text] : statements) {
      if (!text) continue;
      Statement st(this, sql);
      st.Bind(1, *text);
      ok = st.Run() && ok;
    }
    // The walk runs all the same; the failure is the update's result unless
    // the walk has one of its own.
    int walk = 0;
    try {
      walk = WalkFolder(root);
    } catch (...) {
      walk = kLibIndexNoMemory;
    }
    result = walk != 0 ? walk : (ok ? 0 : kLibIndexDatabaseFailure);
  }
  if (mutex_ && mutex_->Lock() == 0) {
    updateState_ = result != 0 ? kLibUpdateFailed : kLibUpdateIdle;
    lastUpdateResult_ = result;
    mutex_->Unlock();
  }
  return result;
}

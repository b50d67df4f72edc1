/*
 * Keeps a registry-like tree of keys and typed values in one SQLite database per hive. Opening a
 * key goes through GetStore, which reuses or opens the hive's connection, and OpenStore, which
 * vets the schema before anything is written; Resolve then walks the path to a row id. The key
 * object holds that id and a share of the connection, and its later calls run statements against
 * them under the store's mutex. Changes run in a write transaction that is undone unless it
 * reaches Commit. Text is UTF-16 at the interface and UTF-8 in the database.
 */
#include "os/OsRegistry.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <utility>

#include "os/OsLog.h"

// One connection, shared by the cache and by each key opened through it, and closed when the last
// of them lets go. Transactions, the last inserted row id and the change count belong to the
// connection, not to a thread, so the mutex has to be held across a whole operation and not just
// one statement.
struct OsRegistryKey::Store {
  sqlite3* db = nullptr;
  std::mutex mutex;
  // The process that opened the connection. SQLite connections must not be carried across fork, so
  // GetStore and the destructor compare this with the current process.
  pid_t pid = 0;
  bool writable = false;
  std::filesystem::path file;

  ~Store() {
    // A connection inherited through fork belongs to the parent: closing it
    // here could checkpoint and remove files the parent is still using.
    if (db && pid == ::getpid()) sqlite3_close_v2(db);
  }
};

namespace {
using Store = OsRegistryKey::Store;

constexpr const char* kDatabaseName = "registry.db";
// How long a statement waits for another connection's lock, 15 seconds, before it fails as busy.
constexpr int kBusyTimeoutMs = 15000;
constexpr uint64_t kEpochDifference = 11644473600ull;

// A surrogate without its partner becomes U+FFFD, so the database only receives valid UTF-8. Names
// that differ only in such lone surrogates therefore end up as the same name.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0
      // 9F 98 80.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Reads up to the terminating zero; a null pointer, as SQLite returns for a NULL column, gives an
// empty string.
std::u16string FromUtf8(const char* s) {
  std::u16string out;
  if (!s) return out;
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  while (*p) {
    uint32_t cp = *p;
    int extra = 0;
    // The lead byte gives the number of continuation bytes and the top bits of the code point: E2
    // 82 AC starts with 2 and two bytes to come, and ends as 0x20AC.
    if (cp >= 0xF0) { cp &= 0x07; extra = 3; }
    else if (cp >= 0xE0) { cp &= 0x0F; extra = 2; }
    else if (cp >= 0xC0) { cp &= 0x1F; extra = 1; }
    ++p;
    // Stops at the first byte that is no continuation byte. The terminating zero is none either,
    // so a sequence cut off at the end of the text is not read past it.
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::vector<std::string> SplitPath(std::u16string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.push_back(ToUtf8(path.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

// The time in units of 100 ns counted from 1601, as Windows file times are: the Unix epoch itself
// comes out as 116444736000000000.
uint64_t NowFileTime() {
  struct timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return (static_cast<uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100u;
}

// A prepared statement that finalises itself.
class Statement {
 public:
  // A failure to prepare or to bind is remembered in ok_: later binds do nothing and Step returns
  // SQLITE_ERROR. Callers can therefore chain the binds and check only the result of Step.
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return ok_; }
  Statement& Bind(int i, int64_t v) {
    if (ok_) ok_ = sqlite3_bind_int64(stmt_, i, v) == SQLITE_OK;
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text. Callers pass temporaries such as ToUtf8(name),
    // which are gone before Step runs.
    if (ok_) ok_ = sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
  }
  // SQLite binds a null pointer as NULL, which the NOT NULL data column refuses. A value of no
  // bytes therefore gets a non-null address with length 0 and is stored as an empty blob.
  Statement& BindBlob(int i, const void* data, size_t bytes) {
    static const uint8_t kEmpty = 0;
    if (ok_)
      ok_ = sqlite3_bind_blob64(stmt_, i, bytes ? data : &kEmpty, bytes, SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return ok_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// A write transaction that rolls back unless committed.
class WriteTransaction {
 public:
  // IMMEDIATE takes the write lock at once, so waiting for another writer happens here. What is
  // read inside the transaction then cannot be changed by another process before the commit.
  explicit WriteTransaction(sqlite3* db) : db_(db) { open_ = Exec(db_, "BEGIN IMMEDIATE"); }
  ~WriteTransaction() {
    if (open_) Exec(db_, "ROLLBACK");
  }
  bool ok() const { return open_; }
  bool Commit() {
    if (!open_) return false;
    // Cleared first so that the destructor does not roll back a second time. A COMMIT that fails
    // can leave the transaction open, and on this shared connection the next BEGIN would then
    // fail, hence the explicit ROLLBACK.
    open_ = false;
    if (Exec(db_, "COMMIT")) return true;
    Exec(db_, "ROLLBACK");
    return false;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

// An empty HOME counts as unset; the password database comes next, and /tmp is the last resort.
std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// The store's two tables, as SQLite keeps their statements.
constexpr const char* kKeysTable =
    "CREATE TABLE keys( id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " written INTEGER NOT NULL, UNIQUE(parent, name))";
// NOCASE makes names match without regard to ASCII case. A value's key may be 0, the root, which
// has no row in keys. ForeignSchema compares both statements with the stored ones character by
// character, so even a changed space here would make existing stores count as foreign.
constexpr const char* kValsTable =
    "CREATE TABLE vals( id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name))";

bool InitSchema(sqlite3* db) {
  WriteTransaction tx(db);
  if (!tx.ok()) return false;
  for (const char* table : {kKeysTable, kValsTable}) {
    // Turns "CREATE TABLE keys(...)" into "CREATE TABLE IF NOT EXISTS keys(...)". SQLite leaves
    // the added words out of the text it stores, so the schema still equals the constants.
    const std::string sql = std::string("CREATE TABLE IF NOT EXISTS") + (table + std::strlen("CREATE TABLE"));
    if (!Exec(db, sql.c_str())) return false;
  }
  return tx.Commit();
}

// Empty when the database holds the store's two tables and their UNIQUE
// indexes and nothing else but SQLite's own tables and indexes (a database
// tool's ANALYZE adds sqlite_stat1, which only guides SQLite's planner);
// else what it holds besides. A trigger or a view of another's making could
// run on every write the program makes.
std::string ForeignSchema(sqlite3* db) {
  Statement st(db, "SELECT type, name, sql FROM sqlite_master");
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2));
    const std::string t = type ? type : "", n = name ? name : "";
    // The indexes behind UNIQUE have no SQL text, whereas one made by CREATE INDEX has. Names
    // beginning with "sqlite_" are reserved by SQLite, so a user's table cannot pass under that
    // prefix. A new, empty database has no rows to check and passes.
    const bool own = (t == "table" && sql && ((n == "keys" && std::strcmp(sql, kKeysTable) == 0) ||
                                               (n == "vals" && std::strcmp(sql, kValsTable) == 0))) ||
                     (t == "index" && !sql && (n == "sqlite_autoindex_keys_1" || n == "sqlite_autoindex_vals_1")) ||
                     ((t == "table" || t == "index") && n.compare(0, 7, "sqlite_") == 0);
    if (!own) return "a " + t + " '" + n + "'";
  }
  // Opening a file does not read it, so a file that is no SQLite database is first noticed here,
  // as an error from Step, and is treated like foreign content.
  return rc == SQLITE_DONE ? std::string() : std::string("an unreadable schema");
}

// What the user is to be told of stores set aside, until the program asks.
struct Notices {
  std::mutex mutex;
  std::vector<std::string> lines;
};
Notices& PendingNotices() {
  static Notices notices;
  return notices;
}

// Moves a refused store (with its write-ahead log and index, when another
// program left them) to a free name beside it: "registry.refused.db", or
// with a number when that is taken. The file keeps every byte.
bool SetAside(const std::filesystem::path& file, std::filesystem::path* aside) {
  std::error_code ec;
  // Gives up after 100 names, in which case the refused store stays where it is and is not used.
  for (int n = 1; n <= 100; ++n) {
    const std::string name = n == 1 ? "registry.refused.db" : "registry.refused-" + std::to_string(n) + ".db";
    const std::filesystem::path to = file.parent_path() / name;
    // A leftover log alone also makes a name taken, because SQLite would pair it with the database
    // moved there.
    if (std::filesystem::exists(to, ec) || std::filesystem::exists(to.string() + "-wal", ec)) continue;
    std::filesystem::rename(file, to, ec);
    if (ec) return false;
    for (const char* extra : {"-wal", "-shm"}) {
      // SQLite finds the log by the database's name. It has to move along, both to keep changes
      // not yet merged into the database and so that it is not applied to the fresh store made
      // under the old name.
      const std::filesystem::path from = file.string() + extra;
      if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to.string() + extra, ec);
    }
    *aside = to;
    return true;
  }
  return false;
}

// One slot per hive: 0 for the current user, 1 for the machine. GetStore holds the mutex while it
// opens a store, so two threads cannot open or set aside the same file at once.
struct HiveCache {
  std::mutex mutex;
  std::shared_ptr<Store> stores[2];
};

HiveCache& Cache() {
  static HiveCache cache;
  return cache;
}

// Returns null with the reason in *result. A missing file is kOsRegNotFound for a reader and is
// created only with forWrite. The order matters: the schema is vetted before the journal mode and
// the tables are touched, since both of those write to the file.
std::shared_ptr<Store> OpenStore(OsRegistryHive hive, const std::filesystem::path& file, bool forWrite,
                                 int32_t* result) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  if (!exists && !forWrite) {
    *result = kOsRegNotFound;
    return nullptr;
  }
  if (!exists) {
    std::filesystem::create_directories(file.parent_path(), ec);
    // Success is judged by whether the folder is there now, whoever made it, and not by the error
    // code.
    if (!std::filesystem::is_directory(file.parent_path(), ec)) {
      *result = kOsRegAccessDenied;
      return nullptr;
    }
  }
  auto store = std::make_shared<Store>();
  store->pid = ::getpid();
  store->file = file;
  // Without forWrite the CREATE flag is left out, so a file that disappears after the check above
  // is not replaced by an empty one.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (forWrite ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &store->db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must be closed before the
    // read-only attempt reuses the pointer.
    sqlite3_close_v2(store->db);
    store->db = nullptr;
    if (forWrite ||
        sqlite3_open_v2(file.c_str(), &store->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(store->db);
      store->db = nullptr;
      *result = forWrite ? kOsRegAccessDenied : kOsRegNotFound;
      return nullptr;
    }
  }
  sqlite3_busy_timeout(store->db, kBusyTimeoutMs);
  // SQLite may open a write-protected file read-only although read-write was asked for, so the
  // mode it really got is queried.
  store->writable = sqlite3_db_readonly(store->db, "main") == 0;
  if (forWrite && !store->writable) {
    *result = kOsRegAccessDenied;
    return nullptr;
  }
  // The program works only on a store it made, and looks before it writes
  // anything into it. The user's own store that holds anything else is set
  // aside whole, for the user to look at, and a fresh one takes its place;
  // the machine's store belongs to its administrator and is only not used.
  if (const std::string foreign = ForeignSchema(store->db); !foreign.empty()) {
    // The connection is closed before the file is renamed, so that it does not go on working on
    // files that have moved.
    sqlite3_close_v2(store->db);
    store->db = nullptr;
    std::filesystem::path aside;
    const bool own = hive == OsRegistryHive::kCurrentUser;
    std::string line = "The settings store " + file.string() + " holds " + foreign + " that the program does not make";
    if (own && SetAside(file, &aside)) {
      line += "; it is not used, and was kept as " + aside.string() + ". The program starts with fresh settings.";
    } else {
      line += "; it is not used.";
      aside.clear();
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    OsLog("settings", line);
    {
      Notices& notices = PendingNotices();
      std::lock_guard<std::mutex> lock(notices.mutex);
      notices.lines.push_back(line);
    }
    // The name is free now, so the second call makes a fresh store with forWrite and otherwise
    // answers kOsRegNotFound.
    if (!aside.empty()) return OpenStore(hive, file, forWrite, result);
    *result = kOsRegFailed;
    return nullptr;
  }
  if (store->writable) {
    // The per-user store is shared by running instances: write-ahead logging
    // keeps readers from waiting on a writer. The machine store is mostly
    // read by users without the right to write its folder, which a
    // write-ahead log would need, so it keeps a rollback journal.
    Exec(store->db, hive == OsRegistryHive::kCurrentUser ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    // With write-ahead logging this syncs at checkpoints instead of at each commit: a power
    // failure may lose the latest changes but does not corrupt the database.
    Exec(store->db, "PRAGMA synchronous=NORMAL");
    if (!InitSchema(store->db)) {
      *result = kOsRegFailed;
      return nullptr;
    }
  }
  *result = kOsRegOk;
  return store;
}

std::shared_ptr<Store> GetStore(OsRegistryHive hive, bool forWrite, int32_t* result) {
  const std::filesystem::path file = OsRegistryFolder(hive) / kDatabaseName;
  HiveCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto& slot = cache.stores[hive == OsRegistryHive::kCurrentUser ? 0 : 1];
  // The folder comes from the environment and can change while the program runs, so the path is
  // compared each time. A store opened read-only is opened again once a caller needs to write.
  if (slot && slot->file == file && slot->pid == ::getpid() && (!forWrite || slot->writable)) {
    // The file may have been removed under us (a test folder cleaned up).
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      *result = kOsRegOk;
      return slot;
    }
  }
  auto store = OpenStore(hive, file, forWrite, result);
  // Keys opened on a replaced store keep it alive through their own share. After a failure the
  // slot stays as it was and the next call tries again.
  if (store) slot = store;
  return store;
}

// Finds (or with create makes) the key below `from`. Caller holds the store's mutex.
int32_t Resolve(Store& store, int64_t from, const std::vector<std::string>& parts, bool create, int64_t* id) {
  // Each part is looked up under the id found for the part before it: for A\B from the root, A
  // under parent 0, then B under A's id. With no parts the result is `from` itself.
  int64_t current = from;
  for (const std::string& part : parts) {
    // Id 0 is the root: a row that claims it is no key.
    Statement find(store.db, "SELECT id FROM keys WHERE parent=?1 AND name=?2 AND id<>0");
    find.Bind(1, current).Bind(2, part);
    const int rc = find.Step();
    if (rc == SQLITE_ROW) {
      current = sqlite3_column_int64(find.get(), 0);
      continue;
    }
    if (rc != SQLITE_DONE) return kOsRegFailed;
    if (!create) return kOsRegNotFound;
    // A failure further down the path leaves the keys made so far to the caller's transaction,
    // which undoes them.
    Statement insert(store.db, "INSERT INTO keys(parent, name, written) VALUES(?1, ?2, ?3)");
    insert.Bind(1, current).Bind(2, part).Bind(3, static_cast<int64_t>(NowFileTime()));
    if (insert.Step() != SQLITE_DONE) return kOsRegFailed;
    // The row id is that of the connection's latest insert, which is this one only because the
    // caller holds the mutex.
    current = sqlite3_last_insert_rowid(store.db);
  }
  *id = current;
  return kOsRegOk;
}

// The root has no row, so id 0 counts as existing without a query.
bool KeyExists(Store& store, int64_t id) {
  if (id == 0) return true;
  Statement s(store.db, "SELECT 1 FROM keys WHERE id=?1");
  s.Bind(1, id);
  return s.Step() == SQLITE_ROW;
}

// Joined from the split parts, the path loses its surplus backslashes: \A\\B becomes A\B.
std::u16string JoinPath(const std::vector<std::string>& parts) {
  std::u16string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += u'\\';
    out += FromUtf8(p.c_str());
  }
  return out;
}
}  // namespace

// Hands over the notices and empties the list under one lock, so each of them is delivered once.
std::vector<std::string> OsRegistryTakeNotices() {
  Notices& notices = PendingNotices();
  std::lock_guard<std::mutex> lock(notices.mutex);
  return std::exchange(notices.lines, {});
}

// Read from the environment on each call; an empty variable counts as unset. XDG_CONFIG_HOME is
// used only when it is an absolute path, otherwise .config in the home folder applies.
std::filesystem::path OsRegistryFolder(OsRegistryHive hive) {
  if (hive == OsRegistryHive::kLocalMachine) {
    const char* dir = std::getenv("TARROW_MACHINE_CONFIG_DIR");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/etc/xdg/Tarrow");
  }
  if (const char* dir = std::getenv("TARROW_USER_CONFIG_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "Tarrow";
  return HomeFolder() / ".config" / "Tarrow";
}

OsRegistryKey::OsRegistryKey() = default;
OsRegistryKey::~OsRegistryKey() = default;
OsRegistryKey::OsRegistryKey(OsRegistryKey&&) noexcept = default;
OsRegistryKey& OsRegistryKey::operator=(OsRegistryKey&&) noexcept = default;

// Whatever the key had open is closed first and the members are set only at the very end, so a
// failed Open leaves the key closed.
int32_t OsRegistryKey::Open(OsRegistryHive hive, std::u16string_view path, bool create, uint32_t access) {
  Close();
  if ((access & kOsRegReadWrite) == 0) return kOsRegInvalidParameter;
  int32_t result = kOsRegOk;
  // Only `create` asks for a writable store. Write access without it never makes a file: a missing
  // store is reported as not found.
  std::shared_ptr<Store> store = GetStore(hive, create, &result);
  if (!store) return result;
  if ((access & kOsRegWrite) && !store->writable) {
    // A store this user may only read still opens for reading; its writes
    // then answer access denied.
    if (create || !(access & kOsRegRead)) return kOsRegAccessDenied;
    access = kOsRegRead;
  }
  const std::vector<std::string> parts = SplitPath(path);
  int64_t id = -1;
  {
    std::lock_guard<std::mutex> lock(store->mutex);
    if (create) {
      // The whole path is made in one transaction, so either all of its missing keys appear or
      // none.
      WriteTransaction tx(store->db);
      if (!tx.ok()) return kOsRegFailed;
      result = Resolve(*store, 0, parts, true, &id);
      if (result == kOsRegOk && !tx.Commit()) result = kOsRegFailed;
    } else {
      result = Resolve(*store, 0, parts, false, &id);
    }
  }
  if (result != kOsRegOk) return result;
  store_ = std::move(store);
  id_ = id;
  access_ = access;
  // Keeps the letter case the caller used, which may differ from that of the stored names.
  path_ = JoinPath(parts);
  return kOsRegOk;
}

bool OsRegistryKey::IsOpen() const { return store_ != nullptr; }

void OsRegistryKey::Close() {
  store_.reset();
  // Not 0, which is the id of the root.
  id_ = -1;
  access_ = 0;
  path_.clear();
}

// Run first by each changing method: a closed key is an invalid parameter, a key opened without
// write access or on a read-only store is access denied.
int32_t OsRegistryKey::CheckWritable() const {
  if (!store_) return kOsRegInvalidParameter;
  if (!(access_ & kOsRegWrite) || !store_->writable) return kOsRegAccessDenied;
  return kOsRegOk;
}

// Either output may be null when it is not wanted. A key deleted in the meantime has lost its
// values too, so reading from it gives kOsRegNotFound.
int32_t OsRegistryKey::GetValue(std::u16string_view name, uint32_t* type, std::vector<uint8_t>* data) const {
  if (!store_) return kOsRegInvalidParameter;
  if (!(access_ & kOsRegRead)) return kOsRegAccessDenied;
  std::lock_guard<std::mutex> lock(store_->mutex);
  Statement s(store_->db, "SELECT type, data FROM vals WHERE key=?1 AND name=?2");
  s.Bind(1, id_).Bind(2, ToUtf8(name));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return kOsRegNotFound;
  if (rc != SQLITE_ROW) return kOsRegFailed;
  if (type) *type = static_cast<uint32_t>(sqlite3_column_int64(s.get(), 0));
  if (data) {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(s.get(), 1));
    const int n = sqlite3_column_bytes(s.get(), 1);
    // SQLite returns a null pointer for an empty blob; the length then counts as 0 and data ends
    // up empty.
    data->assign(bytes, bytes + (bytes ? n : 0));
  }
  return kOsRegOk;
}

int32_t OsRegistryKey::SetValue(std::u16string_view name, uint32_t type, const void* data, size_t bytes) {
  if (int32_t r = CheckWritable(); r != kOsRegOk) return r;
  if (bytes && !data) return kOsRegInvalidParameter;
  std::lock_guard<std::mutex> lock(store_->mutex);
  WriteTransaction tx(store_->db);
  if (!tx.ok()) return kOsRegFailed;
  // Another key object or process may have deleted the key since it was opened. Checked inside the
  // transaction, so the key cannot vanish before the insert and leave a value that belongs to
  // nothing.
  if (!KeyExists(*store_, id_)) return kOsRegKeyDeleted;
  // Updating in place keeps the row's id and the letter case of its name: the value keeps its
  // position in EnumValue, and setting "foo" over "Foo" leaves "Foo" as the name.
  Statement s(store_->db,
              "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
              "ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data");
  s.Bind(1, id_).Bind(2, ToUtf8(name)).Bind(3, static_cast<int64_t>(type)).BindBlob(4, data, bytes);
  if (s.Step() != SQLITE_DONE) return kOsRegFailed;
  // The root has no row and so no write time to update.
  if (id_ != 0) {
    Statement touch(store_->db, "UPDATE keys SET written=?1 WHERE id=?2");
    touch.Bind(1, static_cast<int64_t>(NowFileTime())).Bind(2, id_);
    if (touch.Step() != SQLITE_DONE) return kOsRegFailed;
  }
  return tx.Commit() ? kOsRegOk : kOsRegFailed;
}

int32_t OsRegistryKey::GetDword(std::u16string_view name, uint32_t* value) const {
  std::vector<uint8_t> data;
  // The type is not asked for, so a value of any type with one to four bytes reads as a number.
  const int32_t r = GetValue(name, nullptr, &data);
  if (r != kOsRegOk) return r;
  // A damaged or hand-edited store may hold any number of bytes here. A
  // shorter value fills the low bytes, as the system's own store reads it;
  // a value of no bytes has nothing to copy and reads as missing, so that
  // the caller's default applies.
  if (data.size() > 4) return kOsRegMoreData;
  if (data.empty()) return kOsRegNotFound;
  // Starts at zero so that bytes not copied stay zero: 34 12 gives 0x1234 on a little-endian
  // machine.
  uint32_t v = 0;
  std::memcpy(&v, data.data(), data.size());
  if (value) *value = v;
  return kOsRegOk;
}

int32_t OsRegistryKey::SetDword(std::u16string_view name, uint32_t value) {
  return SetValue(name, kOsRegDword, &value, sizeof value);
}

int32_t OsRegistryKey::GetString(std::u16string_view name, std::u16string* value) const {
  std::vector<uint8_t> data;
  const int32_t r = GetValue(name, nullptr, &data);
  if (r != kOsRegOk) return r;
  std::u16string text;
  // An odd last byte is ignored. The text ends at the first zero or at the end of the data, so a
  // value without a terminator reads whole and an empty one gives an empty string.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c;
    std::memcpy(&c, &data[i], 2);
    if (c == 0) break;
    text += c;
  }
  if (value) *value = std::move(text);
  return kOsRegOk;
}

int32_t OsRegistryKey::SetString(std::u16string_view name, std::u16string_view value) {
  std::u16string stored(value);
  // "ab" is stored as 6 bytes. The copy is needed because a string_view does not promise a zero
  // after its last character.
  const size_t bytes = (stored.size() + 1) * sizeof(char16_t);  // with the terminating zero
  return SetValue(name, kOsRegString, stored.c_str(), bytes);
}

int32_t OsRegistryKey::DeleteValue(std::u16string_view name) {
  if (int32_t r = CheckWritable(); r != kOsRegOk) return r;
  std::lock_guard<std::mutex> lock(store_->mutex);
  WriteTransaction tx(store_->db);
  if (!tx.ok()) return kOsRegFailed;
  Statement s(store_->db, "DELETE FROM vals WHERE key=?1 AND name=?2");
  s.Bind(1, id_).Bind(2, ToUtf8(name));
  if (s.Step() != SQLITE_DONE) return kOsRegFailed;
  // No row was deleted, so there was no such value; the transaction is left to roll back.
  if (sqlite3_changes(store_->db) == 0) return kOsRegNotFound;
  return tx.Commit() ? kOsRegOk : kOsRegFailed;
}

// The statement must take the key's id as ?1 and the row offset as ?2, and return a name and then
// an integer. Each call queries afresh, so deleting an item while counting upwards moves the later
// ones down and one is skipped.
int32_t OsRegistryKey::EnumRow(const char* sql, uint32_t index, std::u16string* name, int64_t* number) const {
  if (!store_) return kOsRegInvalidParameter;
  std::lock_guard<std::mutex> lock(store_->mutex);
  Statement s(store_->db, sql);
  s.Bind(1, id_).Bind(2, static_cast<int64_t>(index));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return kOsRegNoMoreItems;
  if (rc != SQLITE_ROW) return kOsRegFailed;
  if (name) *name = FromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
  *number = sqlite3_column_int64(s.get(), 1);
  return kOsRegOk;
}

int32_t OsRegistryKey::EnumSubKey(uint32_t index, std::u16string* name, uint64_t* lastWriteTime) const {
  int64_t written = 0;
  // Ordered by name without regard to ASCII case, so a key added between two calls can shift the
  // positions of others.
  const int32_t r =
      EnumRow("SELECT name, written FROM keys WHERE parent=?1 ORDER BY name LIMIT 1 OFFSET ?2", index, name, &written);
  if (r == kOsRegOk && lastWriteTime) *lastWriteTime = static_cast<uint64_t>(written);
  return r;
}

int32_t OsRegistryKey::EnumValue(uint32_t index, std::u16string* name, uint32_t* type) const {
  int64_t stored = 0;
  // Ordered by row id, normally the order in which the values were first set.
  const int32_t r =
      EnumRow("SELECT name, type FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2", index, name, &stored);
  if (r == kOsRegOk && type) *type = static_cast<uint32_t>(stored);
  return r;
}

// Deletes the key at subPath with everything beneath it, in one transaction. An empty path is
// refused, since it would resolve to this key itself, which may be the root.
int32_t OsRegistryKey::DeleteKey(std::u16string_view subPath) {
  if (int32_t r = CheckWritable(); r != kOsRegOk) return r;
  const std::vector<std::string> parts = SplitPath(subPath);
  if (parts.empty()) return kOsRegInvalidParameter;
  std::lock_guard<std::mutex> lock(store_->mutex);
  WriteTransaction tx(store_->db);
  if (!tx.ok()) return kOsRegFailed;
  int64_t target = -1;
  if (int32_t r = Resolve(*store_, id_, parts, false, &target); r != kOsRegOk) return r;
  // UNION keeps each key once, so keys whose parents form a cycle end the
  // walk; the root (id 0) is never part of a subtree.
  static const char* const kTree =
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION SELECT k.id FROM keys k JOIN tree ON k.parent = tree.id"
      " WHERE k.id <> 0) ";
  const std::string values = std::string(kTree) + "DELETE FROM vals WHERE key IN tree";
  const std::string keys = std::string(kTree) + "DELETE FROM keys WHERE id IN tree";
  // Values go first: the tree is worked out again for each statement, and with the keys already
  // gone it would hold only the target, leaving the values of its subkeys behind.
  Statement dv(store_->db, values.c_str());
  dv.Bind(1, target);
  if (dv.Step() != SQLITE_DONE) return kOsRegFailed;
  Statement dk(store_->db, keys.c_str());
  dk.Bind(1, target);
  if (dk.Step() != SQLITE_DONE) return kOsRegFailed;
  return tx.Commit() ? kOsRegOk : kOsRegFailed;
}

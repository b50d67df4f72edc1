#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/CvUtil.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_api_routines;
class CCorvelData;
class CCorvelFile;
class CCorvelPreset;
class CCorvelSample;

// Status codes of the library index.
enum CorvelLibIndexStatus : int {
  kLibIndexOk = 0,
  kLibIndexNoMemory = -10005,
  kLibIndexBadArgument = -10009,
  kLibIndexUpdateRunning = -10011,
  kLibIndexDatabaseFailure = -10020,
};

// Object types as the database stores them: a four-character code whose
// first character is the lowest byte (so "PRST" is 1414746704).
constexpr int32_t CorvelLibType(const char (&code)[5]) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}
constexpr int32_t kLibTypeAny = CorvelLibType("null");
constexpr int32_t kLibTypePreset = CorvelLibType("PRST");
constexpr int32_t kLibTypeSample = CorvelLibType("SMPL");
constexpr int32_t kLibTypeOwnBank = CorvelLibType("K8B0");
constexpr int32_t kLibTypeLegacyBank = CorvelLibType("K7B0");

// Update states.
enum CorvelLibUpdateState : int { kLibUpdateIdle = 0, kLibUpdateRunning = 1, kLibUpdateFailed = 2 };

// One result row of a search.
struct CorvelLibEntry {
  std::u16string name;      // as stored: an apostrophe comes back as U+0384
  std::u16string category;  // likewise
  std::filesystem::path path;
  int32_t type = 0;
  int32_t objectId = 0;
  int64_t objectSize = 0;
};

class CCorvelLibIndex;

// One search and its rows; the caller that receives it from Query deletes it.
class CorvelLibQuery {
 public:
  CorvelLibQuery(CCorvelLibIndex* owner, int32_t type, std::u16string category, std::u16string name)
      : owner(owner), type(type), category(std::move(category)), name(std::move(name)) {}
  virtual ~CorvelLibQuery() = default;

  CCorvelLibIndex* owner;
  int32_t type;  // kLibTypeAny for every type
  std::u16string category;
  std::u16string name;
  std::vector<CorvelLibEntry> rows;
};

// What the browser and the library update command see of the index.
class VCorvelLibIndex {
 public:
  // Hands out a new query (the caller owns it) with the rows of every entry
  // of the type (kLibTypeAny: any) whose category and name contain the
  // filters (SQL LIKE: letters match in any case, % and _ are wildcards).
  // 0 with no rows when the database library is missing; -10020 when the
  // search statement failed (the query is handed out all the same).
  virtual int Query(int32_t type, const std::u16string& category, const std::u16string& name,
                    CorvelLibQuery** query) = 0;
  virtual int TakeResults(CorvelLibQuery* query, std::vector<CorvelLibEntry>* rows) = 0;
  virtual int ClearAll() = 0;
  virtual int StartUpdate(const std::filesystem::path& root) = 0;
  virtual int StopUpdate() = 0;
  // State and current path (either may be null); returns the last update result.
  virtual int GetStatus(int* state, std::filesystem::path* currentPath) = 0;
  virtual int GetCategories(std::vector<std::u16string>* categories) = 0;
  virtual int GetRoots(std::vector<std::filesystem::path>* roots) = 0;
  // The last recorded SQLite error code (reset to 0 by the call) and, when it
  // was not 0, its message.
  virtual int GetLastError(std::u16string* text) = 0;
  virtual ~VCorvelLibIndex() = default;
};

// The database: its schema, the connection, the search and the writing of
// rows. Every statement reaches SQLite through the routine table of the
// database library and binds its values; no name or path is ever part of the
// SQL text. The update thread and the user-interface thread share the one
// connection, which the library opens serialized; a statement with its error
// message runs under the connection's own mutex.
class CCorvelLibIndex : public VCorvelLibIndex {
 public:
  using CEntry = CorvelLibEntry;
  using CQuery = CorvelLibQuery;

  // routines: the database library's table, or null (then every operation
  // that needs the database answers -10020).
  CCorvelLibIndex(std::filesystem::path databasePath, const sqlite3_api_routines* routines);
  ~CCorvelLibIndex() override;
  CCorvelLibIndex(const CCorvelLibIndex&) = delete;
  CCorvelLibIndex& operator=(const CCorvelLibIndex&) = delete;

  int Query(int32_t type, const std::u16string& category, const std::u16string& name, CQuery** query) override;
  int TakeResults(CQuery* query, std::vector<CEntry>* rows) override;
  int ClearAll() override;
  int StartUpdate(const std::filesystem::path& root) override;
  int StopUpdate() override;
  int GetStatus(int* state, std::filesystem::path* currentPath) override;
  int GetCategories(std::vector<std::u16string>* categories) override;
  int GetRoots(std::vector<std::filesystem::path>* roots) override;
  int GetLastError(std::u16string* text) override;

  virtual int Open();
  virtual int EnsureSchema();
  virtual int Init();
  virtual int StartThread(const std::filesystem::path& root) = 0;
  virtual int StopThread() = 0;
  virtual bool IsCancelled() = 0;
  // A new file object for the path, not yet opened; null when it cannot be made.
  virtual CCorvelFile* OpenFile(const std::filesystem::path& path) = 0;
  virtual void SetCurrentPath(const std::filesystem::path& path);
  virtual int32_t TypeOfFile(const std::filesystem::path& path) = 0;
  virtual int WalkFolder(const std::filesystem::path& folder) = 0;
  // Replaces the rows of one bank file unless its last-write time is not
  // newer than the time stored at its last indexing. The bank's rows and its
  // date row are one transaction, the date row last: a cancel or a failed
  // statement rolls the whole bank back, so it is indexed again next time.
  virtual int IndexBank(int32_t type, const std::filesystem::path& path, const std::u16string& title);
  virtual int IndexPreset(uint16_t index, const CCorvelPreset* preset, const std::filesystem::path& bankPath);
  virtual int IndexSample(uint16_t index, const CCorvelSample* sample, const std::filesystem::path& bankPath);
  virtual int InsertEntry(const std::u16string& name, int32_t type, const std::u16string& category,
                          const std::filesystem::path& path, uint16_t objectId, int64_t objectSize);
  virtual CQuery* CreateQuery(int32_t type, const std::u16string& category, const std::u16string& name);

  const std::filesystem::path& GetDatabasePath() const { return databasePath_; }
  bool HasDatabaseLibrary() const { return routines_ != nullptr; }

  // The stored form of a name or category: every apostrophe becomes U+0384,
  // and back. Paths are stored as they are (an older index swapped them too).
  static std::string SwapApostrophes(std::string_view utf8);
  static std::string UnswapApostrophes(std::string_view utf8);

 protected:
  // The update thread's body: the root's row, then the walk. Returns the result.
  int UpdateRoot(const std::filesystem::path& root);
  // Closes the connection (the destructor of the implementation calls it
  // after the update thread has ended).
  void CloseDatabase();
  void SetRoutines(const sqlite3_api_routines* routines) { routines_ = routines; }

 private:
  class Statement;
  friend class Statement;

  // Runs a statement without values (schema, clearing, transactions).
  // Returns the SQLite result code; records a failure when asked to.
  int ExecFixed(const char* sql, bool record);
  void RecordError(int code, const char* message);
  // Stored date of a bank path: 0 none (found false), else the time.
  int ReadStoredDate(const std::string& storedPath, uint64_t* date, bool* found);
  int Search(CQuery* query);
  template <typename Add>
  int ReadTexts(const char* sql, Add add);
  // The rows of one read bank inside the open transaction, which it ends:
  // committed with the date row last, or rolled back on a cancel (true) or a
  // failed statement (false).
  bool WriteBankRows(CCorvelData& bank, int32_t type, const std::filesystem::path& path, const std::u16string& title,
                     const std::string& stored, const std::string* older, uint64_t fileTime, bool replace);
  // Whether the database holds the index's four tables as it makes them, their
  // UNIQUE columns' indexes and nothing else (else the error is recorded).
  bool HoldsOnlyOwnSchema();
  // Runs the schema statements once per connection.
  bool schemaChecked_ = false;

  const sqlite3_api_routines* routines_ = nullptr;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertEntry_ = nullptr;  // kept prepared for the rows of a bank
  std::filesystem::path databasePath_;
  int lastUpdateResult_ = 0;

 protected:
  CCvUtilMutex* mutex_ = nullptr;  // update state, current path, last update result
  int updateState_ = kLibUpdateIdle;
  std::filesystem::path currentPath_;

 private:
  std::mutex errorLock_;  // the last error is written by both threads
  int lastErrorCode_ = 0;
  std::string lastErrorText_;
  std::mutex openLock_;  // the first operation of either thread opens the connection
};

#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "librarian/CorvelLibIndex.h"
#include "os/OsEvent.h"
#include "os/OsThread.h"

// The index on this system: the update thread, its stop event, the walk of
// the folder tree and the binding of the database library.
class CCorvelWinLibIndex : public CCorvelLibIndex {
 public:
  static constexpr const char* kDatabaseLibrary = "VostraneSQL.so";
  static constexpr const char* kRoutinesExport = "LoadVostraneSQLRoutines";

  explicit CCorvelWinLibIndex(std::filesystem::path databasePath);
  ~CCorvelWinLibIndex() override;

  // Binds the database library (a bare name is looked for beside the program
  // first, then along the system's search path) and takes its routine table.
  // False, with no table, when the library or its export is missing.
  bool BindDatabaseLibrary(const std::filesystem::path& nameOrPath = kDatabaseLibrary);

  int Init() override;
  int StartThread(const std::filesystem::path& root) override;
  int StopThread() override;
  bool IsCancelled() override;
  CCorvelFile* OpenFile(const std::filesystem::path& path) override;
  int32_t TypeOfFile(const std::filesystem::path& path) override;
  // Walks the folder and everything below it; reports the first failure, and
  // goes on with the other entries after one. Dot-named folders are not
  // walked (the root of a file system is), and no folder is walked twice, so
  // symbolic links cannot lead the walk round in a loop.
  int WalkFolder(const std::filesystem::path& folder) override;

 private:
  void ThreadBody();

  std::unique_ptr<OsThread> thread_;
  OsEvent stopEvent_{true, false};
  std::filesystem::path root_;
  std::atomic<bool> cancelled_{false};
  std::atomic<int> exitCode_{0};
  void* library_ = nullptr;
  std::set<std::pair<uint64_t, uint64_t>> walked_;  // device and inode of every folder walked
};

// Builds the application's library index: "Library.db" in the family's
// "Librarian" folder under the documents folder, the database library bound
// by name, then Init. Null when Init fails (the program runs without an
// index); an index without its database library is still made.
CCorvelWinLibIndex* CorvelCreateLibraryIndex(const std::filesystem::path& documentsFolder);
// The database's place under a documents folder.
std::filesystem::path CorvelLibraryDatabasePath(const std::filesystem::path& documentsFolder);

#include "librarian/CorvelWinLibIndex.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <new>
#include <string>

#include "os/OsFile.h"
#include "os/OsLibrary.h"
#include "os/OsUserFolders.h"
#include "platform/CorvelPCFile.h"

namespace {

using LoadRoutines = const sqlite3_api_routines* (*)();

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return i == a.size() && !b[i];
}

// Well-formed UTF-8: the database keeps every text as UTF-8, so a name the
// file system holds in another encoding cannot be stored.
bool IsUtf8(const std::string& s) {
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<uint8_t>(s[i]);
    size_t extra;
    if (c < 0x80) extra = 0;
    else if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if ((c & 0xF0) == 0xE0) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    if (n - i - 1 < extra) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// The root of a file system: "/" or a mount point (a folder on another
// device than its parent).
bool IsFileSystemRoot(const std::filesystem::path& folder, const struct stat& st) {
  const std::filesystem::path parent = folder.parent_path();
  if (parent.empty() || parent == folder) return true;
  struct stat up{};
  if (::stat(parent.c_str(), &up) != 0) return false;
  return up.st_dev != st.st_dev || up.st_ino == st.st_ino;
}

// The kernel's views of itself, of its devices and of the running system:
// pseudo file systems hold no banks, and /proc alone names the root again
// through every task's "root", which took a walk of "/" a minute.
bool IsSystemFolder(const std::filesystem::path& folder) {
  const std::filesystem::path parent = folder.parent_path();
  if (parent == folder.root_path() && parent != folder) {
    const std::string top = folder.filename().string();
    if (top == "proc" || top == "sys" || top == "dev" || top == "run") return true;
  }
  struct statfs fs{};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  static constexpr unsigned long kPseudo[] = {
      0x9fa0,      // proc
      0x62656572,  // sysfs
      0x1cd1,      // devpts
      0x27e0eb,    // cgroup
      0x63677270,  // cgroup2
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x6165676c,  // pstore
      0xcafe4a11,  // bpf
      0x62656570,  // configfs
      0x65735543,  // fusectl
      0x19800202,  // mqueue
      0x42494e4d,  // binfmt_misc
      0xde5e81e4,  // efivarfs
      0x6e736673,  // nsfs
  };
  for (unsigned long magic : kPseudo)
    if (static_cast<unsigned long>(fs.f_type) == magic) return true;
  return false;
}

// "/a/b/" and "/a/b/." name the folder b.
std::filesystem::path Normal(const std::filesystem::path& folder) {
  std::filesystem::path p = folder.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

}  // namespace

CCorvelWinLibIndex::CCorvelWinLibIndex(std::filesystem::path databasePath)
    : CCorvelLibIndex(std::move(databasePath), nullptr) {}

CCorvelWinLibIndex::~CCorvelWinLibIndex() {
  StopThread();
  CloseDatabase();
  SetRoutines(nullptr);
  OsFreeLibrary(library_);
}

bool CCorvelWinLibIndex::BindDatabaseLibrary(const std::filesystem::path& nameOrPath) {
  if (library_) return HasDatabaseLibrary();
  void* library = nullptr;
  if (!nameOrPath.has_parent_path()) {
    // As the program's own folder comes first when a library is bound by name.
    const std::filesystem::path beside = OsExecutableFile().parent_path();
    if (!beside.empty() && OsFileExists(beside / nameOrPath)) library = OsLoadLibrary(beside / nameOrPath, nullptr);
  }
  if (!library) library = OsLoadLibrary(nameOrPath, nullptr);
  if (!library) return false;
  auto load = reinterpret_cast<LoadRoutines>(OsLibrarySymbol(library, kRoutinesExport));
  const sqlite3_api_routines* routines = load ? load() : nullptr;
  if (!routines) {
    OsFreeLibrary(library);
    return false;
  }
  library_ = library;
  SetRoutines(routines);
  return true;
}

int CCorvelWinLibIndex::Init() {
  OsCreateFolders(GetDatabasePath().parent_path());  // a missing folder shows when the database opens
  if (const int r = CCorvelLibIndex::Init(); r != 0) return r;
  stopEvent_.Reset();
  return 0;
}

int CCorvelWinLibIndex::StartThread(const std::filesystem::path& root) {
  // A finished thread is held until the next start.
  if (thread_ && thread_->IsRunning()) {
    thread_->Join();
  }
  thread_.reset();
  root_ = root;
  stopEvent_.Reset();
  auto* thread = new (std::nothrow) OsThread;
  if (!thread) return kLibIndexNoMemory;
  thread_.reset(thread);
  if (!thread_->Start([this] { ThreadBody(); })) {
    thread_.reset();
    return EAGAIN;
  }
  return 0;
}

void CCorvelWinLibIndex::ThreadBody() {
  SetThreadName("UpdateIndexThreadGlue");
  cancelled_ = false;
  walked_.clear();
  exitCode_ = UpdateRoot(root_);
  walked_.clear();
}

int CCorvelWinLibIndex::StopThread() {
  if (!thread_) return 0;
  stopEvent_.Set();
  thread_->Join();
  thread_.reset();
  return 0;
}

bool CCorvelWinLibIndex::IsCancelled() {
  if (cancelled_) return true;
  if (stopEvent_.Wait(0)) cancelled_ = true;
  return cancelled_;
}

CCorvelFile* CCorvelWinLibIndex::OpenFile(const std::filesystem::path& path) {
  return new (std::nothrow) CCorvelPCFile(path);
}

int32_t CCorvelWinLibIndex::TypeOfFile(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  if (EqualsIgnoringCase(extension, ".tqb")) return kLibTypeOwnBank;
  if (EqualsIgnoringCase(extension, ".k7b")) return kLibTypeLegacyBank;
  return kLibTypeAny;
}

int CCorvelWinLibIndex::WalkFolder(const std::filesystem::path& given) {
  const std::filesystem::path folder = Normal(given);
  struct stat st{};
  // A folder that cannot be looked at counts as hidden.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  const std::string name = folder.filename().string();
  if (!name.empty() && name[0] == '.' && !IsFileSystemRoot(folder, st)) return 0;
  if (!walked_.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)).second) return 0;
  if (IsSystemFolder(folder)) return 0;

  int first = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (IsCancelled()) break;
    int result = 0;
    try {
      const std::filesystem::path full = it->path();
      if (!IsUtf8(full.native())) continue;
      std::error_code typeError;
      if (it->is_directory(typeError)) {
        SetCurrentPath(full);
        result = WalkFolder(full);
      } else if (it->is_regular_file(typeError)) {
        const int32_t type = TypeOfFile(full);
        if (type == kLibTypeOwnBank || type == kLibTypeLegacyBank) {
          SetCurrentPath(full);
          result = IndexBank(type, full, full.stem().u16string());
        }
      }
    } catch (...) {
      result = 0;  // that entry is skipped
    }
    if (result != 0 && first == 0) first = result;
  }
  return first;
}

std::filesystem::path CorvelLibraryDatabasePath(const std::filesystem::path& documentsFolder) {
  return documentsFolder / "Quenfor Professional" / "Tarrow Family" / "Librarian" / "Library.db";
}

CCorvelWinLibIndex* CorvelCreateLibraryIndex(const std::filesystem::path& documentsFolder) {
  auto* index = new (std::nothrow) CCorvelWinLibIndex(CorvelLibraryDatabasePath(documentsFolder));
  if (!index) return nullptr;
  index->BindDatabaseLibrary();
  if (index->Init() != 0) {
    delete index;
    return nullptr;
  }
  return index;
}

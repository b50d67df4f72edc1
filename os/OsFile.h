#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// How a file is opened.
enum class OsFileAccess {
  kRead,       // existing file, read only
  kWrite,      // created or truncated, write only
  kReadWrite,  // existing file, read and write
  kCreateNew,  // a new file, write only; fails when the name is taken
};

// A thin layer over a POSIX file descriptor. Reads and writes loop over short
// transfers, so a result below the request means the end of the file.
//
// A file opened with `direct` asks the kernel to bypass the page cache
// (O_DIRECT). Such reads need buffer, offset and length aligned to the
// device's direct-I/O alignment; a request that is not aligned is served
// through the cache instead, and a file system that refuses O_DIRECT at open
// gets a buffered file (IsDirect() then answers false).
class OsFile {
 public:
  OsFile() = default;
  ~OsFile() { Close(); }
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;
  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;

  bool Open(const std::filesystem::path& path, OsFileAccess access, bool direct = false);
  bool IsOpen() const { return fd_ >= 0; }
  bool IsDirect() const { return direct_; }
  void Close();

  // Bytes moved, -1 on failure. Read and Write use and advance the file position.
  int64_t Read(void* destination, size_t bytes);
  int64_t Write(const void* source, size_t bytes);
  int64_t ReadAt(void* destination, size_t bytes, int64_t offset);
  int64_t WriteAt(const void* source, size_t bytes, int64_t offset);

  // The new position, -1 on failure (the position is then unchanged).
  int64_t SeekTo(int64_t position);
  int64_t SeekBy(int64_t delta);
  int64_t Tell() const;
  // -1 when closed or on failure.
  int64_t Size() const;
  // Flushes the file's data to the disk; false when the disk refused it.
  bool Sync();
  // An exclusive advisory lock (flock) on the open file, not waiting: false
  // when another open file holds it. Held until Close.
  bool TryLock();
  // Last-write time in 100 ns units since 1601-01-01; 0 on failure.
  uint64_t LastWriteTime() const;

  // Alignment that buffers, offsets and lengths of direct reads need.
  uint32_t DirectAlignment() const { return alignment_; }
  bool IsAligned(const void* buffer, size_t bytes, int64_t offset) const;

  int Descriptor() const { return fd_; }

 private:
  int64_t ReadLoop(void* destination, size_t bytes, int64_t offset);
  bool SetDirectFlag(bool on);

  int fd_ = -1;
  bool direct_ = false;
  uint32_t alignment_ = 4096;
};

// Direct-I/O alignment of the file system holding path (the file, or the
// nearest existing folder above it); 4096 when the system does not say.
uint32_t OsDirectIoAlignment(const std::filesystem::path& path);

bool OsFileExists(const std::filesystem::path& path);
bool OsDeleteFile(const std::filesystem::path& path);
// Moves from over to; an existing file at `to` is replaced in one step, so a
// reader sees either the old file or the new one, never neither.
bool OsReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// A second name for an existing file (a hard link); false when the file system
// has none or `to` is taken.
bool OsLinkFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Flushes a folder's entries (after a rename into it).
bool OsSyncFolder(const std::filesystem::path& folder);
// -1 when the file cannot be examined.
int64_t OsFileSize(const std::filesystem::path& path);
// 100 ns units since 1601-01-01; 0 when there is no file.
uint64_t OsFileLastWriteTime(const std::filesystem::path& path);
// Regular files directly in folder whose names end with suffix (empty: all),
// sorted by name. Empty when the folder cannot be read.
std::vector<std::filesystem::path> OsListFolder(const std::filesystem::path& folder, const std::string& suffix = {});
// One level; true when the folder exists afterwards.
bool OsCreateFolder(const std::filesystem::path& folder);
// With every missing parent; true when the folder exists afterwards.
bool OsCreateFolders(const std::filesystem::path& folder);
bool OsRemoveFolder(const std::filesystem::path& folder);

// Test seam: every open, write, fsync, rename, link and unlink of this layer
// first asks the hook, which answers 0 to let it happen or an errno value to
// make it fail. Null: no hook.
enum class OsFileOp { kOpen, kWrite, kSync, kRename, kLink, kUnlink };
using OsFileFaultHook = int (*)(OsFileOp op, const char* path);
void OsFileSetFaultHookForTests(OsFileFaultHook hook);
// Test seam below the hook: every fsync the hook lets happen, of a file or a
// folder, is this call on its descriptor, so that a test sees which ones really
// reach the disk. Null: fsync itself.
using OsFileSyncCall = int (*)(int fd);
void OsFileSetSyncCallForTests(OsFileSyncCall call);

// Test hook: makes every open with `direct` behave as on a file system that
// refuses O_DIRECT.
void OsFileRefuseDirectIoForTests(bool refuse);

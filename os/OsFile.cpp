/*
 * Implements file access over POSIX descriptors: an open-file object with cached or direct reads,
 * and free functions that work on paths. Open settles whether the descriptor bypasses the page
 * cache and with what alignment; Read and ReadAt test each request against that alignment and then
 * run a shared loop, turning the direct flag off where the request does not fit. Opens, writes,
 * syncs, renames, links and unlinks ask the fault hook first, and syncs then go through a
 * replaceable call. These hooks are process-wide atomics, while descriptor, direct flag and
 * alignment belong to one object and must agree with each other.
 */
#include "os/OsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

namespace {
std::atomic<bool> gRefuseDirect{false};
std::atomic<OsFileFaultHook> gFaultHook{nullptr};
std::atomic<OsFileSyncCall> gSyncCall{nullptr};

int SyncDescriptor(int fd) {
  const OsFileSyncCall call = gSyncCall.load(std::memory_order_relaxed);
  return call ? call(fd) : ::fsync(fd);
}

// False (errno set) when the test seam fails the operation.
bool Allowed(OsFileOp op, const char* path = nullptr) {
  // The hook is loaded once into a local, so the null test and the call see the same pointer even
  // if a test clears the hook in between.
  const OsFileFaultHook hook = gFaultHook.load(std::memory_order_relaxed);
  if (!hook) return true;
  const int error = hook(op, path);
  if (error == 0) return true;
  errno = error;
  return false;
}

constexpr uint32_t kDefaultAlignment = 4096;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

// Counts 100 ns steps from 1601. The epoch itself gives 116444736000000000, and 250 ns after it
// adds 2, since the division drops the rest. Times before 1970 give 0, the same value callers get
// for a failure.
uint64_t ToFileTime(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return (static_cast<uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull +
         static_cast<uint64_t>(t.tv_nsec) / 100u;
}

uint32_t AlignmentOf(int dirfd, const char* name, int flags) {
  struct statx sx{};
  // The mask is tested as well as the result: a kernel that does not know this field succeeds
  // without setting the bit. An offset alignment of 0 means that the file does not support direct
  // I/O.
  if (statx(dirfd, name, flags, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN) &&
      sx.stx_dio_offset_align != 0) {
    // One number has to serve buffers, offsets and lengths, so the stricter wins: offset 512 and
    // memory 4 give 512.
    return std::max(sx.stx_dio_offset_align, sx.stx_dio_mem_align);
  }
  return 0;
}
}  // namespace

void OsFileRefuseDirectIoForTests(bool refuse) { gRefuseDirect = refuse; }

void OsFileSetFaultHookForTests(OsFileFaultHook hook) { gFaultHook = hook; }

void OsFileSetSyncCallForTests(OsFileSyncCall call) { gSyncCall = call; }

// The source is left closed, so its destructor does not close the descriptor that now belongs to
// this object.
OsFile::OsFile(OsFile&& other) noexcept
    : fd_(other.fd_), direct_(other.direct_), alignment_(other.alignment_) {
  other.fd_ = -1;
  other.direct_ = false;
}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far must be closed before it is overwritten, or it would leak. The
    // self-assignment test above keeps this from closing the file being moved.
    Close();
    fd_ = other.fd_;
    direct_ = other.direct_;
    alignment_ = other.alignment_;
    other.fd_ = -1;
    other.direct_ = false;
  }
  return *this;
}

// Any file already open is closed first, even when the new open then fails. The hook is asked
// once, though there may be two open calls below: a direct one and a cached one.
bool OsFile::Open(const std::filesystem::path& path, OsFileAccess access, bool direct) {
  Close();
  if (!Allowed(OsFileOp::kOpen, path.c_str())) return false;
  int flags = O_CLOEXEC;
  switch (access) {
    case OsFileAccess::kRead: flags |= O_RDONLY; break;
    case OsFileAccess::kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OsFileAccess::kReadWrite: flags |= O_RDWR; break;
    case OsFileAccess::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  if (direct && !gRefuseDirect.load()) {
    fd_ = ::open(path.c_str(), flags | O_DIRECT, 0666);
    if (fd_ >= 0) {
      direct_ = true;
    } else if (errno != EINVAL) {
      return false;  // a real failure (missing file, no permission), not a refusal
    }
  }
  // Reached with fd_ still -1 when direct access was not asked for, is switched off for a test, or
  // was refused with EINVAL. direct_ stays false in these cases.
  if (fd_ < 0) fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) return false;
  if (direct_) {
    const uint32_t a = AlignmentOf(fd_, "", AT_EMPTY_PATH);
    // alignment_ is never 0 here, which IsAligned relies on because it divides by it.
    alignment_ = a ? a : kDefaultAlignment;
  }
  if (access == OsFileAccess::kRead || access == OsFileAccess::kReadWrite) {
    struct stat st{};
    // A folder opens read-only on Linux; as a file it is not there.
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
      Close();
      errno = EISDIR;
      return false;
    }
  }
  return true;
}

void OsFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  direct_ = false;
  alignment_ = kDefaultAlignment;
}

// All three values must be multiples of the alignment. With 4096, a read of 8192 bytes at offset
// 4096 fits if the buffer does too, while 100 bytes at offset 0 do not.
bool OsFile::IsAligned(const void* buffer, size_t bytes, int64_t offset) const {
  const uint64_t a = alignment_;
  return reinterpret_cast<uintptr_t>(buffer) % a == 0 && bytes % a == 0 && static_cast<uint64_t>(offset) % a == 0;
}

// Changes O_DIRECT on the open descriptor and keeps its other status flags, which is why they are
// read first. Callers keep direct_ in step with the result.
bool OsFile::SetDirectFlag(bool on) {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd_, F_SETFL, on ? (flags | O_DIRECT) : (flags & ~O_DIRECT)) == 0;
}

// offset -1: at the file position.
int64_t OsFile::ReadLoop(void* destination, size_t bytes, int64_t offset) {
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = offset < 0 ? ::read(fd_, out + done, bytes - done)
                                 : ::pread(fd_, out + done, bytes - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes that already arrived are reported rather than lost; -1 therefore means that nothing
      // was read. The EINVAL retries in Read and ReadAt depend on this, as they start again from
      // the first byte.
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    // A direct read that stopped short inside the file leaves an unaligned
    // remainder; the end of the file is the usual reason, so stop here.
    if (direct_ && done % alignment_ != 0) break;
  }
  return static_cast<int64_t>(done);
}

int64_t OsFile::Read(void* destination, size_t bytes) {
  if (fd_ < 0) return -1;
  if (bytes == 0) return 0;
  if (direct_) {
    // Read takes its offset from the file position, so the alignment test needs that position
    // first.
    const int64_t position = Tell();
    if (position < 0) return -1;
    if (!IsAligned(destination, bytes, position)) {
      // Served through the cache; the descriptor goes back to direct reads after.
      if (!SetDirectFlag(false)) return -1;
      direct_ = false;
      const int64_t n = ReadLoop(destination, bytes, -1);
      // If the flag cannot be set again, direct_ becomes false and the file simply goes on through
      // the cache.
      direct_ = SetDirectFlag(true);
      return n;
    }
    const int64_t n = ReadLoop(destination, bytes, -1);
    // Nothing was transferred, so the file position has not moved and the same request can be
    // repeated. From here on the file stays cached.
    if (n < 0 && errno == EINVAL) {
      // The file system took O_DIRECT at open but will not serve it.
      SetDirectFlag(false);
      direct_ = false;
      return ReadLoop(destination, bytes, -1);
    }
    return n;
  }
  return ReadLoop(destination, bytes, -1);
}

// Follows the same steps as Read, but with pread at an explicit offset, so the file position is
// neither used nor moved. A negative offset is rejected here because ReadLoop would take it to
// mean the file position.
int64_t OsFile::ReadAt(void* destination, size_t bytes, int64_t offset) {
  if (fd_ < 0 || offset < 0) return -1;
  if (bytes == 0) return 0;
  if (direct_ && !IsAligned(destination, bytes, offset)) {
    if (!SetDirectFlag(false)) return -1;
    direct_ = false;
    const int64_t n = ReadLoop(destination, bytes, offset);
    direct_ = SetDirectFlag(true);
    return n;
  }
  const int64_t n = ReadLoop(destination, bytes, offset);
  if (n < 0 && direct_ && errno == EINVAL) {
    SetDirectFlag(false);
    direct_ = false;
    return ReadLoop(destination, bytes, offset);
  }
  return n;
}

int64_t OsFile::Write(const void* source, size_t bytes) {
  if (fd_ < 0) return -1;
  const auto* in = static_cast<const uint8_t*>(source);
  size_t done = 0;
  while (done < bytes) {
    // The hook is asked before each system call, so a test can fail a transfer midway. The result
    // is then -1 even if earlier pieces were written, and those stay in the file. A write of 0
    // bytes does not reach the hook.
    if (!Allowed(OsFileOp::kWrite)) return -1;
    const ssize_t n = ::write(fd_, in + done, bytes - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t OsFile::WriteAt(const void* source, size_t bytes, int64_t offset) {
  if (fd_ < 0 || offset < 0) return -1;
  const auto* in = static_cast<const uint8_t*>(source);
  size_t done = 0;
  while (done < bytes) {
    if (!Allowed(OsFileOp::kWrite)) return -1;
    const ssize_t n = ::pwrite(fd_, in + done, bytes - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t OsFile::SeekTo(int64_t position) {
  if (fd_ < 0 || position < 0) return -1;
  return ::lseek(fd_, position, SEEK_SET);
}

int64_t OsFile::SeekBy(int64_t delta) {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, delta, SEEK_CUR);
}

int64_t OsFile::Tell() const {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, 0, SEEK_CUR);
}

int64_t OsFile::Size() const {
  if (fd_ < 0) return -1;
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

// The order matters: a closed file does not reach the hook, and a sync refused by the hook does
// not reach the sync call.
bool OsFile::Sync() { return fd_ >= 0 && Allowed(OsFileOp::kSync) && SyncDescriptor(fd_) == 0; }

bool OsFile::TryLock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

uint64_t OsFile::LastWriteTime() const {
  struct stat st{};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return ToFileTime(st.st_mtim);
}

// Climbs until a path exists, so it can be asked about a file still to be created. With nothing of
// "a/b" there, it tries "a", then runs out of names and uses the current folder.
uint32_t OsDirectIoAlignment(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path p = path;
  while (!p.empty() && !std::filesystem::exists(p, ec)) {
    // The root is its own parent; without this test the loop would not end there.
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  if (p.empty()) p = ".";
  const uint32_t a = AlignmentOf(AT_FDCWD, p.c_str(), 0);
  return a ? a : kDefaultAlignment;
}

bool OsFileExists(const std::filesystem::path& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool OsDeleteFile(const std::filesystem::path& path) {
  return !path.empty() && Allowed(OsFileOp::kUnlink, path.c_str()) && ::unlink(path.c_str()) == 0;
}

bool OsReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return !from.empty() && !to.empty() && Allowed(OsFileOp::kRename, to.c_str()) &&
         ::rename(from.c_str(), to.c_str()) == 0;
}

bool OsLinkFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return !from.empty() && !to.empty() && Allowed(OsFileOp::kLink, to.c_str()) &&
         ::link(from.c_str(), to.c_str()) == 0;
}

// A rename or a new name is an entry of its folder, so syncing the file alone does not cover it.
// The hook is asked twice, for the open and for the sync, and the descriptor is closed on either
// outcome of the sync.
bool OsSyncFolder(const std::filesystem::path& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  if (!Allowed(OsFileOp::kOpen, name)) return false;
  const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = Allowed(OsFileOp::kSync, name) && SyncDescriptor(fd) == 0;
  ::close(fd);
  return ok;
}

int64_t OsFileSize(const std::filesystem::path& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
  return st.st_size;
}

uint64_t OsFileLastWriteTime(const std::filesystem::path& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  return ToFileTime(st.st_mtim);
}

std::vector<std::filesystem::path> OsListFolder(const std::filesystem::path& folder, const std::string& suffix) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // The error code overload turns a file that vanished during the listing into a skipped entry
    // instead of an exception.
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    // The length test keeps the subtraction from wrapping. For "take.wav" and ".wav" the
    // comparison starts at 8 - 4 = 4.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool OsCreateFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  // The result of the creation is ignored on purpose of this check: a folder that was there
  // already counts as success, a file of that name does not.
  return std::filesystem::is_directory(folder, ec);
}

bool OsCreateFolders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

// rmdir removes an empty folder only; one with entries is left alone and gives false.
bool OsRemoveFolder(const std::filesystem::path& folder) { return ::rmdir(folder.c_str()) == 0; }

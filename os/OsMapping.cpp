/*
 * Maps named shared memory and whole files through descriptors that the caller keeps and gives
 * back. A descriptor is handed out as soon as it is open, before the size checks and the mapping,
 * so after a later failure the caller still passes it, with the null view, to the matching close
 * or unmap call.
 */
#include "os/OsMapping.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Shared-memory names must start with one slash and contain no other.
std::string ShmName(const char* name) {
  std::string out = "/";
  // The name a/b becomes /a_b, the same as a_b does; a null name gives a bare slash.
  for (const char* p = name; p && *p; ++p) out += (*p == '/' || *p == '\\') ? '_' : *p;
  return out;
}
}  // namespace

bool OsCreateSharedMemory(intptr_t* handle, void** view, const char* name, size_t bytes) {
  *handle = -1;
  *view = nullptr;
  const std::string shm = ShmName(name);
  int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return false;
  *handle = fd;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  // An existing segment is reused with its contents and not shrunk: if it has 4096 bytes, a
  // request for 1024 leaves it alone and one for 8192 extends it with zeros.
  if (static_cast<size_t>(st.st_size) < bytes && ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  *view = p;
  return true;
}

bool OsOpenSharedMemory(intptr_t* handle, void** view, const char* name) {
  *handle = -1;
  *view = nullptr;
  const std::string shm = ShmName(name);
  int fd = shm_open(shm.c_str(), O_RDWR, 0600);
  if (fd < 0) return false;
  *handle = fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return false;
  void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  *view = p;
  return true;
}

void OsCloseSharedMemory(intptr_t handle, void* view) {
  if (view && handle >= 0) {
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) == 0 && st.st_size > 0) munmap(view, static_cast<size_t>(st.st_size));
  }
  if (handle >= 0) close(static_cast<int>(handle));
}

void OsUnlinkSharedMemory(const char* name) { shm_unlink(ShmName(name).c_str()); }

bool OsMapFileReadOnly(const std::filesystem::path& path, void** view, OsMappedFile* record) {
  *view = nullptr;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  record->file = fd;
  struct stat st;
  // The record holds a 32-bit size, so 4294967296 bytes are refused; so is an empty file, as mmap
  // rejects a zero length.
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0xFFFFFFFFLL) return false;
  record->size = static_cast<uint32_t>(st.st_size);
  void* p = mmap(nullptr, record->size, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  *view = p;
  return true;
}

void OsUnmapFile(void* view, OsMappedFile* record) {
  if (view && record->size) munmap(view, record->size);
  if (record->file >= 0) close(static_cast<int>(record->file));
  // Keeps a second call from closing a descriptor number that has since been reused.
  record->file = -1;
  record->mapping = -1;
}

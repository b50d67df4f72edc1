#include "os/OsWritableMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

bool OsMapFileReadWrite(const std::filesystem::path& path, void** view, OsMappedFile* record) {
  *view = nullptr;
  record->size = 0;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  record->file = fd;
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0xFFFFFFFFLL) return false;
  void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  record->size = static_cast<uint32_t>(st.st_size);
  *view = p;
  return true;
}

std::filesystem::path OsCreateUniqueFile(const std::filesystem::path& folder, const std::string& prefix,
                                         const std::string& suffix) {
  const std::string pattern = (folder / (prefix + "XXXXXX" + suffix)).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return {};
  close(fd);
  return std::filesystem::path(name.data());
}

uint64_t OsAvailableDiskSpace(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto info = std::filesystem::space(folder, ec);
  return ec ? 0 : info.available;
}

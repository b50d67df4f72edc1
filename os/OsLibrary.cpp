/*
 * Wraps the dynamic linker: opens libraries, looks up their symbols, and traces a handle or an
 * address back to a file. Both ways of opening share one helper, which sorts failures into a few
 * reasons, and differ only in their binding flags. The program's path is kept here without a lock,
 * so set it before other threads ask.
 */
#include "os/OsLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstring>

namespace {
void* Load(const std::filesystem::path& nameOrPath, int flags, OsLibraryError* error) {
  // Cleared first and copied right after dlopen, so that neither an older error nor a later call's
  // is taken for this one.
  errno = 0;
  void* library = dlopen(nameOrPath.c_str(), flags);
  const int code = errno;
  if (error) {
    *error = kOsLibraryOk;
    if (!library) {
      const char* text = dlerror();
      const std::string message = text ? text : "";
      // dlopen does not promise to set errno, so the linker's message is also searched for the
      // system's wording of the error.
      auto says = [&](int e) { return code == e || message.find(std::strerror(e)) != std::string::npos; };
      if (says(ENOMEM) || says(EMFILE) || says(ENFILE))
        *error = kOsLibraryNoMemory;
      else if (says(ENOENT))
        *error = kOsLibraryNotFound;
      else
        *error = kOsLibraryOtherFailure;
    }
  }
  return library;
}

// The sanitizers' run-time refuses libraries that bind to themselves first
// (it ends the process); under it the process's order is kept.
bool SanitizerRuntime() {
  return dlsym(RTLD_DEFAULT, "__asan_init") || dlsym(RTLD_DEFAULT, "__tsan_init") ||
         dlsym(RTLD_DEFAULT, "__msan_init");
}
}  // namespace

void* OsLoadLibrary(const std::filesystem::path& nameOrPath, OsLibraryError* error) {
  return Load(nameOrPath, RTLD_NOW | RTLD_LOCAL, error);
}

void* OsLoadLibraryApart(const std::filesystem::path& nameOrPath, OsLibraryError* error) {
  return Load(nameOrPath, RTLD_NOW | RTLD_LOCAL | (SanitizerRuntime() ? 0 : RTLD_DEEPBIND), error);
}

bool OsOtherQtLoaded() {
  void* any = dlsym(RTLD_DEFAULT, "qVersion");
  // A Qt 5 answers by its version tag. The second test catches a qVersion without the Qt_6 tag;
  // with Qt 6 alone both addresses are equal and the result is false.
  return dlvsym(RTLD_DEFAULT, "qVersion", "Qt_5") || (any && any != dlvsym(RTLD_DEFAULT, "qVersion", "Qt_6"));
}

// In glibc a null handle is RTLD_DEFAULT, so without this test a failed load would search the
// whole process.
void* OsLibrarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void OsFreeLibrary(void* library) {
  if (library) dlclose(library);
}

std::filesystem::path OsLibraryFile(void* library) {
  struct link_map* map = nullptr;
  if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) return {};
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(map->l_name, ec);
  return ec ? std::filesystem::path(map->l_name) : file;
}

bool OsLibraryFileVersion(const std::filesystem::path& file, OsFileVersion* version) {
  *version = OsFileVersion{};
  const std::string name = file.filename().string();
  const size_t at = name.rfind(".so.");
  if (at == std::string::npos) return false;
  uint32_t parts[3] = {};
  size_t i = at + 4;
  // For libx.so.6.70000 the parts become 6, 65535 and 0. An empty part or a stray character in the
  // first three fails; text after a third dot is not read.
  for (int k = 0; k < 3 && i < name.size(); ++k) {
    uint64_t v = 0;
    const size_t begin = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && v < 0xFFFFFFFFull) v = v * 10 + (name[i++] - '0');
    if (i == begin) return false;
    parts[k] = static_cast<uint32_t>(v > 0xFFFF ? 0xFFFF : v);  // each part is one 16-bit word
    if (i < name.size()) {
      if (name[i] != '.') return false;
      ++i;
    }
  }
  *version = OsFileVersion{parts[0], parts[1], parts[2]};
  return true;
}

namespace {
std::filesystem::path& ProgramFile() {
  static std::filesystem::path file;
  return file;
}
}  // namespace

void OsSetProgramFile(const std::filesystem::path& file) { ProgramFile() = file; }

std::filesystem::path OsModuleFile(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
  // Unlike OsLibraryFile, a path that cannot be resolved gives an empty result, not the linker's
  // own name.
  return ec ? std::filesystem::path() : file;
}

std::filesystem::path OsExecutableFile() {
  if (!ProgramFile().empty()) return ProgramFile();
  std::error_code ec;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : file;
}

bool OsSystemVersionSupported() {
  struct utsname u;
  return uname(&u) == 0;
}

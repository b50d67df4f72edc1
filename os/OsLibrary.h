#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Shared libraries bound at run time by file name (dlopen).

enum OsLibraryError : int32_t {
  kOsLibraryOk = 0,
  kOsLibraryNotFound,
  kOsLibraryNoMemory,      // not enough memory, or too many open files
  kOsLibraryOtherFailure,  // found but not loadable (corrupt, wrong machine, missing dependencies)
};

// A name without a slash is looked for along the system's library search
// path; a path is loaded as it stands. Null on failure, with the reason.
void* OsLoadLibrary(const std::filesystem::path& nameOrPath, OsLibraryError* error);
// The same for a library that must see its own symbols, and those of the
// libraries it loads with it, before any of the process's: in a host whose
// libraries define functions of the same names (another major version of a
// library both use), the library's calls still reach its own.
void* OsLoadLibraryApart(const std::filesystem::path& nameOrPath, OsLibraryError* error);
// Whether the process holds a Qt of another major version than 6 (a Qt 5
// host): the one case that needs a library loaded apart. Anywhere else the
// process's order stands, as binding ahead of it has costs of its own (a
// host's copies of the C++ library's objects are not the ones seen).
bool OsOtherQtLoaded();
void* OsLibrarySymbol(void* library, const char* name);
void OsFreeLibrary(void* library);
// The file the library was loaded from, symbolic links resolved; empty when
// it cannot be told.
std::filesystem::path OsLibraryFile(void* library);

struct OsFileVersion {
  uint32_t major = 0, minor = 0, patch = 0;
};
// The version a library file carries in its name (name.so.MAJOR.MINOR.PATCH,
// missing parts 0); false, and all 0, when the name carries none.
bool OsLibraryFileVersion(const std::filesystem::path& file, OsFileVersion* version);

// The running program's file, symbolic links resolved; empty when it cannot
// be told. A plug-in names its own library instead (the process's file is
// the host's), so that what lies beside the program is found beside it.
std::filesystem::path OsExecutableFile();
void OsSetProgramFile(const std::filesystem::path& file);
// The file of the loaded library or program that holds address (dladdr),
// symbolic links resolved; empty when it cannot be told.
std::filesystem::path OsModuleFile(const void* address);

// Whether the system's version can be queried and is one the program runs on.
bool OsSystemVersionSupported();

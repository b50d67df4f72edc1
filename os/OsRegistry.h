#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The settings store: hives of keys holding named values, in the shape of the
// registry the program's settings code expects.
//
// A key is named by its path below the hive's root, components separated by
// backslashes ("Software\\Quenfor Professional\\Tarrow\\Settings"); empty
// components are ignored, and names of keys and values compare without regard
// to ASCII case while keeping the case they were created with. Sub-keys
// enumerate in name order, values in the order they were first written.
//
// Each hive is one SQLite database file:
//   per-user:     $TARROW_USER_CONFIG_DIR, else $XDG_CONFIG_HOME/Tarrow, else ~/.config/Tarrow
//   machine-wide: $TARROW_MACHINE_CONFIG_DIR, else /etc/xdg/Tarrow
// The variables are read at every Open, so a test may point a hive elsewhere
// with setenv before opening keys. Several processes (the standalone program
// and plug-in instances) may use a hive at once: every change is one
// transaction, and a busy database is waited for. A hive whose file does not
// exist simply has no keys; it is created by the first open with `create`.

enum class OsRegistryHive { kCurrentUser, kLocalMachine };

// Results carry the codes the settings code was written against.
enum OsRegistryResult : int32_t {
  kOsRegOk = 0,
  kOsRegNotFound = 2,
  kOsRegAccessDenied = 5,
  kOsRegInvalidParameter = 87,
  kOsRegMoreData = 234,
  kOsRegNoMoreItems = 259,
  kOsRegFailed = 1009,      // the store could not be read or written
  kOsRegKeyDeleted = 1018,  // the open key was deleted meanwhile
};

enum OsRegistryType : uint32_t {
  kOsRegNone = 0,
  kOsRegString = 1,  // UTF-16 text with its terminating zero
  kOsRegBinary = 3,
  kOsRegDword = 4,   // 4 bytes, this machine's order
};

enum OsRegistryAccess : uint32_t {
  kOsRegRead = 1,
  kOsRegWrite = 2,
  kOsRegReadWrite = 3,
};

class OsRegistryKey {
 public:
  OsRegistryKey();
  ~OsRegistryKey();
  OsRegistryKey(OsRegistryKey&&) noexcept;
  OsRegistryKey& operator=(OsRegistryKey&&) noexcept;
  OsRegistryKey(const OsRegistryKey&) = delete;
  OsRegistryKey& operator=(const OsRegistryKey&) = delete;

  // Opens path below the hive's root (an empty path is the root). With create,
  // a missing key is made together with its missing parents. Closes whatever
  // this object had open first; on failure nothing is open. A key of a store
  // this user may only read opens with read access alone (unless create or
  // write-only access was asked for, which fail with kOsRegAccessDenied).
  int32_t Open(OsRegistryHive hive, std::u16string_view path, bool create = false,
               uint32_t access = kOsRegReadWrite);
  bool IsOpen() const;
  void Close();
  // The path as opened (components joined with single backslashes).
  const std::u16string& GetPath() const { return path_; }

  // Reads whatever is stored under name. An empty name is the key's default value.
  int32_t GetValue(std::u16string_view name, uint32_t* type, std::vector<uint8_t>* data) const;
  int32_t SetValue(std::u16string_view name, uint32_t type, const void* data, size_t bytes);
  // Exactly 4 bytes, whatever their stored type; otherwise kOsRegMoreData or not found.
  int32_t GetDword(std::u16string_view name, uint32_t* value) const;
  int32_t SetDword(std::u16string_view name, uint32_t value);
  // The stored bytes as UTF-16 up to the first zero, whatever their stored type.
  int32_t GetString(std::u16string_view name, std::u16string* value) const;
  int32_t SetString(std::u16string_view name, std::u16string_view value);
  int32_t DeleteValue(std::u16string_view name);

  // kOsRegNoMoreItems past the last one. lastWriteTime: 100 ns units since 1601.
  int32_t EnumSubKey(uint32_t index, std::u16string* name, uint64_t* lastWriteTime = nullptr) const;
  int32_t EnumValue(uint32_t index, std::u16string* name, uint32_t* type) const;
  // Deletes the key at subPath below this one with all its sub-keys and values.
  int32_t DeleteKey(std::u16string_view subPath);

  struct Store;

 private:
  int32_t CheckWritable() const;
  // One row (name, number) of an enumeration query taking the key id and the index.
  int32_t EnumRow(const char* sql, uint32_t index, std::u16string* name, int64_t* number) const;

  std::shared_ptr<Store> store_;
  int64_t id_ = -1;
  uint32_t access_ = 0;
  std::u16string path_;
};

// What the user is to be told of settings stores that were refused (each
// a full sentence), oldest first; each is given once.
std::vector<std::string> OsRegistryTakeNotices();

// The folder of a hive as the environment names it now.
std::filesystem::path OsRegistryFolder(OsRegistryHive hive);

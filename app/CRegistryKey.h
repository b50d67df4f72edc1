#pragma once
// The program's one class for its settings: connect to a root, open one
// sub-key path, read and write values, close everything on destruction. It
// never throws; every call keeps its result code, and reads fall back to the
// caller's default.
#include <cstdint>
#include <string>
#include <vector>

#include "os/OsRegistry.h"

enum class CorvelRegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

class CRegistryKey {
 public:
  static constexpr size_t kStringBufferBytes = 1024;
  static constexpr size_t kNameBufferChars = 1024;
  static constexpr int32_t kNoMoreItems = kOsRegNoMoreItems;

  explicit CRegistryKey(CorvelRegistryRoot root);
  ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  bool Connect(CorvelRegistryRoot root);
  void ClearNames();
  void Open(const std::u16string& path);
  // Creates the key with every missing parent when it does not exist.
  void OpenForWrite(const std::u16string& path);
  // Never creates anything.
  void OpenReadWrite(const std::u16string& path);
  bool Create(const std::u16string* path, uint32_t access);
  bool IsOpen() const { return key_.IsOpen(); }

  bool QueryString(const std::u16string& name, std::u16string* text);
  std::u16string ReadString(const std::u16string& name, const std::u16string& fallback);
  uint32_t ReadDWORD(const std::u16string& name, uint32_t fallback);
  void WriteDWORD(const std::u16string& name, uint32_t value);
  // size: in, the buffer's bytes; out, the value's.
  bool ReadBinary(const std::u16string& name, void* buffer, size_t* size);
  void WriteBinary(const std::u16string& name, const void* data, size_t size);
  // A null name writes the key's default value.
  void WriteString(const std::u16string* name, const std::u16string& text);
  void WriteString(const std::u16string& name, const std::u16string& text) { WriteString(&name, text); }
  int32_t EnumValue(uint32_t index, std::u16string* name, uint32_t* type);
  int32_t EnumKey(uint32_t index, std::u16string* name, std::u16string* classText);
  bool DeleteKey(const std::u16string& path);

  int32_t LastResult() const { return result_; }
  const std::u16string& ComputerName() const { return computerName_; }
  const std::u16string& SubKeyPath() const { return subKeyPath_; }
  const std::u16string& RootName() const { return rootName_; }
  uint64_t LastWriteTime() const { return lastWriteTime_; }
  bool Connected() const { return connected_; }

 private:
  void Disconnect();
  // The root's hive and the path prefix the root stands for.
  bool OpenPath(const std::u16string& path, bool create, uint32_t access);
  std::u16string FullPath(const std::u16string& path) const;

  int32_t result_ = 0;
  std::u16string computerName_;
  std::u16string subKeyPath_;
  std::u16string rootName_;
  uint64_t lastWriteTime_ = 0;
  OsRegistryKey key_;
  bool connected_ = false;
  OsRegistryHive hive_ = OsRegistryHive::kCurrentUser;
  std::u16string prefix_;
};

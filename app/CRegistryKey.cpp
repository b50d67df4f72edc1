/*
 * Maps a root to a hive and a path prefix, then works on one open key at a time. Connect comes
 * first, since OpenPath refuses every path without it; the opening calls and Create go through
 * OpenPath, which closes the previous key before it opens the next. Reads, writes and enumerations
 * need that open key and give kOsRegInvalidParameter without one. Their outcome stays in result_
 * until the next call.
 */
#include "app/CRegistryKey.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace {
// The cast through unsigned char keeps bytes above 0x7F from being sign-extended where char is
// signed: 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Widen(const char* s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s++)));
  return out;
}
}  // namespace

CRegistryKey::CRegistryKey(CorvelRegistryRoot root) { Connect(root); }

CRegistryKey::~CRegistryKey() { Disconnect(); }

void CRegistryKey::ClearNames() {
  computerName_.clear();
  subKeyPath_.clear();
  rootName_.clear();
  // Connect sets a prefix for kClassesRoot alone, so an old one left here would shift the paths of
  // the next root.
  prefix_.clear();
  connected_ = false;
  result_ = 0;
  lastWriteTime_ = 0;
}

void CRegistryKey::Disconnect() {
  if (!connected_) return;
  key_.Close();
  ClearNames();
}

bool CRegistryKey::Connect(CorvelRegistryRoot root) {
  Disconnect();
  // The per-user classes live below the user's "Software\Classes"; there is
  // no store of other users on this system.
  switch (root) {
    case CorvelRegistryRoot::kClassesRoot:
      hive_ = OsRegistryHive::kCurrentUser;
      prefix_ = u"Software\\Classes\\";
      rootName_ = u"HKEY_CLASSES_ROOT";
      break;
    case CorvelRegistryRoot::kCurrentUser:
      hive_ = OsRegistryHive::kCurrentUser;
      rootName_ = u"HKEY_CURRENT_USER";
      break;
    case CorvelRegistryRoot::kLocalMachine:
      hive_ = OsRegistryHive::kLocalMachine;
      rootName_ = u"HKEY_LOCAL_MACHINE";
      break;
    // kUsers ends here and leaves the object unconnected, so later opens fail.
    default:
      result_ = kOsRegNotFound;
      rootName_.clear();
      return false;
  }
  // One byte is held back, so the name ends in a zero even if gethostname cuts it.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) computerName_ = Widen(host);
  connected_ = true;
  result_ = 0;
  return true;
}

std::u16string CRegistryKey::FullPath(const std::u16string& path) const { return prefix_ + path; }

bool CRegistryKey::OpenPath(const std::u16string& path, bool create, uint32_t access) {
  key_.Close();
  if (!connected_) {
    result_ = kOsRegInvalidParameter;
    return false;
  }
  result_ = key_.Open(hive_, FullPath(path), create, access);
  if (result_ != kOsRegOk) return false;
  // Set on success only: after a failed open the key is closed, but subKeyPath_ still holds the
  // last path that opened.
  subKeyPath_ = path;
  return true;
}

void CRegistryKey::Open(const std::u16string& path) { OpenPath(path, false, kOsRegRead); }

void CRegistryKey::OpenForWrite(const std::u16string& path) {
  if (!OpenPath(path, false, kOsRegWrite)) Create(&path, kOsRegWrite);
}

void CRegistryKey::OpenReadWrite(const std::u16string& path) { OpenPath(path, false, kOsRegReadWrite); }

bool CRegistryKey::Create(const std::u16string* path, uint32_t access) {
  key_.Close();
  if (!path) {
    result_ = kOsRegInvalidParameter;
    return false;
  }
  return OpenPath(*path, true, access);
}

bool CRegistryKey::QueryString(const std::u16string& name, std::u16string* text) {
  text->clear();
  uint32_t type = 0;
  std::vector<uint8_t> data;
  result_ = key_.IsOpen() ? key_.GetValue(name, &type, &data) : kOsRegInvalidParameter;
  if (result_ != kOsRegOk) return false;
  // The limit counts bytes, terminator included: 1024 bytes hold 512 UTF-16 units.
  if (data.size() > kStringBufferBytes) {
    result_ = kOsRegMoreData;
    return false;
  }
  // The buffer up to its first zero character.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c;
    std::memcpy(&c, &data[i], 2);
    if (c == 0) break;
    text->push_back(c);
  }
  return true;
}

std::u16string CRegistryKey::ReadString(const std::u16string& name, const std::u16string& fallback) {
  std::u16string text;
  // A value stored as empty text gives the fallback too, with result_ still kOsRegOk.
  if (!QueryString(name, &text) || text.empty()) return fallback;
  return text;
}

uint32_t CRegistryKey::ReadDWORD(const std::u16string& name, uint32_t fallback) {
  uint32_t value = 0;
  result_ = key_.IsOpen() ? key_.GetDword(name, &value) : kOsRegInvalidParameter;
  return result_ == kOsRegOk ? value : fallback;
}

void CRegistryKey::WriteDWORD(const std::u16string& name, uint32_t value) {
  result_ = key_.IsOpen() ? key_.SetDword(name, value) : kOsRegInvalidParameter;
}

bool CRegistryKey::ReadBinary(const std::u16string& name, void* buffer, size_t* size) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  result_ = key_.IsOpen() ? key_.GetValue(name, &type, &data) : kOsRegInvalidParameter;
  if (result_ != kOsRegOk) return false;
  // A buffer too small stays untouched and *size receives the bytes needed, so the caller can
  // allocate and ask again. Other failures leave *size as it was.
  if (data.size() > *size) {
    *size = data.size();
    result_ = kOsRegMoreData;
    return false;
  }
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  *size = data.size();
  return true;
}

void CRegistryKey::WriteBinary(const std::u16string& name, const void* data, size_t size) {
  result_ = key_.IsOpen() ? key_.SetValue(name, kOsRegBinary, data, size) : kOsRegInvalidParameter;
}

void CRegistryKey::WriteString(const std::u16string* name, const std::u16string& text) {
  if (!key_.IsOpen()) {
    result_ = kOsRegInvalidParameter;
    return;
  }
  // The terminator is stored too.
  std::u16string stored = text;
  // The size passed on is in bytes: "ab" is stored as 3 units, 6 bytes.
  stored.push_back(0);
  result_ = key_.SetValue(name ? std::u16string_view(*name) : std::u16string_view(), kOsRegString, stored.data(),
                          stored.size() * 2);
}

int32_t CRegistryKey::EnumValue(uint32_t index, std::u16string* name, uint32_t* type) {
  result_ = key_.IsOpen() ? key_.EnumValue(index, name, type) : kOsRegInvalidParameter;
  // The longest name that passes is 1023 characters; a longer one is still in *name, but the call
  // reports kOsRegMoreData.
  if (result_ == kOsRegOk && name->size() >= kNameBufferChars) result_ = kOsRegMoreData;
  return result_;
}

int32_t CRegistryKey::EnumKey(uint32_t index, std::u16string* name, std::u16string* classText) {
  if (classText) classText->clear();
  uint64_t time = 0;
  result_ = key_.IsOpen() ? key_.EnumSubKey(index, name, &time) : kOsRegInvalidParameter;
  if (result_ == kOsRegOk) {
    if (name->size() >= kNameBufferChars) result_ = kOsRegMoreData;
    lastWriteTime_ = time;
  }
  return result_;
}

// A path without a backslash names a child of the open key; one with a backslash is taken from the
// root. For "A\B\C" the parent "A\B" is opened, or created if that fails, and "C" is deleted from
// it. The object then stays on the parent, not on the key that was open before.
bool CRegistryKey::DeleteKey(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  if (path.empty() || slash == std::u16string::npos) {
    // A child of the open key, which may have been opened for reading only.
    if (key_.IsOpen()) {
      const std::u16string kept = subKeyPath_;
      if (!OpenPath(kept, false, kOsRegReadWrite)) return false;
      result_ = key_.DeleteKey(path);
    } else {
      result_ = kOsRegInvalidParameter;
    }
    return result_ == kOsRegOk;
  }
  const std::u16string parent = path.substr(0, slash);
  const std::u16string last = path.substr(slash + 1);
  const std::u16string kept = subKeyPath_;
  if (!OpenPath(parent, false, kOsRegReadWrite) && !Create(&parent, kOsRegReadWrite)) {
    subKeyPath_ = kept;
    return false;
  }
  result_ = key_.DeleteKey(last);
  return result_ == kOsRegOk;
}

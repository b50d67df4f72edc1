/*
 * Opens the settings key afresh for each call and closes over no state between calls, so a reader
 * sees what was written last, and any failure on the way becomes the caller's fallback or false.
 */
#include "host/hub/CorvelSettings.h"

#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"

namespace {
bool OpenSettings(OsRegistryKey& key) {
  return key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false, kOsRegRead) ==
         kOsRegOk;
}
}  // namespace

std::u16string CorvelReadSettingString(const std::u16string& name, const std::u16string& fallback) {
  OsRegistryKey key;
  std::u16string value;
  // A missing key and an unreadable value end alike in the fallback; the caller cannot tell them
  // apart.
  if (!OpenSettings(key) || key.GetString(name, &value) != kOsRegOk) return fallback;
  return value;
}

uint32_t CorvelReadSettingDword(const std::u16string& name, uint32_t fallback) {
  OsRegistryKey key;
  uint32_t value = 0;
  if (!OpenSettings(key) || key.GetDword(name, &value) != kOsRegOk) return fallback;
  return value;
}

bool CorvelHasSetting(const std::u16string& name) {
  OsRegistryKey key;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // The type and bytes are fetched but ignored, so a value of any type counts.
  return OpenSettings(key) && key.GetValue(name, &type, &data) == kOsRegOk;
}

bool CorvelWriteSettingDword(const std::u16string& name, uint32_t value) {
  OsRegistryKey key;
  return key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true, kOsRegReadWrite) ==
             kOsRegOk &&
         key.SetDword(name, value) == kOsRegOk;
}

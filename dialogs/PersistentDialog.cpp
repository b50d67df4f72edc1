#include "dialogs/PersistentDialog.h"

#include <cstring>

#include "app/CRegistryKey.h"
#include "app/CorvelAppSettings.h"
#include "platform/CorvelAppKeys.h"

std::u16string PersistentDialog::SectionPath(const std::u16string& section) {
  return GetAppRegistryPath() + kCorvelSettingsKey + u"\\" + section;
}

void PersistentDialog::Load() {
  SetDefaults();
  const std::u16string section = GetSectionName();
  if (section.empty()) return;
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SectionPath(section));
  if (!key.IsOpen()) return;
  for (uint32_t index = 0;; ++index) {
    std::u16string name;
    uint32_t type = kOsRegNone;
    // A name too long for the buffer ends the walk as the end of the values does.
    if (key.EnumValue(index, &name, &type) != kOsRegOk || name.size() >= kNameBufferChars) break;
    if (type == kOsRegDword) {
      const uint32_t value = key.ReadDWORD(name, 0);
      if (key.LastResult() == kOsRegOk)
        numbers_[name] = static_cast<int32_t>(value);
      else
        numbers_.try_emplace(name, 0);
    } else if (type == kOsRegString) {
      char16_t buffer[kTextBufferChars] = {};
      size_t bytes = sizeof buffer;
      if (key.ReadBinary(name, buffer, &bytes)) {
        // Up to the first zero; a text stored without one ends with the buffer.
        size_t length = 0;
        while (length < bytes / 2 && buffer[length] != 0) ++length;
        texts_[name] = std::u16string(buffer, length);
      } else {
        texts_.try_emplace(name);
      }
    }
  }
}

void PersistentDialog::Save() {
  const std::u16string section = GetSectionName();
  if (section.empty()) return;
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SectionPath(section));
  if (!key.IsOpen()) return;
  // A number and a text of one name leave the text stored.
  for (const auto& [name, value] : numbers_) key.WriteDWORD(name, static_cast<uint32_t>(value));
  for (const auto& [name, text] : texts_) key.WriteString(name, text);
}

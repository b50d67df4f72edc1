#include "app/CorvelAppSettings.h"

#include <system_error>
#include <vector>

#include "app/CRegistryKey.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "app/CorvelAppServices.h"
#include "resources/CorvelResources.h"

namespace {
std::u16string SettingsPath() { return GetAppRegistryPath() + kCorvelSettingsKey; }

void CopyKeyTree(const OsRegistryKey& from, OsRegistryKey& to, int depth) {
  // The store cannot hold cycles; the bound only guards against a damaged one.
  if (depth > 64) return;
  std::u16string name;
  uint32_t type = 0;
  for (uint32_t i = 0; from.EnumValue(i, &name, &type) == kOsRegOk; ++i) {
    std::vector<uint8_t> data;
    if (from.GetValue(name, &type, &data) == kOsRegOk) to.SetValue(name, type, data.data(), data.size());
  }
  for (uint32_t i = 0; from.EnumSubKey(i, &name) == kOsRegOk; ++i) {
    OsRegistryKey src, dst;
    if (src.Open(OsRegistryHive::kCurrentUser, from.GetPath() + u"\\" + name) != kOsRegOk) continue;
    if (dst.Open(OsRegistryHive::kCurrentUser, to.GetPath() + u"\\" + name, true) != kOsRegOk) continue;
    CopyKeyTree(src, dst, depth + 1);
  }
}
}  // namespace

std::u16string GetAppRegistryPath() { return CorvelAppRegistryPath(); }
std::u16string GetFamilyRegistryPath() { return CorvelFamilyRegistryPath(); }

std::filesystem::path GetUserCompanyFolder() { return CorvelDocumentsFolder() / kCorvelCompanyName; }

void CorvelAppSettings::Load() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  livetraceMidiInput = key.ReadString(u"Livetrace MIDI Input", u"");
  loadLastFile = key.ReadDWORD(u"Load Last File on Startup", 1) != 0;
  autoClearClipIndicators = key.ReadDWORD(u"Auto-clear Clip Indicators", 0) != 0;
  expandTreeItemsWhenSelected = key.ReadDWORD(u"Expand Tree Items When Selected", 0) != 0;
  selectPresetInMultiMode = key.ReadDWORD(u"Select Preset When Editing in Multi Mode", 1) != 0;
  objectNumberMode = static_cast<int32_t>(key.ReadDWORD(u"Show Object Numbers", 0));
  knobTracking = static_cast<int32_t>(key.ReadDWORD(u"Knob Tracking", 0));
  recordingDirectory = key.ReadString(u"Recording Directory", u"");
}

void SaveAppSettings(const CorvelAppSettings& s, const std::u16string& boundLivetraceInput) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SettingsPath());
  if (!key.IsOpen()) return;
  key.WriteString(u"Livetrace MIDI Input", boundLivetraceInput.empty() ? CorvelString(kIdsNone) : boundLivetraceInput);
  key.WriteDWORD(u"Load Last File on Startup", s.loadLastFile ? 1 : 0);
  key.WriteDWORD(u"Auto-clear Clip Indicators", s.autoClearClipIndicators ? 1 : 0);
  key.WriteDWORD(u"Expand Tree Items When Selected", s.expandTreeItemsWhenSelected ? 1 : 0);
  key.WriteDWORD(u"Select Preset When Editing in Multi Mode", s.selectPresetInMultiMode ? 1 : 0);
  key.WriteDWORD(u"Show Object Numbers", static_cast<uint32_t>(s.objectNumberMode));
  key.WriteDWORD(u"Knob Tracking", static_cast<uint32_t>(s.knobTracking));
}

void CopyTemplatesKey() {
  OsRegistryKey from;
  if (from.Open(OsRegistryHive::kCurrentUser, GetAppRegistryPath() + u"\\Templates\\") != kOsRegOk) return;
  OsRegistryKey to;
  if (to.Open(OsRegistryHive::kCurrentUser, GetFamilyRegistryPath() + u"\\Templates\\", true) != kOsRegOk) return;
  CopyKeyTree(from, to, 0);
}

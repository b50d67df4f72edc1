/*
 * Picks the recording folder from the user's settings, falls back to the temporary folder, and
 * creates the result when it is absent.
 */
#include "platform/CorvelRecordingDirectory.h"

#include <cstdlib>
#include <string>

#include "os/OsFile.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"

std::filesystem::path CorvelTemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both give /tmp. "/var/tmp//" is cut to "/var/tmp", while "/"
  // stays whole.
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::filesystem::path GetRecordingDirectory() {
  std::u16string text;
  OsRegistryKey settings;
  if (settings.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false, kOsRegRead) ==
      kOsRegOk) {
    settings.GetString(u"Recording Directory", &text);
  }
  std::string folder = text.empty() ? CorvelTemporaryFolder().string() : std::filesystem::path(text).string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::filesystem::path path(folder);
  std::error_code ec;
  // With the error code exists does not throw; a failed check returns false and leads to a
  // creation attempt.
  if (!std::filesystem::exists(path, ec)) OsCreateFolders(path);
  return path;
}

/*
 * Finds the effects folder, preferring non-empty registry text over the folder beside the program.
 */
#include "platform/CorvelEffectsFolder.h"

#include <string>

#include "os/OsLibrary.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"

std::filesystem::path CorvelDefaultEffectsFolder() {
  const std::filesystem::path program = OsExecutableFile();
  std::error_code ec;
  // The current directory stands in when the program's path is unknown.
  return (program.empty() ? std::filesystem::current_path(ec) : program.parent_path()) / "effects";
}

std::filesystem::path CorvelEffectsFolder() {
  OsRegistryKey key;
  std::u16string text;
  if (key.Open(OsRegistryHive::kLocalMachine, kCorvelEffectsKey, false, kOsRegRead) == kOsRegOk)
    key.GetString(kCorvelEffectsPathValue, &text);
  // A key that does not open also leaves the text empty.
  if (text.empty()) return CorvelDefaultEffectsFolder();
  return std::filesystem::path(text);
}

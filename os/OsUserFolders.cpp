#include "os/OsUserFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? std::filesystem::path(home) : std::filesystem::path();
}

// One value of the file: the quoted text after NAME=, with "$HOME" at its
// start standing for the home folder and backslash escapes taken literally.
bool ReadUserDir(const std::filesystem::path& file, const std::string& name, const std::filesystem::path& home,
                 std::filesystem::path* out) {
  std::ifstream in(file);
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    if (line.compare(i, name.size() + 1, name + "=") != 0) continue;
    i += name.size() + 1;
    if (i >= line.size() || line[i] != '"') continue;
    std::string value;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (i >= line.size()) continue;  // no closing quote
    std::filesystem::path p;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      p = home.string() + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      p = value;
    } else {
      continue;  // only absolute or home-relative values count
    }
    *out = p;  // the last valid line wins, as when the shell sources the file
    found = true;
  }
  return found;
}

}  // namespace

std::filesystem::path OsDocumentsFolder() {
  const std::filesystem::path home = HomeFolder();
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    config = xdg;
  else if (!home.empty())
    config = home / ".config";
  std::filesystem::path documents;
  if (!config.empty() && ReadUserDir(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR", home, &documents))
    return documents;
  return home;
}

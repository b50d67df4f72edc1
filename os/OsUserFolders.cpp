#include "os/OsUserFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/vfs.h>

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

bool OsIsLocalFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return false;
  // The magic numbers of <linux/magic.h> and of the file systems that do not
  // publish theirs there.
  static constexpr unsigned long kNotLocal[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x5346414F,  // AFS
      0x6B414653,  // kAFS
      0x01021997,  // 9p
      0x564C,      // NCP
      0x73757245,  // Coda
      0x00C36400,  // Ceph
      0x9660,      // ISO 9660
      0x15013346,  // UDF
      0x9FA0,      // proc
      0x62656572,  // sysfs
      0x64626720,  // debugfs
      0x1CD1,      // devpts
      0x27E0EB,    // cgroup
      0x63677270,  // cgroup2
  };
  const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
  for (unsigned long t : kNotLocal)
    if (type == t) return false;
  return true;
}

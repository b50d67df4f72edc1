#pragma once
// A template file as Python's own XML parser reads it (see data/dump_template.py).
#include <cstdio>
#include <filesystem>
#include <string>

inline std::string DumpTemplateFile(const std::filesystem::path& file) {
  const std::string command =
      "/usr/bin/python3 -B '" TARROW_TEST_DATA_DIR "/dump_template.py' '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out += "\n<exit status not 0>";
  }
  return out;
}

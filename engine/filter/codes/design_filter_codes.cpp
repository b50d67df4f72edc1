// Designs the filter types' coefficient-code rows of every rate and writes
// them as the C++ arrays the engine is built with:
//
//   design_filter_codes OUT.inc
//
// The file is written beside its target and takes its place only when
// complete, so that a build stopped half-way never leaves half a table.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/filter/CorvelFilterCodeDesign.h"
#include "engine/filter/CorvelFilterCodeTables.h"

namespace {

bool WriteArray(std::FILE* f, const char* name, const std::vector<uint16_t>& codes) {
  if (std::fprintf(f, "constexpr uint16_t %s[%zu] = {\n", name, codes.size()) < 0) return false;
  for (size_t i = 0; i < codes.size(); ++i) {
    const char* after = (i + 1) % 12 == 0 || i + 1 == codes.size() ? ",\n" : ", ";
    if (std::fprintf(f, "0x%04X%s", codes[i], after) < 0) return false;
  }
  return std::fprintf(f, "};\n") >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: design_filter_codes OUT.inc\n");
    return 2;
  }
  std::vector<uint16_t> shared(CCorvelFilterCodeTables::kSharedCodes), zentra(CCorvelFilterCodeTables::kZentraCodes);
  for (int rate = 0; rate < 4; ++rate) CorvelDesignFilterCodes(rate, shared.data(), zentra.data());

  const std::filesystem::path target = argv[1];
  std::filesystem::path temporary = target;
  temporary += ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  bool ok = f != nullptr;
  if (ok) {
    ok = std::fprintf(f, "// Made by design_filter_codes when the program is built: not to be edited.\n") >= 0 &&
         WriteArray(f, "kDesignedShared", shared) && WriteArray(f, "kDesignedZentra", zentra);
    ok = std::fclose(f) == 0 && ok;
  }
  std::error_code error;
  if (ok) std::filesystem::rename(temporary, target, error);
  if (!ok || error) {
    std::filesystem::remove(temporary, error);
    std::fprintf(stderr, "design_filter_codes: cannot write %s\n", target.c_str());
    return 1;
  }
  return 0;
}

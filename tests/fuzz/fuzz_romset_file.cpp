// A ROM sample-set file, read through a bank whose samples 0 to 15 link to
// the set's samples of the same numbers.
#include <cstdlib>

#include "FuzzSupport.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelGuidText.h"
#include "platform/CorvelPCFile.h"
#include "samples/CvSampleStreamManager.h"

namespace {

constexpr const char16_t* kSetName = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

std::filesystem::path SetFile() { return fuzz::Folder() / "Set.kbl"; }
std::filesystem::path BankFile() { return fuzz::Folder() / "Linked.tqb"; }

// Appends the high byte first, so 22 goes out as 00 00 00 16 in hex.
void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The set is registered in a settings store of this process's own.
  setenv("TARROW_MACHINE_CONFIG_DIR", (fuzz::Folder() / "machine").c_str(), 1);
  // Both folders are set before fuzz::Init runs and before the key below is opened.
  setenv("TARROW_USER_CONFIG_DIR", (fuzz::Folder() / "user").c_str(), 1);
  fuzz::Init();
  CorvelGuid set;
  // The bytes come from the same text that names the registry key, so the links in the bank and
  // the registered set agree.
  CorvelGuidFromString(kSetName, &set);
  OsRegistryKey key;
  if (key.Open(OsRegistryHive::kLocalMachine, std::u16string(kCorvelRomSetsKey) + kSetName, true) == kOsRegOk) {
    key.SetString(u"FilePath", SetFile().u16string());
    key.SetString(u"DllPath", u"/opt/vostrane/rom.so");
  }
  std::string chunks;
  for (uint32_t n = 0; n < 16; ++n) {
    chunks += "KQSL";
    // The size covers what follows it: two bytes of sample number, four bytes with the set's
    // sample number and the 16 bytes of the GUID.
    Put32(chunks, 22);
    chunks.push_back(0);
    chunks.push_back(static_cast<char>(n));
    Put32(chunks, n);
    chunks.append(reinterpret_cast<const char*>(set.bytes), 16);
  }
  std::string file = "FORM";
  // The form size leaves out "FORM" and itself but counts the four-byte type: 16 chunks of 30
  // bytes plus 4 make 484.
  Put32(file, static_cast<uint32_t>(4 + chunks.size()));
  file += "K8B0" + chunks;
  fuzz::WriteFile(BankFile(), reinterpret_cast<const uint8_t*>(file.data()), file.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in(data, size);
  // Only the set changes from input to input; the bank file stays as the initializer wrote it. The
  // set must be in place before the bank is opened below.
  fuzz::WriteFile(SetFile(), in.data, in.size);
  CCvSampleStreamManager manager(2048);
  auto* stream = new CCorvelFileStream(new CCorvelPCFile(BankFile()), true, kCorvelOpenReadAhead);
  // This reference is the one fuzz::Release gives back, after the bank's scope has ended.
  stream->AddRef();
  {
    CCorvelData bank(stream, fuzz::LoadMode(in.selector), &manager, nullptr, nullptr);
    if (CorvelSucceeded(stream->GetStatus())) fuzz::ExerciseBank(&bank);
  }
  fuzz::Release(stream);
  return 0;
}

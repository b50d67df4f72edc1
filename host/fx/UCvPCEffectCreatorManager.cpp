#include "host/fx/UCvPCEffectCreatorManager.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "os/OsLibrary.h"
#include "platform/CorvelEffectsFolder.h"

UCvPCEffectCreatorManager* gCvPCEffectCreatorManager = nullptr;

namespace {
// A library that throws in spite of its contract is treated as one that failed.
CFxData* CallDataFactory(DataFactoryProc factory) {
  try {
    return factory();
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

// --- catalogue ---------------------------------------------------------------------

CFxData* UCvPCEffectCreator::CreateByIndex(int32_t index) {
  const auto& e = manager_.Entries();
  if (index < 0 || index >= static_cast<int32_t>(e.size())) return nullptr;
  return CallDataFactory(e[index].dataFactory);
}

CFxData* UCvPCEffectCreator::CreateByGuid(const CorvelGuid& guid) {
  for (const CCvEffectPluginEntry& e : manager_.Entries())
    if (e.guid == guid)
      if (CFxData* data = CallDataFactory(e.dataFactory)) return data;
  return nullptr;
}

int32_t UCvPCEffectCreator::Count() { return static_cast<int32_t>(manager_.Entries().size()); }

void UCvPCEffectCreator::GetName(int32_t index, std::u16string& text) {
  const auto& e = manager_.Entries();
  if (index >= 0 && index < static_cast<int32_t>(e.size())) text = e[index].name;
}

CorvelGuid UCvPCEffectCreator::GetGuid(int32_t index) {
  const auto& e = manager_.Entries();
  return index >= 0 && index < static_cast<int32_t>(e.size()) ? e[index].guid : CorvelGuid{};
}

// --- real-time factory -------------------------------------------------------------

CFxRT* UCvPCRTEffectCreator::CreateRT(const CorvelGuid& guid, CFxData* data, CvFxRTMaster* host, int sampleRate,
                                      int blockFrames, bool* ok) {
  for (const CCvEffectPluginEntry& e : manager_.Entries()) {
    if (!(e.guid == guid)) continue;
    CFxRT* processor = nullptr;
    try {
      processor = e.rtFactory(data, host, sampleRate, blockFrames, ok);
    } catch (...) {
      processor = nullptr;
    }
    if (processor) return processor;
  }
  return nullptr;
}

bool UCvPCRTEffectCreator::StillWhenQuiet(const CorvelGuid& guid) const {
  // Fed zeros, these only empty their delay lines, filters and reverb memory
  // and let their gain followers recover. The others run an oscillator, a
  // sweep or a moving read position whether anything comes in or not
  // (the choruses, flangers, the mono reverb's modulated lines, the pitch
  // shifter, the ring modulator, Wavera and Gribble), and effects from
  // elsewhere are not known.
  static const uint8_t kStill[][16] = {
      {0xc6, 0x0c, 0xaa, 0xb7, 0x52, 0xbb, 0x52, 0x48, 0xb6, 0x34, 0xe5, 0xc8, 0xe7, 0x01, 0xe0, 0xee},  // Compressor
      {0x9d, 0x3a, 0x20, 0x03, 0x22, 0xf1, 0xe5, 0x42, 0xae, 0xba, 0xb0, 0x60, 0xe0, 0x8b, 0xc0, 0x0c},  // Delay
      {0x28, 0xd2, 0xb7, 0xe4, 0x40, 0xf8, 0xb6, 0x44, 0x8a, 0xdf, 0xf4, 0x0c, 0xfd, 0x67, 0x2b, 0x7b},  // Delay (BPM)
      {0x73, 0x95, 0xae, 0x8c, 0xbf, 0xf0, 0x48, 0x45, 0xaf, 0x17, 0x4a, 0xa1, 0x47, 0x53, 0x20, 0x07},  // Delay (mono)
      {0x81, 0x90, 0x5A, 0xAA, 0xF6, 0x06, 0x33, 0x49, 0xAA, 0xF1, 0xEF, 0x91, 0x5A, 0x6F, 0xBC, 0xCB},  // EQ - 4 Band
      {0xE6, 0x49, 0x32, 0xF6, 0xE8, 0x46, 0x60, 0x4D, 0xBF, 0xA2, 0x14, 0x2E, 0xD9, 0xDA, 0x7A, 0xF0},  // Early Reflections
      {0x3C, 0x19, 0xC2, 0x5C, 0xB5, 0x56, 0x85, 0x46, 0x84, 0xCB, 0x67, 0x2C, 0x78, 0xE0, 0xB6, 0x8B},  // Reverb
      {0xb7, 0x7a, 0x35, 0xfe, 0xf4, 0x26, 0x86, 0x48, 0xb9, 0xa6, 0x30, 0x08, 0x53, 0x90, 0x99, 0xc7},  // Growl
      {0xe3, 0x0a, 0xab, 0xc0, 0xb7, 0x46, 0xf6, 0x49, 0xa4, 0xf6, 0xbe, 0x73, 0xc8, 0x25, 0x43, 0x50},  // Limiter
      {0x91, 0x03, 0x76, 0x77, 0x61, 0xf6, 0x5d, 0x4f, 0xa5, 0x39, 0x33, 0xb9, 0x40, 0x7e, 0x42, 0x3f},  // Tube
      {0x15, 0x6a, 0x2d, 0x6c, 0x42, 0x81, 0x5e, 0x45, 0x8a, 0x22, 0xd4, 0x4a, 0x78, 0x88, 0xf6, 0x2e},  // Twin (mono)
  };
  for (const auto& g : kStill)
    if (std::memcmp(g, guid.bytes, sizeof g) == 0) return true;
  return false;
}

// --- manager -----------------------------------------------------------------------

UCvPCEffectCreatorManager::UCvPCEffectCreatorManager() : UCvPCEffectCreatorManager(CorvelEffectsFolder()) {}

UCvPCEffectCreatorManager::UCvPCEffectCreatorManager(const std::filesystem::path& folder) {
  gCvPCEffectCreatorManager = this;
  catalogue_ = std::make_unique<UCvPCEffectCreator>(*this);
  gCvEffectCreator = catalogue_.get();
  realTime_ = std::make_unique<UCvPCRTEffectCreator>(*this);
  gCvRTEffectCreator = realTime_.get();
  LoadEffectPlugins(folder);
}

UCvPCEffectCreatorManager::~UCvPCEffectCreatorManager() {
  Unload();
  if (gCvPCEffectCreatorManager == this) gCvPCEffectCreatorManager = nullptr;
}

void UCvPCEffectCreatorManager::LoadEffectPlugins(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    std::error_code fileError;
    if (p.extension() == ".so" && it->is_regular_file(fileError)) files.push_back(p);
  }
  // The directory's own order is arbitrary; the catalogue's indexes are not.
  std::sort(files.begin(), files.end(),
            [](const std::filesystem::path& a, const std::filesystem::path& b) { return a.filename() < b.filename(); });
  for (const std::filesystem::path& p : files) LoadEffectFile(p);
}

void UCvPCEffectCreatorManager::LoadEffectFile(const std::filesystem::path& path) {
  OsLibraryError error = kOsLibraryOk;
  void* module = OsLoadLibrary(path, &error);
  if (!module) return;
  auto data = reinterpret_cast<DataFactoryProc>(OsLibrarySymbol(module, kFxDataFactoryName));
  auto rt = reinterpret_cast<RTFactoryProc>(OsLibrarySymbol(module, kFxRTFactoryName));
  CFxData* descriptor = data && rt ? CallDataFactory(data) : nullptr;
  if (!descriptor) {
    OsFreeLibrary(module);
    return;
  }
  // The whole record, zeroed: a library that writes less leaves no stale bytes.
  FxInfo info;
  std::memset(&info, 0, sizeof info);
  descriptor->GetInfo(&info);
  CCvEffectPluginEntry e;
  e.module = module;
  std::memcpy(e.guid.bytes, info.id, sizeof e.guid.bytes);
  e.dataFactory = data;
  e.rtFactory = rt;
  e.path = path;
  size_t n = 0;
  while (n < kFxTextUnits - 1 && info.name[n]) ++n;
  e.name.assign(info.name, n);
  // Made by the library, so freed by it: through its own virtual destructor.
  delete descriptor;
  entries_.push_back(std::move(e));
}

void UCvPCEffectCreatorManager::Unload() {
  catalogue_.reset();
  realTime_.reset();
  for (CCvEffectPluginEntry& e : entries_) OsFreeLibrary(e.module);
  entries_.clear();
}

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

// Opening and re-saving own-format banks through the data manager.
//  - BM_OpenLargeBank: 500 presets whose zones play 2,000 samples, each in a
//    pool file of its own, opened with streaming off (0) and on (1).
//  - BM_ResaveUnchanged: saving a bank again without edits writes only the
//    bank file, so its cost must not follow the bytes of its samples; the
//    argument is the frames per sample (the same 20 samples each time).
// The banks are built once per process in a temporary folder.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"

namespace {

constexpr int32_t kPresets = 500;
constexpr int32_t kPoolSamples = 2000;
constexpr int32_t kPoolSampleFrames = 12000;  // small files; longer than the preload below
constexpr int32_t kPreload = 4410;
constexpr int32_t kResaveSamples = 20;

CCorvelSample* MakeSample(int32_t frames, int32_t seed) {
  auto* s = new CCorvelSample;
  s->width = 2;
  s->frameCount = frames;
  s->bytesPerChannel = 2 * frames;
  s->channelFlags = kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  for (int32_t f = 0; f < frames; ++f) s->SetShortFrame(0, f, static_cast<int16_t>((f * 37 + seed * 101) % 30000 - 15000));
  const std::u16string name = u"Sample " + std::u16string(1, static_cast<char16_t>(u'A' + seed % 26));
  s->SetName(name.data(), static_cast<uint32_t>(name.size()));
  return s;
}

// Presets with one voice each whose zones use `samples` samples in turn.
void FillBank(CCorvelData& bank, int32_t presets, int32_t samples, int32_t frames) {
  const int32_t zonesPerPreset = (samples + presets - 1) / presets;
  for (int32_t p = 0; p < presets; ++p) {
    auto* preset = new CCorvelPreset;
    const std::u16string name = u"Preset " + std::u16string(1, static_cast<char16_t>(u'A' + p % 26));
    preset->SetName(name.data(), static_cast<int32_t>(name.size()));
    auto* voice = new CCorvelVoice;
    for (int32_t z = 0; z < zonesPerPreset; ++z) {
      auto* zone = new CCorvelSampleZone;
      zone->sampleIndex = (p * zonesPerPreset + z) % samples;
      voice->GetZones()->AppendZone(zone);
    }
    preset->GetVoices()->Append(voice);
    bank.presets->ReplaceAt(preset, p);
  }
  for (int32_t i = 0; i < samples; ++i) bank.samples->ReplaceAt(MakeSample(frames, i), i);
}

struct PlatformFirst {
  PlatformFirst() { CCorvelPCPlatform::EnsureCreated(); }
};

struct Banks : PlatformFirst {
  Banks() {
    // Every pool file keeps a descriptor open while its bank is open.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    getrlimit(RLIMIT_NOFILE, &limit);
    openFiles = static_cast<int64_t>(limit.rlim_cur);
    const char* base = std::getenv("TARROW_TEST_TMP");
    folder = std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) /
             ("bank_open-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
  }
  ~Banks() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // The bank saved at name, built on first use.
  std::filesystem::path Bank(const std::string& name, int32_t presets, int32_t samples, int32_t frames) {
    auto it = built.find(name);
    if (it != built.end()) return it->second;
    std::filesystem::create_directories(folder / name);
    const std::filesystem::path path = folder / name / "Bank.tqb";
    CCorvelDataManager manager(false, 64, kPreload, nullptr);
    CCorvelData& bank = *manager.GetBank();
    FillBank(bank, presets, samples, frames);
    // The pool files are written straight, without the flush to disk a save
    // gives each of them; the save then finds them in place.
    CCorvelPCFile names(path);
    std::filesystem::create_directories(names.GetPoolFolder());
    for (int32_t i = 0; i < samples; ++i) {
      CCorvelSample* s = bank.samples->GetSample(i);
      CCorvelFileStream pool(new CCorvelPCFile(names.GetPoolFilePath(CorvelGuid{}, i, false)), true, kCorvelOpenWrite);
      if (!bank.WritePoolFile(&pool, s)) return {};
      s->poolNumber = i;
      s->storageFlags = 0;
    }
    if (manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr) != 0) return {};
    return built[name] = path;
  }

  std::filesystem::path folder;
  std::map<std::string, std::filesystem::path> built;
  int64_t openFiles = 0;
};

Banks& TheBanks() {
  static Banks banks;
  return banks;
}

void BM_OpenLargeBank(benchmark::State& state) {
  Banks& banks = TheBanks();
  if (banks.openFiles < kPoolSamples + 64) {
    state.SkipWithError("too few file descriptors for the pool files");
    return;
  }
  const std::filesystem::path path = banks.Bank("large", kPresets, kPoolSamples, kPoolSampleFrames);
  if (path.empty()) {
    state.SkipWithError("the bank could not be built");
    return;
  }
  const bool streaming = state.range(0) != 0;
  CCorvelDataManager manager(streaming, 64, kPreload, nullptr);
  int32_t status = 0;
  for (auto _ : state) {
    status = manager.OpenBank(new CCorvelPCFile(path), nullptr);
    state.PauseTiming();
    manager.NewBank();  // the old bank's teardown is not part of the open
    state.ResumeTiming();
  }
  if (status != 0) state.SkipWithError("the bank did not open");
  state.counters["presets"] = kPresets;
  state.counters["pool_files"] = kPoolSamples;
}

void BM_ResaveUnchanged(benchmark::State& state) {
  Banks& banks = TheBanks();
  const int32_t frames = static_cast<int32_t>(state.range(0));
  const std::filesystem::path path = banks.Bank("resave" + std::to_string(frames), 20, kResaveSamples, frames);
  if (path.empty()) {
    state.SkipWithError("the bank could not be built");
    return;
  }
  CCorvelDataManager manager(true, 64, kPreload, nullptr);
  if (manager.OpenBank(new CCorvelPCFile(path), nullptr) != 0) {
    state.SkipWithError("the bank did not open");
    return;
  }
  int32_t status = 0;
  for (auto _ : state) status |= manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
  if (status != 0) state.SkipWithError("a save failed");
  state.counters["sample_MB"] = static_cast<double>(kResaveSamples) * frames * 2 / 1e6;
}

}  // namespace

BENCHMARK(BM_OpenLargeBank)->Arg(0)->Arg(1)->ArgName("streaming")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResaveUnchanged)->Arg(10000)->Arg(1000000)->ArgName("frames")->Unit(benchmark::kMillisecond);

// Builds a bank from WAV files for the offline renderer: one preset at program
// 0 with one voice, one zone per file over the key range given beside it, each
// zone tuned to the root key and looped over the loop of the file's sampler
// chunk. The voice runs through a 2-pole low-pass, fully open.
//
//   make_bank [--loop-release] OUT.tqb WAV LOW HIGH [WAV LOW HIGH ...]
//
// --loop-release makes every looped sample keep looping through its release,
// as the sample's loop-in-release switch does, instead of playing on to its end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelFilter.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"

namespace {

constexpr uint8_t kLowPass2Pole = 1;

int Usage() {
  std::fprintf(stderr, "usage: make_bank [--loop-release] OUT.tqb WAV LOW HIGH [WAV LOW HIGH ...]\n");
  return 2;
}

bool ParseKey(const char* text, int* key) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || v < 0 || v > 127) return false;
  *key = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool loopRelease = argc > 1 && !std::strcmp(argv[1], "--loop-release");
  if (loopRelease) {
    --argc;
    ++argv;
  }
  if (argc < 5 || (argc - 2) % 3 != 0) return Usage();
  const int zones = (argc - 2) / 3;
  if (zones > CCorvelSampleZoneList::kMaxZones) return Usage();
  CCorvelPCPlatform::EnsureCreated();

  CCorvelDataManager manager(false, 0, 0, nullptr);
  CCorvelData& bank = *manager.GetBank();
  auto* preset = new CCorvelPreset;
  preset->SetName(u"Saw", 3);
  bank.presets->ReplaceAt(preset, 0);
  CCorvelVoice* voice = preset->GetVoices()->GetVoice(0);
  voice->GetFilter()->type = kLowPass2Pole;
  voice->GetFilter()->frequency = 1.0f;
  voice->GetFilter()->gain = 0.0f;

  for (int z = 0; z < zones; ++z) {
    const char* wav = argv[2 + 3 * z];
    int low = 0, high = 0;
    if (!ParseKey(argv[3 + 3 * z], &low) || !ParseKey(argv[4 + 3 * z], &high) || low > high) return Usage();
    const int32_t index = z + 1;
    const std::string base = std::filesystem::path(wav).stem().string();
    const std::u16string name(base.begin(), base.end());
    const int32_t status = manager.ImportAudioFileSample(new CCorvelPCFile(wav), name, index);
    CCorvelSample* sample = bank.samples->GetSample(index);
    if (!CorvelSucceeded(status) || !sample) {
      std::fprintf(stderr, "make_bank: cannot read %s (status %d)\n", wav, status);
      return 1;
    }
    if (loopRelease && sample->loopMode != 0) sample->loopInRelease = 1;
    CCorvelSampleZone* zone = z == 0 ? voice->GetZone(0) : new CCorvelSampleZone;
    if (z > 0 && !voice->GetZones()->AppendZone(zone)) {
      delete zone;
      return Usage();
    }
    zone->sampleIndex = static_cast<int16_t>(index);
    zone->originalKey = static_cast<uint8_t>(sample->GetRootKey());
    zone->GetKeyWindow()->low = static_cast<int8_t>(low);
    zone->GetKeyWindow()->high = static_cast<int8_t>(high);
  }

  const int32_t saved = manager.SaveBank(new CCorvelPCFile(argv[1]), kCorvelWriteOwnSave, nullptr);
  if (saved != kCorvelOk) {
    std::fprintf(stderr, "make_bank: cannot save %s (status %d)\n", argv[1], saved);
    return 1;
  }
  return 0;
}

#pragma once
// Banks for the bank-file tests: synthesised samples, a bank that uses them,
// and readers of the files a save leaves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/CorvelData.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "samples/CorvelSample.h"

namespace bank_fixture {

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline CCorvelSample* MakeSample(int32_t frames, bool stereo, int16_t width, const char16_t* name) {
  auto* s = new CCorvelSample;
  s->width = width;
  s->frameCount = frames;
  s->bytesPerChannel = width * frames;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  for (int c = 0; c < (stereo ? 2 : 1); ++c)
    for (int32_t f = 0; f < frames; ++f) {
      if (width == 2)
        s->SetShortFrame(c, f, static_cast<int16_t>((f * 31 + c * 777) % 20000 - 10000));
      else
        s->SetFloatFrame(c, f, static_cast<float>(std::sin(f * 0.003 + c)));
    }
  s->SetName(name, 32);
  s->SetLoop(100, frames / 2);
  s->loopMode = 1;
  return s;
}

// Presets with voices and zones on samples 1 and 3, two multisetups.
inline void FillBank(CCorvelData& bank) {
  for (int p : {0, 2}) {
    auto* preset = new CCorvelPreset;
    const std::u16string name = p == 0 ? u"Piano" : u"Strings";
    preset->SetName(name.data(), static_cast<int32_t>(name.size()));
    auto* voice = new CCorvelVoice;
    auto* zone = new CCorvelSampleZone;
    zone->sampleIndex = p == 0 ? 1 : 3;
    zone->startFrame = p == 0 ? -1 : 5000;
    zone->endFrame = p == 0 ? -1 : 60000;
    voice->GetZones()->AppendZone(zone);
    preset->GetVoices()->Append(voice);
    bank.presets->ReplaceAt(preset, p);
  }
  bank.samples->ReplaceAt(MakeSample(150000, false, 2, u"Low C"), 1);
  bank.samples->ReplaceAt(MakeSample(70000, true, 4, u"Pad stereo"), 3);
  for (int m : {0, 1}) {
    auto* ms = new CCorvelMultiSetup;
    ms->tempo = 90.0f + m;
    bank.multisetups->ReplaceAt(ms, m);
  }
}

inline std::vector<uint8_t> Body(const std::function<void(CCorvelStream*)>& write) {
  CCorvelMemoryStream s(new CCorvelPtrHandle(uint32_t{0}, uint32_t{4096}), true);
  write(&s);
  const uint8_t* d = s.GetData();
  return std::vector<uint8_t>(d, d + s.GetSize());
}


// The names directly in a folder.
inline std::vector<std::string> EntriesOf(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline uint32_t BigEndianAt(const std::vector<uint8_t>& b, size_t p) {
  return (uint32_t{b[p]} << 24) | (uint32_t{b[p + 1]} << 16) | (uint32_t{b[p + 2]} << 8) | b[p + 3];
}

// Sample number to pool number, from the K8SL chunks of a bank file.
inline std::map<int, uint32_t> PoolLinks(const std::vector<uint8_t>& b) {
  std::map<int, uint32_t> links;
  for (size_t p = 12; p + 8 <= b.size(); p += 8 + BigEndianAt(b, p + 4))
    if (std::string(b.begin() + p, b.begin() + p + 4) == "K8SL") links[(b[p + 8] << 8) | b[p + 9]] = BigEndianAt(b, p + 10);
  return links;
}

// A sample as it is written, without its identity number (each new sample
// object draws its own).
inline std::vector<uint8_t> SampleBody(CCorvelSample* s) {
  std::vector<uint8_t> body = Body([&](CCorvelStream* out) { s->Write(out, kCvTagOwnSample, 0); });
  const size_t idAt = 4 + 64;  // after the version and the name
  if (body.size() >= idAt + 4) std::fill(body.begin() + idAt, body.begin() + idAt + 4, 0);
  return body;
}


}  // namespace bank_fixture

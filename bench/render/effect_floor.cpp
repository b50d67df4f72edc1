// What an effect library writes on silence long after a note: the level its
// tail falls to and stays at, by block peak and block RMS in dBFS, second by
// second and over the last five seconds, with the last frame's samples (a
// steady offset shows as equal samples, a denormal guard's noise as differing
// ones). The engine lets a still effect rest only while its output's block
// peak stays below -120 dBFS, so this says whether, and after how long, one
// can.
//
//   effect_floor LIBRARY [--seconds S] [--block FRAMES] [--every] [INDEX=VALUE ...]
//
// LIBRARY is a file name in the program's effects folder (fx_reverb.so).
// Each INDEX=VALUE sets a parameter before the processor is made: a float,
// or a list entry for a list parameter. The note is a 441 Hz sine at half
// scale on both channels for a quarter of a second, its end faded over ten
// milliseconds; the render runs S seconds (30 unless given) at 44100 Hz in
// blocks of FRAMES (128 unless given). --every prints every second, else
// every fifth one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/FxPlugin.h"
#include "os/OsLibrary.h"
#include "platform/CorvelEffectsFolder.h"

namespace {

constexpr int kRate = 44100;

class StillHost : public CvFxRTMaster {
 public:
  float GetTempo() override { return 120; }
  int GetSourceCount() override { return 4; }
  float GetSourceValue(int) override { return 0; }
  void Freeze() override {}
};

std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += *s < 128 ? static_cast<char>(*s) : '?';
  return out;
}

double Db(double x) { return x > 0 ? 20 * std::log10(x) : -999; }

// Peak and RMS of a block of interleaved frames.
void Measure(const std::vector<float>& block, double* peak, double* rms) {
  double p = 0, sum = 0;
  for (float v : block) {
    p = std::max(p, static_cast<double>(std::fabs(v)));
    sum += static_cast<double>(v) * v;
  }
  *peak = p;
  *rms = std::sqrt(sum / static_cast<double>(block.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: effect_floor LIBRARY [--seconds S] [--block FRAMES] [--every] [INDEX=VALUE ...]\n");
    return 2;
  }
  double seconds = 30;
  int blockFrames = 128;
  bool every = false;
  std::vector<std::pair<int, float>> settings;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--block") == 0 && i + 1 < argc)
      blockFrames = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--every") == 0)
      every = true;
    else if (const char* eq = std::strchr(argv[i], '='))
      settings.emplace_back(std::atoi(argv[i]), static_cast<float>(std::atof(eq + 1)));
  }
  OsLibraryError error;
  void* library = OsLoadLibrary(CorvelEffectsFolder() / argv[1], &error);
  auto dataFactory = library ? reinterpret_cast<DataFactoryProc>(OsLibrarySymbol(library, kFxDataFactoryName)) : nullptr;
  auto rtFactory = library ? reinterpret_cast<RTFactoryProc>(OsLibrarySymbol(library, kFxRTFactoryName)) : nullptr;
  if (!dataFactory || !rtFactory) {
    std::fprintf(stderr, "no effect library %s in %s\n", argv[1], CorvelEffectsFolder().c_str());
    return 1;
  }
  CFxData* data = dataFactory();
  FxInfo info;
  data->GetInfo(&info);
  int count = 0;
  data->GetParamCount(&count);
  for (auto [index, value] : settings) {
    FxParamInfo p;
    data->GetParamInfo(index, &p);
    data->SetValue(index, p.valueType == kFxValueInt ? FxValue::Int(static_cast<int32_t>(value)) : FxValue::Float(value));
  }
  std::printf("%s\n", Narrow(info.name).c_str());
  for (int i = 0; i < count; ++i) {
    FxParamInfo p;
    FxValue v;
    data->GetParamInfo(i, &p);
    data->GetValue(i, &v);
    if (v.type == kFxValueInt)
      std::printf("  %d %s = %d\n", i, Narrow(p.name).c_str(), v.value.i);
    else
      std::printf("  %d %s = %g\n", i, Narrow(p.name).c_str(), v.value.f);
  }
  StillHost host;
  bool ok = false;
  CFxRT* rt = rtFactory(data, &host, kRate, blockFrames, &ok);
  if (!rt || !ok) {
    std::fprintf(stderr, "the processor did not start\n");
    return 1;
  }
  for (int i = 0; i < count; ++i) rt->ParamChanged(i);

  const long long noteFrames = kRate / 4, fadeFrames = kRate / 100;
  const long long total = static_cast<long long>(seconds * kRate), lastFive = total - 5LL * kRate;
  std::vector<float> block(static_cast<size_t>(blockFrames) * 2);
  double secondPeak = 0, secondRms = 0, floorPeak = 0, floorRms = 0;
  for (long long frame = 0; frame < total; frame += blockFrames) {
    for (int f = 0; f < blockFrames; ++f) {
      const long long t = frame + f;
      const double fade = std::clamp(static_cast<double>(noteFrames - t) / fadeFrames, 0.0, 1.0);
      block[2 * f] = block[2 * f + 1] = static_cast<float>(0.5 * fade * std::sin(2 * M_PI * 441 * t / kRate));
    }
    rt->Process(block.data());
    double peak, rms;
    Measure(block, &peak, &rms);
    secondPeak = std::max(secondPeak, peak);
    secondRms = std::max(secondRms, rms);
    if (frame >= lastFive) {
      floorPeak = std::max(floorPeak, peak);
      floorRms = std::max(floorRms, rms);
    }
    const long long second = (frame + blockFrames) / kRate;
    if (second != frame / kRate) {
      if (every || second % 5 == 0)
        std::printf("  to %4lld s: block peak %7.1f, block RMS %7.1f dBFS\n", second, Db(secondPeak), Db(secondRms));
      secondPeak = secondRms = 0;
    }
  }
  std::printf("last 5 s: block peak %.1f dBFS, block RMS %.1f dBFS; last frame %g %g\n", Db(floorPeak), Db(floorRms),
              block[block.size() - 2], block[block.size() - 1]);
  delete rt;
  delete data;
  return 0;
}

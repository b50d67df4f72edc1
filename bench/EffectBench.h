#pragma once
// Cost of an effect plug-in per frame, loaded as the host loads it: at a
// rate, in blocks of a size, with two parameters still or changed every
// block, on noise or on an impulse decaying into silence (which costs the
// same as noise while the denormal guards work). Reports ns per frame and
// the worst block beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "effects/FxPlugin.h"
#include "os/OsLibrary.h"
#include "platform/CorvelEffectsFolder.h"

namespace fxbench {

class StillMaster : public CvFxRTMaster {
 public:
  float GetTempo() override { return 120; }
  int GetSourceCount() override { return 4; }
  float GetSourceValue(int) override { return 0; }
  void Freeze() override {}
};

struct EffectCase {
  const char* library;
  int changing[2];  // the parameters moved every block, both floats
  float low[2], high[2];
};

struct Loaded {
  DataFactoryProc data = nullptr;
  RTFactoryProc rt = nullptr;
};

inline Loaded Load(const std::string& library) {
  static std::map<std::string, Loaded> loaded;
  auto it = loaded.find(library);
  if (it != loaded.end()) return it->second;
  Loaded lib;
  OsLibraryError error;
  void* handle = OsLoadLibrary(CorvelEffectsFolder() / (library + ".so"), &error);
  if (handle) {
    lib.data = reinterpret_cast<DataFactoryProc>(OsLibrarySymbol(handle, kFxDataFactoryName));
    lib.rt = reinterpret_cast<RTFactoryProc>(OsLibrarySymbol(handle, kFxRTFactoryName));
  }
  return loaded.emplace(library, lib).first->second;
}

// Arguments: effect (index into cases), rate, block frames, parameters
// changing, impulse input.
inline void RunEffect(benchmark::State& state, const EffectCase* cases) {
  const EffectCase& c = cases[state.range(0)];
  const int rate = static_cast<int>(state.range(1));
  const int block = static_cast<int>(state.range(2));
  const bool changing = state.range(3) != 0;
  const bool impulse = state.range(4) != 0;
  const Loaded lib = Load(c.library);
  if (!lib.data || !lib.rt) {
    state.SkipWithError("effect library not found");
    return;
  }
  StillMaster master;
  CFxData* data = lib.data();
  FxInfo info;
  data->GetInfo(&info);
  if (info.hasMixParam) data->SetValue(info.mixParamIndex, FxValue::Float(50));
  bool ok = false;
  CFxRT* rt = lib.rt(data, &master, rate, block, &ok);
  if (!rt || !ok) {
    state.SkipWithError("processor not ready");
    delete rt;
    delete data;
    return;
  }
  std::vector<float> input(static_cast<size_t>(block) * 2), work(input.size());
  uint32_t seed = 1;
  for (float& v : input) {
    seed = seed * 1664525u + 1013904223u;
    v = impulse ? 0.0f : 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  if (impulse) {  // the impulse, then an ever-longer silence
    std::fill(work.begin(), work.end(), 0.0f);
    work[0] = work[1] = 1.0f;
    rt->Process(work.data());
  }
  double worst = 0, total = 0;
  int64_t blocks = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (changing) {
      const bool up = (blocks & 1) != 0;
      for (int k = 0; k < 2; ++k) {
        data->SetValue(c.changing[k], FxValue::Float(up ? c.high[k] : c.low[k]));
        rt->ParamChanged(c.changing[k]);
      }
    }
    std::memcpy(work.data(), input.data(), work.size() * sizeof(float));
    rt->Process(work.data());
    benchmark::DoNotOptimize(work.data());
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, us);
    total += us;
    ++blocks;
  }
  state.SetItemsProcessed(state.iterations() * block);
  state.counters["ns_per_frame"] = blocks ? total * 1000 / (static_cast<double>(blocks) * block) : 0;
  state.counters["worst_block_us"] = worst;
  state.SetLabel(std::string(c.library) + (changing ? " changing" : " still") + (impulse ? " decaying impulse" : " noise"));
  delete rt;
  delete data;
}

}  // namespace fxbench

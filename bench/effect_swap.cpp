// Effect swap latency: how many engine blocks pass from the request of a
// master effect until the audio thread runs it, with the loader thread woken
// after each block (real time) and with the loader's work run between blocks
// (offline). Reports the mean and the worst count of blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "effects/FxPlugin.h"
#include "engine/core/CorvelEngine.h"
#include "engine/fx/CorvelEffectHost.h"
#include "model/CorvelEffect.h"
#include "platform/CorvelPCPlatform.h"

namespace {

class GainData : public CFxData {
 public:
  void GetInfo(FxInfo* info) override {
    FxCopyText(info->name, u"Gain");
    std::memset(info->id, 0x5A, 16);
  }
  void GetParamCount(int* n) override { *n = 1; }
};

class GainRT : public CFxRT {
 public:
  using CFxRT::CFxRT;
  void Process(float* f) override {
    for (int i = 0; i < 2 * blockFrames; ++i) f[i] *= 0.5f;
  }
};

class Creator : public UCvRTEffectCreator {
 public:
  Creator() { gCvRTEffectCreator = this; }
  CFxRT* CreateRT(const CorvelGuid&, CFxData* data, CvFxRTMaster* host, int rate, int frames, bool* ok) override {
    *ok = true;
    return new GainRT(host, data, rate, frames);
  }
};

void BM_MasterEffectSwap(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  Creator creator;
  CCorvelEngine engine(44100, 128, 0);
  engine.realTime = state.range(0) != 0;
  CCorvelExecution& x = *engine.Execution();
  int worst = 0;
  int64_t total = 0;
  for (auto _ : state) {
    const CCorvelRTEffect* before = x.MasterSlot(0).effect;
    x.RequestSlotEffect(128, new CCorvelEffect(new GainData));
    int blocks = 0;
    while (x.MasterSlot(0).effect == before && blocks < 100000) {
      engine.ProcessBlock();
      ++blocks;
      // A real device waits a block's time between callbacks.
      if (engine.realTime) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    worst = std::max(worst, blocks);
    total += blocks;
  }
  state.counters["blocks_mean"] = state.iterations() ? static_cast<double>(total) / state.iterations() : 0;
  state.counters["blocks_worst"] = worst;
}
BENCHMARK(BM_MasterEffectSwap)->Arg(0)->Arg(1)->ArgNames({"realtime"})->Unit(benchmark::kMicrosecond);

}  // namespace

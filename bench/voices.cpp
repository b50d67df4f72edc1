// The engine's render cost by voice count for a typical patch: a stereo 16-bit
// looped sample, 8-tap interpolation, the amplitude envelope. Reports the mean
// block, the worst block and the cost per voice against the block's duration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "EnginePatch.h"
#include "engine/voice/CorvelModelBank.h"
#include "engine/core/CorvelEngine.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelList.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"

namespace {

constexpr int kRate = EnginePatch::kRate;
constexpr int kBlock = EngineRig::kBlock;

void Voices(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const int voices = static_cast<int>(state.range(0));
  EnginePatch patch;
  EngineRig rig(patch, true);
  CCorvelEngine& engine = rig.engine;
  CCorvelExecution& x = rig.x;
  // Voices spread over channels and keys, slightly detuned by key.
  rig.Play(voices);
  double worst = 0, total = 0;
  int64_t blocks = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    engine.ProcessBlock();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, us);
    total += us;
    ++blocks;
    benchmark::DoNotOptimize(x.OutputBus(0)->data[0]);
  }
  const double blockUs = 1e6 * kBlock / kRate;
  const double mean = blocks ? total / blocks : 0;
  state.counters["voices_sounding"] = x.LastBlock().oscillators / 2;
  state.counters["mean_block_us"] = mean;
  state.counters["worst_block_us"] = worst;
  state.counters["us_per_voice"] = voices ? mean / voices : 0;
  state.counters["cpu_of_block_pct"] = 100 * mean / blockUs;
  state.counters["worst_of_block_pct"] = 100 * worst / blockUs;
}

}  // namespace

BENCHMARK(Voices)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

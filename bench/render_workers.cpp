// The block render with 0 to 3 render workers at 64, 128 and 256 voices of the
// typical patch, the workers held on whatever the load: mean and worst block,
// and the speed-up over the same voices rendered on the audio thread alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "EnginePatch.h"
#include "engine/core/CorvelEngine.h"
#include "engine/base/CorvelBuffer.h"
#include "platform/CorvelPCPlatform.h"

namespace {

constexpr int kRate = EnginePatch::kRate;
constexpr int kBlock = EngineRig::kBlock;

// Mean block of the run without workers, by voice count, for the speed-up.
std::map<int, double>& AloneMeans() {
  static std::map<int, double> means;
  return means;
}

void RenderWorkers(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const int voices = static_cast<int>(state.range(0));
  const int workers = static_cast<int>(state.range(1));
  EnginePatch patch;
  EngineRig rig(patch, true, workers);
  rig.x.ForceHeavyLoad(true);
  rig.Play(voices);
  double worst = 0, total = 0;
  int64_t blocks = 0;
  long byWorkers = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rig.engine.ProcessBlock();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, us);
    total += us;
    ++blocks;
    for (const CorvelWorkerRange& r : rig.x.WorkerShare().ranges) byWorkers += r.rendered;
    benchmark::DoNotOptimize(rig.x.OutputBus(0)->data[0]);
  }
  const double blockUs = 1e6 * kBlock / kRate;
  const double mean = blocks ? total / blocks : 0;
  if (workers == 0) AloneMeans()[voices] = mean;
  const auto alone = AloneMeans().find(voices);
  state.counters["voices_sounding"] = rig.x.LastBlock().oscillators / 2;
  state.counters["mean_block_us"] = mean;
  state.counters["worst_block_us"] = worst;
  state.counters["worst_of_block_pct"] = 100 * worst / blockUs;
  state.counters["speed_up"] = alone != AloneMeans().end() && mean > 0 ? alone->second / mean : 0;
  state.counters["worker_share_pct"] =
      blocks && voices ? 100.0 * static_cast<double>(byWorkers) / (static_cast<double>(blocks) * voices) : 0;
}

}  // namespace

// Workers 0 first for each voice count: the speed-up is against that run.
BENCHMARK(RenderWorkers)
    ->ArgsProduct({{64, 128, 256}, {0, 1, 2, 3}})
    ->ArgNames({"voices", "workers"})
    ->Unit(benchmark::kMicrosecond);

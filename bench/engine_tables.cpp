// Building the whole table set for one rate and block size.
#include <benchmark/benchmark.h>

#include "engine/base/CorvelRateTables.h"
#include "platform/CorvelPCPlatform.h"

namespace {

void BM_BuildRateTables(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  int block = 64;
  for (auto _ : state) {
    // A new block size each time, so the set is really built and then dropped.
    auto tables = CCorvelRateTables::Acquire(44100, block);
    benchmark::DoNotOptimize(tables.get());
    block = block == 4096 ? 64 : block + 1;
  }
}
BENCHMARK(BM_BuildRateTables)->Unit(benchmark::kMillisecond);

}  // namespace

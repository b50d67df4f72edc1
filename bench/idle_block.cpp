// One block of an engine with nothing to play, as the audio thread runs it
// between two device periods of an idle program: what an idle program's
// audio thread costs of its own, apart from the driver's wake-up.
#include <benchmark/benchmark.h>

#include "engine/core/CorvelEngine.h"
#include "platform/CorvelPCPlatform.h"

namespace {

void BM_IdleBlock(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  CCorvelEngine engine(48000, 128, 0);
  engine.realTime = state.range(0) != 0;
  // Every channel falls asleep in the first blocks.
  for (int i = 0; i < 16; ++i) engine.ProcessBlock();
  for (auto _ : state) engine.ProcessBlock();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdleBlock)->Arg(0)->Arg(1)->ArgName("realTime");

}  // namespace

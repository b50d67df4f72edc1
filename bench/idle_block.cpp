// One block of an engine with nothing to play, as the audio thread runs it
// between two device periods of an idle program: what an idle program's
// audio thread costs of its own, apart from the driver's wake-up.
#include <benchmark/benchmark.h>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "platform/CorvelPCPlatform.h"

namespace {

struct NullBank : CCorvelEngineBank {
  bool HasPreset(int) const override { return true; }
  int PresetController(int, int) const override { return -1; }
  float PresetTempo(int) const override { return 0; }
  int PresetKeyControlKey(int) const override { return -1; }
};

void BM_IdleBlock(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  CCorvelEngine engine(48000, 128, 0);
  NullBank bank;
  engine.Execution()->AttachBank(&bank);
  engine.realTime = state.range(0) != 0;
  // Every channel falls asleep in the first blocks.
  for (int i = 0; i < 16; ++i) engine.ProcessBlock();
  for (auto _ : state) engine.ProcessBlock();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdleBlock)->Arg(0)->Arg(1)->ArgName("realTime");

}  // namespace

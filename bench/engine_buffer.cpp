// Buffer operations, plain against vectorised, on one stereo block.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/base/CorvelBuffer.h"
#include "platform/CorvelPCPlatform.h"

namespace {

// Compares the plain and vectorised buffer classes on stereo blocks of 128 frames. Make creates
// the platform, then returns either class through the base pointer, so BM_Buffer issues the same
// calls on both. The template number selects the operation and the benchmark argument the class.
// BM_MixZone instead passes the raw data of two vectorised buffers to the zone mixer.
std::unique_ptr<CCorvelBuffer> Make(bool sse, int frames) {
  CCorvelPCPlatform::EnsureCreated();
  if (sse) return std::make_unique<CCorvelSSEBuffer>(frames, true);
  return std::make_unique<CCorvelBuffer>(frames, true);
}

template <int Op>
void BM_Buffer(benchmark::State& state) {
  const bool sse = state.range(0) != 0;
  auto dst = Make(sse, 128), src = Make(sse, 128);
  // Only the mixing and adding cases read src. dst is not reset between iterations, so each
  // operation works on the result of the one before.
  src->Fill(0.25f);
  for (auto _ : state) {
    switch (Op) {
      case 0: dst->MixRamped(*src, 0.1f, 0.001f); break;
      case 1: dst->ScaleRamped(0.9f, 0.8f, 0.0001f, -0.0001f); break;
      case 2: dst->MixScaled(*src, 0.5f); break;
      case 3: dst->Add(*src); break;
      case 4: dst->Clear(); break;
      case 5: {
        float l, r;
        dst->StereoPeaks(&l, &r);
        benchmark::DoNotOptimize(l + r);
        break;
      }
    }
    benchmark::DoNotOptimize(dst->data);
  }
  state.SetLabel(sse ? "vectorised" : "plain");
}
BENCHMARK_TEMPLATE(BM_Buffer, 0)->Name("MixRamped")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Buffer, 1)->Name("ScaleRamped")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Buffer, 2)->Name("MixScaled")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Buffer, 3)->Name("Add")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Buffer, 4)->Name("Clear")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Buffer, 5)->Name("StereoPeaks")->Arg(0)->Arg(1);

// A stereo zone's block into its voice's bus through held gains, or gains
// that step every frame (a note's attack and release).
void BM_MixZone(benchmark::State& state) {
  const bool ramp = state.range(0) != 0;
  auto bus = Make(true, 128), zone = Make(true, 128);
  zone->Fill(0.25f);
  // Over 128 frames a step of 1e-4 adds up to 0.0128, taking a gain of 0.7 to about 0.7128. The
  // alternating signs make some gains rise while others fall.
  const float d = ramp ? 1e-4f : 0.0f;
  const CorvelZoneGains g{0.7f, 0.6f, 0.1f, 0.05f, d, -d, d, -d};
  for (auto _ : state) {
    benchmark::DoNotOptimize(CorvelMixZoneFrames(zone->data, bus->data, 128, true, g, true));
    // Makes the samples written to the bus count as observed; the line above covers only the
    // returned value.
    benchmark::ClobberMemory();
  }
  state.SetLabel(ramp ? "stepping gains" : "held gains");
}
BENCHMARK(BM_MixZone)->Arg(0)->Arg(1);

}  // namespace

// One block of an engine with nothing to play, as the audio thread runs it
// between two device periods of an idle program: what an idle program's
// audio thread costs of its own, apart from the driver's wake-up. The device
// period runs the low-latency path whole: blocks, the copy into the device
// channels and the conversion into the driver's buffers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelEngine.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/hub/CorvelNexus.h"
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

// A silent device period of a stereo pair on the float type JACK plays, at
// the engine's block of 256 frames.
void BM_IdleDevicePeriod(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const int frames = static_cast<int>(state.range(0));
  const int block = ChooseBlockSize(frames, 48000);
  CreateEngineCreator(48000, block);
  CCorvelMatrixEngine engine(48000, block, 64, 0, 2);
  engine.realTime = true;
  std::vector<std::vector<float>> device(2, std::vector<float>(static_cast<size_t>(frames)));
  OsAsioBufferInfo list[2];
  OsAsioChannelInfo infos[2];
  for (int c = 0; c < 2; ++c) {
    list[c].channelNum = c;
    list[c].buffers[0] = list[c].buffers[1] = device[static_cast<size_t>(c)].data();
  }
  engine.SetDeviceBuffers(frames, 2, list, infos);
  for (int i = 0; i < 16; ++i) {
    engine.RenderForDevice(0);
    engine.ConvertBuffers(0);
  }
  double worst = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    engine.RenderForDevice(0);
    engine.ConvertBuffers(0);
    const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (took > worst) worst = took;
  }
  state.counters["worst_us"] = worst;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdleDevicePeriod)->Arg(128)->Arg(256)->Arg(1024)->ArgName("frames");

}  // namespace

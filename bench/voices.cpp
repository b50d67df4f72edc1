// The engine's render cost by voice count for a typical patch: a stereo 16-bit
// looped sample, 8-tap interpolation, the amplitude envelope. Reports the mean
// block, the worst block and the cost per voice against the block's duration;
// and the cost of short notes one after another, started inside blocks.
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

// Short notes one after another, as an arpeggio plays them: a note starts
// every `every` blocks at a frame inside the block, as a host's MIDI reaches
// the plug-in, and ends `length` blocks later, so that what a note costs to
// start, its first blocks, its release and its retirement weigh as they do in
// an arpeggio. Reports the mean block and the notes started.
void ShortNotes(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const int every = static_cast<int>(state.range(0)), length = static_cast<int>(state.range(1));
  EnginePatch patch;
  EngineRig rig(patch, true);
  CCorvelEngine& engine = rig.engine;
  // Keys up and down a minor-seventh arpeggio over four octaves; no two
  // notes sounding at once share a key while length / every stays below it.
  constexpr int kKeys = 30;
  constexpr int kShape[4] = {0, 3, 7, 10};
  uint8_t keys[kKeys];
  for (int i = 0; i < 16; ++i) keys[i] = static_cast<uint8_t>(36 + 12 * (i / 4) + kShape[i % 4]);
  for (int i = 16; i < kKeys; ++i) keys[i] = keys[kKeys - i];
  int64_t block = 0, notes = 0;
  double total = 0;
  auto send = [&](uint8_t status, uint8_t key, uint8_t velocity, int32_t frame) {
    const uint8_t msg[3] = {status, key, velocity};
    engine.Midi()->userRing.WriteMessage(0, msg, 3, &frame);
  };
  for (auto _ : state) {
    if (block % every == 0) {
      const int32_t frame = static_cast<int32_t>(1 + (37 * notes) % (kBlock - 1));
      send(0x90, keys[notes % kKeys], 100, frame);
      ++notes;
    }
    const int64_t ending = block - length;
    if (ending >= 0 && ending % every == 0) {
      const int64_t n = ending / every;
      send(0x80, keys[n % kKeys], 64, static_cast<int32_t>(1 + (29 * n) % (kBlock - 1)));
    }
    const auto t0 = std::chrono::steady_clock::now();
    engine.ProcessBlock();
    total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    ++block;
    benchmark::DoNotOptimize(rig.x.OutputBus(0)->data[0]);
  }
  state.counters["notes"] = static_cast<double>(notes);
  state.counters["voices_sounding"] = rig.x.LastBlock().oscillators / 2;
  state.counters["mean_block_us"] = block ? total / static_cast<double>(block) : 0;
  state.counters["us_per_note"] = notes ? total / static_cast<double>(notes) : 0;
}

}  // namespace

BENCHMARK(ShortNotes)->Args({43, 172})->Args({4, 4})->Args({1, 1})->ArgNames({"every", "length"});
BENCHMARK(Voices)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

// The engine's render cost of a fully modulated voice: a stereo 16-bit looped
// sample through a 4-pole low-pass, three envelopes, two LFOs and six cords
// (LFO 1 on pitch, LFO 2 and the filter envelope on the filter, the auxiliary
// envelope on pan, velocity on volume, the mod wheel on a cord amount), by
// the number of such voices held.
#include <benchmark/benchmark.h>

#include <cmath>

#include "EnginePatch.h"
#include "engine/voice/CorvelModelBank.h"
#include "engine/core/CorvelEngine.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelList.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"

namespace {

constexpr int kRate = EnginePatch::kRate;
constexpr int kBlock = EngineRig::kBlock;

// The shared patch with the filter, modulators and cords described above.
struct Patch : EnginePatch {
  Patch() {
    CCorvelVoice* v = voice;
    v->GetFilter()->type = 0;  // 4-pole low-pass
    v->GetFilter()->frequency = 0.6f;
    v->GetFilter()->gain = 0.3f;
    v->GetLFO(0)->frequency = 0.4f;
    v->GetLFO(1)->frequency = 0.2f;
    v->GetLFO(1)->shape = 1;
    for (int e = 1; e < 3; ++e) {
      CCorvelEnvelope* env = v->GetEnvelope(e);
      env->segments[0].rate = 0.2f;
      env->segments[2].rate = 0.3f;
      env->segments[3].level = 0.4f;
    }
    struct Cord {
      uint8_t source, destination;
      float amount;
    };
    const Cord cords[8] = {{12, 64, 0.24f},  {96, 48, 0.02f}, {104, 56, 0.2f}, {80, 56, 0.3f},
                           {88, 65, 0.25f}, {17, 170, 0.1f}, {0, 0, 0},       {0, 0, 0}};
    for (int i = 0; i < 8; ++i) {
      CCorvelRouting* c = v->GetCords()->GetCord(i);
      c->source = cords[i].source;
      c->destination = cords[i].destination;
      c->amount = cords[i].amount;
    }
    v->RebuildActiveModulators();
  }
};

void FullVoice(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const int voices = static_cast<int>(state.range(0));
  Patch patch;
  EngineRig rig(patch, false);
  CCorvelEngine& engine = rig.engine;
  CCorvelExecution& x = rig.x;
  rig.Play(voices);
  for (auto _ : state) {
    engine.ProcessBlock();
    benchmark::ClobberMemory();
  }
  int sounding = 0;
  for (int c = 0; c < 4; ++c) sounding += x.ChannelVoices(c).GetCount();
  state.counters["voices"] = sounding;
  // Render time as a share of the audio it renders (1 = the whole block).
  state.counters["load"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FullVoice)->Arg(1)->Arg(16)->Arg(64);

}  // namespace

// Per-block cost of a voice's modulators and cords.
#include <benchmark/benchmark.h>

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/mod/CorvelRTFuncGen.h"
#include "engine/mod/CorvelRTLFO.h"
#include "engine/mod/CorvelRTLag.h"
#include "engine/mod/CorvelRTRouting.h"
#include "model/CorvelModulator.h"
#include "model/CorvelRouting.h"
#include "platform/CorvelPCPlatform.h"

namespace {

// Drives one voice's modulators and cords without rendering any audio. Modulator outputs and the
// mod wheel are bound into a map as sources, and the pitch, filter, volume, pan and two modulator
// inputs as destinations; Cords then connects records through that map, and Block advances
// everything by one block. Members are initialised in declaration order, and later ones take the
// addresses of earlier ones, so that order matters and a Voice must stay where it was built. Cords
// has to run before Block, which otherwise has no cords to update.
struct Voice {
  CCorvelMidi midi;
  CCorvelExecution engine{44100, 128, &midi, 0};
  const CCorvelRateTables* t = &engine.Tables();
  CCorvelRTLFO lfo1{&engine, &midi, t}, lfo2{&engine, &midi, t};
  CCorvelRTFuncGen fg{&engine, &midi, t};
  CCorvelRTLag lag{&midi, t};
  CCorvelRTRandom random{&midi, t};
  CCorvelRTQuantizer quantizer{&midi, t};
  CCorvelLFO lfoRecord1{kModLfo1}, lfoRecord2{kModLfo2};
  CCorvelFuncGen fgRecord{kModFuncGen1};
  CCorvelLag lagRecord{kModLag1};
  CCorvelRandom randomRecord{kModRandom1};
  CCorvelModulator quantizerRecord{21};
  CCorvelRTModulator* modulators[6] = {&lfo1, &lfo2, &fg, &lag, &random, &quantizer};

  CCorvelRoutingMap map;
  CCorvelScaledDestination pitch;
  CCorvelDestination filter{CCorvelDestination::kSum, 0.5f}, volume{CCorvelDestination::kProduct, 1.0f},
      pan{CCorvelDestination::kSum, 0.5f};
  float modWheel = 0.3f;
  CCorvelRTVoiceRouting cords[36];
  CCorvelRTRouting* cordList[36];
  CCorvelRouting records[36];
  int cordCount = 0;

  Voice() {
    // The records are filled in before they are handed to Configure.
    lfoRecord1.shape = kLfoSine;
    lfoRecord2.shape = kLfoSine135;
    lfoRecord2.tempoSync = 1;
    fgRecord.length = 15;
    fgRecord.smooth = 1;
    lagRecord.rate = 0.5f;
    lfo1.Configure(&lfoRecord1, 0);
    lfo2.Configure(&lfoRecord2, 0);
    fg.Configure(&fgRecord, 0, 0);
    lag.Configure(&lagRecord);
    random.Configure(&randomRecord);
    quantizer.Configure(&quantizerRecord);
    pitch.scale = 32;
    map.BindSource(CorvelModulatorSource(kModLfo1), &lfo1.output);
    map.BindSource(CorvelModulatorSource(kModLfo2), &lfo2.output);
    map.BindSource(CorvelModulatorSource(kModFuncGen1), &fg.output);
    map.BindSource(CorvelModulatorSource(kModRandom1), &random.output);
    map.BindSource(kSrcModWheel, &modWheel);
    map.BindDestination(kDstPitch, &pitch);
    map.BindDestination(kDstFilterFrequency, &filter);
    map.BindDestination(kDstMainVolume, &volume);
    map.BindDestination(kDstPan, &pan);
    // These two destinations are inputs of modulators, so a cord can feed one modulator from
    // another.
    map.BindDestination(kDstLagInputFirst, &lag.input);
    map.BindDestination(kDstUtilityFirst + 4, &quantizer.input);
  }
  // Connects n cords, at most 36, the length of the arrays. The six routes repeat, so cord 7 takes
  // route 1, and 36 cords put six on each route.
  void Cords(int n) {
    static const int kRoutes[6][2] = {{96, 48}, {104, 56}, {208, 64}, {98, 65}, {17, 106}, {96, 166}};
    for (int c = 0; c < n; ++c) records[c] = CCorvelRouting(kRoutes[c % 6][0], kRoutes[c % 6][1], 0.1f);
    for (int c = 0; c < n; ++c) {
      cords[c].Connect(&records[c], &map, nullptr);
      cordList[c] = &cords[c];
    }
    cordCount = n;
    CorvelCords::UpdateAll(cordList, n);
    for (auto* m : modulators) m->Trigger();
  }
  // The modulators tick first so that the cords carry this block's outputs. What the cords then
  // put on the lag's or quantizer's input can be seen by its next Tick at the earliest.
  void Block() {
    for (auto* m : modulators) m->Tick();
    CorvelCords::UpdateAll(cordList, cordCount);
    // Reading the destinations into a value the compiler must keep stops it from dropping that
    // work.
    benchmark::DoNotOptimize(pitch.Read() + filter.Read() + volume.Read() + pan.Read());
    // The engine renders no blocks here, so its counter is advanced by hand.
    ++engine.blockCounter;
  }
};

void BM_VoiceModulationBlock(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  Voice v;
  v.Cords(static_cast<int>(state.range(0)));
  for (auto _ : state) v.Block();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VoiceModulationBlock)->Arg(6)->Arg(36);

void BM_UnchangedCords(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  Voice v;
  v.Cords(36);
  // No modulator ticks in this loop, so the sources hold still and only the pass over the cords is
  // timed.
  for (auto _ : state) CorvelCords::UpdateAll(v.cordList, v.cordCount);
  state.SetItemsProcessed(state.iterations() * 36);
}
BENCHMARK(BM_UnchangedCords);

void BM_ConnectVoiceCords(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  Voice v;
  for (auto _ : state) {
    // Puts the destinations back to their starting values, so that each round of connecting does
    // not build on the one before. The resets are timed too, as are the first update and the
    // triggers inside Cords.
    v.pitch.Reset(0);
    v.filter.Reset(0.5f);
    v.volume.Reset(1);
    v.pan.Reset(0.5f);
    v.lag.input.Reset(0);
    v.quantizer.input.Reset(0);
    v.Cords(36);
  }
}
BENCHMARK(BM_ConnectVoiceCords);

}  // namespace

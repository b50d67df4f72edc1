// An idle engine whose eight playing channels each run two insert effects
// and whose three aux buses each run a master effect into the main output,
// long after the last note: what a block costs while the effects are fed
// nothing, with their rest allowed and with every effect run in every block.
// Two set-ups: effects that all may rest, and one with reverbs and the two
// amplifier models as inserts and a reverb on an aux bus, as a user's bank
// often has them.
//
//     bench_idle_effects [benchmark flags]
//     bench_idle_effects --write-bank=FILE          writes the first set-up
//     bench_idle_effects --write-reverb-bank=FILE   writes the second
//                                                   (banks for bench/idle_cost.py --bank)
//
// The effects are the program's, from the effects folder beside this program.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "EnginePatch.h"
#include "engine/core/CorvelEngine.h"
#include "host/fx/UCvPCEffectCreatorManager.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelEffect.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"

namespace {

constexpr int kChannels = 8;

// Each channel's inserts A and B, then the three master effects.
struct Setup {
  const char16_t* inserts[kChannels][2];
  const char16_t* masters[3];
};

const Setup kSetups[] = {
    // Effects whose state only decays and whose output falls below
    // -120 dBFS soon after a note, so that all of them may rest.
    {{{u"EQ - 4 Band", u"Compressor"},
      {u"Delay", u"Limiter"},
      {u"Delay (BPM)", u"EQ - 4 Band"},
      {u"Delay (mono)", u"Growl"},
      {u"Delay (mono)", u"Delay"},
      {u"Compressor", u"Delay (mono)"},
      {u"EQ - 4 Band", u"Growl"},
      {u"Limiter", u"Delay (BPM)"}},
     {u"Delay", u"EQ - 4 Band", u"Compressor"}},
    // The reverbs, whose tails last seconds, and the two amplifier models,
    // whose clippers keep a steady offset after a note (what their running
    // sum keeps of its rounding), near -120 dBFS here, and send it on to
    // the effects after them.
    {{{u"Tube", u"Reverb"},
      {u"Twin (mono)", u"EQ - 4 Band"},
      {u"Reverb", u"Compressor"},
      {u"Early Reflections Reverb", u"Limiter"},
      {u"Tube", u"Delay"},
      {u"EQ - 4 Band", u"Reverb"},
      {u"Twin (mono)", u"Early Reflections Reverb"},
      {u"Delay (mono)", u"Tube"}},
     {u"Delay", u"Reverb", u"Early Reflections Reverb"}},
};

// Long enough after the notes for the reverbs' tails to fall below the
// rest's level (about ten seconds at their settings here) and the rest to come.
constexpr double kQuietSeconds = CCorvelExecution::kEffectRestSeconds + 16;

std::filesystem::path EffectsFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "effects";
}

int IndexOf(const char16_t* name) {
  for (int i = 0; gCvEffectCreator && i < gCvEffectCreator->Count(); ++i) {
    std::u16string n;
    gCvEffectCreator->GetName(i, n);
    if (n == name) return i;
  }
  return -1;
}

CCorvelEffect* Make(const char16_t* name) {
  CFxData* data = gCvEffectCreator ? gCvEffectCreator->CreateByIndex(IndexOf(name)) : nullptr;
  return data ? new CCorvelEffect(data) : nullptr;
}

// Channel c plays program c, each program the patch's voice with its two
// inserts; the aux buses return into the first output pair.
void BM_IdleEffects(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  UCvPCEffectCreatorManager registry(EffectsFolder());
  EnginePatch patch;
  for (int c = 1; c < kChannels; ++c) {
    auto* p = new CCorvelPreset();
    p->GetVoices()->GetVoice(0)->GetZone(0)->sampleIndex = 1;
    patch.presets.ReplaceAt(p, c);
  }
  for (int c = 0; c < kChannels; ++c)
    static_cast<CCorvelPreset*>(patch.presets.GetAt(c))->GetVoices()->GetVoice(0)->outputs[1].level = 0.5f;
  const Setup& setup = kSetups[state.range(1)];
  EngineRig rig(patch, false);
  CCorvelExecution& x = rig.x;
  x.SetEffectRestSeconds(state.range(0) ? CCorvelExecution::kEffectRestSeconds : 0);
  for (int c = 0; c < kChannels; ++c) {
    x.SetValueInt(321, c, c);  // the channel's program
    x.SetValueInt(CorvelParamId::kPartOutputBus, c, 0);
    x.SetValueInt(322, c, -1);  // sends on
    auto* preset = static_cast<CCorvelPreset*>(patch.presets.GetAt(c));
    for (int s = 0; s < 2; ++s) preset->SetEffect(s, Make(setup.inserts[c][s]));
  }
  for (int n = 0; n < 3; ++n) x.SetValueInt(629, n, 0);
  bool changed = false;
  x.Reset(&changed);
  for (int c = 0; c < kChannels; ++c)
    for (int s = 0; s < 2; ++s) x.SetPresetEffect(c, s);
  for (int n = 0; n < 3; ++n) rig.engine.SetValue(9092, n, CorvelValue::Int(IndexOf(setup.masters[n])));
  for (int i = 0; i < 4000 && (rig.engine.InsertEffectsChanging() || rig.engine.MasterEffectsChanging()); ++i)
    rig.engine.ProcessBlock();
  // A note on every channel, then silence long past the rest.
  auto send = [&](uint8_t status, int c) {
    const uint8_t msg[3] = {static_cast<uint8_t>(status | c), 60, 100};
    rig.engine.Midi()->userRing.WriteMessage(0, msg, 3);
  };
  for (int c = 0; c < kChannels; ++c) send(0x90, c);
  for (int i = 0; i < 100; ++i) rig.engine.ProcessBlock();
  for (int c = 0; c < kChannels; ++c) send(0x80, c);
  const int quiet = static_cast<int>(kQuietSeconds * EnginePatch::kRate / EngineRig::kBlock);
  for (int i = 0; i < quiet; ++i) rig.engine.ProcessBlock();
  for (auto _ : state) rig.engine.ProcessBlock();
  state.SetItemsProcessed(state.iterations());
  int asleep = 0, resting = 0;
  for (int c = 0; c < kChannels; ++c) {
    asleep += x.ChannelAsleep(c);
    for (const CCorvelRTEffectSlot& s : x.Channel(c).inserts) resting += s.Resting();
  }
  for (int n = 0; n < 3; ++n) resting += x.MasterSlot(n).Resting();
  state.counters["channels_asleep"] = asleep;
  state.counters["effects_resting"] = resting;
  x.DetachBank();
}
BENCHMARK(BM_IdleEffects)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"rest", "reverbs"})
    ->Unit(benchmark::kMicrosecond);

// A set-up as a bank: programs 0..7 on channels 0..7 with their inserts
// enabled, the master effects enabled on aux buses routed to the first
// output pair.
int WriteBank(const std::filesystem::path& path, const Setup& setup) {
  CCorvelPCPlatform::EnsureCreated();
  UCvPCEffectCreatorManager registry(EffectsFolder());
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  CCorvelData& bank = *manager.GetBank();
  EnginePatch patch;  // its sample
  bank.samples->ReplaceAt(patch.samples.GetAt(1) ? patch.samples.RemoveAt(1) : nullptr, 1);
  CCorvelMultiSetup& m = *bank.currentMultiSetup;
  for (int c = 0; c < kChannels; ++c) {
    auto* p = new CCorvelPreset();
    p->GetVoices()->GetVoice(0)->GetZone(0)->sampleIndex = 1;
    p->GetVoices()->GetVoice(0)->GetZone(0)->originalKey = 60;
    for (int s = 0; s < 2; ++s) {
      CCorvelEffect* e = Make(setup.inserts[c][s]);
      if (!e) return 2;
      p->SetEffect(s, e);
      m.insertEnables[c][s] = 1;
    }
    bank.presets->ReplaceAt(p, c);
    m.parts[c].presetNumber = static_cast<int16_t>(c);
  }
  for (int n = 0; n < 3; ++n) {
    CCorvelEffect* e = Make(setup.masters[n]);
    if (!e) return 2;
    m.SetMasterEffect(n, e);
    m.masterEnables[n] = 1;
    m.masterOutputs[n] = 0;
  }
  return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const flags[] = {"--write-bank=", "--write-reverb-bank="};
  for (int i = 1; i < argc; ++i)
    for (int k = 0; k < 2; ++k)
      if (std::strncmp(argv[i], flags[k], std::strlen(flags[k])) == 0)
        return WriteBank(argv[i] + std::strlen(flags[k]), kSetups[k]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

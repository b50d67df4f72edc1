#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/mod/CorvelRoutingTables.h"

namespace {

using namespace CorvelRoutingTables;

struct SourceCase {
  int id;
  int slot;
  float offset;
  const char* name;
};

TEST(RoutingTables, VoiceSourcesReadTheirValuesWithTheirOffsets) {
  const SourceCase cases[] = {
      {8, kSrcKey, 0.0f, "Key +"},
      {9, kSrcKey, 60.0f / 127, "Key ~"},
      {11, kSrcVelocity, 90.0f / 127, "Velocity ~"},
      {12, kSrcVelocity, 1.0f, "Velocity <"},
      {16, kSrcPitchWheel, 0.0f, "Pitch Wheel"},
      {19, kSrcPedal, 0.0f, "Pedal"},
      {21, kSrcControllerFirst + 1, 0.0f, "MIDI B"},
      {32, kSrcControllerFirst + 2, 0.0f, "MIDI C"},
      {47, kSrcControllerFirst + 15, 0.0f, "MIDI P"},
      {38, kSrcFootswitchFirst + 2, 0.0f, "T'switch"},
      {74, kSrcModulatorFirst + 0, 1.0f, "Amp Env <"},
      {81, kSrcModulatorFirst + 1, 0.5f, "Filter Env ~"},
      {96, kSrcModulatorFirst + 3, 0.0f, "LFO 1 ~"},
      {97, kSrcModulatorFirst + 3, -0.5f, "LFO 1 +"},
      {105, kSrcModulatorFirst + 4, -0.5f, "LFO 2 +"},
      {106, kSrcLagInputFirst, 0.0f, "Lag 1 In"},
      {109, kSrcModulatorFirst + 6, 0.0f, "Lag 2"},
      {129, kSrcChannelRamp, 0.0f, "Chan. Ramp"},
      {144, kSrcModulatorFirst + 9, -0.5f, "Clk 2X Whole Note"},
      {151, kSrcModulatorFirst + 7, -0.5f, "Clk 8X Whole Note"},
      {149, kSrcModulatorFirst + 14, -0.5f, "Clk 16th Note"},
      {160, kSrcDCOffset, 0.0f, "DC Offset"},
      {165, kSrcModulatorFirst + 20, 0.0f, "Flip-flop"},
      {215, kSrcModulatorFirst + 24, 1.0f, "Func Gen 2 <"},
      {222, kSrcFuncGenGateFirst + 2, 0.0f, "Func Gen 3 Gate"},
  };
  for (const auto& c : cases) {
    const auto& e = VoiceSource(c.id);
    EXPECT_EQ(e.slot, c.slot) << c.id;
    EXPECT_FLOAT_EQ(e.offset, c.offset) << c.id;
    ASSERT_NE(e.name, nullptr) << c.id;
    EXPECT_STREQ(e.name, c.name);
  }
}

TEST(RoutingTables, IdsWithoutAnEntryResolveToNothing) {
  for (int id : {0, 1, 5, 29, 50, 110, 127, 132, 152, 168, 207, 223, 255, -1, 1000})
    EXPECT_EQ(VoiceSource(id).slot, kSrcNone) << id;
  for (int id : {0, 1, 9, 60, 67, 77, 85, 95, 111, 116, 126, 160, 204, 255})
    EXPECT_EQ(VoiceDestination(id, 96).slot, kDstNone) << id;
  // 10 and 12 have entries that connect nowhere.
  EXPECT_EQ(VoiceDestination(10, 96).slot, kDstNothing);
  EXPECT_EQ(VoiceDestination(12, 96).slot, kDstNothing);
}

TEST(RoutingTables, EveryVoiceIdHasItsOwnSlot) {
  // The entries that share a slot are the offset variants of one source.
  std::set<std::pair<int, float>> sources;
  int entries = 0;
  for (int id = 0; id < kSourceCount; ++id) {
    const auto& e = VoiceSource(id);
    if (e.slot == kSrcNone) continue;
    ++entries;
    EXPECT_LT(e.slot, kSourceSlots);
    EXPECT_TRUE(sources.insert({e.slot, e.offset}).second) << id;
  }
  std::set<int> destinations;
  for (int id = 0; id < kDestinationCount; ++id) {
    const auto e = VoiceDestination(id, 96);
    if (e.slot == kDstNone || e.slot == kDstNothing) continue;
    EXPECT_LT(e.slot, kVoiceDestinationSlots);
    EXPECT_TRUE(destinations.insert(e.slot).second) << id;
  }
  EXPECT_EQ(destinations.size(), 105u);  // every listed destination id but 10 and 12
  (void)entries;
}

TEST(RoutingTables, VoiceDestinations) {
  const std::tuple<int, int, const char*> cases[] = {
      {8, kDstKeySustain, "Key Sustain"},
      {48, kDstPitch, "Pitch"},
      {56, kDstFilterFrequency, "Filter Frequency"},
      {71, kDstSendFirst + 3, "Send Aux 3"},
      {75, kDstEnvelopeFirst + 3, "Amp Env Release"},
      {76, kDstEnvelopeFirst + 4, "Amp Env Sustain"},
      {86, kDstEnvelopeFirst + kEnvelopeInputs + 5, "Filter Env Trigger"},
      {94, kDstEnvelopeFirst + 2 * kEnvelopeInputs + 5, "Aux Env Trigger"},
      {105, kDstLfoTriggerFirst + 1, "LFO 2 Trigger"},
      {110, kDstLagRateFirst + 1, "Lag 2 Rate"},
      {120, kDstFuncGenFirst + kFuncGenInputs + 3, "Func Gen 2 Direction"},
      {122, kDstFuncGenFirst + 2 * kFuncGenInputs, "Func Gen 3 Rate"},
      {144, kDstWetDry, "Wet/Dry Mix"},
      {167, kDstUtilityFirst + 5, "Gain 4X"},
      {170, kDstCordAmountFirst + 2, "Cord 03 Amt"},
      {203, kDstCordAmountFirst + 35, "Cord 36 Amt"},
  };
  for (const auto& [id, slot, name] : cases) {
    const auto e = VoiceDestination(id, 96);
    EXPECT_EQ(e.slot, slot) << id;
    EXPECT_STREQ(e.name, name);
  }
}

TEST(RoutingTables, AmpVolumeChoosesItsDestinationByTheSource) {
  const std::pair<int, int> cases[] = {
      {17, kDstControllerVolume}, {16, kDstControllerVolume}, {47, kDstControllerVolume},
      {106, kDstLagVolume},       {129, kDstLagVolume},       {131, kDstLagVolume},
      {96, kDstMainVolume},       {72, kDstMainVolume},       {160, kDstMainVolume},
      {15, kDstMainVolume},       {48, kDstMainVolume},       {132, kDstMainVolume},
  };
  for (auto [source, slot] : cases) EXPECT_EQ(VoiceDestination(64, source).slot, slot) << source;
}

TEST(RoutingTables, PresetTablesKnowOnlyTheChannel) {
  EXPECT_EQ(PresetSource(17).slot, kSrcModWheel);
  EXPECT_EQ(PresetSource(26).slot, kSrcVolume);
  EXPECT_EQ(PresetSource(130).slot, kSrcChannelLag2);
  EXPECT_EQ(PresetSource(160).slot, kSrcDCOffset);
  for (int id : {8, 10, 72, 96, 161, 203}) EXPECT_EQ(PresetSource(id).slot, kSrcNone) << id;
  // Past the preset's tables nothing resolves, whatever the voice table holds there.
  for (int id : {204, 208, 212, 222, 223, 255}) EXPECT_EQ(PresetSource(id).slot, kSrcNone) << id;
  for (int id : {160, 161, 168, 203, 255}) EXPECT_EQ(PresetDestination(id).slot, kPDstNone) << id;
  const std::pair<int, int> dests[] = {
      {68, kPDstSendFirst},          {71, kPDstSendFirst + 3},    {128, kPDstChannelLag1In},
      {129, kPDstChannelLag1Rate},   {131, kPDstChannelRampRate}, {133, kPDstChannelLag2In},
      {134, kPDstChannelLag2Rate},   {140, kPDstEffectModFirst},  {143, kPDstEffectModFirst + 3},
      {156, kPDstEffectModFirst + 4}, {159, kPDstEffectModFirst + 7},
  };
  for (auto [id, slot] : dests) EXPECT_EQ(PresetDestination(id).slot, slot) << id;
  for (int id : {0, 64, 72, 130, 132, 135, 144, 155}) EXPECT_EQ(PresetDestination(id).slot, kPDstNone) << id;
}

}  // namespace

// --- cords end to end ---------------------------------------------------------------

#include <cmath>
#include <vector>

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/mod/CorvelRTLFO.h"
#include "engine/mod/CorvelRTLag.h"
#include "engine/mod/CorvelRTRouting.h"
#include "model/CorvelModulator.h"
#include "model/CorvelRouting.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 128;

// The part of a voice that its cords see: a few sources and destinations.
struct VoiceRig {
  CCorvelMidi midi;
  CCorvelExecution engine{kRate, kBlock, &midi, 0};
  CCorvelRoutingMap map;
  CCorvelRTLFO lfo{&engine, &midi, &engine.Tables()};
  CCorvelScaledDestination pitch;
  CCorvelDestination mainVolume{CCorvelDestination::kProduct, 1.0f};
  CCorvelDestination controllerVolume{CCorvelDestination::kSum, 0.0f};
  CCorvelDestination summingAmp{CCorvelDestination::kSum, 0.0f};
  CCorvelDestination nowhere{CCorvelDestination::kSum, 0.0f};
  float key = 64 / 127.0f, modWheel = 0, envelope = 0, dc = 1.0f;
  CCorvelRTVoiceRouting cords[CorvelRoutingTables::kVoiceUserCords];
  CCorvelRouting records[CorvelRoutingTables::kVoiceUserCords];
  int count = 0;

  VoiceRig() {
    pitch.scale = 32.0f;
    map.BindSource(CorvelModulatorSource(kModLfo1), &lfo.output);
    map.BindSource(kSrcKey, &key);
    map.BindSource(kSrcModWheel, &modWheel);
    map.BindSource(CorvelModulatorSource(kModAmpEnvelope), &envelope);
    map.BindSource(kSrcDCOffset, &dc);
    map.BindSourceDestination(kSrcSummingAmp, &summingAmp);
    map.BindDestination(kDstPitch, &pitch);
    map.BindDestination(kDstMainVolume, &mainVolume);
    map.BindDestination(kDstControllerVolume, &controllerVolume);
    map.BindDestination(kDstSummingAmp, &summingAmp);
    map.BindDestination(kDstNothing, nullptr);
    for (int c = 0; c < CorvelRoutingTables::kVoiceUserCords; ++c)
      map.BindDestination(kDstCordAmountFirst + c, &cords[c].amountInput);
  }
  void Add(int source, int destination, float amount) { records[count++] = CCorvelRouting(source, destination, amount); }
  void Connect() {
    pitch.Reset(0.0f);
    mainVolume.Reset(1.0f);
    controllerVolume.Reset(0.0f);
    summingAmp.Reset(0.0f);
    for (CCorvelRTVoiceRouting& c : cords) c.amountInput.DetachAll();
    for (int c = 0; c < count; ++c) cords[c].Connect(&records[c], &map, nullptr);
    Update();
  }
  void Update() {
    for (int c = 0; c < count; ++c) cords[c].Update();
  }
};

TEST(VoiceCords, LfoOnPitchGivesTheVibratoDepthInCents) {
  // A sine at the modulated pitch, rendered block by block; its frequency is
  // measured between zero crossings and the swing converted to cents.
  for (float amount : {0.01f, 0.05f, -0.03f}) {
    VoiceRig rig;
    CCorvelLFO r(kModLfo1);
    r.shape = kLfoSine;
    r.frequency = 0.3f;  // about 5 Hz
    rig.lfo.Configure(&r, 0);
    rig.Add(96, 48, amount);  // "LFO 1 ~" -> "Pitch"
    rig.Connect();
    rig.lfo.Trigger();
    const double f0 = 1000.0;
    double phase = 0;
    std::vector<float> audio;
    for (int b = 0; b < 1400; ++b) {
      rig.lfo.Tick();
      rig.Update();
      const double f = f0 * std::exp2(rig.pitch.Read() / 12.0);
      for (int n = 0; n < kBlock; ++n) {
        audio.push_back(static_cast<float>(std::sin(phase)));
        phase += 2 * M_PI * f / kRate;
      }
    }
    double previous = -1, lo = 1e9, hi = 0;
    for (size_t i = 1; i < audio.size(); ++i) {
      if (audio[i - 1] < 0 && audio[i] >= 0) {
        const double at = i - 1 + audio[i - 1] / (audio[i - 1] - audio[i]);
        if (previous >= 0) {
          const double f = kRate / (at - previous);
          lo = std::min(lo, f);
          hi = std::max(hi, f);
        }
        previous = at;
      }
    }
    const double swingCents = 1200.0 * std::log2(hi / lo) / 2;  // peak deviation
    const double expected = std::fabs(amount) * 0.5 * 32 * 100;  // LFO +-0.5, pitch scale 32 semitones
    EXPECT_NEAR(swingCents, expected, expected * 0.05 + 0.5) << amount;
  }
}

TEST(VoiceCords, SumsProductsOffsetsAndInertCords) {
  VoiceRig rig;
  rig.key = 1.0f;
  rig.Add(8, 161, 0.5f);   // Key + -> Summing Amp
  rig.Add(9, 161, 1.0f);   // Key ~ -> Summing Amp
  rig.Add(0, 161, 1.0f);   // Off: nothing
  rig.Add(96, 0, 1.0f);    // to Off: nothing
  rig.Add(96, 10, 1.0f);   // an entry that connects nowhere
  rig.Add(74, 64, 0.5f);   // Amp Env < -> Amp Volume (product)
  rig.Add(17, 64, 1.0f);   // Mod Wheel -> Amp Volume: the controller volume
  rig.Add(250, 161, 1.0f); // past the source table
  rig.Connect();
  EXPECT_FLOAT_EQ(rig.summingAmp.Read(), 0.5f + (1.0f - 60.0f / 127));
  EXPECT_EQ(rig.summingAmp.count, 2);  // the inert cords took no input
  for (int c : {2, 3, 4, 7}) EXPECT_TRUE(rig.cords[c].Inert()) << c;
  // Amp Env < with the envelope at 0 contributes -amount, as a factor 1 - 0.5.
  EXPECT_FLOAT_EQ(rig.mainVolume.Read(), 0.5f);
  rig.envelope = 1.0f;
  rig.Update();
  EXPECT_FLOAT_EQ(rig.mainVolume.Read(), 1.0f);
  rig.modWheel = 0.25f;
  rig.Update();
  EXPECT_FLOAT_EQ(rig.controllerVolume.Read(), 0.25f);
  EXPECT_FLOAT_EQ(rig.mainVolume.Read(), 1.0f);
}

TEST(VoiceCords, CordAmountsFollowTheirModulatingCordInCordOrder) {
  VoiceRig rig;
  rig.Add(160, 161, 0.5f);  // cord 1: DC -> Summing Amp, 0.5
  rig.Add(17, 168, 1.0f);   // cord 2: Mod Wheel -> Cord 01 Amt
  rig.Connect();
  EXPECT_FLOAT_EQ(rig.summingAmp.Read(), 0.5f);
  rig.modWheel = 0.25f;
  rig.Update();  // cord 2 runs after cord 1: seen one block later
  EXPECT_FLOAT_EQ(rig.summingAmp.Read(), 0.5f);
  rig.Update();
  EXPECT_FLOAT_EQ(rig.summingAmp.Read(), 0.75f);
  // An edited amount is picked up from the record.
  rig.records[0].amount = 0.1f;
  rig.cords[0].ReloadAmount();
  rig.Update();
  EXPECT_FLOAT_EQ(rig.summingAmp.Read(), 0.35f);
}

TEST(VoiceCords, ACordBeforeTheOneItModulatesIsSeenInTheSameBlock) {
  VoiceRig rig;
  rig.Add(17, 169, 1.0f);   // cord 1: Mod Wheel -> Cord 02 Amt
  rig.Add(160, 161, 0.5f);  // cord 2: DC -> Summing Amp, 0.5
  rig.Connect();
  EXPECT_EQ(rig.cords[1].amountInput.count, 1);
  EXPECT_FLOAT_EQ(rig.summingAmp.Read(), 0.5f);
  rig.modWheel = 0.25f;
  rig.Update();
  EXPECT_FLOAT_EQ(rig.summingAmp.Read(), 0.75f);
  // Connected again for the next note, after the owner's reset: one input.
  rig.Connect();
  EXPECT_EQ(rig.cords[1].amountInput.count, 1);
  EXPECT_FLOAT_EQ(rig.summingAmp.Read(), 0.75f);
}

TEST(VoiceCords, ADestinationReadAsASourceIsEvaluatedFirst) {
  VoiceRig rig;
  rig.key = 0.5f;
  rig.Add(8, 161, 1.0f);    // Key + -> Summing Amp
  rig.Add(161, 48, 0.5f);   // Summing Amp -> Pitch
  rig.Connect();
  EXPECT_FLOAT_EQ(rig.pitch.Read(), 0.5f * 0.5f * 32);
}

// --- preset cords ---------------------------------------------------------------

struct PresetRig {
  CCorvelMidi midi;
  CCorvelExecution engine{kRate, kBlock, &midi, 0};
  CCorvelRoutingMap map;
  CCorvelDestination sends[4];
  CCorvelDestination fx[8];
  CCorvelRTLag lag1{&midi, &engine.Tables()}, lag2{&midi, &engine.Tables()};
  CCorvelLag lagRecord{kModPresetLag1};
  float volume = 1.0f, dc = 1.0f;
  CCorvelRTPresetRouting cords[CorvelRoutingTables::kPresetCords];
  CCorvelRoutingList records;

  PresetRig() {
    for (int s = 0; s < 4; ++s) {
      sends[s].rule = CCorvelDestination::kClampedSum;
      sends[s].Reset(0.8f);
      map.BindDestination(kPDstSendFirst + s, &sends[s]);
    }
    for (int k = 0; k < 8; ++k) map.BindDestination(kPDstEffectModFirst + k, &fx[k]);
    map.BindSource(kSrcVolume, &volume);
    map.BindSource(kSrcDCOffset, &dc);
    map.BindSource(kSrcChannelLag1, &lag1.output);
    map.BindDestination(kPDstChannelLag1In, &lag1.input);
    map.BindDestination(kPDstChannelLag1Rate, &lag1.rateInput);
    lagRecord.rate = 0.8f;
    lag1.Configure(&lagRecord);
  }
  void Add(int source, int destination, float amount) {
    records.Append(new CCorvelRouting(source, destination, amount));
  }
  int Connect() {
    CCorvelRTLag* lags[] = {&lag1, &lag2};
    return CorvelCords::ConnectPreset(cords, &records, &map, lags, 2);
  }
};

TEST(PresetCords, SendLevelsClampAndFollowControllers) {
  PresetRig rig;
  rig.Add(26, 68, -1.0f);  // MIDI Volume -> Post-FX Main Send
  rig.Add(26, 69, 1.0f);   // MIDI Volume -> Post-FX Aux 1 Send
  ASSERT_EQ(rig.Connect(), 2);
  EXPECT_FLOAT_EQ(rig.sends[0].Read(), 0.0f);
  EXPECT_FLOAT_EQ(rig.sends[1].Read(), 1.0f);
  EXPECT_FLOAT_EQ(rig.sends[2].Read(), 0.8f);
}

TEST(PresetCords, IdsPastThePresetTablesResolveToNothing) {
  PresetRig rig;
  rig.Add(210, 140, 1.0f);  // a function-generator id of the voice
  rig.Add(204, 141, 1.0f);
  rig.Add(8, 142, 1.0f);    // Key + has no preset entry
  rig.Add(160, 160, 1.0f);  // destination past the table
  rig.Add(160, 200, 1.0f);  // a voice cord-amount id
  rig.Add(160, 143, 0.25f); // the one that connects
  ASSERT_EQ(rig.Connect(), 6);
  for (int c = 0; c < 5; ++c) EXPECT_TRUE(rig.cords[c].Inert()) << c;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rig.fx[k].count, 0) << k;
  EXPECT_FLOAT_EQ(rig.fx[3].Read(), 0.25f);
}

TEST(PresetCords, OnlySixteenRunAndNoneWithoutADestination) {
  PresetRig rig;
  for (int c = 0; c < 20; ++c) rig.Add(160, 0, 1.0f);
  EXPECT_EQ(rig.Connect(), 0);
  PresetRig more;
  for (int c = 0; c < 20; ++c) more.Add(160, 156 + c % 4, 0.01f);
  EXPECT_EQ(more.Connect(), 16);
  EXPECT_FLOAT_EQ(more.fx[4].Read(), 0.04f);  // cords 0, 4, 8, 12 of the first 16
}

TEST(PresetCords, ChannelLagStartsSettledAtItsFirstInput) {
  PresetRig rig;
  rig.volume = 0.6f;
  rig.Add(26, 128, 1.0f);  // MIDI Volume -> Chan. Lag 1 In
  rig.Add(128, 70, -0.5f); // Chan. Lag 1 -> Post-FX Aux 2 Send
  ASSERT_EQ(rig.Connect(), 2);
  // The lag was triggered between the two passes, so its output is already
  // the input and the second pass carried it on.
  EXPECT_FLOAT_EQ(rig.lag1.output, 0.6f);
  EXPECT_FLOAT_EQ(rig.sends[2].Read(), 0.8f - 0.3f);
  // Then it smooths a change.
  rig.volume = 0.0f;
  for (int c = 0; c < 2; ++c) rig.cords[c].Update();
  rig.lag1.Tick();
  EXPECT_GT(rig.lag1.output, 0.5f);
  EXPECT_LT(rig.lag1.output, 0.6f);
}

}  // namespace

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

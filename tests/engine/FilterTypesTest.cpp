// The filter-type registry, rate rows, tail counts and the morph designers.
#include <gtest/gtest.h>

#include <set>

#include "FilterTestRig.h"
#include "engine/filter/CorvelFilterCodeDesign.h"
#include "engine/filter/CorvelFilterCodeTables.h"
#include "engine/filter/CorvelFilterTypes.h"

namespace {

const std::set<int> kOccupied = [] {
  std::set<int> s = {0, 1, 2, 8, 9, 16, 17, 18, 32, 33, 34, 64, 65, 66, 72, 80, 81, 96, 97, 98, 104, 108};
  for (int id = 131; id <= 163; ++id) s.insert(id);
  return s;
}();

TEST(FilterTypes, RegistryHoldsTheTypesAtTheirIds) {
  std::unique_ptr<CCorvelFilterPluginList> list(BuildFilterTypes(44100));
  ASSERT_EQ(list->Count(), 164);
  for (int id = 0; id < 164; ++id) EXPECT_EQ(list->At(id) != nullptr, kOccupied.count(id) == 1) << id;
  EXPECT_EQ(list->At(164), nullptr);
  EXPECT_EQ(list->At(255), nullptr);
  EXPECT_EQ(list->At(-1), nullptr);
  for (int id = 131; id <= 163; ++id) {
    auto* z = dynamic_cast<const CCorvelFilterZentra*>(list->At(id));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Subtype(), id - 131);
  }
  EXPECT_NE(dynamic_cast<const CCorvelMorphDesigner*>(list->At(108)), nullptr);
  EXPECT_NE(dynamic_cast<const CCorvelLP4Pole*>(list->At(0)), nullptr);
}

struct TailCase {
  int id, rate;
  uint32_t tail;
};

TEST(FilterTypes, TailCountsFollowTypeAndRate) {
  const TailCase cases[] = {
      {1, 44100, 32},  {1, 48000, 32},   {1, 96000, 64},   {1, 192000, 128}, {145, 44100, 64},
      {145, 96000, 128}, {145, 192000, 256}, {17, 192000, 1024}, {9, 48000, 128}, {32, 44100, 0},
      {72, 96000, 0},  {80, 44100, 0},   {108, 44100, 0},  {131, 44100, 0},  {1, 22050, 0},
      {145, 88200, 0},
  };
  for (const TailCase& c : cases) {
    std::unique_ptr<CCorvelFilterPluginList> list(BuildFilterTypes(c.rate));
    ASSERT_NE(list->At(c.id), nullptr);
    EXPECT_EQ(list->At(c.id)->TailCount(), c.tail) << c.id << " @ " << c.rate;
  }
}

TEST(FilterTypes, EachRateUsesItsRowAndUnknownRatesTheFirst) {
  const int rates[] = {44100, 48000, 96000, 192000, 32000};
  const int rows[] = {0, 1, 2, 3, 0};
  for (int i = 0; i < 5; ++i) {
    FilterRig rig(rates[i]);
    rig.Start(2, 0.5f, 0.5f);  // 6 Pole Lowpass: the one-section row in all three sections
    ASSERT_EQ(rig.filter->SectionCount(), 3u);
    const uint16_t* row = CCorvelFilterCodeTables::SharedRow(CCorvelFilterCodeTables::kLowPass, 1, rows[i]);
    for (int s = 0; s < 3; ++s)
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(rig.filter->CornerCodes(s, k)[j], row[5 * k + j]);
    rig.Start(140, 0.5f, 0.5f);  // a six-section type
    const uint16_t* zrow = CCorvelFilterCodeTables::ZentraRow(9, rows[i]);
    for (int s = 0; s < 6; ++s)
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(rig.filter->CornerCodes(s, k)[j], zrow[20 * s + 5 * k + j]);
  }
}

TEST(FilterTypes, VoicedRowsAreKeptExactly) {
  const uint16_t lowPass[20] = {0xDFFC, 0xFFFD, 0x11ED, 0xACFC, 0x11EF, 0xEFFC, 0xFFFD, 0xEFFC, 0xFFFD, 0xDFFF,
                                0xC7FC, 0xFFFD, 0x0BEF, 0x62FC, 0x0BEF, 0xEBFC, 0xFFFD, 0xF77D, 0xE8FC, 0xEBFF};
  const uint16_t ace[20] = {0xFCFD, 0xD4FC, 0x61FC, 0xFFFD, 0xBDF6, 0xAFFC, 0xB6FC, 0xFA7D, 0xDFFC, 0xD744,
                            0xFBFD, 0xD8FC, 0x19ED, 0x78FC, 0xB9DF, 0x9BFC, 0xD0FC, 0xF17D, 0xC6FC, 0xD79F};
  for (int j = 0; j < 20; ++j) {
    EXPECT_EQ(CCorvelFilterCodeTables::Shared()[j], lowPass[j]);
    EXPECT_EQ(CCorvelFilterCodeTables::Zentra()[j], ace[j]);
  }
}

// The tables the build designed are what the design makes now, every rate:
// nothing of the file the build wrote was lost or put in the wrong place.
TEST(FilterTypes, TheBuiltTablesAreTheDesignsOfEveryRate) {
  std::vector<uint16_t> shared(CCorvelFilterCodeTables::kSharedCodes), zentra(CCorvelFilterCodeTables::kZentraCodes);
  for (int rate = 0; rate < 4; ++rate) CorvelDesignFilterCodes(rate, shared.data(), zentra.data());
  EXPECT_TRUE(std::equal(shared.begin(), shared.end(), CCorvelFilterCodeTables::Shared()));
  EXPECT_TRUE(std::equal(zentra.begin(), zentra.end(), CCorvelFilterCodeTables::Zentra()));
}

TEST(FilterTypes, SectionCountsAndMultipliers) {
  struct Case {
    int id;
    unsigned sections;
    float multiplier;
  } cases[] = {{1, 1, 4}, {0, 2, 4}, {2, 3, 4}, {9, 2, 4}, {17, 2, 4}, {18, 1, 4}, {32, 1, 5}, {34, 1, 5},
               {64, 2, 4}, {72, 3, 4}, {81, 3, 4}, {96, 3, 4}, {104, 3, 4}, {131, 6, 4}, {163, 6, 4}};
  FilterRig rig;
  for (const Case& c : cases) {
    rig.Start(c.id, 0.3f, 0.2f);
    EXPECT_EQ(rig.filter->SectionCount(), c.sections) << c.id;
    EXPECT_EQ(rig.filter->GainMultiplier(), c.multiplier) << c.id;
  }
  rig.Start(0, 0.3f, 0.2f);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(rig.filter->CornerCodes(0, k)[j], rig.filter->CornerCodes(1, k)[j]);
}

// Each type's corners keep their response in Hz at every rate.
TEST(FilterTypes, ResponseInHertzIsTheSameAtEveryRate) {
  const int ids[] = {0, 8, 16, 18, 32, 33, 64, 66, 72, 80, 131, 140, 145, 150};
  const float settings[][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  for (int id : ids) {
    for (const auto& st : settings) {
      std::vector<float> f0, l0;
      FilterRig ref(44100);
      ref.Start(id, st[0], st[1]);
      ref.Designed(f0, l0);
      for (int rate : {48000, 96000, 192000}) {
        std::vector<float> f, l;
        FilterRig rig(rate);
        rig.Start(id, st[0], st[1]);
        rig.Designed(f, l);
        // 30 Hz .. 5 kHz, where the level is well above the floor.
        double worst = 0;
        for (int i = 700; i < 6400; i += 50) {
          if (l0[i] < -30.0f) continue;
          worst = std::max(worst, std::fabs(static_cast<double>(l[i] - l0[i])));
        }
        // Bilinear warping of poles near 10 kHz and the codes' resolution at
        // 192 kHz leave a few dB; a wrong row is off by tens of dB.
        EXPECT_LT(worst, 6.5) << "type " << id << " at " << rate << " f " << st[0] << " r " << st[1];
      }
    }
  }
}

TEST(FilterTypes, DualEqMorphAtCentreGainIsFlat) {
  FilterRig rig;
  for (int k = 0; k < 8; ++k) rig.block.params[k] = static_cast<int8_t>(20 + 13 * k);
  rig.block.params[4] = 64;  // p5
  rig.block.params[7] = 64;  // p8
  // Resonance 32/63 puts the morph position at 0.
  for (float f : {0.0f, 0.6f, 1.0f}) {
    rig.Start(96, f, 32.0f / 63.0f);
    ASSERT_EQ(CorvelMorphPosition(rig.filter->ResonanceSum()), 0);
    for (double hz : {80.0, 400.0, 2000.0, 9000.0}) EXPECT_NEAR(rig.MeasureSineDb(hz), 0.0, 0.5) << f << " " << hz;
  }
}

TEST(FilterTypes, MorphPositionAndLowPassRow) {
  EXPECT_EQ(CorvelMorphPosition(0.0f), -32);
  EXPECT_EQ(CorvelMorphPosition(1.0f), 31);
  EXPECT_EQ(CorvelMorphPosition(std::nanf("")), -32);
  EXPECT_EQ(CorvelMorphLowPassRow(15.0f / 16.0f), 15);
  EXPECT_EQ(CorvelMorphLowPassRow(3.0f), 15);
  EXPECT_EQ(CorvelMorphLowPassRow(1.0f / 17.0f), 0);
  EXPECT_EQ(CorvelMorphLowPassRow(-1.0f), 0);
  FilterRig rig;
  rig.Start(97, 0.0f, 0.97f);
  EXPECT_EQ(rig.filter->CornerCodes(0, 0)[2], 0x0BEF);
  EXPECT_EQ(rig.filter->CornerCodes(0, 0)[3], 0x62FC);
  EXPECT_EQ(rig.filter->CornerCodes(0, 1)[4], 0xF6FD);
}

TEST(FilterTypes, MorphDesignerStages) {
  FilterRig rig;
  rig.Start(108, 0.5f, 0.0f);
  EXPECT_EQ(rig.filter->SectionCount(), 0u);
  EXPECT_TRUE(rig.filter->OutputGuardEnabled());
  const uint8_t shapes[6] = {1, 0, 2, 4, 3, 1};  // four that add a section
  for (int s = 0; s < 6; ++s) {
    rig.block.stages[s].shape = shapes[s];
    rig.block.stages[s].frequencyA = 30;
    rig.block.stages[s].frequencyB = 90;
    rig.block.stages[s].gainA = 64;
    rig.block.stages[s].gainB = 80;
  }
  rig.Start(108, 0.5f, 0.0f);
  ASSERT_EQ(rig.filter->SectionCount(), 6u);
  const uint16_t through[5] = {0xDFFF, 0xFFFF, 0xDFFF, 0xFFFF, 0xE000};
  for (int s = 4; s < 6; ++s)
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 5; ++j) EXPECT_EQ(rig.filter->CornerCodes(s, k)[j], through[j]);
}

// A stored byte outside the editor's range designs as its clamped value, so
// no value from a file drives a code out of its range.
TEST(FilterTypes, OutOfRangeBytesDesignAsTheirClampedValues) {
  FilterRig a, b;
  auto fill = [](CorvelVoiceFilterBlock& blk, int8_t p, uint8_t freq, int8_t gain) {
    for (auto& v : blk.params) v = p;
    for (auto& st : blk.stages) st.shape = 1, st.frequencyA = freq, st.frequencyB = freq, st.gainA = gain, st.gainB = gain;
  };
  const int types[] = {96, 97, 98, 104, 108};
  for (int id : types) {
    fill(a.block, -100, 255, -100);
    fill(b.block, 0, 127, 0);
    a.Start(id, 0.5f, 0.5f);
    b.Start(id, 0.5f, 0.5f);
    for (int s = 0; s < 6; ++s)
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(a.filter->CornerCodes(s, k)[j], b.filter->CornerCodes(s, k)[j]) << id;
  }
}

}  // namespace

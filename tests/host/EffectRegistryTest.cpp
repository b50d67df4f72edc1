// The effect registry over libraries built beside the tests and over the
// program's own effects, and effects it makes running in the engine's insert
// and master slots, measured on the rendered output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effects/FxPlugin.h"
#include "engine/fx/CorvelEffectHost.h"
#include "host/fx/UCvPCEffectCreatorManager.h"
#include "model/CorvelEffect.h"
#include "tests/engine/RenderRig.h"

namespace {

const std::filesystem::path kTestEffects = std::filesystem::path(TARROW_BINARY_DIR) / "test-fx";
const std::filesystem::path kProgramEffects = std::filesystem::path(TARROW_BINARY_DIR) / "effects";

CorvelGuid TestGuid(uint8_t first) {
  const uint8_t bytes[16] = {first, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                             0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};
  CorvelGuid g;
  std::memcpy(g.bytes, bytes, 16);
  return g;
}

std::u16string NameOf(CFxData* data) {
  FxInfo info;
  std::memset(&info, 0, sizeof info);
  data->GetInfo(&info);
  return info.name;
}

std::u16string NameAt(UCvEffectCreator& c, int index) {
  std::u16string s = u"unchanged";
  c.GetName(index, s);
  return s;
}

TEST(EffectRegistry, KeepsOnlyLibrariesWithBothFactoriesThatMakeADescriptorInFileNameOrder) {
  UCvPCEffectCreatorManager registry(kTestEffects);
  ASSERT_EQ(gCvEffectCreator, registry.Catalogue());
  ASSERT_EQ(gCvRTEffectCreator, registry.RealTime());
  UCvEffectCreator& c = *gCvEffectCreator;
  // Without RTFactory, and with a DataFactory that answers null: no entry.
  ASSERT_EQ(c.Count(), 4);
  const char16_t* names[] = {u"Test Gain", u"RT Fails", u"Twin A", u"Twin B"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(NameAt(c, i), names[i]) << i;
  EXPECT_EQ(registry.Entries()[0].path.filename(), "fxtest_gain.so");
  EXPECT_EQ(c.GetGuid(0), TestGuid(0x11));
  EXPECT_EQ(c.IndexOfGuid(TestGuid(0x21)), -1);
  // Out of range: the zero GUID, the name left as it was, no descriptor.
  for (int i : {-1, 4}) {
    EXPECT_TRUE(c.GetGuid(i).IsZero()) << i;
    EXPECT_EQ(NameAt(c, i), u"unchanged") << i;
    EXPECT_EQ(c.CreateByIndex(i), nullptr) << i;
  }
}

TEST(EffectRegistry, EffectIdIsTheCrc32OfTheGuidAsAFloatBitPattern) {
  UCvPCEffectCreatorManager registry(kTestEffects);
  UCvEffectCreator& c = *gCvEffectCreator;
  for (int i = 0; i < c.Count(); ++i) {
    const CorvelGuid g = c.GetGuid(i);
    const uint32_t expected = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), g.bytes, 16));
    const float id = c.TypeCodeOfGuid(g);
    uint32_t bits;
    std::memcpy(&bits, &id, 4);
    EXPECT_EQ(bits, expected) << i;
  }
  EXPECT_EQ(c.IndexOfTypeCode(c.TypeCodeOfGuid(TestGuid(0x51))), 2);  // the first of the twins
}

TEST(EffectRegistry, ByGuidFallsBackToTheNextLibraryWhenTheFirstFactoryFails) {
  UCvPCEffectCreatorManager registry(kTestEffects);
  UCvEffectCreator& c = *gCvEffectCreator;
  EXPECT_EQ(c.IndexOfGuid(TestGuid(0x51)), 2);
  EXPECT_EQ(c.CreateByIndex(2), nullptr);  // Twin A made its one descriptor at load time
  std::unique_ptr<CFxData> twin(c.CreateByGuid(TestGuid(0x51)));
  ASSERT_TRUE(twin);
  EXPECT_EQ(NameOf(twin.get()), u"Twin B");
  // Twin B's descriptor makes a processor through the real-time factory too.
  bool ok = false;
  std::unique_ptr<CFxRT> rt(gCvRTEffectCreator->CreateRT(TestGuid(0x51), twin.get(), nullptr, 44100, 128, &ok));
  EXPECT_TRUE(rt && ok);
}

TEST(EffectRegistry, AFolderThatIsMissingOrEmptyGivesAnEmptyCatalogue) {
  const std::filesystem::path empty = std::filesystem::path(TARROW_BINARY_DIR) / "test-tmp" / "no-effects";
  std::filesystem::create_directories(empty);
  for (const std::filesystem::path& folder : {empty, empty / "missing", std::filesystem::path()}) {
    UCvPCEffectCreatorManager registry(folder);
    EXPECT_EQ(gCvEffectCreator->Count(), 0);
    EXPECT_EQ(gCvEffectCreator->CreateByGuid(TestGuid(0x11)), nullptr);
    EXPECT_EQ(gCvEffectCreator->IndexOfTypeCode(0.0f), -1);
  }
  EXPECT_EQ(gCvEffectCreator, nullptr);
  EXPECT_EQ(gCvRTEffectCreator, nullptr);
}

// The rig's constant sample on channel 0, either through the main output or
// through aux 0 only, whose return lands on bus 0.
struct EffectRig : RenderRig {
  explicit EffectRig(bool throughAux = false) {
    if (throughAux) {
      voice->outputs[0].level = 0;
      voice->outputs[1].level = 1;
      CCorvelExecution& x = *engine->Execution();
      x.SetValueInt(322, 0, -1);  // channel sends on
      x.SetValueInt(629, 0, 0);   // aux 0 returns into bus 0
      bool changed = false;
      x.Reset(&changed);
    }
    Send({0x90, 60, 127});
  }
  // Renders until no effect change is under way any more and channel 0's
  // insert fade is steady again.
  void Settle() {
    for (int i = 0; i < 2000; ++i) {
      if (!engine->InsertEffectsChanging() && !engine->MasterEffectsChanging() &&
          engine->Execution()->Channel(0).fadeState == 6)
        break;
      Render(1);
    }
    Render(4);
  }
};

TEST(EffectHosting, GainEffectInAnInsertSlotAndInAMasterSlot) {
  UCvPCEffectCreatorManager registry(kTestEffects);
  const int gain = gCvEffectCreator->IndexOfGuid(TestGuid(0x11));
  ASSERT_EQ(gain, 0);
  {
    EffectRig r;
    r.Render(32);
    const double dry = r.LevelDb(0, 8);
    CFxData* data = gCvEffectCreator->CreateByIndex(gain);
    ASSERT_TRUE(data);
    data->SetValue(0, FxValue::Float(0.5f));
    CCorvelPreset* preset = r.bank.Preset(0);
    preset->SetEffect(0, new CCorvelEffect(data));
    r.engine->Execution()->SetPresetEffect(0, 0);
    r.Settle();
    EXPECT_NEAR(r.LevelDb(0, 8) - dry, 20 * std::log10(0.5), 0.05);
    // An edit stored in the preset's descriptor reaches the running effect.
    data->SetValue(0, FxValue::Float(0.25f));
    r.engine->Execution()->UpdateParameter(902, 0);
    r.Render(2);
    EXPECT_NEAR(r.LevelDb(0, 8) - dry, 20 * std::log10(0.25), 0.05);
    r.engine->Execution()->DetachBank();
  }
  {
    EffectRig r(true);
    r.Render(32);
    const double dry = r.LevelDb(0, 8);
    ASSERT_GT(dry, -20);
    r.engine->SetValue(9092, 0, CorvelValue::Int(gain));  // master effect 0 by index
    r.Settle();
    ASSERT_NE(r.engine->Execution()->MasterSlot(0).effect, nullptr);
    r.engine->SetValue(9094, 0, CorvelValue::Float(0.25f));  // its parameter 0
    r.Render(2);
    EXPECT_NEAR(r.LevelDb(0, 8) - dry, 20 * std::log10(0.25), 0.05);
    r.engine->Execution()->DetachBank();
  }
}

TEST(EffectHosting, AProcessorThatReportsFailureLeavesASilentBypass) {
  UCvPCEffectCreatorManager registry(kTestEffects);
  EffectRig r(true);
  r.Render(32);
  const double dry = r.LevelDb(0, 8);
  r.engine->SetValue(9092, 0, CorvelValue::Int(gCvEffectCreator->IndexOfGuid(TestGuid(0x41))));
  r.Settle();
  const auto* effect = dynamic_cast<const CCvRTPluginEffect*>(r.engine->Execution()->MasterSlot(0).effect);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->Processor(), nullptr);
  EXPECT_NEAR(r.LevelDb(0, 8) - dry, 0.0, 0.01);
  r.engine->Execution()->DetachBank();
}

// The program's four-band equaliser, through the registry, in an insert and
// in a master slot: a high-mid boost of 12 dB at 2 kHz raises a 2 kHz tone by
// that much and leaves a 200 Hz tone alone.
TEST(EffectHosting, EqualiserBoostsItsBandInAnInsertAndInAMasterSlot) {
  UCvPCEffectCreatorManager registry(kProgramEffects);
  int eq = -1;
  for (int i = 0; i < gCvEffectCreator->Count(); ++i)
    if (registry.Entries()[i].path.filename() == "fx_eq4.so") eq = i;
  ASSERT_GE(eq, 0);
  // Mix, then high-mid gain, frequency and bandwidth; the other gains flat.
  const std::pair<int, float> settings[] = {{0, 100.0f}, {1, 0.0f}, {3, 12.0f}, {4, 2000.0f},
                                            {5, 1.0f},   {6, 0.0f}, {9, 0.0f}};
  for (bool master : {false, true}) {
    SCOPED_TRACE(master ? "master" : "insert");
    EffectRig r(master);
    r.bank.samples.ReplaceAt(MakeSineSample({200, 2000}, 6000), 1);
    r.Send({0x80, 60, 0});
    r.Send({0x90, 60, 127});
    r.Render(64);
    std::vector<float> dry;
    r.Render(128, &dry);
    if (master) {
      r.engine->SetValue(9092, 0, CorvelValue::Int(eq));
      r.Settle();
      for (const auto& [k, v] : settings) r.engine->SetValue(9094 + k, 0, CorvelValue::Float(v));
    } else {
      CFxData* data = gCvEffectCreator->CreateByIndex(eq);
      ASSERT_TRUE(data);
      for (const auto& [k, v] : settings) data->SetValue(k, FxValue::Float(v));
      r.bank.Preset(0)->SetEffect(0, new CCorvelEffect(data));
      r.engine->Execution()->SetPresetEffect(0, 0);
      r.Settle();
    }
    r.Render(64);
    std::vector<float> wet;
    r.Render(128, &wet);
    EXPECT_NEAR(ToneLevelDb(wet, 0, 2000) - ToneLevelDb(dry, 0, 2000), 12.0, 1.0);
    EXPECT_NEAR(ToneLevelDb(wet, 0, 200) - ToneLevelDb(dry, 0, 200), 0.0, 1.0);
  }
}

// Every effect the program ships loads through the registry and runs in a
// master slot: its output stays finite and it passes some signal.
TEST(EffectHosting, EveryProgramEffectRunsInAMasterSlot) {
  UCvPCEffectCreatorManager registry(kProgramEffects);
  ASSERT_EQ(gCvEffectCreator->Count(), 20);
  for (int i = 0; i < gCvEffectCreator->Count(); ++i) {
    std::u16string name;
    gCvEffectCreator->GetName(i, name);
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EffectRig r(true);
    r.engine->SetValue(9092, 0, CorvelValue::Int(i));
    r.Settle();
    const auto* effect = dynamic_cast<const CCvRTPluginEffect*>(r.engine->Execution()->MasterSlot(0).effect);
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->Processor(), nullptr);
    std::vector<float> out;
    r.Render(64, &out);
    double sum = 0;
    bool finite = true;
    for (float v : out) {
      finite = finite && std::isfinite(v);
      sum += double(v) * v;
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(sum, 0.0);
    r.engine->Execution()->DetachBank();
  }
}

// A short note on a sine through one of the program's effects, as channel
// 0's insert A or as aux 0's master effect: held, released, left long past
// the effect's tail, then played again. What each block writes to bus 0.
// The rest comes sooner than in the program, still long after the tails
// of the effects' settings here.
constexpr double kRestSeconds = 5;

std::vector<float> RestRender(int effect, bool master, bool rest, bool* rested) {
  RenderRig r;
  r.bank.samples.ReplaceAt(MakeSineSample({441, 1323}, 6000), 1);
  ShapeEnvelope(r.voice->GetEnvelope(0), 0.002, 0.8f, 0.03);
  CCorvelExecution& x = *r.engine->Execution();
  x.SetEffectRestSeconds(rest ? kRestSeconds : 0);
  if (master) {
    r.voice->outputs[0].level = 0;
    r.voice->outputs[1].level = 1;
    x.SetValueInt(322, 0, -1);  // channel sends on
    x.SetValueInt(629, 0, 0);   // aux 0 returns into bus 0
    bool changed = false;
    x.Reset(&changed);
    r.engine->SetValue(9092, 0, CorvelValue::Int(effect));
  } else {
    CFxData* data = gCvEffectCreator->CreateByIndex(effect);
    if (!data) return {};
    r.bank.Preset(0)->SetEffect(0, new CCorvelEffect(data));
    x.SetPresetEffect(0, 0);
  }
  for (int i = 0; i < 2000 && (r.engine->InsertEffectsChanging() || r.engine->MasterEffectsChanging() ||
                               x.Channel(0).fadeState != 6);
       ++i)
    r.Render(1);
  const CCorvelRTEffectSlot& slot = master ? x.MasterSlot(0) : x.Channel(0).inserts[0];
  if (!slot.HasEffect()) return {};
  const int second = static_cast<int>(std::ceil(44100.0 / RenderRig::kBlock));
  const int restBlocks = static_cast<int>(std::ceil(kRestSeconds * 44100 / RenderRig::kBlock));
  std::vector<float> out;
  for (int note = 0; note < 2; ++note) {
    r.Send({0x90, 60, 127});
    r.Render(second / 4, &out);
    r.Send({0x80, 60, 64});
    r.Render(restBlocks + 2 * second, &out);
    if (note == 0) *rested = slot.Resting();
  }
  x.DetachBank();
  return out;
}

// Every program effect, as an insert and as a master effect, may rest once
// its tail has died away below -120 dBFS: a note played before and after
// the rest sounds as it does when the effect runs in every block, to that
// level. Those whose oscillators or sweeps run on without input (a chorus's
// LFO, a ring modulator's carrier) would start elsewhere: they never rest.
// One case per effect, so that the twenty long renders run side by side.
class EffectRestOfEach : public ::testing::TestWithParam<int> {};

TEST_P(EffectRestOfEach, RendersTheSameWithItsRestAllowed) {
  UCvPCEffectCreatorManager registry(kProgramEffects);
  ASSERT_EQ(gCvEffectCreator->Count(), 20);
  // Quiet at their settings here once the note has died away, and still.
  const std::set<std::u16string> resting = {u"Compressor", u"Delay", u"Delay (BPM)", u"Delay (mono)",
                                            u"EQ - 4 Band", u"Growl", u"Limiter",     u"Tube",
                                            u"Twin (mono)"};
  const int i = GetParam();
  std::u16string name;
  gCvEffectCreator->GetName(i, name);
  for (bool master : {false, true}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()) + (master ? " as master effect" : " as insert"));
    bool rested = false, unused = false;
    const std::vector<float> running = RestRender(i, master, false, &unused);
    const std::vector<float> rest = RestRender(i, master, true, &rested);
    ASSERT_FALSE(running.empty());
    ASSERT_EQ(running.size(), rest.size());
    float worst = 0, peak = 0;
    size_t at = 0;
    for (size_t k = 0; k < running.size(); ++k) {
      peak = std::max(peak, std::fabs(running[k]));
      const float d = std::fabs(running[k] - rest[k]);
      if (d > worst) {
        worst = d;
        at = k;
      }
    }
    EXPECT_GT(peak, 1e-3f) << "the effect passes the note";
    EXPECT_LT(worst, 1e-6f) << "at frame " << at / 2;
    EXPECT_EQ(rested, resting.count(name) > 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EffectRest, EffectRestOfEach, ::testing::Range(0, 20));

}  // namespace

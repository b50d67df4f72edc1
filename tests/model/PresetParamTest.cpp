// Preset parameters by id: each id as a row of what is set, what lands in the
// field and what reads back; effect types through the catalogue; the ids that
// belong to the effect records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FakeEffects.h"
#include "ModelTestSupport.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/UCvEffectCreator.h"

using namespace model_test;

namespace {

// Sets and reads preset parameters by id and checks the stored field as well as the value read
// back. Rows lists the cases, and one test runs each of them on a new preset: write with mode 1,
// look at the field, read with mode 0. Tests with several steps then cover the window bounds and
// the list of active modulators. The PresetEffects tests run with a catalogue and go through
// CorvelPresetParamById, which also reaches the parameters of the effect records.
constexpr double kUnchecked = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kF = kCorvelValueFloat;
constexpr int32_t kI = kCorvelValueInt;

struct Row {
  int32_t id;
  // The kind of the value read back, which follows the id and not the kind that was set: an Int
  // put into 750 reads back as a Float.
  int32_t kind;
  CorvelValue set;
  std::function<double(CCorvelPreset&)> field;  // null: the preset must stay as it was
  // In the unit of the field, which can differ from that of the parameter: -6 dB is stored as the
  // gain 0.501187. It is ignored when field is null.
  double stored;
  double readBack;
};

CorvelValue F(float f) { return CorvelValue::Float(f); }
CorvelValue I(int32_t i) { return CorvelValue::Int(i); }

Bytes PresetBytes(CCorvelPreset& p) {
  return Written([&](CCorvelStream* s) { p.Write(s, CCorvelPreset::kTag); });
}

// Integer ids mostly keep the low byte of the value first and apply their limits to that. Setting
// the transpose to 300 leaves 44, which the limit turns into 24.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  auto add = [&](Row r) { rows.push_back(std::move(r)); };
  auto transpose = [](CCorvelPreset& p) { return double(p.transpose); };
  add({0, kI, I(30), transpose, 24, 24});
  add({0, kI, I(-100), transpose, -24, -24});
  add({0, kI, I(300), transpose, 24, 24});  // low byte 44
  // A fraction is cut toward zero, so -7.9 becomes -7 and not -8.
  add({0, kI, F(-7.9f), transpose, -7, -7});
  add({1, kF, F(-6), [](CCorvelPreset& p) { return double(p.volume); }, 0.501187, -6});
  add({1, kF, I(0), [](CCorvelPreset& p) { return double(p.volume); }, 1.0, 0});
  for (int32_t c = 0; c < 16; ++c) {
    // The first four controllers have ids 2 to 5, the other twelve 513 to 524.
    const int32_t id = c < 4 ? 2 + c : 513 + (c - 4);
    // The index is captured by value because the function runs long after this loop has ended.
    auto field = [c](CCorvelPreset& p) { return double(p.initialControllers[c]); };
    add({id, kI, I(-5), field, -1, -1});
    add({id, kI, I(200), field, -1, -1});  // low byte -56
    add({id, kI, I(127), field, 127, 127});
  }
  auto tuning = [](CCorvelPreset& p) { return double(p.tuningTable); };
  add({668, kI, I(300), tuning, 44, 44});
  // The tuning table has no lower limit at 0, unlike the transpose with its range or the
  // controllers that stop at -1.
  add({668, kI, I(-3), tuning, -3, -3});
  for (int32_t l = 0; l < 2; ++l) {
    auto rate = [l](CCorvelPreset& p) { return double(p.GetLag(l)->rate); };
    // The parameter runs from 0 to 10 over a stored rate of 0 to 1, so 12.5 stops at 10 and is
    // stored as 1.0.
    add({684 + l, kF, F(12.5f), rate, 1.0, 10});
    add({684 + l, kF, F(-3), rate, 0, 0});
    // NaN has to end as 0, because a plain comparison with the limits would let it through.
    add({684 + l, kF, F(std::nanf("")), rate, 0, 0});
    add({686 + l, kF, F(1e6f), [l](CCorvelPreset& p) { return double(p.GetRamp(l)->rate); }, 1.0, kUnchecked});
  }
  for (int32_t k = 0; k < 16; ++k) {
    // Takes a pointer to member, so one helper reads the source, the destination or the amount of
    // cord k.
    auto cord = [k](auto member) {
      return [k, member](CCorvelPreset& p) { return double(p.GetCords()->GetCord(k)->*member); };
    };
    // Three ids belong to a cord: cord 0 has 688 to 690 and cord 15 has 733 to 735.
    add({688 + 3 * k, kI, I(300), cord(&CCorvelRouting::source), 44, 44});
    // 132 comes back as 132, so the destination byte is unsigned.
    add({689 + 3 * k, kI, I(132), cord(&CCorvelRouting::destination), 132, 132});
    add({690 + 3 * k, kF, F(150), cord(&CCorvelRouting::amount), 1.0, 100});
    add({690 + 3 * k, kF, I(-25), cord(&CCorvelRouting::amount), -0.25, -25});
  }
  auto tempo = [](CCorvelPreset& p) { return double(p.initialTempo); };
  // Zero is a value of its own and escapes the lower limit that raises 10 to 20.
  add({750, kF, F(0), tempo, 0, 0});
  add({750, kF, F(10), tempo, 20, 20});
  add({750, kF, F(300), tempo, 240, 240});
  add({750, kF, I(96), tempo, 96, 96});
  // The low byte of 256 is 0, so the flag has to be taken from the whole number.
  add({751, kI, I(256), [](CCorvelPreset& p) { return double(p.lockTempo); }, 1, 1});
  add({780, kI, I(5), [](CCorvelPreset& p) { return double(p.windowEnable); }, 1, 1});
  // From the new preset's -1/-1 window the other bound follows.
  add({781, kI, I(64), [](CCorvelPreset& p) { return p.windowLow * 1000.0 + p.windowHigh; }, 64064, 64});
  // Packs both bounds into one number: 64 and 64 give 64064.
  add({782, kI, I(64), [](CCorvelPreset& p) { return p.windowLow * 1000.0 + p.windowHigh; }, 64064, 64});
  // A bound outside -1 to 127 is refused, not limited or cut to its low byte, so the window stays
  // at -1.
  add({781, kI, I(128), nullptr, 0, -1});
  add({782, kI, I(-2), nullptr, 0, -1});
  for (int32_t s = 0; s < 4; ++s) {
    auto send = [s](CCorvelPreset& p) { return double(p.sends[s]); };
    add({896 + s, kI, I(50), send, 0.5, 50});
    add({896 + s, kI, I(130), send, -1.26, -126});  // low byte -126
    // 0.29 has no exact binary form, and cutting 100 times it in double precision would give 28.
    // The value read back has to be rounded.
    add({896 + s, kI, I(29), send, 0.29, 29});
  }
  // Without a catalogue the slots stay empty.
  add({900, kI, I(0), nullptr, 0, -1});
  add({901, kF, F(1.0f), nullptr, 0, -1});
  add({4996, kI, I(0), nullptr, 0, -1});
  add({4997, kF, F(1.0f), nullptr, 0, -1});
  // These ids lie just outside the ranges above or belong to effect records. They read as Int 0
  // and leave the preset's bytes unchanged.
  for (int32_t id : {6, 512, 525, 667, 669, 683, 736, 749, 752, 779, 783, 895, 902, 914, 926, 4097, 4998, 5022,
                     9094, 0xFFFF, -1})
    add({id, kI, F(50), nullptr, 0, 0});
  // Instance 1 is effect B's alone; the master effects' instances are the multisetup's.
  for (int32_t id : {0 + 4096, 750 + 4096, 781 + 4096, 688 + 4096, 896 + 4096, 9092, 9093, 13188, 17285, 901 + 8192})
    add({id, kI, F(50), nullptr, 0, 0});
  return rows;
}

TEST(PresetParam, EveryIdSetsItsFieldUnderItsLimitsAndReadsBack) {
  for (const Row& r : Rows()) {
    SCOPED_TRACE("id " + std::to_string(r.id));
    CCorvelPreset p;
    // The whole body is kept for comparison because a row without a field must not change anything
    // that is written.
    const Bytes before = PresetBytes(p);
    CorvelValue in = r.set;
    p.Param(r.id, in, 1);
    if (r.field) {
      EXPECT_NEAR(r.field(p), r.stored, 1e-5);
    } else {
      EXPECT_EQ(PresetBytes(p), before);
    }
    // Starts as a Double so that the check of the kind fails if the read leaves it alone.
    CorvelValue out = CorvelValue::Double(123.0);
    p.Param(r.id, out, 0);
    EXPECT_EQ(out.kind, r.kind);
    // NaN is not equal to itself, so the mark for an unchecked value needs isnan.
    if (!std::isnan(r.readBack)) {
      EXPECT_NEAR(out.AsDouble(), r.readBack, 1e-4);
    }
  }
}

TEST(PresetParam, RampTimesRoundTrip) {
  for (float seconds : {0.05f, 0.5f, 4.0f}) {
    CCorvelPreset p;
    CorvelValue in = CorvelValue::Float(seconds);
    p.Param(687, in, 1);
    CorvelValue out;
    p.Param(687, out, 0);
    // The tolerance is 1 percent of the time, 0.0005 at 0.05 seconds and 0.04 at 4 seconds.
    EXPECT_NEAR(out.AsFloat(), seconds, seconds * 0.01f);
  }
}

TEST(PresetParam, WindowBoundsFollowEachOther) {
  struct Step {
    int32_t id, value, low, high;
  };
  // The steps share one preset, so their order matters. With 30 and 90 set, a high bound of 20
  // falls below the low one and pulls it down to 20; the 500 after it is refused.
  const Step steps[] = {{782, 64, 64, 64}, {781, 70, 70, 70}, {781, -1, -1, -1}, {781, 10, 10, 10},
                        {782, 90, 10, 90}, {781, 30, 30, 90}, {782, 20, 20, 20}, {781, 500, 20, 20}};
  CCorvelPreset p;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.id) + " " + std::to_string(s.value));
    CorvelValue in = CorvelValue::Int(s.value);
    p.Param(s.id, in, 1);
    EXPECT_EQ(p.windowLow, s.low);
    EXPECT_EQ(p.windowHigh, s.high);
  }
  // The scale follows every accepted bound.
  CorvelValue low = CorvelValue::Int(0);
  CorvelValue high = CorvelValue::Int(100);
  p.Param(781, low, 1);
  p.Param(782, high, 1);
  // One divided by the width of the window: 1 / (100 - 0).
  EXPECT_FLOAT_EQ(p.windowScale, 0.01f);
}

// Setting a cord by id also updates the list of active modulators, whereas code that writes a
// cord's field has to call RebuildActiveModulators itself.
TEST(PresetParam, CordSettersRebuildTheActiveModulators) {
  CCorvelPreset p;
  CorvelValue dest = CorvelValue::Int(128);
  p.Param(689, dest, 1);  // cord 1 to lag 1
  ASSERT_EQ(p.GetActiveModulators()->GetCount(), 1);
  EXPECT_EQ(p.GetActiveModulators()->GetAt(0), p.GetLag(0));
  dest = CorvelValue::Int(132);  // cord 3 to the poly key timer: in use, but not a channel modulator
  p.Param(695, dest, 1);
  EXPECT_EQ(p.GetRamp(1)->active, 1);
  EXPECT_EQ(p.GetActiveModulators()->GetCount(), 1);
  dest = CorvelValue::Int(0);
  p.Param(689, dest, 1);
  EXPECT_EQ(p.GetActiveModulators()->GetCount(), 0);
  EXPECT_EQ(p.GetLag(0)->active, 0);
}

// Modes other than 0 and 1 must change neither the value passed in nor the preset.
TEST(PresetParam, OtherModesDoNothing) {
  CCorvelPreset p;
  const Bytes before = PresetBytes(p);
  for (int32_t id : {0, 1, 689, 750, 781, 900}) {
    CorvelValue v = CorvelValue::Int(9);
    p.Param(id, v, 2);
    p.Param(id, v, -1);
    EXPECT_EQ(v, CorvelValue::Int(9));
  }
  EXPECT_EQ(PresetBytes(p), before);
}

class PresetEffects : public ::testing::Test {
 protected:
  // The preset is never given the catalogue; types resolve while one is alive. Members are
  // destroyed in reverse order, so the preset and its effects go first.
  FakeCatalogue catalogue{{GuidOf(10), GuidOf(20), GuidOf(30)}};
  CCorvelPreset preset;

  // Goes through the free function because preset.Param does not answer ids such as 902.
  CorvelValue Get(int32_t id) {
    CorvelValue v;
    CorvelPresetParamById(preset, id, v, 0);
    return v;
  }
  void Set(int32_t id, CorvelValue v) { CorvelPresetParamById(preset, id, v, 1); }
};

TEST_F(PresetEffects, TypesReadAsCatalogueIndexAndTypeCode) {
  EXPECT_EQ(Get(900), CorvelValue::Int(-1));
  EXPECT_EQ(Get(901), CorvelValue::Float(-1.0f));
  Set(900, CorvelValue::Int(1));
  CorvelGuid guid;
  ASSERT_TRUE(preset.GetEffect(0)->GetGuid(guid));
  EXPECT_EQ(guid, GuidOf(20));
  EXPECT_EQ(Get(900), CorvelValue::Int(1));
  EXPECT_EQ(Get(901), CorvelValue::Float(CorvelEffectTypeCode(GuidOf(20))));
  EXPECT_EQ(Get(4996), CorvelValue::Int(-1));

  // Slot 1 is set by type code and read by index: GuidOf(30) is the third catalogue entry, so 4996
  // gives 2.
  Set(4997, CorvelValue::Float(CorvelEffectTypeCode(GuidOf(30))));
  EXPECT_EQ(Get(4996), CorvelValue::Int(2));
  Set(4997, CorvelValue::Float(1.5f));  // no such type: the slot empties
  EXPECT_EQ(preset.GetEffect(1), nullptr);
  Set(900, CorvelValue::Int(-1));
  EXPECT_EQ(preset.GetEffect(0), nullptr);

  // The slot forms: a slot index of 2 or more does nothing.
  CorvelValue v = CorvelValue::Int(7);
  preset.EffectTypeIndex(2, v, 0);
  EXPECT_EQ(v, CorvelValue::Int(7));
}

TEST_F(PresetEffects, RecordIdsReachTheRecordInTheirSlot) {
  Set(900, CorvelValue::Int(0));
  Set(4996, CorvelValue::Int(1));
  auto* a = static_cast<FakeFx*>(preset.GetEffect(0)->GetDefinition());
  auto* b = static_cast<FakeFx*>(preset.GetEffect(1)->GetDefinition());
  Set(902, CorvelValue::Float(0.25f));
  Set(904, CorvelValue::Int(2));
  // 4998 is 902 + 4096, parameter 0 of slot 1. Parameter 2 was set only through 904 in slot 0, so
  // it must stay 0 in b.
  Set(4998, CorvelValue::Float(0.75f));
  EXPECT_FLOAT_EQ(a->values[0], 0.25f);
  EXPECT_FLOAT_EQ(a->values[2], 2.0f);
  EXPECT_FLOAT_EQ(b->values[0], 0.75f);
  EXPECT_FLOAT_EQ(b->values[2], 0.0f);
  EXPECT_EQ(Get(4998), CorvelValue::Float(0.75f));
  // The preset itself does not answer them.
  CorvelValue v;
  preset.Param(902, v, 0);
  EXPECT_EQ(v, CorvelValue::Int(0));
  // An empty slot answers nothing.
  Set(4996, CorvelValue::Int(-1));
  v = CorvelValue::Int(5);
  CorvelPresetParamById(preset, 4998, v, 0);
  EXPECT_EQ(v, CorvelValue::Int(5));
}

}  // namespace

// Multisetup part reads by id: defaults, filled parts, indexes outside the
// parts, master effects.
#include <gtest/gtest.h>

#include <string>

#include "FakeEffects.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelParamIds.h"
#include "model/UCvEffectCreator.h"

using namespace model_test;

namespace {

// Reads a multisetup by part and id and compares the answers with rows of expected values. Check
// runs one row: it calls PartParam and names the id and part in any failure. The rows start from a
// default multisetup, then from one whose part 17 was filled field by field, and the last test
// puts an effect into a master slot. That test also calls CorvelMasterEffectParam, which sets a
// record parameter when its last argument is 1.
struct Case {
  int32_t id;
  // Ids of the whole multisetup ignore it: 319 gives the same tempo for 0 and 500. For 629 it is a
  // master output index from 0 to 3.
  int32_t part;
  CorvelValue expected;
};

CorvelValue I(int32_t i) { return CorvelValue::Int(i); }
CorvelValue F(float f) { return CorvelValue::Float(f); }

void Check(const CCorvelMultiSetup& m, const Case& c) {
  SCOPED_TRACE("id " + std::to_string(c.id) + " part " + std::to_string(c.part));
  // Starts as a Double because the rows expect only Int or Float.
  CorvelValue v = CorvelValue::Double(1.0);
  m.PartParam(c.part, c.id, v);
  EXPECT_EQ(v, c.expected);
}

// The answer outside 0 to 63 depends on the id and need not be the default: 323 gives 127 inside
// and -1 at 64, 551 gives 255 in both places, 820 gives -1 inside and 0 at 64.
TEST(MultiSetupParam, DefaultsAndIndexesOutsideTheParts) {
  CCorvelMultiSetup m;
  m.masterOutputs[1] = 5;
  const Case cases[] = {
      {321, 0, I(-1)},   {321, 63, I(-1)},  {323, 10, I(127)}, {551, 3, I(255)},   {800, 0, I(1)},
      {801, 63, I(1)},   {820, 5, I(-1)},   {323, 64, I(-1)},  {321, -1, I(-1)},   {322, 64, I(-1)},
      {324, 99, I(-1)},  {327, 64, I(-1)},  {680, -5, I(-1)},  {551, 64, I(255)},  {628, 64, I(0)},
      {800, -1, I(0)},   {801, 64, I(0)},   {820, 64, I(0)},   {629, 1, I(5)},     {629, 3, I(-1)},
      {629, -2, I(0)},   {629, 4, I(0)},    {319, 0, F(120)},  {319, 500, F(120)}, {864, -9, I(1)},
      {9093, 0, F(-1)},  {9092, 0, I(-1)},  {13189, 0, F(-1)}, {17284, 0, I(-1)},  {400, 0, I(0)},
      {400, 64, I(0)},   {9094, 0, I(0)},   {0, 0, I(0)},      {681, 0, I(0)},
  };
  for (const Case& c : cases) Check(m, c);
}

TEST(MultiSetupParam, PartFieldsReadSignExtendedExceptTheFilter) {
  CCorvelMultiSetup m;
  CorvelMultiPart& p = m.parts[17];
  p.presetNumber = 129;
  p.channelSetting = -5;
  p.volume = 90;
  p.pan = -30;
  // Gives -60 to 75 in steps of 9, so the values differ from each other and fit a signed byte.
  for (int32_t i = 0; i < 16; ++i) p.controllers[i] = static_cast<int8_t>(i * 9 - 60);
  p.filterSetting = 200;
  p.outputBus = -1;
  m.insertEnables[17][0] = 0;
  m.insertEnables[17][1] = 1;
  m.tempoLocks[17] = -300;
  m.masterEnables[2] = 0;
  m.tempo = 97.5f;
  const Case cases[] = {
      {321, 17, I(129)}, {322, 17, I(-5)}, {323, 17, I(90)},  {324, 17, I(-30)},  {327, 17, I(-60)},
      {338, 17, I(39)},  {677, 17, I(48)}, {680, 17, I(75)},  {551, 17, I(200)},  {628, 17, I(-1)},
      {800, 17, I(0)},   {801, 17, I(1)},  {820, 17, I(-300)}, {866, 17, I(0)},   {865, 0, I(1)},
      {319, -1, F(97.5f)}, {321, 16, I(-1)},
  };
  for (const Case& c : cases) Check(m, c);
  // Every controller id reads its own controller.
  for (int32_t i = 0; i < 16; ++i) Check(m, {i < 12 ? 327 + i : 677 + (i - 12), 17, I(i * 9 - 60)});
  // The instance bits are part of the id: a part id of another instance, and
  // the effect-type ids of the preset's instances, name nothing here.
  const Case others[] = {
      {321 + 4096, 17, I(0)}, {323 + 2 * 4096, 17, I(0)}, {628 + 4096, 17, I(0)}, {319 + 4096, 0, I(0)},
      {900, 0, I(0)},         {901, 0, I(0)},             {4996, 0, I(0)},       {4997, 0, I(0)},
      {900 + 5 * 4096, 0, I(0)}, {864 + 4096, 0, I(0)},
  };
  for (const Case& c : others) Check(m, c);
}

// An instance adds 4096 to an id, and the master slots are instances 2 to 4. So 13188 is 900 + 3 *
// 4096, the type index of slot 1, whatever part is passed.
TEST(MultiSetupParam, MasterEffectTypesAndRecordIds) {
  FakeCatalogue catalogue({GuidOf(1), GuidOf(2)});
  CCorvelMultiSetup m;
  m.SetMasterEffect(1, new CCorvelEffect(catalogue.CreateByIndex(1)));
  const Case cases[] = {
      {9092, 0, I(-1)}, {9093, 0, F(-1)}, {13188, 0, I(1)}, {13188, 70, I(1)},
      {13189, 0, F(CorvelEffectTypeCode(GuidOf(2)))}, {17285, 0, F(-1)},
  };
  for (const Case& c : cases) Check(m, c);

  CorvelValue v = CorvelValue::Float(0.3f);
  EXPECT_TRUE(CorvelMasterEffectParam(m, 13190, v, 1));
  EXPECT_FLOAT_EQ(static_cast<FakeFx*>(m.GetMasterEffect(1)->GetDefinition())->values[0], 0.3f);
  v = CorvelValue::Int(4);
  EXPECT_TRUE(CorvelMasterEffectParam(m, 9094, v, 0));  // empty slot: nothing answered
  EXPECT_EQ(v, CorvelValue::Int(4));
  // The result tells whether the id lies in a master slot's record range, 902 to 926 plus its
  // instance. Plain 902 is instance 0, and 17311 is 927 + 4 * 4096, one past the range.
  EXPECT_FALSE(CorvelMasterEffectParam(m, 902, v, 0));
  EXPECT_FALSE(CorvelMasterEffectParam(m, 17311, v, 0));
  EXPECT_FALSE(CorvelMasterEffectParam(m, 9093, v, 0));  // the type, not a record parameter
  v = CorvelValue::Int(7);
  EXPECT_TRUE(CorvelMasterEffectParam(m, 13193, v, 1));  // parameter 3 of effect 2
  EXPECT_FLOAT_EQ(static_cast<FakeFx*>(m.GetMasterEffect(1)->GetDefinition())->values[3], 7.0f);
  EXPECT_TRUE(CorvelMasterEffectParam(m, 13214, v, 0));  // the last id of its range
}

}  // namespace

// Modulators, their tables, cords, the effect catalogue, the filter and effect records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "FakeEffects.h"
#include "ModelTestSupport.h"
#include "model/CorvelEffect.h"
#include "model/CorvelFilter.h"
#include "model/CorvelModelMath.h"
#include "model/CorvelModulator.h"
#include "model/CorvelRouting.h"
#include "model/CorvelSampleZone.h"
#include "platform/CorvelChunk.h"

using namespace model_test;

namespace {

// Writes the object, reads it back through the stream constructor and returns the result for field
// checks. T needs a Write method, a number and a constructor taking a stream and that number.
template <typename T>
T RoundTrip(const T& m, Bytes* bytesOut = nullptr) {
  const Bytes bytes = Written([&](CCorvelStream* s) { m.Write(s); });
  if (bytesOut) *bytesOut = bytes;
  Reader r(bytes);
  T back(r.get(), m.number);
  EXPECT_EQ(r->GetStatus(), 0);
  // The reader has to end exactly behind the chunk, or whatever follows in a file would be read
  // from the wrong place.
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(bytes.size()));
  return back;
}

// Table position -1 gives the first entry and 2 gives the last, so positions outside 0 to 1 are
// limited rather than extrapolated.
TEST(Tables, Ends) {
  EXPECT_DOUBLE_EQ(CorvelSegmentTable().entries[127], 163.6);
  EXPECT_DOUBLE_EQ(CorvelSegmentTable().entries[128], 173.328162);
  EXPECT_DOUBLE_EQ(CorvelSegmentTable().entries[255], 265931.583592);
  EXPECT_DOUBLE_EQ(CorvelTableToValue(CorvelRateTable(), -1.0), 0.081);
  EXPECT_DOUBLE_EQ(CorvelTableToValue(CorvelRateTable(), 2.0), 18.147);
  // A NaN fails every ordered comparison, so a limit has to be written with it in mind before the
  // value becomes an index. Here it ends at the low end, while the inverse lookup below gives 1.
  EXPECT_DOUBLE_EQ(CorvelTableToValue(CorvelRateTable(), NAN), 0.081);
  EXPECT_FLOAT_EQ(CorvelValueFromTable(CorvelDelayTable(), NAN), 1.0f);
  // Zero lies below the first rate entry, 0.081, and the inverse reports that as a negative
  // position instead of limiting it to 0.
  EXPECT_LT(CorvelValueFromTable(CorvelRateTable(), 0.0), 0.0f);
}

TEST(Envelope, SegmentDurationsAndLevels) {
  CCorvelEnvelope e(0);
  // Position 0.5 * 255 = 127.5 lies halfway between entries 127 and 128: (163.6 + 173.328162) / 2
  // = 168.464081.
  e.segments[0].rate = 0.5f;
  EXPECT_NEAR(e.SegmentSeconds(0), 168.464081, 1e-4);
  e.segments[1].level = e.segments[0].level;  // no change counts as full scale
  e.segments[1].rate = 0.5f;
  EXPECT_NEAR(e.SegmentSeconds(1), 168.464081, 1e-4);
  // Only indices 0 to 5 are segments; 6 gives no time at all.
  EXPECT_EQ(e.SegmentSeconds(6), 0.0f);

  CCorvelEnvelope k(0);
  k.segments[0].rate = 0.3f;
  k.segments[1].rate = 0.4f;
  k.segments[1].level = 0.2f;
  const float t0 = k.SegmentSeconds(0), t1 = k.SegmentSeconds(1);
  float level = 50;
  // The level of segment 0 is also the starting point of segment 1, so changing it alters the
  // distance both travel. Both rates have to be adjusted to keep the two durations, which the next
  // checks compare with t0 and t1.
  k.LevelParam(level, 0, 1);
  EXPECT_FLOAT_EQ(k.segments[0].level, 0.5f);
  EXPECT_NEAR(k.SegmentSeconds(0), t0, t0 * 1e-4);
  EXPECT_NEAR(k.SegmentSeconds(1), t1, t1 * 1e-4);

  CCorvelEnvelope fresh(0);
  fresh.SetSegmentFromTime(0.218, 4);
  // The time lies a sixth of the way from table entry 22 to 23, and the rate is that position
  // divided by 255.
  EXPECT_NEAR(fresh.segments[4].rate, (22 + 1.0 / 6) / 255, 1e-6);
}

TEST(Envelope, ModeSwitchScalesRates) {
  CCorvelEnvelope e(1);
  e.segments[2].rate = 0.3f;
  int32_t m = 2;
  e.ModeParam(m, 1);
  // Going from mode 1 to 2 multiplies the rates by 128 / 63, so 0.3 becomes about 0.6095.
  EXPECT_NEAR(e.segments[2].rate, 0.3 * 128 / 63, 1e-6);
  // Setting the mode that is already in force must not scale the rates a second time.
  e.ModeParam(m, 1);
  EXPECT_NEAR(e.segments[2].rate, 0.3 * 128 / 63, 1e-6);
  m = 1;
  e.ModeParam(m, 1);
  // Switching back undoes the factor, so the original 0.3 returns.
  EXPECT_NEAR(e.segments[2].rate, 0.3f, 1e-6);
  m = 2;
  e.ModeParam(m, 1);
  float t = 200;
  e.TimeParam(t, 3, 1);
  // A time of 200 is too long for this mode and ends at the highest rate position.
  EXPECT_FLOAT_EQ(e.segments[3].rate, 1.0f);
}

TEST(Envelope, ChunkRoundTripAndVersionOne) {
  CCorvelEnvelope e(2);
  e.delay = 0.25f;
  e.repeat = 3;
  e.mode = 2;
  // Each segment gets its own rate, level and flag, so swapped fields or segments would show up.
  for (int k = 0; k < 6; ++k) e.segments[k] = CorvelEnvelopeSegment{0.1f * k, -0.5f + 0.2f * k, static_cast<uint8_t>(k)};
  Bytes bytes;
  const CCorvelEnvelope back = RoundTrip(e, &bytes);
  // Eight bytes of tag and size, then 64 of body: version and delay at four each, two single
  // bytes, and six segments of 4 + 4 + 1.
  EXPECT_EQ(bytes.size(), 8u + 64u);
  EXPECT_NEAR(back.delay, e.delay, 1e-5);
  EXPECT_EQ(back.repeat, 3);
  EXPECT_EQ(back.mode, 2);
  EXPECT_EQ(back.number, 2u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(back.segments[k].rate, e.segments[k].rate);
    EXPECT_NEAR(back.segments[k].level, e.segments[k].level, 1e-6);
    EXPECT_EQ(back.segments[k].flag, k);
  }
  Build v1;
  // A version 1 body has the same length but is read differently: the stored rate 0.6 comes back
  // as 0.3, a level of 250 is limited to 1.0, and the mode is 2 although neither single byte holds
  // that value.
  v1.U32(1).F32(0).U8(9).U8(0);
  for (int k = 0; k < 6; ++k) v1.F32(0.6f).F32(250).U8(0);
  Reader r(Build().Chunk("K8Ev", v1).out);
  CCorvelEnvelope old(r.get(), 0);
  EXPECT_FLOAT_EQ(old.segments[0].rate, 0.3f);
  EXPECT_FLOAT_EQ(old.segments[0].level, 1.0f);
  EXPECT_EQ(old.mode, 2);
}

TEST(LFO, ChunkRoundTripKeepsAnOddShape) {
  CCorvelLFO l(3);
  l.delay = 0.4f;
  l.frequency = 0.7f;
  l.tempoRate = 25;
  l.shape = 200;  // not a shape the setter makes; kept as stored
  l.variation = 0.33f;
  l.keySync = 1;
  l.tempoSync = 1;
  l.tempoDelay = 9;
  Bytes bytes;
  const CCorvelLFO back = RoundTrip(l, &bytes);
  // The body is two bytes longer than the 20-byte version 1 body built in the next test, which has
  // no tempoDelay.
  EXPECT_EQ(bytes.size(), 8u + 22u);
  EXPECT_NEAR(back.frequency, 0.7f, 1e-5);
  EXPECT_EQ(back.shape, 200);
  EXPECT_NEAR(back.variation, 0.33f, 1e-6);
  EXPECT_EQ(back.tempoDelay, 9);
  EXPECT_EQ(back.tempoSync, 1);
  // Writing the copy again must give identical bytes, which catches small drifts that the
  // tolerances above would let through.
  EXPECT_EQ(Written([&](CCorvelStream* s) { back.Write(s); }), bytes);
}

TEST(LFO, ReadingAndSettingLimits) {
  // The tempo rate is limited on reading: 0 is raised to 1 and 40 lowered to 25.
  for (auto [stored, expect] : {std::pair{0, 1}, std::pair{40, 25}}) {
    Build b;
    b.U32(1).F32(0).F32(1).U8(static_cast<uint32_t>(stored)).U8(0).F32(0).U8(0).U8(0);
    Reader r(Build().Chunk("K8LF", b).out);
    CCorvelLFO l(r.get(), 3);
    EXPECT_EQ(l.tempoRate, expect);
    EXPECT_EQ(l.tempoDelay, 0);  // version 1 has none
  }
  CCorvelLFO l(3);
  // Unlike the reader, the setter only lets certain shapes in: 20 falls to 15 and 200 goes to 255,
  // while 7 and 255 stay. The last argument is 1 to set and 0 to fetch the value back.
  for (auto [set, expect] : {std::pair{255, 255}, std::pair{20, 15}, std::pair{200, 255}, std::pair{7, 7}}) {
    int32_t v = set;
    l.ShapeParam(v, 1);
    l.ShapeParam(v, 0);
    EXPECT_EQ(v, expect) << set;
  }
}

TEST(FuncGen, ChunkRoundTripAndTempoRate) {
  CCorvelFuncGen f(24);
  f.rate = 0.2f;
  f.tempoRate = 7;
  f.sync = 9;  // kept as stored, limited where used
  f.direction = 4;
  f.smooth = 1;
  f.length = 100;
  f.tempoSync = 1;
  for (int i = 0; i < 64; ++i) {
    // The steps run from -1 to 31/32, all exact in a float, so the last one can be compared
    // directly.
    f.stepValues[i] = (i - 32) / 32.0f;
    f.stepTriggers[i] = i % 3 == 0;
  }
  Bytes bytes;
  const CCorvelFuncGen back = RoundTrip(f, &bytes);
  EXPECT_EQ(bytes.size(), 8u + 417u);
  EXPECT_EQ(back.sync, 9);
  // The raw sync 9 survives in the field, but SyncMode() limits it to 2 for use. Likewise length
  // stays 100 while LastStep() stops at 63, the last of the 64 steps.
  EXPECT_EQ(back.SyncMode(), 2);
  EXPECT_EQ(back.length, 100);
  EXPECT_EQ(back.LastStep(), 63);
  EXPECT_EQ(back.stepTriggers[3], 1);
  EXPECT_FLOAT_EQ(back.stepValues[63], 31 / 32.0f);
  EXPECT_EQ(Written([&](CCorvelStream* s) { back.Write(s); }), bytes);

  Build b;
  // The five leading fields take 20 bytes, and zeros fill the body to its full 417. The negative
  // tempo rate has to come back as 0.
  b.U32(1).F32(0).F32(1).U32(0).U32(static_cast<uint32_t>(-3)).Zeros(417 - 20);
  Reader r(Build().Chunk("KFGn", b).out);
  EXPECT_EQ(CCorvelFuncGen(r.get(), 23).tempoRate, 0);
}

TEST(RampAndLag, RatesFromFileAndSetters) {
  // A stored 0.3 is taken as it is. The stored 2.0 is not cut to 1.0 but converted, and comes out
  // near 0.2331.
  for (auto [stored, expect] : {std::pair{0.3f, 0.3f}, std::pair{2.0f, 0.2331f}}) {
    Reader r(Build().Chunk("KRmp", Build().U32(1).F32(0).F32(stored).U8(5).U8(0)).out);
    CCorvelRamp ramp(r.get(), 129);
    EXPECT_NEAR(ramp.rate, expect, 1e-4);
    EXPECT_EQ(ramp.flag, 5);
  }
  CCorvelLag lag(5);
  float v = 12;
  lag.RateParam(v, 1);
  // The setter's scale is ten times the stored one, so 12 is limited to 1.0 and read back as 10.
  EXPECT_FLOAT_EQ(lag.rate, 1.0f);
  lag.RateParam(v, 0);
  EXPECT_FLOAT_EQ(v, 10.0f);
}

TEST(Modulators, WrongTagKeepsDefaultsAndNumber) {
  Reader r(Build().Chunk("K8Cd", Build().U32(1)).out);
  CCorvelLFO l(r.get(), 4);
  EXPECT_EQ(l.number, 4u);
  EXPECT_FLOAT_EQ(l.frequency, 0.5f);
  // The failed open leaves the position at 0, ahead of the foreign chunk, and the object keeps its
  // defaults and the number it was given.
  EXPECT_EQ(r->GetStatus(), kCorvelCannotOpen);
  EXPECT_EQ(r->Tell(), 0);
}

// Passing the full size as the minimum means that every cut, even by one byte, must set a stream
// status. The larger FuncGen chunk gets fewer corrupted copies than the others.
TEST(Modulators, TruncatedAndCorruptedChunks) {
  const Bytes env = Written([](CCorvelStream* s) { CCorvelEnvelope(0).Write(s); });
  Torture(env, [](CCorvelStream* s) { CCorvelEnvelope e(s, 0); }, env.size());
  const Bytes fg = Written([](CCorvelStream* s) { CCorvelFuncGen(23).Write(s); });
  Torture(fg, [](CCorvelStream* s) { CCorvelFuncGen f(s, 23); }, fg.size(), 100);
  const Bytes lfo = Written([](CCorvelStream* s) { CCorvelLFO(3).Write(s); });
  Torture(lfo, [](CCorvelStream* s) { CCorvelLFO l(s, 3); }, lfo.size());
  const Bytes cord = Written([](CCorvelStream* s) { CCorvelRouting(1, 2, 0.5f).Write(s); });
  Torture(cord, [](CCorvelStream* s) { CCorvelRouting c(s); }, cord.size());
}

TEST(Routing, AmountIsLimitedAndListsCopyEmptyEntries) {
  // Stored amounts are percentages limited to -1 to 1: 250 gives 1.0, and NaN lands on the low
  // end.
  for (auto [stored, expect] : {std::pair{250.0f, 1.0f}, std::pair{-100.0f, -1.0f}, std::pair{NAN, -1.0f}}) {
    Reader r(Build().Chunk("K8Cd", Build().U32(1).U8(7).U8(8).F32(stored)).out);
    CCorvelRouting c(r.get());
    EXPECT_FLOAT_EQ(c.amount, expect);
    EXPECT_EQ(c.destination, 8);
  }
  CCorvelRoutingList list;
  list.Append(new CCorvelRouting(1, 2, 0.25f));
  // An empty entry must survive the copy as an empty entry, or the cords behind it would move to
  // other indices.
  list.Append(nullptr);
  CCorvelRoutingList copy(list);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetCord(0)->amount, 0.25f);
  EXPECT_EQ(copy.GetAt(1), nullptr);
}

// Records the argument of each relink request; the other two overrides only give fixed answers.
class CountingBank : public CCorvelZoneBank {
 public:
  int64_t GetZoneSampleFrames(int32_t) override { return -1; }
  bool MakeZoneSampleResident(int32_t) override { return true; }
  void RebuildSampleZoneLinks(int32_t i) override { calls.push_back(i); }
  std::vector<int32_t> calls;
};

TEST(Routing, DestinationSeventeenRelinksEverySample) {
  CountingBank bank;
  CCorvelRouting cord;
  int32_t v = 56;
  cord.DestinationParam(v, 1, &bank, nullptr, nullptr);
  EXPECT_TRUE(bank.calls.empty());
  v = 17;
  cord.DestinationParam(v, 1, &bank, nullptr, nullptr);
  ASSERT_EQ(bank.calls.size(), 1u);
  // One call with -1 stands for all samples, instead of one call per sample. Destination 56
  // triggered none.
  EXPECT_EQ(bank.calls[0], -1);
}

TEST(EffectCatalogue, Crc32AndTypeCodes) {
  // 0xCBF43926 is the standard check value of CRC-32 for the digits 1 to 9.
  EXPECT_EQ(CorvelCrc32("123456789", 9), 0xCBF43926u);
  FakeCatalogue cat({GuidOf(1), GuidOf(2)});
  const float code = cat.TypeCodeOfGuid(GuidOf(2));
  uint32_t bits;
  // The type code is a CRC carried in the bits of a float, so it has to be copied out bit by bit;
  // a numeric conversion would destroy it.
  std::memcpy(&bits, &code, 4);
  EXPECT_EQ(bits, CorvelCrc32(GuidOf(2).bytes, 16));
  EXPECT_EQ(cat.IndexOfTypeCode(code), 1);
  EXPECT_EQ(cat.IndexOfGuid(GuidOf(1)), 0);
  EXPECT_EQ(cat.IndexOfGuid(GuidOf(9)), -1);
  EXPECT_TRUE(cat.GetGuid(-1).IsZero());
  EXPECT_EQ(cat.CreateByGuid(GuidOf(9)), nullptr);
}

// A catalogue whose one type code is a NaN pattern: compared as a number it
// would never be found again.
class NanCatalogue : public FakeCatalogue {
 public:
  NanCatalogue() : FakeCatalogue({GuidOf(5)}) {}
  float TypeCodeOfGuid(const CorvelGuid&) override {
    // All exponent bits are set and the mantissa is not zero, so this is a NaN, which is unequal
    // even to itself.
    const uint32_t bits = 0x7FC01234u;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

TEST(EffectCatalogue, NanPatternCodesAreFound) {
  NanCatalogue cat;
  EXPECT_EQ(cat.IndexOfTypeCode(cat.TypeCodeOfGuid(GuidOf(5))), 0);
  EXPECT_EQ(cat.IndexOfTypeCode(0.0f), -1);
}

TEST(EffectCatalogue, DestructorClearsThePointer) {
  {
    FakeCatalogue cat({});
    EXPECT_EQ(gCvEffectCreator, &cat);
  }
  // The global pointer must not outlive the catalogue it refers to. The test after next relies on
  // this when it deletes its catalogue early.
  EXPECT_EQ(gCvEffectCreator, nullptr);
}

TEST(Filter, ChunkDefaultsLimitsAndOlderRecord) {
  CCorvelFilter f;
  EXPECT_EQ(f.type, 127);
  EXPECT_FLOAT_EQ(f.frequency, 1.0f);
  f.type = 104;
  f.frequency = 0.5f;
  f.gain = 1.0f;
  for (int i = 0; i < 8; ++i) f.morph[i] = static_cast<int8_t>(i - 4);
  f.reserved[2] = 9;
  f.sections[5] = CorvelFilterSection{3, 10, 20, 30, 40, 50};
  const Bytes bytes = Written([&](CCorvelStream* s) { f.Write(s); });
  ASSERT_EQ(bytes.size(), 8u + 62u);
  // The filter constructor reads the bare 62-byte body, so the eight bytes of tag and size are cut
  // off first.
  Reader r(Bytes(bytes.begin() + 8, bytes.end()));
  CCorvelFilter back(r.get());
  EXPECT_EQ(Written([&](CCorvelStream* s) { back.Write(s); }), bytes);
  const Bytes old = Written([&](CCorvelStream* s) { f.WriteLegacy(s); });
  ASSERT_EQ(old.size(), 52u);
  EXPECT_EQ(old[2], 127);
  EXPECT_EQ(old[3], 127);

  Build b;
  // The same 1.5 goes into frequency and gain: frequency is kept as stored, gain is limited to
  // 1.0.
  b.U32(1).U8(0).F32(1.5f).F32(1.5f).Zeros(49);
  Reader r2(b.out);
  CCorvelFilter read(r2.get());
  EXPECT_FLOAT_EQ(read.frequency, 1.5f);
  EXPECT_FLOAT_EQ(read.gain, 1.0f);
}

TEST(Filter, SectionsAndSetParam) {
  CCorvelFilter f;
  int32_t v = 9;
  // Parameter 24 reaches the type of section 4, limited to the range 0 to 4.
  f.SectionParam(v, 24, 1);
  EXPECT_EQ(f.sections[4].type, 4);
  v = -3;
  f.SectionParam(v, 24, 1);
  EXPECT_EQ(f.sections[4].type, 0);
  v = 5;
  f.SectionParam(v, 31, 0);
  EXPECT_EQ(v, 0);
  // SetParam returns the value that took effect, here the limited 1.0 and not the 2.0 passed in.
  EXPECT_FLOAT_EQ(f.SetParam(84, CorvelValue::Float(2.0f)), 1.0f);
  EXPECT_FLOAT_EQ(f.gain, 1.0f);
  f.SetParam(553, CorvelValue::Int(300));
  // The type keeps only the low eight bits: 300 - 256 = 44. It wraps rather than stopping at a
  // limit.
  EXPECT_EQ(f.type, 44);
}

TEST(Effect, ParamConversions) {
  FakeCatalogue cat({GuidOf(1)});
  CCorvelEffect e(cat.CreateByIndex(0));
  CorvelValue v = CorvelValue::Float(0.5f);
  e.Param(1, v, 1);  // on/off from a float
  CorvelValue out;
  e.Param(1, out, 0);
  // The kind of a value read back is decided by the parameter, not by the kind it was set with. So
  // 0.5 comes back as a bool, 2.9 is cut to the int 2, and true becomes 1.0.
  EXPECT_EQ(out.kind, kCorvelValueBool);
  EXPECT_EQ(out.AsInt(), 1);
  v = CorvelValue::Float(2.9f);
  e.Param(2, v, 1);
  e.Param(2, out, 0);
  EXPECT_EQ(out.kind, kCorvelValueInt);
  EXPECT_EQ(out.AsInt(), 2);
  v = CorvelValue::Bool(true);
  e.Param(0, v, 1);
  e.Param(0, out, 0);
  EXPECT_FLOAT_EQ(out.AsFloat(), 1.0f);
  CorvelValue untouched = CorvelValue::Int(77);
  // An index without a parameter leaves the caller's value alone.
  e.Param(9, untouched, 0);
  EXPECT_EQ(untouched.AsInt(), 77);
}

TEST(Effect, CopyGoesThroughTheState) {
  // Allocated on the heap so that it can be deleted in the middle of the test, before the second
  // copy.
  auto* cat = new FakeCatalogue({GuidOf(1)});
  CCorvelEffect source(cat->CreateByIndex(0));
  static_cast<FakeFx*>(source.GetDefinition())->values[3] = 42;
  CCorvelEffect copy(source);
  ASSERT_NE(copy.GetDefinition(), nullptr);
  // The copy must own a separate definition that has received the state; sharing one would let a
  // change in either effect reach the other.
  EXPECT_NE(copy.GetDefinition(), source.GetDefinition());
  EXPECT_EQ(static_cast<FakeFx*>(copy.GetDefinition())->values[3], 42);
  delete cat;
  // Copying needs the catalogue to create the definition. With it gone, the copy has none, and
  // Param must cope with that and leave its argument unchanged.
  CCorvelEffect orphan(source);  // the type is no longer available
  EXPECT_EQ(orphan.GetDefinition(), nullptr);
  CorvelValue v = CorvelValue::Int(5);
  orphan.Param(0, v, 1);
  EXPECT_EQ(v.AsInt(), 5);
}

// The claimed size is passed separately from the state, so a record can state a length its chunk
// does not hold.
Build Kqe1(uint32_t slot, const CorvelGuid& g, const Bytes& state, uint32_t claimedSize) {
  Build b;
  b.U32(1).U32(slot).Raw(Bytes(g.bytes, g.bytes + 16)).U32(claimedSize).Raw(state);
  return Build().Chunk("KQE1", b);
}

TEST(Effect, StatesChunkSkipsBadRecords) {
  FakeCatalogue cat({GuidOf(1)});
  const float vals[4] = {0.25f, 1, 2, 3};
  Bytes state(16);
  std::memcpy(state.data(), vals, 16);
  Build members;
  members.Chunk("KQEh", Build().U32(1).U32(1000000));  // the count cannot be believed
  members.Raw(Kqe1(7, GuidOf(1), state, 16).out);       // bad slot
  members.Raw(Kqe1(0, GuidOf(1), state, 5000).out);     // state larger than its chunk
  // Slot 1 still receives an effect, but its 12-byte state is not applied, so its first value
  // stays at the default 0.5 checked below.
  members.Raw(Kqe1(1, GuidOf(1), Bytes(12, 0), 12).out);  // wrong size: the definition ignores it
  // A good record after the bad ones shows that each of them was skipped to its proper end. Slot 0
  // gets its effect from here.
  members.Raw(Kqe1(0, GuidOf(1), state, 16).out);
  Reader r(Build().Chunk("KQEd", members).out);
  CCorvelEffect* slots[2] = {};
  {
    CCorvelTagReader chunk(r.get(), CorvelMakeTag("KQEd"));
    CorvelReadEffectStates(r.get(), chunk, slots, 2);
  }
  ASSERT_NE(slots[0], nullptr);
  // The slot holds the only reference, which the release loop at the end gives back.
  EXPECT_EQ(slots[0]->refCount, 1);
  EXPECT_EQ(static_cast<FakeFx*>(slots[0]->GetDefinition())->values[3], 3);
  ASSERT_NE(slots[1], nullptr);
  EXPECT_FLOAT_EQ(static_cast<FakeFx*>(slots[1]->GetDefinition())->values[0], 0.5f);
  for (auto*& s : slots) CorvelReleaseEffect(s);
}

}  // namespace

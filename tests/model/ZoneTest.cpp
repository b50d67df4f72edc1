// Sample zones: chunk, older record and parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "ModelEquality.h"
#include "ModelTestSupport.h"
#include "model/CorvelK7Voice.h"
#include "model/CorvelModelMath.h"
#include "model/CorvelSampleZone.h"

using namespace model_test;

namespace {

// Stands in for a bank that knows one sample, index 3 with 1000 frames, so its last frame is 999.
// Other indexes report -1 frames. Loading fails only for index 3 while failResident is set, and
// rebuilt records, in order, the indexes whose links were rebuilt.
class FakeBank : public CCorvelZoneBank {
 public:
  int64_t GetZoneSampleFrames(int32_t index) override { return index == 3 ? 1000 : -1; }
  bool MakeZoneSampleResident(int32_t index) override {
    ++residentCalls;
    return !(index == 3 && failResident);
  }
  void RebuildSampleZoneLinks(int32_t index) override { rebuilt.push_back(index); }
  bool failResident = false;
  int residentCalls = 0;
  std::vector<int32_t> rebuilt;
};

CCorvelSampleZone BusyZone() {
  CCorvelSampleZone z;
  z.sampleIndex = 3;
  z.fineTune = -0.37f;
  z.originalKey = 71;
  z.gain = 0.5f;
  // The pan comes from a signed step, the form the header byte takes, so writing and reading it
  // back loses nothing to rounding.
  z.pan = CorvelDecodePan(-20);
  z.startFrame = 10;
  z.endFrame = 900;
  z.SetMute(true);
  z.solo = 1;
  z.mode = 2;
  *z.GetKeyWindow() = CCorvelTrapWin(36, 2, 3, 59);
  *z.GetVelocityWindow() = CCorvelTrapWin(10, 0, 5, 100);
  return z;
}

// Reads in the order the zone is written, header chunk first and window list second; each call
// starts where the one before left the stream.
CCorvelSampleZone ReadZone(CCorvelStream* s) {
  CCorvelSampleZone z(false);
  z.ReadHeader(s);
  z.ReadWindows(s);
  return z;
}

TEST(SampleZone, RoundTripsThroughItsChunks) {
  const CCorvelSampleZone z = BusyZone();
  const Bytes bytes = Written([&](CCorvelStream* s) { z.Write(s); });
  // An 8-byte chunk head and 28-byte header body, then an 8-byte list head with its 4-byte type,
  // then two windows of 8 + 8 bytes: 80 in all.
  ASSERT_EQ(bytes.size(), 8u + 28u + 8u + 4u + 2 * 16u);
  Reader r(bytes);
  const CCorvelSampleZone back = ReadZone(r.get());
  ExpectSame(back, z);
  EXPECT_EQ(r->GetStatus(), 0);
  // Writing the zone that was read must give identical bytes, which also covers anything
  // ExpectSame does not compare.
  EXPECT_EQ(Written([&](CCorvelStream* s) { back.Write(s); }), bytes);
}

TEST(SampleZone, VersionOneHeaderAndLaterTail) {
  Build v1;
  // This body stops after the pan byte, so the fields that later versions add must get defaults:
  // -1 for both frames and 0 for mute, solo and mode. Fine tune 150 is in hundredths of a semitone
  // and is limited to 1.0; gain -6 is in decibels, and 10^(-6/20) gives 0.501187.
  v1.U32(1).U16(5).F32(150).U8(48).F32(-6).U8(0xC0);  // pan -64
  Reader r(Build().Chunk("Zhdr", v1).List("TWL ", Build().Chunk("KTW ", Build().U32(1).U8(1).U8(0).U8(0).U8(9)).Chunk(
                                                       "KTW ", Build().U32(1).U8(0).U8(0).U8(0).U8(127))).out);
  const CCorvelSampleZone z = ReadZone(r.get());
  EXPECT_EQ(z.sampleIndex, 5);
  EXPECT_FLOAT_EQ(z.fineTune, 1.0f);
  EXPECT_NEAR(z.gain, 0.501187f, 1e-5);
  EXPECT_FLOAT_EQ(z.pan, 0.0f);
  EXPECT_EQ(z.startFrame, -1);
  EXPECT_EQ(z.endFrame, -1);
  EXPECT_EQ(z.mute + z.solo + z.mode, 0);
  // The two windows share one tag, so only their order tells them apart: the first, ending at 9,
  // is the key window.
  EXPECT_EQ(z.GetKeyWindow()->high, 9);

  Build v3;
  // Frames 5 and 50 are followed by four single bytes, the third being the mode, and a last 32-bit
  // value. The body is 32 bytes long, and the reader must stop right after it, at the NEXT tag.
  v3.U32(3).U16(1).F32(0).U8(60).F32(0).U8(0).U32(5).U32(50).U8(0).U8(0).U8(4).U8(0).U32(0xFFFFFFFF);
  Reader r3(Build().Chunk("Zhdr", v3).Tag("NEXT").out);
  CCorvelSampleZone z3(false);
  z3.ReadHeader(r3.get());
  EXPECT_EQ(z3.endFrame, 50);
  EXPECT_EQ(z3.mode, 4);
  EXPECT_EQ(r3->Tell(), 8 + 32);
}

TEST(SampleZone, OutOfRangeModeIsKeptAndLimitedWhereUsed) {
  CCorvelSampleZone z = BusyZone();
  z.mode = -7;  // a byte 0xF9 in a file
  const Bytes bytes = Written([&](CCorvelStream* s) { z.Write(s); });
  Reader r(bytes);
  const CCorvelSampleZone back = ReadZone(r.get());
  EXPECT_EQ(back.mode, -7);
  // The limit is applied by PlayMode and not by the reader, so saving a loaded zone again keeps
  // its mode byte as it was.
  EXPECT_EQ(back.PlayMode(), 0);
  EXPECT_EQ(Written([&](CCorvelStream* s) { back.Write(s); }), bytes);
}

TEST(SampleZone, MissingWindowListGivesFullWindowsAndStatus) {
  Reader r(Build().List("XXX ", Build().U32(0)).out);
  CCorvelSampleZone z(false);
  z.ReadWindows(r.get());
  ASSERT_NE(z.GetKeyWindow(), nullptr);
  EXPECT_TRUE(z.GetKeyWindow()->IsFull());
  EXPECT_TRUE(z.GetVelocityWindow()->IsFull());
  EXPECT_EQ(r->GetStatus(), kCorvelCannotOpen);
  // The list of another type is not consumed: the stream is back at 0, and a caller can still read
  // that list as something else.
  EXPECT_EQ(r->Tell(), 0);
}

TEST(SampleZone, TruncatedAndCorruptedChunks) {
  const CCorvelSampleZone z = BusyZone();
  const Bytes bytes = Written([&](CCorvelStream* s) { z.Write(s); });
  // Damaged bytes go through the same header-then-windows path as good ones. The resulting zone is
  // dropped, so no field values are compared here.
  Torture(bytes, [](CCorvelStream* s) { ReadZone(s); }, bytes.size());
}

// One parameter id, the value given to it and the value expected back. Only one of the two
// expectations counts, depending on the kind of value that Param returns.
struct ZoneParamCase {
  int32_t id;
  CorvelValue set;
  int32_t expectInt;  // read back
  float expectFloat;
};
class ZoneParamTest : public ::testing::TestWithParam<ZoneParamCase> {};

TEST_P(ZoneParamTest, SetThenGet) {
  const ZoneParamCase& c = GetParam();
  CCorvelSampleZone z;
  CorvelValue v = c.set;
  // The third argument chooses the direction: 1 stores v in the zone, 0 fills the value from it.
  // Both calls pass no bank, so these ids must work without one.
  z.Param(c.id, v, 1, nullptr, nullptr);
  CorvelValue out;
  z.Param(c.id, out, 0, nullptr, nullptr);
  if (out.kind == kCorvelValueFloat)
    EXPECT_NEAR(out.AsFloat(), c.expectFloat, 1e-4);
  else
    EXPECT_EQ(out.AsInt(), c.expectInt);
}

// Out-of-range values are not all treated alike. Id 44 reads back 0 for both -5 and 200, so 200 is
// not cut to the nearest limit, whereas 873 turns 7 into 4, 307 turns -90 into -64 and 308 turns
// 150 into 100.
INSTANTIATE_TEST_SUITE_P(
    Ids, ZoneParamTest,
    ::testing::Values(ZoneParamCase{44, CorvelValue::Int(-5), 0, 0}, ZoneParamCase{44, CorvelValue::Int(200), 0, 0},
                      ZoneParamCase{44, CorvelValue::Int(100), 100, 0}, ZoneParamCase{873, CorvelValue::Int(7), 4, 0},
                      ZoneParamCase{873, CorvelValue::Int(-2), 0, 0}, ZoneParamCase{307, CorvelValue::Int(-90), -64, 0},
                      ZoneParamCase{308, CorvelValue::Float(150), 0, 100}, ZoneParamCase{306, CorvelValue::Float(-6), 0, -6},
                      ZoneParamCase{309, CorvelValue::Int(20), 20, 0}, ZoneParamCase{871, CorvelValue::Int(5), 1, 0},
                      ZoneParamCase{999, CorvelValue::Int(5), 0, 0}));

TEST(SampleZone, FramesWithABankSample) {
  FakeBank bank;
  CCorvelSampleZone z;
  z.sampleIndex = 3;
  CorvelValue v = CorvelValue::Int(10);
  // Setting a start on a zone without a range also fills in the end, from the bank's 1000 frames:
  // 999.
  z.Param(CCorvelSampleZone::kIdStartFrame, v, 1, nullptr, &bank);
  EXPECT_EQ(z.startFrame, 10);
  EXPECT_EQ(z.endFrame, 999);
  v = CorvelValue::Int(0);
  // A range of 0 to 999 covers the whole sample and is stored as -1, -1. Reading the end still
  // gives the real last frame, 999.
  z.Param(CCorvelSampleZone::kIdStartFrame, v, 1, nullptr, &bank);
  EXPECT_EQ(z.startFrame, -1);
  EXPECT_EQ(z.endFrame, -1);
  CorvelValue end;
  z.Param(CCorvelSampleZone::kIdEndFrame, end, 0, nullptr, &bank);
  EXPECT_EQ(end.AsInt(), 999);

  z.startFrame = 5;
  z.endFrame = 6;
  v = CorvelValue::Int(3);
  z.Param(CCorvelSampleZone::kIdEndFrame, v, 1, nullptr, nullptr);  // no bank: whole sample
  EXPECT_EQ(z.startFrame, -1);
  EXPECT_EQ(z.endFrame, -1);

  z.sampleIndex = 2;
  z.startFrame = 5;
  z.endFrame = 6;
  v = CorvelValue::Int(3);
  // Moving to another sample drops the frame range, which belonged to the old one, and has the
  // bank rebuild the links for the new index.
  z.Param(CCorvelSampleZone::kIdSampleIndex, v, 1, nullptr, &bank);
  EXPECT_EQ(z.startFrame, -1);
  EXPECT_EQ(bank.rebuilt.back(), 3);
  z.startFrame = 5;
  z.endFrame = 6;
  z.Param(CCorvelSampleZone::kIdSampleIndex, v, 1, nullptr, &bank);  // same index keeps the range
  EXPECT_EQ(z.startFrame, 5);
}

TEST(SampleZone, BackwardModeNeedsTheSampleInMemory) {
  FakeBank bank;
  bank.failResident = true;
  CCorvelSampleZone z;
  z.sampleIndex = 3;
  z.mode = 2;
  CorvelValue v = CorvelValue::Int(1);
  // Mode 1 is taken only if the bank can load the sample; on failure the zone keeps mode 2, and a
  // later attempt can succeed.
  z.Param(CCorvelSampleZone::kIdMode, v, 1, nullptr, &bank);
  EXPECT_EQ(z.mode, 2);
  bank.failResident = false;
  z.Param(CCorvelSampleZone::kIdMode, v, 1, nullptr, &bank);
  EXPECT_EQ(z.mode, 1);
}

TEST(SampleZone, OlderRecord) {
  Build rec;
  // Two windows of four bytes, a 16-bit sample index, a 16-bit fine tune, then key, gain and pan,
  // padded to 22 bytes. Gain -120 is limited to -96 dB, which is the factor 10^-4.8.
  rec.U8(36).U8(0).U8(0).U8(47).U8(0).U8(0).U8(0).U8(127).U16(9).U16(100).U8(60).U8(static_cast<uint8_t>(-120)).U8(63)
      .Zeros(7);
  Reader r(rec.out);
  CCorvelK7SampleZone z(r.get());
  EXPECT_EQ(r->Tell(), 22);
  EXPECT_FLOAT_EQ(z.fineTune, 1.0f);
  EXPECT_NEAR(z.gain, std::pow(10.0, -4.8), 1e-9);
  EXPECT_FLOAT_EQ(z.pan, 1.0f);
  EXPECT_EQ(z.GetKeyWindow()->high, 47);
  const Bytes written = Written([&](CCorvelStream* s) { z.WriteK7(s); });
  ASSERT_EQ(written.size(), 22u);
  // Writing does not mirror the input here: a fine tune read from 100 goes out as the bytes 0 and
  // 64.
  EXPECT_EQ(written[10], 0);  // 64/64 semitone
  EXPECT_EQ(written[11], 64);
  EXPECT_EQ(static_cast<int8_t>(written[13]), -96);
}

TEST(SampleZoneList, HoldsAtMost255AndCopiesEmptyEntries) {
  CCorvelSampleZoneList list;
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(list.AppendZone(new CCorvelSampleZone));
  CCorvelSampleZone extra;
  // A refused zone stays with the caller. This one is on the stack, so the list must not keep it
  // or delete it.
  EXPECT_FALSE(list.AppendZone(&extra));
  EXPECT_EQ(list.GetCount(), 255);
  CCorvelSampleZoneList sparse;
  sparse.Append(nullptr);
  sparse.AppendZone(new CCorvelSampleZone);
  CCorvelSampleZoneList copy(sparse);
  EXPECT_EQ(copy.GetCount(), 2);
  // The copy keeps an empty entry in its place so that later zones keep their indexes, while
  // CountToWrite counts only the real zone.
  EXPECT_EQ(copy.GetAt(0), nullptr);
  EXPECT_NE(copy.GetAt(1), nullptr);
  EXPECT_EQ(copy.CountToWrite(), 1);
}

}  // namespace

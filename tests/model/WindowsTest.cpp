// Trigger windows, amplifier and oscillator blocks.
#include <gtest/gtest.h>

#include "ModelEquality.h"
#include "ModelTestSupport.h"
#include "model/CorvelAmp.h"
#include "model/CorvelModelMath.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelTrapWin.h"

using namespace model_test;

namespace {

// Window initialisers run low, low fade, high fade, high, so the two fades sit between the bounds.
struct WinCase {
  CCorvelTrapWin start;
  int which;  // 0 low, 1 low fade, 2 high, 3 high fade
  int32_t value;
  CCorvelTrapWin expect;
};

class TrapWinSetTest : public ::testing::TestWithParam<WinCase> {};

TEST_P(TrapWinSetTest, SetterKeepsInvariants) {
  const WinCase& c = GetParam();
  CCorvelTrapWin w = c.start;
  // The setters work through a variable, with 1 as second argument to store, so the constant case
  // value is copied first.
  int32_t v = c.value;
  switch (c.which) {
    case 0: w.LowParam(v, 1); break;
    case 1: w.LowFadeParam(v, 1); break;
    case 2: w.HighParam(v, 1); break;
    default: w.HighFadeParam(v, 1); break;
  }
  ExpectSame(w, c.expect);
}

// A fade can be no wider than high minus low: 80 on the window 10 to 60 becomes 50, and 20 on 60
// to 60 becomes 0. A bound pushed past the other stops at it, as 70 does at 60.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrapWinSetTest,
    ::testing::Values(WinCase{{10, 0, 0, 60}, 0, 70, {60, 0, 0, 60}},   // low never passes high
                      WinCase{{60, 0, 0, 60}, 1, 20, {60, 0, 0, 60}},   // no room for a fade
                      WinCase{{10, 0, 0, 60}, 2, 5, {10, 0, 0, 10}},    // high never below low
                      WinCase{{10, 0, 0, 60}, 3, 80, {10, 0, 50, 60}},  // fade cut to the width
                      WinCase{{10, 0, 0, 60}, 0, -4, {0, 0, 0, 60}},    // negative becomes 0
                      WinCase{{10, 0, 0, 60}, 1, 256 + 7, {10, 7, 0, 60}}));  // low byte only

TEST(TrapWin, IntersectTakesTheOverlap) {
  CCorvelTrapWin a(20, 5, 5, 80);
  a.Intersect(CCorvelTrapWin(50, 0, 0, 127));
  ExpectSame(a, CCorvelTrapWin(50, 5, 5, 80));

  // The overlap 40 to 60 is 20 wide, too narrow for two fades of 30, so they shrink to 10 each and
  // meet in the middle.
  CCorvelTrapWin b(20, 30, 30, 80);
  b.Intersect(CCorvelTrapWin(40, 0, 0, 60));
  ExpectSame(b, CCorvelTrapWin(40, 10, 10, 60));

  // Windows without common keys leave the first one unchanged; the result is not an empty window.
  CCorvelTrapWin c(20, 0, 0, 30);
  c.Intersect(CCorvelTrapWin(40, 0, 0, 60));
  ExpectSame(c, CCorvelTrapWin(20, 0, 0, 30));

  // A full window adds no limit of its own, so the result is the other window, fades included.
  CCorvelTrapWin full;
  full.Intersect(CCorvelTrapWin(1, 2, 3, 9));
  ExpectSame(full, CCorvelTrapWin(1, 2, 3, 9));
}

TEST(TrapWin, ChunksRoundTripByteForByte) {
  CCorvelCCTrapWin cc;
  cc.low = 3;
  cc.lowFade = 4;
  cc.highFade = 5;
  cc.high = 90;
  cc.controller = 201;
  const Bytes bytes = Written([&](CCorvelStream* s) { cc.Write(s); });
  // The size of 10 covers the version, four window bytes and the two-byte controller. The eight
  // bytes of tag and size are not counted, which is why reading ends at 18.
  EXPECT_EQ(bytes, (Build().Tag("KCCw").U32(10).U32(1).U8(3).U8(4).U8(5).U8(90).U16(201).out));
  Reader r(bytes);
  CCorvelCCTrapWin back(r.get());
  ExpectSame(back, cc);
  EXPECT_EQ(r->Tell(), 18);

  // A window read as stored, even when it breaks the setters' rules, writes back unchanged.
  const Bytes odd = Build().Tag("KTW ").U32(8).U32(1).U8(0x90).U8(100).U8(100).U8(5).out;
  Reader r2(odd);
  CCorvelTrapWin w(r2.get());
  // Bounds are signed bytes: 0x90 is 144 - 256 = -112.
  EXPECT_EQ(w.low, -112);
  EXPECT_EQ(Written([&](CCorvelStream* s) { w.Write(s); }), odd);
}

TEST(TrapWin, WrongTagKeepsFullWindowAndStopsAtTheTag) {
  Reader r(Build().Tag("KTWX").U32(8).U32(1).U32(0x01020304).out);
  CCorvelTrapWin w(r.get());
  EXPECT_TRUE(w.IsFull());
  EXPECT_EQ(r->GetStatus(), kCorvelCannotOpen);
  // The position is back at the start of the tag, so a caller can still read the same chunk as
  // something else.
  EXPECT_EQ(r->Tell(), 0);
}

TEST(TrapWin, LaterVersionTailIsSkipped) {
  Reader r(Build().Tag("KTW ").U32(12).U32(2).U8(1).U8(2).U8(3).U8(40).U32(0xDEADBEEF).Tag("NEXT").out);
  CCorvelTrapWin w(r.get());
  ExpectSame(w, CCorvelTrapWin(1, 2, 3, 40));
  // The size of 12 counts version, window and the four unknown bytes; with the 8-byte header the
  // next chunk starts at 20.
  EXPECT_EQ(r->Tell(), 20);
}

TEST(TrapWin, TruncatedOrCorruptedChunksGiveAStatus) {
  const Bytes valid = Written([](CCorvelStream* s) { CCorvelCCTrapWin().Write(s); });
  Torture(valid, [](CCorvelStream* s) { CCorvelCCTrapWin w(s); }, valid.size());
}

struct AmpCase {
  float fileDb;
  float level;
  float gain;
};
class AmpLevelTest : public ::testing::TestWithParam<AmpCase> {};

// The amplifier constructor starts at the version, without tag and size. The gain is derived from
// the limited level, not from the number in the file.
TEST_P(AmpLevelTest, LevelIsLimitedOnReading) {
  const AmpCase c = GetParam();
  Reader r(Build().U32(1).F32(c.fileDb).U8(0).U8(2).U8(7).U8(0).out);
  CCorvelAmp amp(r.get());
  EXPECT_FLOAT_EQ(amp.level, c.level);
  EXPECT_NEAR(amp.gain, c.gain, 1e-6);
  EXPECT_EQ(amp.output, 2);
  EXPECT_EQ(amp.envelopeDynamicRange, 7);
}

// The level is kept between -96 and 10 dB. The bottom means silence, gain 0 rather than the
// 0.0000158 the formula would give, and NaN lands there too. In between the gain is 10^(dB/20), so
// -6 dB gives about 0.501.
INSTANTIATE_TEST_SUITE_P(Levels, AmpLevelTest,
                         ::testing::Values(AmpCase{-120, -96, 0}, AmpCase{20, 10, 3.1622777f},
                                           AmpCase{-6, -6, 0.5011872f}, AmpCase{NAN, -96, 0}));

TEST(Amp, RoundTripsThroughItsChunk) {
  CCorvelAmp amp;
  amp.SetLevelDb(-12.5f);
  // Pan is stored as a code, so the test picks a value that a code can express exactly.
  amp.pan = CorvelDecodePan(-20);
  amp.output = 3;
  amp.envelopeDynamicRange = 31;
  const Bytes bytes = Written([&](CCorvelStream* s) { amp.Write(s); });
  ASSERT_EQ(bytes.size(), 20u);
  // Write puts out tag and size, but the constructor expects to start after them, so the first 8
  // bytes are cut off.
  Reader r(Bytes(bytes.begin() + 8, bytes.end()));
  CCorvelAmp back(r.get());
  ExpectSame(back, amp);
}

TEST(Amp, PanCodes) {
  CCorvelAmp amp;
  for (int32_t code : {-64, -32, 0, 1, 63}) {
    int32_t v = code;
    amp.PanParam(v, 1);
    // With 0 as second argument the call reads instead of stores; 999 is no pan code, so a call
    // that left v alone would fail.
    v = 999;
    amp.PanParam(v, 0);
    EXPECT_EQ(v, code);
  }
  int32_t v = 0;
  amp.pan = 0.25f;
  amp.PanParam(v, 0);
  // Pan 0.25 corresponds to 0.25 * 128 - 64 = -32.
  EXPECT_EQ(v, -32);
}

CCorvelOscillator BusyOscillator() {
  CCorvelOscillator o;
  o.linkFlag = 1;
  o.keyAssignGroup = 33;
  // The chunk keeps this delay in whole milliseconds, so 1.234 survives exactly as 1234.
  o.keyDelay = 1.234f;
  o.linkTarget = -7;
  o.sampleOffset = 0.25f;
  o.transpose = -12;
  o.coarseTune = 7;
  o.fineTune = 0.31f;
  o.glideRate = 0.5f;
  o.fixedPitch = 1;
  o.keyMode = 10;
  // Must follow the keyMode assignment, from which the release trigger is derived.
  o.UpdateReleaseTrigger();
  o.reserved = 0xA5;
  o.chorusWidth = 0.75f;
  o.chorusAmount = 0.5f;
  o.chorusItd = -0.5f;
  o.keyLatch = 1;
  o.glideCurve = 4;
  // Goes through the setter because speedOctaves has to change along with speed.
  o.SetSpeed(150);
  o.loopSelect = 0.4f;
  o.loopStart = 1;
  return o;
}

TEST(Oscillator, RoundTripsThroughItsChunk) {
  const CCorvelOscillator o = BusyOscillator();
  const Bytes bytes = Written([&](CCorvelStream* s) { o.Write(s); });
  ASSERT_EQ(bytes.size(), 8u + 50u);
  Reader r(Bytes(bytes.begin() + 8, bytes.end()));
  CCorvelOscillator back(r.get());
  ExpectSame(back, o);
  // Glide 0.5 is stored as 0.503 s, halfway between two table entries.
  EXPECT_NEAR(o.GlideSeconds(), 0.503f, 1e-6);
}

TEST(Oscillator, VersionOneBody) {
  Build b;
  // Version 1 has no speed, loop start or delay mode, so those read as 0. The rest is limited:
  // 12000 ms becomes 10 s, chorus width 150 percent becomes 1 and amount -5 becomes 0. The byte
  // 0xFE is the signed transpose -2.
  b.U32(1).U8(0).U8(2).U16(12000).U16(3).F32(50).U8(0xFE).U8(1).F32(25).F32(40).U8(1).U8(11).U8(9).F32(150).F32(-5)
      .U8(0x90).U8(1).U8(2);
  Reader r(b.out);
  CCorvelOscillator o(r.get());
  EXPECT_EQ(o.keyDelayMode, 0);
  EXPECT_FLOAT_EQ(o.keyDelay, 10.0f);
  EXPECT_FLOAT_EQ(o.sampleOffset, 0.5f);
  EXPECT_EQ(o.transpose, -2);
  EXPECT_FLOAT_EQ(o.fineTune, 0.25f);
  EXPECT_FLOAT_EQ(o.glideRate, 1.0f);  // 40 s is past the table
  EXPECT_EQ(o.releaseTrigger, 1);
  EXPECT_FLOAT_EQ(o.chorusWidth, 1.0f);
  EXPECT_FLOAT_EQ(o.chorusAmount, 0.0f);
  EXPECT_FLOAT_EQ(o.chorusItd, -1.0f);
  EXPECT_FLOAT_EQ(o.speed, 0.0f);
  EXPECT_EQ(o.loopStart, 0);
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(b.out.size()));
}

struct BeatsCase {
  int16_t stored;
  float expect;
};
class OscillatorBeatsTest : public ::testing::TestWithParam<BeatsCase> {};

TEST_P(OscillatorBeatsTest, VersionTwoBeatsDelayIsLimited) {
  Build b;
  // Version 2 adds two bytes at the end; the first, 1 here, switches the delay to beats. The cast
  // keeps the bit pattern of -3, which must be read back as signed to end at 0 and not at the
  // upper limit of 25.
  b.U32(2).U8(0).U8(0).U16(static_cast<uint16_t>(GetParam().stored)).U16(0).F32(0).U8(0).U8(0).F32(0).F32(0)
      .U8(0).U8(0).U8(0).F32(100).F32(0).U8(0).U8(0).U8(0).U8(1).U8(0);
  Reader r(b.out);
  CCorvelOscillator o(r.get());
  EXPECT_EQ(o.keyDelayMode, 1);
  EXPECT_FLOAT_EQ(o.keyDelay, GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(Counts, OscillatorBeatsTest,
                         ::testing::Values(BeatsCase{30, 25}, BeatsCase{-3, 0}, BeatsCase{12, 12}));

struct SpeedCase {
  float set;
  float speed;
  float octaves;
};
class OscillatorSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(OscillatorSpeedTest, SpeedAndOctaves) {
  CCorvelOscillator o;
  float v = GetParam().set;
  o.SpeedParam(v, 1);
  EXPECT_FLOAT_EQ(o.speed, GetParam().speed);
  EXPECT_FLOAT_EQ(o.speedOctaves, GetParam().octaves);
}

// Speed is kept between 50 and 200, and octaves are log2(speed / 100): 200 gives 1 and 50 gives
// -1. Zero is let through as a value of its own with octaves 0, since its logarithm has no finite
// value, and NaN becomes 0.
INSTANTIATE_TEST_SUITE_P(Values, OscillatorSpeedTest,
                         ::testing::Values(SpeedCase{100, 100, 0}, SpeedCase{400, 200, 1}, SpeedCase{20, 50, -1},
                                           SpeedCase{0, 0, 0}, SpeedCase{NAN, 0, 0}));

TEST(Oscillator, KeyDelayModeSwitch) {
  for (auto [beats, seconds] : {std::pair{16, 10.0f}, std::pair{4, 4.0f}}) {
    CCorvelOscillator o;
    int32_t mode = 1;
    // Beats mode comes first because it accepts up to 25. Switching back keeps the number but
    // applies the 10-second limit: 16 beats become 10 s, while 4 stay 4.
    o.KeyDelayModeParam(mode, 1);
    int32_t v = beats;
    o.KeyDelayParam(v, 1);
    mode = 0;
    o.KeyDelayModeParam(mode, 1);
    EXPECT_FLOAT_EQ(o.keyDelay, seconds);
  }
}

TEST(Oscillator, GlideSecondsToValue) {
  CCorvelOscillator o;
  float s = 40;
  o.GlideRateParam(s, 1);
  EXPECT_FLOAT_EQ(o.glideRate, 1.0f);
  // The inverse of GlideSeconds: 0.503 s lies halfway between table entries 63 and 64, and 63.5 /
  // 127 = 0.5.
  s = 0.503f;
  o.GlideRateParam(s, 1);
  EXPECT_NEAR(o.glideRate, 0.5f, 1e-5);
}

// A glide value just below 0 (a stored negative time reads as one) is no
// glide at all: its time is 0 s, never a negative time, whether the editor
// asks for it or the chunk writes it.
TEST(Oscillator, AGlideValueBelowZeroTakesNoTime) {
  CCorvelOscillator o;
  float s = -0.0001f;
  o.GlideRateParam(s, 1);
  ASSERT_LT(o.glideRate, 0.0f);
  // The list is built once before the loop, so its first entry stays the rate set above even
  // though the body overwrites glideRate.
  for (float u : {o.glideRate, -0.001f, -1e-7f, -1.0f}) {
    o.glideRate = u;
    EXPECT_EQ(o.GlideSeconds(), 0.0f) << u;
    float shown = -1;
    o.GlideRateParam(shown, 0);
    EXPECT_EQ(shown, 0.0f) << u;
  }
  // Between table entries the time is interpolated: half a step gives 0.001 s, half of the first
  // entry's 0.002 s.
  o.glideRate = 1.0f / 127 * 0.5f;  // halfway to the first step
  EXPECT_NEAR(o.GlideSeconds(), 0.001f, 1e-6);
}

}  // namespace

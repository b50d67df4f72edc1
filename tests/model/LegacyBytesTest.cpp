// The older format's records byte for byte: voice, zone and block records,
// the preset record around them, the effect settings chunk, and the bank's
// table of contents and chunk order. Each expected layout is written out by
// hand from its field table; the writers must produce exactly those bytes and
// the readers must take the fields back out of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "ModelTestSupport.h"
#include "model/CorvelData.h"
#include "model/CorvelK7Effect.h"
#include "model/CorvelK7Voice.h"
#include "model/CorvelModelMath.h"
#include "model/CorvelPreset.h"
#include "support/ByteBuilder.h"

using bytes_test::ByteBuilder;
using bytes_test::SameBytes;
using model_test::Bytes;
using model_test::NewWriter;
using model_test::Reader;
using model_test::Written;

namespace {

// ---- the voice record ----

// Values whose stored bytes can be worked out exactly.
const float kRates[4] = {0.0f, 0.25f, 0.5f, 1.0f};            // × 254 + 0.5 cut: 0, 64, 127, 254
// The reader uses the same step of 1/254 but stops at byte 127, so a rate of 1.0, stored as 254,
// comes back as 0.5. Rates above 0.5 therefore do not survive a round trip.
const uint8_t kRateBytes[4] = {0, 64, 127, 254};
const float kLevels[5] = {1.0f, 0.5f, 0.0f, -0.5f, -1.0f};    // × 127 + 0.5 cut: 127, 64, 0, -63, -126
const int8_t kLevelBytes[5] = {127, 64, 0, -63, -126};
const float kAmounts[6] = {0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 0.0f};  // × 127 rounded: 64, -64, 127, -127, 32, 0
const int8_t kAmountBytes[6] = {64, -64, 127, -127, 32, 0};

// Builds the voice behind the write test. Its values are picked so that scaling, cutting and
// limiting give bytes that can be worked out by hand. Changing one here means changing the
// matching byte in ExpectedVoice and the value that VoiceRecordRead expects.
std::unique_ptr<CCorvelVoice> KnownVoice() {
  auto v = std::make_unique<CCorvelVoice>();
  v->group = 40;  // written as 31
  const float levels[4] = {1.0f, 0.5f, -0.25f, 0.75f};
  const uint8_t outputs[4] = {1, 2, 0, 7};
  // The level is stored in percent as a signed byte, so -0.25 becomes -25. The output number goes
  // in front of it unchanged.
  for (int i = 0; i < 4; ++i) v->outputs[i] = {outputs[i], levels[i]};
  *v->GetKeyWindow() = CCorvelTrapWin(10, 2, 3, 100);
  *v->GetVelocityWindow() = CCorvelTrapWin(5, 0, 1, 120);
  *v->GetThirdWindow() = CCorvelTrapWin(0, 4, 0, 126);
  CCorvelOscillator* o = v->GetOscillator();
  o->linkFlag = 0;
  o->keyAssignGroup = 4;
  // The delay is stored in thousandths: 0.25 becomes 250.
  o->keyDelay = 0.25f;
  // 513 is 0x0201. Its two bytes differ, so a swapped byte order would show up as 258.
  o->linkTarget = 513;
  // Scaled by 127 and cut: 63.5 becomes 63. The glide rate below has the same value but is
  // rounded, which gives 64.
  o->sampleOffset = 0.5f;
  o->transpose = -3;
  o->coarseTune = 2;
  // One unit is 64 steps, so -0.25 is stored as -16.
  o->fineTune = -0.25f;
  o->glideRate = 0.5f;
  o->fixedPitch = 1;
  o->keyMode = 2;
  o->reserved = 9;
  // Width is stored upwards from -128 in steps of 1/128: 0.5 gives -64. A full width of 1.0
  // corresponds to 0, not to a positive byte.
  o->chorusWidth = 0.5f;
  o->chorusAmount = 0.25f;
  // One unit is 32 steps here, so -0.5 becomes -16.
  o->chorusItd = -0.5f;
  o->keyLatch = 1;
  o->glideCurve = 3;
  CCorvelAmp* a = v->GetAmp();
  a->SetLevelDb(-6.5f);
  a->pan = 0.25f;
  a->output = 2;
  a->envelopeDynamicRange = 5;
  CCorvelFilter* f = v->GetFilter();
  f->type = 2;
  f->frequency = 0.5f;
  f->gain = 1.0f;
  for (int i = 0; i < 8; ++i) f->morph[i] = static_cast<int8_t>(i + 1);
  for (int i = 0; i < 4; ++i) f->reserved[i] = static_cast<uint8_t>(9 + i);
  // Adding the envelope number to the segment number shifts the tables, so the three envelopes get
  // different bytes and a mix-up between them would be noticed.
  for (int e = 0; e < 3; ++e)
    for (int k = 0; k < 6; ++k) {
      v->GetEnvelope(e)->segments[k].rate = kRates[(e + k) % 4];
      v->GetEnvelope(e)->segments[k].level = kLevels[(e + k) % 5];
    }
  CCorvelLFO* l1 = v->GetLFO(0);
  l1->frequency = 0.5f;  // 64
  l1->shape = 3;
  l1->delay = 0.25f;     // 32
  // The scale is 1600, so 0.5 would be 800 and the limit of 100 applies. Only variations up to
  // 0.0625 can be told apart in the record.
  l1->variation = 0.5f;  // 800, at most 100
  l1->keySync = 1;
  CCorvelLFO* l2 = v->GetLFO(1);
  l2->frequency = 1.0f;       // 127
  l2->shape = 1;
  l2->delay = 1.0f;           // 127
  l2->variation = 0.03125f;   // 50
  l2->keySync = 0;
  v->GetLag(0)->rate = 0.5f;   // 5
  // Lag rates are stored in tenths and rounded: 2.5 becomes 3, which reads back as 0.3 rather than
  // 0.25.
  v->GetLag(1)->rate = 0.25f;  // 3
  // The loop fills the voice's full set of cords, but the record has room for 24. Source and
  // destination numbers differ from cord to cord, so records shifted by one place would be caught.
  for (int i = 0; i < CCorvelVoice::kCords; ++i) {
    CCorvelRouting* c = v->GetCords()->GetCord(i);
    c->source = static_cast<uint8_t>(i + 1);
    c->destination = static_cast<uint8_t>(100 + i);
    c->amount = kAmounts[i % 6];
  }
  // A fresh voice already holds zone 0, so only two more are appended to reach the three zones the
  // record counts.
  CCorvelSampleZone* z0 = v->GetZone(0);
  *z0->GetKeyWindow() = CCorvelTrapWin(1, 2, 3, 4);
  *z0->GetVelocityWindow() = CCorvelTrapWin(5, 6, 7, 8);
  // 258 is 0x0102, again two different bytes to pin down the byte order.
  z0->sampleIndex = 258;
  z0->fineTune = 0.5f;    // 32
  z0->originalKey = 61;
  z0->gain = 0.5f;        // -6.02 dB: -6
  z0->pan = 1.0f;         // 63
  auto* z1 = new CCorvelSampleZone;
  z1->sampleIndex = -1;
  z1->fineTune = -0.75f;  // -48
  z1->originalKey = 30;
  z1->gain = 0.0f;        // -96
  z1->pan = 0.0f;         // -64
  EXPECT_TRUE(v->GetZones()->AppendZone(z1));
  auto* z2 = new CCorvelSampleZone;
  z2->gain = 100.0f;      // +40 dB: 10
  z2->pan = 0.5f;         // 0
  EXPECT_TRUE(v->GetZones()->AppendZone(z2));
  return v;
}

// A window takes four bytes in the order low, low fade, high fade, high, the same order as the
// constructor arguments used in KnownVoice.
void Window(ByteBuilder& b, int low, int lowFade, int highFade, int high) {
  b.U8(static_cast<uint32_t>(low)).U8(static_cast<uint32_t>(lowFade)).U8(static_cast<uint32_t>(highFade))
      .U8(static_cast<uint32_t>(high));
}
// Narrows to eight bits before widening to unsigned, so a negative value keeps only its own byte:
// -25 gives 0xE7, not 0xFFFFFFE7.
uint32_t S8(int v) { return static_cast<uint8_t>(static_cast<int8_t>(v)); }

// The voice record of KnownVoice, field by field.
Bytes ExpectedVoice() {
  ByteBuilder b;
  // The leading word is the length of the whole record, itself included: 284 fixed bytes plus
  // three zones of 22 make 350. The zone count and the limited group follow.
  b.U16(284 + 3 * 22).U8(3).U8(31);
  b.U8(1).U8(100).U8(2).U8(50).U8(0).U8(S8(-25)).U8(7).U8(75);
  Window(b, 10, 2, 3, 100);
  Window(b, 5, 0, 1, 120);
  Window(b, 0, 4, 0, 126);
  // oscillator, 28 bytes
  b.U8(0).U8(4).U16(250).U16(513).U16(63).U8(S8(-3)).U8(2).U8(S8(-16)).U8(64);
  // Second part of the oscillator, bytes 12 to 27. The order is fixed pitch, key mode, reserved,
  // chorus width, chorus amount, a zero, chorus ITD, five zeros, key latch, two zeros and glide
  // curve.
  b.U8(1).U8(2).U8(9).U8(S8(-64)).U8(32).U8(0).U8(S8(-16)).U8(0).Zeros(4).U8(1).Zeros(2).U8(3);
  // The oscillator starts at 24, after 4 bytes of header, 8 of outputs and 12 of windows, and its
  // 28 bytes end at 52. The offsets in VoiceRecordLimitsOnReading depend on these running sizes.
  EXPECT_EQ(b.Size(), 52u);
  // amplifier: -6.5 dB cut to -6; pan 0.25 encodes to -32
  b.U8(S8(-6)).U8(S8(-32)).U8(2).U8(5);
  // filter, 52 bytes: 0.5 × 255 = 127.5 cut; 1.0 × 127
  b.U8(2).U8(0).U8(127).U8(127);
  // Covers two fields in one run: bytes 1 to 8 are the morph values and 9 to 12 the reserved
  // bytes.
  for (int i = 1; i <= 12; ++i) b.U8(static_cast<uint32_t>(i));
  b.Zeros(36);
  EXPECT_EQ(b.Size(), 108u);
  for (int e = 0; e < 3; ++e) {
    // Six pairs of rate and level, 12 bytes, then two zeros make 14 bytes per envelope. The three
    // envelopes fill 108 to 150.
    for (int k = 0; k < 6; ++k) b.U8(kRateBytes[(e + k) % 4]).U8(S8(kLevelBytes[(e + k) % 5]));
    b.Zeros(2);
  }
  EXPECT_EQ(b.Size(), 150u);
  b.U8(64).U8(3).U8(32).U8(100).U8(1).Zeros(3);
  // The second LFO takes seven bytes where the first takes eight, so the first lag rate falls on
  // byte 165.
  b.U8(127).U8(1).U8(127).U8(50).U8(0).Zeros(2);
  // The lag rates sit at bytes 165 and 167 with a zero between them. The trailing zeros bring the
  // fixed part up to the cords at 188.
  b.U8(5).U8(0).U8(3).Zeros(20);
  EXPECT_EQ(b.Size(), 188u);
  // 24 cords of four bytes fill 188 to 284. The kept amounts repeat every six cords, in step with
  // KnownVoice.
  for (int i = 0; i < 24; ++i) b.U8(static_cast<uint32_t>(i + 1)).U8(static_cast<uint32_t>(100 + i)).U8(S8(kAmountBytes[i % 6])).U8(0);
  EXPECT_EQ(b.Size(), 284u);
  // zones, 22 bytes each
  Window(b, 1, 2, 3, 4);
  Window(b, 5, 6, 7, 8);
  // After the 8 window bytes come the sample index, fine tune, original key, volume in dB and pan,
  // then seven zero bytes, 22 in total.
  b.U16(258).U16(32).U8(61).U8(S8(-6)).U8(63).Zeros(3).U16(0).U16(0);
  // KnownVoice sets no windows on the two appended zones, so they are stored with the full range 0
  // to 127 and no fades.
  Window(b, 0, 0, 0, 127);
  Window(b, 0, 0, 0, 127);
  b.U16(0xFFFF).U16(static_cast<uint16_t>(-48)).U8(30).U8(S8(-96)).U8(S8(-64)).Zeros(7);
  Window(b, 0, 0, 0, 127);
  Window(b, 0, 0, 0, 127);
  b.U16(0).U16(0).U8(60).U8(10).U8(0).Zeros(7);
  return b.out;
}

// Compares the writer with the hand-made layout. VoiceRecordRead starts from the same layout
// instead of the writer's output, so an error made alike in both directions cannot cancel out.
TEST(LegacyBytes, VoiceRecordWritten) {
  auto v = KnownVoice();
  ASSERT_EQ(v->GetZone(2)->originalKey, 60);  // the zone default the expected bytes assume
  EXPECT_TRUE(SameBytes(Written([&](CCorvelStream* s) { v->WriteLegacy(s); }), ExpectedVoice()));
}

// Reads the hand-made record and checks the decoded values, which are those of KnownVoice after
// scaling and limiting. Where precision is lost, the expected value is the one the stored byte
// gives, not the original.
TEST(LegacyBytes, VoiceRecordRead) {
  const Bytes bytes = ExpectedVoice();
  Reader r(bytes);
  CCorvelK7Voice v(r.get(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(r->GetStatus(), 0);
  // The reader must end exactly behind the last zone, because in a preset the next voice record
  // follows directly.
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(bytes.size()));
  // Header fields the record does not hold.
  EXPECT_EQ(v.classicResponse, 0);
  EXPECT_FLOAT_EQ(v.bendUpRange, 2.0f);
  EXPECT_FLOAT_EQ(v.bendDownRange, 2.0f);
  EXPECT_FLOAT_EQ(v.wetDry, 1.0f);
  EXPECT_EQ(v.mute, 0);
  EXPECT_EQ(v.solo, 0);
  for (int i = 0; i < CCorvelVoice::kControllerWindows; ++i) {
    ASSERT_NE(v.GetControllerWindow(i), nullptr);
    // Controller windows have to exist and be full after reading, so that they do not narrow the
    // voice.
    EXPECT_TRUE(v.GetControllerWindow(i)->IsFull());
    EXPECT_EQ(v.GetControllerWindow(i)->controller, 0);
  }
  for (int i = 0; i < CCorvelVoice::kFuncGens; ++i) ASSERT_NE(v.GetFuncGen(i), nullptr);

  EXPECT_EQ(v.zoneCount, 3);
  // KnownVoice set 40. The limit was applied on writing, so the original number cannot come back.
  EXPECT_EQ(v.group, 31);
  const uint8_t outputs[4] = {1, 2, 0, 7};
  const float levels[4] = {1.0f, 0.5f, -0.25f, 0.75f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v.outputs[i].output, outputs[i]);
    EXPECT_FLOAT_EQ(v.outputs[i].level, levels[i]);
  }
  auto same = [](const CCorvelTrapWin* w, int lo, int lf, int hf, int hi) {
    EXPECT_EQ(w->low, lo);
    EXPECT_EQ(w->lowFade, lf);
    EXPECT_EQ(w->highFade, hf);
    EXPECT_EQ(w->high, hi);
  };
  same(v.GetKeyWindow(), 10, 2, 3, 100);
  same(v.GetVelocityWindow(), 5, 0, 1, 120);
  same(v.GetThirdWindow(), 0, 4, 0, 126);

  const CCorvelOscillator* o = v.GetOscillator();
  EXPECT_EQ(o->keyAssignGroup, 4);
  EXPECT_FLOAT_EQ(o->keyDelay, 0.25f);
  EXPECT_EQ(o->keyDelayMode, 0);
  EXPECT_EQ(o->linkTarget, 513);
  // 0.5 was cut to 63, so it returns as about 0.496. The glide rate was rounded up to 64 and
  // returns as about 0.504.
  EXPECT_FLOAT_EQ(o->sampleOffset, 63 / 127.0f);
  EXPECT_EQ(o->transpose, -3);
  EXPECT_EQ(o->coarseTune, 2);
  EXPECT_FLOAT_EQ(o->fineTune, -0.25f);
  EXPECT_FLOAT_EQ(o->glideRate, 64 / 127.0f);
  EXPECT_EQ(o->fixedPitch, 1);
  EXPECT_EQ(o->keyMode, 2);
  EXPECT_EQ(o->reserved, 9);
  EXPECT_FLOAT_EQ(o->chorusWidth, 0.5f);
  EXPECT_FLOAT_EQ(o->chorusAmount, 32 / 127.0f);
  EXPECT_FLOAT_EQ(o->chorusItd, -0.5f);
  EXPECT_EQ(o->keyLatch, 1);
  EXPECT_EQ(o->glideCurve, 3);
  EXPECT_FLOAT_EQ(o->speed, 0.0f);
  EXPECT_FLOAT_EQ(o->loopSelect, 0.0f);
  EXPECT_EQ(o->loopStart, 0);

  const CCorvelAmp* a = v.GetAmp();
  EXPECT_FLOAT_EQ(a->level, -6.0f);
  // The linear gain follows the stored whole decibels: 10^(-6/20) is 10^-0.3, about 0.501. The
  // half decibel set in KnownVoice is gone.
  EXPECT_FLOAT_EQ(a->gain, static_cast<float>(std::pow(10.0, -0.3)));
  EXPECT_FLOAT_EQ(a->pan, 0.25f);
  EXPECT_EQ(a->output, 2);
  EXPECT_EQ(a->envelopeDynamicRange, 5);

  const CCorvelFilter* f = v.GetFilter();
  EXPECT_EQ(f->type, 2);
  // The filter frequency uses all 255 steps of the byte: 127.5 was cut to 127, which gives about
  // 0.498.
  EXPECT_FLOAT_EQ(f->frequency, 127 / 255.0f);
  EXPECT_FLOAT_EQ(f->gain, 1.0f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f->morph[i], i + 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f->reserved[i], 9 + i);

  for (int e = 0; e < 3; ++e) {
    const CCorvelEnvelope* env = v.GetEnvelope(e);
    EXPECT_EQ(env->number, static_cast<uint32_t>(e));
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(e * 10 + k);
      const int byte = kRateBytes[(e + k) % 4];
      // The upper limit acts on the byte before scaling: 254 becomes 127 and gives 0.5, while 64
      // gives about 0.252.
      float rate = (byte > 127 ? 127 : byte) / 127.0f * 0.5f;
      const float level = kLevelBytes[(e + k) % 5] / 127.0f;
      // The first segment has no predecessor, so its level is compared with 0, the level the
      // envelope is taken to start from.
      const float before = k == 0 ? 0.0f : kLevelBytes[(e + k - 1) % 5] / 127.0f;
      // A segment that does not change the level gets rate 0. This covers segments 0 to 3 and 5,
      // but not segment 4. With these tables it happens once: envelope 2 starts with level byte 0,
      // so its first rate is 0 although the stored byte 127 would give 0.5.
      if ((k < 4 && level == before) || (k == 5 && level == kLevelBytes[(e + 4) % 5] / 127.0f)) rate = 0;
      EXPECT_FLOAT_EQ(env->segments[k].rate, rate);
      EXPECT_FLOAT_EQ(env->segments[k].level, level);
    }
  }
  // The LFO numbers continue after the envelopes, which have 0 to 2, so the two LFOs are 3 and 4.
  EXPECT_EQ(v.GetLFO(0)->number, 3u);
  EXPECT_FLOAT_EQ(v.GetLFO(0)->frequency, 64 / 127.0f);
  EXPECT_EQ(v.GetLFO(0)->shape, 3);
  EXPECT_FLOAT_EQ(v.GetLFO(0)->delay, 32 / 127.0f);
  EXPECT_FLOAT_EQ(v.GetLFO(0)->variation, 100 / 1600.0f);
  EXPECT_EQ(v.GetLFO(0)->keySync, 1);
  EXPECT_EQ(v.GetLFO(1)->number, 4u);
  EXPECT_FLOAT_EQ(v.GetLFO(1)->frequency, 1.0f);
  EXPECT_FLOAT_EQ(v.GetLFO(1)->delay, 1.0f);
  EXPECT_FLOAT_EQ(v.GetLFO(1)->variation, 50 / 1600.0f);
  EXPECT_FLOAT_EQ(v.GetLag(0)->rate, 0.5f);
  EXPECT_FLOAT_EQ(v.GetLag(1)->rate, 0.3f);

  // The voice has 36 cords after reading. The record fills the first 24, and the other 12 must be
  // present with source, destination and amount at zero.
  ASSERT_EQ(v.GetCords()->GetCount(), 36);
  const float amounts[6] = {0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 0.0f};  // 32 / 127 = 0.252 rounds to 0.25
  for (int i = 0; i < 36; ++i) {
    const CCorvelRouting* c = v.GetCords()->GetCord(i);
    EXPECT_EQ(c->source, i < 24 ? i + 1 : 0);
    EXPECT_EQ(c->destination, i < 24 ? 100 + i : 0);
    // Amounts are tidied on reading, so byte 64, about 0.504, comes out as 0.5. The glide rate has
    // the same byte but keeps 64 / 127.
    EXPECT_FLOAT_EQ(c->amount, i < 24 ? amounts[i % 6] : 0.0f);
  }

  ASSERT_EQ(v.GetZoneCount(), 3);
  const CCorvelSampleZone* z0 = v.GetZone(0);
  same(z0->GetKeyWindow(), 1, 2, 3, 4);  // several zones keep their windows
  same(z0->GetVelocityWindow(), 5, 6, 7, 8);
  EXPECT_EQ(z0->sampleIndex, 258);
  EXPECT_FLOAT_EQ(z0->fineTune, 0.5f);
  EXPECT_EQ(z0->originalKey, 61);
  EXPECT_FLOAT_EQ(z0->gain, static_cast<float>(std::pow(10.0, -0.3)));
  EXPECT_FLOAT_EQ(z0->pan, 1.0f);
  const CCorvelSampleZone* z1 = v.GetZone(1);
  EXPECT_EQ(z1->sampleIndex, -1);
  EXPECT_FLOAT_EQ(z1->fineTune, -0.75f);
  EXPECT_FLOAT_EQ(z1->gain, static_cast<float>(std::pow(10.0, -4.8)));
  EXPECT_FLOAT_EQ(z1->pan, 0.0f);
  EXPECT_FLOAT_EQ(v.GetZone(2)->gain, static_cast<float>(std::pow(10.0, 0.5)));
}

// Out-of-range bytes at one offset of the record, and the field they give.
TEST(LegacyBytes, VoiceRecordLimitsOnReading) {
  // One case overwrites the bytes at one offset of a good record and then checks the fields they
  // decode to.
  struct Case {
    const char* name;
    size_t at;
    Bytes patch;
    std::function<void(const CCorvelK7Voice&)> check;
  };
  // Start offsets of the record's parts as laid out in ExpectedVoice: 24 + 28 is the amplifier,
  // plus 4 the filter, plus 52 the envelopes. The zones start at 284. Case offsets are relative to
  // these.
  const size_t osc = 24, amp = 52, filter = 56, env = 108, zone = 284;
  // Patches hold raw stored bytes, high byte first. For example, 0x4E 0x20 is 20000 thousandths
  // and is limited to 10.0. 0xFF 0xFB is -5 as a signed word and gives offset 0; read as unsigned
  // it would end at the upper limit instead.
  const Case cases[] = {
      {"keyDelayAbove10000", osc + 2, {0x4E, 0x20}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->keyDelay, 10.0f); }},
      {"negativeSampleOffset", osc + 6, {0xFF, 0xFB}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->sampleOffset, 0.0f); }},
      {"sampleOffsetAbove127", osc + 6, {0x00, 0xC8}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->sampleOffset, 1.0f); }},
      {"fineTuneAbove64", osc + 10, {100}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->fineTune, 1.0f); }},
      {"fineTuneBelow-64", osc + 10, {0x9C}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->fineTune, -1.0f); }},
      {"negativeGlide", osc + 11, {0xFB}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->glideRate, 0.0f); }},
      {"glide127", osc + 11, {127}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->glideRate, 1.0f); }},
      {"positiveChorusWidth", osc + 15, {5}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->chorusWidth, 1.0f); }},
      {"chorusWidth-128", osc + 15, {0x80}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->chorusWidth, 0.0f); }},
      {"negativeChorusAmount", osc + 16, {0xFD}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->chorusAmount, 0.0f); }},
      {"itdAbove32", osc + 18, {40}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetOscillator()->chorusItd, 1.0f); }},
      {"ampLevelAbove10", amp, {40}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetAmp()->level, 10.0f); }},
      {"ampLevelBelow-96", amp, {0x88}, [](auto& v) {
         // 0x88 is -120 and is raised to -96. At this floor the amplifier's gain is exactly zero.
         EXPECT_FLOAT_EQ(v.GetAmp()->level, -96.0f);
         EXPECT_FLOAT_EQ(v.GetAmp()->gain, 0.0f);
       }},
      {"ampPanBelow-64", amp + 1, {0x80}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetAmp()->pan, 0.0f); }},
      {"negativeFilterGain", filter + 3, {0xF0}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetFilter()->gain, 0.0f); }},
      {"filterFrequency255", filter + 2, {255}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetFilter()->frequency, 1.0f); }},
      {"envelopeRateAbove127", env + 2, {200, 0x80}, [](auto& v) {
         // The patch starts two bytes into the envelope, at segment 1. Rate 200 is limited to 127,
         // which gives 0.5. Level -128 would scale to slightly below -1 and is limited. The rate
         // stays because the level differs from the one before.
         EXPECT_FLOAT_EQ(v.GetEnvelope(0)->segments[1].rate, 0.5f);
         EXPECT_FLOAT_EQ(v.GetEnvelope(0)->segments[1].level, -1.0f);
       }},
      {"lfoBytesAbove127", 150, {200, 9, 255, 150}, [](auto& v) {
         EXPECT_FLOAT_EQ(v.GetLFO(0)->frequency, 1.0f);
         // The shape byte is passed on as stored, while the bytes around it are limited.
         EXPECT_EQ(v.GetLFO(0)->shape, 9);
         EXPECT_FLOAT_EQ(v.GetLFO(0)->delay, 1.0f);
         EXPECT_FLOAT_EQ(v.GetLFO(0)->variation, 0.0625f);
       }},
      {"lagRatesLimited", 164, {77, 50, 88, 0xFD, 99, 99}, [](auto& v) {
         // Byte 165 is 50, which would mean 5.0 and is limited to 1.0. Byte 167 is -3 and gives 0.
         // The other patched bytes lie beside the two rates and must have no influence.
         EXPECT_FLOAT_EQ(v.GetLag(0)->rate, 1.0f);
         EXPECT_FLOAT_EQ(v.GetLag(1)->rate, 0.0f);
       }},
      {"cordAmount-128", 188 + 2, {0x80}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetCords()->GetCord(0)->amount, -1.0f); }},
      {"zoneFineTuneAbove64", zone + 10, {0x00, 100}, [](auto& v) { EXPECT_FLOAT_EQ(v.GetZone(0)->fineTune, 1.0f); }},
      {"zoneVolumeBelow-96", zone + 13, {0x88}, [](auto& v) {
         // Unlike the amplifier, a zone at the floor of -96 dB keeps the small gain 10^-4.8
         // instead of zero.
         EXPECT_FLOAT_EQ(v.GetZone(0)->gain, static_cast<float>(std::pow(10.0, -4.8)));
       }},
      {"zoneVolumeAbove10", zone + 13, {40}, [](auto& v) {
         EXPECT_FLOAT_EQ(v.GetZone(0)->gain, static_cast<float>(std::pow(10.0, 0.5)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case keeps patches from adding up. A patch must lie within the record,
    // as std::copy does not make the vector longer.
    Bytes bytes = ExpectedVoice();
    std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + static_cast<long>(c.at));
    Reader r(bytes);
    CCorvelK7Voice v(r.get(), static_cast<int64_t>(bytes.size()));
    // An out-of-range value may change a field but not the number of bytes read.
    EXPECT_EQ(r->Tell(), static_cast<int64_t>(bytes.size()));
    c.check(v);
  }
}

// With one zone the reader ignores the windows stored in it. The record still holds 1, 2, 3, 4 and
// 5, 6, 7, 8 for zone 0, yet both windows must come out full.
TEST(LegacyBytes, SingleZoneTakesFullWindows) {
  Bytes bytes = ExpectedVoice();
  // Keeps the first zone only. The length word and the count must be changed to match: 284 + 22 is
  // 306, or 0x0132, with a count of 1.
  bytes.resize(284 + 22);
  bytes[0] = 0x01;
  bytes[1] = 0x32;
  bytes[2] = 1;
  Reader r(bytes);
  CCorvelK7Voice v(r.get(), static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(v.GetZoneCount(), 1);
  EXPECT_TRUE(v.GetZone(0)->GetKeyWindow()->IsFull());
  EXPECT_TRUE(v.GetZone(0)->GetVelocityWindow()->IsFull());
  EXPECT_EQ(v.GetKeyWindow()->low, 10);  // the voice's own windows carry the ranges
}

// Writing a beat count as the key delay stores the count.
TEST(LegacyBytes, KeyDelayInBeats) {
  // Mode 0 stores thousandths, rounded: 1.2345 becomes 1235 and 0.0005 becomes 1. Mode 1 stores
  // the whole number only, so 3.9 becomes 3.
  struct Case {
    uint8_t mode;
    float delay;
    int16_t stored;
  };
  auto v = KnownVoice();
  for (const Case& c : {Case{0, 1.2345f, 1235}, Case{0, 0.0005f, 1}, Case{1, 3.9f, 3}, Case{1, 12.0f, 12}}) {
    v->GetOscillator()->keyDelayMode = c.mode;
    v->GetOscillator()->keyDelay = c.delay;
    const Bytes b = Written([&](CCorvelStream* s) { v->GetOscillator()->WriteK7(s); });
    // Must hold before the bytes are indexed. The delay is the word at offset 2, behind the link
    // flag and the key assign group.
    ASSERT_EQ(b.size(), 28u);
    EXPECT_EQ(static_cast<int16_t>(b[2] << 8 | b[3]), c.stored) << c.delay;
  }
}

// ---- the effect settings chunk ----

TEST(LegacyBytes, EffectSettingsChunk) {
  CCorvelK7Effect e;
  const uint8_t four[4] = {0x11, 0x22, 0x33, 0x44}, block[4] = {0xA1, 0xB2, 0xC3, 0xD4};
  std::memcpy(e.bytes, four, 4);
  std::memcpy(e.block, block, 4);
  ByteBuilder body;
  // The body is 12 bytes: a version word of 1, the four single bytes and the four-byte block.
  body.U32(1).Raw({0x11, 0x22, 0x33, 0x44}).Raw({0xA1, 0xB2, 0xC3, 0xD4});
  ByteBuilder chunk;
  chunk.Chunk("K8E1", body);
  EXPECT_TRUE(SameBytes(Written([&](CCorvelStream* s) { e.Write(s); }), chunk.out));

  // Reading: the block is taken byte for byte also from a little-endian
  // stream; a longer body of a later version is skipped.
  ByteBuilder longer(true);
  // This body has 16 bytes, four more than the reader knows.
  longer.U32(2).Raw({1, 2, 3, 4}).Raw({5, 6, 7, 8}).U32(0xFFFFFFFF);
  ByteBuilder file(true);
  file.Chunk("K8E1", longer).Tag("next");
  Reader r(file.out);
  r->SetByteOrder(kCorvelLittleEndian);
  CCorvelK7Effect back;
  back.Read(r.get());
  EXPECT_EQ(r->GetStatus(), 0);
  // 8 bytes of chunk header plus 16 of body: the stream stands at the tag after the chunk, so the
  // extra word was skipped by the chunk's size.
  EXPECT_EQ(r->Tell(), 24);
  EXPECT_EQ(Bytes(back.bytes, back.bytes + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Bytes(back.block, back.block + 4), (Bytes{5, 6, 7, 8}));

  ByteBuilder wrong;
  wrong.Chunk("K8E2", body);
  Reader w(wrong.out);
  // Reads into the object filled above on purpose. With a wrong tag the status reports it, the
  // stream returns to the start of the chunk and the earlier contents stay as they were.
  back.Read(w.get());
  EXPECT_EQ(w->GetStatus(), kCorvelCannotOpen);
  EXPECT_EQ(w->Tell(), 0);
  EXPECT_EQ(back.bytes[0], 1);
}

// ---- the preset record ----

void SetName(CCorvelPreset& p, const std::u16string& n) { p.SetName(n.data(), static_cast<int32_t>(n.size())); }

// The 82-byte header block of the preset record.
ByteBuilder PresetHeader(const Bytes& name16, uint32_t blockLength, uint32_t count, int transpose, int db,
                         const Bytes& controllers4, const Bytes& effects16, uint32_t flags = 0) {
  // The count at offset 18 covers voices and links together. Transpose is at 24, volume in dB at
  // 25 and the flags at 46. The block length at 16 tells the reader where the voices begin.
  ByteBuilder b;
  b.Raw(name16).U16(blockLength).U16(count).U16(0).U16(0).U8(S8(transpose)).U8(S8(db)).Zeros(20).U32(flags);
  b.U8(82).U8(35).U16(126).Raw(controllers4).Raw(effects16).Zeros(8);
  return b;
}

Bytes Name16(const std::string& utf8) {
  Bytes b(utf8.begin(), utf8.end());
  // Pads short names with zeros and cuts long ones at 16 bytes. A name of 16 bytes or more
  // therefore has no terminator, and the cut may fall inside a UTF-8 character.
  b.resize(16, 0);
  return b;
}

TEST(LegacyBytes, PresetRecordWritten) {
  CCorvelPreset p;
  SetName(p, u"Warm Strings é");  // 14 characters, 15 bytes of UTF-8
  p.transpose = -2;
  // Sixteen controllers are set, but the record holds just the first four: 0, 3, 6 and 9.
  for (int i = 0; i < 16; ++i) p.initialControllers[i] = static_cast<int8_t>(i * 3);
  p.GetLegacyEffect(0)->bytes[0] = 0x5A;  // the entries are written as zeros
  p.GetLegacyEffect(1)->block[2] = 0xA5;
  CCorvelVoice* voice = p.GetVoices()->GetVoice(0);
  voice->group = 3;
  // A link is an ordinary voice object with its link flag set, kept in a list of its own and
  // written as the same kind of record.
  auto* link = new CCorvelVoice;
  link->GetOscillator()->linkFlag = 1;
  link->GetOscillator()->linkTarget = 9;
  ASSERT_TRUE(p.GetLinks()->Append(link));

  struct Case {
    double db;
    int stored;
  };
  // The volume is cut toward zero, not rounded down: -7.5 gives -7 and -0.5 gives 0. Values
  // outside -96 to 10 take the nearest limit.
  for (const Case& c : {Case{-7.5, -7}, Case{20, 10}, Case{-120, -96}, Case{3.99, 3}, Case{-0.5, 0}}) {
    SCOPED_TRACE(c.db);
    p.volume = CorvelGainFromDb(c.db);
    ByteBuilder expected = PresetHeader(Name16("Warm Strings \xC3\xA9"), 82, 2, -2, c.stored, {0, 3, 6, 9}, Bytes(16, 0));
    EXPECT_EQ(expected.Size(), 82u);
    // Links are written before voices, although the voice was there first. Swapping these two
    // lines would no longer match the writer.
    expected.Raw(Written([&](CCorvelStream* s) { link->WriteLegacy(s); }));
    expected.Raw(Written([&](CCorvelStream* s) { voice->WriteLegacy(s); }));
    EXPECT_TRUE(SameBytes(Written([&](CCorvelStream* s) { p.Write(s, CCorvelPreset::kLegacyTag); }), expected.out));
  }
  // A silent preset stores the floor.
  p.volume = 0.0f;
  const Bytes silent = Written([&](CCorvelStream* s) { p.Write(s, CCorvelPreset::kLegacyTag); });
  // Byte 25 is the volume, and 0xA0 is -96 as a signed byte. Gain 0 has no finite value in
  // decibels, so it needs this floor.
  EXPECT_EQ(silent[25], 0xA0);
}

TEST(LegacyBytes, PresetRecordRead) {
  CCorvelVoice voice;
  voice.GetAmp()->output = 2;
  // Output 2 is selected but its send is zero. This makes the effect of the flags visible: with
  // flags 0 the send is raised to 1.0, with the flag set it stays 0.
  voice.outputs[2].level = 0.0f;
  voice.GetOscillator()->transpose = 7;
  const Bytes voiceBytes = Written([&](CCorvelStream* s) { voice.WriteLegacy(s); });
  CCorvelVoice link;
  link.GetOscillator()->linkFlag = 1;
  const Bytes linkBytes = Written([&](CCorvelStream* s) { link.WriteLegacy(s); });

  struct Case {
    const char* name;
    int dbByte;
    float gain;
    uint32_t flags;
    uint32_t blockLength;  // 90: eight more bytes before the voices
  };
  const Case cases[] = {
      {"plain", -10, static_cast<float>(std::pow(10.0, -0.5)), 0, 82},
      {"loudClamped", 127, static_cast<float>(std::pow(10.0, 0.5)), 0, 90},
      {"quietClamped", -128, static_cast<float>(std::pow(10.0, -4.8)), 0, 82},
      {"flagsSet", 0, 1.0f, 0x01000000, 82},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuilder b = PresetHeader(Name16("Pad \xC3\xA9t\xC3\xA9"), c.blockLength, 2, -5, c.dbByte, {10, 20, 30, 40},
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, c.flags);
    // The filler is not zero, so a reader that assumed 82 bytes instead of using the stored length
    // would take 0xEE bytes for a voice record.
    b.Fill(c.blockLength - 82, 0xEE);
    // The voice comes first here, the reverse of the writer's order. The reader must sort records
    // by their link flag, not by position.
    b.Raw(voiceBytes).Raw(linkBytes);
    CCorvelPresetList list;
    Reader r(b.out);
    CorvelObjectChunkHeader h;
    h.tag = CCorvelPreset::kLegacyTag;
    // The size in a chunk header includes the two-byte index, which is not part of the bytes in
    // this stream, hence the extra 2.
    h.size = static_cast<uint32_t>(b.Size() + 2);
    h.index = 4;
    CCorvelPreset* p = list.ReadPreset(r.get(), h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(r->GetStatus(), 0);
    EXPECT_EQ(r->Tell(), static_cast<int64_t>(b.Size()));
    EXPECT_EQ(list.GetPreset(4), p);
    std::u16string name;
    p->GetName(name);
    EXPECT_EQ(name, u"Pad été");
    EXPECT_EQ(p->transpose, -5);
    EXPECT_FLOAT_EQ(p->volume, c.gain);
    // The four stored controllers are followed by twelve the record has no room for, which are
    // expected as -1.
    const int8_t controllers[16] = {10, 20, 30, 40, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(std::memcmp(p->initialControllers, controllers, 16), 0);
    // The 16 effect bytes are two entries of eight, each with four single bytes first and then the
    // block.
    EXPECT_EQ(Bytes(p->GetLegacyEffect(0)->bytes, p->GetLegacyEffect(0)->bytes + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Bytes(p->GetLegacyEffect(0)->block, p->GetLegacyEffect(0)->block + 4), (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(Bytes(p->GetLegacyEffect(1)->bytes, p->GetLegacyEffect(1)->bytes + 4), (Bytes{9, 10, 11, 12}));
    EXPECT_EQ(Bytes(p->GetLegacyEffect(1)->block, p->GetLegacyEffect(1)->block + 4), (Bytes{13, 14, 15, 16}));
    ASSERT_EQ(p->GetVoices()->GetCount(), 1);
    ASSERT_EQ(p->GetLinks()->GetCount(), 1);
    EXPECT_EQ(p->GetVoices()->GetVoice(0)->GetOscillator()->transpose, 7);
    EXPECT_EQ(p->GetCords()->GetCount(), 16);
    // With no flags the voice's output byte becomes a full send.
    EXPECT_FLOAT_EQ(p->GetVoices()->GetVoice(0)->outputs[2].level, c.flags == 0 ? 1.0f : 0.0f);
  }
}

// ---- the bank: table of contents and chunk order ----

uint32_t Be32(const Bytes& b, size_t at) {
  // Widening the bytes before the shift keeps a first byte of 0x80 or more out of the sign bit.
  // There is no bounds check: four bytes must be available from the given offset.
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A bank of kept chunks in all five lists and one preset without voices:
// small enough to write out completely by hand.
TEST(LegacyBytes, BankLayoutWritten) {
  CCorvelData bank;
  struct Kept {
    int slot;
    const char* tag;
    int index;
    Bytes body;
  };
  // Container order of the kept lists: K7s1, RFp0, RPIW, RFs0, K7Ma.
  const Kept kept[] = {{4, "K7Ma", 1, {0xA1, 0xA2, 0xA3}}, {3, "RFs0", 0, {0xB1}},     {1, "RFp0", 2, {0xC1, 0xC2}},
                       {2, "RPIW", 0, {0xD1, 0xD2, 0xD3, 0xD4}}, {0, "K7s1", 3, {0xE1}}};
  for (const Kept& k : kept) {
    // 18 bytes is the width of the name field in a table entry. The name is the tag plus the index
    // digit, such as K7Ma1, and keptName below must build the same bytes.
    uint8_t name[18] = {};
    std::memcpy(name, k.tag, 4);
    name[4] = static_cast<uint8_t>('0' + k.index);
    CCorvelChunk* c = bank.opaque[k.slot]->SetChunk(name, k.index);
    ASSERT_NE(c, nullptr);
    c->SetBody(k.body.data(), static_cast<uint32_t>(k.body.size()));
  }
  // A record without a body is neither written nor counted.
  const uint8_t empty[18] = {'x'};
  bank.opaque[4]->SetChunk(empty, 0);
  auto* p = new CCorvelPreset;
  SetName(*p, u"Twenty characters!!!");
  // A new preset already has one voice. Without this the count would be 1 and a voice record would
  // follow the 82 bytes.
  p->GetVoices()->DeleteAll();
  p->transpose = 1;
  bank.presets->ReplaceAt(p, 2);

  auto s = NewWriter();
  ASSERT_TRUE(bank.Write(s.get(), kCorvelWriteLegacy, 0, nullptr, false, nullptr));
  const Bytes file = model_test::Contents(*s);

  // Expected: FORM, TOC1 of six entries, then the chunks in writing order.
  const uint32_t tocBytes = 6 * 32;
  struct Chunk {
    const char* tag;
    int index;
    Bytes body;
    Bytes entryName;
  };
  auto keptName = [](const char* tag, int index) {
    Bytes n(18, 0);
    std::memcpy(n.data(), tag, 4);
    n[4] = static_cast<uint8_t>('0' + index);
    return n;
  };
  // The 20 characters are cut to 16 bytes without a terminator. The four 0xFF bytes are the
  // controllers' initial value of -1.
  const Bytes presetBody = PresetHeader(Name16("Twenty character"), 82, 0, 1, 0, {0xFF, 0xFF, 0xFF, 0xFF}, Bytes(16, 0)).out;
  Bytes presetEntry(18, 0);
  // Cut to 18 characters, which need 18 bytes: one too many with the terminator.
  const std::string eighteen = "Twenty characters";
  // Copies 17 bytes into a field of 18 zeros, so the last byte remains as the terminator. The
  // record's own name field has no such byte.
  std::memcpy(presetEntry.data(), eighteen.data(), eighteen.size());
  const std::vector<Chunk> order = {
      {"K7Ma", 1, kept[0].body, keptName("K7Ma", 1)}, {"K7P1", 2, presetBody, presetEntry},
      {"RFs0", 0, kept[1].body, keptName("RFs0", 0)}, {"RFp0", 2, kept[2].body, keptName("RFp0", 2)},
      {"RPIW", 0, kept[3].body, keptName("RPIW", 0)}, {"K7s1", 3, kept[4].body, keptName("K7s1", 3)},
  };
  ByteBuilder toc, chunks;
  // The first chunk follows 12 bytes of FORM header, 8 of TOC1 header and 192 of entries, so it
  // starts at 212.
  uint32_t offset = 12 + 8 + tocBytes;
  for (const Chunk& c : order) {
    // The table gives the size of the body alone, while the chunk header below also counts the two
    // index bytes.
    toc.Raw(Bytes(c.tag, c.tag + 4)).U32(static_cast<uint32_t>(c.body.size())).U32(offset);
    toc.U16(static_cast<uint32_t>(c.index)).Raw(c.entryName);
    chunks.Raw(Bytes(c.tag, c.tag + 4)).U32(static_cast<uint32_t>(c.body.size() + 2));
    chunks.U16(static_cast<uint32_t>(c.index)).Raw(c.body);
    // A chunk takes 8 bytes of header, 2 of index and its body, with no padding after an odd
    // length. The first has a 3-byte body, so the preset starts at 212 + 13 = 225 and the chunk
    // after it at 225 + 92 = 317.
    offset += 10 + static_cast<uint32_t>(c.body.size());
  }
  // Last the current multisetup: index 0 and no entry in the table.
  ASSERT_NE(bank.currentMultiSetup, nullptr);
  // This body comes from the multisetup's own writer, so the test checks its place and chunk
  // header in the bank but not its layout.
  const Bytes current = Written([&](CCorvelStream* w) { bank.currentMultiSetup->Write(w, CCorvelMultiSetup::kVstTag); });
  chunks.Tag("KVSt").U32(static_cast<uint32_t>(current.size() + 2)).U16(0).Raw(current);
  ByteBuilder form;
  form.Tag("K7B0").Chunk("TOC1", toc).Raw(chunks.out);
  const Bytes expected = ByteBuilder().Chunk("FORM", form).out;
  EXPECT_TRUE(SameBytes(file, expected));
  EXPECT_EQ(Be32(file, 4), file.size() - 8);
}

// A hand-built table of contents and its records.
TEST(LegacyBytes, Toc1Read) {
  ByteBuilder toc;
  // Appends one 32-byte entry: tag, size, offset, index and an 18-byte name filled up with zeros.
  auto entry = [&toc](const char(&tag)[5], uint32_t size, uint32_t offset, uint32_t index, const std::string& name) {
    Bytes n(name.begin(), name.end());
    n.resize(18, 0);
    toc.Tag(tag).U32(size).U32(offset).U16(index).Raw(n);
  };
  entry("K7P1", 100, 500, 3, "Lead \xC3\xA9");
  entry("K6S1", 2000, 700, 9, "Kick");
  entry("KVS0", 50, 900, 0, "Setup");
  entry("K7Ma", 10, 1000, 2, "map");
  entry("RFs0", 11, 1100, 1, "rfs");
  entry("RFp0", 12, 1200, 0, "rfp");
  entry("RPIW", 13, 1300, 4, "rpiw");
  entry("K7s1", 14, 1400, 5, "k7s");
  // A tag that belongs to none of the lists. It must be passed over and must not count as an
  // unread object.
  entry("ABCD", 15, 1500, 6, "other");
  toc.Zeros(32);  // an empty slot
  toc.Zeros(20);  // a tail shorter than an entry
  ByteBuilder form;
  form.Tag("K7B0").Chunk("TOC1", toc);
  Reader r(ByteBuilder().Chunk("FORM", form).out);
  CCorvelData bank(r.get(), kCvLoadInMemory, nullptr, nullptr, nullptr);
  // The table lists a preset, a sample and a multisetup the file does not hold.
  EXPECT_EQ(r->GetStatus(), kCorvelWarnings);
  // Only the preset, the sample and the multisetup count. The five kept chunks are not in the file
  // either, but they do not add to this number.
  EXPECT_EQ(bank.unreadObjects, 3);

  ASSERT_EQ(bank.presetToc->GetCount(), 1);
  const CCorvelTocEntry* e = bank.presetToc->GetEntry(0);
  EXPECT_EQ(e->tag, CorvelMakeTag("K7P1"));
  EXPECT_EQ(e->size, 100u);
  EXPECT_EQ(e->offset, 500u);
  EXPECT_EQ(e->index, 3);
  EXPECT_EQ(std::u16string(e->name), u"Lead é");
  ASSERT_EQ(bank.sampleToc->GetCount(), 1);
  EXPECT_EQ(bank.sampleToc->GetEntry(0)->index, 9);
  EXPECT_EQ(bank.sampleToc->GetEntry(0)->size, 2000u);
  EXPECT_EQ(std::u16string(bank.sampleToc->GetEntry(0)->name), u"Kick");
  ASSERT_EQ(bank.multiSetupToc->GetCount(), 1);
  EXPECT_EQ(bank.multiSetupToc->GetEntry(0)->offset, 900u);

  struct KeptCase {
    int slot;
    int index;
    const char* name;
  };
  for (const KeptCase& k : {KeptCase{4, 2, "map"}, KeptCase{3, 1, "rfs"}, KeptCase{1, 0, "rfp"}, KeptCase{2, 4, "rpiw"},
                            KeptCase{0, 5, "k7s"}}) {
    SCOPED_TRACE(k.name);
    const CCorvelChunk* c = bank.opaque[k.slot]->GetChunk(k.index);
    ASSERT_NE(c, nullptr);
    // Comparing as a C string relies on the zero padding of these short names.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->GetName())), k.name);
    // The table alone creates the record with its name and index. The body would come from the
    // chunk itself, which this file does not contain.
    EXPECT_FALSE(c->HasBody());
  }
}

// The bank-listing query over older banks: the table of contents when there
// is one, otherwise the object chunks themselves.
TEST(LegacyBytes, TocQueryOfOlderBanks) {
  ByteBuilder toc;
  // Name16 plus a zero word fills the 18-byte name field of the entry.
  toc.Tag("K7P1").U32(90).U32(400).U16(7).Raw(Name16("Bass \xC3\xA9")).U16(0);
  toc.Zeros(32);  // a slot no chunk filled is listed too
  toc.Tag("K7Ma").U32(5).U32(500).U16(1).Raw(Name16("map")).U16(0);
  ByteBuilder withToc;
  // The file also holds a preset chunk with another name. Its absence from the expected entries
  // shows that the chunks are not indexed when there is a table.
  withToc.Tag("K7B0").Chunk("TOC1", toc).Chunk("K7P1", ByteBuilder().U16(7).Raw(Name16("ignored")));
  ByteBuilder noToc;
  noToc.Tag("K7B0")
      .Chunk("K7P1", ByteBuilder().U16(2).Raw(Name16("Organ")).Zeros(66))
      .Chunk("K7Ma", ByteBuilder().U16(0).Zeros(20))
      .Chunk("K6S1", ByteBuilder().U16(5).Raw(Name16("Snare")))
      .Chunk("KVS0", ByteBuilder().U16(0).Raw({'S', 'e', 't'}));
  struct Expect {
    const char* tag;
    int index;
    uint32_t size, offset;
    std::u16string name;
  };
  struct Case {
    const char* name;
    Bytes file;
    std::vector<Expect> entries;
  };
  // With a table, entries are returned as stored, even a kept chunk or offsets past the end of the
  // file. Without one, sizes leave out the index, and the K7Ma chunk is skipped but still moves
  // the offsets: 12 + 92 + 30 = 134 for the sample and 26 more for the multisetup.
  const Case cases[] = {
      {"withToc", ByteBuilder().Chunk("FORM", withToc).out,
       {{"K7P1", 7, 90, 400, u"Bass é"}, {"\0\0\0\0", 0, 0, 0, u""}, {"K7Ma", 1, 5, 500, u"map"}}},
      {"withoutToc", ByteBuilder().Chunk("FORM", noToc).out,
       {{"K7P1", 2, 82, 12, u"Organ"}, {"K6S1", 5, 16, 12 + 92 + 30, u"Snare"}, {"KVS0", 0, 3, 12 + 92 + 30 + 26, u"Set"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.file);
    CCorvelTocEntryList list;
    CCorvelData::ReadToc(r.get(), &list);
    EXPECT_EQ(r->GetStatus(), 0);
    EXPECT_EQ(list.bankFlag, 1);
    // Has to stop the test on a mismatch, since the loop below fetches an entry for each expected
    // one.
    ASSERT_EQ(list.GetCount(), static_cast<int32_t>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const CCorvelTocEntry* e = list.GetEntry(static_cast<int32_t>(i));
      const Expect& x = c.entries[i];
      // The tag is put together from four characters by position, so the empty slot's tag of four
      // zero bytes works too. Going through uint8_t avoids sign extension.
      EXPECT_EQ(e->tag, static_cast<CorvelTag>(uint32_t(uint8_t(x.tag[0])) << 24 | uint32_t(uint8_t(x.tag[1])) << 16 |
                                                uint32_t(uint8_t(x.tag[2])) << 8 | uint8_t(x.tag[3]))) << i;
      EXPECT_EQ(e->index, x.index) << i;
      EXPECT_EQ(e->size, x.size) << i;
      EXPECT_EQ(e->offset, x.offset) << i;
      EXPECT_EQ(std::u16string(e->name), x.name) << i;
    }
  }
}

}  // namespace

// Voices: defaults, chunk, older record, splitting and combining.
#include <gtest/gtest.h>

#include <cmath>

#include "ModelEquality.h"
#include "ModelTestSupport.h"
#include "model/CorvelK7Voice.h"
#include "model/CorvelModelMath.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelChunk.h"

using namespace model_test;

namespace {

// Every field and block away from its default.
std::unique_ptr<CCorvelVoice> BusyVoice(int zones) {
  auto v = std::make_unique<CCorvelVoice>();
  v->group = 7;
  v->classicResponse = 0;
  v->bendUpRange = 12;
  v->bendDownRange = 5;
  v->outputs[2] = CorvelVoiceOutput{3, 0.55f};
  v->wetDry = 0.42f;
  // Mute lives in memory but not in the chunk, so the round-trip test expects 0 after reading
  // while the copy test expects 1.
  v->SetMute(true);
  *v->GetKeyWindow() = CCorvelTrapWin(20, 1, 2, 90);
  *v->GetThirdWindow() = CCorvelTrapWin(5, 0, 0, 50);
  v->GetControllerWindow(4)->controller = 193;
  v->GetOscillator()->transpose = 5;
  v->GetOscillator()->keyMode = 11;
  // The release trigger follows keyMode, so it has to be worked out again after keyMode is
  // assigned directly.
  v->GetOscillator()->UpdateReleaseTrigger();
  v->GetAmp()->SetLevelDb(-3);
  v->GetFilter()->type = 2;
  v->GetEnvelope(2)->segments[3].level = -0.5f;
  v->GetLFO(1)->shape = 12;
  v->GetFuncGen(2)->length = 17;
  v->GetLag(0)->rate = 0.5f;
  v->GetCords()->GetCord(30)->source = 104;
  v->GetCords()->GetCord(30)->amount = -0.75f;
  // A new voice already holds one zone; without this the count would be zones + 1.
  v->GetZones()->DeleteAll();
  for (int i = 0; i < zones; ++i) {
    // The list takes over the raw pointer, so nothing here deletes it. Numbering sampleIndex by
    // position makes a lost or reordered zone show up.
    auto* z = new CCorvelSampleZone;
    z->sampleIndex = static_cast<int16_t>(i);
    // The modulo keeps the key between 40 and 99 however many zones are asked for: zone 254 gets
    // 40 + 14 = 54.
    z->originalKey = static_cast<uint8_t>(40 + i % 60);
    v->GetZones()->AppendZone(z);
  }
  // The fields above were set directly, so the active modulator list is rebuilt by hand before a
  // test compares it with the list of a voice that was read or copied.
  v->RebuildActiveModulators();
  return v;
}

// Of the filter, envelopes, LFOs, function generators and lags, this compares just the member that
// BusyVoice changes, so a new non-default value there needs its own line here. Floats get a
// tolerance of 1e-6 because they may pass through a stored percent or other scaled form.
void ExpectSameVoice(const CCorvelVoice& a, const CCorvelVoice& b) {
  MT_EQ(group);
  MT_EQ(classicResponse);
  MT_NEAR(bendUpRange);
  MT_NEAR(bendDownRange);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.outputs[i].output, b.outputs[i].output);
    EXPECT_NEAR(a.outputs[i].level, b.outputs[i].level, 1e-6);
  }
  EXPECT_NEAR(a.wetDry, b.wetDry, 1e-6);
  ExpectSame(*a.GetKeyWindow(), *b.GetKeyWindow());
  ExpectSame(*a.GetVelocityWindow(), *b.GetVelocityWindow());
  ExpectSame(*a.GetThirdWindow(), *b.GetThirdWindow());
  for (int i = 0; i < 5; ++i) ExpectSame(*a.GetControllerWindow(i), *b.GetControllerWindow(i));
  ExpectSame(*a.GetOscillator(), *b.GetOscillator());
  ExpectSame(*a.GetAmp(), *b.GetAmp());
  EXPECT_EQ(a.GetFilter()->type, b.GetFilter()->type);
  EXPECT_NEAR(a.GetEnvelope(2)->segments[3].level, b.GetEnvelope(2)->segments[3].level, 1e-6);
  EXPECT_EQ(a.GetLFO(1)->shape, b.GetLFO(1)->shape);
  EXPECT_EQ(a.GetFuncGen(2)->length, b.GetFuncGen(2)->length);
  EXPECT_NEAR(a.GetLag(0)->rate, b.GetLag(0)->rate, 1e-6);
  // ASSERT guards the indexing below, but it returns from this helper alone; the calling test
  // carries on after a mismatch.
  ASSERT_EQ(a.GetCords()->GetCount(), b.GetCords()->GetCount());
  for (int i = 0; i < a.GetCords()->GetCount(); ++i) {
    EXPECT_EQ(a.GetCords()->GetCord(i)->source, b.GetCords()->GetCord(i)->source) << i;
    EXPECT_EQ(a.GetCords()->GetCord(i)->destination, b.GetCords()->GetCord(i)->destination) << i;
    EXPECT_NEAR(a.GetCords()->GetCord(i)->amount, b.GetCords()->GetCord(i)->amount, 1e-6) << i;
  }
  ASSERT_EQ(a.GetZoneCount(), b.GetZoneCount());
  for (int i = 0; i < a.GetZoneCount(); ++i) ExpectSame(*a.GetZone(i), *b.GetZone(i));
  ASSERT_EQ(a.GetActiveModulators()->GetCount(), b.GetActiveModulators()->GetCount());
  for (int i = 0; i < a.GetActiveModulators()->GetCount(); ++i)
    EXPECT_EQ(a.GetActiveModulators()->GetModulator(i)->number, b.GetActiveModulators()->GetModulator(i)->number);
}

TEST(Voice, NewVoiceDefaults) {
  CCorvelVoice v;
  EXPECT_EQ(v.classicResponse, 1);
  EXPECT_FLOAT_EQ(v.outputs[0].level, 1.0f);
  EXPECT_FLOAT_EQ(v.outputs[1].level, 0.0f);
  EXPECT_FLOAT_EQ(v.wetDry, 1.0f);
  EXPECT_EQ(v.GetZoneCount(), 1);
  EXPECT_EQ(v.GetCords()->GetCount(), 36);
  EXPECT_EQ(v.GetModulators()->GetCount(), 26);
  EXPECT_NEAR(v.GetEnvelope(0)->segments[4].rate, (22 + 1.0 / 6) / 255, 1e-6);
  // Of the 26 modulators a fresh voice has three active, numbers 0, 1 and 3, so position in this
  // list is not the modulator's number: index 2 holds number 3.
  const CCorvelModulatorList* active = v.GetActiveModulators();
  ASSERT_EQ(active->GetCount(), 3);
  EXPECT_EQ(active->GetModulator(0)->number, 0u);
  EXPECT_EQ(active->GetModulator(1)->number, 1u);
  EXPECT_EQ(active->GetModulator(2)->number, 3u);
  EXPECT_EQ(v.GetClockLFO(7)->number, 7u);
  EXPECT_EQ(v.GetClockLFO(0)->tempoRate, 19);
}

TEST(Voice, ChunkRoundTripFieldByField) {
  auto v = BusyVoice(3);
  const Bytes bytes = Written([&](CCorvelStream* s) { v->Write(s); });
  Reader r(bytes);
  CCorvelVoice back(r.get());
  EXPECT_EQ(r->GetStatus(), 0);
  // Ending exactly at the last byte shows that the reader consumed what the writer produced, with
  // no sub-chunk left over.
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(bytes.size()));
  ExpectSameVoice(back, *v);
  EXPECT_EQ(back.mute, 0);  // the chunk has no place for the user's mute
}

// Levels are stored as percents, and 41 * 0.01f need not multiply back to exactly 41. A writer
// that cut off the fraction could store 40, then 39 on the next save; feeding each result into the
// next round exposes such a drift.
TEST(Voice, PercentFieldsSurviveRepeatedSaves) {
  CCorvelVoice v;
  v.wetDry = 41 * 0.01f;
  v.outputs[1].level = 29 * 0.01f;
  for (int round = 0; round < 3; ++round) {
    const Bytes bytes = Written([&](CCorvelStream* s) { v.Write(s); });
    Reader r(bytes);
    CCorvelVoice back(r.get());
    EXPECT_NEAR(back.wetDry, 0.41f, 1e-6);
    EXPECT_NEAR(back.outputs[1].level, 0.29f, 1e-6);
    v.wetDry = back.wetDry;
    v.outputs[1].level = back.outputs[1].level;
  }
}

TEST(Voice, ZoneCountIsWhatIsWritten) {
  auto v = BusyVoice(2);
  // Both the stale count of 9 and the null entry must be ignored: Write counts the two real zones,
  // stores 2 in the chunk and also corrects zoneCount on the voice being written.
  v->zoneCount = 9;
  v->GetZones()->Append(nullptr);
  const Bytes bytes = Written([&](CCorvelStream* s) { v->Write(s); });
  EXPECT_EQ(v->zoneCount, 2);
  Reader r(bytes);
  CCorvelVoice back(r.get());
  EXPECT_EQ(back.GetZoneCount(), 2);

  // A full voice: 255 zones written and read back, none lost.
  auto big = BusyVoice(255);
  // The header keeps the zone count in one byte, so 255 is the largest count it can express.
  const Bytes many = Written([&](CCorvelStream* s) { big->Write(s); });
  Reader rb(many);
  CCorvelVoice backBig(rb.get());
  EXPECT_EQ(rb->GetStatus(), 0);
  ASSERT_EQ(backBig.GetZoneCount(), 255);
  EXPECT_EQ(backBig.GetZone(254)->sampleIndex, 254);
}

// A voice chunk made of the given sub-chunks.
Bytes VoiceChunk(const Build& subs) { return Build().Chunk("K8V1", subs).out; }

// Version, zone count, group, one more byte, bend up, bend down and a last byte: 16 bytes in
// total.
Build Vhdr(uint8_t zones) { return Build().Chunk("Vhdr", Build().U32(1).U8(zones).U8(4).U8(7).F32(3).F32(4).U8(0)); }

// Builds the list from zones written by the real zone writer; sampleIndex records each one's
// place.
Build ZoneList(int zones) {
  Build members;
  for (int i = 0; i < zones; ++i)
    members.Raw(Written([&](CCorvelStream* s) {
      CCorvelSampleZone z;
      z.sampleIndex = static_cast<int16_t>(i);
      z.Write(s);
    }));
  return Build().List("K8ZL", members);
}

TEST(Voice, HandMadeChunksAndCounts) {
  {
    Build subs;
    // After the version come four pairs of output and percent level; the second pair, 1 and 50,
    // gives outputs[1] the level 0.5. This body ends there, so classicResponse and wetDry keep
    // their defaults of 1. The lag rates 25 and -1 are limited to 1 and 0.
    subs.Raw(Vhdr(2).out).Chunk("K8Vs", Build().U32(1).U8(0).U8(100).U8(1).U8(50).U8(0).U8(0).U8(0).U8(0))
        .Chunk("K8MP", Build().U32(1).F32(25).F32(-1)).Raw(ZoneList(3).out);
    Reader r(VoiceChunk(subs));
    CCorvelVoice v(r.get());
    EXPECT_EQ(r->GetStatus(), 0);
    // The header says 2 and the list holds 3: the smaller number wins.
    EXPECT_EQ(v.GetZoneCount(), 2);
    EXPECT_EQ(v.classicResponse, 1);
    EXPECT_FLOAT_EQ(v.wetDry, 1.0f);
    EXPECT_FLOAT_EQ(v.outputs[1].level, 0.5f);
    EXPECT_FLOAT_EQ(v.GetLag(0)->rate, 1.0f);
    EXPECT_FLOAT_EQ(v.GetLag(1)->rate, 0.0f);
    ASSERT_NE(v.GetFuncGen(2), nullptr);  // no FuGL: default generators
    // Generator numbers start at 23, so index 2 is number 25.
    EXPECT_EQ(v.GetFuncGen(2)->number, 25u);
    EXPECT_NE(v.GetOscillator(), nullptr);
    EXPECT_EQ(v.GetCords()->GetCount(), 36);
  }
  {
    // A header that promises 200 zones to a list that holds 2.
    Build subs;
    // The second header, padded with 11 zeros to the usual 16 bytes, repeats the promise after the
    // list has been read. Neither one may raise the count above the two zones present.
    subs.Raw(Vhdr(200).out).Raw(ZoneList(2).out).Chunk("Vhdr", Build().U32(1).U8(200).Zeros(11));
    Reader r(VoiceChunk(subs));
    CCorvelVoice v(r.get());
    EXPECT_EQ(v.GetZoneCount(), 2);
    EXPECT_EQ(r->GetStatus(), 0);
  }
  {
    // A wrong outer tag sets the status and leaves a default voice with its single zone.
    Reader r(Build().Chunk("K8V2", Build()).out);
    CCorvelVoice v(r.get());
    EXPECT_EQ(r->GetStatus(), kCorvelCannotOpen);
    EXPECT_EQ(v.GetZoneCount(), 1);
  }
  {
    Build subs;
    // The hex escape ends at X, which is no hex digit, so this is a four-byte tag starting with
    // byte 1. It stops the read with an error, unlike the unknown but readable tag in the next
    // test, yet the voice still has its blocks.
    subs.Raw(Vhdr(1).out).Tag("\x01XYZ").U32(0);
    Reader r(VoiceChunk(subs));
    CCorvelVoice v(r.get());
    EXPECT_EQ(r->GetStatus(), kCorvelCannotOpen);
    EXPECT_NE(v.GetAmp(), nullptr);
  }
}

TEST(Voice, LaterSubChunkTailIsSkipped) {
  Build subs;
  // The version 2 header carries four extra bytes and is followed by an unknown sub-chunk. The
  // reader must use the stored sizes to step over both; otherwise it would look for the zone
  // list's tag in the wrong place.
  subs.Chunk("Vhdr", Build().U32(2).U8(1).U8(4).U8(0).F32(3).F32(4).U8(0).U32(0xABCDEF01)).Chunk("Nwer", Build().U32(9));
  subs.Raw(ZoneList(1).out);
  Reader r(VoiceChunk(subs));
  CCorvelVoice v(r.get());
  EXPECT_EQ(v.group, 4);
  EXPECT_FLOAT_EQ(v.bendDownRange, 4.0f);
  EXPECT_EQ(v.GetZoneCount(), 1);
}

TEST(Voice, TruncatedAndCorruptedChunks) {
  auto v = BusyVoice(2);
  const Bytes bytes = Written([&](CCorvelStream* s) { v->Write(s); });
  // The callback has no expectations of its own: it builds a voice from the stream it is given and
  // destroys it again.
  Torture(bytes, [](CCorvelStream* s) { CCorvelVoice back(s); }, bytes.size(), 300);
}

TEST(Voice, CopyKeepsMuteButNotSilence) {
  auto v = BusyVoice(2);
  CCorvelVoice copy(*v);
  ExpectSameVoice(copy, *v);
  EXPECT_EQ(copy.mute, 1);
  EXPECT_EQ(copy.silenceFlags, 0);
  // The copy owns zones of its own; sharing pointers would let an edit to one voice change the
  // other.
  EXPECT_NE(copy.GetZone(0), v->GetZone(0));
}

TEST(Voice, OlderRecordRoundTrip) {
  auto v = BusyVoice(3);
  v->GetLFO(0)->variation = 0.05f;
  const Bytes bytes = Written([&](CCorvelStream* s) { v->WriteLegacy(s); });
  // The fixed part takes 284 bytes and each zone 22, so three zones make 350. ASSERT also protects
  // the indexing below.
  ASSERT_EQ(bytes.size(), 284u + 3 * 22u);
  // The record opens with its own length, high byte first: 350 is stored as 1 and 94.
  EXPECT_EQ(bytes[0] * 256 + bytes[1], static_cast<int>(bytes.size()));
  EXPECT_EQ(bytes[153], 80);  // LFO 1 variation 0.05
  Reader r(bytes);
  // The record length is passed in beside the stream, and it limits how many zones are read.
  CCorvelK7Voice back(r.get(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(back.GetZoneCount(), 3);
  EXPECT_EQ(back.group, 7);
  EXPECT_EQ(back.GetKeyWindow()->high, 90);
  EXPECT_EQ(back.GetOscillator()->transpose, 5);
  EXPECT_FLOAT_EQ(back.GetAmp()->level, -3);
  EXPECT_EQ(back.GetCords()->GetCount(), 36);
  EXPECT_EQ(back.GetFuncGen(0)->number, 23u);
  EXPECT_EQ(back.GetZone(2)->sampleIndex, 2);
}

TEST(Voice, OlderRecordZoneCountIsBounded) {
  auto v = BusyVoice(1);
  Bytes bytes = Written([&](CCorvelStream* s) { v->WriteLegacy(s); });
  // Byte 2 is the zone count. The record is 284 + 22 = 306 bytes long, which leaves room for one
  // zone whatever this byte says.
  bytes[2] = 200;  // promises 200 zones
  Reader r(bytes);
  CCorvelK7Voice back(r.get(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(back.GetZoneCount(), 1);
  EXPECT_TRUE(back.GetZone(0)->GetKeyWindow()->IsFull());
}

TEST(Voice, OlderBlockRecords) {
  // The delay of 4 is in milliseconds, giving 0.004 s, and the glide byte 127 is the full rate of
  // 1.
  Reader osc(Build().U8(0).U8(0).U16(4).U16(0).U16(0).U8(0).U8(0).U8(0).U8(127).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0)
                 .U8(0).U8(0).Zeros(4).U8(0).Zeros(2).U8(0).out);
  CCorvelK7Oscillator o(osc.get());
  EXPECT_FLOAT_EQ(o.chorusWidth, 1.0f);
  EXPECT_FLOAT_EQ(o.glideRate, 1.0f);
  EXPECT_NEAR(o.GlideSeconds(), 32.738f, 1e-4);
  EXPECT_FLOAT_EQ(o.keyDelay, 0.004f);
  o.chorusWidth = 0.5f;
  // Byte 15 holds the chorus width as a signed offset from full: 0 reads as 1.0, and a width of
  // 0.5 is written as -64.
  EXPECT_EQ(static_cast<int8_t>(Written([&](CCorvelStream* s) { o.WriteK7(s); })[15]), -64);

  Build env;
  // Pairs of rate and level. The first segment goes from 0 to level 0, so its rate of 90 is
  // dropped to 0; a rate of 127 becomes 0.5, and level 0x80 is the signed -128, or -1.0.
  env.U8(90).U8(0).U8(127).U8(100);
  for (int i = 0; i < 4; ++i) env.U8(10).U8(0x80);
  env.U16(0);
  Reader er(env.out);
  CCorvelK7Envelope e(er.get(), 0);
  EXPECT_FLOAT_EQ(e.segments[0].rate, 0.0f);  // level 0 after 0
  EXPECT_FLOAT_EQ(e.segments[1].rate, 0.5f);
  EXPECT_FLOAT_EQ(e.segments[2].level, -1.0f);

  // The amount is a signed byte over 128: 64 gives 0.5 and -128 gives -1.
  for (auto [byte, expect] : {std::pair{64, 0.5f}, std::pair{-128, -1.0f}}) {
    Reader cr(Build().U8(1).U8(2).U8(static_cast<uint32_t>(byte)).U8(0).out);
    EXPECT_FLOAT_EQ(CCorvelK7Routing(cr.get()).amount, expect);
  }
  // Byte 80 stands for 0.05; at that ratio 150 would be 0.09375, so the result shows the limit of
  // 0.0625.
  for (auto [byte, expect] : {std::pair{80, 0.05f}, std::pair{150, 0.0625f}}) {
    Reader lr(Build().U8(0).U8(0).U8(0).U8(static_cast<uint32_t>(byte)).U8(0).U8(0).out);
    EXPECT_FLOAT_EQ(CCorvelK7LFO(lr.get(), 3).variation, expect);
  }
  // A stored level of 40 dB is held to the amplifier's top of 10 dB.
  Reader ar(Build().U8(40).U8(0).U8(1).U8(2).out);
  EXPECT_FLOAT_EQ(CCorvelK7Amp(ar.get()).level, 10.0f);
}

// The first window is narrowed in place to the tighter bounds and takes the fades that come with
// them; merging with a full window changes nothing.
TEST(Voice, MergeWindows) {
  CCorvelTrapWin w(20, 0, 0, 100);
  const CCorvelTrapWin other(40, 10, 5, 90);
  CCorvelVoice::MergeWindows(&w, &other);
  ExpectSame(w, CCorvelTrapWin(40, 10, 5, 90));
  CCorvelTrapWin u(20, 3, 4, 100);
  const CCorvelTrapWin full;
  CCorvelVoice::MergeWindows(&u, &full);
  ExpectSame(u, CCorvelTrapWin(20, 3, 4, 100));
}

TEST(Voice, CombineTwoVoices) {
  CCorvelVoice a, b;
  *a.GetKeyWindow() = CCorvelTrapWin(36, 0, 0, 47);
  *b.GetKeyWindow() = CCorvelTrapWin(48, 0, 0, 59);
  // Combining moves b's zones into a. Each voice's key window goes down to its zone so the zones
  // still answer to their old keys, and a's own window widens to span both, 36 to 59.
  ASSERT_TRUE(a.CombineWith(&b));
  ASSERT_EQ(a.GetZoneCount(), 2);
  EXPECT_EQ(b.GetZoneCount(), 0);
  ExpectSame(*a.GetZone(0)->GetKeyWindow(), CCorvelTrapWin(36, 0, 0, 47));
  ExpectSame(*a.GetZone(1)->GetKeyWindow(), CCorvelTrapWin(48, 0, 0, 59));
  ExpectSame(*a.GetKeyWindow(), CCorvelTrapWin(36, 0, 0, 59));
}

TEST(Voice, CombineStopsAt255Zones) {
  auto a = BusyVoice(254);
  auto b = BusyVoice(3);
  // One zone fits beside the 254, so it moves and the call returns false. The partial move stays:
  // the other two remain in b.
  EXPECT_FALSE(a->CombineWith(b.get()));
  EXPECT_EQ(a->GetZoneCount(), 255);
  EXPECT_EQ(b->GetZoneCount(), 2);
}

TEST(Voice, PushLevelsAndSplit) {
  CCorvelVoice v;
  v.GetOscillator()->fineTune = 0.3f;
  v.GetAmp()->SetLevelDb(-6);
  v.GetZones()->AppendZone(new CCorvelSampleZone);
  v.GetZones()->AppendZone(new CCorvelSampleZone);
  // The voice's -6 dB becomes a zone gain of 10^(-6/20), about 0.501, in the default zone and the
  // two added ones. The voice level then returns to 0 dB, or it would count twice.
  v.PushLevelsToZones();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(v.GetZone(i)->fineTune, 0.3f, 1e-6);
    EXPECT_NEAR(v.GetZone(i)->gain, std::pow(10.0, -0.3), 1e-5);
  }
  EXPECT_FLOAT_EQ(v.GetAmp()->level, 0);
  EXPECT_FLOAT_EQ(v.GetAmp()->gain, 1);

  CCorvelVoice src;
  src.GetOscillator()->transpose = 12;
  src.GetAmp()->SetLevelDb(-3);
  auto* zone = new CCorvelSampleZone;
  *zone->GetKeyWindow() = CCorvelTrapWin(60, 0, 0, 71);
  zone->gain = CorvelGainFromDb(-6);
  // The new voice takes the zone itself, not a copy, so the test must not delete it. The zone's
  // keys 60 to 71 move down by the transpose of 12 to become the voice window 48 to 59, and the
  // levels add up: -3 and -6 give -9 dB. The zone's window and gain are then reset so neither
  // applies twice.
  CCorvelVoice split(src, zone);
  ExpectSame(*split.GetKeyWindow(), CCorvelTrapWin(48, 0, 0, 59));
  EXPECT_TRUE(zone->GetKeyWindow()->IsFull());
  EXPECT_NEAR(split.GetAmp()->level, -9, 1e-4);
  EXPECT_FLOAT_EQ(zone->gain, 1.0f);
  EXPECT_EQ(split.GetZone(0), zone);
}

}  // namespace

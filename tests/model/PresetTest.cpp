// Presets and their two bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "FakeEffects.h"
#include "ModelEquality.h"
#include "ModelTestSupport.h"
#include "model/CorvelModelMath.h"
#include "model/CorvelPreset.h"

using namespace model_test;

namespace {

// Writes presets into their own body, K8P1, and the legacy body, K7P1, and reads them back through
// a CCorvelPresetList. BusyPreset supplies a preset with many fields set, ReadBack parses a body
// under the header made here, and ExpectSamePreset compares the two presets. Other tests assemble
// headers of earlier versions by hand or patch single bytes of a written body. The remaining ones
// work on a preset in memory: active modulators, voice splitting and solo.
CorvelObjectChunkHeader HeaderFor(const Bytes& body, const char (&tag)[5], int32_t index = 3) {
  CorvelObjectChunkHeader h;
  h.tag = CorvelMakeTag(tag);
  h.size = static_cast<uint32_t>(body.size() + 2);
  h.index = index;
  return h;
}

// The list receives the preset at index 3 and has to outlive the returned pointer; the reader is
// gone by then.
CCorvelPreset* ReadBack(const Bytes& body, const char (&tag)[5], CCorvelPresetList& list, int32_t* status = nullptr) {
  Reader r(body);
  CCorvelPreset* p = list.ReadPreset(r.get(), HeaderFor(body, tag));
  if (status) *status = r->GetStatus();
  // The reader has to stop exactly at the end of the body, neither short of it nor beyond.
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(body.size()));
  return p;
}

std::unique_ptr<CCorvelPreset> BusyPreset() {
  auto p = std::make_unique<CCorvelPreset>();
  p->SetName(u"Grand Piano", 11);
  p->SetCategory(u"Keys", 4);
  p->transpose = -5;
  p->tuningTable = 3;
  p->volume = CorvelGainFromDb(-4.5);
  p->sends[2] = 0.37f;
  p->windowEnable = 1;
  p->windowLow = 10;
  p->windowHigh = 30;
  // The bounds were written as fields, which does not update the scale as setting ids 781 and 782
  // does.
  p->UpdateWindowScale();
  p->lockTempo = 1;
  p->initialTempo = 133.5f;
  p->initialControllers[15] = 64;
  p->controllerLabels[2][0] = u'Q';
  p->GetLag(1)->rate = 0.7f;
  p->GetRamp(0)->rate = 0.4f;
  p->GetCords()->GetCord(4)->destination = 132;
  p->GetLegacyEffect(1)->block[3] = 0xEE;
  // Kept apart from the voices: a link is a CCorvelVoice whose oscillator carries a flag and a
  // target.
  auto* link = new CCorvelVoice;
  link->GetOscillator()->linkFlag = 1;
  link->GetOscillator()->linkTarget = 12;
  p->GetLinks()->Append(link);
  p->GetVoices()->Append(new CCorvelVoice);
  // Index 1 is the voice just appended, since a new preset already has one.
  p->GetVoices()->GetVoice(1)->group = 9;
  return p;
}

void ExpectSamePreset(const CCorvelPreset& a, const CCorvelPreset& b) {
  std::u16string na, nb;
  a.GetName(na);
  b.GetName(nb);
  EXPECT_EQ(na, nb);
  a.GetCategory(na);
  b.GetCategory(nb);
  EXPECT_EQ(na, nb);
  MT_EQ(transpose);
  MT_EQ(tuningTable);
  EXPECT_NEAR(a.volume, b.volume, 1e-6);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.sends[i], b.sends[i], 1e-6);
  MT_EQ(windowEnable);
  MT_EQ(windowLow);
  MT_EQ(windowHigh);
  MT_NEAR(windowScale);
  MT_EQ(lockTempo);
  MT_NEAR(initialTempo);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.initialControllers[i], b.initialControllers[i]);
  EXPECT_EQ(std::memcmp(a.controllerLabels, b.controllerLabels, sizeof a.controllerLabels), 0);
  EXPECT_NEAR(a.GetLag(1)->rate, b.GetLag(1)->rate, 1e-6);
  EXPECT_NEAR(a.GetRamp(0)->rate, b.GetRamp(0)->rate, 1e-6);
  EXPECT_EQ(std::memcmp(a.GetLegacyEffect(1)->block, b.GetLegacyEffect(1)->block, 4), 0);
  // The counts are asserted before the loops so that an index never runs past the shorter list. A
  // failed assertion leaves only this helper, not the test that called it.
  ASSERT_EQ(a.GetCords()->GetCount(), b.GetCords()->GetCount());
  for (int i = 0; i < a.GetCords()->GetCount(); ++i)
    EXPECT_EQ(a.GetCords()->GetCord(i)->destination, b.GetCords()->GetCord(i)->destination);
  ASSERT_EQ(a.GetVoices()->GetCount(), b.GetVoices()->GetCount());
  ASSERT_EQ(a.GetLinks()->GetCount(), b.GetLinks()->GetCount());
  for (int i = 0; i < a.GetVoices()->GetCount(); ++i) EXPECT_EQ(a.GetVoices()->GetVoice(i)->group, b.GetVoices()->GetVoice(i)->group);
  for (int i = 0; i < a.GetLinks()->GetCount(); ++i)
    EXPECT_EQ(a.GetLinks()->GetVoice(i)->GetOscillator()->linkTarget, b.GetLinks()->GetVoice(i)->GetOscillator()->linkTarget);
  // Compares only how many modulators are active, not which ones.
  ASSERT_EQ(a.GetActiveModulators()->GetCount(), b.GetActiveModulators()->GetCount());
}

TEST(Preset, NewPresetDefaults) {
  CCorvelPreset p;
  EXPECT_EQ(p.GetVoices()->GetCount(), 1);
  EXPECT_EQ(p.GetLinks()->GetCount(), 0);
  EXPECT_EQ(p.GetCords()->GetCount(), 16);
  EXPECT_FLOAT_EQ(p.GetRamp(1)->rate, 0.25f);
  EXPECT_FLOAT_EQ(p.sends[0], 1.0f);
  EXPECT_EQ(p.initialControllers[7], -1);
  EXPECT_EQ(p.windowLow, -1);
  EXPECT_EQ(p.GetActiveModulators()->GetCount(), 0);
}

TEST(Preset, OwnBodyRoundTripWithLinksFirst) {
  auto p = BusyPreset();
  p->RebuildActiveModulators();
  const Bytes body = Written([&](CCorvelStream* s) { p->Write(s, CCorvelPreset::kTag); });
  CCorvelPresetList list;
  int32_t status = -1;
  CCorvelPreset* back = ReadBack(body, "K8P1", list, &status);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list.GetPreset(3), back);
  ExpectSamePreset(*back, *p);
  // The announced number covers both lists: one link and two voices.
  EXPECT_EQ(back->announcedVoiceCount, 3u);
  // The links travel before the voices.
  const Bytes again = Written([&](CCorvelStream* s) { back->Write(s, CCorvelPreset::kTag); });
  // Writing the preset again must give the same bytes, which also covers stored fields that
  // ExpectSamePreset leaves out, such as the source of a cord.
  EXPECT_EQ(again, body);
}

TEST(Preset, EffectStatesOnlyForSetSlots) {
  auto p = BusyPreset();
  const Bytes none = Written([&](CCorvelStream* s) { p->Write(s, CCorvelPreset::kTag); });
  const std::string text(none.begin(), none.end());
  EXPECT_EQ(text.find("KQEd"), std::string::npos);

  FakeCatalogue cat({GuidOf(1), GuidOf(2)});
  p->SetEffectByTypeCode(1, cat.TypeCodeOfGuid(GuidOf(2)));
  ASSERT_NE(p->GetEffect(1), nullptr);
  static_cast<FakeFx*>(p->GetEffect(1)->GetDefinition())->values[2] = 7;
  const Bytes body = Written([&](CCorvelStream* s) { p->Write(s, CCorvelPreset::kTag); });
  const std::string t(body.begin(), body.end());
  const size_t h = t.find("KQEh");
  ASSERT_NE(h, std::string::npos);
  // After the tag and size come two big-endian words, and the low byte of the second is at 8 + 7 =
  // 15.
  EXPECT_EQ(body[h + 15], 1);  // one record
  // Skips the 16 bytes above and the next chunk's 8-byte header to reach the low byte of its first
  // word.
  EXPECT_EQ(body[h + 16 + 4 + 4 + 3], 1);  // slot index 1
  CCorvelPresetList list;
  CCorvelPreset* back = ReadBack(body, "K8P1", list);
  EXPECT_EQ(back->GetEffect(0), nullptr);
  ASSERT_NE(back->GetEffect(1), nullptr);
  // The value read back shows that the body carries the effect's state and not only its type.
  EXPECT_EQ(static_cast<FakeFx*>(back->GetEffect(1)->GetDefinition())->values[2], 7);

  CCorvelPreset copy(*p);
  ASSERT_NE(copy.GetEffect(1), nullptr);
  EXPECT_NE(copy.GetEffect(1), p->GetEffect(1));
  EXPECT_EQ(copy.GetEffect(1)->refCount, 1);
}

// Builds a header chunk by hand. From version 2 on it ends with three 16-bit window fields, here
// enabled from 20 to 40.
Build Phdr(uint32_t version, uint32_t voices) {
  Build b;
  b.U32(version).Zeros(128).U32(voices).U8(0).U8(0).F32(0);
  if (version >= 2) b.U16(1).U16(20).U16(40);
  return Build().Chunk("Phdr", b);
}

TEST(Preset, OlderHeaders) {
  {
    Build body;
    body.Raw(Phdr(1, 0).out);
    CCorvelPresetList list;
    CCorvelPreset* p = ReadBack(body.out, "K8P1", list);
    // A version 1 header has no window, so the bounds keep the -1 of a new preset.
    EXPECT_EQ(p->windowLow, -1);
    EXPECT_FLOAT_EQ(p->initialTempo, 0);
    EXPECT_EQ(p->GetCords()->GetCount(), 16);
    // The voice a new preset starts with is not kept when the body stores none.
    EXPECT_EQ(p->GetVoices()->GetCount(), 0);
  }
  {
    Build cords;
    // The sources run from 1 to 16, so each cord shows which stored one it came from.
    for (int i = 0; i < 16; ++i) cords.Chunk("K8Cd", Build().U32(1).U8(static_cast<uint32_t>(i + 1)).U8(0).F32(0));
    Build body;
    body.Raw(Phdr(2, 0).out).List("CrdL", cords);
    CCorvelPresetList list;
    CCorvelPreset* p = ReadBack(body.out, "K8P1", list);
    ASSERT_EQ(p->GetCords()->GetCount(), 16);
    // Sixteen cords are in the body, but only the first 12 are taken with this header version.
    // Cord 11 has source 12, and cord 12 has the default 0 instead of 13.
    EXPECT_EQ(p->GetCords()->GetCord(11)->source, 12);
    EXPECT_EQ(p->GetCords()->GetCord(12)->source, 0);  // defaults after the 12 stored
    EXPECT_EQ(p->windowHigh, 40);
    // 1 / (40 - 20), worked out while reading because the body stores only the bounds.
    EXPECT_FLOAT_EQ(p->windowScale, 0.05f);
  }
}

TEST(Preset, AnnouncedVoiceCountIsBounded) {
  Build voices;
  voices.Raw(Written([](CCorvelStream* s) { CCorvelVoice().Write(s); }));
  Build body;
  // Announces 4294967295 voices over a body with a single one. The result has to follow the voices
  // that are present.
  body.Raw(Phdr(3, 0xFFFFFFFF).out).List("K8VL", voices);
  CCorvelPresetList list;
  int32_t status = -1;
  CCorvelPreset* p = ReadBack(body.out, "K8P1", list, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p->GetVoices()->GetCount(), 1);
}

TEST(Preset, ActiveModulators) {
  CCorvelPreset p;
  p.GetCords()->GetCord(0)->destination = 132;
  // A voice cord that reads source 130 makes the modulator numbered 128 active. The preset cord to
  // 132 adds nothing to the list.
  p.GetVoices()->GetVoice(0)->GetCords()->GetCord(10)->source = 130;
  p.RebuildActiveModulators();
  ASSERT_EQ(p.GetActiveModulators()->GetCount(), 1);
  EXPECT_EQ(p.GetActiveModulators()->GetModulator(0)->number, 128u);
}

// The groups mark where each voice ends up. The middle voice has its initial zone and two appended
// ones, so it becomes three voices in its old place, and the voice of group 3 moves from index 2
// to 4.
TEST(Preset, SplitVoiceByZone) {
  CCorvelPreset p;
  p.GetVoices()->GetVoice(0)->group = 1;
  auto* v = new CCorvelVoice;
  v->group = 2;
  v->GetZones()->AppendZone(new CCorvelSampleZone);
  v->GetZones()->AppendZone(new CCorvelSampleZone);
  p.GetVoices()->Append(v);
  auto* b = new CCorvelVoice;
  b->group = 3;
  p.GetVoices()->Append(b);
  p.SplitVoiceByZone(1);
  ASSERT_EQ(p.GetVoices()->GetCount(), 5);
  const int expect[5] = {1, 2, 2, 2, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.GetVoices()->GetVoice(i)->group, expect[i]);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(p.GetVoices()->GetVoice(i)->GetZoneCount(), 1);
}

// Changing solo has no effect on silenceFlags until UpdateVoiceSolo runs. It sets 2 on voices that
// are not soloed while another is, and clears it once no solo is left.
TEST(Preset, VoiceSolo) {
  CCorvelPreset p;
  p.GetVoices()->Append(new CCorvelVoice);
  p.GetVoices()->GetVoice(1)->solo = 1;
  p.UpdateVoiceSolo();
  EXPECT_EQ(p.GetVoices()->GetVoice(0)->silenceFlags, 2);
  EXPECT_EQ(p.GetVoices()->GetVoice(1)->silenceFlags, 0);
  p.GetVoices()->GetVoice(1)->solo = 0;
  p.UpdateVoiceSolo();
  EXPECT_EQ(p.GetVoices()->GetVoice(0)->silenceFlags, 0);
}

TEST(Preset, LegacyBody) {
  auto p = BusyPreset();
  // The legacy body stores the volume as whole decibels in a signed byte, limited to -96 and 10.
  // So 20 dB is written as 10 and comes back as a gain of about 3.16.
  for (auto [db, stored] : {std::pair{20.0, 10}, std::pair{-120.0, -96}}) {
    p->volume = CorvelGainFromDb(db);
    const Bytes body = Written([&](CCorvelStream* s) { p->Write(s, CCorvelPreset::kLegacyTag); });
    EXPECT_EQ(static_cast<int8_t>(body[25]), stored);
    EXPECT_EQ(body[16] * 256 + body[17], 82);
    CCorvelPresetList list;
    CCorvelPreset* back = ReadBack(body, "K7P1", list);
    EXPECT_NEAR(back->volume, std::pow(10.0, stored * 0.05), 1e-6);
    std::u16string name;
    back->GetName(name);
    EXPECT_EQ(name, u"Grand Piano");
    // The link and the voices are sorted into their own lists again on reading.
    EXPECT_EQ(back->GetVoices()->GetCount(), 2);
    EXPECT_EQ(back->GetLinks()->GetCount(), 1);
  }
}

TEST(Preset, LegacyOutputByteBecomesASend) {
  CCorvelPreset p;
  // The legacy body names one output in a byte. On reading, 2 becomes a level of 1.0 on
  // outputs[2].
  p.GetVoices()->GetVoice(0)->GetAmp()->output = 2;
  Bytes body = Written([&](CCorvelStream* s) { p.Write(s, CCorvelPreset::kLegacyTag); });
  {
    CCorvelPresetList list;
    CCorvelPreset* back = ReadBack(body, "K7P1", list);
    EXPECT_FLOAT_EQ(back->GetVoices()->GetVoice(0)->outputs[2].level, 1.0f);
  }
  // With this flag set, the same output byte no longer raises the level of the send.
  body[49] = 1;  // legacy flags
  CCorvelPresetList list;
  CCorvelPreset* back = ReadBack(body, "K7P1", list);
  EXPECT_FLOAT_EQ(back->GetVoices()->GetVoice(0)->outputs[2].level, 0.0f);
}

// Sixteen characters fill the field with no room for a terminator, so the reader has to stop at
// the field's length. The last four of the 20 letters are dropped.
TEST(Preset, LegacyNameUsesAllSixteenBytes) {
  CCorvelPreset p;
  p.SetName(u"ABCDEFGHIJKLMNOPQRST", 20);
  Bytes body = Written([&](CCorvelStream* s) { p.Write(s, CCorvelPreset::kLegacyTag); });
  CCorvelPresetList list;
  CCorvelPreset* back = ReadBack(body, "K7P1", list);
  std::u16string name;
  back->GetName(name);
  EXPECT_EQ(name, u"ABCDEFGHIJKLMNOP");
}

TEST(Preset, TruncatedAndCorruptedBodies) {
  auto p = BusyPreset();
  // Has to exist before SetEffectByIndex, since without a catalogue the slot would stay empty.
  FakeCatalogue cat({GuidOf(1)});
  p->SetEffectByIndex(0, 0);
  // The tag selects the body that is written and goes into the header, so each format is damaged
  // and read as itself.
  for (CorvelTag tag : {CCorvelPreset::kTag, CCorvelPreset::kLegacyTag}) {
    const Bytes body = Written([&](CCorvelStream* s) { p->Write(s, tag); });
    Torture(body, [&](CCorvelStream* s) {
      CCorvelPresetList list;
      CorvelObjectChunkHeader h;
      h.tag = tag;
      h.size = static_cast<uint32_t>(s->GetSize() + 2);
      h.index = 0;
      list.ReadPreset(s, h);
    }, 0, 150);
  }
}

}  // namespace

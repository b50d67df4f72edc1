// Multisetups and table-of-contents entries.
#include <gtest/gtest.h>

#include "FakeEffects.h"
#include "ModelTestSupport.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelTocEntry.h"

using namespace model_test;

namespace {

// Writes multisetups and table-of-contents records to bytes, checks offsets in them and reads them
// back. BusyMulti fills fields spread over the whole object, and ExpectSameMulti compares them
// after a round trip through the current body. The legacy test writes the same object and pins
// which fields come back as defaults. The table-of-contents tests build lists with Add and look
// entries up by tag, kind and index.
std::unique_ptr<CCorvelMultiSetup> BusyMulti() {
  auto m = std::make_unique<CCorvelMultiSetup>();
  m->SetName(u"Live Rig", 8);
  m->headerWord = 0x1234;
  m->headerByte2 = 9;
  m->masterOutputs[1] = 2;
  m->parts[0].presetNumber = 130;
  m->parts[0].pan = -20;
  m->parts[0].controllers[15] = 99;
  for (int i = 0; i < 4; ++i) {
    m->parts[5].pairFirst[i] = static_cast<uint8_t>(i + 1);
    m->parts[5].pairSecond[i] = static_cast<uint8_t>(i + 5);
  }
  m->parts[31].filterSetting = 7;
  m->parts[31].outputBus = -1;
  m->parts[40].volume = 3;
  m->parts[63].channelSetting = 5;
  m->headerValue1 = 11;
  // The fraction tells the bodies apart: the current one returns 97.25, the legacy one 97.
  m->tempo = 97.25f;
  m->opaque3[223] = 0x55;
  m->insertEnables[50][1] = 0;
  m->masterEnables[2] = 0;
  m->tempoLocks[62] = 1;
  return m;
}

// Master effects are not compared here, so a test that sets one has to check the slots itself.
void ExpectSameMulti(const CCorvelMultiSetup& a, const CCorvelMultiSetup& b) {
  EXPECT_EQ(std::memcmp(a.name, b.name, sizeof a.name), 0);
  EXPECT_EQ(a.headerWord, b.headerWord);
  EXPECT_EQ(a.headerByte1, b.headerByte1);
  EXPECT_EQ(a.headerByte2, b.headerByte2);
  EXPECT_EQ(std::memcmp(a.masterOutputs, b.masterOutputs, 4), 0);
  for (int i = 0; i < 64; ++i) {
    const CorvelMultiPart &p = a.parts[i], &q = b.parts[i];
    EXPECT_EQ(p.presetNumber, q.presetNumber) << i;
    EXPECT_EQ(p.volume, q.volume) << i;
    EXPECT_EQ(p.pan, q.pan) << i;
    EXPECT_EQ(p.channelSetting, q.channelSetting) << i;
    EXPECT_EQ(std::memcmp(p.controllers, q.controllers, 16), 0) << i;
    EXPECT_EQ(std::memcmp(p.pairFirst, q.pairFirst, 4), 0) << i;
    EXPECT_EQ(std::memcmp(p.pairSecond, q.pairSecond, 4), 0) << i;
    EXPECT_EQ(p.filterSetting, q.filterSetting) << i;
    EXPECT_EQ(p.outputBus, q.outputBus) << i;
  }
  EXPECT_EQ(a.headerValue1, b.headerValue1);
  EXPECT_FLOAT_EQ(a.tempo, b.tempo);
  EXPECT_EQ(std::memcmp(a.opaque3, b.opaque3, sizeof a.opaque3), 0);
  EXPECT_EQ(std::memcmp(a.insertEnables, b.insertEnables, sizeof a.insertEnables), 0);
  EXPECT_EQ(std::memcmp(a.masterEnables, b.masterEnables, 3), 0);
  EXPECT_EQ(std::memcmp(a.tempoLocks, b.tempoLocks, sizeof a.tempoLocks), 0);
}

TEST(MultiSetup, DefaultCurrentBodyLayout) {
  CCorvelMultiSetup m;
  const Bytes body = Written([&](CCorvelStream* s) { m.Write(s, CCorvelMultiSetup::kTag); });
  // 1484 is 76 bytes before the parts, 32 part records of 34 bytes, and 320 bytes after them. The
  // extension adds its own 8-byte header and two chunks with 8-byte headers.
  ASSERT_EQ(body.size(), 1484u + 8 + (8 + 1220) + (8 + 135));
  EXPECT_EQ(std::string(body.begin() + 1484, body.begin() + 1488), "KVEx");
  EXPECT_EQ(std::string(body.begin() + 1492, body.begin() + 1496), "KQMD");
  const std::string text(body.begin(), body.end());
  // No master slot is set, so no effect chunk may be written.
  EXPECT_EQ(text.find("KQEd"), std::string::npos);
}

TEST(MultiSetup, CurrentBodyRoundTrip) {
  auto m = BusyMulti();
  FakeCatalogue cat({GuidOf(3)});
  m->SetMasterEffect(1, new CCorvelEffect(cat.CreateByIndex(0)));
  const Bytes body = Written([&](CCorvelStream* s) { m->Write(s, CCorvelMultiSetup::kCurrentTag); });
  // The pairs of a part are interleaved on disk.
  const size_t part5 = 76 + 5 * 34 + 24;
  // The pairs begin 24 bytes into a 34-byte part record, so those of part 5 start at 76 + 170 + 24
  // = 270.
  EXPECT_EQ(Bytes(body.begin() + part5, body.begin() + part5 + 8), (Bytes{1, 5, 2, 6, 3, 7, 4, 8}));
  Reader r(body);
  CCorvelMultiSetup back(r.get(), CCorvelMultiSetup::kCurrentTag, static_cast<int64_t>(body.size()));
  EXPECT_EQ(r->GetStatus(), 0);
  ExpectSameMulti(back, *m);
  ASSERT_NE(back.GetMasterEffect(1), nullptr);
  EXPECT_EQ(back.GetMasterEffect(0), nullptr);
  CCorvelMultiSetup copy(*m);
  ASSERT_NE(copy.GetMasterEffect(1), nullptr);
  EXPECT_NE(copy.GetMasterEffect(1), m->GetMasterEffect(1));
  // The copy has a record of its own instead of a second reference to the one in m.
  EXPECT_EQ(copy.GetMasterEffect(1)->refCount, 1);
}

TEST(MultiSetup, LegacyBodyNeverReadsItsExtension) {
  auto m = BusyMulti();
  const Bytes body = Written([&](CCorvelStream* s) { m->Write(s, CCorvelMultiSetup::kLegacyTag); });
  // Guards the slices below, which would run past the end of a shorter body.
  ASSERT_GT(body.size(), 1364u);
  EXPECT_EQ(std::string(body.begin() + 1364, body.begin() + 1368), "KVEx");
  // The legacy body holds the tempo as a big-endian 32-bit integer, so the 0.25 is lost.
  EXPECT_EQ(Bytes(body.begin() + 1048, body.begin() + 1052), (Bytes{0, 0, 0, 97}));
  Reader r(body);
  CCorvelMultiSetup back(r.get(), CCorvelMultiSetup::kLegacyTag);
  // The extension is in the bytes, yet these fields read as defaults: the filter of part 31 was
  // set to 7 and comes back as 255, the volume of part 40 was 3 and comes back as 127.
  EXPECT_EQ(back.parts[31].filterSetting, 255);
  EXPECT_EQ(back.parts[31].outputBus, 0);
  EXPECT_EQ(back.parts[40].volume, 127);
  EXPECT_EQ(back.tempoLocks[62], -1);
  EXPECT_EQ(back.insertEnables[50][1], 1);
  EXPECT_FLOAT_EQ(back.tempo, 97.0f);
  EXPECT_EQ(back.parts[0].presetNumber, 130);
  EXPECT_EQ(back.headerWord, 0x1234);
  EXPECT_EQ(back.masterOutputs[1], -1);
  EXPECT_EQ(std::u16string(back.name), u"Live Rig");
}

TEST(MultiSetup, EnablesOfVersionOne) {
  Build parts;
  parts.U32(0x30000).Zeros(64).U16(0).U8(2).U8(0).Zeros(4).Zeros(32 * 34).U32(0).F32(120).U32(0).U32(0).Zeros(304);
  Build enables;
  // Version 1 stores two enables for each of 32 parts, 64 bytes, then the three master enables.
  // The zeros clear part 0, while part 40 is not covered and keeps its default of 1.
  enables.U32(1).Zeros(64).U8(0).U8(0).U8(0);
  parts.Chunk("KVEx", Build().Chunk("KQME", enables));
  Reader r(parts.out);
  CCorvelMultiSetup m(r.get(), CCorvelMultiSetup::kTag);
  EXPECT_EQ(m.insertEnables[0][0], 0);
  EXPECT_EQ(m.insertEnables[40][0], 1);
  EXPECT_EQ(m.masterEnables[1], 0);
}

TEST(MultiSetup, SetNameKeeps31) {
  CCorvelMultiSetup m;
  const std::u16string forty(40, u'x');
  // Forty units are cut to 31, which leaves room for the terminator.
  m.SetName(forty.c_str(), 40);
  EXPECT_EQ(std::u16string(m.name).size(), 31u);
  m.SetName(u"ab\0cd", 5);
  // The length of 5 covers the embedded null, but the name ends there: index 3 holds neither the c
  // of this name nor an x left from the previous one.
  EXPECT_EQ(m.name[3], 0);
}

TEST(MultiSetup, TruncatedAndCorruptedBodies) {
  auto m = BusyMulti();
  FakeCatalogue cat({GuidOf(3)});
  // Puts an effect record into the body so that its chunks are damaged along with the rest.
  m->SetMasterEffect(0, new CCorvelEffect(cat.CreateByIndex(0)));
  const Bytes body = Written([&](CCorvelStream* s) { m->Write(s, CCorvelMultiSetup::kTag); });
  Torture(body, [](CCorvelStream* s) {
    CCorvelMultiSetupList list;
    CorvelObjectChunkHeader h;
    h.tag = CCorvelMultiSetup::kTag;
    // Taken from the stream at hand, so the header agrees with a body of any length. The size
    // counts two bytes more than the body.
    h.size = static_cast<uint32_t>(s->GetSize() + 2);
    list.ReadMultiSetup(s, h);
  }, 0, 200);
}

// The array type admits only tags of four characters and a terminator. The tests leave the entry
// to the list and use the returned pointer just to recognise it.
CCorvelTocEntry* Add(CCorvelTocEntryList& list, const char (&tag)[5], int16_t index) {
  auto* e = new CCorvelTocEntry(CorvelMakeTag(tag), index);
  list.Append(e);
  return e;
}

TEST(Toc, LookUps) {
  CCorvelTocEntryList list;
  CCorvelTocEntry* k6 = Add(list, "K6S1", 5);
  Add(list, "K8P1", 5);
  Add(list, "K8SL", 4);
  // The look-ups have to step over a null entry, and the copy below has to keep it in place.
  list.Append(nullptr);
  Add(list, "K7Ma", 2);
  Add(list, "KVS0", 2);
  // K8SL matches the older K6S1 because they are of one kind. K8P1 has index 5 too, but is of
  // another kind.
  EXPECT_EQ(list.FindMatching(CorvelMakeTag("K8SL"), 5), k6);
  EXPECT_EQ(list.FindMatching(CorvelMakeTag("K8P1"), 4), nullptr);
  EXPECT_NE(list.FindOfKind(kCorvelKindMultiSetup, 2), nullptr);
  // Two entries carry index 2, but KVS1 finds neither of them by either look-up.
  EXPECT_EQ(list.FindOfKind(CorvelMakeTag("KVS1"), 2), nullptr);
  EXPECT_EQ(list.FindMatching(CorvelMakeTag("KVS1"), 2), nullptr);

  CCorvelTocEntryList sel;
  CCorvelTocEntry* smpl = Add(sel, "SMPL", 5);
  EXPECT_EQ(sel.FindMatching(CorvelMakeTag("K8SL"), 5), smpl);

  CCorvelTocEntryList kinds;
  Add(kinds, "K8S1", 1);
  Add(kinds, "K8SL", 2);
  Add(kinds, "KQSL", 3);
  Add(kinds, "K8P1", 4);
  kinds.Append(new CCorvelTocEntry);  // a zero slot
  EXPECT_EQ(kinds.CountOfKind(kCorvelKindSample), 3);
  // The position counts from 0 among entries of the kind, in list order: 2 is the third sample,
  // KQSL, whose own index is 3.
  EXPECT_EQ(kinds.GetNthOfKind(2, kCorvelKindSample)->index, 3);
  EXPECT_EQ(kinds.GetNthOfKind(3, kCorvelKindSample), nullptr);

  CCorvelTocEntryList copy(list);
  EXPECT_EQ(copy.GetCount(), list.GetCount());
  EXPECT_EQ(copy.GetAt(3), nullptr);
}

TEST(Toc, NamesInBothRecords) {
  CCorvelTocEntry e;
  const std::u16string forty(40, u'n');
  e.SetName(forty.c_str(), 40);
  // An entry may fill its whole name field without a terminator, while a multisetup's name gives
  // up its last unit.
  EXPECT_EQ(e.name[31], u'n');

  CorvelToc2Record r;
  r.tag = CorvelMakeTag("K8P1");
  r.size = 300;
  r.offset = 98;
  r.index = 1;
  r.name[0] = u'\u00E9';
  r.name[31] = u'z';
  const Bytes bytes = Written([&](CCorvelStream* s) { r.Write(s); });
  // The tag, size and offset take 4 bytes each and the index 2, so the name starts at byte 14 and
  // its 32 units fill the other 64.
  ASSERT_EQ(bytes.size(), 78u);
  EXPECT_EQ(bytes[14], 0xE9);  // little-endian names
  EXPECT_EQ(bytes[15], 0x00);
  Reader rd(bytes);
  CCorvelTocEntry back(rd.get());
  EXPECT_EQ(back.offset, 98u);
  EXPECT_EQ(back.name[0], u'\u00E9');
  EXPECT_EQ(back.name[31], u'z');

  CorvelToc1Record old;
  std::memset(old.name, 'A', 18);  // no terminator in the field
  CCorvelTocEntryList list;
  CCorvelTocEntry* added = list.AddFromToc1(old);
  // With no null in the field, the name has to end after its 18 bytes.
  EXPECT_EQ(std::u16string(added->name), std::u16string(18, u'A'));
}

}  // namespace

// The older bank format: its layout and table of contents, what survives a
// round trip, the chunks it keeps unread, and banks without a table of contents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/CorvelData.h"
#include "platform/CorvelMemoryStream.h"
#include "samples/CorvelSample.h"

using namespace model_test;

namespace {

CCorvelSample* ShortSample(int32_t frames, const char16_t* name) {
  auto* s = new CCorvelSample;
  s->width = 2;
  s->frameCount = frames;
  s->bytesPerChannel = 2 * frames;
  s->channelFlags = kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  for (int32_t f = 0; f < frames; ++f) s->SetShortFrame(0, f, static_cast<int16_t>(f * 257 - 3000));
  s->SetName(name, static_cast<uint32_t>(std::char_traits<char16_t>::length(name)));
  return s;
}

void Name(CCorvelPreset* p, const std::u16string& n) { p->SetName(n.data(), static_cast<int32_t>(n.size())); }

struct Toc1 {
  std::string tag;
  uint32_t size, offset;
  int16_t index;
  std::vector<uint8_t> name;
};

uint32_t BE32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::vector<Toc1> ReadToc1(const Bytes& b) {
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "TOC1");
  const uint32_t size = BE32(b, 16);
  std::vector<Toc1> out;
  for (size_t at = 20; at + 32 <= 20 + size; at += 32)
    out.push_back({std::string(b.begin() + at, b.begin() + at + 4), BE32(b, at + 4), BE32(b, at + 8),
                   static_cast<int16_t>(b[at + 12] << 8 | b[at + 13]),
                   std::vector<uint8_t>(b.begin() + at + 14, b.begin() + at + 32)});
  return out;
}

// Tags of the chunks after the FORM header, in file order.
std::vector<std::string> ChunkTags(const Bytes& b) {
  std::vector<std::string> tags;
  for (size_t at = 12; at + 8 <= b.size(); at += 8 + BE32(b, at + 4)) tags.emplace_back(b.begin() + at, b.begin() + at + 4);
  return tags;
}

class LegacyBank : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* p = new CCorvelPreset;
    Name(p, u"Grand piano ä long name");  // 23 characters, one of them two bytes in UTF-8
    p->SetCategory(u"Keys", 4);
    p->transpose = 5;
    bank.presets->ReplaceAt(p, 1);
    bank.samples->ReplaceAt(ShortSample(300, u"Low C"), 2);
    CCorvelSample* rom = ShortSample(10, u"ROM");
    rom->romSetId.bytes[3] = 9;
    bank.samples->ReplaceAt(rom, 1);
    for (int32_t m : {0, 3, 7}) {
      auto* ms = new CCorvelMultiSetup;
      ms->tempo = 100.0f + m;
      bank.multisetups->ReplaceAt(ms, m);
    }
    const uint8_t name[18] = {'m', 'a', 'p'};
    CCorvelChunk* kept = bank.opaque[4]->SetChunk(name, 2);  // K7Ma
    const uint8_t body[5] = {1, 2, 3, 4, 5};
    kept->SetBody(body, 5);
  }

  Bytes Save(CCorvelData& data, int32_t option = 0) {
    auto s = NewWriter();
    EXPECT_TRUE(data.Write(s.get(), kCorvelWriteLegacy, option, nullptr, false, nullptr));
    return Contents(*s);
  }

  CCorvelData bank;
};

TEST_F(LegacyBank, LayoutAndTableOfContents) {
  const Bytes b = Save(bank);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FORM");
  EXPECT_EQ(BE32(b, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "K7B0");
  EXPECT_EQ(ChunkTags(b), (std::vector<std::string>{"TOC1", "K7Ma", "K7P1", "K6S1", "KVS0", "KVS0", "KVS0", "KVSt"}));

  const std::vector<Toc1> toc = ReadToc1(b);
  // Preset, two samples (the ROM one counted but not written), three multisetups, one kept chunk.
  ASSERT_EQ(toc.size(), 7u);
  EXPECT_EQ(toc[0].tag, "K7Ma");
  EXPECT_EQ(toc[0].index, 2);
  EXPECT_EQ(toc[0].size, 5u);
  EXPECT_EQ(std::string(toc[0].name.begin(), toc[0].name.begin() + 3), "map");
  EXPECT_EQ(toc[1].tag, "K7P1");
  EXPECT_EQ(toc[1].index, 1);
  EXPECT_EQ(std::string(b.begin() + toc[1].offset, b.begin() + toc[1].offset + 4), "K7P1");
  EXPECT_EQ(BE32(b, toc[1].offset + 4), toc[1].size + 2);
  // 18 characters would need 19 bytes: cut before the last whole character, terminated.
  EXPECT_EQ(std::string(toc[1].name.begin(), toc[1].name.end()), std::string("Grand piano \xC3\xA4 lo\0\0", 18));
  EXPECT_EQ(toc[2].tag, "K6S1");
  EXPECT_EQ(toc[2].index, 2);
  for (int32_t m = 0; m < 3; ++m) {
    EXPECT_EQ(toc[3 + m].tag, "KVS0");
    EXPECT_EQ(toc[3 + m].index, m);  // renumbered from 0 in list order
  }
  EXPECT_EQ(toc[6].tag, std::string(4, '\0'));  // the ROM sample's slot stays zero
}

TEST_F(LegacyBank, RoundTripKeepsWhatTheFormatHolds) {
  bank.samples->GetSample(2)->storageFlags = kCvStorageChanged | kCvStorageWriteAnew;
  const Bytes b = Save(bank);
  EXPECT_EQ(bank.samples->GetSample(2)->storageFlags, kCvStorageChanged | kCvStorageWriteAnew);

  Reader r(b);
  CCorvelData back(r.get(), kCvLoadInMemory, nullptr, nullptr, nullptr);
  EXPECT_EQ(r->GetStatus(), 0);
  EXPECT_EQ(back.formType, kCorvelFormLegacy);
  const CCorvelPreset* p = back.presets->GetPreset(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->transpose, 5);
  CCorvelSample* s = back.samples->GetSample(2);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetFrameCount(), 300);
  EXPECT_EQ(s->GetShortFrame(0, 299), static_cast<int16_t>(299 * 257 - 3000));
  EXPECT_EQ(back.samples->GetSample(1), nullptr);
  for (int32_t m = 0; m < 3; ++m) {
    ASSERT_NE(back.multisetups->GetMultiSetup(m), nullptr);
    EXPECT_FLOAT_EQ(back.multisetups->GetMultiSetup(m)->tempo, 100.0f + (m == 0 ? 0 : (m == 1 ? 3 : 7)));
  }
  EXPECT_EQ(back.presetToc->GetCount(), 1);
  EXPECT_EQ(back.multiSetupToc->GetCount(), 3);

  // What the older format cannot hold: a category, names past 16 bytes, a
  // sample of a ROM set, multisetup numbers.
  std::u16string name, category;
  p->GetName(name);
  p->GetCategory(category);
  EXPECT_EQ(name, u"Grand piano ä l");  // 16 bytes of UTF-8
  EXPECT_EQ(category, u"");

  // The kept chunk comes back with its name and body, so a second save keeps it.
  const CCorvelChunk* kept = back.opaque[4]->GetChunk(2);
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(kept->HasBody());
  EXPECT_EQ(std::memcmp(kept->GetName(), "map", 4), 0);
  EXPECT_EQ(Save(back), Save(back));
  EXPECT_EQ(ChunkTags(Save(back))[1], "K7Ma");
}

TEST_F(LegacyBank, FloppyVariantWritesFramesBigEndian) {
  const Bytes little = Save(bank, 0);
  const Bytes big = Save(bank, 3);
  ASSERT_EQ(little.size(), big.size());
  const int16_t v = static_cast<int16_t>(10 * 257 - 3000);
  const uint8_t le[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
  const uint8_t sequence[4] = {le[0], le[1], static_cast<uint8_t>((11 * 257 - 3000) & 0xFF),
                               static_cast<uint8_t>(((11 * 257 - 3000) >> 8) & 0xFF)};
  auto find = [](const Bytes& in, const uint8_t* pattern, size_t n) {
    for (size_t i = 0; i + n <= in.size(); ++i)
      if (std::memcmp(in.data() + i, pattern, n) == 0) return static_cast<long>(i);
    return -1L;
  };
  const long at = find(little, sequence, 4);
  ASSERT_GE(at, 0);
  EXPECT_EQ(big[static_cast<size_t>(at)], le[1]);
  EXPECT_EQ(big[static_cast<size_t>(at) + 1], le[0]);
}

TEST(LegacyToc, EntriesOfAShortChunkAndBanksWithoutOne) {
  // A TOC1 of 100 bytes holds three entries; the last four bytes are ignored.
  Build toc;
  for (int i = 0; i < 3; ++i) toc.Tag("K7P1").U32(40).U32(200 + i).U16(i).Raw(Bytes{'P', uint8_t('0' + i)}).Zeros(16);
  toc.U32(0xFFFFFFFF);
  Build preset;
  preset.U16(4).Raw(Bytes(16, 'x'));
  Build form;
  form.Tag("K7B0").Chunk("TOC1", toc);
  Bytes bytes = Build().Chunk("FORM", form).out;
  Reader r(bytes);
  CCorvelData withToc(r.get(), kCvLoadInMemory, nullptr, nullptr, nullptr);
  ASSERT_EQ(withToc.presetToc->GetCount(), 3);
  EXPECT_EQ(withToc.presetToc->GetEntry(2)->index, 2);
  EXPECT_EQ(withToc.presetToc->GetEntry(2)->name[1], u'2');

  // Without a table of contents the object chunks are indexed, names from
  // the bodies' first 16 bytes (a full 16 bytes has no terminator).
  Build noToc;
  noToc.Tag("K7B0")
      .Chunk("K7P1", Build().U16(3).Raw(Bytes{'L', 'e', 'a', 'd'}).Zeros(12).Zeros(60))
      .Chunk("K7P1", Build().U16(5).Raw(Bytes(16, 'Q')).Zeros(4))
      .Chunk("KVS0", Build().U16(0).Raw(Bytes{'M'}).Zeros(15))
      .Chunk("K6S1", Build().U16(9).Raw(Bytes{'S', 0xC3, 0xA9}));  // a body shorter than a name
  Reader r2(Build().Chunk("FORM", noToc).out);
  CCorvelData indexed;
  indexed.IndexLegacyChunks(r2.get());
  EXPECT_EQ(r2->GetStatus(), 0);
  EXPECT_EQ(r2->Tell(), 0);
  ASSERT_EQ(indexed.presetToc->GetCount(), 2);
  EXPECT_EQ(indexed.presetToc->GetEntry(0)->index, 3);
  EXPECT_EQ(std::u16string(indexed.presetToc->GetEntry(0)->name), u"Lead");
  EXPECT_EQ(indexed.presetToc->GetEntry(0)->offset, 12u);
  EXPECT_EQ(indexed.presetToc->GetEntry(0)->size, 76u);
  EXPECT_EQ(std::u16string(indexed.presetToc->GetEntry(1)->name, 16), std::u16string(16, u'Q'));
  EXPECT_EQ(indexed.multiSetupToc->GetCount(), 1);
  ASSERT_EQ(indexed.sampleToc->GetCount(), 1);
  EXPECT_EQ(std::u16string(indexed.sampleToc->GetEntry(0)->name), u"Sé");

  Reader notBank(Build().Chunk("FORM", Build().Tag("AIFF")).out);
  CCorvelData none;
  none.IndexLegacyChunks(notBank.get());
  EXPECT_EQ(notBank->GetStatus(), kCorvelNotABank);
}

}  // namespace

/*
 * Tests tagged chunks (a four-byte tag, a four-byte length, the body) on in-memory streams, and
 * two list classes that place items by number. A writer fills in its length when it closes, so the
 * bytes are compared after its scope has ended. A reader checks its header against the stream or a
 * parent and, on closing, moves the stream to the chunk's end. The braces that end a reader or
 * writer are therefore steps of the tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/CorvelChunk.h"
#include "platform/CorvelMemoryStream.h"

namespace {

constexpr CorvelTag kForm = CorvelMakeTag("FORM");
constexpr CorvelTag kToc1 = CorvelMakeTag("TOC1");
constexpr CorvelTag kToc2 = CorvelMakeTag("TOC2");

struct Writer {
  Writer() : stream(new CCorvelPtrHandle(0u, 16), true) {}
  // Takes what lies before the current position, so it must be called while the stream stands
  // behind the last byte written; after a Rewind it returns nothing.
  std::vector<uint8_t> Bytes() { return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.Tell()); }
  CCorvelMemoryStream stream;
};

TEST(CorvelTagWriter, FillsInLengthsOfNestedChunks) {
  Writer w;
  {
    CCorvelTagWriter outer(&w.stream, kForm);
    w.stream.WriteTag(CorvelMakeTag("K7B0"));
    {
      CCorvelTagWriter inner(&w.stream, kToc1);
      w.stream.WriteNumber<uint8_t>(0xAB);  // odd length: no padding
    }
    CCorvelTagWriter empty(&w.stream, CorvelMakeTag("null"));
  }
  // 0x15 is 21: 4 for K7B0, 8 + 1 for TOC1 and 8 for the empty chunk. A length leaves out its own
  // header but counts those of the chunks inside.
  const std::vector<uint8_t> expected = {'F', 'O', 'R', 'M', 0, 0, 0, 0x15, 'K', '7', 'B', '0',
                                         'T', 'O', 'C', '1', 0, 0, 0, 1,    0xAB,
                                         'n', 'u', 'l', 'l', 0, 0, 0, 0};
  EXPECT_EQ(w.Bytes(), expected);
  EXPECT_EQ(w.stream.GetStatus(), 0);
}

TEST(CorvelTagWriter, LittleEndianLengthSameTag) {
  Writer w;
  w.stream.SetByteOrder(kCorvelLittleEndian);
  {
    CCorvelTagWriter c(&w.stream, CorvelMakeTag("data"));
    const uint8_t body[3] = {1, 2, 3};
    w.stream.Write(body, 3);
  }
  EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{'d', 'a', 't', 'a', 3, 0, 0, 0, 1, 2, 3}));
}

TEST(CorvelTagWriter, ClosesOnceAlsoWhenAnExceptionLeaves) {
  Writer w;
  try {
    CCorvelTagWriter outer(&w.stream, kForm);
    CCorvelTagWriter inner(&w.stream, kToc1);
    w.stream.WriteNumber<uint16_t>(7);
    // Fixes inner's length at 2; its destructor, run while the exception unwinds, must not measure
    // again, or the 8 written next would make it 4. Outer gets 8 + 2 + 2 = 12.
    inner.Close();
    w.stream.WriteNumber<uint16_t>(8);
    throw std::runtime_error("write failed");
  } catch (const std::runtime_error&) {
  }
  const std::vector<uint8_t> expected = {'F', 'O', 'R', 'M', 0, 0, 0, 12, 'T', 'O', 'C', '1', 0, 0, 0, 2, 0, 7, 0, 8};
  EXPECT_EQ(w.Bytes(), expected);
}

TEST(CorvelTagWriter, StreamThatFailsGetsAStatusNotACrash) {
  const uint8_t data[4] = {};
  CCorvelMemoryStream ro(data, 4);
  { CCorvelTagWriter c(&ro, kForm); }
  EXPECT_EQ(ro.GetStatus(), kCorvelNoStream);
  { CCorvelTagWriter c(nullptr, kForm); }
}

// Reports positions `jump` bytes further on than it really is, as a stream
// past 4 GiB would.
struct FarStream : CCorvelMemoryStream {
  FarStream() : CCorvelMemoryStream(new CCorvelPtrHandle(0u, 16), true) {}
  int64_t Tell() override { return CCorvelMemoryStream::Tell() + jump; }
  int64_t jump = 0;
};

TEST(CorvelTagWriter, BodyTooLongForTheLengthFieldIsAWriteFailure) {
  FarStream s;
  {
    CCorvelTagWriter c(&s, kForm);
    // Raised once the header is out, so the body seems 5 GiB long. Cut to 32 bits that would pass
    // as 1 GiB; the length field at offset 4 has to stay zero instead.
    s.jump = int64_t{5} << 30;
  }
  EXPECT_EQ(s.GetStatus(), kCorvelCannotWrite);
  const uint8_t zero[4] = {};
  EXPECT_EQ(std::memcmp(s.GetData() + 4, zero, 4), 0);
}

// Bytes of a chunk: tag, big-endian length field as given, then the body.
std::vector<uint8_t> Chunk(const char* tag, uint32_t length, std::vector<uint8_t> body = {}) {
  std::vector<uint8_t> b(tag, tag + 4);
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(length >> s));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

TEST(CorvelTagReader, StopsAtTheChunkEndWhateverWasRead) {
  std::vector<uint8_t> bytes = Chunk("TOC2", 6, {1, 2, 3, 4, 5, 6});
  const auto next = Chunk("NEXT", 0);
  bytes.insert(bytes.end(), next.begin(), next.end());
  CCorvelMemoryStream s(bytes.data(), static_cast<uint32_t>(bytes.size()));
  {
    CCorvelTagReader r(&s, kToc2);
    ASSERT_TRUE(r.IsValid());
    EXPECT_EQ(r.GetLength(), 6);
    EXPECT_EQ(r.GetChunkEnd(), 14);
    uint16_t v;
    s.ReadNumber(v);  // a reader that knows only the first field
    EXPECT_EQ(v, 0x0102);
    // The chunk ends at 8 + 6 = 14 and two body bytes are read, so 14 - 10 = 4 remain; the
    // destructor skips them and leaves the stream on NEXT.
    EXPECT_EQ(r.GetRemaining(), 4);
  }
  EXPECT_EQ(s.Tell(), 14);
  CCorvelTagReader n(&s, CorvelMakeTag("NEXT"));
  EXPECT_TRUE(n.IsValid());
  EXPECT_EQ(n.GetLength(), 0);
  EXPECT_EQ(s.GetStatus(), 0);
}

TEST(CorvelTagReader, LittleEndianLength) {
  const std::vector<uint8_t> bytes = {'d', 'a', 't', 'a', 2, 0, 0, 0, 9, 9};
  CCorvelMemoryStream s(bytes.data(), 10);
  s.SetByteOrder(kCorvelLittleEndian);
  CCorvelTagReader r(&s, CorvelMakeTag("data"));
  EXPECT_TRUE(r.IsValid());
  EXPECT_EQ(r.GetLength(), 2);
}

struct BadHeaderCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t start;
};

TEST(CorvelTagReader, BadHeadersLeaveTheStreamAtTheStartWithStatus6) {
  std::vector<uint8_t> prefixed = {0xEE, 0xEE};
  const auto toc1 = Chunk("TOC1", 2, {0, 0});
  prefixed.insert(prefixed.end(), toc1.begin(), toc1.end());
  // The start of 2 in the first row catches a reader that goes back to 0 instead of to its start.
  // In the last row 8 + 0xFFFFFFFF would wrap to 7 in 32 bits and seem to fit the 12-byte stream.
  const BadHeaderCase cases[] = {
      {"other tag", prefixed, 2},
      {"cut in the tag", {'T', 'O'}, 0},
      {"cut in the length", {'T', 'O', 'C', '2', 0, 0}, 0},
      {"nothing left", {}, 0},
      {"length past the stream", Chunk("TOC2", 3, {1, 2}), 0},
      {"length of 4 GiB - 1", Chunk("TOC2", 0xFFFFFFFFu, {1, 2, 3, 4}), 0},
  };
  for (const auto& c : cases) {
    CCorvelMemoryStream s(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    s.Seek(c.start);
    {
      CCorvelTagReader r(&s, kToc2);
      EXPECT_FALSE(r.IsValid()) << c.name;
      EXPECT_EQ(r.GetLength(), 0) << c.name;
      EXPECT_EQ(s.Tell(), c.start) << c.name;
    }
    EXPECT_EQ(s.GetStatus(), kCorvelCannotOpen) << c.name;
    // Asked again after the scope, since the destructor of an invalid reader must not move the
    // stream.
    EXPECT_EQ(s.Tell(), c.start) << c.name;
  }
}

TEST(CorvelTagReader, NestedReadersStayInsideTheirParent) {
  // FORM(12) holds "INNR" whose length claims 9 bytes but the parent has only 4 left.
  std::vector<uint8_t> bytes = Chunk("FORM", 12, {'K', '7', 'B', '0'});
  const auto inner = Chunk("INNR", 9, {1, 2, 3, 4});
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  const auto after = Chunk("NEXT", 1, {5});  // would make the inner chunk fit the stream
  bytes.insert(bytes.end(), after.begin(), after.end());
  CCorvelMemoryStream s(bytes.data(), static_cast<uint32_t>(bytes.size()));
  CCorvelTagReader form(&s, kForm);
  ASSERT_TRUE(form.IsValid());
  s.Skip(4);
  {
    // form ends at 8 + 12 = 20, where the INNR header ends too. The stream has 33 bytes and would
    // hold the claimed 9 up to 29, so it takes the check against form to refuse them.
    CCorvelTagReader r(&s, CorvelMakeTag("INNR"), &form);
    EXPECT_FALSE(r.IsValid());
  }
  EXPECT_EQ(s.GetStatus(), kCorvelCannotOpen);
  EXPECT_EQ(s.Tell(), 12);
  form.Close();
  EXPECT_EQ(s.Tell(), 20);
  form.Close();  // once only
  EXPECT_EQ(s.Tell(), 20);
}

TEST(CorvelTagReader, WalkOfWhateverComesNextEndsCleanly) {
  Writer w;
  {
    CCorvelTagWriter form(&w.stream, kForm);
    for (int i = 0; i < 3; ++i) {
      CCorvelTagWriter c(&w.stream, i == 1 ? CorvelMakeTag("PRST") : CorvelMakeTag("SMPL"));
      for (int k = 0; k < i; ++k) w.stream.WriteNumber<uint8_t>(static_cast<uint8_t>(k));
    }
  }
  w.stream.Rewind();
  std::vector<std::pair<CorvelTag, int64_t>> seen;
  {
    CCorvelTagReader form(&w.stream, kForm);
    for (;;) {
      // Built anew on each turn: the destructor steps over the unread body, and that moves the
      // walk on. At form's end the reader is invalid but sets no status.
      CCorvelTagReader c(&w.stream, kCorvelAnyTag, &form);
      if (!c.IsValid()) {
        EXPECT_TRUE(c.IsAtEnd());
        break;
      }
      seen.emplace_back(c.GetTag(), c.GetLength());
    }
  }
  EXPECT_EQ(w.stream.GetStatus(), 0);
  const std::vector<std::pair<CorvelTag, int64_t>> expected = {
      {CorvelMakeTag("SMPL"), 0}, {CorvelMakeTag("PRST"), 1}, {CorvelMakeTag("SMPL"), 2}};
  EXPECT_EQ(seen, expected);
  CCorvelTagReader top(&w.stream, kCorvelAnyTag);
  EXPECT_TRUE(top.IsAtEnd());
  EXPECT_EQ(w.stream.GetStatus(), 0);
}

TEST(CorvelTagReader, GarbageAfterTheLastChunkIsAnError) {
  const struct { const char* name; std::vector<uint8_t> tail; } cases[] = {
      {"three stray bytes", {1, 2, 3}},
      {"unprintable tag", {'A', 0x01, 'B', 'C', 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = Chunk("SMPL", 0);
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    CCorvelMemoryStream s(bytes.data(), static_cast<uint32_t>(bytes.size()));
    { CCorvelTagReader first(&s, kCorvelAnyTag); }
    // An invalid reader alone does not tell a clean end from damage. Here IsAtEnd is false, a
    // status is set and the stream stays at 8, behind the empty SMPL chunk.
    CCorvelTagReader r(&s, kCorvelAnyTag);
    EXPECT_FALSE(r.IsValid()) << c.name;
    EXPECT_FALSE(r.IsAtEnd()) << c.name;
    EXPECT_EQ(s.GetStatus(), kCorvelCannotOpen) << c.name;
    EXPECT_EQ(s.Tell(), 8) << c.name;
  }
}

TEST(CorvelChunkList, SetChunkReplacesAndSkipsNegativeIndex) {
  CCorvelChunkList list;
  uint8_t name[18] = "KEPT-CHUNK-NAME-1";
  CCorvelChunk* a = list.SetChunk(name, 2);
  ASSERT_NE(a, nullptr);
  // Index 2 in an empty list makes three slots; 0 and 1 hold null, which callers of GetAt must
  // expect.
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetAt(0), nullptr);
  EXPECT_EQ(std::memcmp(a->GetName(), name, 18), 0);
  EXPECT_FALSE(a->HasBody());
  EXPECT_EQ(a->GetBodyLength(), 0u);

  name[0] = 'X';
  // Slot 2 now gives b and the count stays 3. The test does not use a after this, as b has taken
  // its place.
  CCorvelChunk* b = list.SetChunk(name, 2);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetChunk(2), b);
  EXPECT_EQ(list.GetChunk(2)->GetName()[0], 'X');

  EXPECT_EQ(list.SetChunk(name, -1), nullptr);
  EXPECT_EQ(list.GetCount(), 3);

  ASSERT_TRUE(b->SetBody("abc", 3));
  EXPECT_TRUE(b->HasBody());
  EXPECT_EQ(std::memcmp(b->GetBody(), "abc", 3), 0);
  // The clone lacks the body that b has, and the caller must delete it.
  auto* clone = static_cast<CCorvelChunk*>(list.CloneItem(b));
  EXPECT_FALSE(clone->HasBody());
  delete clone;
}

TEST(CvSampleLinkStreamList, AddLinkGroupsBySetAndKeepsTheFirstLink) {
  CCvSampleLinkStreamList links;
  CorvelGuid a, b;
  a.bytes[0] = 1;
  b.bytes[15] = 1;  // differs from a only in the second half
  // The number picks the slot in the set's group. A second link for set a and number 5 is refused,
  // and index 10 stays.
  EXPECT_TRUE(links.AddLink(a, 5, 10));
  EXPECT_FALSE(links.AddLink(a, 5, 11));
  EXPECT_TRUE(links.AddLink(a, 2, 12));
  EXPECT_TRUE(links.AddLink(b, 0, 13));
  EXPECT_FALSE(links.AddLink(b, -1, 14));
  EXPECT_FALSE(links.AddLink(b, 0x7FFFFFFF, 15));  // a bad number from a file pads nothing

  ASSERT_EQ(links.GetCount(), 2);
  CCorvelSampleLinkList* ga = links.GetGroup(0);
  EXPECT_TRUE(ga->GetSetId() == a);
  // Highest number plus one: 5 + 1 = 6 slots, four of them null. Number 2 came later and filled
  // its slot without growing the group.
  ASSERT_EQ(ga->GetCount(), 6);
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(ga->GetAt(i), nullptr) << i;
  EXPECT_EQ(ga->GetLink(5)->GetSampleIndex(), 10);
  EXPECT_EQ(ga->GetLink(2)->GetSampleIndex(), 12);
  EXPECT_EQ(ga->GetLink(2)->GetSampleNumber(), 2);
  EXPECT_TRUE(ga->GetLink(2)->GetSetId() == a);
  CCorvelSampleLinkList* gb = links.GetGroup(1);
  EXPECT_TRUE(gb->GetSetId() == b);
  EXPECT_EQ(gb->GetCount(), 1);
  EXPECT_EQ(links.FindGroup(b), gb);
}

}  // namespace

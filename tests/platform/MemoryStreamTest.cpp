/*
 * Checks a growable memory block and the stream that reads and writes through it. The handle tests
 * pin down how capacity follows the growth step and how inserts and removals shift the bytes. The
 * stream tests cover the position at and beyond both ends, writes that are refused, and read-only
 * streams. The last ones cover what streams share: byte order, tags, arrays and the reference
 * count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"

namespace {

// Copies the used bytes only, so spare capacity does not enter the comparisons.
std::vector<uint8_t> Bytes(CCorvelHandle* h) {
  const auto* p = static_cast<const uint8_t*>(h->GetData());
  return std::vector<uint8_t>(p, p + h->GetSize());
}

TEST(CorvelPtrHandle, CapacityFollowsGrowthStep) {
  const uint8_t src[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  CCorvelPtrHandle h(0u, 16);
  ASSERT_TRUE(h.Append(src, 20));
  EXPECT_EQ(h.GetSize(), 20u);
  // Capacity is rounded up to whole steps: 20 bytes need two steps of 16.
  EXPECT_EQ(h.GetCapacity(), 32u);

  ASSERT_TRUE(h.SetSize(5));  // shrinking below a step reallocates
  EXPECT_EQ(h.GetCapacity(), 16u);
  EXPECT_EQ(Bytes(&h), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  EXPECT_TRUE(h.Insert(5, src + 10, 2));  // at the end: appends
  EXPECT_EQ(Bytes(&h), (std::vector<uint8_t>{1, 2, 3, 4, 5, 11, 12}));
  // The size is 7, so offset 8 would leave a hole; offset 7 would still be an append. Inserting
  // zero bytes is refused as well.
  EXPECT_FALSE(h.Insert(8, src, 1));
  EXPECT_FALSE(h.Insert(0, src, 0));
  EXPECT_TRUE(h.Insert(1, src + 19, 1));
  EXPECT_EQ(Bytes(&h), (std::vector<uint8_t>{1, 20, 2, 3, 4, 5, 11, 12}));

  // Bytes 4 to 8 would be needed, but the last one is 7. A removal that runs over the end is
  // refused whole, not cut short.
  EXPECT_FALSE(h.Remove(4, 5));
  EXPECT_FALSE(h.Remove(0, 0));
  EXPECT_TRUE(h.Remove(1, 2));
  EXPECT_EQ(Bytes(&h), (std::vector<uint8_t>{1, 3, 4, 5, 11, 12}));
  EXPECT_TRUE(h.Remove(0, h.GetSize()));
  EXPECT_EQ(h.GetSize(), 0u);
  // An emptied handle keeps one step of capacity.
  EXPECT_EQ(h.GetCapacity(), 16u);
}

TEST(CorvelPtrHandle, InsertBeyondCapacityKeepsBothSides) {
  CCorvelPtrHandle h(0u, 4);
  const uint8_t a[4] = {1, 2, 3, 4}, b[3] = {7, 8, 9};
  ASSERT_TRUE(h.Append(a, 4));
  // The 4 byte block is full, so the insert must grow it to 8 and still carry over the bytes on
  // both sides of offset 2.
  ASSERT_TRUE(h.Insert(2, b, 3));
  EXPECT_EQ(h.GetCapacity(), 8u);
  EXPECT_EQ(Bytes(&h), (std::vector<uint8_t>{1, 2, 7, 8, 9, 3, 4}));
  ASSERT_TRUE(h.SetCapacity(20));
  EXPECT_EQ(h.GetCapacity(), 20u);
  EXPECT_EQ(Bytes(&h), (std::vector<uint8_t>{1, 2, 7, 8, 9, 3, 4}));
}

TEST(CorvelPtrHandle, AppendOfItsOwnBytesSurvivesTheGrowth) {
  CCorvelPtrHandle h(16, 16);
  for (uint32_t i = 0; i < 16; ++i) static_cast<uint8_t*>(h.GetData())[i] = static_cast<uint8_t>(i + 1);
  // The source lies in the block that has to grow from 16 to 32. If the old block were released
  // before the copy, the source pointer would dangle.
  ASSERT_TRUE(h.Append(h.GetData(), 16));
  const auto b = Bytes(&h);
  ASSERT_EQ(b.size(), 32u);
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 16, b.begin() + 16));
}

TEST(CorvelPtrHandle, GrowingInSmallStepsReallocatesRarely) {
  // Byte-by-byte growth to 1 MiB: one reallocation per 16-byte step would be
  // 65,536 copies of a growing block.
  const struct { const char* name; bool viaSetSize; } cases[] = {{"SetSize", true}, {"Append", false}};
  for (const auto& c : cases) {
    CCorvelPtrHandle h(0u, 16);
    const uint8_t byte = 7;
    int moves = 0;
    void* last = h.GetData();
    for (uint32_t n = 1; n <= (1u << 20); ++n) {
      ASSERT_TRUE(c.viaSetSize ? h.SetSize(n) : h.Append(&byte, 1));
      // A changed address stands for a reallocation; growth in place goes uncounted.
      if (h.GetData() != last) ++moves, last = h.GetData();
    }
    // Doubling from 16 bytes to 1 MiB takes 16 moves and growing by half about 28, so the limit
    // allows either but not growth by a fixed step.
    EXPECT_LT(moves, 64) << c.name;
    EXPECT_EQ(h.GetSize(), 1u << 20) << c.name;
    EXPECT_EQ(h.GetCapacity() % 16, 0u) << c.name;
    ASSERT_TRUE(h.SetSize(5));  // shrinking far gives the memory back
    EXPECT_EQ(h.GetCapacity(), 16u) << c.name;
  }
}

// A stream over a fresh handle of `bytes` bytes 0, 1, 2, ...
struct MemoryFixture : ::testing::Test {
  // Each byte equals its offset, so a value that was read tells where it came from. The stream
  // belongs to the fixture, and the returned pointer is good until the next Make or the end of the
  // test.
  CCorvelMemoryStream* Make(uint32_t bytes) {
    auto* h = new CCorvelPtrHandle(bytes, 16);
    for (uint32_t i = 0; i < bytes; ++i) static_cast<uint8_t*>(h->GetData())[i] = static_cast<uint8_t>(i);
    stream.reset(new CCorvelMemoryStream(h, true));
    return stream.get();
  }
  std::unique_ptr<CCorvelMemoryStream> stream;
};

using CorvelMemoryStreamTest = MemoryFixture;

TEST_F(CorvelMemoryStreamTest, ReadIsCutAtTheEndThenFailsWithoutStatus) {
  auto* s = Make(10);
  uint8_t buf[8] = {};
  s->Seek(6);
  // Only offsets 6 to 9 are left, so 4 of the 8 bytes arrive.
  EXPECT_EQ(s->Read(buf, 8), 4);
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(buf[3], 9);
  // The end of the data shows in the return value alone; the status stays 0.
  EXPECT_EQ(s->Read(buf, 8), -1);
  EXPECT_EQ(s->GetStatus(), 0);
  uint32_t v = 99;
  EXPECT_FALSE(s->ReadNumber(v));
  // A failed read still overwrites the caller's variable, with zero.
  EXPECT_EQ(v, 0u);
}

TEST_F(CorvelMemoryStreamTest, SeekBeyondTheEndGrowsWithZeros) {
  auto* s = Make(10);
  s->Seek(12);
  EXPECT_EQ(s->Tell(), 12);
  EXPECT_EQ(s->GetSize(), 12);
  EXPECT_EQ(s->GetBlock()->GetSize(), 12u);
  EXPECT_EQ(s->GetData()[10], 0);
  EXPECT_EQ(s->GetData()[11], 0);
  // A negative position is ignored, not clamped to 0.
  s->Seek(-1);
  EXPECT_EQ(s->Tell(), 12);
}

TEST_F(CorvelMemoryStreamTest, WriteAfterSkipFillsTheGapWithZeros) {
  auto* s = Make(0);
  const uint8_t x[2] = {0xAA, 0xBB};
  s->Skip(3);
  EXPECT_EQ(s->Write(x, 2), 2);
  EXPECT_EQ(Bytes(s->GetBlock()), (std::vector<uint8_t>{0, 0, 0, 0xAA, 0xBB}));
  EXPECT_EQ(s->GetSize(), 5);
}

TEST_F(CorvelMemoryStreamTest, BackAndRewind) {
  auto* s = Make(10);
  s->Seek(4);
  // Going back further than the start stops at 0.
  s->Back(10);
  EXPECT_EQ(s->Tell(), 0);
  s->Seek(8);
  s->Back(3);
  EXPECT_EQ(s->Tell(), 5);
  s->SetStatus(kCorvelNoStream);
  s->Rewind();
  EXPECT_EQ(s->Tell(), 0);
  EXPECT_EQ(s->GetStatus(), kCorvelNoStream);  // a memory stream's rewind keeps the status
}

// Each operation has its own way of saying no: 0, -1, null, false or an empty path. A caller
// cannot test for one common value.
TEST_F(CorvelMemoryStreamTest, FileOperationsAreAbsent) {
  auto* s = Make(4);
  uint8_t buf[4];
  EXPECT_EQ(s->ReadFramesAt(buf, 4, 1, 2, 0), 0);
  EXPECT_EQ(s->GetSectorSize(), -1);
  EXPECT_EQ(s->OpenPoolStream(CorvelGuid{}, 1, 0, false), nullptr);
  EXPECT_EQ(s->OpenSiblingStream(0), nullptr);
  EXPECT_EQ(s->GetNextFreePoolNumber(), -1);
  EXPECT_FALSE(s->Reopen(0));
  EXPECT_FALSE(s->CommitPoolFile());
  EXPECT_TRUE(s->GetPath().empty());
}

// A handle whose growth always fails, to show what a write does then.
class FixedHandle : public CCorvelPtrHandle {
 public:
  FixedHandle() : CCorvelPtrHandle(4, 4) {}
  // Shrinking and keeping the size still work; only growth is refused.
  bool SetSize(uint32_t n) override { return n <= GetSize() && CCorvelPtrHandle::SetSize(n); }
};

TEST(CorvelMemoryStream, WriteThatCannotGrowCopiesNothingAndFails) {
  // The stream takes over the handle, and the raw pointer is kept to inspect the bytes after the
  // write.
  auto* h = new FixedHandle;
  std::memset(h->GetData(), 0x11, 4);
  CCorvelMemoryStream s(h, true);
  const uint8_t x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  s.Seek(2);
  // The write would end at 10 in a block of 4. Two bytes would fit, but nothing is copied and the
  // position stays.
  EXPECT_EQ(s.Write(x, 8), -1);
  EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  EXPECT_EQ(s.Tell(), 2);
  EXPECT_EQ(Bytes(h), (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11}));
  s.Seek(9);  // a seek that cannot grow leaves the position
  EXPECT_EQ(s.Tell(), 2);
  EXPECT_FALSE(s.SetLength(9));
  EXPECT_EQ(s.GetSize(), 4);
}

TEST(CorvelMemoryStream, ReadOnlyNeverChangesTheBytes) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  // This constructor reads the caller's memory in place, so the array has to outlive the stream.
  CCorvelMemoryStream s(data, 6);
  EXPECT_TRUE(s.IsReadOnly());
  const uint8_t x[2] = {9, 9};
  EXPECT_EQ(s.Write(x, 2), -1);
  EXPECT_EQ(s.GetStatus(), kCorvelNoStream);
  s.Seek(100);  // stops at the end, so a walk over these bytes ends
  EXPECT_EQ(s.Tell(), 6);
  s.Back(2);
  s.Skip(50);
  EXPECT_EQ(s.Tell(), 6);
  EXPECT_FALSE(s.SetLength(10));
  EXPECT_EQ(s.GetSize(), 6);
  s.Seek(1);
  uint8_t buf[2];
  EXPECT_EQ(s.Read(buf, 2), 2);
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(std::memcmp(data, "\1\2\3\4\5\6", 6), 0);
}

TEST(CorvelMemoryStream, ReadOnlyOverAHandle) {
  auto* h = new CCorvelPtrHandle(3, 16);
  // The third argument makes the stream read-only, although the handle itself could grow.
  CCorvelMemoryStream s(h, true, true);
  const uint8_t x = 1;
  s.Seek(3);
  EXPECT_EQ(s.Write(&x, 1), -1);
  EXPECT_EQ(h->GetSize(), 3u);
}

TEST(CorvelStream, FieldsFollowTheByteOrderFlag) {
  // The set byte is third of four: big endian reads it as 1 shifted by 8 bits, 256, and little
  // endian as 1 shifted by 16 bits, 65536.
  const uint8_t data[4] = {0, 0, 1, 0};
  const struct { uint32_t flag; uint32_t value; } cases[] = {{kCorvelBigEndian, 256}, {kCorvelLittleEndian, 65536}};
  for (auto c : cases) {
    CCorvelMemoryStream s(data, 4);
    s.SetByteOrder(c.flag);
    uint32_t v = 0;
    ASSERT_TRUE(s.ReadNumber(v));
    EXPECT_EQ(v, c.value) << c.flag;
  }
}

TEST(CorvelStream, NumbersAndTagsRoundTrip) {
  for (uint32_t flag : {kCorvelBigEndian, kCorvelLittleEndian}) {
    CCorvelMemoryStream s(new CCorvelPtrHandle(0u, 16), true);
    s.SetByteOrder(flag);
    EXPECT_TRUE(s.WriteTag(CorvelMakeTag("K7P1")));
    // The template argument fixes the width of the field, which must match the variable it is
    // later read into.
    EXPECT_TRUE(s.WriteNumber<int16_t>(-2));
    // 0.375 is exact in binary, so the comparison after reading needs no tolerance.
    EXPECT_TRUE(s.WriteNumber<double>(0.375));
    EXPECT_EQ(std::memcmp(s.GetData(), "K7P1", 4), 0);  // tags never swap
    // The number follows the 4 byte tag. As 16 bits, -2 is 0xFFFE, so its first byte is 0xFF in
    // big endian and 0xFE in little endian.
    EXPECT_EQ(s.GetData()[4], flag == kCorvelBigEndian ? 0xFF : 0xFE);
    s.Rewind();
    CorvelTag tag = 0;
    int16_t i = 0;
    double d = 0;
    EXPECT_TRUE(s.ReadTag(tag));
    EXPECT_TRUE(s.ReadNumber(i));
    EXPECT_TRUE(s.ReadNumber(d));
    EXPECT_EQ(tag, CorvelMakeTag("K7P1"));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(d, 0.375);
  }
}

TEST(CorvelStream, WriteArraySwapsOnlyTheCopyOnDisk) {
  const struct { uint32_t flag; std::vector<uint8_t> out; } cases[] = {
      {kCorvelBigEndian, {1, 2, 3, 4}},
      {kCorvelLittleEndian, {2, 1, 4, 3}},
  };
  for (const auto& c : cases) {
    CCorvelMemoryStream s(new CCorvelPtrHandle(0u, 16), true);
    s.SetByteOrder(c.flag);
    uint16_t values[2] = {0x0102, 0x0304};
    // The arguments are the total bytes and the element size, and the result counts bytes: two
    // elements of 2 bytes give 4.
    EXPECT_EQ(s.WriteArray(values, 4, 2), 4);
    EXPECT_EQ(Bytes(s.GetBlock()), c.out);
    // The caller's array must keep its values even when the output is swapped.
    EXPECT_EQ(values[0], 0x0102);
    EXPECT_EQ(values[1], 0x0304);
  }
}

TEST(CorvelStream, ReferenceCountDeletesAtTheLastRelease) {
  struct Probe : CCorvelMemoryStream {
    // The cast selects the constructor over raw bytes; an empty stream is enough here.
    explicit Probe(bool* gone) : CCorvelMemoryStream(static_cast<const void*>(nullptr), 0u), gone_(gone) {}
    ~Probe() override { *gone_ = true; }
    bool* gone_;
  };
  bool gone = false;
  auto* s = new Probe(&gone);
  // A new stream starts without a reference: two AddRef calls are balanced by two releases, and
  // the second one deletes it.
  s->AddRef();
  s->AddRef();
  CCorvelStream::Release(s);
  EXPECT_FALSE(gone);
  CCorvelStream::Release(s);
  EXPECT_TRUE(gone);
}

}  // namespace

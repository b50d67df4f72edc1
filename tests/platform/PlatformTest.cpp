/*
 * Runs gCorvelPlatform against the real operating system: byte order, random bits, memory handles,
 * text conversion, pages, locks, the clock, shared memory and system figures. Some tests walk a
 * table of inputs and expected results, others take one resource from creation to release. The
 * lock and shared-memory tests also call Os functions directly, for a lock attempt that does not
 * block and for removing a shared name. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/CorvelHandle.h"
#include "platform/CorvelPCPlatform.h"

namespace {

// The swap works in place on a copy of in, so out has the same length. The flag is no plain truth
// value: 1 keeps the order, while 7 reverses just as 0 does.
struct SwapCase {
  std::vector<uint8_t> in;
  uint32_t flag;
  std::vector<uint8_t> out;
};

TEST(PlatformSwap, ReversesUnlessLittleEndian) {
  const SwapCase cases[] = {
      {{1, 2, 3, 4}, 0, {4, 3, 2, 1}},
      {{1, 2, 3, 4}, 1, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 7, {4, 3, 2, 1}},
      {{9}, 0, {9}},
      {{1, 2, 3}, 0, {3, 2, 1}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 0, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    auto v = c.in;
    gCorvelPlatform->SwapToStreamOrder(v.data(), static_cast<uint32_t>(v.size()), c.flag);
    EXPECT_EQ(v, c.out);
  }
}

TEST(PlatformRandom, Bits15And31AreAlwaysClear) {
  // A bit that was merely random would be set about half the time, so 2000 draws leave practically
  // no chance of missing one.
  for (int i = 0; i < 2000; ++i) {
    const uint32_t r = gCorvelPlatform->Random32();
    EXPECT_EQ(r & 0x80008000u, 0u) << std::hex << r;
  }
}

TEST(PlatformHandles, FactoriesRoundCapacityToSixteen) {
  // Capacity goes up to the next multiple of 16, and an empty request still gets 16: 17 becomes 32
  // and 100 becomes 112. The size stays as requested.
  struct { uint32_t size, capacity; } cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 112}};
  for (auto c : cases) {
    // The factory returns the base type; GetCapacity is reached through the derived one. The cast
    // is unchecked, so it relies on NewHandle making a CCorvelPtrHandle. The caller deletes the
    // result.
    auto* h = static_cast<CCorvelPtrHandle*>(gCorvelPlatform->NewHandle(c.size));
    EXPECT_TRUE(h->IsValid());
    EXPECT_EQ(h->GetSize(), c.size);
    EXPECT_EQ(h->GetCapacity(), c.capacity);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h->GetData()) % 16, 0u);
    delete h;
  }
}

TEST(PlatformHandles, CopyAndOver) {
  char text[] = "abcdefghij";
  CCorvelHandle* over = gCorvelPlatform->NewHandleOver(text, 10);
  auto* copy = static_cast<CCorvelPtrHandle*>(gCorvelPlatform->NewHandleCopy(over));
  EXPECT_EQ(copy->GetSize(), 10u);
  EXPECT_EQ(copy->GetCapacity(), 16u);
  EXPECT_EQ(std::memcmp(copy->GetData(), text, 10), 0);
  // Different addresses prove that the copy has storage of its own and is not a second view of
  // text.
  EXPECT_NE(copy->GetData(), static_cast<void*>(text));
  delete over;  // does not free caller memory
  delete copy;
  EXPECT_STREQ(text, "abcdefghij");
}

TEST(PlatformText, CleanWideField) {
  char16_t field[32];
  for (auto& c : field) c = u'x';
  const char16_t name[] = u"Grand Pno!";
  // sizeof counts bytes, here 11 units of 2 bytes, so the units from index 11 on keep their old x.
  std::memcpy(field, name, sizeof name);  // 10 characters and a terminator, stale x's behind
  gCorvelPlatform->CleanWideField(field, 32);
  EXPECT_EQ(std::u16string(field), u"Grand Pno!");
  for (int i = 10; i < 32; ++i) EXPECT_EQ(field[i], 0) << i;

  for (auto& c : field) c = u'y';  // no terminator at all
  gCorvelPlatform->CleanWideField(field, 32);
  // The last unit is given up for the terminator, which leaves 31 of the 32.
  EXPECT_EQ(std::u16string(field).size(), 31u);
  EXPECT_EQ(field[31], 0);
}

TEST(PlatformText, CopyWideNPadsWithoutTerminatingLongSources) {
  // One unit longer than the count of 5 passed below, so dst[5] shows whether a call writes past
  // its limit.
  char16_t dst[6];
  for (auto& c : dst) c = u'#';
  gCorvelPlatform->CopyWideN(dst, u"ab", 5);
  EXPECT_EQ(dst[0], u'a');
  EXPECT_EQ(dst[1], u'b');
  for (int i = 2; i < 5; ++i) EXPECT_EQ(dst[i], 0);
  EXPECT_EQ(dst[5], u'#');
  gCorvelPlatform->CopyWideN(dst, u"abcdefgh", 5);
  // The explicit length is needed because dst holds no terminator after a source longer than the
  // count.
  EXPECT_EQ(std::u16string(dst, 5), u"abcde");
  EXPECT_EQ(dst[5], u'#');
}

TEST(PlatformText, Utf8RoundTrip) {
  const char* utf8 = "Fl\xC3\xBCgel \xE2\x99\xAB \xF0\x9F\x8E\xB9";  // Flügel ♫ 🎹
  char16_t wide[32];
  const uint32_t n = gCorvelPlatform->Utf8ToWide(wide, utf8, 32);
  EXPECT_EQ(n, 12u);  // 9 + a surrogate pair + terminator
  EXPECT_EQ(wide[1], u'l');
  EXPECT_EQ(wide[2], u'\u00FC');
  char back[64];
  const uint32_t m = gCorvelPlatform->WideToUtf8(back, wide, sizeof back);
  // The text is 16 bytes long (2 + 2 + 3 + 1 + 3 + 1 + 4), so 17 are reported with the terminator.
  // As a successful count includes the terminator, 0 is free to mean failure.
  EXPECT_EQ(m, std::strlen(utf8) + 1);
  EXPECT_STREQ(back, utf8);
  EXPECT_EQ(gCorvelPlatform->Utf8ToWide(wide, utf8, 4), 0u);  // too small
  EXPECT_EQ(gCorvelPlatform->Utf8ToWide(wide, "\xFF", 4), 0u);  // malformed
}

TEST(PlatformMaths, LogAndExp2) {
  EXPECT_NEAR(gCorvelPlatform->Log2(8.0), 3.0, 1e-12);
  EXPECT_NEAR(gCorvelPlatform->Exp2(3.0), 8.0, 1e-12);
}

TEST(PlatformMemory, PagesAreZeroedAlignedAndFreed) {
  EXPECT_EQ(gCorvelPlatform->FreePages(nullptr), 0);
  auto* p = static_cast<uint8_t*>(gCorvelPlatform->AllocPages(10000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(p[i], 0);
  p[9999] = 1;
  EXPECT_NE(gCorvelPlatform->FreePages(p), 0);
}

TEST(PlatformLock, IsRecursiveAndExcludesOtherThreads) {
  CorvelLockRecord lock;
  gCorvelPlatform->InitLock(&lock);
  gCorvelPlatform->EnterLock(&lock);
  gCorvelPlatform->EnterLock(&lock);  // would deadlock if not recursive
  // Starts as true so that the first check fails unless the thread really stores a refusal.
  bool otherGotIn = true;
  // The attempt has to come from another thread, since a recursive lock would let its owner in
  // again.
  std::thread t([&] { otherGotIn = OsLockTryEnter(&lock); });
  t.join();
  EXPECT_FALSE(otherGotIn);
  // Two enters need two leaves; after one the lock would still be held and t2 would be refused.
  gCorvelPlatform->LeaveLock(&lock);
  gCorvelPlatform->LeaveLock(&lock);
  std::thread t2([&] {
    otherGotIn = OsLockTryEnter(&lock);
    if (otherGotIn) OsLockLeave(&lock);
  });
  t2.join();
  EXPECT_TRUE(otherGotIn);
  gCorvelPlatform->DeleteLock(&lock);
}

TEST(PlatformClock, MicrosecondsAdvance) {
  uint64_t a = 0;
  const uint64_t r = gCorvelPlatform->GetMicroseconds(&a);
  EXPECT_EQ(r, a);
  gCorvelPlatform->Sleep(2);
  // A sleep of 2 ms should add about 2000 microseconds; 1500 leaves room for coarse clocks. A null
  // pointer is accepted when just the return value is wanted.
  EXPECT_GE(gCorvelPlatform->GetMicroseconds(nullptr) - a, 1500u);
}

TEST(PlatformSharedMemory, CreateThenOpenSeesTheSameBytes) {
  const char* name = "tarrow-test-shared";
  // A failed ASSERT returns before the unlink at the end, so a name left by an earlier run is
  // cleared first.
  OsUnlinkSharedMemory(name);
  intptr_t h1, h2;
  void *v1, *v2;
  ASSERT_TRUE(gCorvelPlatform->CreateZeroedSharedMemory(&h1, &v1, name, 4096));
  static_cast<char*>(v1)[5] = 42;
  ASSERT_TRUE(gCorvelPlatform->OpenSharedMemory(&h2, &v2, name));
  EXPECT_EQ(static_cast<char*>(v2)[5], 42);
  gCorvelPlatform->CloseSharedMemory(h2, v2);
  gCorvelPlatform->CloseSharedMemory(h1, v1);
  OsUnlinkSharedMemory(name);
}

// What a request may count on is the kernel's estimate of the memory that
// can be had (free pages plus what the page cache would give back), not the
// free pages alone, which come and go with the cache.
TEST(PlatformInfo, AvailableMemoryIsWhatTheKernelSaysCanBeHad) {
  // The label is 13 characters long; stoull skips the blanks after it and stops at the unit. The
  // figure is in kB, hence the 1024. Without such a line the result is 0, which the ASSERT_GT
  // below catches.
  const auto MemAvailable = [] {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("MemAvailable:", 0) == 0) return std::stoull(line.substr(13)) * 1024;
    return 0ull;
  };
  const uint64_t before = MemAvailable();
  // Taken between two readings because the figure moves. Readings of 8 and 9 GB would accept
  // answers from 7.2 to 9.9 GB.
  const uint64_t answer = gCorvelPlatform->GetAvailablePhysicalMemory();
  const uint64_t after = MemAvailable();
  ASSERT_GT(before, 0u);
  // Other programs allocate meanwhile: within a tenth of the kernel's figure.
  const uint64_t low = std::min(before, after), high = std::max(before, after);
  EXPECT_GE(answer, low - low / 10);
  EXPECT_LE(answer, high + high / 10);
}

TEST(PlatformInfo, Basics) {
  EXPECT_EQ(gCorvelPlatform->GetIoBlockSize(), 98304u);
  EXPECT_GE(gCorvelPlatform->GetProcessorCount(), 1);
  EXPECT_GT(gCorvelPlatform->GetTotalPhysicalMemory(), gCorvelPlatform->GetAvailablePhysicalMemory() / 2);
  EXPECT_EQ(gCorvelPlatform->HasSSE(), 1);  // every x86-64 has it
}

}  // namespace

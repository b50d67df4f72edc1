#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "StreamRig.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CvSampleStreamManager.h"

namespace {

// A streamed sample as the manager sees it: it stands in the streams list and
// gives its buffers back when asked to.
struct HoldingSample : CCorvelSample, CCorvelDoubleLinkObject {
  explicit HoldingSample(CCvSampleStreamManager* m) : manager(m) {}
  bool ReleaseBuffers() override {
    for (CCvRTSampleBuffer* b : held) manager->ReturnBuffer(b);
    held.clear();
    return true;
  }
  CCvSampleStreamManager* manager;
  std::vector<CCvRTSampleBuffer*> held;
};

enum class Leaves { kGivenBack, kStolen };

struct RaceCase {
  const char* what;
  Leaves leaves;
  bool askedAgain;      // a buffer taken for block 2 and queued, while the read of block 0 runs
  bool sameBlockAhead;  // block 2 already requested in the queue it lands in
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.what; }

class ServeRace : public ::testing::TestWithParam<RaceCase> {};

// While the streamer reads a request, the audio side gives the buffer back (or
// another sample steals it from an idle one) and asks for buffers for another
// block in the queue it is filling. The buffer being read is never handed out
// before its read is over; the pass must drop what it read, leave the new
// request alone, and the books of both queues and the pool must stay right.
TEST_P(ServeRace, BufferLeavingDuringItsReadKeepsTheBooks) {
  const RaceCase& c = GetParam();
  Rig rig;
  HoldingSample first(&rig.manager);
  first.useCount = 1;
  rig.manager.TouchStream(&first);

  CCvRTSampleBuffer* b = rig.manager.TakeFreeBuffer();
  rig.taken.push_back(b);
  b->Init(&rig.file, &first, 0, 0, rig.io / 2.0, 0, nullptr, 2, 1 << 20, false);
  b->blockIndex = 0;
  first.held.push_back(b);
  rig.manager.QueueRead(b);
  rig.manager.Serve(1);  // the other queue, empty: the queues change roles
  ASSERT_TRUE(rig.file.reads.empty());
  CCvRTSampleBuffer* ahead = c.sameBlockAhead ? rig.Request(2) : nullptr;

  CCvRTSampleBuffer* again = nullptr;
  rig.file.duringRead = [&] {
    rig.file.duringRead = nullptr;
    if (c.leaves == Leaves::kGivenBack) {
      first.ReleaseBuffers();
    } else {
      first.useCount = 0;  // its voice stopped: the sample is idle
      // The rest of the pool, held by the rig's owner; the reclaim then gives
      // the idle sample's buffer back, which stays in the pool while it is read.
      while (CCvRTSampleBuffer* x = rig.manager.TakeFreeBuffer()) {
        ASSERT_NE(x, b);
        rig.taken.push_back(x);
      }
      ASSERT_FALSE(b->queued);
      ASSERT_TRUE(first.held.empty() || rig.manager.GetPool().Contains(static_cast<CCorvelDoubleLinkObject*>(b)));
      rig.manager.ReturnBuffer(rig.taken.back());  // one for the request below
    }
    if (!c.askedAgain) return;
    again = rig.manager.TakeFreeBuffer();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, b);
    if (std::find(rig.taken.begin(), rig.taken.end(), again) == rig.taken.end()) rig.taken.push_back(again);
    again->Init(&rig.file, &rig.owner, 2 * static_cast<int32_t>(rig.io), 2 * (rig.io / 2.0), 3 * (rig.io / 2.0), 0,
                nullptr, 2, 1 << 20, false);
    again->blockIndex = 2;
    rig.manager.QueueRead(again);
  };
  rig.manager.Serve(1);
  ASSERT_EQ(rig.file.reads.size(), 1u);
  EXPECT_TRUE(rig.BooksAgree()) << c.what;
  EXPECT_FALSE(b->IsReady()) << c.what;  // block 0's bytes are dropped
  EXPECT_FALSE(b->queued) << c.what;
  if (c.askedAgain) {
    EXPECT_TRUE(again->queued) << c.what;
    EXPECT_EQ(again->owner, &rig.owner) << c.what;
  }

  for (int i = 0; i < 8 && rig.manager.GetQueuedCount() > 0; ++i) {
    rig.manager.Serve(1);
    EXPECT_TRUE(rig.BooksAgree()) << c.what << " after pass " << i;
  }
  EXPECT_EQ(rig.manager.GetQueuedCount(), 0) << c.what;
  // Block 2 is read once, however many requests stood for it.
  std::vector<int64_t> expected{0};
  if (c.askedAgain || c.sameBlockAhead) expected.push_back(2 * static_cast<int64_t>(rig.io));
  EXPECT_EQ(rig.file.reads, expected) << c.what;
  if (c.askedAgain) {
    EXPECT_TRUE(again->IsReady()) << c.what;
    EXPECT_TRUE(rig.HoldsFileBytes(again, rig.io)) << c.what;
  } else if (ahead) {
    EXPECT_TRUE(ahead->IsReady()) << c.what;
  }
  // With the read over, the buffer it wrote is handed out again.
  std::vector<CCvRTSampleBuffer*> passed;
  CCvRTSampleBuffer* next = nullptr;
  while ((next = rig.manager.TakeFreeBuffer()) && next != b) passed.push_back(next);
  EXPECT_EQ(next, b) << c.what;
  for (CCvRTSampleBuffer* x : passed) rig.manager.ReturnBuffer(x);
  if (next) rig.manager.ReturnBuffer(next);

  // Everything given back: the pool holds every buffer once, no queue any.
  for (CCvRTSampleBuffer* x : rig.taken)
    if (!rig.manager.GetPool().Contains(static_cast<CCorvelDoubleLinkObject*>(x))) rig.manager.ReturnBuffer(x);
  EXPECT_TRUE(rig.BooksAgree()) << c.what;
  EXPECT_EQ(rig.manager.GetPoolCount(), 16) << c.what;
  rig.manager.UnregisterStream(&first);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeRace,
    ::testing::Values(RaceCase{"given back", Leaves::kGivenBack, false, false},
                      RaceCase{"given back and asked again", Leaves::kGivenBack, true, false},
                      RaceCase{"asked again behind a request for the same block", Leaves::kGivenBack, true, true},
                      RaceCase{"stolen and asked again", Leaves::kStolen, true, false},
                      RaceCase{"stolen and asked again behind the same block", Leaves::kStolen, true, true}));

// A sample whose tables another thread holds (it is being fetched) is passed
// over by the reclaim of an idle sample's buffers, which takes the next idle
// sample's instead; with every idle sample busy nothing is taken.
struct BusySample : HoldingSample {
  using HoldingSample::HoldingSample;
  int32_t TryReleaseBuffers() override { return busy ? -1 : HoldingSample::TryReleaseBuffers(); }
  bool busy = false;
};

TEST(ReclaimIdle, PassesOverASampleWhoseTablesAreHeld) {
  struct Case {
    const char* what;
    bool firstBusy, secondBusy;
    int fromFirst, fromSecond;  // buffers each gives up to one take
  };
  const Case cases[] = {
      {"neither busy", false, false, 1, 0},
      {"first busy", true, false, 0, 1},
      {"both busy", true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    BusySample first(&rig.manager), second(&rig.manager);
    rig.manager.TouchStream(&first);
    rig.manager.TouchStream(&second);
    // The pool shared between the two while they play, then both idle.
    first.useCount = second.useCount = 1;
    int n = 0;
    while (CCvRTSampleBuffer* b = rig.manager.TakeFreeBuffer()) {
      rig.taken.push_back(b);
      (n++ % 2 ? second : first).held.push_back(b);
    }
    const size_t firstHeld = first.held.size(), secondHeld = second.held.size();
    first.useCount = second.useCount = 0;
    first.busy = c.firstBusy;
    second.busy = c.secondBusy;
    CCvRTSampleBuffer* got = rig.manager.TakeFreeBuffer();
    EXPECT_EQ(got != nullptr, c.fromFirst + c.fromSecond > 0);
    EXPECT_EQ(firstHeld - first.held.size(), c.fromFirst ? firstHeld : 0u);
    EXPECT_EQ(secondHeld - second.held.size(), c.fromSecond ? secondHeld : 0u);
    EXPECT_TRUE(rig.BooksAgree());
    first.busy = second.busy = false;
    first.ReleaseBuffers();
    second.ReleaseBuffers();
    rig.manager.UnregisterStream(&first);
    rig.manager.UnregisterStream(&second);
  }
}

// The machine's platform, with page allocations that can be watched or refused.
class PagePlatform : public CCorvelPCPlatform {
 public:
  void* AllocPages(uint32_t bytes) override {
    ++calls;
    if (onAlloc) onAlloc(calls);
    if (failAt && calls == failAt) return nullptr;
    return CCorvelPCPlatform::AllocPages(bytes);
  }
  int32_t calls = 0;
  int32_t failAt = 0;
  std::function<void(int32_t)> onAlloc;
};

// Puts a PagePlatform in place for the test's length.
class PagePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCorvelPlatform;
    platform = std::make_unique<PagePlatform>();
    gCorvelPlatform = platform.get();
  }
  void TearDown() override {
    platform.reset();
    gCorvelPlatform = saved_;
  }
  std::unique_ptr<PagePlatform> platform;

 private:
  CCorvelPlatform* saved_ = nullptr;
};

// The audio side takes the queue lock for every buffer it takes or gives back:
// mapping the pool's pages must not hold it.
TEST_F(PagePlatformTest, SizingThePoolLeavesTheQueueLockFree) {
  auto manager = std::make_unique<CCvSampleStreamManager>(0);
  int32_t blocked = 0;
  // A probe that finds the lock held finishes only once the sizing is over.
  std::vector<std::future<int32_t>> probes;
  platform->calls = 0;
  platform->onAlloc = [&](int32_t call) {
    if (call != 1 && call != 20) return;
    probes.push_back(std::async(std::launch::async, [&] { return manager->GetPoolCount(); }));
    if (probes.back().wait_for(std::chrono::seconds(2)) != std::future_status::ready) ++blocked;
  };
  manager->AllocBuffers(20ull * gCorvelPlatform->GetIoBlockSize());
  for (auto& p : probes) p.wait();
  EXPECT_EQ(blocked, 0);
  EXPECT_EQ(manager->GetPoolCount(), 36);
  platform->onAlloc = nullptr;
  manager.reset();
}

TEST_F(PagePlatformTest, RefusedPagesShrinkThePoolByAFifth) {
  const uint64_t io = gCorvelPlatform->GetIoBlockSize();
  struct Case {
    bool sizedBefore;  // the pool already holds its 16 buffers
    uint64_t total;
    int32_t failAt;  // page allocation of this sizing that is refused
    int32_t buffers;
  } cases[] = {
      {false, 0, 11, 8},        // 10 made, 2 given back
      {false, 0, 1, 0},         // nothing to be had
      {true, 40 * io, 21, 29},  // 16 kept, 20 made: 36, then 7 given back
  };
  for (const Case& c : cases) {
    auto manager = std::make_unique<CCvSampleStreamManager>(0);
    if (c.sizedBefore) manager->AllocBuffers(0);
    platform->calls = 0;
    platform->failAt = c.failAt;
    manager->AllocBuffers(c.total);
    platform->failAt = 0;
    EXPECT_EQ(manager->GetPoolCount(), c.buffers) << c.total << " " << c.failAt;
    EXPECT_EQ(manager->GetBufferCount(), c.buffers);
  }
}

}  // namespace

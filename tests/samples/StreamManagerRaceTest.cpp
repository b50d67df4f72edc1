#include <gtest/gtest.h>

#include <vector>

#include "StreamRig.h"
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
  bool askedAgain;      // taken again for block 2 and queued, while the read of block 0 runs
  bool sameBlockAhead;  // block 2 already requested in the queue it lands in
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.what; }

class ServeRace : public ::testing::TestWithParam<RaceCase> {};

// While the streamer reads a request, the audio side gives the buffer back (or
// another sample steals it from an idle one), takes it again and queues it for
// another block in the queue it is filling. The pass must leave the new
// request alone, and the books of both queues and the pool must stay right.
TEST_P(ServeRace, RequestRecycledDuringItsReadKeepsTheBooks) {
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

  rig.file.duringRead = [&] {
    rig.file.duringRead = nullptr;
    if (c.leaves == Leaves::kGivenBack) {
      first.ReleaseBuffers();
    } else {
      first.useCount = 0;  // its voice stopped: the sample is idle
      while (CCvRTSampleBuffer* x = rig.manager.TakeFreeBuffer()) {
        if (x == b) break;
        rig.taken.push_back(x);  // the rest of the pool, held by the rig's owner
      }
      ASSERT_FALSE(b->queued);
    }
    if (!c.askedAgain) return;
    CCvRTSampleBuffer* again = nullptr;
    if (c.leaves == Leaves::kGivenBack) {
      while ((again = rig.manager.TakeFreeBuffer()) != b) rig.manager.ReturnBuffer(again);
    }
    b->Init(&rig.file, &rig.owner, 2 * static_cast<int32_t>(rig.io), 2 * (rig.io / 2.0), 3 * (rig.io / 2.0), 0,
            nullptr, 2, 1 << 20, false);
    b->blockIndex = 2;
    rig.manager.QueueRead(b);
  };
  rig.manager.Serve(1);
  ASSERT_EQ(rig.file.reads.size(), 1u);
  EXPECT_TRUE(rig.BooksAgree()) << c.what;
  EXPECT_FALSE(b->IsReady()) << c.what;  // block 0's bytes never land in it
  if (c.askedAgain) {
    EXPECT_TRUE(b->queued) << c.what;
    EXPECT_EQ(b->owner, &rig.owner) << c.what;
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
    EXPECT_TRUE(b->IsReady()) << c.what;
    EXPECT_TRUE(rig.HoldsFileBytes(b, rig.io)) << c.what;
  } else if (ahead) {
    EXPECT_TRUE(ahead->IsReady()) << c.what;
  }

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

}  // namespace

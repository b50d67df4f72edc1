// The render hold: a pause keeps every block out while it is held, and the
// pause for a moment's edit picks its place in the gap between two blocks
// (at once early in the gap, after the next block late in it), so that an
// edit neither holds a block up nor makes it skip.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"

namespace {

using Clock = std::chrono::steady_clock;

// The block bracket on one thread, pause and resume on another, as tightly
// as they can go: no block is ever inside a held pause.
TEST(RenderHold, NoBlockRunsInsideAHeldPause) {
  CCorvelEngine engine(44100, 128, 0);
  CCorvelExecution& x = *engine.Execution();
  ASSERT_TRUE(x.Valid());
  std::atomic<bool> stop{false}, held{false}, inBlock{false};
  std::atomic<long> overlaps{0}, blocks{0};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (!x.BeginBlock()) continue;
      inBlock.store(true);
      if (held.load()) ++overlaps;
      ++blocks;
      inBlock.store(false);
      x.EndBlock();
    }
  });
  long holds = 0;
  // Under ThreadSanitizer each hold costs a hundred times as much; the
  // sanitizer looks at the ordering itself there.
#if defined(__SANITIZE_THREAD__)
  constexpr int kHolds = 3000;
#else
  constexpr int kHolds = 300000;
#endif
  for (int i = 0; i < kHolds; ++i) {
    if (!x.Pause()) continue;
    ++holds;
    held.store(true);
    if (inBlock.load()) ++overlaps;
    held.store(false);
    x.Resume();
  }
  stop = true;
  audio.join();
  EXPECT_GT(holds, 0);
  EXPECT_GT(blocks.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
}

// Blocks at a fixed pace of a long period; an edit holds the pause for 0.3
// of it. Early in the gap (0.1) the pause goes up at once, no block ending
// before it returns; late in it (0.8) it waits for the next block, which
// would otherwise fall inside the hold. No block is skipped either way.
TEST(RenderHold, AnEditLateInTheGapWaitsForTheNextBlockAndOneEarlyDoesNot) {
  constexpr int kRate = 22050, kBlock = 2048;  // a period of 93 ms
  CCorvelEngine engine(kRate, kBlock, 0);
  CCorvelExecution& x = *engine.Execution();
  ASSERT_TRUE(x.Valid());
  const auto period = std::chrono::nanoseconds(int64_t{1000000000} * kBlock / kRate);
  std::atomic<bool> stop{false};
  std::atomic<long> skipped{0};
  std::thread audio([&] {
    auto next = Clock::now();
    while (!stop.load()) {
      std::this_thread::sleep_until(next);
      next += period;
      if (x.BeginBlock()) x.EndBlock();
      else ++skipped;
    }
  });
  struct Case {
    double at;
    bool waits;
  } const cases[] = {{0.1, false}, {0.8, true}, {0.1, false}, {0.8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    // The moment a block ends, as closely as this thread sees it.
    const uint32_t seen = x.BlocksEnded();
    while (x.BlocksEnded() == seen) std::this_thread::yield();
    const auto ended = Clock::now();
    std::this_thread::sleep_until(ended + std::chrono::duration_cast<std::chrono::nanoseconds>(period * c.at));
    const uint32_t before = x.BlocksEnded();
    ASSERT_TRUE(x.PauseBetweenBlocks());
    const uint32_t after = x.BlocksEnded();
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::nanoseconds>(period * 0.3));
    x.Resume();
    EXPECT_EQ(after != before, c.waits) << "blocks ended while the pause went up: " << after - before;
  }
  // One more whole period, so that a block that fell inside the last hold shows.
  const uint32_t seen = x.BlocksEnded();
  while (x.BlocksEnded() < seen + 2) std::this_thread::yield();
  stop = true;
  audio.join();
  EXPECT_EQ(skipped.load(), 0);
}

}  // namespace

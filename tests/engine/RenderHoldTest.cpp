// The render hold: a pause keeps every block out while it is held, and the
// pause for a moment's edit picks its place in the gap between two blocks
// (at once early in the gap, after the next block late in it), so that an
// edit neither holds a block up nor makes it skip.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"

namespace {

// The block bracket on one thread, pause and resume on another, as tightly
// as they can go: no block is ever inside a held pause.
TEST(RenderHold, NoBlockRunsInsideAHeldPause) {
  CCorvelEngine engine(44100, 128, 0);
  CCorvelExecution& x = *engine.Execution();
  ASSERT_TRUE(x.Valid());
  std::atomic<bool> stop{false}, held{false}, inBlock{false};
  std::atomic<long> overlaps{0}, blocks{0}, tries{0};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      tries.fetch_add(1, std::memory_order_relaxed);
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
  // Blocks run among the holds: a loaded machine may start the audio thread
  // late, or leave it no gap between holds this tight. Where the last
  // hundred holds let no block in, the next one waits with the pause down
  // until a block has run; an audio thread refused that many times with the
  // pause down ends the wait (BeginBlock is broken, and the count shows it).
  constexpr long kRefusals = 1000000;
  long seen = 0;
  bool refused = false;
  for (int i = 0; i < kHolds; ++i) {
    if (i % 100 == 0 && blocks.load() == seen && !refused) {
      const long from = tries.load(std::memory_order_relaxed);
      while (blocks.load() == seen && !refused) {
        refused = tries.load(std::memory_order_relaxed) - from >= kRefusals;
        std::this_thread::yield();
      }
    }
    if (i % 100 == 0) seen = blocks.load();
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

// A clock the test moves by hand. It counts its reads, so that the test sees
// the pause go into its wait for the next block (it reads the clock again
// there) without timing anything.
struct HandClock {
  std::atomic<int64_t> ns{int64_t{1000000000}};
  std::atomic<int> reads{0};
  static int64_t Read(void* self) {
    auto& c = *static_cast<HandClock*>(self);
    c.reads.fetch_add(1);
    return c.ns.load();
  }
};

// Blocks at a fixed pace of a long period; an edit holds the pause for 0.3
// of it. Early in the gap (0.1) the pause goes up at once, no block ending
// before it returns; late in it (0.8) it waits for the next block, which
// would otherwise fall inside the hold. No block is skipped either way. The
// engine's gap clock is the test's: the edit lands where the case puts it,
// however late this machine runs the threads.
TEST(RenderHold, AnEditLateInTheGapWaitsForTheNextBlockAndOneEarlyDoesNot) {
  constexpr int kRate = 22050, kBlock = 2048;  // a period of 93 ms
  CCorvelEngine engine(kRate, kBlock, 0);
  CCorvelExecution& x = *engine.Execution();
  ASSERT_TRUE(x.Valid());
  HandClock clock;
  x.SetPauseClockForTests(&HandClock::Read, &clock);
  const int64_t period = int64_t{1000000000} * kBlock / kRate;
  // The device: each block when it falls due on the clock, rendered here;
  // one that finds the pause up is skipped.
  long skipped = 0;
  int64_t due = clock.ns.load();
  auto block = [&] {
    clock.ns.store(due);
    if (x.BeginBlock())
      x.EndBlock();
    else
      ++skipped;
    due += period;
  };
  block();
  struct Case {
    double at;
    bool waits;
  } const cases[] = {{0.1, false}, {0.8, true}, {0.1, false}, {0.8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    // The last block ended at due - period; the edit comes c.at into the gap.
    clock.ns.store(due - period + static_cast<int64_t>(static_cast<double>(period) * c.at));
    clock.reads.store(0);
    const uint32_t before = x.BlocksEnded();
    std::atomic<bool> returned{false};
    bool paused = false;
    uint32_t after = 0;
    std::thread edit([&] {
      paused = x.PauseBetweenBlocks();
      after = x.BlocksEnded();
      returned.store(true);
    });
    // Either the pause is up, or it looks at the clock a second time: it is
    // waiting, and the next block comes when it falls due.
    while (!returned.load() && clock.reads.load() < 2) std::this_thread::yield();
    if (!returned.load()) block();
    edit.join();
    ASSERT_TRUE(paused);
    EXPECT_EQ(after != before, c.waits) << "blocks ended while the pause went up: " << after - before;
    // The hold: a block that falls due before it ends finds the pause up.
    const int64_t holdEnd = clock.ns.load() + static_cast<int64_t>(static_cast<double>(period) * 0.3);
    while (due < holdEnd) block();
    x.Resume();
    block();
  }
  EXPECT_EQ(skipped, 0);
}

}  // namespace

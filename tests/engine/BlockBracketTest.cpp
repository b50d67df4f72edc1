#include <gtest/gtest.h>

#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngine.h"

// The user interface changes buses, routing, the master glide and the meters
// while it holds the pause, but a paused block still clears, glides and
// meters: those changes reach the block as requests it applies itself.
namespace {

TEST(BlockBracket, PausedBlockTakesTheNewGlideTarget) {
  CCorvelEngine engine(44100, 128, 0);
  CCorvelExecution& x = *engine.Execution();
  for (int i = 0; i < 100000 && x.GlideCurrent() != 1.0f; ++i) engine.ProcessBlock();
  ASSERT_EQ(x.GlideCurrent(), 1.0f);
  ASSERT_TRUE(x.Pause());
  x.SetParameter(681, -20.0f);  // master volume to 0.1
  engine.ProcessBlock();
  EXPECT_LT(x.GlideCurrent(), 1.0f);  // the paused block glides towards the new target
  EXPECT_GE(x.GlideCurrent(), 0.1f);
  for (int i = 0; i < 100000 && x.GlideCurrent() != x.GlideTarget(); ++i) engine.ProcessBlock();
  EXPECT_NEAR(x.GlideCurrent(), 0.1f, 1e-6);
  x.Resume();
}

TEST(BlockBracket, ResetUnderPauseLeavesTheBusesToTheNextBlock) {
  CCorvelEngine engine(44100, 128, 0);
  CCorvelExecution& x = *engine.Execution();
  ASSERT_TRUE(x.Pause());
  x.SetValueInt(628, 1, 5);  // channel 1 to output 5
  for (int i : {0, 5}) x.OutputBus(i)->Fill(0.5f);
  bool changed = false;
  engine.Reset(&changed);
  EXPECT_TRUE(changed);
  // Nothing the block reads was written from this side.
  EXPECT_FALSE(x.OutputUsed(5));
  EXPECT_EQ(x.OutputBus(5)->Peak(), 0.5f);
  engine.ProcessBlock();  // still paused
  EXPECT_TRUE(x.OutputUsed(5));
  EXPECT_TRUE(x.OutputUsed(0));
  EXPECT_EQ(x.OutputBus(5)->Peak(), 0.0f);
  EXPECT_EQ(x.OutputBus(0)->Peak(), 0.0f);
  // A second reset with the same routing reports no change.
  engine.Reset(&changed);
  EXPECT_FALSE(changed);
  x.Resume();
}

TEST(BlockBracket, ResetAllClearsUnusedBusesAtTheNextPausedBlock) {
  CCorvelEngine engine(44100, 128, 0);
  CCorvelExecution& x = *engine.Execution();
  engine.ProcessBlock();
  ASSERT_FALSE(x.OutputUsed(7));
  x.OutputBus(7)->Fill(0.5f);
  ASSERT_TRUE(x.Pause());
  x.ResetAll();
  EXPECT_EQ(x.OutputBus(7)->Peak(), 0.5f);
  engine.ProcessBlock();
  EXPECT_EQ(x.OutputBus(7)->Peak(), 0.0f);
  x.Resume();
}

TEST(BlockBracket, MeterClearTakesEffectAtTheNextBlock) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    CCorvelEngine engine(44100, 128, 0);
    CCorvelExecution& x = *engine.Execution();
    engine.ProcessBlock();
    x.masterPeaks[0] = 0.7f;  // as left by earlier loud blocks
    x.masterPeaks[1] = 0.6f;
    if (paused) ASSERT_TRUE(x.Pause());
    engine.ClearMeters();
    EXPECT_EQ(x.masterPeaks[0].load(), 0.7f);  // the block owns the peaks
    engine.ProcessBlock();
    EXPECT_EQ(x.masterPeaks[0].load(), 0.0f);
    EXPECT_EQ(x.masterPeaks[1].load(), 0.0f);
    engine.ProcessBlock();  // one request clears once: later blocks measure again
    EXPECT_EQ(x.masterPeaks[0].load(), 0.0f);
    if (paused) x.Resume();
  }
}

}  // namespace

// A looped sample streamed from disk plays as its in-memory twin does, also
// when a loop point lies exactly where one disk buffer ends and the next begins,
// and in stereo, where the right channel's disk buffers start at other frames
// than the left one's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "OscillatorRig.h"
#include "samples/StreamedTwin.h"

namespace {

struct LoopCase {
  const char* name;
  int loopStart, loopEnd;  // end exclusive
};

class StreamedLoop : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Oscillator, StreamedLoop, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Vectorised" : "Plain"; });

TEST_P(StreamedLoop, PlaysLikeItsInMemoryTwinWhereverTheLoopLies) {
  // A 16-bit mono disk buffer holds 49152 frames; the head about 22050.
  const int join = static_cast<int>(gCorvelPlatform->GetIoBlockSize() / 2);
  const LoopCase cases[] = {
      {"start on a join", join, join + 40000},
      {"start on the second join", 2 * join, 2 * join + 30000},
      {"start and end on joins", join, 3 * join},
      {"end on a join", join + 7000, 2 * join},
      {"start at the head's end", 22050, 70000},
      {"start between joins", join + 1234, join + 41234},
  };
  constexpr int kFrames = 200000;
  // Each channel a tone of its own, so that one read from the other's frames shows.
  auto fill = [](int ch, int i) { return 0.5 * std::sin(i * (0.0371 + 0.011 * ch)) + 0.2 * std::sin(i * 0.113); };
  for (const LoopCase& c : cases) {
    for (const bool stereo : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (stereo ? ", stereo" : ", mono"));
      auto memory = osctest::MakeSample(kFrames, 2, stereo, fill);
      memory->SetLoop(c.loopStart, c.loopEnd - 1);
      memory->loopMode = 1;
      auto copy = osctest::MakeSample(kFrames, 2, stereo, fill);
      copy->SetLoop(c.loopStart, c.loopEnd - 1);
      copy->loopMode = 1;
      TempDir dir;
      StreamedTwin t(dir, std::move(copy));
      ASSERT_TRUE(t.streamed->IsStreamed());
      t.streamer.SetStreamManager(&t.manager);
      t.streamed->PreloadLoops(nullptr);
      t.streamed->Touch();

      osctest::Rig a(GetParam(), true), b(GetParam(), true);
      a.Start(memory.get(), 61.3f);
      b.Start(t.streamed.get(), 61.3f);
      // Up to the third pass through the loop.
      const double ratio = std::pow(2.0, 1.3 / 12);
      const int blocks = static_cast<int>((c.loopEnd + 2.2 * (c.loopEnd - c.loopStart)) / ratio / osctest::kBlock);
      double worst = 0;
      int worstBlock = -1, missed = 0;
      for (int k = 0; k < blocks; ++k) {
        bool miss = false;
        ASSERT_TRUE(a.osc->Render(&a.buffer, nullptr));
        ASSERT_TRUE(b.osc->Render(&b.buffer, &miss));
        missed += miss ? 1 : 0;
        for (int i = 0; i < a.buffer.count; ++i) {
          const double d = std::fabs(double(a.buffer.data[i]) - b.buffer.data[i]);
          if (d > worst) worst = d, worstBlock = k;
        }
        t.ServeAll();  // the disk streamer's turn after every block
      }
      EXPECT_EQ(missed, 0);
      EXPECT_GE(b.osc->wrapCount, 2);
      EXPECT_EQ(a.osc->wrapCount, b.osc->wrapCount);
      // The streamed render positions within its buffers and rounds a little
      // differently; a wrong or missing frame at a join would be a hundred times more.
      EXPECT_LT(worst, 1e-3) << "worst in block " << worstBlock;
    }
  }
}

}  // namespace

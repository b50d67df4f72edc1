// A controller message that follows a note-on within the same block reaches
// the new note: it is heard as if the message had come first. Measured on the
// rendered output once the controller's lag has settled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RenderRig.h"
#include "model/CorvelParamIds.h"

namespace {

struct Levels {
  double left = 0, right = 0;  // dB
};

Levels Measure(const std::vector<float>& stereo) {
  double l = 0, r = 0;
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
    l += double(stereo[i]) * stereo[i];
    r += double(stereo[i + 1]) * stereo[i + 1];
  }
  const double n = std::max<size_t>(stereo.size() / 2, 1);
  return {10 * std::log10(l / n + 1e-30), 10 * std::log10(r / n + 1e-30)};
}

struct ControllerRig : RenderRig {
  ControllerRig() : RenderRig() {
    bank.samples.ReplaceAt(MakeSineSample({441, 1323}, 8000), 1);
    voice->GetZone(0)->sampleIndex = 1;
    ShapeEnvelope(voice->GetEnvelope(0), 0.002, 1.0f, 0.05);
  }
  // Plays one held note with the controller sent before it, after it at the
  // same frame, or later in the same block; renders past the lag and measures.
  Levels Play(int controller, int value, int order) {
    const uint8_t cc[] = {0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)};
    if (order == 0) Send({cc[0], cc[1], cc[2]}, 5);
    Send({0x90, 60, 100}, 5);
    if (order == 1) Send({cc[0], cc[1], cc[2]}, 5);
    if (order == 2) Send({cc[0], cc[1], cc[2]}, 90);
    Render(60);  // the lags glide for well under this
    std::vector<float> out;
    Render(16, &out);
    return Measure(out);
  }
};

TEST(ControllerAtNote, AMessageRightAfterTheNoteOnIsHeardOnThatNote) {
  struct Case {
    const char* name;
    int controller, value;
  } cases[] = {
      {"volume down to 10", 7, 10},
      {"expression down to 20", 11, 20},
      {"pan hard left", 10, 0},
      {"pan hard right", 10, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Levels before = ControllerRig().Play(c.controller, c.value, 0);
    const Levels plain = ControllerRig().Play(7, 127, 0);
    // The message changes the level at all, or the comparison below proves nothing.
    ASSERT_GT(std::max(std::fabs(before.left - plain.left), std::fabs(before.right - plain.right)), 6.0);
    for (int order : {1, 2}) {
      SCOPED_TRACE(order == 1 ? "same frame" : "later in the block");
      const Levels after = ControllerRig().Play(c.controller, c.value, order);
      EXPECT_NEAR(after.left, before.left, 0.5);
      EXPECT_NEAR(after.right, before.right, 0.5);
    }
  }
}

// A controller message reaches the waiting notes of its own channel only: a
// note that starts in the same block on another channel keeps its place.
TEST(ControllerAtNote, AMessageLeavesAnotherChannelsNewNoteAlone) {
  struct TwoChannels : ControllerRig {
    TwoChannels() {
      // Channel 2 plays into the bus that is measured too.
      engine->Execution()->SetValueInt(CorvelParamId::kPartOutputBus, 1, 0);
      bool changed = false;
      engine->ApplyRoutingChange(&changed);
    }
    // The right side's level with both notes started in one block and one
    // channel panned hard left right after them (none when -1).
    double Play(int panned) {
      Send({0x90, 60, 100}, 5);
      Send({0x91, 64, 100}, 5);
      if (panned >= 0) Send({static_cast<uint8_t>(0xB0 + panned), 10, 0}, 5);
      Render(60);
      std::vector<float> out;
      Render(16, &out);
      return Measure(out).right;
    }
  };
  const double both = TwoChannels().Play(-1);
  // Whichever channel the engine reads first, the other one's waiting note
  // must not hear the message: the right side keeps that note, half the power.
  for (int panned : {0, 1})
    EXPECT_NEAR(TwoChannels().Play(panned), both - 3.0, 1.0) << "channel " << panned + 1 << " panned";
}

}  // namespace

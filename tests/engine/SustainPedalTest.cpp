// The sustain pedal (footswitch 1 on CC 64, which every new voice routes to
// "Key Sustain") keeps released notes sounding while it is down, and lets
// them go when it comes up, whatever else arrives at the same frame. Checked
// on the rendered output: while the pedal holds the notes they are loud, and
// once it is up the release has run and the output is silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RenderRig.h"

namespace {

constexpr double kRelease = 0.05;  // seconds, full scale
constexpr double kBlockSeconds = RenderRig::kBlock / 44100.0;

double RmsDb(const std::vector<float>& frames) {
  double sum = 0;
  for (float f : frames) sum += double(f) * f;
  return 10 * std::log10(sum / std::max<size_t>(frames.size(), 1) + 1e-30);
}

struct PedalRig : RenderRig {
  PedalRig() : RenderRig() {
    bank.samples.ReplaceAt(MakeSineSample({441, 1323}, 8000), 1);
    voice->GetZone(0)->sampleIndex = 1;
    ShapeEnvelope(voice->GetEnvelope(0), 0.002, 0.8f, kRelease);
  }
  void Cc(int controller, int value, int offset) {
    Send({0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)}, offset);
  }
};

// One way of playing: which keys go down when, and what comes with the pedal's release.
struct Case {
  const char* name;
  enum { kBeforeNotes, kRightAfterNotes, kOverHeldKeys } pedalDown;
  bool keysUpBeforePedal;  // else the keys are still down when the pedal lifts
  bool allNotesOffFirst;   // CC 123 sent ahead of the pedal's release at the same frame
  bool allNotesOff;        // CC 123 at the pedal's frame at all
};

TEST(SustainPedal, ReleasedNotesHoldUntilThePedalLiftsAndThenFallSilent) {
  const Case cases[] = {
      {"pedal up alone", Case::kBeforeNotes, true, false, false},
      {"pedal up, then all notes off", Case::kBeforeNotes, true, false, true},
      {"all notes off, then pedal up", Case::kBeforeNotes, true, true, true},
      {"keys still down: pedal up, then all notes off", Case::kBeforeNotes, false, false, true},
      {"pedal pressed over held keys, released keys, pedal up", Case::kOverHeldKeys, true, false, false},
      {"pedal pressed over held keys, pedal up and all notes off", Case::kOverHeldKeys, true, false, true},
      // The voices are still waiting for admission when the pedal goes down.
      {"pedal pressed at the notes' frame, pedal up", Case::kRightAfterNotes, true, false, false},
  };
  const int keys[] = {48, 55, 60, 64, 67};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PedalRig r;
    if (c.pedalDown == Case::kBeforeNotes) r.Cc(64, 127, 0);
    for (int k : keys) r.Send({0x90, static_cast<uint8_t>(k), 100}, 0);
    if (c.pedalDown == Case::kRightAfterNotes) r.Cc(64, 127, 0);
    r.Render(4);
    if (c.pedalDown == Case::kOverHeldKeys) r.Cc(64, 127, 0);
    r.Render(2);
    if (c.keysUpBeforePedal) {
      for (int k : keys) r.Send({0x80, static_cast<uint8_t>(k), 64}, 0);
    }
    // Long past the release: only the pedal can keep the notes up.
    std::vector<float> held;
    r.Render(static_cast<int>(3 * kRelease / kBlockSeconds) + 8);
    r.Render(8, &held);
    EXPECT_GT(RmsDb(held), -30) << "the pedal holds the notes";

    // Pedal up (and all notes off) at one frame inside a block.
    const int frame = 37;
    if (c.allNotesOff && c.allNotesOffFirst) r.Cc(123, 0, frame);
    r.Cc(64, 0, frame);
    if (c.allNotesOff && !c.allNotesOffFirst) r.Cc(123, 0, frame);
    if (!c.keysUpBeforePedal && !c.allNotesOff) {
      for (int k : keys) r.Send({0x80, static_cast<uint8_t>(k), 64}, frame);
    }
    r.Render(static_cast<int>(kRelease / kBlockSeconds) + 8);
    std::vector<float> after;
    r.Render(16, &after);
    EXPECT_LT(RmsDb(after), -120) << "still sounding after the release";
    EXPECT_TRUE(r.engine->Execution()->ChannelVoices(0).IsEmpty());
  }
}

// The pedal's release is heard at once: the level falls over the release time,
// not later.
TEST(SustainPedal, ReleaseStartsInTheBlockThePedalLifts) {
  PedalRig r;
  r.Cc(64, 127, 0);
  r.Send({0x90, 60, 100}, 0);
  r.Render(4);
  r.Send({0x80, 60, 64}, 0);
  r.Render(20);
  r.Cc(64, 0, 0);
  std::vector<float> out;
  r.Render(static_cast<int>(2 * kRelease / kBlockSeconds), &out);
  // The block peaks fall, and the last one that sounds is about where the
  // release from the sustain level (0.8 of full scale) ends.
  int last = -1;
  for (size_t b = 0; b * 2 * RenderRig::kBlock < out.size(); ++b) {
    float peak = 0;
    for (size_t i = b * 2 * RenderRig::kBlock; i < (b + 1) * 2 * RenderRig::kBlock; ++i)
      peak = std::max(peak, std::fabs(out[i]));
    if (peak > 1e-6f) last = static_cast<int>(b);
  }
  ASSERT_GE(last, 0);
  EXPECT_NEAR(last * kBlockSeconds, 0.8 * kRelease, 3 * kBlockSeconds);
}

}  // namespace

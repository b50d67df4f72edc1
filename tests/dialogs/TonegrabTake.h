#pragma once
// A take of an auto-sampling run made of generated audio: every note of the
// plan sounds from its note-on, the input's latency included, for its
// key-down time, in the order the run played the notes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "dsp/CTonegrabProgram.h"
#include "samples/CorvelEditSample.h"

// A stereo take at the rate (limit frames long, when given) whose notes
// start after one buffer plus 1 ms; the first quiet frames of each note
// stay below -50 dB, and the right channel alone carries the odd notes.
inline std::unique_ptr<CCorvelEditSample> TonegrabTake(const CTonegrabProgram& plan, int rate, int bufferFrames,
                                                       int quiet = 0, int32_t limit = 0) {
  const int notes = plan.NoteCount(), layers = plan.VelocityCount();
  double total = 0;
  for (int i = 0; i < notes * layers; ++i) total += plan.StepDuration(plan.NoteAt(i % notes));
  bool ok = false;
  const int32_t length = limit > 0 ? limit : static_cast<int32_t>(total * rate) + rate;
  auto take = std::make_unique<CCorvelEditSample>(length, true, &ok);
  EXPECT_TRUE(ok);
  take->rate = rate;
  for (int32_t i = 0; i < take->frameCount; ++i) take->LeftFloats()[i] = take->RightFloats()[i] = 0.0f;
  double t = static_cast<double>(bufferFrames + rate / 1000) / rate;
  for (int i = 0; i < notes * layers; ++i) {
    const int key = plan.NoteAt(i % notes);
    const int32_t from = static_cast<int32_t>(t * rate), to = from + static_cast<int32_t>(rate * plan.KeyDownDuration(key));
    for (int32_t f = from; f < to && f < take->frameCount; ++f) {
      const float level = f - from < quiet ? 0.001f : 0.5f;
      (i % 2 ? take->RightFloats() : take->LeftFloats())[f] = level * (((f - from) & 1) ? 1.0f : -1.0f);
    }
    t += plan.StepDuration(key);
  }
  return take;
}

// The pitch wheel bends a voice by its bend ranges (two semitones up and two
// down in a new voice), and a new voice's second cord adds the wheel to the
// pitch at 0.01 of its 32-semitone scale: 232 cents at full deflection.
// Measured on the rendered tone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RenderRig.h"

namespace {

// Frequency of a rendered tone on the left from its rising zero crossings.
double LeftHz(const std::vector<float>& stereo) {
  std::vector<double> crossings;
  for (size_t i = 1; i < stereo.size() / 2; ++i) {
    const double a = stereo[2 * (i - 1)], b = stereo[2 * i];
    if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  if (crossings.size() < 3) return 0;
  return 44100.0 * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
}

TEST(PitchWheel, FullDeflectionBendsByTheRangesAndTheDefaultCord) {
  struct Case {
    uint8_t lsb, msb;
    bool defaultCord;
    double cents;
  };
  const Case cases[] = {
      {0x7F, 0x7F, true, 232}, {0x00, 0x00, true, -232}, {0x00, 0x60, true, 116}, {0x00, 0x40, true, 0},
      {0x7F, 0x7F, false, 200}, {0x00, 0x00, false, -200}, {0x00, 0x60, false, 100},
  };
  for (const Case& c : cases) {
    RenderRig r;
    r.bank.samples.ReplaceAt(MakeSineSample({441}, 8000), 1);
    if (!c.defaultCord) r.voice->GetCords()->GetCord(1)->amount = 0;
    r.Send({0xE0, c.lsb, c.msb}, 0);
    r.Send({0x90, 60, 100}, 0);
    r.Render(40);
    std::vector<float> out;
    r.Render(100, &out);
    const double cents = 1200 * std::log2(LeftHz(out) / 441.0);
    EXPECT_NEAR(cents, c.cents, 0.5) << "wheel " << (c.msb * 128 + c.lsb) << (c.defaultCord ? "" : " without the cord");
  }
}

}  // namespace

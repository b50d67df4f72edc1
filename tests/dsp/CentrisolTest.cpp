/*
 * Checks CentrisolProcess, which changes the sound common to both channels within the selection
 * and leaves sound on one side alone. Rig fills source and result with the same two tones, one in
 * the centre and one hard left, so each can be measured by its own frequency. Most checks compare
 * a tone's level in the result with its level in the source; the others look at single frames at
 * the edges, the peak or the return value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/Centrisol.h"
#include "dsp/ToneMeasure.h"
#include "samples/CorvelEditSample.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = kRate * 3;
constexpr int kFirst = 20000, kLast = 110000;
constexpr double kCentreHz = 1000, kLeftHz = 3000;

// A centre-panned 1 kHz sine and a hard-left 3 kHz one, in source and result.
struct Rig {
  std::unique_ptr<CCorvelEditSample> source, result;
  explicit Rig(int first = kFirst, int last = kLast) {
    bool ok = false;
    source = std::make_unique<CCorvelEditSample>(kFrames, true, &ok);
    result = std::make_unique<CCorvelEditSample>(kFrames, true, &ok);
    for (CCorvelEditSample* s : {source.get(), result.get()}) {
      s->rate = kRate;
      s->selectionStart = first;
      s->selectionEnd = last;
      for (int i = 0; i < kFrames; ++i) {
        const float centre = static_cast<float>(0.3 * std::sin(2 * kTestPi * kCentreHz * i / kRate));
        s->Floats(0)[i] = centre + static_cast<float>(0.3 * std::sin(2 * kTestPi * kLeftHz * i / kRate));
        s->Floats(1)[i] = centre;
      }
    }
  }
  // Level in dB of a tone in a channel of the result against the source,
  // inside the selection after its first 6144 frames.
  double Change(int channel, double hz) const {
    // The window covers frames 26144 to 58911, well inside the default selection and clear of both
    // its edges. It is fixed to kFirst, so it does not follow a selection passed to the
    // constructor.
    const int from = kFirst + 6144, n = 32768;
    return Db(ToneAmplitude(result->Floats(channel) + from, n, hz, kRate) /
              ToneAmplitude(source->Floats(channel) + from, n, hz, kRate));
  }
};

}  // namespace

TEST(Centrisol, CentreGainReachesTheCentreOnly) {
  Rig rig;
  CentrisolSettings s;
  s.gainDb = -20;
  ASSERT_TRUE(CentrisolProcess(*rig.source, *rig.result, s));
  EXPECT_NEAR(rig.Change(0, kCentreHz), -20, 0.5);
  EXPECT_NEAR(rig.Change(1, kCentreHz), -20, 0.5);
  EXPECT_NEAR(rig.Change(0, kLeftHz), 0, 1);
  // Outside the selection nothing changes; its last two frames stay silent.
  EXPECT_EQ(rig.result->Floats(0)[kFirst - 1], rig.source->Floats(0)[kFirst - 1]);
  EXPECT_EQ(rig.result->Floats(0)[kLast + 1], rig.source->Floats(0)[kLast + 1]);
  EXPECT_EQ(rig.result->Floats(0)[kLast], 0.0f);
  EXPECT_EQ(rig.result->Floats(1)[kLast - 1], 0.0f);
}

TEST(Centrisol, NeutralSettingsGiveTheSelectionBack) {
  struct Case {
    const char* what;
    CentrisolSettings s;
  };
  CentrisolSettings neutral, inverted, narrow;
  inverted.gainDb = -20, inverted.lowHz = 5000, inverted.highHz = 100;  // an empty band
  narrow.gainDb = -20, narrow.width = 0;                                // a strict test with no width
  const Case cases[] = {{"0 dB", neutral}, {"empty band", inverted}, {"zero width", narrow}};
  for (const Case& c : cases) {
    // Built anew for each case, since processing overwrites the result. The last two cases ask for
    // -20 dB but select nothing, so the call must succeed and the tone must keep its level.
    Rig rig;
    ASSERT_TRUE(CentrisolProcess(*rig.source, *rig.result, c.s));
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(rig.Change(ch, kCentreHz), 0, 0.05) << c.what;
  }
}

TEST(Centrisol, PitchMovesTheChosenBins) {
  Rig rig;
  CentrisolSettings s;
  s.pitch = 1200;
  ASSERT_TRUE(CentrisolProcess(*rig.source, *rig.result, s));
  // The right channel holds only the centre tone, so the peak found there cannot come from the 3
  // kHz one.
  const float* right = rig.result->Floats(1) + kFirst + 6144;
  EXPECT_NEAR(SpectralPeak(right, 32768, kRate, 2 * kCentreHz), 2 * kCentreHz, 2 * kCentreHz * 0.01);
  // The tone has to move and not merely be doubled: less than about 3% of its amplitude may remain
  // at 1 kHz.
  EXPECT_LT(rig.Change(1, kCentreHz), -30);
  EXPECT_NEAR(rig.Change(0, kLeftHz), 0, 1);
}

TEST(Centrisol, NormalizeBringsBothChannelsTogetherTo098) {
  Rig rig;
  CentrisolSettings s;
  s.gainDb = -20;
  s.normalize = true;
  ASSERT_TRUE(CentrisolProcess(*rig.source, *rig.result, s));
  float peak = 0;
  // The upper end is included because kLast belongs to the selection.
  for (int i = kFirst; i <= kLast; ++i)
    peak = std::max({peak, std::fabs(rig.result->Floats(0)[i]), std::fabs(rig.result->Floats(1)[i])});
  EXPECT_NEAR(peak, 0.98f, 1e-6);
  // Both channels by one factor: the centre keeps its balance.
  EXPECT_NEAR(rig.Change(0, kCentreHz) - rig.Change(1, kCentreHz), 0, 0.05);
}

TEST(Centrisol, CrossfadesBlendTheUnprocessedFramesBackAtTheEdges) {
  Rig rig;
  CentrisolSettings s;
  s.gainDb = -20;
  s.crossfade = true;
  ASSERT_TRUE(CentrisolProcess(*rig.source, *rig.result, s));
  // The fade-in starts on the unprocessed frames, the fade-out ends on them.
  EXPECT_NEAR(rig.result->Floats(0)[kFirst], rig.source->Floats(0)[kFirst], 1e-6);
  // Without the crossfade this frame would be silent, as the last two frames of the processed
  // selection are. The wider tolerance leaves room for a small remainder of the fade.
  EXPECT_NEAR(rig.result->Floats(1)[kLast], rig.source->Floats(1)[kLast], 2e-3);
  // The middle of the selection still gets the full cut, so the fades stay near the edges.
  EXPECT_NEAR(rig.Change(1, kCentreHz), -20, 0.5);
  // A selection from frame 0 has no fade-in.
  Rig start(0, 60000);
  ASSERT_TRUE(CentrisolProcess(*start.source, *start.result, s));
  // The source is about 0.298 at frame 100, close to a crest of the sine, so a 20 dB cut stands
  // out clearly.
  EXPECT_GT(std::fabs(start.result->Floats(1)[100] - start.source->Floats(1)[100]), 1e-3);
}

TEST(Centrisol, MonoIsRefused) {
  bool ok = false;
  CCorvelEditSample mono(1000, false, &ok), stereo(1000, true, &ok);
  // Each sample is mono in turn, so a mono result is refused as well as a mono source.
  EXPECT_FALSE(CentrisolProcess(stereo, mono, CentrisolSettings{}));
  EXPECT_FALSE(CentrisolProcess(mono, stereo, CentrisolSettings{}));
}

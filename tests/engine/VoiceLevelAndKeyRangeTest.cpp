// What the voices and zones view shows is what is heard: a voice's volume in
// dB is the level change measured on the rendered output (below the master
// limiter), and a zone's key range plays exactly the keys it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RenderRig.h"
#include "model/CorvelAmp.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelTrapWin.h"

namespace {
// The held level of a note at 441 Hz, after its attack.
double NoteLevelDb(float volumeDb, int key, int lowKey = 0, int highKey = 127) {
  RenderRig r;
  // Quiet enough that no level here reaches the master limiter.
  r.bank.samples.ReplaceAt(MakeSineSample({441}, 1000), 1);
  r.voice->GetZone(0)->sampleIndex = 1;
  r.voice->GetAmp()->level = volumeDb;
  *r.voice->GetZone(0)->GetKeyWindow() = CCorvelTrapWin(static_cast<int8_t>(lowKey), 0, 0, static_cast<int8_t>(highKey));
  r.Send({0x90, static_cast<uint8_t>(key), 127}, 0);
  r.Render(40);
  std::vector<float> held;
  r.Render(64, &held);
  double sum = 0;
  for (size_t i = 0; i < held.size(); i += 2) sum += double(held[i]) * held[i];
  return 10 * std::log10(sum / (held.size() / 2) + 1e-30);
}
}  // namespace

TEST(VoiceLevel, TheVoiceVolumeInDecibelsIsTheLevelChangeHeard) {
  const double reference = NoteLevelDb(0.0f, 60);
  ASSERT_GT(reference, -60) << "the note sounds";
  for (float volume : {-20.0f, -10.0f, -3.0f, +6.0f, +10.0f})
    EXPECT_NEAR(NoteLevelDb(volume, 60) - reference, volume, 0.2) << "volume " << volume << " dB";
}

TEST(ZoneKeyRange, AZoneSoundsOnItsKeysAndOnNoOther) {
  // A zone shown from C3 (60) to C7 (108).
  struct Case {
    int key;
    bool sounds;
  } cases[] = {{59, false}, {60, true}, {96, true}, {97, true}, {107, true}, {108, true}, {109, false}, {110, false}};
  for (const Case& c : cases)
    EXPECT_EQ(NoteLevelDb(0.0f, c.key, 60, 108) > -90, c.sounds) << "key " << c.key;
}

// Where a voice's zone players come from and where they go when a note takes
// over from another: the zone-player pool running dry, a solo voice ending the
// zones of the note before it, and a retriggered voice binding a shorter
// sample. Measured on what the engine renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RenderRig.h"
#include "model/CorvelSampleZone.h"

namespace {

constexpr int kBlock = RenderRig::kBlock;

double RmsDb(const std::vector<float>& stereo, size_t firstFrame = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * firstFrame; i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
  return 10 * std::log10(sum / (n ? n : 1) + 1e-30);
}

CCorvelSampleZone* AddZone(CCorvelVoice* voice, int sampleIndex, int lowKey = 0, int highKey = 127) {
  auto* z = new CCorvelSampleZone();
  z->sampleIndex = static_cast<int16_t>(sampleIndex);
  z->originalKey = 60;
  *z->GetKeyWindow() = CCorvelTrapWin(static_cast<int8_t>(lowKey), 0, 0, static_cast<int8_t>(highKey));
  voice->GetZones()->AppendZone(z);
  return z;
}

TEST(ZonePool, AnEmptyPoolStealsSoTheNextNoteSounds) {
  // The level of one note alone.
  double alone;
  {
    RenderRig r;
    r.Send({0x90, 60, 100});
    std::vector<float> out;
    r.Render(12, &out);
    alone = RmsDb(out, 8 * kBlock);
  }
  ASSERT_GT(alone, -20);
  // 128 silent notes of two zones each hold every zone player and half the voices.
  RenderRig r;
  r.bank.samples.ReplaceAt(MakeConstantSample(0), 3);
  CCorvelVoice* silent = r.bank.AddVoice(1);
  silent->GetZone(0)->sampleIndex = 3;
  AddZone(silent, 3);
  CCorvelExecution* x = r.engine->Execution();
  x->SetChannelProgram(0, 1);
  for (int k = 0; k < 128; ++k) x->NoteOn(0, k, 100, false, 0);
  r.Render(1);
  ASSERT_EQ(x->FreeZonePlayers().GetCount(), 0);
  ASSERT_EQ(x->FreeVoices().GetCount(), 128);
  x->SetChannelProgram(0, 0);
  r.Send({0x90, 60, 100});
  std::vector<float> out;
  r.Render(12, &out);
  EXPECT_NEAR(RmsDb(out, 8 * kBlock), alone, 0.5);
}

TEST(SoloMultiTrigger, TheOldNoteFadesOutWithoutAClick) {
  RenderRig r(16384);
  r.voice->GetOscillator()->keyMode = 1;
  r.Send({0x90, 60, 100});
  std::vector<float> out;
  r.Render(40, &out);
  const float steady = std::fabs(out[out.size() - 2]);
  ASSERT_GT(steady, 0.05f);
  const size_t from = out.size();
  r.Send({0x90, 62, 100});
  r.Render(120, &out);
  // A constant sample: the only steps in the output are gain steps. Cut, the
  // old note would drop by nearly all of its level at once.
  float jump = 0;
  for (size_t i = from - 2; i + 2 < out.size(); i += 2) jump = std::max(jump, std::fabs(out[i + 2] - out[i]));
  EXPECT_LT(jump, 0.1f * steady);

  // The new note carries on at the level of the old one.
  EXPECT_NEAR(std::fabs(out[out.size() - 2]), steady, 0.05f * steady);
}

// A mono 16-bit sample whose frames lie inside a far longer block of the
// test's own: every frame outside the sample (guard frames excepted) holds a
// marker, so a read outside the frames shows in the output.
class GuardedSample : public CCorvelSample {
 public:
  static constexpr int kGuard = 4, kMarkerFrames = 100000;
  static constexpr int16_t kMarker = 32000;
  GuardedSample(int frames, int16_t value) : block_(kMarkerFrames + frames + 2 * kGuard + kMarkerFrames, kMarker) {
    width = 2;
    frameCount = frames;
    bytesPerChannel = 2 * frames;
    channelFlags = kCvChannelMono;
    rate = 44100;
    std::fill(block_.begin() + kMarkerFrames, block_.begin() + kMarkerFrames + frames + 2 * kGuard, value);
    SetLoop(0, frames - 1);
    loopMode = 1;
  }
  void* GetChannelData(int32_t) override { return block_.data() + kMarkerFrames + kGuard; }

 private:
  std::vector<int16_t> block_;
};

TEST(MonoRetrigger, AShorterSampleIsReadInsideItsFrames) {
  RenderRig r(1000);
  CCorvelExecution* x = r.engine->Execution();
  CCorvelSample* looped = MakeConstantSample(1000);
  looped->loopInRelease = 1;
  r.bank.samples.ReplaceAt(looped, 1);
  r.bank.samples.ReplaceAt(new GuardedSample(400, 1000), 2);
  r.bank.samples.ReplaceAt(MakeConstantSample(0, 44100), 3);
  r.voice->GetOscillator()->keyMode = 2;  // solo melody: a new key retriggers the voice
  *r.voice->GetZone(0)->GetKeyWindow() = CCorvelTrapWin(0, 0, 0, 63);
  AddZone(r.voice, 2, 64, 127);
  ShapeEnvelope(r.voice->GetEnvelope(0), 0.0, 1.0f, 5.0);  // the released voice sounds on
  // Silent notes on two other channels hold every zone player but one.
  r.bank.AddVoice(1)->GetZone(0)->sampleIndex = 3;
  for (int ch : {2, 3}) {
    x->SetChannelProgram(ch, 1);
    for (int k = 0; k < (ch == 2 ? 128 : 127); ++k) x->NoteOn(ch, k, 100, false, 0);
  }
  r.Send({0x90, 40, 100});
  r.Render(150);  // every phase is now far beyond the short sample's frames
  ASSERT_EQ(x->FreeZonePlayers().GetCount(), 0);
  r.Send({0x80, 40, 64});
  // A silent note at the root key ends: its zone player, phase and all, is the next one taken.
  x->NoteOff(2, 60, 64, false);
  for (int i = 0; i < 400 && x->FreeZonePlayers().GetCount() == 0; ++i) r.Render(1);
  ASSERT_EQ(x->FreeZonePlayers().GetCount(), 1);
  ASSERT_EQ(Describe(*x, 0), "40u");
  r.Send({0x90, 70, 100});
  std::vector<float> out;
  r.Render(8, &out);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  // Both samples hold 1000 of 32768; the marker around the short one is 32 times that.
  EXPECT_GT(peak, 0.005f);
  EXPECT_LT(peak, 0.1f);
}

}  // namespace

// Key timer, loop selection at note start, tempo-timed and release-trigger
// amplitude envelopes, channel and global transpose and the hold reset,
// measured on what the engine renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RenderRig.h"
#include "engine/voice/CorvelRTVoice.h"
#include "engine/core/CorvelMidi.h"
#include "model/CorvelModulator.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "samples/CorvelMarkers.h"

namespace {

constexpr double kRate = 44100;
constexpr double kBlockSeconds = RenderRig::kBlock / kRate;

CCorvelSample* MakeSine(int hertz) {
  const int frames = 44100;
  return MakeLoopedSample(frames, [hertz](int f) {
    const int wrapped = (f + frames) % frames;
    return static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * hertz * wrapped / kRate)));
  });
}

// Frequency of the left channel from its rising zero crossings.
double MeasuredHz(const std::vector<float>& out) {
  int first = -1, last = -1, crossings = 0;
  const int frames = static_cast<int>(out.size() / 2);
  for (int f = 1; f < frames; ++f) {
    if (out[2 * (f - 1)] < 0 && out[2 * f] >= 0) {
      if (first < 0) first = f;
      last = f;
      ++crossings;
    }
  }
  return crossings < 3 ? 0 : (crossings - 1) * kRate / (last - first);
}

// Peak of the left channel per block.
std::vector<float> BlockPeaks(const std::vector<float>& out) {
  std::vector<float> peaks;
  for (size_t b = 0; b + 2 * RenderRig::kBlock <= out.size(); b += 2 * RenderRig::kBlock) {
    float p = 0;
    for (int i = 0; i < RenderRig::kBlock; ++i) p = std::max(p, std::fabs(out[b + 2 * i]));
    peaks.push_back(p);
  }
  return peaks;
}


TEST(VoiceGaps, ChannelAndGlobalTransposeMoveThePitch) {
  struct Case {
    int channel, global;
    double ratio;
  };
  for (const Case c : {Case{0, 0, 1.0}, {12, 0, 2.0}, {0, 12, 2.0}, {7, 5, 2.0}, {12, -12, 1.0}, {-12, 0, 0.5}}) {
    RenderRig r;
    r.bank.samples.ReplaceAt(MakeSine(441), 1);
    r.engine->Midi()->channels[0].transpose = c.channel;
    r.engine->Execution()->SetParameterInt(CorvelParamId::kMasterTranspose, c.global);
    r.Send({0x90, 60, 127});
    std::vector<float> out;
    r.Render(10);
    r.Render(40, &out);
    EXPECT_NEAR(MeasuredHz(out), 441 * c.ratio, 441 * c.ratio * 0.01) << c.channel << " " << c.global;
  }
}

// Blocks from the first to the first block whose peak reaches 99 % of the
// settled peak.
int AttackBlocks(const std::vector<float>& peaks) {
  const float top = peaks.back();
  int start = -1;
  for (size_t i = 0; i < peaks.size(); ++i) {
    if (start < 0 && peaks[i] > 0) start = static_cast<int>(i);
    if (peaks[i] >= 0.99f * top) return static_cast<int>(i) - start;
  }
  return -1;
}

TEST(VoiceGaps, TempoTimedAmplitudeAttackFollowsTheTempo) {
  int blocks[2] = {};
  const float tempi[2] = {60, 120};
  for (int k = 0; k < 2; ++k) {
    RenderRig r;
    CCorvelEnvelope* e = r.voice->GetEnvelope(0);
    ShapeEnvelope(e, 0.5, 1.0f, 0);
    e->segments[0].rate = 0.3f;
    e->mode = 2;  // note lengths
    r.engine->Midi()->StoreTempo(tempi[k]);
    r.Send({0x90, 60, 127});
    std::vector<float> out;
    r.Render(600, &out);
    blocks[k] = AttackBlocks(BlockPeaks(out));
    ASSERT_GT(blocks[k], 8) << tempi[k];
  }
  // Twice the tempo, half the time.
  EXPECT_NEAR(double(blocks[0]) / blocks[1], 2.0, 0.1) << blocks[0] << " " << blocks[1];
}

TEST(VoiceGaps, ReleaseTriggerVoiceRunsItsEnvelopeThroughAfterTheKeyIsUp) {
  const double attack = 0.1, release = 0.4;
  const float sustain = 0.5f;
  RenderRig r;
  r.voice->GetOscillator()->keyMode = 9;  // "Poly Rel Trig/Rel Vel"
  r.voice->GetOscillator()->UpdateReleaseTrigger();
  ShapeEnvelope(r.voice->GetEnvelope(0), attack, sustain, release);
  r.Send({0x90, 60, 127});
  std::vector<float> held;
  r.Render(20, &held);
  EXPECT_EQ(*std::max_element(held.begin(), held.end()), 0.0f) << "sounds while the key is down";
  r.Send({0x80, 60, 127});
  std::vector<float> out;
  r.Render(static_cast<int>((attack + release * sustain) / kBlockSeconds) + 200, &out);
  const std::vector<float> peaks = BlockPeaks(out);
  const float top = *std::max_element(peaks.begin(), peaks.end());
  ASSERT_GT(top, 0.01f);
  // The note starts from silence and rises through its attack.
  EXPECT_LT(peaks[0], 0.1f * top);
  // It does not wait in the sustain for a note-off that has already come: it
  // falls to silence where attack and release end.
  int last = -1;
  for (size_t i = 0; i < peaks.size(); ++i)
    if (peaks[i] > 1e-6f) last = static_cast<int>(i);
  EXPECT_NEAR(last * kBlockSeconds, attack + release * sustain, 4 * kBlockSeconds);
  EXPECT_TRUE(r.engine->Execution()->ChannelVoices(0).GetFirst() == nullptr);
}

// The key timer's full time: the preset's poly key timer rate on the segment
// table.
double KeyTimerSeconds(const CCorvelPreset* p) {
  CCorvelEnvelope e;
  e.segments[0].level = 1;
  e.segments[0].rate = p->GetRamp(1)->rate;
  return e.SegmentSeconds(0);
}

double ReleaseNoteDb(int mode, int heldBlocks, bool cord, double* timerSeconds) {
  RenderRig r;
  r.bank.samples.ReplaceAt(MakeSine(441), 1);
  r.voice->GetOscillator()->keyMode = static_cast<uint8_t>(mode);
  r.voice->GetOscillator()->UpdateReleaseTrigger();
  if (cord) {
    CCorvelRouting* c = r.voice->GetCords()->GetCord(2);
    c->source = 131;      // "Poly Key Timer"
    c->destination = 64;  // "Amp Volume"
    c->amount = -1;
    r.voice->RebuildActiveModulators();
    r.bank.Preset(0)->RebuildActiveModulators();
  }
  *timerSeconds = KeyTimerSeconds(r.bank.Preset(0));
  r.Send({0x90, 60, 127});
  r.Render(heldBlocks);
  r.Send({0x80, 60, 127});
  r.Render(12);
  return r.LevelDb(0, 8);
}

TEST(VoiceGaps, KeyTimerEndsALongHeldSecondKindReleaseNote) {
  double seconds = 0;
  // "Poly Rel Trig/Rel Vel 2": a short press sounds, a press longer than the
  // key timer's time leaves the release silent.
  EXPECT_GT(ReleaseNoteDb(13, 4, false, &seconds), -30);
  const int longer = static_cast<int>(seconds / kBlockSeconds) + 10;
  EXPECT_LT(ReleaseNoteDb(13, longer, false, &seconds), -100);
  // The first kind plays whatever the press.
  EXPECT_GT(ReleaseNoteDb(9, longer, false, &seconds), -30);
}

TEST(VoiceGaps, KeyTimerRisesWithTheTimeTheKeyWasHeld) {
  // "Poly Key Timer" into "Amp Volume" at -100 %: the amplitude goes as
  // 1 - key timer, and the key timer as held time / its time.
  double seconds = 0;
  const double reference = ReleaseNoteDb(9, 1, true, &seconds);
  for (double fraction : {0.25, 0.5}) {
    const int blocks = static_cast<int>(fraction * seconds / kBlockSeconds);
    const double expected = 20 * std::log10((1 - blocks * kBlockSeconds / seconds) / (1 - kBlockSeconds / seconds));
    EXPECT_NEAR(ReleaseNoteDb(9, blocks, true, &seconds) - reference, expected, 0.3) << fraction;
  }
}

TEST(VoiceGaps, LoopStartFlagBeginsTheNoteInsideTheSelectedLoop) {
  // The first half of the sample holds a positive value, the second half a
  // negative one; the second loop zone lies in the second half.
  for (bool loopStart : {false, true}) {
    RenderRig r;
    const int frames = 8192;
    CCorvelSample* s = MakeLoopedSample(frames, [](int f) { return int16_t(f < 4096 ? 8000 : -8000); });
    ASSERT_NE(s, nullptr);
    s->loopZones->DeleteAll();
    s->loopZones->AppendItem(new CCvSampleLoopZone(0, 4096));
    s->loopZones->AppendItem(new CCvSampleLoopZone(4096, 8191));
    r.bank.samples.ReplaceAt(s, 1);
    CCorvelOscillator* osc = r.voice->GetOscillator();
    osc->loopSelect = 0.75f;
    osc->loopStart = loopStart ? 1 : 0;
    ShapeEnvelope(r.voice->GetEnvelope(0), 0, 1.0f, 0);
    r.Send({0x90, 60, 127});
    std::vector<float> out;
    r.Render(2, &out);
    float first = 0;
    for (size_t i = 0; i < out.size() && first == 0; i += 2) first = out[i];
    if (loopStart)
      EXPECT_LT(first, 0) << "starts inside the selected loop";
    else
      EXPECT_GT(first, 0) << "starts at the beginning";
  }
}

TEST(VoiceGaps, ResetAllClearsEveryVoicesHold) {
  RenderRig r;
  CCorvelRouting* c = r.voice->GetCords()->GetCord(2);
  c->source = 160;     // "DC Offset"
  c->destination = 8;  // "Key Sustain"
  c->amount = 1;
  r.Send({0x90, 60, 127});
  r.Render(4);
  r.Send({0x80, 60, 127});
  r.Render(4);
  const CCorvelRTVoice* v = FirstVoice(r.engine->Execution()->ChannelVoices(0));
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->held);
  r.engine->Execution()->ResetAll();
  int voices = 0;
  for (CCorvelRTVoice* f = FirstVoice(r.engine->Execution()->FreeVoices()); f; f = f->Next(), ++voices) {
    EXPECT_FALSE(f->held);
    EXPECT_EQ(f->keySustain.Read(), 0.0f);
  }
  EXPECT_EQ(voices, CCorvelExecution::kVoices);
}

}  // namespace

// A real voice with its filter, modulators and cords, measured on what the
// engine renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "RenderRig.h"
#include "engine/filter/CorvelFilterPlugin.h"
#include "model/CorvelPreset.h"

namespace {

constexpr double kRate = 44100;

void UseSine(RenderRig& r, int hertz, bool loopInRelease = false) {
  r.bank.samples.ReplaceAt(MakeSineSample({hertz}, 16000, loopInRelease), 1);
}

double ToneDb(int hertz, int filterType, float frequency) {
  RenderRig r;
  UseSine(r, hertz);
  r.voice->GetFilter()->type = static_cast<uint8_t>(filterType);
  r.voice->GetFilter()->frequency = frequency;
  r.Send({0x90, 60, 127});
  r.Render(30);  // attack, filter smoother and start-up settle
  return r.LevelDb(0, 32);
}

// The -3 dB corner of a low-pass type at a frequency setting, from its design.
double DesignedCorner(int type, float frequency) {
  std::unique_ptr<CCorvelFilterPluginList> types(BuildFilterTypes(44100));
  CCorvelRTFilter f(nullptr, 44100, 128, types.get());
  CorvelVoiceFilterBlock block;
  block.type = static_cast<uint8_t>(type);
  block.frequency = frequency;
  f.AttachVoice(&block, 0);
  f.DesignAtStart();
  std::vector<float> hz(CCorvelRTFilter::kResponsePoints), db(CCorvelRTFilter::kResponsePoints);
  f.ComputeResponse(hz.data(), db.data());
  for (int i = 0; i < CCorvelRTFilter::kResponsePoints; ++i)
    if (db[i] < db[0] - 3) return hz[i];
  return 20000;
}

TEST(VoiceWiring, FourPoleLowPassAttenuatesAboveItsCorner) {
  const float setting = 0.45f;
  const double corner = DesignedCorner(0, setting);
  ASSERT_GT(corner, 300);
  ASSERT_LT(corner, 3000);
  const int below = static_cast<int>(corner / 4), above = static_cast<int>(corner * 4);
  const double dryBelow = ToneDb(below, 127, setting), dryAbove = ToneDb(above, 127, setting);
  const double wetBelow = ToneDb(below, 0, setting), wetAbove = ToneDb(above, 0, setting);
  // Four poles fall by 24 dB an octave: two octaves above the corner lie far
  // down, two below pass.
  EXPECT_NEAR(wetBelow - dryBelow, 0, 1.5) << corner;
  EXPECT_LT(wetAbove - dryAbove, -36) << corner;
}

// The vibrato of a held tone over the next 700 blocks after `settle` more:
// the peak deviation in semitones and the geometric centre in hertz, from the
// lowest and highest frequency of the left channel over windows of 2048
// frames (by zero crossings).
struct Vibrato {
  double semitones;
  double centre;
};

Vibrato MeasureVibrato(RenderRig& r, int settle) {
  std::vector<float> out;
  r.Render(settle);
  r.Render(700, &out);
  const int window = 2048;
  double lo = 1e9, hi = 0;
  for (size_t start = 0; start + 2 * window < out.size(); start += 2 * window) {
    int first = -1, last = -1, crossings = 0;
    for (int f = 1; f < window; ++f) {
      const float a = out[start + 2 * (f - 1)], b = out[start + 2 * f];
      if (a < 0 && b >= 0) {
        if (first < 0) first = f;
        last = f;
        ++crossings;
      }
    }
    if (crossings < 3) continue;
    const double hz = (crossings - 1) * kRate / (last - first);
    lo = std::min(lo, hz);
    hi = std::max(hi, hz);
  }
  return Vibrato{12 * std::log2(hi / lo) / 2, std::sqrt(hi * lo)};
}

TEST(VoiceWiring, LfoCordOnPitchGivesItsVibratoDepth) {
  struct Case {
    float amount;
    double semitones;  // peak deviation: LFO +-0.5 x amount x 32
  };
  for (const Case c : {Case{0.0625f, 1.0}, {0.125f, 2.0}}) {
    RenderRig r;
    UseSine(r, 1000);
    CCorvelLFO* lfo = r.voice->GetLFO(0);
    lfo->shape = 0;          // triangle
    lfo->frequency = 0.25f;  // a few hertz
    CCorvelRouting* cord = r.voice->GetCords()->GetCord(2);
    ASSERT_EQ(cord->source, 96);
    ASSERT_EQ(cord->destination, 48);
    cord->amount = c.amount;
    r.voice->RebuildActiveModulators();
    r.Send({0x90, 60, 127});
    const Vibrato v = MeasureVibrato(r, 8);
    EXPECT_NEAR(v.semitones, c.semitones, 0.25 * c.semitones) << c.amount;
    EXPECT_NEAR(v.centre, 1000, 30) << c.amount;
  }
}

TEST(VoiceWiring, CordAmountEditsReachAHeldNote) {
  // The default "LFO 1 ~" -> "Pitch" cord starts at amount 0: the held note
  // plays steady, takes the vibrato when the amount is edited, and plays
  // steady again when it goes back to 0.
  RenderRig r;
  UseSine(r, 1000);
  CCorvelLFO* lfo = r.voice->GetLFO(0);
  lfo->shape = 0;
  lfo->frequency = 0.25f;
  CCorvelRouting* cord = r.voice->GetCords()->GetCord(2);
  ASSERT_EQ(cord->source, 96);
  ASSERT_EQ(cord->amount, 0.0f);
  // Without the mod wheel's cord onto this amount, nothing moves it but edits.
  CCorvelRouting* wheel = r.voice->GetCords()->GetCord(3);
  ASSERT_EQ(wheel->destination, 170);
  wheel->destination = 0;
  r.voice->RebuildActiveModulators();
  const int amountId = 129 + 3 * 2 + 2;  // cord 3's amount
  r.Send({0x90, 60, 127});
  r.Render(8);
  struct Step {
    float amount;
    double semitones;
  };
  for (const Step step : {Step{0.0f, 0.0}, {0.125f, 2.0}, {0.0f, 0.0}}) {
    cord->amount = step.amount;
    r.engine->Execution()->UpdateParameter(amountId, 0);
    const Vibrato v = MeasureVibrato(r, 4);
    if (step.semitones == 0)
      EXPECT_LT(v.semitones, 0.02) << step.amount;
    else
      EXPECT_NEAR(v.semitones, step.semitones, 0.25 * step.semitones);
    EXPECT_NEAR(v.centre, 1000, 30) << step.amount;
  }
}

TEST(VoiceWiring, ACordDrivesAnotherCordsAmountWhicheverComesFirst) {
  // "DC Offset" -> "Pitch" with its own amount, and "Mod Wheel" onto that
  // cord's amount from a cord before it or after it in the list: the wheel
  // adds to the amount either way, while the note is held too.
  struct Case {
    int wheelCord, pitchCord;  // list positions, 0-based
    float base;                // the pitch cord's own amount
  };
  constexpr float kWheelAmount = 0.25f;
  for (const Case c : {Case{10, 12, 0.0f}, {12, 10, 0.0f}, {10, 12, 0.0625f}, {12, 10, 0.0625f}}) {
    RenderRig r;
    UseSine(r, 1000);
    CCorvelRoutingList* cords = r.voice->GetCords();
    cords->GetCord(3)->destination = 0;  // the default wheel cord onto the vibrato's amount
    *cords->GetCord(c.pitchCord) = CCorvelRouting(160, 48, c.base);
    *cords->GetCord(c.wheelCord) = CCorvelRouting(17, static_cast<uint8_t>(168 + c.pitchCord), kWheelAmount);
    r.voice->RebuildActiveModulators();
    r.Send({0xB0, 1, 127});
    r.Send({0x90, 60, 127});
    struct Phase {
      uint8_t wheel;
      int settle;
      double semitones;  // (amount + wheel x its cord's amount) x 32
    };
    for (const Phase p : {Phase{127, 8, (c.base + kWheelAmount) * 32}, {0, 60, c.base * 32.0},
                          {127, 60, (c.base + kWheelAmount) * 32}}) {
      if (p.settle > 8) r.Send({0xB0, 1, p.wheel});
      const Vibrato v = MeasureVibrato(r, p.settle);
      const double expected = 1000 * std::exp2(p.semitones / 12);
      EXPECT_NEAR(v.centre, expected, expected * 0.01)
          << "wheel cord " << c.wheelCord << ", pitch cord " << c.pitchCord << ", base " << c.base << ", wheel "
          << int(p.wheel);
      EXPECT_LT(v.semitones, 0.05);
    }
  }
}

TEST(VoiceWiring, VelocityScalesTheLevelThroughTheDefaultCords) {
  // "Velocity <" into "Amp Volume" at 24 %: the volume factor is
  // 1 - 0.24 (1 - velocity), applied to an amplitude that goes as its square.
  double top = 0;
  for (int vel : {127, 96, 64, 16}) {
    RenderRig r;
    UseSine(r, 441);
    r.Send({0x90, 60, uint8_t(vel)});
    r.Render(10);
    const double db = r.LevelDb(0);
    if (vel == 127) {
      top = db;
      continue;
    }
    const double factor = 1 - 0.24 * (1 - vel / 127.0);
    EXPECT_NEAR(db - top, 40 * std::log10(factor), 0.2) << vel;
  }
}

TEST(VoiceWiring, LiveFilterEditChangesAHeldNote) {
  RenderRig r;
  UseSine(r, 4000);
  r.voice->GetFilter()->type = 0;
  r.voice->GetFilter()->frequency = 1.0f;
  r.Send({0x90, 60, 127});
  r.Render(30);
  const double open = r.LevelDb(0);
  r.voice->GetFilter()->frequency = 0.3f;
  r.engine->Execution()->UpdateParameter(83, 0);
  r.Render(60);  // the smoother follows
  const double closed = r.LevelDb(0);
  EXPECT_LT(closed - open, -30);
  // And back: the note was not restarted, it still sounds.
  r.voice->GetFilter()->frequency = 1.0f;
  r.engine->Execution()->UpdateParameter(83, 0);
  r.Render(60);
  EXPECT_NEAR(r.LevelDb(0), open, 1.0);
}

// The designer morph filter: each stage has an A and a B corner of its own
// frequency and gain, and the filter frequency moves the response from the A
// corners (0) to the B corners (1). A voice rendering a comb of tones through
// one raised band with its corners far apart, morphed to one end, has its
// strongest tone where a band at that end's frequency alone puts it.
TEST(VoiceWiring, TheMorphFilterRaisesTheBandOfTheCornerItIsMorphedTo) {
  std::vector<int> tones;
  for (double f = 100; f < 16000; f *= 1.2) tones.push_back(static_cast<int>(f));
  // The comb's level at each tone after a held note, in dB.
  auto comb = [&](uint8_t type, uint8_t frequencyA, uint8_t frequencyB, float morph) {
    RenderRig r;
    // One looped second of every tone at once, quiet enough never to clip.
    r.bank.samples.ReplaceAt(MakeLoopedSample(44100, [&](int f) {
                               double v = 0;
                               for (int hz : tones) v += 500 * std::sin(2 * M_PI * hz * ((f + 44100) % 44100) / 44100.0);
                               return static_cast<int16_t>(std::lround(v));
                             }),
                             1);
    CCorvelFilter* f = r.voice->GetFilter();
    f->type = type;
    f->frequency = morph;
    f->gain = 0.5f;  // the morph position at its centre: the stage gains alone
    f->sections[0] = CorvelFilterSection{1, frequencyA, 110, frequencyB, 110, 0};
    r.Send({0x90, 60, 127});
    r.Render(40);
    std::vector<float> out;
    r.Render(64, &out);
    std::vector<double> db;
    for (int hz : tones) db.push_back(ToneLevelDb(out, 0, hz));
    return db;
  };
  const std::vector<double> dry = comb(CCorvelFilter::kNoFilter, 0, 0, 1);
  // The tone the filter raises most against the dry comb.
  auto peak = [&](const std::vector<double>& wet) {
    size_t best = 0;
    for (size_t i = 0; i < tones.size(); ++i)
      if (wet[i] - dry[i] > wet[best] - dry[best]) best = i;
    return tones[best];
  };
  constexpr uint8_t kLow = 40, kHigh = 100;
  const int lowAlone = peak(comb(108, kLow, kLow, 1)), highAlone = peak(comb(108, kHigh, kHigh, 1));
  ASSERT_GT(highAlone, 2 * lowAlone) << "the two corners' bands lie apart";
  EXPECT_EQ(peak(comb(108, kLow, kHigh, 1)), highAlone) << "morphed to the B corner";
  EXPECT_EQ(peak(comb(108, kLow, kHigh, 0)), lowAlone) << "morphed to the A corner";
}

TEST(VoiceWiring, AmplitudeReleaseLastsTheEnvelopesReleaseTime) {
  // A sample that keeps looping through the release, so that only the
  // envelope ends the note.
  RenderRig r;
  UseSine(r, 441, true);
  const double release = r.voice->GetEnvelope(0)->SegmentSeconds(4);
  r.Send({0x90, 60, 127});
  std::vector<float> held, after;
  r.Render(20);
  r.Render(4, &held);
  r.Send({0x80, 60, 64});
  r.Render(static_cast<int>(release * kRate / RenderRig::kBlock) + 20, &after);
  float ref = 0;
  for (size_t i = 0; i < held.size(); i += 2) ref = std::max(ref, std::fabs(held[i]));
  // The level falls linearly and the amplitude goes as its square: a quarter
  // of the amplitude half way through, silence at the end.
  double quarter = -1, last = -1;
  for (size_t i = 0; i < after.size(); i += 2) {
    const float a = std::fabs(after[i]);
    if (quarter < 0 && a > 0 && i > 200) {
      // Peak over the surrounding period of the 441 Hz tone.
      float p = 0;
      for (size_t k = i; k < std::min(after.size(), i + 200); k += 2) p = std::max(p, std::fabs(after[k]));
      if (p <= ref * 0.25f) quarter = (i / 2) / kRate;
    }
    if (a > 1e-6f) last = (i / 2) / kRate;
  }
  const double block = RenderRig::kBlock / kRate;
  EXPECT_NEAR(quarter, release / 2, 2 * block);
  EXPECT_NEAR(last, release, 2 * block);
}

TEST(PresetCords, ChannelVolumeCordLowersThePostEffectSend) {
  struct Case {
    float amount;
    bool silent;
  };
  for (const Case c : {Case{-1.0f, true}, {0.0f, false}, {1.0f, false}}) {
    RenderRig r;
    UseSine(r, 441);
    CCorvelPreset* p = r.bank.Preset(0);
    CCorvelRoutingList* cords = p->GetCords();
    if (cords->GetCount() == 0) cords->Append(new CCorvelRouting);
    CCorvelRouting* cord = cords->GetCord(0);
    cord->source = 26;       // "MIDI Volume"
    cord->destination = 68;  // "Post-FX Main Send"
    cord->amount = c.amount;
    r.Send({0xB0, 7, 127});
    r.Send({0x90, 60, 127});
    r.Render(10);
    const double db = r.LevelDb(0);
    if (c.silent)
      EXPECT_LT(db, -100) << c.amount;
    else
      EXPECT_GT(db, -20) << c.amount;
  }
}

}  // namespace

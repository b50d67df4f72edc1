// "Wavera BPM": a stereo tremolo and LFO-swept resonant filter whose LFO
// rate follows the host tempo as a note division. Each channel has its own
// LFO, the right one lagging by a chosen angle, a lag that rounds the LFO's
// corners, an amplitude modulation and a two-pole resonator swept by the LFO.
#include <cmath>
#include <cstdint>

#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/FxMixEnvelope.h"

namespace {

using fx::ParamSpec;

enum WaveraParam { kMix, kDivision, kWaveshape, kLag, kPhase, kMode, kSync, kParamCount };

constexpr int32_t kList = kFxKindList;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kFxKindContinuous, 0, 100, 1, 50, u"Adjusts the wet/dry mix", 1},
    {u"LFO Note Division", u"", kList, 0, 20, 1, 4, u"Adjusts the rate of the modulating LFO", 2},
    {u"LFO Waveshape", u"", kList, 0, 7, 1, 0, u"Sets the LFO waveform", 3},
    {u"Lag", u"%", kFxKindContinuous, 0, 100, 1, 0, u"Rounds the corners of the LFO", 4},
    {u"L/R Phase", u"", kList, 0, 3, 1, 1,
     u"Selects the phase relationship between the left and right modulating LFOs", 5},
    {u"Mode", u"", kList, 0, 5, 1, 0, u"Controls the amp vs. filter modulations", 6},
    {u"Sync (LFO Phase)", u"", kFxKindTrigger, 0, 1, 1, 0, u"Re-syncs the LFO at zero phase", -1},
};

// The names and kDivisionLengths share one index and must keep the same order: 0 to 8 are plain
// notes, 9 to 14 triplets at two thirds of the plain length, 15 to 20 dotted notes at one and a
// half times. The 1/2 triplet is 1/3 of a whole note, the 1/2 dotted 0.75.
constexpr int kDivisions = 21;
const char16_t* const kDivisionNames[kDivisions] = {
    u"4/1",          u"2/1",          u"1/1",          u"1/2",          u"1/4",         u"1/8",
    u"1/16",         u"1/32",         u"1/64",         u"1/2 triplet",  u"1/4 triplet", u"1/8 triplet",
    u"1/16 triplet", u"1/32 triplet", u"1/64 triplet", u"1/2 dotted",   u"1/4 dotted",  u"1/8 dotted",
    u"1/16 dotted",  u"1/32 dotted",  u"1/64 dotted"};
// Lengths in whole notes.
constexpr double kDivisionLengths[kDivisions] = {4,         2,         1,         0.5,      0.25,     0.125,   0.0625,
                                                 0.03125,   0.015625,  1.0 / 3,   1.0 / 6,  1.0 / 12, 1.0 / 24, 1.0 / 48,
                                                 1.0 / 96,  0.75,      0.375,     0.1875,   0.09375,  0.046875, 0.0234375};
constexpr int kShapes = 8;
// The order must match the shape indices filled in by the WaveTables constructor.
const char16_t* const kShapeNames[kShapes] = {u"Triangle",      u"Sine",   u"Half Sine", u"Sawtooth Up",
                                              u"Sawtooth Down", u"Square", u"Pulse 25",  u"Pulse 75"};
const char16_t* const kPhaseNames[] = {u"0 degrees", u"90 degrees", u"180 degrees", u"270 degrees"};
constexpr int kModes = 6;
const char16_t* const kModeNames[kModes] = {u"Tremolo",  u"Tremolo + Filter 1", u"Tremolo + Filter 2",
                                            u"Filter 3", u"Filter 4",           u"Filter 5"};
const fx::EnumSpec kEnums[] = {{kDivision, kDivisions, kDivisionNames},
                               {kWaveshape, kShapes, kShapeNames},
                               {kPhase, 4, kPhaseNames},
                               {kMode, kModes, kModeNames}};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Rate", u"Waveshape", u"Sync"};

struct WaveraSpec {
  static constexpr int kFields = 7;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// Indexed by the last number of each kParams row. List values use the integer member; the phase in
// element 5 starts at entry 0, though its row gives 1 as the default.
const FxScalar WaveraSpec::kInitial[kFields] = {{0.1f}, {100.0f}, {.i = 4}, {.i = 0}, {0.0f}, {.i = 0}, {.i = 0}};
const fx::EffectSpec WaveraSpec::kSpec = {
    u"Wavera BPM",
    {0x84, 0xDF, 0x10, 0xD9, 0xD2, 0xFE, 0x6A, 0x4F, 0x9A, 0x75, 0xC0, 0xE9, 0x41, 0xF6, 0x8A, 0x08},
    1,
    0,
    kParamCount,
    kParams,
    4,
    kEnums,
    4,
    kQuickNames,
    true};

using WaveraDescriptor = fx::Descriptor<WaveraSpec>;

// One LFO cycle of 128 samples in [0, 1], with two wrap samples.
constexpr int kTable = 128;
// Step reads v[i + 1] with i up to 127, so the sample after the cycle has to exist and equal the
// first.
struct LfoWaveTable {
  float v[kTable + 2];
};

// Both channels keep pointers into this object, so it must outlive them and stay at the same
// address.
struct WaveTables {
  LfoWaveTable shape[kShapes];
  float cosine[kTable + 1];

  WaveTables() {
    for (int i = 0; i < kTable; ++i) {
      const float x = static_cast<float>(i);
      // Starts at its peak: 1 at sample 0, 0.5 at 32, 0 at 64, then back up. A phase restart
      // therefore begins at full level with this shape.
      shape[0].v[i] = i < 64 ? (64 - x) / 64 : (x - 64) / 64;
      // The factor is 2 pi / 128, and the sine is lifted into 0 to 1: 0.5 at sample 0, 1 at 32, 0
      // at 96.
      shape[1].v[i] = (std::sin(x * 0.049087387f) + 1) * 0.5f;
      // The factor is pi / 128, so a cycle holds one positive hump with its peak at sample 64.
      shape[2].v[i] = std::sin(x * 0.024543693f);
      shape[3].v[i] = x / 128;
      shape[4].v[i] = (128 - x) / 128;
      shape[5].v[i] = i < 64 ? 1.0f : 0.0f;
      shape[6].v[i] = i < 32 ? 1.0f : 0.0f;
      shape[7].v[i] = i < 96 ? 1.0f : 0.0f;
      cosine[i] = static_cast<float>(std::cos(2 * M_PI * i / kTable));
    }
    // Runs after the loop above because it copies samples that loop has to fill first.
    for (LfoWaveTable& t : shape) {
      t.v[kTable] = t.v[0];
      t.v[kTable + 1] = t.v[1];
    }
    cosine[kTable] = cosine[0];
  }
};

// One channel's LFO, lag and swept resonator.
struct WaveraChannel {
  float sampleRate = 44100;
  // In double: a float phase near 1 rounds every step the same way, which
  // at high rates makes the LFO run a percent off the tempo.
  double increment = 0;
  // Counted in cycles, from 0 up to but not including 1.
  double phase = 0;
  const LfoWaveTable* table = nullptr;
  int32_t division = 4;
  float tempo = 120;
  float rateScale = 1;
  // With g at 1 and oneMinusG at 0 the lag passes the LFO through unchanged.
  float g = 1, oneMinusG = 0, lagState = 0;
  const float* cosine = nullptr;
  float radiansPerHz = 0;
  float G = 1, a1 = 0, a2 = 0, y1 = 0, y2 = 0;
  float w = 0, r = 0.5f, r2 = 0.25f, minus2r = -1;
  int32_t mode = 0;
  float sweepRange = 12000;

  // The order matters: SetRadius computes coefficients from w and cosine, and UpdateIncrement
  // divides by sampleRate, so these are set first.
  void Init(float rate, const WaveTables& tables) {
    sampleRate = rate;
    table = &tables.shape[0];
    cosine = tables.cosine;
    radiansPerHz = fx::kTwoPi / rate;
    w = 20000 * radiansPerHz;
    SetRadius(0.5f);
    UpdateIncrement();
  }

  // The host's tempo is outside input: a rate beyond half a cycle per frame
  // (or NaN) would step past the table.
  void UpdateIncrement() {
    // A whole note lasts 240 / tempo seconds. At 120 BPM a quarter note gives 120 / (0.25 * 240) =
    // 2 Hz; rateScale 2 makes that 4 Hz, and 0 stops the LFO.
    const double hz = tempo / (kDivisionLengths[division] * 240) * rateScale;
    increment = fx::ClampD(hz / sampleRate, 0, 0.5);
  }

  // Sets the distance of the pole pair from the origin; the closer to 1, the sharper the
  // resonance. The derived values are kept because Step needs them again on every frame.
  void SetRadius(float radius) {
    r = fx::Clamp(radius, 0, 1);
    r2 = r * r;
    minus2r = -2 * r;
    UpdateCoefficients();
  }

  // Turns the angle w into a cosine table position by 128 / (2 pi): a quarter turn lands on index
  // 32, where the cosine is 0.
  void UpdateCoefficients() {
    // The cosine is periodic, so rates too low for the sweep wrap round.
    float b = w * 20.371832f;
    b -= static_cast<float>(kTable) * std::floor(b / kTable);
    // Catches NaN, which fails both comparisons, and a tiny negative position that rounds to
    // exactly 128 once a turn is added.
    if (!(b >= 0 && b < kTable)) b = 0;
    const int i = static_cast<int>(b);
    const float c = cosine[i] + (cosine[i + 1] - cosine[i]) * (b - static_cast<float>(i));
    a1 = minus2r * c;
    a2 = r2;
    // With radius 0.6 and w at 0, a1 is -1.2 and a2 is 0.36, so G is 0.16.
    G = 1 + a1 + a2;  // unity gain at 0 Hz
  }

  float Step(float s) {
    phase += increment;
    // One subtraction is enough because UpdateIncrement limits a step to half a cycle.
    if (phase >= 1) phase -= 1;
    const float b = static_cast<float>(128 * phase);
    // A phase just below 1 can round to 128 as a float. The index then stays at 127 with a
    // fraction of 1, which reads the wrap sample.
    const int i = b < kTable ? static_cast<int>(b) : kTable - 1;
    const float v = table->v[i] + (table->v[i + 1] - table->v[i]) * (b - static_cast<float>(i));
    const float y = g * v + oneMinusG * lagState;
    lagState = y;
    // Mode 0 is tremolo alone, 1 and 2 are tremolo followed by the filter, and 3 to 5 are the
    // filter alone.
    if (mode <= 2) s *= y;
    if (mode >= 1) {
      // The lagged LFO sets the resonator's frequency on every frame: in mode 1, with a sweep of
      // 10000, a value of 0.5 means 5000 Hz. The coefficients must be refreshed before the output
      // below uses them.
      w = y * sweepRange * radiansPerHz;
      UpdateCoefficients();
      const float out = G * s - a1 * y1 - a2 * y2;
      // The older output has to move on before y1 is overwritten, or both would hold the new one.
      y2 = y1;
      y1 = out;
      s = out;
    }
    return s;
  }
};

class WaveraProcessor final : public fx::Processor<WaveraDescriptor> {
 public:
  WaveraProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block) : Processor(host_, data_, rate, block) {
    for (WaveraChannel* c : {&left_, &right_}) c->Init(static_cast<float>(rate), tables_);
    mix_.Init(host_, rate);
    // The second arguments are positions in kQuickNames: Sync is 3, Rate 1 and Waveshape 2.
    sync_.Init(host_, 3, 1, 0, 1);
    rate_.Init(host_, 1, 1, -1, 1);
    shape_.Init(host_, 2, 1, 0, 1);
  }

  bool Ready() const { return true; }

  void Process(float* frames) override {
    if (tempo_.Poll(host)) {
      for (WaveraChannel* c : {&left_, &right_}) {
        c->tempo = tempo_.tempo;
        c->UpdateIncrement();
      }
    }
    mix_.Poll();
    if (sync_.Poll()) {
      // Restarts only on the step from 0 or below to above 0; a source that stays up does not
      // restart the LFOs again.
      if (lastSync_ <= 0 && sync_.output > 0) PhaseReset();
      lastSync_ = sync_.output;
    }
    if (rate_.Poll()) {
      for (WaveraChannel* c : {&left_, &right_}) {
        // Moves -1 up to 1 onto 0 up to 2: the lowest position stops the LFO, the middle keeps the
        // note length, the top doubles the speed.
        c->rateScale = fx::Clamp(rate_.output + 1, 0, 2);
        c->UpdateIncrement();
      }
    }
    // The quick parameter steps onward from the chosen shape, and SetShape wraps the sum. With
    // Square (5) chosen, an output of 0.5 adds 4, and 9 wraps to 1, Sine.
    if (shape_.Poll()) SetShape(static_cast<int32_t>(shape_.output * 7 + 0.5f) + ShapeSetting());
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      mix_.StepLinear();
      const float d = guard_.Next();
      const float xL = frame[0] + d;
      const float xR = frame[1] + d;
      const float yL = left_.Step(xL);
      const float yR = right_.Step(xR);
      frame[0] = yL * mix_.wet + xL * mix_.dry;
      frame[1] = yR * mix_.wet + xR * mix_.dry;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    switch (index) {
      case kMix:
        mix_.SetPercent(desc->Float(index));
        break;
      case kDivision: {
        // Bounded because UpdateIncrement uses it directly as an index into kDivisionLengths.
        const int32_t n = fx::ClampInt(desc->Int(index), 0, kDivisions - 1);
        for (WaveraChannel* c : {&left_, &right_}) {
          c->division = n;
          c->UpdateIncrement();
        }
        break;
      }
      case kWaveshape:
        SetShape(ShapeSetting());
        break;
      case kLag: {
        const float x = fx::Clamp(desc->Float(index) / 100, 0, 1);
        // No lag uses a cutoff of 20000 Hz. Above that the range is low: 1 percent gives 21.1 Hz,
        // 50 percent 11.3 Hz and 100 percent 1.3 Hz.
        const float cutoff = x == 0 ? 20000.0f : (1 - x) * 20 + 1.3f;
        for (WaveraChannel* c : {&left_, &right_}) {
          c->g = fx::OnePoleCoefficient(cutoff, c->sampleRate);
          c->oneMinusG = 1 - c->g;
        }
        break;
      }
      case kPhase: {
        // The right LFO lags the left by the named angle.
        const int32_t p = fx::ClampInt(desc->Int(index), 0, 3);
        // A lag of 90 degrees becomes a start 270 degrees ahead, phase 0.75. The remainder turns
        // the 360 of entry 0 into 0, keeping the phase below 1.
        phaseOffset_ = (360 - 90 * p) % 360;
        // The offset is applied only by PhaseReset, so the new angle needs a restart of both LFOs
        // to be heard.
        PhaseReset();
        break;
      }
      case kMode:
        SetMode(fx::ClampInt(desc->Int(index), 0, kModes - 1));
        break;
      case kSync:
        PhaseReset();
        break;
      default:
        break;
    }
  }

  void Reset() override { PhaseReset(); }

 private:
  // Gives Triangle when there is no descriptor.
  int32_t ShapeSetting() const { return fx::ClampInt(desc ? desc->Int(kWaveshape) : 0, 0, kShapes - 1); }

  void SetShape(int32_t n) {
    // The remainder wraps sums past the last shape. The clamp then covers a negative n, whose
    // remainder would be negative too.
    const LfoWaveTable* t = &tables_.shape[fx::ClampInt(n % kShapes, 0, kShapes - 1)];
    left_.table = right_.table = t;
  }

  void SetMode(int32_t m) {
    struct Setting {
      float sweep, radius;
    };
    static constexpr Setting kSettings[kModes] = {{0, 0}, {10000, 0.6f}, {6000, 0.7f},
                                                  {13000, 0.7f}, {10000, 0.9f}, {7000, 0.97f}};
    for (WaveraChannel* c : {&left_, &right_}) {
      c->mode = m;
      // Step does not read the sweep or the radius in mode 0, so the earlier values may stay.
      if (m == 0) continue;
      c->sweepRange = kSettings[m].sweep;
      c->SetRadius(kSettings[m].radius);
    }
  }

  void PhaseReset() {
    left_.phase = 0;
    // Divides by a double, since an integer division would turn every offset into 0.
    right_.phase = phaseOffset_ / 360.0;
  }

  WaveTables tables_;
  fx::WetDryMix mix_;
  fx::AlternatingOffset guard_;
  WaveraChannel left_, right_;
  int32_t phaseOffset_ = 0;
  fx::ClampedModValue sync_, rate_, shape_;
  fx::TempoFollower tempo_;
  float lastSync_ = 0;
};

}  // namespace

FX_EXPORT_FACTORIES(WaveraDescriptor, WaveraProcessor)

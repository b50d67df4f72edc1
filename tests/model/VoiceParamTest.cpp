// Voice parameters by id: every id as a row of what is set, what lands in the
// field and what reads back; the ids nothing names; the setters' side effects.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/CorvelModelMath.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

using namespace model_test;

namespace {

// NaN marks a read-back that the test skips. It has to be found with std::isnan, since NaN
// compares unequal even to itself.
constexpr double kUnchecked = std::numeric_limits<double>::quiet_NaN();

// One set and one read-back on a new voice. What lands in the field and what reads back are given
// apart because many parameters are stored in another scale: 25 percent is kept as 0.25 and reads
// as 25.
struct Row {
  int32_t id;
  int32_t kind;  // of the value read back
  CorvelValue set;
  std::function<double(CCorvelVoice&)> field;  // null: the voice must stay as it was
  double stored;
  double readBack;
  double tolerance = 1e-5;
};

std::string Describe(const Row& r) { return "id " + std::to_string(r.id); }

// Two states of a voice count as the same when Write puts out the same bytes, so a stray change to
// a written field shows up without naming the field.
Bytes VoiceBytes(CCorvelVoice& v) {
  return Written([&](CCorvelStream* s) { v.Write(s); });
}

CorvelValue F(float f) { return CorvelValue::Float(f); }
CorvelValue I(int32_t i) { return CorvelValue::Int(i); }
constexpr int32_t kF = kCorvelValueFloat;
constexpr int32_t kI = kCorvelValueInt;

std::vector<Row> Rows() {
  std::vector<Row> rows;
  auto add = [&](Row r) { rows.push_back(std::move(r)); };
  // Turns a member pointer into a reader for a Row. The oscillator is looked up when the reader
  // runs, because the rows are built before their voices exist; the cast to double lets byte,
  // integer and float fields share one column.
  auto osc = [](auto member) { return [member](CCorvelVoice& v) { return double(v.GetOscillator()->*member); }; };
  auto amp = [](auto member) { return [member](CCorvelVoice& v) { return double(v.GetAmp()->*member); }; };
  using O = CCorvelOscillator;

  // Cut to the low 16 bits, not limited: 0x12345 becomes 0x2345.
  add({23, kI, I(0x12345), osc(&O::linkTarget), 0x2345, 0x2345});
  for (int32_t id : {24, 39}) {
    add({id, kF, F(-6), amp(&CCorvelAmp::level), -6, -6});
    add({id, kF, F(50), amp(&CCorvelAmp::level), 10, 10});
  }
  // The pan is kept as a fraction of 128 steps counted from -64: (-20 + 64) / 128 = 0.34375.
  for (int32_t id : {25, 40}) add({id, kI, I(-20), amp(&CCorvelAmp::pan), 0.34375, -20});
  for (int32_t id : {26, 43}) {
    add({id, kI, I(300), osc(&O::transpose), 36, 36});  // low byte 44
    add({id, kI, I(-50), osc(&O::transpose), -36, -36});
  }
  for (int32_t id : {27, 42}) add({id, kF, F(25), osc(&O::fineTune), 0.25, 25});
  auto group = [](CCorvelVoice& v) { return double(v.group); };
  // The id counts groups from 1 and the field from 0, so 0 is first raised to 1, stored as 0 and
  // read back as 1.
  add({37, kI, I(0), group, 0, 1});
  add({37, kI, I(99), group, 98, 99});
  // This pins the order of the steps: 150 is cut to a signed byte, -106, and then raised to 1.
  // Limiting first would give 99, stored as 98.
  add({37, kI, I(150), group, 0, 1});  // low byte -106
  add({37, kI, I(5), group, 4, 5});
  add({41, kI, I(30), osc(&O::coarseTune), 24, 24});
  add({41, kI, I(-100), osc(&O::coarseTune), -72, -72});
  add({57, kI, I(5), osc(&O::fixedPitch), 1, 1});
  // A negative value gives 0, so this is a limit to 0..1 and not a test for nonzero.
  add({57, kI, I(-3), osc(&O::fixedPitch), 0, 0});
  add({58, kF, F(150), osc(&O::chorusAmount), 1.0, 100});
  add({59, kF, F(-5), osc(&O::chorusWidth), 0, 0});
  // Stored as a fraction of 32: 16 / 32 = 0.5. The next row is limited to 32 before the division.
  add({60, kI, I(16), osc(&O::chorusItd), 0.5, 16});
  add({60, kI, I(100), osc(&O::chorusItd), 1.0, 32});
  // Thousandths: 250 is stored as 0.25.
  add({61, kI, I(250), osc(&O::keyDelay), 0.25, 250});
  add({62, kF, F(40), osc(&O::sampleOffset), 0.4, 40});
  add({63, kF, F(1e6f), osc(&O::glideRate), 1.0, kUnchecked});  // past the table's end
  add({64, kI, I(12), osc(&O::glideCurve), 8, 8});
  add({65, kI, I(10), osc(&O::keyMode), 10, 10});
  add({65, kI, I(20), osc(&O::keyMode), 14, 14});
  add({66, kI, I(60), osc(&O::keyAssignGroup), 51, 51});
  add({67, kI, I(2), osc(&O::keyLatch), 1, 1});
  // The low byte of 256 is 0, and the limit comes after that cut; limiting 256 first would give 1.
  add({67, kI, I(256), osc(&O::keyLatch), 0, 0});
  add({68, kI, I(40), amp(&CCorvelAmp::envelopeDynamicRange), 32, 32});
  add({69, kI, I(7), amp(&CCorvelAmp::output), 3, 3});
  add({69, kI, I(-1), amp(&CCorvelAmp::output), 0, 0});
  add({83, kF, F(0.3f), [](CCorvelVoice& v) { return double(v.GetFilter()->frequency); }, 0.3, 0.3});
  add({84, kF, F(1.5f), [](CCorvelVoice& v) { return double(v.GetFilter()->gain); }, 1.0, 1.0});
  // The eight ids from 85 take a signed byte without a limit: 200 - 256 = -56.
  for (int32_t m = 0; m < 8; ++m)
    add({85 + m, kI, I(200), [m](CCorvelVoice& v) { return double(v.GetFilter()->morph[m]); }, -56, -56});
  for (int32_t s = 0; s < 4; ++s) {
    auto level = [s](CCorvelVoice& v) { return double(v.outputs[s].level); };
    // 150 wraps to the signed byte -106 and is then divided by 100. Nothing limits it to the range
    // of a percentage.
    add({375 + s, kI, I(150), level, -1.06, -106});
    // 0.29 has no exact binary form, so a read-back that merely dropped the fraction could return
    // 28.
    add({375 + s, kI, I(29), level, 0.29, 29});  // whole percent survive the round trip
  }
  for (int32_t i = 0; i < 30; ++i) {
    // Five ids in a row make up a section. For i = 7, id 387 is section 1, field 2, its highGain.
    const int32_t section = i / 5, field = i % 5;
    auto stored = [section, field](CCorvelVoice& v) {
      // The first four fields hold an unsigned byte but read back as a signed one, so 200 is
      // stored and -56 returned. The fifth, the type, is limited to 4 instead.
      const CorvelFilterSection& s = v.GetFilter()->sections[section];
      const uint8_t fields[5] = {s.lowGain, s.lowFrequency, s.highGain, s.highFrequency, s.type};
      return double(fields[field]);
    };
    if (field == 4)
      add({380 + i, kI, I(9), stored, 4, 4});
    else
      add({380 + i, kI, I(200), stored, 200, -56});
  }
  add({552, kI, I(1), osc(&O::keyDelayMode), 1, 1});
  add({553, kI, I(300), [](CCorvelVoice& v) { return double(v.GetFilter()->type); }, 44, 44});
  auto classic = [](CCorvelVoice& v) { return double(v.classicResponse); };
  add({554, kI, I(256), classic, 0, 0});
  add({554, kI, I(3), classic, 1, 1});
  add({666, kI, I(7), [](CCorvelVoice& v) { return double(v.bendUpRange); }, 7, 7});
  add({667, kI, I(12), [](CCorvelVoice& v) { return double(v.bendDownRange); }, 12, 12});
  auto wetDry = [](CCorvelVoice& v) { return double(v.wetDry); };
  add({868, kI, I(50), wetDry, 0.5, 50});
  // 70000 - 65536 = 4464, stored as 44.64; no limit pulls it down to 100.
  add({868, kI, I(70000), wetDry, 44.64, 4464});  // low 16 bits
  // One number checks two fields: 11 means mute is 1 and bit 0 of silenceFlags is set. 256 counts
  // as on here, so the value is not cut to its low byte first, unlike id 67.
  add({869, kI, I(256), [](CCorvelVoice& v) { return double(v.mute + 10 * (v.silenceFlags & 1)); }, 11, 1});
  add({870, kI, I(5), [](CCorvelVoice& v) { return double(v.solo); }, 1, 1});
  // The speed is stored as given, without the division by 100 that the percentages have.
  add({876, kF, F(300), osc(&O::speed), 200, 200});
  add({876, kF, F(0), osc(&O::speed), 0, 0});
  add({877, kF, F(30), osc(&O::loopSelect), 0.3, 30});
  add({878, kI, I(5), osc(&O::loopStart), 1, 1});

  // Key, velocity and third window, with the older twins of the first two.
  for (int32_t w = 0; w < 3; ++w) {
    for (int32_t j = 0; j < 4; ++j) {
      // Four different values, so that an id wired to the wrong one of the four fields fails.
      static const int32_t kSet[4] = {20, 5, 100, 7};
      auto stored = [w, j](CCorvelVoice& v) {
        CCorvelTrapWin* t = w == 0 ? v.GetKeyWindow() : (w == 1 ? v.GetVelocityWindow() : v.GetThirdWindow());
        const int8_t f[4] = {t->low, t->lowFade, t->high, t->highFade};
        return double(f[j]);
      };
      add({45 + 4 * w + j, kI, I(kSet[j]), stored, double(kSet[j]), double(kSet[j])});
      // The twins cover the key and velocity windows, ids 28 to 35. Id 36, where a third would
      // start, is among the ids that name nothing.
      if (w < 2) add({28 + 4 * w + j, kI, I(kSet[j]), stored, double(kSet[j]), double(kSet[j])});
    }
  }
  // Controller windows and their twins.
  for (int32_t first : {526, 597}) {
    for (int32_t w = 0; w < 5; ++w) {
      for (int32_t j = 0; j < 5; ++j) {
        // The last value has a bit above the low 16, which must be dropped: 0x10005 is kept as 5.
        static const int32_t kSet[5] = {20, 5, 100, 7, 0x10005};
        static const double kStored[5] = {20, 5, 100, 7, 5};
        auto stored = [w, j](CCorvelVoice& v) {
          CCorvelCCTrapWin* t = v.GetControllerWindow(w);
          const int32_t f[5] = {t->low, t->lowFade, t->high, t->highFade, t->controller};
          return double(f[j]);
        };
        add({first + 5 * w + j, kI, I(kSet[j]), stored, kStored[j], kStored[j]});
      }
    }
  }
  // Envelope levels: the amp envelope does not go below 0, the others do.
  for (int32_t e = 0; e < 3; ++e) {
    for (int32_t k = 0; k < 6; ++k) {
      auto level = [e, k](CCorvelVoice& v) { return double(v.GetEnvelope(e)->segments[k].level); };
      auto rate = [e, k](CCorvelVoice& v) { return double(v.GetEnvelope(e)->segments[k].rate); };
      add({631 + 12 * e + 2 * k, kF, F(-50), level, e == 0 ? 0.0 : -0.5, e == 0 ? 0.0 : -50});
      // The time has no field of its own to compare: it is held through the segment's rate. So the
      // row checks the read-back alone, with a wide tolerance.
      add({630 + 12 * e + 2 * k, kF, F(0.5f), nullptr, 0, 0.5, 0.02});
      // First ids of a second set that reaches the same segments by rate and level. Its levels may
      // go below 0 for envelope 0 too, as the -20 row shows, while ids from 631 stop there at 0.
      static const int32_t kRaw[3] = {70, 93, 117};
      add({kRaw[e] + 2 * k, kF, F(0.3f), rate, 0.3, 0.3});
      add({kRaw[e] + 1 + 2 * k, kF, F(150), level, 1.0, 100});
      add({kRaw[e] + 1 + 2 * k, kF, F(-20), level, -0.2, -20});
    }
    add({669 + 2 * e, kI, I(2), [e](CCorvelVoice& v) { return double(v.GetEnvelope(e)->mode); }, 2, 2});
    add({670 + 2 * e, kI, I(300), [e](CCorvelVoice& v) { return double(v.GetEnvelope(e)->repeat); }, 44, 44});
  }
  for (int32_t l = 0; l < 2; ++l) {
    auto lfo = [l](auto member) { return [l, member](CCorvelVoice& v) { return double(v.GetLFO(l)->*member); }; };
    add({105 + 5 * l, kF, F(1e6f), lfo(&CCorvelLFO::frequency), 1.0, kUnchecked});
    add({106 + 5 * l, kI, I(20), lfo(&CCorvelLFO::shape), 15, 15});
    add({107 + 5 * l, kF, F(1e6f), lfo(&CCorvelLFO::delay), 1.0, kUnchecked});
    add({108 + 5 * l, kF, F(50), lfo(&CCorvelLFO::variation), 0.5, 50});
    add({109 + 5 * l, kI, I(1), lfo(&CCorvelLFO::keySync), 1, 1});
    add({675 + l, kI, I(257), lfo(&CCorvelLFO::tempoSync), 1, 1});
    // 12.5 is limited to 10 and stored as a tenth of that, 1.0.
    add({115 + l, kF, F(12.5f), [l](CCorvelVoice& v) { return double(v.GetLag(l)->rate); }, 1.0, 10});
  }
  for (int32_t n = 0; n < CCorvelVoice::kCords; ++n) {
    // The cords' ids lie in three separate runs, three ids to a cord. Cord 20 starts at 272 + 3 *
    // 2 = 278, so its amount is id 280.
    const int32_t s = n < 18 ? 129 + 3 * n : (n < 24 ? 272 + 3 * (n - 18) : 555 + 3 * (n - 24));
    auto cord = [n](auto member) {
      return [n, member](CCorvelVoice& v) { return double(v.GetCords()->GetCord(n)->*member); };
    };
    add({s, kI, I(300), cord(&CCorvelRouting::source), 44, 44});
    add({s + 1, kI, I(96), cord(&CCorvelRouting::destination), 96, 96});
    add({s + 2, kF, F(150), cord(&CCorvelRouting::amount), 1.0, 100});
  }
  for (int32_t g = 0; g < 3; ++g) {
    // The generator's number sits above the low 12 bits of the id: the rate of generator 1 is 1001
    // + 4096 = 5097.
    const int32_t o = 4096 * g;
    auto gen = [g](auto member) { return [g, member](CCorvelVoice& v) { return double(v.GetFuncGen(g)->*member); }; };
    add({1000 + o, kI, I(300), gen(&CCorvelFuncGen::tempoSync), 44, 44});
    add({1001 + o, kF, F(1e6f), gen(&CCorvelFuncGen::rate), 1.0, kUnchecked});
    add({1002 + o, kI, I(5), gen(&CCorvelFuncGen::sync), 2, 2});
    add({1003 + o, kI, I(300), gen(&CCorvelFuncGen::smooth), 44, 44});
    add({1004 + o, kI, I(9), gen(&CCorvelFuncGen::direction), 5, 5});
    add({1005 + o, kI, I(100), gen(&CCorvelFuncGen::length), 63, 63});
    for (int32_t r = 0; r < 64; ++r) {
      // Step values are limited to 1, and the 64 of them end at id 1069, just before the triggers.
      add({1006 + o + r, kF, F(2.5f), [g, r](CCorvelVoice& v) { return double(v.GetFuncGen(g)->stepValues[r]); }, 1.0, 1.0});
      add({1070 + o + r, kI, I(257), [g, r](CCorvelVoice& v) { return double(v.GetFuncGen(g)->stepTriggers[r]); }, 1, 1});
    }
  }
  // Ids nothing names read as integer 0 and ignore a set.
  for (int32_t id : {0, 22, 36, 82, 183, 271, 290, 374, 379, 410, 525, 551, 591, 622, 677, 867, 879,
                     999, 1134, 4096, 4999, 5230, 9326, 12288, 0xFFFF})
    add({id, kI, F(77), nullptr, 0, 0});
  // Only the function generators have instances, and only three: a voice id
  // with instance bits, or a generator id of a fourth generator, names nothing.
  for (int32_t id : {23 + 4096, 43 + 4096, 631 + 8192, 878 + 4096, 131 + 8192, 380 + 4096, 1000 + 12288,
                     1001 + 12288, 1006 + 12288, 1070 + 12288, 1133 + 12288, 1000 + 61440})
    add({id, kI, F(77), nullptr, 0, 0});
  return rows;
}

TEST(VoiceParam, EveryIdSetsItsFieldUnderItsLimitsAndReadsBack) {
  for (const Row& r : Rows()) {
    SCOPED_TRACE(Describe(r));
    // A new voice for each row keeps the rows independent, so the order in Rows() does not matter.
    CCorvelVoice v;
    const Bytes before = VoiceBytes(v);
    CorvelValue in = r.set;
    // The last argument picks the direction: 1 sets the parameter from the value, 0 fills the
    // value from the parameter.
    v.Param(r.id, in, 1);
    if (r.field) {
      EXPECT_NEAR(r.field(v), r.stored, r.tolerance);
    } else if (r.id < 630 || r.id > 665) {
      // Ids 630 to 665 are left out because their rows without a field are envelope times, which
      // do change the voice.
      EXPECT_EQ(VoiceBytes(v), before);
    }
    // Starts as a double, so a read that left the value untouched would fail the check of its
    // kind.
    CorvelValue out = CorvelValue::Double(123.0);
    v.Param(r.id, out, 0);
    EXPECT_EQ(out.kind, r.kind);
    // IsFloatParam must agree with the kind Param returns, also for ids that name nothing, which
    // count as integers.
    EXPECT_EQ(CCorvelVoice::IsFloatParam(r.id) ? kF : kI, r.kind);
    if (!std::isnan(r.readBack)) {
      EXPECT_NEAR(out.AsDouble(), r.readBack, std::max(r.tolerance, 1e-4));
    }
  }
}

// Values that pass through the rate, delay and glide tables come back as set.
TEST(VoiceParam, TableParametersRoundTrip) {
  struct Case {
    int32_t id;
    float value;
  };
  const Case cases[] = {{63, 0.5f}, {105, 2.0f}, {107, 0.5f}, {110, 5.0f}, {112, 1.0f}, {1001, 3.0f}, {5097, 0.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CCorvelVoice v;
    CorvelValue in = CorvelValue::Float(c.value);
    v.Param(c.id, in, 1);
    CorvelValue out;
    v.Param(c.id, out, 0);
    // The tolerance is relative, 1 percent of the value, as a trip through a table does not return
    // it exactly.
    EXPECT_NEAR(out.AsFloat(), c.value, c.value * 0.01f);
  }
}

TEST(VoiceParam, OtherModesAndMissingCordsChangeNothing) {
  CCorvelVoice v;
  const Bytes before = VoiceBytes(v);
  for (int32_t id : {43, 631, 1010, 131, 878}) {
    CorvelValue in = CorvelValue::Int(9);
    // Mode 2 is neither a read nor a set, so both the value passed in and the voice must stay as
    // they were.
    v.Param(id, in, 2);
    EXPECT_EQ(in, CorvelValue::Int(9));
  }
  EXPECT_EQ(VoiceBytes(v), before);

  // Cord 30 does not exist when the list holds 24 cords.
  while (v.GetCords()->GetCount() > 24) delete v.GetCords()->RemoveAt(v.GetCords()->GetCount() - 1);
  CorvelValue in = CorvelValue::Float(50);
  // 572 = 555 + 3 * 5 + 2 is the amount of the cord at index 29, the thirtieth. Its read-back is
  // still a float 0, where an id that names nothing gives an integer 0.
  v.Param(572, in, 1);
  CorvelValue out;
  v.Param(572, out, 0);
  EXPECT_EQ(out, CorvelValue::Float(0.0f));
}

TEST(VoiceParam, AmpLevelInTimeModeKeepsTheSegmentDurations) {
  for (int32_t k : {0, 5}) {
    SCOPED_TRACE(k);
    CCorvelVoice v;
    CCorvelEnvelope* env = v.GetEnvelope(0);
    // The rest holds in time mode alone, so the test stops if a new amp envelope does not start in
    // it.
    ASSERT_EQ(env->mode, 1);
    for (int32_t s = 0; s < 6; ++s) env->SetSegmentFromTime(0.1 * (s + 1), s);
    // Durations are read back instead of taken as 0.1 * (k + 1), so that rounding in
    // SetSegmentFromTime is not blamed on the level change.
    const float first = env->SegmentSeconds(k);
    const float next = k < 5 ? env->SegmentSeconds(k + 1) : 0.0f;
    CorvelValue in = CorvelValue::Float(40);
    // A new level changes the distance covered by segment k and by the one after it, which starts
    // from that level. Both rates must be worked out again to keep the times; segment 5 has no
    // successor.
    v.Param(631 + 2 * k, in, 1);
    EXPECT_FLOAT_EQ(env->segments[k].level, 0.4f);
    EXPECT_NEAR(env->SegmentSeconds(k), first, first * 0.02);
    if (k < 5) {
      EXPECT_NEAR(env->SegmentSeconds(k + 1), next, next * 0.02);
    }
  }
}

// Stands in for the bank: it reports samples of 1000 frames as resident and notes, in call order,
// the sample indices whose links are rebuilt.
class RecordingBank : public CCorvelZoneBank {
 public:
  int64_t GetZoneSampleFrames(int32_t) override { return 1000; }
  bool MakeZoneSampleResident(int32_t) override { return true; }
  void RebuildSampleZoneLinks(int32_t index) override { rebuilt.push_back(index); }
  std::vector<int32_t> rebuilt;
};

TEST(VoiceParam, SettersRefreshWhatDependsOnThem) {
  CCorvelVoice v;
  while (v.GetZoneCount() > 0) delete v.GetZones()->RemoveAt(0);
  // The zone with index -1 has no sample, so the setter must pass over it: 4 and 7 are expected,
  // in zone order.
  for (int16_t s : {4, -1, 7}) {
    auto* z = new CCorvelSampleZone;
    z->sampleIndex = s;
    ASSERT_TRUE(v.GetZones()->AppendZone(z));
  }
  RecordingBank bank;
  CorvelValue on = CorvelValue::Int(1);
  v.Param(878, on, 1);  // no bank: only the flag
  EXPECT_TRUE(bank.rebuilt.empty());
  v.Param(878, on, 1, &bank);
  EXPECT_EQ(bank.rebuilt, (std::vector<int32_t>{4, 7}));

  // Key mode 10 plays on release.
  CorvelValue mode = CorvelValue::Int(10);
  v.Param(65, mode, 1);
  EXPECT_EQ(v.GetOscillator()->releaseTrigger, 1);
  mode = CorvelValue::Int(3);
  v.Param(65, mode, 1);
  // The release flag follows the key mode both ways: leaving mode 10 has to clear it.
  EXPECT_EQ(v.GetOscillator()->releaseTrigger, 0);

  // Solo with its preset silences the other voices.
  CCorvelPreset preset;
  auto* second = new CCorvelVoice;
  // A new preset already has a voice, so this one lands behind it and GetVoice(0) below returns a
  // different voice.
  ASSERT_TRUE(preset.GetVoices()->Append(second));
  CCorvelVoice* first = preset.GetVoices()->GetVoice(0);
  CorvelValue solo = CorvelValue::Int(1);
  first->Param(870, solo, 1, nullptr, &preset);
  // Bit 1 is the silence caused by another voice's solo, kept apart from bit 0, which mute sets.
  // The soloed voice itself must not get it.
  EXPECT_EQ(second->silenceFlags & 2, 2);
  EXPECT_EQ(first->silenceFlags & 2, 0);
}

}  // namespace

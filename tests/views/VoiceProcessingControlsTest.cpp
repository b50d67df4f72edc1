// The voice processing view's knobs, wheels, spinners and menu buttons: each
// control's value text and typed text in its parameter's unit, through the
// kit's own paths (a parameter value set in code, a committed edit text read
// back as the parameter would get it), and the tempo, BPM, percent and
// filter-type modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "views/voiceprocessing/VoiceProcessingControls.h"

namespace fs = std::filesystem;

namespace {
using V = ControlValue;

// The folder is created on demand and an existing one is kept, so repeated runs overwrite the same
// image. A failure to create it throws and fails the calling test.
fs::path ShotDir() {
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  return out;
}

// The text the edit shows for a parameter value set by the program.
QString Shown(CDibPotentiometer& c, const V& parameterValue) {
  // The value goes in as the parameter holds it. The control turns it into its own scale, which
  // may differ, before it makes the text.
  c.SetModelValue(parameterValue);
  return c.WindowText();
}
// The parameter value that typed text gives.
V Typed(CDibPotentiometer& c, const QString& text) {
  // The committed text lands in the control's own scale, so the result goes back through Transform
  // with false, the direction from control to parameter. Comparing Value(0) directly would be
  // wrong for controls such as the speed knob, where 49 stands for parameter 0.
  c.CommitText(nullptr, text);
  return c.Transform(0, c.Value(0), false);
}

QString SpinnerShown(CDibSpinner& s, const V& parameterValue) {
  s.SetModelValue(parameterValue);
  QString out;
  // The spinner's text is formatted from the parameter value after a trip through the control's
  // scale, so a fault in either conversion shows up in it.
  s.FormatValue(s.Transform(0, s.Value(0), false), out);
  return out;
}
V SpinnerTyped(CDibSpinner& s, const QString& text) {
  s.CommitText(nullptr, text);
  return s.Transform(0, s.Value(0), false);
}

// One row holds two separate checks on one control: parameter gives shown, and typed gives read.
// The two halves needn't describe the same value.
struct Case {
  const char* name;
  // A factory and not a control, so each row gets a fresh control of its own type with no state
  // from the row before.
  std::function<std::unique_ptr<CDibPotentiometer>()> make;
  V parameter;
  const char* shown;  // nullptr: not checked
  const char* typed;  // nullptr: no typing case
  V read;
};

template <class T>
std::function<std::unique_ptr<CDibPotentiometer>()> Make(std::function<void(T&)> setup = {}) {
  return [setup] {
    auto c = std::make_unique<T>();
    // Setup runs before any value is loaded, because the mode and range decide how that value is
    // converted and shown. An empty function means the control is tested as constructed.
    if (setup) setup(*c);
    return std::unique_ptr<CDibPotentiometer>(std::move(c));
  };
}

void ExpectValue(const V& expected, const V& actual, const char* name) {
  // The kinds must agree before the numbers are compared, so an integer parameter can't pass with
  // a float of equal value. The ASSERT leaves only this helper; the calling test carries on with
  // its next row.
  ASSERT_EQ(expected.kind, actual.kind) << name;
  if (expected.kind == kCorvelValueInt)
    EXPECT_EQ(expected.AsInt(), actual.AsInt()) << name;
  else
    EXPECT_NEAR(expected.AsDouble(), actual.AsDouble(), 1e-4) << name;
}

// In tempo mode the value is an index into the note texts and not a frequency. The range starts at
// 1 because the LFO has no entry for index 0, unlike the two delays below, which show it as "0".
void TempoMode(CCorvelLfoFrequencyKnob& k) {
  k.TempoMode = true;
  k.SetRange(V::Float(1.0f), V::Float(25.0f));
}
void DelayTempo(CCorvelLfoDelayKnob& k) {
  k.TempoMode = true;
  k.SetRange(V::Float(0.0f), V::Float(25.0f));
}
// The same indices as for the LFO delay, but this parameter is an integer, so the range is given
// as integers too.
void KeyTempo(CCorvelKeyDelayKnob& k) {
  k.TempoMode = true;
  k.SetRange(V::Int(0), V::Int(25));
}
// The type is a template argument so that FilterType<8, ...> is a plain function taking the
// control, which fits the setup parameter of Make without a lambda in each row.
template <int Type, class T>
void FilterType(T& c) {
  // The field is set first because ApplyFilterType takes no argument and works from it.
  c.FilterType = Type;
  c.ApplyFilterType();
}
}  // namespace

// Typed numbers outside a range stop at its end: bend up 30 becomes 24, LFO delay 30 becomes
// 21.694. Text that can't be read gives the bottom: "abc" is 0 for speed and "1/5" is note 1 for
// the LFO. The word "Off" is taken in any case by the chorus amount.
TEST(VoiceProcessingControls, KnobAndWheelTextsInTheirUnits) {
  // Integer parameters round typed text to the nearest step. Envelope depth has 3 per step from
  // -96, so "-50" is 46 / 3 = 15.33 and reads 15. Chorus ITD shows 1.450 at 32, so "1" is 22.07
  // and reads 22. The third filter parameter has 0.375 per step around 64, so "0.2" is 64.53 and
  // reads 65, while "0.1" stays at 64.
  const Case cases[] = {
      // speed: 0 is the "Off" end of the knob
      {"speed off", Make<CCorvelSpeedKnob>(), V::Float(0.0f), "Off", "49", V::Float(0.0f)},
      {"speed", Make<CCorvelSpeedKnob>(), V::Float(125.5f), "125.50", "150", V::Float(150.0f)},
      {"speed clamps", Make<CCorvelSpeedKnob>(), V::Float(300.0f), "200.00", "abc", V::Float(0.0f)},
      // loop: a percentage, or loop numbers when the sample has loops
      {"loop percent", Make<CCorvelLoopKnob>(), V::Float(12.5f), "12.50", "40.25", V::Float(40.25f)},
      {"bend up", Make<CCorvelBendUpKnob>(), V::Int(7), "7", "30", V::Int(24)},
      {"bend down", Make<CCorvelBendDownKnob>(), V::Int(12), "-12", "-7", V::Int(7)},
      {"key delay ms", Make<CCorvelKeyDelayKnob>(), V::Int(250), "250", "1200", V::Int(1200)},
      {"key delay tempo", Make<CCorvelKeyDelayKnob>(KeyTempo), V::Int(10), "1/4", "1/8d", V::Int(9)},
      {"key delay tempo none", Make<CCorvelKeyDelayKnob>(KeyTempo), V::Int(0), "0", "1/3", V::Int(0)},
      {"start offset", Make<CCorvelStartOffsetKnob>(), V::Float(3.25f), "3.250", "99.5", V::Float(99.5f)},
      {"glide top", Make<CCorvelGlideRateKnob>(), V::Float(32.737f), "32.737", "1.5", V::Float(1.5f)},
      {"glide zero", Make<CCorvelGlideRateKnob>(), V::Float(0.0f), "0.000", "0", V::Float(0.0f)},
      {"wet dry", Make<CCorvelAmpWetDryKnob>(), V::Int(50), "50", "101", V::Int(100)},
      {"env depth -96", Make<CCorvelAmpEnvDepthKnob>(), V::Int(0), "-96", "-60", V::Int(12)},
      {"env depth -48", Make<CCorvelAmpEnvDepthKnob>(), V::Int(16), "-48", "-50", V::Int(15)},
      {"send", Make<CCorvelAmpSendKnob>(), V::Int(33), "33", "12", V::Int(12)},
      {"chorus width", Make<CCorvelChorusWidthKnob>(), V::Float(100.0f), "100.00", "20", V::Float(20.0f)},
      {"chorus off", Make<CCorvelChorusAmountKnob>(), V::Float(0.0f), "Off", "oFF", V::Float(0.0f)},
      {"chorus amount", Make<CCorvelChorusAmountKnob>(), V::Float(40.0f), "40.00", "OFF", V::Float(0.0f)},
      {"chorus amount typed", Make<CCorvelChorusAmountKnob>(), V::Float(1.0f), "1.00", "62.5", V::Float(62.5f)},
      {"itd +", Make<CCorvelChorusItdKnob>(), V::Int(32), "1.450", "1", V::Int(22)},
      {"itd -", Make<CCorvelChorusItdKnob>(), V::Int(-32), "-1.45", "-0.5", V::Int(-11)},
      {"lfo hz", Make<CCorvelLfoFrequencyKnob>(), V::Float(4.08f), "4.08", "0.01", V::Float(0.08f)},
      {"lfo tempo", Make<CCorvelLfoFrequencyKnob>(TempoMode), V::Float(10.0f), "1/4", "1/4", V::Float(10.0f)},
      {"lfo tempo no note", Make<CCorvelLfoFrequencyKnob>(TempoMode), V::Float(25.0f), "8/1", "1/5", V::Float(1.0f)},
      {"lfo delay s", Make<CCorvelLfoDelayKnob>(), V::Float(1.5f), "1.500", "30", V::Float(21.694f)},
      {"lfo delay tempo", Make<CCorvelLfoDelayKnob>(DelayTempo), V::Float(0.0f), "0", "8/1", V::Float(25.0f)},
      {"lfo vary", Make<CCorvelLfoVaryKnob>(), V::Float(12.0f), "12.00", "5.5", V::Float(5.5f)},
      {"lag rate", Make<CCorvelLagRateKnob>(), V::Float(2.0f), "2.00", "11", V::Float(10.0f)},
      {"env time s", Make<CCorvelEnvelopeTimeKnob>(), V::Float(1.0f), "1.000", "0.5", V::Float(0.5f)},
      {"env time 0", Make<CCorvelEnvelopeTimeKnob>(), V::Float(0.0f), "0.000", "500", V::Float(163.6f)},
      {"env level", Make<CCorvelEnvelopeLevelKnob>(), V::Float(-25.34f), "-25.3", "-150", V::Float(-100.0f)},
      {"cord", Make<CCorvelCordKnob>(), V::Float(-12.5f), "-12.50", "+100", V::Float(100.0f)},
      {"cord full", Make<CCorvelCordKnob>(), V::Float(100.0f), "+100.0", "-3", V::Float(-3.0f)},
      {"volume", Make<CCorvelAmpVolumeWheel>(), V::Float(-6.0f), "-6.0", "12", V::Float(10.0f)},
      {"pan", Make<CCorvelAmpPanWheel>(), V::Int(-10), "-10", "+63", V::Int(63)},
      // filter wheels by filter type
      {"freq lowpass", Make<CCorvelFilterFrequencyWheel>(), V::Float(0.5f), "1068", "57", V::Float(0.0f)},
      {"freq zero hertz", Make<CCorvelFilterFrequencyWheel>(), V::Float(0.0f), "57", "0", V::Float(0.0f)},
      {"freq lowpass top", Make<CCorvelFilterFrequencyWheel>(), V::Float(1.0f), "20000", "20000", V::Float(1.0f)},
      {"freq highpass", Make<CCorvelFilterFrequencyWheel>(FilterType<8, CCorvelFilterFrequencyWheel>), V::Float(0.0f),
       "69", "18000", V::Float(1.0f)},
      {"freq eq", Make<CCorvelFilterFrequencyWheel>(FilterType<33, CCorvelFilterFrequencyWheel>), V::Float(1.0f),
       "10000", "911", V::Float(0.5f)},
      {"freq named", Make<CCorvelFilterFrequencyWheel>(FilterType<131, CCorvelFilterFrequencyWheel>),
       V::Float(0.5f), "50.0", "25", V::Float(0.25f)},
      {"gain eq", Make<CCorvelFilterGainWheel>(FilterType<32, CCorvelFilterGainWheel>), V::Float(1.0f), "24.0",
       "-12", V::Float(0.25f)},
      {"gain lowpass", Make<CCorvelFilterGainWheel>(), V::Float(0.5f), "50.0", "75", V::Float(0.75f)},
      // filter knobs by filter type
      {"parm1 morph", Make<CCorvelFilterParm1Knob>(FilterType<96, CCorvelFilterParm1Knob>), V::Int(0), "83", "9000",
       V::Int(125)},
      {"parm1 designer", Make<CCorvelFilterParm1Knob>(FilterType<108, CCorvelFilterParm1Knob>), V::Int(10), "",
       "85", V::Int(0)},
      {"parm1 lowpass", Make<CCorvelFilterParm1Knob>(), V::Int(10), "", "42", V::Int(42)},
      {"parm2 designer", Make<CCorvelFilterParm2Knob>(FilterType<108, CCorvelFilterParm2Knob>), V::Int(127), "9824",
       "100000", V::Int(127)},
      {"parm2 morph 104", Make<CCorvelFilterParm2Knob>(FilterType<104, CCorvelFilterParm2Knob>), V::Int(64), "+0",
       "-10", V::Int(54)},
      {"parm3 db 0", Make<CCorvelFilterParm3Knob>(), V::Int(64), "0.0", "0.1", V::Int(64)},
      {"parm3 db low", Make<CCorvelFilterParm3Knob>(), V::Int(0), "-24.0", "0.2", V::Int(65)},
      {"parm3 db tie", Make<CCorvelFilterParm3Knob>(), V::Int(127), "23.6", "-0.2", V::Int(63)},
  };
  // The frequency wheel runs from 0 to 1 on a logarithmic scale whose ends depend on the filter
  // type. For lowpass, 0.5 shows the geometric middle of 57 and 20000, the square root of 1140000,
  // which is 1068. Gain for type 32 is linear from -24 to 24, so "-12" is 12 / 48 = 0.25.
  for (const Case& c : cases) {
    auto control = c.make();
    if (c.shown) EXPECT_EQ(Shown(*control, c.parameter), QString::fromLatin1(c.shown)) << c.name;
    // Typing comes after the parameter was loaded into the same control. In the "chorus amount"
    // row the knob holds 40 when "OFF" is committed, so reading 0 proves the text took effect.
    if (c.typed) ExpectValue(c.read, Typed(*control, QString::fromLatin1(c.typed)), c.name);
  }
}

TEST(VoiceProcessingControls, SpeedKnobOffIsItsBottomNotch) {
  CCorvelSpeedKnob speed;
  speed.SetModelValue(V::Float(0.0f));
  // The control and the parameter disagree on purpose at this end: parameter 0 sits at 49 on the
  // knob, and Transform turns 49 back into 0. Code that reads Value(0) as a speed would get 49 for
  // a knob that shows "Off".
  EXPECT_FLOAT_EQ(speed.Value(0).AsFloat(), 49.0f);
  speed.SetValue(0, V::Float(49.0f), false, false);
  EXPECT_FLOAT_EQ(speed.Transform(0, speed.Value(0), false).AsFloat(), 0.0f);
  EXPECT_EQ(speed.AllowedCharacters(), QStringLiteral("0123456789."));
}

TEST(VoiceProcessingControls, LoopKnobTypedLoopNumberShowsTheSameNumber) {
  for (int n : {1, 2, 3, 7, 10, 64}) {
    CCorvelLoopKnob loop;
    // A loop count switches the text from percent to loop numbers. The parameter stays a
    // percentage, with 0 as loop 1 and 100 as the last loop; with a single loop both ends show 1.
    loop.LoopCount = n;
    EXPECT_EQ(Shown(loop, V::Float(100.0f)), QString::number(n)) << n;
    EXPECT_EQ(Shown(loop, V::Float(0.0f)), QStringLiteral("1")) << n;
    // Each number goes from text to a percentage and back to text. With many loops the percentages
    // lie close together, so a conversion that rounds down at the wrong place would show the
    // neighbouring loop.
    for (int k = 1; k <= n; ++k) {
      Typed(loop, QString::number(k));
      EXPECT_EQ(loop.WindowText(), QString::number(k)) << n << " loops, typed " << k;
    }
    // Loop numbers are whole, so the decimal point isn't among the accepted characters.
    EXPECT_EQ(loop.AllowedCharacters(), QStringLiteral("0123456789"));
  }
}

TEST(VoiceProcessingControls, TempoNotesRoundTripThroughEveryIndex) {
  CCorvelLfoFrequencyKnob lfo;
  TempoMode(lfo);
  // The knob runs reversed: the top of its travel is the shortest note.
  lfo.SetValue(0, lfo.Maximum(0), false, false);
  EXPECT_EQ(lfo.WindowText(), QStringLiteral("1/32"));
  // The bottom of the travel shows "8/1", which is index 25, the largest parameter value. The
  // control's minimum is therefore the parameter's maximum.
  lfo.SetValue(0, lfo.Minimum(0), false, false);
  EXPECT_EQ(lfo.WindowText(), QStringLiteral("8/1"));
  CCorvelLfoDelayKnob delay;
  DelayTempo(delay);
  CCorvelKeyDelayKnob key;
  KeyTempo(key);
  // All three knobs must agree on the numbering of the 26 texts, and no two texts may be equal, or
  // one of them would read back as the other's index.
  for (int i = 0; i <= 25; ++i) {
    const QString text = TempoNoteText(i);
    // Index 0 is left out for the LFO, whose range starts at 1.
    if (i >= 1) ExpectValue(V::Float(static_cast<float>(i)), Typed(lfo, text), "lfo");
    ExpectValue(V::Float(static_cast<float>(i)), Typed(delay, text), "delay");
    ExpectValue(V::Int(i), Typed(key, text), "key");
  }
  // Texts compare whole and with their case.
  ExpectValue(V::Int(0), Typed(key, QStringLiteral("1/4T")), "case");
  // The trailing space makes this no note, so the knob falls to its lowest index. The loop left it
  // at 25, so 1 is a real change and not a leftover.
  ExpectValue(V::Float(1.0f), Typed(lfo, QStringLiteral("1/4 ")), "whole");
  // The letters t and d belong to note texts such as "1/32t" and "1/8d". The comparison covers the
  // whole string, including the second 0.
  EXPECT_EQ(lfo.AllowedCharacters(), QStringLiteral("01234567890/td"));
}

TEST(VoiceProcessingControls, EnvelopeTimeBpmMode) {
  CCorvelEnvelopeTimeKnob time;
  // The default is given while the knob still works in seconds, so the check after leaving BPM
  // mode shows whether it survived both switches.
  time.SetModelDefault(V::Float(2.0f));
  time.SetBpmMode(true);
  EXPECT_FLOAT_EQ(time.Maximum(0).AsFloat(), 127.0f);
  EXPECT_FLOAT_EQ(time.Sensitivity(), 1.0f);
  // Only some of the indices 0 to 127 have a note. The others show their plain number, as 0 and 56
  // do, and typing that number gives the same index back.
  struct {
    int index;
    const char* text;
  } const table[] = {{7, "1/64"},   {12, "1/32t"}, {14, "1/64d"}, {55, "1/4"},  {56, "56"},
                     {0, "0"},      {86, "1/1d"},  {120, "16/1t"}, {122, "8/1d"}, {127, "16/1"}};
  for (const auto& row : table) {
    EXPECT_EQ(Shown(time, V::Float(static_cast<float>(row.index))), QString::fromLatin1(row.text)) << row.index;
    ExpectValue(V::Float(static_cast<float>(row.index)), Typed(time, QString::fromLatin1(row.text)), row.text);
  }
  ExpectValue(V::Float(0.0f), Typed(time, QStringLiteral("3/7")), "no note value");
  // Back in seconds the remembered default is kept in seconds.
  time.SetBpmMode(false);
  // In seconds the knob's own scale ends at 1, although the parameter reaches 163.6. Default(0) is
  // on that scale too, so it must pass through Transform before it can be compared with 2 seconds;
  // the tolerance allows for rounding on the way.
  EXPECT_FLOAT_EQ(time.Maximum(0).AsFloat(), 1.0f);
  EXPECT_NEAR(time.Transform(0, time.Default(0), false).AsDouble(), 2.0, 1e-4);
  EXPECT_EQ(Shown(time, V::Float(163.6f)), QStringLiteral("163.600"));
}

TEST(VoiceProcessingControls, EnvelopeLevelUnipolarRaisesNegativeDefault) {
  CCorvelEnvelopeLevelKnob level;
  level.SetModelDefault(V::Float(-30.0f));
  level.SetModelValue(V::Float(-50.0f));
  // Both the default of -30 and the current value of -50 lie below the new minimum, so the switch
  // has to raise them along with the range.
  level.SetUnipolar(true);
  EXPECT_FLOAT_EQ(level.Minimum(0).AsFloat(), 0.0f);
  EXPECT_FLOAT_EQ(level.Default(0).AsFloat(), 0.0f);
  EXPECT_FLOAT_EQ(level.Value(0).AsFloat(), 0.0f);
  EXPECT_EQ(level.AllowedCharacters(), QStringLiteral("0123456789."));
  level.SetUnipolar(false);
  // Only the accepted characters are checked after the way back; nothing here says that -50 or -30
  // returns.
  EXPECT_EQ(level.AllowedCharacters(), QStringLiteral("+-0123456789."));
}

TEST(VoiceProcessingControls, FilterDefaultsFollowTheType) {
  // Both defaults are on the wheels' own 0 to 1 scale. On the gain scale of type 32 the middle is
  // -24 + 48 * 0.5 = 0, so a gain default of 0.5 there neither boosts nor cuts.
  struct {
    int type;
    float frequency, gain;
  } const table[] = {{0, 1.0f, 0.0f},  {8, 0.0f, 0.0f},   {17, 0.5f, 0.0f}, {33, 0.5f, 0.5f}, {72, 0.5f, 0.0f},
                     {104, 0.0f, 0.5f}, {108, 0.0f, 0.5f}, {127, 1.0f, 0.0f}, {140, 1.0f, 0.0f}};
  for (const auto& row : table) {
    CCorvelFilterFrequencyWheel frequency;
    CCorvelFilterGainWheel gain;
    frequency.FilterType = row.type;
    frequency.ApplyFilterType();
    gain.FilterType = row.type;
    gain.ApplyFilterType();
    EXPECT_FLOAT_EQ(frequency.Default(0).AsFloat(), row.frequency) << row.type;
    EXPECT_FLOAT_EQ(gain.Default(0).AsFloat(), row.gain) << row.type;
  }
  CCorvelFilterParm3Knob parm3;
  // A new knob starts with default 63, and applying the filter type moves it to 64, the step that
  // shows as 0.0. A control used without ApplyFilterType keeps the lower one.
  EXPECT_EQ(parm3.Default(0).AsInt(), 63);
  parm3.ApplyFilterType();
  EXPECT_EQ(parm3.Default(0).AsInt(), 64);
  // The flag takes effect without another ApplyFilterType. Percent is taken of 127 and rounded: 50
  // gives 63.5 and reads 64, 75 gives 95.25 and reads 95.
  parm3.PercentMode = true;
  EXPECT_EQ(Shown(parm3, V::Int(127)), QStringLiteral("100.0"));
  ExpectValue(V::Int(64), Typed(parm3, QStringLiteral("50")), "percent half away");
  ExpectValue(V::Int(95), Typed(parm3, QStringLiteral("75")), "percent of 127");
  ExpectValue(V::Int(127), Typed(parm3, QStringLiteral("100")), "percent at full");
  EXPECT_EQ(MorphIndexOfHertz(85.0), 0);  // a tie between 83 and 87 goes low
  // A frequency below the first entry, 83, gives index 0 and not a failure value.
  EXPECT_EQ(MorphIndexOfHertz(1.0), 0);
}

TEST(VoiceProcessingControls, SpinnerTexts) {
  CFunctionGeneratorLengthSpinner length;
  // The length is stored as one less than it is shown: 63 reads "64" and typing "16" stores 15.
  // Typing "0" would give -1, so it's held at 0.
  EXPECT_EQ(SpinnerShown(length, V::Int(63)), QStringLiteral("64"));
  ExpectValue(V::Int(15), SpinnerTyped(length, QStringLiteral("16")), "length");
  ExpectValue(V::Int(0), SpinnerTyped(length, QStringLiteral("0")), "length low");
  CFunctionGeneratorValueSpinner value;
  // The stored value is a fraction of 32: 0.375 * 32 = 12, and "-8" stores -8 / 32 = -0.25.
  // Positive values carry a plus sign.
  EXPECT_EQ(SpinnerShown(value, V::Float(0.375f)), QStringLiteral("+12.0"));
  EXPECT_EQ(SpinnerShown(value, V::Float(-1.0f)), QStringLiteral("-32.0"));
  ExpectValue(V::Float(-0.25f), SpinnerTyped(value, QStringLiteral("-8")), "value");
  value.SetModelValue(V::Float(0.0f));
  // Step returns the next value, 1 / 32, without storing it. The page step below proves it: ten
  // steps from 0 give 0.3125, where a stored single step would have made it 11 / 32.
  ExpectValue(V::Float(0.03125f), value.Step(0, 1), "one step");
  value.StepBy(nullptr, 1, true);
  ExpectValue(V::Float(0.3125f), value.Value(0), "page");
  CCorvelFilterDesignerStageSpinner stage;
  EXPECT_EQ(SpinnerShown(stage, V::Int(4)), QStringLiteral("4"));
  // Stage numbers are stored as shown, and typing beyond the last one stops at 6.
  ExpectValue(V::Int(6), SpinnerTyped(stage, QStringLiteral("9")), "stage");
  CFunctionGeneratorStepSpinner step;
  ExpectValue(V::Int(64), SpinnerTyped(step, QStringLiteral("99")), "step");
}

// FindChoice takes a parameter value and returns a menu position, while LabelOf takes the value
// itself. The two differ where the menu isn't in value order: waveshape 255 comes first, and sync
// value 0 is the second entry.
TEST(VoiceProcessingControls, MenuEntriesInMenuOrder) {
  CCorvelGlideCurveButton glide;
  ASSERT_EQ(glide.Choices().size(), 9u);
  EXPECT_EQ(glide.LabelOf(V::Int(3), false), QStringLiteral("Log-linear 3"));
  EXPECT_EQ(glide.LabelOf(V::Int(8), false), QStringLiteral("Logarithmic"));
  CCorvelLfoWaveshapeButton wave;
  ASSERT_EQ(wave.Choices().size(), 17u);
  EXPECT_EQ(wave.FindChoice(V::Int(255)), 0);
  EXPECT_EQ(wave.LabelOf(V::Int(15), false), QStringLiteral("Hemi-quaver"));
  CFunctionGeneratorSyncButton sync;
  EXPECT_EQ(sync.FindChoice(V::Int(0)), 1);
  EXPECT_EQ(sync.LabelOf(V::Int(1), false), QStringLiteral("Free Run"));
  CFunctionGeneratorDirectionButton direction;
  EXPECT_EQ(direction.LabelOf(V::Int(5), false), QStringLiteral("One-shot"));
  CFunctionGeneratorGridButton grid;
  EXPECT_EQ(grid.LabelOf(V::Int(6), false), QStringLiteral("Minor Scale"));
}

// The image is meant for looking at. The test checks that it was rendered and written, and
// compares no pixels.
TEST(VoiceProcessingControls, ScreenshotOfTheFamilies) {
  QWidget window;
  window.resize(560, 250);
  window.setStyleSheet(QStringLiteral("background:#20262c; color:#dde4ea; font-size:9px"));
  int x = 8, y = 8, id = 100;
  // Borrowed pointers, kept to restyle and raise the labels at the end. The window is their parent
  // and deletes them.
  std::vector<QLabel*> labels;
  auto caption = [&](CDibControl* c, const QString& text, int w, int h) {
    // The id goes up with each control, so no two in the window share one.
    c->Create(&window, QPoint(x, y), id++);
    auto* label = new QLabel(text, &window);
    labels.push_back(label);
    // Labels are at least 80 wide and centred on their control. A 26 wide knob moves x by only 50,
    // so neighbouring labels overlap by 30, which is why their backgrounds are cleared later.
    const int labelWidth = std::max(w + 12, 80);
    label->setGeometry(x + w / 2 - labelWidth / 2, y + h + 2, labelWidth, 14);
    label->setAlignment(Qt::AlignCenter);
    x += w + 24;
  };
  auto knob = [&](CDibPotentiometer* k, const V& v, int size, int height = 0) {
    // The value must be loaded before the caption is made, since the caption copies the control's
    // text at that moment. A height of 0 means a square control.
    k->SetModelValue(v);
    caption(k, k->WindowText(), size, height ? height : size);
  };
  knob(new CCorvelSpeedKnob, V::Float(0.0f), 26);
  knob(new CCorvelGlideRateKnob, V::Float(1.5f), 26);
  knob(new CCorvelChorusItdKnob, V::Float(-10), 26);
  auto* lfo = new CCorvelLfoFrequencyKnob;
  // Tempo mode is set before the value so that 10 is taken as the index of "1/4" and not as 10 Hz.
  TempoMode(*lfo);
  knob(lfo, V::Float(10.0f), 26);
  auto* env = new CCorvelEnvelopeTimeKnob;
  // The mode comes first here too: index 55 then shows "1/4" and not 55 seconds.
  env->SetBpmMode(true);
  knob(env, V::Float(55.0f), 26);
  auto* level = new CCorvelEnvelopeLevelKnob;
  level->SetUnipolar(true);
  knob(level, V::Float(75.0f), 26);
  knob(new CCorvelBendDownKnob, V::Int(12), 20);
  knob(new CCorvelCordKnob, V::Float(-40.0f), 20);
  auto* parm2 = new CCorvelFilterParm2Knob;
  parm2->FilterType = 108;
  knob(parm2, V::Int(90), 20);
  knob(new CCorvelFilterParm3Knob, V::Int(100), 20);
  // The caption helper only moves x to the right, so each new row sets both coordinates itself.
  x = 8, y = 80;
  knob(new CCorvelAmpVolumeWheel, V::Float(-6.0f), 85, 11);
  knob(new CCorvelAmpPanWheel, V::Int(20), 85, 11);
  auto* freq = new CCorvelFilterFrequencyWheel;
  knob(freq, V::Float(0.5f), 85, 11);
  auto* gain = new CCorvelFilterGainWheel;
  gain->FilterType = 32;
  // Without this call the range of type 32 wouldn't be in place when 0.75 is loaded; with it the
  // caption is -24 + 48 * 0.75 = 12.
  gain->ApplyFilterType();
  knob(gain, V::Float(0.75f), 85, 11);
  x = 8, y = 140;
  auto spinner = [&](CDibSpinner* s, const V& v) {
    s->SetModelValue(v);
    QString text;
    s->FormatValue(s->Transform(0, s->Value(0), false), text);
    caption(s, text, 16, 22);
  };
  spinner(new CCorvelFilterDesignerStageSpinner, V::Int(3));
  spinner(new CFunctionGeneratorStepSpinner, V::Int(12));
  spinner(new CFunctionGeneratorLengthSpinner, V::Int(63));
  spinner(new CFunctionGeneratorValueSpinner, V::Float(0.375f));
  x = 8, y = 200;
  auto menu = [&](CCorvelDropdownMenuButton* b, int value) {
    b->SetModelValue(V::Int(value));
    caption(b, b->LabelOf(V::Int(value), false), 16, 16);
    // The extra 70 makes the pitch 16 + 24 + 70 = 110, so the 80 wide labels of this row don't
    // overlap.
    x += 70;
  };
  menu(new CCorvelGlideCurveButton, 3);
  menu(new CCorvelLfoWaveshapeButton, 9);
  menu(new CFunctionGeneratorSyncButton, 1);
  menu(new CFunctionGeneratorDirectionButton, 2);
  menu(new CFunctionGeneratorGridButton, 5);
  // Captions wider than their control stay above the next control.
  for (QLabel* label : labels) {
    // The window's style sheet has no selector, so its background colour reaches the child widgets
    // as well. Without the override here each label would paint over the one beside it.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(QStringLiteral("background:transparent"));
    label->raise();
  }
  window.show();
  // Pending layout and paint events run before the window is captured.
  QApplication::processEvents();
  const QImage shot = window.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // save returns false when the file can't be written, so an unusable output folder fails the
  // test.
  EXPECT_TRUE(shot.save(QString::fromStdString((ShotDir() / "voice-processing-controls.png").string())));
}

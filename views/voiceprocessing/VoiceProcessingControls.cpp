/*
 * Implements the knobs, wheels, spinners and menu buttons as small subclasses that differ mostly
 * in range, default and text. A typical constructor calls Setup and stores the default;
 * FormatValue turns a value into text, ParseText turns typed text back, and AllowedCharacters
 * lists what may be typed. Where parameter and control position use different scales, Transform
 * converts both ways. Mode fields such as TempoMode, LoopCount, PercentMode and FilterType steer
 * these methods, so a text has to be parsed under the mode it was formatted in.
 */
#include "views/voiceprocessing/VoiceProcessingControls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "controls/CorvelSkins.h"
#include "views/presetglobals/CorvelPresetGlobalsControls.h"

namespace {

// These lists feed AllowedCharacters. kTempoChars adds the slash and the t and d endings found in
// the texts of TempoNoteText and EnvelopeBpmText.
constexpr char kDigits[] = "0123456789";
constexpr char kTempoChars[] = "01234567890/td";
constexpr char kUnsignedDecimal[] = "01234567890.";

// Typed text as a number; a text that is no number reads as 0.
double Number(const QString& text) { return ParseInKind(ControlValue::Double(0.0), text).AsDouble(); }
int Integer(const QString& text) { return ParseInKind(ControlValue::Int(0), text).AsInt(); }

QString OffText() { return QStringLiteral("Off"); }

// The first value from minimum to maximum (steps of 1) whose text is text,
// in the minimum's kind; the minimum when none matches.
template <class Format>
ControlValue MatchText(const QString& text, const ControlValue& minimum, const ControlValue& maximum,
                       Format&& format) {
  // Formats each candidate in turn, so any formatter can be inverted without a second table: the
  // key delay knob in tempo mode turns "1/4" into 10. The comparison is exact, letter case
  // included. The earliest match wins, which matters where a formatter clamps: indices above 25
  // also read "8/1", yet 25 is returned.
  const double lo = minimum.AsDouble(), hi = maximum.AsDouble();
  for (double v = lo; v <= hi; v += 1.0) {
    const ControlValue candidate = AddInKind(minimum, v - lo);
    QString shown;
    format(candidate, shown);
    if (shown == text) return candidate;
  }
  return minimum;
}

// The value of the control's range whose own text is text.
ControlValue MatchShownText(CDibPotentiometer& c, const QString& text) {
  // Range and formatter are read from the control at the time of the call, so a change of mode or
  // range takes effect with the next text.
  return MatchText(text, c.Minimum(0), c.Maximum(0), [&c](const ControlValue& v, QString& s) { c.FormatValue(v, s); });
}

// The range, default and steps of a knob or wheel, the default given in parameter units.
void Setup(CDibPotentiometer& c, const ControlValue& minimum, const ControlValue& maximum,
           const ControlValue& modelDefault, float step, int page) {
  c.SetRange(minimum, maximum);
  c.SetModelDefault(modelDefault);
  c.SetSensitivity(step);
  c.SetPageStep(page);
}

// Both scales are, within rounding, the reciprocals of their offsets, 0.001 for glide and 0.07 for
// envelopes. A time of 0 therefore becomes the logarithm of about 1, which is position 0.
constexpr float kGlideBase = 32737.998f;
constexpr float kGlideScale = 999.99994f;
constexpr float kEnvelopeOffset = 0.07f;
constexpr float kEnvelopeScale = 14.285714f;
constexpr float kEnvelopeLongest = 163.67001f;

bool FilterIn(int type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}
// These sets say for which filter types the first two parameter knobs deal in hertz. Type 104
// belongs to the first knob's sets alone, as the second knob gives it a signed offset around 64
// instead.
bool MorphHertzShown(int type) { return (type >= 96 && type <= 98) || type == 104 || type == 127; }
bool MorphHertzRead1(int type) { return MorphHertzShown(type) || type == 108; }
bool MorphHertzBoth2(int type) { return (type >= 96 && type <= 98) || type == 108 || type == 127; }

// The frequency range of the filter types whose wheel speaks hertz; false for the others.
bool FrequencyRange(int type, double* lo, double* hi) {
  // The two ends are written only when the result is true, so callers test it before reading them.
  // The frequency wheel moves geometrically between the ends: for 57 and 20000 the middle position
  // is the square root of their product, about 1068 hertz.
  if ((type >= 0 && type <= 2) || (type >= 16 && type <= 18)) {
    *lo = 57.0, *hi = 20000.0;
  } else if (type == 8 || type == 9) {
    *lo = 69.0, *hi = 18000.0;
  } else if (type >= 32 && type <= 34) {
    *lo = 83.0, *hi = 10000.0;
  } else {
    return false;
  }
  return true;
}
bool GainInDecibels(int type) { return (type >= 32 && type <= 34) || type == 96 || type == 104 || type == 108; }

// A position of 0.25 reads "25.0". The text keeps one decimal, so typing a shown text back can
// move the position by up to 0.0005.
QString Percent(const ControlValue& v) { return QString::asprintf("%.1f", 100.0 * v.AsDouble()); }
ControlValue FromPercent(const QString& text) { return ControlValue::Float(static_cast<float>(Number(text) / 100.0)); }

// The index of the table entry nearest x, a tie going to the lower index.
template <class Entry>
int NearestIndex(double x, int count, Entry&& entry) {
  // Starts from entry 0, so the table needs at least one entry, and the result is a valid index
  // for whatever number was typed. In a rising table a number beyond either end lands on that end.
  int best = 0;
  double bestGap = std::fabs(entry(0) - x);
  for (int i = 1; i < count; ++i) {
    const double gap = std::fabs(entry(i) - x);
    if (gap < bestGap) best = i, bestGap = gap;
  }
  return best;
}

}  // namespace

void RegisterVoiceProcessingSkins() {
  // A function-local static is initialised once, so each wheel constructor can call this freely.
  // The bipolar wheel gets no image of its own: the registered function hands out the skinny pan
  // wheel's bitmap.
  static const bool done = [] {
    RegisterPresetGlobalsSkins();  // the unipolar wheel's strip is the preset volume wheel's
    CorvelRegisterSkin(kSkinVoiceBipolarWheel, [] { return CorvelSkinBitmap(kSkinSkinnyPanWheel); });
    return true;
  }();
  (void)done;
}

QString TempoNoteText(int index) {
  // Sorted by length, with a triplet at two thirds and a dotted note at one and a half times the
  // plain value. So 1/4t, about 0.167, stands between 1/8 at 0.125 and 1/8d at 0.1875. The place
  // in the table is the value the knobs hold in tempo mode, so reordering entries would change
  // what existing values mean.
  static const std::array<const char*, 26> kTexts = {
      "0",    "1/32", "1/16t", "1/32d", "1/16", "1/8t", "1/16d", "1/8",  "1/4t", "1/8d", "1/4",  "1/2t", "1/4d",
      "1/2",  "1/1t", "1/2d",  "1/1",   "2/1t", "1/1d", "2/1",   "4/1t", "2/1d", "4/1",  "8/1t", "4/1d", "8/1"};
  return QString::fromLatin1(kTexts[static_cast<size_t>(std::clamp(index, 0, 25))]);
}

QString EnvelopeBpmText(int index) {
  // Twelve indices per doubling of the length: the plain value at 7 + 12k, its triplet 5 above the
  // plain value below it, its dotted form 7 above.
  static const char* const kPlain[] = {"1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "8/1", "16/1"};
  // Index 55 gives "1/4", 48 gives "1/4t" and 62 gives "1/4d". The limits on k leave out a triplet
  // at index 0 and a dotted form at 134. Index 0 and others that fall on no note print as plain
  // numbers, which keeps every text distinct, so that the envelope knob can find the index again
  // by matching.
  for (int k = 0; k < 11; ++k) {
    const int plain = 7 + 12 * k;
    if (index == plain) return QString::fromLatin1(kPlain[k]);
    if (index == plain - 7 && k > 0) return QString::fromLatin1(kPlain[k]) + u't';
    if (index == plain + 7 && k < 10) return QString::fromLatin1(kPlain[k]) + u'd';
  }
  return QString::asprintf("%d", index);
}

int MorphFrequency(int index) {
  static const std::array<int, 128> kHertz = {
      83,   87,   91,   95,   99,   103,  107,  111,  116,  122,  128,  134,  140,  146,  152,  158,
      164,  170,  178,  186,  194,  202,  210,  218,  226,  236,  246,  256,  266,  276,  287,  299,
      311,  323,  335,  349,  363,  377,  391,  407,  423,  439,  455,  473,  491,  509,  529,  549,
      570,  592,  614,  637,  661,  686,  712,  738,  766,  794,  824,  855,  887,  920,  954,  990,
      1027, 1065, 1105, 1146, 1188, 1232, 1278, 1325, 1374, 1425, 1477, 1531, 1587, 1645, 1705, 1768,
      1833, 1900, 1969, 2041, 2116, 2193, 2273, 2356, 2442, 2531, 2624, 2719, 2818, 2921, 3028, 3139,
      3254, 3373, 3496, 3623, 3754, 3891, 4032, 4179, 4331, 4488, 4651, 4820, 4995, 5177, 5365, 5559,
      5761, 5970, 6186, 6410, 6642, 6882, 7132, 7390, 7658, 7936, 8223, 8521, 8830, 9150, 9481, 9824};
  return kHertz[static_cast<size_t>(std::clamp(index, 0, 127))];
}

int MorphIndexOfHertz(double hertz) {
  // Typed 1000 lies 10 from the 990 at index 63 and 27 from the 1027 at index 64, so the result is
  // 63.
  return NearestIndex(hertz, 128, [](int i) { return static_cast<double>(MorphFrequency(i)); });
}

// Each index is worth 0.375 and the result is cut down to a tenth, always towards the lower
// number: 64 gives 0.0, 63 gives -0.375 and so -0.4, and 1 gives -23.625 and so -23.7.
double FilterParm3Decibels(int index) { return std::floor(10.0 * (-24.0 + 0.375 * index)) / 10.0; }

// Searches the values as cut to a tenth, not the exact ones, so a shown text finds its own index
// again: -0.4 returns 63. A number above the table, such as 30, returns 127.
int FilterParm3IndexOfDecibels(double decibels) { return NearestIndex(decibels, 128, FilterParm3Decibels); }

// --- knobs ---------------------------------------------------------------------------

CCorvelSpeedKnob::CCorvelSpeedKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(49.0f), ControlValue::Float(200.0f), ControlValue::Float(100.0f), 1.0f, 10);
  StoreValue(0, Default(0));
}
ControlValue CCorvelSpeedKnob::Transform(int, const ControlValue& value, bool toControl) {
  if (!value.HasKind()) return value;
  const float v = value.AsFloat();
  // Parameter 0 means off and sits at position 49, one step below the lowest speed of 50. On the
  // way back every position under 50 becomes 0, and FormatValue uses the same limit for its text.
  if (toControl) return ControlValue::Float(v == 0.0f ? 49.0f : v);
  return ControlValue::Float(v < 50.0f ? 0.0f : v);
}
void CCorvelSpeedKnob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  out = v.AsFloat() < 50.0f ? OffText() : QString::asprintf("%0.2f", v.AsDouble());
}
QString CCorvelSpeedKnob::AllowedCharacters() { return QString::fromLatin1(kDecimalChars); }

CCorvelLoopKnob::CCorvelLoopKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(100.0f), ControlValue::Float(0.0f), 1.0f, 10);
  StoreValue(0, Default(0));
}
void CCorvelLoopKnob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // Without loops the knob shows its bare position; with loops the same 0 to 100 travel is divided
  // into LoopCount equal bands.
  if (LoopCount <= 0) {
    out = QString::asprintf("%0.2f", v.AsDouble());
    return;
  }
  const int n = LoopCount;
  // With four loops, position 30 gives 4 * 30 / 100 = 1.2, cut to 1, so loop 2 is shown. The
  // minimum is there for position 100, which would otherwise read as loop 5.
  out = QString::asprintf("%d", std::min(n, 1 + static_cast<int>(std::trunc(n * v.AsDouble() / 100.0))));
}
ControlValue CCorvelLoopKnob::ParseText(const QString& text) {
  if (LoopCount <= 0) return ControlValue::Float(static_cast<float>(Number(text)));
  // The middle of the loop's band of positions, so that float rounding cannot tip it into the neighbour.
  const int n = LoopCount;
  const int loop = std::clamp(Integer(text), 1, n);
  // Loop 2 of 4 is stored as 1.5 * 100 / 4 = 37.5, which FormatValue shows as loop 2 again. The
  // clamp before it turns a typed 0 into loop 1 and a 9 into loop 4.
  return ControlValue::Float(static_cast<float>((loop - 0.5) * 100.0 / n));
}
QString CCorvelLoopKnob::AllowedCharacters() {
  return QString::fromLatin1(LoopCount > 0 ? kDigits : kDecimalChars);
}

CCorvelKeyDelayKnob::CCorvelKeyDelayKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Int(0), ControlValue::Int(10000), ControlValue::Int(0), 1.0f, 5);
  StoreValue(0, Default(0));
}
void CCorvelKeyDelayKnob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // In tempo mode the value is an index into the note table, cut to a whole number and held to 0
  // to 25, because the range set in the constructor reaches 10000.
  out = TempoMode ? TempoNoteText(static_cast<int>(std::clamp(v.AsDouble(), 0.0, 25.0)))
                  : QString::asprintf("%d", v.AsInt());
}
ControlValue CCorvelKeyDelayKnob::ParseText(const QString& text) {
  if (!TempoMode) return ControlValue::Int(Integer(text));
  return MatchShownText(*this, text);
}
QString CCorvelKeyDelayKnob::AllowedCharacters() {
  return TempoMode ? QStringLiteral("0123456789/td") : QString::fromLatin1(kDigits);
}

CCorvelStartOffsetKnob::CCorvelStartOffsetKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(100.0f), ControlValue::Float(0.0f), 1.0f, 10);
  StoreValue(0, Default(0));
}
void CCorvelStartOffsetKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = QString::asprintf("%.3f", v.AsDouble());
}
QString CCorvelStartOffsetKnob::AllowedCharacters() { return QString::fromLatin1(kDecimalChars); }

CCorvelGlideRateKnob::CCorvelGlideRateKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(1.0f), ControlValue::Float(0.0f), 0.01f, 16);
  StoreValue(0, Default(0));
}
// A logarithmic scale that gives short times most of the travel: position 0.5 is about 0.18,
// position 1 about 32.737. The added 0.001 keeps the logarithm defined at 0 and is taken off again
// on the way back. A value without a kind passes through unconverted.
ControlValue CCorvelGlideRateKnob::Transform(int, const ControlValue& value, bool toControl) {
  if (!value.HasKind()) return value;
  const double v = value.AsDouble();
  if (toControl)
    return ControlValue::Float(static_cast<float>(std::log((v + 0.001) * kGlideScale) / std::log(kGlideBase)));
  return ControlValue::Float(static_cast<float>(std::pow(kGlideBase, v) * 0.001 - 0.001));
}
void CCorvelGlideRateKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = QString::asprintf("%.3f", v.AsDouble());
}
QString CCorvelGlideRateKnob::AllowedCharacters() { return QStringLiteral(".0123456789"); }

CCorvelAmpWetDryKnob::CCorvelAmpWetDryKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Int(0), ControlValue::Int(100), ControlValue::Int(50), 1.0f, 10);
  StoreValue(0, Default(0));
}

CCorvelAmpEnvDepthKnob::CCorvelAmpEnvDepthKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Int(0), ControlValue::Int(16), ControlValue::Int(0), 1.0f, 4);
  StoreValue(0, Default(0));
}
void CCorvelAmpEnvDepthKnob::FormatValue(const ControlValue& v, QString& out) {
  // Positions 0 to 16 read -96 to -48, three per step.
  if (v.HasKind()) out = QString::asprintf("%d", 3 * v.AsInt() - 96);
}
ControlValue CCorvelAmpEnvDepthKnob::ParseText(const QString& text) {
  // The integer division cuts off what does not fit the steps of three: -50 gives 46 / 3 = 15,
  // which then reads -51.
  return ControlValue::Int((Integer(text) + 96) / 3);
}
QString CCorvelAmpEnvDepthKnob::AllowedCharacters() { return QStringLiteral("-0123456789"); }

CCorvelAmpSendKnob::CCorvelAmpSendKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Int(0), ControlValue::Int(100), ControlValue::Int(0), 1.0f, 10);
  StoreValue(0, Default(0));
}

CCorvelChorusWidthKnob::CCorvelChorusWidthKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(100.0f), ControlValue::Float(100.0f), 1.0f, 16);
  StoreValue(0, Default(0));
}

CCorvelChorusAmountKnob::CCorvelChorusAmountKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(100.0f), ControlValue::Float(0.0f), 1.0f, 10);
  StoreValue(0, Default(0));
}
void CCorvelChorusAmountKnob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // Exactly 0 reads as off; a tiny amount above it still prints as "0.00".
  out = v.AsFloat() == 0.0f ? OffText() : QString::asprintf("%.2f", v.AsDouble());
}
ControlValue CCorvelChorusAmountKnob::ParseText(const QString& text) {
  // The word is tested before the number parser sees the text, and AllowedCharacters lets its
  // letters through in both cases so that it can be typed.
  if (text.compare(OffText(), Qt::CaseInsensitive) == 0) return ControlValue::Float(0.0f);
  return ControlValue::Float(static_cast<float>(Number(text)));
}
QString CCorvelChorusAmountKnob::AllowedCharacters() { return QStringLiteral("0123456789.ofOF"); }

CCorvelLfoFrequencyKnob::CCorvelLfoFrequencyKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.08f), ControlValue::Float(18.01f), ControlValue::Float(4.08f), 1.0f, 16);
  StoreValue(0, Default(0));
}
// In tempo mode the knob runs backwards: over a range of 1 to 25, 1 becomes 25, 25 becomes 1 and
// 13 stays. One formula serves both directions, so the direction argument is not used. The limits
// are read at each call, so the mirror follows a changed range.
ControlValue CCorvelLfoFrequencyKnob::Transform(int index, const ControlValue& value, bool) {
  if (!TempoMode || !value.HasKind()) return value;
  // The mirror is its own inverse.
  return ControlValue::Float(Minimum(index).AsFloat() + Maximum(index).AsFloat() - value.AsFloat());
}
void CCorvelLfoFrequencyKnob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // Clamped from 1 and not from 0, so the table's first entry, "0", never appears as a frequency.
  out = TempoMode ? TempoNoteText(static_cast<int>(std::clamp(v.AsDouble(), 1.0, 25.0)))
                  : QString::asprintf("%.2f", v.AsDouble());
}
ControlValue CCorvelLfoFrequencyKnob::ParseText(const QString& text) {
  if (!TempoMode) return ControlValue::Float(static_cast<float>(Number(text)));
  return MatchShownText(*this, text);
}
QString CCorvelLfoFrequencyKnob::AllowedCharacters() {
  return QString::fromLatin1(TempoMode ? kTempoChars : kUnsignedDecimal);
}

CCorvelLfoDelayKnob::CCorvelLfoDelayKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(21.694f), ControlValue::Float(0.0f), 1.0f, 16);
  StoreValue(0, Default(0));
}
void CCorvelLfoDelayKnob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // Unlike on the frequency knob, index 0 is allowed here and reads "0".
  out = TempoMode ? TempoNoteText(static_cast<int>(std::clamp(v.AsDouble(), 0.0, 25.0)))
                  : QString::asprintf("%.3f", v.AsDouble());
}
ControlValue CCorvelLfoDelayKnob::ParseText(const QString& text) {
  if (!TempoMode) return ControlValue::Float(static_cast<float>(Number(text)));
  return MatchShownText(*this, text);
}
QString CCorvelLfoDelayKnob::AllowedCharacters() {
  return QString::fromLatin1(TempoMode ? kTempoChars : kUnsignedDecimal);
}

CCorvelLfoVaryKnob::CCorvelLfoVaryKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(100.0f), ControlValue::Float(0.0f), 1.0f, 10);
  StoreValue(0, Default(0));
}
QString CCorvelLfoVaryKnob::AllowedCharacters() { return QString::fromLatin1(kDecimalChars); }

CCorvelLagRateKnob::CCorvelLagRateKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(10.0f), ControlValue::Float(0.0f), 1.0f, 2);
  StoreValue(0, Default(0));
}
QString CCorvelLagRateKnob::AllowedCharacters() { return QString::fromLatin1(kDecimalChars); }

CCorvelEnvelopeTimeKnob::CCorvelEnvelopeTimeKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  Setup(*this, ControlValue::Float(0.0f), ControlValue::Float(1.0f), ControlValue::Float(0.0f), 1.0f, 10);
  StoreValue(0, Default(0));
}
void CCorvelEnvelopeTimeKnob::SetBpmMode(bool bpm) {
  // Transform depends on bpm_, so the default is turned back into parameter units before the flag
  // changes and is set again after it, under the new scale. With the flag changed first, the old
  // position would be read on the wrong scale.
  const ControlValue remembered = Transform(0, Default(0), false);
  bpm_ = bpm;
  const ControlValue value = Value(0);
  SetRange(ControlValue::Float(0.0f), ControlValue::Float(bpm ? 127.0f : 1.0f));
  // The current value is carried over as a bare number and only fitted to the new range, not
  // converted: 60 becomes 1 when bpm mode ends, and 0.5 stays 0.5 when it begins. A caller that
  // wants a matching length must store one afterwards.
  StoreValue(0, Clamp(value, Minimum(0), Maximum(0)));
  // One whole index per step in bpm mode, a hundredth of the 0 to 1 travel otherwise.
  SetSensitivity(bpm ? 1.0f : 0.01f);
  SetModelDefault(remembered);
  if (CDibLinkedEdit* edit = LinkedEdit()) edit->update();
  Redraw();
}
ControlValue CCorvelEnvelopeTimeKnob::Transform(int, const ControlValue& value, bool toControl) {
  // In bpm mode the parameter is the index itself and needs no conversion.
  if (bpm_ || !value.HasKind()) return value;
  const double v = value.AsDouble();
  // The base is about 2338. Position 1 gives 163.67 - 0.07 = 163.6, position 0.5 about 3.315 and
  // position 0 gives 0, so short times get most of the travel. The offset keeps the logarithm
  // defined at 0.
  const double base = static_cast<double>(kEnvelopeLongest) * kEnvelopeScale;
  if (toControl)
    return ControlValue::Float(static_cast<float>(std::log((v + kEnvelopeOffset) * kEnvelopeScale) / std::log(base)));
  return ControlValue::Float(static_cast<float>(std::pow(base, v) * kEnvelopeOffset - kEnvelopeOffset));
}
void CCorvelEnvelopeTimeKnob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  out = bpm_ ? EnvelopeBpmText(v.AsInt()) : QString::asprintf("%.3f", v.AsDouble());
}
ControlValue CCorvelEnvelopeTimeKnob::ParseText(const QString& text) {
  if (!bpm_) return ControlValue::Float(static_cast<float>(Number(text)));
  return MatchShownText(*this, text);
}
QString CCorvelEnvelopeTimeKnob::AllowedCharacters() {
  return QString::fromLatin1(bpm_ ? kTempoChars : kUnsignedDecimal);
}

CCorvelChorusItdKnob::CCorvelChorusItdKnob(QWidget* parent) : CCorvelBipolarKnob(parent) {
  Setup(*this, ControlValue::Int(-32), ControlValue::Int(32), ControlValue::Int(0), 1.0f, 8);
  StoreValue(0, Default(0));
}
void CCorvelChorusItdKnob::FormatValue(const ControlValue& v, QString& out) {
  // One step is worth 0.0453. The text is cut to five characters, so a minus sign costs the last
  // decimal: 32 reads "1.450" and -32 reads "-1.45".
  if (v.HasKind()) out = QString::asprintf("%.3f", v.AsDouble() * 0.0453).left(5);
}
ControlValue CCorvelChorusItdKnob::ParseText(const QString& text) {
  const double y = Number(text);
  // The factor is 1 / 0.0453: typed 0.5 is 11.04 steps, rounded to 11, which reads "0.498". The
  // size is rounded first and the sign put back after. The decimal cut from negative texts does no
  // harm, as "-0.04" is 0.88 of a step and still rounds to 1.
  const int steps = RoundHalfAway(std::fabs(y) * 22.075055187637968);
  return ControlValue::Int(y < 0 ? -steps : steps);
}
QString CCorvelChorusItdKnob::AllowedCharacters() { return QStringLiteral("+-.0123456789"); }

CCorvelEnvelopeLevelKnob::CCorvelEnvelopeLevelKnob(QWidget* parent) : CCorvelBipolarKnob(parent) {
  Setup(*this, ControlValue::Float(-100.0f), ControlValue::Float(100.0f), ControlValue::Float(0.0f), 1.0f, 10);
  StoreValue(0, Default(0));
}
void CCorvelEnvelopeLevelKnob::SetUnipolar(bool unipolar) {
  // Default and value are both read before SetRange, so that they are taken under the old limits
  // and then fitted to the new ones.
  ControlValue remembered = Transform(0, Default(0), false);
  const ControlValue value = Value(0);
  SetRange(ControlValue::Float(unipolar ? 0.0f : -100.0f), ControlValue::Float(100.0f));
  // A negative default would lie below the unipolar range, so it becomes 0, as a negative value
  // does through the clamp below. Neither comes back when the knob is made bipolar again.
  if (unipolar && remembered.HasKind() && remembered.AsFloat() < 0.0f) remembered = ControlValue::Float(0.0f);
  StoreValue(0, Clamp(value, Minimum(0), Maximum(0)));
  SetModelDefault(remembered);
  SetBitmap(unipolar ? kSkinUnipolarKnob : kSkinBipolarKnob, kSkinKnobMask);
  update();
}
void CCorvelEnvelopeLevelKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = QString::asprintf("%.1f", v.AsDouble());
}
QString CCorvelEnvelopeLevelKnob::AllowedCharacters() {
  // Goes by the current range and not by a flag of its own: a minimum other than 0 means that a
  // sign may be typed.
  return QString::fromLatin1(Minimum(0).AsFloat() != 0.0f ? kSignedDecimalChars : kDecimalChars);
}

CCorvelBendUpKnob::CCorvelBendUpKnob(QWidget* parent) : CCorvelSmallUnipolarKnob(parent) {
  Setup(*this, ControlValue::Int(0), ControlValue::Int(24), ControlValue::Int(2), 1.0f, 2);
  StoreValue(0, Default(0));
}

CCorvelBendDownKnob::CCorvelBendDownKnob(QWidget* parent) : CCorvelSmallUnipolarKnob(parent) {
  Setup(*this, ControlValue::Int(0), ControlValue::Int(24), ControlValue::Int(2), 1.0f, 2);
  StoreValue(0, Default(0));
}
void CCorvelBendDownKnob::FormatValue(const ControlValue& v, QString& out) {
  // The value is held as 0 to 24 and shown negated, so 5 reads "-5"; ParseText negates again and
  // turns "-5" into 5.
  if (v.HasKind()) out = QString::asprintf("%d", -v.AsInt());
}
ControlValue CCorvelBendDownKnob::ParseText(const QString& text) { return ControlValue::Int(-Integer(text)); }
QString CCorvelBendDownKnob::AllowedCharacters() { return QStringLiteral("-0123456789"); }

CCorvelCordKnob::CCorvelCordKnob(QWidget* parent) : CCorvelSmallBipolarKnob(parent) {
  Setup(*this, ControlValue::Float(-100.0f), ControlValue::Float(100.0f), ControlValue::Float(0.0f), 1.0f, 10);
  StoreValue(0, Default(0));
}
void CCorvelCordKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatCordAmount(v);
}
QString CCorvelCordKnob::AllowedCharacters() { return QString::fromLatin1(kSignedDecimalChars); }

// --- filter knobs --------------------------------------------------------------------

CCorvelFilterIntKnob::CCorvelFilterIntKnob(QWidget* parent) : CCorvelSmallUnipolarKnob(parent) {
  // The range matches the 128 indices of MorphFrequency and FilterParm3Decibels. What a value
  // means is left to the subclasses, which choose by FilterType or PercentMode.
  Setup(*this, ControlValue::Int(0), ControlValue::Int(127), ControlValue::Int(0), 1.0f, 8);
  StoreValue(0, Default(0));
}

CCorvelFilterParm1Knob::CCorvelFilterParm1Knob(QWidget* parent) : CCorvelFilterIntKnob(parent) {}
void CCorvelFilterParm1Knob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // For types outside the hertz set the text is made empty, so that no figure from an earlier type
  // stays on show.
  out = MorphHertzShown(FilterType) ? QString::asprintf("%d", MorphFrequency(v.AsInt())) : QString();
}
ControlValue CCorvelFilterParm1Knob::ParseText(const QString& text) {
  return ControlValue::Int(MorphHertzRead1(FilterType) ? MorphIndexOfHertz(Number(text)) : Integer(text));
}
QString CCorvelFilterParm1Knob::AllowedCharacters() { return QString::fromLatin1(kDigits); }

CCorvelFilterParm2Knob::CCorvelFilterParm2Knob(QWidget* parent) : CCorvelFilterIntKnob(parent) {}
void CCorvelFilterParm2Knob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // Type 104 is centred on 64: 64 reads "+0", 0 reads "-64" and 127 reads "+63", and ParseText
  // adds the 64 back. Types with no text here clear the old one.
  if (MorphHertzBoth2(FilterType))
    out = QString::asprintf("%d", MorphFrequency(v.AsInt()));
  else if (FilterType == 104)
    out = QString::asprintf("%+d", v.AsInt() - 64);
  else
    out.clear();
}
ControlValue CCorvelFilterParm2Knob::ParseText(const QString& text) {
  if (MorphHertzBoth2(FilterType)) return ControlValue::Int(MorphIndexOfHertz(Number(text)));
  return ControlValue::Int(Integer(text) + (FilterType == 104 ? 64 : 0));
}
QString CCorvelFilterParm2Knob::AllowedCharacters() { return QString::fromLatin1(kSignedDigits); }

CCorvelFilterParm3Knob::CCorvelFilterParm3Knob(QWidget* parent) : CCorvelFilterIntKnob(parent) {
  // The base class sets up a unipolar knob; this one has its zero in the middle, so it takes the
  // bipolar image.
  SetBitmap(kSkinSmallBipolarKnob, kSkinSmallKnobMask);
  // The midpoint, until a filter type is applied.
  SetDefault(0, ControlValue::Int(63));
  StoreValue(0, Default(0));
}
// 64 is the index at which FilterParm3Decibels gives 0.0. Only the default moves; the current
// value stays until another is stored.
void CCorvelFilterParm3Knob::ApplyFilterType() { SetModelDefault(ControlValue::Int(64)); }
void CCorvelFilterParm3Knob::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // The factor is 100 / 127, so 127 reads "100.0" and 64 reads "50.4". Typing 50.4 gives 64.008,
  // which rounds back to 64.
  out = PercentMode ? QString::asprintf("%.1f", v.AsInt() * 0.78740156)
                    : QString::asprintf("%.1f", FilterParm3Decibels(std::clamp(v.AsInt(), 0, 127)));
}
ControlValue CCorvelFilterParm3Knob::ParseText(const QString& text) {
  const double typed = Number(text);
  return ControlValue::Int(PercentMode ? RoundHalfAway(typed * 127.0 / 100.0) : FilterParm3IndexOfDecibels(typed));
}
QString CCorvelFilterParm3Knob::AllowedCharacters() {
  return PercentMode ? QStringLiteral(".0123456789") : QStringLiteral("+-.0123456789");
}

// --- wheels --------------------------------------------------------------------------

CCorvelUnipolarWheel::CCorvelUnipolarWheel(QWidget* parent) : CCorvelSkinnyWheel(kSkinVoiceUnipolarWheel, parent) {
  RegisterVoiceProcessingSkins();
}
CCorvelBipolarWheel::CCorvelBipolarWheel(QWidget* parent) : CCorvelSkinnyWheel(kSkinVoiceBipolarWheel, parent) {
  RegisterVoiceProcessingSkins();
}

CCorvelAmpVolumeWheel::CCorvelAmpVolumeWheel(QWidget* parent) : CCorvelUnipolarWheel(parent) {
  Setup(*this, ControlValue::Float(-96.0f), ControlValue::Float(10.0f), ControlValue::Float(0.0f), 1.0f, 12);
  StoreValue(0, Default(0));
}
void CCorvelAmpVolumeWheel::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = QString::asprintf("%.1f", v.AsDouble());
}
QString CCorvelAmpVolumeWheel::AllowedCharacters() { return QString::fromLatin1(kSignedDecimalChars); }

CCorvelAmpPanWheel::CCorvelAmpPanWheel(QWidget* parent) : CCorvelBipolarWheel(parent) {
  Setup(*this, ControlValue::Int(-64), ControlValue::Int(63), ControlValue::Int(0), 1.0f, 8);
  StoreValue(0, Default(0));
}
void CCorvelAmpPanWheel::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatSignedInt(v);
}
QString CCorvelAmpPanWheel::AllowedCharacters() { return QString::fromLatin1(kSignedDigits); }

CCorvelFilterFloatWheel::CCorvelFilterFloatWheel(QWidget* parent) : CCorvelUnipolarWheel(parent) {
  // The value is a bare position from 0 to 1; the subclasses give it a meaning in text. No value
  // is stored here, so their constructors do that after choosing a default.
  SetRange(ControlValue::Float(0.0f), ControlValue::Float(1.0f));
}
void CCorvelFilterFloatWheel::SetPositionDefault(float position) {
  SetModelDefault(ControlValue::Float(position));
}

CCorvelFilterFrequencyWheel::CCorvelFilterFrequencyWheel(QWidget* parent) : CCorvelFilterFloatWheel(parent) {
  SetSensitivity(0.005f);
  SetPageStep(10);
  ApplyFilterType();
  StoreValue(0, Default(0));
}
void CCorvelFilterFrequencyWheel::ApplyFilterType() {
  // Changes the default alone, so whoever assigns FilterType has to call this and store a value if
  // the wheel itself should move. The lists do not overlap. Types in neither, such as 0 to 2 and
  // 127, default to the top of the travel.
  const int t = FilterType;
  if (FilterIn(t, {8, 9, 96, 97, 98, 104, 108}))
    SetPositionDefault(0.0f);
  else if ((t >= 16 && t <= 18) || (t >= 32 && t <= 34) || (t >= 64 && t <= 66) || FilterIn(t, {72, 73, 80, 81}))
    SetPositionDefault(0.5f);
  else
    SetPositionDefault(1.0f);
}
void CCorvelFilterFrequencyWheel::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  double lo, hi;
  // Equal turns multiply the frequency by equal factors: for types 8 and 9, position 0 is 69 hertz
  // and position 1 is 18000. Types without a range show the position as a percentage.
  if (FrequencyRange(FilterType, &lo, &hi))
    out = QString::asprintf("%d", RoundHalfAway(lo * std::pow(hi / lo, v.AsDouble())));
  else
    out = Percent(v);
}
ControlValue CCorvelFilterFrequencyWheel::ParseText(const QString& text) {
  double lo, hi;
  if (!FrequencyRange(FilterType, &lo, &hi)) return FromPercent(text);
  const double f = Number(text);
  // A hertz value of 0 or less has no position; it goes to the bottom of the range.
  if (f <= 0.0) return ControlValue::Float(0.0f);
  // The inverse of the formula in FormatValue: for types 0 to 2, typed 1068 gives about 0.5 and
  // 20000 gives 1. A higher number gives more than 1, as the range is not applied here.
  return ControlValue::Float(static_cast<float>(std::log(f / lo) / std::log(hi / lo)));
}
QString CCorvelFilterFrequencyWheel::AllowedCharacters() { return QString::fromLatin1(kDecimalChars); }

CCorvelFilterGainWheel::CCorvelFilterGainWheel(QWidget* parent) : CCorvelFilterFloatWheel(parent) {
  SetSensitivity(0.01f);
  SetPageStep(8);
  ApplyFilterType();
  StoreValue(0, Default(0));
}
// Types that show decibels rest at the middle, which is 0 decibels; the others rest at 0 percent.
void CCorvelFilterGainWheel::ApplyFilterType() { SetPositionDefault(GainInDecibels(FilterType) ? 0.5f : 0.0f); }
void CCorvelFilterGainWheel::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  // The travel spans 48 decibels around the middle: 0 reads "-24.0", 0.5 reads "0.0" and 1 reads
  // "24.0". ParseText undoes this, so typed 6 becomes 6 / 48 + 0.5 = 0.625.
  out = GainInDecibels(FilterType) ? QString::asprintf("%.1f", (v.AsDouble() - 0.5) * 48.0) : Percent(v);
}
ControlValue CCorvelFilterGainWheel::ParseText(const QString& text) {
  if (!GainInDecibels(FilterType)) return FromPercent(text);
  return ControlValue::Float(static_cast<float>(Number(text) / 48.0 + 0.5));
}
QString CCorvelFilterGainWheel::AllowedCharacters() { return QStringLiteral("+-.0123456789"); }

// --- spinners ------------------------------------------------------------------------

CCorvelFilterDesignerStageSpinner::CCorvelFilterDesignerStageSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(1), ControlValue::Int(6), ControlValue::Int(1), parent) {
  StoreValue(0, Default(0));
}
QString CCorvelFilterDesignerStageSpinner::AllowedCharacters() { return QString::fromLatin1(kDigits); }

// Holds the step number as shown, 1 to 64, which is one more than the index
// CFunctionGeneratorDisplay uses for the same step.
CFunctionGeneratorStepSpinner::CFunctionGeneratorStepSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(1), ControlValue::Int(64), ControlValue::Int(1), parent) {
  StoreValue(0, Default(0));
}
QString CFunctionGeneratorStepSpinner::AllowedCharacters() { return QString::fromLatin1(kDigits); }

CFunctionGeneratorLengthSpinner::CFunctionGeneratorLengthSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(0), ControlValue::Int(63), ControlValue::Int(63), parent) {
  StoreValue(0, Default(0));
}
void CFunctionGeneratorLengthSpinner::FormatValue(const ControlValue& v, QString& out) {
  // The value is the index of the last step, counted from 0 as in the display's own last-step
  // value, while the text gives the number of steps: 15 reads "16", and a typed 16 is stored as
  // 15.
  if (v.HasKind()) out = QString::asprintf("%d", v.AsInt() + 1);
}
ControlValue CFunctionGeneratorLengthSpinner::ParseText(const QString& text) {
  return ControlValue::Int(Integer(text) - 1);
}
QString CFunctionGeneratorLengthSpinner::AllowedCharacters() { return QString::fromLatin1(kDigits); }

namespace {
// One display unit: values from -1 to 1 read as -32 to 32, so a step of 0.03125 changes the text
// by 1.0.
constexpr double kGridUnit = 1.0 / 32.0;
}

CFunctionGeneratorValueSpinner::CFunctionGeneratorValueSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Float(-1.0f), ControlValue::Float(1.0f), ControlValue::Float(0.0f), parent) {
  StoreValue(0, Default(0));
}
ControlValue CFunctionGeneratorValueSpinner::Step(int index, int n) {
  // The sum is not held to the range here: one step up from 1.0 gives 1.03125.
  return ControlValue::Float(static_cast<float>(Value(index).AsDouble() + n * kGridUnit));
}
void CFunctionGeneratorValueSpinner::StepBy(CDibLinkedEdit*, int n, bool large) {
  ControlValue current = Value(0);
  // The step is taken in parameter units: the position is converted back, moved and converted
  // again. A large step is ten units, or 0.3125. The result goes through SetValue as a user edit
  // without a gesture of its own.
  if (current.HasKind()) current = Transform(0, current, false);
  const double moved = current.AsDouble() + (large ? 10 * n : n) * kGridUnit;
  SetValue(0, Transform(0, ControlValue::Float(static_cast<float>(moved)), true), true, false);
}
void CFunctionGeneratorValueSpinner::FormatValue(const ControlValue& v, QString& out) {
  // The same scale as the display's tip text, so both show one step alike: 0.5 reads "+16.0", and
  // typing 16 gives 0.5 again.
  if (v.HasKind()) out = QString::asprintf("%+0.1f", 32.0 * v.AsDouble());
}
ControlValue CFunctionGeneratorValueSpinner::ParseText(const QString& text) {
  return ControlValue::Float(static_cast<float>(Number(text) * 0.03125));
}
QString CFunctionGeneratorValueSpinner::AllowedCharacters() { return QStringLiteral("0123456789.+-"); }

// --- menu buttons --------------------------------------------------------------------

namespace {
// Entries are added in the order listed, and each carries its own number. Reordering a list
// therefore does not change what a stored value means, while renumbering an entry does.
void AddChoices(ChoiceOwner& owner, std::initializer_list<std::pair<int, const char*>> entries) {
  for (const auto& [value, label] : entries) owner.AddChoice(ControlValue::Int(value), QString::fromUtf8(label));
}
}  // namespace

CCorvelGlideCurveButton::CCorvelGlideCurveButton(QWidget* parent) : CCorvelDropdownMenuButton(parent) {
  AddChoice(ControlValue::Int(0), QStringLiteral("Linear"));
  // Values 1 to 7 lie between the linear curve at 0 and the logarithmic one at 8, so the value
  // alone tells the curve.
  for (int i = 1; i <= 7; ++i) AddChoice(ControlValue::Int(i), QString::asprintf("Log-linear %d", i));
  AddChoice(ControlValue::Int(8), QStringLiteral("Logarithmic"));
}

CCorvelLfoWaveshapeButton::CCorvelLfoWaveshapeButton(QWidget* parent) : CCorvelDropdownMenuButton(parent) {
  // 255 heads the list while the others run from 0 to 15, so an entry's place must not be taken
  // for its value.
  AddChoices(*this, {{255, "Random"},     {0, "Triangle"},        {1, "Sine"},          {2, "Sawtooth"},
                     {3, "Square"},       {4, "33% Pulse"},       {5, "25% Pulse"},     {6, "16% Pulse"},
                     {7, "12% Pulse"},    {8, "Octaves"},         {9, "Fifth + Octave"}, {10, "Sus4 Trip"},
                     {11, "Neener"},      {12, "Sine 1, 2"},      {13, "Sine 1, 3, 5"}, {14, "Sine + Noise"},
                     {15, "Hemi-quaver"}});
}

CFunctionGeneratorSyncButton::CFunctionGeneratorSyncButton(QWidget* parent) : CCorvelDropdownMenuButton(parent) {
  // Here too place and value differ: the first entry carries 1 and the second 0.
  AddChoices(*this, {{1, "Free Run"}, {0, "Key"}, {2, "Channel"}});
}

CFunctionGeneratorDirectionButton::CFunctionGeneratorDirectionButton(QWidget* parent)
    : CCorvelDropdownMenuButton(parent) {
  AddChoices(*this, {{0, "Forward"}, {1, "Backward"}, {2, "Pendulum"}, {3, "Random"}, {4, "Brownian"}, {5, "One-shot"}});
}

CFunctionGeneratorGridButton::CFunctionGeneratorGridButton(QWidget* parent) : CCorvelDropdownMenuButton(parent) {
  // The numbers match the pattern rows behind CFunctionGeneratorDisplay::SetGridMode: 2 is the row
  // with a line every 12 units, 3 the row 4, 3, 5. A new entry needs a row there as well and a
  // higher mode limit in Pattern, or it shows no lines.
  AddChoices(*this, {{0, "No Grid"},
                     {1, "Semitones"},
                     {2, "Octaves"},
                     {3, "Major Triad"},
                     {4, "Minor Triad"},
                     {5, "Major Scale"},
                     {6, "Minor Scale"}});
}

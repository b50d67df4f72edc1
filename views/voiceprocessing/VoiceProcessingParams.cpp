/*
 * Holds the fixed value-and-label tables behind the voice menus, turns them into choice lists, and
 * sorts filter types into small category numbers. Two kinds of table feed the lists: pairs that
 * spell out their value, and bare labels whose position is the value. Except for the envelope
 * repeat list, a list is built on the first call into a function-local static and handed out by
 * const reference, so callers share one copy for the life of the program. A menu's order is its
 * table's order.
 */
#include "views/voiceprocessing/VoiceProcessingParams.h"

#include <iterator>

namespace {
// A stored parameter value beside its menu text. The value is what goes into the parameter, so
// rows can be reordered freely, but changing a value changes what existing data means.
struct Entry {
  int value;
  const char* label;
};

// The filter types the menu offers, in its order, with their categories.
struct FilterRow {
  int value;
  const char* label;
};
// The order is for reading, not by value: 1 comes before 0 so that the 2 pole filter leads the 4
// pole one. Each value here has a category in FilterCategory; a new row needs a case there too, or
// its category comes out as -1.
const FilterRow kFilterTypes[] = {
    {127, "No Filter"},         {1, "2 Pole Lowpass"},      {0, "4 Pole Lowpass"},
    {2, "6 Pole Lowpass"},      {8, "2 Pole Highpass"},     {9, "4 Pole Highpass"},
    {16, "2 Pole Bandpass"},    {17, "4 Pole Bandpass"},    {18, "Contrary Bandpass"},
    {32, "Swept EQ 1 Octave"},  {33, "Swept EQ 2/1 Octave"}, {34, "Swept EQ 3/1 Octave"},
    {64, "Phaser 1"},           {65, "Phaser 2"},           {66, "Bat Phaser"},
    {72, "Flanger Lite"},       {80, "Vocal Ah-Ay-Ee"},     {81, "Vocal Oo-Ah"},
    {96, "Dual EQ Morph"},      {97, "Dual EQ + LP Morph"}, {98, "Dual EQ Morph/Expression"},
    {104, "Peak/Shelf Morph"},  {108, "Morph Designer"},
};
// The named morph filters 131..163, all of category 9.
const char* const kMorphFilterNames[] = {
    "Ace of Bass", "MegaSweepz", "Early Rizer", "Millennium", "Meaty Gizmo", "Klub Klassik", "BassBox 303",
    "Fuzzi Face", "Dead Ringer", "TB or Not TB", "Ooh to Eee", "Boland Bass", "Multi Q Vox", "Talking Hedz",
    "Zoom Peaks", "DJ Alkaline", "Bass Tracer", "Rogue Hertz", "Razor Blades", "Radio Craze", "Eeh to Aah",
    "Ubu Orator", "Deep Bouche", "Freak Shifta", "Cruz Pusher", "Angelz Hairz", "Dream Weava", "Acid Ravage",
    "Bass-O-Matic", "Lucifer's Q", "Tooth Comb", "Ear Bender", "Klang Kling",
};

// The position is the stored value: "Poly All" is 0, "Poly16 A" is 1 and "Mono A" is 15. A label
// put in the middle would shift the meaning of those after it.
const char* const kAssignGroups[] = {
    "Poly All", "Poly16 A", "Poly16 B", "Poly 8 A", "Poly 8 B", "Poly 8 C", "Poly 8 D", "Poly 4 A", "Poly 4 B",
    "Poly 4 C", "Poly 4 D", "Poly 2 A", "Poly 2 B", "Poly 2 C", "Poly 2 D", "Mono A", "Mono B", "Mono C", "Mono D",
    "Mono E", "Mono F", "Mono G", "Mono H", "Mono I", "Poly Key 8 A", "Poly Key 8 B", "Poly Key 8 C",
    "Poly Key 8 D", "Poly Key 6 A", "Poly Key 6 B", "Poly Key 6 C", "Poly Key 6 D", "Poly Key 5 A", "Poly Key 5 B",
    "Poly Key 5 C", "Poly Key 5 D", "Poly Key 4 A", "Poly Key 4 B", "Poly Key 4 C", "Poly Key 4 D", "Poly Key 3 A",
    "Poly Key 3 B", "Poly Key 3 C", "Poly Key 3 D", "Poly Key 2 A", "Poly Key 2 B", "Poly Key 2 C", "Poly Key 2 D",
    "Poly Key 1 A", "Poly Key 1 B", "Poly Key 1 C", "Poly Key 1 D",
};
// Also numbered by position, so "Poly Normal" is 0 and "Solo Fingered Glide" is 8; new modes can
// go only at the end.
const char* const kKeyModes[] = {
    "Poly Normal", "Solo Multi Trigger", "Solo Melody (last)", "Solo Melody (low)", "Solo Melody (high)",
    "Solo Synth (last)", "Solo Synth (low)", "Solo Synth (high)", "Solo Fingered Glide", "Poly Rel Trig/Rel Vel",
    "Poly Rel Trig/Note Vel", "Solo Rel Trig/Rel Vel", "Solo Rel Trig/Note Vel", "Poly Rel Trig/Rel Vel 2",
    "Poly Rel Trig/Note Vel 2",
};

// The values have gaps and related entries lie apart (MIDI B is 21, MIDI C is 32), so they are
// written out instead of being counted.
const Entry kCordSources[] = {
    {0, "Off"}, {4, "Xfade Random"}, {8, "Key +"}, {9, "Key ~"}, {10, "Velocity +"}, {11, "Velocity ~"},
    {12, "Velocity <"}, {13, "Release Vel"}, {14, "Gate"}, {16, "Pitch Wheel"}, {17, "Mod Wheel"}, {18, "Pressure"},
    {19, "Pedal"}, {26, "MIDI Volume"}, {27, "MIDI Pan"}, {28, "Expression"}, {20, "MIDI A"}, {21, "MIDI B"},
    {32, "MIDI C"}, {33, "MIDI D"}, {34, "MIDI E"}, {35, "MIDI F"}, {36, "MIDI G"}, {37, "MIDI H"}, {40, "MIDI I"},
    {41, "MIDI J"}, {42, "MIDI K"}, {43, "MIDI L"}, {44, "MIDI M"}, {45, "MIDI N"}, {46, "MIDI O"}, {47, "MIDI P"},
    {22, "Footswitch 1"}, {23, "Footswitch 2"}, {24, "F'switch 1 FF"}, {25, "F'switch 2 FF"}, {38, "T'switch"},
    {39, "T'switch FF"}, {48, "Key Glide"}, {49, "Key CC Win"}, {72, "Amp Env +"}, {73, "Amp Env ~"},
    {74, "Amp Env <"}, {80, "Filter Env +"}, {81, "Filter Env ~"}, {82, "Filter Env <"}, {88, "Aux Env +"},
    {89, "Aux Env ~"}, {90, "Aux Env <"}, {96, "LFO 1 ~"}, {97, "LFO 1 +"}, {104, "LFO 2 ~"}, {105, "LFO 2 +"},
    {208, "Func Gen 1 +"}, {209, "Func Gen 1 ~"}, {210, "Func Gen 1 <"}, {211, "Func Gen 1 Trigger"},
    {212, "Func Gen 1 Gate"}, {213, "Func Gen 2 +"}, {214, "Func Gen 2 ~"}, {215, "Func Gen 2 <"},
    {216, "Func Gen 2 Trigger"}, {217, "Func Gen 2 Gate"}, {218, "Func Gen 3 +"}, {219, "Func Gen 3 ~"},
    {220, "Func Gen 3 <"}, {221, "Func Gen 3 Trigger"}, {222, "Func Gen 3 Gate"}, {98, "White Noise"},
    {99, "Pink Noise"}, {100, "Key Random 1"}, {101, "Key Random 2"}, {106, "Lag 1 In"}, {107, "Lag 1"},
    {108, "Lag 2 In"}, {109, "Lag 2"}, {128, "Chan. Lag 1"}, {130, "Chan. Lag 2"}, {129, "Chan. Ramp"},
    {131, "Poly Key Timer"}, {151, "Clk 8X Whole Note"}, {150, "Clk 4X Whole Note"}, {144, "Clk 2X Whole Note"},
    {145, "Clk Whole Note"}, {146, "Clk Half Note"}, {147, "Clk Quarter Note"}, {148, "Clk 8th Note"},
    {149, "Clk 16th Note"}, {160, "DC Offset"}, {161, "Summing Amp"}, {162, "Switch"}, {163, "Absolute Value"},
    {164, "Diode"}, {165, "Flip-flop"}, {166, "Quantizer"}, {167, "Gain 4X"},
};
// Sources and destinations are separate number spaces: 8 is "Key +" as a source but "Key Sustain"
// as a destination. A value must be looked up in the table of its own side.
const Entry kCordDestinations[] = {
    {0, "Off"}, {8, "Key Sustain"}, {47, "Fine Pitch"}, {48, "Pitch"}, {49, "Glide Rate"}, {50, "Chorus Amt"},
    {51, "'Chorus Initial ITD"}, {52, "'Sample Start"}, {53, "Sample Loop"}, {59, "Sample Retrigger (+)"},
    {54, "Sample Retrigger (-)"}, {16, "Loop Select (Continuous)"}, {17, "Loop Select (Jump)"},
    {56, "Filter Frequency"}, {57, "'Filter Resonance"}, {58, "Realtime Resonance"}, {64, "Amp Volume"},
    {65, "Amp Pan"}, {66, "Amp Crossfade"}, {68, "Send Main"}, {69, "Send Aux 1"}, {70, "Send Aux 2"},
    {71, "Send Aux 3"}, {144, "Wet/Dry Mix"}, {72, "Amp Env Rates"}, {73, "Amp Env Attack"}, {74, "Amp Env Decay"},
    {75, "Amp Env Release"}, {76, "Amp Env Sustain"}, {80, "Filter Env Rates"}, {81, "Filter Env Attack"},
    {82, "Filter Env Decay"}, {83, "Filter Env Release"}, {84, "Filter Env Sustain"}, {86, "Filter Env Trigger"},
    {88, "Aux Env Rates"}, {89, "Aux Env Attack"}, {90, "Aux Env Decay"}, {91, "Aux Env Release"},
    {92, "Aux Env Sustain"}, {94, "Aux Env Trigger"}, {96, "LFO 1 Frequency"}, {97, "LFO 1 Trigger"},
    {104, "LFO 2 Frequency"}, {105, "LFO 2 Trigger"}, {106, "Lag 1 In"}, {108, "Lag 2 In"}, {109, "Lag 1 Rate"},
    {110, "Lag 2 Rate"}, {161, "Summing Amp"}, {162, "Switch"}, {163, "Absolute Value"}, {164, "Diode"},
    {165, "Flip-flop"}, {166, "Quantizer"}, {167, "Gain 4X"}, {132, "Key Timer Rate"}, {55, "Osc Speed"},
    {112, "Func Gen 1 Rate"}, {113, "Func Gen 1 Retrigger"}, {114, "Func Gen 1 Length"},
    {115, "Func Gen 1 Direction"}, {117, "Func Gen 2 Rate"}, {118, "Func Gen 2 Retrigger"},
    {119, "Func Gen 2 Length"}, {120, "Func Gen 2 Direction"}, {122, "Func Gen 3 Rate"},
    {123, "Func Gen 3 Retrigger"}, {124, "Func Gen 3 Length"}, {125, "Func Gen 3 Direction"},
};

// Copies the pairs in table order. The third member of a choice, the greyed flag, is left at its
// default.
ChoiceList Choices(const Entry* entries, size_t n) {
  ChoiceList list;
  for (size_t i = 0; i < n; ++i) list.push_back({ControlValue::Int(entries[i].value), QString::fromLatin1(entries[i].label)});
  return list;
}
// Uses the index as the value, so the label table must have no gaps and must start with the label
// for 0.
ChoiceList Numbered(const char* const* labels, size_t n) {
  ChoiceList list;
  for (size_t i = 0; i < n; ++i) list.push_back({ControlValue::Int(static_cast<int>(i)), QString::fromLatin1(labels[i])});
  return list;
}
}  // namespace

// Works on more types than the menu offers: 48, 73 and 255 have a category though no menu row
// carries them. A type in no group gives -1, for example 130 or 164, which lie just outside the
// named morph filters.
int FilterCategory(int t) {
  // The table's order: the first match wins.
  if (t == 127 || t == 255) return 0;
  switch (t) {
    case 0: case 1: case 2: case 8: case 9: case 16: case 17: case 18: return 1;
    case 48: case 64: case 65: case 66: case 72: case 73: return 2;
    case 32: case 33: case 34: return 3;
    case 80: case 81: return 4;
    case 96: return 5;
    case 97: return 6;
    case 98: return 7;
    case 104: return 8;
    case 108: return 10;
    default: break;
  }
  // The 33 names of kMorphFilterNames, counted from 131, end at 131 + 32 = 163. If a name is
  // added, this upper bound has to grow with it.
  if (t >= 131 && t <= 163) return 9;
  return -1;
}

// The shape numbers are those of DesignerShapeChoices: EQ (1) gives 11, LP (2) and HP (3) share
// 12, and Off or an unknown shape keeps 10. Categories other than 10 pass through whatever the
// shape is.
int RefineDesignerCategory(int category, int shape) {
  if (category != 10) return category;
  if (shape == 1) return 11;
  if (shape == 2 || shape == 3) return 12;
  return 10;
}

const ChoiceList& FilterTypeChoices() {
  static const ChoiceList list = [] {
    ChoiceList l;
    for (const FilterRow& r : kFilterTypes) l.push_back({ControlValue::Int(r.value), QString::fromLatin1(r.label)});
    // The morph filters follow the table's rows, their values counted up from 131: "Ace of Bass"
    // is 131, "MegaSweepz" 132.
    for (int i = 0; i < static_cast<int>(std::size(kMorphFilterNames)); ++i)
      l.push_back({ControlValue::Int(131 + i), QString::fromLatin1(kMorphFilterNames[i])});
    return l;
  }();
  return list;
}

const ChoiceList& DesignerShapeChoices() {
  // RefineDesignerCategory tests these positions as numbers, so the order must stay as it is.
  static const char* const kShapes[] = {"Off", "EQ", "LP", "HP"};
  static const ChoiceList list = Numbered(kShapes, std::size(kShapes));
  return list;
}

const ChoiceList& AssignGroupChoices() {
  static const ChoiceList list = Numbered(kAssignGroups, std::size(kAssignGroups));
  return list;
}

const ChoiceList& KeyModeChoices() {
  static const ChoiceList list = Numbered(kKeyModes, std::size(kKeyModes));
  return list;
}

const ChoiceList& CordSourceChoices() {
  static const ChoiceList list = Choices(kCordSources, std::size(kCordSources));
  return list;
}

const ChoiceList& CordDestinationChoices() {
  static const ChoiceList list = [] {
    // The loop below numbers the cords from 168 (cord 1) to 203 (cord 36), directly after "Gain
    // 4X" at 167, the highest value in the table.
    ChoiceList l = Choices(kCordDestinations, std::size(kCordDestinations));
    // The amounts of the 36 cords close the list.
    for (int c = 1; c <= 36; ++c) l.push_back({ControlValue::Int(167 + c), QString::asprintf("Cord %02d Amt", c)});
    return l;
  }();
  return list;
}

// Returned by value, unlike the other lists, because the greyed flag of "Repeat" depends on the
// caller's state at the time.
ChoiceList EnvelopeRepeatChoices(bool repeatGrayed) {
  return {{ControlValue::Int(0), QStringLiteral("Normal"), false},
          {ControlValue::Int(1), QStringLiteral("Repeat"), repeatGrayed},
          {ControlValue::Int(2), QStringLiteral("Complete"), false}};
}

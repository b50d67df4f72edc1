#pragma once
// The voice parameter numbers the voice processing view's controls carry,
// the entries of its menus, and the filter categories by which the filter's
// knobs change their meaning with the filter type.
#include <QString>
#include <cstdint>
#include <vector>

#include "controls/CDibButton.h"

namespace VoiceParam {
// Tuning, Tempocoil, bend, glide, key and chorus.
inline constexpr int kTranspose = 43, kCoarseTune = 41, kFineTune = 42, kFixedPitch = 57;
inline constexpr int kSpeed = 876, kLoopSelect = 877, kLoopStart = 878;
inline constexpr int kBendUp = 666, kBendDown = 667;
inline constexpr int kGlideRate = 63, kGlideCurve = 64;
inline constexpr int kKeyDelay = 61, kStartOffset = 62, kKeyLatch = 67, kKeyDelayMode = 552;
inline constexpr int kAssignGroup = 66, kKeyMode = 65;
inline constexpr int kChorusAmount = 58, kChorusWidth = 59, kChorusItd = 60;
// Filter.
inline constexpr int kFilterType = 553, kFilterFrequency = 83, kFilterGain = 84;
inline constexpr int kMorphFirst = 87;  // 87..92: the third to eighth morph parameters
inline constexpr int kDesignerFirst = 380;
// The five numbers of designer stage s (1..6): low gain, low frequency, high gain, high frequency, type.
constexpr int DesignerBase(int stage) { return kDesignerFirst + 5 * (stage - 1); }
// Amplifier.
inline constexpr int kVolume = 39, kPan = 40, kEnvDepth = 68, kWetDry = 868, kMainSend = 375, kClassicResponse = 554;
inline constexpr int kLagRate[2] = {115, 116};
// LFOs: rate, shape, delay, variation, key sync, tempo sync.
struct Lfo {
  int rate, shape, delay, vary, keySync, tempoSync;
};
inline constexpr Lfo kLfo[2] = {{105, 106, 107, 108, 109, 675}, {110, 111, 112, 113, 114, 676}};
// Envelopes: stage s has its time at time + 2s and its level one above.
struct Envelope {
  int time, mode, repeat;
};
inline constexpr Envelope kEnvelope[3] = {{630, 669, 670}, {642, 671, 672}, {654, 673, 674}};
// Function generators: generator g carries g in bits 12 and 13.
inline constexpr int kFgBpm = 1000, kFgRate = 1001, kFgSync = 1002, kFgSmooth = 1003, kFgDirection = 1004,
                     kFgLength = 1005, kFgValue = 1006, kFgTrigger = 1070;
constexpr int FgParam(int base, int g) { return base | (g << 12); }
// Cords 1..36: source, destination, amount.
constexpr int CordSource(int cord) {
  return cord <= 18 ? 129 + 3 * (cord - 1) : cord <= 24 ? 272 + 3 * (cord - 19) : 555 + 3 * (cord - 25);
}
}  // namespace VoiceParam

// The filter category of a type (first match of the category table); -1 for a type not in it.
int FilterCategory(int filterType);
// The designer refines category 10 by the shape of the shown stage.
int RefineDesignerCategory(int category, int shape);

// The menus' entries.
const ChoiceList& FilterTypeChoices();
const ChoiceList& DesignerShapeChoices();
const ChoiceList& AssignGroupChoices();
const ChoiceList& KeyModeChoices();
const ChoiceList& CordSourceChoices();
const ChoiceList& CordDestinationChoices();
// "Normal", "Repeat", "Complete"; Repeat greyed when asked.
ChoiceList EnvelopeRepeatChoices(bool repeatGrayed);

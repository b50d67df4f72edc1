// What the preset globals view does beyond binding a control to a number:
// the cords' source and destination lists (whose effect entries name the
// effects' quick parameters), the controller labels, the warning before an
// effect goes on a preset that many channels play, Swap Effects and Capture
// MIDI Controllers.
#include <QFocusEvent>
#include <cmath>

#include "app/CorvelChildControl.h"
#include "app/CorvelMessageBox.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "commands/K7MultisetupCommands.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7SwapEffectsCommand.h"
#include "effects/FxPlugin.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "resources/CorvelResources.h"
#include "views/presetglobals/CCorvelPresetGlobalsView.h"

namespace {
constexpr int kFxTypeA = 901, kFxTypeB = 4997;
constexpr int kPartPreset = 321;
constexpr int kIdsRemove = 342, kIdsDontRemove = 344;
constexpr int kControllerParams[CCorvelPresetGlobalsView::kControllerCount] = {2, 3, 4, 5, 513, 514, 515, 516,
                                                                              517, 518, 519, 520, 521, 522, 523, 524};

const struct {
  const char* text;
  int value;
} kCordSources[] = {
    {"Off", 0},           {"Pitch Wheel", 16},   {"Mod Wheel", 17},     {"Pressure", 18},      {"Pedal", 19},
    {"MIDI Volume", 26},  {"MIDI Pan", 27},      {"Expression", 28},    {"MIDI A", 20},        {"MIDI B", 21},
    {"MIDI C", 32},       {"MIDI D", 33},        {"MIDI E", 34},        {"MIDI F", 35},        {"MIDI G", 36},
    {"MIDI H", 37},       {"MIDI I", 40},        {"MIDI J", 41},        {"MIDI K", 42},        {"MIDI L", 43},
    {"MIDI M", 44},       {"MIDI N", 45},        {"MIDI O", 46},        {"MIDI P", 47},        {"Footswitch 1", 22},
    {"Footswitch 2", 23}, {"F'switch 1 FF", 24}, {"F'switch 2 FF", 25}, {"T'switch", 38},      {"T'switch FF", 39},
    {"DC Offset", 160},   {"Chan. Lag 1", 128},  {"Chan. Ramp", 129},   {"Chan. Lag 2", 130},
};
const struct {
  const char* text;
  int value;
} kCordDestinations[] = {
    {"Off", 0},
    {"Chan. Lag 1 In", 128},
    {"Chan. Lag 1 Amt", 129},
    {"Chan. Lag 2 In", 133},
    {"Chan. Lag 2 Amt", 134},
    {"Chan. Ramp Rate", 131},
    {"Post-FX Main Send", 68},
    {"Post-FX Aux 1 Send", 69},
    {"Post-FX Aux 2 Send", 70},
    {"Post-FX Aux 3 Send", 71},
};
// The modulation inputs of each effect.
constexpr int kFxModulation[2] = {140, 156};

}  // namespace

CCorvelPreset* CCorvelPresetGlobalsView::BoundPreset() const {
  CMemoryPresetUiBridge* ui = PresetBridge();
  CorvelMemoryObjectNode* node = ui ? ui->Object() : nullptr;
  return node ? node->GetPreset() : nullptr;
}

// --- cords ------------------------------------------------------------------------------

void CCorvelPresetGlobalsView::BuildCordSourceList() {
  cordSources_.clear();
  for (const auto& s : kCordSources) cordSources_.push_back({ControlValue::Int(s.value), QString::fromLatin1(s.text)});
}

void CCorvelPresetGlobalsView::BuildCordDestinationList() {
  cordDestinations_.clear();
  for (const auto& d : kCordDestinations)
    cordDestinations_.push_back({ControlValue::Int(d.value), QString::fromLatin1(d.text)});
  CCorvelPreset* preset = BoundPreset();
  for (int e = 0; e < 2; ++e) {
    CCorvelEffect* effect = preset ? preset->GetEffect(e) : nullptr;
    CFxData* fx = effect ? effect->GetDefinition() : nullptr;
    int quick = 0;
    if (fx) fx->GetQuickParamCount(&quick);
    const QChar slot = QChar(u'A' + e);
    for (int n = 0; n < 4; ++n) {
      QString text;
      if (fx && n < quick) {
        char16_t name[kFxTextUnits] = {};
        fx->GetQuickParamName(n, name);
        name[kFxTextUnits - 1] = 0;  // the effect's text is outside input
        const QString quickName = QString::fromUtf16(name);
        if (!quickName.isEmpty()) text = QStringLiteral("FX %1 %2").arg(slot).arg(quickName);
      }
      if (text.isEmpty()) text = QStringLiteral("FX %1 Mod %2 (unused)").arg(slot).arg(n + 1);
      cordDestinations_.push_back({ControlValue::Int(kFxModulation[e] + n), text});
    }
  }
}

void CCorvelPresetGlobalsView::ShowCordTexts() {
  for (size_t k = 0; k < kCordCount; ++k) {
    if (c_.cordSource[k]) c_.cordSource[k]->UpdateDisplay();
    if (c_.cordDestination[k]) c_.cordDestination[k]->UpdateDisplay();
  }
}

void CCorvelPresetGlobalsView::RefreshObjects(CorvelTag folder) {
  if (folder != kTagNone || !c_.volume) return;
  BuildCordSourceList();
  BuildCordDestinationList();
  ShowCordTexts();
}

// --- controller labels ------------------------------------------------------------------

void CCorvelPresetGlobalsView::RefreshObjectState() {
  const int preset = Preset();
  if (preset < 0 || !Processor() || !c_.label[0]) return;
  for (int i = 0; i < kControllerCount; ++i) {
    auto* read = new K7GetPresetControllerLabelCommand(Processor(), static_cast<uint16_t>(preset), static_cast<uint16_t>(i));
    std::u16string text;
    // The processor deletes a command it does not record: the text is taken while it runs.
    struct Keep : Command {
      K7GetPresetControllerLabelCommand* inner;
      std::u16string* out;
      bool Do() override {
        const bool ok = inner->Do();
        if (ok) *out = inner->label;
        return ok;
      }
      bool Undo() override { return false; }
      ~Keep() override { delete inner; }
    };
    auto* keep = new Keep;
    keep->inner = read;
    keep->out = &text;
    if (Processor()->Submit(keep, false)) c_.label[static_cast<size_t>(i)]->SetWindowText(QString::fromStdU16String(text));
  }
}

void CCorvelPresetGlobalsView::OnControllerLabelKillFocus(int i) {
  const int preset = Preset();
  if (preset < 0 || !Processor() || i < 0 || i >= kControllerCount || !c_.label[static_cast<size_t>(i)]) return;
  const std::u16string text = c_.label[static_cast<size_t>(i)]->text().left(kLabelLength).toStdU16String();
  Processor()->Submit(
      new K7SetPresetControllerLabelCommand(Processor(), static_cast<uint16_t>(preset), static_cast<uint16_t>(i), text),
      true);
}

void CCorvelPresetGlobalsView::ApplyTemplateStrings(int section, const std::vector<std::u16string>& labels) {
  if ((section != kSectionControllers && section != -1) || !c_.label[0]) return;
  const int preset = Preset();
  for (size_t i = 0; i < labels.size() && i < kControllerCount; ++i) {
    const std::u16string text = labels[i].substr(0, kLabelLength);
    c_.label[i]->SetWindowText(QString::fromStdU16String(text));
    // In the template's own undo step, with its values.
    if (preset >= 0 && Processor())
      PendingCommands().push_back(std::make_unique<K7SetPresetControllerLabelCommand>(
          Processor(), static_cast<uint16_t>(preset), static_cast<uint16_t>(i), text));
  }
}

void CCorvelPresetGlobalsView::CollectTemplateStrings(int section, std::vector<std::u16string>* labels) {
  if ((section != kSectionControllers && section != -1) || !labels || !c_.label[0]) return;
  labels->clear();
  for (CCorvelPresetGlobalsLabelEdit* e : c_.label) labels->push_back(e->text().toStdU16String());
}

// --- the overload check ----------------------------------------------------------------------

std::vector<int> CCorvelPresetGlobalsView::ChannelsPlayingPreset() const {
  std::vector<int> channels;
  CCorvelMidi* midi = Processor() ? Processor()->Midi() : nullptr;
  const int preset = Preset();
  if (!midi || preset < 0) return channels;
  for (int m = 0; m < kCorvelChannels; ++m) {
    const CorvelMidiChannel& c = midi->channels[m];
    if (!c.noProgram && c.bank * 128 + c.program == preset) channels.push_back(m);
  }
  return channels;
}

bool CCorvelPresetGlobalsView::ValidateChanges(const uint64_t* ids, const ControlValue* values, int count, int code) {
  if (code != kNotifyChoiceChanged && code != kNotifyClicked) return true;
  bool effect = false;
  for (int i = 0; i < count && !effect; ++i) {
    const int parameter = EditorParamNumber(ids[i]);
    effect = (parameter == kFxTypeA || parameter == kFxTypeB) && values[i].AsDouble() != -1.0;
  }
  if (!effect || !Processor() || !Processor()->Midi()) return true;
  const std::vector<int> channels = ChannelsPlayingPreset();
  if (static_cast<int>(channels.size()) <= kMaxPlayingChannels) return true;
  const int answer = CorvelShowMessage(
      kMsgEffectsOverload, CorvelSystemIcon::kWarning,
      {kIdsRemove | kMsgBoxDefault, kIdsDontRemove, kIdsCancel | kMsgBoxCancel},
      {QString::number(channels.size()).toStdU16String()});
  if (answer == kIdsDontRemove) return true;
  if (answer != kIdsRemove) return false;
  // The channels other than the one played give the preset up, in the
  // effect change's own undo step.
  const int current = Processor()->CurrentMidiChannel();
  for (int m : channels) {
    if (m == current) continue;
    ParamRecord none{kPartPreset, ControlValue::Float(-1.0f)};
    // The multisetup numbers its parts from 1: part 0 is the multisetup itself.
    PendingCommands().push_back(
        std::make_unique<K7SetMultisetupParametersCommand>(Processor(), static_cast<uint16_t>(m + 1), 1, &none));
  }
  return true;
}

// --- commands ----------------------------------------------------------------------------

void CCorvelPresetGlobalsView::OnSwapEffects() {
  const int preset = Preset();
  if (preset < 0 || !Processor()) return;
  if (!Processor()->Submit(new K7SwapPresetEffectsCommand(Processor(), static_cast<uint16_t>(preset)), true)) return;
  // The cords that named one effect's inputs now name the other's.
  BuildCordDestinationList();
  ControlBindings destinations;
  for (int k = 0; k < kCordCount; ++k)
    destinations.Bind(c_.cordDestination[static_cast<size_t>(k)],
                      MakeEditorParamId(CorvelParamId::kPresetCords.first + 1 + 3 * k, 0, 0));
  ApplyParameterBlock(destinations, false);
  ShowCordTexts();
}

void CCorvelPresetGlobalsView::OnCaptureMidiControllers() {
  CCorvelMidi* midi = Processor() ? Processor()->Midi() : nullptr;
  if (!midi || Preset() < 0 || !c_.controller[0]) return;
  const CorvelMidiChannel& channel = midi->channels[Processor()->CurrentMidiChannel()];
  std::vector<ParameterChange> changes;
  for (int i = 0; i < kControllerCount; ++i) {
    const float f = std::isfinite(channel.controllers[i]) ? channel.controllers[i] : 0.0f;
    changes.push_back({kControllerParams[i], ControlValue::Int(static_cast<int>(std::lround(f * 127.0f)))});
  }
  Command* command = CreateSetCommand(kControllerCount, changes.data(), 0, 0);
  if (!command || !Processor()->Submit(command, true)) return;
  for (int i = 0; i < kControllerCount; ++i)
    c_.controller[static_cast<size_t>(i)]->SetValue(0, changes[static_cast<size_t>(i)].value, false, false);
}

bool CCorvelPresetGlobalsView::OnCommand(int id) {
  if (id == kCmdSwapEffects) {
    OnSwapEffects();
    return true;
  }
  if (id == kCmdCaptureMidiControllers) {
    OnCaptureMidiControllers();
    return true;
  }
  return CCorvelEditorView::OnCommand(id);
}

bool CCorvelPresetGlobalsView::OnUpdateCommand(CorvelCommandUpdate* update) {
  if (update && (update->id == kCmdSwapEffects || update->id == kCmdCaptureMidiControllers)) {
    update->enabled = Preset() >= 0 && Processor();
    return true;
  }
  return CCorvelEditorView::OnUpdateCommand(update);
}

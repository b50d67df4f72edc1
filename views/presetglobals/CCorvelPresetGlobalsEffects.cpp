// What the preset globals view does beyond binding a control to a number:
// the cords' source and destination lists (whose effect entries name the
// effects' quick parameters), the controller labels, the warning before an
// effect goes on a preset that many channels play, Swap Effects and Capture
// MIDI Controllers.
#include <QApplication>
#include <QFocusEvent>
#include <algorithm>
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
#include "model/UCvEffectCreator.h"
#include "resources/CorvelResources.h"
#include "views/presetglobals/CCorvelPresetGlobalsView.h"

namespace {
// Keeps the preset globals page in step with the two effects of the bound preset and carries out
// the page's own commands. RebuildEffectPage is the central path: it unbinds a page's controls,
// refills the panel from the effect's definition, binds the new rows, reads their values and
// renews the cord destinations. That order matters, because the bindings point at controls the
// refill replaces. Changes to the preset go to the Processor as commands of their own, or into
// PendingCommands to share the undo step of the change that caused them.
constexpr int kFxTypeA = 901, kFxTypeB = 4997;
constexpr int kPartPreset = 321;
constexpr int kIdsRemove = 342, kIdsDontRemove = 344;
// Controller i's parameter number. The first four and the other twelve lie in separate ranges, so
// a number cannot be computed from one base.
constexpr int kControllerParams[CCorvelPresetGlobalsView::kControllerCount] = {2, 3, 4, 5, 513, 514, 515, 516,
                                                                              517, 518, 519, 520, 521, 522, 523, 524};

// The order here is the order of the list; the value is what a cord stores. The two are
// independent (MIDI B is 21, MIDI C is 32), so entries can be moved but their values must stay.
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
// The fixed destinations. BuildCordDestinationList adds four for each effect after them.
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

// Null when the bridge, its object or the preset is missing; callers fall back to generic texts or
// an empty panel.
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

// The list has 18 entries whatever the effects are: ten fixed ones and four per effect, so a
// stored cord value keeps its entry even when the effect has no such input.
void CCorvelPresetGlobalsView::BuildCordDestinationList() {
  cordDestinations_.clear();
  for (const auto& d : kCordDestinations)
    cordDestinations_.push_back({ControlValue::Int(d.value), QString::fromLatin1(d.text)});
  CCorvelPreset* preset = BoundPreset();
  for (int e = 0; e < 2; ++e) {
    CCorvelEffect* effect = preset ? preset->GetEffect(e) : nullptr;
    CFxData* fx = effect ? effect->GetDefinition() : nullptr;
    // Stays 0 without an effect, and then all four entries take the fallback text.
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
      // Reached without an effect, past its last quick parameter, or when the name is empty. For
      // effect B, n = 2 gives value 158 and "FX B Mod 3 (unused)".
      if (text.isEmpty()) text = QStringLiteral("FX %1 Mod %2 (unused)").arg(slot).arg(n + 1);
      cordDestinations_.push_back({ControlValue::Int(kFxModulation[e] + n), text});
    }
  }
}

// To be called after either cord list is rebuilt, since the texts shown may come from entries that
// have changed.
void CCorvelPresetGlobalsView::ShowCordTexts() {
  for (size_t k = 0; k < kCordCount; ++k) {
    if (c_.cordSource[k]) c_.cordSource[k]->UpdateDisplay();
    if (c_.cordDestination[k]) c_.cordDestination[k]->UpdateDisplay();
  }
}

void CCorvelPresetGlobalsView::RefreshObjects(CorvelTag folder) {
  // c_.volume stands for the page's controls having been created; before that there is nothing to
  // show the lists in.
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
    // Not submitted by itself: the label would go with the command before it could be read. Keep
    // wraps it, copies the label out while running and deletes it.
    auto* read = new K7GetPresetControllerLabelCommand(Processor(), static_cast<uint16_t>(preset), static_cast<uint16_t>(i));
    std::u16string text;
    // The processor deletes a command it does not record: the text is taken while it runs.
    struct Keep : Command {
      K7GetPresetControllerLabelCommand* inner;
      std::u16string* out;
      // On failure the text is left alone, and the false result keeps the label edit from being
      // overwritten with an empty string.
      bool Do() override {
        const bool ok = inner->Do();
        if (ok) *out = inner->label;
        return ok;
      }
      // Never needed for a command that is submitted unrecorded.
      bool Undo() override { return false; }
      ~Keep() override { delete inner; }
    };
    auto* keep = new Keep;
    keep->inner = read;
    // This points at a local of the loop, so Keep must not outlive this pass; hence the false
    // given to Submit.
    keep->out = &text;
    if (Processor()->Submit(keep, false)) c_.label[static_cast<size_t>(i)]->SetWindowText(QString::fromStdU16String(text));
  }
}

void CCorvelPresetGlobalsView::OnControllerLabelKillFocus(int i) {
  const int preset = Preset();
  if (preset < 0 || !Processor() || i < 0 || i >= kControllerCount || !c_.label[static_cast<size_t>(i)]) return;
  // Cut to kLabelLength UTF-16 units, the same limit ApplyTemplateStrings uses.
  const std::u16string text = c_.label[static_cast<size_t>(i)]->text().left(kLabelLength).toStdU16String();
  Processor()->Submit(
      new K7SetPresetControllerLabelCommand(Processor(), static_cast<uint16_t>(preset), static_cast<uint16_t>(i), text),
      true);
}

void CCorvelPresetGlobalsView::ApplyTemplateStrings(int section, const std::vector<std::u16string>& labels) {
  // Section -1 is accepted beside the controllers' own section, here and in
  // CollectTemplateStrings, so both directions cover the same cases.
  if ((section != kSectionControllers && section != -1) || !c_.label[0]) return;
  const int preset = Preset();
  // Labels beyond kControllerCount are ignored; with fewer labels the remaining edits keep their
  // text. The edits change even when no preset is bound, but then no command is queued.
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
  // Cleared only after the checks, so a call for another section leaves the caller's list
  // untouched. The order is that of the edits, which is how ApplyTemplateStrings hands them back.
  labels->clear();
  for (CCorvelPresetGlobalsLabelEdit* e : c_.label) labels->push_back(e->text().toStdU16String());
}

// --- the overload check ----------------------------------------------------------------------

std::vector<int> CCorvelPresetGlobalsView::ChannelsPlayingPreset() const {
  std::vector<int> channels;
  CCorvelMidi* midi = Processor() ? Processor()->Midi() : nullptr;
  const int preset = Preset();
  if (!midi || preset < 0) return channels;
  // Channels are numbered from 0 here. Bank and program make one preset number: bank 2, program 5
  // is preset 261. Channels marked noProgram are passed over whatever numbers they hold.
  for (int m = 0; m < kCorvelChannels; ++m) {
    const CorvelMidiChannel& c = midi->channels[m];
    if (!c.noProgram && c.bank * 128 + c.program == preset) channels.push_back(m);
  }
  return channels;
}

// True lets the change go on, false holds it back. Codes other than a choice or a click pass
// without a question.
bool CCorvelPresetGlobalsView::ValidateChanges(const uint64_t* ids, const ControlValue* values, int count, int code) {
  if (code != kNotifyChoiceChanged && code != kNotifyClicked) return true;
  bool effect = false;
  for (int i = 0; i < count && !effect; ++i) {
    const int parameter = EditorParamNumber(ids[i]);
    // -1 is the value of the "<None>" entry, so taking an effect off never asks. One real effect
    // among the changes is enough.
    effect = (parameter == kFxTypeA || parameter == kFxTypeB) && values[i].AsDouble() != -1.0;
  }
  if (!effect || !Processor() || !Processor()->Midi()) return true;
  const std::vector<int> channels = ChannelsPlayingPreset();
  // Exactly kMaxPlayingChannels channels are still accepted without asking.
  if (static_cast<int>(channels.size()) <= kMaxPlayingChannels) return true;
  const int answer = CorvelShowMessage(
      kMsgEffectsOverload, CorvelSystemIcon::kWarning,
      {kIdsRemove | kMsgBoxDefault, kIdsDontRemove, kIdsCancel | kMsgBoxCancel},
      {QString::number(channels.size()).toStdU16String()});
  if (answer == kIdsDontRemove) return true;
  // Anything but the two named answers counts as cancel, and nothing has been queued by then.
  if (answer != kIdsRemove) return false;
  // The channels other than the one played give the preset up, in the
  // effect change's own undo step.
  const int current = Processor()->CurrentMidiChannel();
  for (int m : channels) {
    // With channels 0, 3 and 5 playing the preset and 3 current, commands go to parts 1 and 6. If
    // the current channel does not play the preset, all the listed channels give it up.
    if (m == current) continue;
    // A preset of -1 takes the preset off the part.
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
  // When the swap fails nothing has moved, so the page is left as it is.
  if (!Processor()->Submit(new K7SwapPresetEffectsCommand(Processor(), static_cast<uint16_t>(preset)), true)) return;
  // Both pages, since each now shows what was the other's effect, with different rows and ranges.
  for (int e = 0; e < kEffectPages; ++e) RebuildEffectPage(e);
  // The cords that named one effect's inputs now name the other's.
  BuildCordDestinationList();
  // A temporary set, so that only the destination controls are read again. A cord takes three
  // parameters with the destination second: cord 0 is first + 1, cord 2 is first + 7.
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
    // NaN and infinity become 0, because lround has no defined result for them.
    const float f = std::isfinite(channel.controllers[i]) ? channel.controllers[i] : 0.0f;
    // Scales 0..1 to 0..127 with halves rounded away from zero: 0.5 gives 63.5 and so 64.
    changes.push_back({kControllerParams[i], ControlValue::Int(static_cast<int>(std::lround(f * 127.0f)))});
  }
  // All sixteen values go into one command, so one undo takes the whole capture back.
  Command* command = CreateSetCommand(kControllerCount, changes.data(), 0, 0);
  if (!command || !Processor()->Submit(command, true)) return;
  // The controls follow only after the command has succeeded; until then they show the old values.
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

// Answers for the two commands handled in OnCommand and leaves the rest to the base class.
bool CCorvelPresetGlobalsView::OnUpdateCommand(CorvelCommandUpdate* update) {
  if (update && (update->id == kCmdSwapEffects || update->id == kCmdCaptureMidiControllers)) {
    update->enabled = Preset() >= 0 && Processor();
    return true;
  }
  return CCorvelEditorView::OnUpdateCommand(update);
}

// --- effect pages ------------------------------------------------------------------------

namespace {
QString FxText(const char16_t* text) {
  char16_t copy[kFxTextUnits];
  FxCopyText(copy, text);  // the effect's texts are outside input: always ended
  return QString::fromUtf16(copy);
}
// valueType tells which member of the scalar holds the number; reading the other would give a
// wrong value.
float FxFloat(const FxParamInfo& p, const FxScalar& v) {
  return p.valueType == kFxValueFloat ? v.f : static_cast<float>(v.i);
}
int TypeParameter(int page) { return page == 0 ? kFxTypeA : kFxTypeB; }
// An effect's parameters follow its type number directly: from 902 for page 0, from 4998 for page
// 1.
int FirstEffectParameter(int page) { return TypeParameter(page) + 1; }
}  // namespace

// Looked up anew on each call and not kept, so after a swap or a type change it gives the present
// effect.
CFxData* CCorvelPresetGlobalsView::EffectOf(int page) const {
  CCorvelPreset* preset = BoundPreset();
  CCorvelEffect* effect = preset ? preset->GetEffect(page) : nullptr;
  return effect ? effect->GetDefinition() : nullptr;
}

void CCorvelPresetGlobalsView::FillEffectTypeLists() {
  for (CCorvelCombo* list : c_.fxType) {
    if (!list) continue;
    list->ResetContent();
    list->AddItem(QStringLiteral("<None>"), ControlValue::Float(-1.0f));
    // "<None>" is chosen before the types are added, and it is the whole list when there is no
    // effect creator.
    list->SelectIndex(0, false);
    if (!gCvEffectCreator) continue;
    for (int32_t i = 0; i < gCvEffectCreator->Count(); ++i) {
      std::u16string name;
      gCvEffectCreator->GetName(i, name);
      // The entry's value is the type's code, not its index, so it does not depend on the
      // creator's order.
      list->AddItem(QString::fromStdU16String(name),
                    ControlValue::Float(gCvEffectCreator->TypeCodeOfGuid(gCvEffectCreator->GetGuid(i))));
    }
  }
}

void CCorvelPresetGlobalsView::FillEffectPanel(int page) {
  CCorvelTvControl* panel = c_.panel[static_cast<size_t>(page)];
  if (!panel) return;
  // Cleared before the effect is looked up, so a page without one ends with an empty panel. The
  // rows' controls go with it, so UnbindEffectPage must have run first.
  panel->ClearRows();
  CFxData* fx = EffectOf(page);
  if (!fx) return;
  FxInfo info{};
  fx->GetInfo(&info);
  int count = 0;
  fx->GetParamCount(&count);
  // The count comes from the effect and is held to 0..kEffectParameters, the range BindEffectPage
  // has numbers for.
  count = std::clamp(count, 0, kEffectParameters);
  for (int p = 0; p < count; ++p) {
    FxParamInfo param{};
    fx->GetParamInfo(p, &param);
    // The mix parameter gets no row: its range goes to the separate wet/dry slider. Rows after it
    // therefore stand one below their parameter number, which BindEffectPage allows for.
    if (info.hasMixParam && p == info.mixParamIndex) {
      c_.wetDry[static_cast<size_t>(page)]->SetRange(ControlValue::Float(FxFloat(param, param.min)),
                                                     ControlValue::Float(FxFloat(param, param.max)));
      continue;
    }
    const QString name = FxText(param.name), units = FxText(param.units), tip = FxText(param.description);
    if (param.kind == kFxKindTrigger) {
      panel->AddTriggerRow({name, tip});
    } else if (param.kind == kFxKindList) {
      TvListParam list{name, tip, param.defaultValue.i, {}, {}};
      int entries = 0;
      fx->GetEnumCount(p, &entries);
      // Limits how many entries an effect's own count can make the list take; a negative count
      // gives none.
      entries = std::clamp(entries, 0, 1024);
      for (int n = 0; n < entries; ++n) {
        char16_t entry[kFxTextUnits] = {};
        fx->GetEnumName(p, n, entry);
        // A list parameter's values are its entry numbers from 0, in the effect's order.
        list.values.push_back(n);
        list.texts.push_back(FxText(entry));
      }
      panel->AddListRow(list);
    } else if (param.kind == kFxKindContinuous || param.kind == kFxKindRate) {
      TvContinuousParam row{name, units, tip};
      row.minimum = FxFloat(param, param.min);
      row.maximum = FxFloat(param, param.max);
      row.value = FxFloat(param, param.defaultValue);
      row.step = FxFloat(param, param.step);
      // Only a float rate is drawn as a frequency.
      row.logarithmic = param.kind == kFxKindRate && param.valueType == kFxValueFloat ? 1 : 0;
      panel->AddContinuousRow(row);
    }
  }
}

// Writes into the set it is given, so the same mapping serves the view's lasting bindings and the
// temporary set RebuildEffectPage reads through.
void CCorvelPresetGlobalsView::BindEffectPage(int page, ControlBindings& b) {
  const auto e = static_cast<size_t>(page);
  if (!c_.fxType[e]) return;
  // Bound before the effect is looked up: with no effect, the type list must still work so that
  // one can be chosen.
  b.Bind(c_.fxType[e], MakeEditorParamId(TypeParameter(page), 0, 0));
  CFxData* fx = EffectOf(page);
  if (!fx) return;
  FxInfo info{};
  fx->GetInfo(&info);
  const bool wetDry = info.hasMixParam && info.mixParamIndex >= 0 && info.mixParamIndex < kEffectParameters;
  if (wetDry) b.Bind(c_.wetDry[e], MakeEditorParamId(FirstEffectParameter(page) + info.mixParamIndex, 0, 0));
  // With the mix parameter at 2, rows 0 and 1 are parameters 0 and 1, and row 2 is parameter 3. On
  // page 1 that last one gets the number 4998 + 3 = 5001.
  for (int j = 0; j < c_.panel[e]->RowCount(); ++j) {
    const TvRow& row = c_.panel[e]->Row(j);
    // The rows skip the wet/dry parameter.
    const int p = wetDry && j >= info.mixParamIndex ? j + 1 : j;
    // A row's kind is told by which pointer is set, slider first, then trigger, then combo. The
    // casts give the three branches one common type.
    ValuedControl* control = row.slider ? static_cast<ValuedControl*>(row.slider.get())
                             : row.trigger ? static_cast<ValuedControl*>(row.trigger.get())
                                           : static_cast<ValuedControl*>(row.combo.get());
    if (control && p < kEffectParameters) b.Bind(control, MakeEditorParamId(FirstEffectParameter(page) + p, 0, 0));
  }
}

// Goes by the rows that exist and not by the effect, which may already be a different one. The
// wet/dry slider is unbound without asking whether it was bound.
void CCorvelPresetGlobalsView::UnbindEffectPage(int page) {
  const auto e = static_cast<size_t>(page);
  if (!c_.fxType[e]) return;
  ControlBindings& b = Bindings();
  b.Unbind(c_.fxType[e]);
  b.Unbind(c_.wetDry[e]);
  for (int j = 0; j < c_.panel[e]->RowCount(); ++j) {
    const TvRow& row = c_.panel[e]->Row(j);
    for (ValuedControl* control : {static_cast<ValuedControl*>(row.slider.get()),
                                   static_cast<ValuedControl*>(row.trigger.get()),
                                   static_cast<ValuedControl*>(row.combo.get())})
      if (control) b.Unbind(control);
  }
}

void CCorvelPresetGlobalsView::RebuildEffectPage(int page) {
  if (page < 0 || page >= kEffectPages || !c_.fxType[static_cast<size_t>(page)]) return;
  // Must come before the refill, while the old rows still exist and can be walked.
  UnbindEffectPage(page);
  FillEffectPanel(page);
  BindEffectPage(page, Bindings());
  // Only the page's own controls are read again.
  ControlBindings fresh;
  BindEffectPage(page, fresh);
  ApplyParameterBlock(fresh, false);
  // The effect entries in the cord list carry the quick parameters' names, so a new effect changes
  // them too.
  BuildCordDestinationList();
  ShowCordTexts();
  UpdateControlStates();
}

void CCorvelPresetGlobalsView::OnRebuildEffectPanel(int page) {
  if (page < 0 || page >= kEffectPages || !c_.panel[static_cast<size_t>(page)]) return;
  CCorvelTvControl* panel = c_.panel[static_cast<size_t>(page)];
  // The focus goes back to the same place among the rebuilt panel's windows.
  const QList<QWidget*> before = panel->findChildren<QWidget*>();
  // -1 when the focus is outside this panel, and then it is not moved.
  const qsizetype at = before.indexOf(QApplication::focusWidget());
  RebuildEffectPage(page);
  const QList<QWidget*> after = panel->findChildren<QWidget*>();
  // The old pointers are not touched after the rebuild, only the position. If the new panel has
  // fewer widgets than that, no focus is set.
  if (at >= 0 && at < after.size()) after[at]->setFocus();
}

bool CCorvelPresetGlobalsView::RebuildObjectControls() {
  // The rows' controls go with the refill: none may stay bound.
  for (int e = 0; e < kEffectPages; ++e) {
    // Unlike RebuildEffectPage this does not bind the new rows or read their values; that has to
    // follow before they show the preset.
    UnbindEffectPage(e);
    FillEffectPanel(e);
  }
  return true;
}

void CCorvelPresetGlobalsView::RefreshLayout() {
  for (int e = 0; e < kEffectPages; ++e) RebuildEffectPage(e);
}

void CCorvelPresetGlobalsView::AfterSectionApplied(int section) {
  // Only the page now chosen is rebuilt; RefreshLayout does all of them.
  if (section == kSectionEffects) RebuildEffectPage(effectPage_);
}

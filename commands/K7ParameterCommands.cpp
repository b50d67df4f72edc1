#include "commands/K7ParameterCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "model/CorvelData.h"
#include "model/CorvelEffect.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelTrapWin.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelSharedField.h"

namespace Pid = CorvelParamId;

namespace {
ParamRecords Copy(const ParamRecord* records, int32_t count) {
  if (!records || count <= 0) return {};
  return ParamRecords(records, records + count);
}

bool AllFilled(const ParamRecord* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (records[i].value.kind == kCorvelValueNone) return false;
  return true;
}

// Both records carry the values they write: the do record the new ones, the
// undo record the old ones.
void PointAtValues(Command& c, const ParamRecords& oldValues, const ParamRecords& newValues) {
  c.doChange.data = newValues.empty() ? nullptr : newValues.data();
  c.doChange.count = static_cast<int32_t>(newValues.size());
  c.undoChange.data = oldValues.empty() ? nullptr : oldValues.data();
  c.undoChange.count = static_cast<int32_t>(oldValues.size());
}

// The effect slot (0 effect A, 1 effect B) and parameter index of an effect
// parameter id; false for any other id.
bool EffectParamOf(int32_t id, int32_t& slot, int32_t& index) {
  if (Pid::IsEffectParamA(id)) {
    slot = 0;
    index = Pid::kEffectAParams.Offset(id);
    return true;
  }
  if (Pid::IsEffectParamB(id)) {
    slot = 1;
    index = Pid::kEffectBParams.Offset(id);
    return true;
  }
  return false;
}

bool SameValue(const CorvelValue& a, const CorvelValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case kCorvelValueFloat: return a.AsFloat() == b.AsFloat();
    case kCorvelValueInt: return a.AsInt() == b.AsInt();
    case kCorvelValueBool: return a.payload[0] == b.payload[0];
    case kCorvelValueDouble: return a.AsDouble() == b.AsDouble();
    default: return true;
  }
}

// Settings the render reads whole on its side (a voice filter's fields, a
// zone's level, pan and mute): their edits need no hold, so a knob swept
// while notes play skips no block. Every other value a command writes is
// written with the render held off between two blocks.
bool HandedOverWhole(CorvelTag tag, int32_t id) {
  if (tag == kTagZone)
    return id == CCorvelSampleZone::kIdVolume || id == CCorvelSampleZone::kIdPan || id == CCorvelSampleZone::kIdMute;
  return tag == kTagVoice && (Pid::IsFilterParam(id) || id == Pid::kFilterType);
}

bool AllHandedOverWhole(CorvelTag tag, const ParamRecords& values) {
  return std::all_of(values.begin(), values.end(), [tag](const ParamRecord& r) { return HandedOverWhole(tag, r.param); });
}

// The zone settings a zone checks against its sample, which must not change
// under a render.
bool NeedsQuiesce(int32_t id) {
  return id == CCorvelSampleZone::kIdSampleIndex || id == CCorvelSampleZone::kIdMode ||
         id == CCorvelSampleZone::kIdStartFrame || id == CCorvelSampleZone::kIdEndFrame;
}

// Whether the two zones play the same part of the same sample the same way,
// and have the same windows: then the voices that play one can go on playing
// after it takes the other's settings in place.
bool SameSampleBinding(const CCorvelSampleZone& a, const CCorvelSampleZone& b) {
  return a.sampleIndex == b.sampleIndex && a.mode == b.mode && a.startFrame == b.startFrame &&
         a.endFrame == b.endFrame && !a.GetKeyWindow() == !b.GetKeyWindow() &&
         !a.GetVelocityWindow() == !b.GetVelocityWindow();
}

// The zone settings a voice may read while it plays, in the order the engine
// is told of them.
constexpr int32_t kPlayingZoneIds[] = {
    CCorvelSampleZone::kIdOriginalKey, CCorvelSampleZone::kIdVolume,     CCorvelSampleZone::kIdPan,
    CCorvelSampleZone::kIdFineTune,    CCorvelSampleZone::kIdKeyLow,     CCorvelSampleZone::kIdKeyLow + 1,
    CCorvelSampleZone::kIdKeyLow + 2,  CCorvelSampleZone::kIdKeyLow + 3, CCorvelSampleZone::kIdKeyLow + 4,
    CCorvelSampleZone::kIdKeyLow + 5,  CCorvelSampleZone::kIdKeyLow + 6, CCorvelSampleZone::kIdVelocityHighFade,
    CCorvelSampleZone::kIdMute,        CCorvelSampleZone::kIdSolo,
};

// Gives `to` the settings of `from`, which has the same sample binding, in
// place: the playing voices keep their pointers to the zone and its windows.
void TakeSettingsInPlace(CCorvelSampleZone& to, const CCorvelSampleZone& from) {
  if (CCorvelTrapWin* key = to.GetKeyWindow()) key->CopyRangeFrom(*from.GetKeyWindow());
  if (CCorvelTrapWin* velocity = to.GetVelocityWindow()) velocity->CopyRangeFrom(*from.GetVelocityWindow());
  to.fineTune = from.fineTune;
  to.originalKey = from.originalKey;
  CorvelStoreShared(to.gain, from.gain);
  CorvelStoreShared(to.pan, from.pan);
  // The solo bit stands for the other zones' solo as they are now.
  to.SetMute(from.mute != 0);
  to.solo = from.solo;
  to.beatIndex = from.beatIndex;
  to.tempo = from.tempo;
}

// The effect settings an edit writes. The effect loader builds effects from
// them on its own thread under their locks: the edit takes the locks with the
// render held, and when a build has one it lets the render go and waits for
// the build to end before it tries again, so that the render is never held
// while a build runs. Each is held by a reference meanwhile: a record of the
// same edit that changes the slot's effect lets the preset's go.
class EffectSettings {
 public:
  EffectSettings() = default;
  EffectSettings(const EffectSettings&) = delete;
  EffectSettings& operator=(const EffectSettings&) = delete;
  ~EffectSettings() {
    GiveBack();
    for (int i = 0; i < count_; ++i) CorvelReleaseEffect(effects_[i]);
  }
  void Add(CCorvelEffect* effect) {
    if (!effect || count_ == kMost || std::find(effects_, effects_ + count_, effect) != effects_ + count_) return;
    ++effect->refCount;
    effects_[count_++] = effect;
  }
  // Every lock, or none when a build holds one.
  bool TryTake() {
    for (int i = 0; i < count_; ++i) {
      if (effects_[i]->SettingsLock().try_lock()) continue;
      while (i-- > 0) effects_[i]->SettingsLock().unlock();
      return false;
    }
    taken_ = true;
    return true;
  }
  void GiveBack() {
    if (!taken_) return;
    for (int i = 0; i < count_; ++i) effects_[i]->SettingsLock().unlock();
    taken_ = false;
  }
  void WaitForBuilds() const {
    for (int i = 0; i < count_; ++i) std::lock_guard<std::mutex> wait(effects_[i]->SettingsLock());
  }

 private:
  static constexpr int kMost = CCorvelPreset::kEffectSlots;
  CCorvelEffect* effects_[kMost] = {};
  int count_ = 0;
  bool taken_ = false;
};

void ReadLabel(const CCorvelPreset& preset, uint16_t controller, size_t most, std::u16string& out) {
  out.clear();
  if (controller >= CCorvelPreset::kControllers) return;
  const char16_t* field = preset.controllerLabels[controller];
  for (size_t i = 0; i < most && i < static_cast<size_t>(CCorvelPreset::kLabelChars) && field[i]; ++i)
    out.push_back(field[i]);
}
}  // namespace

// --- master settings ----------------------------------------------------------

K7GetSystemParametersCommand::K7GetSystemParametersCommand(CorvelNexus* hub, int32_t count, ParamRecord* records)
    : K7ObjCommand(hub, kTagSystem), count_(records ? count : 0), records_(records) {
  undoable = false;
}

bool K7GetSystemParametersCommand::Do() {
  K7EngineLink* link = Link();
  if (!link || !link->HasEngine()) return false;
  if (!link->HasExecution()) return true;
  for (int32_t i = 0; i < count_; ++i) {
    CorvelValue& v = records_[i].value;
    switch (records_[i].param) {
      case Pid::kMasterVolume: v = CorvelValue::Float(20.0f * std::log10(link->MasterGain())); break;
      case Pid::kMasterTuning:
        v = CorvelValue::Int(static_cast<int32_t>(std::lround(link->MasterTuning() * 100.0)));
        break;
      case Pid::kMasterTranspose: v = CorvelValue::Int(link->MasterTranspose()); break;
      case Pid::kLimiterEnable: v = CorvelValue::Int(link->LimitersOn() ? 1 : 0); break;
      case Pid::kLimiterRelease: v = CorvelValue::Int(link->LimiterSetting()); break;
      default: v = CorvelValue::Int(0); break;
    }
  }
  return true;
}

K7SetSystemParametersCommand::K7SetSystemParametersCommand(CorvelNexus* hub, int32_t count,
                                                           const ParamRecord* newValues)
    : K7ObjCommand(hub, kTagSystem), oldValues_(Copy(newValues, count)), newValues_(Copy(newValues, count)) {
  label = kLabelEditMaster;
  undoable = newValues != nullptr;
  modifiesDocument = false;
  SetRecords(kChangeParameters, -1, -1, -1);
  K7GetSystemParametersCommand(hub, static_cast<int32_t>(oldValues_.size()), oldValues_.data()).Do();
  PointAtValues(*this, oldValues_, newValues_);
}

bool K7SetSystemParametersCommand::Write(const ParamRecords& values) {
  K7EngineLink* link = Link();
  if (!link || !link->HasEngine()) return false;
  if (!link->HasExecution()) return true;
  for (const ParamRecord& r : values) {
    if (r.value.kind == kCorvelValueFloat)
      link->SetParameter(r.param, r.value.AsFloat());
    else if (r.value.kind == kCorvelValueInt)
      link->SetParameterInt(r.param, r.value.AsInt());
  }
  return true;
}

// --- presets ------------------------------------------------------------------

K7GetPresetParametersCommand::K7GetPresetParametersCommand(CorvelNexus* hub, uint16_t preset, int32_t count,
                                                           ParamRecord* records)
    : K7ObjCommand(hub, kTagPreset), preset_(preset), count_(records ? count : 0), records_(records) {
  undoable = false;
}

bool K7GetPresetParametersCommand::Do() {
  CCorvelPreset* preset = PresetAt(preset_);
  if (!preset) return false;
  for (int32_t i = 0; i < count_; ++i) {
    ParamRecord& r = records_[i];
    int32_t slot = 0, index = 0;
    if (EffectParamOf(r.param, slot, index)) {
      // Read through the effect's descriptor; no effect leaves no value.
      r.value = CorvelValue::None();
      if (CCorvelEffect* effect = preset->GetEffect(slot)) effect->Param(index, r.value, 0);
    } else {
      preset->Param(r.param, r.value, 0);
    }
    // An unset key window reads as the middle of the keyboard.
    if (r.param == Pid::kWindowLow && r.value.AsInt() < 0) r.value = CorvelValue::Int(60);
    if (r.param == Pid::kWindowHigh && r.value.AsInt() < 0) r.value = CorvelValue::Int(61);
  }
  return AllFilled(records_, count_);
}

K7SetPresetParametersCommand::K7SetPresetParametersCommand(CorvelNexus* hub, uint16_t preset, int32_t count,
                                                           const ParamRecord* newValues)
    : K7ObjCommand(hub, kTagPreset),
      preset_(preset),
      oldValues_(Copy(newValues, count)),
      newValues_(Copy(newValues, count)) {
  label = kLabelEditPreset;
  undoable = newValues != nullptr;
  modifiesDocument = true;
  SetRecords(kChangeParameters, preset, -1, -1);
  K7GetPresetParametersCommand(hub, preset, static_cast<int32_t>(oldValues_.size()), oldValues_.data()).Do();
  PointAtValues(*this, oldValues_, newValues_);
}

void K7SetPresetParametersCommand::WaitForEffectLoader() { K7WaitForEffectLoader(Link()); }

void K7WaitForEffectLoader(K7EngineLink* link) {
  if (!link) return;
  for (int32_t i = 0; i < kEffectLoadPolls; ++i) {
    const bool settled = !link->InsertEffectsPending() && !link->MasterEffectsPending();
    link->SleepMs(kEffectLoadPollMs);
    if (settled) return;
  }
}

bool K7SetPresetParametersCommand::Write(const ParamRecords& values) {
  K7EngineLink* link = Link();
  if (!link || !link->HasEngine()) return false;
  CCorvelPreset* preset = PresetAt(preset_);
  if (!preset) return false;
  EffectSettings effects;
  for (const ParamRecord& r : values) {
    int32_t slot = 0, index = 0;
    if (EffectParamOf(r.param, slot, index)) effects.Add(preset->GetEffect(slot));
  }
  for (;;) {
    {
      K7RenderHold hold(link);
      if (!hold.Held()) return false;
      if (effects.TryTake()) {
        for (const ParamRecord& r : values) {
          CorvelValue v = r.value;
          int32_t slot = 0, index = 0;
          if (EffectParamOf(r.param, slot, index)) {
            if (CCorvelEffect* effect = preset->GetEffect(slot)) effect->Param(index, v, 1);
          } else {
            preset->Param(r.param, v, 1);
          }
        }
        effects.GiveBack();
        break;
      }
    }
    effects.WaitForBuilds();
  }
  for (const ParamRecord& r : values) {
    if (link->HasExecution()) link->UpdateParameter(r.param, preset_);
    if (r.param == Pid::kEffectAType || r.param == Pid::kEffectBType) WaitForEffectLoader();
  }
  return true;
}

// --- controller labels --------------------------------------------------------

K7GetPresetControllerLabelCommand::K7GetPresetControllerLabelCommand(CorvelNexus* hub, uint16_t preset,
                                                                     uint16_t controller)
    : K7ObjCommand(hub, kTagPreset), preset_(preset), controller_(controller) {
  undoable = false;
}

bool K7GetPresetControllerLabelCommand::Do() {
  CCorvelPreset* preset = PresetAt(preset_);
  if (!preset) return false;
  ReadLabel(*preset, controller_, 8, label);
  return true;
}

K7SetPresetControllerLabelCommand::K7SetPresetControllerLabelCommand(CorvelNexus* hub, uint16_t preset,
                                                                     uint16_t controller, std::u16string newLabel)
    : K7ObjCommand(hub, kTagPreset), preset_(preset), controller_(controller), newLabel_(std::move(newLabel)) {
  label = kLabelEditPreset;
  modifiesDocument = true;
  SetRecords(kChangeParameters, preset, -1, -1);
}

bool K7SetPresetControllerLabelCommand::Write(const std::u16string& text) {
  CCorvelPreset* preset = PresetAt(preset_);
  if (!preset) return false;
  if (controller_ < CCorvelPreset::kControllers) {
    char16_t* field = preset->controllerLabels[controller_];
    std::fill(field, field + CCorvelPreset::kLabelChars, u'\0');
    std::copy_n(text.begin(), std::min<size_t>(text.size(), CCorvelPreset::kLabelChars), field);
  }
  return true;
}

bool K7SetPresetControllerLabelCommand::Do() {
  CCorvelPreset* preset = PresetAt(preset_);
  if (!preset) return false;
  // The whole field is kept, so that Undo gives back a label of up to 16
  // characters as it stood.
  ReadLabel(*preset, controller_, CCorvelPreset::kLabelChars, oldLabel_);
  return Write(newLabel_);
}

bool K7SetPresetControllerLabelCommand::Undo() { return Write(oldLabel_); }

// --- voices -------------------------------------------------------------------

K7GetVoiceParametersCommand::K7GetVoiceParametersCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice,
                                                         int32_t count, ParamRecord* records)
    : K7GetVoiceParametersCommand(hub, kTagVoice, false, preset, voice, count, records) {}

K7GetVoiceParametersCommand::K7GetVoiceParametersCommand(CorvelNexus* hub, CorvelTag tag, bool link,
                                                         uint16_t preset, uint16_t voice, int32_t count,
                                                         ParamRecord* records)
    : K7ObjCommand(hub, tag),
      link_(link),
      preset_(preset),
      voice_(voice),
      count_(records ? count : 0),
      records_(records) {
  undoable = false;
}

bool K7GetVoiceParametersCommand::Do() {
  CCorvelVoice* voice = link_ ? LinkAt(preset_, voice_) : VoiceAt(preset_, voice_);
  if (!voice) return false;
  CCorvelPreset* preset = PresetAt(preset_);
  for (int32_t i = 0; i < count_; ++i) voice->Param(records_[i].param, records_[i].value, 0, Bank(), preset);
  return AllFilled(records_, count_);
}

namespace {
// Reads the old values of a voice or a link through the get command.
class OldValuesReader : public K7GetVoiceParametersCommand {
 public:
  OldValuesReader(CorvelNexus* hub, bool link, uint16_t preset, uint16_t voice, ParamRecords& records)
      : K7GetVoiceParametersCommand(hub, kTagVoice, link, preset, voice, static_cast<int32_t>(records.size()),
                                    records.data()) {}
};
}  // namespace

K7SetVoiceParametersCommand::K7SetVoiceParametersCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice,
                                                         int32_t count, const ParamRecord* oldValues,
                                                         const ParamRecord* newValues)
    : K7SetVoiceParametersCommand(hub, false, preset, voice, count, oldValues, newValues) {}

K7SetVoiceParametersCommand::K7SetVoiceParametersCommand(CorvelNexus* hub, bool link, uint16_t preset,
                                                         uint16_t voice, int32_t count, const ParamRecord* oldValues,
                                                         const ParamRecord* newValues)
    : K7ObjCommand(hub, kTagVoice),
      link_(link),
      preset_(preset),
      voice_(voice),
      oldValues_(Copy(oldValues ? oldValues : newValues, count)),
      newValues_(Copy(newValues, count)) {
  label = kLabelEditVoice;
  undoable = oldValues != newValues;
  modifiesDocument = true;
  SetRecords(kChangeParameters, preset, voice, -1);
  if (link) doChange.address.type = undoChange.address.type = kTagLink;
  if (!oldValues) OldValuesReader(hub, link, preset, voice, oldValues_).Do();
  // The links view rereads its link; the voice views take the values along.
  if (!link) PointAtValues(*this, oldValues_, newValues_);
}

bool K7SetVoiceParametersCommand::Write(const ParamRecords& values) {
  K7EngineLink* link = Link();
  if (!link || !link->HasEngine()) return false;
  CCorvelVoice* voice = link_ ? LinkAt(preset_, voice_) : VoiceAt(preset_, voice_);
  if (!voice) return false;
  CCorvelPreset* preset = PresetAt(preset_);
  {
    K7RenderHold hold(AllHandedOverWhole(kTagVoice, values) ? nullptr : link);
    if (!hold.Held()) return false;
    for (const ParamRecord& r : values) {
      CorvelValue v = r.value;
      voice->Param(r.param, v, 1, Bank(), preset);
    }
  }
  if (link->HasExecution())
    for (const ParamRecord& r : values) link->UpdateParameter(r.param, preset_);
  return true;
}

// --- sample zones -------------------------------------------------------------

K7GetSampleZoneParametersCommand::K7GetSampleZoneParametersCommand(CorvelNexus* hub, uint16_t preset,
                                                                   uint16_t voice, uint16_t zone, int32_t count,
                                                                   ParamRecord* records)
    : K7ObjCommand(hub, kTagZone),
      preset_(preset),
      voice_(voice),
      zone_(zone),
      count_(records ? count : 0),
      records_(records) {
  undoable = false;
}

bool K7GetSampleZoneParametersCommand::Do() {
  CCorvelSampleZone* zone = ZoneAt(preset_, voice_, zone_);
  if (!zone || !Bank()) return false;
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  for (int32_t i = 0; i < count_; ++i) zone->Param(records_[i].param, records_[i].value, 0, voice, Bank());
  return AllFilled(records_, count_);
}

K7SetSampleZoneParametersCommand::K7SetSampleZoneParametersCommand(CorvelNexus* hub, uint16_t preset,
                                                                   uint16_t voice, uint16_t zone, int32_t count,
                                                                   const ParamRecord* newValues)
    : K7ObjCommand(hub, kTagZone), preset_(preset), voice_(voice), zone_(zone), newValues_(Copy(newValues, count)) {
  label = kLabelEditVoice;
  modifiesDocument = true;
  SetRecords(kChangeParameters, preset, voice, zone);
  if (CCorvelSampleZone* z = ZoneAt(preset, voice, zone)) snapshot_ = std::make_unique<CCorvelSampleZone>(*z);
}

K7SetSampleZoneParametersCommand::~K7SetSampleZoneParametersCommand() = default;

bool K7SetSampleZoneParametersCommand::Do() {
  K7EngineLink* link = Link();
  if (!link || !link->HasEngine()) return false;
  CCorvelData* bank = Bank();
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  CCorvelSampleZone* zone = ZoneAt(preset_, voice_, zone_);
  if (!bank || !voice || !zone) return false;
  doChange.kind = kChangeParameters;
  for (size_t i = 0; i < newValues_.size(); ++i) {
    const ParamRecord& r = newValues_[i];
    CorvelValue v = r.value;
    if (NeedsQuiesce(r.param)) {
      K7QuiesceScope guard(link, false);
      if (!guard.Held()) {
        RevertWritten(i);
        return false;
      }
      zone->Param(r.param, v, 1, voice, bank);
      if (r.param == CCorvelSampleZone::kIdMode) {
        CorvelValue back;
        zone->Param(r.param, back, 0, voice, bank);
        if (!SameValue(back, r.value)) {
          // The zone refused the mode after earlier records were written: it
          // goes back to how it stood when the command was built, and the
          // views re-read it.
          RestoreSnapshot();
          doChange.kind = kChangeReloaded;
          return false;
        }
      }
    } else {
      K7RenderHold hold(HandedOverWhole(kTagZone, r.param) ? nullptr : link);
      if (!hold.Held()) {
        RevertWritten(i);
        return false;
      }
      zone->Param(r.param, v, 1, voice, bank);
    }
    if (link->HasExecution()) link->UpdateParameter(r.param, preset_);
  }
  return true;
}

void K7SetSampleZoneParametersCommand::RevertWritten(size_t count) {
  if (count == 0) return;
  // The engine still plays the zone: the records that need it held stay
  // written (the views re-read the zone), the others take the values the
  // zone had when the command was built, as any parameter edit does.
  doChange.kind = kChangeReloaded;
  CCorvelSampleZone* zone = ZoneAt(preset_, voice_, zone_);
  K7EngineLink* link = Link();
  if (!snapshot_ || !zone) return;
  for (size_t i = 0; i < count && i < newValues_.size(); ++i) {
    const int32_t param = newValues_[i].param;
    if (NeedsQuiesce(param)) continue;
    K7RenderHold hold(HandedOverWhole(kTagZone, param) ? nullptr : link);
    // A block that did not end in time leaves the new value in place; the
    // views re-read the zone all the same.
    if (!hold.Held()) continue;
    RestoreValue(zone, param);
    if (link && link->HasExecution()) link->UpdateParameter(param, preset_);
  }
}

void K7SetSampleZoneParametersCommand::RestoreValue(CCorvelSampleZone* zone, int32_t param) {
  if (param >= CCorvelSampleZone::kIdKeyLow && param <= CCorvelSampleZone::kIdVelocityHighFade) {
    const bool key = param < CCorvelSampleZone::kIdKeyLow + 4;
    CCorvelTrapWin* to = key ? zone->GetKeyWindow() : zone->GetVelocityWindow();
    const CCorvelTrapWin* from = key ? snapshot_->GetKeyWindow() : snapshot_->GetVelocityWindow();
    if (to && from) to->CopyRangeFrom(*from);
    return;
  }
  CCorvelData* bank = Bank();
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  CorvelValue old;
  snapshot_->Param(param, old, 0, voice, bank);
  zone->Param(param, old, 1, voice, bank);
}

void K7SetSampleZoneParametersCommand::RestoreSnapshot() {
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  CCorvelSampleZoneList* zones = voice ? voice->GetZones() : nullptr;
  if (!snapshot_ || !zones || !ZoneAt(preset_, voice_, zone_)) return;
  auto* copy = new CCorvelSampleZone(*snapshot_);
  if (!zones->ReplaceAt(copy, zone_)) delete copy;
}

bool K7SetSampleZoneParametersCommand::Undo() {
  if (!snapshot_) return true;
  CCorvelSampleZone* zone = ZoneAt(preset_, voice_, zone_);
  if (zone && SameSampleBinding(*zone, *snapshot_)) return UndoInPlace(*zone);
  K7QuiesceScope guard(Link(), false);
  if (!guard.Held()) return false;
  RestoreSnapshot();
  return true;
}

bool K7SetSampleZoneParametersCommand::UndoInPlace(CCorvelSampleZone& zone) {
  K7EngineLink* link = Link();
  CCorvelData* bank = Bank();
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  std::vector<int32_t> changed;
  for (int32_t id : kPlayingZoneIds) {
    CorvelValue now, then;
    zone.Param(id, now, 0, voice, bank);
    snapshot_->Param(id, then, 0, voice, bank);
    if (!SameValue(now, then)) changed.push_back(id);
  }
  {
    K7RenderHold hold(link);
    if (!hold.Held()) return false;
    TakeSettingsInPlace(zone, *snapshot_);
    if (voice && std::find(changed.begin(), changed.end(), CCorvelSampleZone::kIdSolo) != changed.end())
      voice->UpdateZoneSolo();
  }
  if (link && link->HasExecution())
    for (int32_t id : changed) link->UpdateParameter(id, preset_);
  return true;
}

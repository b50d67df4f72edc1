#include "commands/K7ZoneCommands.h"

#include "commands/K7ListEdit.h"
#include "commands/K7ObjectCommands.h"

#include <algorithm>
#include <cmath>

#include "model/CorvelAmp.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelTrapWin.h"
#include "model/CorvelVoice.h"

namespace {
void Silence(K7EngineLink* link) {
  if (link) link->Silence();
}

void FoldWindow(CCorvelTrapWin* voiceWindow, CCorvelTrapWin* zoneWindow) {
  if (!voiceWindow || !zoneWindow) return;
  voiceWindow->Intersect(*zoneWindow);
  zoneWindow->SetFull();
}
}  // namespace

void K7FoldZoneIntoVoice(CCorvelSampleZone* zone, CCorvelVoice* voice) {
  if (!zone || !voice) return;
  if (CCorvelAmp* amp = voice->GetAmp()) {
    // A silent zone (gain 0) takes the voice to the floor, which SetLevelDb clamps to.
    const float zoneDb = zone->gain > 0.0f ? 20.0f * std::log10(zone->gain) : CCorvelAmp::kMinDb;
    amp->SetLevelDb(amp->level + zoneDb);
    amp->pan = std::clamp(zone->pan + amp->pan - 0.5f, 0.0f, 1.0f);
  }
  zone->gain = 1.0f;
  zone->pan = 0.5f;
  if (CCorvelOscillator* osc = voice->GetOscillator()) osc->fineTune += zone->fineTune;
  zone->fineTune = 0.0f;
  FoldWindow(voice->GetKeyWindow(), zone->GetKeyWindow());
  FoldWindow(voice->GetVelocityWindow(), zone->GetVelocityWindow());
}

// --- add ------------------------------------------------------------------------

K7AddSampleZoneCommand::K7AddSampleZoneCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice)
    : K7ObjCommand(hub, kTagVoice), preset_(preset), voice_(voice) {
  label = kLabelNewSampleZone;
  modifiesDocument = true;
}

bool K7AddSampleZoneCommand::Do() {
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  CCorvelSampleZoneList* zones = voice ? voice->GetZones() : nullptr;
  if (!zones) return false;
  auto zone = std::make_unique<CCorvelSampleZone>();
  const int32_t index = zones->GetCount();
  {
    // Appending may move the list's storage, which a playing voice walks.
    K7QuiesceScope hold(Link(), false);
    if (!hold.Held() || !zones->Append(zone.get())) return false;
  }
  zone.release();
  added_ = static_cast<uint16_t>(index);
  SetRecords(kChangeAdded, preset_, voice_, added_);
  doChange.address.type = undoChange.address.type = kTagZone;
  undoChange.kind = kChangeDeleted;
  return true;
}

bool K7AddSampleZoneCommand::Undo() {
  K7DeleteSampleZoneCommand remove(Hub(), preset_, voice_, added_);
  return remove.Do();
}

// --- delete ---------------------------------------------------------------------

K7DeleteSampleZoneCommand::K7DeleteSampleZoneCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice,
                                                     uint16_t zone)
    : K7ObjCommand(hub, kTagVoice), preset_(preset), voice_(voice), zone_(zone) {
  label = kLabelDelete;
  modifiesDocument = true;
  SetRecords(kChangeDeleted, preset, voice, zone);
  doChange.address.type = undoChange.address.type = kTagZone;
  undoChange.kind = kChangeAdded;
  if (CCorvelVoice* v = VoiceAt(preset, voice)) snapshot_ = std::make_unique<CCorvelVoice>(*v);
}

K7DeleteSampleZoneCommand::~K7DeleteSampleZoneCommand() = default;

bool K7DeleteSampleZoneCommand::Do() {
  Silence(Link());
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  CCorvelSampleZoneList* zones = voice ? voice->GetZones() : nullptr;
  if (!zones || !zones->GetZone(zone_)) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  delete zones->RemoveAt(zone_);
  if (zones->GetCount() == 1 && zones->GetZone(0)) K7FoldZoneIntoVoice(zones->GetZone(0), voice);
  return true;
}

bool K7DeleteSampleZoneCommand::Undo() {
  if (!snapshot_) return false;
  CCorvelPreset* preset = PresetAt(preset_);
  CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
  if (!voices) return false;
  Silence(Link());
  if (voice_ >= voices->GetCount()) return true;
  auto copy = std::make_unique<CCorvelVoice>(*snapshot_);
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  voices->ReplaceAt(copy.release(), voice_);
  return true;
}

// --- paste ----------------------------------------------------------------------

K7PasteSampleZoneCommand::K7PasteSampleZoneCommand(CorvelNexus* hub, const CCorvelSampleZone& zone, uint16_t preset,
                                                   uint16_t voice, uint16_t position)
    : K7ObjCommand(hub, kTagZone),
      preset_(preset),
      voice_(voice),
      position_(position),
      zone_(std::make_unique<CCorvelSampleZone>(zone)) {
  label = kLabelPaste;
  modifiesDocument = true;
  SetRecords(kChangeAdded, preset, voice, position);
  undoChange.kind = kChangeDeleted;
}

K7PasteSampleZoneCommand::~K7PasteSampleZoneCommand() = default;

bool K7PasteSampleZoneCommand::Do() {
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  CCorvelSampleZoneList* zones = voice ? voice->GetZones() : nullptr;
  if (!zones) return false;
  return K7InsertClone(Link(), zones, zone_.get(), position_);
}

bool K7PasteSampleZoneCommand::Undo() {
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  CCorvelSampleZoneList* zones = voice ? voice->GetZones() : nullptr;
  if (!zones) return false;
  return K7DeleteEntry(Link(), zones, position_);
}

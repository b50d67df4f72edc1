#include "commands/K7ExpandCombineCommands.h"

#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

namespace {
void WriteRecord(ChangeRecord& r, int32_t kind, uint16_t preset) {
  r.kind = kind;
  r.address = ObjectAddress{kTagVoice, preset, -1, -1};
  r.data = nullptr;
  r.count = 0;
}
}  // namespace

// --- expand -----------------------------------------------------------------------

K7ExpandVoiceCommand::K7ExpandVoiceCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice)
    : K7PresetSnapshotCommand(hub, kTagVoice, preset), voice_(voice) {
  label = kLabelExpandVoice;
}

bool K7ExpandVoiceCommand::Do() {
  CCorvelPreset* preset = Target();
  CCorvelVoice* voice = VoiceAt(PresetIndex(), voice_);
  if (!preset || !voice || !voice->GetZones()) return false;
  SilenceEngine();
  WriteRecord(doChange, kChangeAdded, PresetIndex());
  TakeSnapshot(*preset);
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  preset->SplitVoiceByZone(voice_);
  preset->UpdateVoiceSolo();
  return true;
}

bool K7ExpandVoiceCommand::Undo() {
  if (!HoldsSnapshot() || !Presets()) return false;
  WriteRecord(undoChange, kChangeDeleted, PresetIndex());
  return RestoreSnapshot();
}

// --- combine ----------------------------------------------------------------------

K7CombineVoicesCommand::K7CombineVoicesCommand(CorvelNexus* hub, uint16_t preset, const std::set<uint16_t>& voices)
    : K7PresetSnapshotCommand(hub, kTagVoice, preset), voices_(voices) {
  label = kLabelCombineVoices;
}

bool K7CombineVoicesCommand::Do() {
  CCorvelPreset* preset = Target();
  CCorvelVoiceList* list = preset ? preset->GetVoices() : nullptr;
  if (!list) return false;
  if (voices_.size() < 2 || *voices_.rbegin() >= list->GetCount()) return false;
  const uint16_t first = *voices_.begin();
  CCorvelVoice* receiver = list->GetVoice(first);
  if (!receiver) return false;
  SilenceEngine();
  WriteRecord(doChange, kChangeDeleted, PresetIndex());
  TakeSnapshot(*preset);

  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  receiver->PushLevelsToZones();
  // The receiver takes zones up to the list's limit of 255; zones that find
  // no room go with the voice they came from, and the combine succeeds.
  for (auto it = std::next(voices_.begin()); it != voices_.end(); ++it)
    if (CCorvelVoice* merged = list->GetVoice(*it)) receiver->CombineWith(merged);
  for (auto it = voices_.rbegin(); it != voices_.rend() && *it != first; ++it) delete list->RemoveAt(*it);
  preset->UpdateVoiceSolo();
  return true;
}

bool K7CombineVoicesCommand::Undo() {
  if (!HoldsSnapshot() || !Presets()) return false;
  WriteRecord(undoChange, kChangeAdded, PresetIndex());
  return RestoreSnapshot();
}

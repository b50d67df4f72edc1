#include "commands/K7PresetSnapshot.h"

#include "model/CorvelPreset.h"

K7PresetSnapshotCommand::K7PresetSnapshotCommand(CorvelNexus* hub, CorvelTag tag, uint16_t preset)
    : K7ObjCommand(hub, tag), preset_(preset) {
  modifiesDocument = true;
}

K7PresetSnapshotCommand::~K7PresetSnapshotCommand() = default;

void K7PresetSnapshotCommand::SilenceEngine() {
  if (K7EngineLink* link = Link(); link && link->HasEngine()) link->Silence();
}

void K7PresetSnapshotCommand::TakeSnapshot(const CCorvelPreset& preset) {
  snapshot_ = std::make_unique<CCorvelPreset>(preset);
}

bool K7PresetSnapshotCommand::RestoreSnapshot() {
  CCorvelPresetList* list = Presets();
  if (!snapshot_ || !list) return false;
  SilenceEngine();
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  // ReplaceAt deletes the preset it replaces; when it cannot take the copy
  // the preset stays where it is and the command keeps the copy.
  if (!list->ReplaceAt(snapshot_.get(), preset_)) return false;
  snapshot_.release();
  return true;
}

#pragma once
// The base of the commands that restructure a whole preset and undo by
// putting back a copy of it taken before the change.
#include <cstdint>
#include <memory>

#include "commands/K7Command.h"

class K7PresetSnapshotCommand : public K7ObjCommand {
 public:
  ~K7PresetSnapshotCommand() override;
  bool HoldsSnapshot() const { return snapshot_ != nullptr; }

 protected:
  K7PresetSnapshotCommand(CorvelNexus* hub, CorvelTag tag, uint16_t preset);

  uint16_t PresetIndex() const { return preset_; }
  CCorvelPreset* Target() const { return PresetAt(preset_); }
  // Silences every voice, when the hub has an engine.
  void SilenceEngine();
  // Keeps a deep copy of the preset as it is now (replacing an older one).
  void TakeSnapshot(const CCorvelPreset& preset);
  // Puts the copy in the preset's place, deleting the preset there. The swap
  // runs inside the quiesce guard, whose end binds every channel to the
  // presets the bank holds then, so no channel keeps playing the deleted
  // object. False, with the bank as it was, without a copy or a preset list.
  bool RestoreSnapshot();

 private:
  uint16_t preset_;
  std::unique_ptr<CCorvelPreset> snapshot_;
};

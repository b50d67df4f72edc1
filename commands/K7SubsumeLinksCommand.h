#pragma once
// Turning a preset's links into voices of its own: each voice a link would
// play is copied in with the link's settings folded into it, and the links go.
#include <cstdint>

#include "commands/K7PresetSnapshot.h"

inline constexpr uint32_t kLabelSubsumeLinks = 16417;

class K7SubsumeLinksCommand : public K7PresetSnapshotCommand {
 public:
  K7SubsumeLinksCommand(CorvelNexus* hub, uint16_t preset);
  bool Do() override;
  bool Undo() override;

 private:
  // Appends the copies of the linked preset's voices that the link plays.
  void Subsume(CCorvelPreset& target, const CCorvelVoice& link);
};

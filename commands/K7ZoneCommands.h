#pragma once
// Adding, deleting and pasting the sample zones of one voice. When a delete
// leaves a single zone, that zone's level, pan, fine tune and windows move
// into the voice, so the voice sounds as it did with the zone neutral.
#include <cstdint>
#include <memory>

#include "commands/K7Command.h"

inline constexpr uint32_t kLabelNewSampleZone = 16394;
inline constexpr uint32_t kLabelPaste = 16409;

// Moves the zone's gain, pan, fine tune and windows into the voice and leaves
// the zone neutral.
void K7FoldZoneIntoVoice(CCorvelSampleZone* zone, CCorvelVoice* voice);

class K7AddSampleZoneCommand : public K7ObjCommand {
 public:
  K7AddSampleZoneCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice);
  bool Do() override;
  bool Undo() override;
  uint16_t AddedIndex() const { return added_; }

 private:
  uint16_t preset_, voice_;
  uint16_t added_ = 0;
};

class K7DeleteSampleZoneCommand : public K7ObjCommand {
 public:
  // Takes its copy of the voice now: build it right before it runs.
  K7DeleteSampleZoneCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice, uint16_t zone);
  ~K7DeleteSampleZoneCommand() override;
  bool Do() override;
  bool Undo() override;

 private:
  uint16_t preset_, voice_, zone_;
  std::unique_ptr<CCorvelVoice> snapshot_;
};

class K7PasteSampleZoneCommand : public K7ObjCommand {
 public:
  // Copies the zone at once; the caller keeps its own.
  K7PasteSampleZoneCommand(CorvelNexus* hub, const CCorvelSampleZone& zone, uint16_t preset, uint16_t voice,
                           uint16_t position);
  ~K7PasteSampleZoneCommand() override;
  bool Do() override;
  bool Undo() override;

 private:
  uint16_t preset_, voice_, position_;
  std::unique_ptr<CCorvelSampleZone> zone_;
};

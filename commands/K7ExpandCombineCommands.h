#pragma once
// Splitting a voice into one voice per zone, and merging voices into one.
#include <cstdint>
#include <set>

#include "commands/K7PresetSnapshot.h"

inline constexpr uint32_t kLabelExpandVoice = 16396;
inline constexpr uint32_t kLabelCombineVoices = 16397;

class K7ExpandVoiceCommand : public K7PresetSnapshotCommand {
 public:
  K7ExpandVoiceCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice);
  bool Do() override;
  bool Undo() override;

 private:
  uint16_t voice_;
};

class K7CombineVoicesCommand : public K7PresetSnapshotCommand {
 public:
  // The smallest index names the voice that receives the others.
  K7CombineVoicesCommand(CorvelNexus* hub, uint16_t preset, const std::set<uint16_t>& voices);
  bool Do() override;
  bool Undo() override;

 private:
  std::set<uint16_t> voices_;
};

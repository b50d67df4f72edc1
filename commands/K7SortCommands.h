#pragma once
// Reordering a preset's voices, or one voice's zones, by a key. Sorting a
// list that is already in the key's order reverses it, so the same choice
// twice gives the descending order.
#include <cstdint>

#include "commands/K7PresetSnapshot.h"

inline constexpr uint32_t kLabelSortVoices = 16414;
inline constexpr uint32_t kLabelSortZones = 16415;

// Voice keys: 0 sample number, 1 low key, 2 high key, 3 original key,
// 4 volume, 5 pan, 6 group, 7 sample name.
class K7SortVoicesCommand : public K7PresetSnapshotCommand {
 public:
  K7SortVoicesCommand(CorvelNexus* hub, uint16_t preset, int32_t criterion);
  bool Do() override;
  bool Undo() override;

 private:
  int32_t criterion_;
};

// Zone keys: 0 sample number, 1 low key, 2 high key, 3 original key,
// 4 volume, 5 pan, 6 sample name.
class K7SortZonesCommand : public K7PresetSnapshotCommand {
 public:
  K7SortZonesCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice, int32_t criterion);
  bool Do() override;
  bool Undo() override;

 private:
  uint16_t voice_;
  int32_t criterion_;
};

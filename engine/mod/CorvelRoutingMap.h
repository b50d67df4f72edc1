#pragma once
// Binds the slots of the routing tables to one owner's members: the owner (a
// voice or a channel's preset player) fills its map once when it is built, and
// its cords resolve their ids through the tables and then through this map.
#include <cstdint>

#include "engine/mod/CorvelRoutingTables.h"

class CCorvelDestination;

class CCorvelRoutingMap {
 public:
  static constexpr int kVoiceSlots = kVoiceDestinationSlots;
  static constexpr int kPresetSlots = kPresetDestinationSlots;
  static constexpr int kDestinationSlots = kVoiceSlots > kPresetSlots ? kVoiceSlots : kPresetSlots;

  void BindSource(int slot, const float* value) {
    if (slot >= 0 && slot < kSourceSlots) sourceValues_[slot] = value;
  }
  void BindSourceDestination(int slot, CCorvelDestination* destination) {
    if (slot >= 0 && slot < kSourceSlots) sourceDestinations_[slot] = destination;
  }
  void BindDestination(int slot, CCorvelDestination* destination) {
    if (slot >= 0 && slot < kDestinationSlots) destinations_[slot] = destination;
  }

  const float* SourceValue(int slot) const {
    return slot >= 0 && slot < kSourceSlots ? sourceValues_[slot] : nullptr;
  }
  CCorvelDestination* SourceDestination(int slot) const {
    return slot >= 0 && slot < kSourceSlots ? sourceDestinations_[slot] : nullptr;
  }
  CCorvelDestination* Destination(int slot) const {
    return slot >= 0 && slot < kDestinationSlots ? destinations_[slot] : nullptr;
  }

 private:
  const float* sourceValues_[kSourceSlots] = {};
  CCorvelDestination* sourceDestinations_[kSourceSlots] = {};
  CCorvelDestination* destinations_[kDestinationSlots] = {};
};

#pragma once
// Exchanging a preset's two insert effects, with their settings, and the
// cords that modulate them. The swap is its own inverse.
#include <cstdint>

#include "commands/K7Command.h"

inline constexpr uint32_t kLabelSwapEffects = 16411;

class K7SwapPresetEffectsCommand : public K7ObjCommand {
 public:
  K7SwapPresetEffectsCommand(CorvelNexus* hub, uint16_t preset);
  bool Do() override { return Swap(); }
  bool Undo() override { return Swap(); }

  // Rounds of 10 ms the swap waits at most for the engine to install the effects.
  static constexpr int32_t kInstallPolls = 500;
  static constexpr int32_t kInstallPollMs = 10;

 private:
  bool Swap();
  uint16_t preset_;
};

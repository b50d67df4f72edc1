#pragma once
// Turning the key-up half of an auto-sampled import into voices that sound
// when a key is let go: splitting the first voice's zones in two, or
// changing the second half of the voices.
#include <cstdint>

#include "commands/K7Command.h"
#include "commands/K7VoiceCommands.h"

// What a key-up voice gets and what an Undo puts back.
inline constexpr int32_t kKeyUpTriggerMode = 10;  // "Poly Rel Trig/Note Vel"
inline constexpr int32_t kNormalTriggerMode = 0;  // "Poly Normal"
inline constexpr uint8_t kKeyUpGroup = 1;
inline constexpr double kNewVoiceReleaseSeconds = 0.218;

class TonegrabSplitVoiceCommand : public K7ObjCommand {
 public:
  TonegrabSplitVoiceCommand(CorvelNexus* hub, uint16_t preset);
  bool Do() override;
  bool Undo() override;
  uint16_t NewVoice() const { return new_; }

 private:
  uint16_t preset_;
  uint16_t source_ = 0;
  uint16_t new_ = kNoVoiceNumber;
};

class TonegrabMultiVoiceKeyUpCommand : public K7ObjCommand {
 public:
  TonegrabMultiVoiceKeyUpCommand(CorvelNexus* hub, uint16_t preset);
  bool Do() override { return Walk(true); }
  bool Undo() override { return Walk(false); }

 private:
  bool Walk(bool keyUp);
  uint16_t preset_;
};

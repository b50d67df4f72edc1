#pragma once
// Adding, duplicating, pasting and deleting the voices of a preset, and
// duplicating a voice's zones. Voices and zones have no fixed numbers: taking
// one out moves the following ones down, inserting one moves them up.
#include <cstdint>
#include <memory>

#include "commands/K7Command.h"

inline constexpr uint32_t kLabelDuplicateVoices = 16390;
inline constexpr uint32_t kLabelNewVoice = 16391;
inline constexpr uint32_t kLabelDuplicateSampleZones = 16393;

inline constexpr uint16_t kNoVoiceNumber = 0xFFFF;

class K7DuplicateVoiceCommand : public K7ObjCommand {
 public:
  K7DuplicateVoiceCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice);
  bool Do() override;
  bool Undo() override;
  uint16_t NewVoice() const { return new_; }

 protected:
  // The same on the preset's link list.
  K7DuplicateVoiceCommand(CorvelNexus* hub, CorvelTag tag, bool link, uint16_t preset, uint16_t voice);

 private:
  bool link_;
  uint16_t preset_, source_;
  uint16_t new_ = kNoVoiceNumber;
};

class K7AddVoiceCommand : public K7ObjCommand {
 public:
  K7AddVoiceCommand(CorvelNexus* hub, uint16_t preset);
  bool Do() override;
  bool Undo() override;
  uint16_t NewVoice() const { return new_; }

 private:
  uint16_t preset_;
  uint16_t new_ = kNoVoiceNumber;
};

class K7DeleteVoiceCommand : public K7ObjCommand {
 public:
  K7DeleteVoiceCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice);
  ~K7DeleteVoiceCommand() override;
  bool Do() override;
  bool Undo() override;
  // Hands the voice that Do took out over to the caller.
  CCorvelVoice* ReleaseRemoved() { return removed_.release(); }

 protected:
  K7DeleteVoiceCommand(CorvelNexus* hub, CorvelTag tag, bool link, uint16_t preset, uint16_t voice);

 private:
  bool link_;
  uint16_t preset_, voice_;
  std::unique_ptr<CCorvelVoice> removed_;
};

class K7PasteVoiceCommand : public K7ObjCommand {
 public:
  // Copies the voice with its zones at once; the caller keeps its own.
  K7PasteVoiceCommand(CorvelNexus* hub, const CCorvelVoice& voice, uint16_t preset, uint16_t position);
  ~K7PasteVoiceCommand() override;
  bool Do() override;
  bool Undo() override;

 protected:
  K7PasteVoiceCommand(CorvelNexus* hub, CorvelTag tag, bool link, const CCorvelVoice& voice, uint16_t preset,
                      uint16_t position);

 private:
  bool link_;
  std::unique_ptr<CCorvelVoice> copy_;
  uint16_t preset_, position_;
};

class K7DuplicateSampleZoneCommand : public K7ObjCommand {
 public:
  K7DuplicateSampleZoneCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice, uint16_t zone);
  bool Do() override;
  bool Undo() override;
  uint16_t NewZone() const { return new_; }

 private:
  uint16_t preset_, voice_, source_;
  uint16_t new_ = kNoVoiceNumber;
};

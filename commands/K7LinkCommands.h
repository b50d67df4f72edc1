#pragma once
// The links of a preset: voices in its link list whose oscillator names
// another preset to layer in. Their settings are read and written as a
// voice's, and the list edits are those of the voice list.
#include <cstdint>

#include "commands/K7ParameterCommands.h"
#include "commands/K7VoiceCommands.h"

inline constexpr uint32_t kLabelDuplicateLinks = 16398;
inline constexpr uint32_t kLabelNewLink = 16399;

class K7GetLinkParametersCommand : public K7GetVoiceParametersCommand {
 public:
  K7GetLinkParametersCommand(CorvelNexus* hub, uint16_t preset, uint16_t link, int32_t count,
                             ParamRecord* records)
      : K7GetVoiceParametersCommand(hub, kTagLink, true, preset, link, count, records) {}
};

class K7SetLinkParametersCommand : public K7SetVoiceParametersCommand {
 public:
  // The old values are always read from the link as it stands.
  K7SetLinkParametersCommand(CorvelNexus* hub, uint16_t preset, uint16_t link, int32_t count,
                             const ParamRecord* /*oldValues*/, const ParamRecord* newValues)
      : K7SetVoiceParametersCommand(hub, true, preset, link, count, nullptr, newValues) {}
};

class K7AddLinkCommand : public K7ObjCommand {
 public:
  K7AddLinkCommand(CorvelNexus* hub, uint16_t preset, uint16_t linked);
  bool Do() override;
  bool Undo() override;
  uint16_t AddedIndex() const { return added_; }

 private:
  uint16_t preset_, linked_;
  uint16_t added_ = kNoVoiceNumber;
};

class K7DuplicateLinkCommand : public K7DuplicateVoiceCommand {
 public:
  K7DuplicateLinkCommand(CorvelNexus* hub, uint16_t preset, uint16_t link)
      : K7DuplicateVoiceCommand(hub, kTagLink, true, preset, link) {}
};

class K7DeleteLinkCommand : public K7DeleteVoiceCommand {
 public:
  K7DeleteLinkCommand(CorvelNexus* hub, uint16_t preset, uint16_t link)
      : K7DeleteVoiceCommand(hub, kTagLink, true, preset, link) {}
};

class K7PasteLinkCommand : public K7PasteVoiceCommand {
 public:
  // Copies the link at once; the caller keeps its own.
  K7PasteLinkCommand(CorvelNexus* hub, const CCorvelVoice& link, uint16_t preset, uint16_t position)
      : K7PasteVoiceCommand(hub, kTagLink, true, link, preset, position) {}
};

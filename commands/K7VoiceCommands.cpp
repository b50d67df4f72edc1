#include "commands/K7VoiceCommands.h"

#include "commands/K7LinkCommands.h"
#include "commands/K7ListEdit.h"
#include "commands/K7ObjectCommands.h"
#include "commands/K7ZoneCommands.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"

namespace {
void SilenceEngine(K7EngineLink* link) {
  if (link && link->HasEngine()) link->Silence();
}

CCorvelVoiceList* VoicesOf(CCorvelPreset* preset, bool link = false) {
  return preset ? (link ? preset->GetLinks() : preset->GetVoices()) : nullptr;
}

// Deletes the voice or link at number through a delete command and disposes of it.
class Remover : public K7DeleteVoiceCommand {
 public:
  Remover(CorvelNexus* hub, bool link, uint16_t preset, uint16_t voice)
      : K7DeleteVoiceCommand(hub, link ? kTagLink : kTagVoice, link, preset, voice) {}
};

bool DeleteVoice(CorvelNexus* hub, bool link, uint16_t preset, uint16_t voice) {
  return Remover(hub, link, preset, voice).Do();
}
}  // namespace

// --- duplicate voice --------------------------------------------------------------

K7DuplicateVoiceCommand::K7DuplicateVoiceCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice)
    : K7DuplicateVoiceCommand(hub, kTagVoice, false, preset, voice) {}

K7DuplicateVoiceCommand::K7DuplicateVoiceCommand(CorvelNexus* hub, CorvelTag tag, bool link, uint16_t preset,
                                                 uint16_t voice)
    : K7ObjCommand(hub, tag), link_(link), preset_(preset), source_(voice) {
  label = link ? kLabelDuplicateLinks : kLabelDuplicateVoices;
  modifiesDocument = true;
}

bool K7DuplicateVoiceCommand::Do() {
  CCorvelVoiceList* voices = VoicesOf(PresetAt(preset_), link_);
  CCorvelVoice* source = voices ? voices->GetVoice(source_) : nullptr;
  if (!voices || !source) return false;
  const int32_t index = K7AppendClone(Link(), voices, source);
  if (index < 0) return false;
  new_ = static_cast<uint16_t>(index);
  SetRecords(kChangeAdded, preset_, new_, -1);
  undoChange.kind = kChangeDeleted;
  return true;
}

bool K7DuplicateVoiceCommand::Undo() { return new_ != kNoVoiceNumber && DeleteVoice(Hub(), link_, preset_, new_); }

// --- add voice --------------------------------------------------------------------

K7AddVoiceCommand::K7AddVoiceCommand(CorvelNexus* hub, uint16_t preset)
    : K7ObjCommand(hub, kTagVoice), preset_(preset) {
  label = kLabelNewVoice;
  modifiesDocument = true;
}

bool K7AddVoiceCommand::Do() {
  CCorvelVoiceList* voices = VoicesOf(PresetAt(preset_));
  if (!voices) return false;
  const int32_t index = voices->GetCount();
  auto voice = std::make_unique<CCorvelVoice>();
  SilenceEngine(Link());
  {
    K7QuiesceScope hold(Link(), false);
    if (!hold.Held() || !voices->Append(voice.get())) return false;
  }
  voice.release();
  new_ = static_cast<uint16_t>(index);
  doChange.kind = kChangeAdded;
  doChange.address = ObjectAddress{kTagVoice, preset_, new_, -1};
  return true;
}

bool K7AddVoiceCommand::Undo() {
  if (new_ == kNoVoiceNumber) return false;
  undoChange.kind = kChangeDeleted;
  undoChange.address = ObjectAddress{kTagVoice, preset_, new_, -1};
  return DeleteVoice(Hub(), false, preset_, new_);
}

// --- delete voice -----------------------------------------------------------------

K7DeleteVoiceCommand::K7DeleteVoiceCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice)
    : K7DeleteVoiceCommand(hub, kTagVoice, false, preset, voice) {}

K7DeleteVoiceCommand::K7DeleteVoiceCommand(CorvelNexus* hub, CorvelTag tag, bool link, uint16_t preset,
                                           uint16_t voice)
    : K7ObjCommand(hub, tag), link_(link), preset_(preset), voice_(voice) {
  label = kLabelDelete;
  modifiesDocument = true;
  SetRecords(kChangeDeleted, preset, voice, -1);
  undoChange.kind = kChangeAdded;
}

K7DeleteVoiceCommand::~K7DeleteVoiceCommand() = default;

bool K7DeleteVoiceCommand::Do() {
  CCorvelPreset* preset = PresetAt(preset_);
  CCorvelVoiceList* voices = VoicesOf(preset, link_);
  if (!voices || !voices->GetVoice(voice_)) return false;
  SilenceEngine(Link());
  {
    K7QuiesceScope hold(Link(), false);
    if (!hold.Held()) return false;
    removed_.reset(static_cast<CCorvelVoice*>(voices->RemoveAt(voice_)));
    if (!link_) preset->UpdateVoiceSolo();
  }
  return true;
}

bool K7DeleteVoiceCommand::Undo() {
  if (!removed_) return false;
  CCorvelPreset* preset = PresetAt(preset_);
  CCorvelVoiceList* voices = VoicesOf(preset, link_);
  if (!voices) return false;
  // Inserting may move the list's storage, which a playing voice walks.
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held() || !voices->InsertAt(removed_.get(), voice_)) return false;
  removed_.release();
  if (!link_) preset->UpdateVoiceSolo();
  return true;
}

// --- paste voice ------------------------------------------------------------------

K7PasteVoiceCommand::K7PasteVoiceCommand(CorvelNexus* hub, const CCorvelVoice& voice, uint16_t preset,
                                         uint16_t position)
    : K7PasteVoiceCommand(hub, kTagVoice, false, voice, preset, position) {}

K7PasteVoiceCommand::K7PasteVoiceCommand(CorvelNexus* hub, CorvelTag tag, bool link, const CCorvelVoice& voice,
                                         uint16_t preset, uint16_t position)
    : K7ObjCommand(hub, tag),
      link_(link),
      copy_(std::make_unique<CCorvelVoice>(voice)),
      preset_(preset),
      position_(position) {
  label = kLabelPaste;
  modifiesDocument = true;
  SetRecords(kChangeAdded, preset, position, -1);
  undoChange.kind = kChangeDeleted;
}

K7PasteVoiceCommand::~K7PasteVoiceCommand() = default;

bool K7PasteVoiceCommand::Do() {
  CCorvelVoiceList* voices = VoicesOf(PresetAt(preset_), link_);
  if (!voices) return false;
  return K7InsertClone(Link(), voices, copy_.get(), position_);
}

bool K7PasteVoiceCommand::Undo() {
  CCorvelVoiceList* voices = VoicesOf(PresetAt(preset_), link_);
  if (!voices) return false;
  return K7DeleteEntry(Link(), voices, position_);
}

// --- duplicate zone ---------------------------------------------------------------

K7DuplicateSampleZoneCommand::K7DuplicateSampleZoneCommand(CorvelNexus* hub, uint16_t preset, uint16_t voice,
                                                           uint16_t zone)
    : K7ObjCommand(hub, kTagZone), preset_(preset), voice_(voice), source_(zone) {
  label = kLabelDuplicateSampleZones;
  modifiesDocument = true;
}

bool K7DuplicateSampleZoneCommand::Do() {
  CCorvelVoice* voice = VoiceAt(preset_, voice_);
  CCorvelSampleZoneList* zones = voice ? voice->GetZones() : nullptr;
  CCorvelSampleZone* source = zones ? zones->GetZone(source_) : nullptr;
  if (!source) return false;
  const int32_t index = K7AppendClone(Link(), zones, source);
  if (index < 0) return false;
  new_ = static_cast<uint16_t>(index);
  SetRecords(kChangeAdded, preset_, voice_, new_);
  undoChange.kind = kChangeDeleted;
  return true;
}

bool K7DuplicateSampleZoneCommand::Undo() {
  if (new_ == kNoVoiceNumber) return false;
  K7DeleteSampleZoneCommand remove(Hub(), preset_, voice_, new_);
  return remove.Do();
}

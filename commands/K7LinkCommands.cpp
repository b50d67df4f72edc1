#include "commands/K7LinkCommands.h"

#include <memory>

#include "model/CorvelOscillator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

K7AddLinkCommand::K7AddLinkCommand(CorvelNexus* hub, uint16_t preset, uint16_t linked)
    : K7ObjCommand(hub, kTagLink), preset_(preset), linked_(linked) {
  label = kLabelNewLink;
  modifiesDocument = true;
}

bool K7AddLinkCommand::Do() {
  CCorvelPreset* preset = PresetAt(preset_);
  CCorvelVoiceList* links = preset ? preset->GetLinks() : nullptr;
  if (!links) return false;
  auto link = std::make_unique<CCorvelVoice>();
  if (CCorvelOscillator* osc = link->GetOscillator()) {
    osc->linkFlag = 1;
    osc->linkTarget = static_cast<int16_t>(linked_);
  }
  if (K7EngineLink* engine = Link()) engine->Silence();
  const int32_t index = links->GetCount();
  {
    K7QuiesceScope hold(Link(), false);
    if (!hold.Held() || !links->Append(link.get())) return false;
  }
  link.release();
  added_ = static_cast<uint16_t>(index);
  SetRecords(kChangeAdded, preset_, added_, -1);
  undoChange.kind = kChangeDeleted;
  return true;
}

bool K7AddLinkCommand::Undo() {
  if (added_ == kNoVoiceNumber) return false;
  K7DeleteLinkCommand remove(Hub(), preset_, added_);
  return remove.Do();
}

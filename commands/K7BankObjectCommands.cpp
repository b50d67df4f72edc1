#include "commands/K7BankObjectCommands.h"

#include "commands/K7ObjectCommands.h"
#include "commands/K7ZoneCommands.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
CCorvelObject* EntryAt(CCorvelList* list, int32_t number) {
  return list && number >= 0 && number < list->GetCount() ? list->GetAt(number) : nullptr;
}

// A sample copy plays only with its frames (or a ready stream).
bool HasData(CCorvelSample* sample) {
  return sample->GetFrameCount() > 0 && ((sample->IsStreamed() && sample->dataStream) || sample->HasFrames());
}

std::u16string NameOf(CorvelTag tag, CCorvelObject* object) {
  const char16_t* name = nullptr;
  if (tag == kTagPreset) name = static_cast<CCorvelPreset*>(object)->name;
  else if (tag == kTagMultisetup) name = static_cast<CCorvelMultiSetup*>(object)->name;
  else return static_cast<CCorvelSample*>(object)->GetName();
  size_t n = 0;
  while (n < 32 && name[n]) ++n;
  return std::u16string(name, n);
}

void SetNameOf(CorvelTag tag, CCorvelObject* object, const std::u16string& text) {
  const auto length = static_cast<int32_t>(text.size());
  if (tag == kTagPreset) static_cast<CCorvelPreset*>(object)->SetName(text.c_str(), length);
  else if (tag == kTagMultisetup) static_cast<CCorvelMultiSetup*>(object)->SetName(text.c_str(), length);
  else static_cast<CCorvelSample*>(object)->SetName(text.c_str(), static_cast<uint32_t>(length));
}

// Stores a sample at number through the data manager, which keeps it in
// memory or writes it to the bank's pool; deletes it on failure.
bool StoreSampleAt(CCorvelDataManager* manager, CCorvelSample* sample, int32_t number) {
  CCorvelSample* holder = sample;
  const int32_t status = manager ? manager->StoreSample(&holder, number) : kCorvelNoObject;
  if (status == kCorvelOk) return true;
  delete holder;
  return false;
}

bool IsObjectTag(CorvelTag tag) { return tag == kTagPreset || tag == kTagSample || tag == kTagMultisetup; }

// The preset number `from` becomes `to` in every link and multisetup part;
// true when the current multisetup named it.
bool RewritePresetNumber(CCorvelData* bank, int32_t from, int32_t to) {
  CCorvelPresetList* presets = bank->presets;
  for (int32_t p = 0; presets && p < presets->GetCount(); ++p) {
    CCorvelPreset* preset = presets->GetPreset(p);
    CCorvelVoiceList* links = preset ? preset->GetLinks() : nullptr;
    for (int32_t l = 0; links && l < links->GetCount(); ++l) {
      CCorvelVoice* link = links->GetVoice(l);
      CCorvelOscillator* osc = link ? link->GetOscillator() : nullptr;
      if (osc && osc->linkTarget == from) osc->linkTarget = static_cast<int16_t>(to);
    }
  }
  auto rewriteParts = [from, to](CCorvelMultiSetup* multi) {
    bool any = false;
    for (CorvelMultiPart& part : multi->parts) {
      if (part.presetNumber != from) continue;
      part.presetNumber = static_cast<int16_t>(to);
      any = true;
    }
    return any;
  };
  CCorvelMultiSetupList* multis = bank->multisetups;
  for (int32_t m = 0; multis && m < multis->GetCount(); ++m)
    if (CCorvelMultiSetup* multi = multis->GetMultiSetup(m)) rewriteParts(multi);
  return bank->currentMultiSetup && rewriteParts(bank->currentMultiSetup);
}

// Zones keep their region: the sample they play is the same one.
void RewriteSampleNumber(CCorvelData* bank, int32_t from, int32_t to) {
  CCorvelPresetList* presets = bank->presets;
  for (int32_t p = 0; presets && p < presets->GetCount(); ++p) {
    CCorvelPreset* preset = presets->GetPreset(p);
    CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
    for (int32_t v = 0; voices && v < voices->GetCount(); ++v) {
      CCorvelVoice* voice = voices->GetVoice(v);
      for (int32_t z = 0; voice && z < voice->GetZoneCount(); ++z) {
        CCorvelSampleZone* zone = voice->GetZone(z);
        if (zone && zone->sampleIndex == from) zone->sampleIndex = static_cast<int16_t>(to);
      }
    }
  }
  bank->RefreshZoneTempos();
}
}  // namespace

std::u16string K7CopyName(std::u16string_view name) {
  return u"Copy of " + std::u16string(name.substr(0, std::min(name.size(), kCopyNameChars)));
}

// --- duplicate ------------------------------------------------------------------

K7DuplicateObjectCommand::K7DuplicateObjectCommand(CorvelNexus* hub, CorvelTag tag, uint16_t source)
    : K7ObjCommand(hub, tag), source_(source) {
  label = kLabelDuplicateObjects;
  modifiesDocument = true;
}

bool K7DuplicateObjectCommand::Do() {
  K7EngineLink* link = Link();
  if (link) link->Silence();
  CCorvelList* list = K7ObjectList(Bank(), Tag());
  if (!list) return false;
  const int32_t number = list->FindFreeIndex();
  CCorvelObject* source = EntryAt(list, source_);
  if (!source || number < 0 || number > 0xFFFE) return false;
  CCorvelObject* copy = list->CloneItem(source);
  if (!copy) return false;
  if (Tag() == kTagSample && !HasData(static_cast<CCorvelSample*>(copy))) {
    delete copy;
    return false;
  }
  SetNameOf(Tag(), copy, K7CopyName(NameOf(Tag(), source)));
  {
    K7QuiesceScope hold(link, false);
    if (!hold.Held()) {
      delete copy;
      return false;
    }
    const bool stored = Tag() == kTagSample ? StoreSampleAt(DataManager(), static_cast<CCorvelSample*>(copy), number)
                                            : list->ReplaceAt(copy, number);
    if (!stored) {
      if (Tag() != kTagSample) delete copy;
      return false;
    }
  }
  copy_ = static_cast<uint16_t>(number);
  SetRecords(kChangeAdded, number, -1, -1);
  undoChange.kind = kChangeDeleted;
  return true;
}

bool K7DuplicateObjectCommand::Undo() {
  if (copy_ == kNotPlaced) return false;
  // The delete runs inside the guard: the engine takes its presets anew when
  // it gets the bank back, so no channel keeps the copy being deleted.
  K7DeleteObjectCommand remove(Hub(), Tag(), copy_);
  const bool result = remove.Do();
  delete remove.ReleaseRemoved();
  return result;
}

// --- renumber -------------------------------------------------------------------

K7RenumberObjectCommand::K7RenumberObjectCommand(CorvelNexus* hub, CorvelTag tag, uint16_t oldNumber,
                                                 uint16_t newNumber)
    : K7ObjCommand(hub, tag), old_(oldNumber), new_(newNumber) {
  label = kLabelRenumberObjects;
  modifiesDocument = true;
  SetRecords(kChangeRenumbered, oldNumber, newNumber, -1);
  undoChange.address.index = newNumber;
  undoChange.address.subIndex = oldNumber;
}

bool K7RenumberObjectCommand::Move(uint16_t from, uint16_t to) {
  K7EngineLink* link = Link();
  if (link) link->Silence();
  CCorvelData* bank = Bank();
  CCorvelList* list = K7ObjectList(bank, Tag());
  CCorvelObject* object = EntryAt(list, from);
  if (!object) return false;
  // An occupied number is refused: moving onto it would lose its object.
  if (CCorvelObject* occupant = EntryAt(list, to); occupant && occupant != object) return false;
  K7QuiesceScope hold(link, false);
  if (!hold.Held()) return false;
  list->DetachAt(from);
  if (!list->ReplaceAt(object, to)) {
    list->ReplaceAt(object, from);
    return false;
  }
  if (Tag() == kTagPreset) {
    if (RewritePresetNumber(bank, from, to) && link) link->ReloadMultisetup();
  } else if (Tag() == kTagSample) {
    RewriteSampleNumber(bank, from, to);
  }
  return true;
}

// --- paste ----------------------------------------------------------------------

K7PasteObjectCommand::K7PasteObjectCommand(CorvelNexus* hub, CorvelTag tag, CCorvelList* sourceList, uint16_t source,
                                           uint16_t target)
    : K7ObjCommand(hub, tag), target_(target) {
  label = kLabelPaste;
  modifiesDocument = true;
  SetRecords(kChangeAdded, target, -1, -1);
  undoChange.kind = kChangeDeleted;
  if (IsObjectTag(tag))
    if (CCorvelObject* item = EntryAt(sourceList, source)) copy_ = sourceList->CloneItem(item);
}

K7PasteObjectCommand::~K7PasteObjectCommand() { delete copy_; }

bool K7PasteObjectCommand::Do() {
  CCorvelList* list = K7ObjectList(Bank(), Tag());
  if (!list || !copy_) return false;
  // Paste never overwrites.
  if (EntryAt(list, target_)) return false;
  CCorvelObject* clone = list->CloneItem(copy_);
  if (!clone) return false;
  if (Tag() == kTagSample) {
    auto* sample = static_cast<CCorvelSample*>(clone);
    if (HasData(sample)) {
      sample->RefreshBeatMarkers();
      K7QuiesceScope hold(Link(), false);
      if (!hold.Held())
        delete clone;
      else if (StoreSampleAt(DataManager(), sample, target_))
        return true;
    } else {
      delete clone;
    }
    SetRecords(kChangeNone, target_, -1, -1);
    return false;
  }
  K7QuiesceScope hold(Link(), false);
  if (hold.Held() && list->ReplaceAt(clone, target_)) return true;
  delete clone;
  return false;
}

bool K7PasteObjectCommand::Undo() {
  CCorvelData* bank = Bank();
  CCorvelList* list = K7ObjectList(bank, Tag());
  if (!list) return false;
  CCorvelObject* object = EntryAt(list, target_);
  if (!object) return true;
  K7EngineLink* link = Link();
  if (Tag() == kTagSample) {
    auto* sample = static_cast<CCorvelSample*>(object);
    K7QuiesceScope hold(link, false);
    if (!hold.Held()) return false;
    sample->DropStreaming();
    list->DetachAt(target_);
    // Held by the bank's detached samples, as a deleted sample is.
    if (!bank->detachedSamples || !bank->detachedSamples->Append(sample)) delete sample;
    return true;
  }
  if (link) link->Silence();
  K7QuiesceScope hold(link, false);
  if (!hold.Held()) return false;
  delete list->DetachAt(target_);
  return true;
}

#include "commands/K7ObjectCommands.h"

#include "model/CorvelData.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
K7TextSource gTextSource = nullptr;

std::u16string Cut(std::u16string_view text) {
  return std::u16string(text.substr(0, std::min(text.size(), kObjectTextChars)));
}

int32_t Length(const std::u16string& text) { return static_cast<int32_t>(text.size()); }

CCorvelList* ListOf(CCorvelData* bank, CorvelTag tag) { return K7ObjectList(bank, tag); }

// The object at number, none for an empty entry or a number out of range.
CCorvelObject* ObjectAt(CCorvelData* bank, CorvelTag tag, uint16_t number) {
  CCorvelList* list = ListOf(bank, tag);
  if (!list || number >= static_cast<uint16_t>(list->GetCount())) return nullptr;
  return list->GetAt(number);
}
}  // namespace

CCorvelList* K7ObjectList(CCorvelData* bank, CorvelTag tag) {
  if (!bank) return nullptr;
  if (tag == kTagPreset) return bank->presets;
  if (tag == kTagSample) return bank->samples;
  if (tag == kTagMultisetup) return bank->multisetups;
  return nullptr;
}

void K7SetTextSource(K7TextSource source) { gTextSource = source; }

std::u16string K7Text(int id) {
  if (gTextSource) {
    std::u16string text = gTextSource(id);
    if (!text.empty()) return text;
  }
  switch (id) {
    case kTextNewPreset: return u"New Preset";
    case kTextNewMultisetup: return u"New Multisetup";
    default: return {};
  }
}

// --- rename and category --------------------------------------------------------

K7ObjectTextCommand::K7ObjectTextCommand(CorvelNexus* hub, CorvelTag tag, uint16_t number,
                                         std::u16string_view oldText, std::u16string_view newText,
                                         uint32_t labelId, int32_t kind)
    : K7ObjCommand(hub, tag), number_(number), oldText_(Cut(oldText)), newText_(Cut(newText)) {
  label = labelId;
  modifiesDocument = true;
  SetRecords(kind, number, -1, -1);
}

bool K7SetObjectNameCommand::Write(const std::u16string& text) {
  CCorvelObject* object = ObjectAt(Bank(), Tag(), number_);
  if (!object) return false;
  if (Tag() == kTagPreset)
    static_cast<CCorvelPreset*>(object)->SetName(text.c_str(), Length(text));
  else if (Tag() == kTagSample)
    static_cast<CCorvelSample*>(object)->SetName(text.c_str(), static_cast<uint32_t>(text.size()));
  else
    static_cast<CCorvelMultiSetup*>(object)->SetName(text.c_str(), Length(text));
  return true;
}

bool K7SetObjectCategoryCommand::Write(const std::u16string& text) {
  if (Tag() != kTagPreset && Tag() != kTagSample) return false;
  CCorvelObject* object = ObjectAt(Bank(), Tag(), number_);
  if (!object) return false;
  if (Tag() == kTagPreset)
    static_cast<CCorvelPreset*>(object)->SetCategory(text.c_str(), Length(text));
  else
    static_cast<CCorvelSample*>(object)->SetCategory(text.c_str(), static_cast<uint32_t>(text.size()));
  return true;
}

// --- add ------------------------------------------------------------------------

K7AddObjectCommand::K7AddObjectCommand(CorvelNexus* hub, CorvelTag tag, uint16_t requested, std::u16string name)
    : K7ObjCommand(hub, tag), requested_(requested), name_(std::move(name)) {
  label = kLabelNewObject;
  modifiesDocument = true;
}

bool K7AddObjectCommand::Do() {
  CCorvelList* list = ListOf(Bank(), Tag());
  if (!list) return false;
  int32_t n = requested_;
  if (Tag() == kTagSample && n == 0) n = 1;  // sample slot 0 is never given out
  if (n < list->GetCount()) {
    while (n < list->GetCount() && list->GetAt(n)) ++n;
  }
  actual_ = static_cast<uint16_t>(n);
  SetRecords(kChangeAdded, n, -1, -1);
  undoChange.kind = kChangeDeleted;

  CCorvelObject* object = nullptr;
  if (Tag() == kTagPreset) {
    auto* preset = new CCorvelPreset();
    const std::u16string name = name_.empty() ? K7Text(kTextNewPreset) : name_;
    preset->SetName(name.c_str(), Length(name));
    object = preset;
  } else if (Tag() == kTagMultisetup) {
    auto* multi = new CCorvelMultiSetup();
    const std::u16string name = name_.empty() ? K7Text(kTextNewMultisetup) : name_;
    multi->SetName(name.c_str(), Length(name));
    object = multi;
  } else {
    object = new CCorvelSample();
  }
  // Filling a slot may move the list's storage, in which the render looks
  // presets and samples up.
  K7RenderHold hold(Link());
  if (!hold.Held() || !list->ReplaceAt(object, n)) {
    delete object;
    return false;
  }
  return true;
}

bool K7AddObjectCommand::Undo() {
  if (actual_ == kNotPlaced) return false;
  K7DeleteObjectCommand remove(Hub(), Tag(), actual_);
  const bool result = remove.Do();
  delete remove.ReleaseRemoved();
  return result;
}

// --- delete ---------------------------------------------------------------------

K7DeleteObjectCommand::K7DeleteObjectCommand(CorvelNexus* hub, CorvelTag tag, uint16_t number)
    : K7ObjCommand(hub, tag), number_(number) {
  label = kLabelDelete;
  modifiesDocument = true;
  SetRecords(kChangeDeleted, number, -1, -1);
  undoChange.kind = kChangeAdded;
}

K7DeleteObjectCommand::~K7DeleteObjectCommand() { delete ReleaseRemoved(); }

CCorvelObject* K7DeleteObjectCommand::ReleaseRemoved() {
  CCorvelObject* object = removed_;
  removed_ = nullptr;
  return Tag() == kTagSample ? nullptr : object;
}

bool K7DeleteObjectCommand::Do() {
  if (K7EngineLink* link = Link()) link->Silence();
  // Inside the guard: when the bank comes back every channel takes its
  // preset again, so none stays on the one taken out (which the command
  // frees when its history entry goes).
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  CCorvelData* bank = Bank();
  CCorvelList* list = ListOf(bank, Tag());
  if (!list || number_ >= static_cast<uint16_t>(list->GetCount()) || !list->GetAt(number_)) return false;
  CCorvelObject* object = list->GetAt(number_);
  if (Tag() == kTagSample && bank->detachedSamples) {
    auto* sample = static_cast<CCorvelSample*>(object);
    // Undo puts the same sample back, so it keeps the data it streams from.
    K7ReleaseStream(sample);
    if (!bank->detachedSamples->Append(sample)) return false;
  }
  removed_ = list->DetachAt(number_);
  return true;
}

bool K7DeleteObjectCommand::Undo() {
  if (!removed_) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  CCorvelData* bank = Bank();
  CCorvelList* list = ListOf(bank, Tag());
  if (!list) return false;
  if (Tag() == kTagSample) {
    auto* sample = static_cast<CCorvelSample*>(removed_);
    removed_ = nullptr;
    if (bank->ReclaimDetachedSample(sample) && list->ReplaceAt(sample, number_)) bank->RefreshZoneTempos();
    return true;
  }
  if (!list->ReplaceAt(removed_, number_)) return false;
  removed_ = nullptr;
  return true;
}

/*
 * Builds the top of the browser tree and keeps its memory branch in step with the bank behind the
 * hub. The root makes the instrument node, which makes one folder per object type, and a folder
 * makes one node per occupied slot of its bank list. Change records reach the instrument node,
 * which finds the affected node by tag and number, creates, deletes or re-reads it, and tells the
 * UI clients. Folder children must stay sorted by number, since lookups by number search on that
 * order.
 */
#include "browser/CorvelMemoryNodes.h"

#include <algorithm>

#include "browser/CorvelLibraryNodes.h"
#include "browser/CorvelSystemNodes.h"
#include "commands/K7ObjectCommands.h"
#include "commands/K7ParameterCommands.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSample.h"

namespace {
constexpr uint32_t kFolderFlags = kNodeExpandable | kNodeAutoPopulate | kNodeHoldsObjects | kNodeSamplerMemory;
constexpr uint32_t kObjectFlags = kNodeRenamable | kNodeDeletable | kNodeBankObject | kNodeSamplerMemory;

bool IsMemoryObjectTag(CorvelTag tag) { return tag == kTagPreset || tag == kTagSample || tag == kTagMultisetup; }
bool IsPresetPartTag(CorvelTag tag) { return tag == kTagLink || tag == kTagVoice || tag == kTagZone; }

// A name that fills all 32 units has no terminator, so the search stops at the end of the array;
// "Kick" followed by a null gives 4 units.
std::u16string NameField(const char16_t (&field)[32]) {
  const char16_t* end = std::find(field, field + 32, u'\0');
  return std::u16string(field, end);
}
}  // namespace

// --- Root -------------------------------------------------------------------------------

CorvelRootNode::CorvelRootNode(CorvelNexus* hub) : CorvelNode(nullptr, kTagNone, 0), hub_(hub) { Attach(); }

// By the time the base destructor runs, clients_ is destroyed and UiClients no longer resolves to
// this class, so the children have to go in this body.
CorvelRootNode::~CorvelRootNode() {
  // The subtree goes while the clients can still be told.
  DeleteChildren();
}

bool CorvelRootNode::Populate() {
  // The instrument node copies hub_ when it is made and attaches itself to the tree, which then
  // owns it, so the pointer can be dropped.
  new CorvelInstrumentNode(this, hub_);
  (new CorvelDesktopNode(this))->Attach();
  new CorvelLibraryNode(this);
  return true;
}

void CorvelRootNode::ConnectHub(CorvelNexus* hub) {
  // Set before populating, because Populate hands hub_ to the new instrument node.
  hub_ = hub;
  EnsurePopulated();
  if (auto* instrument = static_cast<CorvelInstrumentNode*>(FindChildByKind(kNodeInstrument)))
    if (hub) hub->outerSubscriber = instrument;
}

void CorvelRootNode::AddClient(CorvelNodeUiClient* client) {
  if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void CorvelRootNode::RemoveClient(CorvelNodeUiClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

// --- Instrument -------------------------------------------------------------------------

CorvelInstrumentNode::CorvelInstrumentNode(CorvelNode* parent, CorvelNexus* hub)
    : CorvelNode(parent, kTagNone, kNodeExpandable | kNodeAutoPopulate), hub_(hub) {
  Attach();
}

CorvelInstrumentNode::~CorvelInstrumentNode() {
  // The hub must not hand a change record to a node that is gone.
  if (hub_ && hub_->outerSubscriber == this) hub_->outerSubscriber = nullptr;
}

CCorvelData* CorvelInstrumentNode::Bank() const {
  CCorvelDataManager* manager = hub_ ? hub_->DataManager() : nullptr;
  return manager ? manager->GetBank() : nullptr;
}

bool CorvelInstrumentNode::Populate() {
  new CorvelMemoryPresetsNode(this);
  new CorvelMemorySamplesNode(this);
  new CorvelMemoryMultisetupsNode(this);
  return true;
}

// Keeps the folder nodes and updates their content, where the base version would delete and
// rebuild the subtree and so invalidate pointers into it.
void CorvelInstrumentNode::Refresh() {
  for (CorvelNode* child : std::vector<CorvelNode*>(Children())) {
    auto* folder = dynamic_cast<CorvelMemoryFolderNode*>(child);
    if (!folder) continue;
    folder->UpdateFromObject();
    folder->Synchronize();
    // Copied after Synchronize, so it holds the new nodes and none of the deleted ones. A copy is
    // needed because an object whose name changed makes the folder sort its children during the
    // loop.
    for (CorvelNode* object : std::vector<CorvelNode*>(folder->Children())) object->RefreshPopulated(false);
  }
}

CorvelMemoryFolderNode* CorvelInstrumentNode::FindMemoryFolder(CorvelTag tag) const {
  for (CorvelNode* child : Children())
    if (auto* folder = dynamic_cast<CorvelMemoryFolderNode*>(child); folder && folder->TypeTag() == tag) return folder;
  return nullptr;
}

// The range is checked before the number is narrowed to 16 bits; without that, 65541 would wrap to
// 5 and find the wrong object.
CorvelNode* CorvelInstrumentNode::ObjectNode(CorvelTag tag, int32_t number) const {
  CorvelMemoryFolderNode* folder = FindMemoryFolder(tag);
  if (!folder || number < 0 || number > 0xFFFF) return nullptr;
  return folder->FindChildByNumber(static_cast<uint16_t>(number));
}

void CorvelInstrumentNode::Report(CorvelNode* node, const ChangeRecord& record) {
  if (const auto* clients = GetRoot()->UiClients())
    for (CorvelNodeUiClient* c : std::vector<CorvelNodeUiClient*>(*clients)) c->OnNodeChanged(node, record);
}

void CorvelInstrumentNode::WholeRefresh() {
  UpdateFromObject();
  Refresh();
  for (CorvelNode* child : std::vector<CorvelNode*>(Children())) child->RefreshPopulated(false);
}

// Nodes re-read the bank rather than take values from the record, so the bank has to hold the new
// state when the record arrives.
void CorvelInstrumentNode::OnCommandUpdate(const ChangeRecord& record) {
  const CorvelTag tag = record.address.type;
  const int32_t index = record.address.index;
  switch (record.kind) {
    case kChangeAdded:
    case kChangeDeleted:
      if (tag == kTagNone) return WholeRefresh();
      if (IsPresetPartTag(tag)) return OtherChange(record);
      if (!IsMemoryObjectTag(tag)) return;
      if (record.kind == kChangeDeleted) {
        // Delete accepts null, so a record for an object that is not shown does nothing here.
        // Removing a child leaves the others in order, so no sort follows.
        CorvelNode::Delete(ObjectNode(tag, index));
      } else if (CorvelMemoryFolderNode* folder = FindMemoryFolder(tag); folder && index >= 0 && index <= 0xFFFF) {
        // A number is shown once: an add over a number already shown re-reads it.
        if (CorvelNode* present = folder->FindChildByNumber(static_cast<uint16_t>(index)))
          present->UpdateFromObject();
        else
          folder->CreateObjectNode(static_cast<uint16_t>(index));
        // A new node is appended at the end: with 0, 1 and 3 shown, adding 2 gives 0, 1, 3, 2
        // until this sort. FindChildByNumber could miss nodes in an unsorted folder.
        folder->SortByNumber();
      }
      return;
    case kChangeName:
    case kChangeCategory:
      if (!IsMemoryObjectTag(tag)) return;
      if (CorvelNode* node = ObjectNode(tag, index)) {
        node->UpdateFromObject();
        node->Parent()->AfterPopulate();
        Report(node, record);
      }
      return;
    // A node's number is fixed at construction, so a move from 5 to 9 deletes node 5 and makes or
    // re-reads node 9. A target outside 16 bits leaves the old node deleted and creates nothing.
    case kChangeRenumbered: {
      if (!IsMemoryObjectTag(tag)) return;
      CorvelNode::Delete(ObjectNode(tag, index));
      const int32_t to = record.address.subIndex;
      CorvelMemoryFolderNode* folder = FindMemoryFolder(tag);
      if (!folder || to < 0 || to > 0xFFFF) return;
      if (CorvelNode* present = folder->FindChildByNumber(static_cast<uint16_t>(to)))
        present->UpdateFromObject();
      else
        folder->CreateObjectNode(static_cast<uint16_t>(to));
      folder->SortByNumber();
      return;
    }
    // A new order of voices or zones is handled by re-reading and reporting the preset's
    // voice-zones node alone. A preset whose parts are not made yet is skipped.
    case kChangeOrder: {
      if (tag != kTagVoice && tag != kTagZone) return;
      CorvelNode* preset = ObjectNode(kTagPreset, index);
      CorvelNode* zones = preset ? preset->FindChildByKind(kNodePresetVoiceZones) : nullptr;
      if (!zones) return;
      zones->UpdateFromObject();
      zones->Refresh();
      for (CorvelNode* child : std::vector<CorvelNode*>(zones->Children())) child->RefreshPopulated(false);
      Report(zones, record);
      return;
    }
    default:
      return OtherChange(record);
  }
}

// Maps a record to the node that shows the data: links to the preset's links node, voices and
// zones to the preset node itself, system and multisetup changes to the instrument node. A record
// that maps to no node is dropped.
void CorvelInstrumentNode::OtherChange(const ChangeRecord& record) {
  const CorvelTag tag = record.address.type;
  CorvelNode* node = nullptr;
  if (tag == kTagLink) {
    if (CorvelNode* preset = ObjectNode(kTagPreset, record.address.index))
      node = preset->FindChildByKind(kNodePresetLinks);
  } else if (tag == kTagSystem || tag == kTagMultisetup) {
    node = this;
  } else if (tag == kTagPreset || tag == kTagSample) {
    node = ObjectNode(tag, record.address.index);
  } else if (tag == kTagVoice || tag == kTagZone) {
    node = ObjectNode(kTagPreset, record.address.index);
  }
  if (!node) return;
  // The view that changed the parameter has shown it already.
  if (record.kind == kChangeParameters && record.notify) return;
  node->UpdateFromObject();
  const bool keepsOrder =
      record.kind == kChangeDeleted || record.kind == kChangeParameters || record.kind == kChangeSampleData;
  // The parent is told just when the record is about the node's own type. An added voice lands on
  // the preset node, whose tag is kTagPreset, so the folder is not sorted for it.
  if (!keepsOrder && tag == node->TypeTag() && node->Parent()) node->Parent()->AfterPopulate();
  Report(node, record);
}

// --- Memory folders ---------------------------------------------------------------------

CorvelMemoryFolderNode::CorvelMemoryFolderNode(CorvelNode* parent, CorvelTag tag)
    : CorvelNode(parent, tag, kFolderFlags) {}

CorvelInstrumentNode* CorvelMemoryFolderNode::Instrument() const { return dynamic_cast<CorvelInstrumentNode*>(Parent()); }

CCorvelList* CorvelMemoryFolderNode::GetObjectList() const {
  CorvelInstrumentNode* instrument = Instrument();
  CCorvelData* bank = instrument ? instrument->Bank() : nullptr;
  if (!bank) return nullptr;
  if (TypeTag() == kTagPreset) return bank->presets;
  if (TypeTag() == kTagSample) return bank->samples;
  if (TypeTag() == kTagMultisetup) return bank->multisetups;
  return nullptr;
}

bool CorvelMemoryFolderNode::Populate() {
  CCorvelList* list = GetObjectList();
  // Returning false leaves the node unmarked, so the next EnsurePopulated tries again.
  if (!list) return false;
  const int32_t count = std::min<int32_t>(list->GetCount(), 0x10000);
  // Empty slots are skipped, so a child's position is not its number: objects in slots 0, 2 and 5
  // become children 0, 1 and 2. Walking upwards leaves the children sorted.
  for (int32_t i = 0; i < count; ++i)
    if (list->GetAt(i)) CreateObjectNode(static_cast<uint16_t>(i));
  return true;
}

// Gives FindChildByNumber the ascending order it depends on. Observers are told even when nothing
// moved, so a changed name reaches them this way too.
void CorvelMemoryFolderNode::SortByNumber() {
  auto& children = MutableChildren();
  std::stable_sort(children.begin(), children.end(),
                   [](const CorvelNode* a, const CorvelNode* b) { return a->ObjectNumber() < b->ObjectNumber(); });
  NotifyChildrenChanged();
}

// Compares the numbers shown with the occupied slots and touches just the difference, so nodes of
// surviving objects stay valid. With 0, 1, 4 shown and 0, 2, 4 occupied, node 1 is deleted and
// node 2 is made.
void CorvelMemoryFolderNode::Synchronize() {
  CCorvelList* list = GetObjectList();
  if (!list) {
    DeleteChildren();
    return;
  }
  std::set<int32_t> present, wanted;
  for (CorvelNode* child : Children())
    if (child->ObjectNumber() >= 0) present.insert(child->ObjectNumber());
  const int32_t count = std::min<int32_t>(list->GetCount(), 0x10000);
  for (int32_t i = 0; i < count; ++i)
    if (list->GetAt(i)) wanted.insert(i);
  std::vector<int32_t> add;
  std::set_difference(wanted.begin(), wanted.end(), present.begin(), present.end(), std::back_inserter(add));
  for (CorvelNode* child : std::vector<CorvelNode*>(Children().rbegin(), Children().rend()))
    if (child->ObjectNumber() >= 0 && !wanted.count(child->ObjectNumber())) CorvelNode::Delete(child);
  // Deletions alone keep the order and have already been announced by Unlink, so the sort is left
  // out.
  if (add.empty()) return;
  for (int32_t number : add) CreateObjectNode(static_cast<uint16_t>(number));
  SortByNumber();
}

CorvelMemoryPresetsNode::CorvelMemoryPresetsNode(CorvelNode* parent) : CorvelMemoryFolderNode(parent, kTagPreset) {
  // Attach is called from the concrete class, not the folder base: clients told of the node may
  // call virtuals such as GetKind, which resolve to the final class once its constructor body
  // runs.
  Attach();
}
void CorvelMemoryPresetsNode::CreateObjectNode(uint16_t number) { new CorvelMemoryPresetNode(this, number); }

CorvelMemorySamplesNode::CorvelMemorySamplesNode(CorvelNode* parent) : CorvelMemoryFolderNode(parent, kTagSample) {
  Attach();
}
void CorvelMemorySamplesNode::CreateObjectNode(uint16_t number) { new CorvelMemorySampleNode(this, number); }

CorvelMemoryMultisetupsNode::CorvelMemoryMultisetupsNode(CorvelNode* parent)
    : CorvelMemoryFolderNode(parent, kTagMultisetup) {
  Attach();
}
void CorvelMemoryMultisetupsNode::CreateObjectNode(uint16_t number) { new CorvelMemoryMultisetupNode(this, number); }

// --- Memory objects ---------------------------------------------------------------------

CorvelMemoryObjectNode::CorvelMemoryObjectNode(CorvelNode* parent, CorvelTag tag, uint16_t number, uint32_t flags)
    : CorvelNode(parent, tag, flags, kNodeObjectNameLimit), number_(number) {}

CCorvelData* CorvelMemoryObjectNode::Bank() const {
  auto* folder = dynamic_cast<CorvelMemoryFolderNode*>(Parent());
  CorvelInstrumentNode* instrument = folder ? folder->Instrument() : nullptr;
  return instrument ? instrument->Bank() : nullptr;
}

CorvelNexus* CorvelMemoryObjectNode::HubOfNode() const {
  auto* folder = dynamic_cast<CorvelMemoryFolderNode*>(Parent());
  CorvelInstrumentNode* instrument = folder ? folder->Instrument() : nullptr;
  return instrument ? instrument->Hub() : nullptr;
}

CCorvelPreset* CorvelMemoryObjectNode::GetPreset() const {
  CCorvelData* bank = Bank();
  if (TypeTag() != kTagPreset || !bank || !bank->presets || number_ >= bank->presets->GetCount()) return nullptr;
  return bank->presets->GetPreset(number_);
}

CCorvelSample* CorvelMemoryObjectNode::GetSample() const {
  CCorvelData* bank = Bank();
  if (TypeTag() != kTagSample || !bank || !bank->samples || number_ >= bank->samples->GetCount()) return nullptr;
  return bank->samples->GetSample(number_);
}

CCorvelMultiSetup* CorvelMemoryObjectNode::GetMultiSetup() const {
  CCorvelData* bank = Bank();
  if (TypeTag() != kTagMultisetup || !bank || !bank->multisetups || number_ >= bank->multisetups->GetCount())
    return nullptr;
  return bank->multisetups->GetMultiSetup(number_);
}

// The typed getters return null for other tags, so at most one branch applies. If the object is
// gone, none does and the node ends up with an empty name and category.
void CorvelMemoryObjectNode::UpdateFromObject() {
  std::u16string name, category;
  if (CCorvelPreset* preset = GetPreset()) {
    name = NameField(preset->name);
    category = NameField(preset->category);
  } else if (CCorvelSample* sample = GetSample()) {
    name = NameField(sample->name);
    category = NameField(sample->category);
    // A sample of a ROM sample set keeps its name.
    if (sample->romSetId.IsZero())
      SetFlags(kNodeRenamable, kNodeReadOnly);
    else
      SetFlags(kNodeReadOnly, kNodeRenamable);
  } else if (CCorvelMultiSetup* multisetup = GetMultiSetup()) {
    name = NameField(multisetup->name);
  }
  CorvelTrimTrailingBlanks(name);
  CorvelTrimTrailingBlanks(category);
  // The blanks are cut before comparing, so padding in the stored field does not count as a
  // change. The sample flags above are already set by now, so they follow the object even when the
  // text is the same.
  if (name == Name() && category == category_) return;
  AssignName(name);
  category_ = category;
  // Before the node is attached its folder has nothing to re-sort.
  if (IsAttached() && Parent()) Parent()->AfterPopulate();
}

int CorvelMemoryObjectNode::GetVoiceCount() const {
  CCorvelPreset* preset = GetPreset();
  return preset && preset->GetVoices() ? preset->GetVoices()->GetCount() : 0;
}

int CorvelMemoryObjectNode::GetLinkCount() const {
  CCorvelPreset* preset = GetPreset();
  return preset && preset->GetLinks() ? preset->GetLinks()->GetCount() : 0;
}

int CorvelMemoryObjectNode::GetZoneCount(uint16_t voice) const {
  CCorvelPreset* preset = GetPreset();
  if (voice == kNoVoice || !preset || !preset->GetVoices() || voice >= preset->GetVoices()->GetCount()) return 0;
  const CCorvelVoice* v = preset->GetVoices()->GetVoice(voice);
  return v ? v->GetZoneCount() : 0;
}

// The added 1 keeps 0 free to mean a missing voice, so group 0 is returned as 1.
int CorvelMemoryObjectNode::GetVoiceGroup(uint16_t voice) const {
  CCorvelPreset* preset = GetPreset();
  if (voice == kNoVoice || !preset || !preset->GetVoices() || voice >= preset->GetVoices()->GetCount()) return 0;
  const CCorvelVoice* v = preset->GetVoices()->GetVoice(voice);
  return v ? v->group + 1 : 0;
}

namespace {
// A key parameter as a 16-bit number, whatever kind the command returned.
uint16_t KeyOf(const CorvelValue& v) {
  switch (v.kind) {
    // Goes through int32_t because converting a negative float straight to an unsigned type is
    // undefined. The fraction is dropped: 60.9 gives 60.
    case kCorvelValueFloat: return static_cast<uint16_t>(static_cast<int32_t>(v.AsFloat()));
    case kCorvelValueDouble: return static_cast<uint16_t>(static_cast<int32_t>(v.AsDouble()));
    case kCorvelValueBool: return v.AsBool();
    default: return static_cast<uint16_t>(v.AsInt());
  }
}

constexpr int32_t kVoiceLowKey = 45, kVoiceHighKey = 47, kZoneLowKey = 309, kZoneHighKey = 311;
}  // namespace

void CorvelMemoryObjectNode::GetVoiceKeyRange(uint16_t voice, uint16_t* low, uint16_t* high) const {
  uint16_t l = 255, h = 255;
  if (voice != kNoVoice && static_cast<int>(voice) < GetVoiceCount()) {
    ParamRecord records[2];
    records[0].param = kVoiceLowKey;
    records[1].param = kVoiceHighKey;
    // Read directly: a query is no step of the history.
    K7GetVoiceParametersCommand read(HubOfNode(), number_, voice, 2, records);
    if (read.Do()) {
      l = KeyOf(records[0].value);
      h = KeyOf(records[1].value);
    }
  }
  if (low) *low = l;
  if (high) *high = h;
}

void CorvelMemoryObjectNode::GetZoneKeyRange(uint16_t voice, uint16_t zone, uint16_t* low, uint16_t* high) const {
  const int zones = GetZoneCount(voice);
  if (zones == 1 && zone == 0) {
    GetVoiceKeyRange(voice, low, high);
    return;
  }
  uint16_t l = 255, h = 255;
  // With three zones, zone 2 is read, while zone 3 keeps 255 and 255. A voice without zones ends
  // the same way.
  if (zone < zones) {
    ParamRecord records[2];
    records[0].param = kZoneLowKey;
    records[1].param = kZoneHighKey;
    K7GetSampleZoneParametersCommand read(HubOfNode(), number_, voice, zone, 2, records);
    if (read.Do()) {
      l = KeyOf(records[0].value);
      h = KeyOf(records[1].value);
    }
  }
  if (low) *low = l;
  if (high) *high = h;
}

bool CorvelMemoryObjectNode::SetCategory(const std::u16string& text) {
  if (text == category_) return false;
  CorvelNexus* hub = HubOfNode();
  if (!hub) return false;
  // The processor takes the command over, recorded or deleted.
  if (!hub->Submit(new K7SetObjectCategoryCommand(hub, TypeTag(), number_, category_, text), true)) return false;
  // Updated after the command is accepted, so a refusal leaves the old category in place. The
  // command is built while category_ still holds the old text, which it needs beside the new one.
  category_ = text;
  return true;
}

CorvelMemoryPresetNode::CorvelMemoryPresetNode(CorvelNode* parent, uint16_t number)
    : CorvelMemoryObjectNode(parent, kTagPreset, number, kObjectFlags | kNodeExpandable | kNodeAutoPopulate) {
  // Read before Attach, so the clients are told of a node that already has its name. The parent
  // pointer is set by then, which is enough to reach the bank.
  UpdateFromObject();
  Attach();
}

// The voice-zones and voice-processing nodes share kTagVoice, so they are told apart by kind, not
// by tag.
bool CorvelMemoryPresetNode::Populate() {
  new CorvelPresetVoiceZonesNode(this);
  new CorvelPresetLinksNode(this);
  new CorvelPresetVoiceProcessingNode(this);
  return true;
}

CorvelMemorySampleNode::CorvelMemorySampleNode(CorvelNode* parent, uint16_t number)
    : CorvelMemoryObjectNode(parent, kTagSample, number, kObjectFlags) {
  UpdateFromObject();
  Attach();
}

// Scans the whole bank on each call and leaves a preset at its first hit. The set is cleared
// first, so it is empty when no bank can be reached; the pointer must not be null.
void CorvelMemorySampleNode::FindPresetsUsingSample(std::set<uint16_t>* presets) const {
  presets->clear();
  auto* folder = dynamic_cast<CorvelMemoryFolderNode*>(Parent());
  CorvelInstrumentNode* instrument = folder ? folder->Instrument() : nullptr;
  CCorvelData* bank = instrument ? instrument->Bank() : nullptr;
  if (!bank || !bank->presets) return;
  for (int32_t p = 0; p < std::min<int32_t>(bank->presets->GetCount(), 0x10000); ++p) {
    const CCorvelPreset* preset = bank->presets->GetPreset(p);
    const CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
    for (int32_t v = 0; voices && v < voices->GetCount(); ++v) {
      const CCorvelVoice* voice = voices->GetVoice(v);
      for (int32_t z = 0; voice && z < voice->GetZoneCount(); ++z) {
        const CCorvelSampleZone* zone = voice->GetZone(z);
        if (zone && zone->sampleIndex == Number()) {
          presets->insert(static_cast<uint16_t>(p));
          // Ends the voice loop as well, since the break leaves just the zone loop.
          v = voices->GetCount();
          break;
        }
      }
    }
  }
}

CorvelMemoryMultisetupNode::CorvelMemoryMultisetupNode(CorvelNode* parent, uint16_t number)
    : CorvelMemoryObjectNode(parent, kTagMultisetup, number, kObjectFlags) {
  UpdateFromObject();
  Attach();
}

/*
 * Builds the browser's memory tree over a started hub and supplies undoable edits to drive it. The
 * rig fills the bank's lists first and connects the tree afterwards, so the first population
 * already finds the objects. A test hands an edit to Submit, the hub runs it, and the folders have
 * to follow from the edit's change record. ExpectMirrors then reads the bank's lists directly and
 * compares them with the nodes, so the tree is never checked against itself.
 */
#pragma once
// A hub without an output device (the engine and the bank exist, no audio
// runs), the tree over it, and edits of its bank in the form the bank's
// commands take: each changes the bank inside the quiesce guard and reports
// its change record to the hub for Do and for Undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/CorvelMemoryNodes.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "samples/CorvelSample.h"
#include "support/TestRegistry.h"
#include "tests/browser/NodeRig.h"

// A name of 32 units or more fills the field and leaves no terminator, so readers must stop at 32
// by themselves. A shorter one is padded with zeros: "Pad" leaves 29.
inline void SetName32(char16_t (&field)[32], const std::u16string& name) {
  std::fill(field, field + 32, u'\0');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 32), field);
}

// Every tag other than preset and sample yields the multisetups, so callers must pass one of the
// three object tags.
inline CCorvelList* BankList(CCorvelData* bank, CorvelTag tag) {
  if (tag == kTagPreset) return bank->presets;
  if (tag == kTagSample) return bank->samples;
  return bank->multisetups;
}

// The caller owns the new object until a list takes it.
inline CCorvelObject* MakeObject(CorvelTag tag, const std::u16string& name) {
  if (tag == kTagPreset) {
    auto* p = new CCorvelPreset();
    SetName32(p->name, name);
    return p;
  }
  if (tag == kTagSample) {
    auto* s = new CCorvelSample();
    SetName32(s->name, name);
    return s;
  }
  auto* m = new CCorvelMultiSetup();
  SetName32(m->name, name);
  return m;
}

// The casts are unchecked, so the tag must match the object's real class. Any tag but these three
// leaves the object as it is.
inline void RenameObject(CCorvelObject* o, CorvelTag tag, const std::u16string& name) {
  if (tag == kTagPreset) SetName32(static_cast<CCorvelPreset*>(o)->name, name);
  if (tag == kTagSample) SetName32(static_cast<CCorvelSample*>(o)->name, name);
  if (tag == kTagMultisetup) SetName32(static_cast<CCorvelMultiSetup*>(o)->name, name);
}

class BankEdit : public Command {
 protected:
  BankEdit(CorvelNexus* hub, CorvelTag tag) : hub_(hub), tag_(tag) {
    subscriber = hub;
    modifiesDocument = true;
  }
  // Looked up through the hub on every call, so an edit keeps no list pointer between Do, Undo and
  // redo.
  CCorvelList* List() const { return BankList(hub_->DataManager()->GetBank(), tag_); }
  // Only a renumbering uses subIndex, for the new number; the other edits leave it at -1.
  static ChangeRecord Record(int32_t kind, CorvelTag tag, int32_t index, int32_t subIndex = -1) {
    ChangeRecord r;
    r.kind = kind;
    r.address.type = tag;
    r.address.index = index;
    r.address.subIndex = subIndex;
    return r;
  }
  CorvelNexus* hub_;
  CorvelTag tag_;
};

class AddObjectEdit : public BankEdit {
 public:
  AddObjectEdit(CorvelNexus* hub, CorvelTag tag, int32_t number, std::u16string name)
      : BankEdit(hub, tag), number_(number), name_(std::move(name)) {
    doChange = Record(kChangeAdded, tag, number);
    undoChange = Record(kChangeDeleted, tag, number);
  }
  bool Do() override {
    EngineQuiesce hold(hub_, false);
    // Lists have empty slots, and a number beyond the count is free as well. With presets 3, 9 and
    // 12, number 7 lies below the count but its slot is null, so the add goes ahead; number 9
    // would be refused instead of replacing its object.
    if (List()->GetCount() > number_ && List()->GetAt(number_)) return false;
    return List()->ReplaceAt(MakeObject(tag_, name_), number_);
  }
  bool Undo() override {
    EngineQuiesce hold(hub_, false);
    // The object is destroyed here and a redo builds a new one from name_, so a pointer to the
    // added object does not survive an undo.
    delete List()->DetachAt(number_);
    return true;
  }

 private:
  int32_t number_;
  std::u16string name_;
};

class RenameObjectEdit : public BankEdit {
 public:
  RenameObjectEdit(CorvelNexus* hub, CorvelTag tag, int32_t number, std::u16string name)
      : BankEdit(hub, tag), number_(number), name_(std::move(name)) {
    // One record serves both directions because it carries only the number; whoever receives it
    // has to read the current name from the bank.
    doChange = undoChange = Record(kChangeName, tag, number);
  }
  bool Do() override { return Swap(); }
  bool Undo() override { return Swap(); }

 private:
  // Exchanges the object's name with name_, so the same step does and undoes. Renaming "Setup" to
  // "Setup B" leaves "Setup" in name_, and the next call puts it back. This holds only while Do
  // and Undo alternate.
  bool Swap() {
    CCorvelObject* o = List()->GetAt(number_);
    if (!o) return false;
    std::u16string old;
    if (tag_ == kTagPreset) static_cast<CCorvelPreset*>(o)->GetName(old);
    if (tag_ == kTagSample) old.assign(static_cast<CCorvelSample*>(o)->name, 32);
    if (tag_ == kTagMultisetup) old.assign(static_cast<CCorvelMultiSetup*>(o)->name, 32);
    // Without a terminator find gives npos and min keeps the whole length, so a name of 32 units
    // stays complete. For "Kick" in a sample's field find gives 4 and the padding is cut.
    old.resize(std::min(old.size(), old.find(u'\0')));
    RenameObject(o, tag_, name_);
    name_ = old;
    return true;
  }
  int32_t number_;
  std::u16string name_;
};

class RenumberObjectEdit : public BankEdit {
 public:
  RenumberObjectEdit(CorvelNexus* hub, CorvelTag tag, int32_t from, int32_t to)
      : BankEdit(hub, tag), from_(from), to_(to) {
    doChange = Record(kChangeRenumbered, tag, from, to);
    undoChange = Record(kChangeRenumbered, tag, to, from);
  }
  bool Do() override { return Move(from_, to_); }
  bool Undo() override { return Move(to_, from_); }

 private:
  bool Move(int32_t from, int32_t to) {
    EngineQuiesce hold(hub_, false);
    // The target is tested before anything is detached, so a refused move leaves the object at its
    // old number.
    if (List()->GetCount() > to && List()->GetAt(to)) return false;
    CCorvelObject* o = List()->DetachAt(from);
    return o && List()->ReplaceAt(o, to);
  }
  int32_t from_, to_;
};

// Between Do and Undo the edit owns the detached object, and Undo puts back that same object, not
// a copy.
class DeleteObjectEdit : public BankEdit {
 public:
  DeleteObjectEdit(CorvelNexus* hub, CorvelTag tag, int32_t number) : BankEdit(hub, tag), number_(number) {
    doChange = Record(kChangeDeleted, tag, number);
    undoChange = Record(kChangeAdded, tag, number);
  }
  ~DeleteObjectEdit() override { delete held_; }
  bool Do() override {
    EngineQuiesce hold(hub_, false);
    held_ = List()->DetachAt(number_);
    return held_ != nullptr;
  }
  bool Undo() override {
    EngineQuiesce hold(hub_, false);
    const bool ok = List()->ReplaceAt(held_, number_);
    // Once the list has the object again the edit must let go of it, or the destructor would
    // delete an object still in the bank.
    if (ok) held_ = nullptr;
    return ok;
  }

 private:
  int32_t number_;
  CCorvelObject* held_ = nullptr;
};

// Changes nothing and reports a change of the given kind.
class ReportEdit : public BankEdit {
 public:
  // The tag may be one without a list, such as a voice or the system, because this edit never
  // calls List().
  ReportEdit(CorvelNexus* hub, int32_t kind, CorvelTag tag, int32_t index) : BankEdit(hub, tag) {
    doChange = undoChange = Record(kind, tag, index);
  }
  bool Do() override { return true; }
  bool Undo() override { return true; }
};

// The order of the members matters, as they are destroyed in reverse: the tree first, then the
// client, then the hub it was connected to, and the registry last.
struct MemoryRig {
  TestRegistry registry;
  CorvelNexus hub;
  RecordingClient client;  // outlives the tree, which tells it of the last nodes
  std::unique_ptr<CorvelRootNode> root;
  CCorvelData* bank = nullptr;

  // The bank holds the named objects at their numbers before the tree is made.
  using Objects = std::vector<std::pair<int32_t, std::u16string>>;
  explicit MemoryRig(const Objects& presets = {}, const Objects& samples = {}, const Objects& multisetups = {}) {
    {
      OsRegistryKey key;
      EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
      EXPECT_EQ(key.SetString(u"ALSA Device", u"tarrow_no_such_pcm"), kOsRegOk);
    }
    AudioStartSettings s;
    s.audioType = kCorvelAudioDirectSound;
    s.sampleRate = 48000;
    s.bufferSize = 128;
    EXPECT_EQ(hub.Start(s), 2);
    bank = hub.DataManager() ? hub.DataManager()->GetBank() : nullptr;
    // Without a bank no tree is made and root stays null, so tests must not call Instrument,
    // Folder or Object in that case.
    if (!bank) return;
    {
      EngineQuiesce hold(&hub, false);
      for (auto [tag, objects] : {std::pair{kTagPreset, presets}, {kTagSample, samples}, {kTagMultisetup, multisetups}})
        for (const auto& [number, name] : objects) BankList(bank, tag)->ReplaceAt(MakeObject(tag, name), number);
    }
    root = std::make_unique<CorvelRootNode>();
    // Added before the hub is connected, so the client hears of the nodes made at start-up. A test
    // that compares added minus removed with the number of nodes in the tree relies on this.
    root->AddClient(&client);
    root->ConnectHub(&hub);
  }
  CorvelInstrumentNode* Instrument() const {
    return static_cast<CorvelInstrumentNode*>(root->FindChildByKind(kNodeInstrument));
  }
  CorvelMemoryFolderNode* Folder(CorvelTag tag) const { return Instrument()->FindMemoryFolder(tag); }
  CorvelMemoryObjectNode* Object(CorvelTag tag, uint16_t number) const {
    return static_cast<CorvelMemoryObjectNode*>(Folder(tag)->FindChildByNumber(number));
  }
  bool Submit(Command* c) { return hub.Submit(c, true); }

  // The folder's children as numbers and names, in child order.
  static Objects Shown(const CorvelNode* folder) {
    Objects out;
    for (const CorvelNode* c : folder->Children()) out.push_back({c->ObjectNumber(), c->Name()});
    return out;
  }
  // The bank's objects of the tag as the tree should show them.
  Objects InBank(CorvelTag tag) const {
    Objects out;
    CCorvelList* list = BankList(bank, tag);
    // The slot index is the object's number, so empty slots are skipped without shifting the
    // numbers that follow.
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      CCorvelObject* o = list->GetAt(i);
      if (!o) continue;
      std::u16string name;
      if (tag == kTagPreset) static_cast<CCorvelPreset*>(o)->GetName(name);
      if (tag == kTagSample) name.assign(static_cast<CCorvelSample*>(o)->name, 32);
      if (tag == kTagMultisetup) name.assign(static_cast<CCorvelMultiSetup*>(o)->name, 32);
      name.resize(std::min(name.size(), name.find(u'\0')));
      // The bank keeps trailing blanks but the tree shows names without them: "Piano   " is
      // expected as "Piano".
      CorvelTrimTrailingBlanks(name);
      out.push_back({i, name});
    }
    return out;
  }
  // Whole lists are compared, so a missing, extra or misplaced node fails as much as a wrong name.
  // The bank is read in rising number order, and the folder's children must stand in that order
  // too.
  void ExpectMirrors() const {
    for (CorvelTag tag : {kTagPreset, kTagSample, kTagMultisetup}) EXPECT_EQ(Shown(Folder(tag)), InBank(tag)) << tag;
  }
};

/*
 * Fill writes a known bank straight into the hub's data and refreshes the root bridge, and the
 * other helpers then look at the result from two sides. Names reads the bank's lists themselves,
 * while NodeOf, ObjectBridge and Categories go through the browser's folder nodes and the rig's
 * map of bridges. A test calls Fill first, sets the frame's selection with Select, runs a command
 * on a bridge and compares Names and UndoLabel with what it expects.
 */
#pragma once
// Small banks built in code for the memory bridges' tests, and the ways the
// tests reach the folders, the objects and their bridges.
#include <QMenu>
#include <algorithm>
#include <map>

#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "commands/K7ObjectCommands.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "tests/bridges/BridgeRig.h"

namespace memtest {

struct Obj {
  int number;
  std::u16string name;
  std::u16string category = {};
  // A sample number, which need not be in the bank; -1 leaves the zone as the new preset has it.
  int plays = -1;  // a preset's first zone plays this sample
};

// Zeroes the whole field first, so a shorter name leaves nothing behind. Longer text is cut at 32
// units, and a text of 32 or more fills the field with no terminator.
inline void Put32(char16_t (&field)[32], const std::u16string& text) {
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(text.begin(), std::min<size_t>(text.size(), 32), field);
}

// The memory holds exactly these objects (samples are the rig's sine).
inline void Fill(BridgeRig& r, const std::vector<Obj>& presets, const std::vector<Obj>& samples = {},
          const std::vector<Obj>& multis = {}) {
  {
    EngineQuiesce change(r.hub, true);
    // A failed assert leaves only Fill, not the test that called it.
    ASSERT_TRUE(change.Held());
    CCorvelData& bank = *r.hub->DataManager()->GetBank();
    bank.presets->DeleteAll();
    bank.samples->DeleteAll();
    bank.multisetups->DeleteAll();
    for (const Obj& o : presets) {
      auto* p = new CCorvelPreset();
      Put32(p->name, o.name);
      Put32(p->category, o.category);
      if (o.plays >= 0) p->GetVoices()->GetVoice(0)->GetZone(0)->sampleIndex = static_cast<int16_t>(o.plays);
      bank.presets->ReplaceAt(p, o.number);
    }
    for (const Obj& o : samples) {
      CCorvelSample* s = SineBank::MakeSine();
      Put32(s->name, o.name);
      Put32(s->category, o.category);
      bank.samples->ReplaceAt(s, o.number);
    }
    for (const Obj& o : multis) {
      auto* m = new CCorvelMultiSetup();
      Put32(m->name, o.name);
      bank.multisetups->ReplaceAt(m, o.number);
    }
    // Comes after the last ReplaceAt, while the engine is still held.
    change.Reattach(true);
  }
  // Runs after the block has ended the hold, on the finished bank.
  r.Bridge()->OnRefresh();
}

// The choice is made once, at the first call; later calls return the same object even if the
// global changes.
inline CCorvelClipboard& Clipboard() {
  static CCorvelClipboard* clip = gCorvelClipboard ? gCorvelClipboard : new CCorvelClipboard();
  return *clip;
}

inline CorvelMemoryFolderNode* FolderOf(BridgeRig& r, CorvelTag tag) { return r.Instrument()->FindMemoryFolder(tag); }
// Null when the bridge found is of another class.
inline CMemoryFolderUiBridge* FolderBridge(BridgeRig& r, CorvelTag tag) {
  return dynamic_cast<CMemoryFolderUiBridge*>(r.map.Find(FolderOf(r, tag)));
}
inline CorvelMemoryObjectNode* NodeOf(BridgeRig& r, CorvelTag tag, int n) {
  return dynamic_cast<CorvelMemoryObjectNode*>(FolderOf(r, tag)->FindChildByNumber(static_cast<uint16_t>(n)));
}
inline CMemoryObjectUiBridge* ObjectBridge(BridgeRig& r, CorvelTag tag, int n) {
  return dynamic_cast<CMemoryObjectUiBridge*>(r.map.Find(NodeOf(r, tag, n)));
}
// Replaces the selection and keeps the order of the numbers. A null from ObjectBridge is pushed as
// it is, so give only numbers that Fill has placed.
inline void Select(BridgeRig& r, CorvelTag tag, std::initializer_list<int> numbers) {
  r.frame.selection.clear();
  for (int n : numbers) r.frame.selection.push_back(ObjectBridge(r, tag, n));
}
inline bool Enabled(CCorvelUiBridge* b, int id) {
  CorvelCommandUpdate u;
  u.id = id;
  // A command the bridge doesn't know fails here, apart from one that is known but disabled.
  EXPECT_TRUE(b->OnUpdateCommand(&u)) << id;
  return u.enabled;
}

// Number to name of the bank's objects of a tag.
inline std::map<int, std::u16string> Names(BridgeRig& r, CorvelTag tag) {
  std::map<int, std::u16string> out;
  CCorvelList* list = K7ObjectList(r.hub->DataManager()->GetBank(), tag);
  // The index in the list is the object's number; empty slots are skipped, and a tag without a
  // list gives an empty map.
  for (int i = 0; list && i < list->GetCount(); ++i) {
    const CCorvelObject* o = list->GetAt(i);
    if (!o) continue;
    // Any tag other than preset and sample is read as a multi setup, so pass no fourth kind.
    const char16_t* name = tag == kTagPreset    ? static_cast<const CCorvelPreset*>(o)->name
                           : tag == kTagSample ? static_cast<const CCorvelSample*>(o)->name
                                               : static_cast<const CCorvelMultiSetup*>(o)->name;
    // The search stops at 32, since a full field has no terminator.
    out[i] = std::u16string(name, std::find(name, name + 32, u'\0'));
  }
  return out;
}
inline std::map<int, std::u16string> Categories(BridgeRig& r) {
  std::map<int, std::u16string> out;
  for (CorvelNode* c : FolderOf(r, kTagPreset)->Children())
    out[c->ObjectNumber()] = static_cast<CorvelMemoryObjectNode*>(c)->Category();
  return out;
}
// 0 stands for an empty undo history.
inline uint32_t UndoLabel(BridgeRig& r) { return r.hub->PeekUndo() ? r.hub->PeekUndo()->label : 0; }

inline void SetNumberMode(int mode) {
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  ASSERT_EQ(key.SetDword(u"Show Object Numbers", static_cast<uint32_t>(mode)), kOsRegOk);
}

}  // namespace memtest

#pragma once
// A bank whose preset 0 is built by each test from voices (group, key range,
// zones) and links (the preset each points to), with the bridges of the
// preset's voices-and-zones, links and voice processing nodes, the object
// clipboard, and a scripted paste placement.
#include <functional>
#include <string>
#include <vector>

#include "browser/bridges/CMemoryLinksUiBridge.h"
#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"
#include "browser/bridges/CorvelPresetParts.h"
#include "engine/core/CorvelEngine.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "tests/bridges/BridgeRig.h"

struct ZoneSpec {
  int key;  // the original key, which tells the zones apart
  int low = 0, high = 127;
};
struct VoiceSpec {
  int group;  // 1..99
  int low, high;
  std::vector<ZoneSpec> zones;
};

inline int ReadParam(CCorvelVoice* v, int id) {
  CorvelValue x;
  v->Param(id, x, 0, nullptr, nullptr);
  return x.AsInt();
}
inline int ReadParam(CCorvelSampleZone* z, int id) {
  CorvelValue x;
  z->Param(id, x, 0, nullptr, nullptr);
  return x.AsInt();
}

struct PresetPartsRig {
  BridgeRig rig;
  CCorvelClipboard clipboard;
  std::vector<CorvelPartPasteRequest> pasteRequests;

  PresetPartsRig() {
    if (rig.hub->Engine()) rig.hub->Engine()->realTime = false;
    FillMemory(rig);
  }
  ~PresetPartsRig() { CorvelSetPartPasteRunner(nullptr); }

  CCorvelData& Bank() const { return *rig.hub->DataManager()->GetBank(); }
  CCorvelPreset* Preset(int n = 0) const { return Bank().presets->GetPreset(n); }

  // Preset n gets exactly these voices and links (the link targets).
  void Build(const std::vector<VoiceSpec>& voices, const std::vector<int>& links = {}, int n = 0) {
    {
      EngineQuiesce change(rig.hub, true);
      ASSERT_TRUE(change.Held());
      if (!Preset(n)) Bank().presets->ReplaceAt(new CCorvelPreset(), n);
      CCorvelPreset* p = Preset(n);
      p->GetVoices()->DeleteAll();
      p->GetLinks()->DeleteAll();
      for (const VoiceSpec& s : voices) {
        auto* v = new CCorvelVoice();
        v->GetZones()->DeleteAll();
        for (const ZoneSpec& zs : s.zones) {
          auto* z = new CCorvelSampleZone();
          z->sampleIndex = 1;
          z->originalKey = static_cast<uint8_t>(zs.key);
          Write(z, CCorvelSampleZone::kIdKeyLow, zs.low);
          Write(z, CCorvelSampleZone::kIdKeyLow + 2, zs.high);
          v->GetZones()->Append(z);
        }
        v->group = static_cast<uint8_t>(s.group - 1);
        Write(v, 45, s.low);
        Write(v, 47, s.high);
        p->GetVoices()->Append(v);
      }
      for (int target : links) {
        auto* l = new CCorvelVoice();
        l->GetOscillator()->linkFlag = 1;
        l->GetOscillator()->linkTarget = static_cast<int16_t>(target);
        p->GetLinks()->Append(l);
      }
      change.Reattach(true);
    }
    rig.Bridge()->OnRefresh();
    if (CorvelNode* node = PresetNode(n)) node->EnsurePopulated();
  }
  static void Write(CCorvelVoice* v, int id, int value) {
    CorvelValue x = CorvelValue::Int(value);
    v->Param(id, x, 1, nullptr, nullptr);
  }
  static void Write(CCorvelSampleZone* z, int id, int value) {
    CorvelValue x = CorvelValue::Int(value);
    z->Param(id, x, 1, nullptr, nullptr);
  }

  // A link to nowhere at the index of preset 0's links (the slots between stay empty).
  void PutLinkAt(int index) {
    EngineQuiesce change(rig.hub, false);
    auto* link = new CCorvelVoice();
    link->GetOscillator()->linkFlag = 1;
    link->GetOscillator()->linkTarget = 16383;
    Preset()->GetLinks()->ReplaceAt(link, index);
    change.Reattach(false);
  }

  CorvelNode* PresetNode(int n = 0) const {
    CorvelMemoryFolderNode* folder = rig.Instrument()->FindMemoryFolder(kTagPreset);
    return folder ? folder->FindChildByNumber(static_cast<uint16_t>(n)) : nullptr;
  }
  CCorvelUiBridge* Part(int kind) const {
    CorvelNode* preset = PresetNode();
    CorvelNode* part = preset ? preset->FindChildByKind(kind) : nullptr;
    return part ? rig.map.Find(part) : nullptr;
  }
  CMemoryVoiceZonesUiBridge* Zones() const {
    return dynamic_cast<CMemoryVoiceZonesUiBridge*>(Part(kNodePresetVoiceZones));
  }
  CMemoryLinksUiBridge* Links() const { return dynamic_cast<CMemoryLinksUiBridge*>(Part(kNodePresetLinks)); }
  CMemoryVoiceProcessingUiBridge* Processing() const {
    return dynamic_cast<CMemoryVoiceProcessingUiBridge*>(Part(kNodePresetVoiceProcessing));
  }

  // "group:key,key" per voice (the zones by their original keys).
  std::string Shape(int n = 0) const {
    std::string s;
    CCorvelVoiceList* voices = Preset(n)->GetVoices();
    for (int i = 0; i < voices->GetCount(); ++i) {
      CCorvelVoice* v = voices->GetVoice(i);
      // Appended piece by piece: GCC 12 at -O3 warns falsely on "x" + std::string.
      if (!s.empty()) s += ' ';
      s += std::to_string(v ? v->group + 1 : 0) + ":";
      for (int z = 0; v && z < v->GetZoneCount(); ++z) {
        if (z) s += ',';
        s += std::to_string(v->GetZone(z)->originalKey);
      }
    }
    return s;
  }
  // The key ranges: "low-high[zone low-high/key ...]" per voice.
  std::string Keys(int n = 0) const {
    std::string s;
    CCorvelVoiceList* voices = Preset(n)->GetVoices();
    for (int i = 0; i < voices->GetCount(); ++i) {
      CCorvelVoice* v = voices->GetVoice(i);
      if (!s.empty()) s += ' ';
      s += std::to_string(ReadParam(v, 45)) + "-" + std::to_string(ReadParam(v, 47)) + "[";
      for (int z = 0; z < v->GetZoneCount(); ++z) {
        CCorvelSampleZone* zone = v->GetZone(z);
        if (z) s += ' ';
        s += std::to_string(ReadParam(zone, 309)) + "-" + std::to_string(ReadParam(zone, 311)) + "/" +
             std::to_string(zone->originalKey);
      }
      s += "]";
    }
    return s;
  }
  // The linked preset of each link, "v<voices>|t,t,...".
  std::string LinkShape(int n = 0) const {
    std::string s = "v" + std::to_string(Preset(n)->GetVoices()->GetCount()) + "|";
    CCorvelVoiceList* links = Preset(n)->GetLinks();
    for (int i = 0; i < links->GetCount(); ++i) {
      CCorvelVoice* l = links->GetVoice(i);
      if (i) s += ',';
      s += std::to_string(l ? l->GetOscillator()->linkTarget : -1);
    }
    return s;
  }

  CorvelCommandUpdate Update(CCorvelUiBridge* b, int id) const {
    CorvelCommandUpdate u;
    u.id = id;
    b->OnUpdateCommand(&u);
    return u;
  }
  bool Enabled(CCorvelUiBridge* b, int id) const { return Update(b, id).enabled; }

  // The paste placement answers with these targets and key and group choice.
  void AnswerPaste(CorvelNumberSet targets, int lowKeyShift, bool newGroup) {
    CorvelSetPartPasteRunner([this, targets, lowKeyShift, newGroup](QWidget*, const CorvelPartPasteRequest& r,
                                                                    CorvelPartPasteAnswer* a) {
      pasteRequests.push_back(r);
      a->targets = targets;
      a->lowKey = r.lowKey + lowKeyShift;
      a->newGroup = newGroup;
      return true;
    });
  }
  void CancelPaste() {
    CorvelSetPartPasteRunner([this](QWidget*, const CorvelPartPasteRequest& r, CorvelPartPasteAnswer*) {
      pasteRequests.push_back(r);
      return false;
    });
  }
};

// The command ran as one step of the history with its label: Undo gives
// `before` back, Redo `after` again.
template <typename ShapeFn>
void ExpectOneUndoStep(PresetPartsRig& r, size_t doneBefore, uint32_t label, const std::string& before,
                       const std::string& after, ShapeFn shape) {
  ASSERT_EQ(r.rig.hub->DoneCount(), doneBefore + 1);
  ASSERT_NE(r.rig.hub->PeekUndo(), nullptr);
  EXPECT_EQ(r.rig.hub->PeekUndo()->label, label);
  EXPECT_EQ(shape(), after);
  EXPECT_TRUE(r.rig.hub->Undo());
  EXPECT_EQ(shape(), before);
  EXPECT_TRUE(r.rig.hub->Redo());
  EXPECT_EQ(shape(), after);
}

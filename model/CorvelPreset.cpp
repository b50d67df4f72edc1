/*
 * Builds, copies and edits a preset in memory: its voices, links, cords, modulators and insert
 * effects. One list holds the modulators and a second borrows those in use, so the borrowing list
 * is emptied before its entries are destroyed. Which ones are in use is worked out from the preset
 * cords and the voices' cords, so that step has to run again after either changes. Effects are
 * shared by reference count, and the slot setters release the record they replace. A preset made
 * for reading starts without cord, voice or link lists; the chunk reader supplies them.
 */
#include "model/CorvelPreset.h"

#include <cstring>
#include <vector>

#include "model/CorvelModelMath.h"
#include "model/UCvEffectCreator.h"

namespace {

// Zeroes the whole field first, so no tail of a longer old text survives. The length is clamped to
// 0..32: a length of 40 copies 32 characters and leaves no terminator, which GetName and
// GetCategory allow for. A null text gives an empty field.
void CopyName(char16_t* field, const char16_t* text, int32_t length) {
  std::memset(field, 0, CCorvelPreset::kNameChars * sizeof(char16_t));
  const int32_t n = length < 0 ? 0 : (length > CCorvelPreset::kNameChars ? CCorvelPreset::kNameChars : length);
  for (int32_t i = 0; i < n && text; ++i) field[i] = text[i];
  gCorvelPlatform->CleanWideField(field, CCorvelPreset::kNameChars);
}

}  // namespace

// Leaves cords_, voices_ and links_ null; the public constructor or the body reader has to create
// them. The modulators and legacy effects must exist already, because the reader uses them without
// a null check.
CCorvelPreset::CCorvelPreset(Empty) {
  CreateModulators();
  legacyEffects_[0] = std::make_unique<CCorvelK7Effect>();
  legacyEffects_[1] = std::make_unique<CCorvelK7Effect>();
}

CCorvelPreset::CCorvelPreset() : CCorvelPreset(Empty{}) {
  cords_ = std::make_unique<CCorvelRoutingList>(kCords);
  voices_ = std::make_unique<CCorvelVoiceList>();
  auto* voice = new CCorvelVoice;
  if (!voices_->Append(voice)) delete voice;
  links_ = std::make_unique<CCorvelVoiceList>();
  RebuildActiveModulators();
}

CCorvelPreset* CCorvelPreset::MakeForReading() { return new CCorvelPreset(Empty{}); }

// Copies deeply, so the two presets share no voice, cord, modulator or effect record. The
// reading-only header version and announced voice count keep their defaults.
CCorvelPreset::CCorvelPreset(const CCorvelPreset& other) : CCorvelObject() {
  std::memcpy(name, other.name, sizeof name);
  std::memcpy(category, other.category, sizeof category);
  transpose = other.transpose;
  tuningTable = other.tuningTable;
  volume = other.volume;
  std::memcpy(sends, other.sends, sizeof sends);
  windowEnable = other.windowEnable;
  windowLow = other.windowLow;
  windowHigh = other.windowHigh;
  windowScale = other.windowScale;
  lockTempo = other.lockTempo;
  initialTempo = other.initialTempo;
  std::memcpy(initialControllers, other.initialControllers, sizeof initialControllers);
  std::memcpy(controllerLabels, other.controllerLabels, sizeof controllerLabels);
  for (int32_t i = 0; i < 2; ++i)
    legacyEffects_[i] = std::make_unique<CCorvelK7Effect>(other.legacyEffects_[i] ? *other.legacyEffects_[i] : CCorvelK7Effect());
  modulators_ = std::make_unique<CCorvelModulatorList>(true);
  active_ = std::make_unique<CCorvelModulatorList>(false);
  // Sets the member and puts the same object into the modulator list. If the list refuses it, the
  // object is deleted and the member nulled, so no pointer to a deleted modulator remains.
  auto place = [this](auto*& field, auto* copy) {
    field = copy;
    if (!modulators_->Append(copy)) {
      delete copy;
      field = nullptr;
    }
  };
  place(lag1_, new CCorvelLag(other.lag1_ ? *other.lag1_ : CCorvelLag(kModPresetLag1)));
  place(lag2_, new CCorvelLag(other.lag2_ ? *other.lag2_ : CCorvelLag(kModPresetLag2)));
  place(ramp1_, new CCorvelRamp(other.ramp1_ ? *other.ramp1_ : CCorvelRamp(kModPresetRamp1)));
  place(ramp2_, new CCorvelRamp(other.ramp2_ ? *other.ramp2_ : CCorvelRamp(kModPresetRamp2)));
  for (int32_t i = 0; i < kEffectSlots; ++i) {
    if (!other.effects_[i]) continue;
    effects_[i] = new CCorvelEffect(*other.effects_[i]);
    // The copied record has one holder, this preset, whatever number of holders the source record
    // has.
    effects_[i]->refCount = 1;
  }
  cords_ = other.cords_ ? std::make_unique<CCorvelRoutingList>(*other.cords_) : std::make_unique<CCorvelRoutingList>(kCords);
  voices_ = other.voices_ ? std::make_unique<CCorvelVoiceList>(*other.voices_) : std::make_unique<CCorvelVoiceList>();
  links_ = other.links_ ? std::make_unique<CCorvelVoiceList>(*other.links_) : std::make_unique<CCorvelVoiceList>();
  // The active list was created empty and must point at this preset's modulators, not the
  // source's, so it is worked out anew.
  RebuildActiveModulators();
}

CCorvelPreset::~CCorvelPreset() {
  voices_.reset();
  links_.reset();
  for (CCorvelEffect*& e : effects_) CorvelReleaseEffect(e);
  cords_.reset();
  // The active list only borrows its entries, so it drops them before the lists themselves are
  // destroyed.
  if (active_) active_->Forget();
}

void CCorvelPreset::CreateModulators() {
  // Assigning modulators_ below destroys the old modulators, so the borrowed pointers go first.
  // The active list then stays empty until RebuildActiveModulators runs.
  if (active_) active_->Forget();
  modulators_ = std::make_unique<CCorvelModulatorList>(true);
  active_ = std::make_unique<CCorvelModulatorList>(false);
  lag1_ = new CCorvelLag(kModPresetLag1);
  lag2_ = new CCorvelLag(kModPresetLag2);
  ramp1_ = new CCorvelRamp(kModPresetRamp1);
  ramp2_ = new CCorvelRamp(kModPresetRamp2);
  for (CCorvelModulator* m : {static_cast<CCorvelModulator*>(lag1_), static_cast<CCorvelModulator*>(lag2_),
                              static_cast<CCorvelModulator*>(ramp1_), static_cast<CCorvelModulator*>(ramp2_)})
    modulators_->Append(m);
}

void CCorvelPreset::GetName(std::u16string& text) const {
  const std::u16string copy(name, name + kNameChars);
  // When all 32 characters are used, find returns npos and substr keeps the full field.
  text = copy.substr(0, copy.find(u'\0'));
}

void CCorvelPreset::GetCategory(std::u16string& text) const {
  text.assign(category, category + kNameChars);
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
}

void CCorvelPreset::SetName(const char16_t* text, int32_t length) { CopyName(name, text, length); }
void CCorvelPreset::SetCategory(const char16_t* text, int32_t length) { CopyName(category, text, length); }

void CCorvelPreset::SetEffect(int32_t slot, CCorvelEffect* effect) {
  if (slot < 0 || slot >= kEffectSlots) return;
  // Counting up before the release matters when the slot already holds this record: a count of 1
  // goes to 2 and back to 1 instead of reaching 0 and losing the record.
  if (effect) ++effect->refCount;
  CorvelReleaseEffect(effects_[slot]);
  effects_[slot] = effect;
}

void CCorvelPreset::SetEffectByIndex(int32_t slot, int32_t catalogueIndex) {
  if (slot < 0 || slot >= kEffectSlots) return;
  // The old effect goes before the new one is looked up, so a negative index or a missing
  // catalogue clears the slot.
  CorvelReleaseEffect(effects_[slot]);
  if (!gCvEffectCreator || catalogueIndex < 0) return;
  CorvelStoreEffect(effects_[slot], gCvEffectCreator->CreateByIndex(catalogueIndex));
}

void CCorvelPreset::SetEffectByTypeCode(int32_t slot, float typeCode) {
  if (slot < 0 || slot >= kEffectSlots) return;
  CorvelReleaseEffect(effects_[slot]);
  if (!gCvEffectCreator) return;
  // SetEffectByIndex releases the slot a second time, so this relies on CorvelReleaseEffect
  // accepting a slot it has already released.
  SetEffectByIndex(slot, gCvEffectCreator->IndexOfTypeCode(typeCode));
}

void CCorvelPreset::RebuildActiveModulators() {
  if (!active_ || !modulators_) return;
  for (int32_t i = 0; i < active_->GetCount(); ++i)
    if (CCorvelModulator* m = active_->GetModulator(i)) m->active = 0;
  active_->Forget();
  auto mark = [](CCorvelModulator* m) {
    if (m) m->active = 1;
  };
  for (int32_t i = 0; cords_ && i < cords_->GetCount(); ++i) {
    const CCorvelRouting* cord = cords_->GetCord(i);
    if (!cord) continue;
    // Preset cords feed the modulators and voice cords read them, and the two sides number them
    // differently: 131 is ramp 1 as a destination here but ramp 2 as a source below.
    switch (cord->destination) {
      case 128: case 129: mark(lag1_); break;
      case 131: mark(ramp1_); break;
      case 132: mark(ramp2_); break;
      case 133: case 134: mark(lag2_); break;
      default: break;
    }
  }
  for (int32_t v = 0; voices_ && v < voices_->GetCount(); ++v) {
    const CCorvelVoice* voice = voices_->GetVoice(v);
    const CCorvelRoutingList* vc = voice ? voice->GetCords() : nullptr;
    for (int32_t i = 0; vc && i < vc->GetCount(); ++i) {
      const CCorvelRouting* cord = vc->GetCord(i);
      if (!cord) continue;
      switch (cord->source) {
        case 128: mark(lag1_); break;
        case 129: mark(ramp1_); break;
        case 130: mark(lag2_); break;
        case 131: mark(ramp2_); break;
        default: break;
      }
    }
  }
  // The poly key timer runs per voice in the engine, not per channel.
  for (int32_t i = 0; i < modulators_->GetCount(); ++i) {
    CCorvelModulator* m = modulators_->GetModulator(i);
    // Several cords may mark the same modulator, but walking the owning list adds it once and in
    // that list's order.
    if (m && m->active && m != ramp2_) active_->Append(m);
  }
}

void CCorvelPreset::SeparateLinks() {
  if (!voices_) voices_ = std::make_unique<CCorvelVoiceList>();
  if (!links_) links_ = std::make_unique<CCorvelVoiceList>();
  for (int32_t i = 0; i < voices_->GetCount();) {
    CCorvelVoice* voice = voices_->GetVoice(i);
    if (voice && voice->IsLink()) {
      // Removal moves the next entry to index i, so i only advances when the entry stays.
      voices_->RemoveAt(i);
      if (!links_->Append(voice)) delete voice;
    } else {
      ++i;
    }
  }
}

void CCorvelPreset::UpdateVoiceSolo() {
  bool anySolo = false;
  for (int32_t i = 0; voices_ && i < voices_->GetCount(); ++i) {
    if (CCorvelVoice* v = voices_->GetVoice(i)) {
      // Only the bit of value 2 belongs to solo; the other silence flags are left as they are.
      v->silenceFlags &= ~2;
      anySolo = anySolo || v->solo;
    }
  }
  // A missing voice list also returns here, since anySolo stays false, so the next loop needs no
  // null check.
  if (!anySolo) return;
  for (int32_t i = 0; i < voices_->GetCount(); ++i) {
    CCorvelVoice* v = voices_->GetVoice(i);
    if (v && !v->solo) v->silenceFlags |= 2;
  }
}

void CCorvelPreset::SplitVoiceByZone(int32_t voiceIndex) {
  if (!voices_) return;
  CCorvelVoice* voice = voices_->GetVoice(voiceIndex);
  if (!voice) return;
  CCorvelSampleZoneList moved;
  // The zones leave the voice before it is copied, so each copy starts from a voice without zones
  // and gets just the one passed to it. Voices A, B, C with two zones in B become A, B1, B2, C.
  voice->GetZones()->MoveAllTo(moved);
  // The list has no insert: take every entry out and put them back in the new order.
  std::vector<CCorvelObject*> order;
  while (voices_->GetCount() > 0) order.push_back(voices_->RemoveAt(0));
  std::vector<CCorvelObject*> split;
  while (moved.GetCount() > 0)
    if (auto* zone = static_cast<CCorvelSampleZone*>(moved.RemoveAt(0))) split.push_back(new CCorvelVoice(*voice, zone));
  order.erase(order.begin() + voiceIndex);
  order.insert(order.begin() + voiceIndex, split.begin(), split.end());
  for (CCorvelObject* item : order)
    if (!voices_->Append(item)) delete item;
  // The original goes last because each new voice was copied from it.
  delete voice;
}

void CCorvelPreset::UpdateWindowScale() {
  // The difference is taken in int, so 16-bit bounds cannot overflow. Bounds 20 and 100 give 1/80
  // = 0.0125; bounds 20 and 10 give -0.1, which is stored as 0.
  const float s = 1.0f / static_cast<float>(windowHigh - windowLow);
  windowScale = (s >= 0) ? s : 0.0f;
}

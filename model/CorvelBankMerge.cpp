#include "model/CorvelBankMerge.h"

#include <array>
#include <vector>

#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelTocEntry.h"
#include "samples/CorvelSample.h"

namespace {

bool IsSampleEntry(CorvelTag tag) { return tag == kCorvelKindSample || IsSampleTag(tag); }
bool IsPresetEntry(CorvelTag tag) { return tag == kCorvelKindPreset || IsPresetTag(tag); }
// A selection made from an own-format bank's table of contents names its
// multisetups KVS1, one made from an older bank KVS0: both are taken.
bool IsMultiSetupEntry(CorvelTag tag) {
  return tag == kCorvelKindMultiSetup || tag == CCorvelMultiSetup::kTag || tag == CCorvelMultiSetup::kLegacyTag;
}

// Places the object of source number k as the selection says, once: a
// selection that names the object twice (directly and through a preset that
// plays it, say) must not put one pointer at two numbers, nor replace the
// object with itself. The number used, or -1 when nothing placed it.
int32_t PlaceSelected(CCorvelList& destination, CCorvelObject* object, int32_t k, bool fromOne, bool owning,
                      const CCorvelTocEntryList* selection, bool (*isKind)(CorvelTag)) {
  if (!selection) return CorvelPlaceObject(destination, object, -1, fromOne, owning);
  for (int32_t e = 0; e < selection->GetCount(); ++e) {
    const CCorvelTocEntry* entry = selection->GetEntry(e);
    if (!entry || entry->index != k || !isKind(entry->tag)) continue;
    return CorvelPlaceObject(destination, object, entry->targetIndex, fromOne, owning);
  }
  return -1;
}

// The number a load's entries ask for the sample of source number k; -1 for none.
int32_t TargetOf(const CCorvelTocEntryList* targets, int32_t k) {
  for (int32_t e = 0; targets && e < targets->GetCount(); ++e) {
    const CCorvelTocEntry* entry = targets->GetEntry(e);
    if (entry && entry->index == k && IsSampleEntry(entry->tag)) return entry->targetIndex;
  }
  return -1;
}

template <typename Visit>
void ForEachVoice(const CCorvelPresetList& presets, bool links, Visit visit) {
  for (int32_t p = 0; p < presets.GetCount(); ++p) {
    const CCorvelPreset* preset = presets.GetPreset(p);
    const CCorvelVoiceList* voices = preset ? (links ? preset->GetLinks() : preset->GetVoices()) : nullptr;
    for (int32_t v = 0; voices && v < voices->GetCount(); ++v)
      if (CCorvelVoice* voice = voices->GetVoice(v)) visit(voice);
  }
}

// A list that only borrows its objects.
class SharedList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
};

void Forget(CCorvelList& list) {
  for (int32_t i = 0; i < list.GetCount(); ++i) list.DetachAt(i);
}

}  // namespace

int32_t CorvelPlaceObject(CCorvelList& list, CCorvelObject* object, int32_t target, bool fromOne,
                          bool deleteReplaced) {
  if (!object) return -1;
  const int32_t already = list.IndexOf(object);
  if (already >= 0 && (target < 0 || already == target)) return already;
  if (target < 0) return fromOne ? list.PlaceAtFirstFreeFromOne(object) : list.PlaceAtFirstFree(object);
  if (already >= 0) list.DetachAt(already);
  if (!deleteReplaced && list.GetAt(target)) list.DetachAt(target);
  return list.ReplaceAt(object, target) ? target : -1;
}

void CorvelMergeSamples(const CorvelBankLists& destination, const CorvelBankLists& source, bool owning,
                        const CCorvelTocEntryList* selection, const CCorvelTocEntryList* targets) {
  if (!destination.samples || !source.samples) return;
  CCorvelList& into = *destination.samples;
  CCorvelList& from = *source.samples;
  std::vector<CCorvelSampleZone*> zones;
  if (owning && source.presets) {
    ForEachVoice(*source.presets, false, [&](CCorvelVoice* voice) {
      for (int32_t z = 0; z < voice->GetZoneCount(); ++z)
        if (CCorvelSampleZone* zone = voice->GetZone(z)) zones.push_back(zone);
    });
  }
  for (int32_t k = 0; k < from.GetCount(); ++k) {
    auto* sample = from.GetAtAs<CCorvelSample>(k);
    if (!sample) continue;
    // Only a real merge folds equal samples together: an export that dropped
    // one would leave the zones that play it without their sample.
    // A sample asked into a number of its own goes there: the caller counts on that number.
    const int32_t target = owning ? TargetOf(targets, k) : -1;
    CCorvelSample* same = nullptr;
    for (int32_t d = 0; owning && target < 0 && d < into.GetCount() && !same; ++d) {
      auto* candidate = into.GetAtAs<CCorvelSample>(d);
      if (candidate && candidate != sample && candidate->IsSameSample(*sample)) same = candidate;
    }
    int32_t number = -1;
    if (same) {
      from.DetachAt(k);
      if (owning) delete sample;
      number = into.IndexOf(same);
    } else if (target >= 0) {
      number = CorvelPlaceObject(into, sample, target, true, owning);
      if (number >= 0) from.DetachAt(k);
    } else {
      number = PlaceSelected(into, sample, k, true, owning, selection, IsSampleEntry);
      if (number >= 0) from.DetachAt(k);
    }
    if (!owning) continue;
    std::vector<CCorvelSampleZone*> rest;
    for (CCorvelSampleZone* zone : zones) {
      if (zone->sampleIndex == k)
        zone->sampleIndex = static_cast<int16_t>(number);
      else
        rest.push_back(zone);
    }
    zones.swap(rest);
  }
}

void CorvelMergePresets(const CorvelBankLists& destination, const CorvelBankLists& source, bool owning,
                        const CCorvelTocEntryList* selection) {
  if (!destination.presets || !source.presets) return;
  CCorvelPresetList& into = *destination.presets;
  CCorvelPresetList& from = *source.presets;
  std::vector<CCorvelOscillator*> links;
  ForEachVoice(from, true, [&](CCorvelVoice* voice) {
    if (CCorvelOscillator* osc = voice->GetOscillator()) links.push_back(osc);
  });
  CCorvelMultiSetupList* multis = source.multiSetups;
  const int32_t multiCount = multis ? multis->GetCount() : 0;
  // A part renumbered once is not renumbered again when a later preset's old
  // number equals its new one.
  std::vector<std::array<bool, CCorvelMultiSetup::kParts>> renumbered(static_cast<size_t>(multiCount));
  for (auto& marks : renumbered) marks.fill(false);

  for (int32_t k = 0; k < from.GetCount(); ++k) {
    CCorvelPreset* preset = from.GetPreset(k);
    if (!preset) continue;
    const int32_t number = PlaceSelected(into, preset, k, false, owning, selection, IsPresetEntry);
    if (number < 0) continue;
    from.DetachAt(k);
    std::vector<CCorvelOscillator*> rest;
    for (CCorvelOscillator* osc : links) {
      if (osc->linkTarget == k)
        osc->linkTarget = static_cast<int16_t>(number);
      else
        rest.push_back(osc);
    }
    links.swap(rest);
    for (int32_t m = 0; m < multiCount; ++m) {
      CCorvelMultiSetup* multi = multis->GetMultiSetup(m);
      if (!multi) continue;
      for (int32_t p = 0; p < CCorvelMultiSetup::kParts; ++p) {
        auto& mark = renumbered[static_cast<size_t>(m)][static_cast<size_t>(p)];
        if (mark || multi->parts[p].presetNumber != k) continue;
        multi->parts[p].presetNumber = static_cast<int16_t>(number);
        mark = true;
      }
    }
  }
}

void CorvelMergeBank(const CorvelBankLists& destination, const CorvelBankLists& source,
                     const CCorvelTocEntryList* targets) {
  if (source.samples) {
    for (int32_t k = 0; k < source.samples->GetCount(); ++k) {
      auto* sample = source.samples->GetAtAs<CCorvelSample>(k);
      if (sample && sample->romSetId == CorvelGuid()) sample->poolNumber = -1;
    }
  }
  CorvelMergeSamples(destination, source, true, nullptr, targets);
  CorvelMergePresets(destination, source, true, nullptr);
  if (destination.multiSetups && source.multiSetups) source.multiSetups->MoveIntoFreeSlotsOf(*destination.multiSetups);
}

void CorvelPlaceExportedObjects(const CorvelBankLists& exported, const CorvelBankLists& bank,
                                CCorvelTocEntryList& selection) {
  for (int32_t e = 0; e < selection.GetCount(); ++e)
    if (CCorvelTocEntry* entry = selection.GetEntry(e)) entry->targetIndex = entry->index;
  // The moves empty the positions they take from, so they work on lists that
  // share the bank's objects; the bank's own lists are not touched.
  CCorvelPresetList presets;
  SharedList samples;
  CCorvelMultiSetupList multis;
  if (bank.presets) presets.AppendEntriesOf(*bank.presets);
  if (bank.samples) samples.AppendEntriesOf(*bank.samples);
  if (bank.multiSetups) multis.AppendEntriesOf(*bank.multiSetups);
  const CorvelBankLists shared{&presets, &samples, &multis};
  CorvelMergeSamples(exported, shared, false, &selection);
  CorvelMergePresets(exported, shared, false, &selection);
  for (int32_t e = 0; exported.multiSetups && e < selection.GetCount(); ++e) {
    const CCorvelTocEntry* entry = selection.GetEntry(e);
    if (!entry || !IsMultiSetupEntry(entry->tag)) continue;
    CCorvelMultiSetup* multi = multis.GetMultiSetup(entry->index);
    if (multi && CorvelPlaceObject(*exported.multiSetups, multi, entry->targetIndex, false, false) >= 0)
      multis.DetachAt(entry->index);
  }
  Forget(presets);
  Forget(samples);
  Forget(multis);
}

// Merging another bank into this one and exporting a selection of it.
#include <vector>

#include "model/CorvelBankMerge.h"
#include "model/CorvelData.h"
#include "samples/CorvelSample.h"

namespace {

constexpr CorvelTag kWaveEntry = CorvelMakeTag("WAVE");
constexpr CorvelTag kAiffEntry = CorvelMakeTag("AIFF");

void Forget(CCorvelList* list) {
  for (int32_t i = 0; list && i < list->GetCount(); ++i) list->DetachAt(i);
}

}  // namespace

void CCorvelData::Merge(CCorvelData* other, const CCorvelTocEntryList* targets) {
  if (!other || other == this) return;
  CorvelMergeBank({presets, samples, multisetups}, {other->presets, other->samples, other->multisetups}, targets);
}

bool CCorvelData::ExportSelection(CCorvelStream* s, int32_t mode, int32_t writeOption,
                                  CCorvelTocEntryList* selection, CorvelProgressClient* progressClient) {
  if (!selection) return false;
  if (const CCorvelTocEntry* first = selection->GetEntry(0); first && (first->tag == kWaveEntry || first->tag == kAiffEntry)) {
    CCorvelSample* sample = samples->GetSample(first->index);
    if (!sample) return false;
    if (first->tag == kWaveEntry)
      sample->WriteWav(s, sample->GetWidth());
    else
      sample->WriteAiff(s, sample->GetWidth());
    return s->GetStatus() == kCorvelOk;
  }
  RebuildToc();
  // What the selected presets need: their samples and the presets they link,
  // and what a linked preset needs in turn whether its number comes before or
  // after the preset that links it (else the export would hold a preset whose
  // zones name samples it does not hold).
  std::vector<bool> completed(static_cast<size_t>(presets->GetCount()), false);
  for (bool grew = true; grew;) {
    grew = false;
    for (int32_t j = 0; j < presets->GetCount(); ++j) {
      if (completed[static_cast<size_t>(j)] || !presets->GetAt(j) || !selection->FindOfKind(kCorvelKindPreset, j))
        continue;
      completed[static_cast<size_t>(j)] = grew = true;
      SelectSamplesOfPreset(selection, j);
      SelectLinkedPresets(selection, j);
    }
  }
  CCorvelData exported;
  CorvelPlaceExportedObjects({exported.presets, exported.samples, exported.multisetups},
                             {presets, samples, multisetups}, *selection);
  for (int32_t e = 0; e < selection->GetCount(); ++e) {
    const CCorvelTocEntry* entry = selection->GetEntry(e);
    if (entry && entry->tag == CCorvelMultiSetup::kCurrentTag && currentMultiSetup) {
      delete exported.currentMultiSetup;
      exported.currentMultiSetup = new CCorvelMultiSetup(*currentMultiSetup);
    }
  }
  // The export writes pool files of its own: the bank's samples keep the pool
  // numbers and storage flags that tie them to the bank's own files.
  struct Kept {
    CCorvelSample* sample;
    int32_t pool;
    uint8_t flags;
  };
  std::vector<Kept> kept;
  for (int32_t i = 0; i < exported.samples->GetCount(); ++i)
    if (CCorvelSample* sample = exported.samples->GetSample(i))
      kept.push_back({sample, sample->poolNumber, sample->storageFlags});
  for (const Kept& k : kept) {
    k.sample->poolNumber = -1;
    k.sample->storageFlags |= kCvStorageChanged;
  }
  const bool ok = exported.Write(s, mode, writeOption, nullptr, false, progressClient);
  for (const Kept& k : kept) {
    k.sample->poolNumber = k.pool;
    k.sample->storageFlags = k.flags;
  }
  Forget(exported.presets);
  Forget(exported.samples);
  Forget(exported.multisetups);
  return ok;
}

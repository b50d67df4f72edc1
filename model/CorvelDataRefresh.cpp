// Derived data of zones and samples kept in line with the bank: zone tempos,
// samples that must be whole in memory, and the regions streamed samples pin.
#include <memory>
#include <vector>

#include "model/CorvelData.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelStreamSample.h"

namespace {
// The tempo falls back in steps: the sample's own, then that of the first marker if it is a tempo
// point, then that of the last tempo point passed on the way to the zone's start. With markers at
// 0 (tempo point, 120), 100 (plain) and 200 (tempo point, 90), a zone starting at 100 gets beat
// index 1 and tempo 120.
void RefreshZoneTempo(CCorvelSampleZone* zone, CCorvelSample* sample) {
  zone->beatIndex = 0;
  zone->tempo = static_cast<double>(sample->tempo);
  CCvBeatMarkerList* markers = sample->beatMarkers;
  if (!markers || markers->GetCount() == 0) return;
  if (CCvBeatMarker* first = markers->Item(0); first && first->isTempoPoint) zone->tempo = first->tempo;
  if (zone->startFrame == -1) return;
  for (int32_t i = 0; i < markers->GetCount(); ++i) {
    CCvBeatMarker* m = markers->Item(i);
    if (!m) continue;
    if (m->isTempoPoint) zone->tempo = m->tempo;
    // The first match ends the search, so the markers must be in ascending position for it to be
    // the nearest one.
    if (m->position >= zone->startFrame) {
      zone->beatIndex = i;
      return;
    }
  }
  // The zone starts after the last marker: the index is 0, but the tempo stays that of the last
  // tempo point met.
  zone->beatIndex = 0;
}

// Calls visit(voice, zone) for every zone of every voice of every preset.
template <typename Visit>
void ForEachZone(CCorvelPresetList* presets, Visit visit) {
  // A sample used by several zones is visited once for each of them, so a visitor must bear
  // repeats. Null presets, voices and zones are skipped.
  for (int32_t p = 0; p < presets->GetCount(); ++p) {
    CCorvelPreset* preset = presets->GetPreset(p);
    CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
    for (int32_t v = 0; voices && v < voices->GetCount(); ++v) {
      CCorvelVoice* voice = voices->GetVoice(v);
      CCorvelSampleZoneList* zones = voice ? voice->GetZones() : nullptr;
      for (int32_t z = 0; zones && z < zones->GetCount(); ++z)
        if (CCorvelSampleZone* zone = zones->GetZone(z)) visit(voice, zone);
    }
  }
}

// The region list a streamed sample pins; owns the regions.
class PinRegionList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
};
}  // namespace

void CCorvelData::RefreshZoneTempos() {
  ForEachZone(presets, [&](CCorvelVoice*, CCorvelSampleZone* zone) {
    if (CCorvelSample* s = samples->GetSample(zone->sampleIndex)) RefreshZoneTempo(zone, s);
  });
}

void CCorvelData::MakeZoneSamplesResident() {
  ForEachZone(presets, [&](CCorvelVoice*, CCorvelSampleZone* zone) {
    if (zone->mode != 1 && zone->mode != 3) return;
    CCorvelSample* s = samples->GetSample(zone->sampleIndex);
    if (!s) return;
    s->MakeResident(true);
    s->modeFour = 1;
  });
}

bool CCorvelData::MakeZoneSampleResident(int32_t sampleIndex) {
  CCorvelSample* s = samples->GetSample(sampleIndex);
  // An index without a sample counts as success, as there is nothing to load.
  if (!s) return true;
  const bool ok = MakeResident(s);
  // A failed load leaves the flag as it was.
  if (ok && s) s->modeFour = 1;
  return ok;
}

// A negative number means all samples. Regions are first gathered from every preset, because zones
// in different presets can share a sample, and then handed to each streamed sample in one call.
void CCorvelData::RebuildSampleZoneLinks(int32_t only) {
  const int32_t n = samples->GetCount();
  if (only >= n) return;
  auto inScope = [&](int32_t i) { return i >= 0 && i < n && (only < 0 || i == only); };
  std::vector<std::unique_ptr<PinRegionList>> regions(static_cast<size_t>(n));
  std::vector<uint8_t> whole(static_cast<size_t>(n), 0);
  for (int32_t p = 0; p < presets->GetCount(); ++p) {
    CCorvelPreset* preset = presets->GetPreset(p);
    CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr;
    for (int32_t v = 0; voices && v < voices->GetCount(); ++v) {
      CCorvelVoice* voice = voices->GetVoice(v);
      if (!voice || !voice->GetZones()) continue;
      bool wholeVoice = voice->GetOscillator() && voice->GetOscillator()->loopStart != 0;
      if (CCorvelRoutingList* cords = voice->GetCords())
        for (int32_t c = 0; c < cords->GetCount() && !wholeVoice; ++c)
          if (CCorvelRouting* cord = cords->GetCord(c))
            wholeVoice = cord->destination == CCorvelRouting::kDestinationLoopSelectJump;
      CCorvelSampleZoneList* zones = voice->GetZones();
      for (int32_t z = 0; z < zones->GetCount(); ++z) {
        CCorvelSampleZone* zone = zones->GetZone(z);
        if (!zone) continue;
        const int32_t si = zone->sampleIndex;
        if (wholeVoice && si >= 0 && si < n) whole[si] = 1;
        // Runs for every zone, even when only one sample is being relinked.
        if (CCorvelSample* s = samples->GetSample(si)) RefreshZoneTempo(zone, s);
        // A start of -1 means the zone names no region, so it pins nothing.
        if (zone->startFrame != -1 && inScope(si)) {
          if (!regions[si]) regions[si] = std::make_unique<PinRegionList>();
          regions[si]->Append(new CCvPinRegion(zone->startFrame, zone->endFrame));
        }
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!inScope(i)) continue;
    CCorvelSample* s = samples->GetSample(i);
    if (!s || !s->IsStreamed()) continue;
    // A sample marked whole but without regions still gets its call, with an empty list in place
    // of null.
    if (regions[i] || whole[i]) {
      PinRegionList empty;
      s->PreloadLoops(regions[i] ? regions[i].get() : &empty);
      if (only >= 0) s->RefreshMarkerGrid();
    }
  }
}

// Each zone costs a walk over the entire bank, repeated if two zones share a sample. Negative
// indexes must be kept out, since -1 would relink all samples.
void CCorvelData::RelinkVoiceSamples(CCorvelVoice* voice) {
  if (!voice || !voice->GetZones()) return;
  for (int32_t z = 0; z < voice->GetZones()->GetCount(); ++z)
    if (CCorvelSampleZone* zone = voice->GetZones()->GetZone(z); zone && zone->sampleIndex >= 0)
      RebuildSampleZoneLinks(zone->sampleIndex);
}

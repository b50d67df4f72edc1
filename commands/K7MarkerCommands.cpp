#include "commands/K7MarkerCommands.h"

#include <vector>

#include "model/CorvelData.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
template <typename T>
std::vector<T*> Present(CCvMarkerListOf<T>* list) {
  std::vector<T*> items;
  for (int32_t i = 0; list && i < list->GetCount(); ++i)
    if (T* m = list->Item(i)) items.push_back(m);
  return items;
}

// The first entry the predicate takes, -1 when none.
template <typename T, typename Pred>
int32_t FindIndex(CCvMarkerListOf<T>* list, Pred take) {
  for (int32_t i = 0; i < list->GetCount(); ++i)
    if (const T* m = list->Item(i); m && take(*m)) return i;
  return -1;
}

// Where a new entry goes: before the first the predicate takes, else the end.
template <typename T, typename Pred>
int32_t InsertIndex(CCvMarkerListOf<T>* list, Pred before) {
  const int32_t i = FindIndex(list, before);
  return i < 0 ? list->GetCount() : i;
}

bool SameLoop(const CCvSampleLoopZone& a, const CCvSampleLoopZone& b) { return a.start == b.start && a.end == b.end; }
bool SameOnset(const CCvNoteOnset& a, const CCvNoteOnset& b) {
  return a.position == b.position && a.strength == b.strength && a.showAlways == b.showAlways;
}
bool SameBeat(const CCvBeatMarker& a, const CCvBeatMarker& b) {
  return a.position == b.position && a.tempo == b.tempo && a.isTempoPoint == b.isTempoPoint;
}

void CopyAttributes(const CCvBeatMarker& from, CCvBeatMarker* to) {
  to->tempo = from.tempo;
  to->isTempoPoint = from.isTempoPoint;
  to->attributes = from.attributes;
  to->beatsPerBar = from.beatsPerBar;
  to->barNumber = from.barNumber;
}

void ClearAttributes(CCvBeatMarker* m) { CopyAttributes(CCvBeatMarker(), m); }

bool AnyBarNumbering(const std::vector<CCvBeatMarker*>& beats) {
  for (const CCvBeatMarker* m : beats)
    if (m->attributes & 1) return true;
  return false;
}

std::vector<int32_t> FlaggedIndices(const std::vector<CCvBeatMarker*>& beats) {
  std::vector<int32_t> flagged;
  for (size_t i = 0; i < beats.size(); ++i)
    if (beats[i]->isTempoPoint) flagged.push_back(static_cast<int32_t>(i));
  return flagged;
}
}  // namespace

K7MarkerCommand::K7MarkerCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample)
    : K7ObjCommand(hub, kTagSample), sample_(sample) {
  label = labelId;
  modifiesDocument = true;
  SetRecords(kChangeLoops, sample, -1, -1);
}

CCorvelSample* K7MarkerCommand::Sample() const {
  CCorvelSampleList* samples = Samples();
  return samples && sample_ < samples->GetCount() ? samples->GetSample(sample_) : nullptr;
}

bool K7MarkerCommand::Changed(CCorvelSample* sample) {
  sample->storageFlags |= kCvStorageChanged;
  return true;
}

// --- loops ------------------------------------------------------------------------

K7LoopMarkerCommand::K7LoopMarkerCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample,
                                         const CCvSampleLoopZone& loop)
    : K7MarkerCommand(hub, labelId, sample), loop_(loop) {}

void K7LoopMarkerCommand::Refresh(CCorvelSample* sample) {
  sample->RefreshMarkerGrid();
  Changed(sample);
  Bank()->RebuildSampleZoneLinks(sample_);
}

bool K7LoopMarkerCommand::Insert() {
  CCorvelSample* sample = Sample();
  CCvSampleLoopZoneList* loops = sample ? sample->loopZones : nullptr;
  if (!loops) return false;
  const int32_t at = InsertIndex(loops, [this](const CCvSampleLoopZone& z) {
    return z.start > loop_.start || (z.start == loop_.start && z.end >= loop_.end);
  });
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  if (Present(loops).empty()) sample->loopMode = 1;
  loops->InsertAt(new CCvSampleLoopZone(loop_), at);
  Refresh(sample);
  return true;
}

bool K7LoopMarkerCommand::Remove() {
  CCorvelSample* sample = Sample();
  CCvSampleLoopZoneList* loops = sample ? sample->loopZones : nullptr;
  if (!loops) return false;
  const int32_t at = FindIndex(loops, [this](const CCvSampleLoopZone& z) { return SameLoop(z, loop_); });
  if (at < 0) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  if (Present(loops).size() == 1) sample->loopMode = 0;
  delete loops->TakeAt(at);
  Refresh(sample);
  return true;
}

// --- note markers -------------------------------------------------------------------

K7NoteMarkerCommand::K7NoteMarkerCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample,
                                         const CCvNoteOnset& onset)
    : K7MarkerCommand(hub, labelId, sample), onset_(onset) {}

bool K7NoteMarkerCommand::Insert() {
  CCorvelSample* sample = Sample();
  CCvNoteOnsetList* onsets = sample ? sample->noteOnsets : nullptr;
  if (!onsets) return false;
  const int32_t at = InsertIndex(onsets, [this](const CCvNoteOnset& n) { return n.position >= onset_.position; });
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  onsets->InsertAt(new CCvNoteOnset(onset_), at);
  sample->RefreshMarkerGrid();
  return Changed(sample);
}

bool K7NoteMarkerCommand::Remove() {
  CCorvelSample* sample = Sample();
  CCvNoteOnsetList* onsets = sample ? sample->noteOnsets : nullptr;
  if (!onsets) return false;
  const int32_t at = FindIndex(onsets, [this](const CCvNoteOnset& n) { return SameOnset(n, onset_); });
  if (at < 0) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  delete onsets->TakeAt(at);
  sample->RefreshMarkerGrid();
  return Changed(sample);
}

bool K7NoteMarkerCommand::Overwrite(const CCvNoteOnset& match, const CCvNoteOnset& with) {
  CCorvelSample* sample = Sample();
  CCvNoteOnsetList* onsets = sample ? sample->noteOnsets : nullptr;
  if (!onsets) return false;
  const int32_t at = FindIndex(onsets, [&match](const CCvNoteOnset& n) { return SameOnset(n, match); });
  if (at < 0) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  CCvNoteOnset* onset = onsets->Item(at);
  onset->position = with.position;
  onset->strength = with.strength;
  onset->metricLevel = with.metricLevel;
  onset->showAlways = with.showAlways;
  onset->gridStep = with.gridStep;
  onset->key = with.key;
  sample->RefreshMarkerGrid();
  return Changed(sample);
}

// --- beat markers -------------------------------------------------------------------

K7BeatMarkerCommand::K7BeatMarkerCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample,
                                         const CCvBeatMarker& marker)
    : K7MarkerCommand(hub, labelId, sample), marker_(marker) {}

bool K7BeatMarkerCommand::Insert() {
  CCorvelSample* sample = Sample();
  CCvBeatMarkerList* beats = sample ? sample->beatMarkers : nullptr;
  if (!beats) return false;
  const int32_t at = InsertIndex(beats, [this](const CCvBeatMarker& m) { return m.position >= marker_.position; });
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  auto* inserted = new CCvBeatMarker(marker_);
  beats->InsertAt(inserted, at);
  sample->ComputeMarkerTempos();
  sample->RefreshMarkerGrid();
  // The recomputed tempo is what a later Undo must find.
  if (beats->IndexOf(inserted) >= 0) marker_ = *inserted;
  return Changed(sample);
}

bool K7BeatMarkerCommand::Remove() {
  CCorvelSample* sample = Sample();
  CCvBeatMarkerList* beats = sample ? sample->beatMarkers : nullptr;
  if (!beats) return false;
  const int32_t at = FindIndex(beats, [this](const CCvBeatMarker& m) { return SameBeat(m, marker_); });
  if (at < 0) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  delete beats->TakeAt(at);
  sample->ComputeMarkerTempos();
  sample->RefreshMarkerGrid();
  return Changed(sample);
}

CorvelSetBeatMarkerCommand::CorvelSetBeatMarkerCommand(CorvelNexus* hub, uint16_t sample,
                                                       const CCvBeatMarker& oldMarker, const CCvBeatMarker& newMarker,
                                                       int32_t granularity)
    : K7MarkerCommand(hub, kLabelEditBeatMarker, sample), old_(oldMarker), new_(newMarker), granularity_(granularity) {
  CCorvelSample* s = Sample();
  snapshot_ = std::make_unique<CCvBeatMarkerList>();
  if (s && s->beatMarkers) snapshot_ = std::make_unique<CCvBeatMarkerList>(*s->beatMarkers);
}

bool CorvelSetBeatMarkerCommand::Do() {
  CCorvelSample* sample = Sample();
  CCvBeatMarkerList* beats = sample ? sample->beatMarkers : nullptr;
  if (!beats) return false;
  const int32_t at = FindIndex(beats, [this](const CCvBeatMarker& m) { return m.position == old_.position; });
  if (at < 0) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  const int32_t next = beats->MarkFrom(old_.position, granularity_ != 0);
  CCvBeatMarker* marker = beats->Item(at);
  marker->position = new_.position;
  CopyAttributes(new_, marker);
  if (granularity_ != 0)
    sample->SetTempoPoints(granularity_, new_.position, next);
  else
    sample->ComputeMarkerTempos();
  sample->RefreshMarkerGrid();
  return Changed(sample);
}

bool CorvelSetBeatMarkerCommand::Undo() {
  CCorvelSample* sample = Sample();
  CCvBeatMarkerList* beats = sample ? sample->beatMarkers : nullptr;
  if (!beats) return false;
  // The list's objects are replaced, so the engine is held off as for any
  // other marker change.
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  beats->DeleteAll();
  for (CCvBeatMarker* m : Present(snapshot_.get())) beats->AppendItem(new CCvBeatMarker(*m));
  sample->RefreshMarkerGrid();
  return Changed(sample);
}

// --- whole lists ----------------------------------------------------------------------

ACorvelBeatsCommand::ACorvelBeatsCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample)
    : K7MarkerCommand(hub, labelId, sample) {
  if (CCorvelSample* s = Sample()) {
    if (s->noteOnsets) onsets_ = std::make_unique<CCvNoteOnsetList>(*s->noteOnsets);
    markers_.reset(s->SnapshotBeatMarkers());
  }
}

ACorvelBeatsCommand::~ACorvelBeatsCommand() = default;

bool ACorvelBeatsCommand::Undo() {
  CCorvelSample* sample = Sample();
  if (!sample || !sample->noteOnsets || !onsets_ || !markers_) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  sample->noteOnsets->DeleteAll();
  for (CCvNoteOnset* n : Present(onsets_.get())) sample->noteOnsets->AppendItem(new CCvNoteOnset(*n));
  sample->RestoreBeatMarkers(markers_.get());
  sample->RefreshMarkerGrid();
  sample->ComputeMarkerTempos();
  Restored(sample);
  return Changed(sample);
}

bool CorvelClearBeatAndNoteMarkersCommand::Do() {
  CCorvelSample* sample = Sample();
  if (!sample || !sample->noteOnsets || !sample->beatMarkers || !sample->halfBeatMarkers ||
      !sample->quarterBeatMarkers)
    return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  for (CCorvelList* list : std::initializer_list<CCorvelList*>{sample->noteOnsets, sample->beatMarkers,
                                                               sample->halfBeatMarkers, sample->quarterBeatMarkers})
    list->DeleteAll();
  sample->RefreshMarkerGrid();
  return Changed(sample);
}

void K7ShiftBeatAttributesLater(CCvBeatMarkerList* list) {
  std::vector<CCvBeatMarker*> beats = Present(list);
  if (beats.empty()) return;
  for (size_t j = beats.size() - 1; j >= 1; --j) CopyAttributes(*beats[j - 1], beats[j]);
  ClearAttributes(beats[0]);
  const std::vector<int32_t> flagged = FlaggedIndices(beats);
  if (flagged.empty()) return;
  const int32_t spacing = flagged.size() >= 2 ? flagged[1] - flagged[0] : 4;
  if (spacing > 0 && flagged[0] % spacing == 0) beats[0]->isTempoPoint = true;
}

void K7ShiftBeatAttributesEarlier(CCvBeatMarkerList* list) {
  std::vector<CCvBeatMarker*> beats = Present(list);
  if (beats.empty()) return;
  for (size_t i = 0; i + 1 < beats.size(); ++i) CopyAttributes(*beats[i + 1], beats[i]);
  ClearAttributes(beats.back());
  const std::vector<int32_t> flagged = FlaggedIndices(beats);
  if (flagged.empty()) return;
  const size_t n = flagged.size();
  const int32_t spacing = n >= 2 ? flagged[n - 1] - flagged[n - 2] : 4;
  const auto after = static_cast<int32_t>(beats.size()) - 1 - flagged[n - 1];
  if (spacing > 0 && after % spacing == 0) beats.back()->isTempoPoint = true;
}

bool CorvelShiftBeatsCommand::Do() {
  CCorvelSample* sample = Sample();
  if (!sample || !sample->beatMarkers) return false;
  K7QuiesceScope hold(Link(), false);
  if (!hold.Held()) return false;
  const int32_t phase = sample->GetBeatPhase();
  std::vector<CCvBeatMarker*> beats = Present(sample->beatMarkers);
  if (later_) {
    // Wrapping: a beat comes in at the start and takes the first one's role.
    if (phase == 3 && !beats.empty()) {
      if (!AnyBarNumbering(beats)) {
        const int32_t kind = beats[0]->attributes | 1;
        beats[0]->attributes = static_cast<uint16_t>(kind > 3 ? 2 : kind);
        beats[0]->barNumber = 1;
      }
      K7ShiftBeatAttributesLater(sample->beatMarkers);
    }
    sample->ShiftBeatPhase(1);
  } else if (phase > 0) {
    sample->ShiftBeatPhase(-1);
  } else if (!beats.empty()) {
    // Wrapping: the first beat goes, and the bar numbering it started moves
    // to the first beat of the next bar.
    const bool numbered = beats[0]->attributes & 1;
    const int32_t bar = beats[0]->barNumber;
    const int32_t perBar = beats[0]->beatsPerBar < 1 ? 4 : beats[0]->beatsPerBar;
    K7ShiftBeatAttributesEarlier(sample->beatMarkers);
    sample->ShiftBeatPhase(3);
    beats = Present(sample->beatMarkers);
    if (!AnyBarNumbering(beats) && perBar - 1 < static_cast<int32_t>(beats.size())) {
      CCvBeatMarker* m = beats[perBar - 1];
      m->attributes = 3;
      m->barNumber = (numbered ? bar : 1) + 1;
      m->beatsPerBar = perBar;
    }
  }
  sample->ComputeMarkerTempos();
  sample->RefreshMarkerGrid();
  return Changed(sample);
}

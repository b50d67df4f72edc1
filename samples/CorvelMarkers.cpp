/*
 * Stores, orders, compares and queries a sample's loop zones, beats and note onsets. The Write and
 * Read of a record must handle the same fields in the same order, as the body carries no field
 * names. Each Read returns a new object that the caller owns. The beat queries walk by index and
 * take list order for time order, so beats must stay sorted by position.
 */
#include "samples/CorvelMarkers.h"

#include <vector>

void CCvSampleLoopZone::Write(CCorvelStream* stream) {
  stream->WriteNumber(start);
  stream->WriteNumber(end);
}

CCvSampleLoopZone* CCvSampleLoopZoneList::Read(CCorvelStream* stream) {
  auto* zone = new CCvSampleLoopZone;
  stream->ReadNumber(zone->start);
  stream->ReadNumber(zone->end);
  return zone;
}

void CCvBeatMarker::Write(CCorvelStream* stream) {
  // This changes the marker itself, so a tempo left on a plain beat is gone from memory too after
  // a save.
  if (!isTempoPoint) tempo = 0.0;
  if (attributes == 0) {
    beatsPerBar = 0;
    barNumber = 0;
  }
  stream->WriteNumber(uint32_t{2});
  stream->WriteNumber(position);
  stream->WriteNumber(static_cast<uint16_t>(isTempoPoint ? 1 : 0));
  stream->WriteNumber(attributes);
  stream->WriteNumber(beatsPerBar);
  stream->WriteNumber(barNumber);
  stream->WriteNumber(tempo);
}

CCvBeatMarker* CCvBeatMarker::Read(CCorvelStream* stream) {
  auto* m = new CCvBeatMarker;
  uint32_t version = 0;
  stream->ReadNumber(version);
  stream->ReadNumber(m->position);
  // Version 1 has a float tempo here, before the flag; version 2 has a double at the end. Version
  // 0 has neither, and tempo stays 0.
  if (version == 1) {
    float t = 0;
    stream->ReadNumber(t);
    m->tempo = t;
  }
  uint16_t tempoPoint = 0;
  stream->ReadNumber(tempoPoint);
  m->isTempoPoint = tempoPoint != 0;
  stream->ReadNumber(m->attributes);
  stream->ReadNumber(m->beatsPerBar);
  stream->ReadNumber(m->barNumber);
  if (version > 1) stream->ReadNumber(m->tempo);
  return m;
}

void CCvNoteOnset::Write(CCorvelStream* stream) {
  stream->WriteNumber(position);
  stream->WriteNumber(strength);
  stream->WriteNumber(static_cast<uint16_t>(showAlways ? 1 : 0));
}

CCvNoteOnset* CCvNoteOnset::Read(CCorvelStream* stream) {
  auto* n = new CCvNoteOnset;
  stream->ReadNumber(n->position);
  stream->ReadNumber(n->strength);
  uint16_t show = 0;
  stream->ReadNumber(show);
  n->showAlways = show != 0;
  return n;
}

bool CCvNoteOnset::MatchesResolution(int32_t r) const {
  const int32_t level = metricLevel;
  if (r == 1) return level == 1 || level >= 3;
  // Also keeps r - 4 below from going negative. From resolution 4 on, levels under 3 fail here,
  // and the rest are judged by grid step: at resolution 6 the divisor is 4, so step 8 matches and
  // step 6 does not.
  if (level < 3 || r <= 3) return level >= r && level != 1;
  static const int32_t kSteps[] = {2, 3, 4, 8, 12, 16, 32};  // resolutions 4 .. 10
  if (r > 10) return true;
  return gridStep % kSteps[r - 4] == 0;
}

void CCvSampleLoopZoneList::Sort() {
  // Emptied without deleting, then refilled by insertion: (5,9), (5,7) becomes (5,7), (5,9). Equal
  // zones keep their order, and null entries are kept but passed over when comparing.
  std::vector<CCvSampleLoopZone*> zones;
  while (GetCount() > 0) zones.push_back(TakeAt(0));
  for (CCvSampleLoopZone* z : zones) {
    int32_t i = 0;
    if (z) {
      for (; i < GetCount(); ++i) {
        const CCvSampleLoopZone* o = Item(i);
        if (o && (z->start < o->start || (z->start == o->start && z->end < o->end))) break;
      }
    } else {
      i = GetCount();
    }
    InsertAt(z, i);
  }
}

namespace {
// Pairwise comparison shared by the three lists: equal counts, no null entry on
// either side, and the records' own equality.
template <typename L, typename F>
bool ListsEqual(const L* a, const L* b, F same) {
  if (!b || a->GetCount() != b->GetCount()) return false;
  for (int32_t i = 0; i < a->GetCount(); ++i) {
    const auto* x = a->Item(i);
    const auto* y = b->Item(i);
    if (!x || !y || !same(*x, *y)) return false;
  }
  return true;
}
bool SameValue(double a, double b) { return !(a < b) && !(a > b); }
}  // namespace

bool CCvSampleLoopZoneList::IsEqual(const CCvSampleLoopZoneList* other) const {
  return ListsEqual(this, other, [](const CCvSampleLoopZone& x, const CCvSampleLoopZone& y) {
    return x.start == y.start && x.end == y.end;
  });
}

bool CCvBeatMarkerList::IsEqual(const CCvBeatMarkerList* other) const {
  return ListsEqual(this, other, [](const CCvBeatMarker& x, const CCvBeatMarker& y) {
    return x.position == y.position && SameValue(x.tempo, y.tempo) && x.isTempoPoint == y.isTempoPoint;
  });
}

bool CCvNoteOnsetList::IsEqual(const CCvNoteOnsetList* other) const {
  return ListsEqual(this, other, [](const CCvNoteOnset& x, const CCvNoteOnset& y) {
    return x.position == y.position && SameValue(x.strength, y.strength) && x.showAlways == y.showAlways;
  });
}

// Makes the first beat at or after position a tempo point and strips the following ones, up to a
// later beat whose attributes equal 2. That beat becomes a tempo point as well and its position is
// returned; -1 means none was reached.
int32_t CCvBeatMarkerList::MarkFrom(int32_t position, bool apply) {
  if (GetCount() == 0 || !apply) return -1;
  bool started = false;
  for (int32_t i = 0; i < GetCount(); ++i) {
    CCvBeatMarker* m = Item(i);
    if (!m) continue;
    if (!started) {
      if (m->position < position) continue;
      m->isTempoPoint = true;
      m->tempo = 0;
      started = true;
      continue;
    }
    if (m->attributes == 2) {
      m->isTempoPoint = true;
      m->tempo = 0;
      return m->position;
    }
    m->isTempoPoint = false;
    m->tempo = 0;
  }
  return -1;
}

// Counts the entries from the tempo point at or before position to the next one, that one
// included. With tempo points at indexes 2 and 5, the beat at index 3 gives 3. Without a next
// tempo point the answer is 4.
int32_t CCvBeatMarkerList::TempoGranularityAt(int32_t position) const {
  if (GetCount() == 0) return 4;
  int32_t segmentStart = 1;
  for (int32_t i = 0; i < GetCount(); ++i) {
    const CCvBeatMarker* m = Item(i);
    if (!m) continue;
    if (m->isTempoPoint) segmentStart = i + 1;
    if (m->position == position) break;
  }
  int32_t count = 0;
  for (int32_t i = segmentStart; i < GetCount(); ++i) {
    const CCvBeatMarker* m = Item(i);
    ++count;
    if (m && m->isTempoPoint) return count;
  }
  return 4;
}

int32_t CCvBeatMarkerList::BeatsPerBarAt(int32_t position) const {
  if (GetCount() == 0) return 4;
  // A position that matches no beat leaves index at 0, so only the first entry is then asked.
  int32_t index = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    const CCvBeatMarker* m = Item(i);
    if (m && m->position == position) {
      index = i;
      break;
    }
  }
  for (int32_t i = index; i >= 0; --i) {
    const CCvBeatMarker* m = Item(i);
    if (m && (m->attributes & 2)) return m->beatsPerBar;
  }
  return 4;
}

void CCvNoteOnsetList::SetOnsets(const CvOnsetPair* pairs, int32_t count) {
  // Runs before pairs is checked, so null pairs or a zero count leave the list empty. The pairs
  // are appended in the order given, not sorted.
  DeleteAll();
  for (int32_t i = 0; pairs && i < count; ++i) AppendItem(new CCvNoteOnset(pairs[i].position, pairs[i].strength));
}

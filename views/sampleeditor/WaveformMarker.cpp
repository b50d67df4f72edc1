/*
 * Builds the sorted marker list of one sample and answers searches in it. Rebuild turns loops,
 * note onsets and beats into markers, numbers the beats by bar, and sorts the result by family and
 * then by frame. The searches rely on that order, so markers added or moved afterwards need
 * another sort. A marker keeps a bare pointer to its loop, onset or beat, so the list has to be
 * rebuilt once those objects go away.
 */
#include "views/sampleeditor/WaveformMarker.h"

#include <algorithm>
#include <cstdio>

#include "samples/CorvelSample.h"

int WaveformMarkerFamily(int type) {
  switch (type) {
    case kMarkerBarBeat:
    case kMarkerBeat:
      return 0;
    case kMarkerLoopStart:
    case kMarkerLoopEnd:
      return 1;
    case kMarkerNoteOnset:
      return 2;
    default:
      return 3;
  }
}

// Types are numbered so that a family's members are neighbours, which is why comparing types also
// orders the families. Within a family the frame decides: a loop end at 50 comes before a loop
// start at 80.
bool WaveformMarkerLess(const WaveformMarker& a, const WaveformMarker& b) {
  const int fa = WaveformMarkerFamily(a.type), fb = WaveformMarkerFamily(b.type);
  if (fa != fb) return a.type < b.type;
  if (a.frame == b.frame && a.type == b.type && a.owner && b.owner) {
    // Loops that begin (or end) together list in the order of their other ends.
    const auto* za = static_cast<const CCvSampleLoopZone*>(a.owner);
    const auto* zb = static_cast<const CCvSampleLoopZone*>(b.owner);
    if (a.type == kMarkerLoopStart) return za->end - 1 < zb->end - 1;
    if (a.type == kMarkerLoopEnd) return za->start < zb->start;
  }
  return a.frame < b.frame;
}

namespace {
std::string BarBeatLabel(int bar, int beat) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d", bar, beat);
  return text;
}

// Labels need two passes: the first looks ahead to the bar anchor (attribute bit 1) to number the
// first marker, the second counts on from there. Without an anchor the count starts at 1:1.
void AddBeats(WaveformMarkerList* list, const CCvBeatMarkerList& beats) {
  std::vector<const CCvBeatMarker*> items;
  for (int32_t i = 0; i < beats.GetCount(); ++i)
    if (const CCvBeatMarker* m = beats.Item(i)) items.push_back(m);
  if (items.empty()) return;

  int startBeatsPerBar = 4;
  for (const CCvBeatMarker* m : items)
    if (m->attributes & 2) {
      startBeatsPerBar = m->beatsPerBar;
      break;
    }

  // The first marker's bar and beat follow from the first bar anchor: the
  // beats before it form a partial bar.
  int firstBar = 1, firstBeat = 1;
  {
    // b is the beats per bar, k the beats already counted in the current bar, d the bar being
    // counted. With 4 beats per bar and an anchor for bar 5 on the seventh marker, k is 2 and d is
    // 2, so the first marker is 3:3 and the anchor comes out as 5:1.
    int b = startBeatsPerBar, k = 0, d = 1;
    for (const CCvBeatMarker* m : items) {
      if (m->attributes & 2) b = m->beatsPerBar;
      if (m->attributes & 1) {
        if (k == 0) {
          firstBar = m->barNumber - d + 1;
          firstBeat = 1;
        } else {
          firstBar = m->barNumber - d;
          firstBeat = b - k + 1;
        }
        break;
      }
      if (++k >= b) {
        k = 0;
        ++d;
      }
    }
  }

  int beatsPerBar = startBeatsPerBar;
  int bar = firstBar, beat = firstBeat;
  for (size_t i = 0; i < items.size(); ++i) {
    const CCvBeatMarker* m = items[i];
    WaveformMarker w;
    w.frame = m->position;
    w.owner = m;
    if (i == 0) {
      w.type = kMarkerBarBeat;
    } else if (beat == beatsPerBar || m->attributes != 0) {
      w.type = kMarkerBarBeat;
      // Bar number 0 means the marker sets none, so the count goes on from the previous bar.
      bar = m->barNumber != 0 ? m->barNumber : bar + 1;
      beat = 1;
      if (m->beatsPerBar != 0) beatsPerBar = m->beatsPerBar;
    } else {
      w.type = kMarkerBeat;
      if (beatsPerBar != 0) ++beat;
    }
    w.label = BarBeatLabel(bar, beat);
    list->push_back(std::move(w));
  }
}
}  // namespace

void WaveformMarkerList::Rebuild(const CCorvelSample* sample) {
  clear();
  if (!sample || !sample->loopZones || !sample->noteOnsets || !sample->beatMarkers) return;
  reserve(static_cast<size_t>(sample->beatMarkers->GetCount()) + 2 * static_cast<size_t>(sample->loopZones->GetCount()) +
          static_cast<size_t>(sample->noteOnsets->GetCount()));
  for (int32_t i = 0; i < sample->loopZones->GetCount(); ++i) {
    const CCvSampleLoopZone* z = sample->loopZones->Item(i);
    if (!z) continue;
    WaveformMarker s;
    s.type = kMarkerLoopStart;
    s.frame = z->start;
    s.owner = z;
    push_back(s);
    WaveformMarker e = s;
    e.type = kMarkerLoopEnd;
    // A zone's end is one past its last frame: a loop from 100 to 200 gets markers at 100 and 199.
    e.frame = z->end - 1;
    push_back(e);
  }
  for (int32_t i = 0; i < sample->noteOnsets->GetCount(); ++i) {
    const CCvNoteOnset* o = sample->noteOnsets->Item(i);
    if (!o) continue;
    WaveformMarker m;
    m.type = kMarkerNoteOnset;
    m.frame = o->position;
    m.owner = o;
    push_back(m);
  }
  AddBeats(this, *sample->beatMarkers);
  std::sort(begin(), end(), WaveformMarkerLess);
}

// Frames ascend within a family, so the first match in the search direction is the nearest one.
// Markers on the key's own frame are passed over: from 20 in 10, 20, 20, 30 the next is 30.
int WaveformMarkerList::FindAdjacent(const MarkerSearchKey& key) const {
  const int family = WaveformMarkerFamily(key.marker.type);
  auto matches = [&](const WaveformMarker& m) {
    if (WaveformMarkerFamily(m.type) != family) return false;
    if (key.skipHidden && m.hidden) return false;
    return key.forward ? m.frame > key.marker.frame : m.frame < key.marker.frame;
  };
  const int n = static_cast<int>(size());
  if (key.forward) {
    for (int i = 0; i < n; ++i)
      if (matches((*this)[i])) return i;
  } else {
    for (int i = n - 1; i >= 0; --i)
      if (matches((*this)[i])) return i;
  }
  return -1;
}

// Both ends were given the same owner in Rebuild, and the match is on that pointer, so loops
// sharing a frame are not mixed up. The result points into the list and is invalid after a
// rebuild.
const WaveformMarker* WaveformMarkerList::FindPartnerLoop(const WaveformMarker& marker) const {
  int other;
  if (marker.type == kMarkerLoopStart)
    other = kMarkerLoopEnd;
  else if (marker.type == kMarkerLoopEnd)
    other = kMarkerLoopStart;
  else
    return nullptr;
  for (const WaveformMarker& m : *this)
    if (m.type == other && m.owner == marker.owner) return &m;
  return nullptr;
}

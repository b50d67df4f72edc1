// The beat grid of a sample: tempos from the beat markers, onset classes, grid
// points for snapping and slicing, and marker bookkeeping after edits.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/CorvelPlatform.h"
#include "samples/CorvelSample.h"

namespace {

// Beat markers that lie inside the frames, in list order: markers read from a
// file may lie anywhere, and only these can carry a grid.
std::vector<const CCvBeatMarker*> BeatsInside(const CCorvelSample& sample) {
  // The pointers are borrowed from the sample's list and hold only while its markers exist. The
  // list itself must not be null.
  std::vector<const CCvBeatMarker*> inside;
  for (int32_t i = 0; i < sample.beatMarkers->GetCount(); ++i)
    if (const CCvBeatMarker* m = sample.beatMarkers->Item(i); m && sample.HoldsFrame(m->position)) inside.push_back(m);
  return inside;
}

// Length of a beat: up to the next beat marker, or to the sample's end.
int32_t BeatLength(const std::vector<const CCvBeatMarker*>& beats, size_t index, int32_t frameCount) {
  // Two markers at one position give a length of 0, and markers out of order a negative one, so
  // callers must cope with both.
  const int32_t next = index + 1 < beats.size() ? beats[index + 1]->position : frameCount;
  return next - beats[index]->position;
}

// A count from a float computation, kept inside [low, high] (low for NaN).
int32_t ClampedCount(double value, int32_t low, int32_t high) {
  // Any comparison with NaN is false, so the negated test catches it before the cast.
  if (!(value >= low)) return low;
  if (value >= high) return high;
  return static_cast<int32_t>(value);
}

// Finds the onset closest to p, at most `tolerance` frames away on either side, or null. On a tie
// the earlier list entry wins: for p 1000 and tolerance 10, onsets at 995 and 1005 give whichever
// comes first. The window is computed in 64 bits so that its edges cannot overflow.
CCvNoteOnset* NearestOnset(CCvNoteOnsetList* onsets, int32_t p, int32_t tolerance) {
  CCvNoteOnset* best = nullptr;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i < onsets->GetCount(); ++i) {
    CCvNoteOnset* n = onsets->Item(i);
    if (!n || n->position < static_cast<int64_t>(p) - tolerance || n->position > static_cast<int64_t>(p) + tolerance)
      continue;
    const auto distance = static_cast<int64_t>(gCorvelPlatform->Fabs(static_cast<double>(n->position) - p));
    if (!best || distance < bestDistance) {
      best = n;
      bestDistance = distance;
    }
  }
  return best;
}

// Walks backwards so that TakeAt does not move entries still to be visited. With first 100, end
// 150 and count 50, a marker at 120 is deleted, 150 becomes 100 and 99 stays.
void MoveMarkersForDelete(CCvBeatMarkerList* list, int32_t first, int32_t end, int32_t count) {
  for (int32_t i = list->GetCount() - 1; i >= 0; --i) {
    CCvBeatMarker* m = list->Item(i);
    if (!m) continue;
    if (m->position >= first && m->position < end)
      delete list->TakeAt(i);
    else if (m->position >= end)
      m->position -= count;
  }
}

// The markers must be held elsewhere before this call, or nothing can free them afterwards.
void EmptyWithoutDeleting(CCvBeatMarkerList* list) {
  while (list->GetCount() > 0) list->TakeAt(list->GetCount() - 1);
}

}  // namespace

// Labels the onsets near each beat and its divisions, rebuilds the grid points, points each loop
// zone at its grid point and renews the fade tables. The beats are only read; the grid holds
// markers of its own.
void CCorvelSample::RefreshMarkerGrid() {
  if (!beatMarkers || !gridPoints || !noteOnsets) return;
  // The tempo may come from a file: outside the tempos a sample can play at it
  // would give a tolerance no integer holds.
  int32_t tolerance = 0;
  if (tempo > 0) {
    const float bpm = std::clamp(tempo, kCvMinTempo, kCvMaxTempo);
    // A 24th of a beat: 120 bpm at 44100 gives 918 frames. Without a tempo the tolerance stays 0
    // and only exact positions match.
    tolerance = static_cast<int32_t>((60.0f / bpm) * static_cast<float>(rate) / 24.0f);
  }
  const std::vector<const CCvBeatMarker*> beats = BeatsInside(*this);

  int32_t counter = 0;
  for (const CCvBeatMarker* m : beats) {
    // A beat with attributes restarts the count. Beats without an onset nearby still advance it,
    // so gridStep remains the distance in beats.
    if (m->attributes != 0) counter = 0;
    if (CCvNoteOnset* n = NearestOnset(noteOnsets, m->position, tolerance)) {
      n->gridStep = counter;
      n->metricLevel = 3;
    }
    ++counter;
  }
  // The passes run in a fixed order and overwrite each other: an onset within reach of several
  // markers keeps the level of the last pass that found it, the thirds being last.
  for (int32_t i = 0; halfBeatMarkers && i < halfBeatMarkers->GetCount(); ++i)
    if (const CCvBeatMarker* m = halfBeatMarkers->Item(i))
      if (CCvNoteOnset* n = NearestOnset(noteOnsets, m->position, tolerance)) n->metricLevel = 2;
  for (int32_t i = 0; quarterBeatMarkers && i < quarterBeatMarkers->GetCount(); ++i)
    if (const CCvBeatMarker* m = quarterBeatMarkers->Item(i))
      if (CCvNoteOnset* n = NearestOnset(noteOnsets, m->position, tolerance)) n->metricLevel = 0;
  for (size_t i = 0; i < beats.size(); ++i) {
    const int32_t length = BeatLength(beats, i, frameCount);
    const double b = beats[i]->position;
    for (double third : {0.333333, 0.666666})
      if (CCvNoteOnset* n = NearestOnset(noteOnsets, static_cast<int32_t>(b + length * third), tolerance))
        n->metricLevel = 1;
  }

  // Counts the whole list, so beats outside the frames also lead to fade tables.
  const bool hadBeats = beatMarkers->GetCount() > 0;
  gridPoints->DeleteAll();
  // Each point goes before the first one with a greater position: a stable
  // sort of the points in the order they are made. No beat is divided finer
  // than its frames, so the grid never holds more points than the sample has
  // frames (and one per beat).
  std::vector<CCvBeatMarker*> points;
  const float r = static_cast<float>(rate);
  // Comes to 0.055 seconds, or 2425.5 frames at 44100.
  const float step = r * 0.04f + (r * 0.01f) * 0.5f + r * 0.01f;
  for (size_t i = 0; i < beats.size(); ++i) {
    const CCvBeatMarker* m = beats[i];
    const int32_t length = BeatLength(beats, i, frameCount);
    const int32_t most = std::max(length, 1);
    int32_t k = triplet ? 3 : 4;
    const int32_t slice = length / k;
    // Slices between two and four steps keep the plain division: a beat of 22050 frames gives
    // slices of 5512 and stays at four.
    if (slice < 2 * step || slice > 4 * step) {
      if (slice < step) {
        k = 1;
      } else if (slice < 2 * step) {
        k = 2;
      } else if (triplet) {
        k = 3 * (ClampedCount(length / (3 * step) + 1, 0, most) / 3);
      } else {
        // Long beats are cut into slices of about three steps, with the count rounded down to a
        // multiple of four. At 44100, 88200 frames give 14, then 12 slices of 7350 frames.
        const int32_t t = ClampedCount(length / (3 * step) + 2, 0, most);
        k = t - t % 4;
      }
    }
    // Rounding down can reach 0 and a very short beat can have fewer frames than slices; both are
    // brought into range before the division.
    k = std::clamp(k, 1, most);
    // The beat's own point copies the marker; the divisions get only a position, each computed
    // from the beat so that rounding does not add up.
    points.push_back(new CCvBeatMarker(*m));
    for (int32_t p = 1; p < k; ++p)
      points.push_back(new CCvBeatMarker(static_cast<int32_t>(length * (1.0 / k) * p + m->position)));
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const CCvBeatMarker* x, const CCvBeatMarker* y) { return x->position < y->position; });
  if (hadBeats && points.size() >= 2) {
    const int32_t g0 = points[0]->position;
    const int32_t s = points[1]->position - g0;
    // Two points at one position make s 0, which must not reach the division.
    if (g0 > 0 && s != 0) {
      // Every one lies before g0, so they lead the grid in their order.
      const int32_t q = g0 / s;
      std::vector<CCvBeatMarker*> lead;
      // With g0 10000 and s 3000, q is 3 and points at 3000 and 6000 are added.
      for (int32_t j = 1; q > 1 && j < q; ++j) lead.push_back(new CCvBeatMarker(j * s));
      points.insert(points.begin(), lead.begin(), lead.end());
    }
  }
  for (int32_t i = 0; loopZones && i < loopZones->GetCount(); ++i) {
    CCvSampleLoopZone* z = loopZones->Item(i);
    if (!z) continue;
    // The binary search relies on the sorted points and finds the first one at or after the zone's
    // start: with points 0, 5512 and 11025, a start of 6000 gets index 2. A zone behind the last
    // point keeps its old index.
    auto at = std::lower_bound(points.begin(), points.end(), z->start,
                               [](const CCvBeatMarker* p, int32_t start) { return p->position < start; });
    if (at != points.end()) z->gridIndex = static_cast<int32_t>(at - points.begin());
  }
  // The list takes over the points, and the next rebuild deletes them through it.
  for (CCvBeatMarker* p : points) gridPoints->AppendItem(p);

  FreeFades();
  // Only a rate the program plays at sizes the tables.
  if (hadBeats && CvIsSupportedRate(rate)) {
    // 40 milliseconds, rounded: 1764 at 44100. The tables hold one entry more, so that both 0 and
    // 1 are included.
    const int32_t n = static_cast<int32_t>(rate * 0.04 + 0.5);
    if (n > 0) {
      linearFade = static_cast<float*>(gCorvelPlatform->Alloc((n + 1) * sizeof(float)));
      sineFade = static_cast<float*>(gCorvelPlatform->Alloc((n + 1) * sizeof(float)));
      if (linearFade && sineFade) {
        // Set only once both tables exist; if either allocation fails, FreeFades drops the other.
        fadeLength = n;
        for (int32_t l = 0; l <= n; ++l) {
          const double x = static_cast<double>(l) / n;
          linearFade[l] = static_cast<float>(x);
          // A quarter sine: halfway through it is at about 0.707, where the linear table is at
          // 0.5.
          sineFade[l] = static_cast<float>(gCorvelPlatform->Sin(x * M_PI / 2));
        }
      } else {
        FreeFades();
      }
    }
  }

}

// Gives each tempo point the average tempo up to the next one, then sets the sample's tempo to the
// mean over the single beats. It relies on frameCount and on markers in ascending order.
void CCorvelSample::ComputeMarkerTempos() {
  if (!beatMarkers) return;
  std::vector<CCvBeatMarker*> beats;
  for (int32_t i = 0; i < beatMarkers->GetCount(); ++i)
    if (CCvBeatMarker* m = beatMarkers->Item(i)) beats.push_back(m);
  const double r = rate;
  int32_t previous = -1;
  for (size_t i = 0; i < beats.size(); ++i) {
    if (!beats[i]->isTempoPoint) continue;
    if (previous >= 0) {
      const double span = beats[i]->position - beats[previous]->position;
      const double count = static_cast<double>(i - previous);
      // Four beats over 88200 frames at 44100 last 0.5 seconds each, giving 120. A span that is
      // not positive leaves the old tempo.
      if (span > 0) beats[previous]->tempo = 60.0 / (span / count / r);
    }
    previous = static_cast<int32_t>(i);
  }
  // The last tempo point covers the remaining beats up to the sample's end.
  if (previous >= 0) {
    const double span = frameCount - beats[previous]->position;
    const double count = static_cast<double>(beats.size() - previous);
    if (span > 0) beats[previous]->tempo = 60.0 / (span / count / r);
  }

  double sum = 0;
  int32_t contributions = 0;
  for (size_t i = 0; i < beats.size(); ++i) {
    const bool last = i + 1 == beats.size();
    const double next = last ? frameCount : beats[i + 1]->position;
    const double span = next - beats[i]->position;
    if (span <= 0) continue;
    const double b = 60.0 / (span / r);
    // The last beat runs to the sample's end and may be cut short: 2000 frames at 44100 would
    // count as 1323 bpm. It is left out when implausible, unless there are four beats or fewer.
    if (!last || (b > 45 && b < 300) || beats.size() <= 4) {
      sum += b;
      ++contributions;
    }
  }
  // Without a usable span the previous tempo stays.
  if (sum != 0) tempo = static_cast<float>(sum / contributions);
}

// Makes every nth beat a tempo point, counted from the marker exactly at `from`, or from the first
// marker if none matches. A negative `to` means up to the end of the list.
void CCorvelSample::SetTempoPoints(int32_t n, int32_t from, int32_t to) {
  if (!beatMarkers || beatMarkers->GetCount() == 0 || n < 1) return;
  int32_t startIndex = -1;
  if (from >= 0)
    for (int32_t i = 0; i < beatMarkers->GetCount() && startIndex < 0; ++i)
      if (const CCvBeatMarker* m = beatMarkers->Item(i); m && m->position == from) startIndex = i;
  if (startIndex < 0)
    for (int32_t i = 0; i < beatMarkers->GetCount() && startIndex < 0; ++i)
      if (beatMarkers->Item(i)) startIndex = i;
  if (startIndex < 0) return;
  beatMarkers->Item(startIndex)->isTempoPoint = true;
  int32_t k = 0;
  for (int32_t i = startIndex + 1; i < beatMarkers->GetCount(); ++i) {
    CCvBeatMarker* m = beatMarkers->Item(i);
    if (!m) continue;
    ++k;
    // Beats from `to` onwards keep their tempo and flag.
    if (to >= 0 && m->position >= to) break;
    m->tempo = 0;
    // With n 4, the fourth and eighth beats after the start are marked; null entries do not count.
    m->isTempoPoint = k % n == 0;
  }
  ComputeMarkerTempos();
}

// Counts how many of the first quarter, half and second quarter markers precede the first beat,
// giving 0 to 3. Quarters at 100 and 300, a half at 200 and a beat at 400 give 3.
int32_t CCorvelSample::GetBeatPhase() const {
  if (!beatMarkers || !halfBeatMarkers || !quarterBeatMarkers) return 0;
  if (beatMarkers->GetCount() == 0 || halfBeatMarkers->GetCount() == 0 || quarterBeatMarkers->GetCount() < 2) return 0;
  const CCvBeatMarker* beat = beatMarkers->Item(0);
  if (!beat) return 0;
  int32_t phase = 0;
  for (const CCvBeatMarker* m : {quarterBeatMarkers->Item(0), halfBeatMarkers->Item(0), quarterBeatMarkers->Item(1)})
    if (m && m->position < beat->position) ++phase;
  return phase;
}

// Lines up all beats and their divisions in one sequence and deals them out again, so that another
// marker in each group of four becomes the beat.
void CCorvelSample::ShiftBeatPhase(int32_t steps) {
  if (!beatMarkers || !halfBeatMarkers || !quarterBeatMarkers) return;
  if (beatMarkers->GetCount() == 0 || halfBeatMarkers->GetCount() == 0 || quarterBeatMarkers->GetCount() == 0) return;
  std::vector<CCvBeatMarker*> merged;
  auto mergeIn = [&merged](CCvBeatMarkerList* list) {
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      CCvBeatMarker* m = list->Item(i);
      if (!m) continue;
      size_t at = 0;
      while (at < merged.size() && merged[at]->position <= m->position) ++at;
      merged.insert(merged.begin() + at, m);
    }
  };
  // Markers at equal positions keep this merging order: beats, then halves, then quarters.
  mergeIn(beatMarkers);
  mergeIn(halfBeatMarkers);
  mergeIn(quarterBeatMarkers);
  std::vector<CCvBeatMarker*> oldBeats;
  for (int32_t i = 0; i < beatMarkers->GetCount(); ++i)
    if (CCvBeatMarker* m = beatMarkers->Item(i)) oldBeats.push_back(m);

  const int32_t phase = GetBeatPhase();
  const int32_t f = (phase + steps) % 4;
  // The remainder keeps its sign in C++, so a negative sum also ends here, before any list has
  // been changed.
  if (f < 0 || f == phase) return;

  // Null entries go with the emptied lists; the markers live on in `merged`.
  for (CCvBeatMarkerList* list : {beatMarkers, halfBeatMarkers, quarterBeatMarkers}) EmptyWithoutDeleting(list);
  CCvBeatMarkerList* forward[4] = {beatMarkers, quarterBeatMarkers, halfBeatMarkers, quarterBeatMarkers};
  // The marker at index f becomes the first beat, and the roles then repeat as beat, quarter,
  // half, quarter.
  for (size_t i = f, c = 0; i < merged.size(); ++i, ++c) forward[c % 4]->AppendItem(merged[i]);
  CCvBeatMarkerList* backward[4] = {quarterBeatMarkers, halfBeatMarkers, quarterBeatMarkers, beatMarkers};
  // The markers before f get their roles counted backwards. With f 2, index 1 becomes a quarter
  // and index 0 a half.
  for (int32_t i = f - 1, c = 0; i >= 0; --i, ++c)
    if (i < static_cast<int32_t>(merged.size())) backward[c % 4]->InsertByPosition(merged[i]);

  // These values belong to a beat's place in the list, not to its marker, so the nth new beat
  // inherits those of the nth old one.
  struct Fields {
    double tempo;
    bool isTempoPoint;
    uint16_t attributes;
    int32_t beatsPerBar, barNumber;
  };
  std::vector<Fields> saved;
  // All old beats are cleared before any value is written back, so a marker that is a beat both
  // before and after keeps what it inherits.
  for (CCvBeatMarker* m : oldBeats) {
    saved.push_back({m->tempo, m->isTempoPoint, m->attributes, m->beatsPerBar, m->barNumber});
    m->tempo = 0;
    m->isTempoPoint = false;
    m->attributes = 0;
    m->beatsPerBar = m->barNumber = 0;
  }
  for (int32_t i = 0, j = 0; i < beatMarkers->GetCount() && j < static_cast<int32_t>(saved.size()); ++i) {
    CCvBeatMarker* m = beatMarkers->Item(i);
    if (!m) continue;
    const Fields& s = saved[j++];
    m->tempo = s.tempo;
    m->isTempoPoint = s.isTempoPoint;
    m->attributes = s.attributes;
    m->beatsPerBar = s.beatsPerBar;
    m->barNumber = s.barNumber;
  }
  ComputeMarkerTempos();
}

// The caller owns the snapshot. A missing list is stored as null, but RestoreBeatMarkers brings it
// back as an empty one.
CCvBeatMarkerSnapshot* CCorvelSample::SnapshotBeatMarkers() const {
  auto* s = new CCvBeatMarkerSnapshot;
  s->beats = beatMarkers ? new CCvBeatMarkerList(*beatMarkers) : nullptr;
  s->halfBeats = halfBeatMarkers ? new CCvBeatMarkerList(*halfBeatMarkers) : nullptr;
  s->quarterBeats = quarterBeatMarkers ? new CCvBeatMarkerList(*quarterBeatMarkers) : nullptr;
  return s;
}

// Restores copies, so the snapshot remains usable; a null snapshot empties all three lists. Tempo
// and grid are not recomputed here.
void CCorvelSample::RestoreBeatMarkers(const CCvBeatMarkerSnapshot* snapshot) {
  auto copyOf = [](const CCvBeatMarkerList* list) {
    return list && list->GetCount() > 0 ? new CCvBeatMarkerList(*list) : new CCvBeatMarkerList;
  };
  delete beatMarkers;
  delete halfBeatMarkers;
  delete quarterBeatMarkers;
  beatMarkers = copyOf(snapshot ? snapshot->beats : nullptr);
  halfBeatMarkers = copyOf(snapshot ? snapshot->halfBeats : nullptr);
  quarterBeatMarkers = copyOf(snapshot ? snapshot->quarterBeats : nullptr);
}

// Removes the markers inside [first, first + count) and moves later ones forward. All five lists
// must exist.
void CCorvelSample::ShiftMarkersForDelete(int32_t first, int32_t count) {
  const int32_t end = first + count;
  bool anyZone = false;
  for (int32_t i = loopZones->GetCount() - 1; i >= 0; --i) {
    CCvSampleLoopZone* z = loopZones->Item(i);
    if (!z) continue;
    const int32_t last = z->end - 1;
    // A zone that starts or ends inside the cut is deleted, while one that encloses it shrinks:
    // cutting 100 to 150 turns a zone 50 to 200 into 50 to 150.
    if ((z->start >= first && z->start < end) || (last >= first && last < end)) {
      delete loopZones->TakeAt(i);
      continue;
    }
    if (z->start >= end) {
      z->start -= count;
      z->end -= count;
    } else if (z->start < first && last >= end) {
      z->end -= count;
    }
    anyZone = true;
  }
  // Looping is switched off when no zone is left.
  if (!anyZone) loopMode = 0;
  for (int32_t i = noteOnsets->GetCount() - 1; i >= 0; --i) {
    CCvNoteOnset* n = noteOnsets->Item(i);
    if (!n) continue;
    if (n->position >= first && n->position < end)
      delete noteOnsets->TakeAt(i);
    else if (n->position >= end)
      n->position -= count;
  }
  MoveMarkersForDelete(beatMarkers, first, end, count);
  MoveMarkersForDelete(halfBeatMarkers, first, end, count);
  MoveMarkersForDelete(quarterBeatMarkers, first, end, count);
  ComputeMarkerTempos();
}

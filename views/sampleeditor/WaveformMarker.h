#pragma once
// The markers a waveform display and its rulers share: loops, beats and note
// onsets of one sample, kept as one list sorted by family and then frame.
#include <string>
#include <vector>

class CCorvelSample;

enum WaveformMarkerType : int {
  kMarkerBarBeat = 0,    // a beat that starts a bar
  kMarkerBeat = 1,       // any other beat
  kMarkerLoopStart = 2,  // a loop's first frame
  kMarkerLoopEnd = 3,    // a loop's last frame
  kMarkerNoteOnset = 4,
  kMarkerDefault = 5,
  kMarkerTypeCount = 6
};

// Beats, loops, onsets and the default type each count as one kind of
// marker for the order and the searches.
int WaveformMarkerFamily(int type);

struct WaveformMarker {
  int type = kMarkerDefault;
  int frame = 0;
  const void* owner = nullptr;  // the loop zone, onset or beat marker; never owned
  bool highlighted = false;
  bool locked = false;
  bool hidden = false;
  std::string label;  // "bar:beat" for beats
};

bool WaveformMarkerLess(const WaveformMarker& a, const WaveformMarker& b);

struct MarkerSearchKey {
  WaveformMarker marker;
  bool forward = true;
  bool skipHidden = false;
};

class WaveformMarkerList : public std::vector<WaveformMarker> {
 public:
  // Empties the list and fills it from the sample's loops, onsets and beats,
  // sorted; stays empty when the sample lacks any of the three lists.
  void Rebuild(const CCorvelSample* sample);
  // Index of the next (forward) or previous marker of the key's family
  // strictly after or before its frame; -1 when there is none.
  int FindAdjacent(const MarkerSearchKey& key) const;
  // The other end of a loop marker's loop; null when there is none.
  const WaveformMarker* FindPartnerLoop(const WaveformMarker& marker) const;
};

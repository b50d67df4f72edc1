#pragma once
// The markers of a sample: loops, note markers and beat markers, one at a
// time, and the beat lists as a whole (cleared, or shifted by a quarter
// beat). Each change runs inside the quiesce guard; whole-list edits undo by
// the snapshots taken when the command is built.
#include <cstdint>
#include <memory>

#include "commands/K7Command.h"
#include "samples/CorvelMarkers.h"

class CCorvelSample;
struct CCvBeatMarkerSnapshot;

inline constexpr uint32_t kLabelAddLoop = 16419;
inline constexpr uint32_t kLabelDeleteLoop = 16420;
inline constexpr uint32_t kLabelAddNoteMarker = 16421;
inline constexpr uint32_t kLabelDeleteNoteMarker = 16422;
inline constexpr uint32_t kLabelEditNoteMarker = 16423;
inline constexpr uint32_t kLabelAddBeatMarker = 16424;
inline constexpr uint32_t kLabelDeleteBeatMarker = 16425;
inline constexpr uint32_t kLabelEditBeatMarker = 16426;
inline constexpr uint32_t kLabelClearBeats = 16427;
inline constexpr uint32_t kLabelShiftBeats = 16428;

// A command on the markers of the sample at a position of the bank's list.
class K7MarkerCommand : public K7ObjCommand {
 protected:
  K7MarkerCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample);
  // The sample, none when the bank or the entry is missing.
  CCorvelSample* Sample() const;
  // The end of every change: the sample is written again at the next save.
  static bool Changed(CCorvelSample* sample);
  uint16_t sample_;
};

// --- loops ------------------------------------------------------------------------

class K7LoopMarkerCommand : public K7MarkerCommand {
 protected:
  K7LoopMarkerCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample, const CCvSampleLoopZone& loop);
  bool Insert();
  bool Remove();

 private:
  void Refresh(CCorvelSample* sample);
  CCvSampleLoopZone loop_;
};

class CorvelAddLoopCommand : public K7LoopMarkerCommand {
 public:
  CorvelAddLoopCommand(CorvelNexus* hub, uint16_t sample, const CCvSampleLoopZone& loop)
      : K7LoopMarkerCommand(hub, kLabelAddLoop, sample, loop) {}
  bool Do() override { return Insert(); }
  bool Undo() override { return Remove(); }
};

class CorvelDeleteLoopCommand : public K7LoopMarkerCommand {
 public:
  CorvelDeleteLoopCommand(CorvelNexus* hub, uint16_t sample, const CCvSampleLoopZone& loop)
      : K7LoopMarkerCommand(hub, kLabelDeleteLoop, sample, loop) {}
  bool Do() override { return Remove(); }
  bool Undo() override { return Insert(); }
};

// --- note markers -------------------------------------------------------------------

class K7NoteMarkerCommand : public K7MarkerCommand {
 protected:
  K7NoteMarkerCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample, const CCvNoteOnset& onset);
  bool Insert();
  bool Remove();
  // Overwrites the onset that matches `match` with `with`.
  bool Overwrite(const CCvNoteOnset& match, const CCvNoteOnset& with);
  CCvNoteOnset onset_;
};

class CorvelAddNoteMarkerCommand : public K7NoteMarkerCommand {
 public:
  CorvelAddNoteMarkerCommand(CorvelNexus* hub, uint16_t sample, const CCvNoteOnset& onset)
      : K7NoteMarkerCommand(hub, kLabelAddNoteMarker, sample, onset) {}
  bool Do() override { return Insert(); }
  bool Undo() override { return Remove(); }
};

class CorvelDeleteNoteMarkerCommand : public K7NoteMarkerCommand {
 public:
  CorvelDeleteNoteMarkerCommand(CorvelNexus* hub, uint16_t sample, const CCvNoteOnset& onset)
      : K7NoteMarkerCommand(hub, kLabelDeleteNoteMarker, sample, onset) {}
  bool Do() override { return Remove(); }
  bool Undo() override { return Insert(); }
};

class CorvelSetNoteMarkerCommand : public K7NoteMarkerCommand {
 public:
  CorvelSetNoteMarkerCommand(CorvelNexus* hub, uint16_t sample, const CCvNoteOnset& oldOnset,
                             const CCvNoteOnset& newOnset)
      : K7NoteMarkerCommand(hub, kLabelEditNoteMarker, sample, oldOnset), new_(newOnset) {}
  bool Do() override { return Overwrite(onset_, new_); }
  bool Undo() override { return Overwrite(new_, onset_); }

 private:
  CCvNoteOnset new_;
};

// --- beat markers -------------------------------------------------------------------

class K7BeatMarkerCommand : public K7MarkerCommand {
 protected:
  K7BeatMarkerCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample, const CCvBeatMarker& marker);
  bool Insert();
  bool Remove();
  CCvBeatMarker marker_;
};

class CorvelAddBeatMarkerCommand : public K7BeatMarkerCommand {
 public:
  CorvelAddBeatMarkerCommand(CorvelNexus* hub, uint16_t sample, const CCvBeatMarker& marker)
      : K7BeatMarkerCommand(hub, kLabelAddBeatMarker, sample, marker) {}
  bool Do() override { return Insert(); }
  bool Undo() override { return Remove(); }
};

class CorvelDeleteBeatMarkerCommand : public K7BeatMarkerCommand {
 public:
  CorvelDeleteBeatMarkerCommand(CorvelNexus* hub, uint16_t sample, const CCvBeatMarker& marker)
      : K7BeatMarkerCommand(hub, kLabelDeleteBeatMarker, sample, marker) {}
  bool Do() override { return Remove(); }
  bool Undo() override { return Insert(); }
};

// Moves one beat marker; granularity 0 leaves the tempo segments as they are,
// n > 0 starts a segment at the marker and on every n-th one after it. Undo
// puts back the beat list as it was when the command was built.
class CorvelSetBeatMarkerCommand : public K7MarkerCommand {
 public:
  CorvelSetBeatMarkerCommand(CorvelNexus* hub, uint16_t sample, const CCvBeatMarker& oldMarker,
                             const CCvBeatMarker& newMarker, int32_t granularity);
  bool Do() override;
  bool Undo() override;

 private:
  CCvBeatMarker old_, new_;
  int32_t granularity_;
  std::unique_ptr<CCvBeatMarkerList> snapshot_;
};

// --- whole lists ----------------------------------------------------------------------

class ACorvelBeatsCommand : public K7MarkerCommand {
 public:
  ~ACorvelBeatsCommand() override;
  bool Undo() override;

 protected:
  ACorvelBeatsCommand(CorvelNexus* hub, uint32_t labelId, uint16_t sample);
  // What a subclass adds to the Undo once the lists are back, still inside
  // the quiesce guard.
  virtual void Restored(CCorvelSample* sample) { (void)sample; }

 private:
  std::unique_ptr<CCvNoteOnsetList> onsets_;
  std::unique_ptr<CCvBeatMarkerSnapshot> markers_;
};

class CorvelClearBeatAndNoteMarkersCommand : public ACorvelBeatsCommand {
 public:
  CorvelClearBeatAndNoteMarkersCommand(CorvelNexus* hub, uint16_t sample)
      : ACorvelBeatsCommand(hub, kLabelClearBeats, sample) {}
  bool Do() override;
};

// later false: a quarter beat earlier ("left"); true: later ("right").
class CorvelShiftBeatsCommand : public ACorvelBeatsCommand {
 public:
  CorvelShiftBeatsCommand(CorvelNexus* hub, uint16_t sample, bool later)
      : ACorvelBeatsCommand(hub, kLabelShiftBeats, sample), later_(later) {}
  bool Do() override;

 private:
  bool later_;
};

// The attribute moves of a shift that wraps: every beat marker takes the
// tempo, tempo flag, kind, beats per bar and bar number of the one before it
// (later) or after it (earlier), positions staying; the end freed is cleared
// and given the tempo flag where the flagged markers' spacing puts one.
void K7ShiftBeatAttributesLater(CCvBeatMarkerList* beats);
void K7ShiftBeatAttributesEarlier(CCvBeatMarkerList* beats);

#pragma once
// Slicing a region of a sample at its note markers into one voice per slice,
// each on a key of its own, with a standard MIDI file of the slices if asked.
#include <cstdint>
#include <string>

#include "commands/K7PresetSnapshot.h"

class CCorvelSample;
class CCvNoteOnsetList;

inline constexpr uint32_t kLabelCreateVoicesFromNoteMarkers = 16429;

struct K7FrameRegion {
  int32_t start = 0;
  int32_t end = 0;
};

class K7CreateVoicesFromNoteMarkersCommand : public K7PresetSnapshotCommand {
 public:
  // gridMode 0 filters the markers by their level against 1 - sensitivity,
  // any other by their grid against gridDivision. An empty path writes no
  // MIDI file.
  K7CreateVoicesFromNoteMarkersCommand(CorvelNexus* hub, uint16_t preset, uint16_t sample, uint16_t templateVoice,
                                       K7FrameRegion region, float sensitivity, int32_t gridDivision,
                                       uint8_t gridMode, int32_t startKey, bool whiteKeysOnly,
                                       std::u16string midiPath, double tempo);
  bool Do() override;
  bool Undo() override;

  // A copy of the template voice that plays the frames first..last of the
  // sample on one key; null without the template. The caller owns it.
  CCorvelVoice* MakeSegmentVoice(int32_t key, int32_t first, int32_t last) const;

  // How the last Do fared with the MIDI file: 0 written (or none asked
  // for, or no slices to write), else the status of the failed write (6 the
  // file could not be created, 4 or 5 a write failed). A failed write leaves
  // a file already at the path as it was and does not fail the command; the
  // view shows the status.
  int32_t MidiFileStatus() const { return midiStatus_; }

  // The track name: at most the first 32 characters of the sample's name, in
  // UTF-8 of at most 32 bytes, cut only between characters.
  static std::string TrackName(const std::u16string& name);

 private:
  int32_t WriteMidiFile(const CCvNoteOnsetList& notes, const CCorvelSample& sample) const;

  uint16_t sample_, template_;
  K7FrameRegion region_;
  float sensitivity_;
  int32_t gridDivision_;
  uint8_t gridMode_;
  int32_t startKey_;
  bool whiteKeysOnly_;
  std::u16string midiPath_;
  double tempo_;
  int32_t midiStatus_ = 0;
};

// Standard MIDI files of a sample's markers: the tempo map of its beat
// markers and one note per slice from its note onsets.
#include "samples/CvMidiFileWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "samples/CorvelMarkers.h"

// Writes a format 1 MIDI file straight to a stream, with a helper that opens the chunks, encodes
// events and closes the track. The constructor must run first and EndTrack last, since the track
// length is left blank until the events are written. In between, each event is a delta time
// followed by its bytes, the delta coming either from Delta or as a leading 0x00 passed to Bytes.
// The two list classes turn positions or beat counts into ticks and pass them through ClampTicks,
// so an odd range still encodes.
CCvMidiFileWriter::CCvMidiFileWriter(CCorvelStream* stream) : stream_(stream) {
  stream_->SetByteOrder(kCorvelBigEndian);
  stream_->WriteTag(CorvelMakeTag("MThd"));
  stream_->WriteNumber(uint32_t{6});
  stream_->WriteNumber(uint16_t{1});
  stream_->WriteNumber(uint16_t{1});
  stream_->WriteNumber(static_cast<uint16_t>(kTicksPerQuarter));
  stream_->WriteTag(CorvelMakeTag("MTrk"));
  lengthPosition_ = stream_->Tell();
  stream_->Skip(4);
  trackStart_ = stream_->Tell();
}

// Splits the number into 7-bit groups, lowest first, then reverses them because MIDI stores the
// highest first; each byte but the last carries the 0x80 continuation bit. For 24576 the groups
// come out as 00, C0, 81 and are written 81 C0 00. The clamp to 28 bits keeps n within the
// four-byte arrays.
void CCvMidiFileWriter::Delta(uint32_t ticks) {
  ticks = std::min(ticks, kMaxDelta);
  uint8_t out[4];
  int n = 0;
  out[n++] = static_cast<uint8_t>(ticks & 0x7F);
  while ((ticks >>= 7) != 0) out[n++] = static_cast<uint8_t>(0x80 | (ticks & 0x7F));
  uint8_t ordered[4];
  for (int i = 0; i < n; ++i) ordered[i] = out[n - 1 - i];
  stream_->Write(ordered, static_cast<uint32_t>(n));
}

void CCvMidiFileWriter::Bytes(std::initializer_list<uint8_t> bytes) {
  stream_->Write(bytes.begin(), static_cast<uint32_t>(bytes.size()));
}

void CCvMidiFileWriter::Tempo(uint32_t delta, double beatsPerMinute) {
  const uint32_t us = MicrosecondsPerQuarter(beatsPerMinute);
  Delta(delta);
  // The tempo is a three-byte big-endian field: 120 beats per minute is 500000 microseconds,
  // written 07 A1 20.
  Bytes({0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
}

void CCvMidiFileWriter::EndTrack() {
  Bytes({0x00, 0xFF, 0x2F, 0x00});
  // Taken after the end-of-track event, so the length counts that event but not the tag or the
  // length field itself.
  const int64_t end = stream_->Tell();
  stream_->Seek(lengthPosition_);
  stream_->WriteNumber(static_cast<uint32_t>(end - trackStart_));
  stream_->Seek(end);
}

uint32_t CCvMidiFileWriter::MicrosecondsPerQuarter(double bpm) {
  if (!(bpm > 0.0)) return kMaxMicroseconds;
  const double us = 60.0 / bpm * 1000000.0;
  // Checked before the cast, as converting a double too large for the integer is undefined. Very
  // fast tempos are held at 1 below, so the field is never 0.
  if (!(us < kMaxMicroseconds)) return kMaxMicroseconds;
  return std::max<uint32_t>(1, static_cast<uint32_t>(us));
}

uint32_t CCvMidiFileWriter::ClampTicks(double ticks) {
  if (!(ticks > 0.0)) return 0;
  if (ticks >= kMaxDelta) return kMaxDelta;
  return static_cast<uint32_t>(ticks);
}

// Builds a temporary list whose first marker lies at start and carries a tempo, then writes that
// list. The first loop breaks at the first marker past start, so it relies on the list being in
// position order.
void CCvBeatMarkerList::ExportTempoMap(CCorvelStream* stream, int32_t start, int32_t end, int32_t repeats) const {
  CCvBeatMarkerList range;
  double current = 120.0;
  bool atStart = false;
  for (int32_t i = 0; i < GetCount(); ++i) {
    const CCvBeatMarker* m = Item(i);
    if (!m) continue;
    if (m->position < start) {
      if (m->isTempoPoint) current = m->tempo;
    } else if (m->position == start) {
      auto* copy = new CCvBeatMarker(*m);
      // WriteMidiFile writes the first marker's tempo whether or not it is a tempo point, so a
      // plain marker here takes the tempo in force from before start.
      if (!copy->isTempoPoint) {
        copy->isTempoPoint = true;
        copy->tempo = current;
      }
      range.InsertByPosition(copy);
      atStart = true;
    } else {
      if (!atStart) {
        auto* first = new CCvBeatMarker(start);
        first->isTempoPoint = true;
        first->tempo = current;
        range.InsertByPosition(first);
      }
      break;
    }
  }
  for (int32_t i = 0; i < GetCount(); ++i) {
    const CCvBeatMarker* m = Item(i);
    // Both bounds are exclusive: the marker at start was added above, and one at end would add a
    // beat beyond the range.
    if (m && m->position > start && m->position < end) range.InsertByPosition(new CCvBeatMarker(*m));
  }
  if (range.GetCount() > 0) range.WriteMidiFile(stream, repeats);
}

// Counts each marker as one quarter note, whatever its distance in frames. Plain markers only add
// to beats, which becomes the delta of the next tempo event: a tempo point two markers after the
// last one gets 2 * 24576 = 49152 ticks.
void CCvBeatMarkerList::WriteMidiFile(CCorvelStream* stream, int32_t repeats) const {
  CCvMidiFileWriter w(stream);
  w.Bytes({0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
  std::vector<const CCvBeatMarker*> markers;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (const CCvBeatMarker* m = Item(i)) markers.push_back(m);
  uint32_t beats = 0;
  for (int32_t r = 0; r < repeats && !markers.empty(); ++r) {
    w.Tempo(CCvMidiFileWriter::ClampTicks(static_cast<double>(beats) * CCvMidiFileWriter::kTicksPerQuarter),
            markers[0]->tempo);
    beats = 0;
    for (size_t i = 1; i < markers.size(); ++i) {
      ++beats;
      if (markers[i]->isTempoPoint) {
        w.Tempo(CCvMidiFileWriter::ClampTicks(static_cast<double>(beats) * CCvMidiFileWriter::kTicksPerQuarter),
                markers[i]->tempo);
        beats = 0;
      }
    }
    // Counts the last marker's own beat, so the next repeat starts one quarter after it.
    ++beats;
  }
  w.EndTrack();
}

void CCvNoteOnsetList::WriteMidiFile(CCorvelStream* stream, const char* name, int32_t rate, int32_t end,
                                     double tempo) const {
  CCvMidiFileWriter w(stream);
  // The length of a meta event is a variable-length number: one byte holds
  // at most 127, so longer names are cut there rather than written with a
  // length a reader takes for the start of a longer number.
  const size_t nameLength = name ? std::min<size_t>(std::strlen(name), 127) : 0;
  if (nameLength > 0) {
    w.Bytes({0x00, 0xFF, 0x03});
    const int64_t lengthAt = stream->Tell();
    stream->Skip(1);
    stream->Write(name, static_cast<uint32_t>(nameLength));
    const int64_t after = stream->Tell();
    stream->Seek(lengthAt);
    // The subtracted 1 is the length byte itself.
    const auto written = static_cast<uint8_t>(after - lengthAt - 1);
    stream->Write(&written, 1);
    stream->Seek(after);
  }
  // The slices are written in time order, whatever order the list holds
  // them in, so that no delta time runs backwards.
  std::vector<const CCvNoteOnset*> onsets;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (const CCvNoteOnset* n = Item(i)) onsets.push_back(n);
  std::stable_sort(onsets.begin(), onsets.end(),
                   [](const CCvNoteOnset* a, const CCvNoteOnset* b) { return a->position < b->position; });
  if (!onsets.empty()) {
    // At 48000 frames per second and 120 beats per minute a frame is 1.024 ticks. Without a usable
    // rate or tempo all deltas become 0.
    const double ticksPerFrame = rate > 0 && tempo > 0.0
                                     ? tempo / 60.0 / rate * CCvMidiFileWriter::kTicksPerQuarter
                                     : 0.0;
    auto ticks = [&](int32_t from, int32_t to) {
      // Subtracting as doubles avoids integer overflow between distant positions.
      return CCvMidiFileWriter::ClampTicks((static_cast<double>(to) - from) * ticksPerFrame);
    };
    uint8_t key = onsets[0]->key;
    int32_t last = onsets[0]->position;
    w.Bytes({0x00, 0x90, key, 0x7F});
    for (size_t i = 1; i < onsets.size(); ++i) {
      const CCvNoteOnset* n = onsets[i];
      if (n->position > end) continue;
      w.Delta(ticks(last, n->position));
      // key still holds the previous slice's note here; it changes only after that note is ended.
      w.Bytes({0x80, key, 0x00});
      last = n->position;
      // An onset exactly at end closes the previous note but starts none, as its slice would be
      // empty.
      if (n->position < end) {
        key = n->key;
        w.Bytes({0x00, 0x90, key, 0x7F});
      }
    }
    w.Delta(ticks(last, end));
    w.Bytes({0x80, key, 0x00});
  }
  w.EndTrack();
}

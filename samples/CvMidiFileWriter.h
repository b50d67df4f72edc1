#pragma once
#include <cstdint>

#include "platform/CorvelStream.h"

// The pieces both standard MIDI files of a sample share: format 1, one track,
// 24576 ticks per quarter note, big-endian throughout.
class CCvMidiFileWriter {
 public:
  static constexpr int32_t kTicksPerQuarter = 24576;
  // Largest number a four-byte variable-length quantity holds.
  static constexpr uint32_t kMaxDelta = 0x0FFFFFFF;
  // Largest tempo field (three bytes of microseconds per quarter note).
  static constexpr uint32_t kMaxMicroseconds = 0xFFFFFF;

  // Writes the header chunk and the track's tag and leaves room for the
  // track length, which EndTrack fills in.
  explicit CCvMidiFileWriter(CCorvelStream* stream);
  void Delta(uint32_t ticks);
  void Bytes(std::initializer_list<uint8_t> bytes);
  // A tempo event at the given delta.
  void Tempo(uint32_t delta, double beatsPerMinute);
  // The end-of-track event; the track length is patched and the stream is
  // left at the end of the file.
  void EndTrack();

  CCorvelStream* GetStream() { return stream_; }

  // Microseconds per quarter note, limited to what the tempo field holds: a
  // tempo of 0 (or one not a number) gives the slowest the field can say.
  static uint32_t MicrosecondsPerQuarter(double beatsPerMinute);
  // A tick count limited to what a delta time can hold (negative gives 0).
  static uint32_t ClampTicks(double ticks);

 private:
  CCorvelStream* stream_;
  int64_t lengthPosition_ = 0;
  int64_t trackStart_ = 0;
};

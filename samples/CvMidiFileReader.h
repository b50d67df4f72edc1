#pragma once
// Reads a standard MIDI file (format 0 or 1) into one list of channel messages
// in playing order, each with its time in seconds after the tempo map. Running
// status, tempo meta events, system-exclusive and other meta events (skipped)
// and both kinds of time division are understood. The file comes from outside:
// a bad size, tag or count gives a status, never a read past its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/CorvelStream.h"

struct CvMidiFileEvent {
  double seconds = 0;
  uint64_t tick = 0;
  uint16_t track = 0;
  uint8_t length = 0;  // 2 or 3
  uint8_t bytes[3] = {};
};

class CCvMidiFileReader {
 public:
  // Largest file read from a stream.
  static constexpr int64_t kMaxFileBytes = 256 << 20;

  // Statuses besides the platform's: 0 read, kCorvelCannotOpen for a bad
  // header or track tag, kCorvelNotABank for a format or division this reader
  // does not play, kCorvelNoStream for data that ends inside an event.
  int32_t Read(const uint8_t* data, size_t size);
  int32_t Read(CCorvelStream* stream);

  int Format() const { return format_; }
  int TrackCount() const { return tracks_; }
  // Ticks per quarter note, or 0 for a time-code division.
  int TicksPerQuarter() const { return ticksPerQuarter_; }
  const std::vector<CvMidiFileEvent>& Events() const { return events_; }
  // Time of the last event of any kind (the end of the longest track), in seconds.
  double Duration() const { return duration_; }

 private:
  struct Tempo {
    uint64_t tick;
    uint32_t microsecondsPerQuarter;
  };
  int32_t ReadTrack(const uint8_t* p, size_t size, uint16_t track, std::vector<Tempo>& tempi, uint64_t* end);

  int format_ = 0;
  int tracks_ = 0;
  int ticksPerQuarter_ = 0;
  double secondsPerTick_ = 0;  // time-code division only
  std::vector<CvMidiFileEvent> events_;
  double duration_ = 0;
};

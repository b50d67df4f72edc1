/*
 * Turns the bytes of a MIDI file into one time-ordered list of channel messages. The stream
 * version of Read loads the remaining bytes and passes them to the other, which checks the header
 * and hands each track chunk to ReadTrack. ReadTrack appends messages to events_ and tempo changes
 * to a list shared by the tracks, both in ticks. Seconds are worked out only after the last track,
 * because a tempo change in one track applies to them all. A failed read can leave events_ partly
 * filled, so the results count only after kCorvelOk.
 */
#include "samples/CvMidiFileReader.h"

#include <algorithm>

#include "platform/CorvelTypes.h"

namespace {

uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A variable-length quantity of at most four bytes at p[*at]; false when it
// runs past the end (status kCorvelNoStream) or is longer (kCorvelCannotOpen).
bool ReadQuantity(const uint8_t* p, size_t size, size_t* at, uint32_t* value, int32_t* status) {
  uint32_t v = 0;
  for (int n = 0; n < 4; ++n) {
    if (*at >= size) {
      *status = kCorvelNoStream;
      return false;
    }
    const uint8_t b = p[(*at)++];
    // Each byte adds seven bits, high ones first: 81 48 gives 1 * 128 + 72 = 200. Four bytes reach
    // at most 0x0FFFFFFF.
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return true;
    }
  }
  *status = kCorvelCannotOpen;
  return false;
}

}  // namespace

int32_t CCvMidiFileReader::Read(CCorvelStream* stream) {
  events_.clear();
  if (!stream) return kCorvelNoStream;
  const int64_t size = stream->GetSize() - stream->Tell();
  // The size is negative when the stream stands past its end.
  if (size < 0 || size > kMaxFileBytes) return kCorvelCannotOpen;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && stream->Read(bytes.data(), static_cast<uint32_t>(size)) != static_cast<int32_t>(size))
    return kCorvelNoStream;
  return Read(bytes.data(), bytes.size());
}

int32_t CCvMidiFileReader::Read(const uint8_t* p, size_t size) {
  events_.clear();
  format_ = tracks_ = ticksPerQuarter_ = 0;
  secondsPerTick_ = 0;
  duration_ = 0;
  if (!p || size < 14 || Big32(p) != CorvelMakeTag("MThd")) return kCorvelCannotOpen;
  const uint32_t headerLength = Big32(p + 4);
  // size is at least 14 here, so size - 8 can't wrap. Headers longer than 6 bytes are accepted and
  // their extra bytes skipped.
  if (headerLength < 6 || headerLength > size - 8) return kCorvelCannotOpen;
  format_ = Big16(p + 8);
  const int declaredTracks = Big16(p + 10);
  const uint16_t division = Big16(p + 12);
  if (format_ > 1) return kCorvelNotABank;  // independent sequences: nothing to play as one
  if (division & 0x8000) {
    // The high byte is a negated frame rate: for E7 28, fps is 25 and perFrame 40, so a tick lasts
    // 0.001 s.
    const int fps = -static_cast<int8_t>(division >> 8);
    const int perFrame = division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) return kCorvelNotABank;
    secondsPerTick_ = 1.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
  } else {
    ticksPerQuarter_ = division;
    if (ticksPerQuarter_ == 0) return kCorvelNotABank;
  }

  std::vector<Tempo> tempi;
  uint64_t lastTick = 0;
  size_t at = 8 + static_cast<size_t>(headerLength);
  // Only track chunks count towards the declared number. at never passes size, which keeps the
  // subtractions below from wrapping.
  while (tracks_ < declaredTracks) {
    if (size - at < 8) return kCorvelNoStream;
    const uint32_t tag = Big32(p + at);
    const uint32_t length = Big32(p + at + 4);
    at += 8;
    if (length > size - at) return kCorvelNoStream;
    if (tag == CorvelMakeTag("MTrk")) {
      uint64_t end = 0;
      const int32_t status = ReadTrack(p + at, length, static_cast<uint16_t>(tracks_), tempi, &end);
      if (status != kCorvelOk) return status;
      lastTick = std::max(lastTick, end);
      ++tracks_;
    }
    // Chunks of other kinds are skipped, as files may carry them.
    at += length;
  }

  // Tracks play together: merge by time, keeping track order, then file order.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const CvMidiFileEvent& a, const CvMidiFileEvent& b) { return a.tick < b.tick; });
  // Tempo changes on the same tick keep their order, so the last one read takes effect.
  std::stable_sort(tempi.begin(), tempi.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
  // Events and tempo changes both in order: one walk through the tempo map.
  size_t next = 0;
  uint64_t from = 0;
  double before = 0;
  double perTick = ticksPerQuarter_ ? 500000.0 / ticksPerQuarter_ * 1e-6 : secondsPerTick_;  // 120 BPM at first
  // Ticks must be passed in rising order, since the walk never goes back. With 480 ticks per
  // quarter and a change to 1000000 at tick 480, tick 960 gives 0.5 + 1.0 = 1.5 s.
  auto secondsAt = [&](uint64_t tick) {
    if (ticksPerQuarter_ == 0) return static_cast<double>(tick) * secondsPerTick_;
    for (; next < tempi.size() && tempi[next].tick < tick; ++next) {
      before += static_cast<double>(tempi[next].tick - from) * perTick;
      from = tempi[next].tick;
      perTick = tempi[next].microsecondsPerQuarter / static_cast<double>(ticksPerQuarter_) * 1e-6;
    }
    return before + static_cast<double>(tick - from) * perTick;
  };
  for (CvMidiFileEvent& e : events_) e.seconds = secondsAt(e.tick);
  // Asked last because lastTick is no earlier than any event.
  duration_ = secondsAt(lastTick);
  return kCorvelOk;
}

int32_t CCvMidiFileReader::ReadTrack(const uint8_t* p, size_t size, uint16_t track, std::vector<Tempo>& tempi,
                                     uint64_t* end) {
  uint64_t tick = 0;
  uint8_t running = 0;
  size_t at = 0;
  int32_t status = kCorvelOk;
  while (at < size) {
    uint32_t delta = 0;
    if (!ReadQuantity(p, size, &at, &delta, &status)) return status;
    tick += delta;
    *end = std::max(*end, tick);
    if (at >= size) return kCorvelNoStream;
    uint8_t kind = p[at];
    // Without a status byte, at stays put, so this byte is read below as the first data byte.
    if (kind & 0x80) {
      ++at;
    } else {
      if (!running) return kCorvelCannotOpen;  // data bytes with no status to run on
      kind = running;
    }
    if (kind == 0xFF) {
      running = 0;
      if (at >= size) return kCorvelNoStream;
      const uint8_t type = p[at++];
      uint32_t length = 0;
      if (!ReadQuantity(p, size, &at, &length, &status)) return status;
      if (length > size - at) return kCorvelNoStream;
      // The three bytes are microseconds per quarter, high byte first: 07 A1 20 is 500000. A zero
      // tempo is ignored.
      if (type == 0x51 && length == 3) {
        const uint32_t us = uint32_t{p[at]} << 16 | uint32_t{p[at + 1]} << 8 | p[at + 2];
        if (us > 0) tempi.push_back({tick, us});
      }
      at += length;
      if (type == 0x2F) return kCorvelOk;  // end of track; anything after it is not played
      continue;
    }
    if (kind == 0xF0 || kind == 0xF7) {
      running = 0;
      uint32_t length = 0;
      if (!ReadQuantity(p, size, &at, &length, &status)) return status;
      if (length > size - at) return kCorvelNoStream;
      at += length;
      continue;
    }
    if (kind >= 0xF0) return kCorvelCannotOpen;  // real-time and common messages have no place in a file
    // Program change (Cn) and channel pressure (Dn) carry one data byte; the other channel
    // messages carry two.
    const int data = (kind & 0xF0) == 0xC0 || (kind & 0xF0) == 0xD0 ? 1 : 2;
    if (size - at < static_cast<size_t>(data)) return kCorvelNoStream;
    CvMidiFileEvent e;
    e.tick = tick;
    e.track = track;
    e.length = static_cast<uint8_t>(1 + data);
    e.bytes[0] = kind;
    for (int i = 0; i < data; ++i) {
      // A set high bit marks a status byte, so the message was cut short and the file is refused.
      if (p[at] & 0x80) return kCorvelCannotOpen;
      e.bytes[1 + i] = p[at++];
    }
    running = kind;
    events_.push_back(e);
  }
  return kCorvelOk;  // a track without its end event ends with its data
}

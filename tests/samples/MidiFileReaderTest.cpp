// Standard MIDI files read into timed channel messages: running status, tempo
// maps over merged tracks, time-code division, and damaged files.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelTypes.h"
#include "samples/CvMidiFileReader.h"
#include "samples/CvMidiFileWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
  // Shifts by 24, 16, 8 and 0, so the high byte goes first, as MIDI files store it. The counter is
  // signed because it has to reach -8 to end the loop.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// The chunk length stays at 6 for the three 16-bit fields, which makes a header of 14 bytes
// whatever tracks follow.
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
  Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  for (uint16_t v : {format, tracks, division}) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  return b;
}

// The length is taken after the end event has been added, so a body of 4 bytes declares 8. Passing
// false leaves that event out; the case of an event cut by the track end depends on it, since the
// appended zero delta would otherwise serve as the missing data byte.
Bytes Track(std::initializer_list<uint8_t> body, bool endEvent = true) {
  Bytes t = {'M', 'T', 'r', 'k'};
  Bytes data(body);
  if (endEvent) data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
  Put32(t, static_cast<uint32_t>(data.size()));
  t.insert(t.end(), data.begin(), data.end());
  return t;
}

Bytes File(Bytes header, std::initializer_list<Bytes> tracks) {
  for (const Bytes& t : tracks) header.insert(header.end(), t.begin(), t.end());
  return header;
}

// "time:status data data" per event, times in milliseconds.
std::string Describe(const CCvMidiFileReader& r) {
  std::string s;
  char buf[64];
  for (const CvMidiFileEvent& e : r.Events()) {
    // Rounding to whole milliseconds keeps the expected strings short: 0.666666 s prints as 667.
    // The status is in hexadecimal, the data bytes in decimal.
    snprintf(buf, sizeof buf, "%s%.0f:%02X", s.empty() ? "" : " ", e.seconds * 1000, e.bytes[0]);
    s += buf;
    // The event's length counts the status byte too, hence the start at 1.
    for (int i = 1; i < e.length; ++i) s += ' ' + std::to_string(e.bytes[i]);
  }
  return s;
}

TEST(MidiFileReader, PlaysFilesInTimeOrder) {
  // Deltas hold 7 bits a byte: 0x83 0x60 is 3 * 128 + 96 = 480 ticks. In the tempo map case the
  // first 960 ticks run at 1,000,000 us a quarter and end at 2000 ms; the next 960 run at 250,000
  // us and add 500 ms. In the time-code case 0xE7 is -25 as a signed byte and 0x28 is 40, so 1000
  // ticks make a second.
  struct Case {
    const char* name;
    Bytes file;
    std::string events;
    double duration;
  } cases[] = {
      // 480 ticks a quarter at the default 120 BPM: 480 ticks = 500 ms.
      {"format 0 with running status",
       File(Header(0, 1, 480), {Track({0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0, 0x00, 0xC1, 5, 0x00, 0xB1, 7, 90})}),
       "0:90 60 100 500:90 60 0 500:C1 5 500:B1 7 90", 0.5},
      // Tempo in the first track (60 BPM, then 240 BPM from tick 960); notes in the second.
      {"format 1 tempo map over merged tracks",
       File(Header(1, 2, 480), {Track({0x00, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0x87, 0x40, 0xFF, 0x51, 3, 0x03,
                                        0xD0, 0x90}),
                                Track({0x83, 0x60, 0x91, 64, 80, 0x83, 0x60, 0x81, 64, 0, 0x87, 0x40, 0x91, 67, 1})}),
       "1000:91 64 80 2000:81 64 0 2500:91 67 1", 2.5},
      // System-exclusive and meta events in between, and a running status after them restated.
      {"skipped events",
       File(Header(0, 1, 96), {Track({0x00, 0xF0, 3, 0x7E, 0x09, 0xF7, 0x00, 0xFF, 0x03, 2, 'h', 'i', 0x60, 0xE0,
                                      0, 64, 0x00, 0xD0, 20})}),
       "500:E0 0 64 500:D0 20", 0.5},
      // 25 frames of 40 ticks: a millisecond a tick.
      {"time-code division",
       File(Header(0, 1, 0xE728), {Track({0x81, 0x7A, 0x90, 48, 64, 0x81, 0x7A, 0x80, 48, 0})}),
       "250:90 48 64 500:80 48 0", 0.5},
      {"track without its end event",
       File(Header(0, 1, 480), {Track({0x00, 0x90, 60, 1}, false)}), "0:90 60 1", 0},
      {"chunk of another kind skipped",
       File(Header(0, 1, 480), {Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2}, Track({0x00, 0x90, 1, 2})}),
       "0:90 1 2", 0},
  };
  for (const Case& c : cases) {
    CCvMidiFileReader r;
    ASSERT_EQ(r.Read(c.file.data(), c.file.size()), kCorvelOk) << c.name;
    EXPECT_EQ(Describe(r), c.events) << c.name;
    // Compared far more closely than the event times, which Describe has rounded.
    EXPECT_NEAR(r.Duration(), c.duration, 1e-9) << c.name;
  }
}

TEST(MidiFileReader, DamagedFilesGiveAStatus) {
  const Bytes good = File(Header(0, 1, 480), {Track({0x00, 0x90, 60, 100})});
  Bytes truncated = good;
  // Cuts into the end event while the length field still says 8, so the track data run out early.
  truncated.resize(truncated.size() - 3);
  Bytes longTrack = good;
  longTrack[17] += 1;  // the track's length now runs past the file
  // kCorvelCannotOpen stands for a missing or bad header chunk and for malformed bytes inside a
  // track, kCorvelNotABank for a readable header with an unsupported format or division, and
  // kCorvelNoStream for track data that are absent or end too early.
  struct Case {
    const char* name;
    Bytes file;
    int32_t status;
  } cases[] = {
      {"empty", {}, kCorvelCannotOpen},
      {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0}, kCorvelCannotOpen},
      {"header length past the end", Bytes{'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 1, 0xE0},
       kCorvelCannotOpen},
      {"format 2", File(Header(2, 1, 480), {Track({})}), kCorvelNotABank},
      {"zero division", File(Header(0, 1, 0), {Track({})}), kCorvelNotABank},
      {"unknown frame rate", File(Header(0, 1, 0xE528), {Track({})}), kCorvelNotABank},
      {"truncated file", truncated, kCorvelNoStream},
      {"track longer than the file", longTrack, kCorvelNoStream},
      {"missing track", File(Header(1, 2, 480), {Track({})}), kCorvelNoStream},
      {"delta of five bytes", File(Header(0, 1, 480), {Track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1})}),
       kCorvelCannotOpen},
      {"data before any status", File(Header(0, 1, 480), {Track({0x00, 60, 100})}), kCorvelCannotOpen},
      {"status byte as data", File(Header(0, 1, 480), {Track({0x00, 0x90, 0x90, 100})}), kCorvelCannotOpen},
      {"meta event past the track", File(Header(0, 1, 480), {Track({0x00, 0xFF, 0x01, 50, 'x'}, false)}),
       kCorvelNoStream},
      {"event cut by the track end", File(Header(0, 1, 480), {Track({0x00, 0x90, 60}, false)}), kCorvelNoStream},
      {"clock byte in a track", File(Header(0, 1, 480), {Track({0x00, 0xF8})}), kCorvelCannotOpen},
  };
  for (const Case& c : cases) {
    CCvMidiFileReader r;
    // An empty vector may hand over a null pointer here, together with a size of 0.
    EXPECT_EQ(r.Read(c.file.data(), c.file.size()), c.status) << c.name;
  }
}

// What the sampler's own writer produces reads back with its tempo.
TEST(MidiFileReader, ReadsWhatTheWriterWrites) {
  CCorvelMemoryStream s(new CCorvelPtrHandle(uint32_t{0}, uint32_t{256}), true);
  s.SetByteOrder(kCorvelBigEndian);
  {
    CCvMidiFileWriter w(&s);
    // At 90 BPM a quarter lasts 666.67 ms, so the first event falls at 667 and the one half a
    // quarter later at 1000.
    w.Tempo(0, 90.0);
    w.Delta(CCvMidiFileWriter::kTicksPerQuarter);
    w.Bytes({0x92, 72, 99});
    w.Delta(CCvMidiFileWriter::kTicksPerQuarter / 2);
    w.Bytes({0x82, 72, 0});
    w.EndTrack();
  }
  s.Rewind();
  CCvMidiFileReader r;
  ASSERT_EQ(r.Read(&s), kCorvelOk);
  EXPECT_EQ(r.TicksPerQuarter(), CCvMidiFileWriter::kTicksPerQuarter);
  EXPECT_EQ(Describe(r), "667:92 72 99 1000:82 72 0");
}

}  // namespace

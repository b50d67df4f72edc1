/*
 * Exports beat markers and note onsets as MIDI files into memory streams and checks what comes
 * out. For the parsed checks, ReadWithMido puts the bytes and a small script into a temporary
 * folder, runs Python's mido library on them and returns the printed lines for comparison with the
 * expected text. Another test compares raw bytes, which also covers details a parser hides, such
 * as the length field. The parsed checks need /usr/bin/python3 with mido installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SampleTestUtil.h"
#include "support/TestDirs.h"
#include "samples/CorvelMarkers.h"
#include "samples/CvMidiFileWriter.h"

namespace {

// The file as python3-mido reads it: one line for the header, then one line
// per message ("set_tempo <delta> <us>", "note_on <delta> <note>", ...).
std::string ReadWithMido(const std::vector<uint8_t>& bytes, const TempDir& dir) {
  const auto path = dir / "out.mid";
  WriteFile(path, bytes);
  // Times are printed as deltas in ticks, since the loop goes over a track and not over the file.
  // The nested getattr calls take note, then name, then numerator, and an empty string when a
  // message has none of them, which is why the expected end_of_track lines end in a blank.
  const std::string script =
      "import sys, mido\n"
      "f = mido.MidiFile(sys.argv[1])\n"
      "print('type', f.type, 'tracks', len(f.tracks), 'tpq', f.ticks_per_beat)\n"
      "for m in f.tracks[0]:\n"
      "  v = m.tempo if m.type == 'set_tempo' else getattr(m, 'note', getattr(m, 'name', getattr(m, 'numerator', '')))\n"
      "  print(m.type, m.time, v)\n";
  const auto scriptPath = dir / "read.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(scriptPath) << script;
  // Error output joins the result, so a traceback shows up in the failed comparison.
  const std::string cmd = "/usr/bin/python3 " + scriptPath.string() + " " + path.string() + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::unique_ptr<CCvBeatMarkerList> Beats(std::initializer_list<std::pair<int32_t, double>> markers) {
  auto list = std::make_unique<CCvBeatMarkerList>();
  for (auto [pos, tempo] : markers) {
    auto* m = new CCvBeatMarker(pos);
    // A tempo of 0 gives a plain beat, while 0.0001 is still a tempo point; the saturation case
    // relies on this.
    m->isTempoPoint = tempo > 0;
    m->tempo = tempo;
    list->AppendItem(m);
  }
  return list;
}

const std::string kHeader = "type 1 tracks 1 tpq 24576\ntime_signature 0 4\n";

TEST(MidiFile, TempoMapsReadByAnIndependentParser) {
  // Consecutive markers are one quarter of 24576 ticks apart, whatever their positions: in the
  // first case 150 BPM comes two markers after the start, at a delta of 49152. Microseconds are
  // cut, not rounded, so 60,000,000 / 90 gives 666666. A marker on the start counts, one on the
  // end does not, and a second repeat states the tempo again after 4 * 24576 = 98304 ticks.
  struct Case {
    std::string name;
    std::initializer_list<std::pair<int32_t, double>> markers;  // tempo 0: a plain beat
    int32_t start, end, repeats;
    std::string expect;  // after the header; empty: no file at all
  } cases[] = {
      {"start on a plain beat takes the tempo before it", {{0, 100}, {1000, 0}, {2000, 0}, {3000, 150}}, 1000, 9000, 1,
       "set_tempo 0 600000\nset_tempo 49152 400000\nend_of_track 0 \n"},
      {"no tempo point before the start: 120", {{1000, 0}, {2000, 0}}, 1000, 9000, 1,
       "set_tempo 0 500000\nend_of_track 0 \n"},
      {"start between markers gets a marker of its own", {{0, 90}, {1000, 0}, {2000, 140}, {3000, 0}}, 1500, 9000, 1,
       "set_tempo 0 666666\nset_tempo 24576 428571\nend_of_track 0 \n"},
      {"markers at the end are left out", {{0, 60}, {1000, 0}, {2000, 180}}, 0, 2000, 1,
       "set_tempo 0 1000000\nend_of_track 0 \n"},
      {"two repeats of four beats", {{0, 120}, {10, 0}, {20, 0}, {30, 0}}, 0, 100, 2,
       "set_tempo 0 500000\nset_tempo 98304 500000\nend_of_track 0 \n"},
      {"a tempo of 0 saturates the field", {{0, 0.0001}, {10, 0}}, 0, 100, 1,
       "set_tempo 0 16777215\nend_of_track 0 \n"},
      {"nothing at or after the start", {{0, 120}, {10, 0}}, 50, 100, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = Beats(c.markers);
    auto m = NewMemoryStream();
    list->ExportTempoMap(m.get(), c.start, c.end, c.repeats);
    if (c.expect.empty()) {
      EXPECT_EQ(m->GetSize(), 0);
      continue;
    }
    EXPECT_EQ(m->Tell(), m->GetSize());
    TempDir dir;
    EXPECT_EQ(ReadWithMido(StreamBytes(*m), dir), kHeader + c.expect);
  }
}

TEST(MidiFile, TempoMapBytes) {
  // 120 beats per minute is 07 A1 20; a delta of one beat is 81 C0 00.
  auto list = Beats({{0, 120}, {10, 60}, {20, 0}});
  auto m = NewMemoryStream();
  // Set against the file's byte order to show that the fields come out big-endian even on a
  // little-endian stream.
  m->SetByteOrder(kCorvelLittleEndian);
  // The plain third beat adds no bytes; the events come to 8 + 7 + 9 + 4 = 28, the length in the
  // track header.
  list->WriteMidiFile(m.get(), 1);
  const std::vector<uint8_t> expect = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x60, 0x00, 'M', 'T', 'r', 'k', 0, 0, 0, 28,
      0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
      0x81, 0xC0, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,
      0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(StreamBytes(*m), expect);
  // 0xFFFFFF is the most the three-byte field holds. At the other end 60,000,000 / 1e12 would be
  // cut to 0, and 1 is returned instead.
  EXPECT_EQ(CCvMidiFileWriter::MicrosecondsPerQuarter(0.0), 0xFFFFFFu);
  EXPECT_EQ(CCvMidiFileWriter::MicrosecondsPerQuarter(-5.0), 0xFFFFFFu);
  EXPECT_EQ(CCvMidiFileWriter::MicrosecondsPerQuarter(1e12), 1u);
}

TEST(MidiFile, NoteMarkerFilesReadByAnIndependentParser) {
  struct Onset {
    int32_t position;
    uint8_t key;
  };
  // At 44100 Hz and 120 BPM, 22050 frames are one beat of 24576 ticks. A note ends at the next
  // onset, the last one at the end position. An onset exactly on the end yields no note_on, but
  // the key before it gets a second note_off with a delta of 0.
  struct Case {
    std::string name;
    std::vector<Onset> onsets;
    std::string trackName;
    int32_t end;
    std::string expect;
  } cases[] = {
      // 44100 frames at 120 bpm are two beats.
      {"slices on successive keys", {{0, 60}, {22050, 61}, {44100, 62}}, "Loop", 88200,
       "track_name 0 Loop\nnote_on 0 60\nnote_off 24576 60\nnote_on 0 61\nnote_off 24576 61\nnote_on 0 62\n"
       "note_off 49152 62\nend_of_track 0 \n"},
      {"an onset at the end starts no note", {{0, 60}, {22050, 61}}, "", 22050,
       "note_on 0 60\nnote_off 24576 60\nnote_off 0 60\nend_of_track 0 \n"},
      {"onsets after the end are passed over", {{0, 60}, {11025, 61}, {50000, 62}}, "", 22050,
       "note_on 0 60\nnote_off 12288 60\nnote_on 0 61\nnote_off 12288 61\nend_of_track 0 \n"},
      {"onsets out of order are written in time order", {{22050, 61}, {0, 60}}, "", 44100,
       "note_on 0 60\nnote_off 24576 60\nnote_on 0 61\nnote_off 24576 61\nend_of_track 0 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCvNoteOnsetList list;
    for (const Onset& o : c.onsets) {
      auto* n = new CCvNoteOnset(o.position, 1.0f);
      n->key = o.key;
      list.AppendItem(n);
    }
    auto m = NewMemoryStream();
    list.WriteMidiFile(m.get(), c.trackName.c_str(), 44100, c.end, 120.0);
    EXPECT_EQ(m->Tell(), m->GetSize());
    TempDir dir;
    EXPECT_EQ(ReadWithMido(StreamBytes(*m), dir), "type 1 tracks 1 tpq 24576\n" + c.expect);
  }
}

TEST(MidiFile, LongTrackNamesAreCutAndUnusableTemposGiveNoNegativeDelta) {
  CCvNoteOnsetList list;
  list.AppendItem(new CCvNoteOnset(100, 1.0f));
  list.AppendItem(new CCvNoteOnset(200, 1.0f));
  const std::string longName(300, 'x');
  for (double tempo : {0.0, -1.0}) {
    auto m = NewMemoryStream();
    // The end at 50 lies before both onsets, yet the first still becomes a note, of length 0. Its
    // key was not set and comes out as 60.
    list.WriteMidiFile(m.get(), longName.c_str(), 44100, 50, tempo);
    const auto bytes = StreamBytes(*m);
    ASSERT_GT(bytes.size(), 26u);
    // File header (14 bytes) and track header (8) put the name event at 22; its delta, 0xFF and
    // type byte come before the length.
    EXPECT_EQ(bytes[25], 127);  // the name's length byte
    TempDir dir;
    EXPECT_EQ(ReadWithMido(bytes, dir),
              "type 1 tracks 1 tpq 24576\ntrack_name 0 " + std::string(127, 'x') +
                  "\nnote_on 0 60\nnote_off 0 60\nend_of_track 0 \n");
  }
}

}  // namespace

/*
 * Tests the command that cuts a sample region at its note markers into voices on successive keys
 * and can write the same slices as a MIDI file. Mark gives sample 1 a case's markers, Make builds
 * the command, and Slices turns the voices after the template into one line of text to compare.
 * Added voices stay in the fixture's bank until Undo or removal. The MIDI test reads the written
 * file back through a Python script, so a separate reader judges it.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/K7NoteMarkerVoiceCommands.h"
#include "samples/CorvelMarkers.h"
#include "support/TestDirs.h"
#include "tests/commands/K7Fixture.h"

namespace {
struct Marker {
  int32_t position;
  // Full level passes even at sensitivity 0, so a case can give its positions alone.
  float level = 1.0f;
  bool showAlways = false;
  int32_t gridLevel = -1;
  int32_t gridIndex = 0;
};

// Sample 1 holds 5000 frames and the markers; preset 0's voice 0 is the template.
class NoteMarkerVoices : public K7Fixture {
 protected:
  CCorvelSample* Sample() { return link.Bank().samples->GetSample(1); }
  // The sample must have a marker list here: a test that sets noteOnsets to null does so after its
  // last Mark.
  void Mark(const std::vector<Marker>& markers) {
    CCorvelSample* s = Sample();
    s->frameCount = 5000;
    s->noteOnsets->DeleteAll();
    for (const Marker& m : markers) {
      auto* n = new CCvNoteOnset(m.position, m.level);
      n->showAlways = m.showAlways;
      n->metricLevel = m.gridLevel;
      n->gridStep = m.gridIndex;
      s->noteOnsets->AppendItem(n);
    }
  }
  // "key:first-last" of each voice after the template.
  std::string Slices() {
    std::string s;
    CCorvelVoiceList* voices = Preset(0)->GetVoices();
    for (int i = 1; i < voices->GetCount(); ++i) {
      const CCorvelVoice* v = voices->GetVoice(i);
      const CCorvelSampleZone* z = v->GetZone(0);
      // Appended in steps: a chain of + on temporaries trips a false -Wrestrict at -O3.
      if (!s.empty()) s += ' ';
      s += std::to_string(v->GetKeyWindow()->low);
      s += ':';
      s += std::to_string(z->startFrame);
      s += '-';
      s += std::to_string(z->endFrame);
      // One key only, a zone open over every key, playing sample 1 at its own pitch there.
      EXPECT_EQ(v->GetKeyWindow()->high, v->GetKeyWindow()->low);
      // The template has two zones, yet a slice's voice must have just one.
      EXPECT_EQ(v->GetZoneCount(), 1);
      EXPECT_EQ(z->sampleIndex, 1);
      EXPECT_EQ(z->originalKey, v->GetKeyWindow()->low);
      EXPECT_TRUE(z->GetKeyWindow()->IsFull());
    }
    return s;
  }
  // The region's end is exclusive, so the last slice ends at 4999; sensitivity 1 lets markers of
  // any level pass.
  static std::unique_ptr<K7CreateVoicesFromNoteMarkersCommand> Make(int32_t startKey, bool white, float sensitivity = 1,
                                                                     uint8_t gridMode = 0, int32_t division = 0,
                                                                     std::u16string path = u"", uint16_t sample = 1) {
    return std::make_unique<K7CreateVoicesFromNoteMarkersCommand>(nullptr, 0, sample, 0, K7FrameRegion{0, 5000},
                                                                  sensitivity, division, gridMode, startKey, white,
                                                                  std::move(path), 120.0);
  }
};

// The file as python3-mido reads it, one line a message.
std::string ReadWithMido(const std::filesystem::path& file, const TempDir& dir) {
  const auto script = dir / "read.py";
  // The temporary stream closes with this statement, so the script is complete before Python opens
  // it. A message with neither note nor name prints an empty last field, hence the space that ends
  // the expected end_of_track line.
  std::ofstream(script) << "import sys, mido\n"
                           "f = mido.MidiFile(sys.argv[1])\n"
                           "print('type', f.type, 'tracks', len(f.tracks), 'tpq', f.ticks_per_beat)\n"
                           "for m in f.tracks[0]:\n"
                           "  print(m.type, m.time, getattr(m, 'note', getattr(m, 'name', '')))\n";
  const std::string cmd = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}
}  // namespace

TEST_F(NoteMarkerVoices, SlicesBetweenTheMarkersGoToSuccessiveKeys) {
  // A marker cuts when its level reaches 1 minus the sensitivity: at 0.25 the bar is 0.75, so 0.74
  // is dropped and 0.75 cuts; at 0 only full level cuts, unless the marker is shown always. In the
  // grid case all levels are 0, and with division 4 only the marker of level 3, step 2 cuts.
  // Slices left over when the keys run out are dropped: from 126, four slices give two voices.
  struct Case {
    const char* what;
    std::vector<Marker> markers;
    int32_t startKey;
    bool white;
    float sensitivity;
    uint8_t gridMode;
    int32_t division;
    std::string slices;  // empty: Do fails
  } cases[] = {
      {"chromatic", {{1000}, {3000}}, 60, false, 1, 0, 0, "60:0-999 61:1000-2999 62:3000-4999"},
      {"white keys from a black key", {{1000}, {3000}}, 61, true, 1, 0, 0, "62:0-999 64:1000-2999 65:3000-4999"},
      {"markers on the region's ends are not used", {{0}, {5000}, {2000}}, 60, false, 1, 0, 0, "60:0-1999 61:2000-4999"},
      {"two markers at one position give one slice", {{2000}, {2000, 0.9f}}, 60, false, 1, 0, 0,
       "60:0-1999 61:2000-4999"},
      {"sensitivity 0.25", {{1000, 0.74f}, {2000, 0.75f}, {3000, 1.0f}}, 60, false, 0.25f, 0, 0,
       "60:0-1999 61:2000-2999 62:3000-4999"},
      {"sensitivity 0", {{1000, 0.74f}, {2000, 0.99f}, {3000, 1.0f}}, 60, false, 0, 0, 0, "60:0-2999 61:3000-4999"},
      {"shown always", {{1000, 0.1f, true}}, 60, false, 0, 0, 0, "60:0-999 61:1000-4999"},
      {"grid test", {{1000, 0, false, 3, 2}, {2000, 0, false, 3, 3}, {3000, 0, false, 1, 0}}, 60, false, 0, 1, 4,
       "60:0-999 61:1000-4999"},
      {"keys stop at 127", {{1000}, {2000}, {3000}}, 126, false, 1, 0, 0, "126:0-999 127:1000-1999"},
      {"white keys stop at 127", {{1000}, {2000}, {3000}}, 125, true, 1, 0, 0, "125:0-999 127:1000-1999"},
      {"no markers: one slice", {}, 60, false, 1, 0, 0, "60:0-4999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mark(c.markers);
    while (Preset(0)->GetVoices()->GetCount() > 1) delete Preset(0)->GetVoices()->RemoveAt(1);
    link.calls.clear();
    auto cmd = Make(c.startKey, c.white, c.sensitivity, c.gridMode, c.division);
    EXPECT_EQ(cmd->label, kLabelCreateVoicesFromNoteMarkers);
    for (int round = 0; round < 2; ++round) {  // the second round is the Redo
      ASSERT_TRUE(cmd->Do());
      EXPECT_EQ(Slices(), c.slices);
      EXPECT_EQ(cmd->doChange.kind, kChangeAdded);
      ExpectAddress(cmd->doChange.address, {kTagVoice, 0, -1, -1});
      ASSERT_TRUE(cmd->Undo());
      EXPECT_EQ(Preset(0)->GetVoices()->GetCount(), 1);
      EXPECT_EQ(Preset(0)->GetVoices()->GetVoice(0)->GetZoneCount(), 2);
    }
    EXPECT_EQ(link.quiesced, 0);
  }
}

TEST_F(NoteMarkerVoices, NothingToSliceFails) {
  delete Sample()->noteOnsets;
  // A null list and an empty one differ: an empty list makes the whole region one slice, while
  // without a list Do fails and adds no voice.
  Sample()->noteOnsets = nullptr;
  link.calls.clear();
  EXPECT_FALSE(Make(60, false)->Do());  // no marker list at all: no slice
  EXPECT_EQ(Preset(0)->GetVoices()->GetCount(), 1);
  // Cleared again so that the last check covers the missing sample alone: Do refuses without an
  // engine call.
  link.calls.clear();
  EXPECT_FALSE(Make(60, false, 1, 0, 0, u"", 7)->Do());  // no such sample
  EXPECT_EQ(link.Calls(), "");
}

TEST_F(NoteMarkerVoices, TrackNamesAreCutBetweenCharacters) {
  // The limit is 32 bytes of UTF-8, not 32 characters, and a character that would cross it is
  // dropped whole: ten of three bytes make 30, an eleventh would make 33. Half a surrogate pair
  // becomes the replacement character; its literals are split so that the hex escape does not take
  // the b as a digit.
  struct Case {
    const char* what;
    std::u16string name;
    std::string expect;
  } cases[] = {
      {"32 of 40 characters", std::u16string(40, u'x'), std::string(32, 'x')},
      {"two-byte characters", std::u16string(20, u'\u00e9'), [] {
         std::string s;
         for (int i = 0; i < 16; ++i) s += "\xc3\xa9";
         return s;
       }()},
      {"three-byte characters stop at 30 bytes", std::u16string(11, u'\u20ac'), [] {
         std::string s;
         for (int i = 0; i < 10; ++i) s += "\xe2\x82\xac";
         return s;
       }()},
      {"pairs stay whole", [] {
         std::u16string s;
         for (int i = 0; i < 9; ++i) s += u"\U0001F3B9";
         return s;
       }(), [] {
         std::string s;
         for (int i = 0; i < 8; ++i) s += "\xf0\x9f\x8e\xb9";
         return s;
       }()},
      {"half a pair", u"a\xd800" u"b", "a\xef\xbf\xbd" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(K7CreateVoicesFromNoteMarkersCommand::TrackName(c.name), c.expect);
  }
}

// The file plays the slices in time: 24576 ticks a quarter at 120 BPM, at
// the engine's rate, or without an engine at the sample's own.
TEST_F(NoteMarkerVoices, TheSlicesMidiFileReadsBackWithMido) {
  // The ticks show which rate is used. At 48000 Hz 3000 frames last 0.0625 s, an eighth of a
  // quarter note at 120 BPM, and 24576 / 8 = 3072; at the sample's 44100 Hz they would give about
  // 3344. Without an engine, 2000 frames at 32000 Hz give 3072 again. From key 127 there is one
  // note, and it lasts 6144 ticks, the length of both slices.
  struct Case {
    const char* what;
    bool engine;
    uint32_t sampleRate;
    int32_t marker;
    int32_t startKey;
    std::string expect;
  } cases[] = {
      {"engine rate", true, 44100, 3000, 60,
       "note_on 0 60\nnote_off 3072 60\nnote_on 0 61\nnote_off 3072 61\n"},
      {"the sample's rate without an engine", false, 32000, 2000, 60,
       "note_on 0 60\nnote_off 3072 60\nnote_on 0 61\nnote_off 3072 61\n"},
      {"no note past key 127", true, 44100, 3000, 127, "note_on 0 127\nnote_off 6144 127\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto file = dir / "slices.mid";
    link.engine = c.engine;
    Sample()->rate = c.sampleRate;
    const std::u16string name = u"Drum Loop";
    Sample()->SetName(name.c_str(), static_cast<uint32_t>(name.size()));
    Mark({{c.marker}});
    // Make's region is fixed, so the command is built here with one that ends at twice the marker,
    // for two equal slices. For marker 3000 it ends at 6000, past the sample's 5000 frames, and is
    // not shortened.
    auto cmd = std::make_unique<K7CreateVoicesFromNoteMarkersCommand>(
        nullptr, 0, 1, 0, K7FrameRegion{0, 2 * c.marker}, 1.0f, 0, 0, c.startKey, false, file.u16string(), 120.0);
    ASSERT_TRUE(cmd->Do());
    EXPECT_EQ(cmd->MidiFileStatus(), 0);
    EXPECT_EQ(ReadWithMido(file, dir),
              "type 1 tracks 1 tpq 24576\ntrack_name 0 Drum Loop\n" + c.expect + "end_of_track 0 \n");
  }
}

TEST_F(NoteMarkerVoices, AMidiFileThatCannotBeWrittenIsReportedAndDoStillSucceeds) {
  TempDir dir;
  Mark({{1000}});
  // The folder is missing: the file cannot be created.
  auto missing = Make(60, false, 1, 0, 0, (dir / "no folder" / "x.mid").u16string());
  // Do answers for the voices; a failure to write the file shows only in MidiFileStatus.
  EXPECT_TRUE(missing->Do());
  EXPECT_EQ(missing->MidiFileStatus(), kCorvelCannotOpen);
  // Without slices no file is opened, and one already there stays as it was.
  const auto file = dir / "kept.mid";
  std::ofstream(file) << "old";
  delete Sample()->noteOnsets;
  Sample()->noteOnsets = nullptr;
  auto none = Make(60, false, 1, 0, 0, file.u16string());
  EXPECT_FALSE(none->Do());
  // Zero means that no write failed, not that a file was written.
  EXPECT_EQ(none->MidiFileStatus(), 0);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  // The kept file is the only entry, so neither command left a folder or a partial file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

/*
 * Checks beat markers, loop zones and note onsets, first as lists and stored records, then inside
 * a sample whose tempo, grid and onset classes are worked out from them. The sample tests set
 * rate, frame count and beats by hand and then call the step under check, such as
 * ComputeMarkerTempos or RefreshMarkerGrid, because the expected values depend on all three. Rates
 * and distances are picked so that the results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "SampleTestUtil.h"

namespace {

// The tempo points are indices into the positions, not frame positions: Markers({0, 100, 200,
// 300}, {0}) marks the beat at frame 0, and an index of 100 would mark nothing.
CCvBeatMarkerList Markers(std::initializer_list<int32_t> positions, std::initializer_list<int32_t> tempoPoints = {}) {
  CCvBeatMarkerList list;
  int32_t i = 0;
  for (int32_t p : positions) {
    auto* m = new CCvBeatMarker(p);
    for (int32_t t : tempoPoints) m->isTempoPoint |= t == i;
    list.AppendItem(m);
    ++i;
  }
  return list;
}

TEST(Markers, RecordBodiesAndOldBeatVersion) {
  auto s = NewMemoryStream();
  s->SetByteOrder(kCorvelLittleEndian);
  CCvBeatMarker m(1234);
  m.tempo = 99;  // not a tempo point: stored and kept as 0
  m.beatsPerBar = 5;
  m.Write(s.get());
  EXPECT_EQ(s->GetSize(), 28);
  // Write changes the marker as well as the record: the tempo and the bar length are cleared in
  // memory too.
  EXPECT_EQ(m.tempo, 0.0);
  EXPECT_EQ(m.beatsPerBar, 0);
  // Version 1: an f32 tempo right after the position, 24 bytes.
  Bytes v1;
  v1.u32(1).u32(77);
  float t = 140.5f;
  uint32_t bits;
  // Copying the bytes gives the float's bit pattern as an integer without breaking the aliasing
  // rules. The record then adds up to 4 + 4 + 4 + 2 + 2 + 4 + 4 = 24 bytes, and 140.5 has an exact
  // float form, so it can be compared for equality after reading.
  std::memcpy(&bits, &t, 4);
  v1.u32(bits).u16(1).u16(2).u32(3).u32(4);
  ASSERT_EQ(v1.b.size(), 24u);
  ByteStream in(v1.b);
  in.stream.SetByteOrder(kCorvelLittleEndian);
  std::unique_ptr<CCvBeatMarker> r(CCvBeatMarker::Read(&in.stream));
  EXPECT_EQ(r->position, 77);
  EXPECT_EQ(r->tempo, 140.5);
  EXPECT_TRUE(r->isTempoPoint);
  EXPECT_EQ(r->beatsPerBar, 3);
  EXPECT_EQ(r->barNumber, 4);
}

// Zones sort by start, then by end, and equal ones keep their order; the two (5, 9) zones are told
// apart by pointer. InsertSorted likewise puts a new marker behind those at the same position, so
// the third 20 lands at index 3.
TEST(Markers, SortingAndInsertion) {
  CCvSampleLoopZoneList zones;
  auto* same1 = new CCvSampleLoopZone(5, 9);
  auto* same2 = new CCvSampleLoopZone(5, 9);
  zones.AppendItem(new CCvSampleLoopZone(5, 20));
  zones.AppendItem(same1);
  zones.AppendItem(new CCvSampleLoopZone(1, 50));
  zones.AppendItem(same2);
  zones.Sort();
  EXPECT_EQ(zones.Item(0)->start, 1);
  EXPECT_EQ(zones.Item(1), same1);
  EXPECT_EQ(zones.Item(2), same2);
  EXPECT_EQ(zones.Item(3)->end, 20);

  CCvBeatMarkerList list = Markers({10, 20, 20, 30});
  auto* late = new CCvBeatMarker(20);
  list.InsertSorted(late);
  EXPECT_EQ(list.Item(3), late);
}

TEST(Markers, TempoSegmentsAndBars) {
  CCvBeatMarkerList list = Markers({0, 1, 2, 3, 4, 5, 6, 7}, {0, 3});
  // Marker 3 is itself a tempo point and already answers for the segment it opens, not for the one
  // before.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list.TempoGranularityAt(i), i < 3 ? 3 : 4) << i;
  list.Item(0)->attributes = 2;
  list.Item(0)->beatsPerBar = 7;
  list.Item(4)->attributes = 2;
  list.Item(4)->beatsPerBar = 3;
  EXPECT_EQ(list.BeatsPerBarAt(5), 3);
  EXPECT_EQ(list.BeatsPerBarAt(99), 7);  // no such marker: the first one
  // Without the flag, MarkFrom returns -1 and leaves the markers alone. With it, marker 1 becomes
  // a tempo point, the one at 3 is taken away and 4 gets one, three markers on from 1; 4 is also
  // the value returned.
  EXPECT_EQ(list.MarkFrom(1, false), -1);
  EXPECT_FALSE(list.Item(1)->isTempoPoint);
  EXPECT_EQ(list.MarkFrom(1, true), 4);
  EXPECT_TRUE(list.Item(1)->isTempoPoint);
  EXPECT_FALSE(list.Item(3)->isTempoPoint);
  EXPECT_TRUE(list.Item(4)->isTempoPoint);
}

// At resolution 7 and level 5 the grid step decides: 0, 8 and 16 match, 4 does not.
TEST(Markers, OnsetResolutionFilter) {
  struct Case {
    int32_t resolution, level, step;
    bool matches;
  } cases[] = {{1, 2, 0, false}, {1, 3, 0, true}, {1, 1, 0, true}, {7, 5, 0, true}, {7, 5, 8, true},
               {7, 5, 16, true}, {7, 5, 4, false}, {2, 1, 0, false}, {3, 3, 1, true}, {11, 3, 1, true}};
  for (const Case& c : cases) {
    CCvNoteOnset n(0, 1);
    n.metricLevel = c.level;
    n.gridStep = c.step;
    EXPECT_EQ(n.MatchesResolution(c.resolution), c.matches) << c.resolution << "/" << c.level << "/" << c.step;
  }
  CCvNoteOnsetList onsets;
  onsets.AppendItem(new CCvNoteOnset(1, 1));
  onsets.SetOnsets(nullptr, 0);
  EXPECT_EQ(onsets.GetCount(), 0);
}

TEST(BeatGrid, TemposFromMarkers) {
  CCorvelSample s;
  s.rate = 100;
  s.frameCount = 400;
  // The sample holds its list by plain pointer, so the old list must be deleted before the pointer
  // is overwritten, or it would leak. Beats 100 frames apart at a rate of 100 are one second
  // apart, hence 60 BPM.
  delete s.beatMarkers;
  s.beatMarkers = new CCvBeatMarkerList(Markers({0, 100, 200, 300}, {0}));
  s.ComputeMarkerTempos();
  EXPECT_DOUBLE_EQ(s.beatMarkers->Item(0)->tempo, 60.0);
  EXPECT_FLOAT_EQ(s.tempo, 60.0f);

  // The last beat's tempo is an outlier and left out.
  s.rate = 44100;
  s.frameCount = 50100;
  delete s.beatMarkers;
  // Beats 10000 frames apart give 44100 * 60 / 10000 = 264.6 BPM. The last beat has only 100
  // frames up to the end of the sample, which would be 26460 BPM and would ruin an average.
  s.beatMarkers = new CCvBeatMarkerList(Markers({0, 10000, 20000, 30000, 40000, 50000}));
  s.ComputeMarkerTempos();
  EXPECT_NEAR(s.tempo, 264.6, 1e-3);
}

TEST(BeatGrid, GridStepsAndOnsetClasses) {
  struct Case {
    int32_t beatLength;
    uint8_t triplet;
    int32_t points;
  } cases[] = {{24000, 0, 4}, {96000, 0, 12}, {96000, 1, 12}, {3000, 0, 1}, {12000, 0, 2}};
  for (const Case& c : cases) {
    CCorvelSample s;
    s.rate = 48000;
    s.frameCount = c.beatLength;
    s.triplet = c.triplet;
    s.beatMarkers->InsertSorted(new CCvBeatMarker(0));
    s.RefreshMarkerGrid();
    EXPECT_EQ(s.gridPoints->GetCount(), c.points) << c.beatLength << "/" << int(c.triplet);
    // The fade covers 40 ms: 48000 * 0.04 = 1920 frames, whatever the beat length.
    EXPECT_EQ(s.GetFadeLength(), 1920);
  }
  // Tolerance of a 24th of a beat: 1,000 frames at 120 BPM and 48 kHz.
  CCorvelSample s;
  s.rate = 48000;
  s.tempo = 120;
  s.frameCount = 100000;
  s.beatMarkers->InsertSorted(new CCvBeatMarker(10000));
  s.beatMarkers->InsertSorted(new CCvBeatMarker(34000));
  // The two onsets sit on either side of the limit: 11000 is exactly 1000 frames after its beat
  // and is classified, 32999 is 1001 frames before the beat at 34000 and gets -1.
  s.noteOnsets->AppendItem(new CCvNoteOnset(11000, 1));
  s.noteOnsets->AppendItem(new CCvNoteOnset(32999, 1));
  s.RefreshMarkerGrid();
  EXPECT_EQ(s.noteOnsets->Item(0)->metricLevel, 3);
  EXPECT_EQ(s.noteOnsets->Item(1)->metricLevel, -1);
}

TEST(BeatGrid, ShiftingAndDeleting) {
  CCorvelSample s;
  s.rate = 1000;
  s.frameCount = 1000;
  for (int b = 0; b < 1000; b += 100) {
    s.beatMarkers->InsertSorted(new CCvBeatMarker(b));
    s.quarterBeatMarkers->InsertSorted(new CCvBeatMarker(b + 25));
    s.halfBeatMarkers->InsertSorted(new CCvBeatMarker(b + 50));
    s.quarterBeatMarkers->InsertSorted(new CCvBeatMarker(b + 75));
  }
  s.beatMarkers->Item(0)->isTempoPoint = true;
  std::unique_ptr<CCvBeatMarkerSnapshot> snap(s.SnapshotBeatMarkers());
  EXPECT_EQ(s.GetBeatPhase(), 0);
  // One step of phase is a quarter of a beat, so the first beat moves from 0 to 25. The tempo
  // point stays with the first beat of the list, not with frame 0.
  s.ShiftBeatPhase(1);
  EXPECT_EQ(s.beatMarkers->Item(0)->position, 25);
  EXPECT_TRUE(s.beatMarkers->Item(0)->isTempoPoint);
  EXPECT_EQ(s.GetBeatPhase(), 1);
  s.RestoreBeatMarkers(snap.get());
  EXPECT_EQ(s.beatMarkers->Item(0)->position, 0);

  s.loopMode = 1;
  s.loopZones->AppendItem(new CCvSampleLoopZone(120, 300));
  s.loopZones->AppendItem(new CCvSampleLoopZone(160, 300));
  s.loopZones->AppendItem(new CCvSampleLoopZone(50, 300));
  // Frames 100 to 149 go. The zone starting at 120 begins inside them and is dropped, 160 moves
  // back to 110, and the zone from 50 spans the gap and only has its end moved, from 300 to 250.
  s.ShiftMarkersForDelete(100, 50);
  ASSERT_EQ(s.loopZones->GetCount(), 2);
  EXPECT_EQ(s.loopZones->Item(0)->start, 110);
  EXPECT_EQ(s.loopZones->Item(0)->end, 250);
  EXPECT_EQ(s.loopZones->Item(1)->start, 50);
  EXPECT_EQ(s.loopZones->Item(1)->end, 250);
  EXPECT_EQ(s.beatMarkers->Item(1)->position, 150);  // 100 went, 200 moved back
  EXPECT_EQ(s.loopMode, 1);
  // Deleting every frame takes the remaining zones too, and with no zone left the loop mode is
  // switched off.
  s.ShiftMarkersForDelete(0, 1000);
  EXPECT_EQ(s.loopMode, 0);
}

}  // namespace

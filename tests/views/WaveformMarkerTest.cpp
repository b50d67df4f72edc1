// The marker list built from a sample: loops, onsets and beats with their
// bar:beat labels, the order, and the searches.
#include <gtest/gtest.h>

#include <string>

#include "samples/CorvelSample.h"
#include "tests/views/WaveformRig.h"

namespace {
// Fills samples with loop zones, note onsets and beat markers, has a WaveformMarkerList rebuild
// itself from each sample, and compares the resulting markers with expected frames, labels and
// owners. Positions go in out of order where sorting is the point, so a list that merely kept the
// insertion order would fail. The last test hands the rebuilt list to a display and searches it
// there; the display has to be given the list first, and it sees later changes to the markers.
CCvBeatMarker* Beat(int position, uint16_t attributes = 0, int beatsPerBar = 0, int bar = 0) {
  auto* m = new CCvBeatMarker(position);
  m->attributes = attributes;
  m->beatsPerBar = beatsPerBar;
  m->barNumber = bar;
  return m;
}

}  // namespace

TEST(WaveformMarkers, LoopsOnsetsAndBeatsBecomeSortedMarkers) {
  CCorvelSample s;
  // The zone's end is exclusive: a loop from 1000 to 2000 puts its end marker on 1999, the last
  // frame inside it.
  s.loopZones->AppendItem(new CCvSampleLoopZone(1000, 2000));
  s.noteOnsets->AppendItem(new CCvNoteOnset(700, 0.5f));
  s.noteOnsets->AppendItem(new CCvNoteOnset(300, 0.5f));
  s.beatMarkers->AppendItem(Beat(500));
  s.beatMarkers->AppendItem(Beat(100));
  WaveformMarkerList list;
  list.Rebuild(&s);
  // One zone gives two markers, and the two onsets and two beats give one each. This must be an
  // ASSERT because fixed indices are read below.
  ASSERT_EQ(list.size(), 6u);
  // Beats first (by frame, whatever their type), then loops, then onsets.
  std::vector<std::pair<int, int>> got;
  for (const WaveformMarker& m : list) got.emplace_back(m.type, m.frame);
  const std::vector<std::pair<int, int>> want{{kMarkerBeat, 100},      {kMarkerBarBeat, 500},   {kMarkerLoopStart, 1000},
                                              {kMarkerLoopEnd, 1999},  {kMarkerNoteOnset, 300}, {kMarkerNoteOnset, 700}};
  EXPECT_EQ(got, want);
  // Both ends of a loop carry the same zone as owner, which is what later pairs them. Indices 2
  // and 3 hold only because the two beats sort ahead of the loops.
  EXPECT_EQ(list[2].owner, s.loopZones->Item(0));
  EXPECT_EQ(list[3].owner, s.loopZones->Item(0));
  for (const WaveformMarker& m : list) {
    EXPECT_FALSE(m.locked);
    if (m.type > kMarkerBeat) EXPECT_TRUE(m.label.empty());
  }
  // A missing list leaves the markers empty.
  delete s.noteOnsets;
  // Without this the sample would keep a dangling pointer, and Rebuild would read a deleted list
  // instead of finding none.
  s.noteOnsets = nullptr;
  list.Rebuild(&s);
  EXPECT_TRUE(list.empty());
  list.Rebuild(nullptr);
  EXPECT_TRUE(list.empty());
}

TEST(WaveformMarkers, BarAndBeatNumbers) {
  // In these cases attribute value 1 comes with a bar number and value 2 with a beats-per-bar
  // count; beats with neither are numbered from their neighbours, four to a bar unless a meter
  // says otherwise.
  struct Case {
    const char* name;
    // A function rather than ready-made beats, so that a case's beats are created only when its
    // sample is filled.
    std::vector<CCvBeatMarker*> (*make)();
    std::vector<std::string> labels;
    std::vector<int> types;
  } cases[] = {
      {"plain four", [] { return std::vector<CCvBeatMarker*>{Beat(0), Beat(10), Beat(20), Beat(30), Beat(40)}; },
       {"1:1", "1:2", "1:3", "1:4", "2:1"}, {0, 1, 1, 1, 0}},
      {"anchor on the third",
       [] { return std::vector<CCvBeatMarker*>{Beat(0), Beat(10), Beat(20, 1, 0, 1), Beat(30)}; },
       {"0:3", "0:4", "1:1", "1:2"}, {0, 1, 0, 1}},
      {"three beats per bar",
       [] {
         return std::vector<CCvBeatMarker*>{Beat(0, 2, 3), Beat(10), Beat(20), Beat(30), Beat(40), Beat(50), Beat(60)};
       },
       {"1:1", "1:2", "1:3", "2:1", "2:2", "2:3", "3:1"}, {0, 1, 1, 0, 1, 1, 0}},
      {"anchor at bar 5 after a full bar",
       [] {
         // Exactly four beats precede bar 5, so they fill bar 4 and the first one is 4:1.
         return std::vector<CCvBeatMarker*>{Beat(0), Beat(10), Beat(20), Beat(30), Beat(40, 1, 0, 5), Beat(50)};
       },
       {"4:1", "4:2", "4:3", "4:4", "5:1", "5:2"}, {0, 1, 1, 1, 0, 1}},
      {"a later meter",
       [] {
         // With two beats per bar from the start, the seventh beat has six before it, which is
         // three full bars, hence 4:1.
         return std::vector<CCvBeatMarker*>{Beat(0), Beat(10), Beat(20), Beat(30), Beat(40, 2, 2), Beat(50), Beat(60)};
       },
       // The first meter of the list counts from the start.
       {"1:1", "1:2", "2:1", "2:2", "3:1", "3:2", "4:1"}, {0, 1, 0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    CCorvelSample s;
    for (CCvBeatMarker* m : c.make()) s.beatMarkers->AppendItem(m);
    WaveformMarkerList list;
    list.Rebuild(&s);
    std::vector<std::string> labels;
    std::vector<int> types;
    // By frame, whatever the family order put first.
    std::vector<WaveformMarker> beats(list.begin(), list.end());
    std::sort(beats.begin(), beats.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    for (const auto& m : beats) {
      labels.push_back(m.label);
      types.push_back(m.type);
    }
    EXPECT_EQ(labels, c.labels) << c.name;
    EXPECT_EQ(types, c.types) << c.name;
  }
}

// The zone ending at 500 is added after the one ending at 900, yet must come first among the
// starts at 100. End markers sharing frame 899 are ordered by their starts in the same way, 50
// before 100.
TEST(WaveformMarkers, LoopsStartingTogetherListByTheirEnds) {
  CCorvelSample s;
  s.loopZones->AppendItem(new CCvSampleLoopZone(100, 900));
  s.loopZones->AppendItem(new CCvSampleLoopZone(100, 500));
  s.loopZones->AppendItem(new CCvSampleLoopZone(50, 900));
  WaveformMarkerList list;
  list.Rebuild(&s);
  std::vector<std::pair<int, int>> starts, ends;  // (frame, other end)
  for (const WaveformMarker& m : list) {
    // The cast comes before the type check, which is valid only because this sample holds nothing
    // but loops; with onsets or beats added, the owner would be another type.
    const auto* z = static_cast<const CCvSampleLoopZone*>(m.owner);
    if (m.type == kMarkerLoopStart) starts.emplace_back(m.frame, z->end - 1);
    if (m.type == kMarkerLoopEnd) ends.emplace_back(m.frame, z->start);
  }
  EXPECT_EQ(starts, (std::vector<std::pair<int, int>>{{50, 899}, {100, 499}, {100, 899}}));
  EXPECT_EQ(ends, (std::vector<std::pair<int, int>>{{499, 100}, {899, 50}, {899, 100}}));
}

TEST(WaveformMarkers, AdjacentAndPartnerSearches) {
  CCorvelSample s;
  s.loopZones->AppendItem(new CCvSampleLoopZone(1000, 2000));
  s.loopZones->AppendItem(new CCvSampleLoopZone(3000, 4000));
  for (int p : {200, 500, 800, 1200}) s.noteOnsets->AppendItem(new CCvNoteOnset(p, 0.5f));
  s.beatMarkers->AppendItem(Beat(600));
  s.beatMarkers->AppendItem(Beat(650));
  WaveformMarkerList list;
  list.Rebuild(&s);
  // Declared after the list, so the rig is destroyed first and its display never outlives the
  // markers it points to.
  DisplayRig rig(300, 100);
  CWaveformDisplay& d = *rig.display;
  EXPECT_EQ(d.FindAdjacentMarker(kMarkerNoteOnset, 500, true, false), -1);  // no list yet
  d.SetMarkerList(&list);
  // The search returns an index, or -1 for no match. Comparing frames keeps the expectations
  // independent of where each family sits in the list.
  auto frameOf = [&](int i) { return i < 0 ? -1 : list[i].frame; };
  // Onsets only, never a loop or beat marker at 600/650/1000.
  EXPECT_EQ(frameOf(d.FindAdjacentMarker(kMarkerNoteOnset, 500, true, false)), 800);
  // The search is strict in both directions: the onset at 500 itself is not returned, and past the
  // last onset there is no wrapping round.
  EXPECT_EQ(frameOf(d.FindAdjacentMarker(kMarkerNoteOnset, 500, false, false)), 200);
  EXPECT_EQ(frameOf(d.FindAdjacentMarker(kMarkerNoteOnset, 1200, true, false)), -1);
  // Either loop type searches both loop types.
  EXPECT_EQ(frameOf(d.FindAdjacentMarker(kMarkerLoopEnd, 1000, true, false)), 1999);
  EXPECT_EQ(frameOf(d.FindAdjacentMarker(kMarkerBeat, 0, true, false)), 600);
  // Hidden onsets are passed over when asked.
  for (WaveformMarker& m : list)
    if (m.frame == 800) m.hidden = true;
  // The marker was hidden directly in the list, without another SetMarkerList, so the display must
  // read the live list. Skipping 800 leads on to 1200.
  EXPECT_EQ(frameOf(d.FindAdjacentMarker(kMarkerNoteOnset, 500, true, true)), 1200);
  EXPECT_EQ(frameOf(d.FindAdjacentMarker(kMarkerNoteOnset, 500, true, false)), 800);
  // Partners belong to the same loop zone.
  for (const WaveformMarker& m : list) {
    const WaveformMarker* partner = d.FindPartnerLoopMarker(m);
    if (m.type == kMarkerLoopStart || m.type == kMarkerLoopEnd) {
      // Stops before the null pointer would be dereferenced below. With two zones present, the
      // owner check also catches a partner taken from the neighbouring loop.
      ASSERT_NE(partner, nullptr);
      EXPECT_EQ(partner->owner, m.owner);
      EXPECT_NE(partner->type, m.type);
    } else {
      EXPECT_EQ(partner, nullptr);
    }
  }
}

#include <functional>
#include <memory>
#include <string>

#include "commands/K7MarkerCommands.h"
#include "commands/framework/CommandProcessor.h"
#include "tests/commands/K7Fixture.h"

namespace {
// Sample 1 of the fixture with frames to hold markers.
class MarkerCommands : public K7Fixture {
 protected:
  void SetUp() override {
    K7Fixture::SetUp();
    CCorvelSample* s = Sample();
    s->frameCount = 4000;
    s->rate = 1000;
    s->storageFlags = 0;
  }
  CCorvelSample* Sample() { return link.Bank().samples->GetSample(1); }

  std::string Loops() {
    std::string s;
    for (int i = 0; i < Sample()->loopZones->GetCount(); ++i) {
      const CCvSampleLoopZone* z = Sample()->loopZones->Item(i);
      if (!s.empty()) s += ' ';
      s += std::to_string(z->start) + "-" + std::to_string(z->end);
    }
    return s;
  }
  std::string Onsets() {
    std::string s;
    for (int i = 0; i < Sample()->noteOnsets->GetCount(); ++i) {
      const CCvNoteOnset* n = Sample()->noteOnsets->Item(i);
      if (!s.empty()) s += ' ';
      s += std::to_string(n->position) + (n->showAlways ? "!" : "") + "k" + std::to_string(n->key);
    }
    return s;
  }
  static std::string Positions(const CCvBeatMarkerList* list) {
    std::string s;
    for (int i = 0; i < list->GetCount(); ++i) {
      if (!s.empty()) s += ' ';
      s += std::to_string(list->Item(i)->position);
    }
    return s;
  }
  // Beat, half-beat and quarter lists dealt from 24 positions 100 apart,
  // `phase` slices before the first beat.
  void Grid(int phase) {
    CCorvelSample* s = Sample();
    s->beatMarkers->DeleteAll();
    s->halfBeatMarkers->DeleteAll();
    s->quarterBeatMarkers->DeleteAll();
    for (int i = 0; i < 24; ++i) {
      const int role = ((i - phase) % 4 + 4) % 4;  // 0 beat, 1 quarter, 2 half, 3 three-quarter
      CCvBeatMarkerList* list = role == 0 ? s->beatMarkers : role == 2 ? s->halfBeatMarkers : s->quarterBeatMarkers;
      list->AppendItem(new CCvBeatMarker(100 * i));
    }
    s->beatMarkers->Item(0)->isTempoPoint = true;
  }
};

CCvNoteOnset Onset(int32_t position, float level = 0.5f, bool showAlways = false, uint8_t key = 60) {
  CCvNoteOnset n(position, level);
  n.showAlways = showAlways;
  n.key = key;
  return n;
}
}  // namespace

TEST_F(MarkerCommands, EveryChangeRunsInTheGuardAndReportsTheSample) {
  using Make = std::function<Command*()>;
  struct Case {
    const char* what;
    uint32_t label;
    Make make;
  } cases[] = {
      {"add loop", kLabelAddLoop, [] { return new CorvelAddLoopCommand(nullptr, 1, {10, 20}); }},
      {"add note marker", kLabelAddNoteMarker, [] { return new CorvelAddNoteMarkerCommand(nullptr, 1, Onset(5)); }},
      {"add beat marker", kLabelAddBeatMarker,
       [] { return new CorvelAddBeatMarkerCommand(nullptr, 1, CCvBeatMarker(300)); }},
      {"clear beats", kLabelClearBeats, [] { return new CorvelClearBeatAndNoteMarkersCommand(nullptr, 1); }},
      {"shift beats", kLabelShiftBeats, [] { return new CorvelShiftBeatsCommand(nullptr, 1, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sample()->storageFlags = 0;
    link.calls.clear();
    CommandProcessor p;
    Command* command = c.make();
    EXPECT_EQ(command->label, c.label);
    ExpectAddress(command->doChange.address, {kTagSample, 1, -1, -1});
    EXPECT_EQ(command->doChange.kind, kChangeLoops);
    EXPECT_EQ(command->undoChange.kind, kChangeLoops);
    ASSERT_TRUE(p.Submit(command, true));
    EXPECT_EQ(link.Calls(), "quiesce; resume");
    EXPECT_TRUE(Sample()->storageFlags & kCvStorageChanged);
    link.calls.clear();
    ASSERT_TRUE(p.Undo());
    EXPECT_EQ(link.Calls(), "quiesce; resume");
  }
  // No sample: nothing is held off, nothing changes.
  link.calls.clear();
  EXPECT_FALSE(CorvelAddLoopCommand(nullptr, 7, {1, 2}).Do());
  EXPECT_FALSE(CorvelShiftBeatsCommand(nullptr, 0, false).Do());
  EXPECT_EQ(link.Calls(), "");
}

TEST_F(MarkerCommands, LoopsGoInOrderAndTurnTheLoopOnAndOff) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> before;
    CCvSampleLoopZone loop;
    bool add;
    std::string after;
    int loopModeAfter;
  } cases[] = {
      {"between equal starts", {{100, 150}, {100, 250}, {300, 400}}, {100, 200}, true,
       "100-150 100-200 100-250 300-400", 1},
      {"before an equal loop", {{100, 150}, {100, 250}, {300, 400}}, {100, 250}, true,
       "100-150 100-250 100-250 300-400", 1},
      {"appended", {{100, 150}}, {500, 600}, true, "100-150 500-600", 1},
      {"the first turns the loop on", {}, {10, 20}, true, "10-20", 1},
      {"deleting the only one turns it off", {{10, 20}}, {10, 20}, false, "", 0},
      {"deleting one of two keeps it on", {{10, 20}, {30, 40}}, {30, 40}, false, "10-20", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCorvelSample* s = Sample();
    s->loopZones->DeleteAll();
    for (auto [a, b] : c.before) s->loopZones->AppendItem(new CCvSampleLoopZone(a, b));
    s->loopMode = c.before.empty() ? 0 : 1;
    const std::string before = Loops();
    const int modeBefore = s->loopMode;
    CommandProcessor p;
    Command* command = c.add ? static_cast<Command*>(new CorvelAddLoopCommand(nullptr, 1, c.loop))
                             : new CorvelDeleteLoopCommand(nullptr, 1, c.loop);
    ASSERT_TRUE(p.Submit(command, true));
    EXPECT_EQ(Loops(), c.after);
    EXPECT_EQ(s->loopMode, c.loopModeAfter);
    ASSERT_TRUE(p.Undo());
    EXPECT_EQ(Loops(), before);
    EXPECT_EQ(s->loopMode, modeBefore);
    ASSERT_TRUE(p.Redo());
    EXPECT_EQ(Loops(), c.after);
  }
}

TEST_F(MarkerCommands, AnUndoWhoseMarkerMovedFailsAndChangesNothing) {
  CommandProcessor p;
  ASSERT_TRUE(p.Submit(new CorvelAddLoopCommand(nullptr, 1, {100, 200}), true));
  Sample()->loopZones->Item(0)->start = 120;  // edited since
  link.calls.clear();
  EXPECT_FALSE(p.Undo());
  EXPECT_EQ(Loops(), "120-200");
  EXPECT_EQ(link.Calls(), "");
  EXPECT_FALSE(CorvelDeleteNoteMarkerCommand(nullptr, 1, Onset(5)).Do());
}

TEST_F(MarkerCommands, NoteMarkersInsertBeforeEqualPositionsAndEditByMatch) {
  CCorvelSample* s = Sample();
  s->noteOnsets->AppendItem(new CCvNoteOnset(Onset(100, 0.5f, false, 61)));
  s->noteOnsets->AppendItem(new CCvNoteOnset(Onset(100, 0.7f, false, 62)));
  CommandProcessor p;
  ASSERT_TRUE(p.Submit(new CorvelAddNoteMarkerCommand(nullptr, 1, Onset(100, 0.1f, false, 63)), true));
  EXPECT_EQ(Onsets(), "100k63 100k61 100k62");

  // "Show Always" twice, then both undone: the flag is as it was.
  const CCvNoteOnset plain = Onset(100, 0.7f, false, 62);
  CCvNoteOnset shown = plain;
  shown.showAlways = true;
  ASSERT_TRUE(p.Submit(new CorvelSetNoteMarkerCommand(nullptr, 1, plain, shown), true));
  EXPECT_EQ(Onsets(), "100k63 100k61 100!k62");
  ASSERT_TRUE(p.Submit(new CorvelSetNoteMarkerCommand(nullptr, 1, shown, plain), true));
  EXPECT_EQ(Onsets(), "100k63 100k61 100k62");
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(Onsets(), "100k63 100k61 100!k62");
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(Onsets(), "100k63 100k61 100k62");

  ASSERT_TRUE(p.Submit(new CorvelDeleteNoteMarkerCommand(nullptr, 1, Onset(100, 0.5f, false, 61)), true));
  EXPECT_EQ(Onsets(), "100k63 100k62");
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(Onsets(), "100k61 100k63 100k62");  // back before the first at its position
}

TEST_F(MarkerCommands, AddedBeatMarkersKeepTheirRecomputedTempoForUndo) {
  CCorvelSample* s = Sample();
  for (int pos : {0, 1000, 2000}) s->beatMarkers->AppendItem(new CCvBeatMarker(pos));
  s->beatMarkers->Item(0)->isTempoPoint = true;
  CCvBeatMarker added(3000);
  added.isTempoPoint = true;
  CommandProcessor p;
  ASSERT_TRUE(p.Submit(new CorvelAddBeatMarkerCommand(nullptr, 1, added), true));
  ASSERT_EQ(Positions(s->beatMarkers), "0 1000 2000 3000");
  // One beat a second at 1000 frames a second.
  EXPECT_DOUBLE_EQ(s->beatMarkers->Item(3)->tempo, 60.0);
  EXPECT_DOUBLE_EQ(s->beatMarkers->Item(0)->tempo, 60.0);
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(Positions(s->beatMarkers), "0 1000 2000");
  ASSERT_TRUE(p.Redo());
  EXPECT_EQ(Positions(s->beatMarkers), "0 1000 2000 3000");
}

TEST_F(MarkerCommands, EditingABeatMarkerUndoesToTheListAsBuilt) {
  CCorvelSample* s = Sample();
  for (int pos : {0, 1000, 2000, 3000}) s->beatMarkers->AppendItem(new CCvBeatMarker(pos));
  s->beatMarkers->Item(0)->isTempoPoint = true;
  s->ComputeMarkerTempos();
  const double tempo = s->beatMarkers->Item(0)->tempo;
  CCvBeatMarker from(1000), to(1500);
  CommandProcessor p;
  ASSERT_TRUE(p.Submit(new CorvelSetBeatMarkerCommand(nullptr, 1, from, to, 0), true));
  EXPECT_EQ(Positions(s->beatMarkers), "0 1500 2000 3000");
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(Positions(s->beatMarkers), "0 1000 2000 3000");
  EXPECT_DOUBLE_EQ(s->beatMarkers->Item(0)->tempo, tempo);
  EXPECT_TRUE(s->beatMarkers->Item(0)->isTempoPoint);
  // With a granularity the segments start anew from the moved marker.
  ASSERT_TRUE(p.Submit(new CorvelSetBeatMarkerCommand(nullptr, 1, CCvBeatMarker(2000), CCvBeatMarker(2000), 1), true));
  for (int i = 2; i < 4; ++i) EXPECT_TRUE(s->beatMarkers->Item(i)->isTempoPoint) << i;
  EXPECT_FALSE(CorvelSetBeatMarkerCommand(nullptr, 1, CCvBeatMarker(999), to, 0).Do());
}

TEST_F(MarkerCommands, ShiftingAcrossTheWrapMovesTheBarNumbering) {
  CCorvelSample* s = Sample();
  // Right at phase 3: the new first beat comes in and bar 1 starts on beat 1.
  Grid(3);
  ASSERT_EQ(s->GetBeatPhase(), 3);
  CommandProcessor p;
  ASSERT_TRUE(p.Submit(new CorvelShiftBeatsCommand(nullptr, 1, true), true));
  EXPECT_EQ(s->GetBeatPhase(), 0);
  ASSERT_EQ(s->beatMarkers->GetCount(), 6);
  EXPECT_EQ(s->beatMarkers->Item(0)->position, 0);
  EXPECT_TRUE(s->beatMarkers->Item(1)->attributes & 1);
  EXPECT_EQ(s->beatMarkers->Item(1)->barNumber, 1);
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(s->GetBeatPhase(), 3);
  EXPECT_EQ(Positions(s->beatMarkers), "300 700 1100 1500 1900 2300");
  EXPECT_EQ(s->beatMarkers->Item(1)->attributes, 0);

  // Left at phase 0: the first beat goes; bar 2 starts four beats on.
  Grid(0);
  CCvBeatMarker* first = s->beatMarkers->Item(0);
  first->attributes = 3;
  first->barNumber = 1;
  first->beatsPerBar = 4;
  ASSERT_TRUE(p.Submit(new CorvelShiftBeatsCommand(nullptr, 1, false), true));
  EXPECT_EQ(s->GetBeatPhase(), 3);
  ASSERT_GE(s->beatMarkers->GetCount(), 4);
  const CCvBeatMarker* bar = s->beatMarkers->Item(3);
  EXPECT_EQ(bar->attributes, 3);
  EXPECT_EQ(bar->barNumber, 2);
  EXPECT_EQ(bar->beatsPerBar, 4);

  // Within the grid a shift only moves the phase.
  Grid(1);
  ASSERT_TRUE(p.Submit(new CorvelShiftBeatsCommand(nullptr, 1, false), true));
  EXPECT_EQ(s->GetBeatPhase(), 0);
  ASSERT_TRUE(p.Submit(new CorvelShiftBeatsCommand(nullptr, 1, true), true));
  EXPECT_EQ(s->GetBeatPhase(), 1);
}

TEST_F(MarkerCommands, ClearBeatsEmptiesEveryListAndUndoRestoresThem) {
  CCorvelSample* s = Sample();
  Grid(0);
  s->ComputeMarkerTempos();
  s->noteOnsets->AppendItem(new CCvNoteOnset(Onset(50)));
  s->noteOnsets->AppendItem(new CCvNoteOnset(Onset(450, 0.3f, true)));
  const std::string beats = Positions(s->beatMarkers), halves = Positions(s->halfBeatMarkers),
                    quarters = Positions(s->quarterBeatMarkers), onsets = Onsets();
  const double tempo = s->beatMarkers->Item(0)->tempo;
  ASSERT_GT(tempo, 0);
  CommandProcessor p;
  ASSERT_TRUE(p.Submit(new CorvelClearBeatAndNoteMarkersCommand(nullptr, 1), true));
  EXPECT_EQ(s->beatMarkers->GetCount() + s->halfBeatMarkers->GetCount() + s->quarterBeatMarkers->GetCount() +
                s->noteOnsets->GetCount(),
            0);
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(Positions(s->beatMarkers), beats);
  EXPECT_EQ(Positions(s->halfBeatMarkers), halves);
  EXPECT_EQ(Positions(s->quarterBeatMarkers), quarters);
  EXPECT_EQ(Onsets(), onsets);
  EXPECT_DOUBLE_EQ(s->beatMarkers->Item(0)->tempo, tempo);
}

TEST(BeatAttributeShift, TheFreedEndTakesTheTempoFlagOnTheFlaggedSpacing) {
  struct Case {
    const char* what;
    bool later;
    std::vector<int> flagged;  // before the shift, of 9 markers
    std::vector<int> expected;
  } cases[] = {
      {"later, on the spacing of 4: marker 0 flagged", true, {3, 7}, {0, 4, 8}},
      {"later, off the spacing", true, {0, 4}, {1, 5}},
      {"later, spacing 3 from 2", true, {1, 4}, {2, 5}},
      {"later, one flagged spaces by 4", true, {3}, {0, 4}},
      {"nothing flagged stays so", true, {}, {}},
      {"earlier, 4 after the last flagged: the last flagged", false, {1, 5}, {0, 4, 8}},
      {"earlier, the first flag leaves, one spaced by 4", false, {0, 4}, {3}},
      {"earlier, spacing 3 off the end", false, {2, 5}, {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCvBeatMarkerList list;
    for (int i = 0; i < 9; ++i) list.AppendItem(new CCvBeatMarker(100 * i));
    for (int i : c.flagged) list.Item(i)->isTempoPoint = true;
    if (c.later)
      K7ShiftBeatAttributesLater(&list);
    else
      K7ShiftBeatAttributesEarlier(&list);
    std::vector<int> got;
    for (int i = 0; i < 9; ++i)
      if (list.Item(i)->isTempoPoint) got.push_back(i);
    EXPECT_EQ(got, c.expected);
  }
}

/*
 * Builds small presets, runs the commands that reshape a whole preset on them, and compares the
 * outcome as a short string. Each voice carries its starting position as its group and each zone
 * is known by its sample number, so the string shows order, copies and losses at once. Do takes a
 * snapshot of the preset and Undo uses it up by putting an equal preset back as a new object,
 * which is why voices are fetched again after such a step. Further tests check what the string
 * leaves out: levels, pans, tuning, key windows and links.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "commands/K7ExpandCombineCommands.h"
#include "commands/K7NoteMarkerVoiceCommands.h"
#include "commands/K7SortCommands.h"
#include "commands/K7SubsumeLinksCommand.h"
#include "samples/CorvelMarkers.h"
#include "tests/commands/K7Fixture.h"

namespace {
// Preset 0 is rebuilt by each test: voices marked by their group, zones by
// their sample number.
class PresetRestructure : public K7Fixture {
 protected:
  // Looks the list up on each call, because Undo swaps the preset object and a kept reference
  // would belong to the old one.
  CCorvelVoiceList& Voices(int p = 0) { return *Preset(p)->GetVoices(); }
  // Replaces preset p's voices by one voice per entry, entry = its zones' samples.
  void Build(int p, std::initializer_list<std::initializer_list<int>> voices) {
    Voices(p).DeleteAll();
    int mark = 0;
    for (auto zones : voices) {
      auto* v = new CCorvelVoice();
      // Clears whatever zones a new voice comes with, so that it holds just the ones listed.
      v->GetZones()->DeleteAll();
      v->group = static_cast<uint8_t>(mark++);
      for (int s : zones) {
        auto* z = new CCorvelSampleZone();
        z->sampleIndex = static_cast<int16_t>(s);
        v->GetZones()->Append(z);
      }
      Voices(p).Append(v);
    }
  }
  // "group:samples" per voice, e.g. "0:12 1:3".
  std::string Shape(int p = 0) {
    // Sample numbers are joined without a separator: "2:257" is group 2 with samples 2, 5 and 7.
    // This is clear only for numbers below 10, which the Build calls here keep to.
    std::string s;
    for (int i = 0; i < Voices(p).GetCount(); ++i) {
      const CCorvelVoice* v = Voices(p).GetVoice(i);
      if (!s.empty()) s += ' ';
      s += std::to_string(v->group);
      s += ':';
      for (int z = 0; z < v->GetZoneCount(); ++z) s += std::to_string(v->GetZone(z)->sampleIndex);
    }
    return s;
  }
};

void SetName(CCorvelSample* s, const std::u16string& name) { s->SetName(name.c_str(), static_cast<uint32_t>(name.size())); }
}  // namespace

// Every preset-wide command: Do changes the preset, Undo puts back an equal
// preset as a new object inside the quiesce guard (which rebinds the
// channels), and Redo gives what the first Do gave.
TEST_F(PresetRestructure, DoUndoRedoOfThePresetWideCommands) {
  // From "0:123 1:4 2:5", expand gives each zone of voice 0 a voice of its own with the same
  // group, and combine appends the zone of voice 2 to voice 0. Both sorts meet an order that is
  // already ascending and therefore reverse it.
  struct Case {
    const char* what;
    // A factory, so that the command is made after Build has laid out the preset for the case.
    std::function<std::unique_ptr<K7PresetSnapshotCommand>()> make;
    std::string afterDo;  // from "0:123 1:4 2:5"
    uint32_t label;
    // Expand adds voices, so its Undo reports a deletion; combine is the other way round. The
    // sorts and the subsume report one kind in both directions, and the address is the same for Do
    // and Undo.
    int doKind, undoKind;
    ObjectAddress doAddress;
  } cases[] = {
      {"expand", [] { return std::make_unique<K7ExpandVoiceCommand>(nullptr, 0, 0); }, "0:1 0:2 0:3 1:4 2:5",
       kLabelExpandVoice, kChangeAdded, kChangeDeleted, {kTagVoice, 0, -1, -1}},
      {"combine", [] { return std::make_unique<K7CombineVoicesCommand>(nullptr, 0, std::set<uint16_t>{2, 0}); },
       "0:1235 1:4", kLabelCombineVoices, kChangeDeleted, kChangeAdded, {kTagVoice, 0, -1, -1}},
      {"sort voices by group reverses", [] { return std::make_unique<K7SortVoicesCommand>(nullptr, 0, 6); },
       "2:5 1:4 0:123", kLabelSortVoices, kChangeOrder, kChangeOrder, {kTagVoice, 0, -1, -1}},
      {"sort zones by sample", [] { return std::make_unique<K7SortZonesCommand>(nullptr, 0, 0, 0); },
       "0:321 1:4 2:5", kLabelSortZones, kChangeOrder, kChangeOrder, {kTagZone, 0, 0, -1}},
      {"subsume without links", [] { return std::make_unique<K7SubsumeLinksCommand>(nullptr, 0); },
       "0:123 1:4 2:5", kLabelSubsumeLinks, kChangeReloaded, kChangeReloaded, {kTagPreset, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(0, {{1, 2, 3}, {4}, {5}});
    const std::string before = Shape();
    std::unique_ptr<K7PresetSnapshotCommand> cmd = c.make();
    EXPECT_TRUE(cmd->undoable);
    EXPECT_TRUE(cmd->modifiesDocument);
    EXPECT_EQ(cmd->label, c.label);
    for (int round = 0; round < 2; ++round) {  // the second round is the Redo
      link.calls.clear();
      ASSERT_TRUE(cmd->Do());
      EXPECT_EQ(Shape(), c.afterDo);
      EXPECT_EQ(link.Calls(), "silence; quiesce; resume");
      // The snapshot exists only between Do and Undo. Undo uses it up, and the next Do has to take
      // a new one.
      EXPECT_TRUE(cmd->HoldsSnapshot());
      EXPECT_EQ(cmd->doChange.kind, c.doKind);
      ExpectAddress(cmd->doChange.address, c.doAddress);
      const CCorvelPreset* edited = Preset(0);
      link.calls.clear();
      ASSERT_TRUE(cmd->Undo());
      EXPECT_EQ(Shape(), before);
      EXPECT_NE(Preset(0), edited);
      EXPECT_FALSE(cmd->HoldsSnapshot());
      EXPECT_EQ(link.Calls(), "silence; quiesce; resume");
      EXPECT_EQ(cmd->undoChange.kind, c.undoKind);
      ExpectAddress(cmd->undoChange.address, c.doAddress);
      EXPECT_EQ(link.quiesced, 0);
    }
    // Without a snapshot there is nothing to undo.
    EXPECT_FALSE(cmd->Undo());
  }
}

// The new voices stand where the old one was, in zone order: voice 1 with zones 1, 2, 3 becomes
// three voices of group 1 between 0:7 and 2:8. A voice without zones leaves nothing in its place,
// and Do still succeeds.
TEST_F(PresetRestructure, ExpandPutsOneVoicePerZoneInTheVoicesPlace) {
  struct Case {
    const char* what;
    std::initializer_list<std::initializer_list<int>> voices;
    uint16_t voice;
    bool ok;
    std::string after;
  } cases[] = {
      {"three zones", {{7}, {1, 2, 3}, {8}}, 1, true, "0:7 1:1 1:2 1:3 2:8"},
      {"one zone is replaced by a copy", {{7}, {1}}, 1, true, "0:7 1:1"},
      {"no zones removes the voice", {{7}, {}, {8}}, 1, true, "0:7 2:8"},
      {"no voice at the index", {{7}}, 1, false, "0:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(0, c.voices);
    link.calls.clear();
    K7ExpandVoiceCommand cmd(nullptr, 0, c.voice);
    EXPECT_EQ(cmd.Do(), c.ok);
    EXPECT_EQ(Shape(), c.after);
    // An index past the last voice is refused before the engine is touched.
    if (!c.ok) EXPECT_EQ(link.Calls(), "");
  }
}

TEST_F(PresetRestructure, CombineMergesIntoTheSmallestIndexAndChecksFirst) {
  struct Case {
    const char* what;
    // A set is sorted and has no duplicates, so 5, 2, 7 arrive as 2, 5, 7, and the zones join in
    // that order.
    std::set<uint16_t> set;
    // At least two indices are needed, and each must be below the voice count: with eight voices 8
    // is already too high, and voice 1 stays as it was.
    bool ok;
    std::string after;
  } cases[] = {
      {"5, 2, 7 merge into 2", {5, 2, 7}, true, "0:0 1:1 2:257 3:3 4:4 6:6"},
      {"one index", {3}, false, "0:0 1:1 2:2 3:3 4:4 5:5 6:6 7:7"},
      {"index at the end", {1, 8}, false, "0:0 1:1 2:2 3:3 4:4 5:5 6:6 7:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(0, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}});
    link.calls.clear();
    K7CombineVoicesCommand cmd(nullptr, 0, c.set);
    EXPECT_EQ(cmd.Do(), c.ok);
    EXPECT_EQ(Shape(), c.after);
    if (!c.ok) EXPECT_EQ(link.Calls(), "");  // not even silenced
  }
}

// Each zone keeps sounding as it did in its old voice.
TEST_F(PresetRestructure, CombineFoldsEachVoicesLevelPanAndTuneIntoItsZones) {
  Build(0, {{1}, {2}, {3}});
  CCorvelVoice* r = Voices().GetVoice(0);
  // -6.0206 dB is a gain of 0.5, which zone 0 should carry after the merge.
  r->GetAmp()->SetLevelDb(-6.0206f);
  r->GetOscillator()->fineTune = 0.25f;
  Voices().GetVoice(1)->GetAmp()->pan = 1.0f;  // zone pan 0.5 in a voice at 1.0
  Voices().GetVoice(2)->GetAmp()->pan = 1.0f;
  Voices().GetVoice(2)->GetZone(0)->pan = 1.0f;  // two pans of 1.0 saturate
  ASSERT_TRUE(K7CombineVoicesCommand(nullptr, 0, {0, 1, 2}).Do());
  ASSERT_EQ(Shape(), "0:123");
  // Fetched again, since the combine may have put another object in this place.
  r = Voices().GetVoice(0);
  EXPECT_NEAR(r->GetZone(0)->gain, 0.5, 1e-3);
  EXPECT_NEAR(r->GetZone(0)->fineTune, 0.25, 1e-6);
  // The merged voice ends up neutral. If it kept its level or tune as well, they would apply to
  // its zones twice.
  EXPECT_FLOAT_EQ(r->GetAmp()->level, 0.0f);
  EXPECT_FLOAT_EQ(r->GetAmp()->pan, 0.5f);
  EXPECT_FLOAT_EQ(r->GetOscillator()->fineTune, 0.0f);
  // Pans add as offsets from the centre: 0.5 + 1.0 - 0.5 = 1.0 for zone 1, and 1.0 + 1.0 - 0.5 =
  // 1.5 for zone 2, held at 1.0.
  EXPECT_NEAR(r->GetZone(1)->pan, 1.0, 1e-6);
  EXPECT_NEAR(r->GetZone(2)->pan, 1.0, 1e-6);
}

// Zones beyond the 255 a voice holds are deleted with their voice, and the
// combine still succeeds; Undo brings every zone back.
TEST_F(PresetRestructure, CombineStopsAt255ZonesAndSucceeds) {
  Build(0, {{}, {}, {}});
  // 200 + 100 + 100 makes 400 zones, 145 more than one voice can hold.
  for (int v = 0; v < 3; ++v)
    for (int z = 0; z < (v == 0 ? 200 : 100); ++z) Voices().GetVoice(v)->GetZones()->Append(new CCorvelSampleZone());
  K7CombineVoicesCommand cmd(nullptr, 0, {0, 1, 2});
  ASSERT_TRUE(cmd.Do());
  ASSERT_EQ(Voices().GetCount(), 1);
  EXPECT_EQ(Voices().GetVoice(0)->GetZoneCount(), 255);
  ASSERT_TRUE(cmd.Undo());
  ASSERT_EQ(Voices().GetCount(), 3);
  EXPECT_EQ(Voices().GetVoice(0)->GetZoneCount(), 200);
  EXPECT_EQ(Voices().GetVoice(2)->GetZoneCount(), 100);
}

TEST_F(PresetRestructure, SortingTheSortedOrderReversesIt) {
  Build(0, {{1}, {2}, {3}});
  const int lows[] = {3, 1, 2};
  // Criterion 1 sorts by the low end of the key window, here 3, 1, 2 for groups 0, 1, 2.
  for (int v = 0; v < 3; ++v) Voices().GetVoice(v)->GetKeyWindow()->low = static_cast<int8_t>(lows[v]);
  const std::string expect[] = {"1:2 2:3 0:1", "0:1 2:3 1:2", "1:2 2:3 0:1"};
  // Each pass sorts what the last one left: first the lows rise 1, 2, 3; found in order, they are
  // reversed to 3, 2, 1; a falling order does not count as sorted, so the third pass makes them
  // rise again.
  for (const std::string& e : expect) {
    K7SortVoicesCommand cmd(nullptr, 0, 1);
    ASSERT_TRUE(cmd.Do());
    EXPECT_EQ(Shape(), e);
  }
  // A single voice is in order already and its reverse looks the same, so the sort succeeds with
  // no visible change.
  Build(0, {{1}});
  ASSERT_TRUE(K7SortVoicesCommand(nullptr, 0, 1).Do());
  EXPECT_EQ(Shape(), "0:1");
  // Redo after an Undo repeats the first Do, also when that Do reversed.
  Build(0, {{1}, {2}, {3}});
  K7SortVoicesCommand cmd(nullptr, 0, 6);
  // Groups 0, 1, 2 are in order, so the first Do reverses them. Undo brings that order back, and
  // the second Do meets the same start.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(cmd.Do());
    EXPECT_EQ(Shape(), "2:3 1:2 0:1");
    ASSERT_TRUE(cmd.Undo());
  }
}

TEST_F(PresetRestructure, VoiceSortCriteria) {
  struct Case {
    const char* what;
    int criterion;
    std::function<void(CCorvelVoiceList&)> prepare;
    std::string after;
  } cases[] = {
      // Several zones first, then single zones by their sample; a single
      // zone stops behind a voice of several zones (they are not ordered).
      {"sample number", 0, [](CCorvelVoiceList&) {}, "3:12 4:2 1:3 2:4 0:9"},
      {"original key", 3,
       [](CCorvelVoiceList& v) {
         // Voice 4 keeps its default key, which falls between 50 and 70. Voice 3 has two zones and
         // goes to the front.
         v.GetVoice(0)->GetZone(0)->originalKey = 70;
         v.GetVoice(1)->GetZone(0)->originalKey = 50;
         v.GetVoice(2)->GetZone(0)->originalKey = 40;
       },
       "3:12 2:4 1:3 4:2 0:9"},
      {"volume", 4,
       [](CCorvelVoiceList& v) {
         // The levels fall from 0 to -4 dB, so rising order turns the five voices round.
         for (int i = 0; i < 5; ++i) v.GetVoice(i)->GetAmp()->SetLevelDb(-static_cast<float>(i));
       },
       "4:2 3:12 2:4 1:3 0:9"},
      {"pan", 5,
       [](CCorvelVoiceList& v) {
         // Voices 2 and 3 share 0.5 and keep their order.
         const float pans[] = {0.9f, 0.1f, 0.5f, 0.5f, 0.0f};
         for (int i = 0; i < 5; ++i) v.GetVoice(i)->GetAmp()->pan = pans[i];
       },
       "4:2 1:3 2:4 3:12 0:9"},
      {"group 1 before group 2", 6,
       [](CCorvelVoiceList& v) {
         // Overwrites the marks, so the expected string of this case shows the new groups: voice 2
         // with sample 4 is now group 0.
         const uint8_t groups[] = {4, 1, 0, 3, 2};
         for (int i = 0; i < 5; ++i) v.GetVoice(i)->group = groups[i];
       },
       "0:4 1:3 2:2 3:12 4:9"},
      {"unknown criterion", 8, [](CCorvelVoiceList&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(0, {{9}, {3}, {4}, {1, 2}, {2}});
    c.prepare(Voices());
    // Taken after prepare, which may change the groups that the string shows.
    const std::string before = Shape();
    link.calls.clear();
    K7SortVoicesCommand cmd(nullptr, 0, c.criterion);
    // An empty expectation stands for a criterion the command refuses, with voices and engine left
    // alone.
    if (c.after.empty()) {
      EXPECT_FALSE(cmd.Do());
      EXPECT_EQ(Shape(), before);
      EXPECT_EQ(link.Calls(), "");
      continue;
    }
    ASSERT_TRUE(cmd.Do());
    EXPECT_EQ(Shape(), c.after);
  }
}

TEST_F(PresetRestructure, ZoneSortByNameIsCaseSensitiveAndPrefixFirst) {
  // Slots 3 and 5 get samples and slot 4 is left without one for the second case.
  auto* s3 = new CCorvelSample();
  auto* s5 = new CCorvelSample();
  link.Bank().samples->ReplaceAt(s3, 3);
  link.Bank().samples->ReplaceAt(s5, 5);
  SetName(link.Bank().samples->GetSample(1), u"abc");
  SetName(link.Bank().samples->GetSample(2), u"Abc");
  SetName(s3, u"ab");
  SetName(s5, u"ab");
  struct Case {
    const char* what;
    std::initializer_list<int> zones;
    // In the second case the zone on slot 4 acts as a barrier: 2 ("Abc") reaches the front, but 3
    // and 5 stay behind 4 although "ab" comes before the "abc" of 1.
    std::string after;
  } cases[] = {
      {"capital first, prefix before the longer name, equal names keep their order", {1, 3, 2, 5}, "0:2351"},
      {"a zone without a sample is ordered against no zone", {1, 4, 2, 3, 5}, "0:21435"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(0, {c.zones});
    // For zones criterion 6 is the sample name; for voices the same number means the group.
    ASSERT_TRUE(K7SortZonesCommand(nullptr, 0, 0, 6).Do());
    EXPECT_EQ(Shape(), c.after);
  }
  Build(0, {{1}});
  EXPECT_FALSE(K7SortZonesCommand(nullptr, 0, 1, 0).Do());  // no such voice
  EXPECT_FALSE(K7SortZonesCommand(nullptr, 0, 0, 7).Do());  // no such criterion
}

// Equal keys keep their order at every length, and voices that nothing
// orders (no zones) are neither lost nor doubled.
TEST_F(PresetRestructure, SortIsStableAndStaysInsideTheSequence) {
  for (int n : {32, 40}) {
    SCOPED_TRACE(n);
    Voices().DeleteAll();
    for (int i = 0; i < n; ++i) {
      auto* v = new CCorvelVoice();
      v->group = static_cast<uint8_t>(i);
      v->GetZones()->DeleteAll();
      // Of 40 voices those at 6, 13, 20, 27 and 34 get no zone; of 32 every voice has one.
      if (i % 7 != 6 || n == 32) {
        auto* z = new CCorvelSampleZone();
        // The samples cycle through 0, 1, 2, 3, so in the run of 32 each key is shared by eight
        // voices.
        z->sampleIndex = static_cast<int16_t>((i * 5) % 4);
        v->GetZones()->Append(z);
      }
      Voices().Append(v);
    }
    ASSERT_TRUE(K7SortVoicesCommand(nullptr, 0, 0).Do());
    ASSERT_EQ(Voices().GetCount(), n);
    std::set<int> marks;
    int lastKey = -1, lastMark = -1;
    for (int i = 0; i < n; ++i) {
      const CCorvelVoice* v = Voices().GetVoice(i);
      marks.insert(v->group);
      // Voices without zones have no place in the order, so the run of 40 only has its marks
      // counted.
      if (n != 32) continue;
      const int key = v->GetZone(0)->sampleIndex;
      EXPECT_GE(key, lastKey) << i;
      // The marks are the starting positions, and within one key they must still rise.
      if (key == lastKey) EXPECT_GT(v->group, lastMark) << i;
      lastKey = key;
      lastMark = v->group;
    }
    // Each voice began with its own mark, so with n voices present fewer than n marks would mean
    // one lost and another doubled.
    EXPECT_EQ(static_cast<int>(marks.size()), n);
  }
}

namespace {
// A link is a voice object in the preset's separate link list, and linkTarget is the index of the
// preset it plays. Shape does not show links. The returned pointer is good only until the links
// are deleted, which a subsume does.
CCorvelVoice* AddLink(CCorvelPreset* p, int target, int8_t keyLow = 0, int8_t keyHigh = 127) {
  auto* l = new CCorvelVoice();
  l->GetOscillator()->linkFlag = 1;
  l->GetOscillator()->linkTarget = static_cast<int16_t>(target);
  *l->GetKeyWindow() = CCorvelTrapWin(keyLow, 0, 0, keyHigh);
  p->GetLinks()->Append(l);
  return l;
}
}  // namespace

TEST_F(PresetRestructure, SubsumeCopiesTheVoicesEachLinkPlaysAndDeletesTheLinks) {
  Build(0, {{1}});
  Build(1, {{4}, {5}, {6}});
  // The link below covers keys 36 to 47. Voice 0 ends at 35 and voice 2 begins at 48, each one key
  // outside, so only voice 1 is copied, its window cut from 30..40 to 36..40.
  const int8_t windows[3][2] = {{0, 35}, {30, 40}, {48, 60}};
  for (int v = 0; v < 3; ++v) *Voices(1).GetVoice(v)->GetKeyWindow() = CCorvelTrapWin(windows[v][0], 0, 0, windows[v][1]);
  AddLink(Preset(0), 1, 36, 47);
  AddLink(Preset(0), 0);  // itself
  AddLink(Preset(0), 9);  // no such preset
  K7SubsumeLinksCommand cmd(nullptr, 0);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(cmd.Do());
    EXPECT_EQ(Shape(), "0:1 1:5");
    const CCorvelTrapWin* w = Voices().GetVoice(1)->GetKeyWindow();
    EXPECT_EQ(w->low, 36);
    EXPECT_EQ(w->high, 40);
    // The links to the preset itself and to a missing one add no voice, but they are deleted with
    // the rest.
    EXPECT_EQ(Preset(0)->GetLinks()->GetCount(), 0);
    // The voices are copied, so the linked preset keeps its own.
    EXPECT_EQ(Shape(1), "0:4 1:5 2:6");
    ASSERT_TRUE(cmd.Undo());
    EXPECT_EQ(Shape(), "0:1");
    // The snapshot covers the links too, including the two that added nothing.
    EXPECT_EQ(Preset(0)->GetLinks()->GetCount(), 3);
  }
  Preset(0)->GetVoices()->DeleteAll();
  EXPECT_TRUE(K7SubsumeLinksCommand(nullptr, 0).Do());  // an empty voice list is still a list
  EXPECT_FALSE(K7SubsumeLinksCommand(nullptr, 7).Do());
}

TEST_F(PresetRestructure, SubsumeFoldsLevelPanTranspositionAndTuning) {
  // The copied voice combines the linked preset's volume and transposition, the link's settings
  // and its own; the last five fields are what it should end with.
  struct Case {
    const char* what;
    // A linear factor: 0.5 adds -6.0206 dB to the level.
    float presetVolume;
    int8_t presetTranspose;
    // Levels add in dB and stop at -96: -60 - 50 = -110 gives -96. Pans add around the centre:
    // 0.75 + 0.75 - 0.5 = 1, and 0.25 + 0.25 - 0.5 = 0.
    float linkDb, voiceDb, linkPan, voicePan;
    // The transpositions of preset, link and voice add up and are held within 36 either way: 24 +
    // 20 = 44 gives 36, and -24 - 20 - 10 = -54 gives -36.
    int8_t linkTranspose, voiceTranspose, linkCoarse, voiceCoarse;
    // Fine tunes add, and a whole unit moves into the coarse tune: 0.6 + 0.7 = 1.3 gives coarse 1
    // and fine 0.3. With coarse already at 24 or -72 the unit is dropped, while the remainder
    // stays in the fine tune.
    float linkFine, voiceFine;
    float db, pan;
    int transpose, coarse;
    float fine;
  } cases[] = {
      {"link level", 1, 0, -6, 0, .5f, .5f, 0, 0, 0, 0, 0, 0, -6, .5f, 0, 0, 0},
      {"preset volume", .5f, 0, 0, 0, .5f, .5f, 0, 0, 0, 0, 0, 0, -6.0206f, .5f, 0, 0, 0},
      {"levels below -96 dB", 1, 0, -60, -50, .5f, .5f, 0, 0, 0, 0, 0, 0, -96, .5f, 0, 0, 0},
      {"pans add up to the right", 1, 0, 0, 0, .75f, .75f, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
      {"pans add up to the left", 1, 0, 0, 0, .25f, .25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"transposition up to 36", 1, 24, 0, 0, .5f, .5f, 20, 0, 0, 0, 0, 0, 0, .5f, 36, 0, 0},
      {"transposition down to -36", 1, -24, 0, 0, .5f, .5f, -20, -10, 0, 0, 0, 0, 0, .5f, -36, 0, 0},
      {"cents carry up", 1, 0, 0, 0, .5f, .5f, 0, 0, 0, 0, .6f, .7f, 0, .5f, 0, 1, .3f},
      {"cents carry down", 1, 0, 0, 0, .5f, .5f, 0, 0, 0, 0, -.6f, -.7f, 0, .5f, 0, -1, -.3f},
      {"a whole hundred carries", 1, 0, 0, 0, .5f, .5f, 0, 0, 0, 0, 1.0f, .9f, 0, .5f, 0, 1, .9f},
      {"coarse tune stops at 24", 1, 0, 0, 0, .5f, .5f, 0, 0, 0, 24, .6f, .7f, 0, .5f, 0, 24, .3f},
      {"coarse tune stops at -72", 1, 0, 0, 0, .5f, .5f, 0, 0, 0, -72, -.6f, -.7f, 0, .5f, 0, -72, -.3f},
      {"the link's coarse tune is not added", 1, 0, 0, 0, .5f, .5f, 0, 0, 5, 2, 0, 0, 0, .5f, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With no voices of its own, preset 0 holds nothing but the copy afterwards.
    Build(0, {});
    Build(1, {{4}});
    Preset(0)->GetLinks()->DeleteAll();
    // Only the voices of preset 1 are rebuilt for each case, so its volume and transposition are
    // written each time, even when they are neutral.
    Preset(1)->volume = c.presetVolume;
    Preset(1)->transpose = c.presetTranspose;
    CCorvelVoice* v = Voices(1).GetVoice(0);
    v->GetAmp()->SetLevelDb(c.voiceDb);
    v->GetAmp()->pan = c.voicePan;
    v->GetOscillator()->transpose = c.voiceTranspose;
    v->GetOscillator()->coarseTune = c.voiceCoarse;
    v->GetOscillator()->fineTune = c.voiceFine;
    // The default window spans keys 0 to 127, so the key range does not come into these cases.
    CCorvelVoice* l = AddLink(Preset(0), 1);
    l->GetAmp()->SetLevelDb(c.linkDb);
    l->GetAmp()->pan = c.linkPan;
    l->GetOscillator()->transpose = c.linkTranspose;
    l->GetOscillator()->coarseTune = c.linkCoarse;
    l->GetOscillator()->fineTune = c.linkFine;
    ASSERT_TRUE(K7SubsumeLinksCommand(nullptr, 0).Do());
    ASSERT_EQ(Voices().GetCount(), 1);
    const CCorvelVoice* g = Voices().GetVoice(0);
    EXPECT_NEAR(g->GetAmp()->level, c.db, 1e-3);
    EXPECT_NEAR(g->GetAmp()->pan, c.pan, 1e-6);
    EXPECT_EQ(g->GetOscillator()->transpose, c.transpose);
    EXPECT_EQ(g->GetOscillator()->coarseTune, c.coarse);
    EXPECT_NEAR(g->GetOscillator()->fineTune, c.fine, 1e-5);
  }
}

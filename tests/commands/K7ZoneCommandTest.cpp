/*
 * Exercises adding, deleting and pasting sample zones, and the fold that happens when a removal
 * leaves a voice with one zone. The fold moves that zone's gain, pan, fine tune and windows into
 * the voice and makes the zone neutral; a table works through its sums and limits, and the Undo of
 * a delete must bring the earlier voice back. Other tests compare zone counts, change notices and
 * engine logs over Do, Undo and Redo, and try failed lookups and positions past the end. After a
 * delete is done or undone, the voice is looked up again before it is read.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "commands/K7ZoneCommands.h"
#include "model/CorvelAmp.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelTrapWin.h"
#include "tests/commands/K7Fixture.h"

namespace {
using ZoneCommands = K7Fixture;

struct Win {
  int low, lowFade, highFade, high;
};

void Set(CCorvelTrapWin* w, Win v) { *w = CCorvelTrapWin(v.low, v.lowFade, v.highFade, v.high); }

// The ASSERT leaves only this helper when w is null; the calling test is marked as failed but runs
// on.
void ExpectWin(const CCorvelTrapWin* w, Win v) {
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->low, v.low);
  EXPECT_EQ(w->lowFade, v.lowFade);
  EXPECT_EQ(w->highFade, v.highFade);
  EXPECT_EQ(w->high, v.high);
}

// Covers the full range 0 to 127 without fades, so intersecting with it leaves the other window as
// it was.
constexpr Win kOpen{0, 0, 0, 127};
}  // namespace

TEST_F(ZoneCommands, DeletingDownToOneZoneFoldsItIntoTheVoice) {
  struct Case {
    const char* what;
    // Zone gain is a linear factor while the voice level is in dB. A gain of 1, a pan of 0.5 and a
    // fine tune of 0 are neutral and add nothing to the voice.
    float zoneGain, zonePan, zoneFine;
    float voiceDb, voicePan, voiceFine;
    Win zoneKey, voiceKey, zoneVel, voiceVel;
    // The level is voiceDb + 20 * log10(zoneGain), held to -96..10: 8 + 6.02 = 14.02 gives 10, and
    // -90 - 80 = -170 gives -96. Pans add as offsets from the centre 0.5, held to 0..1: 0.9 + 0.8
    // - 0.5 = 1.2 gives 1, and 0.1 + 0.2 - 0.5 = -0.2 gives 0.
    float expectDb, expectPan, expectFine;
    // The higher low and the lower high win: keys 40..80 and 60..100 leave 60..80, velocities
    // 10..127 and 0..90 leave 10..90.
    Win expectKey, expectVel;
  } cases[] = {
      {"half gain and a right pan", 0.5f, 0.75f, 0.1f, 0, 0.5f, 0, kOpen, kOpen, kOpen, kOpen,
       20 * std::log10(0.5f), 0.75f, 0.1f, kOpen, kOpen},
      {"level clamps at the top", 2.0f, 0.5f, 0, 8, 0.5f, 0, kOpen, kOpen, kOpen, kOpen, 10, 0.5f, 0, kOpen, kOpen},
      {"level clamps at the floor", 0.0001f, 0.5f, 0, -90, 0.5f, 0, kOpen, kOpen, kOpen, kOpen, -96, 0.5f, 0, kOpen,
       kOpen},
      {"pans add and clamp high", 1.0f, 0.9f, 0, 0, 0.8f, 0, kOpen, kOpen, kOpen, kOpen, 0, 1.0f, 0, kOpen, kOpen},
      {"pans add and clamp low", 1.0f, 0.1f, 0, 0, 0.2f, 0, kOpen, kOpen, kOpen, kOpen, 0, 0.0f, 0, kOpen, kOpen},
      {"fine tunes add", 1.0f, 0.5f, -0.25f, 0, 0.5f, 0.5f, kOpen, kOpen, kOpen, kOpen, 0, 0.5f, 0.25f, kOpen, kOpen},
      {"windows intersect", 1.0f, 0.5f, 0, 0, 0.5f, 0, {40, 0, 0, 80}, {60, 0, 0, 100}, {10, 0, 0, 127},
       {0, 0, 0, 90}, 0, 0.5f, 0, {60, 0, 0, 80}, {10, 0, 0, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each case a fresh bank, since a fold changes the voice. The framework calls SetUp and
    // TearDown around the test as well, so the fixture has to bear two calls of either in a row.
    SetUp();
    CCorvelVoice* voice = Preset(0)->GetVoices()->GetVoice(0);
    // Zone 0 gets deleted, so zone 1 is the one that remains and is folded.
    CCorvelSampleZone* keep = Zone(0, 0, 1);
    keep->gain = c.zoneGain;
    keep->pan = c.zonePan;
    keep->fineTune = c.zoneFine;
    Set(keep->GetKeyWindow(), c.zoneKey);
    Set(keep->GetVelocityWindow(), c.zoneVel);
    voice->GetAmp()->SetLevelDb(c.voiceDb);
    voice->GetAmp()->pan = c.voicePan;
    voice->GetOscillator()->fineTune = c.voiceFine;
    Set(voice->GetKeyWindow(), c.voiceKey);
    Set(voice->GetVelocityWindow(), c.voiceVel);

    K7DeleteSampleZoneCommand del(nullptr, 0, 0, 0);
    ASSERT_TRUE(del.Do());
    voice = Preset(0)->GetVoices()->GetVoice(0);
    ASSERT_EQ(voice->GetZoneCount(), 1);
    EXPECT_NEAR(voice->GetAmp()->level, c.expectDb, 1e-3);
    // The linear gain has to follow the level: -6.02 dB gives 0.5, 10 dB about 3.16.
    EXPECT_NEAR(voice->GetAmp()->gain, std::pow(10.0f, c.expectDb / 20) * (c.expectDb <= -96 ? 0 : 1), 1e-4);
    EXPECT_NEAR(voice->GetAmp()->pan, c.expectPan, 1e-6);
    EXPECT_NEAR(voice->GetOscillator()->fineTune, c.expectFine, 1e-6);
    ExpectWin(voice->GetKeyWindow(), c.expectKey);
    ExpectWin(voice->GetVelocityWindow(), c.expectVel);
    CCorvelSampleZone* left = voice->GetZone(0);
    // The zone must be neutral after the fold, or its settings would count twice, once in the
    // voice and once in the zone.
    EXPECT_EQ(left->gain, 1.0f);
    EXPECT_EQ(left->pan, 0.5f);
    EXPECT_EQ(left->fineTune, 0.0f);
    ExpectWin(left->GetKeyWindow(), kOpen);
    ExpectWin(left->GetVelocityWindow(), kOpen);

    // Undo gives back the voice as it was, fold undone.
    ASSERT_TRUE(del.Undo());
    voice = Preset(0)->GetVoices()->GetVoice(0);
    ASSERT_EQ(voice->GetZoneCount(), 2);
    EXPECT_NEAR(voice->GetAmp()->level, std::clamp(c.voiceDb, -96.0f, 10.0f), 1e-4);
    EXPECT_EQ(voice->GetAmp()->pan, c.voicePan);
    // The zone's own settings return too, so Undo reverses the fold as well as the delete.
    EXPECT_EQ(voice->GetZone(1)->gain, c.zoneGain);
    ExpectWin(voice->GetKeyWindow(), c.voiceKey);
    ExpectWin(voice->GetZone(1)->GetKeyWindow(), c.zoneKey);
    TearDown();
  }
}

TEST_F(ZoneCommands, DoUndoRedoChangeTheZoneListInsideTheGuard) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<K7ObjCommand>()> make;
    int zonesAfterDo;         // of preset 1's voice, two zones before
    // Shows which zone is in front: 1 is the original, 2 the pasted one, and 0 the second zone,
    // moved up by the delete.
    int firstSampleAfterDo;   // the first zone plays sample 1 before
    std::string doCalls;      // engine calls of Do
    // The Undo of a delete silences the engine here even though it puts a zone back.
    std::string undoCalls;    // and of Undo
    int doKind;
    ObjectAddress doAddress;
  } cases[] = {
      {"add appends a default zone", [] { return std::make_unique<K7AddSampleZoneCommand>(nullptr, 1, 0); }, 3, 1,
       "quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagZone, 1, 0, 2}},
      {"delete removes the zone", [] { return std::make_unique<K7DeleteSampleZoneCommand>(nullptr, 1, 0, 0); }, 1, 0,
       "silence; quiesce; resume", "silence; quiesce; resume", kChangeDeleted, {kTagZone, 1, 0, 0}},
      {"paste inserts before the first",
       [] {
         CCorvelSampleZone zone;
         zone.sampleIndex = 2;
         return std::make_unique<K7PasteSampleZoneCommand>(nullptr, zone, 1, 0, 0);
       },
       3, 2, "quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagZone, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Zone(1, 0, 0)->sampleIndex = 1;
    std::unique_ptr<K7ObjCommand> cmd = c.make();
    EXPECT_TRUE(cmd->undoable);
    EXPECT_TRUE(cmd->modifiesDocument);
    for (int round = 0; round < 2; ++round) {  // the second round is the Redo
      link.calls.clear();
      ASSERT_TRUE(cmd->Do());
      EXPECT_EQ(link.Calls(), c.doCalls);
      EXPECT_EQ(link.quiesced, 0);
      EXPECT_EQ(cmd->doChange.kind, c.doKind);
      ExpectAddress(cmd->doChange.address, c.doAddress);
      // Checked before Undo has run in the first round, so the notice for Undo must be in place by
      // the end of Do.
      EXPECT_EQ(cmd->undoChange.kind, c.doKind == kChangeAdded ? kChangeDeleted : kChangeAdded);
      EXPECT_EQ(Preset(1)->GetVoices()->GetVoice(0)->GetZoneCount(), c.zonesAfterDo);
      EXPECT_EQ(Zone(1, 0, 0)->sampleIndex, c.firstSampleAfterDo);
      link.calls.clear();
      ASSERT_TRUE(cmd->Undo());
      EXPECT_EQ(link.Calls(), c.undoCalls);
      CCorvelVoice* voice = Preset(1)->GetVoices()->GetVoice(0);
      ASSERT_EQ(voice->GetZoneCount(), 2);
      EXPECT_EQ(voice->GetZone(0)->sampleIndex, 1);
    }
    TearDown();
  }
}

TEST_F(ZoneCommands, LookupsThatFailChangeNothing) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<K7ObjCommand>()> make;
    // Delete silences the engine before it looks up voice and zone, so a failed lookup leaves a
    // lone "silence" and no quiesce. Add and paste look up first and leave the log empty.
    std::string calls;
  } cases[] = {
      {"add to a missing preset", [] { return std::make_unique<K7AddSampleZoneCommand>(nullptr, 7, 0); }, ""},
      {"add to a missing voice", [] { return std::make_unique<K7AddSampleZoneCommand>(nullptr, 0, 3); }, ""},
      {"delete a missing zone still silences",
       [] { return std::make_unique<K7DeleteSampleZoneCommand>(nullptr, 0, 0, 5); }, "silence"},
      {"delete in a missing voice", [] { return std::make_unique<K7DeleteSampleZoneCommand>(nullptr, 0, 4, 0); },
       "silence"},
      {"paste into a missing voice",
       [] { return std::make_unique<K7PasteSampleZoneCommand>(nullptr, CCorvelSampleZone(), 9, 0, 0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.calls.clear();
    std::unique_ptr<K7ObjCommand> cmd = c.make();
    EXPECT_FALSE(cmd->Do());
    EXPECT_EQ(link.Calls(), c.calls);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(Preset(p)->GetVoices()->GetVoice(0)->GetZoneCount(), 2);
  }
  K7DeleteSampleZoneCommand noSnapshot(nullptr, 0, 4, 0);
  // Undo has no earlier voice to restore, as Do never ran.
  EXPECT_FALSE(noSnapshot.Undo());
}

TEST_F(ZoneCommands, UndoOfAnAddFoldsTheZoneLeft) {
  CCorvelVoice* voice = Preset(0)->GetVoices()->GetVoice(0);
  // RemoveAt hands the zone over to the caller, who has to delete it.
  delete voice->GetZones()->RemoveAt(1);
  voice->GetZone(0)->gain = 0.5f;
  voice->GetZone(0)->pan = 0.25f;
  K7AddSampleZoneCommand add(nullptr, 0, 0);
  ASSERT_TRUE(add.Do());
  EXPECT_EQ(add.AddedIndex(), 1);
  // This Undo does not restore the exact earlier values. Removing the added zone leaves one zone,
  // which is folded: its gain of 0.5 becomes -6.02 dB on the voice and its pan of 0.25 moves there
  // too.
  ASSERT_TRUE(add.Undo());
  voice = Preset(0)->GetVoices()->GetVoice(0);
  ASSERT_EQ(voice->GetZoneCount(), 1);
  EXPECT_NEAR(voice->GetAmp()->level, -6.0206f, 1e-3);
  EXPECT_NEAR(voice->GetAmp()->pan, 0.25f, 1e-6);
  EXPECT_EQ(voice->GetZone(0)->gain, 1.0f);
}

TEST_F(ZoneCommands, DeletingTheOnlyZoneFoldsNothing) {
  CCorvelVoice* voice = Preset(0)->GetVoices()->GetVoice(0);
  delete voice->GetZones()->RemoveAt(1);
  voice->GetZone(0)->gain = 0.5f;
  K7DeleteSampleZoneCommand del(nullptr, 0, 0, 0);
  ASSERT_TRUE(del.Do());
  voice = Preset(0)->GetVoices()->GetVoice(0);
  EXPECT_EQ(voice->GetZoneCount(), 0);
  // With no zone left there is nothing to fold, so the deleted zone's gain of 0.5 must not reach
  // the voice level.
  EXPECT_EQ(voice->GetAmp()->level, 0.0f);
}

TEST_F(ZoneCommands, PastePastTheEndPadsAndUndoTakesOnlyThePastedZone) {
  CCorvelSampleZone zone;
  zone.sampleIndex = 2;
  // The voice has two zones, so pasting at 4 first adds empty entries at 2 and 3 and ends with
  // five.
  K7PasteSampleZoneCommand paste(nullptr, zone, 0, 0, 4);
  zone.sampleIndex = 1;  // the command holds its own copy
  ASSERT_TRUE(paste.Do());
  CCorvelSampleZoneList* zones = Preset(0)->GetVoices()->GetVoice(0)->GetZones();
  ASSERT_EQ(zones->GetCount(), 5);
  EXPECT_EQ(zones->GetZone(2), nullptr);
  EXPECT_EQ(zones->GetZone(3), nullptr);
  EXPECT_EQ(zones->GetZone(4)->sampleIndex, 2);
  // Paste never overwrites: the zones that were there stay.
  EXPECT_NE(zones->GetZone(0), nullptr);
  EXPECT_NE(zones->GetZone(1), nullptr);
  ASSERT_TRUE(paste.Undo());
  // The two empty entries stay behind, hence 4 and not 2. The list pointer from before is still in
  // use, so Undo must work on the same list object.
  EXPECT_EQ(zones->GetCount(), 4);
  EXPECT_NE(zones->GetZone(0), nullptr);
  EXPECT_NE(zones->GetZone(1), nullptr);
  // A position past the end after something else shrank the list changes nothing.
  K7PasteSampleZoneCommand far(nullptr, zone, 0, 0, 9);
  // Position 9 is not in the list of four, and Undo counts that as success although this command
  // never ran.
  EXPECT_TRUE(far.Undo());
  EXPECT_EQ(zones->GetCount(), 4);
}

/*
 * Runs the voice commands, and the one that duplicates a zone, through Do, Undo and Redo, checking
 * the resulting list and what the engine was told. Preset 0 gets three voices whose group numbers
 * serve as tags, so its list can be compared as text such as "123"; a table pairs each command
 * with the expected text, engine log and change notice. Other tests cover failed lookups, a hub
 * without an engine, solo muting and the independence of pasted data. The expected texts hold only
 * if a case starts from exactly three tagged voices.
 */
#include <functional>
#include <memory>
#include <string>

#include "commands/K7VoiceCommands.h"
#include "tests/commands/K7Fixture.h"

namespace {
// Preset 0 holds three voices marked by their group 1, 2 and 3.
class VoiceCommands : public K7Fixture {
 protected:
  void SetUp() override {
    K7Fixture::SetUp();
    Mark();
  }
  // Fills the list up to three with copies of voice 0, then writes the tags anew. It does not
  // shorten a longer list, so the caller has to trim that, and the first three entries must not be
  // empty.
  void Mark() {
    CCorvelVoiceList* voices = Preset(0)->GetVoices();
    while (voices->GetCount() < 3) voices->Append(new CCorvelVoice(*voices->GetVoice(0)));
    for (int v = 0; v < 3; ++v) voices->GetVoice(v)->group = static_cast<uint8_t>(v + 1);
  }
  // The voices' marks in order, "-" for an empty entry.
  std::string Marks() {
    std::string s;
    CCorvelVoiceList* voices = Preset(0)->GetVoices();
    for (int v = 0; v < voices->GetCount(); ++v)
      s += voices->GetVoice(v) ? std::to_string(voices->GetVoice(v)->group) : std::string("-");
    return s;
  }
};

CCorvelVoice Pasted() {
  CCorvelVoice voice;
  // Mark hands out 1 to 3, so 9 makes the pasted voice stand out.
  voice.group = 9;
  return voice;
}
}  // namespace

TEST_F(VoiceCommands, DoUndoRedoOfTheVoiceCommands) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<K7ObjCommand>()> make;
    // The tags explain the texts: a copy of voice 0 shows 1 again, and a default voice shows its
    // group 0.
    std::string afterDo;  // "123" before
    // Taking a voice out silences the engine first, in the Do of delete and in the Undo of the
    // others. Putting one in with duplicate, paste or the Undo of delete does not, but add
    // silences both ways.
    std::string doCalls, undoCalls;
    int doKind;
    ObjectAddress doAddress;
  } cases[] = {
      {"duplicate appends the copy", [] { return std::make_unique<K7DuplicateVoiceCommand>(nullptr, 0, 0); }, "1231",
       "quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagVoice, 0, 3, -1}},
      {"add appends a default voice", [] { return std::make_unique<K7AddVoiceCommand>(nullptr, 0); }, "1230",
       "silence; quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagVoice, 0, 3, -1}},
      {"delete closes the entry", [] { return std::make_unique<K7DeleteVoiceCommand>(nullptr, 0, 1); }, "13",
       "silence; quiesce; resume", "quiesce; resume", kChangeDeleted, {kTagVoice, 0, 1, -1}},
      {"paste inserts before", [] { return std::make_unique<K7PasteVoiceCommand>(nullptr, Pasted(), 0, 1); }, "1923",
       "quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagVoice, 0, 1, -1}},
      {"paste at the end", [] { return std::make_unique<K7PasteVoiceCommand>(nullptr, Pasted(), 0, 3); }, "1239",
       "quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagVoice, 0, 3, -1}},
      {"paste past the end pads", [] { return std::make_unique<K7PasteVoiceCommand>(nullptr, Pasted(), 0, 5); },
       "123--9", "quiesce; resume", "silence; quiesce; resume", kChangeAdded, {kTagVoice, 0, 5, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one preset, so it is put back here. The loop below then cuts the list to
    // three entries; an empty one comes out as null, which delete accepts.
    Mark();
    while (Preset(0)->GetVoices()->GetCount() > 3) delete Preset(0)->GetVoices()->RemoveAt(3);
    std::unique_ptr<K7ObjCommand> cmd = c.make();
    EXPECT_TRUE(cmd->undoable);
    EXPECT_TRUE(cmd->modifiesDocument);
    for (int round = 0; round < 2; ++round) {  // the second round is the Redo
      link.calls.clear();
      ASSERT_TRUE(cmd->Do());
      EXPECT_EQ(Marks(), c.afterDo);
      EXPECT_EQ(link.Calls(), c.doCalls);
      EXPECT_EQ(cmd->doChange.kind, c.doKind);
      ExpectAddress(cmd->doChange.address, c.doAddress);
      link.calls.clear();
      ASSERT_TRUE(cmd->Undo());
      EXPECT_EQ(link.Calls(), c.undoCalls);
      EXPECT_EQ(cmd->undoChange.kind, c.doKind == kChangeAdded ? kChangeDeleted : kChangeAdded);
      EXPECT_EQ(cmd->undoChange.address.subIndex, c.doAddress.subIndex);
      // Undo takes out the pasted voice but leaves the padding. The second round therefore pastes
      // at 5 into a list of five entries, needs no new padding and gives "123--9" again.
      EXPECT_EQ(Marks(), c.afterDo == "123--9" ? "123--" : "123");
      // Back at 0 means that each quiesce was matched by a resume.
      EXPECT_EQ(link.quiesced, 0);
    }
  }
}

TEST_F(VoiceCommands, TheyFailWithNothingChangedWhenTheLookupFails) {
  struct Case {
    const char* what;
    // Voices 0 to 2 and zones 0 and 1 exist, so voice 3 and zone 2 are the first ones missing.
    std::function<std::unique_ptr<K7ObjCommand>()> make;
  } cases[] = {
      {"duplicate a missing voice", [] { return std::make_unique<K7DuplicateVoiceCommand>(nullptr, 0, 3); }},
      {"duplicate in a missing preset", [] { return std::make_unique<K7DuplicateVoiceCommand>(nullptr, 5, 0); }},
      {"add to a missing preset", [] { return std::make_unique<K7AddVoiceCommand>(nullptr, 5); }},
      {"delete a missing voice", [] { return std::make_unique<K7DeleteVoiceCommand>(nullptr, 0, 3); }},
      {"paste into a missing preset",
       [] { return std::make_unique<K7PasteVoiceCommand>(nullptr, Pasted(), 5, 0); }},
      {"duplicate a missing zone",
       [] { return std::make_unique<K7DuplicateSampleZoneCommand>(nullptr, 0, 0, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.calls.clear();
    std::unique_ptr<K7ObjCommand> cmd = c.make();
    EXPECT_FALSE(cmd->Do());
    EXPECT_EQ(Marks(), "123");
    EXPECT_EQ(Preset(0)->GetVoices()->GetVoice(0)->GetZoneCount(), 2);
    // The lookup has to come before any engine call, even in delete, whose successful Do begins
    // with a silence.
    EXPECT_EQ(link.Calls(), "");
  }
  K7DeleteVoiceCommand neverDone(nullptr, 0, 1);
  // Without a Do before it there is no voice to put back, so Undo reports failure.
  EXPECT_FALSE(neverDone.Undo());
  K7AddVoiceCommand neverAdded(nullptr, 0);
  EXPECT_FALSE(neverAdded.Undo());
}

TEST_F(VoiceCommands, AnEngineLessHubIsNotSilenced) {
  link.engine = false;
  K7AddVoiceCommand add(nullptr, 0);
  ASSERT_TRUE(add.Do());
  // With an engine the log of add starts with "silence". Without one that step drops out, but the
  // list change is still enclosed by quiesce and resume.
  EXPECT_EQ(link.Calls(), "quiesce; resume");
}

TEST_F(VoiceCommands, DeletingTheOnlySoloedVoiceUnmutesTheOthers) {
  CCorvelVoiceList* voices = Preset(0)->GetVoices();
  voices->GetVoice(1)->solo = 1;
  // Bit 2 of silenceFlags is set on voices muted by another voice's solo. The test updates the
  // flags by hand just this once; the later changes have to come from the command's own Do and
  // Undo.
  Preset(0)->UpdateVoiceSolo();
  ASSERT_EQ(voices->GetVoice(0)->silenceFlags & 2, 2);
  K7DeleteVoiceCommand del(nullptr, 0, 1);
  ASSERT_TRUE(del.Do());
  EXPECT_EQ(voices->GetVoice(0)->silenceFlags & 2, 0);
  // This is the former third voice, moved up by the delete.
  EXPECT_EQ(voices->GetVoice(1)->silenceFlags & 2, 0);
  ASSERT_TRUE(del.Undo());
  EXPECT_EQ(voices->GetVoice(0)->silenceFlags & 2, 2);
  EXPECT_EQ(voices->GetVoice(1)->silenceFlags & 2, 0);
  EXPECT_EQ(voices->GetVoice(2)->silenceFlags & 2, 2);
}

TEST_F(VoiceCommands, PasteKeepsItsOwnCopyAndNeverOverwrites) {
  CCorvelVoice source = Pasted();
  source.GetZones()->Append(new CCorvelSampleZone());
  const int zones = source.GetZoneCount();
  source.GetZone(zones - 1)->sampleIndex = 2;
  K7PasteVoiceCommand paste(nullptr, source, 0, 0);
  // Group, zone content and zone count of the source change after the command was built. Do must
  // still paste the earlier state, so the copy has to reach down to the zones.
  source.group = 7;
  source.GetZone(zones - 1)->sampleIndex = 1;
  source.GetZones()->Append(new CCorvelSampleZone());
  ASSERT_TRUE(paste.Do());
  EXPECT_EQ(Marks(), "9123");
  CCorvelVoice* pasted = Preset(0)->GetVoices()->GetVoice(0);
  ASSERT_EQ(pasted->GetZoneCount(), zones);
  EXPECT_EQ(pasted->GetZone(zones - 1)->sampleIndex, 2);
  // Undo with the list shrunk below the position changes nothing.
  K7PasteVoiceCommand far(nullptr, source, 0, 8);
  link.calls.clear();
  // This command never ran, yet its Undo reports success, unlike that of delete or add. Position 8
  // lies beyond the four entries, so nothing is removed and the engine is left alone.
  EXPECT_TRUE(far.Undo());
  EXPECT_EQ(Marks(), "9123");
  EXPECT_EQ(link.Calls(), "");
}

TEST_F(VoiceCommands, DuplicateZoneAppendsTheCopyAndUndoTakesItOut) {
  // Sample 2 marks the zone, so the copy can be recognised by it.
  Zone(0, 0, 0)->sampleIndex = 2;
  K7DuplicateSampleZoneCommand dup(nullptr, 0, 0, 0);
  for (int round = 0; round < 2; ++round) {
    link.calls.clear();
    ASSERT_TRUE(dup.Do());
    EXPECT_EQ(dup.NewZone(), 2);
    EXPECT_EQ(link.Calls(), "quiesce; resume");
    // Looked up afresh in each round, so the check does not depend on the voice object outliving
    // an Undo.
    CCorvelVoice* voice = Preset(0)->GetVoices()->GetVoice(0);
    ASSERT_EQ(voice->GetZoneCount(), 3);
    EXPECT_EQ(voice->GetZone(2)->sampleIndex, 2);
    EXPECT_NE(voice->GetZone(2), voice->GetZone(0));
    EXPECT_EQ(dup.doChange.address.type, kTagZone);
    EXPECT_EQ(dup.doChange.address.subSubIndex, 2);
    ASSERT_TRUE(dup.Undo());
    EXPECT_EQ(Preset(0)->GetVoices()->GetVoice(0)->GetZoneCount(), 2);
  }
}

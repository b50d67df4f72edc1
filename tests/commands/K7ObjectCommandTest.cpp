/*
 * Tests the commands that add, delete, rename and categorise the bank's top-level objects:
 * presets, samples and multisetups. Objects are addressed by number, so the tests of adding and
 * deleting check that an object taken out leaves its entry empty and the other numbers valid. Undo
 * and Redo run through a CommandProcessor or by direct calls to Do and Undo. The fixture's link
 * records engine calls, which tells the commands that silence or hold the engine from those that
 * leave it alone.
 */
#include <string>

#include "commands/K7ObjectCommands.h"
#include "commands/framework/CommandProcessor.h"
#include "tests/commands/K7Fixture.h"

namespace {
using ObjectCommands = K7Fixture;

std::u16string PresetName(CCorvelPreset* p) {
  std::u16string s;
  p->GetName(s);
  return s;
}
}  // namespace

TEST_F(ObjectCommands, AddTakesTheFirstEmptyNumberAtOrAfterTheOneAsked) {
  // Empty entries below the number asked are not considered: with 0, 2 and 3 filled and 2 asked,
  // the empty 1 is passed over and the object goes to 4. A number past the end is reached by
  // padding, so asking for 6 in a list of one entry gives 6. Samples count from 1, so 0 asked
  // there means 1 at the earliest.
  struct Case {
    const char* what;
    CorvelTag tag;
    std::vector<int> occupied;  // entries filled before, the list as long as the last
    int count;
    uint16_t requested;
    uint16_t expected;
  } cases[] = {
      {"sample 0 becomes 1", kTagSample, {}, 0, 0, 1},
      {"sample 0 past occupied 1 and 2", kTagSample, {1, 2}, 4, 0, 3},
      {"preset 5 past 5 and 6 to empty 7", kTagPreset, {5, 6, 8}, 9, 5, 7},
      {"preset 5 with all to the end occupied appends", kTagPreset, {5, 6, 7}, 8, 5, 8},
      {"preset beyond the end pads", kTagPreset, {0}, 1, 6, 6},
      {"multisetup 0 in an empty list", kTagMultisetup, {}, 0, 0, 0},
      {"preset 2 before an empty 1 stays at 2", kTagPreset, {0, 2, 3}, 5, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCorvelData& bank = link.Bank();
    CCorvelList* list = c.tag == kTagPreset ? static_cast<CCorvelList*>(bank.presets)
                        : c.tag == kTagSample ? static_cast<CCorvelList*>(bank.samples)
                                              : static_cast<CCorvelList*>(bank.multisetups);
    list->DeleteAll();
    for (int i : c.occupied) {
      CCorvelObject* o = c.tag == kTagPreset   ? static_cast<CCorvelObject*>(new CCorvelPreset())
                         : c.tag == kTagSample ? static_cast<CCorvelObject*>(new CCorvelSample())
                                               : static_cast<CCorvelObject*>(new CCorvelMultiSetup());
      ASSERT_TRUE(list->ReplaceAt(o, i));
    }
    while (list->GetCount() < c.count) list->Append(nullptr);
    CommandProcessor p;
    auto* add = new K7AddObjectCommand(nullptr, c.tag, c.requested);
    ASSERT_TRUE(p.Submit(add, true));
    const uint16_t at = add->ActualNumber();
    EXPECT_EQ(at, c.expected);
    ASSERT_NE(list->GetAt(at), nullptr);
    EXPECT_EQ(add->doChange.kind, kChangeAdded);
    EXPECT_EQ(add->undoChange.kind, kChangeDeleted);
    // The address carries the number found, which may differ from the one asked.
    EXPECT_EQ(add->doChange.address.index, at);
    ASSERT_TRUE(p.Undo());
    EXPECT_EQ(list->GetAt(at), nullptr);  // the entry stays, empty
    ASSERT_TRUE(p.Redo());
    // Redo must land on the same number, or later commands in the history would reach another
    // object.
    EXPECT_EQ(add->ActualNumber(), at);
    EXPECT_NE(list->GetAt(at), nullptr);
  }
  EXPECT_FALSE(K7AddObjectCommand(nullptr, kTagVoice, 0).Do());
}

TEST_F(ObjectCommands, NewObjectsAreNamedFromTheStringTable) {
  // Preset 0 is taken already, so the new object must be looked up by ActualNumber, not by the
  // number asked.
  K7AddObjectCommand preset(nullptr, kTagPreset, 0);
  ASSERT_TRUE(preset.Do());
  EXPECT_EQ(PresetName(Preset(preset.ActualNumber())), u"New Preset");
  K7AddObjectCommand multi(nullptr, kTagMultisetup, 0);
  ASSERT_TRUE(multi.Do());
  EXPECT_EQ(std::u16string(link.Bank().multisetups->GetMultiSetup(multi.ActualNumber())->name), u"New Multisetup");
  K7AddObjectCommand sample(nullptr, kTagSample, 0);
  ASSERT_TRUE(sample.Do());
  EXPECT_EQ(link.Bank().samples->GetSample(sample.ActualNumber())->GetName(), u"");
  K7AddObjectCommand named(nullptr, kTagPreset, 0, u"A name longer than thirty-one characters");
  ASSERT_TRUE(named.Do());
  EXPECT_EQ(PresetName(Preset(named.ActualNumber())), u"A name longer than thirty-one c");

  K7SetTextSource([](int id) { return id == kTextNewPreset ? std::u16string(u"Neues Preset") : std::u16string(); });
  K7AddObjectCommand translated(nullptr, kTagPreset, 0);
  ASSERT_TRUE(translated.Do());
  EXPECT_EQ(PresetName(Preset(translated.ActualNumber())), u"Neues Preset");
  // The text source is shared by the whole process, so it is put back, or later tests would get
  // the translated name.
  K7SetTextSource(nullptr);
}

TEST_F(ObjectCommands, DeleteSilencesLeavesAnEmptyEntryAndUndoPutsTheSameObjectBack) {
  CCorvelData& bank = link.Bank();
  // A preset after the deleted one shows that later numbers do not move up.
  bank.presets->ReplaceAt(new CCorvelPreset(), 4);
  CCorvelPreset* third = Preset(2);
  CommandProcessor p;
  auto* del = new K7DeleteObjectCommand(nullptr, kTagPreset, 2);
  ASSERT_TRUE(p.Submit(del, true));
  // The entry goes with the engine held off the bank.
  EXPECT_EQ(link.Calls(), "silence; quiesce; resume");
  EXPECT_EQ(bank.presets->GetCount(), 5);
  EXPECT_EQ(Preset(2), nullptr);
  EXPECT_NE(Preset(1), nullptr);  // the others keep their numbers
  EXPECT_NE(Preset(4), nullptr);
  EXPECT_EQ(del->doChange.kind, kChangeDeleted);
  EXPECT_EQ(del->undoChange.kind, kChangeAdded);
  ASSERT_TRUE(p.Undo());
  // The very same object returns, not a copy, so pointers taken before the delete match again.
  EXPECT_EQ(Preset(2), third);
  ASSERT_TRUE(p.Redo());
  EXPECT_EQ(Preset(2), nullptr);

  CCorvelSample* sample = bank.samples->GetSample(2);
  auto* delSample = new K7DeleteObjectCommand(nullptr, kTagSample, 2);
  ASSERT_TRUE(p.Submit(delSample, true));
  EXPECT_EQ(bank.samples->GetSample(2), nullptr);
  // A deleted sample passes to the bank's detached list and Undo takes it out again, so it is in
  // one of the two lists at a time.
  EXPECT_GE(bank.detachedSamples->IndexOf(sample), 0);
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(bank.samples->GetSample(2), sample);
  EXPECT_LT(bank.detachedSamples->IndexOf(sample), 0);

  struct Refused {
    const char* what;
    CorvelTag tag;
    uint16_t number;
  } refused[] = {
      {"empty entry", kTagSample, 0},
      {"past the end", kTagPreset, 40},
      {"a voice is no top-level object", kTagVoice, 0},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    K7DeleteObjectCommand c(nullptr, r.tag, r.number);
    EXPECT_FALSE(c.Do());
    // After a failed Do nothing was taken out, so Undo has nothing to put back and must fail too.
    EXPECT_FALSE(c.Undo());
  }
}

TEST_F(ObjectCommands, AddUndoneLeavesADeletedSampleInTheDetachedList) {
  CCorvelData& bank = link.Bank();
  K7AddObjectCommand add(nullptr, kTagSample, 0);
  ASSERT_TRUE(add.Do());
  CCorvelSample* made = bank.samples->GetSample(add.ActualNumber());
  // Undoing an add treats the sample as a delete does: it leaves its number but stays with the
  // bank.
  ASSERT_TRUE(add.Undo());
  EXPECT_GE(bank.detachedSamples->IndexOf(made), 0);
}

TEST_F(ObjectCommands, RenameAndCategoryCutTheirTextsAndRefuseWhatHasNone) {
  const std::u16string forty = u"0123456789012345678901234567890123456789";
  K7SetObjectNameCommand rename(nullptr, kTagPreset, 1, u"old", forty);
  // Two limits apply: the command keeps 32 characters of the new text, while the preset's name
  // holds 31. Of the 40 digits, NewText therefore ends in 1 and the preset's name in 0.
  EXPECT_EQ(rename.NewText(), forty.substr(0, 32));
  EXPECT_EQ(rename.doChange.kind, kChangeName);
  ASSERT_TRUE(rename.Do());
  EXPECT_EQ(PresetName(Preset(1)), forty.substr(0, 31));
  ASSERT_TRUE(rename.Undo());
  EXPECT_EQ(PresetName(Preset(1)), u"old");

  struct Case {
    const char* what;
    bool category;
    CorvelTag tag;
    uint16_t number;
    bool ok;
  } cases[] = {
      {"sample name", false, kTagSample, 1, true},
      {"multisetup name", false, kTagMultisetup, 0, true},
      {"preset category", true, kTagPreset, 0, true},
      {"sample category", true, kTagSample, 2, true},
      {"multisetup category", true, kTagMultisetup, 0, false},
      {"missing preset", false, kTagPreset, 9, false},
      {"empty sample slot", true, kTagSample, 0, false},
  };
  // The case that renames multisetup 0 needs an object at that number.
  if (link.Bank().multisetups->GetCount() == 0) link.Bank().multisetups->Append(new CCorvelMultiSetup());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Command> cmd;
    if (c.category)
      cmd = std::make_unique<K7SetObjectCategoryCommand>(nullptr, c.tag, c.number, u"a", u"Strings");
    else
      cmd = std::make_unique<K7SetObjectNameCommand>(nullptr, c.tag, c.number, u"a", u"Strings");
    EXPECT_EQ(cmd->Do(), c.ok);
    // A refused command fails in both directions, yet its undoable and modifiesDocument flags stay
    // set, as they do not depend on the target.
    EXPECT_EQ(cmd->Undo(), c.ok);
    EXPECT_TRUE(cmd->undoable);
    EXPECT_TRUE(cmd->modifiesDocument);
  }
  link.Bank().samples->GetSample(2)->SetCategory(u"x", 1);
  K7SetObjectCategoryCommand cat(nullptr, kTagSample, 2, u"x", u"Strings");
  ASSERT_TRUE(cat.Do());
  EXPECT_EQ(link.Calls(), "");  // neither touches the engine
}

/*
 * Checks the commands that duplicate, renumber and paste whole presets, samples and multisetups,
 * with their undo and redo. An object's number is its index in its bank list, so the tests follow
 * both the list entries and the places that refer to them by number. The fixture tests pass no hub
 * and read the recorded calls to see when sound is stopped and when the engine is held off the
 * bank. The last two tests use a hub with a real engine, one of them with a second thread
 * rendering during the edits.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "commands/K7BankObjectCommands.h"
#include "commands/K7ZoneCommands.h"
#include "commands/framework/CommandProcessor.h"
#include "model/CorvelOscillator.h"
#include "tests/commands/K7Fixture.h"
#include "support/TestDirs.h"
#include "tests/host/OfflineHub.h"

namespace {
using BankObjectCommands = K7Fixture;

std::u16string PresetName(CCorvelPreset* p) {
  std::u16string s;
  p->GetName(s);
  return s;
}

// Tags other than preset and sample fall through to the multisetups.
CCorvelList* ListOf(CCorvelData& bank, CorvelTag tag) {
  if (tag == kTagPreset) return bank.presets;
  if (tag == kTagSample) return bank.samples;
  return bank.multisetups;
}

// Samples are built as sines with frames in them, because duplicating or pasting a sample without
// data is refused. The caller gets a raw pointer and places it in a list.
CCorvelObject* MakeObject(CorvelTag tag, const std::u16string& name) {
  if (tag == kTagPreset) {
    auto* p = new CCorvelPreset();
    p->SetName(name.c_str(), static_cast<int32_t>(name.size()));
    return p;
  }
  if (tag == kTagMultisetup) {
    auto* m = new CCorvelMultiSetup();
    m->SetName(name.c_str(), static_cast<int32_t>(name.size()));
    return m;
  }
  CCorvelSample* s = SineBank::MakeSine();
  s->SetName(name.c_str(), static_cast<uint32_t>(name.size()));
  return s;
}

std::u16string NameAt(CCorvelData& bank, CorvelTag tag, int n) {
  CCorvelObject* o = ListOf(bank, tag)->GetAt(n);
  // A missing object becomes a text that matches no expected name, so the comparison fails without
  // a null dereference.
  if (!o) return u"(empty)";
  if (tag == kTagPreset) return PresetName(static_cast<CCorvelPreset*>(o));
  if (tag == kTagSample) return static_cast<CCorvelSample*>(o)->GetName();
  return std::u16string(static_cast<CCorvelMultiSetup*>(o)->name);
}

// Fills entries 0..count-1 of the tag's list (those in `empty` left empty),
// each named "Object n".
void Fill(CCorvelData& bank, CorvelTag tag, int count, std::vector<int> empty = {}) {
  CCorvelList* list = ListOf(bank, tag);
  list->DeleteAll();
  for (int i = 0; i < count; ++i) {
    if (std::find(empty.begin(), empty.end(), i) != empty.end()) {
      // An empty entry still takes up a number, which keeps the later objects at their own index.
      list->Append(nullptr);
      continue;
    }
    std::string n = "Object " + std::to_string(i);
    // The name is plain ASCII, so widening it character by character gives the same text in
    // UTF-16.
    list->ReplaceAt(MakeObject(tag, std::u16string(n.begin(), n.end())), i);
  }
}
}  // namespace

// The copy takes the lowest empty number, or the one past the end if there is none: with 8 presets
// and 6 empty it is 6, with 6 full ones it is also 6. Samples are searched from 1, so an empty
// entry 0 is passed over and three entries give 3.
TEST_F(BankObjectCommands, DuplicateCopiesIntoTheFirstFreeNumberUnderAName) {
  struct Case {
    const char* what;
    CorvelTag tag;
    int count;
    std::vector<int> empty;
    uint16_t source;
    std::u16string sourceName;  // empty: "Object n"
    uint16_t expected;
    std::u16string expectedName;
  } cases[] = {
      {"preset into the empty 6", kTagPreset, 8, {6}, 3, u"", 6, u"Copy of Object 3"},
      {"preset appended when none is empty", kTagPreset, 6, {}, 3, u"", 6, u"Copy of Object 3"},
      {"a long name keeps 24 characters", kTagPreset, 2, {}, 1, u"A thirty character long name!!", 2,
       u"Copy of A thirty character long "},
      {"multisetup", kTagMultisetup, 3, {1}, 2, u"", 1, u"Copy of Object 2"},
      {"sample never gets number 0", kTagSample, 3, {0}, 2, u"", 3, u"Copy of Object 2"},
      {"sample list of only entry 0 gives 1", kTagSample, 1, {}, 0, u"", 1, u"Copy of Object 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCorvelData& bank = link.Bank();
    Fill(bank, c.tag, c.count, c.empty);
    if (!c.sourceName.empty()) {
      CCorvelList* list = ListOf(bank, c.tag);
      list->ReplaceAt(MakeObject(c.tag, c.sourceName), c.source);
    }
    // Leaves the trace to the command alone.
    link.calls.clear();
    CommandProcessor p;
    auto* dup = new K7DuplicateObjectCommand(nullptr, c.tag, c.source);
    ASSERT_TRUE(p.Submit(dup, true));
    EXPECT_EQ(dup->CopyNumber(), c.expected);
    // The long case is written with 32 characters, 8 of prefix and 24 of the name. The cut to 31
    // takes off its final space; the shorter names pass whole.
    EXPECT_EQ(NameAt(bank, c.tag, c.expected), c.expectedName.substr(0, 31));
    EXPECT_EQ(dup->label, kLabelDuplicateObjects);
    EXPECT_EQ(dup->doChange.kind, kChangeAdded);
    EXPECT_EQ(dup->undoChange.kind, kChangeDeleted);
    // An object in a list needs just its tag and number; the unused levels are -1.
    ExpectAddress(dup->doChange.address, {c.tag, c.expected, -1, -1});
    // The list grows only with the engine held off the bank.
    EXPECT_EQ(link.Calls(), "silence; quiesce; resume");
    // Measured with the copy in place: undo has to leave an empty entry there and not shorten the
    // list.
    const int32_t length = ListOf(bank, c.tag)->GetCount();

    link.calls.clear();
    ASSERT_TRUE(p.Undo());
    EXPECT_EQ(ListOf(bank, c.tag)->GetAt(c.expected), nullptr);
    EXPECT_EQ(ListOf(bank, c.tag)->GetCount(), length);
    EXPECT_EQ(link.Calls(), "silence; quiesce; resume");
    ASSERT_TRUE(p.Redo());
    // Redo returns to the number chosen the first time, which the change records already carry.
    EXPECT_EQ(dup->CopyNumber(), c.expected);
    EXPECT_EQ(NameAt(bank, c.tag, c.expected), c.expectedName.substr(0, 31));
  }
}

TEST_F(BankObjectCommands, DuplicateFailsWithoutASourceOrSampleData) {
  CCorvelData& bank = link.Bank();
  const int32_t samples = bank.samples->GetCount();
  // The fixture's samples hold no frames: a copy of one would play nothing.
  K7DuplicateObjectCommand noData(nullptr, kTagSample, 1);
  // These commands are run directly, without a processor. A refused one stops the sound but does
  // not hold the engine, since the bank is left as it was.
  EXPECT_FALSE(noData.Do());
  EXPECT_EQ(bank.samples->GetCount(), samples);
  K7DuplicateObjectCommand missing(nullptr, kTagPreset, 40);
  EXPECT_FALSE(missing.Do());
  // A voice has no bank list of its own to be copied into.
  EXPECT_FALSE(K7DuplicateObjectCommand(nullptr, kTagVoice, 0).Do());
  // Silenced before anything was checked.
  EXPECT_EQ(link.Calls(), "silence; silence; silence");
}

TEST_F(BankObjectCommands, DuplicateUndoOfASampleKeepsItDetached) {
  CCorvelData& bank = link.Bank();
  bank.samples->ReplaceAt(MakeObject(kTagSample, u"Sine"), 1);
  CommandProcessor p;
  auto* dup = new K7DuplicateObjectCommand(nullptr, kTagSample, 1);
  ASSERT_TRUE(p.Submit(dup, true));
  // Number 3 is the first free one, so the copy is found there.
  CCorvelSample* copy = bank.samples->GetSample(3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFrameCount(), SineBank::kFrames);
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(bank.samples->GetAt(3), nullptr);
  // The undone copy is moved to the end of the detached samples instead of being deleted, so the
  // pointer can still be compared.
  EXPECT_EQ(bank.detachedSamples->IndexOf(copy), bank.detachedSamples->GetCount() - 1);
}

TEST_F(BankObjectCommands, RenumberingAPresetRewritesLinksAndMultisetups) {
  CCorvelData& bank = link.Bank();
  // Preset 0 links preset 2 and preset 1; multisetup 0 plays 2 on two parts.
  CCorvelVoiceList* links = Preset(0)->GetLinks();
  // The link to preset 1 is a control: it must stay the same while the link to 2 follows the move.
  for (int16_t target : {2, 1}) {
    auto* l = new CCorvelVoice();
    l->GetOscillator()->linkFlag = 1;
    l->GetOscillator()->linkTarget = target;
    links->Append(l);
  }
  auto* multi = new CCorvelMultiSetup();
  multi->parts[0].presetNumber = 2;
  multi->parts[5].presetNumber = 2;
  multi->parts[6].presetNumber = 1;
  bank.multisetups->ReplaceAt(multi, 0);
  // The current multisetup is separate from those in the list and has to be rewritten as well.
  bank.currentMultiSetup->parts[3].presetNumber = 2;
  // Kept to show that the object itself moves and is not replaced by a copy.
  CCorvelPreset* moved = Preset(2);

  // Puts the references into one line: the link targets, then parts 0, 5 and 6 of the stored
  // multisetup, then part 3 of the current one. The start is "2 1 | 2 2 1 | 2".
  auto state = [&] {
    std::string s;
    for (int i = 0; i < links->GetCount(); ++i)
      s += std::to_string(links->GetVoice(i)->GetOscillator()->linkTarget) + " ";
    s += "| " + std::to_string(multi->parts[0].presetNumber) + " " + std::to_string(multi->parts[5].presetNumber) +
         " " + std::to_string(multi->parts[6].presetNumber) + " | " +
         std::to_string(bank.currentMultiSetup->parts[3].presetNumber);
    return s;
  };
  CommandProcessor p;
  auto* renumber = new K7RenumberObjectCommand(nullptr, kTagPreset, 2, 10);
  // A renumber address holds the old number and then the new one; the undo record has them
  // swapped.
  ExpectAddress(renumber->doChange.address, {kTagPreset, 2, 10, -1});
  ExpectAddress(renumber->undoChange.address, {kTagPreset, 10, 2, -1});
  EXPECT_EQ(renumber->doChange.kind, kChangeRenumbered);
  ASSERT_TRUE(p.Submit(renumber, true));
  EXPECT_EQ(Preset(10), moved);
  EXPECT_EQ(bank.presets->GetAt(2), nullptr);
  EXPECT_EQ(state(), "10 1 | 10 10 1 | 10");
  // The engine gets the current multisetup again, with the bank held off.
  EXPECT_EQ(link.Calls(), "silence; quiesce; reload multisetup held; resume");

  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(Preset(2), moved);
  EXPECT_EQ(state(), "2 1 | 2 2 1 | 2");
  // The list stays as long as the renumber made it.
  EXPECT_EQ(bank.presets->GetCount(), 11);
  EXPECT_EQ(bank.presets->GetAt(10), nullptr);
  ASSERT_TRUE(p.Redo());
  EXPECT_EQ(state(), "10 1 | 10 10 1 | 10");
}

TEST_F(BankObjectCommands, RenumberingASampleRewritesOnlyTheZonesSampleIndex) {
  CCorvelData& bank = link.Bank();
  CCorvelSampleZone* z = Zone(1, 0, 1);
  z->sampleIndex = 2;
  // The key and tuning are given values of their own so that a rewrite that reset them along with
  // the index would show.
  z->originalKey = 48;
  z->fineTune = 7;
  // A zone on another sample, which must not follow the move.
  Zone(0, 0, 0)->sampleIndex = 1;
  CommandProcessor p;
  ASSERT_TRUE(p.Submit(new K7RenumberObjectCommand(nullptr, kTagSample, 2, 5), true));
  EXPECT_EQ(z->sampleIndex, 5);
  EXPECT_EQ(z->originalKey, 48);
  EXPECT_EQ(z->fineTune, 7);
  EXPECT_EQ(Zone(0, 0, 0)->sampleIndex, 1);
  EXPECT_NE(bank.samples->GetAt(5), nullptr);
  // No multisetup is reloaded here, unlike after a preset move, because the references to a sample
  // are in the zones.
  EXPECT_EQ(link.Calls(), "silence; quiesce; resume");
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(z->sampleIndex, 2);
}

TEST_F(BankObjectCommands, RenumberingOntoAnOccupiedNumberChangesNothing) {
  struct Case {
    CorvelTag tag;
    uint16_t from, to;
  } cases[] = {{kTagPreset, 0, 2}, {kTagSample, 1, 2}, {kTagPreset, 7, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    CCorvelList* list = ListOf(link.Bank(), c.tag);
    CCorvelObject* a = list->GetAt(c.from);
    CCorvelObject* b = list->GetAt(c.to);
    // The count matters for the move from 7 to 8: both lie past the end of the fixture's presets,
    // and a refused move must not lengthen the list.
    const int32_t count = list->GetCount();
    CommandProcessor p;
    // Refused: the occupant is neither deleted nor lost.
    EXPECT_FALSE(p.Submit(new K7RenumberObjectCommand(nullptr, c.tag, c.from, c.to), true));
    EXPECT_EQ(list->GetAt(c.from), a);
    EXPECT_EQ(list->GetAt(c.to), b);
    EXPECT_EQ(list->GetCount(), count);
    EXPECT_EQ(p.HistorySize(), 0u);
  }
}

TEST_F(BankObjectCommands, PasteNeverOverwritesAndUndoEmptiesTheEntry) {
  CCorvelData& bank = link.Bank();
  CCorvelPresetList clipboard;
  clipboard.ReplaceAt(MakeObject(kTagPreset, u"Clip"), 0);
  CCorvelPreset* occupant = Preset(1);

  K7PasteObjectCommand onto(nullptr, kTagPreset, &clipboard, 0, 1);
  EXPECT_FALSE(onto.Do());
  EXPECT_EQ(Preset(1), occupant);
  EXPECT_EQ(onto.doChange.kind, kChangeAdded);  // a refusal keeps its records

  CommandProcessor p;
  auto* paste = new K7PasteObjectCommand(nullptr, kTagPreset, &clipboard, 0, 5);
  EXPECT_EQ(paste->label, kLabelPaste);
  ExpectAddress(paste->doChange.address, {kTagPreset, 5, -1, -1});
  EXPECT_EQ(paste->undoChange.kind, kChangeDeleted);
  // The clipboard may change once the command is built.
  clipboard.DeleteAll();
  // The clipboard is empty from here on, so Do and the later Redo both have to work from a copy
  // the command made when it was built.
  link.calls.clear();
  ASSERT_TRUE(p.Submit(paste, true));
  EXPECT_EQ(NameAt(bank, kTagPreset, 5), u"Clip");
  // Pasting fills an empty entry and just holds the engine off. Its undo also silences first, as
  // it takes away a preset that may be sounding.
  EXPECT_EQ(link.Calls(), "quiesce; resume");
  CCorvelPreset* first = Preset(5);
  link.calls.clear();
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(bank.presets->GetAt(5), nullptr);
  EXPECT_EQ(bank.presets->GetCount(), 6);
  EXPECT_EQ(link.Calls(), "silence; quiesce; resume");
  ASSERT_TRUE(p.Redo());
  // Compared by name, not by pointer: the test does not require Redo to put the same object back.
  EXPECT_EQ(NameAt(bank, kTagPreset, 5), u"Clip");
  EXPECT_NE(Preset(5), nullptr);
  (void)first;
}

TEST_F(BankObjectCommands, PastingASampleNeedsItsData) {
  CCorvelData& bank = link.Bank();
  CCorvelSampleList clipboard;
  // A sample object without any data, next to a sine that has it.
  clipboard.ReplaceAt(new CCorvelSample(), 1);
  clipboard.ReplaceAt(MakeObject(kTagSample, u"Sine"), 2);

  K7PasteObjectCommand empty(nullptr, kTagSample, &clipboard, 1, 4);
  EXPECT_FALSE(empty.Do());
  // Missing data clears both records to none, whereas the refusal of an occupied number leaves
  // them as built.
  EXPECT_EQ(empty.doChange.kind, kChangeNone);
  EXPECT_EQ(empty.undoChange.kind, kChangeNone);
  EXPECT_EQ(bank.samples->GetAt(4), nullptr);

  CommandProcessor p;
  ASSERT_TRUE(p.Submit(new K7PasteObjectCommand(nullptr, kTagSample, &clipboard, 2, 4), true));
  CCorvelSample* pasted = bank.samples->GetSample(4);
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->GetName(), u"Sine");
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(bank.samples->GetAt(4), nullptr);
  // The undone sample is kept among the detached ones, like that of a duplicate.
  EXPECT_GE(bank.detachedSamples->IndexOf(pasted), 0);
}

// The hub's own guard while an audio thread renders the bank and plays the
// presets being pasted, duplicated and taken out again.
TEST(BankObjectsWhilePlaying, DuplicateAndPasteKeepTheRenderOffTheLists) {
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);
  OfflineHub o;
  ASSERT_EQ(o.hub.LoadFile(path), 0);
  CCorvelData& bank = *o.hub.DataManager()->GetBank();
  CCorvelPresetList clipboard;
  // A clone, so the clipboard's list does not share its preset with the bank.
  clipboard.ReplaceAt(bank.presets->CloneItem(bank.presets->GetAt(0)), 0);

  // Stops and joins in its destructor, so an ASSERT that returns early does not destroy a running
  // thread, which would end the program. Declared after the hub, it is destroyed before it, and no
  // block renders on a hub that is gone.
  struct AudioThread {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~AudioThread() {
      stop.store(true);
      if (thread.joinable()) thread.join();
    }
  } audio;
  audio.thread = std::thread([&] {
    while (!audio.stop.load()) {
      o.hub.Engine()->ProcessBlock();
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 12; ++round) {
    // Looked up anew each round, because earlier pastes and duplicates have filled numbers and
    // undos have emptied some.
    const auto target = static_cast<uint16_t>(bank.presets->FindFreeIndex());
    auto* paste = new K7PasteObjectCommand(&o.hub, kTagPreset, &clipboard, 0, target);
    ASSERT_TRUE(o.hub.Submit(paste, true));
    // A channel plays the pasted preset while it is taken out again.
    o.Send(static_cast<uint8_t>(0xC0 | 5), static_cast<uint8_t>(target), 0);
    // The low four bits of the status byte are the channel: 0x95 is a note-on for channel 5
    // counted from 0, which was just switched to the pasted preset.
    o.Send(static_cast<uint8_t>(0x90 | 5), 60, 120);
    o.Send(kNoteOn, static_cast<uint8_t>(50 + round), 100);
    ASSERT_TRUE(o.hub.Submit(new K7DuplicateObjectCommand(&o.hub, kTagPreset, 0), true));
    ASSERT_TRUE(o.hub.Submit(new K7DuplicateObjectCommand(&o.hub, kTagSample, 1), true));
    // Gives the audio thread time to render the new objects before some are taken out.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (round % 3 == 0) {
      // Three undos match the round's three submits: the sample copy goes first, then the preset
      // copy, then the pasted preset that channel 5 plays.
      ASSERT_TRUE(o.hub.Undo());
      ASSERT_TRUE(o.hub.Undo());
      ASSERT_TRUE(o.hub.Undo());
    }
  }
  // Rounds 0, 3, 6 and 9 are undone. The other eight each leave a pasted and a duplicated preset,
  // 16 in all, beside the one the bank came with.
  EXPECT_EQ(bank.presets->CountPresent(), 17);
}

TEST(BankObjectsWhilePlaying, RenumberingAPresetMovesTheChannelsPlayingIt) {
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);
  OfflineHub o;
  ASSERT_EQ(o.hub.LoadFile(path), 0);
  ASSERT_EQ(o.hub.Engine()->GetChannelProgram(SineBank::kChannel), 0);
  ASSERT_TRUE(o.hub.Submit(new K7RenumberObjectCommand(&o.hub, kTagPreset, 0, 4), true));
  // The channel stores a program number, so the move has to rewrite it, or the channel would point
  // at the emptied entry 0.
  EXPECT_EQ(o.hub.Engine()->GetChannelProgram(SineBank::kChannel), 4);
  // The moved preset still sounds on the channel.
  o.Send(kNoteOn, 60, 127);
  std::vector<float> out;
  o.Render(20, &out);
  // Measured over the second half, past the note's start. The output is interleaved stereo, and
  // the step of 2 takes the left side.
  EXPECT_GT(RmsDb(out, out.size() / 2, out.size(), 2), -40.0);
  ASSERT_TRUE(o.hub.Undo());
  EXPECT_EQ(o.hub.Engine()->GetChannelProgram(SineBank::kChannel), 0);
}

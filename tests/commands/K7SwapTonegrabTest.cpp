/*
 * Checks two groups of preset edits against a fake engine link that logs its calls as text. The
 * swap tests put an effect in one slot, run Do, Undo and Do again, and compare slots, cord
 * destinations and the engine log; a further test sets how many polls report the loader busy and
 * counts the sleeps. The Tonegrab tests build voices from numbered zones and read key mode, group
 * and release back as one string, so a voice turned to key-up shows in a single comparison. The
 * log accumulates, so it is cleared before a run whose calls are compared.
 */
#include <memory>
#include <string>

#include "commands/K7SwapEffectsCommand.h"
#include "commands/K7TonegrabCommands.h"
#include "model/CorvelEffect.h"
#include "model/CorvelParamIds.h"
#include "tests/commands/K7Fixture.h"
#include "tests/model/FakeEffects.h"

namespace Pid = CorvelParamId;

namespace {
class SwapEffects : public K7Fixture {
 protected:
  // Each cord takes three consecutive parameter ids and the second one holds the destination, so
  // cord 1 is read at first + 1 and cord 12 at first + 34. The last argument of Param picks the
  // direction: 0 reads into v, 1 writes from it.
  int32_t Destination(int cord) {
    CorvelValue v;
    Preset(1)->Param(Pid::kPresetCords.first + 3 * (cord - 1) + 1, v, 0);
    return v.AsInt();
  }
  void SetDestination(int cord, int32_t code) {
    CorvelValue v = CorvelValue::Int(code);
    Preset(1)->Param(Pid::kPresetCords.first + 3 * (cord - 1) + 1, v, 1);
  }
  // "A:<first value> B:<first value>", "-" for an empty slot.
  std::string Slots() {
    std::string s;
    for (int slot = 0; slot < 2; ++slot) {
      CCorvelEffect* e = Preset(1)->GetEffect(slot);
      s += std::string(slot ? " B:" : "A:");
      if (!e) {
        s += "-";
        continue;
      }
      CorvelValue v;
      e->Param(0, v, 0);
      // to_string prints six decimals, so 0.25 arrives as "0.250000" and four characters leave
      // "0.25".
      s += std::to_string(v.AsFloat()).substr(0, 4);
    }
    return s;
  }
  model_test::FakeCatalogue catalogue{{model_test::GuidOf(1), model_test::GuidOf(2)}};
};
}  // namespace

TEST_F(SwapEffects, EffectsAndTheirCordsChangePlacesAndUndoIsTheSameSwap) {
  auto* reverb = new CCorvelEffect(catalogue.CreateByIndex(0));
  CorvelValue wet = CorvelValue::Float(0.25f);
  reverb->Param(0, wet, 1);
  Preset(1)->SetEffect(0, reverb);
  // The destinations that move do so by 16: 156 becomes 140, 141 becomes 157. Cord 5 holds 150,
  // which must stay, and cords 13 and 16 hold 140 and 159, values that would move if the swap
  // reached that far.
  SetDestination(1, 156);
  SetDestination(3, 141);
  SetDestination(5, 150);
  SetDestination(12, 143);
  SetDestination(13, 140);
  SetDestination(16, 159);
  K7SwapPresetEffectsCommand cmd(nullptr, 1);
  EXPECT_EQ(cmd.label, kLabelSwapEffects);
  EXPECT_TRUE(cmd.undoable);
  EXPECT_EQ(cmd.doChange.kind, kChangeParameters);
  ExpectAddress(cmd.undoChange.address, {kTagPreset, 1, -1, -1});
  struct Step {
    const char* what;
    std::function<bool()> run;
    std::string slots;
    int32_t cord1, cord3, cord12;
  } steps[] = {
      {"do", [&] { return cmd.Do(); }, "A:- B:0.25", 140, 157, 159},
      {"undo", [&] { return cmd.Undo(); }, "A:0.25 B:-", 156, 141, 143},
      {"redo", [&] { return cmd.Do(); }, "A:- B:0.25", 140, 157, 159},
  };
  // The ids run from 689 for cord 1 (685 + 3 + 1) to 722 for cord 12. A cord is reported even if
  // its destination stays the same, as with cord 5.
  std::string cordUpdates;
  // The cords are rewritten with the render held off.
  for (int n = 1; n <= 12; ++n) cordUpdates += "; update " + std::to_string(685 + 3 * n + 1) + "/1 held";
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // One slot is filled at each step, so this finds the record wherever the step before left it.
    // The pointer serves to compare addresses and must not be followed once the step has run.
    CCorvelEffect* before = Preset(1)->GetEffect(0) ? Preset(1)->GetEffect(0) : Preset(1)->GetEffect(1);
    link.calls.clear();
    link.sleeps = 0;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(Slots(), s.slots);
    // A copy travels, not the record itself.
    EXPECT_NE(Preset(1)->GetEffect(0) ? Preset(1)->GetEffect(0) : Preset(1)->GetEffect(1), before);
    EXPECT_EQ(Destination(1), s.cord1);
    EXPECT_EQ(Destination(3), s.cord3);
    EXPECT_EQ(Destination(12), s.cord12);
    EXPECT_EQ(Destination(5), 150);
    EXPECT_EQ(Destination(13), 140);  // past the twelfth cord nothing changes
    EXPECT_EQ(Destination(16), 159);
    // The engine is held twice. Updates 901 and 4997 go out between the two holds, with the engine
    // running, whereas the twelve cord updates fall inside the second.
    EXPECT_EQ(link.Calls(), "silence; quiesce; resume; update 901/1; update 4997/1; quiesce" + cordUpdates + "; resume");
    EXPECT_EQ(link.sleeps, 1);  // nothing pending: one sleep all the same
  }
}

TEST_F(SwapEffects, WaitsForTheEffectLoaderAndFailsWithoutAnEngine) {
  struct Case {
    const char* what;
    int insertBusy, masterBusy;
    // Sleeps are the busy polls plus one: 3 gives 4, 1 gives 2. The wait ends after 500 sleeps of
    // 10 ms, and Do still returns true then.
    int sleeps;
  } cases[] = {
      {"insert slots busy for three polls", 3, 0, 4},
      {"master slots busy for one poll", 0, 1, 2},
      {"never done: five seconds", 100000, 0, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.insertBusyPolls = c.insertBusy;
    link.masterBusyPolls = c.masterBusy;
    link.sleeps = link.sleptMs = 0;
    EXPECT_TRUE(K7SwapPresetEffectsCommand(nullptr, 1).Do());
    EXPECT_EQ(link.sleeps, c.sleeps);
    EXPECT_EQ(link.sleptMs, 10 * c.sleeps);
  }
  link.insertBusyPolls = 0;
  Preset(1)->SetEffect(0, new CCorvelEffect(catalogue.CreateByIndex(1)));
  SetDestination(2, 142);
  link.engine = false;
  link.calls.clear();
  // The engine is needed before anything is touched: effect and cord keep their values and the log
  // stays empty.
  EXPECT_FALSE(K7SwapPresetEffectsCommand(nullptr, 1).Do());
  EXPECT_EQ(Slots(), "A:0.50 B:-");
  EXPECT_EQ(Destination(2), 142);
  EXPECT_EQ(link.Calls(), "");
  link.engine = true;
  // The engine is back, so this failure comes from the missing preset 9 alone.
  EXPECT_FALSE(K7SwapPresetEffectsCommand(nullptr, 9).Do());
}

// --- Tonegrab ---------------------------------------------------------------------

namespace {
class Tonegrab : public K7Fixture {
 protected:
  void SetUp() override {
    K7Fixture::SetUp();
    CCorvelSample* s = link.Bank().samples->GetSample(1);
    // Sample 1 lasts two seconds, the release time a key-up voice must take over from it.
    s->frameCount = 88200;
    s->rate = 44100;
  }
  // Zones of voice v marked by their original key.
  void Zones(int v, int n) {
    CCorvelVoice* voice = Preset(0)->GetVoices()->GetVoice(v);
    voice->GetZones()->DeleteAll();
    for (int i = 0; i < n; ++i) {
      auto* z = new CCorvelSampleZone();
      z->originalKey = static_cast<uint8_t>(i);
      z->sampleIndex = 1;
      voice->GetZones()->Append(z);
    }
  }
  std::string Keys(int v) {
    std::string s;
    CCorvelVoice* voice = Preset(0)->GetVoices()->GetVoice(v);
    // The keys are joined without a separator, which stays readable while they are single digits;
    // the highest one used is 4.
    for (int i = 0; i < voice->GetZoneCount(); ++i) s += std::to_string(voice->GetZone(i)->originalKey);
    return s;
  }
  // "mode/group/release seconds" of voice v.
  std::string KeyUp(int v) {
    CCorvelVoice* voice = Preset(0)->GetVoices()->GetVoice(v);
    CorvelValue mode;
    voice->Param(Pid::kOscKeyMode, mode, 0);
    char release[16];
    std::snprintf(release, sizeof release, "%.3f", voice->GetEnvelope(0)->SegmentSeconds(4));
    return std::to_string(mode.AsInt()) + "/" + std::to_string(voice->group) + "/" + release;
  }
};
}  // namespace

TEST_F(Tonegrab, SplitGivesTheSecondHalfOfTheZonesToAKeyUpVoice) {
  struct Case {
    const char* what;
    int zones;
    // The source keeps half the zones, rounded down, and the new voice takes the rest: 5 / 2 = 2
    // leaves "01" and moves "234". A single zone moves too, and the source is left with none.
    std::string source, copy;
  } cases[] = {
      {"five zones", 5, "01", "234"},
      {"one zone", 1, "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zones(0, c.zones);
    const std::string normal = KeyUp(0);
    TonegrabSplitVoiceCommand cmd(nullptr, 0);
    EXPECT_EQ(cmd.label, 0u);
    EXPECT_TRUE(cmd.undoable);
    EXPECT_TRUE(cmd.modifiesDocument);
    for (int round = 0; round < 2; ++round) {  // the second round is the Redo
      link.calls.clear();
      ASSERT_TRUE(cmd.Do());
      ASSERT_EQ(Preset(0)->GetVoices()->GetCount(), 2);
      EXPECT_EQ(Keys(0), c.source);
      EXPECT_EQ(Keys(1), c.copy);
      EXPECT_EQ(KeyUp(1), "10/1/2.000");  // 88200 frames at 44100 Hz
      EXPECT_EQ(KeyUp(0), normal);
      EXPECT_EQ(cmd.doChange.kind, kChangeAdded);
      ExpectAddress(cmd.doChange.address, {kTagVoice, 0, 1, -1});
      EXPECT_EQ(cmd.undoChange.kind, kChangeDeleted);
      // Zones and voices leave lists a note may be walking only while the engine is held.
      EXPECT_EQ(link.Calls(), "quiesce; resume");
      link.calls.clear();
      ASSERT_TRUE(cmd.Undo());
      EXPECT_EQ(Preset(0)->GetVoices()->GetCount(), 1);
      EXPECT_EQ(Keys(0), std::string("01234").substr(0, static_cast<size_t>(c.zones)));
      EXPECT_EQ(link.Calls(), "quiesce; resume");
    }
    // The last round has already undone its Do, so a second Undo finds nothing to take back.
    EXPECT_FALSE(cmd.Undo());
  }
  EXPECT_FALSE(TonegrabSplitVoiceCommand(nullptr, 9).Do());
}

TEST_F(Tonegrab, KeyUpTurnsTheSecondHalfOfTheVoices) {
  struct Case {
    const char* what;
    int voices;
    bool ok;
    // first is voices / 2 and last is voices - 1: of seven voices 3 to 6 turn, and a lone voice
    // turns itself. With no voices Do fails and the loop moves on before last is used.
    int first, last;
  } cases[] = {
      {"seven voices", 7, true, 3, 6},
      {"one voice", 1, true, 0, 0},
      {"no voices", 0, false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCorvelVoiceList* voices = Preset(0)->GetVoices();
    voices->DeleteAll();
    for (int i = 0; i < c.voices; ++i) voices->Append(new CCorvelVoice());
    for (int i = 0; i < c.voices; ++i) Zones(i, 1);
    if (c.voices > 0) Preset(0)->GetVoices()->GetVoice(c.voices - 1)->GetZones()->DeleteAll();  // keeps its envelope
    const std::string normal = c.voices > 0 ? KeyUp(0) : "";
    TonegrabMultiVoiceKeyUpCommand cmd(nullptr, 0);
    link.calls.clear();
    ASSERT_EQ(cmd.Do(), c.ok);
    if (!c.ok) continue;
    for (int i = 0; i < c.voices; ++i) {
      const bool keyUp = i >= c.first;
      // normal reads "0/0/0.218", and the part from its last slash is "/0.218". The last voice has
      // no zone to take a length from, so it expects "10/1/0.218", the other turned voices
      // "10/1/2.000".
      const std::string release = i == c.voices - 1 ? normal.substr(normal.rfind('/')) : "/2.000";
      EXPECT_EQ(KeyUp(i), keyUp ? "10/1" + release : normal) << i;
    }
    EXPECT_EQ(cmd.doChange.kind, kChangeReloaded);
    ExpectAddress(cmd.doChange.address, {kTagVoice, 0, c.last, -1});
    ASSERT_TRUE(cmd.Undo());
    for (int i = c.first; i < c.voices; ++i) EXPECT_EQ(KeyUp(i), "0/0/0.218") << i;
    ExpectAddress(cmd.undoChange.address, {kTagVoice, 0, c.last, -1});
    // The log was last cleared before Do, so this covers Do and Undo together: neither holds the
    // engine, unlike the split, which moves zones between lists.
    EXPECT_EQ(link.Calls(), "");
  }
}

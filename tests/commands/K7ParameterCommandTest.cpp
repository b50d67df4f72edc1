/*
 * Runs the commands that read and write system, preset, voice and zone parameters against the
 * fixture's model and engine link, and checks the values, what Do and Undo return, and the order
 * of the engine calls. A get command fills in the records handed to it, while a set command
 * applies its records in order and can put the old state back. The link keeps its engine calls in
 * one text log that grows until a test clears it, so a test that looks at Undo alone clears the
 * log after Do. Some zone tests also follow a refused edit through the processor to its change
 * record.
 */
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "commands/K7ParameterCommands.h"
#include "commands/framework/CommandProcessor.h"
#include "effects/FxPlugin.h"
#include "model/CorvelEffect.h"
#include "model/CorvelParamIds.h"
#include "support/WaitFor.h"
#include "tests/commands/K7Fixture.h"

namespace Pid = CorvelParamId;

namespace {
using ParamCommands = K7Fixture;

// A record made without a value is one to be read: the get commands fill its value in place.
ParamRecord Rec(int32_t id, CorvelValue v = CorvelValue::None()) { return ParamRecord{id, v}; }

// Writes one parameter straight into the model, without a command. The final 1 makes Param write;
// the zone reads below pass 0 and get the value back through the same argument.
template <typename Object>
void Put(Object& object, int32_t id, CorvelValue v) {
  object.Param(id, v, 1);
}
// Leaves no entry in the link's log: in the refused-mode test the log begins with the command's
// own pan update.
void PutZone(CCorvelSampleZone& zone, int32_t id, CorvelValue v) { zone.Param(id, v, 1, nullptr, nullptr); }

// An effect descriptor of 25 parameters: 0..9 floats, the rest ints.
class FakeFx : public CFxData {
 public:
  void GetValue(int index, FxValue* v) override {
    // An index outside 0..24 leaves *v as the caller had it.
    if (index < 0 || index >= 25) return;
    *v = index < 10 ? FxValue::Float(values[index]) : FxValue::Int(static_cast<int32_t>(values[index]));
  }
  void SetValue(int index, FxValue v) override {
    if (index < 0 || index >= 25) return;
    // Both kinds share the float array, so an int such as 7 is stored as 7.0 and read back as Int
    // 7.
    values[index] = v.type == kFxValueFloat ? v.value.f : static_cast<float>(v.value.i);
  }
  float values[25] = {};
};
}  // namespace

TEST_F(ParamCommands, MasterSettingsReadAsTheEngineHoldsThem) {
  link.gain = 0.5f;
  link.tuning = -0.125f;  // half a hundredth: rounds away from zero
  link.transpose = -3;
  link.limiters = true;
  link.limiterSetting = 6;
  ParamRecord r[] = {Rec(Pid::kMasterVolume), Rec(Pid::kMasterTuning), Rec(Pid::kMasterTranspose),
                     Rec(Pid::kLimiterEnable), Rec(Pid::kLimiterRelease), Rec(Pid::kTempo)};
  ASSERT_TRUE(K7GetSystemParametersCommand(nullptr, 6, r).Do());
  EXPECT_EQ(r[0].value.kind, kCorvelValueFloat);
  // The linear gain of 0.5 is reported in decibels, about -6.02.
  EXPECT_NEAR(r[0].value.AsFloat(), 20 * std::log10(0.5), 1e-4);
  // Tuning is read in hundredths: -0.125 gives exactly -12.5, which becomes -13. The limiter flag
  // reads as Int 1, and the tempo, which this test never sets, as Int 0.
  const int32_t ints[] = {-13, -3, 1, 6, 0};
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(r[i].value.kind, kCorvelValueInt) << i;
    EXPECT_EQ(r[i].value.AsInt(), ints[i - 1]) << i;
  }
  // The records are the same as before; the engine being gone is enough to make Do fail.
  link.engine = false;
  EXPECT_FALSE(K7GetSystemParametersCommand(nullptr, 6, r).Do());
}

TEST_F(ParamCommands, MasterSetWritesByKindAndUndoesWithTheValuesReadFirst) {
  link.gain = 1.0f;
  link.transpose = 2;
  ParamRecord r[] = {Rec(Pid::kMasterVolume, CorvelValue::Float(-6)), Rec(Pid::kMasterTranspose, CorvelValue::Int(5)),
                     Rec(Pid::kLimiterEnable, CorvelValue::Bool(true))};
  K7SetSystemParametersCommand c(nullptr, 3, r);
  EXPECT_TRUE(c.undoable);
  EXPECT_FALSE(c.modifiesDocument);
  EXPECT_EQ(c.label, kLabelEditMaster);
  EXPECT_EQ(c.doChange.address.type, kTagSystem);
  EXPECT_EQ(c.doChange.count, 3);
  // The kind of the record picks the call: Float and Int each have one, Bool has none, and Do
  // still succeeds.
  ASSERT_TRUE(c.Do());
  // A bool record goes nowhere; the engine is never silenced.
  EXPECT_EQ(link.Calls(), "float 681=-6.000000; int 184=5");
  link.calls.clear();
  ASSERT_TRUE(c.Undo());
  // The old values go back in the kinds they were read in: gain 1.0 as 0 dB, the transpose as 2,
  // the limiter as Int 0. So Undo writes the limiter although Do skipped its Bool.
  EXPECT_EQ(link.Calls(), "float 681=0.000000; int 184=2; int 682=0");
}

TEST_F(ParamCommands, PresetGetAndSetWithEffectsAndKeyWindow) {
  // The raw pointer is kept so that the test can look at the stored values behind the effect.
  auto* fx = new FakeFx();
  fx->values[3] = 0.25f;
  fx->values[12] = 7;
  auto* effect = new CCorvelEffect(fx);
  Preset(1)->SetEffect(0, effect);

  struct Case {
    const char* what;
    int32_t id;
    // kCorvelValueNone also stands for a failing Do: a parameter of an effect that is not there
    // cannot be read.
    int32_t kind;
    double value;
  } cases[] = {
      {"effect A float", Pid::kEffectAParams.first + 3, kCorvelValueFloat, 0.25},
      {"effect A int", Pid::kEffectAParams.first + 12, kCorvelValueInt, 7},
      {"effect B absent", Pid::kEffectBParams.first + 3, kCorvelValueNone, 0},
      {"unset window low", Pid::kWindowLow, kCorvelValueInt, 60},
      {"unset window high", Pid::kWindowHigh, kCorvelValueInt, 61},
  };
  // A window bound of -1 counts as unset and is read as a key, 60 for the low end and 61 for the
  // high end.
  Put(*Preset(1), Pid::kWindowLow, CorvelValue::Int(-1));
  Put(*Preset(1), Pid::kWindowHigh, CorvelValue::Int(-1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParamRecord r[] = {Rec(c.id)};
    EXPECT_EQ(K7GetPresetParametersCommand(nullptr, 1, 1, r).Do(), c.kind != kCorvelValueNone);
    EXPECT_EQ(r[0].value.kind, c.kind);
    if (c.kind != kCorvelValueNone) EXPECT_NEAR(r[0].value.AsDouble(), c.value, 1e-6);
  }
  // The preset is looked up even when there are no records: preset 1 succeeds with a null array,
  // preset 9 fails.
  EXPECT_TRUE(K7GetPresetParametersCommand(nullptr, 1, 0, nullptr).Do());
  EXPECT_FALSE(K7GetPresetParametersCommand(nullptr, 9, 0, nullptr).Do());

  ParamRecord set[] = {Rec(Pid::kEffectAParams.first + 3, CorvelValue::Float(0.75f)),
                       Rec(Pid::kPresetTranspose, CorvelValue::Int(5))};
  K7SetPresetParametersCommand c(nullptr, 1, 2, set);
  ASSERT_TRUE(c.Do());
  EXPECT_FLOAT_EQ(fx->values[3], 0.75f);
  // The number after the slash matches the preset index given to the command, here 1.
  EXPECT_EQ(link.Calls(), "update 905/1; update 0/1");  // told afterwards, never silenced
  ASSERT_TRUE(c.Undo());
  EXPECT_FLOAT_EQ(fx->values[3], 0.25f);
  ParamRecord back[] = {Rec(Pid::kPresetTranspose)};
  ASSERT_TRUE(K7GetPresetParametersCommand(nullptr, 1, 1, back).Do());
  EXPECT_EQ(back[0].value.AsInt(), 0);
  EXPECT_FALSE(K7SetPresetParametersCommand(nullptr, 7, 2, set).Do());
}

// The effect loader builds an effect from the settings (it holds their
// lock): the edit lets the render go and waits for the build, then writes
// with the render held.
TEST_F(ParamCommands, AnEffectEditWaitsForABuildWithTheRenderGoingOn) {
  auto* fx = new FakeFx();
  fx->values[3] = 0.25f;
  auto* effect = new CCorvelEffect(fx);
  Preset(1)->SetEffect(0, effect);
  std::atomic<bool> building{true}, waitedFree{false}, unwritten{false};
  // Plays the part of the loader. It keeps the settings lock for the whole wait, so the edit
  // cannot write before this thread has looked at the value.
  std::thread loader([&] {
    std::lock_guard<std::mutex> build(effect->SettingsLock());
    building = false;
    // The edit has tried once and let the render go again.
    waitedFree = WaitForOutcome([&] { return link.renderHolds.load() >= 1 && link.renderHeld.load() == 0; });
    // Read while the lock is still held; a changed value here would mean that the edit went past
    // the lock.
    unwritten = fx->values[3] == 0.25f;
  });
  // The edit must not start before the loader owns the lock. If it came first it would write 0.75
  // at once, and the loader would find the value already changed.
  ASSERT_TRUE(WaitForOutcome([&] { return !building.load(); }));
  ParamRecord set[] = {Rec(Pid::kEffectAParams.first + 3, CorvelValue::Float(0.75f))};
  EXPECT_TRUE(K7SetPresetParametersCommand(nullptr, 1, 1, set).Do());
  // Both flags are set by the loader thread, so they are final only after the join.
  loader.join();
  EXPECT_TRUE(waitedFree.load());
  EXPECT_TRUE(unwritten.load());
  EXPECT_FLOAT_EQ(fx->values[3], 0.75f);
  // One hold for the try that met the build and was given back, one for the write.
  EXPECT_EQ(link.renderHolds.load(), 2);
  EXPECT_EQ(link.renderHeld.load(), 0);
}

// An effect type edit sleeps at least once, and n busy polls cost n + 1 sleeps: 0 gives 1, 3 gives
// 4. The wait ends at kEffectLoadPolls, and Do succeeds even then.
TEST_F(ParamCommands, EffectTypeWaitsForTheLoaderAtMostFiveHundredPolls) {
  struct Case {
    const char* what;
    int32_t id;
    int insertBusy, masterBusy;
    int sleeps;
  } cases[] = {
      {"settled at once", Pid::kEffectAType, 0, 0, 1},
      {"inserts busy for three polls", Pid::kEffectAType, 3, 0, 4},
      {"master busy for two polls, effect B", Pid::kEffectBType, 0, 2, 3},
      {"never settles", Pid::kEffectAType, 100000, 0, kEffectLoadPolls},
      {"no effect type, no wait", Pid::kPresetTranspose, 5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.insertBusyPolls = c.insertBusy;
    link.masterBusyPolls = c.masterBusy;
    // The link lives through all the cases, so its counters start over for each one.
    link.sleeps = link.sleptMs = 0;
    ParamRecord r[] = {Rec(c.id, CorvelValue::Int(0))};
    ASSERT_TRUE(K7SetPresetParametersCommand(nullptr, 0, 1, r).Do());
    EXPECT_EQ(link.sleeps, c.sleeps);
    EXPECT_EQ(link.sleptMs, c.sleeps * kEffectLoadPollMs);
  }
}

TEST_F(ParamCommands, ControllerLabelsWriteSixteenAndUndoRestoresAllSixteen) {
  const std::u16string sixteen = u"ABCDEFGHIJKLMNOP";
  // Fills all sixteen places and leaves no terminator, so the checks build their strings with an
  // explicit length of 16.
  std::copy(sixteen.begin(), sixteen.end(), Preset(0)->controllerLabels[4]);
  K7SetPresetControllerLabelCommand c(nullptr, 0, 4, u"Filter Cutoff Amount");
  ASSERT_TRUE(c.Do());
  // Twenty characters went in; the last four, "ount", are cut off.
  EXPECT_EQ(std::u16string(Preset(0)->controllerLabels[4], 16), u"Filter Cutoff Am");
  K7GetPresetControllerLabelCommand get(nullptr, 0, 4);
  ASSERT_TRUE(get.Do());
  EXPECT_EQ(get.label, u"Filter C");  // the views read eight
  ASSERT_TRUE(c.Undo());
  // Looks past the eight characters the get command returns, since Undo must restore the other
  // eight too.
  EXPECT_EQ(std::u16string(Preset(0)->controllerLabels[4], 16), sixteen);

  // A label index of 16 counts as nothing to do and succeeds, whereas a preset that does not exist
  // is a failure.
  K7SetPresetControllerLabelCommand high(nullptr, 0, 16, u"x");
  EXPECT_TRUE(high.Do());  // changes nothing
  K7GetPresetControllerLabelCommand none(nullptr, 0, 16);
  EXPECT_TRUE(none.Do());
  EXPECT_TRUE(none.label.empty());
  EXPECT_FALSE(K7SetPresetControllerLabelCommand(nullptr, 8, 0, u"x").Do());
}

TEST_F(ParamCommands, VoiceSetReadsItsOldValuesAndTellsTheEngine) {
  ParamRecord r[] = {Rec(Pid::kVoiceGroup, CorvelValue::Int(5))};
  // Read before the edit, so the Undo check does not depend on the group the fixture starts with.
  ParamRecord before[] = {Rec(Pid::kVoiceGroup)};
  ASSERT_TRUE(K7GetVoiceParametersCommand(nullptr, 2, 0, 1, before).Do());

  // With null in place of the old values the command reads them itself, which gives Undo something
  // to restore.
  K7SetVoiceParametersCommand c(nullptr, 2, 0, 1, nullptr, r);
  EXPECT_TRUE(c.undoable);
  EXPECT_EQ(c.doChange.address.subIndex, 0);
  ASSERT_TRUE(c.Do());
  EXPECT_EQ(link.Calls(), "update 37/2");
  ParamRecord now[] = {Rec(Pid::kVoiceGroup)};
  ASSERT_TRUE(K7GetVoiceParametersCommand(nullptr, 2, 0, 1, now).Do());
  EXPECT_EQ(now[0].value.AsInt(), 5);
  ASSERT_TRUE(c.Undo());
  ASSERT_TRUE(K7GetVoiceParametersCommand(nullptr, 2, 0, 1, now).Do());
  EXPECT_EQ(now[0].value.AsInt(), before[0].value.AsInt());

  // Old and new values are the same records here, and the command is not undoable.
  K7SetVoiceParametersCommand same(nullptr, 2, 0, 1, r, r);
  EXPECT_FALSE(same.undoable);
  EXPECT_FALSE(K7SetVoiceParametersCommand(nullptr, 2, 5, 1, nullptr, r).Do());
  // The command that succeeded above fails once there is no engine.
  link.engine = false;
  EXPECT_FALSE(c.Do());
}

TEST_F(ParamCommands, ZoneSetHoldsTheEngineOnlyForSampleSettings) {
  struct Case {
    const char* what;
    int32_t id;
    CorvelValue value;
    const char* calls;
  } cases[] = {
      {"pan without the guard", CCorvelSampleZone::kIdPan, CorvelValue::Int(20), "update 307/0"},
      {"sample number inside the guard", CCorvelSampleZone::kIdSampleIndex, CorvelValue::Int(2),
       "quiesce; resume; update 38/0"},
      {"accepted mode inside the guard", CCorvelSampleZone::kIdMode, CorvelValue::Int(2),
       "quiesce; resume; update 873/0"},
  };
  // The cases share one zone and are not undone, so each edit lands on what the one before it
  // left. The update to the engine follows the resume, never inside the guard.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.calls.clear();
    ParamRecord r[] = {Rec(c.id, c.value)};
    K7SetSampleZoneParametersCommand cmd(nullptr, 0, 0, 1, 1, r);
    EXPECT_TRUE(cmd.Do());
    EXPECT_EQ(cmd.doChange.kind, kChangeParameters);
    EXPECT_EQ(link.Calls(), c.calls);
  }
}

TEST_F(ParamCommands, RefusedModeRestoresTheZoneAndIsNotRecorded) {
  PutZone(*Zone(0, 0, 1), CCorvelSampleZone::kIdPan, CorvelValue::Int(-10));
  // The order matters: the pan is already written and sent to the engine when the mode is refused.
  ParamRecord r[] = {Rec(CCorvelSampleZone::kIdPan, CorvelValue::Int(30)),
                     Rec(CCorvelSampleZone::kIdMode, CorvelValue::Int(9))};  // past the last mode
  // Declared before the processor, so it outlives any command that the processor still holds with
  // a pointer to it.
  RecordLog log;
  auto* cmd = new K7SetSampleZoneParametersCommand(nullptr, 0, 0, 1, 2, r);
  cmd->subscriber = &log;
  CommandProcessor p;
  EXPECT_FALSE(p.Submit(cmd, true));
  EXPECT_EQ(p.HistorySize(), 0u);
  ASSERT_EQ(log.records.size(), 1u);
  // A reload rather than a parameter change, because the whole zone was put back and not just one
  // value.
  EXPECT_EQ(log.records[0].kind, kChangeReloaded);
  EXPECT_EQ(log.records[0].address.subSubIndex, 1);
  // The pan written before the refusal is gone too, and nothing of it ran
  // outside the guard.
  CorvelValue pan;
  Zone(0, 0, 1)->Param(CCorvelSampleZone::kIdPan, pan, 0, nullptr, nullptr);
  EXPECT_EQ(pan.AsInt(), -10);
  EXPECT_EQ(link.Calls(), "update 307/0; quiesce; resume");
  // The guard is released on the refusal path as well.
  EXPECT_EQ(link.quiesced, 0);
}

// The engine cannot be paused for the sample number: what the pan before it
// wrote goes back, the views re-read the zone, and nothing is recorded; the
// Undo refused the same way leaves the zone as it is.
TEST_F(ParamCommands, ARefusedPauseTakesBackTheRecordsWrittenBeforeIt) {
  PutZone(*Zone(0, 0, 1), CCorvelSampleZone::kIdPan, CorvelValue::Int(-10));
  const int32_t sample = Zone(0, 0, 1)->sampleIndex;
  ParamRecord r[] = {Rec(CCorvelSampleZone::kIdPan, CorvelValue::Int(30)),
                     Rec(CCorvelSampleZone::kIdSampleIndex, CorvelValue::Int(2))};
  RecordLog log;
  auto* cmd = new K7SetSampleZoneParametersCommand(nullptr, 0, 0, 1, 2, r);
  cmd->subscriber = &log;
  CommandProcessor p;
  // The pan needs no guard and gets written; the sample number needs one, so the edit stops there.
  link.refuseQuiesce = true;
  EXPECT_FALSE(p.Submit(cmd, true));
  EXPECT_EQ(p.HistorySize(), 0u);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].kind, kChangeReloaded);
  CorvelValue pan;
  Zone(0, 0, 1)->Param(CCorvelSampleZone::kIdPan, pan, 0, nullptr, nullptr);
  EXPECT_EQ(pan.AsInt(), -10);
  EXPECT_EQ(Zone(0, 0, 1)->sampleIndex, sample);
  // The pan is sent twice, first as 30 and then put back to -10. After the refused mode above
  // there is no second update, as that restore ran inside the guard.
  EXPECT_EQ(link.Calls(), "update 307/0; quiesce refused; update 307/0");
  EXPECT_EQ(link.quiesced, 0);

  link.refuseQuiesce = false;
  K7SetSampleZoneParametersCommand set(nullptr, 0, 0, 1, 2, r);
  ASSERT_TRUE(set.Do());
  // Moving the zone off sample 2 needs the guard again, so the Undo can be refused too.
  link.refuseQuiesce = true;
  EXPECT_FALSE(set.Undo());
  EXPECT_EQ(Zone(0, 0, 1)->sampleIndex, 2);
  EXPECT_EQ(link.quiesced, 0);
}

// An undo that leaves the zone on its sample as the voices play it writes
// into the zone and its windows where they stand, with the render held; one
// that moves it off its sample or its range replaces the zone inside the
// guard.
TEST_F(ParamCommands, ZoneUndoHoldsTheEngineOnlyWhereTheSampleChanges) {
  struct Case {
    const char* what;
    int32_t id;
    CorvelValue value;
    // Whether Undo keeps the zone object and its key window or puts a new zone in their place.
    bool inPlace;
    const char* calls;
  } cases[] = {
      {"pan", CCorvelSampleZone::kIdPan, CorvelValue::Int(20), true, "update 307/0"},
      {"level", CCorvelSampleZone::kIdVolume, CorvelValue::Float(-12), true, "update 306/0"},
      {"low key", CCorvelSampleZone::kIdKeyLow, CorvelValue::Int(40), true, "update 309/0"},
      {"sample number", CCorvelSampleZone::kIdSampleIndex, CorvelValue::Int(2), false, "quiesce; resume"},
      {"mode", CCorvelSampleZone::kIdMode, CorvelValue::Int(2), false, "quiesce; resume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParamRecord r[] = {Rec(c.id, c.value)};
    K7SetSampleZoneParametersCommand cmd(nullptr, 0, 0, 1, 1, r);
    CorvelValue before;
    Zone(0, 0, 1)->Param(c.id, before, 0, nullptr, &link.Bank());
    ASSERT_TRUE(cmd.Do());
    // Taken after Do and only compared after Undo: a replaced zone may already be gone, so neither
    // pointer is followed then.
    const CCorvelSampleZone* zone = Zone(0, 0, 1);
    const CCorvelTrapWin* keys = zone->GetKeyWindow();
    link.calls.clear();
    ASSERT_TRUE(cmd.Undo());
    EXPECT_EQ(link.Calls(), c.calls);
    EXPECT_EQ(Zone(0, 0, 1) == zone, c.inPlace);
    EXPECT_EQ(Zone(0, 0, 1)->GetKeyWindow() == keys, c.inPlace);
    CorvelValue after;
    Zone(0, 0, 1)->Param(c.id, after, 0, nullptr, &link.Bank());
    EXPECT_EQ(after.kind, before.kind);
    // The conditional brings both kinds to one floating type, which is exact for the small ints
    // used here.
    EXPECT_EQ(after.kind == kCorvelValueFloat ? after.AsFloat() : after.AsInt(),
              before.kind == kCorvelValueFloat ? before.AsFloat() : before.AsInt());
  }
}

// A zone's solo silences the voice's other zones; an undo in place keeps
// that standing for the solos as they are at the undo.
TEST_F(ParamCommands, ZoneUndoInPlaceKeepsTheVoicesSoloStanding) {
  // Makes a command that switches the solo of one zone; the caller owns it.
  const auto solo = [](int zone, int on) {
    ParamRecord r[] = {Rec(CCorvelSampleZone::kIdSolo, CorvelValue::Int(on))};
    return new K7SetSampleZoneParametersCommand(nullptr, 0, 0, static_cast<uint16_t>(zone), 1, r);
  };
  std::unique_ptr<K7SetSampleZoneParametersCommand> on(solo(1, 1));
  ASSERT_TRUE(on->Do());
  // The bit of value 2 marks zone 0 as silenced by the solo of another zone.
  EXPECT_EQ(Zone(0, 0, 0)->silenceFlags & 2, 2);
  ASSERT_TRUE(on->Undo());
  EXPECT_EQ(Zone(0, 0, 0)->silenceFlags & 2, 0);

  // Built while zone 1 plays solo, undone after it stopped: zone 0 sounds.
  ASSERT_TRUE(on->Do());
  ParamRecord pan[] = {Rec(CCorvelSampleZone::kIdPan, CorvelValue::Int(30))};
  K7SetSampleZoneParametersCommand panned(nullptr, 0, 0, 0, 1, pan);
  ASSERT_TRUE(panned.Do());
  std::unique_ptr<K7SetSampleZoneParametersCommand> off(solo(1, 0));
  ASSERT_TRUE(off->Do());
  // The zone state this command kept has the silence bit set. Copied back as it is, it would mute
  // zone 0 with no solo left, so the bit has to follow the present solos.
  ASSERT_TRUE(panned.Undo());
  EXPECT_EQ(Zone(0, 0, 0)->silenceFlags & 2, 0);
}

TEST_F(ParamCommands, ZoneUndoPutsBackTheZoneAsBuiltWhateverCameBetween) {
  ParamRecord r[] = {Rec(CCorvelSampleZone::kIdPan, CorvelValue::Int(30))};
  K7SetSampleZoneParametersCommand cmd(nullptr, 1, 0, 0, 1, r);
  ASSERT_TRUE(cmd.Do());
  Zone(1, 0, 0)->originalKey = 33;  // another edit in between
  link.calls.clear();
  ASSERT_TRUE(cmd.Undo());
  // Undo goes beyond its own record: the key changed in between is put back as well and has its
  // own update, 44, beside the 307 of the pan.
  EXPECT_EQ(link.Calls(), "update 44/1; update 307/1");
  // This zone starts with the default key, so a fresh zone supplies the value to compare with.
  EXPECT_EQ(Zone(1, 0, 0)->originalKey, CCorvelSampleZone().originalKey);
  CorvelValue pan;
  Zone(1, 0, 0)->Param(CCorvelSampleZone::kIdPan, pan, 0, nullptr, nullptr);
  EXPECT_EQ(pan.AsInt(), 0);
  // A zone that was missing when built has nothing to restore.
  EXPECT_TRUE(K7SetSampleZoneParametersCommand(nullptr, 1, 0, 7, 1, r).Undo());
  // For the same missing zone Do reports a failure.
  EXPECT_FALSE(K7SetSampleZoneParametersCommand(nullptr, 1, 0, 7, 1, r).Do());
}

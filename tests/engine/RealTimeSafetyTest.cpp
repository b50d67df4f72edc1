#include <gtest/gtest.h>

#include <functional>

#include "EngineRig.h"
#include "engine/core/CorvelEngine.h"

namespace {

// The test bank, counting how often the engine looks a preset up: the work a
// note does on the audio thread, whatever else it starts.
class CountingBank : public CCorvelModelBank {
 public:
  explicit CountingBank(TestBank& b) : CCorvelModelBank(&b.presets, &b.samples) {}
  const CCorvelPreset* GetPreset(int program) const override {
    ++lookups;
    return CCorvelModelBank::GetPreset(program);
  }
  mutable int lookups = 0;
};

struct LinkRig {
  TestClock clock;
  CCorvelMidi midi;
  TestBank bank;
  CountingBank counting{bank};
  std::unique_ptr<CCorvelExecution> x;

  LinkRig() {
    midi.clock = TestClock::Read;
    midi.clockContext = &clock;
    x = std::make_unique<CCorvelExecution>(44100, 128, &midi, 0);
    x->AttachBank(&counting);
  }
  void Admit() { x->AdmitPendingVoices(0, 0, 1e9, 1e9, false); }
};

}  // namespace

// Two presets of a bank file that link each other many times over: one note
// must not walk every path of the cycle (that grows as links^depth).
TEST(LinkWalk, MutualLinksStayBounded) {
  struct Case {
    const char* name;
    int soloMode;  // 0: no voice; else a solo voice on preset 0, released to return to a held key
  } cases[] = {{"note-on", 0}, {"return to a held key", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig r;
    r.bank.Preset(0);
    r.bank.Preset(1);
    if (c.soloMode) r.bank.AddVoice(0, c.soloMode);
    for (int i = 0; i < 8; ++i) {
      r.bank.AddLink(0, 1);
      r.bank.AddLink(1, 0);
    }
    r.counting.lookups = 0;
    r.x->NoteOn(0, 60, 100, false, 0);
    EXPECT_LT(r.counting.lookups, 100);
    if (!c.soloMode) continue;
    r.Admit();
    r.x->NoteOn(0, 62, 100, false, 0);
    r.Admit();
    ASSERT_GT(r.x->ChannelVoices(0).GetCount(), 0);
    r.counting.lookups = 0;
    r.x->NoteOff(0, 62, 64, false);
    EXPECT_LT(r.counting.lookups, 100);
    // The return still lands: the solo voice carries on at the held key.
    bool onHeldKey = false;
    for (const CCorvelRTVoice* v = FirstVoice(r.x->ChannelVoices(0)); v; v = v->Next())
      onHeldKey = onHeldKey || (v->key == 60 && v->gate && !v->fading);
    for (const CCorvelRTVoice* v = FirstVoice(r.x->PendingVoices()); v; v = v->Next())
      onHeldKey = onHeldKey || v->key == 60;
    EXPECT_TRUE(onHeldKey) << Describe(*r.x, 0);
  }
}

// A block that does not end within the pause's wait (a hung driver callback,
// stood in for here by a block that is begun and never ended): every change
// that needs the pause is refused and leaves the engine as it was, and the
// engine is not left paused.
TEST(PauseTimeOut, ChangesAreRefusedWhileABlockRuns) {
  CCorvelEngine engine(44100, 128, 0);
  ASSERT_TRUE(engine.Valid());
  CCorvelExecution* x = engine.Execution();
  TestBank bank;
  bank.AddVoice(0);
  bank.AddVoice(1);
  x->AttachBank(&bank.view);
  x->NoteOn(0, 60, 100, false, 0);
  x->AdmitPendingVoices(0, 0, 1e9, 1e9, true);
  ASSERT_EQ(Describe(*x, 0), "60g");
  x->SetPauseWaitSteps(3);
  ASSERT_TRUE(x->BeginBlock());

  CorvelMultisetupState multisetup;
  multisetup.parts[0].program = 1;
  multisetup.parts[1].outputBus = 2;
  struct Case {
    const char* name;
    std::function<bool()> change;  // false: reported as refused
  } cases[] = {
      {"silence", [&] { return engine.Silence(true); }},
      {"reset", [&] {
         bool changed = true;
         const bool done = x->Reset(&changed);
         EXPECT_FALSE(changed);
         return done;
       }},
      {"program change", [&] { engine.SetValue(321, 0, CorvelValue::Int(1)); return false; }},
      {"output routing", [&] { engine.SetValue(628, 1, CorvelValue::Int(2)); return false; }},
      {"multisetup", [&] { engine.LoadMultisetup(&multisetup); return false; }},
      {"reset all", [&] { x->ResetAll(); return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.change());
    EXPECT_EQ(Describe(*x, 0), "60g");
    EXPECT_EQ(x->Channel(0).program, 0);
    EXPECT_EQ(x->Channel(1).outputBus, -1);
    EXPECT_FALSE(x->RoutingChangePending());
    EXPECT_EQ(x->Bank(), &bank.view);
    EXPECT_FALSE(x->Paused());
  }
  x->EndBlock();

  // Once the block has ended the same change goes through.
  EXPECT_TRUE(engine.Silence(true));
  EXPECT_EQ(Describe(*x, 0), "");
  EXPECT_TRUE(x->BeginBlock());
  x->EndBlock();
}

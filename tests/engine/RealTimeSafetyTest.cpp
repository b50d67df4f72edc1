#include <gtest/gtest.h>

#include "EngineRig.h"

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

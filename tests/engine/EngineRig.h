#pragma once
// A bank built in memory for the engine tests: presets by program number, each
// with voices whose key mode, assign group and windows the test sets, and a
// clock the test controls.
#include <memory>
#include <string>

#include "engine/voice/CorvelModelBank.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelList.h"

struct TestClock {
  uint64_t now = 1000;
  static uint64_t Read(void* self) { return ++static_cast<TestClock*>(self)->now; }
};

class TestSampleList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
};

class TestBank {
 public:
  TestBank() : view(&presets, &samples) {}

  // A preset at a program number with no voices.
  CCorvelPreset* Preset(int program) {
    if (CCorvelPreset* p = presets.GetPreset(program)) return p;
    auto* p = new CCorvelPreset();
    while (p->GetVoices()->GetCount() > 0) delete p->GetVoices()->RemoveAt(0);
    presets.ReplaceAt(p, program);
    return p;
  }
  CCorvelVoice* AddVoice(int program, int mode = 0, int group = 0) {
    auto* v = new CCorvelVoice();
    v->GetOscillator()->keyMode = static_cast<uint8_t>(mode);
    v->GetOscillator()->UpdateReleaseTrigger();
    v->GetOscillator()->keyAssignGroup = static_cast<uint8_t>(group);
    Preset(program)->GetVoices()->Append(v);
    return v;
  }
  CCorvelVoice* AddLink(int program, int target) {
    auto* l = new CCorvelVoice();
    l->GetOscillator()->linkFlag = 1;
    l->GetOscillator()->linkTarget = static_cast<int16_t>(target);
    Preset(program)->GetLinks()->Append(l);
    return l;
  }

  CCorvelPresetList presets;
  TestSampleList samples;
  CCorvelModelBank view;
};

// The voices of a channel, pending ones last, as "key state" words: g gated,
// u released or never gated, f fading.
inline std::string Describe(const CCorvelExecution& x, int channel) {
  std::string s;
  auto add = [&](const CCorvelRTVoice* v) {
    if (!s.empty()) s += ' ';
    s += std::to_string(v->key);
    s += v->fading ? 'f' : (v->gate ? 'g' : 'u');
  };
  for (const CCorvelRTVoice* v = FirstVoice(x.ChannelVoices(channel)); v; v = v->Next()) add(v);
  for (const CCorvelRTVoice* v = FirstVoice(x.PendingVoices()); v; v = v->Next())
    if (v->channel == channel) add(v);
  return s;
}

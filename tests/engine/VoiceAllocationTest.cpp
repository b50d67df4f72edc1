#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineRig.h"

namespace {

struct Rig {
  TestClock clock;
  CCorvelMidi midi;
  TestBank bank;
  std::unique_ptr<CCorvelExecution> x;

  Rig() {
    midi.clock = TestClock::Read;
    midi.clockContext = &clock;
    x = std::make_unique<CCorvelExecution>(44100, 128, &midi, 0);
    x->AttachBank(&bank.view);
  }
  // Admission with a budget no voice reaches, so only the groups decide.
  void Admit(bool realTime) { x->AdmitPendingVoices(0, 0, 1e9, 1e9, realTime); }
};

// Events: "+60" note-on, "-60" note-off, each followed by an admission.
void Play(Rig& r, const std::string& events, bool realTime, int channel = 0) {
  size_t i = 0;
  while (i < events.size()) {
    if (events[i] == ' ') {
      ++i;
      continue;
    }
    const bool on = events[i] == '+';
    size_t end = events.find(' ', i);
    if (end == std::string::npos) end = events.size();
    const int key = std::stoi(events.substr(i + 1, end - i - 1));
    if (on)
      r.x->NoteOn(channel, key, 100, false, 0);
    else
      r.x->NoteOff(channel, key, 64, false);
    r.Admit(realTime);
    i = end;
  }
}

struct ModeCase {
  int mode;
  const char* events;
  const char* expected;
};

TEST(VoiceModes, NoteSequences) {
  const ModeCase cases[] = {
      {0, "+60 +64", "60g 64g"},
      {0, "+60 +64 -60", "60u 64g"},
      {2, "+60 +64", "64g"},          // the one voice is retriggered
      {2, "+60 +64 -64", "64u"},
      {3, "+60 +64", "60g"},          // a held lower key blocks
      {3, "+64 +60", "60g"},
      {4, "+64 +60", "64g"},          // a held higher key blocks
      {5, "+60 +64 -64", "60g"},      // back to the last held key
      {6, "+60 +64", "60g"},
      {6, "+60 +64 -60", "64g"},      // the voice moves to the key still held
      {6, "+64 +60 -60", "64g"},      // and returns from the lower key
      {7, "+60 +64 -64", "60g"},
      {8, "+60 +64 -64", "60g"},
      {5, "+60 +64 -64 -60", "60u"},  // nothing left to return to: released
      {9, "+60", ""},                 // release-trigger: nothing at note-on
      {9, "+60 -60", "60u"},
      {10, "+60 -60", "60u"},
      {11, "+60 +64 -64", ""},        // another key still held
      {11, "+60 +64 -64 -60", "60u"},
      {12, "+60 -60", "60u"},
  };
  for (const ModeCase& c : cases) {
    Rig r;
    r.bank.AddVoice(0, c.mode);
    Play(r, c.events, false);
    EXPECT_EQ(Describe(*r.x, 0), c.expected) << "mode " << c.mode << ": " << c.events;
  }
}

TEST(VoiceModes, ReleaseTriggerVelocity) {
  struct Case {
    int mode;
    float velocity;
  };
  for (const Case c : {Case{9, 20 / 127.0f}, {10, 100 / 127.0f}, {12, 100 / 127.0f}}) {
    Rig r;
    r.bank.AddVoice(0, c.mode);
    r.x->NoteOn(0, 60, 100, false, 0);
    r.x->NoteOff(0, 60, 20, false);
    ASSERT_NE(FirstVoice(r.x->PendingVoices()), nullptr) << c.mode;
    EXPECT_FLOAT_EQ(FirstVoice(r.x->PendingVoices())->velocity, c.velocity) << c.mode;
    EXPECT_FALSE(FirstVoice(r.x->PendingVoices())->gate) << c.mode;
  }
}

struct GroupCase {
  int group;
  const char* events;
  bool realTime;
  const char* expected;
};

TEST(AssignGroups, LimitsAndFades) {
  const GroupCase cases[] = {
      {0, "+60 +61 +62 +63 +64", true, "60g 61g 62g 63g 64g"},
      {7, "+60 +61 +62 +63 +64", true, "60f 61g 62g 63g 64g"},      // oldest held
      {7, "+60 +61 +62 +63 -61 +64", true, "60g 61f 62g 63g 64g"},  // oldest released first
      {15, "+60 +62", true, "60f 62g"},
      {15, "+60 +62", false, "60g 62g"},                             // offline: no limits
      {48, "+60 +61 +60", true, "60f 61g 60g"},                      // one per key
      {44, "+60 +60 +60", true, "60f 60g 60g"},                      // two per key
  };
  for (const GroupCase& c : cases) {
    Rig r;
    r.bank.AddVoice(0, 0, c.group);
    Play(r, c.events, c.realTime);
    EXPECT_EQ(Describe(*r.x, 0), c.expected) << "group " << c.group << ": " << c.events;
  }
}

TEST(AssignGroups, FadedVoiceKeepsCountingUntilFreed) {
  Rig r;
  r.bank.AddVoice(0, 0, 11);  // two per channel
  Play(r, "+60 +61 +62", true);
  EXPECT_EQ(r.x->Channel(0).groupCount[11], 3);
  EXPECT_EQ(Describe(*r.x, 0), "60f 61g 62g");
  r.x->FreeVoice(FirstVoice(r.x->ChannelVoices(0)));
  EXPECT_EQ(r.x->Channel(0).groupCount[11], 2);
}

TEST(Admission, BudgetAndShedding) {
  Rig r;
  r.bank.AddVoice(0);
  for (int k = 60; k < 63; ++k) r.x->NoteOn(0, k, 100, false, 0);
  for (CCorvelRTVoice* v = FirstVoice(r.x->PendingVoices()); v; v = v->Next()) v->cost = 1.0f;
  r.x->AdmitPendingVoices(100, 1500, 1741, 1392, true);
  // 1600 and 1700 fit, 1800 waits; all three pass the soft threshold, so three
  // units are shed from the sounding voices.
  EXPECT_EQ(Describe(*r.x, 0), "60f 61f 62g");
  EXPECT_EQ(r.x->PendingVoices().GetCount(), 1);
  EXPECT_TRUE(r.x->HeavyLoad());
  // Offline everything is admitted whatever the budget.
  r.x->AdmitPendingVoices(100, 1e6, 1, 0, false);
  EXPECT_EQ(r.x->PendingVoices().GetCount(), 0);
}

TEST(Admission, NoteOffFreesPendingVoice) {
  Rig r;
  r.bank.AddVoice(0);
  r.x->NoteOn(0, 60, 100, false, 0);
  ASSERT_EQ(r.x->PendingVoices().GetCount(), 1);
  r.x->NoteOff(0, 60, 64, false);
  EXPECT_EQ(r.x->PendingVoices().GetCount(), 0);
  EXPECT_EQ(r.x->FreeVoices().GetCount(), CCorvelExecution::kVoices);
}

TEST(Stealing, ReleasedBeforeHeldFromTheLastChannel) {
  Rig r;
  r.bank.AddVoice(0);
  for (int ch = 0; ch < 2; ++ch)
    for (int k = 0; k < 128; ++k) r.x->NoteOn(ch, k, 100, false, 0);
  r.Admit(false);
  ASSERT_EQ(r.x->FreeVoices().GetCount(), 0);
  r.x->NoteOff(0, 5, 64, false);
  r.x->NoteOn(2, 60, 100, false, 0);  // takes the released voice
  EXPECT_EQ(r.x->ChannelVoices(0).GetCount(), 127);
  EXPECT_EQ(r.x->ChannelVoices(1).GetCount(), 128);
  r.x->NoteOn(2, 61, 100, false, 0);  // then the oldest held voice of channel 1
  EXPECT_EQ(r.x->ChannelVoices(1).GetCount(), 127);
  EXPECT_NE(FirstVoice(r.x->ChannelVoices(1))->key, 0);
}

TEST(NoteOn, PerNoteLimitKeepsTheKeyHeld) {
  Rig r;
  for (int i = 0; i < 40; ++i) r.bank.AddVoice(0);
  r.x->NoteOn(0, 60, 100, false, 0);
  EXPECT_EQ(r.x->PendingVoices().GetCount(), 32);
  EXPECT_EQ(r.x->Channel(0).heldKeys, 1);
}

TEST(NoteOn, Links) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> links;  // from, to
    int voices;
  };
  const Case cases[] = {
      {"self link plays twice", {{0, 0}}, 2},
      {"chain", {{0, 1}, {1, 2}}, 3},
      {"cycle between two presets", {{0, 1}, {1, 0}}, 3},  // each preset again once at most, like a self link
  };
  for (const Case& c : cases) {
    Rig r;
    for (int p = 0; p < 3; ++p) r.bank.AddVoice(p);
    for (auto [from, to] : c.links) r.bank.AddLink(from, to);
    r.x->NoteOn(0, 60, 100, false, 0);
    EXPECT_EQ(r.x->PendingVoices().GetCount(), c.voices) << c.name;
  }
  // A cycle whose presets start no voices ends as well.
  Rig r;
  r.bank.Preset(1);
  r.bank.Preset(2);
  r.bank.AddLink(1, 2);
  r.bank.AddLink(2, 1);
  r.bank.AddLink(1, 2);
  r.x->SetChannelProgram(0, 1);
  r.x->NoteOn(0, 60, 100, false, 0);
  EXPECT_EQ(r.x->PendingVoices().GetCount(), 0);
}

TEST(NoteOn, WindowsSelectVoices) {
  Rig r;
  CCorvelVoice* low = r.bank.AddVoice(0);
  *low->GetKeyWindow() = CCorvelTrapWin(0, 0, 0, 59);
  CCorvelVoice* soft = r.bank.AddVoice(0);
  *soft->GetVelocityWindow() = CCorvelTrapWin(0, 0, 0, 63);
  r.x->NoteOn(0, 40, 50, false, 0);  // both
  r.x->NoteOn(0, 70, 50, false, 0);  // only the soft one
  r.x->NoteOn(0, 70, 100, false, 0);  // neither
  EXPECT_EQ(r.x->PendingVoices().GetCount(), 3);
  // A transposed key beyond the keyboard reads the top of the key window and
  // counts nothing outside the key counters.
  r.bank.Preset(0)->transpose = 24;
  r.x->NoteOn(0, 120, 50, false, 0);
  EXPECT_EQ(r.x->PendingVoices().GetCount(), 4);
}

// Keys 24..35 of the preset set the channel's key-controller value.
void KeyControllerWindow(CCorvelPreset* p) {
  p->windowEnable = 1;
  p->windowLow = 24;
  p->windowHigh = 35;
  p->UpdateWindowScale();
}

TEST(NoteOn, KeyControllerWindowPlaysNothing) {
  Rig r;
  r.bank.AddVoice(0);
  KeyControllerWindow(r.bank.Preset(0));
  r.x->NoteOn(0, 30, 100, false, 0);
  EXPECT_EQ(r.x->PendingVoices().GetCount(), 0);
  EXPECT_EQ(r.x->Channel(0).keyCCKey, 30);
  EXPECT_NEAR(r.x->Channel(0).keyCCValue, 6.0f / 11, 1e-6);
  r.x->NoteOff(0, 30, 64, false);
  r.x->NoteOn(0, 60, 100, false, 0);
  EXPECT_EQ(r.x->Channel(0).heldKeys, 1);  // the window key never counted
}

// The voices of a channel as keys, oldest first.
std::vector<int> KeysOf(const CCorvelExecution& x, int channel) {
  std::vector<int> keys;
  for (const CCorvelRTVoice* v = FirstVoice(x.ChannelVoices(channel)); v; v = v->Next()) keys.push_back(v->key);
  return keys;
}

CCorvelRTVoice* VoiceOn(const CCorvelExecution& x, int channel, int key) {
  for (const CCorvelRTVoice* v = FirstVoice(x.ChannelVoices(channel)); v; v = v->Next())
    if (v->key == key) return const_cast<CCorvelRTVoice*>(v);
  return nullptr;
}

TEST(Stealing, OrderAcrossChannelsAndFadingVoicesLast) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> released, faded;  // (channel, key)
    std::pair<int, int> stolen;
  };
  const Case cases[] = {
      {"released on the higher channel first", {{3, 10}, {5, 20}}, {}, {5, 20}},
      {"the oldest released voice of that channel", {{5, 30}, {5, 20}}, {}, {5, 20}},
      {"a fading voice is passed over for a released one", {{3, 10}}, {{5, 0}}, {3, 10}},
      {"a fading voice is passed over for a held one", {}, {{5, 0}}, {5, 1}},
      {"held voices from the higher channel, oldest first", {}, {}, {5, 0}},
  };
  for (const Case& c : cases) {
    Rig r;
    r.bank.AddVoice(0);
    for (int ch : {3, 5})
      for (int k = 0; k < 128; ++k) r.x->NoteOn(ch, k, 100, false, 0);
    r.Admit(false);
    ASSERT_EQ(r.x->FreeVoices().GetCount(), 0);
    for (auto [ch, k] : c.released) r.x->NoteOff(ch, k, 64, false);
    for (auto [ch, k] : c.faded) VoiceOn(*r.x, ch, k)->Fade();
    r.x->NoteOn(0, 60, 100, false, 0);
    EXPECT_EQ(Describe(*r.x, 0), "60g") << c.name;
    for (int ch : {3, 5}) {
      const std::vector<int> keys = KeysOf(*r.x, ch);
      const bool gone = std::find(keys.begin(), keys.end(), c.stolen.second) == keys.end();
      EXPECT_EQ(gone, ch == c.stolen.first) << c.name << ": channel " << ch;
      EXPECT_EQ(keys.size(), ch == c.stolen.first ? 127u : 128u) << c.name << ": channel " << ch;
    }
  }
}

TEST(HeldKeys, AStolenKeyStillCountsOffAndReleaseTriggerVoicesSoundAgain) {
  Rig r;
  r.bank.AddVoice(0);
  r.bank.AddVoice(0, 11);  // sounds on a release when no key of the channel is held
  r.x->NoteOn(5, 60, 100, false, 0);
  r.Admit(false);
  // Fill the pool from lower channels: the last note steals the held voice of channel 5.
  for (int ch = 0; ch < 2; ++ch)
    for (int k = 0; k < 128; ++k) r.x->NoteOn(ch, k, 100, false, 0);
  r.Admit(false);
  ASSERT_EQ(Describe(*r.x, 5), "");
  EXPECT_EQ(r.x->Channel(5).heldKeys, 1);  // the key is still down
  r.x->NoteOff(5, 60, 64, false);
  EXPECT_EQ(r.x->Channel(5).heldKeys, 0);
  EXPECT_EQ(Describe(*r.x, 5), "60u");  // the release-trigger voice
}

TEST(HeldKeys, NoteOffBelowNoneHeldClearsTheFirstKeyBlock) {
  Rig r;
  r.bank.AddVoice(0);
  r.x->blockCounter = 50;
  r.x->NoteOn(0, 60, 100, false, 0);
  EXPECT_EQ(r.x->Channel(0).firstKeyBlock, 50);
  r.x->NoteOff(0, 60, 64, false);
  EXPECT_EQ(r.x->Channel(0).heldKeys, 0);
  EXPECT_EQ(r.x->Channel(0).firstKeyBlock, 50);  // down to 0, not below
  r.x->NoteOff(0, 61, 64, false);                // a key that never went down
  EXPECT_EQ(r.x->Channel(0).heldKeys, 0);
  EXPECT_EQ(r.x->Channel(0).firstKeyBlock, 0);
}

TEST(NoteOn, KeyControllerWindowReachesTheSoundingVoices) {
  Rig r;
  r.bank.AddVoice(0);
  r.bank.AddVoice(1);
  KeyControllerWindow(r.bank.Preset(0));
  r.x->NoteOn(0, 60, 100, false, 0);
  r.x->NoteOn(0, 64, 100, false, 0);
  r.x->SetChannelProgram(1, 1);
  r.x->NoteOn(1, 60, 100, false, 0);
  r.Admit(false);
  r.x->NoteOn(0, 30, 100, false, 0);
  for (int key : {60, 64}) EXPECT_NEAR(VoiceOn(*r.x, 0, key)->keyCCWindow, 6.0f / 11, 1e-6) << key;
  EXPECT_EQ(VoiceOn(*r.x, 1, 60)->keyCCWindow, 0.0f);  // another channel's voice
}

TEST(Resets, ChannelResetLeavesOtherChannels) {
  Rig r;
  r.bank.AddVoice(0);
  r.x->NoteOn(5, 60, 100, false, 0);
  r.x->NoteOn(6, 60, 100, false, 0);
  r.x->ResetChannel(5);
  EXPECT_EQ(r.x->Channel(5).heldKeys, 0);
  EXPECT_EQ(r.x->Channel(6).heldKeys, 1);
  EXPECT_EQ(Describe(*r.x, 5), "");
  EXPECT_EQ(Describe(*r.x, 6), "60g");
  r.Admit(false);
  r.x->ChannelNotesOff(6);
  EXPECT_EQ(Describe(*r.x, 6), "60u");
}

}  // namespace

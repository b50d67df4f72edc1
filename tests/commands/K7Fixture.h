/*
 * Stands in for the engine so that edit commands can be run and checked without one. A command
 * reaches the fake through the installed link; its requests end up as strings in one ordered list
 * or as counters, while edits go to a real data manager's bank. Public fields choose the fake's
 * answers, so a test sets them before it runs the command. The quiesce depth is shared: it marks
 * the parameter updates and multisetup reloads that arrive inside a pause.
 */
#pragma once
// A bank held by a data manager of its own, and an engine link that logs what
// the commands ask of the engine: silence, parameter updates, master values,
// sleeps and the quiesce guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "commands/K7Command.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

class FakeEngineLink : public K7EngineLink {
 public:
  FakeEngineLink() : manager(false, 0, 0, nullptr) {}
  CCorvelDataManager* DataManager() override { return &manager; }
  bool HasEngine() override { return engine; }
  bool HasExecution() override { return execution; }
  void Silence() override { calls.push_back("silence"); }
  void UpdateParameter(int32_t id, int32_t index) override {
    // The suffix lets a test check order: id 38, index 1 logs "update 38/1 held" between
    // BeginQuiesce and EndQuiesce, and "update 38/1" outside them.
    calls.push_back("update " + std::to_string(id) + "/" + std::to_string(index) + (quiesced ? " held" : ""));
  }
  void SetParameter(int32_t id, float value) override {
    // std::to_string writes a float with six decimals, so an expected string needs "0.500000", not
    // "0.5".
    calls.push_back("float " + std::to_string(id) + "=" + std::to_string(value));
  }
  void SetParameterInt(int32_t id, int32_t value) override {
    calls.push_back("int " + std::to_string(id) + "=" + std::to_string(value));
  }
  float MasterGain() override { return gain; }
  float MasterTuning() override { return tuning; }
  int32_t MasterTranspose() override { return transpose; }
  bool LimitersOn() override { return limiters; }
  int32_t LimiterSetting() override { return limiterSetting; }
  // Each poll uses up one busy answer: a count of 2 gives true, true, then false. The test for > 0
  // comes first, so the counter stops at 0 however often it is polled.
  bool InsertEffectsPending() override { return insertBusyPolls > 0 && insertBusyPolls-- > 0; }
  bool MasterEffectsPending() override { return masterBusyPolls > 0 && masterBusyPolls-- > 0; }
  // Returns at once and only adds up the request, so a command's wait loop takes no real time.
  void SleepMs(int32_t ms) override {
    ++sleeps;
    sleptMs += ms;
  }
  bool BeginQuiesce(bool) override {
    if (refuseQuiesce) {
      // A refusal is logged but leaves the depth alone. A caller that gets false must not call
      // EndQuiesce, or the depth drops to -1, and any nonzero depth counts as held.
      calls.push_back("quiesce refused");
      return false;
    }
    ++quiesced;
    calls.push_back("quiesce");
    return true;
  }
  void EndQuiesce() override {
    --quiesced;
    calls.push_back("resume");
  }
  // Counted, not logged: most edits hold the render.
  bool HoldRender() override {
    // renderHolds is the running total and renderHeld the current balance, which is back at 0 once
    // every hold has been released.
    ++renderHolds;
    ++renderHeld;
    return true;
  }
  void ReleaseRender() override { --renderHeld; }

  int32_t LoadBank(CCorvelFile* file, const std::u16string& name, bool merge,
                   CCorvelTocEntryList* entries) override {
    // The entry tells whether a choice of entries came along, for example "merge chosen" against
    // plain "merge".
    calls.push_back(std::string(merge ? "merge" : "load") + (entries ? " chosen" : ""));
    loadedNames.push_back(name);
    int32_t status = merge ? manager.MergeBankFile(&file, entries, nullptr) : manager.OpenBank(file, nullptr);
    // The bank has already been read here, so a scripted failure still leaves its effect in the
    // manager. Any value from 0 up replaces the real status; -1 lets it through.
    return scriptedStatus >= 0 ? scriptedStatus : status;
  }
  // The path as it stands, read as an ordinary bank file.
  int32_t LoadFile(const std::filesystem::path& path, bool merge, CCorvelTocEntryList* entries) override {
    // Going through LoadBank gives a path the same log entry, recorded name and scripted status as
    // an open file.
    return LoadBank(new CCorvelPCFile(path), path.u16string(), merge, entries);
  }
  void NewBank() override {
    calls.push_back("new bank");
    manager.NewBank();
  }
  CorvelProgressClient* Progress() override { return &progress; }
  int32_t CurrentChannel() override { return channel; }
  int32_t ChannelProgram(int32_t) override { return program; }
  void SetChannelPreset(int32_t preset, int32_t ch) override {
    calls.push_back("channel " + std::to_string(ch) + " preset " + std::to_string(preset));
    // One program serves all channels: after preset 5 is set on channel 2, ChannelProgram returns
    // 5 for any channel.
    program = preset;
  }
  int32_t SampleRate() override { return engine ? rate : 0; }

  // The live mix stands in the fake's own multisetup.
  void ReloadMultisetup() override { calls.push_back(std::string("reload multisetup") + (quiesced ? " held" : "")); }
  bool CaptureLiveMix(CCorvelMultiSetup* into) override {
    // Logged before the execution check, so a failed capture shows up too; in that case the target
    // is left untouched.
    calls.push_back("capture");
    if (!execution) return false;
    CopyMix(live, into);
    return true;
  }
  void LoadLiveMix(const CCorvelMultiSetup& mix) override {
    // Only part 0's preset number is logged, which is enough to tell mixes apart if they differ
    // there.
    calls.push_back("load mix " + std::to_string(mix.parts[0].presetNumber));
    CopyMix(mix, &live);
  }
  void SetMixValue(int32_t id, int32_t index, const CorvelValue& value) override {
    // Every request is logged, but only the ids below with an index in range change the live mix:
    // id 629 with index 4 leaves just a log entry. The log has the full integer, the mix its 8-bit
    // form.
    calls.push_back("set " + std::to_string(id) + "/" + std::to_string(index) + "=" + std::to_string(value.AsInt()));
    if (index >= 0 && index < CCorvelMultiSetup::kParts) {
      if (id == 323) live.parts[index].volume = static_cast<uint8_t>(value.AsInt());
      if (id == 628) live.parts[index].outputBus = static_cast<int8_t>(value.AsInt());
    }
    if (id == 629 && index >= 0 && index < 4) live.masterOutputs[index] = static_cast<int8_t>(value.AsInt());
  }
  int32_t OutputPairBuffered(int32_t pair) override {
    // Without asio the answer is -1 whatever the list holds. With it, a list of 0 and 2 gives 1
    // for pair 2 and 0 for pair 1.
    if (!asio) return -1;
    for (int32_t p : bufferedPairs)
      if (p == pair) return 1;
    return 0;
  }
  void RestartDriver() override { calls.push_back("restart driver"); }
  // Copies the parts, master outputs and tempo; anything else in the target keeps its value.
  static void CopyMix(const CCorvelMultiSetup& from, CCorvelMultiSetup* to) {
    std::copy(std::begin(from.parts), std::end(from.parts), to->parts);
    std::copy(std::begin(from.masterOutputs), std::end(from.masterOutputs), to->masterOutputs);
    to->tempo = from.tempo;
  }

  CCorvelData& Bank() { return *manager.GetBank(); }
  // Joins the log in call order, as in "quiesce; update 38/1 held; resume", and gives an empty
  // string when nothing was logged.
  std::string Calls() const {
    std::string all;
    for (const std::string& c : calls) all += (all.empty() ? "" : "; ") + c;
    return all;
  }

  CCorvelDataManager manager;
  bool engine = true, execution = true;
  float gain = 1, tuning = 0;
  int32_t transpose = 0, limiterSetting = 0;
  bool limiters = false;
  int insertBusyPolls = 0, masterBusyPolls = 0;
  int sleeps = 0, sleptMs = 0;
  int quiesced = 0;
  bool refuseQuiesce = false;  // the engine cannot be paused
  std::atomic<int> renderHolds{0}, renderHeld{0};
  std::vector<std::string> calls;
  int32_t scriptedStatus = -1;  // the status LoadBank reports, after reading, when set
  int32_t channel = 3, program = 200;
  std::vector<std::u16string> loadedNames;
  int32_t rate = 48000;
  CCorvelMultiSetup live;
  bool asio = false;
  std::vector<int32_t> bufferedPairs;

  // Counts progress calls so a test can compare runs with ends; range keeps the value of the
  // latest Begin.
  class Progress : public CorvelProgressClient {
   public:
    void SetText(const std::u16string&) override {}
    void SetKeepOpen(bool) override {}
    bool GetKeepOpen() override { return false; }
    void Begin(int32_t r, bool) override {
      range = r;
      ++runs;
    }
    bool SetPosition(int32_t) override { return false; }
    bool Step() override {
      ++steps;
      return false;
    }
    void End() override { ++ends; }
    int32_t range = 0;
    int runs = 0, steps = 0, ends = 0;
  } progress;
};

// EXPECT rather than ASSERT, so one failing run reports every field that differs.
inline void ExpectAddress(const ObjectAddress& got, const ObjectAddress& want) {
  EXPECT_EQ(got.type, want.type);
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.subIndex, want.subIndex);
  EXPECT_EQ(got.subSubIndex, want.subSubIndex);
}

// Keeps its own copy of each record in order of arrival, so records can be read after Notify has
// returned.
class RecordLog : public CommandUpdateSubscriber {
 public:
  void Notify(const ChangeRecord& r) override { records.push_back(r); }
  std::vector<ChangeRecord> records;
};

// Installs the fake for the test's life; the bank holds presets 0..2, each
// with one voice of two zones, and samples 1 and 2.
class K7Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link is installed by address and is a member of the fixture, so TearDown has to
    // uninstall it before the fixture is destroyed. A derived fixture that overrides SetUp or
    // TearDown must call these.
    K7InstallEngineLink(&link);
    CCorvelData& bank = link.Bank();
    for (int p = 0; p < 3; ++p) {
      auto* preset = new CCorvelPreset();
      CCorvelVoice* voice = preset->GetVoices()->GetVoice(0);
      // Works whether or not a new preset already comes with a voice, and the loop below only tops
      // up the zones, so zones 0 and 1 exist either way.
      if (!voice) {
        voice = new CCorvelVoice();
        preset->GetVoices()->Append(voice);
      }
      while (voice->GetZoneCount() < 2) voice->GetZones()->Append(new CCorvelSampleZone());
      bank.presets->ReplaceAt(preset, p);
    }
    bank.samples->ReplaceAt(new CCorvelSample(), 1);
    bank.samples->ReplaceAt(new CCorvelSample(), 2);
  }
  void TearDown() override { K7InstallEngineLink(nullptr); }
  CCorvelPreset* Preset(int i) { return link.Bank().presets->GetPreset(i); }
  // Looks the zone up afresh on each call and checks nothing on the way, so the preset and voice
  // must still exist; after a command has deleted one, test Preset for null instead.
  CCorvelSampleZone* Zone(int p, int v, int z) { return Preset(p)->GetVoices()->GetVoice(v)->GetZone(z); }

  FakeEngineLink link;
};

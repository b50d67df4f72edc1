/*
 * Lets a test build a DSP command on a sample, run it and look at its effect with no real engine
 * behind it. SetUp routes the commands' engine link, sample agent and messages to objects of the
 * fixture, and TearDown detaches all three. MakeSample puts the input in place, the command hands
 * its result to the agent, and Committed reads the frames back. Changes made to the bank sample
 * itself are read through link.Bank() instead.
 */
#pragma once
// A bank with one sample (number 1), a sample agent that keeps what it is
// given to commit, and a log of the messages shown.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "commands/K7Fixture.h"
#include "dsp/CorvelDspCommand.h"
#include "dsp/ToneMeasure.h"
#include "model/CorvelClipboard.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "samples/CorvelEditSample.h"
#include "support/TestRegistry.h"

class TestSampleAgent : public CorvelDspSampleAgent {
 public:
  bool CommitEdit(CCorvelEditSample* edit) override {
    // Counted before the refusal, so a test can tell a refused commit from one that was never
    // tried.
    ++commits;
    if (!accept || !edit) return false;
    // Each accepted commit frees the one before it, so references to the old committed sample end
    // here.
    committed = std::make_unique<CCorvelEditSample>(*edit);
    return true;
  }
  CCorvelEditSample* EditSampleCopy(int32_t) override { return nullptr; }
  bool StoreSample(CCorvelSample*, int32_t) override { return false; }
  bool BeginQuiesce() override {
    if (!allowQuiesce) return false;
    // A refused quiesce is not counted, so held returns to 0 only if every granted one is ended.
    ++held;
    return true;
  }
  void EndQuiesce() override { --held; }

  std::unique_ptr<CCorvelEditSample> committed;
  int commits = 0;
  int held = 0;
  bool accept = true;
  bool allowQuiesce = true;
};

// Progress whose Cancel is pressed at a chosen step (0: never).
class CancellingProgress : public CorvelProgressClient {
 public:
  void SetText(const std::u16string&) override {}
  void SetKeepOpen(bool k) override { keepOpen = k; }
  bool GetKeepOpen() override { return keepOpen; }
  void Begin(int32_t, bool c) override {
    cancellable = c;
    step = 0;
  }
  bool SetPosition(int32_t) override { return false; }
  // Counts from 1 after each Begin: cancelAt 2 cancels on the second call alone, and 0 never
  // matches.
  bool Step() override { return ++step == cancelAt; }
  void End() override { ++ends; }
  bool keepOpen = true, cancellable = false;
  int step = 0, cancelAt = 0, ends = 0;
};

class DspLink : public FakeEngineLink {
 public:
  CorvelProgressClient* Progress() override { return progress; }
  CorvelProgressClient* progress = nullptr;
};

class DspCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
    ASSERT_EQ(key.SetString(u"Recording Directory", (reg.dir() / "rec").u16string()), kOsRegOk);
    K7InstallEngineLink(&link);
    CorvelDspInstallSampleAgent(&agent);
    CorvelDspSetMessageHandler([this](int32_t id, const std::u16string&) { messages.push_back(id); });
  }
  void TearDown() override {
    // The handler captures this, so it must be gone before the fixture is destroyed.
    CorvelDspSetMessageHandler(nullptr);
    CorvelDspInstallSampleAgent(nullptr);
    K7InstallEngineLink(nullptr);
  }

  // An edit sample of sample 1 holding the given frames; also put in the bank.
  CCorvelEditSample& MakeSample(const std::vector<float>& left, const std::vector<float>& right = {},
                                int32_t selStart = -1, int32_t selEnd = -1) {
    bool ok = false;
    // Frees the sample of the previous call, so the reference which that call returned must no
    // longer be used.
    source = std::make_unique<CCorvelEditSample>(static_cast<int32_t>(left.size()), !right.empty(), &ok);
    EXPECT_TRUE(ok);
    std::copy(left.begin(), left.end(), source->LeftFloats());
    if (!right.empty()) std::copy(right.begin(), right.end(), source->RightFloats());
    source->viewValue = 1;
    source->selectionStart = selStart;
    source->selectionEnd = selEnd;
    source->SetName(u"Test", 4);
    link.Bank().samples->ReplaceAt(new CCorvelEditSample(*source), 1);
    return *source;
  }

  static std::vector<float> Frames(CCorvelSample& s, int32_t ch = 0) {
    const float* p = s.Floats(ch);
    return p ? std::vector<float>(p, p + s.frameCount) : std::vector<float>{};
  }
  std::vector<float> Committed(int32_t ch = 0) { return agent.committed ? Frames(*agent.committed, ch) : std::vector<float>{}; }

  TestRegistry reg;
  DspLink link;
  TestSampleAgent agent;
  CCorvelClipboard clipboard;
  std::unique_ptr<CCorvelEditSample> source;
  std::vector<int32_t> messages;
  CancellingProgress cancelProgress;
};

// Frame i holds (i + 1) * step, so no two frames are alike and none is zero; a moved or silenced
// frame shows at once. Ramp(10) runs from 0.01 to 0.10.
inline std::vector<float> Ramp(int n, float step = 0.01f) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = (i + 1) * step;
  return v;
}

inline std::vector<float> Sine(int n, double period, float amp) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = amp * static_cast<float>(std::sin(2 * 3.14159265358979 * i / period));
  return v;
}

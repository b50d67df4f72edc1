// Bank edits through the hub's own commands, with their undo and redo, while
// another thread renders the hub's engine and notes keep starting and ending:
// every value the render reads is written with the render held off (or
// handed over whole), and the edit is heard in what the engine plays next.
// Under ThreadSanitizer (scripts/tsan.sh) a plain write beside the render's
// read is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "commands/K7ObjectCommands.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7VoiceCommands.h"
#include "commands/K7ZoneCommands.h"
#include "effects/FxPlugin.h"
#include "engine/core/CorvelMidi.h"
#include "engine/fx/CorvelEffectHost.h"
#include "model/CorvelEffect.h"
#include "model/CorvelModulator.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelRouting.h"
#include "model/CorvelVoice.h"
#include "support/TestDirs.h"
#include "support/WaitFor.h"
#include "tests/host/OfflineHub.h"

namespace {

namespace Pid = CorvelParamId;

constexpr int32_t kAmpReleaseTime = 630 + 2 * 4;  // the amp envelope's fourth segment's time, in seconds
constexpr int32_t kLfo1Rate = 105;                 // hertz
constexpr int32_t kZoneKeyLow = CCorvelSampleZone::kIdKeyLow;
constexpr uint8_t kNoteOff = 0x80 | SineBank::kChannel;

// The sine bank in a hub, and an audio thread of the test's own that renders
// its blocks back to back until Stop.
class PlayingHub {
 public:
  PlayingHub() {
    const auto path = dir_.path() / "Sine.tqb";
    EXPECT_EQ(SineBank::Save(path), 0);
    EXPECT_EQ(o.hub.LoadFile(path), 0);
  }
  ~PlayingHub() { Stop(); }

  CCorvelVoice* Voice() { return o.hub.DataManager()->GetBank()->presets->GetPreset(0)->GetVoices()->GetVoice(0); }

  void Start() {
    stop_ = false;
    audio_ = std::thread([this] {
      while (!stop_.load()) {
        o.hub.Engine()->ProcessBlock();
        blocks_.fetch_add(1);
        std::this_thread::yield();
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (audio_.joinable()) audio_.join();
  }
  // Lets the audio thread render a few blocks of what the last edit left.
  bool LetBlocksRun() {
    const int from = blocks_.load();
    return WaitForOutcome([&] { return blocks_.load() >= from + 3; }, 5);
  }

  // One edit of preset 0's voice 0 or of its zone 0, through the hub.
  bool EditVoice(int32_t id, CorvelValue value) {
    const ParamRecord r{id, value};
    return o.hub.Submit(new K7SetVoiceParametersCommand(&o.hub, 0, 0, 1, nullptr, &r), true);
  }
  bool EditZone(int32_t id, CorvelValue value) {
    const ParamRecord r{id, value};
    return o.hub.Submit(new K7SetSampleZoneParametersCommand(&o.hub, 0, 0, 0, 1, &r), true);
  }

  // Edits while notes start and end on the bank's channel: each round the
  // edit goes in (made by edit(round)), and every third is undone and redone.
  template <typename Edit>
  void EditWhilePlaying(int rounds, Edit edit) {
    Start();
    for (int round = 0; round < rounds; ++round) {
      o.Send(kNoteOn, static_cast<uint8_t>(60 + round % 2 * 12), 127);
      ASSERT_TRUE(edit(round)) << round;
      ASSERT_TRUE(LetBlocksRun());
      if (round % 3 == 0) {
        ASSERT_TRUE(o.hub.Undo()) << round;
        ASSERT_TRUE(LetBlocksRun());
        ASSERT_TRUE(o.hub.Redo()) << round;
      }
      o.Send(kNoteOff, static_cast<uint8_t>(60 + round % 2 * 12), 0);
      ASSERT_TRUE(LetBlocksRun());
    }
    Stop();
  }

  // Renders on this thread, the audio thread stopped: a held key, let go
  // after held blocks, and what follows (bus 0, interleaved stereo).
  std::vector<float> PlayKey(int key, int held, int after) {
    std::vector<float> out;
    // Whatever sounded before ends first (a long release may take a while).
    for (int i = 0; i < 2000 && !o.ChannelSilent(SineBank::kChannel); ++i) o.Render(1, nullptr);
    o.Render(2, nullptr);
    o.Send(kNoteOn, static_cast<uint8_t>(key), 127);
    o.Render(held, &out);
    o.Send(kNoteOff, static_cast<uint8_t>(key), 0);
    o.Render(after, &out);
    return out;
  }

  OfflineHub o;

 private:
  TempDir dir_;
  std::atomic<bool> stop_{false};
  std::atomic<int> blocks_{0};
  std::thread audio_;
};

constexpr double kSecondsPerBlock = double(kBlock) / kRate;
// The sine bank's held note plays near -19 dB on each side (the pan law and
// the headroom taken off): a note that sounds is well above this.
constexpr double kSounds = -30;

// RMS in dB of the left channel over the blocks [first, first + count).
double BlocksDb(const std::vector<float>& out, int first, int count) {
  return RmsDb(out, size_t(2 * kBlock * first), size_t(2 * kBlock * (first + count)), 2);
}

// The vibrato's rate in hertz: the note's period taken at each rising zero
// crossing of the left channel, and how often that period swings past its
// middle, with a margin so that no ripple counts as a swing.
double VibratoHz(const std::vector<float>& out, size_t from, size_t to) {
  std::vector<double> at;
  for (size_t i = from + 2; i < to && i < out.size(); i += 2) {
    const float a = out[i - 2], b = out[i];
    if (a < 0 && b >= 0) at.push_back(double(i - 2) / 2 + a / double(a - b));
  }
  if (at.size() < 3) return 0;
  std::vector<double> period;
  for (size_t k = 1; k < at.size(); ++k) period.push_back(at[k] - at[k - 1]);
  const auto [lo, hi] = std::minmax_element(period.begin(), period.end());
  const double mid = (*lo + *hi) / 2, margin = (*hi - *lo) / 4;
  int swings = 0;
  bool above = period[0] > mid;
  for (double p : period) {
    if (!above && p > mid + margin) {
      above = true;
      ++swings;
    } else if (above && p < mid - margin) {
      above = false;
    }
  }
  return swings / ((to - from) / 2.0 / kRate);
}

// An insert effect of one gain, its descriptor holding the value in a plain
// field as the program's effects hold theirs, and its processor reading it
// when it is built and when told of a change.
class PlainGainData : public CFxData {
 public:
  void GetInfo(FxInfo* info) override {
    FxCopyText(info->name, u"Plain Gain");
    std::memset(info->id, 0x6B, 16);
  }
  void GetParamCount(int* n) override { *n = 2; }
  void GetValue(int index, FxValue* v) override {
    if (index == 1) *v = FxValue::Float(gain);
  }
  void SetValue(int index, FxValue v) override {
    if (index == 1 && v.type == kFxValueFloat) gain = v.value.f;
  }
  float gain = 1;
};

class PlainGainRT : public CFxRT {
 public:
  PlainGainRT(CFxData* d, CvFxRTMaster* h, int rate, int frames) : CFxRT(h, d, rate, frames) { ParamChanged(1); }
  void Process(float* f) override {
    for (int i = 0; i < 2 * blockFrames; ++i) f[i] *= gain_;
  }
  void ParamChanged(int index) override {
    if (index != 1) return;
    FxValue v{};
    data->GetValue(1, &v);
    gain_ = v.value.f;
  }

 private:
  float gain_ = 1;
};

class PlainGainCreator : public UCvRTEffectCreator {
 public:
  PlainGainCreator() : previous_(gCvRTEffectCreator) { gCvRTEffectCreator = this; }
  ~PlainGainCreator() override { gCvRTEffectCreator = previous_; }
  CFxRT* CreateRT(const CorvelGuid&, CFxData* data, CvFxRTMaster* host, int rate, int frames, bool* ok) override {
    *ok = true;
    return new PlainGainRT(data, host, rate, frames);
  }

 private:
  UCvRTEffectCreator* previous_;
};

}  // namespace

TEST(EditsWhilePlaying, AnAmpEnvelopeEditSetsTheNextNotesRelease) {
  PlayingHub h;
  // The bank's release is 20 ms; the edits go between 50 ms and 0.6 s and
  // end on 0.6 s. The sine loops on through the release.
  h.o.hub.DataManager()->GetBank()->samples->GetSample(1)->loopInRelease = 1;
  h.EditWhilePlaying(24, [&](int round) {
    return h.EditVoice(kAmpReleaseTime, CorvelValue::Float(round % 2 ? 0.05f : 0.6f));
  });
  if (HasFatalFailure()) return;
  ASSERT_TRUE(h.EditVoice(kAmpReleaseTime, CorvelValue::Float(0.6f)));
  const int held = 40;
  const std::vector<float> out = h.PlayKey(60, held, 400);
  const double sustain = BlocksDb(out, held - 10, 10);
  ASSERT_GT(sustain, kSounds);
  // 0.1 s after the key goes up the note still sounds (a 20 ms release has
  // long ended), and two seconds later it has gone.
  const int tenth = static_cast<int>(0.1 / kSecondsPerBlock);
  EXPECT_GT(BlocksDb(out, held + tenth, 4), sustain - 20);
  EXPECT_LT(BlocksDb(out, held + 390, 10), sustain - 60);
  // Undone, the release is short again.
  ASSERT_TRUE(h.o.hub.Undo());
  const std::vector<float> undone = h.PlayKey(60, held, 100);
  EXPECT_LT(BlocksDb(undone, held + tenth, 4), sustain - 60);
}

TEST(EditsWhilePlaying, AnLfoRateEditSetsTheNextNotesVibrato) {
  PlayingHub h;
  // LFO 1 as a triangle onto pitch through the voice's "LFO 1 ~" cord.
  CCorvelVoice* voice = h.Voice();
  voice->GetLFO(0)->shape = 0;
  CCorvelRouting* cord = voice->GetCords()->GetCord(2);
  ASSERT_EQ(cord->source, 96);
  ASSERT_EQ(cord->destination, 48);
  cord->amount = 0.125f;  // two semitones either way
  voice->RebuildActiveModulators();
  h.EditWhilePlaying(24, [&](int round) { return h.EditVoice(kLfo1Rate, CorvelValue::Float(round % 2 ? 1.0f : 6.0f)); });
  if (HasFatalFailure()) return;
  for (const float hertz : {6.0f, 2.0f}) {
    ASSERT_TRUE(h.EditVoice(kLfo1Rate, CorvelValue::Float(hertz)));
    const int held = static_cast<int>(2.0 / kSecondsPerBlock);
    const std::vector<float> out = h.PlayKey(60, held, 10);
    // The LFO's first half second left out: its start and any delay.
    EXPECT_NEAR(VibratoHz(out, size_t(2 * kRate / 2), size_t(2 * held * kBlock)), hertz, 0.25 * hertz);
  }
}

TEST(EditsWhilePlaying, AZoneKeyRangeEditSilencesTheKeysItLeavesOut) {
  PlayingHub h;
  // The zone's low key goes between 0 and 70 and ends on 70: key 60 is out.
  h.EditWhilePlaying(24, [&](int round) { return h.EditZone(kZoneKeyLow, CorvelValue::Int(round % 2 ? 0 : 70)); });
  if (HasFatalFailure()) return;
  ASSERT_TRUE(h.EditZone(kZoneKeyLow, CorvelValue::Int(70)));
  const int held = 30;
  EXPECT_LT(BlocksDb(h.PlayKey(60, held, 4), 4, held - 4), -90);
  EXPECT_GT(BlocksDb(h.PlayKey(72, held, 4), 4, held - 4), kSounds);
  ASSERT_TRUE(h.o.hub.Undo());
  EXPECT_GT(BlocksDb(h.PlayKey(60, held, 4), 4, held - 4), kSounds);
}

TEST(EditsWhilePlaying, APresetEditTransposesTheNextNote) {
  PlayingHub h;
  CorvelNexus& hub = h.o.hub;
  // The transpose goes between 0 and an octave up and ends up; the preset's
  // first initial controller moves along, which the channels playing the
  // preset take at once.
  const auto edit = [&](int transpose, int controller) {
    const ParamRecord r[] = {{Pid::kPresetTranspose, CorvelValue::Int(transpose)},
                             {Pid::kInitialControllers1.first, CorvelValue::Int(controller)}};
    return hub.Submit(new K7SetPresetParametersCommand(&hub, 0, 2, r), true);
  };
  h.EditWhilePlaying(24, [&](int round) { return edit(round % 2 ? 0 : 12, round * 5 % 128); });
  if (HasFatalFailure()) return;
  ASSERT_TRUE(edit(12, 100));
  const int held = 30;
  const std::vector<float> up = h.PlayKey(60, held, 4);
  const size_t from = 2 * 4 * kBlock, to = 2 * held * kBlock;
  EXPECT_NEAR(MeasuredHz(up, from, to, kRate, 2), 2 * SineBank::kFrequency, 0.02 * SineBank::kFrequency);
  EXPECT_NEAR(hub.Engine()->Midi()->channels[SineBank::kChannel].controllers[0], 100 / 127.0f, 1e-6);
  ASSERT_TRUE(hub.Undo());
  const std::vector<float> back = h.PlayKey(60, held, 4);
  EXPECT_NEAR(MeasuredHz(back, from, to, kRate, 2), SineBank::kFrequency, 0.01 * SineBank::kFrequency);
}

TEST(EditsWhilePlaying, AddingAndDeletingObjectsWithUndoAndRedoKeepsThePresetPlaying) {
  PlayingHub h;
  CorvelNexus& hub = h.o.hub;
  CCorvelData& bank = *hub.DataManager()->GetBank();
  h.EditWhilePlaying(12, [&](int round) {
    switch (round % 4) {
      case 0: {
        const auto free = static_cast<uint16_t>(bank.presets->FindFreeIndex());
        return hub.Submit(new K7AddObjectCommand(&hub, kTagPreset, free), true);
      }
      case 1: return hub.Submit(new K7AddVoiceCommand(&hub, 0), true);
      case 2: return hub.Submit(new K7AddSampleZoneCommand(&hub, 0, 0), true);
      default: return hub.Submit(new K7AddObjectCommand(&hub, kTagSample, 2), true);
    }
  });
  if (HasFatalFailure()) return;
  const int held = 30;
  EXPECT_GT(BlocksDb(h.PlayKey(60, held, 4), 4, held - 4), kSounds);
  // Every voice of the preset deleted while it plays, then given back.
  CCorvelVoiceList* voices = bank.presets->GetPreset(0)->GetVoices();
  const int32_t count = voices->GetCount();
  h.Start();
  h.o.Send(kNoteOn, 60, 127);
  for (int32_t v = count - 1; v >= 0; --v) {
    ASSERT_TRUE(hub.Submit(new K7DeleteVoiceCommand(&hub, 0, static_cast<uint16_t>(v)), true));
    ASSERT_TRUE(h.LetBlocksRun());
  }
  h.o.Send(kNoteOff, 60, 0);
  h.Stop();
  EXPECT_EQ(voices->GetCount(), 0);
  EXPECT_LT(BlocksDb(h.PlayKey(60, held, 4), 4, held - 4), -90);
  h.Start();
  for (int32_t v = 0; v < count; ++v) {
    ASSERT_TRUE(hub.Undo());
    ASSERT_TRUE(h.LetBlocksRun());
  }
  h.Stop();
  EXPECT_EQ(voices->GetCount(), count);
  EXPECT_GT(BlocksDb(h.PlayKey(60, held, 4), 4, held - 4), kSounds);
}

// A held note plays on through the undo of a zone's level or pan edit, and
// comes back to its level and its side as it stood before the edit.
TEST(EditsWhilePlaying, AZoneLevelOrPanUndoLeavesTheHeldNoteSounding) {
  struct Case {
    const char* what;
    int32_t id;
    CorvelValue value;
  } cases[] = {
      {"level down", CCorvelSampleZone::kIdVolume, CorvelValue::Float(-20)},
      {"pan to the right", CCorvelSampleZone::kIdPan, CorvelValue::Int(64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayingHub h;
    const int blocks = 20;
    std::vector<float> before, edited, undone;
    h.o.Send(kNoteOn, 60, 127);
    h.o.Render(4, nullptr);
    h.o.Render(blocks, &before);
    ASSERT_TRUE(h.EditZone(c.id, c.value));
    h.o.Render(blocks, &edited);
    ASSERT_TRUE(h.o.hub.Undo());
    h.o.Render(blocks, &undone);
    const double sustain = BlocksDb(before, 0, blocks);
    ASSERT_GT(sustain, kSounds);
    EXPECT_LT(BlocksDb(edited, 4, blocks - 4), sustain - 10);
    // The first block glides from the edited value back.
    for (int b = 0; b < blocks; ++b) EXPECT_GT(BlocksDb(undone, b, 1), kSounds) << b;
    EXPECT_NEAR(BlocksDb(undone, 1, blocks - 1), sustain, 0.5);
  }
}

// The undo of a zone's sample number takes the notes that play the other
// sample off it: they go silent at once, and the next note plays the zone's
// own sample again.
TEST(EditsWhilePlaying, AZoneSampleUndoSilencesTheNotesOfTheOtherSample) {
  PlayingHub h;
  CCorvelData& bank = *h.o.hub.DataManager()->GetBank();
  bank.samples->ReplaceAt(SineBank::MakeSine(2 * SineBank::kFrequency), 2);
  const int blocks = 20;
  const size_t from = 2 * 4 * kBlock, to = 2 * blocks * kBlock;
  ASSERT_TRUE(h.EditZone(CCorvelSampleZone::kIdSampleIndex, CorvelValue::Int(2)));
  std::vector<float> other, undone;
  h.o.Send(kNoteOn, 60, 127);
  h.o.Render(blocks, &other);
  ASSERT_GT(BlocksDb(other, 4, blocks - 4), kSounds);
  EXPECT_NEAR(MeasuredHz(other, from, to, kRate, 2), 2 * SineBank::kFrequency, 0.02 * SineBank::kFrequency);
  ASSERT_TRUE(h.o.hub.Undo());
  h.o.Render(blocks, &undone);
  EXPECT_LT(BlocksDb(undone, 1, blocks - 1), -90);
  const std::vector<float> own = h.PlayKey(60, blocks, 4);
  EXPECT_NEAR(MeasuredHz(own, from, to, kRate, 2), SineBank::kFrequency, 0.01 * SineBank::kFrequency);
}

// An insert effect's parameter edited while program changes on the channel
// have the effect loader build the same effect again from the settings the
// edit writes: each build reads the settings whole, and the note plays at the
// gain of the last edit.
TEST(EditsWhilePlaying, AnEffectEditBesideTheLoaderBuildingThatEffect) {
  PlainGainCreator creator;
  PlayingHub h;
  CorvelNexus& hub = h.o.hub;
  hub.DataManager()->GetBank()->presets->GetPreset(0)->SetEffect(0, new CCorvelEffect(new PlainGainData));
  // The loader builds on its own thread, as it does beside a device.
  hub.Engine()->realTime = true;
  const int32_t gainId = Pid::kEffectAParams.first + 1;
  const auto edit = [&](float gain) {
    const ParamRecord r{gainId, CorvelValue::Float(gain)};
    return hub.Submit(new K7SetPresetParametersCommand(&hub, 0, 1, &r), true);
  };
  const uint8_t programChange = 0xC0 | SineBank::kChannel;
  h.EditWhilePlaying(48, [&](int round) {
    h.o.Send(programChange, 0, 0);
    return edit(round % 2 ? 1.0f : 0.25f);
  });
  if (HasFatalFailure()) return;
  // The last build swapped in, and the insert path's fade through it run out.
  const auto settle = [&] {
    const bool built = WaitForOutcome([&] {
      h.o.Render(1, nullptr);
      return !hub.Engine()->InsertEffectsChanging();
    }, 5);
    h.o.Render(400, nullptr);
    return built;
  };
  ASSERT_TRUE(settle());
  const int held = 30;
  const auto level = [&] { return BlocksDb(h.PlayKey(60, held, 4), 10, held - 10); };
  ASSERT_TRUE(edit(1.0f));
  const double full = level();
  ASSERT_GT(full, kSounds);
  ASSERT_TRUE(edit(0.25f));
  EXPECT_NEAR(level(), full - 12.04, 0.5);
  // Built again from the settings, the effect has the edited gain too.
  h.o.Send(programChange, 0, 0);
  ASSERT_TRUE(settle());
  EXPECT_NEAR(level(), full - 12.04, 0.5);
}

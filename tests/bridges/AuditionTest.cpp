// Auditions from the browser, heard at the hub's output: a sample of a bank
// file on disk, a preset of it on the preview channel, an audio file and a
// sample of the memory; each toggles off again and leaves the memory as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>

#include "browser/CorvelSystemNodes.h"
#include "support/TestDirs.h"
#include "tests/bridges/OutputProbe.h"

namespace fs = std::filesystem;

namespace {
constexpr double kDiskBankHz = 882.0;  // the memory's bank plays 441 Hz
constexpr double kWaveHz = 600.0;

// A 16-bit mono WAV of a sine at half scale.
void WriteWave(const fs::path& path, double hz, int rate, int frames) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + 2 * frames);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(2 * rate);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(2 * frames);
  for (int i = 0; i < frames; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * hz * i / rate)))));
}

template <class List>
int Occupied(const List& list) {
  int n = 0;
  for (int32_t i = 0; i < list.GetCount(); ++i) n += list.GetAt(i) != nullptr;
  return n;
}

// HOME points at the fixture's folder while the rig's tree is made.
struct HomeDir {
  TempDir dir;
  std::string old;
  bool had = false;
  HomeDir() {
    if (const char* h = std::getenv("HOME")) old = h, had = true;
    setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(SineBank::Save(dir / "Disk.tqb", kDiskBankHz), 0);
    WriteWave(dir / "tone.wav", kWaveHz, 44100, 44100);
  }
  ~HomeDir() { had ? setenv("HOME", old.c_str(), 1) : unsetenv("HOME"); }
};

struct AuditionRig {
  HomeDir home;
  BridgeRig rig;
  OutputProbe out{rig};

  CorvelNode* Desktop() const { return rig.root->FindChildByKind(kNodeDesktop); }
  CorvelNode* Child(CorvelNode* node, int kind, const std::u16string& name = {}) const {
    if (!node) return nullptr;
    node->EnsurePopulated();
    for (CorvelNode* c : node->Children())
      if (c->GetKind() == kind && (name.empty() || c->Name() == name)) return c;
    return nullptr;
  }
  CorvelNode* DiskObject(int folderKind, int objectKind) const {
    return Child(Child(Child(Desktop(), kNodeSystemTqFile, u"Disk.tqb"), folderKind), objectKind);
  }
  // Selects the node's bridge and runs the command on the memory's bridge.
  void Run(CorvelNode* node, int command) {
    ASSERT_NE(node, nullptr);
    CCorvelUiBridge* b = rig.map.Find(node);
    ASSERT_NE(b, nullptr);
    rig.frame.selection = {b};
    rig.Bridge()->OnCommand(command);
  }
  void ExpectTone(double hz) { out.ExpectTone(hz); }
  void ExpectSilence() { out.ExpectSilence(); }
};
}  // namespace

TEST(Audition, BankFileSampleSoundsAloneAndASecondAuditionStopsIt) {
  AuditionRig a;
  FillMemory(a.rig);
  const int samplesBefore = Occupied(*a.rig.hub->DataManager()->GetBank()->samples);
  CorvelNode* sample = a.DiskObject(kNodeSystemBankSamples, kNodeSystemBankSample);
  a.Run(sample, kCmdAuditionSample);
  EXPECT_TRUE(a.rig.hub->Execution()->AuditionActive());
  EXPECT_EQ(a.rig.Update(kCmdAuditionSample).text, QString::fromStdU16String(CorvelString(1234)));
  a.ExpectTone(kDiskBankHz);
  a.Run(sample, kCmdAuditionSample);  // "Stop Audition"
  EXPECT_FALSE(a.rig.hub->Execution()->AuditionActive());
  a.ExpectSilence();
  // The preview's objects are gone and the memory is as it was.
  EXPECT_EQ(a.rig.hub->DataManager()->GetPreviewSampleIndex(), -1);
  EXPECT_EQ(Occupied(*a.rig.hub->DataManager()->GetBank()->samples), samplesBefore);
  EXPECT_TRUE(a.rig.boxes.shown.empty());
}

TEST(Audition, BankFilePresetPlaysOnThePreviewChannelUntilItIsEnded) {
  AuditionRig a;
  FillMemory(a.rig);
  CorvelNode* preset = a.DiskObject(kNodeSystemBankPresets, kNodeSystemBankPreset);
  a.Run(preset, kCmdAuditionOnCurrentChannel);
  ASSERT_TRUE(a.rig.hub->PresetPreviewActive());
  EXPECT_TRUE(a.rig.hints.Saw(kHintPresetPreview));
  const uint8_t on[4] = {static_cast<uint8_t>(0x90 | a.rig.hub->CurrentMidiChannel()), 60, 127, 0};
  a.rig.hub->Sink(0)->OnShortMessage(on, 0);
  a.ExpectTone(kDiskBankHz);
  // A memory sample's audition ends the preview first.
  a.Run(a.rig.Instrument()->FindMemoryFolder(kTagSample)->FindChildByNumber(1), kCmdAuditionMemorySample);
  EXPECT_FALSE(a.rig.hub->PresetPreviewActive());
  EXPECT_TRUE(a.rig.hub->Execution()->AuditionActive());
}

TEST(Audition, MemorySampleSoundsAtItsOwnPitchAndPlayStopsIt) {
  AuditionRig a;
  FillMemory(a.rig);
  CorvelNode* sample = a.rig.Instrument()->FindMemoryFolder(kTagSample)->FindChildByNumber(1);
  a.Run(sample, kCmdPlayFromStart);
  a.ExpectTone(SineBank::kFrequency);
  EXPECT_FALSE(a.rig.Update(kCmdPlayFromStart).enabled);
  EXPECT_TRUE(a.rig.Update(kCmdStop).enabled);
  EXPECT_TRUE(a.rig.frame.nodeViewCommands.empty());
  a.Run(sample, kCmdPlaySpace);  // a second Play stops the first
  a.ExpectSilence();
  // The view on the right hears the Stop too, for a playback of its own.
  EXPECT_EQ(a.rig.frame.nodeViewCommands, std::vector<int>{kCmdStop});
}

TEST(Audition, AudioFileSoundsThroughThePreviewAndStopClosesIt) {
  AuditionRig a;
  CorvelNode* wave = a.Child(a.Desktop(), kNodeSystemAudioFile, u"tone.wav");
  a.Run(wave, kCmdPlayFromStart);
  EXPECT_TRUE(a.rig.Bridge()->Preview().IsOpen());
  a.ExpectTone(kWaveHz);
  EXPECT_TRUE(a.rig.Bridge()->StopAnyAudition());
  EXPECT_FALSE(a.rig.Bridge()->Preview().IsOpen());
  EXPECT_FALSE(a.rig.Bridge()->StopAnyAudition());
  a.ExpectSilence();
  // A file preview is the bridge's own: the view is not told.
  EXPECT_TRUE(a.rig.frame.nodeViewCommands.empty());
}

TEST(Audition, SelectionsThatNameNoSuitableNodeDoNothing) {
  AuditionRig a;
  FillMemory(a.rig);
  std::vector<CCorvelUiBridge*> none;
  a.rig.Bridge()->AuditionBankSample(none);
  a.rig.Bridge()->AuditionMemorySample({a.rig.map.Find(a.Desktop())});
  a.rig.Bridge()->PreviewBankPreset({a.rig.map.Find(a.rig.Instrument())});
  EXPECT_FALSE(a.rig.hub->Execution()->AuditionActive());
  EXPECT_FALSE(a.rig.hub->PresetPreviewActive());
  // Two entries: the first only.
  CorvelNode* sample = a.DiskObject(kNodeSystemBankSamples, kNodeSystemBankSample);
  a.rig.Bridge()->AuditionBankSample({a.rig.map.Find(sample), a.rig.map.Find(a.rig.Instrument())});
  a.ExpectTone(kDiskBankHz);
}

// The current channel is the basic channel the user set, not the channel of
// the last incoming message: a preset chosen for it and a preview play there.
TEST(Audition, PresetAndPreviewGoOnTheBasicChannel) {
  constexpr int kBasic = 5, kRunning = 9;
  AuditionRig a;
  FillMemory(a.rig);
  CorvelNexus* hub = a.rig.hub;
  hub->Midi()->inputRing.basicChannel = kBasic;
  hub->SetChannelPreset(-1, kBasic, false);
  hub->SetChannelPreset(-1, kRunning, false);
  const uint8_t offRunning[4] = {0x80 | kRunning, 60, 0, 0};
  hub->Sink(0)->OnShortMessage(offRunning, 0);
  a.ExpectSilence();
  ASSERT_EQ(hub->Midi()->inputRing.currentChannel, kRunning);

  a.rig.Bridge()->SelectPresetOnCurrentChannel(0);
  EXPECT_EQ(hub->Engine()->GetChannelProgram(kBasic), 0);
  EXPECT_EQ(hub->Engine()->GetChannelProgram(kRunning), -1);
  EXPECT_EQ(a.rig.Update(kCmdChannelPane).text, QStringLiteral("Ch. 6"));
  const uint8_t on[4] = {0x90 | kBasic, 60, 127, 0}, off[4] = {0x80 | kBasic, 60, 0, 0};
  hub->Sink(0)->OnShortMessage(on, 0);
  a.ExpectTone(SineBank::kFrequency);
  hub->Sink(0)->OnShortMessage(off, 0);
  a.ExpectSilence();

  hub->PreviewBankPreset(a.home.dir / "Disk.tqb", 0);
  ASSERT_TRUE(hub->PresetPreviewActive());
  EXPECT_EQ(hub->Engine()->GetChannelProgram(kRunning), -1);
  hub->Sink(0)->OnShortMessage(on, 0);
  a.ExpectTone(kDiskBankHz);
  hub->EndPreview();
  EXPECT_EQ(hub->Engine()->GetChannelProgram(kBasic), 0);
}

TEST(Audition, TwoPreviewsInARowGiveTheChannelBackWhatItHadBefore) {
  AuditionRig a;
  FillMemory(a.rig);
  const int channel = a.rig.hub->CurrentMidiChannel();
  const int before = a.rig.hub->Engine()->GetChannelProgram(channel);
  const fs::path disk = a.home.dir / "Disk.tqb";
  a.rig.hub->PreviewBankPreset(disk, 0);
  ASSERT_TRUE(a.rig.hub->PresetPreviewActive());
  a.rig.hub->PreviewBankPreset(disk, 0);
  ASSERT_TRUE(a.rig.hub->PresetPreviewActive());
  a.rig.hub->EndPreview();
  EXPECT_FALSE(a.rig.hub->PresetPreviewActive());
  EXPECT_EQ(a.rig.hub->Engine()->GetChannelProgram(channel), before);
}

// The instrument as a host sees it: TarrowVSTi.so loaded with dlopen and driven
// through its effect record only.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <limits>
#include <memory>
#include <set>
#include <map>
#include <string>
#include <variant>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include "app/CorvelDoc.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelRouting.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelPCFile.h"
#include "os/OsRegistry.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "support/TestRegistry.h"
#include "tests/host/HubBank.h"
#include "tests/vsti/VstTestHost.h"

// The ring buffers RtMidi's JACK ports make before they find that no server
// runs are never freed, nor what D-Bus keeps of the X11 platform's session
// connection; the sanitizer build's leak check leaves them out.
extern "C" const char* __lsan_default_suppressions() {
  // Qt keeps a font cache and other state per thread; the plug-in's own thread
  // of windows runs until the process ends, so its share is never given back.
  return "leak:jack_ringbuffer_create\nleak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6Gui.so\n";
}

namespace {
constexpr uint8_t kNoteOn = 0x90 | SineBank::kChannel;
constexpr uint8_t kNoteOff = 0x80 | SineBank::kChannel;

// Settings and documents in the test's own folders; a bank the writer made.
class VstFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DOCUMENTS_DIR", (reg_.dir() / "Documents").c_str(), 1);
    ASSERT_NE(VstTestHost::Library(), nullptr) << dlerror();
    bank_ = (reg_.dir() / "Sine.tqb").u16string();
    ASSERT_EQ(SineBank::Save(reg_.dir() / "Sine.tqb"), 0);
    // The sine bank plays from memory: a real-time render flat out on a full
    // machine may otherwise be over before a streamed note's first read lands.
    // The test of streamed misses turns streaming on for itself.
    WriteSetting(u"Streaming Enable", 0);
  }
  void WriteSetting(const char16_t* name, uint32_t value) {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, u"Software\\Quenfor Professional\\Tarrow\\Settings", true,
                       kOsRegWrite),
              0);
    key.SetDword(name, value);
  }

  TestRegistry reg_;
  std::u16string bank_;
};

double PeakOf(const std::vector<float>& x, size_t from = 0) {
  double p = 0;
  for (size_t i = from; i < x.size(); ++i) p = std::max(p, double(std::fabs(x[i])));
  return p;
}
}  // namespace

TEST_F(VstFixture, EffectRecordHoldsTheInstrumentsValues) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  const OsVstEffect& e = *host.effect;
  EXPECT_EQ(e.magic, 0x56737450);
  EXPECT_EQ(e.uniqueID, 0x54525649);
  EXPECT_EQ(e.numPrograms, 1);
  EXPECT_EQ(e.numParams, 256);
  EXPECT_EQ(e.numInputs, 0);
  EXPECT_EQ(e.numOutputs, 2);
  // Has an editor, can replace, programs are chunks, is a synth.
  EXPECT_EQ(e.flags, 0x131);
  EXPECT_EQ(e.version, 1);
  EXPECT_EQ(e.initialDelay, 0);
  EXPECT_NE(e.dispatcher, nullptr);
  EXPECT_NE(e.processReplacing, nullptr);
  EXPECT_NE(e.setParameter, nullptr);
  EXPECT_NE(e.getParameter, nullptr);
  EXPECT_NE(e.object, nullptr);
  EXPECT_EQ(e.processDoubleReplacing, nullptr);
  // "main" is the same entry.
  EXPECT_EQ(VstTestHost::Entry("main"), VstTestHost::Entry("VSTPluginMain"));
}

// The library hosts load exports the two entry names; the instrument beside
// it only the entry the first calls.
TEST_F(VstFixture, OnlyTheEntryIsExported) {
  const std::string core = (std::filesystem::path(TARROW_VSTI).parent_path() / "TarrowVSTi.core").string();
  struct Case {
    std::string file;
    std::set<std::string> exports;
  };
  for (const Case& c : {Case{TARROW_VSTI, {"VSTPluginMain", "main"}}, Case{core, {"CorvelVstCoreMain"}}}) {
    const std::string command = "nm -D --defined-only " + c.file;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      char address[64], type[8], name[400];
      // A lowercase type other than unique or weak is a local entry of the
      // dynamic table (the sanitizer's link leaves some): not an export.
      const auto exported = [&] { return std::isupper(static_cast<unsigned char>(type[0])) || std::strchr("uvw", type[0]); };
      if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3 && exported()) names.insert(name);
    }
    EXPECT_EQ(pclose(p), 0) << c.file;
    EXPECT_EQ(names, c.exports) << c.file;
  }
}

TEST_F(VstFixture, AHostBelowVersion2GetsNoInstrument) {
  VstTestHost old(1);
  EXPECT_EQ(old.effect, nullptr);
  EXPECT_EQ(VstTestHost::Entry()(nullptr), nullptr);
}

TEST_F(VstFixture, OutputsFollowTheOutputBusesSetting) {
  struct Case {
    int64_t buses;  // -1: no value
    int outputs;
  };
  for (const Case c : {Case{-1, 2}, Case{0, 2}, Case{3, 6}, Case{19, 38}, Case{25, 38}}) {
    if (c.buses >= 0) WriteSetting(u"Output Buses", static_cast<uint32_t>(c.buses));
    VstTestHost host;
    ASSERT_NE(host.effect, nullptr);
    EXPECT_EQ(host.effect->numOutputs, c.outputs) << c.buses;
    // The last pin pair answers, the one after it not.
    OsVstPinProperties pin{};
    EXPECT_EQ(host.Dispatch(kOsVstGetOutputProperties, c.outputs - 1, 0, &pin), 1);
    EXPECT_EQ(host.Dispatch(kOsVstGetOutputProperties, c.outputs, 0, &pin), 0);
  }
}

TEST_F(VstFixture, NamesAndAnswers) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  struct Name {
    int index;
    const char* text;
  };
  for (const Name n : {Name{0, "Ch.1-Ctrl A"}, Name{17, "Ch.2-Ctrl B"}, Name{63, "Ch.4-Ctrl P"}, Name{255, "Ch.16-Ctrl P"}})
    EXPECT_EQ(host.Text(kOsVstGetParamName, n.index), n.text);
  EXPECT_EQ(host.Text(kOsVstGetEffectName), "Tarrow VSTi");
  EXPECT_EQ(host.Text(kOsVstGetProductString), "Tarrow VSTi");
  EXPECT_EQ(host.Text(kOsVstGetVendorString), "Quenfor Professional");
  EXPECT_EQ(host.Dispatch(kOsVstGetPlugCategory), 2);
  EXPECT_EQ(host.Dispatch(kOsVstGetVstVersion), 2400);
  EXPECT_EQ(host.Dispatch(kOsVstCanBeAutomated, 255), 1);
  EXPECT_EQ(host.Dispatch(kOsVstGetProgram), 0);
  EXPECT_EQ(host.Text(kOsVstGetProgramName), "");
  char name[64] = "x";
  EXPECT_EQ(host.Dispatch(kOsVstGetProgramNameIndexed, 0, 0, name), 0);

  OsVstPinProperties pin{};
  ASSERT_EQ(host.Dispatch(kOsVstGetOutputProperties, 1, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Tarrow VSTi Bus 1");
  EXPECT_STREQ(pin.shortLabel, "TarV 1");
  EXPECT_EQ(pin.flags, kOsVstPinIsActive | kOsVstPinIsStereo);
  EXPECT_EQ(host.Dispatch(kOsVstGetOutputProperties, 0, 0, nullptr), 0);

  struct CanDo {
    const char* text;
    intptr_t answer;
  };
  for (const CanDo c : {CanDo{"receiveVstEvents", 1}, CanDo{"RECEIVEVSTMIDIEVENT", 1}, CanDo{"receiveVstTimeInfo", 1},
                        CanDo{"conformsToWindowRules", 1}, CanDo{"midiProgramNames", 1}, CanDo{"sendVstEvents", -1},
                        CanDo{"offline", -1}})
    EXPECT_EQ(host.Dispatch(kOsVstCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
}

TEST_F(VstFixture, ParametersAreTheChannelsControllers) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  // Before open there is no engine: neutral answers.
  host.effect->setParameter(host.effect, 5, 0.7f);
  EXPECT_EQ(host.effect->getParameter(host.effect, 5), 0.0f);
  EXPECT_EQ(host.Text(kOsVstGetParamDisplay, 5), "0");
  host.Start(44100, 512);
  struct Case {
    int index;
    float value;
    const char* display;
  };
  for (const Case c : {Case{0, 1.0f, "127"}, Case{17, 0.5f, "63"}, Case{255, 0.0f, "0"}, Case{100, 0.25f, "31"}}) {
    host.effect->setParameter(host.effect, c.index, c.value);
    EXPECT_EQ(host.effect->getParameter(host.effect, c.index), c.value);
    EXPECT_EQ(host.Text(kOsVstGetParamDisplay, c.index), c.display);
  }
  // Outside the 256 nothing is stored or read.
  host.effect->setParameter(host.effect, 256, 1.0f);
  EXPECT_EQ(host.effect->getParameter(host.effect, 256), 0.0f);
}

// What a host sends past the range is held at its ends; what is no number
// leaves the controller as it was.
TEST_F(VstFixture, ParameterValuesOutsideTheRangeAreClampedAndNonNumbersIgnored) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 512);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float sent;
    float stored;
    const char* display;
  };
  for (const Case c : {Case{1e30f, 1.0f, "127"}, Case{1.5f, 1.0f, "127"}, Case{inf, 1.0f, "127"},
                       Case{-0.5f, 0.0f, "0"}, Case{-1e30f, 0.0f, "0"}, Case{-inf, 0.0f, "0"}}) {
    host.effect->setParameter(host.effect, 40, 0.5f);
    host.effect->setParameter(host.effect, 40, c.sent);
    EXPECT_EQ(host.effect->getParameter(host.effect, 40), c.stored) << c.sent;
    EXPECT_EQ(host.Text(kOsVstGetParamDisplay, 40), c.display) << c.sent;
  }
  host.effect->setParameter(host.effect, 40, 0.25f);
  host.effect->setParameter(host.effect, 40, std::numeric_limits<float>::quiet_NaN());
  host.effect->setParameter(host.effect, 40, -std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(host.effect->getParameter(host.effect, 40), 0.25f);
  EXPECT_EQ(host.Text(kOsVstGetParamDisplay, 40), "31");
}

namespace {
// The sine bank with its voice behind a four-pole low-pass whose cutoff
// controller A opens: with A at 0 the sine lies far below its level at 1.
int32_t SaveSineOpenedByControllerA(const std::filesystem::path& path) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  SineBank::Fill(*manager.GetBank());
  auto* preset = static_cast<CCorvelPreset*>(manager.GetBank()->presets->GetAt(0));
  auto* voice = preset ? static_cast<CCorvelVoice*>(preset->GetVoices()->GetAt(0)) : nullptr;
  if (!voice) return -1;
  voice->GetFilter()->type = 0;  // four-pole low-pass
  voice->GetFilter()->frequency = 0.2f;
  CCorvelRouting* cord = voice->GetCords()->GetCord(8);
  if (!cord) return -1;
  cord->source = 20;       // "MIDI A"
  cord->destination = 56;  // "Filter Frequency"
  cord->amount = 1.0f;
  voice->RebuildActiveModulators();
  return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
}
}  // namespace

// A host automates controller A of the preset's channel while a note is
// held: the held note's filter follows within a block or two, as a note
// started after the move plays it, whichever thread the host calls on.
TEST_F(VstFixture, AutomationMovesTheFilterOfAHeldNote) {
  const auto path = reg_.dir() / "Filtered.tqb";
  ASSERT_EQ(SaveSineOpenedByControllerA(path), 0);
  constexpr int kBlock = 512;
  const int parameterA = SineBank::kChannel * 16;
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, kBlock);
  host.LoadBank(path.u16string());
  // The held note's level over calls [from, to) of what was rendered.
  const auto level = [&](const std::vector<float>& x, int from, int to) {
    return RmsDb(x, static_cast<size_t>(from) * kBlock, static_cast<size_t>(to) * kBlock);
  };
  // References: a note started with A at 0, and one started with A at 1.
  double closed = 0, open = 0;
  for (const float a : {0.0f, 1.0f}) {
    host.effect->setParameter(host.effect, parameterA, a);
    std::vector<std::vector<VstTestHost::Midi>> midi(20);
    midi[1] = {{0, kNoteOn, 60, 127}};
    midi[19] = {{0, kNoteOff, 60, 0}};
    (a == 0 ? closed : open) = level(host.Render(std::vector<int>(20, kBlock), midi)[0], 10, 18);
    host.Render(std::vector<int>(10, kBlock));  // the release runs out
  }
  ASSERT_GT(open - closed, 12.0) << "the filter does not close on the sine: the case shows nothing";

  // Held with A at 0, then moved by the host between calls, from the test's
  // thread while the host's audio thread is another.
  host.effect->setParameter(host.effect, parameterA, 0.0f);
  std::vector<std::vector<VstTestHost::Midi>> midi(20);
  midi[1] = {{0, kNoteOn, 60, 127}};
  const std::vector<float> before = host.Render(std::vector<int>(20, kBlock), midi)[0];
  host.effect->setParameter(host.effect, parameterA, 1.0f);
  EXPECT_EQ(host.effect->getParameter(host.effect, parameterA), 1.0f) << "the value set, before a block took it";
  const std::vector<float> after = host.Render(std::vector<int>(10, kBlock))[0];
  EXPECT_NEAR(level(before, 10, 20), closed, 1.5);
  EXPECT_NEAR(level(after, 2, 10), open, 1.5) << "the held note's filter stayed where it was";
  EXPECT_EQ(host.effect->getParameter(host.effect, parameterA), 1.0f);
}

TEST_F(VstFixture, SilenceWithoutAnEngine) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  // Before open, and with buffers the host left full.
  auto out = host.Render({256, 100}, {}, 1.0f);
  EXPECT_EQ(PeakOf(out[0]), 0.0);
  EXPECT_EQ(PeakOf(out[1]), 0.0);
  EXPECT_EQ(out[0].size(), 356u);
  host.Start(44100, 256);
  out = host.Render({256, 256}, {}, 1.0f);
  EXPECT_EQ(PeakOf(out[0]), 0.0) << "no bank: the engine renders silence";
}

TEST_F(VstFixture, ResumeAsksForMidi) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 512);
  EXPECT_EQ(host.wantMidiCalls, 1);
}

// Note-ons start at their delta within a host block; a negative delta at its
// start, a delta past the block at its last frame.
TEST_F(VstFixture, NoteOnsetsFollowTheirDeltas) {
  struct Case {
    int delta;
    int expected;
  };
  // 44.1 kHz, host block 512: engine blocks of 256 frames, nothing carried.
  for (const Case c : {Case{0, 0}, Case{100, 100}, Case{255, 255}, Case{256, 256}, Case{300, 300}, Case{511, 511},
                       Case{-5, 0}, Case{700, 511}}) {
    VstTestHost host;
    ASSERT_NE(host.effect, nullptr);
    host.Start(44100, 512);
    host.LoadBank(bank_);
    // A silent block first, then the note in the second.
    const auto out = host.Render({512, 512, 512}, {{}, {{c.delta, kNoteOn, 60, 127}}, {}});
    const size_t onset = Onset(out[0]);
    EXPECT_GE(onset, 512u + c.expected) << c.delta;
    EXPECT_LE(onset, 512u + c.expected + 2) << c.delta;
  }
}

// A host's list holds as many events as its count says, past the two entries
// the interface declares: the third and later ones play as the first do.
TEST_F(VstFixture, EveryEventOfALongListIsRead) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 512);
  host.LoadBank(bank_);
  constexpr uint8_t kController = 0xB0 | SineBank::kChannel;
  // Controller moves that sound nothing, then the note late in the block.
  const std::vector<VstTestHost::Midi> list = {
      {0, kController, 1, 0}, {0, kController, 1, 0}, {0, kController, 1, 0}, {300, kNoteOn, 60, 127}};
  const auto out = host.Render({512, 512, 512}, {{}, list, {}});
  const size_t onset = Onset(out[0]);
  EXPECT_GE(onset, 512u + 300);
  EXPECT_LE(onset, 512u + 302);
}

TEST_F(VstFixture, ANoteRendersAtItsPitchAndLevel) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 512);
  host.LoadBank(bank_);
  EXPECT_TRUE(host.Dispatch(kOsVstHasMidiProgramsChanged, SineBank::kChannel));
  EXPECT_FALSE(host.Dispatch(kOsVstHasMidiProgramsChanged, SineBank::kChannel));
  std::vector<int> calls(40, 512);
  std::vector<std::vector<VstTestHost::Midi>> midi(40);
  midi[0] = {{10, kNoteOn, 60, 127}};
  midi[30] = {{0, kNoteOff, 60, 0}};
  const auto out = host.Render(calls, midi);
  const size_t from = 4410, to = 30 * 512 - 100;
  EXPECT_NEAR(RmsDb(out[0], from, to), SineBank::ExpectedDb(7), 1.0);
  EXPECT_NEAR(RmsDb(out[1], from, to), SineBank::ExpectedDb(7), 1.0);
  EXPECT_NEAR(MeasuredHz(out[0], from, to, 44100), SineBank::kFrequency, 0.5);
  // Released: silent after the release time.
  EXPECT_LT(RmsDb(out[0], 35 * 512, 40 * 512), -90);
}

// As Ardour's export drives it: real-time blocks, a suspend and resume on the
// way into the export, then offline blocks that open with a program change.
TEST_F(VstFixture, AnOfflineRenderAfterRealTimeBlocksPlaysItsNotes) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(48000, 1024);
  host.LoadBank(bank_);
  host.Render({1024, 1024, 1024});
  host.Dispatch(kOsVstMainsChanged, 0, 0);
  host.Dispatch(kOsVstMainsChanged, 0, 1);
  host.processLevel = 4;  // offline
  std::vector<std::vector<VstTestHost::Midi>> midi(40);
  midi[0] = {{0, 0xC0 | SineBank::kChannel, 0, 0}};
  midi[5] = {{300, kNoteOn, 60, 127}};
  midi[30] = {{0, kNoteOff, 60, 0}};
  const auto out = host.Render(std::vector<int>(40, 1024), midi);
  const size_t onset = Onset(out[0]);
  EXPECT_GE(onset, 5u * 1024 + 300);
  EXPECT_LE(onset, 5u * 1024 + 302);
  const size_t from = 7 * 1024, to = 30 * 1024 - 100;
  EXPECT_NEAR(RmsDb(out[0], from, to), SineBank::ExpectedDb(7), 1.0);
  EXPECT_NEAR(RmsDb(out[1], from, to), SineBank::ExpectedDb(7), 1.0);
  EXPECT_NEAR(MeasuredHz(out[0], from, to, 48000), SineBank::kFrequency, 0.5);
  EXPECT_LT(RmsDb(out[0], 35 * 1024, 40 * 1024), -90);
}

TEST_F(VstFixture, TwoInstancesAtTwoRatesPlayInOneProcess) {
  VstTestHost a, b;
  ASSERT_NE(a.effect, nullptr);
  ASSERT_NE(b.effect, nullptr);
  a.Start(44100, 512);
  b.Start(96000, 512);
  a.LoadBank(bank_);
  b.LoadBank(bank_);
  // Interleaved, as a host renders two tracks: key 60 on one, an octave up on the other.
  std::vector<float> outA, outB;
  for (int k = 0; k < 30; ++k) {
    const auto first = a.Render({512}, {k == 0 ? std::vector<VstTestHost::Midi>{{0, kNoteOn, 60, 127}}
                                               : std::vector<VstTestHost::Midi>{}});
    const auto second = b.Render({512}, {k == 0 ? std::vector<VstTestHost::Midi>{{0, kNoteOn, 72, 127}}
                                                : std::vector<VstTestHost::Midi>{}});
    outA.insert(outA.end(), first[0].begin(), first[0].end());
    outB.insert(outB.end(), second[0].begin(), second[0].end());
  }
  EXPECT_NEAR(MeasuredHz(outA, 4000, 15000, 44100), SineBank::kFrequency, 0.5);
  EXPECT_NEAR(MeasuredHz(outB, 4000, 15000, 96000), 2 * SineBank::kFrequency, 1.0);
  EXPECT_NEAR(RmsDb(outA, 4000, 15000), SineBank::ExpectedDb(7), 1.0);
  EXPECT_NEAR(RmsDb(outB, 4000, 15000), SineBank::ExpectedDb(7), 1.0);
}

TEST_F(VstFixture, StoppingTheTransportSilencesOnce) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 512);
  host.LoadBank(bank_);
  host.giveTime = true;
  host.time.flags = kOsVstTransportPlaying | kOsVstTempoValid;
  host.time.tempo = 120;
  auto playing = host.Render({512, 512, 512, 512}, {{{0, kNoteOn, 60, 127}}});
  EXPECT_NEAR(RmsDb(playing[0], 1024, 2048), SineBank::ExpectedDb(7), 1.0);
  host.time.flags = kOsVstTempoValid;
  const auto stopped = host.Render(std::vector<int>(8, 512));
  EXPECT_LT(RmsDb(stopped[0], 2048, 4096), -90) << "voices released at the stop";
  // A host that never reports playing never silences: a note held stays.
  auto held = host.Render({512, 512, 512, 512}, {{{0, kNoteOn, 60, 127}}});
  EXPECT_NEAR(RmsDb(held[0], 1024, 2048), SineBank::ExpectedDb(7), 1.0);
}

TEST_F(VstFixture, MidiProgramNamesAreTheMemorysPresets) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  OsVstMidiProgramName p{};
  // No document yet.
  EXPECT_EQ(host.Dispatch(kOsVstGetMidiProgramName, 0, 0, &p), 1);
  EXPECT_EQ(host.Dispatch(kOsVstGetCurrentMidiProgram, 0, 0, &p), -1);
  host.Start(44100, 512);
  host.LoadBank(bank_);
  p = OsVstMidiProgramName{};
  p.flags = 77;
  EXPECT_EQ(host.Dispatch(kOsVstGetMidiProgramName, 0, 0, &p), 1);
  EXPECT_EQ(p.midiProgram, 0);
  EXPECT_EQ(p.midiBankLsb, 0);
  EXPECT_EQ(p.midiBankMsb, 0);
  EXPECT_EQ(p.parentCategoryIndex, -1);
  EXPECT_EQ(p.flags, 77) << "flags are not touched";
  p.thisProgramIndex = 5;
  EXPECT_EQ(host.Dispatch(kOsVstGetMidiProgramName, 0, 0, &p), 1);
  EXPECT_EQ(host.Dispatch(kOsVstGetMidiProgramName, 16, 0, &p), 1);
  OsVstMidiProgramName current{};
  current.thisProgramIndex = -3;
  EXPECT_EQ(host.Dispatch(kOsVstGetCurrentMidiProgram, SineBank::kChannel, 0, &current), 0);
  EXPECT_EQ(current.thisProgramIndex, 0);
  EXPECT_EQ(host.Dispatch(kOsVstGetCurrentMidiProgram, 16, 0, &current), -1);
}

TEST_F(VstFixture, RateAndBlockChangesRestartTheEngineAndBadOnesAreRefused) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 512);
  host.LoadBank(bank_);
  // No rate and no block: the engine keeps playing as it was set.
  host.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, 0.0f);
  host.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, -48000.0f);
  host.Dispatch(kOsVstSetBlockSize, 0, 0);
  host.Dispatch(kOsVstSetBlockSize, 0, -64);
  std::vector<std::vector<VstTestHost::Midi>> midi(20);
  midi[0] = {{0, kNoteOn, 60, 127}};
  auto out = host.Render(std::vector<int>(20, 512), midi);
  EXPECT_NEAR(MeasuredHz(out[0], 2000, 10000, 44100), SineBank::kFrequency, 0.5);
  // A new rate and a block of 3 frames (an engine block of 4): still the
  // sample's own pitch at the new rate.
  host.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, 48000.0f);
  host.Dispatch(kOsVstSetBlockSize, 0, 3);
  std::vector<std::vector<VstTestHost::Midi>> small(4000);
  small[0] = {{0, kNoteOn, 60, 127}};
  out = host.Render(std::vector<int>(4000, 3), small);
  EXPECT_NEAR(MeasuredHz(out[0], 2000, 12000, 48000), SineBank::kFrequency, 0.5);
  EXPECT_NEAR(RmsDb(out[0], 2000, 12000), SineBank::ExpectedDb(7), 1.0);
}

namespace {
// Every value under the program's settings key, as text.
std::map<std::u16string, std::string> SettingsSnapshot(std::u16string_view sub = u"\\Settings") {
  std::map<std::u16string, std::string> values;
  OsRegistryKey key;
  if (key.Open(OsRegistryHive::kCurrentUser, std::u16string(u"Software\\Quenfor Professional\\Tarrow") + std::u16string(sub),
               false, kOsRegRead) != 0)
    return values;
  std::u16string name;
  uint32_t type = 0;
  for (uint32_t i = 0; key.EnumValue(i, &name, &type) == 0; ++i) {
    std::vector<uint8_t> data;
    key.GetValue(name, &type, &data);
    values[name] = std::to_string(type) + ":" + std::string(data.begin(), data.end());
  }
  return values;
}
}  // namespace

// The program and the plug-in share their settings, but the driver, its
// device, the rate and the MIDI inputs are the program's alone; and an
// instance writes back only what changed in it, so that what the program
// stored while the instance was open stays.
TEST_F(VstFixture, ClosingAnInstanceLeavesTheProgramsSettingsAsTheyWere) {
  const std::u16string settings = u"Software\\Quenfor Professional\\Tarrow\\Settings";
  const auto program = [&](const char16_t* name, std::variant<uint32_t, std::u16string> v) {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, settings, true, kOsRegWrite), 0);
    if (const auto* n = std::get_if<uint32_t>(&v))
      key.SetDword(name, *n);
    else
      key.SetString(name, std::get<std::u16string>(v));
  };
  using U = uint32_t;
  // The program's own start: JACK, its device, its rate, two MIDI inputs.
  program(u"Audio Type", std::u16string(u"ASIO"));
  program(u"ASIO Device Index", U{1});
  program(u"Sample Rate", U{48000});
  program(u"Buffer Size", U{384});
  program(u"Extra Threads", U{2});
  program(u"MIDI Input 0", std::u16string(u"Keystation 49"));
  program(u"MIDI Input 1", std::u16string(u"Pads"));
  program(u"Streaming Preroll", U{1500});
  {
    // One instance closes before anything else, writing what it writes.
    VstTestHost first;
    ASSERT_NE(first.effect, nullptr);
    first.Start(96000, 512);
  }
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 256);
  // The program changes shared values while the instance is open.
  program(u"Streaming Preroll", U{2500});
  program(u"Tuning", U{12});
  program(u"Receive Program Changes", U{0});
  const auto before = SettingsSnapshot();
  ASSERT_FALSE(before.empty());
  host.Dispatch(kOsVstClose);
  host.effect = nullptr;
  EXPECT_EQ(SettingsSnapshot(), before);

  // The program's settings reader then finds its own driver, rate and inputs.
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, settings, false, kOsRegRead), 0);
  std::u16string text;
  uint32_t v = 0;
  EXPECT_EQ(key.GetString(u"Audio Type", &text), 0);
  EXPECT_EQ(text, u"ASIO");
  EXPECT_EQ(key.GetString(u"MIDI Input 0", &text), 0);
  EXPECT_EQ(text, u"Keystation 49");
  EXPECT_EQ(key.GetDword(u"Sample Rate", &v), 0);
  EXPECT_EQ(v, 48000u);
  CCorvelDoc reader(nullptr, false);
  const AudioStartSettings start = reader.ReadStartSettings(0, 0);
  EXPECT_EQ(start.audioType, kCorvelAudioAsio);
  EXPECT_EQ(start.asioDeviceIndex, 1);
  EXPECT_EQ(start.sampleRate, 48000);
  EXPECT_EQ(start.bufferSize, 384);
  EXPECT_EQ(start.streamingPreroll, 2500);
}

// --- the project's chunk ------------------------------------------------------------------

namespace {
std::u16string ChunkPath(const std::vector<uint8_t>& c) {
  std::u16string path;
  if (c.size() < 2) return path;
  const size_t n = (size_t{c[0]} << 8) | c[1];
  for (size_t i = 0; i + 1 < n && 3 + 2 * i < c.size(); ++i)
    path.push_back(static_cast<char16_t>(c[2 + 2 * i] | (c[3 + 2 * i] << 8)));
  return path;
}

// The multisetup body the bank writer gives a multisetup with its defaults.
std::vector<uint8_t> DefaultMultisetupBody() {
  CCorvelMemoryStream s(new CCorvelPtrHandle(uint32_t{0}, uint32_t{16}), true);
  CCorvelMultiSetup m;
  m.Write(&s, CCorvelMultiSetup::kCurrentTag);
  return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetSize());
}

// Whether the memory holds the sine bank: its preset is the one its channel plays.
bool HoldsTheBank(VstTestHost& host) {
  OsVstMidiProgramName current{};
  return host.Dispatch(kOsVstGetCurrentMidiProgram, SineBank::kChannel, 0, &current) == 0;
}
}  // namespace

TEST_F(VstFixture, AnEmptyMemorysChunkIsAnEmptyPathAndTheDefaultMultisetup) {
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  EXPECT_TRUE(host.GetChunk().empty()) << "no document yet";
  host.Start(44100, 512);
  void* data = &host;
  EXPECT_EQ(host.Dispatch(kOsVstGetChunk, 1, 0, &data), 0) << "single programs are not chunks";
  EXPECT_EQ(data, nullptr);
  const std::vector<uint8_t> chunk = host.GetChunk();
  ASSERT_GE(chunk.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
  // 2867 bytes in all: the header and the writer's 2863-byte body.
  EXPECT_EQ(chunk.size(), 2867u);
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + 4, chunk.end()), DefaultMultisetupBody());
}

TEST_F(VstFixture, ASavedBanksChunkRestoresItsBankAndChannels) {
  std::vector<uint8_t> chunk;
  {
    VstTestHost host;
    ASSERT_NE(host.effect, nullptr);
    host.Start(44100, 512);
    host.LoadBank(bank_);
    host.effect->setParameter(host.effect, 3 * 16 + 2, 64 / 127.0f);
    chunk = host.GetChunk();
  }
  EXPECT_EQ(ChunkPath(chunk), bank_);
  VstTestHost restored;
  ASSERT_NE(restored.effect, nullptr);
  restored.Start(44100, 512);
  EXPECT_EQ(restored.SetChunk(chunk, true), static_cast<intptr_t>(chunk.size()));
  EXPECT_FALSE(HoldsTheBank(restored));
  EXPECT_NEAR(restored.effect->getParameter(restored.effect, 3 * 16 + 2), 0.0f, 1e-6) << "a preset chunk changes nothing";
  EXPECT_EQ(restored.SetChunk(chunk), static_cast<intptr_t>(chunk.size()));
  EXPECT_TRUE(HoldsTheBank(restored));
  EXPECT_NEAR(restored.effect->getParameter(restored.effect, 3 * 16 + 2), 64 / 127.0f, 0.5 / 127);
  // And the restored instance plays the bank.
  auto out = restored.Render(std::vector<int>(20, 512), {{{0, kNoteOn, 60, 127}}});
  EXPECT_NEAR(MeasuredHz(out[0], 2000, 10000, 44100), SineBank::kFrequency, 0.5);
}

TEST_F(VstFixture, APathOfTheLongestLengthRoundTrips) {
  // Folders of 100-character names bring the path to 259 characters.
  constexpr size_t kLength = 259;
  std::filesystem::path file = reg_.dir().path();
  while (file.u16string().size() + 101 < kLength - 10) file /= std::string(100, 'd');
  file /= std::string(kLength - file.u16string().size() - 1 - 4, 'b') + ".tqb";
  ASSERT_EQ(file.u16string().size(), kLength);
  std::filesystem::create_directories(file.parent_path());
  ASSERT_EQ(SineBank::Save(file), 0);
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 512);
  host.LoadBank(file.u16string());
  ASSERT_TRUE(HoldsTheBank(host));
  const std::vector<uint8_t> chunk = host.GetChunk();
  ASSERT_GE(chunk.size(), 2u);
  EXPECT_EQ(chunk[0], 0x01);
  EXPECT_EQ(chunk[1], 0x04);
  EXPECT_EQ(ChunkPath(chunk), file.u16string());
  VstTestHost restored;
  restored.Start(44100, 512);
  restored.SetChunk(chunk);
  EXPECT_TRUE(HoldsTheBank(restored));
}

TEST_F(VstFixture, HostileChunksLoadNothingAndChangeNoChannel) {
  // The plug-in makes its application once per process, with the screen it
  // finds then: after an editor test on an X server this process has one,
  // and the host without a screen is a process of its own.
  if (QCoreApplication::instance() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string filter = std::string("--gtest_filter=") + ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                               "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      unsetenv("DISPLAY");
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the headless run failed: its output is above";
    return;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // a host without a screen
  // A chunk of the real bank with a controller set, to cut and bend.
  std::vector<uint8_t> good;
  {
    VstTestHost host;
    host.Start(44100, 512);
    host.LoadBank(bank_);
    host.effect->setParameter(host.effect, 5, 100 / 127.0f);
    good = host.GetChunk();
  }
  const size_t header = 2 + 2 * (bank_.size() + 1);
  ASSERT_GT(good.size(), header + 100);
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;
    bool bankLoaded, channelsApplied;
  };
  auto withN = [&](int n) {
    std::vector<uint8_t> c = good;
    c[0] = static_cast<uint8_t>(n >> 8);
    c[1] = static_cast<uint8_t>(n);
    return c;
  };
  std::vector<uint8_t> over260 = VstTestHost::ChunkHeader(std::u16string(260, u'x'));
  over260.insert(over260.end(), good.begin() + static_cast<long>(header), good.end());
  std::vector<uint8_t> missing = VstTestHost::ChunkHeader(u"/no/such/folder/Gone.tqb");
  missing.insert(missing.end(), good.begin() + static_cast<long>(header), good.end());
  const Case cases[] = {
      {"whole", good, true, true},
      {"path only", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(header)), true, false},
      {"missing bank file", missing, false, true},
      {"n of 261", over260, false, false},
      {"n of 0xFFFF", withN(0xFFFF), false, false},
      {"n past the size", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(header) - 2), false,
       false},
      {"one byte", {0x00}, false, false},
      {"body cut in the first channels", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(header) + 100),
       false, false},
      {"body cut in the upper channels",
       std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(header) + 1800), false, false},
      {"body missing its last byte", std::vector<uint8_t>(good.begin(), good.end() - 1), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VstTestHost host;
    ASSERT_NE(host.effect, nullptr);
    host.Start(44100, 512);
    EXPECT_EQ(host.SetChunk(c.chunk), static_cast<intptr_t>(c.chunk.size()));
    EXPECT_EQ(HoldsTheBank(host), c.bankLoaded);
    EXPECT_NEAR(host.effect->getParameter(host.effect, 5), c.channelsApplied ? 100 / 127.0f : 0.0f, 0.5 / 127);
    // This host has no screen: not even the chunk whose bank has gone asks
    // where it went (the question would hold a headless host for ever).
    EXPECT_EQ(host.Questions(), 0);
  }
}

// The host's threads keep the names the host gave them; the plug-in names
// only its own.
TEST_F(VstFixture, TheHostsThreadsKeepTheirNames) {
  if (!RunsAlone()) return;
  pthread_setname_np(pthread_self(), "hostmain");
  const auto nameOf = [](pthread_t t) {
    char name[32] = {};
    pthread_getname_np(t, name, sizeof name);
    return std::string(name);
  };
  std::string loaderName;
  std::thread loader([&] {
    pthread_setname_np(pthread_self(), "hostloader");
    VstTestHost host;
    ASSERT_NE(host.effect, nullptr);
    host.Start(44100, 512);
    host.LoadBank(bank_);
    loaderName = nameOf(pthread_self());
  });
  loader.join();
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(48000, 256);
  EXPECT_EQ(nameOf(pthread_self()), "hostmain");
  EXPECT_EQ(loaderName, "hostloader");
}

namespace {
long ResidentKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  long kb = -1;
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  if (f) std::fclose(f);
  return kb;
}
}  // namespace

// A rate the engine cannot play leaves the instance silent, says so in the
// plug-in's log, and the next playable rate brings the engine back; a huge
// host block is rendered in pieces the engine takes, without asking for
// memory in proportion to it.
TEST_F(VstFixture, RatesOutsideTheEnginesRangeAreRefusedAndHugeBlocksRenderInPieces) {
  const std::filesystem::path state = reg_.dir() / "state";
  if (!RunsAlone([&] { setenv("XDG_STATE_HOME", state.c_str(), 1); })) return;
  VstTestHost host;
  ASSERT_NE(host.effect, nullptr);
  host.Start(44100, 512);
  host.LoadBank(bank_);
  const auto plays = [&](float rate, int block) {
    std::vector<std::vector<VstTestHost::Midi>> midi(24);
    midi[0] = {{0, kNoteOn, 60, 127}};
    midi[20] = {{0, kNoteOff, 60, 0}};
    const auto out = host.Render(std::vector<int>(24, block), midi);
    const size_t to = static_cast<size_t>(20 * block) - 100;
    if (RmsDb(out[0], 2000, to) < -60) return false;
    EXPECT_NEAR(MeasuredHz(out[0], 2000, to, rate), SineBank::kFrequency, 0.5) << rate;
    return true;
  };
  ASSERT_TRUE(plays(44100, 512));
  const float inf = std::numeric_limits<float>::infinity();
  for (const float rate : {1e10f, inf, 3e9f, 1e6f, 4000.0f}) {
    host.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, rate);
    const auto out = host.Render({512, 512, 512}, {{{0, kNoteOn, 60, 127}}}, 1.0f);
    EXPECT_EQ(PeakOf(out[0]), 0.0) << rate << ": silence, never the host's buffers";
    EXPECT_FALSE(host.GetChunk().empty()) << rate << ": the instance still answers";
  }
  host.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, 48000.0f);
  EXPECT_TRUE(plays(48000, 512)) << "a playable rate starts the engine again";
  std::ifstream log(state / "Tarrow" / "TarrowVSTi.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("sample rate of 1e+10 Hz is outside"), std::string::npos) << text;

  // An instance opened at a rate it cannot play waits for one it can.
  VstTestHost late;
  ASSERT_NE(late.effect, nullptr);
  late.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, 1e10f);
  late.Start(1e10f, 512);
  EXPECT_EQ(PeakOf(late.Render({512}, {}, 1.0f)[0]), 0.0);
  late.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, 44100.0f);
  late.LoadBank(bank_);
  auto out = late.Render(std::vector<int>(20, 512), {{{0, kNoteOn, 60, 127}}});
  EXPECT_NEAR(MeasuredHz(out[0], 2000, 9000, 44100), SineBank::kFrequency, 0.5);

  // 2^27 frames announced: the memory asked stays small, and calls longer
  // than the engine's host block play at their pitch and level.
  const long before = ResidentKb();
  host.Dispatch(kOsVstSetBlockSize, 0, 1 << 27);
  EXPECT_LT(ResidentKb() - before, 100 * 1024) << "kB more after the block size";
  std::vector<std::vector<VstTestHost::Midi>> midi(3);
  midi[0] = {{0, kNoteOn, 60, 127}};
  out = host.Render({30000, 30000, 30000}, midi);
  EXPECT_LT(Onset(out[0]), 3u);
  EXPECT_NEAR(MeasuredHz(out[0], 4000, 85000, 48000), SineBank::kFrequency, 0.5);
  EXPECT_NEAR(RmsDb(out[0], 4000, 85000), SineBank::ExpectedDb(7), 1.0);

  // Notes past the first piece of a long call start at their own frames: a
  // note at 20,000 of a call of 30,000 frames, and one past the call's end,
  // which plays at its end.
  for (const int at : {20000, 29990, 45000}) {
    host.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, 44100.0f);  // a fresh engine, nothing sounding
    host.Dispatch(kOsVstSetBlockSize, 0, 30000);
    std::vector<std::vector<VstTestHost::Midi>> late(2);
    late[1] = {{at, kNoteOn, 60, 127}};
    host.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, 48000.0f);
    out = host.Render({30000, 30000, 30000}, late);
    const size_t expected = 30000 + static_cast<size_t>(std::min(at, 29999));
    EXPECT_GE(Onset(out[0]), expected) << at;
    EXPECT_LE(Onset(out[0]), expected + 2) << at;
  }
}

// Hosts open instances, restore their projects and change their rates on
// threads of their own, several at once (a loader's pool, a thread per
// track): every window is made on the plug-in's one thread of windows, and
// every instance plays its bank at its rate.
TEST_F(VstFixture, InstancesOpenRestoreAndChangeRateOnSeveralThreadsAtOnce) {
  if (!RunsAlone()) return;  // the plug-in makes its own thread of windows, as in a host without Qt
  std::vector<uint8_t> chunk;
  {
    VstTestHost saved;
    ASSERT_NE(saved.effect, nullptr);
    saved.Start(44100, 512);
    saved.LoadBank(bank_);
    chunk = saved.GetChunk();
  }
  ASSERT_EQ(ChunkPath(chunk), bank_);
  constexpr int kThreads = 4;
  const float rates[kThreads] = {44100, 48000, 96000, 88200};
  std::vector<double> hz(kThreads, 0), db(kThreads, -200);
  std::vector<int> opened(kThreads, 0);
  std::atomic<int> waiting{kThreads};
  const auto together = [&] {
    --waiting;
    while (waiting.load() > 0) std::this_thread::yield();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      together();
      VstTestHost host;
      if (!host.effect) return;
      // Offline, as a bounce: the threads are the point here, and on a full
      // machine the bank's streamed reads may land after a real-time note's
      // blocks have all been rendered.
      host.processLevel = 4;
      host.Start(44100, 512);
      host.SetChunk(chunk);
      opened[static_cast<size_t>(t)] = HoldsTheBank(host) ? 1 : 0;
      // All change their rate at once, then play.
      host.Dispatch(kOsVstSetSampleRate, 0, 0, nullptr, rates[t]);
      host.Dispatch(kOsVstSetBlockSize, 0, 256 << (t % 2));
      const int block = 256 << (t % 2);
      std::vector<std::vector<VstTestHost::Midi>> midi(40);
      midi[0] = {{0, kNoteOn, 60, 127}};
      const auto out = host.Render(std::vector<int>(40, block), midi);
      const size_t to = static_cast<size_t>(40 * block) - 100;
      hz[static_cast<size_t>(t)] = MeasuredHz(out[0], 2000, to, rates[t]);
      db[static_cast<size_t>(t)] = RmsDb(out[0], 2000, to);
      // A second restore on top, while the others still play.
      host.SetChunk(chunk);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(opened[static_cast<size_t>(t)], 1);
    EXPECT_NEAR(hz[static_cast<size_t>(t)], SineBank::kFrequency, 0.5);
    EXPECT_NEAR(db[static_cast<size_t>(t)], SineBank::ExpectedDb(7), 1.0);
  }
}

// The recent-file list is the program's too: what the program added while
// the host held the library stays when the library goes (at the host's exit).
TEST_F(VstFixture, TheRecentFilesTheProgramAddedMeanwhileStayWhenTheLibraryGoes) {
  const std::u16string recent = u"Software\\Quenfor Professional\\Tarrow\\Recent File List";
  const auto list = [&] {
    std::vector<std::u16string> files;
    OsRegistryKey key;
    if (key.Open(OsRegistryHive::kCurrentUser, recent, false, kOsRegRead) != 0) return files;
    for (int i = 1; i <= 10; ++i) {
      std::u16string f;
      if (key.GetString(u"File" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)), &f) != 0 || f.empty()) break;
      files.push_back(f);
    }
    return files;
  };
  const auto write = [&](const std::vector<std::u16string>& files) {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, recent, true, kOsRegWrite), 0);
    for (size_t i = 0; i < files.size(); ++i) key.SetString(u"File" + std::u16string(1, static_cast<char16_t>(u'1' + i)), files[i]);
  };
  // The child's store is the parent's, which the parent reads afterwards.
  setenv("TARROW_VSTI_SHARED_CONFIG", reg_.user().c_str(), std::getenv("TARROW_VSTI_ALONE") ? 0 : 1);
  if (RunsAlone([] { setenv("TARROW_USER_CONFIG_DIR", std::getenv("TARROW_VSTI_SHARED_CONFIG"), 1); })) {
    write({u"/banks/Old.tqb"});
    VstTestHost host;
    ASSERT_NE(host.effect, nullptr);
    host.Start(44100, 512);
    host.LoadBank(bank_);
    // The program, while the host holds the library, opens a bank.
    write({u"/banks/Program.tqb", u"/banks/Old.tqb"});
    return;  // the library goes as the process ends
  }
  const std::vector<std::u16string> files = list();
  std::string shown;
  for (const auto& f : files) shown += std::filesystem::path(f).string() + " ";
  ASSERT_GE(files.size(), 2u) << shown;
  EXPECT_EQ(files[files.size() - 2], u"/banks/Program.tqb");
  EXPECT_EQ(files.back(), u"/banks/Old.tqb");
  for (size_t i = 0; i + 2 < files.size(); ++i) EXPECT_NE(files[i].find(u"Sine.tqb"), std::u16string::npos) << i;
}

// A host that saves its project while it renders offline asks for the chunk
// from another thread: reading the state changes nothing of what plays.
TEST_F(VstFixture, ReadingTheStateWhileTheHostRendersOfflineLeavesTheRenderAsItWas) {
  // As in a host without Qt (Ardour): the chunk is read on the plug-in's own
  // thread of windows while this one waits.
  if (!RunsAlone()) return;
  const auto render = [&](bool read) {
    VstTestHost host;
    EXPECT_NE(host.effect, nullptr);
    if (!host.effect) return std::vector<float>{};
    host.Start(44100, 512);
    host.LoadBank(bank_);
    host.processLevel = 4;  // offline
    std::vector<std::vector<VstTestHost::Midi>> midi(160);
    for (int k = 0; k < 8; ++k) {
      midi[static_cast<size_t>(2 + 20 * k)] = {{37 * k, kNoteOn, static_cast<uint8_t>(55 + k), 127}};
      midi[static_cast<size_t>(12 + 20 * k)] = {{5 * k, kNoteOff, static_cast<uint8_t>(55 + k), 0}};
    }
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
      while (read && !done.load()) {
        EXPECT_FALSE(host.GetChunk().empty());
        ++reads;
      }
    });
    // Half the render, then (a host that waits for its saves) at least one
    // read beside it, then the rest.
    std::vector<float> out =
        host.Render(std::vector<int>(80, 512), std::vector<std::vector<VstTestHost::Midi>>(midi.begin(), midi.begin() + 80))[0];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (read && reads.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    const auto rest =
        host.Render(std::vector<int>(80, 512), std::vector<std::vector<VstTestHost::Midi>>(midi.begin() + 80, midi.end()))[0];
    out.insert(out.end(), rest.begin(), rest.end());
    done = true;
    reader.join();
    if (read) EXPECT_GT(reads.load(), 0);
    return out;
  };
  const std::vector<float> reference = render(false);
  ASSERT_EQ(reference.size(), 160u * 512);
  ASSERT_GT(PeakOf(reference), 0.01);
  ASSERT_EQ(render(false), reference) << "an offline render is the same each time";
  int changed = 0;
  for (int run = 0; run < 4; ++run) changed += render(true) != reference ? 1 : 0;
  EXPECT_EQ(changed, 0) << "renders of 4 that the reads changed";
}

// A host that renders offline, as fast as it can: the streamer would fall
// behind, and each block waits for the reads it needs instead, so that a
// streamed chord renders what the same chord renders from memory, sample for
// sample, up to its note-off. Notes up to four octaves up need more reads a
// block than the reads at each block's end alone would serve.
TEST_F(VstFixture, AStreamedChordRenderedOfflineIsTheChordFromMemory) {
  const std::filesystem::path bank = reg_.dir() / "LongSine.tqb";
  // One sample long enough to be streamed from the file: 12 s of the sine,
  // unlooped, on the sine bank's key, channel and envelope.
  ASSERT_EQ(SineBank::SaveLong(bank, 12), 0);
  WriteSetting(u"Streaming Preroll", 500);
  for (const int block : {4096, 512}) {
    SCOPED_TRACE(block);
    const int calls = 44100 / 2 / block;  // within the sample at every key
    std::vector<std::vector<VstTestHost::Midi>> midi(static_cast<size_t>(calls));
    for (const uint8_t key : {84, 96, 108}) {
      midi[0].push_back({0, kNoteOn, key, 100});
      midi[static_cast<size_t>(calls - 1)].push_back({block - 1, kNoteOff, key, 0});
    }
    const auto render = [&](bool streamed) {
      WriteSetting(u"Streaming Enable", streamed ? 1 : 0);
      VstTestHost host;
      EXPECT_NE(host.effect, nullptr);
      if (!host.effect) return std::vector<float>();
      host.Start(44100, block);
      host.LoadBank(bank.u16string());
      EXPECT_TRUE(HoldsTheBank(host));
      host.processLevel = kOsVstProcessLevelOffline;
      return host.Render(std::vector<int>(static_cast<size_t>(calls), block), midi)[0];
    };
    const std::vector<float> memory = render(false), streamed = render(true);
    ASSERT_EQ(memory.size(), streamed.size());
    EXPECT_GT(PeakOf(memory), 0.1);
    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < memory.size(); ++i) {
      const double d = std::fabs(double(memory[i]) - streamed[i]);
      if (d > worst) worst = d, worstAt = i;
    }
    EXPECT_LT(worst, 1e-3) << "at frame " << worstAt;
  }
}

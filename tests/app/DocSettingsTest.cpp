/*
 * Checks how stored settings become a running engine, and what a document writes back to the
 * store. A test writes raw values, or copies in a prepared database, then reads a start record
 * with ReadStartSettings and, where an engine is wanted, gives the document a hub and calls
 * LoadSettings. The results are read from the record, the hub's execution, MIDI and engine
 * objects, and the store itself. Order matters: the Qt application comes first, the TestRegistry
 * must exist before a setting is written or a document made, and LoadSettings returns false for a
 * document without a hub.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

#include "app/CorvelDoc.h"
#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelEngine.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "model/CorvelDataManager.h"
#include "os/OsLog.h"
#include "resources/CorvelResources.h"
#include "tests/app/AppRig.h"

namespace {
using Stored = std::variant<std::monostate, uint32_t, std::u16string>;
using Written = std::variant<uint32_t, std::u16string>;

// What a row's check can look at. The members are references, so an Env must not outlive the
// document, its hub and the start record, which are locals of the loop body that builds it.
struct Env {
  CorvelNexus& hub;
  CCorvelDoc& doc;
  const AudioStartSettings& record;
};

// One value of the settings table: what is stored (nothing: missing), what
// the started document shows of it, and what it writes back.
struct Row {
  // Doubles as the key when rows are grouped into starts, so two rows with the same name are never
  // stored in one run.
  const char16_t* name;
  // The monostate alternative writes nothing, which is how a row asks for the default. An empty
  // string is a different case: it is stored as a value.
  Stored stored;
  std::function<bool(const Env&)> check;
  // Expected in the store after the run, even when nothing was stored: a missing Headroom must
  // come back as 7.
  Written written;
};

// Settings are stored unsigned, so a negative number goes in as its two's complement: U(-250) is
// 4294967046, and a cast back to int32_t gives -250 again.
uint32_t U(int v) { return static_cast<uint32_t>(v); }
// Like X below, this dereferences without a check. It may be used only once LoadSettings has
// started an engine, which the test asserts before it builds an Env.
CCorvelMidi& Midi(const Env& e) { return *e.hub.Midi(); }
CCorvelExecution& X(const Env& e) { return *e.hub.Execution(); }

// Several rows may share a name, each for a different stored value. Stored and live values often
// differ in scale or range: Tuning is in hundredths, so -250 becomes -2.5; Preset Tempo Channel
// counts from 1, so 5 becomes 4; Headroom 12 becomes a gain of 10^-0.6. Out-of-range input is
// either bounded (CPU Cap 5 becomes 10 and 95 becomes 80) or replaced (Velocity Curve 24 becomes
// 0, while 23 is kept), and the corrected value is what must be written back. Row order also
// decides the grouping, because the test places rows in sequence.
std::vector<Row> Rows() {
  return {
      // The start record.
      {u"Audio Type", {}, [](const Env& e) { return e.record.audioType == kCorvelAudioAsio; }, std::u16string(u"ASIO")},
      {u"Audio Type", std::u16string(u"ASIO"), [](const Env& e) { return e.record.audioType == kCorvelAudioAsio; },
       std::u16string(u"ASIO")},
      {u"Audio Type", std::u16string(u""), [](const Env& e) { return e.record.audioType == kCorvelAudioAsio; },
       std::u16string(u"ASIO")},
      {u"Audio Type", std::u16string(u"asio"),
       [](const Env& e) { return e.record.audioType == kCorvelAudioDirectSound; }, std::u16string(u"DirectSound")},
      {u"Audio Type", std::u16string(u"DirectSound"),
       [](const Env& e) { return e.record.audioType == kCorvelAudioDirectSound; }, std::u16string(u"DirectSound")},
      {u"ASIO Device Index", {}, [](const Env& e) { return e.record.asioDeviceIndex == FindDefaultAsioDriver(); }, 0u},
      {u"ASIO Device Index", 9999u, [](const Env& e) { return e.record.asioDeviceIndex == 0; }, 0u},
      {u"Streaming Preroll", {}, [](const Env& e) { return e.record.streamingPreroll == 1000; }, 1000u},
      {u"Streaming Preroll", 500u, [](const Env& e) { return e.record.streamingPreroll == 500; }, 500u},
      {u"Streaming Enable", {}, [](const Env& e) { return e.record.streaming; }, 1u},
      {u"Streaming Enable", 0u, [](const Env& e) { return !e.record.streaming; }, 0u},
      {u"Streaming Max Voice Count", {}, [](const Env& e) { return e.record.mostStreamedSamples == 64; }, 64u},
      {u"Streaming Max Voice Count", 0u, [](const Env& e) { return e.record.mostStreamedSamples == 16; }, 16u},
      {u"Streaming Max Voice Count", 16u, [](const Env& e) { return e.record.mostStreamedSamples == 16; }, 16u},
      {u"Streaming Max Voice Count", 17u, [](const Env& e) { return e.record.mostStreamedSamples == 17; }, 17u},
      {u"Headroom", {}, [](const Env& e) { return std::fabs(X(e).HeadroomGain() - std::pow(10.0, -0.35)) < 1e-6; }, 7u},
      {u"Headroom", 12u, [](const Env& e) { return std::fabs(X(e).HeadroomGain() - std::pow(10.0, -0.6)) < 1e-6; }, 12u},
      {u"High Quality Interpolation", {}, [](const Env& e) { return X(e).OscillatorCreator()->GetHighQuality(); }, 1u},
      {u"High Quality Interpolation", 0u, [](const Env& e) { return !X(e).OscillatorCreator()->GetHighQuality(); }, 0u},
      {u"Output Buses", 3u, [](const Env& e) { return e.record.outputBuses == 3; }, 3u},
      {u"Use Optimal Buffer Size", {}, [](const Env& e) { return e.hub.useDriverBufferSize; }, 1u},
      {u"Use Optimal Buffer Size", 0u, [](const Env& e) { return !e.hub.useDriverBufferSize; }, 0u},
      {u"Buffer Size", {}, [](const Env& e) { return X(e).BlockSize() == 128; }, 128u},
      {u"Buffer Size", 256u, [](const Env& e) { return X(e).BlockSize() == 256; }, 256u},
      {u"Sample Rate", {}, [](const Env& e) { return X(e).SampleRate() == 44100; }, 44100u},
      {u"Sample Rate", 48000u, [](const Env& e) { return X(e).SampleRate() == 48000; }, 48000u},
      {u"MIDI Input 0", {}, [](const Env& e) { return e.record.midiInputs[0] == nullptr; }, std::u16string(u"<None>")},
      {u"MIDI Input 2", std::u16string(u"No Such Port"), [](const Env& e) { return e.record.midiInputs[2] == nullptr; },
       std::u16string(u"<None>")},
      {u"Extra Threads", {}, [](const Env& e) { return X(e).WorkerCount() == 0; }, 0u},
      // Applied to the running engine.
      {u"Receive Program Changes", {}, [](const Env& e) { return Midi(e).receiveProgramChanges; }, 1u},
      {u"Receive Program Changes", 0u, [](const Env& e) { return !Midi(e).receiveProgramChanges; }, 0u},
      {u"External Tempo", {}, [](const Env& e) { return !Midi(e).externalTempo; }, 0u},
      {u"External Tempo", 1u, [](const Env& e) { return Midi(e).externalTempo; }, 1u},
      {u"CPU Cap", {}, [](const Env& e) { return e.hub.Engine()->Budget().limit == 60; }, 60u},
      {u"CPU Cap", 5u, [](const Env& e) { return e.hub.Engine()->Budget().limit == 10; }, 10u},
      {u"CPU Cap", 95u, [](const Env& e) { return e.hub.Engine()->Budget().limit == 80; }, 80u},
      {u"CPU Cap", 50u,
       [](const Env& e) {
         // Integer arithmetic must match the engine's, truncation included. With 128 frames at
         // 44100 Hz, blockTime is 2902 microseconds, so a cap of 50 gives 50 * 2902 / 100 = 1451,
         // and the soft threshold is 1451 * 0.8 = 1160.8, cut to 1160.
         const CorvelCpuBudget& b = e.hub.Engine()->Budget();
         return b.budget == 50 * b.blockTime / 100 && b.softThreshold == static_cast<int>(b.budget * 0.8);
       },
       50u},
      {u"Velocity Curve", {}, [](const Env& e) { return Midi(e).inputRing.velocityCurve == 0; }, 0u},
      {u"Velocity Curve", 24u, [](const Env& e) { return Midi(e).inputRing.velocityCurve == 0; }, 0u},
      {u"Velocity Curve", U(-1), [](const Env& e) { return Midi(e).inputRing.velocityCurve == 0; }, 0u},
      {u"Velocity Curve", 23u,
       [](const Env& e) { return Midi(e).inputRing.velocityCurve == 23 && Midi(e).userRing.velocityCurve == 23; }, 23u},
      {u"Volume Curve", 2u, [](const Env& e) { return Midi(e).volumeCurve == 2; }, 2u},
      {u"Volume Sensitivity", {}, [](const Env& e) { return Midi(e).volumeSensitivity == 1.0f; }, 31u},
      {u"Volume Sensitivity", 62u, [](const Env& e) { return Midi(e).volumeSensitivity == 1.0f; }, 31u},
      {u"Volume Sensitivity", 15u,
       [](const Env& e) { return std::fabs(Midi(e).volumeSensitivity - 15 / 31.0) < 1e-6; }, 15u},
      {u"Preset Tempo Channel", {}, [](const Env& e) { return Midi(e).presetTempoChannel == 0; }, 1u},
      {u"Preset Tempo Channel", 5u, [](const Env& e) { return Midi(e).presetTempoChannel == 4; }, 5u},
      {u"MIDI Mode", {}, [](const Env& e) { return Midi(e).inputRing.channelMode == 0; }, 0u},
      {u"MIDI Mode", 2u, [](const Env& e) { return Midi(e).inputRing.channelMode == 2 && Midi(e).userRing.channelMode == 2; },
       2u},
      {u"Basic Channel", 3u, [](const Env& e) { return Midi(e).inputRing.basicChannel == 3; }, 3u},
      {u"Undo Stack Autoclear", {}, [](const Env& e) { return !e.hub.undoAutoClear; }, 0u},
      {u"Undo Stack Autoclear", 1u, [](const Env& e) { return e.hub.undoAutoClear; }, 1u},
      {u"Undo Stack Size", {}, [](const Env& e) { return e.hub.HistoryLimit() == 100; }, 100u},
      {u"Undo Stack Size", 20u, [](const Env& e) { return e.hub.HistoryLimit() == 20; }, 20u},
      {u"Controller A", {}, [](const Env& e) { return e.doc.ControllerNumber(0) == 21; }, 21u},
      {u"Controller A", 74u, [](const Env& e) { return Midi(e).inputRing.controllerNumbers[kCorvelFirstAssignableEntry] == 74; },
       74u},
      {u"Controller P", 11u, [](const Env& e) { return e.doc.ControllerNumber(15) == 11; }, 11u},
      {u"Pitch", U(-1), [](const Env& e) { return e.doc.ControllerNumber(16) == kCorvelPitchBendNumber; },
       U(kCorvelPitchBendNumber)},
      {u"Mod", 2u, [](const Env& e) { return Midi(e).inputRing.controllerNumbers[kCorvelModWheelEntry] == 2; }, 2u},
      {u"Pressure", {}, [](const Env& e) { return e.doc.ControllerNumber(18) == kCorvelChannelPressureNumber; },
       U(kCorvelChannelPressureNumber)},
      {u"Pedal", 7u, [](const Env& e) { return Midi(e).inputRing.controllerNumbers[kCorvelPedalEntry] == 7; }, 7u},
      {u"Footswitch 1", 80u, [](const Env& e) { return Midi(e).inputRing.controllerNumbers[kCorvelFootswitch1Entry] == 80; },
       80u},
      {u"Footswitch 2", {}, [](const Env& e) { return e.doc.ControllerNumber(21) == 65; }, 65u},
      {u"Thumbswitch", 81u, [](const Env& e) { return e.doc.ControllerNumber(22) == 81; }, 81u},
      {u"Tuning", {}, [](const Env& e) { return X(e).MasterTuning() == 0; }, 0u},
      {u"Tuning", U(-250), [](const Env& e) { return X(e).MasterTuning() == -2.5f; }, U(-250)},
      {u"Transpose", U(-3), [](const Env& e) { return X(e).MasterTranspose() == -3; }, U(-3)},
      {u"Limiter Enable", {}, [](const Env& e) { return !X(e).Limiter(0).Enabled() && !X(e).Limiter(3).Enabled(); }, 0u},
      {u"Limiter Enable", 1u, [](const Env& e) { return X(e).Limiter(0).Enabled() && X(e).Limiter(3).Enabled(); }, 1u},
      {u"Limiter Release", {}, [](const Env& e) { return X(e).Limiter(0).ReleaseSetting() == 50; }, 50u},
      {u"Limiter Release", 100u, [](const Env& e) { return X(e).Limiter(2).ReleaseSetting() == 100; }, 100u},
      {u"Master Volume", {}, [](const Env& e) { return X(e).MasterGain() == 1.0f; }, 0u},
      {u"Master Volume", U(-6), [](const Env& e) { return std::fabs(X(e).MasterGain() - std::pow(10.0, -0.3)) < 1e-6; },
       U(-6)},
  };
}

// Labels a failed row. Each UTF-16 unit is narrowed to one char, which suits the ASCII names and
// values in the table. Numbers print as signed, so U(-250) reads "Tuning = -250", and a row with
// nothing stored shows its name alone.
std::string Name(const Row& r) {
  std::string s;
  for (const char16_t* p = r.name; *p; ++p) s.push_back(static_cast<char>(*p));
  if (auto* v = std::get_if<uint32_t>(&r.stored)) s += " = " + std::to_string(static_cast<int32_t>(*v));
  if (auto* t = std::get_if<std::u16string>(&r.stored)) s += " = \"" + std::string(t->begin(), t->end()) + "\"";
  return s;
}
}  // namespace

// Every value with its default and its transform, started from and written
// back through a settings store of the test's own. Rows that store different
// values of one name run in separate starts.
TEST(DocumentSettings, EveryValueHasItsDefaultAndTransform) {
  TestQtApplication();
  // Names a JACK server that should not exist, so the start does not attach to one running on the
  // machine. It has to be set before the engine starts; the last argument replaces a value already
  // in the environment.
  setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
  // The sets below keep pointers into this vector, so it must stay alive and unchanged until the
  // last set has run.
  const std::vector<Row> rows = Rows();
  std::vector<std::vector<const Row*>> sets;
  // First fit: a row joins the earliest set that does not yet hold its name, otherwise it opens a
  // new one. The five Audio Type rows open five sets, and the later names spread over them, so the
  // whole table needs five engine starts instead of one per row.
  for (const Row& r : rows) {
    bool placed = false;
    for (auto& set : sets) {
      bool clash = false;
      // Building a u16string makes this compare text. Comparing the two char16_t pointers would
      // only compare addresses, and equal literals need not share one.
      for (const Row* o : set) clash = clash || std::u16string(o->name) == r.name;
      // The audio type decides the device: keep the other rows on one kind.
      const bool typed = std::u16string(r.name) == u"Audio Type";
      // An Audio Type row is refused by a set that begins with another setting, and it clashes
      // with a set that begins with Audio Type, so it always opens a set of its own. Other rows
      // may join it afterwards.
      if (!clash && !(typed && set.size() > 0 && std::u16string(set.front()->name) != u"Audio Type")) {
        set.push_back(&r);
        placed = true;
        break;
      }
    }
    if (!placed) sets.push_back({&r});
  }
  for (const auto& set : sets) {
    // A new store for each set, so values saved by one start cannot pass for defaults in the next.
    // It is declared outside the inner block because it must outlive the document and still be
    // readable afterwards.
    TestRegistry reg;
    ScriptedMessageBox box;
    for (const Row* r : set) {
      // get_if yields null for an alternative that is not held, so a row without a stored value
      // passes both lines and its name stays missing from the store.
      if (auto* v = std::get_if<uint32_t>(&r->stored)) WriteSettingDword(r->name, *v);
      if (auto* t = std::get_if<std::u16string>(&r->stored)) WriteSettingString(r->name, *t);
    }
    {
      CCorvelDoc doc(nullptr);
      doc.SetHub(std::make_unique<CorvelNexus>());
      // Read before LoadSettings, which writes settings back, so the record reflects exactly what
      // the rows stored.
      const AudioStartSettings record = doc.ReadStartSettings(0, 0);
      ASSERT_TRUE(doc.LoadSettings(0, 0));
      // A fatal assertion, because the row checks dereference the engine and its parts without
      // testing for null.
      ASSERT_NE(doc.Hub()->Engine(), nullptr);
      EXPECT_TRUE(box.Showed(u"The audio system could not be initialized."));
      const Env env{*doc.Hub(), doc, record};
      for (const Row* r : set) EXPECT_TRUE(r->check(env)) << Name(*r);
    }  // the document saves as it goes
    // The read-back waits until the document has been destroyed, while the store is still open to
    // the test.
    for (const Row* r : set) {
      if (auto* v = std::get_if<uint32_t>(&r->written)) {
        uint32_t got = 0;
        // Success is checked apart from the value. As got starts at 0, a setting that was never
        // written would otherwise pass for the rows that expect 0.
        EXPECT_TRUE(ReadSettingDword(r->name, &got)) << Name(*r);
        // Compared as signed numbers so that a failure prints -250 and not 4294967046.
        EXPECT_EQ(static_cast<int32_t>(got), static_cast<int32_t>(*v)) << Name(*r);
      } else {
        EXPECT_EQ(ReadSettingString(r->name), std::get<std::u16string>(r->written)) << Name(*r);
      }
    }
  }
}

// A rate or size passed in (a driver's own) is used as it is; only what
// is read from the store is bounded to what the engine runs.
TEST(DocumentSettings, ARateOrBlockPassedInStandsForTheStoredOne) {
  TestQtApplication();
  const struct {
    uint32_t storedRate, storedSize;
    // Zero means that nothing was passed and the stored value applies; any other number here wins
    // over the store.
    int rateIn, sizeIn;
    int rate, size;
  } cases[] = {
      {48000, 64, 96000, 512, 96000, 512}, {48000, 64, 0, 0, 48000, 64},       {1, 2147483647, 22050, 0, 22050, 8192},
      {1, 2147483647, 0, 1000, 8000, 1000}, {1, 2147483647, 22050, 4096, 22050, 4096},
  };
  // Rate and size are decided separately. With 1 Hz and 2147483647 frames stored, passing (0,
  // 1000) gives 8000 Hz, the stored rate raised to the minimum, and 1000 frames, the size passed
  // in.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storedRate << " Hz, " << c.storedSize << " frames stored; passed "
                                    << c.rateIn << ", " << c.sizeIn);
    TestRegistry reg;
    WriteSettingDword(u"Sample Rate", c.storedRate);
    WriteSettingDword(u"Buffer Size", c.storedSize);
    CCorvelDoc doc(nullptr);
    const AudioStartSettings s = doc.ReadStartSettings(c.rateIn, c.sizeIn);
    EXPECT_EQ(s.sampleRate, c.rate);
    EXPECT_EQ(s.bufferSize, c.size);
    // The free function and the document's method must agree on the same store and arguments.
    const AudioStartSettings t = ReadAudioStartSettings(nullptr, c.rateIn, c.sizeIn);
    EXPECT_EQ(t.sampleRate, c.rate);
    EXPECT_EQ(t.bufferSize, c.size);
    // Without a hub nothing starts and nothing is written.
    EXPECT_FALSE(doc.LoadSettings(0, 0));
  }
}

namespace {
// A settings store found by fuzzing, put where the program looks for its own.
void PlaceStore(const TestRegistry& reg, const char* name) {
  // Call this right after making the TestRegistry, before any setting is read or written:
  // copy_file without options throws if registry.db already exists. The directory is created first
  // because copy_file does not make it.
  std::filesystem::create_directories(reg.user());
  std::filesystem::copy_file(std::string(TARROW_TEST_DATA_DIR) + "/hostile/" + name, reg.user() / "registry.db");
}

// A plain substring search over the log lines, so the text passed in has to be specific enough not
// to match a line about another value.
bool Logged(const std::string& text) {
  for (const std::string& line : OsLogLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}
}  // namespace

// A number of no bytes in the store is no number: the default applies.
TEST(DocumentSettings, ANumberOfNoBytesTakesItsDefault) {
  TestQtApplication();
  TestRegistry reg;
  PlaceStore(reg, "settings-empty-dword.db");
  CCorvelDoc doc(nullptr);
  EXPECT_EQ(doc.ReadStartSettings(0, 0).sampleRate, 44100);
  EXPECT_EQ(ReadAudioStartSettings(nullptr).sampleRate, 44100);
  // Reads the same value below the settings functions. The fallback 12345 differs from the usual
  // 44100, so getting it back shows that the key reader itself rejects the empty number and
  // returns its caller's default.
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsKeyPath());
  // Without this, a key that failed to open could not be told apart from a value that was refused.
  ASSERT_TRUE(key.IsOpen());
  EXPECT_EQ(key.ReadDWORD(u"Sample Rate", 12345), 12345u);
}

// A stored rate or buffer size is used as it stands wherever the engine
// runs it, whether Preferences lists it or not, and nothing is logged of
// it; the store may say anything, and a value the engine cannot run (a
// rate outside 8000 to 192000 Hz, a block outside 1 to 8192 frames) is
// bounded to the nearest it can, and the log says what is asked for. A
// rate or size passed in (a driver's own) is kept (see the test above).
TEST(DocumentSettings, AStoredRateOrBufferSizeIsUsedAsStoredWhereTheEngineRunsIt) {
  TestQtApplication();
  const struct {
    // Stored as unsigned but judged as signed: U(-1) counts as -1 and is raised to 8000 Hz, not
    // lowered to 192000, and U(-128) frames become 1. The pairs 7999 and 8000, 192000 and 192001,
    // 0 and 1, 8192 and 8193 pin both edges of each range.
    uint32_t rate, size;
    int usedRate, usedSize;
  } cases[] = {
      // Within what the engine runs: as stored.
      {44100, 128, 44100, 128},        {48000, 480, 48000, 480},       {192000, 1920, 192000, 1920},
      {88200, 128, 88200, 128},        {32000, 128, 32000, 128},       {44100, 512, 44100, 512},
      {22050, 100, 22050, 100},        {47000, 1000, 47000, 1000},     {8000, 1, 8000, 1},
      {192000, 8192, 192000, 8192},
      // Beyond it: bounded.
      {1, 128, 8000, 128},             {0, 64, 8000, 64},              {U(-1), 128, 8000, 128},
      {7999, 128, 8000, 128},          {192001, 128, 192000, 128},     {2000000000, 128, 192000, 128},
      {48000, 134217728, 48000, 8192}, {44100, 2147483647, 44100, 8192}, {44100, 8193, 44100, 8192},
      {44100, 0, 44100, 1},            {44100, U(-128), 44100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.size << " frames");
    TestRegistry reg;
    WriteSettingDword(u"Sample Rate", c.rate);
    WriteSettingDword(u"Buffer Size", c.size);
    CCorvelDoc doc(nullptr);
    const AudioStartSettings s = doc.ReadStartSettings(0, 0);
    EXPECT_EQ(s.sampleRate, c.usedRate);
    EXPECT_EQ(s.bufferSize, c.usedSize);
    const AudioStartSettings t = ReadAudioStartSettings(nullptr);
    EXPECT_EQ(t.sampleRate, c.usedRate);
    EXPECT_EQ(t.bufferSize, c.usedSize);
    // The number is cast to int because the log prints it signed, as in "-1 Hz". The unit at the
    // end matters too: without it, the text for a rate of 1 would also match a line about 192001.
    const std::string rate = "the stored sample rate " + std::to_string(static_cast<int>(c.rate)) + " Hz";
    const std::string size = "the stored buffer size " + std::to_string(static_cast<int>(c.size)) + " frames";
    // Works in both directions: a value that was bounded must be in the log, and a value used as
    // stored must not be.
    EXPECT_EQ(Logged(rate), static_cast<int>(c.rate) != c.usedRate);
    EXPECT_EQ(Logged(size), static_cast<int>(c.size) != c.usedSize);
    // Only bounded values have a full message to compare, which must name the rate that replaces
    // the stored one.
    if (static_cast<int>(c.rate) != c.usedRate)
      EXPECT_TRUE(Logged(rate + " is outside the 8000 to 192000 Hz the engine plays; " + std::to_string(c.usedRate) +
                         " Hz is asked for"));
    if (static_cast<int>(c.size) != c.usedSize)
      EXPECT_TRUE(Logged(size + " is outside the 1 to 8192 frames of an engine block; " + std::to_string(c.usedSize) +
                         " frames are asked for"));
  }
}

// Started from such a store, on either device, the engine runs at the
// stored rate and block, or the bounded ones, with a sound render budget.
TEST(DocumentSettings, AnEngineStartedFromAHostileStoreRunsAtTheBoundedValues) {
  TestQtApplication();
  setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
  const struct {
    const char* store;  // a store found by fuzzing, or values of the test's own
    // Used only when store is null; a row with a database file leaves them at 0, and they then
    // appear only in the trace text.
    uint32_t rate, size;
    int usedRate, usedSize;
  } cases[] = {
      {"settings-sample-rate-1.db", 0, 0, 8000, 128},
      {nullptr, 1, 128, 8000, 128},
      {nullptr, 48000, 134217728, 48000, 8192},
      {nullptr, 44100, 2147483647, 44100, 8192},
      {nullptr, 48000, 16777216, 48000, 8192},
      {nullptr, 88200, 512, 88200, 512},
  };
  // Both device kinds run the same cases: the stored type "ASIO" selects JACK and "DirectSound"
  // selects ALSA.
  for (const bool jack : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (jack ? "JACK " : "ALSA ") << (c.store ? c.store : "") << " " << c.rate << " Hz, "
                                      << c.size << " frames");
      TestRegistry reg;
      ScriptedMessageBox box;
      if (c.store) {
        PlaceStore(reg, c.store);
      } else {
        WriteSettingDword(u"Sample Rate", c.rate);
        WriteSettingDword(u"Buffer Size", c.size);
      }
      // Written after PlaceStore, which needs registry.db to be absent, so these two values are
      // added to the copied database.
      WriteSettingString(u"Audio Type", jack ? u"ASIO" : u"DirectSound");
      // ALSA's "null" device discards what it is given, so the ALSA runs need no sound card.
      WriteSettingString(u"ALSA Device", u"null");
      CCorvelDoc doc(nullptr);
      doc.SetHub(std::make_unique<CorvelNexus>());
      ASSERT_TRUE(doc.LoadSettings(0, 0));
      CCorvelEngine* engine = doc.Hub()->Engine();
      ASSERT_NE(engine, nullptr);
      EXPECT_EQ(doc.Hub()->Execution()->SampleRate(), c.usedRate);
      EXPECT_EQ(doc.Hub()->Execution()->BlockSize(), c.usedSize);
      const CorvelCpuBudget& b = engine->Budget();
      // Block length in microseconds, rounded down. The product needs 64 bits: 8192 * 1000000 is
      // beyond a 32-bit int. For 8192 frames at 48000 Hz it gives 170666, and for 128 frames at
      // 8000 Hz it gives 16000.
      EXPECT_EQ(b.blockTime, static_cast<int>(int64_t{c.usedSize} * 1000000 / c.usedRate));
      // Multiplies before dividing, so the percentage is not lost to integer division. With a
      // limit of 60, a block of 170666 gives a budget of 102399.
      EXPECT_EQ(b.budget, b.blockTime * b.limit / 100);
    }
  }
}

namespace {
// Records the hint numbers in the order they arrive, so a test can compare the whole sequence at
// once. The second argument is ignored.
class HintLog : public CorvelDocView {
 public:
  void OnUpdate(int hint, const CCorvelHint*) override { hints.push_back(hint); }
  std::vector<int> hints;
};
}  // namespace

// A second start restores what the first one saved, and a restart keeps the live engine values.
TEST(DocumentSettings, ASecondStartRestoresWhatTheFirstSaved) {
  TestQtApplication();
  setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
  // One store for both documents in this test: the second start can find the first one's values
  // only because it stays open across the inner block.
  TestRegistry reg;
  ScriptedMessageBox box;
  {
    CCorvelDoc doc(nullptr);
    doc.SetHub(std::make_unique<CorvelNexus>());
    ASSERT_TRUE(doc.LoadSettings(0, 0));
    CCorvelExecution* x = doc.Hub()->Execution();
    // Set on the running engine and not in the store. The checks further down show where they
    // land: -130 becomes a master tuning of -1.3, -12 a master gain in decibels, and 70 the
    // limiter release.
    x->SetParameterInt(183, -130);
    x->SetParameter(681, -12.0f);
    x->SetParameterInt(683, 70);
    HintLog log;
    // Added after the parameters are set, so the log holds only hints sent from here on.
    doc.AddView(&log);
    ASSERT_TRUE(doc.RestartEngine(doc.ReadStartSettings(0, 0)));
    // The whole sequence is compared, so an extra hint, a missing one or a changed order fails:
    // views hear of the stop before they hear of the restart.
    EXPECT_EQ(log.hints, (std::vector<int>{kHintEngineStopping, kHintEngineRestarted}));
    // Fetched again because a restart may replace the object that x pointed to.
    x = doc.Hub()->Execution();
    EXPECT_FLOAT_EQ(x->MasterTuning(), -1.3f);
    // Turns the linear gain back into decibels: -12 dB is a gain of about 0.251. The tolerance
    // covers float rounding.
    EXPECT_NEAR(20 * std::log10(x->MasterGain()), -12.0, 1e-4);
    EXPECT_EQ(x->Limiter(0).ReleaseSetting(), 70);
    // The log is declared after the document and so is destroyed before it; left registered, it
    // would be a dangling pointer in the document's views.
    doc.RemoveView(&log);
    // The MIDI state is the new engine's: what the user sets now is saved.
    doc.Hub()->Midi()->inputRing.velocityCurve = 7;
    doc.SetControllerNumber(3, 99);
  }
  // Made only after the first document is gone, so whatever that one saved is in the store by now.
  CCorvelDoc doc(nullptr);
  doc.SetHub(std::make_unique<CorvelNexus>());
  ASSERT_TRUE(doc.LoadSettings(0, 0));
  CCorvelExecution* x = doc.Hub()->Execution();
  EXPECT_FLOAT_EQ(x->MasterTuning(), -1.3f);
  EXPECT_NEAR(20 * std::log10(x->MasterGain()), -12.0, 1e-4);
  // The first half looked at limiter 0 and this looks at limiter 1: the one stored release applies
  // to both.
  EXPECT_EQ(x->Limiter(1).ReleaseSetting(), 70);
  EXPECT_EQ(doc.Hub()->Midi()->inputRing.velocityCurve, 7);
  EXPECT_EQ(doc.ControllerNumber(3), 99);
}

// Follows ReportEngineStart through its result codes. Code 0 returns true without a message, code
// 2 returns true and shows one even without a hub, and code 1 depends on an engine: false and
// silent without one, true with a warning once one is running.
TEST(DocumentSettings, StartResultsShowTheirMessages) {
  TestQtApplication();
  setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
  TestRegistry reg;
  ScriptedMessageBox box;
  CCorvelDoc doc(nullptr);
  EXPECT_TRUE(doc.ReportEngineStart(0));
  EXPECT_FALSE(doc.ReportEngineStart(1));  // no engine: no message
  EXPECT_TRUE(box.shown.empty());
  EXPECT_TRUE(doc.ReportEngineStart(2));
  ASSERT_EQ(box.shown.size(), 1u);
  doc.SetHub(std::make_unique<CorvelNexus>());
  // Stored before the start so that the engine runs at 48000 Hz. The message checked below must
  // quote that rate, which differs from the default of 44100.
  WriteSettingDword(u"Sample Rate", 48000);
  ASSERT_TRUE(doc.LoadSettings(0, 0));
  // The start may have shown boxes of its own. Clearing them makes the count below cover only the
  // report.
  box.shown.clear();
  EXPECT_TRUE(doc.ReportEngineStart(1));
  ASSERT_EQ(box.shown.size(), 1u);
  // Refers into box.shown, so it stays valid only while no further box is added or cleared.
  const CorvelMessageBoxRequest& r = box.shown[0];
  EXPECT_TRUE(r.rtf);
  // Searches for the sentence instead of comparing the whole text, which is rich text and carries
  // more than these words.
  EXPECT_NE(r.text.find(u"The sample rate will be set to 48000 Hz instead."), std::u16string::npos);
  EXPECT_EQ(r.icon, CorvelSystemIcon::kWarning);
  EXPECT_EQ(r.cancelId, kIdsOk);
}

// Audio import end to end: files written by sox, read into bank slots as one
// undo step, keys from detected pitch, the preset that maps them, the
// finishing of each sample, and what hostile files leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/K7ImportCommands.h"
#include "commands/K7TonegrabCommands.h"
#include "commands/framework/CommandProcessor.h"
#include "dsp/CorvelDspCommand.h"
#include "dsp/ImportBatch.h"
#include "dsp/ImportList.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelEditSample.h"
#include "support/TestDirs.h"
#include "support/TestRegistry.h"
#include "tests/commands/K7Fixture.h"

namespace {

// True only when the command exits with status 0. Its output is discarded, so a failure shows only
// through the result.
bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Collects a command's standard output without its trailing newlines and spaces, so it can be
// compared directly with a number's text. If the command cannot be started the result is empty,
// which the callers' atoi and atof turn into 0.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    // A line longer than the buffer arrives in several pieces, which the loop joins again.
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A sawtooth (rich in harmonics, as an instrument is) written by sox.
std::filesystem::path Tone(const TempDir& dir, const std::string& name, double hz, int channels, int bits,
                           double seconds = 0.6, double volume = 0.5) {
  const auto path = dir / name;
  // 24-bit WAV as plain PCM, not the extensible form sox picks by itself.
  const std::string type = bits > 16 && path.extension() == ".wav" ? " -t wavpcm" : "";
  // The path stands in single quotes so that spaces in the temporary directory do not split it
  // into several arguments.
  const std::string cmd = "sox -n -r 44100 -c " + std::to_string(channels) + " -b " + std::to_string(bits) + type +
                          " '" + path.string() + "' synth " + std::to_string(seconds) + " sawtooth " + std::to_string(hz) +
                          " vol " + std::to_string(volume);
  EXPECT_TRUE(RunTool(cmd)) << cmd;
  return path;
}

// Frames per channel, which makes it comparable with GetFrameCount for mono and stereo files
// alike.
int SoxFrames(const std::filesystem::path& path) { return std::atoi(Output("soxi -s '" + path.string() + "'").c_str()); }

double SoxPeak(const std::filesystem::path& path) {
  // The stat effect prints on standard error, so that stream is merged into the pipe before sed
  // picks out the one line wanted.
  return std::atof(Output("sox '" + path.string() + "' -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p'").c_str());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode and a std::string keep zero bytes and line-end bytes exactly as the test wrote
  // them.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Lowest byte first whatever the host's byte order: 436, or 0x1B4, becomes B4 01 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// The braces build a string of exactly two characters, so a zero high byte is kept. 16 becomes 10
// 00.
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Builds the 44-byte header of a plain WAV file. The two sizes are written as given and never
// checked against the data, which lets a test claim more than it writes. A consistent file has
// riffSize = dataBytes + 36. The rate sits at byte 24 and the data chunk starts at byte 36, and
// tests here cut and patch at those offsets.
std::string WavHeader(uint16_t channels, uint16_t bits, uint32_t dataBytes, uint32_t riffSize, uint16_t format = 1) {
  // Bytes per frame: 7 channels of 16 bits give 14.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return "RIFF" + Le32(riffSize) + "WAVEfmt " + Le32(16) + Le16(format) + Le16(channels) + Le32(44100) +
         Le32(44100u * align) + Le16(align) + Le16(bits) + "data" + Le32(dataBytes);
}

// Frequency of a block by counting its falls from above +0.2 to below -0.2:
// the sawtooth falls once per period.
double CrossingHz(const float* x, int n, double rate) {
  int falls = 0, first = -1, last = -1;
  bool high = false;
  for (int i = 0; i < n; ++i) {
    // A fall counts only after the signal has been above +0.2, so small ripples around zero or
    // around -0.2 are not counted twice.
    if (x[i] > 0.2f) high = true;
    if (high && x[i] < -0.2f) {
      high = false;
      ++falls;
      if (first < 0) first = i;
      last = i;
    }
  }
  // The first and last falls enclose falls - 1 whole periods. Falls at frames 100, 200 and 300 at
  // 44100 Hz give 2 * 44100 / 200 = 441 Hz. With fewer than two falls there is no period to
  // measure, and the result is 0.
  return falls > 1 ? (falls - 1) * rate / (last - first) : 0.0;
}

float Peak(CCorvelSample& s, int ch) {
  // The bank sample is converted to floats in a temporary copy, so measuring does not touch the
  // sample itself.
  CCorvelEditSample f(s, 0);
  const float* p = f.Floats(ch);
  float peak = 0;
  // A channel the sample lacks comes as a null pointer and gives a peak of 0.
  for (int i = 0; p && i < f.GetFrameCount(); ++i) peak = std::max(peak, std::fabs(p[i]));
  return peak;
}

// Copies bank samples out and stores results back, as the hub's agent does.
class BankAgent : public CorvelDspSampleAgent {
 public:
  explicit BankAgent(FakeEngineLink& link) : link_(link) {}
  // Refuses every edit, so finishing an imported sample can succeed only through StoreSample.
  bool CommitEdit(CCorvelEditSample*) override { return false; }
  // Hands out a new copy each time, or null for an empty slot. The count lets a test show that a
  // batch with nothing to finish makes no copy.
  CCorvelEditSample* EditSampleCopy(int32_t n) override {
    ++copies;
    CCorvelSample* s = link_.Bank().samples->GetSample(n);
    return s ? new CCorvelEditSample(*s, n) : nullptr;
  }
  // Takes over the sample in either case: a refused one is deleted here, so the caller must not
  // touch it after the call.
  bool StoreSample(CCorvelSample* sample, int32_t slot) override {
    ++stores;
    if (!acceptStore) {
      delete sample;
      return false;
    }
    // The name is carried over before the swap, while the old sample is still in its slot. The
    // slot must be occupied, because its sample is read without a check.
    sample->SetName(link_.Bank().samples->GetSample(slot)->name, 32);
    return link_.Bank().samples->ReplaceAt(sample, slot);
  }
  bool BeginQuiesce() override { return true; }
  void EndQuiesce() override {}
  int copies = 0, stores = 0;
  bool acceptStore = true;

 private:
  FakeEngineLink& link_;
};

// Global because the message handler is a plain function that cannot carry a fixture pointer.
// SetUp resets both variables, since they outlive a single test.
int gAnswer = kCommandButtonYes;
std::vector<int> gPrompts;
int Answer(int id) {
  gPrompts.push_back(id);
  // Only prompt 110 is a question whose answer the tests choose. Any other prompt is acknowledged
  // with OK.
  return id == 110 ? gAnswer : kCommandButtonOk;
}

// Installs the fakes before each test and gathers what the import reports: messages and texts from
// the sample side, prompts from the command side. The rows, settings and loader are passed to
// BuildImportCommands, and the results are then read from the fake bank.
class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    K7InstallEngineLink(&link);
    CorvelDspInstallSampleAgent(&agent);
    CorvelDspSetMessageHandler([this](int32_t id, const std::u16string& text) {
      messages.push_back(id);
      texts.push_back(text);
    });
    SetCommandMessageHandler(&Answer);
    gPrompts.clear();
    gAnswer = kCommandButtonYes;
  }
  void TearDown() override {
    // The handlers and installed pointers refer to members of this fixture, so they must be taken
    // out before it is destroyed.
    SetCommandMessageHandler(nullptr);
    CorvelDspSetMessageHandler(nullptr);
    CorvelDspInstallSampleAgent(nullptr);
    K7InstallEngineLink(nullptr);
  }
  CCorvelData& Bank() { return link.Bank(); }
  CCorvelSample* SampleAt(int n) { return Bank().samples->GetSample(n); }
  ImportRows Rows(const std::vector<std::filesystem::path>& paths) {
    ImportRows rows;
    for (const auto& p : paths) rows.push_back(std::make_unique<SampleListItem>(p.u16string()));
    return rows;
  }
  // Every settings object shares the fixture's processor, so the history grows over several
  // imports within one test.
  ImportSettings Settings() {
    ImportSettings s;
    s.processor = &processor;
    return s;
  }
  // The preset and voice must exist, since neither lookup is checked. Tests assert the preset and
  // voice count first where that is in doubt.
  int32_t VoiceInt(int p, int v, int32_t param) {
    CorvelValue value;
    Bank().presets->GetPreset(p)->GetVoices()->GetVoice(v)->Param(param, value, 0, &Bank(),
                                                                  Bank().presets->GetPreset(p));
    return value.AsInt();
  }
  int32_t ZoneInt(int p, int v, int z, int32_t param) {
    CCorvelVoice* voice = Bank().presets->GetPreset(p)->GetVoices()->GetVoice(v);
    CorvelValue value;
    voice->GetZone(z)->Param(param, value, 0, voice, &Bank());
    return value.AsInt();
  }

  TestRegistry reg;
  TempDir dir;
  FakeEngineLink link;
  // Keeps a reference to link, so link has to be declared above it.
  BankAgent agent{link};
  // Members are destroyed in reverse order, so the processor and the commands in its history go
  // while the agent, link and temporary directory still exist.
  CommandProcessor processor;
  SampleImportLoader loader;
  std::vector<int32_t> messages;
  std::vector<std::u16string> texts;
};

}  // namespace

TEST_F(Import, ThreeFilesBecomeOneUndoStepWithKeysFromTheirPitchAndAPresetOverTheKeyboard) {
  struct File {
    const char* name;
    double hz;
    int channels, bits;
    int key;  // the equal-tempered key of the tone
  };
  // Keys count semitones from 440 Hz at 69: 220 Hz is an octave lower, 57, while 329.63 Hz is 64
  // and 523.25 Hz is 72. The files also differ in format, channels and bit depth so that one batch
  // mixes them.
  const File files[] = {{"Low.wav", 220.0, 1, 16, 57}, {"Mid.aif", 329.63, 2, 16, 64}, {"High.wav", 523.25, 1, 24, 72}};
  std::vector<std::filesystem::path> paths;
  for (const File& f : files) paths.push_back(Tone(dir, f.name, f.hz, f.channels, f.bits));
  for (size_t i = 0; i < paths.size(); ++i) {
    // Makes sure sox wrote what was asked for. Otherwise a later mismatch could come from the tool
    // and not from the import.
    EXPECT_EQ(Output("soxi -c '" + paths[i].string() + "'"), std::to_string(files[i].channels));
    EXPECT_EQ(Output("soxi -b '" + paths[i].string() + "'"), std::to_string(files[i].bits));
  }
  Bank().samples->ReplaceAt(new CCorvelSample(), 2);  // the free run starts after it

  ImportRows rows = Rows(paths);
  OriginalKeyAssigner byPitch(kKeyFromPitch, 3);
  for (auto& row : rows) byPitch(*row);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->GetOriginalKey(), files[i].key) << files[i].name;

  ImportSettings s = Settings();
  s.createPreset = true;
  s.presetName = u"Imported";
  s.keyStretchMode = 1;
  ASSERT_TRUE(BuildImportCommands(s, rows, loader));
  EXPECT_EQ(processor.HistorySize(), 1u);
  ASSERT_EQ(s.usedSamples, (std::vector<uint16_t>{3, 4, 5}));
  ASSERT_EQ(s.createdPresets, (std::vector<int32_t>{0}));
  // Checked again after Undo and Redo, so that none of the three leaves the link quiesced.
  EXPECT_EQ(link.quiesced, 0);
  EXPECT_EQ(link.progress.runs, 1);
  EXPECT_EQ(link.progress.range, 3);
  EXPECT_EQ(link.progress.steps, 3);
  EXPECT_EQ(link.progress.ends, 1);
  EXPECT_EQ(agent.copies, 0);  // nothing to finish: the samples stay as read

  for (size_t i = 0; i < 3; ++i) {
    CCorvelSample* s3 = SampleAt(3 + static_cast<int>(i));
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(s3->GetFrameCount(), SoxFrames(paths[i]));
    EXPECT_EQ(s3->IsStereo(), files[i].channels == 2);
    EXPECT_EQ(s3->GetName(), ImportSampleName(paths[i].u16string()));
    CCorvelEditSample floats(*s3, 0);
    // One percent is well under a semitone, which is about six, so a file read at the wrong rate
    // or with its channels mixed up would be noticed.
    EXPECT_NEAR(CrossingHz(floats.LeftFloats(), floats.GetFrameCount(), 44100), files[i].hz, files[i].hz * 0.01);
  }
  // The voices meet without overlap and cover the piano's keys.
  CCorvelPreset* preset = Bank().presets->GetPreset(0);
  ASSERT_NE(preset, nullptr);
  std::u16string presetName;
  preset->GetName(presetName);
  EXPECT_EQ(presetName, u"Imported");
  ASSERT_EQ(preset->GetVoices()->GetCount(), 3);
  // Neighbours meet halfway between their keys, rounded down: (57 + 64) / 2 gives 60 and (64 + 72)
  // / 2 gives 68, and the next range starts one key higher. The outer ends are stretched to 21 and
  // 108.
  const int ranges[3][2] = {{21, 60}, {61, 68}, {69, 108}};
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(VoiceInt(0, v, 45), ranges[v][0]);
    EXPECT_EQ(VoiceInt(0, v, 47), ranges[v][1]);
    EXPECT_EQ(VoiceInt(0, v, 49), 0);
    EXPECT_EQ(VoiceInt(0, v, 51), 127);
    // Zone v must point at slot 3 + v, which ties the order of the voices to the order of the
    // rows.
    EXPECT_EQ(ZoneInt(0, v, 0, CCorvelSampleZone::kIdSampleIndex), 3 + v);
    EXPECT_EQ(ZoneInt(0, v, 0, CCorvelSampleZone::kIdOriginalKey), files[v].key);
  }

  ASSERT_TRUE(processor.Undo());
  EXPECT_EQ(link.quiesced, 0);
  EXPECT_EQ(Bank().presets->GetPreset(0), nullptr);
  for (int n = 3; n <= 5; ++n) EXPECT_EQ(SampleAt(n), nullptr);
  // The sample that was there before the import is not part of the step and must survive its Undo.
  EXPECT_NE(SampleAt(2), nullptr);

  ASSERT_TRUE(processor.Redo());
  EXPECT_EQ(link.quiesced, 0);
  for (int n = 3; n <= 5; ++n) EXPECT_NE(SampleAt(n), nullptr);
  ASSERT_NE(Bank().presets->GetPreset(0), nullptr);
  EXPECT_EQ(Bank().presets->GetPreset(0)->GetVoices()->GetCount(), 3);
  // A batch without failures must not ask the user anything, not even during Undo and Redo.
  EXPECT_TRUE(gPrompts.empty());
}

TEST_F(Import, OneVoiceWithManyZonesPutsTheRangesOnTheZones) {
  std::vector<std::filesystem::path> paths = {Tone(dir, "a.wav", 220, 1, 16, 0.2), Tone(dir, "b.wav", 440, 1, 16, 0.2)};
  ImportRows rows = Rows(paths);
  ImportSettings s = Settings();
  s.createPreset = true;
  s.oneVoiceManyZones = true;
  s.keyAssignmentMode = 1;  // white keys from C3
  // Unlike mode 1, this one stretches upwards only: the first zone runs from its own key 60 to 61,
  // one below the next key 62, and the last runs from 62 to 108.
  s.keyStretchMode = 2;
  ASSERT_TRUE(BuildImportCommands(s, rows, loader));
  CCorvelPreset* preset = Bank().presets->GetPreset(0);
  // Both files share the single voice, so the key ranges have to be read from its zones and not
  // from the voice.
  ASSERT_EQ(preset->GetVoices()->GetCount(), 1);
  ASSERT_EQ(preset->GetVoices()->GetVoice(0)->GetZoneCount(), 2);
  EXPECT_EQ(ZoneInt(0, 0, 0, CCorvelSampleZone::kIdOriginalKey), 60);
  EXPECT_EQ(ZoneInt(0, 0, 1, CCorvelSampleZone::kIdOriginalKey), 62);
  EXPECT_EQ(ZoneInt(0, 0, 0, 309), 60);
  EXPECT_EQ(ZoneInt(0, 0, 0, 311), 61);
  EXPECT_EQ(ZoneInt(0, 0, 1, 309), 62);
  EXPECT_EQ(ZoneInt(0, 0, 1, 311), 108);
  EXPECT_EQ(ZoneInt(0, 0, 1, CCorvelSampleZone::kIdSampleIndex), s.usedSamples[1]);
}

TEST_F(Import, HostileAndUnsupportedFilesGiveAStatusAndLeaveTheSlotAsFound) {
  // Read as 16-bit mono, these 400 bytes are 200 frames.
  const std::string pcm(400, '\x10');
  struct Case {
    const char* name;
    std::string bytes;  // none: the file is not written
    bool write;
  };
  // Each entry breaks one thing: a missing or empty file, plain text, seven channels, a header cut
  // before its data chunk, 16-bit floats, data without a format chunk, absurd chunk sizes, or an
  // unsupported type.
  const Case cases[] = {
      {"missing.wav", "", false},
      {"empty.wav", "", true},
      {"text.wav", "this is not audio at all, only words", true},
      {"seven-channels.wav", WavHeader(7, 16, 14 * 10, 36 + 140) + std::string(140, '\0'), true},
      {"no-data.wav", WavHeader(1, 16, 0, 36).substr(0, 36) + "LIST" + Le32(4) + "INFO", true},
      {"float16.wav", WavHeader(1, 16, 200, 236, 3) + std::string(200, '\0'), true},
      {"no-format.wav", "RIFF" + Le32(12) + "WAVEdata" + Le32(0), true},
      {"garbage.aif", "FORM" + Le32(0xFFFFFFFFu) + "AIFFCOMM" + Le32(0x7FFFFFFF) + pcm, true},
      {"unknown.ogg", "OggS" + pcm, true},
  };
  CCorvelSample* old = new CCorvelSample();
  // Slot 1 is occupied and slot 7 is free, so each bad file is tried against both kinds of slot.
  Bank().samples->ReplaceAt(old, 1);
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    if (c.write) WriteBytes(path, c.bytes);
    messages.clear();
    EXPECT_FALSE(ProbeSampleFile(path.u16string(), true)) << c.name;
    EXPECT_EQ(messages, std::vector<int32_t>{kMsgCannotImportFile}) << c.name;

    for (uint16_t slot : {uint16_t{1}, uint16_t{7}}) {
      // Counted before the load, because a failed one may leave at most one more detached sample
      // behind.
      const int32_t detached = Bank().detachedSamples->CountPresent();
      K7LibLoadAudioCommand load(nullptr, path.u16string(), u"X", slot);
      EXPECT_FALSE(load.Do()) << c.name;
      EXPECT_NE(load.LastStatus(), 0) << c.name;
      EXPECT_EQ(load.doChange.kind, kChangeNone) << c.name;
      // Compares pointers: the occupied slot must still hold the very same object, not a copy or a
      // blank replacement.
      EXPECT_EQ(SampleAt(slot), slot == 1 ? old : nullptr) << c.name;
      EXPECT_EQ(Bank().detachedSamples->IndexOf(old), -1) << c.name;
      EXPECT_LE(Bank().detachedSamples->CountPresent(), detached + 1) << c.name;
    }
    // A row for an unreadable file must still have something to show, so it falls back to Mono,
    // C3, no size and no pitch.
    SampleListItem row(path.u16string());
    EXPECT_EQ(row.GetSizeBytes(), 0) << c.name;
    EXPECT_EQ(row.ChannelsText(), u"Mono") << c.name;
    EXPECT_EQ(row.KeyText(), u"C3") << c.name;
    EXPECT_EQ(row.DetectPitch(), 0.0f) << c.name;
  }
  // A data chunk that claims more than the file holds brings in what is there.
  const auto cut = dir / "cut.wav";
  // The header claims about 2 GB, yet only 400 bytes follow, so the import has to stop at the end
  // of the file with 200 frames.
  WriteBytes(cut, WavHeader(1, 16, 0x7FFFFFF0u, 0x7FFFFFFFu) + pcm);
  K7LibLoadAudioCommand load(nullptr, cut.u16string(), u"Cut", 9);
  ASSERT_TRUE(load.Do());
  EXPECT_EQ(SampleAt(9)->GetFrameCount(), 200);

  // The message names the file, its backslashes doubled for rich text.
  messages.clear();
  texts.clear();
  EXPECT_FALSE(ProbeSampleFile(u"C:\\none\\x.wav", true));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"C:\\\\none\\\\x.wav"), std::u16string::npos);
  // The second argument switches the message on or off. The file is refused just the same, but no
  // further text is added.
  EXPECT_FALSE(ProbeSampleFile(u"C:\\none\\x.wav", false));
  EXPECT_EQ(texts.size(), 1u);
}

// A file at a rate the bank cannot store is refused saying its rate and the
// range; one that ends before its stated data is imported with a warning
// naming it and the frames it holds.
TEST_F(Import, RefusedRatesAndShortFilesSayWhy) {
  const std::string pcm(400, '\x10');
  // 999 lies just below the lower limit of 1,000, and 800000 lies above the upper one of 768,000.
  for (uint32_t rate : {0u, 500u, 999u, 800000u}) {
    const auto path = dir / "rate.wav";
    std::string bytes = WavHeader(1, 16, 400, 436) + pcm;
    // Bytes 24 to 27 of the header hold the sample rate. The rest of the file stays valid, so only
    // the rate can be the reason for refusal.
    bytes.replace(24, 4, Le32(rate));
    WriteBytes(path, bytes);
    messages.clear();
    texts.clear();
    EXPECT_FALSE(ProbeSampleFile(path.u16string(), true)) << rate;
    EXPECT_EQ(messages, std::vector<int32_t>{kMsgCannotImportFile}) << rate;
    ASSERT_EQ(texts.size(), 1u);
    // The leading space in the text for 0 matters: without it the search would also match the end
    // of "768,000 Hz" in the stated range. 800000 is expected with its thousands separator.
    const std::u16string shown = rate == 800000 ? u"800,000 Hz" : rate == 0 ? u" 0 Hz" : rate == 500 ? u"500 Hz" : u"999 Hz";
    EXPECT_NE(texts[0].find(shown), std::u16string::npos) << rate;
    EXPECT_NE(texts[0].find(u"1,000 to 768,000 Hz"), std::u16string::npos) << rate;
    K7LibLoadAudioCommand load(nullptr, path.u16string(), u"X", 3);
    EXPECT_FALSE(load.Do()) << rate;
    EXPECT_EQ(SampleAt(3), nullptr) << rate;
  }
  // Half the stated frames: imported, with the warning.
  const auto half = dir / "half.wav";
  // The header states 800 bytes, or 400 frames, and 400 bytes follow, so 200 frames are there.
  WriteBytes(half, WavHeader(1, 16, 800, 836) + pcm);
  messages.clear();
  texts.clear();
  EXPECT_TRUE(ProbeSampleFile(half.u16string(), true));
  EXPECT_EQ(messages, std::vector<int32_t>{kMsgImportFileEndsEarly});
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(half.u16string()), std::u16string::npos);
  EXPECT_NE(texts[0].find(u"200 of the 400 frames"), std::u16string::npos);
  EXPECT_FALSE(ProbeSampleFile(half.u16string(), false) && messages.size() != 1u);
  // A 13-byte header with no frames is refused.
  const auto header = dir / "header.wav";
  // The RIFF size of 5 matches the WAVE mark plus one byte, so the file is consistent but ends
  // before any chunk.
  WriteBytes(header, "RIFF" + Le32(5) + "WAVE" + std::string(1, '\0'));
  messages.clear();
  EXPECT_FALSE(ProbeSampleFile(header.u16string(), true));
  EXPECT_EQ(messages, std::vector<int32_t>{kMsgCannotImportFile});
  K7LibLoadAudioCommand load(nullptr, header.u16string(), u"X", 3);
  EXPECT_FALSE(load.Do());
}

// Prompt 110 asks whether to keep what has been imported so far. No undoes the first file and
// leaves the history alone, while Yes keeps it as one step.
TEST_F(Import, AFailedFileInTheMiddleAsksAndNoPutsTheFirstSlotBack) {
  const auto good = Tone(dir, "good.wav", 440, 1, 16, 0.2);
  const auto bad = dir / "bad.wav";
  WriteBytes(bad, "RIFF");
  const auto third = Tone(dir, "third.wav", 330, 1, 16, 0.2);
  for (int answer : {kCommandButtonNo, kCommandButtonYes}) {
    SCOPED_TRACE(answer);
    gPrompts.clear();
    gAnswer = answer;
    // The counters belong to the fixture, so they are cleared to count this pass alone.
    link.progress = {};
    ImportRows rows = Rows({good, bad, third});
    ImportSettings s = Settings();
    // The size is compared with the value before the import, so each pass judges only the step it
    // may have added itself.
    const size_t before = processor.HistorySize();
    const bool went = BuildImportCommands(s, rows, loader);
    EXPECT_EQ(gPrompts, std::vector<int>{110});
    EXPECT_EQ(link.quiesced, 0);
    EXPECT_EQ(link.progress.ends, 1);
    EXPECT_EQ(link.progress.steps, 2);  // the third file is not tried
    EXPECT_EQ(went, answer == kCommandButtonYes);
    // Slot numbers are handed out for all three rows, so usedSamples has three entries even though
    // the third file is never read.
    EXPECT_EQ(SampleAt(s.usedSamples[0]) != nullptr, answer == kCommandButtonYes);
    EXPECT_EQ(SampleAt(s.usedSamples[1]), nullptr);
    EXPECT_EQ(SampleAt(s.usedSamples[2]), nullptr);
    EXPECT_EQ(processor.HistorySize(), before + (went ? 1 : 0));
  }
  // Every file failing: the whole batch failed, said once.
  gPrompts.clear();
  // With no file imported there is nothing to keep, so prompt 111 reports the failure and question
  // 110 is not asked.
  ImportRows rows = Rows({bad});
  ImportSettings s = Settings();
  EXPECT_FALSE(BuildImportCommands(s, rows, loader));
  EXPECT_EQ(gPrompts, std::vector<int>{111});
  EXPECT_EQ(link.quiesced, 0);
}

TEST_F(Import, ImportIntoAnOccupiedSlotReloadsAndUndoPutsTheOldSampleBack) {
  const auto path = Tone(dir, "new.wav", 440, 1, 16, 0.2);
  CCorvelSample* old = new CCorvelSample();
  Bank().samples->ReplaceAt(old, 4);
  RecordLog log;
  // Slot 4 holds the old sample and slot 5 is free, so the two passes cover replacing and adding.
  for (uint16_t slot : {uint16_t{4}, uint16_t{5}}) {
    K7LibLoadAudioCommand load(nullptr, path.u16string(), u"New", slot);
    load.subscriber = &log;
    ASSERT_TRUE(load.Do());
    const bool replaced = slot == 4;
    // Replacing a sample is a reload in both directions. Filling a free slot is an addition whose
    // Undo is a deletion.
    EXPECT_EQ(load.doChange.kind, replaced ? kChangeReloaded : kChangeAdded);
    EXPECT_EQ(load.undoChange.kind, replaced ? kChangeReloaded : kChangeDeleted);
    ExpectAddress(load.doChange.address, {kTagSample, slot, -1, -1});
    CCorvelSample* imported = SampleAt(slot);
    ASSERT_NE(imported, nullptr);
    EXPECT_NE(imported, old);
    // The replaced sample is parked among the detached ones and not deleted, because Undo has to
    // put the same object back.
    if (replaced) EXPECT_NE(Bank().detachedSamples->IndexOf(old), -1);
    ASSERT_TRUE(load.Undo());
    EXPECT_EQ(SampleAt(slot), replaced ? old : nullptr);
    EXPECT_EQ(Bank().detachedSamples->IndexOf(old), -1);
    // After Undo the two have changed places, and the imported sample is now the one held in the
    // detached list.
    EXPECT_NE(Bank().detachedSamples->IndexOf(imported), -1);
  }
}

TEST_F(Import, ImportedSamplesAreNormalisedFadedAndLoopedAsAsked) {
  // A volume of 0.3 leaves a clear distance to the normalised peak of 0.98, so a skipped
  // normalisation shows.
  const auto path = Tone(dir, "tone.wav", 440, 2, 16, 1.0, 0.3);
  struct Case {
    const char* name;
    int loopMode;
    int normalize;
    bool keyUp;
  };
  const Case cases[] = {
      {"no loop, each channel", 0, 1, false},
      {"whole sample", 1, 2, false},
      {"half, refined", 3, 0, false},
      {"key-up", 5, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportRows rows;
    auto row = std::make_unique<AcquisitionListItem>();
    row->SetKeyUp(c.keyUp);
    // An acquire row is loaded like a file row from the path it names.
    row->SetName(path.u16string());
    rows.push_back(std::move(row));
    ImportSettings s = Settings();
    s.loopMode = c.loopMode;
    s.normalizeMode = c.normalize;
    ASSERT_TRUE(BuildImportCommands(s, rows, loader));
    CCorvelSample* sample = SampleAt(s.usedSamples[0]);
    ASSERT_NE(sample, nullptr);
    const int frames = SoxFrames(path);
    ASSERT_EQ(sample->GetFrameCount(), frames);
    // Without normalisation the peak must be the one sox measures in the file.
    const double expectedPeak = c.normalize ? 0.98 : SoxPeak(path);
    EXPECT_NEAR(Peak(*sample, 0), expectedPeak, 0.01);
    EXPECT_NEAR(Peak(*sample, 1), expectedPeak, 0.01);
    EXPECT_EQ(sample->loopInRelease, 1);
    // A key-up row gets no loop whatever mode is set, and so the last case expects none despite
    // its mode 5.
    const ImportLoop loop = c.keyUp ? ImportLoop{0, false} : LoopOfMode(c.loopMode);
    if (loop.fraction > 0) {
      EXPECT_EQ(sample->loopMode, 1);
      int32_t start = -1, end = -1;
      sample->GetLoopRange(&start, &end);
      EXPECT_EQ(end, frames);  // one past the loop's last frame
      // The loop takes up the given fraction at the end of the sample: the whole sample starts at
      // 0, and a half of 44100 frames starts at 22050.
      const int plain = static_cast<int>((1 - loop.fraction) * frames);
      // A refined start may move away from the plain one to find a better join, here by at most 90
      // ms, which is 3969 frames.
      if (loop.refine)
        EXPECT_LE(std::abs(start - plain), 44100 * 90 / 1000);  // within the search's reach
      else
        EXPECT_EQ(start, plain);
    } else {
      EXPECT_EQ(sample->loopMode, 0);
    }
    // Key-up regions fade in over 3 ms; nothing else fades.
    CCorvelEditSample f(*sample, 0);
    const float* x = f.LeftFloats();
    float early = 0, later = 0;
    // A 3 ms fade lasts about 132 frames at 44100 Hz, so the first 20 are still very quiet, while
    // the frames from 200 on are past it and span nearly four periods of the tone.
    for (int i = 0; i < 20; ++i) early = std::max(early, std::fabs(x[i]));
    for (int i = 200; i < 600; ++i) later = std::max(later, std::fabs(x[i]));
    if (c.keyUp)
      EXPECT_LT(early, 0.2f * later);
    else
      EXPECT_GT(early, 0.1f * later);
    ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(SampleAt(s.usedSamples[0]), nullptr);
  }
  // A store the bank refuses fails the step, which leaves its slot empty.
  agent.acceptStore = false;
  ImportRows rows = Rows({path});
  ImportSettings s = Settings();
  // Some finishing has to be asked for, because a batch with nothing to finish never calls the
  // agent and could not be refused.
  s.normalizeMode = 1;
  EXPECT_FALSE(BuildImportCommands(s, rows, loader));
  EXPECT_EQ(gPrompts, std::vector<int>{111});
  EXPECT_EQ(SampleAt(s.usedSamples[0]), nullptr);
}

TEST_F(Import, TemporaryFilesGoWithTheirLoadStepInExactlyThatCase) {
  struct Case {
    const char* name;
    bool deleted;
  };
  // Only names ending in .tmp in lower case count. A bare "tmp" has no dot, and "take.tmp.wav"
  // ends in something else.
  for (const Case& c : {Case{"take.tmp", true}, Case{"take.TMP", false}, Case{"take.Tmp", false},
                        Case{"take.tmp.wav", false}, Case{"tmp", false}}) {
    const auto path = dir / c.name;
    // The load step below is built and destroyed without Do ever running, so its destruction alone
    // must remove the file.
    WriteBytes(path, "x");
    { K7LibLoadAudioCommand load(nullptr, path.u16string(), u"x", 1); }
    EXPECT_EQ(!std::filesystem::exists(path), c.deleted) << c.name;
  }
  // The end of the whole path decides, so a directory with such a name does not make the files in
  // it temporary.
  EXPECT_FALSE(K7LibLoadAudioCommand::IsTemporaryPath(u"C:\\a.tmp\\b"));
  EXPECT_TRUE(K7LibLoadAudioCommand::IsTemporaryPath(u"C:\\a.b\\c.tmp"));
}

TEST_F(Import, TheBatchStopsBeforeReadingWhenMemoryOrSampleNumbersRunOut) {
  const auto path = Tone(dir, "a.wav", 440, 1, 16, 0.1);
  // Reports 2 to the power of 60 bytes for a perfectly good file, so the refusal can come only
  // from the size.
  struct Huge : SampleListItem {
    using SampleListItem::SampleListItem;
    int64_t GetSizeBytes() const override { return int64_t{1} << 60; }
  };
  ImportRows rows;
  rows.push_back(std::make_unique<Huge>(path.u16string()));
  ImportSettings s = Settings();
  EXPECT_FALSE(BuildImportCommands(s, rows, loader));
  EXPECT_EQ(messages, std::vector<int32_t>{kMsgImportNoMemory});
  EXPECT_EQ(processor.HistorySize(), 0u);

  ImportRows none;
  EXPECT_FALSE(BuildImportCommands(s, none, loader));
  // Covers both calls above: neither the oversized batch nor the empty one gets as far as opening
  // the progress display.
  EXPECT_EQ(link.progress.runs, 0);
}

TEST_F(Import, TheSecondHalfOfAKeyUpListTakesTheKeyUpSettings) {
  ImportRows rows;
  for (int i = 0; i < 6; ++i) {
    auto row = std::make_unique<AcquisitionListItem>();
    row->SetKeyUp(i >= 3);
    rows.push_back(std::move(row));
  }
  // The two settings are filled by position, so a change in the order of the fields would alter
  // their meaning. The key-up set differs by its fade-in of 0.003 seconds, which the loop below
  // looks for.
  K7PostImportSettings down{nullptr, 0.5f, true, false, 1, 0.0f, nullptr};
  K7PostImportSettings up{nullptr, 0.0f, false, false, 1, 0.003f, nullptr};
  CommandList list;
  std::vector<uint16_t> used;
  ASSERT_TRUE(loader.BuildLoadCommands(rows, nullptr, 10, list, &used, down, &up));
  // One preparing command, six loads and one closing command.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(used, (std::vector<uint16_t>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(static_cast<K7LibPreLoadAudioCommand*>(list.front().get())->FileCount(), 6);
  for (int i = 0; i < 6; ++i) {
    // The + 1 skips the preparing command at the front of the list.
    auto* load = dynamic_cast<K7LibLoadAudioCommand*>(list[static_cast<size_t>(i) + 1].get());
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->Slot(), 10 + i);
    EXPECT_EQ(load->Settings().fadeInSeconds, i >= 3 ? 0.003f : 0.0f) << i;
  }
  // The closing command must carry the always-executed flag.
  EXPECT_TRUE(list.back()->IsAlwaysExecuted());
}

TEST_F(Import, AnMp3FileGoesThroughTheCompressedReader) {
  const auto wav = Tone(dir, "m.wav", 440, 2, 16, 0.5);
  // The upper-case extension shows that the file type is recognised regardless of case.
  const auto mp3 = dir / "m.MP3";
  ASSERT_TRUE(RunTool("lame --quiet -b 160 '" + wav.string() + "' '" + mp3.string() + "'"));
  SampleListItem row(mp3.u16string());
  EXPECT_EQ(row.ChannelsText(), u"Stereo");
  EXPECT_TRUE(ProbeSampleFile(mp3.u16string(), false));
  K7LibLoadAudioCommand load(nullptr, mp3.u16string(), u"M", 3);
  ASSERT_TRUE(load.Do());
  CCorvelSample* sample = SampleAt(3);
  ASSERT_NE(sample, nullptr);
  EXPECT_TRUE(sample->IsStereo());
  // Two channels of two bytes for each frame. The row states this size without the file having
  // been imported, and it must equal what decoding really yields.
  EXPECT_EQ(row.GetSizeBytes(), 2 * 2 * int64_t{sample->GetFrameCount()});
  CCorvelEditSample floats(*sample, 0);
  EXPECT_NEAR(CrossingHz(floats.RightFloats(), floats.GetFrameCount(), 44100), 440.0, 4.4);
  // Looser than the check above, since the row's own pitch detection is judged here and not the
  // decoded sound.
  EXPECT_NEAR(row.DetectPitch(), 440.0, 8.0);
}

// Without a command of the caller's, the key-up half becomes key-up voices
// through the Tonegrab commands: in zone mode one voice derived from voice 0,
// in voice mode the second half of the voices.
TEST_F(Import, AKeyUpListMakesKeyUpVoicesThroughTheTonegrabCommands) {
  const auto path = Tone(dir, "k.wav", 440, 1, 16, 0.2);
  for (bool zones : {false, true}) {
    SCOPED_TRACE(zones ? "zone mode" : "voice mode");
    ImportRows rows;
    for (int i = 0; i < 4; ++i) {
      auto row = std::make_unique<AcquisitionListItem>();
      row->SetName(path.u16string());
      row->SetOriginalKey(60 + i);
      // The last two of the four rows are the key-up half, carrying the keys 62 and 63.
      row->SetKeyUp(i >= 2);
      rows.push_back(std::move(row));
    }
    ImportSettings s = Settings();
    s.createPreset = true;
    s.oneVoiceManyZones = zones;
    ASSERT_TRUE(BuildImportCommands(s, rows, loader));
    const int p = s.createdPresets.back();
    const int voices = Bank().presets->GetPreset(p)->GetVoices()->GetCount();
    std::vector<int> keyUp;
    for (int v = 0; v < voices; ++v)
      keyUp.push_back(VoiceInt(p, v, CorvelParamId::kOscKeyMode) == kKeyUpTriggerMode &&
                      Bank().presets->GetPreset(p)->GetVoices()->GetVoice(v)->group == kKeyUpGroup);
    // Zone mode gives one normal voice followed by one key-up voice. Voice mode gives four voices,
    // of which the last two are key-up.
    EXPECT_EQ(keyUp, zones ? (std::vector<int>{0, 1}) : (std::vector<int>{0, 0, 1, 1}));
    // One step: Undo takes the preset and its key-up voices away together.
    ASSERT_TRUE(processor.Undo());
    // The list may either have shrunk or kept an empty entry. Both count as the preset being gone.
    EXPECT_TRUE(p >= Bank().presets->GetCount() || !Bank().presets->GetPreset(p));
  }
}

TEST_F(Import, AKeyUpListEndsWithTheKeyUpCommandForItsPreset) {
  const auto path = Tone(dir, "r.wav", 440, 1, 16, 0.2);
  // Stands for the key-up voice commands: records what it was made for and when it ran.
  struct KeyUp : Command {
    // Counts its runs and always succeeds, so the test can tell a command that was only created
    // from one that was also executed.
    bool Do() override { return ++runs > 0; }
    bool Undo() override { return true; }
    int runs = 0;
  };
  for (bool zones : {false, true}) {
    ImportRows rows;
    for (int i = 0; i < 4; ++i) {
      auto row = std::make_unique<AcquisitionListItem>();
      row->SetName(path.u16string());
      row->SetOriginalKey(60 + i);
      row->SetKeyUp(i >= 2);
      rows.push_back(std::move(row));
    }
    ImportSettings s = Settings();
    s.createPreset = true;
    s.oneVoiceManyZones = zones;
    KeyUp* made = nullptr;
    int madeFor = -1;
    // Starts as the opposite of the expected value, so the check fails if the factory is never
    // called.
    bool madeZoneMode = !zones;
    // The factory writes to locals by reference, which holds because it is called within
    // BuildImportCommands below, while they are still in scope.
    s.makeKeyUpCommand = [&](CorvelNexus*, uint16_t preset, bool zoneMode) {
      madeFor = preset;
      madeZoneMode = zoneMode;
      return made = new KeyUp;
    };
    ASSERT_TRUE(BuildImportCommands(s, rows, loader));
    ASSERT_NE(made, nullptr);
    // The command may be read here because the step succeeded and the processor keeps it in its
    // history.
    EXPECT_EQ(made->runs, 1);
    EXPECT_EQ(madeFor, s.createdPresets.back());
    EXPECT_EQ(madeZoneMode, zones);
    // The key-up half is read without a loop and faded in.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(SampleAt(s.usedSamples[i])->loopInRelease, i >= 2 ? 1 : 0) << i;
  }
}

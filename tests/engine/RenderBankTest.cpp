// The offline renderer end to end: a bank saved by the sampler and a standard
// MIDI file go in, a WAV file comes out, and an independent reader measures its
// format, its notes' onsets and their pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "samples/CvMidiFileWriter.h"
#include "support/TestDirs.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSineHz = 440.0;

// One preset, one voice, one zone on a mono sine of 0.4 s recorded at key 60.
void SaveSineBank(const std::filesystem::path& path) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  CCorvelData& bank = *manager.GetBank();
  auto* s = new CCorvelSample;
  const int frames = static_cast<int>(0.4 * kRate);
  s->width = 2;
  s->frameCount = frames;
  s->bytesPerChannel = 2 * frames;
  s->channelFlags = kCvChannelMono;
  s->rate = kRate;
  ASSERT_TRUE(s->AllocateFrameBlocks(nullptr));
  for (int f = 0; f < frames; ++f)
    s->SetShortFrame(0, f, static_cast<int16_t>(16000 * std::sin(2 * M_PI * kSineHz * f / kRate)));
  s->SetName(u"Sine", 4);
  s->loopMode = 0;
  bank.samples->ReplaceAt(s, 1);
  auto* preset = new CCorvelPreset;
  preset->SetName(u"Sine", 4);
  ASSERT_EQ(preset->GetVoices()->GetCount(), 1);
  CCorvelVoice* voice = preset->GetVoices()->GetVoice(0);
  voice->GetZone(0)->sampleIndex = 1;
  voice->GetZone(0)->originalKey = 60;
  bank.presets->ReplaceAt(preset, 0);
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), kCorvelOk);
}

// Tempo 120 (a quarter is 0.5 s): key 60 at 0.25 s for half a second, key 67
// at 1.25 s, on channel 2 after a program change and a volume controller.
void WriteTwoNotes(const std::filesystem::path& path) {
  CCorvelFileStream out(new CCorvelPCFile(path), true, kCorvelOpenWrite);
  ASSERT_EQ(out.GetStatus(), kCorvelOk);
  const uint32_t q = CCvMidiFileWriter::kTicksPerQuarter;
  CCvMidiFileWriter w(&out);
  w.Tempo(0, 120.0);
  w.Delta(0);
  w.Bytes({0xC2, 0});
  w.Delta(0);
  w.Bytes({0xB2, 7, 127});
  w.Delta(q / 2);
  w.Bytes({0x92, 60, 127});
  w.Delta(q);
  w.Bytes({0x82, 60, 0});
  w.Delta(q);
  w.Bytes({0x92, 67, 127});
  w.Delta(q);
  w.Bytes({0x92, 67, 0});  // a note-off as a note-on of velocity 0
  w.EndTrack();
  ASSERT_EQ(out.GetStatus(), kCorvelOk);
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  *status = pclose(p);
  return out;
}

std::string Quote(const std::filesystem::path& p) {
  std::string quoted(1, '\'');
  quoted += p.string();
  quoted += '\'';
  return quoted;
}

std::string SoxInfo(const std::string& option, const std::filesystem::path& wav) {
  int status = 0;
  std::string out = RunCommand("soxi " + option + " " + Quote(wav) + " 2>&1", &status);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return status == 0 ? out : "soxi failed: " + out;
}

// The default 24-bit file and the 32-bit float one a measurement asks for: sox
// names each file's encoding, and the notes measured in each (the float one
// read through sox's conversion) fall at their times and pitch.
TEST(RenderBank, RendersTheSongsNotesAtTheirTimesAndPitch) {
  struct Case {
    const char* name;
    const char* option;
    const char* encoding;
    const char* bits;
  } cases[] = {
      {"24-bit", "", "Signed Integer PCM", "24"},
      {"float", " --float", "Floating Point PCM", "32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto bank = dir / "Sine.tqb", song = dir / "two.mid", wav = dir / "out.wav";
    SaveSineBank(bank);
    WriteTwoNotes(song);
    ASSERT_FALSE(HasFatalFailure());

    int status = 0;
    const std::string report = RunCommand(std::string(TARROW_RENDER_BANK) + " " + Quote(bank) + " " + Quote(song) +
                                              " " + Quote(wav) + " --tail 0.5" + c.option + " 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_NE(report.find("times real time"), std::string::npos) << report;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav.part"));
    EXPECT_EQ(SoxInfo("-e", wav), c.encoding);
    EXPECT_EQ(SoxInfo("-b", wav), c.bits);

    // Python's wave module reads plain integer frames only.
    std::filesystem::path readable = wav;
    if (*c.option) {
      readable = dir / "converted.wav";
      RunCommand("sox " + Quote(wav) + " -t wavpcm -e signed-integer -b 24 " + Quote(readable) + " 2>&1", &status);
      ASSERT_EQ(status, 0);
    }
    const std::string measured = RunCommand(
        std::string(TARROW_PYTHON) + " " + TARROW_TEST_DATA_DIR "/measure_render.py " + Quote(readable) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << measured;
    std::istringstream in(measured);
    std::string word;
    long frames = 0;
    int rate = 0, channels = 0, width = 0;
    in >> word >> frames >> rate >> channels >> width;
    ASSERT_EQ(word, "format") << measured;
    EXPECT_EQ(rate, kRate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(width, 3);
    // The song's 1.75 s and the tail of 0.5 s, in whole blocks of 128 frames.
    EXPECT_EQ(frames, static_cast<long>(std::ceil(2.25 * kRate / 128)) * 128);

    struct Note {
      double onset, hz;
    } expected[] = {{0.25, kSineHz}, {1.25, kSineHz * std::pow(2.0, 7.0 / 12)}};
    std::vector<Note> notes;
    for (Note n; in >> word >> n.onset >> n.hz;) notes.push_back(n);
    ASSERT_EQ(notes.size(), 2u) << measured;
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_NEAR(notes[i].onset, expected[i].onset, 0.003) << measured;
      EXPECT_NEAR(notes[i].hz, expected[i].hz, expected[i].hz * 0.002) << measured;
    }
  }
}

TEST(RenderBank, RefusesMissingOrDamagedInputs) {
  TempDir dir;
  const auto bank = dir / "Sine.tqb", song = dir / "two.mid", junk = dir / "junk.mid", wav = dir / "out.wav";
  SaveSineBank(bank);
  WriteTwoNotes(song);
  {
    FILE* f = fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("MThd not really", f);
    fclose(f);
  }
  struct Case {
    const char* name;
    std::string arguments;
  } cases[] = {
      {"missing bank", Quote(dir / "none.tqb") + " " + Quote(song) + " " + Quote(wav)},
      {"song not a bank", Quote(song) + " " + Quote(song) + " " + Quote(wav)},
      {"damaged song", Quote(bank) + " " + Quote(junk) + " " + Quote(wav)},
      {"bad rate", Quote(bank) + " " + Quote(song) + " " + Quote(wav) + " --rate 12x"},
      {"too few arguments", Quote(bank) + " " + Quote(song)},
  };
  for (const Case& c : cases) {
    int status = 0;
    RunCommand(std::string(TARROW_RENDER_BANK) + " " + c.arguments + " 2>&1", &status);
    EXPECT_NE(status, 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(wav)) << c.name;
  }
}

}  // namespace

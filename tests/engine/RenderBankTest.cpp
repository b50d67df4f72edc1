// The offline renderer end to end: a bank saved by the sampler and a standard
// MIDI file go in, a WAV file comes out, and an independent reader measures its
// format, its notes' onsets and their pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// One preset, one voice, one zone on a mono sine (0.4 s unless told)
// recorded at key 60.
void SaveSineBank(const std::filesystem::path& path, double seconds = 0.4) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  CCorvelData& bank = *manager.GetBank();
  auto* s = new CCorvelSample;
  const int frames = static_cast<int>(seconds * kRate);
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

// Six keys at once from 0.25 s to 1.25 s on channel 0: their sum peaks far
// above full scale.
void WriteChord(const std::filesystem::path& path) {
  CCorvelFileStream out(new CCorvelPCFile(path), true, kCorvelOpenWrite);
  ASSERT_EQ(out.GetStatus(), kCorvelOk);
  const uint32_t q = CCvMidiFileWriter::kTicksPerQuarter;
  CCvMidiFileWriter w(&out);
  w.Tempo(0, 120.0);
  const uint8_t keys[] = {60, 62, 64, 65, 67, 69};
  for (size_t i = 0; i < std::size(keys); ++i) {
    w.Delta(i == 0 ? q / 2 : 0);
    w.Bytes({0x90, keys[i], 127});
  }
  for (size_t i = 0; i < std::size(keys); ++i) {
    w.Delta(i == 0 ? 2 * q : 0);
    w.Bytes({0x80, keys[i], 0});
  }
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

struct Note {
  double onset, hz;
};

// The "note" lines measure_render.py printed after its format line, against
// the notes the song plays.
void ExpectNotes(std::istream& in, const std::vector<Note>& expected, const std::string& measured) {
  std::vector<Note> notes;
  std::string word;
  for (Note n; in >> word >> n.onset >> n.hz;) notes.push_back(n);
  ASSERT_EQ(notes.size(), expected.size()) << measured;
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_NEAR(notes[i].onset, expected[i].onset, 0.003) << measured;
    EXPECT_NEAR(notes[i].hz, expected[i].hz, expected[i].hz * 0.002) << measured;
  }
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
    // The render's own CPU time, which the benchmarks compare streamed and in-memory renders by.
    const size_t cpuAt = report.find("render CPU time ");
    ASSERT_NE(cpuAt, std::string::npos) << report;
    EXPECT_GT(std::strtod(report.c_str() + cpuAt + 16, nullptr), 0.0) << report;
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

    ExpectNotes(in, {{0.25, kSineHz}, {1.25, kSineHz * std::pow(2.0, 7.0 / 12)}}, measured);
  }
}

// A mono 16-bit sine WAV of whole cycles whose sampler chunk names its root
// key and a loop over [loopStart, loopEnd); written byte by byte, as another
// program would.
void WriteLoopedSineWav(const std::filesystem::path& path, int period, int root, int loopStart, int loopEnd) {
  std::string bytes;
  auto u16 = [&](uint32_t v) { bytes += static_cast<char>(v & 0xFF), bytes += static_cast<char>(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const int frames = loopEnd + 4;
  bytes += "RIFF";
  u32(4 + (8 + 16) + (8 + 60) + 8 + 2 * frames);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1), u16(1), u32(kRate), u32(2 * kRate), u16(2), u16(16);
  bytes += "smpl";
  u32(60);
  for (uint32_t v : {0u, 0u, 22676u, static_cast<uint32_t>(root), 0u, 0u, 0u, 1u, 0u})
    u32(v);
  for (uint32_t v : {0u, 0u, static_cast<uint32_t>(loopStart), static_cast<uint32_t>(loopEnd - 1), 0u, 0u}) u32(v);
  bytes += "data";
  u32(2 * frames);
  for (int f = 0; f < frames; ++f)
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * f / period)))));
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

// The bank maker's bank from two looped WAV files, one for keys up to 62 and
// one from 63: each note plays the zone of its key at its distance from that
// zone's root, and keeps sounding on its loop long after the file's frames.
TEST(RenderBank, MakesABankOfLoopedZonesFromWavFiles) {
  TempDir dir;
  const auto low = dir / "low.wav", high = dir / "high.wav", bank = dir / "made.tqb", song = dir / "two.mid",
             wav = dir / "out.wav";
  // 220.5 Hz and 882 Hz, 0.18 s each, looped over their last 6000 frames.
  WriteLoopedSineWav(low, 200, 57, 2000, 8000);
  WriteLoopedSineWav(high, 50, 81, 2000, 8000);
  WriteTwoNotes(song);  // key 60 from 0.25 s to 0.75 s, key 67 from 1.25 s to 1.75 s
  ASSERT_FALSE(HasFatalFailure());
  int status = 0;
  std::string report = RunCommand(std::string(TARROW_MAKE_BANK) + " " + Quote(bank) + " " + Quote(low) + " 0 62 " +
                                      Quote(high) + " 63 127 2>&1",
                                  &status);
  ASSERT_EQ(status, 0) << report;
  report = RunCommand(std::string(TARROW_RENDER_BANK) + " " + Quote(bank) + " " + Quote(song) + " " + Quote(wav) +
                          " --tail 0.5 2>&1",
                      &status);
  ASSERT_EQ(status, 0) << report;

  const std::string measured = RunCommand(
      std::string(TARROW_PYTHON) + " " + TARROW_TEST_DATA_DIR "/measure_render.py " + Quote(wav) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << measured;
  std::istringstream in(measured);
  std::string word;
  for (int i = 0; i < 5; ++i) in >> word;
  ExpectNotes(in, {{0.25, 220.5 * std::pow(2.0, (60 - 57) / 12.0)}, {1.25, 882 * std::pow(2.0, (67 - 81) / 12.0)}},
              measured);
  // Past the file's 0.18 s, shortly before the note-off, the loop still sounds.
  const std::string level = RunCommand("sox " + Quote(wav) + " -n trim 0.6 0.1 stat 2>&1", &status);
  ASSERT_EQ(status, 0) << level;
  const size_t at = level.find("RMS     amplitude:");
  ASSERT_NE(at, std::string::npos) << level;
  EXPECT_GT(std::stod(level.substr(at + 18)), 0.01) << level;
}

// The RMS level of a stretch of a WAV file, as sox measures it (-1 when it cannot).
double RmsLevel(const std::filesystem::path& wav, double from, double length) {
  int status = 0;
  const std::string level = RunCommand("sox " + Quote(wav) + " -n trim " + std::to_string(from) + " " +
                                           std::to_string(length) + " stat 2>&1",
                                       &status);
  const size_t at = level.find("RMS     amplitude:");
  return status == 0 && at != std::string::npos ? std::stod(level.substr(at + 18)) : -1;
}

// The largest magnitude of the frames of a 32-bit float WAV file from from to
// to seconds, read by Python.
double FloatPeak(const std::filesystem::path& wav, double from, double to) {
  const std::string script =
      "import struct,sys\n"
      "raw=open(sys.argv[1],'rb').read()\n"
      "p=12\n"
      "while p+8<=len(raw):\n"
      "  tag,size=raw[p:p+4],struct.unpack('<I',raw[p+4:p+8])[0]\n"
      "  if tag==b'data':\n"
      "    d=raw[p+8:p+8+size]\n"
      "    v=struct.unpack('<%df'%(len(d)//4),d)[2*int(float(sys.argv[2])*44100):2*int(float(sys.argv[3])*44100)]\n"
      "    print(max(abs(x) for x in v))\n"
      "  p+=8+size+(size&1)\n";
  int status = 0;
  const std::string out =
      RunCommand(std::string(TARROW_PYTHON) + " -c \"" + script + "\" " + Quote(wav) + " " + std::to_string(from) +
                 " " + std::to_string(to) + " 2>&1",
                 &status);
  return status == 0 && !out.empty() ? std::stod(out) : -1;
}

std::string Render(const std::filesystem::path& bank, const std::filesystem::path& song,
                   const std::filesystem::path& wav, const std::string& options, int* status) {
  return RunCommand(std::string(TARROW_RENDER_BANK) + " " + Quote(bank) + " " + Quote(song) + " " + Quote(wav) +
                        " " + options + " 2>&1",
                    status);
}

// A bank of a 3 s sine streamed from disk beyond the least preload (0.5 s):
// the fifth above plays it at 1.5 times its speed for half a second, so that
// the last part of it comes from the disk streamer. The notes sound at their
// times and pitch and at the level of the render from memory.
TEST(RenderBank, StreamsItsBankFromDisk) {
  TempDir dir;
  const auto bank = dir / "Sine.tqb", song = dir / "two.mid", memory = dir / "memory.wav",
             streamed = dir / "streamed.wav";
  SaveSineBank(bank, 3.0);
  WriteTwoNotes(song);
  ASSERT_FALSE(HasFatalFailure());
  int status = 0;
  std::string report = Render(bank, song, memory, "--tail 0.5", &status);
  ASSERT_EQ(status, 0) << report;
  report = Render(bank, song, streamed, "--tail 0.5 --stream --preload 0", &status);
  ASSERT_EQ(status, 0) << report;
  EXPECT_NE(report.find("1 samples streamed"), std::string::npos) << report;

  const std::string measured =
      RunCommand(std::string(TARROW_PYTHON) + " " + TARROW_TEST_DATA_DIR "/measure_render.py " + Quote(streamed) +
                     " 2>&1",
                 &status);
  ASSERT_EQ(status, 0) << measured;
  std::istringstream in(measured);
  std::string word;
  for (int i = 0; i < 5; ++i) in >> word;
  ExpectNotes(in, {{0.25, kSineHz}, {1.25, kSineHz * std::pow(2.0, 7.0 / 12)}}, measured);
  // The second note's last 0.2 s lie past the preload of the sample.
  const double fromMemory = RmsLevel(memory, 1.5, 0.2), fromDisk = RmsLevel(streamed, 1.5, 0.2);
  ASSERT_GT(fromMemory, 0.05);
  EXPECT_NEAR(fromDisk, fromMemory, 0.01 * fromMemory);
  // Each segment starts on a whole frame and the fraction is taken exactly, so
  // streaming changes nothing of what is played: the files are the same.
  auto bytes = [](const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string a = bytes(memory), b = bytes(streamed);
  ASSERT_GT(a.size(), 44u);
  EXPECT_TRUE(a == b) << "the streamed render differs from the one in memory";
}

// The bank maker's switch for loops through the release: the bank read back
// has it on in its looped sample, and off without the switch.
TEST(RenderBank, MakesABankWhoseSamplesLoopThroughTheirRelease) {
  TempDir dir;
  const auto wav = dir / "low.wav";
  WriteLoopedSineWav(wav, 200, 57, 2000, 8000);
  ASSERT_FALSE(HasFatalFailure());
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "--loop-release" : "plain");
    const auto bank = dir / (on ? "release.tqb" : "plain.tqb");
    int status = 0;
    const std::string report =
        RunCommand(std::string(TARROW_MAKE_BANK) + (on ? " --loop-release " : " ") + Quote(bank) + " " + Quote(wav) +
                       " 0 127 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << report;
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    ASSERT_TRUE(CorvelSucceeded(manager.OpenBank(new CCorvelPCFile(bank), nullptr)));
    CCorvelSample* sample = manager.GetBank()->samples->GetSample(1);
    ASSERT_NE(sample, nullptr);
    EXPECT_NE(sample->loopMode, 0);
    EXPECT_EQ(sample->loopInRelease, on ? 1 : 0);
  }
}

// A reverb from the effects folder in master slot 1, fed by the parts' sends,
// and one in every preset's first insert slot: each still sounds after the
// dry render has fallen silent, and the renderer frees it and ends cleanly.
TEST(RenderBank, RendersThroughAnEffectInAMasterOrAnInsertSlot) {
  TempDir dir;
  const auto bank = dir / "Sine.tqb", song = dir / "two.mid", dry = dir / "dry.wav";
  SaveSineBank(bank);
  WriteTwoNotes(song);  // the last note ends at 1.75 s
  ASSERT_FALSE(HasFatalFailure());
  int status = 0;
  std::string report = Render(bank, song, dry, "--tail 1", &status);
  ASSERT_EQ(status, 0) << report;
  const double dryTail = RmsLevel(dry, 2.0, 0.3);
  EXPECT_GE(dryTail, 0);
  EXPECT_LT(dryTail, 1e-4);
  struct Case {
    const char* name;
    std::string options;
  } cases[] = {
      {"master", "--master-effect " + Quote(TARROW_FX_REVERB) + " --send 0.5 --no-limiter"},
      {"insert", "--insert-effect " + Quote(TARROW_FX_REVERB)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto wet = dir / (std::string(c.name) + ".wav");
    report = Render(bank, song, wet, "--tail 1 " + c.options, &status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_GT(RmsLevel(wet, 2.0, 0.3), 10 * std::max(dryTail, 1e-5));
    // The notes are still there, at their times.
    EXPECT_GT(RmsLevel(wet, 0.3, 0.2), 0.05);
  }
  report = Render(bank, song, dir / "none.wav", "--master-effect " + Quote(song), &status);
  EXPECT_NE(status, 0) << report;
  EXPECT_NE(report.find("no effect library"), std::string::npos) << report;
}

// Six loud keys at once: once past their onset the master limiter holds their
// sum well under full scale, and with it switched off the float render keeps
// the peaks above it.
TEST(RenderBank, SwitchesTheMasterLimiterOff) {
  TempDir dir;
  const auto bank = dir / "Sine.tqb", song = dir / "chord.mid", limited = dir / "limited.wav",
             open = dir / "open.wav";
  SaveSineBank(bank, 2.0);
  WriteChord(song);
  ASSERT_FALSE(HasFatalFailure());
  int status = 0;
  std::string report = Render(bank, song, limited, "--tail 0.2 --float", &status);
  ASSERT_EQ(status, 0) << report;
  report = Render(bank, song, open, "--tail 0.2 --float --no-limiter", &status);
  ASSERT_EQ(status, 0) << report;
  const double held = FloatPeak(limited, 0.5, 1.2), free = FloatPeak(open, 0.5, 1.2);
  EXPECT_GT(held, 0.3);
  EXPECT_LT(held, 1.0);
  EXPECT_GT(free, 1.2);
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
      {"send above 1", Quote(bank) + " " + Quote(song) + " " + Quote(wav) + " --send 2"},
      {"effect without a library", Quote(bank) + " " + Quote(song) + " " + Quote(wav) + " --master-effect"},
      {"too few arguments", Quote(bank) + " " + Quote(song)},
  };
  for (const Case& c : cases) {
    int status = 0;
    RunCommand(std::string(TARROW_RENDER_BANK) + " " + c.arguments + " 2>&1", &status);
    EXPECT_NE(status, 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(wav)) << c.name;
  }
  // A target it cannot write: said so, whichever format, and nothing left
  // beside it (the float file is written as the render goes).
  const auto away = dir / "no such folder" / "out.wav";
  for (const char* format : {"", " --float"}) {
    int status = 0;
    const std::string report = RunCommand(std::string(TARROW_RENDER_BANK) + " " + Quote(bank) + " " + Quote(song) +
                                              " " + Quote(away) + format + " 2>&1",
                                          &status);
    EXPECT_NE(status, 0) << format;
    EXPECT_NE(report.find("cannot write"), std::string::npos) << format << report;
    EXPECT_FALSE(std::filesystem::exists(away.parent_path())) << format;
  }
}

}  // namespace

// Writes the starting inputs of every fuzz target, each made by the
// program's own writers: fuzz_seeds FOLDER makes FOLDER/<target>/ files.
// Each input starts with the target's selector byte where it has one.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Set by main before the first Save; every seed lands in a folder below it.
fs::path gOut;
int gCount = 0;

// Without withSelector the selector argument is ignored and the body is the whole input, for
// targets such as voice_chunk that take no selector byte.
void Save(const std::string& target, const std::string& name, uint8_t selector, const Bytes& body, bool withSelector = true) {
  fs::create_directories(gOut / target);
  Bytes all;
  if (withSelector) all.push_back(selector);
  all.insert(all.end(), body.begin(), body.end());
  fuzz::WriteFile(gOut / target / name, all.data(), all.size());
  ++gCount;
}

// The writer goes away on return, so its bytes are copied out. A writer with no data gives an
// empty vector.
Bytes Written(const std::function<void(CCorvelStream*)>& write) {
  auto s = fuzz::NewWriter();
  write(s.get());
  const uint8_t* d = s->GetData();
  return d ? Bytes(d, d + s->GetSize()) : Bytes();
}

// A file that can't be opened gives an empty vector, not an error.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sample with frames, a loop and, when asked, a beat grid and onsets.
CCorvelSample* MakeSample(int32_t frames, bool stereo, int16_t width, uint32_t rate, bool markers) {
  // The caller owns the result: SampleSeeds keeps it in a unique_ptr, while FillBank puts it into
  // a bank's list. The format fields are set before the frame blocks are allocated, and frames are
  // stored only after that.
  auto* s = new CCorvelSample;
  s->width = width;
  s->frameCount = frames;
  s->bytesPerChannel = width * frames;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->rate = rate;
  s->AllocateFrameBlocks(nullptr);
  for (int c = 0; c < (stereo ? 2 : 1); ++c)
    for (int32_t f = 0; f < frames; ++f) {
      // Width 2 gets a 16-bit ramp from -15000 to 14999, with the second channel starting 1000
      // higher. Any other width is filled as float, from -100/128 to 99/128, so it stays inside
      // full scale.
      if (width == 2)
        s->SetShortFrame(c, f, static_cast<int16_t>((f * 37 + c * 1000) % 30000 - 15000));
      else
        s->SetFloatFrame(c, f, static_cast<float>((f * 13) % 200 - 100) / 128.0f);
    }
  s->SetName(u"Seed", 4);
  s->loopMode = 1;
  // The loop runs from a quarter of the length to two frames before it: 100 to 398 for 400 frames.
  s->loopZones->AppendItem(new CCvSampleLoopZone(frames / 4, frames - 2));
  if (markers) {
    // With 400 frames a beat is 100: beats fall at 0, 100, 200 and 300, half beats at 50, 150 and
    // so on, quarter beats at 25, 75, 125 and so on, and onsets three frames after each beat. Only
    // the first beat is a tempo point.
    const int32_t beat = frames / 4;
    for (int b = 0; b < 4; ++b) {
      auto* m = new CCvBeatMarker(b * beat);
      m->isTempoPoint = b == 0;
      m->attributes = b == 0 ? 3 : 0;
      m->beatsPerBar = 4;
      m->barNumber = 1;
      s->beatMarkers->InsertSorted(m);
      s->halfBeatMarkers->InsertSorted(new CCvBeatMarker(b * beat + beat / 2));
      s->quarterBeatMarkers->InsertSorted(new CCvBeatMarker(b * beat + beat / 4));
      s->quarterBeatMarkers->InsertSorted(new CCvBeatMarker(b * beat + 3 * beat / 4));
      s->noteOnsets->AppendItem(new CCvNoteOnset(b * beat + 3, 0.5f));
    }
    // Tempos need the distances between beats, so they are computed once all the markers are in.
    s->ComputeMarkerTempos();
    s->RefreshMarkerGrid();
  }
  return s;
}

// Makes a preset whose zones all play one sample. A linkTarget of 0 is a real target; a negative
// one leaves the link out.
CCorvelPreset* MakePreset(int sample, uint8_t keyMode, int linkTarget) {
  auto* p = new CCorvelPreset;
  p->SetName(u"Seed", 4);
  CCorvelVoice* voice = p->GetVoices()->GetVoice(0);
  voice->GetOscillator()->keyMode = keyMode;
  for (int32_t z = 0; z < voice->GetZoneCount(); ++z) voice->GetZone(z)->sampleIndex = static_cast<int16_t>(sample);
  if (linkTarget >= 0) {
    auto* link = new CCorvelVoice;
    link->GetOscillator()->linkFlag = 1;
    link->GetOscillator()->linkTarget = static_cast<int16_t>(linkTarget);
    p->GetLinks()->Append(link);
  }
  return p;
}

// The numbers must agree: preset 0 plays sample 1, preset 2 plays sample 2 and links to preset 0,
// and the multisetup's first two parts use presets 0 and 2. Filling the same bank again puts new
// objects into the same slots.
void FillBank(CCorvelData& bank) {
  bank.samples->ReplaceAt(MakeSample(3000, false, 2, 44100, true), 1);
  bank.samples->ReplaceAt(MakeSample(2000, true, 4, 48000, false), 2);
  bank.presets->ReplaceAt(MakePreset(1, 0, -1), 0);
  bank.presets->ReplaceAt(MakePreset(2, 3, 0), 2);
  auto* multi = new CCorvelMultiSetup;
  multi->parts[0].presetNumber = 0;
  multi->parts[1].presetNumber = 2;
  bank.multisetups->ReplaceAt(multi, 0);
}

// Writes each shape as sample chunks and audio files, and as MIDI files where it has markers.
void SampleSeeds() {
  struct Shape {
    const char* name;
    int32_t frames;
    bool stereo;
    int16_t width;
    bool markers;
  } shapes[] = {{"mono16", 400, false, 2, true}, {"stereo-float", 300, true, 4, true}, {"plain", 64, false, 2, false}};
  for (const Shape& c : shapes) {
    std::unique_ptr<CCorvelSample> s(MakeSample(c.frames, c.stereo, c.width, 44100, c.markers));
    const Bytes own = Written([&](CCorvelStream* out) { s->Write(out, kCvTagOwnSample, 0); });
    const Bytes old = Written([&](CCorvelStream* out) { s->Write(out, kCvTagOldSample, 0); });
    // The own form is saved once per load mode with the same body; only the selector byte differs.
    for (uint8_t mode : {0, 1, 3})
      Save("sample_chunk", std::string(c.name) + "-own-" + std::to_string(mode), mode, own);
    Save("sample_chunk", std::string(c.name) + "-old", 0x80, old);
    // Each shape is written at 16, 24 and 32 bits whatever its own width, so the writers also
    // convert.
    for (int16_t width : {int16_t{2}, int16_t{3}, int16_t{4}}) {
      const std::string tail = std::string(c.name) + "-" + std::to_string(width * 8);
      Save("wav", tail, 0, Written([&](CCorvelStream* out) { s->WriteWav(out, width); }));
      Save("wav", tail + "-streamed", 1, Written([&](CCorvelStream* out) { s->WriteWav(out, width); }));
      Save("aiff", tail, 0, Written([&](CCorvelStream* out) { s->WriteAiff(out, width); }));
      // The mp3 target gets WAV bytes here, which it stores under its own fixed file name.
      Save("mp3", tail + ".wav", 0, Written([&](CCorvelStream* out) { s->WriteWav(out, width); }));
    }
    // The "plain" shape has no beats or onsets, so it gives no MIDI seeds.
    if (c.markers) {
      Save("midi_file", std::string(c.name) + "-tempo", 0,
           Written([&](CCorvelStream* out) { s->beatMarkers->WriteMidiFile(out, 2); }), false);
      Save("midi_file", std::string(c.name) + "-tempo-range", 0,
           Written([&](CCorvelStream* out) { s->beatMarkers->ExportTempoMap(out, 0, c.frames, 1); }), false);
      Save("midi_file", std::string(c.name) + "-notes", 0,
           Written([&](CCorvelStream* out) { s->noteOnsets->WriteMidiFile(out, "Seed", 44100, c.frames, 120.0); }),
           false);
    }
  }
}

void ObjectSeeds() {
  for (uint8_t keyMode : {0, 2, 9}) {
    std::unique_ptr<CCorvelPreset> p(MakePreset(1, keyMode, 0));
    const std::string n = std::to_string(keyMode);
    // In the preset target 0x06 means the own form at index 3 and 0x07 the legacy form at the same
    // index.
    Save("preset_chunk", "own-" + n, 0x06, Written([&](CCorvelStream* out) { p->Write(out, CCorvelPreset::kTag); }));
    Save("preset_chunk", "old-" + n, 0x07,
         Written([&](CCorvelStream* out) { p->Write(out, CCorvelPreset::kLegacyTag); }));
    Save("voice_chunk", "voice-" + n, 0,
         Written([&](CCorvelStream* out) { p->GetVoices()->GetVoice(0)->Write(out); }), false);
  }
  // The order must match the table in the multisetup target, since the loop index below is both
  // the form written and the selector byte.
  const CorvelTag tags[] = {CCorvelMultiSetup::kTag, CCorvelMultiSetup::kCurrentTag, CCorvelMultiSetup::kLegacyTag,
                            CCorvelMultiSetup::kVstTag};
  CCorvelMultiSetup multi;
  multi.parts[0].presetNumber = 3;
  multi.SetName(u"Seed", 4);
  for (uint8_t i = 0; i < 4; ++i)
    Save("multisetup_chunk", "form-" + std::to_string(i), i,
         Written([&](CCorvelStream* out) { multi.Write(out, tags[i]); }));
}

void BankSeeds() {
  // The banks are saved in the scratch folder first and then read back, because the manager saves
  // to files and not to a writer.
  const fs::path folder = fuzz::Folder() / "banks";
  fs::create_directories(folder);
  {
    CCorvelDataManager manager(false, 64, 2048, nullptr);
    FillBank(*manager.GetBank());
    manager.SaveBank(new CCorvelPCFile(folder / "Own.tqb"), kCorvelWriteOwnSave, nullptr);
    // Fresh objects go in again, so the legacy save starts from the same content whatever the
    // first save left in the bank.
    FillBank(*manager.GetBank());
    manager.SaveLegacyBank(new CCorvelPCFile(folder / "Old.tqb"), kCorvelWriteLegacy, nullptr);
  }
  CCorvelData inlineBank;
  FillBank(inlineBank);
  // This one file serves as a bank for the bank targets and as a sample set for the ROM set
  // target.
  const Bytes set = Written([&](CCorvelStream* out) { inlineBank.WriteRomSetFile(out); });
  const Bytes own = ReadAll(folder / "Own.tqb"), old = ReadAll(folder / "Old.tqb");
  for (uint8_t selector : {0, 1, 0x0A}) {
    // The name carries the selector in decimal, so 0x0A gives "own-10".
    const std::string n = std::to_string(selector);
    Save("bank_memory", "own-" + n, selector, own);
    Save("bank_memory", "old-" + n, selector, old);
    Save("bank_memory", "inline-" + n, selector, set);
    Save("bank_file", "own-" + n, selector, own);
    Save("bank_file", "old-" + n, selector, old);
    Save("bank_file", "inline-" + n, selector, set);
    Save("romset_file", "set-" + n, selector, set);
  }
  int i = 0;
  // The pool folder must exist by now, or the iterator throws. Each file takes two numbers, one
  // per mode: the first gives pool-0 and pool-1. Directory order is unspecified, so a number may
  // not name the same sample in another run.
  for (const auto& entry : fs::directory_iterator(folder / "SamplePool"))
    for (uint8_t mode : {0, 1}) Save("pool_file", "pool-" + std::to_string(i++), mode, ReadAll(entry.path()));
}

// Messages cut as the engine target reads them: a byte of length (and port),
// then the message.
void EngineSeeds() {
  const std::vector<std::vector<Bytes>> scripts = {
      {{0xC0, 0x00}, {0x90, 60, 100}, {0x90, 64, 90}, {0x80, 60, 0}, {0x80, 64, 0}},
      {{0xC0, 0x02}, {0x90, 60, 100}, {62, 100}, {64, 100}, {60, 0}, {62, 0}, {64, 0}},  // running status
      {{0xB0, 64, 127}, {0x90, 48, 80}, {0x80, 48, 0}, {0xB0, 64, 0}, {0xE0, 0, 0x60}, {0xD0, 90}},
      {{0xC1, 0x09}, {0x91, 70, 127}, {0xA1, 70, 40}, {0x81, 70, 64}, {0xB1, 123, 0}},
      {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xF8}, {0xF8}, {0xFA}, {0x90, 36, 1}, {0xFC}, {0xB0, 121, 0}},
      {{0xB0, 0, 0}, {0xB0, 32, 0}, {0xC0, 5}, {0x90, 50, 64}, {0x90, 50, 0}, {0xB0, 7, 100}, {0xB0, 10, 0}},
  };
  // A mono voice held on the upper zone, released, and taken over by a key
  // of the lower zone while it rings (an empty message is a pause of two blocks).
  std::vector<Bytes> takeOver = {{0xC0, 0x01}, {0x90, 70, 100}};
  // Thirty empty messages add 60 zero bytes, a length byte and a block byte each, so the key is
  // held for a while before its release.
  takeOver.insert(takeOver.end(), 30, Bytes{});
  takeOver.push_back({0x80, 70, 0});
  takeOver.push_back({0x90, 40, 100});
  // The pause after the second key lets the take-over play on before the input ends.
  takeOver.insert(takeOver.end(), 10, Bytes{});
  std::vector<std::vector<Bytes>> all = scripts;
  all.push_back(takeOver);
  int n = 0;
  for (const auto& script : all) {
    Bytes body;
    for (const Bytes& m : script) {
      // The message 0x90, 60, 100 becomes 3, 0x90, 60, 100, 0. The length must fit one byte; the
      // longest message here has six.
      body.push_back(static_cast<uint8_t>(m.size()));
      body.insert(body.end(), m.begin(), m.end());
      body.push_back(0);  // a block between messages
    }
    Save("engine_midi", "script-" + std::to_string(n++), 0, body, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  // The folder must be set before the seed functions run, as Save builds its paths from it.
  gOut = argv[1];
  fuzz::Init();
  SampleSeeds();
  ObjectSeeds();
  BankSeeds();
  EngineSeeds();
  std::printf("fuzz_seeds: %d inputs in %s\n", gCount, gOut.c_str());
  return 0;
}

// Renders a bank offline through the engine from a standard MIDI file into a
// stereo 24-bit WAV file, and prints how long the render took against the
// length of the audio it made.
//
//   render_bank BANK MIDI OUT.wav [--rate HZ] [--block FRAMES] [--tail SECONDS] [--float]
//
// --float writes 32-bit float frames instead, so that a measurement sees the
// mix as the engine made it, peaks above full scale included.
// Every channel of the file plays the bank's presets by its program changes;
// voices are admitted whatever the CPU budget, as in any offline render. The
// WAV file is written beside its target and takes its place only when complete.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/voice/CorvelModelBank.h"
#include "engine/core/CorvelEngine.h"
#include "engine/base/CorvelBuffer.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelChunk.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"
#include "samples/CvMidiFileReader.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: render_bank BANK MIDI OUT.wav [--rate HZ] [--block FRAMES] [--tail SECONDS] [--float]\n");
  return 2;
}

bool ParseNumber(const char* text, double lo, double hi, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!end || *end || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

// A stereo IEEE float WAV file: the format, the frame count a non-PCM file
// carries in its fact chunk, and the interleaved frames.
bool WriteFloatWav(CCorvelStream* s, const std::vector<float>& frames, int rate) {
  s->SetByteOrder(kCorvelLittleEndian);
  const uint32_t count = static_cast<uint32_t>(frames.size() / 2);
  CCorvelTagWriter file(s, CorvelMakeTag("RIFF"));
  s->WriteTag(CorvelMakeTag("WAVE"));
  {
    CCorvelTagWriter fmt(s, CorvelMakeTag("fmt "));
    s->WriteNumber(uint16_t{3});
    s->WriteNumber(uint16_t{2});
    s->WriteNumber(static_cast<uint32_t>(rate));
    s->WriteNumber(static_cast<uint32_t>(8 * rate));
    s->WriteNumber(uint16_t{8});
    s->WriteNumber(uint16_t{32});
    s->WriteNumber(uint16_t{0});
  }
  {
    CCorvelTagWriter fact(s, CorvelMakeTag("fact"));
    s->WriteNumber(count);
  }
  {
    // In slices of 64 KB: one stream write a value would cost more than the render.
    CCorvelTagWriter data(s, CorvelMakeTag("data"));
    std::vector<uint8_t> bytes;
    constexpr size_t kSlice = 16384;
    for (size_t first = 0; first < frames.size(); first += kSlice) {
      const size_t n = std::min(kSlice, frames.size() - first);
      bytes.resize(4 * n);
      for (size_t i = 0; i < n; ++i) {
        uint32_t v = std::bit_cast<uint32_t>(frames[first + i]);
        for (int b = 0; b < 4; ++b, v >>= 8) bytes[4 * i + b] = static_cast<uint8_t>(v);
      }
      if (s->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != static_cast<int32_t>(bytes.size())) break;
    }
  }
  file.Close();
  return s->GetStatus() == kCorvelOk;
}

bool WriteWavFile(const std::filesystem::path& target, const std::vector<float>& frames, int rate, bool asFloat) {
  const int64_t count = static_cast<int64_t>(frames.size() / 2);
  if (count > 0x7FFFFFFF / 8) return false;
  CCorvelSample out;
  if (!asFloat) {
    out.width = 4;
    out.frameCount = static_cast<int32_t>(count);
    out.bytesPerChannel = static_cast<int32_t>(4 * count);
    out.channelFlags = kCvChannelStereo;
    out.rate = rate;
    if (!out.AllocateFrameBlocks(nullptr)) return false;
    for (int32_t f = 0; f < out.frameCount; ++f)
      for (int c = 0; c < 2; ++c) out.SetFloatFrame(c, f, frames[2 * static_cast<size_t>(f) + c]);
  }

  std::filesystem::path temporary = target;
  temporary += ".part";
  bool ok;
  {
    CCorvelFileStream stream(new CCorvelPCFile(temporary), true, kCorvelOpenWrite);
    if (asFloat)
      WriteFloatWav(&stream, frames, rate);
    else
      out.WriteWav(&stream, 3);
    ok = stream.GetStatus() == kCorvelOk;
  }
  std::error_code error;
  if (ok) std::filesystem::rename(temporary, target, error);
  if (!ok || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  double rate = 44100, block = 128, tail = 2;
  bool asFloat = false;
  for (int i = 4; i < argc; i += 2) {
    if (!std::strcmp(argv[i], "--float")) {
      asFloat = true;
      --i;  // a flag takes no value
      continue;
    }
    if (i + 1 >= argc) return Usage();
    double* target = !std::strcmp(argv[i], "--rate")    ? &rate
                     : !std::strcmp(argv[i], "--block") ? &block
                     : !std::strcmp(argv[i], "--tail")  ? &tail
                                                        : nullptr;
    const bool valid = target == &rate ? ParseNumber(argv[i + 1], 8000, 192000, target)
                       : target == &block ? ParseNumber(argv[i + 1], 16, 4096, target)
                       : target == &tail  ? ParseNumber(argv[i + 1], 0, 600, target)
                                          : false;
    if (!valid) return Usage();
  }
  const int sampleRate = static_cast<int>(rate), blockSize = static_cast<int>(block);

  CCorvelPCPlatform::EnsureCreated();

  CCvMidiFileReader song;
  {
    CCorvelFileStream midi(new CCorvelPCFile(argv[2]), true, kCorvelOpenRead);
    const int32_t status = midi.GetStatus() == kCorvelOk ? song.Read(&midi) : kCorvelNoFile;
    if (status != kCorvelOk) {
      std::fprintf(stderr, "render_bank: cannot read the MIDI file %s (status %d)\n", argv[2], status);
      return 1;
    }
  }

  CCorvelDataManager manager(false, 0, 0, nullptr);
  const int32_t opened = manager.OpenBank(new CCorvelPCFile(argv[1]), nullptr);
  if (!CorvelSucceeded(opened) || !manager.GetBank()) {
    std::fprintf(stderr, "render_bank: cannot open the bank %s (status %d)\n", argv[1], opened);
    return 1;
  }
  CCorvelData* bank = manager.GetBank();
  CCorvelModelBank view(bank->presets, bank->samples);

  CCorvelEngine engine(sampleRate, blockSize, 0);
  if (!engine.Valid()) {
    std::fprintf(stderr, "render_bank: no engine for %d Hz and %d frames\n", sampleRate, blockSize);
    return 1;
  }
  engine.realTime = false;
  CCorvelExecution& x = *engine.Execution();
  x.AttachBank(&view);
  // A song's channels all play into the main output.
  for (int ch = 0; ch < x.ChannelCount(); ++ch) x.SetValueInt(628, ch, 0);
  engine.Reset(nullptr);
  // The channels' effects are built before the clock starts: the render
  // measures rendering, not loading.
  engine.LoadRequestedEffects();

  const double seconds = song.Duration() + tail;
  const int64_t blocks = static_cast<int64_t>(std::ceil(seconds * sampleRate / blockSize));
  std::vector<float> frames;
  frames.reserve(static_cast<size_t>(blocks * blockSize * 2));
  const std::vector<CvMidiFileEvent>& events = song.Events();
  size_t next = 0;

  const auto t0 = std::chrono::steady_clock::now();
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t first = b * blockSize;
    // Each event goes in at its own frame of the block; one the ring cannot
    // take now waits for the next block.
    while (next < events.size()) {
      const CvMidiFileEvent& e = events[next];
      const int64_t frame = std::llround(e.seconds * sampleRate);
      if (frame >= first + blockSize) break;
      const int32_t offset = static_cast<int32_t>(frame > first ? frame - first : 0);
      if (!engine.Midi()->userRing.WriteMessage(0, e.bytes, e.length, &offset)) break;
      ++next;
    }
    engine.ProcessBlock();
    const CCorvelBuffer* bus = x.OutputBus(0);
    frames.insert(frames.end(), bus->data, bus->data + 2 * blockSize);
  }
  const double renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  if (!WriteWavFile(argv[3], frames, sampleRate, asFloat)) {
    std::fprintf(stderr, "render_bank: cannot write %s\n", argv[3]);
    return 1;
  }
  const double audioSeconds = static_cast<double>(blocks * blockSize) / sampleRate;
  std::printf("rendered %.3f s of audio in %.3f s (%.1f times real time), %lld frames at %d Hz\n", audioSeconds,
              renderSeconds, renderSeconds > 0 ? audioSeconds / renderSeconds : 0.0,
              static_cast<long long>(blocks * blockSize), sampleRate);
  x.DetachBank();
  return 0;
}

// Renders a bank offline through the engine from a standard MIDI file into a
// stereo 24-bit WAV file, and prints how long the render took against the
// length of the audio it made, and the CPU time it took (the whole process's,
// the streamer's thread included, over the render alone: loading the bank,
// which takes longer the more of it stays in memory, is not in it).
//
//   render_bank BANK MIDI OUT.wav [--rate HZ] [--block FRAMES] [--tail SECONDS] [--float]
//               [--stream] [--preload MS] [--no-limiter]
//               [--master-effect LIBRARY] [--send LEVEL] [--insert-effect LIBRARY]
//
// --float writes 32-bit float frames instead, so that a measurement sees the
// mix as the engine made it, peaks above full scale included; they go to the
// file as the render goes (the writes are not in its times), where 24-bit
// frames are kept until it ends.
// --stream loads the bank the way the sampler streams it from disk: each
// sample keeps --preload milliseconds in memory (1000 unless given) and the
// rest is read by the disk streamer as the voices play, here served at the
// end of each block as in any offline render.
// --no-limiter switches the master limiter off.
// --master-effect puts the effect of a library (an effects folder's .so file)
// in master slot 1, every part sending to it at the preset send LEVEL (0.3
// unless given); --insert-effect puts one in the first insert slot of every
// preset. The song's setup at time 0 (program changes, controllers) goes in
// and the effects are built before the timed render starts.
// Every channel of the file plays the bank's presets by its program changes;
// voices are admitted whatever the CPU budget, as in any offline render. The
// WAV file is written beside its target and takes its place only when complete.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <time.h>
#include <vector>

#include "engine/voice/CorvelModelBank.h"
#include "host/fx/UCvPCEffectCreatorManager.h"
#include "host/hub/CorvelStreamerLink.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "engine/core/CorvelEngine.h"
#include "engine/base/CorvelBuffer.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelChunk.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CorvelSample.h"
#include "samples/CvMidiFileReader.h"
#include "samples/CvSampleStreamManager.h"

namespace {

namespace Pid = CorvelParamId;

int Usage() {
  std::fprintf(stderr,
               "usage: render_bank BANK MIDI OUT.wav [--rate HZ] [--block FRAMES] [--tail SECONDS] [--float]\n"
               "                   [--stream] [--preload MS] [--no-limiter]\n"
               "                   [--master-effect LIBRARY] [--send LEVEL] [--insert-effect LIBRARY]\n");
  return 2;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

bool ParseNumber(const char* text, double lo, double hi, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!end || *end || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

// Every file is written beside its target and takes the target's place only
// when complete: the file beside it, and whether it was written whole, in;
// whether it now stands in the target's place out (nothing is left beside it).
std::filesystem::path PartOf(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".part";
  return temporary;
}

bool PutInPlace(const std::filesystem::path& temporary, const std::filesystem::path& target, bool complete) {
  std::error_code error;
  if (complete) std::filesystem::rename(temporary, target, error);
  if (!complete || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

// A stereo IEEE float WAV file written as the render goes, the way a
// renderer that plays to a file does: the format, the frame count a non-PCM
// file carries in its fact chunk (known before the first block), and the
// interleaved frames in slices of whole blocks, about 64 KB (one stream write
// a value would cost more than the render), so that no copy of the whole song
// is kept.
class FloatWavOut {
 public:
  FloatWavOut(const std::filesystem::path& target, uint32_t frames, int rate, size_t blockFloats)
      : target_(target), temporary_(PartOf(target)) {
    stream_ = std::make_unique<CCorvelFileStream>(new CCorvelPCFile(temporary_), true, kCorvelOpenWrite);
    if (stream_->GetStatus() != kCorvelOk) return;
    CCorvelStream* s = stream_.get();
    s->SetByteOrder(kCorvelLittleEndian);
    file_ = std::make_unique<CCorvelTagWriter>(s, CorvelMakeTag("RIFF"));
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
      s->WriteNumber(frames);
    }
    data_ = std::make_unique<CCorvelTagWriter>(s, CorvelMakeTag("data"));
    blockFloats_ = blockFloats > 0 ? blockFloats : 1;
    slice_.reserve(std::max<size_t>(1, 16384 / blockFloats_) * blockFloats_);
  }
  ~FloatWavOut() {
    if (!done_) Discard();
  }
  bool Ok() const { return stream_ && stream_->GetStatus() == kCorvelOk; }

  // Takes a block's floats; true when the slice holds no room for another
  // block and wants Flush.
  bool Take(const float* v) {
    slice_.insert(slice_.end(), v, v + blockFloats_);
    return slice_.size() + blockFloats_ > slice_.capacity();
  }
  void Flush() {
    if (!slice_.empty() && Ok())
      stream_->WriteArray(slice_.data(), static_cast<uint32_t>(slice_.size() * sizeof(float)), sizeof(float));
    slice_.clear();
  }
  // Closes the file and puts it in place of the target; false (and no file
  // left beside it) when any of it could not be written.
  bool Finish() {
    Flush();
    if (data_) data_->Close();
    if (file_) file_->Close();
    const bool complete = Ok();
    data_.reset();
    file_.reset();
    stream_.reset();
    done_ = true;
    return PutInPlace(temporary_, target_, complete);
  }

 private:
  void Discard() {
    data_.reset();
    file_.reset();
    stream_.reset();
    PutInPlace(temporary_, target_, false);
    done_ = true;
  }
  std::filesystem::path target_, temporary_;
  std::unique_ptr<CCorvelFileStream> stream_;
  std::unique_ptr<CCorvelTagWriter> file_, data_;
  size_t blockFloats_ = 1;
  std::vector<float> slice_;
  bool done_ = false;
};

// A stereo 24-bit WAV file of the whole render.
bool WriteWavFile(const std::filesystem::path& target, const std::vector<float>& frames, int rate) {
  const int64_t count = static_cast<int64_t>(frames.size() / 2);
  if (count > 0x7FFFFFFF / 8) return false;
  CCorvelSample out;
  out.width = 4;
  out.frameCount = static_cast<int32_t>(count);
  out.bytesPerChannel = static_cast<int32_t>(4 * count);
  out.channelFlags = kCvChannelStereo;
  out.rate = rate;
  if (!out.AllocateFrameBlocks(nullptr)) return false;
  for (int32_t f = 0; f < out.frameCount; ++f)
    for (int c = 0; c < 2; ++c) out.SetFloatFrame(c, f, frames[2 * static_cast<size_t>(f) + c]);

  const std::filesystem::path temporary = PartOf(target);
  bool complete;
  {
    CCorvelFileStream stream(new CCorvelPCFile(temporary), true, kCorvelOpenWrite);
    out.WriteWav(&stream, 3);
    complete = stream.GetStatus() == kCorvelOk;
  }
  return PutInPlace(temporary, target, complete);
}

// The catalogue index of the effect library at path among the libraries of
// its folder, -1 when it is none of them.
int EffectIndex(const UCvPCEffectCreatorManager& effects, const std::filesystem::path& path) {
  std::error_code error;
  const std::vector<CCvEffectPluginEntry>& entries = effects.Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (std::filesystem::equivalent(entries[i].path, path, error)) return static_cast<int>(i);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  double rate = 44100, block = 128, tail = 2, preload = 1000, send = 0.3;
  bool asFloat = false, streaming = false, limiter = true;
  std::filesystem::path masterEffect, insertEffect;
  for (int i = 4; i < argc; i += 2) {
    bool* flag = !std::strcmp(argv[i], "--float")        ? &asFloat
                 : !std::strcmp(argv[i], "--stream")     ? &streaming
                 : !std::strcmp(argv[i], "--no-limiter") ? &limiter
                                                         : nullptr;
    if (flag) {
      *flag = flag != &limiter;
      --i;  // a flag takes no value
      continue;
    }
    if (i + 1 >= argc) return Usage();
    if (!std::strcmp(argv[i], "--master-effect") || !std::strcmp(argv[i], "--insert-effect")) {
      (argv[i][2] == 'm' ? masterEffect : insertEffect) = argv[i + 1];
      continue;
    }
    double* target = !std::strcmp(argv[i], "--rate")      ? &rate
                     : !std::strcmp(argv[i], "--block")   ? &block
                     : !std::strcmp(argv[i], "--tail")    ? &tail
                     : !std::strcmp(argv[i], "--preload") ? &preload
                     : !std::strcmp(argv[i], "--send")    ? &send
                                                          : nullptr;
    const bool valid = target == &rate      ? ParseNumber(argv[i + 1], 8000, 192000, target)
                       : target == &block   ? ParseNumber(argv[i + 1], 16, 4096, target)
                       : target == &tail    ? ParseNumber(argv[i + 1], 0, 600, target)
                       : target == &preload ? ParseNumber(argv[i + 1], 0, 60000, target)
                       : target == &send    ? ParseNumber(argv[i + 1], 0, 1, target)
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

  // The libraries outlive the bank and the engine, whose effects they made.
  std::unique_ptr<UCvPCEffectCreatorManager> effects;
  int masterIndex = -1, insertIndex = -1;
  if (!masterEffect.empty() || !insertEffect.empty()) {
    const std::filesystem::path folder = (masterEffect.empty() ? insertEffect : masterEffect).parent_path();
    if (!insertEffect.empty() && !masterEffect.empty() && insertEffect.parent_path() != folder) {
      std::fprintf(stderr, "render_bank: the effect libraries must share a folder\n");
      return 1;
    }
    effects = std::make_unique<UCvPCEffectCreatorManager>(folder.empty() ? std::filesystem::path(".") : folder);
    for (const auto& [path, index] : {std::pair{masterEffect, &masterIndex}, std::pair{insertEffect, &insertIndex}}) {
      if (path.empty()) continue;
      *index = EffectIndex(*effects, path);
      if (*index < 0) {
        std::fprintf(stderr, "render_bank: %s is no effect library\n", path.c_str());
        return 1;
      }
    }
  }

  // The streamer outlives the manager, which lets it go before it ends.
  CCorvelPCSampleStreamer streamer;
  CCorvelStreamerLink streamerLink(&streamer);
  CCorvelDataManager manager(streaming, 1024, static_cast<int32_t>(sampleRate * 0.001 * preload), &streamer);
  struct LetStreamerGo {
    CCorvelDataManager& m;
    ~LetStreamerGo() { m.SetStreamer(nullptr); }
  } letStreamerGo{manager};
  if (CCvSampleStreamManager* streams = manager.GetStreamManager())
    streams->SetBlockTime(static_cast<int32_t>(static_cast<int64_t>(blockSize) * 1000000 / sampleRate));
  const int32_t opened = manager.OpenBank(new CCorvelPCFile(argv[1]), nullptr);
  if (!CorvelSucceeded(opened) || !manager.GetBank()) {
    std::fprintf(stderr, "render_bank: cannot open the bank %s (status %d)\n", argv[1], opened);
    return 1;
  }
  CCorvelData* bank = manager.GetBank();
  for (int32_t p = 0; p < bank->presets->GetCount(); ++p) {
    CCorvelPreset* preset = bank->presets->GetPreset(p);
    if (!preset) continue;
    if (insertIndex >= 0) preset->SetEffectByIndex(0, insertIndex);
    if (masterIndex >= 0) preset->sends[1] = static_cast<float>(send);
  }
  int streamedSamples = 0;
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (CCorvelSample* sample = bank->samples->GetSample(i); sample && sample->IsStreamed()) ++streamedSamples;
  CCorvelModelBank view(bank->presets, bank->samples);

  CCorvelEngine engine(sampleRate, blockSize, 0);
  if (!engine.Valid()) {
    std::fprintf(stderr, "render_bank: no engine for %d Hz and %d frames\n", sampleRate, blockSize);
    return 1;
  }
  engine.realTime = false;
  if (streaming) engine.SetStreamer(&streamerLink);
  CCorvelExecution& x = *engine.Execution();
  x.AttachBank(&view);
  // A song's channels all play into the main output, through the sends when
  // a master effect listens.
  for (int ch = 0; ch < x.ChannelCount(); ++ch) {
    x.SetValueInt(Pid::kPartOutputBus, ch, 0);
    if (masterIndex >= 0) x.SetValueInt(Pid::kPartSendMode, ch, -1);
  }
  // Master slot 1's aux bus returns into the main output; the reset applies
  // the routing.
  if (masterIndex >= 0) x.SetValueInt(Pid::kMasterOutput, 0, 0);
  engine.Reset(nullptr);
  if (!limiter) x.SetParameterInt(Pid::kLimiterEnable, 0);
  // The channels' effects are built before the clock starts: the render
  // measures rendering, not loading.
  engine.LoadRequestedEffects();

  const double seconds = song.Duration() + tail;
  const int64_t blocks = static_cast<int64_t>(std::ceil(seconds * sampleRate / blockSize));
  // Float frames go to the file as they come (their writes are taken off the
  // render's times); 24-bit ones are kept for the sample writer at the end.
  if (blocks * blockSize > 0x7FFFFFFF / 8) {
    std::fprintf(stderr, "render_bank: %s would be too long for a WAV file\n", argv[3]);
    return 1;
  }
  std::unique_ptr<FloatWavOut> wav;
  std::vector<float> frames;
  if (asFloat) {
    wav = std::make_unique<FloatWavOut>(argv[3], static_cast<uint32_t>(blocks * blockSize), sampleRate,
                                        static_cast<size_t>(2 * blockSize));
    if (!wav->Ok()) {
      std::fprintf(stderr, "render_bank: cannot write %s\n", argv[3]);
      return 1;
    }
  } else {
    frames.reserve(static_cast<size_t>(blocks * blockSize * 2));
  }
  const std::vector<CvMidiFileEvent>& events = song.Events();
  size_t next = 0;

  // Effects: the song's setup at its first frame, then silent blocks until
  // every slot has built what it asks for, none of them timed or kept.
  if (effects) {
    if (masterIndex >= 0) x.SetMasterEffectByIndex(masterIndex, 0);
    const int32_t atStart = 0;
    for (; next < events.size() && std::llround(events[next].seconds * sampleRate) == 0; ++next) {
      const CvMidiFileEvent& e = events[next];
      const bool noteOn = (e.bytes[0] & 0xF0) == 0x90 && e.length > 2 && e.bytes[2] != 0;
      if (noteOn || !engine.Midi()->userRing.WriteMessage(0, e.bytes, e.length, &atStart)) break;
    }
    int waited = 0;
    do {
      engine.ProcessBlock();
    } while ((engine.MasterEffectsChanging() || engine.InsertEffectsChanging()) && ++waited < 100000);
    if (masterIndex >= 0 && !x.MasterSlot(0).effect) {
      std::fprintf(stderr, "render_bank: the master effect was not built\n");
      return 1;
    }
  }

  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpuSeconds();
  double writeSeconds = 0, writeCpuSeconds = 0;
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
    if (!wav) {
      frames.insert(frames.end(), bus->data, bus->data + 2 * blockSize);
    } else if (wav->Take(bus->data)) {
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = ProcessCpuSeconds();
      wav->Flush();
      writeCpuSeconds += ProcessCpuSeconds() - c0;
      writeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
  }
  const double renderSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - writeSeconds;
  const double renderCpuSeconds = ProcessCpuSeconds() - cpu0 - writeCpuSeconds;

  if (wav ? !wav->Finish() : !WriteWavFile(argv[3], frames, sampleRate)) {
    std::fprintf(stderr, "render_bank: cannot write %s\n", argv[3]);
    return 1;
  }
  const double audioSeconds = static_cast<double>(blocks * blockSize) / sampleRate;
  std::printf("rendered %.3f s of audio in %.3f s (%.1f times real time), %lld frames at %d Hz\n", audioSeconds,
              renderSeconds, renderSeconds > 0 ? audioSeconds / renderSeconds : 0.0,
              static_cast<long long>(blocks * blockSize), sampleRate);
  std::printf("render CPU time %.6f s\n", renderCpuSeconds);
  if (streaming)
    std::printf("%d samples streamed through %lld stream buffers\n", streamedSamples,
                static_cast<long long>(manager.GetStreamManager()->GetBufferCount()));
  x.DetachBank();
  return 0;
}

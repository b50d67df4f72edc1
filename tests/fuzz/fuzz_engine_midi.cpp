// MIDI bytes from a device into a playing engine: the input is cut into
// messages of up to 31 bytes (each led by its length and port), one block is
// rendered after each, and the voices are let ring out at the end. The bank
// plays samples of different lengths in every key mode, so that a retrigger
// or a solo note binds a shorter sample to an oscillator that played a longer
// one; TARROW_FUZZ_MIXED_LENGTHS=0 gives them all one length.
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "engine/core/CorvelEngine.h"
#include "engine/voice/CorvelModelBank.h"

namespace {

// Mixed lengths fill whole pages with each channel's block (its frames and
// spare frames), so that a read past the block's end leaves the mapping.
int32_t Frames(int seed, int16_t width) {
  const char* mixed = std::getenv("TARROW_FUZZ_MIXED_LENGTHS");
  if (mixed && *mixed == '0') return 6000;
  static const int32_t kPages[] = {1, 3, 3, 5};
  return kPages[(seed - 1) % 4] * 4096 / width - kCvSpareFrames;
}
constexpr int kPrograms = 16;

CCorvelSample* Sample(bool stereo, int16_t width, int seed) {
  const int32_t frames = Frames(seed, width);
  auto* s = new CCorvelSample;
  s->width = width;
  s->frameCount = frames;
  s->bytesPerChannel = width * frames;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  for (int c = 0; c < (stereo ? 2 : 1); ++c)
    for (int32_t f = 0; f < frames; ++f) {
      if (width == 2)
        s->SetShortFrame(c, f, static_cast<int16_t>((f * (31 + seed) + c * 977) % 20000 - 10000));
      else
        s->SetFloatFrame(c, f, static_cast<float>(((f * (13 + seed)) % 2000) - 1000) / 1200.0f);
    }
  if (seed % 2) {
    s->loopMode = 1;
    s->loopZones->AppendItem(new CCvSampleLoopZone(frames / 6 + seed * 10, frames * 5 / 6));
  }
  return s;
}

// Samples 1..4 (mono and stereo, 16-bit and float); preset p holds a voice
// in key mode p % 15 on sample p % 4 + 1 (keys 0..63) and the next one (keys
// 64..127), and one in key mode 0 on the next sample.
struct FixedBank {
  FixedBank() {
    bank.samples->ReplaceAt(Sample(false, 2, 1), 1);
    bank.samples->ReplaceAt(Sample(true, 2, 2), 2);
    bank.samples->ReplaceAt(Sample(false, 4, 3), 3);
    bank.samples->ReplaceAt(Sample(true, 4, 4), 4);
    for (int p = 0; p < kPrograms; ++p) {
      auto* preset = new CCorvelPreset;
      CCorvelVoiceList* voices = preset->GetVoices();
      while (voices->GetCount() > 0) delete voices->RemoveAt(0);
      for (int v = 0; v < 2; ++v) {
        auto* voice = new CCorvelVoice;
        voice->GetOscillator()->keyMode = static_cast<uint8_t>(v == 0 ? p % 15 : 0);
        voice->GetOscillator()->UpdateReleaseTrigger();
        for (int32_t z = 0; z < voice->GetZoneCount(); ++z)
          voice->GetZone(z)->sampleIndex = static_cast<int16_t>((p + v) % 4 + 1);
        if (v == 0) {
          // Keys from 64 up play the next sample: a key of the other half
          // moves the voice to another zone.
          for (int32_t z = 0; z < voice->GetZoneCount(); ++z)
            voice->GetZone(z)->SetWindows(new CCorvelTrapWin(0, 0, 0, 63), new CCorvelTrapWin(0, 0, 0, 127));
          auto* upper = new CCorvelSampleZone;
          upper->sampleIndex = static_cast<int16_t>((p + 1) % 4 + 1);
          upper->SetWindows(new CCorvelTrapWin(64, 0, 0, 127), new CCorvelTrapWin(0, 0, 0, 127));
          voice->GetZones()->AppendZone(upper);
        }
        voices->Append(voice);
      }
      bank.presets->ReplaceAt(preset, p);
    }
  }
  CCorvelData bank;
  CCorvelModelBank view{bank.presets, bank.samples};
};

FixedBank* gBank = nullptr;
CCorvelEngine* gEngine = nullptr;

}  // namespace

// One engine for the run (making one costs more than most inputs); each input
// starts from its reset, every channel's notes and controllers cleared.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  gBank = new FixedBank;
  gEngine = new CCorvelEngine(44100, 64, 0);
  gEngine->realTime = false;
  CCorvelExecution& x = *gEngine->Execution();
  x.AttachBank(&gBank->view);
  for (int ch = 0; ch < x.ChannelCount(); ++ch) x.SetValueInt(628, ch, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCorvelEngine& engine = *gEngine;
  if (!engine.Valid()) return 0;
  for (int port = 0; port < 2; ++port)
    for (uint8_t ch = 0; ch < 16; ++ch) {
      const uint8_t clear[] = {static_cast<uint8_t>(0xB0 | ch), 120, 0, 121, 0, 123, 0, 0, 0, 32, 0};
      const uint8_t program[] = {static_cast<uint8_t>(0xC0 | ch), 0};
      engine.Midi()->QueueMidi(port, clear, sizeof clear);
      engine.Midi()->QueueMidi(port, program, sizeof program);
    }
  engine.ProcessBlock();
  engine.Reset(nullptr);
  size_t at = 0;
  while (at < size) {
    const int length = data[at] & 0x1F;
    const int port = (data[at] >> 5) & 1;
    ++at;
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(length), size - at));
    if (n > 0) engine.Midi()->QueueMidi(port, data + at, n);
    at += static_cast<size_t>(n);
    engine.ProcessBlock();
  }
  for (int b = 0; b < 8; ++b) engine.ProcessBlock();
  return 0;
}

#pragma once
// The bank the engine benchmarks play: one preset at program 0 whose voice
// plays a two-second stereo 16-bit sample, looped over its second half.
#include <cmath>

#include "engine/core/CorvelEngine.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "engine/voice/CorvelModelBank.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelList.h"
#include "samples/CorvelSample.h"

class BenchSampleList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
};

struct EnginePatch {
  static constexpr int kRate = 44100;
  CCorvelPresetList presets;
  BenchSampleList samples;
  CCorvelModelBank bank{&presets, &samples};
  CCorvelVoice* voice = nullptr;

  EnginePatch() {
    auto* s = new CCorvelSample();
    const int frames = 2 * kRate;
    s->width = 2;
    s->frameCount = frames;
    s->bytesPerChannel = 2 * frames;
    s->channelFlags = kCvChannelStereo;
    s->rate = kRate;
    s->AllocateFrameBlocks(nullptr);
    for (int c = 0; c < 2; ++c)
      for (int f = -4; f < frames + 4; ++f)
        s->SetShortFrame(c, f, static_cast<int16_t>(8000 * std::sin(f * (0.031 + 0.002 * c))));
    s->SetLoop(frames / 2, frames - 1);
    s->loopMode = 1;
    samples.ReplaceAt(s, 1);
    auto* p = new CCorvelPreset();
    voice = p->GetVoices()->GetVoice(0);
    voice->GetZone(0)->sampleIndex = 1;
    voice->GetZone(0)->originalKey = 60;
    presets.ReplaceAt(p, 0);
  }
};

// An engine playing a patch in 128-frame blocks on a clock of its own, every
// voice admitted whatever the budget; Play starts notes spread over channels
// and keys and sends channels 1..3 to output 0 as well.
struct EngineRig {
  static constexpr int kBlock = 128;
  static uint64_t Clock(void* c) { return ++*static_cast<uint64_t*>(c); }

  uint64_t now = 1;
  CCorvelEngine engine;
  CCorvelExecution& x = *engine.Execution();

  // workers: the engine's render worker threads (its "Extra Threads").
  EngineRig(EnginePatch& patch, bool highQuality, int workers = 0) : engine(EnginePatch::kRate, kBlock, workers) {
    engine.SetClock(Clock, &now);
    engine.realTime = false;
    if (highQuality) x.OscillatorCreator()->SetHighQuality(true);
    x.AttachBank(&patch.bank);
  }

  void Play(int voices) {
    for (int i = 0; i < voices; ++i) {
      const uint8_t msg[3] = {static_cast<uint8_t>(0x90 | (i / 64)), static_cast<uint8_t>(32 + i % 64), 100};
      engine.Midi()->userRing.WriteMessage(0, msg, 3);
      if ((i + 1) % 64 == 0) engine.ProcessBlock();  // keep within the per-block message limit
    }
    for (int c = 1; c < 4; ++c) x.SetValueInt(CorvelParamId::kPartOutputBus, c, 0);
    engine.ProcessBlock();
  }
};

#pragma once
// The bank the engine benchmarks play: one preset at program 0 whose voice
// plays a two-second stereo 16-bit sample, looped over its second half.
#include <cmath>

#include "engine/voice/CorvelModelBank.h"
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

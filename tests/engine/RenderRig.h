#pragma once
// An engine with a bank of one looped sample, played from queued MIDI, and
// measurements on what it renders.
#include <cmath>
#include <memory>
#include <vector>

#include "EngineRig.h"
#include "engine/core/CorvelEngine.h"
#include "engine/base/CorvelBuffer.h"
#include "model/CorvelModulator.h"
#include "samples/CorvelSample.h"

// A stereo 16-bit sample at 44100 Hz, looped whole, whose frame f (guard
// frames included, -4 .. frames + 3) holds value(f) on both channels.
template <typename Value>
CCorvelSample* MakeLoopedSample(int frames, Value value) {
  auto* s = new CCorvelSample();
  s->width = 2;
  s->frameCount = frames;
  s->bytesPerChannel = 2 * frames;
  s->channelFlags = kCvChannelStereo;
  s->rate = 44100;
  if (!s->AllocateFrameBlocks(nullptr)) {
    delete s;
    return nullptr;
  }
  for (int c = 0; c < 2; ++c)
    for (int f = -4; f < frames + 4; ++f) s->SetShortFrame(c, f, value(f));
  s->SetLoop(0, frames - 1);
  s->loopMode = 1;
  return s;
}

// A stereo 16-bit sample holding one value on both channels, looped whole.
inline CCorvelSample* MakeConstantSample(int16_t value, int frames = 4096) {
  return MakeLoopedSample(frames, [value](int) { return value; });
}

// One second at 44100 Hz of sines at whole numbers of hertz, each of the given
// amplitude, looped whole (and through the release when asked), on both channels.
inline CCorvelSample* MakeSineSample(std::initializer_list<int> hertz, double amplitude = 16000,
                                     bool loopInRelease = false) {
  const int frames = 44100;
  std::vector<int> tones(hertz);
  CCorvelSample* s = MakeLoopedSample(frames, [&tones, amplitude](int f) {
    const int wrapped = (f + frames) % frames;
    double v = 0;
    for (int h : tones) v += amplitude * std::sin(2 * M_PI * h * wrapped / 44100.0);
    return static_cast<int16_t>(std::lround(v));
  });
  if (s) s->loopInRelease = loopInRelease ? 1 : 0;
  return s;
}

// The level in dB of one frequency in one channel of interleaved stereo frames:
// a single-bin DFT through a Hann window, so that other tones do not leak in.
inline double ToneLevelDb(const std::vector<float>& stereo, int channel, double hertz, double rate = 44100) {
  const size_t n = stereo.size() / 2;
  double re = 0, im = 0, weight = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    const double phase = 2 * M_PI * hertz * static_cast<double>(i) / rate;
    re += w * stereo[2 * i + channel] * std::cos(phase);
    im -= w * stereo[2 * i + channel] * std::sin(phase);
    weight += w;
  }
  const double amplitude = weight > 0 ? 2 * std::sqrt(re * re + im * im) / weight : 0;
  return 20 * std::log10(amplitude + 1e-30);
}

// An amplitude envelope that rises from 0 to full over attack seconds, holds
// a sustain level and falls to 0 over release seconds (full scale).
inline void ShapeEnvelope(CCorvelEnvelope* e, double attack, float sustain, double release) {
  const float levels[6] = {1, 1, 1, sustain, 0, 0};
  for (int s = 0; s < 6; ++s) {
    e->segments[s].level = levels[s];
    e->segments[s].rate = 0;
  }
  e->SetSegmentFromTime(attack, 0);
  e->segments[4].rate = 0;
  if (release > 0) {
    e->segments[4].level = 0;
    // Full scale in release seconds; the segment falls from the sustain.
    e->SetSegmentFromTime(release, 4);
  }
}

struct RenderRig {
  static constexpr int kBlock = 128;
  TestClock clock;
  TestBank bank;
  std::unique_ptr<CCorvelEngine> engine;
  CCorvelVoice* voice = nullptr;

  explicit RenderRig(int16_t value = 16384, bool realTime = false, int workers = 0) {
    bank.samples.ReplaceAt(MakeConstantSample(value), 1);
    voice = bank.AddVoice(0);
    voice->classicResponse = 0;  // the decibel amplifier law
    voice->GetZone(0)->sampleIndex = 1;
    voice->GetZone(0)->originalKey = 60;
    engine = std::make_unique<CCorvelEngine>(44100, kBlock, workers);
    engine->SetClock(TestClock::Read, &clock);
    engine->realTime = realTime;
    engine->Execution()->AttachBank(&bank.view);
  }
  void Send(std::initializer_list<uint8_t> bytes, int32_t offset = -1) {
    std::vector<uint8_t> b(bytes);
    engine->Midi()->userRing.WriteMessage(0, b.data(), static_cast<int>(b.size()), offset >= 0 ? &offset : nullptr);
  }
  // Renders blocks and appends bus 0's frames.
  void Render(int blocks, std::vector<float>* out = nullptr) {
    for (int i = 0; i < blocks; ++i) {
      engine->ProcessBlock();
      if (!out) continue;
      const CCorvelBuffer* b = engine->Execution()->OutputBus(0);
      out->insert(out->end(), b->data, b->data + 2 * kBlock);
    }
  }
  // RMS of one channel over the next blocks, in dB.
  double LevelDb(int channel, int blocks = 16) {
    std::vector<float> o;
    Render(blocks, &o);
    double sum = 0;
    for (size_t i = channel; i < o.size(); i += 2) sum += double(o[i]) * o[i];
    return 10 * std::log10(sum / (o.size() / 2) + 1e-30);
  }
};

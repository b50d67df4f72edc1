// Oscillator cost per block by class, interpolation, sample format, channels,
// storage and pitch ratio; envelope and destination updates per voice.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/CorvelRateTables.h"
#include "engine/mod/CorvelRTEnvelope.h"
#include "engine/mod/CorvelRTModulator.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "engine/osc/CorvelRTSSEOscillator.h"
#include "model/CorvelModulator.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelSampleZone.h"
#include "samples/CorvelMarkers.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"

namespace {

constexpr int kRate = 44100, kBlock = 128, kFrames = 1 << 18;

const CCorvelRateTables* Tables() {
  static auto t = [] {
    CCorvelPCPlatform::EnsureCreated();
    return CCorvelRateTables::Acquire(kRate, kBlock);
  }();
  return t.get();
}

// Serves its own frames as one segment per 16384 frames. The right channel's
// segments may start `shift` frames later than the left one's, as the disk
// blocks of a sample's two channels do.
class MemoryStreamSample : public CCorvelSample {
 public:
  int shift = 0;
  bool IsStreamed() override { return true; }
  int32_t FetchAll(int32_t n, double x, double s, CCvLoopState* l, CCvRTSampleBuffer** c,
                   CCvSampleSegments* r) override {
    int32_t f = Fetch(n, x, s, l, c, r, 0);
    if (IsStereo()) f |= Fetch(n, x, s, l, c, r, 1);
    return f;
  }
  int32_t Fetch(int32_t, double x, double, CCvLoopState* loop, CCvRTSampleBuffer**, CCvSampleSegments* r,
                int32_t ch) override {
    constexpr int B = 16384;
    char* base = static_cast<char*>(GetChannelData(ch));
    const int s = ch == 1 ? shift : 0;
    auto place = [&](int k, double pos) {
      const int b = static_cast<int>(pos) < B + s ? 0 : (static_cast<int>(pos) - s) / B;
      const int first = b == 0 ? 0 : b * B + s;
      r->start[ch][k] = first;
      r->end[ch][k] = (b + 1) * B + s;
      r->data[ch][k] = base + static_cast<size_t>(first) * width;
    };
    place(0, x);
    place(1, r->end[ch][0] >= loop->loopEnd ? loop->loopStart : r->end[ch][0]);
    r->wrap[ch] = 1;
    for (int k = 2; k < 4; ++k) place(k, r->start[ch][1]);
    return 0;
  }
};

// streamed: 0 in memory, 1 streamed, 2 streamed with the right channel's
// segments 26 frames after the left one's.
std::unique_ptr<CCorvelSample> MakeSample(int width, bool stereo, int streamed) {
  std::unique_ptr<CCorvelSample> s;
  if (streamed) {
    auto* m = new MemoryStreamSample;
    m->shift = streamed == 2 ? 26 : 0;
    s.reset(m);
  } else {
    s.reset(new CCorvelSample);
  }
  s->width = static_cast<int16_t>(width);
  s->frameCount = kFrames;
  s->bytesPerChannel = width * kFrames;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  for (int c = 0; c < (stereo ? 2 : 1); ++c) {
    void* d = s->GetChannelData(c);
    std::memset(static_cast<char*>(d) - 4 * width, 0, static_cast<size_t>(width) * (kFrames + 76));
    for (int i = 0; i < kFrames; ++i) {
      const double v = 0.5 * std::sin(i * 0.01);
      if (width == 2)
        static_cast<int16_t*>(d)[i] = static_cast<int16_t>(v * 32767);
      else
        static_cast<float*>(d)[i] = static_cast<float>(v);
    }
  }
  s->loopMode = 1;
  delete s->loopZones->TakeAt(0);
  s->loopZones->AppendItem(new CCvSampleLoopZone(0, kFrames - 16384));
  return s;
}

// Blocks of one playback: class flag (1 vectorised), 8-tap or linear, sample
// width, channels, storage, pitch ratio.
void RenderBlocks(benchmark::State& state, int flag, bool sinc, int width, bool stereo, int streamed, double ratio) {
  const CCorvelRateTables* tables = Tables();  // the platform comes with them
  auto sample = MakeSample(width, stereo, streamed);
  std::unique_ptr<UCvRTOscillatorCreator> creator(CorvelCreateRTOscillatorCreator(flag, tables));
  creator->SetHighQuality(sinc);
  std::unique_ptr<CCorvelRTOscillator> osc(CorvelCreateRTOscillator(flag, creator.get(), kRate, kBlock));
  CCorvelSampleZone zone(false);
  CCorvelOscillator block;
  osc->Setup(&zone, &block, sample.get(), 60, false);
  osc->SetStartOffset(0);
  osc->baseRatio = 1;
  osc->SetPitch(static_cast<float>(12 * std::log2(ratio)), 0);
  CCorvelBuffer out(kBlock, true);
  bool miss;
  for (auto _ : state) {
    benchmark::DoNotOptimize(osc->Render(&out, &miss));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// Arguments: vectorised, 8-tap, width, stereo, streamed, ratio x 10.
void BM_OscillatorBlock(benchmark::State& state) {
  RenderBlocks(state, static_cast<int>(state.range(0)), state.range(1) != 0, static_cast<int>(state.range(2)),
               state.range(3) != 0, state.range(4) != 0, state.range(5) / 10.0);
}

void OscillatorArgs(benchmark::internal::Benchmark* b) {
  for (int flag : {0, 1})
    for (int hq : {0, 1})
      for (int width : {2, 4})
        for (int stereo : {0, 1})
          for (int streamed : {0, 1})
            for (int ratio : {5, 10, 20, 40}) b->Args({flag, hq, width, stereo, streamed, ratio});
  b->ArgNames({"sse", "sinc", "width", "stereo", "streamed", "ratio10"});
}
BENCHMARK(BM_OscillatorBlock)->Apply(OscillatorArgs);

// The 8-tap kernel per frame in the vectorised class, on 256-bit and on 128-bit
// vectors. Arguments: 256-bit, width, stereo, streamed (2: the channels'
// segments apart), ratio x 100.
void BM_SincFrame(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  if (CorvelUseWideKernels(wide) != wide) {
    state.SkipWithError("no 256-bit vectors on this processor");
    return;
  }
  RenderBlocks(state, 1, true, static_cast<int>(state.range(1)), state.range(2) != 0,
               static_cast<int>(state.range(3)), state.range(4) / 100.0);
  CorvelUseWideKernels(true);
}
BENCHMARK(BM_SincFrame)
    ->ArgsProduct({{0, 1}, {2, 4}, {0, 1}, {0, 1, 2}, {100, 137}})
    ->ArgNames({"wide", "width", "stereo", "streamed", "ratio100"});

// Speed mode of the vectorised oscillator on a sample sliced every 250 ms.
// Arguments: 8-tap, width, stereo, streamed, timeline speed in percent.
void BM_SpeedModeBlock(benchmark::State& state) {
  const CCorvelRateTables* tables = Tables();
  auto sample = MakeSample(static_cast<int>(state.range(1)), state.range(2) != 0, state.range(3) != 0);
  for (int k = 0; k * 11025 < kFrames; ++k) sample->beatMarkers->AppendItem(new CCvBeatMarker(k * 11025));
  sample->RefreshMarkerGrid();
  UCvRTOscillatorCreator* creator = CorvelCreateRTOscillatorCreator(1, tables);
  creator->SetHighQuality(state.range(0) != 0);
  std::unique_ptr<CCorvelRTOscillator> osc(CorvelCreateRTOscillator(1, creator, kRate, kBlock));
  CCorvelSampleZone zone(false);
  CCorvelOscillator block;
  block.speed = 100;
  osc->Setup(&zone, &block, sample.get(), 60, false);
  osc->SetStartOffset(0);
  osc->SetSpeedTranspose(static_cast<float>(std::log2(state.range(4) / 100.0)));
  osc->StartSpeedMode();
  CCorvelBuffer out(kBlock, true);
  bool miss;
  for (auto _ : state) {
    benchmark::DoNotOptimize(osc->Render(&out, &miss));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  delete creator;
}

void SpeedModeArgs(benchmark::internal::Benchmark* b) {
  for (int hq : {0, 1})
    for (int width : {2, 4})
      for (int stereo : {0, 1})
        for (int streamed : {0, 1})
          for (int speed : {50, 100, 200}) b->Args({hq, width, stereo, streamed, speed});
  b->ArgNames({"sinc", "width", "stereo", "streamed", "speed"});
}
BENCHMARK(BM_SpeedModeBlock)->Apply(SpeedModeArgs);

// The three envelopes of a voice and a destination with a full set of cords.
void BM_EnvelopesPerVoice(benchmark::State& state) {
  CCorvelEnvelope record;
  for (int k = 0; k < 6; ++k) {
    record.segments[k].rate = 0.2f;
    record.segments[k].level = k < 3 ? 1.0f : 0.5f;
  }
  record.repeat = 1;
  CCorvelRTEnvelope envelopes[3] = {{nullptr, Tables(), true}, {nullptr, Tables(), false}, {nullptr, Tables(), false}};
  for (auto& e : envelopes) {
    e.Configure(&record);
    e.Trigger();
  }
  for (auto _ : state) {
    for (auto& e : envelopes) e.Tick();
    benchmark::DoNotOptimize(envelopes[0].output);
  }
}
BENCHMARK(BM_EnvelopesPerVoice);

void BM_DestinationUpdates(benchmark::State& state) {
  const int cords = static_cast<int>(state.range(0));
  CCorvelDestination d(CCorvelDestination::kSum, 0.5f);
  std::vector<CorvelDestinationInput> inputs(static_cast<size_t>(cords));
  for (CorvelDestinationInput& in : inputs) d.Attach(in);
  float v = 0;
  for (auto _ : state) {
    v += 0.001f;
    for (int i = 0; i < cords; ++i) d.SetInput(inputs[static_cast<size_t>(i)], v * i);
    benchmark::DoNotOptimize(d.Read());
  }
}
BENCHMARK(BM_DestinationUpdates)->Arg(1)->Arg(8)->Arg(36);

}  // namespace

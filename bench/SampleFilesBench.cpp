// Import and export throughput of WAV and AIFF, 16-bit and float samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"

namespace {

constexpr int32_t kFrames = 1 << 20;  // about 24 s of stereo at 44.1 kHz

// Builds the sound shared by both directions. AllocateFrameBlocks is given no size, so width,
// frame count and channel flags are filled in before it, and frames are stored only after it.
std::unique_ptr<CCorvelSample> MakeStereo(int16_t width) {
  CCorvelPCPlatform::EnsureCreated();
  auto s = std::make_unique<CCorvelSample>();
  s->width = width;
  s->frameCount = kFrames;
  s->bytesPerChannel = width * kFrames;
  s->channelFlags = kCvChannelStereo;
  s->AllocateFrameBlocks(nullptr);
  for (int c = 0; c < 2; ++c)
    for (int32_t f = 0; f < kFrames; ++f) {
      // The right channel runs one radian ahead, so the two differ. The factor 0.8 keeps 16-bit
      // peaks near 26213, inside the int16_t range.
      const double v = std::sin(f * 0.001 + c) * 0.8;
      if (width == 2)
        s->SetShortFrame(c, f, static_cast<int16_t>(v * 32767));
      else
        s->SetFloatFrame(c, f, static_cast<float>(v));
    }
  return s;
}

void Export(benchmark::State& state, bool aiff) {
  auto s = MakeStereo(static_cast<int16_t>(state.range(0)));
  CCorvelMemoryStream out(new CCorvelPtrHandle(uint32_t{0}, uint32_t{1} << 20), true);
  for (auto _ : state) {
    // Every pass writes over the same stream from its start, so the size taken after the loop
    // stands for one file, not the sum of all passes.
    out.Rewind();
    if (aiff)
      s->WriteAiff(&out, s->width);
    else
      s->WriteWav(&out, s->width);
    benchmark::DoNotOptimize(out.GetData());
  }
  state.SetBytesProcessed(state.iterations() * out.GetSize());
}

void Import(benchmark::State& state, bool aiff) {
  auto s = MakeStereo(static_cast<int16_t>(state.range(0)));
  CCorvelMemoryStream file(new CCorvelPtrHandle(uint32_t{0}, uint32_t{1} << 20), true);
  // Written once, ahead of the timed loop, so the import figures hold no export cost.
  if (aiff)
    s->WriteAiff(&file, s->width);
  else
    s->WriteWav(&file, s->width);
  for (auto _ : state) {
    file.Rewind();
    // A status left by the last read must not carry over into the next pass.
    file.ClearStatus();
    // A fresh sample each time, so its allocation and release count as import time.
    CCorvelSample in;
    if (aiff)
      in.ReadAiff(&file, 0);
    else
      in.ReadWav(&file, 0);
    benchmark::DoNotOptimize(in.GetChannelData(0));
  }
  state.SetBytesProcessed(state.iterations() * file.GetSize());
}

// BENCHMARK registers functions that take only the state, so the format is fixed here.
void BM_WavExport(benchmark::State& state) { Export(state, false); }
void BM_WavImport(benchmark::State& state) { Import(state, false); }
void BM_AiffExport(benchmark::State& state) { Export(state, true); }
void BM_AiffImport(benchmark::State& state) { Import(state, true); }

}  // namespace

// Argument: the sample's width (2: 16-bit, 4: float, written as 24-bit).
BENCHMARK(BM_WavExport)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavImport)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiffExport)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiffImport)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

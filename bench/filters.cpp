// Cost of the per-voice filter: one zone through 1, 2, 3 or 6 sections, mono
// and stereo, with coefficients held (static) or ramping, four stereo zones in
// one pass, and the per-block coefficient design.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/CorvelBuffer.h"
#include "engine/filter/CorvelFilterPlugin.h"
#include "engine/filter/CorvelRTSSEFilter.h"
#include "platform/CorvelPCPlatform.h"

namespace {

constexpr int kBlock = 128;

// The type list lives in platform memory: the platform comes first.
struct PlatformFirst {
  PlatformFirst() { CCorvelPCPlatform::EnsureCreated(); }
};

struct Bench : PlatformFirst {
  std::unique_ptr<CCorvelFilterPluginList> types;
  std::unique_ptr<CCorvelRTFilter> filter;
  CorvelVoiceFilterBlock block;
  alignas(16) float state[12][4] = {};
  CorvelFilterZoneState zone;
  std::vector<float> in, out;

  explicit Bench(int type) : types(BuildFilterTypes(44100)), in(kBlock * 2), out(kBlock * 2) {
    filter = std::make_unique<CCorvelRTSSEFilter>(nullptr, 44100, kBlock, types.get());
    for (int s = 0; s < 6; ++s) zone.left[s] = state[s], zone.right[s] = state[6 + s];
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * static_cast<float>(i));
    block.type = static_cast<uint8_t>(type);
    block.frequency = 0.5f;
    block.resonance = 0.5f;
    filter->AttachVoice(&block, 0);
    filter->DesignAtStart();
  }
};

// Types with 1, 2, 3 and 6 sections.
int TypeForSections(int sections) {
  switch (sections) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 2;
    default: return 131;
  }
}

void BM_FilterBlock(benchmark::State& st) {
  const int sections = static_cast<int>(st.range(0));
  const bool stereo = st.range(1) != 0;
  const bool ramp = st.range(2) != 0;
  Bench b(TypeForSections(sections));
  float mod = 0.0f;
  for (auto _ : st) {
    if (ramp) {
      mod = mod > 0.3f ? 0.0f : mod + 0.01f;
      b.filter->SetFrequencyModulation(-mod);
    }
    b.filter->BeginBlock();
    b.filter->Process(b.zone, b.in.data(), b.out.data(), stereo, false);
    b.filter->CommitTarget();
    benchmark::DoNotOptimize(b.out.data());
  }
  st.SetItemsProcessed(st.iterations() * kBlock);
  st.SetLabel(std::string(stereo ? "stereo" : "mono") + (ramp ? " ramping" : " static"));
}
BENCHMARK(BM_FilterBlock)->ArgsProduct({{1, 2, 3, 6}, {0, 1}, {0, 1}});

// Stereo zones of one section filtered as a group of voices filters them, in
// as few passes as take them all: in 128-bit or (where the processor has them)
// 256-bit vectors, four or eight zones.
void BM_FilterRuns(benchmark::State& st) {
  const bool wide = st.range(0) != 0;
  const bool ramp = st.range(1) != 0;
  const int count = static_cast<int>(st.range(2));
  if (CorvelUseWideBuffers(wide) != wide) {
    st.SkipWithError("no 256-bit vectors on this processor");
    return;
  }
  std::vector<std::unique_ptr<Bench>> zones;
  for (int i = 0; i < count; ++i) zones.push_back(std::make_unique<Bench>(TypeForSections(1)));
  float mod = 0.0f;
  std::vector<CorvelFilterRun> runs(count);
  for (auto _ : st) {
    mod = mod > 0.3f ? 0.0f : mod + 0.01f;
    for (int i = 0; i < count; ++i) {
      Bench& b = *zones[i];
      if (ramp) b.filter->SetFrequencyModulation(-mod - 0.02f * static_cast<float>(i));
      b.filter->BeginBlock();
      runs[i] = CorvelFilterRun{b.filter.get(), &b.zone, b.in.data(), b.out.data(), false};
    }
    for (int r = 0; r < count;) {
      const int took = runs[r].filter->ProcessStereoRuns(runs.data() + r, count - r);
      benchmark::DoNotOptimize(took);
      r += took > 0 ? took : 1;
    }
    for (auto& b : zones) {
      b->filter->CommitTarget();
      benchmark::DoNotOptimize(b->out.data());
    }
  }
  CorvelUseWideBuffers(true);
  st.SetItemsProcessed(st.iterations() * count * kBlock);
  st.SetLabel(std::string(wide ? "256-bit" : "128-bit") + (ramp ? " ramping" : " static"));
}
BENCHMARK(BM_FilterRuns)->ArgsProduct({{0, 1}, {0, 1}, {4, 8}});

// Interpolating and decoding the codes once a block, without audio.
void BM_FilterDesignPerBlock(benchmark::State& st) {
  Bench b(TypeForSections(static_cast<int>(st.range(0))));
  float mod = 0.0f;
  for (auto _ : st) {
    mod = mod > 0.3f ? 0.0f : mod + 0.01f;
    b.filter->SetFrequencyModulation(-mod);
    b.filter->BeginBlock();
    b.filter->CommitTarget();
    benchmark::DoNotOptimize(b.filter->TargetCoefficients(0));
  }
}
BENCHMARK(BM_FilterDesignPerBlock)->Arg(1)->Arg(3)->Arg(6);

// A full design from the voice's filter block: the morph designers compute
// their codes, as on a note start or a live edit.
void BM_FilterDesignAtStart(benchmark::State& st) {
  Bench b(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    b.filter->AttachVoice(&b.block, 0);
    b.filter->DesignAtStart();
    benchmark::DoNotOptimize(b.filter->TargetCoefficients(0));
  }
}
BENCHMARK(BM_FilterDesignAtStart)->Arg(0)->Arg(96)->Arg(104)->Arg(108)->Arg(131);

}  // namespace

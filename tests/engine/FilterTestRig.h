#pragma once
// A voice filter with its type list, filter block and one zone's state, and
// measurements taken on what it renders.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/filter/CorvelFilterPlugin.h"
#include "engine/filter/CorvelRTFilter.h"
#include "engine/filter/CorvelRTSSEFilter.h"

struct FilterRig {
  static constexpr int kBlock = 128;
  int rate;
  std::unique_ptr<CCorvelFilterPluginList> types;
  std::unique_ptr<CCorvelRTFilter> filter;
  CorvelVoiceFilterBlock block;
  alignas(16) float state[12][4] = {};
  CorvelFilterZoneState zone;

  explicit FilterRig(int sampleRate = 44100, bool sse = false, const uint8_t* overrides = nullptr)
      : rate(sampleRate), types(BuildFilterTypes(sampleRate)) {
    if (sse)
      filter = std::make_unique<CCorvelRTSSEFilter>(overrides, rate, kBlock, types.get());
    else
      filter = std::make_unique<CCorvelRTFilter>(overrides, rate, kBlock, types.get());
    for (int s = 0; s < 6; ++s) {
      zone.left[s] = state[s];
      zone.right[s] = state[6 + s];
    }
  }
  void Start(int type, float frequency, float resonance, int channel = 0) {
    block.type = static_cast<uint8_t>(type);
    block.frequency = frequency;
    block.resonance = resonance;
    for (auto& s : state) s[0] = s[1] = 0.0f;
    filter->AttachVoice(&block, channel);
    filter->DesignAtStart();
  }
  // Runs whole blocks of a mono signal through the filter.
  std::vector<float> Render(const std::vector<float>& in) {
    std::vector<float> out(in.size());
    for (size_t at = 0; at + kBlock <= in.size(); at += kBlock) {
      filter->BeginBlock();
      filter->Process(zone, in.data() + at, out.data() + at, false, false);
      filter->CommitTarget();
    }
    return out;
  }
  // Level in dB of a sine at f after the filter, measured once it has settled.
  double MeasureSineDb(double f, int settle = 8192, int measure = 8192) {
    std::vector<float> in(static_cast<size_t>(settle + measure));
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * f * i / rate));
    for (auto& s : state) s[0] = s[1] = 0.0f;
    const std::vector<float> out = Render(in);
    double ei = 0, eo = 0;
    for (size_t i = static_cast<size_t>(settle); i < in.size(); ++i) ei += in[i] * in[i], eo += out[i] * out[i];
    return 10.0 * std::log10(eo / ei);
  }
  // The designed response at the current settings.
  void Designed(std::vector<float>& freqs, std::vector<float>& levels) {
    freqs.assign(CCorvelRTFilter::kResponsePoints, 0.0f);
    levels.assign(CCorvelRTFilter::kResponsePoints, 0.0f);
    filter->ComputeResponse(freqs.data(), levels.data());
  }
};

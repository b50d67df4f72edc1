// Cost of the reverbs, the equaliser and the compressor per frame at 44.1,
// 48 and 96 kHz, in blocks of 32, 128 and 512 frames.
#include "EffectBench.h"

namespace {

const fxbench::EffectCase kEffects[] = {
    {"fx_erverb", {0, 8}, {30, 0.3f}, {70, 0.8f}},
    {"fx_reverb", {0, 1}, {30, 0.3f}, {70, 0.8f}},
    {"fx_eq4", {1, 4}, {-6, 1500}, {6, 4000}},
    {"compressor", {0, 3}, {-30, 2}, {-10, 4}},
};

using fxbench::RunEffect;
BENCHMARK_CAPTURE(RunEffect, effects, kEffects)
    ->ArgsProduct({{0, 1, 2, 3}, {44100, 48000, 96000}, {32, 128, 512}, {0, 1}, {0, 1}});

}  // namespace

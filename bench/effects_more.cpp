// Cost per frame of the amplifier, dynamics, pitch, modulation and lo-fi
// effects, measured as for the first effects: at 44.1, 48 and 96 kHz, in
// blocks of 32, 128 and 512 frames, parameters still or changing, on noise or
// on a decaying impulse.
#include "EffectBench.h"

namespace {

using fxbench::EffectCase;

const EffectCase kEffects[] = {
    {"fx_wavera_bpm", {0, 3}, {30, 0}, {70, 50}},
    {"twin", {1, 3}, {3, 2}, {8, 6}},
    {"tube", {1, 3}, {1, 0.5f}, {20, 0.9f}},
    {"fx_pitch", {1, 2}, {-5, 10}, {7, 60}},
    {"growl", {2, 3}, {10, -30}, {80, 50}},
    {"fx_monoverb", {2, 4}, {0.3f, 0.4f}, {0.8f, 0.9f}},
    {"limiter", {0, 1}, {-20, 5}, {-6, 50}},
    {"fx_ringer", {1, 2}, {100, -2}, {900, 4}},
    {"Gribble", {1, 2}, {20, 30}, {80, 90}},
};

void BM_Effect(benchmark::State& state) { fxbench::RunEffect(state, kEffects); }
BENCHMARK(BM_Effect)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {44100, 48000, 96000}, {32, 128, 512}, {0, 1}, {0, 1}});

}  // namespace

// Cost of the delays, choruses and flangers per frame at 44.1, 48 and 96 kHz,
// in blocks of 32, 128 and 512 frames.
#include "EffectBench.h"

namespace {

// Each with a delay or rate moving, the settings that cost the most work.
const fxbench::EffectCase kEffects[] = {
    {"chorus", {1, 3}, {15, 1}, {40, 5}},
    {"fx_chorus_delay_mono", {1, 6}, {100, 0}, {600, 80}},
    {"delay", {1, 4}, {250, 20}, {900, 70}},
    {"fx_delay_mono", {1, 4}, {250, -50}, {900, 50}},
    {"fx_delay_bpm", {0, 4}, {40, 20}, {60, 70}},
    {"flanger", {1, 3}, {1, 0.4f}, {3, 5}},
    {"fx_flanger_bpm", {1, 2}, {1, 30}, {3, 80}},
};

using fxbench::RunEffect;
BENCHMARK_CAPTURE(RunEffect, modulation_delay, kEffects)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {44100, 48000, 96000}, {32, 128, 512}, {0, 1}, {0, 1}});

}  // namespace

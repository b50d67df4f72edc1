// Cost of the sample-analysis kernels: the real FFT from 1,024 to 65,536
// points, the windowed-sinc resampler in frames per second, and pitch and
// tempo detection of a 60-second sample, and time compression in frames per
// second, and the gain mix and joint normalisation over a 10-minute stereo
// sample. Each reports the worst iteration
// beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/CorvelDspBuffers.h"
#include "dsp/CorvelResampler.h"
#include "dsp/PitchDetector.h"
#include "dsp/RealFft.h"
#include "dsp/TempoDetector.h"
#include "dsp/TimeStretch.h"

namespace {

// Times the sample-analysis kernels on synthetic input built before the clock starts. Each
// benchmark prepares its buffers and hands a lambda to Timed, which runs it once per iteration and
// puts the longest run into the worst_us counter. The FFT works on seeded noise, the other kernels
// on the signal from Tone. Throughput counts transforms for the FFT and frames for resampling,
// stretching and gain; the two detectors report times only.
constexpr double kPi = 3.14159265358979323846;

// Times each iteration of `body` and reports the worst in microseconds.
template <typename Body>
void Timed(benchmark::State& state, Body body) {
  double worst = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    // The second clock read falls inside the measured span, so a very short body shows the clock's
    // own cost too.
    worst = std::max(worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["worst_us"] = worst;
}

// Builds a decaying note that restarts every `rate` samples. The envelope falls to exp(-2), about
// 0.14, by the end of each second, so a 60-second tone has 60 attacks for the tempo detector to
// find.
std::vector<float> Tone(int frames, int rate) {
  std::vector<float> x(frames);
  for (int i = 0; i < frames; ++i) {
    double v = 0;
    // The highest partial is 12 * 220 = 2640 Hz, well below half of each rate used here. The
    // product starts with a double; in int, 220 * 12 * 2646000 would overflow on the 60-second
    // tone.
    for (int k = 1; k <= 12; ++k) v += std::sin(2 * kPi * 220 * k * i / rate) / k;
    x[i] = static_cast<float>(0.2 * v * std::exp(-(i % rate) * 2.0 / rate));  // a note a second
  }
  return x;
}

void BM_RealFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // m becomes the base-2 logarithm of n, 10 for 1024. The loop would round up for other sizes, but
  // the registered range holds powers of two only.
  int m = 0;
  while ((1 << m) < n) ++m;
  // One sine table serves both functions: a quarter period further on, sine reads as cosine. For n
  // = 1024 there are 770 entries; the cosine starts at entry 256, which leaves it 514, or n / 2 +
  // 2.
  std::vector<float> table(static_cast<size_t>(0.75 * n + 2));
  for (size_t j = 0; j < table.size(); ++j) table[j] = static_cast<float>(std::sin(2 * kPi * j / n));
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> x(n);
  for (float& v : x) v = d(rng);
  // Nothing refills x between iterations. The time covers both transforms and the scaling pass,
  // though only the transforms count as items.
  Timed(state, [&] {
    RealFft(x.data(), n, m, table.data() + n / 4, table.data());
    benchmark::DoNotOptimize(x.data());
    RealFftInverse(x.data(), n, m, table.data() + n / 4, table.data());
    for (float& v : x) v *= 1.0f / static_cast<float>(n);
  });
  state.SetItemsProcessed(state.iterations() * 2);  // transforms
}
BENCHMARK(BM_RealFft)->RangeMultiplier(2)->Range(1024, 65536);

void BM_Resample(benchmark::State& state) {
  const double from = static_cast<double>(state.range(0)), to = static_cast<double>(state.range(1));
  const int frames = static_cast<int>(from);  // one second of input
  const std::vector<float> in = Tone(frames, static_cast<int>(from));
  // The cast drops any fraction of the product, so one extra element makes room for a last partial
  // frame.
  std::vector<float> out(static_cast<size_t>(frames * (to / from)) + 1);
  Timed(state, [&] { benchmark::DoNotOptimize(ResampleBlock(in.data(), out.data(), frames, to / from)); });
  state.SetItemsProcessed(state.iterations() * frames);  // input frames per second
}
BENCHMARK(BM_Resample)->Args({44100, 48000})->Args({96000, 44100})->Unit(benchmark::kMillisecond);

void BM_PitchDetect60s(benchmark::State& state) {
  const int rate = 44100;
  const std::vector<float> x = Tone(rate * 60, rate);
  // The detector is constructed inside the lambda, so no state carries over between runs and its
  // construction is timed.
  Timed(state, [&] { benchmark::DoNotOptimize(PitchDetector().DetectFromFloat(static_cast<int>(x.size()), rate, x.data())); });
}
BENCHMARK(BM_PitchDetect60s)->Unit(benchmark::kMillisecond);

void BM_TempoDetect60s(benchmark::State& state) {
  const int rate = 44100;
  const std::vector<float> x = Tone(rate * 60, rate);
  // Room for 40 beats and 64 onsets per second of input: 2400 and 3840 entries.
  std::vector<int32_t> beats(60 * 40);
  std::vector<CvOnsetPair> onsets(60 * 64);
  Timed(state, [&] {
    // The counts are passed by address and begin as the array sizes. Declaring them inside the
    // lambda gives each run the full sizes again, whatever the previous run stored there.
    int32_t beatCount = static_cast<int32_t>(beats.size()), onsetCount = static_cast<int32_t>(onsets.size()), first = 0;
    float tempo = 0;
    TempoDetector record;
    record.beats = beats.data();
    record.beatCount = &beatCount;
    record.firstOnBeat = &first;
    record.onsets = onsets.data();
    record.onsetCount = &onsetCount;
    record.tempo = &tempo;
    record.trackingMode = static_cast<int32_t>(state.range(0));
    record.Detect32(static_cast<int>(x.size()), rate, x.data(), 1);
    benchmark::DoNotOptimize(tempo);
  });
}
BENCHMARK(BM_TempoDetect60s)->Arg(kTrackSixSecondSegments)->Arg(kTrackConstant)->Unit(benchmark::kMillisecond);

void BM_TimeStretch(benchmark::State& state) {
  const int rate = 44100, frames = rate * 10;
  const int preset = static_cast<int>(state.range(0));
  // The argument is a percentage: 125 gives a ratio of 1.25, so 441000 source frames need 551250
  // output frames, plus one spare.
  const double ratio = state.range(1) / 100.0;
  const std::vector<float> left = Tone(frames, rate), right = Tone(frames, rate);
  std::vector<float> a(static_cast<size_t>(frames * ratio) + 1), b(a.size());
  Timed(state, [&] { TimeStretch(preset, ratio, frames, rate, left.data(), a.data(), right.data(), b.data()); });
  state.SetItemsProcessed(state.iterations() * frames);  // source frames per second, both channels
}
BENCHMARK(BM_TimeStretch)->Args({2, 80})->Args({2, 125})->Args({0, 125})->Args({8, 80})->Unit(benchmark::kMillisecond);

void BM_StereoTenMinutes(benchmark::State& state) {
  // That is 26,460,000 frames, about 212 MB for the two float channels.
  const int frames = 44100 * 600;
  // One second of tone repeated: cheap to make at this length.
  const std::vector<float> second = Tone(44100, 44100);
  std::vector<float> left(frames), right(frames);
  for (int i = 0; i < frames; ++i) left[i] = right[i] = second[i % 44100];
  const bool normalise = state.range(0) != 0;
  // The buffers are not restored between iterations, so a later run starts from whatever the
  // earlier one left in them.
  Timed(state, [&] {
    if (normalise) {
      NormalizeStereoTogether(left.data(), right.data(), frames, 0.98f);
    } else {
      MixWeighted(left.data(), right.data(), left.data(), frames, 0.7f);
      MixWeighted(right.data(), left.data(), right.data(), frames, 0.7f);
    }
    benchmark::DoNotOptimize(left.data());
  });
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_StereoTenMinutes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

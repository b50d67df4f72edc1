// The waveform display's cost of a new view of a long sample: the points of a
// far-zoomed view read from the peak cache against the frames scanned
// directly, the cache build itself, and the whole paint.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "views/sampleeditor/CWaveformDisplay.h"

namespace {

constexpr int kFrames = 1 << 24;  // about six minutes at 44.1 kHz

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_waveform_display";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    return new QApplication(argc, argv);
  }();
  return *app;
}

const std::vector<float>& Frames(int channel) {
  static const std::array<std::vector<float>, 2> data = [] {
    std::vector<float> l(kFrames), r(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      l[i] = static_cast<float>(0.8 * std::sin(i * 0.01));
      r[i] = static_cast<float>(0.5 * std::sin(i * 0.013));
    }
    return std::array<std::vector<float>, 2>{std::move(l), std::move(r)};
  }();
  return data[channel];
}

std::unique_ptr<CWaveformDisplay> MakeDisplay(bool peakCache) {
  App();
  auto d = std::make_unique<CWaveformDisplay>(true);
  d->resize(1200, 400);
  d->SetPeakCacheEnabled(peakCache);
  d->SetData(Frames(0).data(), kFrames, 2, Frames(1).data(), false);
  return d;
}

// Points of the whole sample in 1200 columns (zoom about 14000).
void BuildPoints(benchmark::State& state) {
  auto d = MakeDisplay(state.range(0) != 0);
  d->ZoomToFit();
  for (auto _ : state) {
    d->BuildPoints();
    benchmark::ClobberMemory();
  }
  state.counters["zoom"] = d->Zoom();
}
BENCHMARK(BuildPoints)->Arg(0)->Arg(1)->ArgName("peakCache")->Unit(benchmark::kMicrosecond);

void BuildPeakCache(benchmark::State& state) {
  auto d = MakeDisplay(false);
  for (auto _ : state) {
    d->BuildPeakCache();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kFrames} * 2);
}
BENCHMARK(BuildPeakCache)->Unit(benchmark::kMillisecond);

// A full paint after a scroll at a close zoom (points rebuilt) into an image.
void PaintAfterScroll(benchmark::State& state) {
  auto d = MakeDisplay(true);
  d->SetZoom(static_cast<int>(state.range(0)), true);
  QImage image(d->size(), QImage::Format_RGB32);
  int first = 0;
  for (auto _ : state) {
    first = (first + 100000) % (kFrames / 2);
    d->SetScrollPosition(first);
    d->BuildPoints();
    QPainter p(&image);
    d->Render(&p);
  }
}
BENCHMARK(PaintAfterScroll)->Arg(-4)->Arg(1)->Arg(64)->Arg(4096)->ArgName("zoom")->Unit(benchmark::kMicrosecond);

}  // namespace

// The recorder's writer on this machine's disk: how long a full conversion
// buffer (8192 stereo float frames, 170 ms of input at 48 kHz) takes from
// its hand-over to its release. The audio side comes back to a buffer one
// buffer's time later; the worst time is the one that has to stay below it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/hub/CorvelPCAudioFile.h"
#include "host/hub/CorvelPCRecordFile.h"
#include "platform/CorvelPCPlatform.h"

namespace {
std::filesystem::path TempFolder() {
  const char* dir = std::getenv("TARROW_TEST_TMP");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

void BM_RecordWriterBuffer(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const std::filesystem::path path = TempFolder() / ("record_writer_bench_" + std::to_string(::getpid()));
  CCorvelPCAudioFile file(path);
  if (file.Open() != 0 || !file.StartWriter()) {
    state.SkipWithError("the file could not be made");
    return;
  }
  const uint32_t bytes = static_cast<uint32_t>(CCorvelPCRecordFile::FramesPerBuffer(48000)) *
                         CCorvelPCRecordFile::kChannels * CCorvelPCRecordFile::kBytesPerSample;
  void* buffer = std::aligned_alloc(CCorvelPCAudioFile::kDirectUnit, bytes);
  std::atomic<bool> busy{false};
  double worst = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    busy.store(true);
    if (!file.Submit(buffer, bytes, &busy)) break;
    while (busy.load(std::memory_order_acquire)) std::this_thread::yield();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms > worst) worst = ms;
  }
  state.counters["worst_ms"] = worst;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  file.StopWriter(10000);
  file.CloseAndDelete();
  std::free(buffer);
}
}  // namespace

BENCHMARK(BM_RecordWriterBuffer)->Iterations(200)->Unit(benchmark::kMillisecond);

// Sequential read throughput of a bank file through the read-ahead buffer
// (mode 0, bypassing the system cache where the file system allows it)
// against direct buffered reads (mode 3), in the small field reads the bank
// reader makes and in whole blocks.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"

namespace {
constexpr int64_t kFileSize = 32 << 20;

const std::filesystem::path& BenchFile() {
  static const std::filesystem::path path = [] {
    CCorvelPCPlatform::EnsureCreated();
    const char* base = std::getenv("TARROW_TEST_TMP");
    std::filesystem::path folder = base && *base ? base : "/tmp";
    std::filesystem::create_directories(folder);
    auto p = folder / ("bench-file-read-" + std::to_string(getpid()) + ".bin");
    std::vector<char> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31);
    std::ofstream out(p, std::ios::binary);
    for (int64_t i = 0; i < kFileSize; i += static_cast<int64_t>(chunk.size()))
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::atexit([] { std::filesystem::remove(BenchFile()); });
    return p;
  }();
  return path;
}

// range(0): open mode; range(1): bytes per Read call.
void BM_SequentialRead(benchmark::State& state) {
  const auto mode = static_cast<int32_t>(state.range(0));
  const auto piece = static_cast<uint32_t>(state.range(1));
  std::vector<uint8_t> buffer(piece);
  CCorvelPCFile file(BenchFile());
  int64_t total = 0;
  for (auto _ : state) {
    if (!file.Open(mode)) {
      state.SkipWithError("cannot open");
      break;
    }
    int32_t n;
    while ((n = file.Read(buffer.data(), piece)) > 0) total += n;
    benchmark::DoNotOptimize(buffer.data());
    file.Close();
  }
  state.SetBytesProcessed(total);
  state.SetLabel(mode == 0 ? "read-ahead" : "direct");
}

BENCHMARK(BM_SequentialRead)
    ->Args({0, 64})
    ->Args({3, 64})
    ->Args({0, 98304})
    ->Args({3, 98304})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

// Writing and walking many small nested chunks in memory: the shape of a bank
// with thousands of zones and blocks, each a chunk of a few fields.
#include <benchmark/benchmark.h>

#include "platform/CorvelChunk.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPCPlatform.h"

namespace {

constexpr CorvelTag kForm = CorvelMakeTag("FORM");
constexpr CorvelTag kZone = CorvelMakeTag("K7Z1");
constexpr CorvelTag kField = CorvelMakeTag("ZPAR");

// One FORM holding `count` zone chunks, each with one field chunk of 6 bytes.
void WriteBank(CCorvelStream& s, int64_t count) {
  CCorvelTagWriter form(&s, kForm);
  for (int64_t i = 0; i < count; ++i) {
    CCorvelTagWriter zone(&s, kZone);
    s.WriteNumber<uint16_t>(static_cast<uint16_t>(i));
    CCorvelTagWriter field(&s, kField);
    s.WriteNumber<int32_t>(static_cast<int32_t>(i));
    s.WriteNumber<uint16_t>(7);
  }
}

void BM_WriteNestedChunks(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const int64_t count = state.range(0);
  for (auto _ : state) {
    CCorvelMemoryStream s(new CCorvelPtrHandle(65536, 65536), true);
    s.Seek(0);
    WriteBank(s, count);
    benchmark::DoNotOptimize(s.Tell());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_WalkNestedChunks(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const int64_t count = state.range(0);
  CCorvelMemoryStream written(new CCorvelPtrHandle(65536, 65536), true);
  WriteBank(written, count);
  const uint32_t bytes = static_cast<uint32_t>(written.Tell());
  int64_t sum = 0;
  for (auto _ : state) {
    CCorvelMemoryStream s(written.GetData(), bytes);
    CCorvelTagReader form(&s, kForm);
    for (;;) {
      CCorvelTagReader zone(&s, kCorvelAnyTag, &form);
      if (!zone.IsValid()) break;
      uint16_t index = 0;
      s.ReadNumber(index);
      CCorvelTagReader field(&s, kField, &zone);
      int32_t value = 0;
      s.ReadNumber(value);
      sum += value + index;
    }
    if (s.GetStatus() != 0) state.SkipWithError("walk failed");
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * bytes);
}

// A large body (sample frames of an older-format bank) written in 4 KiB pieces
// into a handle that grows by 64 KiB steps.
void BM_WriteLargeBody(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  const int64_t bytes = state.range(0) << 20;
  static uint8_t piece[4096] = {};
  for (auto _ : state) {
    CCorvelMemoryStream s(new CCorvelPtrHandle(65536, 65536), true);
    s.Seek(0);
    CCorvelTagWriter body(&s, CorvelMakeTag("SDAT"));
    for (int64_t n = 0; n < bytes; n += sizeof piece) s.Write(piece, sizeof piece);
    body.Close();
    benchmark::DoNotOptimize(s.Tell());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

BENCHMARK(BM_WriteLargeBody)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNestedChunks)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkNestedChunks)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

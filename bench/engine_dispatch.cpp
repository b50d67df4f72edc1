// Dispatch of a full block of channel messages through the MIDI-input ring.
#include <benchmark/benchmark.h>

#include "engine/core/CorvelEngine.h"
#include "platform/CorvelPCPlatform.h"

namespace {

// Measures how long the input ring takes to dispatch 512 queued messages to an execution object.
// The bank claims every preset and returns fixed answers, so bank lookups cost almost nothing.
// Messages are queued while the clock is paused, leaving only the Dispatch call in the timed part.
struct NullBank : CCorvelEngineBank {
  bool HasPreset(int) const override { return true; }
  int PresetController(int, int) const override { return -1; }
  float PresetTempo(int) const override { return 0; }
  int PresetKeyControlKey(int) const override { return -1; }
};

void BM_Dispatch512(benchmark::State& state) {
  CCorvelPCPlatform::EnsureCreated();
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  NullBank bank;
  x.AttachBank(&bank);
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass queues a note-on and a controller message, 512 in all, spread over 4 ports and 16
    // channels. For i = 200 the note-on is 0x98, key 72, on port 0.
    for (int i = 0; i < 256; ++i) {
      const uint8_t on[] = {static_cast<uint8_t>(0x90 | (i & 15)), static_cast<uint8_t>(i & 127), 100};
      const uint8_t cc[] = {static_cast<uint8_t>(0xB0 | (i & 15)), 21, static_cast<uint8_t>(i & 127)};
      midi.QueueMidi(i & 3, on, 3);
      midi.QueueMidi(i & 3, cc, 3);
    }
    state.ResumeTiming();
    midi.inputRing.Dispatch(false);
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Dispatch512);

}  // namespace

// Cost of the device paths: rendering and converting one device buffer of the
// matrix engine, and a MIDI message from the input port's callback into the
// engine's ring. Each reports the worst iteration beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/core/CorvelCreator.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/hub/CorvelMidiSink.h"
#include "host/midi/VostraneMidiPorts.h"
#include "platform/CorvelPCPlatform.h"

namespace {
struct Setup {
  Setup() {
    CCorvelPCPlatform::EnsureCreated();
    CreateEngineCreator(48000, 128);
  }
};
Setup& Once() {
  static Setup s;
  return s;
}

void RenderAndConvert(benchmark::State& state) {
  Once();
  const int D = static_cast<int>(state.range(0));
  const int32_t type = static_cast<int32_t>(state.range(1));
  CCorvelMatrixEngine engine(48000, 128, 64, 0);
  std::vector<std::vector<uint8_t>> device(2, std::vector<uint8_t>(static_cast<size_t>(D) * 4));
  OsAsioBufferInfo list[2];
  OsAsioChannelInfo infos[2];
  for (int c = 0; c < 2; ++c) {
    list[c].channelNum = c;
    list[c].buffers[0] = list[c].buffers[1] = device[static_cast<size_t>(c)].data();
    infos[c].type = type;
  }
  engine.SetDeviceBuffers(D, 2, list, infos);
  double worst = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    engine.RenderForDevice(0);
    engine.ConvertBuffers(0);
    worst = std::max(worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(device[0].data());
  }
  state.counters["worst_us"] = worst;
}
BENCHMARK(RenderAndConvert)
    ->Args({64, kAsioFloat32LSB})
    ->Args({256, kAsioFloat32LSB})
    ->Args({256, kAsioInt16LSB})
    ->Args({256, kAsioInt32LSB})
    ->Args({1024, kAsioInt24LSB});

// A device standing in for the MIDI driver: the port gets its messages through
// the same handler interface the RtMidi callback uses.
struct DirectIn : OsMidiInDevice {
  std::string name = "bench";
  OsMidiInHandler* handler = nullptr;
  const std::string& Name() const override { return name; }
  int Open(OsMidiInHandler* h) override {
    handler = h;
    return kOsMidiOk;
  }
  int Start() override { return kOsMidiOk; }
  int Stop() override { return kOsMidiOk; }
  int Close() override {
    handler = nullptr;
    return kOsMidiOk;
  }
  bool IsOpen() const override { return handler != nullptr; }
};

void MidiInputToRing(benchmark::State& state) {
  Once();
  CCorvelEngine engine(48000, 128, 0);
  auto owned = std::make_unique<DirectIn>();
  DirectIn* dev = owned.get();
  CVostraneMidiInputWin port(nullptr, std::move(owned), 0);
  port.Initialise();
  port.SetSysexBuffers(32, 2);
  port.Open();
  CorvelMidiSink sink(0);
  sink.SetEngine(&engine);
  port.AddSink(&sink);
  CCorvelMidiBuffer& ring = engine.Midi()->inputRing;
  double worst = 0;
  int n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    dev->handler->OnShortMessage(0x643C90u, 0);
    worst = std::max(worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (++n == 4096) {  // the audio thread empties the ring between blocks
      state.PauseTiming();
      ring.DiscardQueued();
      engine.ProcessBlock();
      n = 0;
      state.ResumeTiming();
    }
  }
  state.counters["worst_us"] = worst;
  port.RemoveSink(&sink);
  port.Close();
}
BENCHMARK(MidiInputToRing);
}  // namespace

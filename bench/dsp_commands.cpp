// Cost of the gain and normalise commands over a 10-minute stereo sample at
// 44.1 kHz, whole runs: the copy of the unprocessed frames, the kernel and the
// hand-over to the sample agent (which here keeps nothing).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dsp/CorvelDspEdits.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelEditSample.h"

namespace {

// Runs the gain and normalise commands on one long sample and reports frames per second. The first
// call of Shared builds the Setup, which prepares a private folder, installs the agent and fills
// the sample; later calls reuse it. RunCommand then builds one command and calls its Do in each
// iteration. The agent accepts a non-null edit without keeping it, so storage adds nothing to the
// time.
class DiscardingAgent : public CorvelDspSampleAgent {
 public:
  bool CommitEdit(CCorvelEditSample* edit) override { return edit != nullptr; }
  CCorvelEditSample* EditSampleCopy(int32_t) override { return nullptr; }
  bool StoreSample(CCorvelSample*, int32_t) override { return false; }
  bool BeginQuiesce() override { return true; }
  void EndQuiesce() override {}
};

// Settings and the commands' temporary files go to a folder of this run.
struct Setup {
  Setup() {
    CCorvelPCPlatform::EnsureCreated();
    // The process id keeps the folders of simultaneous runs apart, so one run's clean-up does not
    // delete another's files.
    folder = std::filesystem::temp_directory_path() / ("tarrow-bench-dsp-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "config");
    setenv("TARROW_USER_CONFIG_DIR", (folder / "config").c_str(), 1);
    setenv("TARROW_MACHINE_CONFIG_DIR", (folder / "config").c_str(), 1);
    OsRegistryKey key;
    if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true) == kOsRegOk)
      key.SetString(u"Recording Directory", (folder / "rec").u16string());
    CorvelDspInstallSampleAgent(&agent);
    CorvelDspSetMessageHandler([](int32_t id, const std::u16string&) { std::fprintf(stderr, "message %d\n", id); });
    bool ok = false;
    sample = std::make_unique<CCorvelEditSample>(44100 * 600, true, &ok);
    // A machine short of memory gets a clear error from each benchmark.
    if (!ok) {
      // An empty pointer is the failure signal that RunCommand tests. The constructor still
      // returns normally, so the destructor will run and remove the folder.
      sample.reset();
      return;
    }
    float* l = sample->LeftFloats();
    float* r = sample->RightFloats();
    for (int32_t i = 0; i < sample->frameCount; ++i) {
      // The steps are radians per frame: 0.0627 is about 440 Hz at 44.1 kHz and 0.0411 about 288
      // Hz. The channels differ in pitch and level, and the peak near 0.4 leaves normalising some
      // gain to apply.
      l[i] = 0.4f * static_cast<float>(std::sin(i * 0.0627));
      r[i] = 0.3f * static_cast<float>(std::sin(i * 0.0411));
    }
  }
  // The agent is a member of this object, so its pointer is withdrawn before the members are
  // destroyed. The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Setup() {
    CorvelDspInstallSampleAgent(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  DiscardingAgent agent;
  std::unique_ptr<CCorvelEditSample> sample;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// `make` is called once, outside the timed loop, so building the command is not measured. Do then
// repeats on the same command and sample, with no undo in between.
template <typename Make>
void RunCommand(benchmark::State& state, Make make) {
  if (!Shared().sample) {
    state.SkipWithError("no memory for a 10-minute stereo sample");
    return;
  }
  CCorvelEditSample& sample = *Shared().sample;
  auto command = make(sample);
  for (auto _ : state) {
    if (!command->Do()) {
      // SkipWithError only marks the run as failed; the loop has to be left explicitly.
      state.SkipWithError("command failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * sample.frameCount);
}

void BM_AdjustGain10MinStereo(benchmark::State& state) {
  RunCommand(state, [](CCorvelEditSample& s) {
    return std::make_unique<CorvelDspAdjustGainCommand>(nullptr, 16504, s, -3.0f, false, false);
  });
}
// A fixed count keeps the library from choosing its own, which could repeat this long run many
// more times.
BENCHMARK(BM_AdjustGain10MinStereo)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Normalize10MinStereo(benchmark::State& state) {
  RunCommand(state, [](CCorvelEditSample& s) { return std::make_unique<CorvelDspNormalizeCommand>(nullptr, s); });
}
BENCHMARK(BM_Normalize10MinStereo)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Supplies main, which runs the benchmarks registered by the BENCHMARK macros in the files linked
// with it.
BENCHMARK_MAIN();

// A soak of the program's threads, run by hand: a hub with three render
// workers and its bank of eight presets, each of two filtered voices over four
// disk-streamed samples and two insert effects; an audio thread rendering at
// the block's pace with about 240 notes held; MIDI from a thread of its own;
// and from a third thread, standing for the user interface, edits through the
// hub's own commands (voice, zone, preset, effect, multisetup and master values, a
// voice added or deleted now and then, an effect swap) with their undos and
// redos. At the end it reports the blocks that took more than twice the
// block's duration and those the pause skipped, every wait of the audio
// thread (on the workers each block, on a lock, and any sleep but its
// pacing, counted by the system's tally of the thread's voluntary switches),
// the fetches given up for a busy lock, the output's peak and any sample
// that was not a number.
//
//   soak [seconds, default 600] [--rtprio N] [--jack]
//
// --rtprio N asks for no higher real-time priority than N, as a user whose
// audio group grants rtprio N (the audio thread N, the workers N - 1).
// --jack plays through a JACK server of the soak's own (dummy driver, 128
// frames, real-time at the same priority) as the program does: the JACK
// thread renders the blocks, and its waits are the ones counted.
//
// The soak keeps its settings and files in a folder of its own (under
// TARROW_TEST_TMP when set), and loads the effect plug-ins from the folder
// "effects" beside it, where the build puts them.
#include <jack/jack.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commands/K7MultisetupCommands.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7SwapEffectsCommand.h"
#include "commands/K7VoiceCommands.h"
#include "effects/FxPlugin.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "host/fx/UCvPCEffectCreatorManager.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelEffect.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "model/UCvEffectCreator.h"
#include "os/OsJackSession.h"
#include "os/OsLock.h"
#include "os/OsRealtime.h"
#include "os/OsRegistry.h"
#include "os/OsThread.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelSample.h"
#include "samples/CvSampleStreamManager.h"

namespace {

namespace Pid = CorvelParamId;

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr int kPresets = 8;
constexpr int kSamples = 4;
constexpr int kWorkers = 3;
constexpr int kHeldNotes = 240;
constexpr int32_t kFrames = 10 * kRate;
constexpr int32_t kAmpReleaseTime = Pid::kEnvelopeTimesLevels.first + 2 * 4;  // seconds
constexpr int32_t kLfo1Cord = 129 + 3 * 2 + 2;                                // "LFO 1 ~" onto pitch, its amount

// A ten-second stereo sine, looped over its last three quarters.
CCorvelSample* MakeSample(int n) {
  auto* s = new CCorvelSample();
  s->width = 2;
  s->frameCount = kFrames;
  s->bytesPerChannel = 2 * kFrames;
  s->channelFlags = kCvChannelStereo;
  s->rate = kRate;
  if (!s->AllocateFrameBlocks(nullptr)) {
    delete s;
    return nullptr;
  }
  const double w = 2 * M_PI * (110.0 * (n + 1)) / kRate;
  for (int c = 0; c < 2; ++c)
    for (int32_t f = -4; f < kFrames + 4; ++f) s->SetShortFrame(c, f, static_cast<int16_t>(6000 * std::sin(w * f + c)));
  s->SetLoop(kFrames / 4, kFrames - 1);
  s->loopMode = 1;
  return s;
}

// The bank: preset p on channel p, its two voices filtered (low-pass and
// high-pass) over samples of their own, and two insert effects of the
// catalogue. Saved into path; the data manager's status.
int32_t SaveBank(const std::filesystem::path& path) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  CCorvelData& bank = *manager.GetBank();
  for (int i = 0; i < kSamples; ++i) bank.samples->ReplaceAt(MakeSample(i), i + 1);
  const int32_t effects = gCvEffectCreator ? gCvEffectCreator->Count() : 0;
  for (int p = 0; p < kPresets; ++p) {
    auto* preset = new CCorvelPreset();
    while (preset->GetVoices()->GetCount() > 0) delete preset->GetVoices()->RemoveAt(0);
    for (int v = 0; v < 2; ++v) {
      auto* voice = new CCorvelVoice();
      voice->GetZone(0)->sampleIndex = static_cast<int16_t>(1 + (p + v) % kSamples);
      voice->GetZone(0)->originalKey = 60;
      voice->GetFilter()->type = static_cast<uint8_t>(v == 0 ? 0 : 1);
      voice->GetFilter()->frequency = 0.6f;
      preset->GetVoices()->Append(voice);
    }
    if (effects > 0) {
      preset->SetEffectByIndex(0, p % effects);
      preset->SetEffectByIndex(1, (p + 5) % effects);
    }
    bank.presets->ReplaceAt(preset, p);
    bank.currentMultiSetup->parts[p].presetNumber = static_cast<int16_t>(p);
  }
  return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
}

bool SetSetting(const std::u16string& name, const std::u16string& value) {
  OsRegistryKey key;
  return key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true) == kOsRegOk &&
         key.SetString(name, value) == kOsRegOk;
}

// What the edit thread is doing, so that a skipped block is put down to it.
enum EditPhase { kIdle, kEditing, kStructure, kUndoing, kRedoing, kPhases };
std::atomic<int> gPhase{kIdle};

struct Totals {
  int64_t blocks = 0, long_blocks = 0, skipped = 0, not_numbers = 0, voices = 0;
  int64_t skippedIn[kPhases] = {};
  int most_voices = 0;
  double worst_us = 0, total_us = 0;
  float peak = 0;
};

// The system's count of a thread's voluntary switches: every sleep of the
// thread, whatever it waited on (a futex, a lock, a read, its pacing).
// The involuntary ones are the times others took its processor.
long ContextSwitches(long tid, bool voluntary) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  const std::string key = voluntary ? "voluntary_ctxt_switches:" : "nonvoluntary_ctxt_switches:";
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

// The thread's major page faults: pages it had to wait for from the disk
// (its code or data pushed out of memory by others), each one a sleep.
long MajorFaults(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt.
  for (int i = 0; i < 10 && fields >> field; ++i) {
  }
  return std::atol(field.c_str());
}

long ThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// One block as the audio thread saw it.
void CountBlock(Totals& totals, CCorvelEngine& engine, CCorvelExecution& x, double us, double blockUs, bool skipped) {
  ++totals.blocks;
  if (skipped) {
    ++totals.skipped;
    ++totals.skippedIn[gPhase.load(std::memory_order_relaxed)];
  }
  if (us > 2 * blockUs) ++totals.long_blocks;
  totals.worst_us = std::max(totals.worst_us, us);
  totals.total_us += us;
  const int sounding = engine.SoundingVoices();
  totals.voices += sounding;
  totals.most_voices = std::max(totals.most_voices, sounding);
  const CCorvelBuffer* out = x.OutputBus(0);
  for (int i = 0; out && i < 2 * kBlock; ++i) {
    const float v = out->data[i];
    if (!std::isfinite(v))
      ++totals.not_numbers;
    else
      totals.peak = std::max(totals.peak, std::fabs(v));
  }
}

// The JACK server of the soak's own; its pid, or -1.
pid_t StartJack(const std::string& name, int rtprio) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string priority = std::to_string(rtprio > 0 ? rtprio : 95);
    if (rtprio > 0)
      execlp("jackd", "jackd", "-R", "-P", priority.c_str(), "-n", name.c_str(), "-d", "dummy", "-r", "44100", "-p",
             "128", static_cast<char*>(nullptr));
    else
      execlp("jackd", "jackd", "--no-realtime", "-n", name.c_str(), "-d", "dummy", "-r", "44100", "-p", "128",
             static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  // Ready once a client can open on it.
  for (int i = 0; i < 200; ++i) {
    jack_status_t st;
    if (jack_client_t* c = jack_client_open("soakprobe", JackNoStartServer, &st)) {
      jack_client_close(c);
      return pid;
    }
    int ended = 0;
    if (waitpid(pid, &ended, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return -1;
}

// In JACK's place of the soak's audio thread: each block's end, on the JACK
// thread. The time from the cycle's start is the block's (one per cycle).
struct JackBlockWatch : CCorvelBlockTickListener {
  jack_client_t* client = nullptr;
  CCorvelEngine* engine = nullptr;
  CCorvelExecution* x = nullptr;
  Totals* totals = nullptr;
  double blockUs = 0;
  std::atomic<long> tid{0};
  std::atomic<bool> counting{false};
  void Tick() override {
    if (tid.load(std::memory_order_relaxed) == 0) {
      OsLockMarkNoWaitThread(true);
      tid.store(ThreadId());
    }
    if (!counting.load(std::memory_order_acquire)) return;
    jack_nframes_t frames;
    jack_time_t start, next;
    float period;
    double us = 0;
    // The cycle's start is the server's estimate and may fall a little
    // after this thread woke.
    if (jack_get_cycle_times(client, &frames, &start, &next, &period) == 0)
      us = std::max(0.0, double(static_cast<int64_t>(jack_get_time()) - static_cast<int64_t>(start)));
    CountBlock(*totals, *engine, *x, us, blockUs, false);
  }
};

struct EditCounts {
  int64_t edits = 0, undos = 0, redos = 0, refused = 0, structural = 0;
};

// One edit through the hub's commands, chosen at random; false when the hub
// refused it.
bool Edit(CorvelNexus& hub, std::mt19937& random, int64_t* structural) {
  const auto preset = static_cast<uint16_t>(random() % kPresets);
  const auto voice = static_cast<uint16_t>(random() % 2);
  const auto u = [&](int n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  const auto unit = [&] { return static_cast<float>(random() % 1001) / 1000.0f; };
  ParamRecord r;
  switch (random() % 15) {
    case 0: r = {Pid::kFilterFrequency, CorvelValue::Float(0.2f + 0.8f * unit())}; break;
    case 1: r = {kAmpReleaseTime, CorvelValue::Float(0.01f + unit())}; break;
    case 2: r = {Pid::kLfo1Frequency, CorvelValue::Float(0.5f + 8 * unit())}; break;
    case 3: r = {kLfo1Cord, CorvelValue::Float(0.1f * unit())}; break;
    case 4: r = {Pid::kAmpLevel, CorvelValue::Float(-12 * unit())}; break;
    case 5: {
      const ParamRecord z[] = {{CCorvelSampleZone::kIdVolume, CorvelValue::Float(-12 * unit())},
                               {CCorvelSampleZone::kIdPan, CorvelValue::Int(u(128))}};
      return hub.Submit(new K7SetSampleZoneParametersCommand(&hub, preset, voice, 0, 2, z), true);
    }
    case 6: {
      const int32_t low = u(60);
      const ParamRecord z[] = {{CCorvelSampleZone::kIdKeyLow, CorvelValue::Int(low)},
                               {CCorvelSampleZone::kIdKeyLow + 2, CorvelValue::Int(low + 40 + u(28))}};
      return hub.Submit(new K7SetSampleZoneParametersCommand(&hub, preset, voice, 0, 2, z), true);
    }
    case 7: {
      const ParamRecord z[] = {{CCorvelSampleZone::kIdFineTune, CorvelValue::Float(static_cast<float>(u(41) - 20))}};
      return hub.Submit(new K7SetSampleZoneParametersCommand(&hub, preset, voice, 0, 1, z), true);
    }
    case 8: {
      const ParamRecord p[] = {{Pid::kPresetTranspose, CorvelValue::Int(u(5) - 2)},
                               {Pid::kInitialControllers1.first, CorvelValue::Int(u(128))}};
      return hub.Submit(new K7SetPresetParametersCommand(&hub, preset, 2, p), true);
    }
    case 9: {
      const ParamRecord m[] = {{Pid::kPartVolume, CorvelValue::Int(64 + u(64))}, {Pid::kPartPan, CorvelValue::Int(u(128))}};
      return hub.Submit(new K7SetMultisetupParametersCommand(&hub, static_cast<uint16_t>(preset + 1), 2, m), true);
    }
    case 10: {
      const ParamRecord m[] = {{Pid::kMasterVolume, CorvelValue::Float(-static_cast<float>(u(12)))}};
      return hub.Submit(new K7SetSystemParametersCommand(&hub, 1, m), true);
    }
    case 11: {
      const ParamRecord m[] = {{Pid::kPartProgram, CorvelValue::Int(u(kPresets))}};
      return hub.Submit(new K7SetMultisetupParametersCommand(&hub, static_cast<uint16_t>(preset + 1), 1, m), true);
    }
    case 12: {
      // A parameter of one of the preset's insert effects within its range,
      // while program changes have the loader build the effect again from
      // the settings the edit writes.
      const CCorvelPreset* p = hub.DataManager()->GetBank()->presets->GetPreset(preset);
      const CCorvelEffect* effect = p ? p->GetEffect(voice) : nullptr;
      CFxData* fx = effect ? effect->GetDefinition() : nullptr;
      int count = 0;
      if (fx) fx->GetParamCount(&count);
      if (count <= 0) {
        r = {Pid::kFilterFrequency, CorvelValue::Float(0.2f + 0.8f * unit())};
        break;
      }
      FxParamInfo info{};
      const int index = u(count);
      fx->GetParamInfo(index, &info);
      const CorvelValue value =
          info.valueType == kFxValueFloat
              ? CorvelValue::Float(info.min.f + (info.max.f - info.min.f) * unit())
              : CorvelValue::Int(info.min.i + u(std::max(1, info.max.i - info.min.i + 1)));
      const ParamRecord e[] = {{(voice ? Pid::kEffectBParams.first : Pid::kEffectAParams.first) + index, value}};
      return hub.Submit(new K7SetPresetParametersCommand(&hub, preset, 1, e), true);
    }
    default:
      // Now and then a change of the bank's structure: the render is taken off
      // the bank for it, and the notes start again.
      if (random() % 16 != 0) {
        r = {Pid::kFilterFrequency, CorvelValue::Float(0.2f + 0.8f * unit())};
        break;
      }
      ++*structural;
      gPhase.store(kStructure, std::memory_order_relaxed);
      switch (random() % 3) {
        case 0: return hub.Submit(new K7AddVoiceCommand(&hub, preset), true);
        case 1: return hub.Submit(new K7DuplicateVoiceCommand(&hub, preset, voice), true);
        default: return hub.Submit(new K7SwapPresetEffectsCommand(&hub, preset), true);
      }
  }
  return hub.Submit(new K7SetVoiceParametersCommand(&hub, preset, voice, 1, nullptr, &r), true);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 600.0;
  int rtprio = -1;
  bool jack = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--jack") jack = true;
    else if (a == "--rtprio" && i + 1 < argc) rtprio = std::atoi(argv[++i]);
    else seconds = std::atof(argv[i]);
  }
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: soak [seconds] [--rtprio N] [--jack]\n");
    return 2;
  }
  if (rtprio >= 0) OsSetRealtimeCeiling(rtprio);
  const char* base = std::getenv("TARROW_TEST_TMP");
  const std::filesystem::path folder =
      std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) /
      ("soak-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  // Settings of its own, so that the user's stay as they are; no output
  // device, since the soak renders the blocks itself.
  setenv("TARROW_USER_CONFIG_DIR", (folder / "user").c_str(), 1);
  setenv("TARROW_MACHINE_CONFIG_DIR", (folder / "machine").c_str(), 1);
  CCorvelPCPlatform::EnsureCreated();
  if (!SetSetting(u"ALSA Device", u"tarrow_no_such_pcm")) {
    std::fprintf(stderr, "soak: cannot write its settings\n");
    return 1;
  }
  struct JackServer {
    pid_t pid = -1;
    ~JackServer() {
      if (pid <= 0) return;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } jackServer;
  pid_t& jackd = jackServer.pid;
  if (jack) {
    const std::string server = "soak-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    jackd = StartJack(server, rtprio);
    if (jackd < 0) {
      std::fprintf(stderr, "soak: no JACK server of its own started\n");
      return 1;
    }
  }
  UCvPCEffectCreatorManager effects;
  const std::filesystem::path bankPath = folder / "soak.tqb";
  if (SaveBank(bankPath) != kCorvelOk) {
    std::fprintf(stderr, "soak: cannot save its bank\n");
    return 1;
  }

  int status = 1;
  {
    CorvelNexus hub;
    AudioStartSettings settings;
    settings.audioType = jack ? kCorvelAudioAsio : kCorvelAudioDirectSound;
    settings.sampleRate = kRate;
    settings.bufferSize = kBlock;
    settings.extraThreads = kWorkers;
    settings.streaming = true;
    settings.streamingPreroll = 100;
    hub.Start(settings);
    CCorvelEngine* engine = hub.Engine();
    if (!engine || !hub.Execution() || hub.LoadFile(bankPath) != kCorvelOk) {
      std::fprintf(stderr, "soak: the hub did not start with its bank\n");
      return 1;
    }
    CCorvelExecution& x = *hub.Execution();
    std::atomic<bool> run{true};
    const double blockUs = 1e6 * kBlock / kRate;
    Totals totals;
    std::atomic<long> audioTid{0};
    long pacingSleeps = 0;
    JackBlockWatch watch;
    std::thread audio;
    if (jack) {
      std::shared_ptr<OsJackSession> session = OsJackSession::Find("Tarrow");
      if (!session) {
        std::fprintf(stderr, "soak: the hub's JACK client is not open\n");
        return 1;
      }
      watch.client = session->Client();
      watch.engine = engine;
      watch.x = &x;
      watch.totals = &totals;
      watch.blockUs = blockUs;
      x.SetBlockTickListener(&watch);
      while (watch.tid.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      audioTid = watch.tid.load();
    } else {
      engine->SetPlaysRealtimeDevice(true);  // this thread stands for the device's
      audio = std::thread([&] {
        OsSetTimeCriticalPriority();  // as a device's callback thread runs, where the system allows it
        OsLockMarkNoWaitThread(true);
        audioTid = ThreadId();
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * kBlock / kRate));
        while (run.load(std::memory_order_relaxed)) {
          const uint32_t ended = x.BlocksEnded();
          const auto t0 = std::chrono::steady_clock::now();
          engine->ProcessBlock();
          const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
          CountBlock(totals, *engine, x, us, blockUs, x.BlocksEnded() == ended);
          next += period;
          const auto now = std::chrono::steady_clock::now();
          if (next > now) {
            // One sleep to an absolute time on the steady clock's own clock,
            // so that each pacing is one voluntary switch, never a sleep
            // begun again for what an early return left.
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
            const timespec until{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            ++pacingSleeps;
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
          } else {
            next = now;  // late: the next block starts at once, as a device would ask for it
          }
        }
      });
      while (audioTid.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::thread midi([&] {
      std::mt19937 random(11);
      std::vector<std::pair<int, int>> held;
      while (run.load(std::memory_order_relaxed)) {
        for (int i = 0; i < 8; ++i) {
          uint8_t msg[4] = {};
          if (held.size() < kHeldNotes || random() % 2) {
            const int ch = static_cast<int>(random() % kPresets), key = 36 + static_cast<int>(random() % 60);
            msg[0] = static_cast<uint8_t>(0x90 | ch);
            msg[1] = static_cast<uint8_t>(key);
            msg[2] = static_cast<uint8_t>(40 + random() % 80);
            held.emplace_back(ch, key);
          } else {
            const size_t k = random() % held.size();
            msg[0] = static_cast<uint8_t>(0x80 | held[k].first);
            msg[1] = static_cast<uint8_t>(held[k].second);
            held[k] = held.back();
            held.pop_back();
          }
          hub.Sink(0)->OnShortMessage(msg, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    EditCounts counts;
    std::thread edit([&] {
      std::mt19937 random(5);
      int undone = 0;  // undos that a redo may take back
      while (run.load(std::memory_order_relaxed)) {
        const uint32_t pick = random() % 100;
        if (pick < 20) {
          gPhase.store(kUndoing, std::memory_order_relaxed);
          if (hub.Undo()) {
            ++counts.undos;
            ++undone;
          }
        } else if (pick < 20 + (undone > 0 ? 60 : 0)) {
          // The user takes back much of what was undone before editing on.
          --undone;
          gPhase.store(kRedoing, std::memory_order_relaxed);
          if (hub.Redo()) ++counts.redos;
        } else {
          undone = 0;
          ++counts.edits;
          gPhase.store(kEditing, std::memory_order_relaxed);
          if (!Edit(hub, random, &counts.structural)) ++counts.refused;
        }
        gPhase.store(kIdle, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });

    // For a trace of the audio thread beside the run (strace -p, perf trace -t).
    std::fprintf(stderr, "soak: audio thread %ld\n", audioTid.load());
    const CorvelWorkerWaits& waits = x.WorkerShare().waits;
    const uint64_t lockWaitsBefore = OsLockNoWaitWaits();
    const uint64_t workerWaitsBefore = waits.waits.load(), workerSleepsBefore = waits.slept.load();
    const long switchesBefore = ContextSwitches(audioTid.load(), true);
    const long preemptedBefore = ContextSwitches(audioTid.load(), false);
    const long faultsBefore = MajorFaults(audioTid.load());
    const long sleepsBefore = pacingSleeps;
    const int64_t cyclesBefore = totals.blocks;
    watch.counting.store(true, std::memory_order_release);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Read before the threads stop, while the audio thread still renders.
    const long switches = ContextSwitches(audioTid.load(), true) - switchesBefore;
    const long preempted = ContextSwitches(audioTid.load(), false) - preemptedBefore;
    const long faults = MajorFaults(audioTid.load()) - faultsBefore;
    watch.counting.store(false, std::memory_order_release);
    const long paced = jack ? static_cast<long>(totals.blocks - cyclesBefore) : pacingSleeps - sleepsBefore;
    const uint64_t lockWaits = OsLockNoWaitWaits() - lockWaitsBefore;
    run = false;
    if (audio.joinable()) audio.join();
    midi.join();
    edit.join();
    if (jack) x.SetBlockTickListener(nullptr);

    const CCvSampleStreamManager* streams = hub.StreamManager();
    std::printf("soak: %.0f s, %lld blocks of %.0f us, %.0f voices sounding on average (at most %d), %d effect types\n",
                seconds, static_cast<long long>(totals.blocks), blockUs,
                totals.blocks ? double(totals.voices) / double(totals.blocks) : 0.0, totals.most_voices,
                gCvEffectCreator ? gCvEffectCreator->Count() : 0);
    std::printf("edits through the hub: %lld (%lld of the bank's structure, %lld refused), %lld undos, %lld redos\n",
                static_cast<long long>(counts.edits), static_cast<long long>(counts.structural),
                static_cast<long long>(counts.refused), static_cast<long long>(counts.undos),
                static_cast<long long>(counts.redos));
    std::printf("blocks over twice the block's duration: %lld (mean %.0f us, worst %.0f us)\n",
                static_cast<long long>(totals.long_blocks), totals.blocks ? totals.total_us / totals.blocks : 0.0,
                totals.worst_us);
    std::printf("blocks the pause skipped: %lld (%lld in an undo, %lld in a redo, %lld in a change of structure, "
                "%lld in another edit, %lld between)\n",
                static_cast<long long>(totals.skipped), static_cast<long long>(totals.skippedIn[kUndoing]),
                static_cast<long long>(totals.skippedIn[kRedoing]), static_cast<long long>(totals.skippedIn[kStructure]),
                static_cast<long long>(totals.skippedIn[kEditing]), static_cast<long long>(totals.skippedIn[kIdle]));
    std::printf("real-time priority: %s; real-time memory locked: %zu KB\n",
                rtprio >= 0 ? ("at most " + std::to_string(rtprio)).c_str() : "the system's most",
                OsLockedRealtimeBytes() / 1024);
    std::printf("audio-thread and worker waits on a lock or futex: %llu\n", static_cast<unsigned long long>(lockWaits));
    // Each block the audio thread sleeps once in its pacing (the soak's own
    // or libjack's cycle wait); any other voluntary switch is a wait.
    std::printf("audio-thread sleeps other than its pacing: %ld (%ld voluntary switches, %ld paced)\n",
                std::max(0L, switches - paced), switches, paced);
    std::printf("audio-thread major page faults (waits for pages from the disk): %ld; times others took its "
                "processor: %ld\n",
                faults, preempted);
    std::printf("blocks that waited on a worker: %llu, of them longer than a quarter of a block: %llu "
                "(worst wait %.0f us)\n",
                static_cast<unsigned long long>(waits.waits.load() - workerWaitsBefore),
                static_cast<unsigned long long>(waits.slept.load() - workerSleepsBefore),
                waits.worstNs.load() / 1000.0);
    std::printf("fetches given up for a busy lock: %llu\n",
                static_cast<unsigned long long>(streams ? streams->GetMissCount() : 0));
    std::printf("output peak: %.1f dBFS, samples not a number: %lld\n",
                20 * std::log10(std::max(totals.peak, 1e-9f)), static_cast<long long>(totals.not_numbers));
    status = totals.long_blocks == 0 && lockWaits == 0 && switches <= paced &&
                     waits.slept.load() == workerSleepsBefore && totals.not_numbers == 0
                 ? 0
                 : 1;
    hub.SilenceAndStopDriver();
  }

  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}

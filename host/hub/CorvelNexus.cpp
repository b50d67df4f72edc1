#include "host/hub/CorvelNexus.h"

#include <cmath>
#include <cstdio>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelCreator.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "host/audio/CorvelASIO.h"
#include "host/audio/CorvelDirectSound.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/hub/CorvelMultisetupBridge.h"
#include "host/hub/CorvelSettings.h"
#include "host/hub/EngineQuiesce.h"
#include "host/midi/VostraneMidiSystem.h"
#include "os/OsClock.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CvSampleStreamManager.h"

// The engine wakes the disk streamer, or lets it serve at once, after a block.
class CorvelNexus::StreamerLink : public CCorvelEngineStreamer {
 public:
  explicit StreamerLink(CCorvelPCSampleStreamer* s) : streamer_(s) {}
  void Wake() override { streamer_->Wake(); }
  void ServeNow() override { streamer_->ServeNow(0); }

 private:
  CCorvelPCSampleStreamer* streamer_;
};

namespace {
std::u16string Ascii(const char* s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s++)));
  return out;
}

bool ReadBool(const char16_t* name, bool fallback) { return CorvelReadSettingDword(name, fallback ? 1 : 0) != 0; }
int ReadInt(const char16_t* name, int fallback) {
  return static_cast<int32_t>(CorvelReadSettingDword(name, static_cast<uint32_t>(fallback)));
}

void MakeEngineCreator(int rate, int block) {
  if (CorvelCurrentCreator())
    RecreateEngineCreator(rate, block);
  else
    CreateEngineCreator(rate, block);
}
}  // namespace

AudioStartSettings ReadAudioStartSettings(CVostraneMidiSystem* midi, int sampleRate, int bufferSize) {
  AudioStartSettings s;
  if (CorvelHasSetting(u"Audio Type")) {
    const std::u16string type = CorvelReadSettingString(u"Audio Type", u"ASIO");
    s.audioType = type == u"ASIO" ? kCorvelAudioAsio : kCorvelAudioDirectSound;
  }
  s.asioDeviceIndex = ReadInt(u"ASIO Device Index", kCorvelAsioIndexNotSet);
  s.streaming = ReadBool(u"Streaming Enable", true);
  s.streamingPreroll = ReadInt(u"Streaming Preroll", 1000);
  s.mostStreamedSamples = ReadInt(u"Streaming Max Voice Count", 64);
  if (s.mostStreamedSamples <= 16) s.mostStreamedSamples = 16;
  s.headroom = ReadInt(u"Headroom", 7);
  s.highQualityInterpolation = ReadBool(u"High Quality Interpolation", true);
  s.sampleRate = sampleRate > 0 ? sampleRate : ReadInt(u"Sample Rate", 44100);
  s.bufferSize = bufferSize > 0 ? bufferSize : ReadInt(u"Buffer Size", 128);
  s.useDriverBufferSize = ReadBool(u"Use Optimal Buffer Size", true);
  s.extraThreads = ReadInt(u"Extra Threads", 0);
  for (int i = 0; i < 4 && midi; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MIDI Input %d", i);
    const std::u16string port = CorvelReadSettingString(Ascii(name), u"");
    s.midiInputs[i] = port.empty() ? (i == 0 ? midi->FindVDspInput() : nullptr) : midi->FindInput(port);
  }
  return s;
}

int ChooseBlockSize(int F, int R) {
  if (R <= 0 || F <= 0) return F;
  const double x = 1.0 / R;
  int result = F;
  for (int i = 0; i < 3 && result % 4 != 0; ++i) --result;
  if (F * x > 0.01) {
    for (int k = 2; k <= 101; ++k) {
      if (F % (4 * k) == 0) {
        result = F / k;
        if (result * x <= 0.01) break;
      }
    }
  }
  return result;
}

CorvelStartReport CorvelAudioStartReport(int result, int rate) {
  CorvelStartReport r;
  if (result == 1) {
    r.messageId = 146;
    r.heading = u"The requested sample rate is not available.";
    char text[160];
    std::snprintf(text, sizeof text,
                  "This device does not support the selected sample rate. The sample rate will be set to %ld Hz "
                  "instead.",
                  static_cast<long>(rate));
    r.text = Ascii(text);
  } else if (result == 2) {
    r.messageId = 291;
    r.heading = u"The audio system could not be initialized.";
    r.text =
        u"There was a problem initializing the audio system. This could happen for any number of reasons.\n\n"
        u"You should check your audio settings in the Preferences dialog.\n\n"
        u"It might also be helpful to examine the audio system settings in the\nWindows Device Manager, to see if "
        u"any audio drivers are reporting errors.";
  }
  return r;
}

// --- hub -----------------------------------------------------------------------------

CorvelNexus::CorvelNexus() = default;

CorvelNexus::~CorvelNexus() {
  ClearHistory();
  Stop();
  for (auto& sink : sinks_) sink.reset();
  DeleteStreamer();
  dataManager_.reset();
}

std::unique_ptr<CCorvelMatrixEngine> CorvelNexus::CreateMatrixEngine(int rate, int block, int workers) {
  return std::make_unique<CCorvelMatrixEngine>(rate, block, kEngineChannels, workers,
                                               CCorvelMatrixEngine::kDeviceChannels);
}

std::unique_ptr<CCorvelEngine> CorvelNexus::CreatePlainEngine(int rate, int block, int workers) {
  return std::make_unique<CCorvelEngine>(rate, block, workers);
}

std::unique_ptr<CCorvelEngine> CorvelNexus::CreatePluginEngine(int rate, int block, int workers) {
  return CreatePlainEngine(rate, block, workers);
}

std::unique_ptr<CCorvelDsBuffer> CorvelNexus::CreateDsBuffer() { return nullptr; }

std::unique_ptr<CCorvelDataManager> CorvelNexus::CreateDataManager(const AudioStartSettings& settings,
                                                                   int preloadFrames) {
  const int limit = settings.mostStreamedSamples <= 16 ? 16 : settings.mostStreamedSamples;
  return std::make_unique<CCorvelDataManager>(settings.streaming, limit, preloadFrames, streamer_.get());
}

CCvSampleStreamManager* CorvelNexus::StreamManager() const {
  return dataManager_ ? dataManager_->GetStreamManager() : nullptr;
}

// --- bank attachment -------------------------------------------------------------------

bool CorvelNexus::QuiesceEngine(bool stopStreaming) {
  if (engine_ && execution_) {
    // No block is in flight from here on, and none starts until the bank is
    // back: a voice never starts on a bank that is being changed.
    if (!execution_->Pause()) return false;
    engine_->SetStreamer(nullptr);
    CCorvelData* bank = dataManager_ ? dataManager_->GetBank() : nullptr;
    if (engine_->captureOnDetach && execution_->Bank() && bank && bank->currentMultiSetup) {
      CorvelMultisetupState live;
      CorvelEngineMultisetup(*bank->currentMultiSetup, &live);
      execution_->CaptureChannelState(&live);
      CorvelStoreEngineMultisetup(live, bank->currentMultiSetup);
    }
    execution_->DetachBank();
    for (int ch = 0; ch < execution_->ChannelCount(); ++ch) execution_->ResetChannel(ch);
    execution_->ResetMasterEffects();
  }
  if (stopStreaming && StreamManager()) StreamManager()->StopStreaming();
  return true;
}

void CorvelNexus::AttachBank(bool loadMultisetup) {
  if (!engine_ || !execution_ || !dataManager_) return;
  if (!execution_->Pause()) return;  // nests inside a quiesce
  engine_->SetStreamer(dataManager_->IsStreaming() && streamerLink_ ? streamerLink_.get() : nullptr);
  CCorvelData* bank = dataManager_->GetBank();
  bankView_.emplace(bank ? bank->presets : nullptr, bank ? bank->samples : nullptr);
  execution_->AttachBank(&*bankView_);
  if (loadMultisetup && bank && bank->currentMultiSetup) {
    CorvelMultisetupState m;
    CorvelEngineMultisetup(*bank->currentMultiSetup, &m);
    engine_->LoadMultisetup(&m);
  }
  execution_->Resume();
}

void CorvelNexus::ResumeEngine() {
  if (engine_ && execution_) execution_->Resume();
}

int32_t CorvelNexus::LoadFile(const std::filesystem::path& path) {
  if (!dataManager_ || !engine_) return kCorvelCannotOpen;
  return LoadObjects(new CCorvelPCFile(path), path);
}

int32_t CorvelNexus::LoadObjects(CCorvelFile* file, const std::filesystem::path& path) {
  if (!dataManager_ || !engine_) {
    delete file;
    return kCorvelCannotOpen;
  }
  int32_t status;
  {
    EngineQuiesce quiesce(this, true);
    if (!quiesce.Held()) {
      delete file;
      return kCorvelCancelled;
    }
    fileName = u"Untitled.tqb";
    status = dataManager_->OpenBank(file, progress);
    memoryChanged = true;
    // Whatever the data manager holds after a failed open is attached.
    quiesce.Reattach(CorvelSucceeded(status));
  }
  RestartDriverIfIdle();
  if (CorvelSucceeded(status)) {
    modified = false;
    fileName = path.u16string();
  }
  return status;
}

bool CorvelNexus::NewBank() {
  if (!engine_ || !dataManager_) return false;
  {
    EngineQuiesce quiesce(this, true);
    if (!quiesce.Held()) return false;
    dataManager_->NewBank();
    quiesce.Reattach(true);
  }
  RestartDriverIfIdle();
  modified = false;
  ClearHistory();
  fileName = u"Untitled.tqb";
  return true;
}

void CorvelNexus::SaveStreamingSettings() const {
  if (!dataManager_) return;
  CorvelWriteSettingDword(u"Streaming Enable", dataManager_->IsStreaming() ? 1 : 0);
  CorvelWriteSettingDword(u"Streaming Max Voice Count", static_cast<uint32_t>(dataManager_->GetStreamedSampleLimit()));
  if (sampleRate_ > 0 && StreamManager()) {
    const int64_t ms = static_cast<int64_t>(StreamManager()->GetPreloadFrames()) * 1000 / sampleRate_;
    CorvelWriteSettingDword(u"Streaming Preroll", static_cast<uint32_t>(ms));
  }
}

void CorvelNexus::DeleteStreamer() {
  if (dataManager_) dataManager_->SetStreamer(nullptr);
  streamerLink_.reset();
  streamer_.reset();  // waits for the thread, at most a minute
}

int CorvelNexus::Start(const AudioStartSettings& settings) {
  int R = settings.sampleRate;
  int F = settings.bufferSize;
  int result = 0;
  useDriverBufferSize = settings.useDriverBufferSize;
  int workers = settings.extraThreads;
  const int processors = gCorvelPlatform->GetProcessorCount();
  if (workers > processors - 1) workers = processors - 1;
  if (workers < 0) workers = 0;

  if (settings.audioType == kCorvelAudioAsio) {
    const int index =
        settings.asioDeviceIndex == kCorvelAsioIndexNotSet ? FindDefaultAsioDriver() : settings.asioDeviceIndex;
    asio_ = std::make_unique<CCorvelASIO>(settings.mainWindow, index, -1, R);
    if (asio_->Open(false) == 2) {
      asio_->ReleaseDriver();
      asio_->Open(true);
    }
    if (asio_->error) {
      result = 2;
    } else {
      if (useDriverBufferSize && asio_->PreferredBufferSize() > 0) F = asio_->PreferredBufferSize();
      F = ChooseBlockSize(F, R);
      MakeEngineCreator(R, F);
      if (asio_->SampleRate() != R) {
        result = 1;
        R = asio_->SampleRate();
        MakeEngineCreator(R, F);
      }
    }
    std::unique_ptr<CCorvelMatrixEngine> matrix = CreateMatrixEngine(R, F, workers);
    CCorvelMatrixEngine* m = matrix.get();
    engine_ = std::move(matrix);
    if (result != 2 && m) {
      asio_->Start(m);
      if (asio_->error) result = 2;
    }
  } else if (settings.audioType == kCorvelAudioPlugin) {
    // The host's rate and block; no device. Every engine keeps the table set
    // of its own rate and block size, so the process-wide factory is made once
    // and never replaced here: another instance's engine may be running on it.
    F = ChooseBlockSize(F, R);
    if (F < kPluginMinimumBlock) F = kPluginMinimumBlock;
    if (!CorvelCurrentCreator()) CreateEngineCreator(R, F);
    engine_ = CreatePluginEngine(R, F, workers);
  } else {
    MakeEngineCreator(R, F);
    engine_ = CreatePlainEngine(R, F, workers);
    directSound_ = std::make_unique<CCorvelDirectSound>(settings.mainWindow, engine_.get(), R, F, CreateDsBuffer());
    if (!directSound_->Open()) result = 2;
  }

  midi_ = engine_ ? engine_->Midi() : nullptr;
  execution_ = engine_ ? engine_->Execution() : nullptr;

  sampleRate_ = R;
  if (!streamer_) {
    streamer_ = std::make_unique<CCorvelPCSampleStreamer>();
    streamerLink_ = std::make_unique<StreamerLink>(streamer_.get());
  }
  if (!dataManager_) {
    const int preload = static_cast<int>(R * 0.001 * settings.streamingPreroll);
    dataManager_ = CreateDataManager(settings, preload);
  } else {
    dataManager_->SetStreamer(streamer_.get());
  }
  if (StreamManager() && R > 0) {
    StreamManager()->SetBlockTime(
        static_cast<int32_t>(static_cast<int64_t>(gCorvelPlatform->GetIoBlockSize()) * 1000000 / R));
  }
  AttachBank(true);
  RestartDriverIfIdle();
  if (asio_) result = asio_->error ? 2 : result;
  if (execution_) {
    execution_->SetHeadroomGain(static_cast<float>(std::pow(10.0, -settings.headroom * 0.05)));
    if (UCvRTOscillatorCreator* creator = execution_->OscillatorCreator())
      creator->SetHighQuality(settings.highQualityInterpolation);
  }

  BindSinks(settings);
  NotifyObservers(this, kCorvelNexusAudioStarted);
  return result;
}

void CorvelNexus::BindSinks(const AudioStartSettings& settings) {
  // The plug-in has one sink: it only lights the activity of what the host
  // sends, which reaches the engine through the instrument, so it is bound to
  // no engine.
  const bool plugin = settings.audioType == kCorvelAudioPlugin;
  const int count = plugin ? 1 : kSinks;
  for (int i = 0; i < count; ++i) {
    if (!sinks_[i]) sinks_[i] = std::make_unique<CorvelMidiSink>(i);
    CorvelMidiSink& sink = *sinks_[i];
    sink.SetEngine(plugin ? nullptr : engine_.get());
    if (sink.input != settings.midiInputs[i]) {
      sink.Unbind();
      sink.input = settings.midiInputs[i];
      if (sink.input && gVostraneMidiSystem) {
        gVostraneMidiSystem->AddInputSink(sink.input, &sink);
        gVostraneMidiSystem->OpenInput(sink.input);
      }
    }
  }
}

void CorvelNexus::DeleteDevices() {
  const bool stuck = asio_ && (asio_->StopAndDispose(), asio_->CallbackStuck());
  asio_.reset();
  directSound_.reset();
  // A driver callback that never ended may still be inside the engine.
  if (stuck)
    (void)engine_.release();
  else
    engine_.reset();
  midi_ = nullptr;
  execution_ = nullptr;
}

void CorvelNexus::Stop() {
  NotifyObservers(this, kCorvelNexusAudioStopping);
  if (!engine_) return;
  for (auto& s : sinks_)
    if (s && s->input) s->Unbind();
  ReleaseAudition();
  engine_->Silence(true);
  if (QuiesceEngine(false)) ResumeEngine();
  engine_->Silence(true);
  DeleteDevices();
  // The engine that woke the streamer is gone.
  DeleteStreamer();
}

void CorvelNexus::RestartDriverIfIdle() {
  if (!asio_ || asio_->OutputBufferCount() != 0 || asio_->InputBufferCount() != 0) return;
  {
    EngineQuiesce quiesce(this, false);
    if (!quiesce.Held()) return;
    if (asio_->HasDriver()) {
      if (!asio_->StopAndDispose()) return;
      asio_->Start(static_cast<CCorvelMatrixEngine*>(engine_.get()));
    }
    // The quiesce cleared the channels: they come back from the multisetup.
    quiesce.Reattach(true);
  }
}

void CorvelNexus::SilenceAndStopDriver() {
  if (engine_) engine_->Silence(true);
  if (asio_ && asio_->HasDriver()) asio_->StopAndDispose();
}

void CorvelNexus::SetRecordInput(int pair) {
  if (!asio_ || pair == asio_->RecordPair()) return;
  const bool wasRunning = asio_->HasDriver() && asio_->Running();
  if (wasRunning) SilenceAndStopDriver();
  if (engine_) engine_->recordInputOn = pair >= 0;
  asio_->SetRecordPair(pair);
  if (wasRunning) asio_->Start(static_cast<CCorvelMatrixEngine*>(engine_.get()));
}

namespace {
bool PairName(const CCorvelASIO* asio, bool input, int n, std::u16string* name, bool* active) {
  if (asio) {
    const int count = input ? asio->InputChannels() : asio->OutputChannels();
    if (n < 0 || 2 * n >= count) return false;
    const OsAsioChannelInfo& info = input ? asio->InputInfo(2 * n) : asio->OutputInfo(2 * n);
    std::string utf8(info.name, strnlen(info.name, sizeof info.name));
    std::u16string wide = VostraneMidiName(utf8);
    if (wide.size() > 32) wide.resize(32);
    if (name) *name = wide;
    if (active && asio->MakerHardware()) *active = info.isActive != 0;
    return true;
  }
  return false;
}
}  // namespace

bool CorvelNexus::GetOutputName(int pair, std::u16string* name, bool* active) const {
  if (active) *active = false;
  if (asio_) return PairName(asio_.get(), false, pair, name, active);
  if (name) *name = directSound_ ? std::u16string(u"DirectSound") : u"Bus " + Ascii(std::to_string(pair + 1).c_str());
  return true;
}

bool CorvelNexus::GetInputName(int pair, std::u16string* name, bool* active) const {
  if (active) *active = false;
  if (asio_) return PairName(asio_.get(), true, pair, name, active);
  if (name) *name = directSound_ ? std::u16string(u"DirectSound") : u"Bus " + Ascii(std::to_string(pair + 1).c_str());
  return true;
}

void CorvelNexus::Notify(const ChangeRecord& record) {
  if (record.kind != kChangeNone && outerSubscriber) outerSubscriber->Notify(record);
}

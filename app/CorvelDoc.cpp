#include "app/CorvelDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/CRegistryKey.h"
#include "app/CorvelExplorerApp.h"
#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelEngine.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/midi/VostraneMidiSystem.h"
#include "model/CorvelDataManager.h"
#include "os/OsJackDriver.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"
#include "samples/CvSampleStreamManager.h"

namespace {
std::u16string Ascii(const std::string& s) {
  std::u16string out;
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}
std::u16string MidiInputName(int n) { return Ascii("MIDI Input " + std::to_string(n)); }
int32_t Int(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t Dword(int32_t v) { return static_cast<uint32_t>(v); }
int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }
// MulDiv: a * b / c rounded to the nearest.
int MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  const int64_t p = a * b;
  return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}
std::u16string SettingsPath() { return CorvelAppRegistryPath() + kCorvelSettingsKey; }
}  // namespace

int CorvelControllerEntryOfSlot(int slot) {
  // Slots: A..P, pitch, mod, pressure, pedal, footswitch 1 and 2, thumbswitch;
  // the engine's table starts with the wheels and switches.
  if (slot >= 0 && slot < 16) return kCorvelFirstAssignableEntry + slot;
  if (slot >= 16 && slot < 23) return slot - 16;
  return -1;
}

std::u16string CorvelControllerSettingName(int slot) {
  if (slot >= 0 && slot < 16) return u"Controller " + std::u16string(1, static_cast<char16_t>(u'A' + slot));
  switch (slot) {
    case 16: return u"Pitch";
    case 17: return u"Mod";
    case 18: return u"Pressure";
    case 19: return u"Pedal";
    case 20:
    case 21: return u"Footswitch " + Ascii(std::to_string(slot - 19));
    case 22: return u"Thumbswitch";
    default: return u"";
  }
}

const std::vector<std::u16string>& CorvelEngineSettingNames() {
  static const std::vector<std::u16string> names = {
      u"Audio Type", u"ASIO Device Index", u"Streaming Preroll", u"Streaming Enable", u"Streaming Max Voice Count",
      u"Headroom", u"High Quality Interpolation", u"Output Buses", u"Use Optimal Buffer Size", u"Buffer Size",
      u"Sample Rate", u"MIDI Input 0", u"MIDI Input 1", u"MIDI Input 2", u"MIDI Input 3", u"Extra Threads"};
  return names;
}

int ShowFormattedMessage(int messageId, CorvelSystemIcon icon) {
  std::u16string text;
  LoadMessageText(&text, messageId);
  return ShowMessageBox(text, 0, icon, {kIdsOk | kMsgBoxCancel});
}

CCorvelDoc::CCorvelDoc(CCorvelExplorerApp* app, bool pluginForm) : app_(app), pluginForm_(pluginForm) {
  if (app_) app_->Attach(this);
  path_ = CorvelString(kIdsUntitled);
  driverPoll_.setInterval(kDriverPollMs);
  connect(&driverPoll_, &QTimer::timeout, this, [this] { PollDriver(); });
  // The plug-in has no driver to poll, and its host may run no Qt event loop.
  // An idle program sleeps until a driver message wakes it.
  if (!pluginForm_ && driverWake_.Fd() >= 0) {
    driverNotifier_ = std::make_unique<QSocketNotifier>(driverWake_.Fd(), QSocketNotifier::Read);
    connect(driverNotifier_.get(), &QSocketNotifier::activated, this, [this] {
      driverWake_.Clear();
      PollDriver();
    });
  } else if (!pluginForm_) {
    driverPoll_.start();
  }
  serverRetry_.setInterval(kServerRetryMs);
  connect(&serverRetry_, &QTimer::timeout, this, [this] { RetryServer(); });
}

CCorvelDoc::~CCorvelDoc() {
  driverPoll_.stop();
  driverNotifier_.reset();
  serverRetry_.stop();
  if (app_) app_->Detach(this);
  CCorvelHint hint;
  UpdateAllViews(kHintDocumentDestroyed, &hint);
  SaveSettings();
  if (hub_ && hub_->Asio()) hub_->Asio()->listener = nullptr;
  hub_.reset();  // stops the engine and the devices
}

// --- settings ------------------------------------------------------------------------

AudioStartSettings CCorvelDoc::ReadStartSettings(int sampleRate, int bufferSize) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  AudioStartSettings s;
  if (pluginForm_) {
    s.audioType = kCorvelAudioPlugin;
    s.asioDeviceIndex = 0;
  } else {
    // "ASIO" is the JACK driver here; any other text the ALSA output.
    s.audioType = key.ReadString(u"Audio Type", u"ASIO") == u"ASIO" ? kCorvelAudioAsio : kCorvelAudioDirectSound;
    const int index = Int(key.ReadDWORD(u"ASIO Device Index", kCorvelAsioIndexNotSet));
    s.asioDeviceIndex = index == kCorvelAsioIndexNotSet ? FindDefaultAsioDriver() : index;
  }
  s.mainWindow = app_ ? app_->MainWindowHandle() : nullptr;
  s.streamingPreroll = Int(key.ReadDWORD(u"Streaming Preroll", 1000));
  s.streaming = key.ReadDWORD(u"Streaming Enable", 1) != 0;
  const uint32_t most = key.ReadDWORD(u"Streaming Max Voice Count", 64);
  s.mostStreamedSamples = most <= 16 ? 16 : Int(most);
  s.headroom = Int(key.ReadDWORD(u"Headroom", 7));
  s.highQualityInterpolation = key.ReadDWORD(u"High Quality Interpolation", 1) != 0;
  s.outputBuses = Int(key.ReadDWORD(u"Output Buses", 1));
  s.useDriverBufferSize = key.ReadDWORD(u"Use Optimal Buffer Size", 1) != 0;
  s.extraThreads = Int(key.ReadDWORD(u"Extra Threads", 0));
  if (pluginForm_) {
    // The host's rate and block size; MIDI comes from the host.
    s.bufferSize = bufferSize;
    s.sampleRate = sampleRate;
    return s;
  }
  s.bufferSize = bufferSize != 0 ? bufferSize : Int(key.ReadDWORD(u"Buffer Size", 128));
  s.sampleRate = sampleRate != 0 ? sampleRate : Int(key.ReadDWORD(u"Sample Rate", 44100));
  CorvelBoundStoredStartSettings(&s, sampleRate == 0, bufferSize == 0);
  for (int n = 0; n < CorvelNexus::kSinks; ++n) {
    const std::u16string name = key.ReadString(MidiInputName(n), u"");
    s.midiInputs[n] = gVostraneMidiSystem ? gVostraneMidiSystem->InputForSetting(n, name, CorvelString(kIdsNone)) : nullptr;
  }
  return s;
}

bool CCorvelDoc::LoadSettings(int sampleRate, int bufferSize) {
  const AudioStartSettings s = ReadStartSettings(sampleRate, bufferSize);
  if (!hub_) return false;
  if (!RestartEngine(s)) return false;
  ApplySettings();
  // What the instance now runs with is what it read: unchanged, it writes
  // none of it back.
  if (pluginForm_) pluginBaseline_ = CurrentSettings();
  return true;
}

void CCorvelDoc::ApplySettings() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  CCorvelEngine* engine = hub_->Engine();
  CCorvelMidi* midi = hub_->Midi();
  CCorvelExecution* x = hub_->Execution();
  // Everything is read first: the store is a file, and the audio thread is
  // held off below only for the writes.
  const uint32_t receive = key.ReadDWORD(u"Receive Program Changes", 1);
  const uint32_t external = key.ReadDWORD(u"External Tempo", 0);
  const uint32_t cap = key.ReadDWORD(u"CPU Cap", 60);
  int curve = Int(key.ReadDWORD(u"Velocity Curve", 0));
  if (curve < 0 || curve >= kCorvelVelocityCurves) curve = 0;
  const int volumeCurve = Int(key.ReadDWORD(u"Volume Curve", 0));
  float sensitivity = static_cast<float>(Int(key.ReadDWORD(u"Volume Sensitivity", 31))) * 0.032258064f;
  sensitivity = sensitivity < 0 ? 0 : (sensitivity > 1 ? 1 : sensitivity);
  const int tempoChannel = Int(key.ReadDWORD(u"Preset Tempo Channel", 1)) - 1;
  const int mode = Int(key.ReadDWORD(u"MIDI Mode", 0));
  const int basic = Int(key.ReadDWORD(u"Basic Channel", 0));
  hub_->undoAutoClear = key.ReadDWORD(u"Undo Stack Autoclear", 0) != 0;
  hub_->SetHistoryLimit(key.ReadDWORD(u"Undo Stack Size", CommandProcessor::kDefaultLimit));
  constexpr uint32_t kMissing = 0xFFFFFFFFu;
  uint32_t controllers[kCorvelControllerEntries];
  for (int slot = 0; slot < kCorvelControllerEntries; ++slot)
    controllers[slot] = key.ReadDWORD(CorvelControllerSettingName(slot), kMissing);
  const int tuning = Int(key.ReadDWORD(u"Tuning", 0));
  const int transpose = Int(key.ReadDWORD(u"Transpose", 0));
  const int limiterOn = key.ReadDWORD(u"Limiter Enable", 0) != 0 ? 1 : 0;
  const int release = Int(key.ReadDWORD(u"Limiter Release", 50));
  const int volume = Int(key.ReadDWORD(u"Master Volume", 0));

  if (engine) engine->SetCpuLimit(Int(cap));  // clamped to 10..80 there
  // The MIDI settings, the limiters' state and the master settings are the
  // running block's: they change between blocks, with the audio thread held
  // off (a block that does not end in time leaves them to be set beside it,
  // as before).
  const bool held = x && x->PauseBetweenBlocks();
  if (midi) {
    midi->receiveProgramChanges = receive != 0;
    midi->externalTempo = external != 0;
    midi->inputRing.velocityCurve = midi->userRing.velocityCurve = curve;
    midi->volumeCurve = volumeCurve;
    midi->volumeSensitivity = sensitivity;
    midi->presetTempoChannel = tempoChannel;
  }
  if (midi && x) {
    bool reset = false;
    if (mode != midi->inputRing.channelMode) {
      midi->inputRing.channelMode = midi->userRing.channelMode = mode;
      reset = true;
    }
    if (basic != midi->inputRing.basicChannel) {
      midi->inputRing.basicChannel = midi->userRing.basicChannel = basic;
      if (mode != 0) reset = true;
    }
    // The voice lists belong to the audio thread: they are changed only
    // while it is held off.
    if (reset && (held || x->Pause())) {
      for (int ch = 0; ch < x->ChannelCount(); ++ch) x->ChannelNotesOff(ch);
      if (!held) x->Resume();
    }
  }
  for (int slot = 0; slot < kCorvelControllerEntries; ++slot)
    if (controllers[slot] != kMissing) SetControllerNumber(slot, Int(controllers[slot]));
  if (x) {
    x->SetParameterInt(183, tuning);
    x->SetParameterInt(184, transpose);
    x->SetParameterInt(682, limiterOn);
    x->SetParameterInt(683, release);
    x->SetParameter(681, static_cast<float>(volume));
  }
  if (held) x->Resume();
}

int CCorvelDoc::ControllerNumber(int slot) const {
  CCorvelMidi* midi = hub_ ? hub_->Midi() : nullptr;
  const int entry = CorvelControllerEntryOfSlot(slot);
  return midi && entry >= 0 ? midi->inputRing.controllerNumbers[entry] : -1;
}

void CCorvelDoc::SetControllerNumber(int slot, int number) {
  CCorvelMidi* midi = hub_ ? hub_->Midi() : nullptr;
  const int entry = CorvelControllerEntryOfSlot(slot);
  if (!midi || entry < 0) return;
  midi->inputRing.controllerNumbers[entry] = midi->userRing.controllerNumbers[entry] = static_cast<uint16_t>(number);
}

void CCorvelDoc::SaveSettings() {
  if (!hub_ || !hub_->Engine()) return;
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SettingsPath());
  const std::vector<SettingValue> values = CurrentSettings();
  for (const SettingValue& v : values) {
    if (pluginForm_) {
      // An instance writes only what changed in it since it read the
      // settings: what the program stored meanwhile stays.
      const auto was = std::find_if(pluginBaseline_.begin(), pluginBaseline_.end(),
                                    [&](const SettingValue& b) { return b.name == v.name; });
      if (was != pluginBaseline_.end() && *was == v) continue;
    }
    if (v.isText)
      key.WriteString(v.name, v.text);
    else
      key.WriteDWORD(v.name, v.number);
  }
  if (pluginForm_) pluginBaseline_ = values;
}

std::vector<CCorvelDoc::SettingValue> CCorvelDoc::CurrentSettings() const {
  std::vector<SettingValue> out;
  const auto number = [&](std::u16string name, uint32_t v) { out.push_back({std::move(name), false, v, {}}); };
  const auto text = [&](std::u16string name, std::u16string v) { out.push_back({std::move(name), true, 0, std::move(v)}); };
  CCorvelEngine* engine = hub_->Engine();
  CCorvelMidi* midi = hub_->Midi();
  CCorvelExecution* x = hub_->Execution();
  // The driver, its device, the rate and the MIDI inputs are the program's:
  // the plug-in has none of them and leaves them as the program stored them.
  if (!pluginForm_) {
    for (int n = 0; n < CorvelNexus::kSinks; ++n) {
      CorvelMidiSink* sink = hub_->Sink(n);
      // The own input port is what no named source means.
      const std::u16string* name =
          sink && sink->input && gVostraneMidiSystem && !gVostraneMidiSystem->IsOwnInput(sink->input)
              ? gVostraneMidiSystem->InputName(sink->input)
              : nullptr;
      text(MidiInputName(n), name ? *name : CorvelString(kIdsNone));
    }
  }
  if (midi) {
    number(u"Receive Program Changes", midi->receiveProgramChanges ? 1 : 0);
    number(u"External Tempo", midi->externalTempo ? 1 : 0);
    number(u"Velocity Curve", Dword(midi->inputRing.velocityCurve));
    number(u"Volume Curve", Dword(midi->volumeCurve));
    number(u"Volume Sensitivity", Dword(RoundHalfAway(midi->volumeSensitivity * 31.0)));
    number(u"Preset Tempo Channel", Dword(midi->presetTempoChannel + 1));
  } else {
    number(u"Volume Sensitivity", 31);
  }
  number(u"MIDI Mode", midi ? Dword(midi->inputRing.channelMode) : 0);
  number(u"Basic Channel", midi ? Dword(midi->inputRing.basicChannel) : 0);
  CCorvelDataManager* data = hub_->DataManager();
  if (data) number(u"Streaming Enable", data->IsStreaming() ? 1 : 0);
  CCvSampleStreamManager* streams = hub_->StreamManager();
  const int rate = x ? x->SampleRate() : 0;
  number(u"Streaming Preroll", streams ? Dword(MulDiv(streams->GetPreloadFrames(), 1000, rate)) : 0);
  if (data) number(u"Streaming Max Voice Count", Dword(data->GetStreamedSampleLimit()));
  if (x) {
    number(u"Tuning", Dword(RoundHalfAway(x->MasterTuning() * 100.0)));
    number(u"Transpose", Dword(x->MasterTranspose()));
    number(u"Limiter Enable", x->Limiter(0).Enabled() ? 1 : 0);
    number(u"Limiter Release", Dword(x->Limiter(0).ReleaseSetting()));
    number(u"Master Volume", Dword(RoundHalfAway(20.0 * std::log10(x->MasterGain()))));
  }
  number(u"Undo Stack Autoclear", hub_->undoAutoClear ? 1 : 0);
  number(u"Undo Stack Size", hub_->HistoryLimit());
  if (x) number(u"Headroom", Dword(RoundHalfAway(-20.0 * std::log10(x->HeadroomGain()))));
  number(u"CPU Cap", Dword(engine->Budget().limit));
  if (x && x->OscillatorCreator()) number(u"High Quality Interpolation", x->OscillatorCreator()->GetHighQuality() ? 1 : 0);
  if (!pluginForm_) {
    if (x) number(u"Sample Rate", Dword(x->SampleRate()));
    if (UCorvelCreator* creator = CorvelCurrentCreator())
      number(u"Buffer Size", Dword(creator->BlockSize()));
    else if (x)
      number(u"Buffer Size", Dword(x->BlockSize()));
    number(u"Use Optimal Buffer Size", hub_->useDriverBufferSize ? 1 : 0);
    if (x) number(u"Extra Threads", Dword(x->WorkerCount()));
    const bool asio = (hub_->Asio() && hub_->Asio()->HasDriver()) || keepAsio_;
    text(u"Audio Type", asio ? u"ASIO" : u"DirectSound");
    number(u"ASIO Device Index", asio ? Dword(asioIndex_) : 0);
  }
  for (int slot = 0; slot < kCorvelControllerEntries; ++slot)
    number(CorvelControllerSettingName(slot), Dword(ControllerNumber(slot)));
  return out;
}

// --- engine start -----------------------------------------------------------------------

bool CCorvelDoc::OnlyServerMissing(const AudioStartSettings& s, int result) const {
  if (result != 2 || s.audioType != kCorvelAudioAsio) return false;
  const auto& drivers = OsAsioDrivers();
  const bool jack = s.asioDeviceIndex >= 0 && static_cast<size_t>(s.asioDeviceIndex) < drivers.size() &&
                    drivers[static_cast<size_t>(s.asioDeviceIndex)].name == OsJackDriver::kDriverName;
  return jack && !OsJackServerRunning();
}

bool CCorvelDoc::RestartEngine(const AudioStartSettings& settings) {
  if (!hub_) return false;
  if (hub_->Asio()) hub_->Asio()->listener = nullptr;
  const bool had = hub_->Engine() != nullptr;
  CorvelMultisetupState live;
  struct Snapshot {
    int release = 0, limiter = 0, tuning = 0, transpose = 0;
    float volume = 0;
    bool valid = false;
  } snap;
  // The MIDI state goes with the engine: what the user set in it (the
  // current channel the keyboard and the previews play, the curves, the
  // modes) comes back in the new one, as the five engine values do.
  struct MidiSnapshot {
    bool valid = false, receiveProgramChanges = true;
    int basicChannel = 0, channelMode = 0, inputCurve = 0, userCurve = 0, volumeCurve = 0, presetTempoChannel = 0;
    float volumeSensitivity = 1.0f;
  } midiSnap;
  bool externalTempo = true;
  if (had) {
    CCorvelExecution* x = hub_->Execution();
    if (x && x->Pause()) {
      x->CaptureChannelState(&live);
      x->Resume();
    }
    if (x) {
      snap.release = x->Limiter(0).ReleaseSetting();
      snap.limiter = x->Limiter(0).Enabled() ? 1 : 0;
      snap.volume = static_cast<float>(20.0 * std::log10(x->MasterGain()));
      snap.tuning = RoundHalfAway(x->MasterTuning() * 100.0);
      snap.transpose = x->MasterTranspose();
      snap.valid = true;
    }
    if (const CCorvelMidi* m = hub_->Midi()) {
      externalTempo = m->externalTempo;
      midiSnap = {true,
                  m->receiveProgramChanges,
                  m->inputRing.basicChannel,
                  m->inputRing.channelMode,
                  m->inputRing.velocityCurve,
                  m->userRing.velocityCurve,
                  m->volumeCurve,
                  m->presetTempoChannel,
                  m->volumeSensitivity};
    }
    UpdateAllViews(kHintEngineStopping);
    hub_->Stop();
  }
  lastSettings_ = settings;
  asioIndex_ = settings.asioDeviceIndex;
  const int result = hub_->Start(settings);
  keepAsio_ = OnlyServerMissing(settings, result);
  if (hub_->Asio() && hub_->Asio()->HasDriver() && result == 0) {
    hub_->Asio()->listener = this;
    OnDriverMessage(kAsioResetRequest, 0);
  }
  if (hub_->Engine() && had) {
    CCorvelExecution* x = hub_->Execution();
    if (x && x->Pause()) {
      hub_->Engine()->LoadMultisetup(&live);
      x->Resume();
    }
    if (x && snap.valid) {
      const bool held = x->Pause();  // between blocks, as in ApplySettings
      x->SetParameterInt(683, snap.release);
      x->SetParameterInt(682, snap.limiter);
      x->SetParameter(681, snap.volume);
      x->SetParameterInt(183, snap.tuning);
      x->SetParameterInt(184, snap.transpose);
      if (held) x->Resume();
    }
    if (CCorvelMidi* m = hub_->Midi()) {
      // The new engine's device may be playing it already: the settings its
      // blocks read change between blocks. Before the new engine's first
      // notes, nothing sounds to be stopped.
      const bool held = x && x->Pause();
      m->externalTempo = externalTempo;
      if (midiSnap.valid) {
        m->receiveProgramChanges = midiSnap.receiveProgramChanges;
        m->inputRing.basicChannel = m->userRing.basicChannel = midiSnap.basicChannel;
        m->inputRing.channelMode = m->userRing.channelMode = midiSnap.channelMode;
        m->inputRing.velocityCurve = midiSnap.inputCurve;
        m->userRing.velocityCurve = midiSnap.userCurve;
        m->volumeCurve = midiSnap.volumeCurve;
        m->presetTempoChannel = midiSnap.presetTempoChannel;
        m->volumeSensitivity = midiSnap.volumeSensitivity;
      }
      if (held) x->Resume();
    }
  }
  // Without a server there is nothing to report each time: the wait says it once.
  const bool ok = waitingForServer_ && result == 2 ? true : ReportEngineStart(result, CorvelAudioDeviceTried(settings));
  if (ok) UpdateAllViews(kHintEngineRestarted);
  return ok;
}

bool CCorvelDoc::ReportEngineStart(int result, const std::u16string& tried) {
  if (result == 0) return true;
  std::u16string text;
  if (result == 1) {
    CCorvelExecution* x = hub_ ? hub_->Execution() : nullptr;
    if (!hub_ || !hub_->Engine()) return false;
    LoadMessageText(&text, kMsgSampleRateChanged);
    // The text is the format: its one "%ld" takes the rate.
    std::string format(text.begin(), text.end());
    const size_t at = format.find("%ld");
    if (at != std::string::npos)
      format.replace(at, 3, std::to_string(x ? x->SampleRate() : 0));
    text = Ascii(format);
  } else {
    LoadMessageText(&text, kMsgAudioNotInitialized);
    // The device the start tried, as a last paragraph of the message.
    const size_t end = text.rfind(u'}');
    if (!tried.empty() && end != std::u16string::npos) {
      std::u16string line = u"\\par\n";
      for (char16_t c : tried) {
        if (c == u'\\' || c == u'{' || c == u'}') line += u'\\';
        line += c;
      }
      text.insert(end, line + u"\\par\n");
    }
  }
  ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel});
  return true;
}

// --- driver messages -----------------------------------------------------------------------

void CCorvelDoc::OnDriverResetRequest(double) { OnDriverMessage(kAsioResetRequest, 0); }

long CCorvelDoc::OnDriverMessage(long selector, long value) {
  // The audio thread may call this: two atomic stores and a write that never
  // blocks (the wake of the GUI thread), no allocation, no lock.
  if (selector > 0 && selector < 32) {
    pendingValue_.store(value, std::memory_order_relaxed);
    pendingSelectors_.fetch_or(1u << selector, std::memory_order_release);
    if (!pluginForm_) driverWake_.Wake();
  }
  return 1;
}

void CCorvelDoc::PollDriver() {
  uint32_t bits = pendingSelectors_.exchange(0, std::memory_order_acquire);
  const long value = pendingValue_.load(std::memory_order_relaxed);
  for (int sel = 1; sel < 32 && bits; ++sel)
    if (bits & (1u << sel)) {
      bits &= ~(1u << sel);
      AsioMessage m{sel, static_cast<int32_t>(value)};
      if (app_)
        app_->NotifyAsioMessage(m);
      else
        Update(nullptr, m);
    }
}

void CCorvelDoc::Update(AsioMessageSubject*, AsioMessage message) {
  if (message.selector != kAsioResetRequest) return;
  CCorvelASIO* asio = hub_ ? hub_->Asio() : nullptr;
  if (!hub_ || !asio || !hub_->Engine() || waitingForServer_) return;
  auto* jack = dynamic_cast<OsJackDriver*>(asio->Driver());
  if (jack && jack->ServerGone()) {
    StartServerWait();
    return;
  }
  CCorvelExecution* x = hub_->Execution();
  asio->Close(true);
  asio->Open(true);
  if (asio->error || !asio->HasDriver()) {
    // The driver cannot be had again now: wait for it as for a server.
    StartServerWait();
    return;
  }
  const int rate = asio->SampleRate();
  const bool otherRate = rate != x->SampleRate();
  const bool otherBlock = hub_->useDriverBufferSize && ChooseBlockSize(asio->PreferredBufferSize(), rate) != x->BlockSize();
  if (otherRate || otherBlock) {
    asio->Close(true);
    LoadSettings(rate, x->BlockSize());
  } else {
    asio->Start(static_cast<CCorvelMatrixEngine*>(hub_->Engine()));
  }
}

void CCorvelDoc::StartServerWait() {
  // The server's ports are gone: the engine stops and the start is retried
  // from the GUI's timer until a server answers; the bank stays in memory.
  waitingForServer_ = true;
  if (hub_) {
    if (hub_->Asio()) hub_->Asio()->listener = nullptr;
    UpdateAllViews(kHintEngineStopping);
    hub_->Stop();
  }
  keepAsio_ = true;
  serverRetry_.start();
}

void CCorvelDoc::RetryServer() {
  if (!hub_) {
    serverRetry_.stop();
    return;
  }
  if (waitingForServer_) {
    if (!OsJackServerRunning()) return;
    const AudioStartSettings s = ReadStartSettings(0, 0);
    if (hub_->Engine()) hub_->Stop();
    if (!RestartEngine(s) || !hub_->Asio() || !hub_->Asio()->HasDriver() || !hub_->Asio()->Running()) return;
    waitingForServer_ = false;
    ApplySettings();
    midiRetries_ = kMidiRetries;
  }
  // JACK MIDI inputs come back with the clients that own them, which may be
  // a moment after the server: the sinks' inputs are opened again until
  // they are all there or the tries are used up.
  bool allOpen = true;
  for (int n = 0; n < CorvelNexus::kSinks && gVostraneMidiSystem; ++n) {
    CorvelMidiSink* sink = hub_->Sink(n);
    if (!sink || !sink->input || gVostraneMidiSystem->InputIsOpen(sink->input)) continue;
    if (gVostraneMidiSystem->OpenInput(sink->input) != kMidiOk) allOpen = false;
  }
  if (allOpen || --midiRetries_ <= 0) serverRetry_.stop();
}

// --- framework ------------------------------------------------------------------------------

void CCorvelDoc::SetPathName(const std::filesystem::path& path, bool addToRecent) {
  std::error_code ec;
  path_ = path.empty() ? CorvelString(kIdsUntitled) : path.u16string();
  if (addToRecent && !path.empty() && std::filesystem::is_regular_file(path, ec) && app_) app_->AddToRecentFileList(path);
  if (app_) app_->RefreshTitle();
}

std::u16string CCorvelDoc::Title() const {
  const std::filesystem::path p(path_);
  return p.filename().u16string();
}

bool CCorvelDoc::IsModified() const { return hub_ && hub_->modified; }

void CCorvelDoc::SetModifiedFlag(bool modified) {
  if (hub_) hub_->modified = modified;
}

void CCorvelDoc::AddView(CorvelDocView* v) {
  if (v && std::find(views_.begin(), views_.end(), v) == views_.end()) views_.push_back(v);
}

void CCorvelDoc::RemoveView(CorvelDocView* v) { views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end()); }

void CCorvelDoc::UpdateAllViews(int hint, const CCorvelHint* object) {
  // A view may take others down as it answers (the tree's shell removes the
  // browser when the document goes): one that left the list meanwhile is
  // not told.
  const std::vector<CorvelDocView*> views = views_;
  for (CorvelDocView* v : views)
    if (std::find(views_.begin(), views_.end(), v) != views_.end()) v->OnUpdate(hint, object);
}

#pragma once
// The hub between the document and the engine: it opens the audio device,
// builds the engine to fit it, owns the disk streamer, the MIDI sinks and the
// undo history, and names the device's channel pairs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "commands/framework/CommandProcessor.h"
#include "engine/voice/CorvelModelBank.h"
#include "host/hub/CorvelMidiSink.h"
#include "host/hub/CorvelSubject.h"
#include "os/OsWake.h"

class CCorvelASIO;
class CCorvelDataManager;
class CCorvelFile;
class CCorvelTocEntry;
class CCorvelTocEntryList;
struct CorvelGuid;
class CorvelProgressClient;
class CCorvelDirectSound;
class CCorvelStreamerLink;
class CCorvelDsBuffer;
class CCorvelEngine;
class CCorvelExecution;
class CCorvelMatrixEngine;
class CCorvelMidi;
class CCorvelPCSampleStreamer;
class CCvSampleStreamManager;
class CCorvelRTAudition;
class CCorvelSample;
class CVostraneMidiInputWin;
class CVostraneMidiSystem;
class CorvelNexus;
class SampleEditAgent;
class SampleAuditionAgent;

using CorvelNexusEvent = int;
// kCorvelNexusPreviewStarted: a preset preview began (on the user interface's thread).
enum : CorvelNexusEvent { kCorvelNexusAudioStarted = 0, kCorvelNexusAudioStopping = 1, kCorvelNexusPreviewStarted = 2 };
using CorvelNexusObserver = Observer<CorvelNexus, CorvelNexusEvent>;

// The plug-in engine: the host drives it, no device is opened.
enum CorvelAudioType : int { kCorvelAudioDirectSound = 0, kCorvelAudioAsio = 1, kCorvelAudioPlugin = 2 };
constexpr int kCorvelAsioIndexNotSet = 9999;

struct AudioStartSettings {
  int audioType = kCorvelAudioAsio;
  int asioDeviceIndex = kCorvelAsioIndexNotSet;
  bool streaming = true;
  int streamingPreroll = 1000;  // ms
  int mostStreamedSamples = 64;
  int headroom = 7;  // dB
  bool highQualityInterpolation = true;
  int sampleRate = 44100;
  int bufferSize = 128;
  int outputBuses = 1;  // carried; the standalone engine has all its buses
  bool useDriverBufferSize = true;
  int extraThreads = 0;
  CVostraneMidiInputWin* midiInputs[4] = {};
  void* mainWindow = nullptr;
};

// The rates and engine block sizes the Preferences audio page offers; its
// list holds the sizes up to 10 ms at the chosen rate.
inline constexpr int kCorvelOfferedSampleRates[] = {44100, 48000, 96000, 192000};
inline constexpr int kCorvelOfferedBufferSizes[] = {12,  16,  24,  32,  48,  64,  88,  96,  128, 176, 192, 220, 240,
                                                    256, 308, 336, 384, 440, 480, 512, 672, 768, 960, 1024, 1344, 1920};
// The rates the engine's tables and voices are made for, and the longest
// block it renders in one piece (the plug-in cuts a longer host block).
inline constexpr int kCorvelLeastEngineRate = 8000;
inline constexpr int kCorvelMostEngineRate = 192000;
inline constexpr int kCorvelMostEngineBlock = 8192;
// A stored rate or block size the engine cannot run (a damaged or
// hand-edited store) is bounded to the nearest it can, and the log says
// what is asked for instead; every value in range, offered by Preferences
// or not, is used as stored. Only what was read from the store is bounded;
// a rate or size passed in (a driver's own) stays.
void CorvelBoundStoredStartSettings(AudioStartSettings* settings, bool rateStored, bool sizeStored);

// Fills the record from the application's "\Settings" values. Inputs are
// found by name through the MIDI system; an empty first name takes the first
// "V-DSP" input. A rate or size above 0 stands in for the stored one.
AudioStartSettings ReadAudioStartSettings(CVostraneMidiSystem* midi, int sampleRate = 0, int bufferSize = 0);

// The engine block for a device buffer: the buffer in a whole number of parts,
// each a multiple of 4 frames and at most 10 ms long where the buffer allows.
int ChooseBlockSize(int bufferFrames, int sampleRate);

// What the document shows for a start result: message 146 for 1 (the rate in
// place of %ld), 291 for 2; id 0 and empty texts for 0.
struct CorvelStartReport {
  int messageId = 0;
  std::u16string heading;
  std::u16string text;
};
CorvelStartReport CorvelAudioStartReport(int result, int engineRate, const std::u16string& tried = {});
// The device a start of these settings opens, as the failure message names
// it: the JACK server, or the ALSA device; empty for the plug-in's host.
std::u16string CorvelAudioDeviceTried(const AudioStartSettings& settings);

// Whether a bank path ends in ".b7k" (any case), the floppy banks' extension:
// the extension is what follows the last "." after the last "\", ":" or "/".
bool IsFloppyBankPath(const std::filesystem::path& path);
// Where an own-format bank saved into a folder of its own lives: the folder
// holds the bank under the folder's own name. Saving and opening use it both.
std::filesystem::path BankPathInFolder(const std::filesystem::path& folder);
// Whether the bank at path is a ROM sample-pool bank (false with no file).
bool IsRomPoolBankFile(const std::filesystem::path& path);

class CorvelNexus : public CommandProcessor,
                    public CommandUpdateSubscriber,
                    public Subject<CorvelNexus, CorvelNexusEvent> {
 public:
  static constexpr int kSinks = 4;
  static constexpr int kEngineChannels = 64;
  // MIDI channels 1 to 16 of one port play in the plug-in.
  static constexpr int kPluginChannels = 16;
  // The plug-in's smallest engine block.
  static constexpr int kPluginMinimumBlock = 4;
  static constexpr uint32_t kSinkDetachSleepMs = 100;

  CorvelNexus();
  ~CorvelNexus() override;

  // 0 audio runs as asked; 1 it runs at the device's own rate; 2 no audio
  // (the engine, the streamer and the sinks exist all the same).
  int Start(const AudioStartSettings& settings);
  void Stop();
  void RestartDriverIfIdle();
  void SilenceAndStopDriver();
  void SetRecordInput(int pair);
  bool GetOutputName(int pair, std::u16string* name, bool* active) const;
  bool GetInputName(int pair, std::u16string* name, bool* active) const;

  void Notify(const ChangeRecord& record) override;

  // Opens a bank file in place of the bank in memory (or merges the
  // selected objects of it, all without a selection), with the engine held
  // away from the bank meanwhile; the data manager's status (0 and 7 are
  // success). An open's file name becomes the path on success. 6 without a
  // data manager or an engine. A folder path opens the bank saved inside it
  // under its own name; a ".b7k" path reads the floppy banks' frame order.
  int32_t LoadFile(const std::filesystem::path& path, bool merge = false, CCorvelTocEntryList* selection = nullptr);
  // The same with a file object, which the data manager takes over.
  int32_t LoadObjects(CCorvelFile* file, const std::filesystem::path& path, bool merge = false,
                      CCorvelTocEntryList* selection = nullptr);
  // Links one preset or sample of an open bank file into the bank as the
  // preview objects; the data manager's status. The file and the entry are
  // taken over (the holder is set to null).
  int32_t LoadPreviewObject(CCorvelFile** file, const std::filesystem::path& path, CCorvelTocEntry* entry);
  // Saves into path: mode 2 own format (a path where nothing exists becomes
  // a folder, and the bank is written inside it under the folder's name, see
  // BankPathInFolder), 4 older format, 7 older floppy format, others the own
  // writer in that mode; with a selection only those objects are exported.
  // The path may be extended. False on any failure.
  bool SaveBank(std::filesystem::path* path, int32_t mode, CCorvelTocEntryList* selection = nullptr);
  bool SaveRomBank(const std::filesystem::path& folder, const CorvelGuid& romSetId);
  // An empty bank in place of the one in memory; false without an engine or
  // a data manager.
  bool NewBank();

  // Previews: a preset of another bank plays on the preview channel until
  // EndPreview gives the channel back the program and controller values it
  // had before the first preview; a sample is auditioned.
  void PreviewBankPreset(const std::filesystem::path& path, int n);
  void PreviewOpenBankPreset(CCorvelFile* file, const std::filesystem::path& path, int n);
  void PreviewBankSample(const std::filesystem::path& path, int n);
  void PreviewOpenBankSample(CCorvelFile* file, const std::filesystem::path& path, int n);
  void EndPreview();
  // The channel the user plays: previews, a preset chosen for the current
  // channel and an assigning merge act on it. The MIDI state's basic channel
  // (0..63), not the parser's running channel, which follows every incoming
  // message on the MIDI thread; 0 without MIDI state.
  int CurrentMidiChannel() const;
  // A preview preset is in the bank (the channel's saved program may be none).
  bool PresetPreviewActive() const;

  // MIDI from the user interface into the engine (port 0..3).
  void SendMidi(uint32_t message, int port);
  // program: bank × 128 + program, -1 none.
  void SetChannelPreset(int program, int channel, bool markModified);
  // Controller indices 0..15 the assignable controllers, 16 pitch wheel,
  // 17 modulation wheel, 18 pressure, 19 pedal, 20..22 the footswitches.
  int GetControllerNumber(int index) const;
  void SetControllerNumber(int index, int number);
  void SetMidiInputsEnabled(bool enabled);
  void FindUnusedSamples(std::set<int>* samples, int64_t* totalBytes) const;
  bool WouldExceedSampleLimit(int count) const;

  bool Submit(Command* command, bool record) override;
  bool Undo() override;
  bool Redo() override;

  // Stops the audition of a previewed sample; filled by the audition player.
  std::function<void()> stopPreviewAudition;
  // Starts the audition of sample index at key; filled by the audition player.
  std::function<void(int index, int key)> startAudition;
  // Told first whenever the audition is released before a bank operation's
  // quiesce and at the stop (ReleaseAudition), for observers of that order.
  std::function<void()> releaseAudition;
  // The streaming settings as they stand, for the application's shut-down:
  // "Streaming Enable", "Streaming Max Voice Count", and "Streaming Preroll"
  // in milliseconds at the rate audio last ran at.
  void SaveStreamingSettings() const;

  // Auditions through output bus 0. AuditionSample does nothing for the sample
  // already playing; another one is stopped (and waited for) first.
  void AuditionSample(CCorvelSample* sample, int key);
  // The audition stop: the voice released, the audition flag polled every
  // 5 ms, at most 100 times; a voice still flagged then is taken off its
  // sample under the audition lock, so the sample may be deleted. True when
  // the audition ended within the poll (or none was active), false when the
  // poll gave up on it.
  bool StopAudition();
  // The same stop of the player alone, from any thread, for a player that
  // another thread than the user interface started (a process preview).
  bool StopAuditionPlayer();
  // Test seam: what the stop's poll does between two looks at the audition
  // flag in place of its 5 ms sleep, so that a test paces the poll by the
  // blocks it renders rather than by the clock. Null: the sleep. Set while no
  // stop runs.
  using StopPollWait = void (*)(void* context);
  void SetStopPollWaitForTests(StopPollWait wait, void* context) {
    stopPollWait_ = wait;
    stopPollWaitContext_ = context;
  }
  // The release step of a bank change, which does not wait: the voice is
  // released and taken off its sample under the audition lock, since the
  // change may free the sample.
  void ReleaseAudition();
  // Before a sample is deleted: an audition of it stops and lets go of it.
  void ForgetAuditionSample(const CCorvelSample* sample);
  CCorvelRTAudition* AuditionPlayer() const;
  // The hub's own sample agents: the sample editor's, and the one that
  // auditions bank and previewed samples (behind startAudition and
  // stopPreviewAudition unless those are given other handlers).
  SampleEditAgent& EditAgent();
  SampleAuditionAgent& AuditionAgent();

  CCorvelEngine* Engine() const { return engine_.get(); }
  CCorvelMidi* Midi() const { return midi_; }
  CCorvelExecution* Execution() const { return execution_; }
  // The running engine's real-time part for a thread other than the GUI's (a
  // view's meter or light thread), valid for the lease's life: Start and the
  // devices' deletion wait for the lease to end before they replace or delete
  // the engine. Null without an engine.
  class ExecutionLease {
   public:
    CCorvelExecution* get() const { return execution_; }
    CCorvelExecution* operator->() const { return execution_; }
    explicit operator bool() const { return execution_ != nullptr; }

   private:
    friend class CorvelNexus;
    ExecutionLease(std::mutex& lock, CCorvelExecution* const& execution) : hold_(lock), execution_(execution) {}
    std::unique_lock<std::mutex> hold_;
    CCorvelExecution* execution_;
  };
  ExecutionLease LeaseExecution() { return ExecutionLease(engineLease_, execution_); }
  CCorvelASIO* Asio() const { return asio_.get(); }
  CCorvelDirectSound* DirectSound() const { return directSound_.get(); }
  CorvelMidiSink* Sink(int port) const { return port >= 0 && port < kSinks ? sinks_[port].get() : nullptr; }
  CCorvelPCSampleStreamer* Streamer() const { return streamer_.get(); }
  CCorvelDataManager* DataManager() const { return dataManager_.get(); }
  CCvSampleStreamManager* StreamManager() const;
  CorvelProgressClient* progress = nullptr;

  std::u16string fileName = u"Untitled.tqb";
  bool modified = false;
  // The errno of what failed the last SaveBank (0: it did not fail on the disk).
  int saveError = 0;
  bool memoryChanged = false;
  // What an engine of this hub makes readable at its first sign of activity
  // (CCorvelEngine::WakeOnActivity): it lives as long as the hub, so an
  // engine left armed never holds a wake that went.
  const OsWake& ActivityWake() const { return activityWake_; }
  bool useDriverBufferSize = true;
  bool undoAutoClear = false;
  // The plug-in's host is a Cakewalk product (its frame repaints more).
  bool hostIsCakewalk = false;
  CommandUpdateSubscriber* outerSubscriber = nullptr;

 protected:
  // Engine and device construction; a test build puts its own in place.
  virtual std::unique_ptr<CCorvelMatrixEngine> CreateMatrixEngine(int rate, int block, int workers);
  virtual std::unique_ptr<CCorvelEngine> CreatePlainEngine(int rate, int block, int workers);
  // The engine a host drives (audio type 2); the plug-in puts its own in place.
  virtual std::unique_ptr<CCorvelEngine> CreatePluginEngine(int rate, int block, int workers);
  // The play buffer of the DirectSound-type output; none takes the ALSA one.
  virtual std::unique_ptr<CCorvelDsBuffer> CreateDsBuffer();
  // The bank data manager, made at the first start; it owns the bank and
  // the stream manager.
  virtual std::unique_ptr<CCorvelDataManager> CreateDataManager(const AudioStartSettings& settings,
                                                                int preloadFrames);

 private:
  friend class EngineQuiesce;
  // The steps of a bank change, pause first: see EngineQuiesce.
  // False, with nothing paused or detached, when a block did not end within
  // the pause's wait: the bank must then stay as it is.
  bool QuiesceEngine(bool stopStreaming);
  void AttachBank(bool loadMultisetup);
  void ResumeEngine();
  void DeleteDevices();
  void DeleteStreamer();
  void BindSinks(const AudioStartSettings& settings);
  // The change record every save reports, for the edited sample's editor.
  void ReportSaved(int32_t sampleIndex);
  void StopPreview();
  int32_t WithLoadMode(const std::filesystem::path& path, const std::function<int32_t()>& load);
  void PreviewPreset(CCorvelFile* file, const std::filesystem::path& path, int n);

  int savedProgram_ = -1;
  // Whether savedProgram_ and savedControllers_ hold the state before the first preview.
  bool previewSaved_ = false;
  float savedControllers_[16] = {};

  OsWake activityWake_;  // before the engine: it goes after it
  std::unique_ptr<CCorvelASIO> asio_;
  std::unique_ptr<CCorvelDirectSound> directSound_;
  std::unique_ptr<CCorvelEngine> engine_;
  StopPollWait stopPollWait_ = nullptr;
  void* stopPollWaitContext_ = nullptr;
  CCorvelMidi* midi_ = nullptr;
  CCorvelExecution* execution_ = nullptr;
  // Held while the engine is replaced or deleted, and by an ExecutionLease.
  std::mutex engineLease_;
  int sampleRate_ = 0;  // of the last start
  std::unique_ptr<CCorvelPCSampleStreamer> streamer_;
  std::unique_ptr<CCorvelStreamerLink> streamerLink_;
  std::unique_ptr<CCorvelDataManager> dataManager_;
  // The engine's view of the data manager's bank while it is attached.
  std::optional<CCorvelModelBank> bankView_;
  std::unique_ptr<CorvelMidiSink> sinks_[kSinks];
  // Last, so that they go first: their ends stop auditions on the engine.
  void DeleteSampleAgents();
  std::unique_ptr<SampleEditAgent> editAgent_;
  std::unique_ptr<SampleAuditionAgent> auditionAgent_;
};

// The sample being auditioned, none when nothing is; set and cleared on the
// user interface's thread only.
CCorvelSample* CorvelCurrentAuditionSample();

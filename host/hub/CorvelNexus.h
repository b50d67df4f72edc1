#pragma once
// The hub between the document and the engine: it opens the audio device,
// builds the engine to fit it, owns the disk streamer, the MIDI sinks and the
// undo history, and names the device's channel pairs.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/framework/CommandProcessor.h"
#include "engine/voice/CorvelModelBank.h"
#include "host/hub/CorvelMidiSink.h"
#include "host/hub/CorvelSubject.h"

class CCorvelASIO;
class CCorvelDataManager;
class CCorvelFile;
class CorvelProgressClient;
class CCorvelDirectSound;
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

using CorvelNexusEvent = int;
enum : CorvelNexusEvent { kCorvelNexusAudioStarted = 0, kCorvelNexusAudioStopping = 1 };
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
CorvelStartReport CorvelAudioStartReport(int result, int engineRate);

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

  // Opens a bank file in place of the bank in memory, with the engine held
  // away from the bank meanwhile; the data manager's status (0 and 7 are
  // success). The file name becomes the path on success. 6 without a data
  // manager or an engine.
  int32_t LoadFile(const std::filesystem::path& path);
  // The same with a file object, which the data manager takes over.
  int32_t LoadObjects(CCorvelFile* file, const std::filesystem::path& path);
  // An empty bank in place of the one in memory; false without an engine or
  // a data manager.
  bool NewBank();
  // The streaming settings as they stand, for the application's shut-down:
  // "Streaming Enable", "Streaming Max Voice Count", and "Streaming Preroll"
  // in milliseconds at the rate audio last ran at.
  void SaveStreamingSettings() const;

  // Auditions through output bus 0. AuditionSample does nothing for the sample
  // already playing; another one is stopped (and waited for) first.
  void AuditionSample(CCorvelSample* sample, int key);
  // The audition stop: the voice released, the audition flag polled every
  // 5 ms, at most 100 times; a voice still flagged then is taken off its
  // sample under the audition lock, so the sample may be deleted.
  void StopAudition();
  // The release step of a bank change, which does not wait: the voice is
  // released and taken off its sample under the audition lock, since the
  // change may free the sample.
  void ReleaseAudition();
  // Before a sample is deleted: an audition of it stops and lets go of it.
  void ForgetAuditionSample(const CCorvelSample* sample);
  CCorvelRTAudition* AuditionPlayer() const;

  CCorvelEngine* Engine() const { return engine_.get(); }
  CCorvelMidi* Midi() const { return midi_; }
  CCorvelExecution* Execution() const { return execution_; }
  CCorvelASIO* Asio() const { return asio_.get(); }
  CCorvelDirectSound* DirectSound() const { return directSound_.get(); }
  CorvelMidiSink* Sink(int port) const { return port >= 0 && port < kSinks ? sinks_[port].get() : nullptr; }
  CCorvelPCSampleStreamer* Streamer() const { return streamer_.get(); }
  CCorvelDataManager* DataManager() const { return dataManager_.get(); }
  CCvSampleStreamManager* StreamManager() const;
  CorvelProgressClient* progress = nullptr;

  std::u16string fileName = u"Untitled.tqb";
  bool modified = false;
  bool memoryChanged = false;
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

  class StreamerLink;
  std::unique_ptr<CCorvelASIO> asio_;
  std::unique_ptr<CCorvelDirectSound> directSound_;
  std::unique_ptr<CCorvelEngine> engine_;
  CCorvelMidi* midi_ = nullptr;
  CCorvelExecution* execution_ = nullptr;
  int sampleRate_ = 0;  // of the last start
  std::unique_ptr<CCorvelPCSampleStreamer> streamer_;
  std::unique_ptr<StreamerLink> streamerLink_;
  std::unique_ptr<CCorvelDataManager> dataManager_;
  // The engine's view of the data manager's bank while it is attached.
  std::optional<CCorvelModelBank> bankView_;
  std::unique_ptr<CorvelMidiSink> sinks_[kSinks];
};

// The sample being auditioned, none when nothing is; set and cleared on the
// user interface's thread only.
CCorvelSample* CorvelCurrentAuditionSample();

#pragma once
// The real-time engine: 64 channels with their state, the parameter setters,
// program binding, multisetup load and capture, resets and the pause handshake
// that keeps the audio thread off the bank while the user interface changes it.
// Voices, preset players, effect slots, limiters and the render itself are
// filled in by their own classes; until then the members below stand in with
// the state those classes share with this one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/core/CorvelBankView.h"
#include "engine/filter/CorvelCreator.h"
#include "platform/CorvelPlatform.h"
#include "platform/CorvelValue.h"

class CCorvelMidi;
class CCorvelBuffer;

// Sees every note-on and note-off the dispatcher hands to the engine.
class CCorvelNoteObserver {
 public:
  virtual ~CCorvelNoteObserver() {}
  virtual void OnNoteOn(int channel, int key, int velocity, bool overloaded, int frameOffset) = 0;
  virtual void OnNoteOff(int channel, int key, int releaseVelocity, bool overloaded) = 0;
};

// Called once at the end of every rendered block on the audio thread.
class CCorvelBlockTickListener {
 public:
  virtual ~CCorvelBlockTickListener() {}
  virtual void Tick() = 0;
};

// A live effect slot as this engine uses it: requested settings, a swap flag
// and the bypass word (bit 0: bypassed by the user, bit 1 kept for others).
struct CCorvelRTEffectSlot {
  std::shared_ptr<const CorvelEffectSettings> requested;
  bool hasEffect = false;
  bool requestPending = false;
  std::atomic<bool> swapRequested{false};
  std::atomic<uint32_t> bypass{0};
  int resets = 0;
  void Reset() { ++resets; }
};

// What the channel's voices and preset player receive; the voice code walks
// the channel's voice list with these values.
struct CorvelChannelTargets {
  float volume = 1, pan = 0.5f, expression = 1;
  float controllers[16] = {};
  float wheels[4] = {};  // pitch wheel, modulation wheel, pressure, pedal
  float footswitches[3] = {}, flipFlops[3] = {};
  float masterVolumeTarget = 1;
};

struct CorvelChannel {
  int program = 0;
  int sendMode = 0;
  int outputBus = -1;
  int fadeState = 6;
  float fadeGain = 1, fadePrevGain = 1, fadePosition = 1;
  bool insertPath = false;
  bool releaseTrigger = false;
  int heldKeys = 0, firstKeyBlock = 0, lastKey = -1;
  uint64_t noteOnTime[128] = {};
  uint8_t noteVelocity[128] = {};
  int noteBlock[128] = {};
  bool latch[128] = {};
  int keyCCKey = -1;
  float keyCCValue = 0;
  int cycle[3] = {};
  int keyCycle[128][3] = {};
  float peaks[2] = {};
  CCorvelBuffer* bus = nullptr;
  bool busDirty = false;
  CCorvelRTEffectSlot inserts[2];
  CorvelChannelTargets targets;
  bool rebuildPlayer = false;
};

struct CorvelAuxBus {
  CCorvelBuffer* bus = nullptr;
  int outputIndex = -1;
  int pendingDestination = -1;
  int liveDestination = -1;
};

struct CorvelLimiterSettings {
  bool on = true;
  int release = 50;
};

class CCorvelExecution {
 public:
  static constexpr int kVoices = 256;
  static constexpr int kChannels = kCorvelChannels;
  static constexpr int kOutputBuses = 67;
  static constexpr int kAuxBuses = 3;
  static constexpr int kPauseWaitSteps = 2000;

  CCorvelExecution(int sampleRate, int blockSize, CCorvelMidi* midi, int workerCount);
  virtual ~CCorvelExecution();
  CCorvelExecution(const CCorvelExecution&) = delete;
  CCorvelExecution& operator=(const CCorvelExecution&) = delete;

  bool Valid() const { return valid_; }
  int ChannelCount() const { return kChannels; }
  int SampleRate() const { return sampleRate_; }
  int BlockSize() const { return blockSize_; }
  const CCorvelRateTables& Tables() const { return *tables_; }
  CCorvelMidi* Midi() const { return midi_; }

  // Parameters.
  void SetValue(int id, int index, CorvelValue value);
  void SetValueInt(int id, int index, int value);
  void SetParameter(int id, float value);
  void SetParameterInt(int id, int value);

  // Programs and presets.
  void SetChannelProgram(int channel, int value);
  void SetChannelProgramValue(int channel, int value);
  void ProgramChanged(int channel);
  void ApplyPresetControllers(int channel, bool withTempo);
  void ApplyPresetTempo(int presetIndex);
  float ChannelVolume(float x) const;

  // Channel destinations.
  void SetChannelVolume(int channel, float x);
  void SetChannelPan(int channel, float value);
  void SetChannelController(int channel, int k, float value);
  void SetChannelExpression(int channel, float value);
  void SetChannelWheel(int channel, int which, float value);
  void SetChannelFootswitch(int channel, int i, float state, float flipFlop);
  void SetMasterGain(float gain);
  void SetTempoAll(float bpm);

  // Notes (dispatch, audio thread). Without a bank a note-on starts nothing.
  void NoteOn(int channel, int key, int velocity, bool overloaded, int frameOffset);
  void NoteOff(int channel, int key, int releaseVelocity, bool overloaded);
  void SetNoteObserver(CCorvelNoteObserver* o) { noteObserver_ = o; }

  // Multisetups, inside the pause handshake.
  void LoadMultisetup(const CorvelMultisetupState* multisetup);
  void CaptureChannelState(CorvelMultisetupState* multisetup) const;

  // Resets.
  void ClearChannelKeys(int channel);
  void ResetChannel(int channel);
  void ChannelNotesOff(int channel);
  void AllNotesOff();
  void ResetMasterEffects();
  void ResetAll();
  void Reset(bool* outputsChanged);

  // Pause handshake (GUI thread): Pause sets the pause flag and waits while a
  // block is in flight; Resume lets the audio thread back on. The render side
  // brackets its block with BeginBlock and EndBlock.
  bool Pause();
  void Resume();
  bool BeginBlock();  // false: paused, the block skips dispatch, admission and render
  void EndBlock();
  bool Paused() const { return pause_.load(); }
  bool Rendering() const { return rendering_.load(); }

  // The bank, attached and detached inside the pause handshake.
  void AttachBank(const CCorvelEngineBank* bank);
  void DetachBank();
  const CCorvelEngineBank* Bank() const { return bank_; }

  // Block steps that run also while paused.
  void ClearUsedOutputs();
  void StepMasterGlide();
  void RenderBlock();  // stands in for the render until it lands

  void SetBlockTickListener(CCorvelBlockTickListener* l) { tickListener_ = l; }
  CCorvelBlockTickListener* BlockTickListener() const { return tickListener_; }

  CCorvelBuffer* OutputBus(int i) const { return i >= 0 && i < kOutputBuses ? outputs_[i] : nullptr; }
  bool OutputUsed(int i) const { return i >= 0 && i < kOutputBuses && outputUsed_[i]; }
  const CorvelChannel& Channel(int c) const { return channels_[c]; }
  const CorvelAuxBus& Aux(int n) const { return aux_[n]; }
  const CCorvelRTEffectSlot& MasterSlot(int n) const { return masterSlots_[n]; }

  std::atomic<bool> routingChanged{false};
  float masterGain = 1;
  float headroomGain = 1;
  float glideCurrent = 0, glideTarget = 1;
  bool glideActive = true;
  float previousGlide = 1;
  float masterTuning = 0;
  int masterTranspose = 0;
  CorvelLimiterSettings limiters[4];
  float masterPeaks[2] = {};
  int blockCounter = 0;
  float costSum = 0;
  int oscillatorCount = 0;
  int workerCount = 0;
  float workerShare = 1.0f;
  int minimumVoices = 6;
  bool auditionActive = false;
  bool heavyLoad = false;
  int voiceCounter = 0;
  int lastLinkedPreset = -1;

 private:
  bool ValidChannel(int c) const { return c >= 0 && c < kChannels; }
  bool PresetExists(int program) const { return bank_ && program >= 0 && bank_->HasPreset(program); }
  static void SetBypassWord(std::atomic<uint32_t>& word, bool enabled);
  void RebindChannel(int channel);
  void ApplyPresetEffects(int channel) { (void)channel; }

  int sampleRate_;
  int blockSize_;
  double reciprocalBlock_;
  CCorvelMidi* midi_;
  std::shared_ptr<const CCorvelRateTables> tables_;
  std::unique_ptr<UCorvelPCCreator> creator_;
  bool valid_ = false;
  const CCorvelEngineBank* bank_ = nullptr;
  bool bankDetachedWhilePaused_ = false;
  CorvelChannel* channels_;
  CCorvelRTEffectSlot masterSlots_[3];
  CCorvelBuffer* outputs_[kOutputBuses] = {};
  bool outputUsed_[kOutputBuses] = {};
  CorvelAuxBus aux_[kAuxBuses];
  CCorvelBuffer* bypassBus_ = nullptr;
  CCorvelBuffer* workBus_ = nullptr;
  float* denormalPattern_ = nullptr;
  std::atomic<bool> pause_{false};
  std::atomic<bool> rendering_{false};
  std::atomic<bool> alive_{true};
  CorvelLockRecord lock_;
  CCorvelBlockTickListener* tickListener_ = nullptr;  // not owned
  CCorvelNoteObserver* noteObserver_ = nullptr;
};

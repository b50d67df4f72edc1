#pragma once
// The real-time engine: 64 channels with their state, the parameter setters,
// program binding, multisetup load and capture, resets and the pause handshake
// that keeps the audio thread off the bank while the user interface changes it;
// the voice pool with note allocation and admission, and the block render that
// mixes voices into channel, aux and output buses.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "engine/filter/CorvelFilterPlugin.h"
#include "engine/base/CorvelNoise.h"
#include "engine/voice/CorvelRTPreset.h"
#include "engine/voice/CorvelRTVoice.h"
#include "engine/voice/CorvelRenderContext.h"
#include "engine/base/StereoLimiter.h"
#include "engine/base/CorvelBankView.h"
#include "engine/base/CorvelParameterQueue.h"
#include "engine/core/CorvelChannelMixer.h"
#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelFillThread.h"
#include "engine/core/CorvelMidiEvents.h"
#include "engine/core/CorvelVoiceAllocator.h"
#include "engine/fx/CorvelEffectsManager.h"
#include "platform/CorvelPlatform.h"
#include "os/OsWake.h"
#include "platform/CorvelValue.h"

class CCorvelMidi;
class CCorvelBuffer;
class CCorvelFilterPluginList;
struct CorvelVoiceFilterBlock;
class CCorvelPreset;
class CCorvelVoice;

// Sees every note-on and note-off the dispatcher hands to the engine.
class CCorvelNoteObserver {
 public:
  virtual ~CCorvelNoteObserver() {}
  virtual void OnNoteOn(int channel, int key, int velocity, bool overloaded, int frameOffset) = 0;
  virtual void OnNoteOff(int channel, int key, int releaseVelocity, bool overloaded) = 0;
};

// What plays into output bus 0 in place of the channels' mix while an audition
// runs; true once it has finished.
class CCorvelBlockAudition {
 public:
  virtual ~CCorvelBlockAudition() {}
  virtual bool Render(CCorvelBuffer* bus0) = 0;
};

// Called once at the end of every rendered block on the audio thread.
class CCorvelBlockTickListener {
 public:
  virtual ~CCorvelBlockTickListener() {}
  virtual void Tick() = 0;
};


// What the block render leaves for the admission step and the meters.
struct CorvelRenderTotals {
  int oscillators = 0;
  float cost = 0;
};

// A buffer's object and its frames, for VisitRealtimeMemory.
void CorvelVisitBufferMemory(const CCorvelBuffer* buffer, void (*visit)(const void*, size_t));

class CCorvelExecution : public CCorvelRenderContext,
                         public CCorvelMidiEvents,
                         public CCorvelVoiceRetirer,
                         public CCorvelEffectSlots {
 public:
  static constexpr int kVoices = CCorvelVoiceAllocator::kVoices;
  static constexpr int kChannels = kCorvelChannels;
  static constexpr int kOutputBuses = 67;
  static constexpr int kAuxBuses = 3;
  static constexpr int kPauseWaitSteps = 2000;
  static constexpr int kPauseSpinMicros = 2000;
  static constexpr int kMaxLinkDepth = CCorvelVoiceAllocator::kMaxLinkDepth;

  CCorvelExecution(int sampleRate, int blockSize, CCorvelMidi* midi, int workerCount);
  ~CCorvelExecution() override;
  CCorvelExecution(const CCorvelExecution&) = delete;
  CCorvelExecution& operator=(const CCorvelExecution&) = delete;

  bool Valid() const { return valid_; }
  // Hands every block the render touches (this object, the channels, the
  // buses, the voice pool) to visit: the engine locks them in RAM.
  void VisitRealtimeMemory(void (*visit)(const void*, size_t)) const;
  int ChannelCount() const override { return kChannels; }
  int SampleRate() const { return sampleRate_; }
  UCorvelCreator* Factory() const { return creator_.get(); }
  CCorvelMidi* Midi() const { return midi_; }

  // Parameters.
  void SetValue(int id, int index, CorvelValue value);
  void SetValueInt(int id, int index, int value);
  void SetParameter(int id, float value);
  void SetParameterInt(int id, int value);
  // After the document changed a preset or voice parameter: refreshes the
  // engine's copies, its voices and its preset players. index is the preset
  // (or object) the edit was made in. The engine's own copies that the user
  // interface reads are stored at once; the refresh of voices and players is
  // queued to the audio thread, which makes it at the start of its next block,
  // so an edit never costs a block. Rows that rebuild or swap, a caller that
  // holds a pause and a full queue take the pause instead.
  void UpdateParameter(int id, int index);
  // Audio thread, inside the block bracket: the queued refreshes, oldest first.
  void DrainParameterUpdates();
  int PendingParameterUpdates() const { return parameterQueue_.Pending(); }
  // The preset's initial controller k on every channel playing preset index.
  void ApplyPresetController(int presetIndex, int k);
  // Asks for the preset's insert effect of one slot on every channel playing it.
  void SetPresetEffect(int presetIndex, int slot);
  // Master slot 0..2 := a new effect of the catalogue's index, or of an effect
  // id (the float whose bits are the CRC-32 of the effect's GUID).
  void SetMasterEffectByIndex(int index, int slot);
  void SetMasterEffectById(float id, int slot);
  // Parameter (id & 0xFFF) - 902 of master slot 0..2 := value.
  void SetMasterEffectParameter(int slot, int id, CorvelValue value);
  // A request for slot i of the manager's order, skipped when it would
  // empty a slot that is empty with nothing under way.
  // False when nothing was requested.
  bool RequestSlotEffect(int i, CCorvelEffect* settings);
  void ResetForParameter(int id);

  // Programs and presets.
  void SetChannelProgram(int channel, int value);
  void SetChannelProgramValue(int channel, int value) override;
  void ProgramChanged(int channel) override;
  void ApplyPresetControllers(int channel, bool withTempo) override;
  void ApplyPresetTempo(int presetIndex);

  // Channel destinations.
  void SetChannelVolume(int channel, float x) override;
  void SetChannelPan(int channel, float value) override;
  void SetChannelController(int channel, int k, float value) override;
  void SetChannelExpression(int channel, float value) override;
  void SetChannelWheel(int channel, int which, float value) override;
  void SetChannelFootswitch(int channel, int i, float state, float flipFlop) override;
  // The audio thread's master gain (a MIDI master volume): the channels' and
  // voices' lags glide to it.
  void SetMasterGain(float gain) override;
  // The same from another thread (a master volume edit): read back at once,
  // and applied to the lags by the next block, as the voice lists are the
  // audio thread's.
  void RequestMasterGain(float gain);
  // A controller lag of the channel's player and of each of its voices glides to value.
  void SetChannelLag(int channel, int index, float value);
  void SetTempoAll(float bpm) override;

  // Notes (dispatch, audio thread). Without a bank a note-on starts nothing.
  void NoteOn(int channel, int key, int velocity, bool overloaded, int frameOffset) override;
  void NoteOn(int channel, int key, int velocity, bool overloaded, int frameOffset, bool releasePass,
              bool linkPass, bool unlatched, int presetIndex, int keyOffset, float gain, float pan, float tune,
              float random);
  void NoteOff(int channel, int key, int releaseVelocity, bool overloaded) override;
  void SetNoteObserver(CCorvelNoteObserver* o) { noteObserver_.store(o, std::memory_order_release); }

  // Voices (audio thread): admission of the pending ones against the budget,
  // and the pool as the tests and meters see it.
  void AdmitPendingVoices(double rate, double measured, double budget, double soft, bool realTime) {
    allocator_.AdmitPendingVoices(rate, measured, budget, soft, realTime);
  }
  void FreeVoice(CCorvelRTVoice* voice) { allocator_.FreeVoice(voice); }
  CCorvelRTVoice* RetireVoice(CCorvelRTVoice* voice, int channel) override {
    return allocator_.RetireVoice(voice, channel);
  }
  // Reseeds every noise generator of the engine and its voices from a clock reading.
  void SeedNoise(uint64_t clock) { allocator_.SeedNoise(clock); }
  const CCorvelRTVoiceList& FreeVoices() const { return allocator_.FreeVoices(); }
  const CCorvelRTSampleZoneList& FreeZonePlayers() const { return allocator_.FreeZonePlayers(); }
  // The interpolation setting every zone oscillator reads ("High Quality Interpolation").
  UCvRTOscillatorCreator* OscillatorCreator() const { return allocator_.OscillatorCreator(); }
  const CCorvelRTVoiceList& PendingVoices() const { return allocator_.PendingVoices(); }
  const CCorvelRTVoiceList& ChannelVoices(int c) const { return channels_[c].voices; }
  float NoteRandom() const { return allocator_.NoteRandom(); }

  // Multisetups, inside the pause handshake.
  void LoadMultisetup(const CorvelMultisetupState* multisetup);
  void CaptureChannelState(CorvelMultisetupState* multisetup) const;
  // The live mix for the user interface (GUI thread). The audio thread copies
  // it at the end of its next block, so the channel state is never read under
  // a rendering block and the render is never paused for it; only when no
  // block ends within the wait (no device plays the engine) is it read under
  // a pause, which then drops no audio. Before the first block, and while no
  // block has ended since a wait found none, no block is waited for: a bank
  // loaded before the audio starts reads its views without a wait each.
  // False when that pause fails.
  bool TakeLiveMix(CorvelMultisetupState* multisetup);
  void SetLiveMixWaitSteps(int steps) { liveMixWaitSteps_ = steps; }
  static constexpr int kLiveMixWaitSteps = 200;  // of 1 ms

  // The insert-effect change of a channel, once per block before its voices
  // are mixed: the state step gives the insert path flag, the fade step the
  // channel's fade gain. An effect change fades the effect path out, waits,
  // swaps, waits, fades back in and holds.
  bool StepInsertState(int channel);
  void StepInsertFade(int channel);

  // The designed response of a filter with these settings as the channel would
  // play it (its filter type override applied; none for a channel outside
  // 0..63): 8000 frequencies in Hz and levels in dB. Builds and destroys a
  // filter of its own; call on the user-interface thread.
  void ComputeFilterResponse(const CorvelVoiceFilterBlock& settings, float* frequencies, float* levels,
                             int channel) const;
  const CCorvelFilterPluginList* FilterTypes() const { return filterTypes_.get(); }

  // Resets.
  void ClearChannelKeys(int channel);
  void ResetChannel(int channel) override;
  void ChannelNotesOff(int channel) override;
  void AllNotesOff() override;
  void ResetMasterEffects();
  void ResetAll();
  // False, changing nothing, when a block did not end within the pause's wait.
  bool Reset(bool* outputsChanged);
  // Audio thread, before a block: the reset a routing change asked for, in a
  // block bracket of its own and without the pause handshake. False when no
  // reset ran (none asked for, or paused: the request stays for a later block).
  bool ApplyRoutingChange(bool* outputsChanged);

  // Pause handshake (GUI thread): Pause sets the pause flag and waits while a
  // block is in flight; Resume lets the audio thread back on. The render side
  // brackets its block with BeginBlock and EndBlock.
  // False when a block is still running after pauseWaitSteps sleeps of 1 ms:
  // the pause is then taken back (no Resume follows) and the caller must not
  // make its change.
  bool Pause();
  // Pause for a moment's write while the voices play on: while blocks come at
  // the device's pace the pause goes up early in the gap between two blocks,
  // so that it is down again before the next one is due.
  bool PauseBetweenBlocks();
  void Resume();
  void SetPauseWaitSteps(int steps) { pauseWaitSteps_ = steps; }
  // Test seam: the clock, in nanoseconds, that a block's end is stamped by and
  // that PauseBetweenBlocks measures the gap and its wait on, so that a test
  // places an edit in the gap where it means to. Null: the steady clock. Set
  // while no block runs and no pause is being taken.
  using PauseClock = int64_t (*)(void* context);
  void SetPauseClockForTests(PauseClock clock, void* context) {
    pauseClock_ = clock;
    pauseClockContext_ = context;
  }
  bool BeginBlock();  // false: paused, the block skips dispatch, admission and render
  void EndBlock();
  bool Paused() const { return pause_.load(); }
  // Blocks rendered through to their end; one the pause skipped counts none.
  uint32_t BlocksEnded() const { return blocksEnded_.load(std::memory_order_acquire); }
  bool Rendering() const { return rendering_.load(); }

  // The bank, attached and detached inside the pause handshake.
  void AttachBank(const CCorvelEngineBank* bank);
  void DetachBank();

  // Block steps that run also while paused. ClearUsedOutputs first applies
  // what the other side asked for (ApplyBlockRequests): the paused side never
  // writes the buses or the used flags itself, as these steps run under it.
  void ClearUsedOutputs();
  void ApplyBlockRequests();
  // Whether the used output buses hold nothing but zeros after this block:
  // cleared, and nothing mixed into them since. Whoever adds into a bus
  // outside the render says so.
  bool OutputsSilent() const { return outputsSilent_; }
  void MarkOutputsSounding() { outputsSilent_ = false; }
  // Any thread: the master meters restart from zero at the next block.
  void RequestMeterClear() { blockRequests_.fetch_or(kRequestClearMeters, std::memory_order_release); }
  // Any thread: the master limiter's held gain starts again from 1 at the next block.
  void RequestLimiterMeterClear() { blockRequests_.fetch_or(kRequestClearLimiterMeter, std::memory_order_release); }
  void StepMasterGlide();
  // Renders the channels, the audition, the master limiter, the aux chain and
  // the meters; the caller has cleared the buses, stepped the glide and raised the
  // rendering flag (BeginBlock).
  void RenderBlock();
  int RenderChannel(int channel, float* costSum);
  // A channel with nothing to play, fade or step: its block leaves only what
  // a full pass would leave, and true. False for any other channel. A pass
  // that finds nothing left to change puts the channel to sleep: later
  // blocks skip it until something wakes it (WakeChannel).
  bool PassIdleChannel(int channel);
  // The whole check of the pass, without its steps.
  bool ChannelIdle(int channel) const;
  // No block looks at the channel until it is woken.
  bool ChannelAsleep(int channel) const {
    const uint64_t awake = awakeChannels_ | wakeRequests_.load(std::memory_order_acquire);
    return ValidChannel(channel) && !((awake >> channel) & 1);
  }
  // For measurements and tests: every block checks every channel, as if
  // each had been woken.
  void KeepChannelsAwake(bool on) { keepAwake_ = on; }
  // Longer than any effect's tail (the longest delay line any of them holds
  // is about 4 s): an effect fed zeros whose output stays below -120 dBFS
  // this long has nothing left to write, and rests.
  static constexpr double kEffectRestSeconds = 12;
  // For measurements and tests: how long an effect must stay quiet before
  // it rests; 0: effects run in every block.
  void SetEffectRestSeconds(double seconds) { effectRestSeconds_ = seconds; }
  // All channels, their voices rendered by the workers and the audio thread
  // together; the oscillators of the voices mixed.
  int RenderThreaded(float* costSum);
  // Workers run in a block only under heavy load; a test or benchmark may
  // hold the flag on to have them run whatever the load.
  void ForceHeavyLoad(bool on) { forceHeavyLoad_ = on; }
  CorvelRenderShare& WorkerShare() { return share_; }
  // The attached objects are read once per block on the audio thread; whoever
  // detaches one to delete it does so inside a pause.
  void SetAuditionSource(CCorvelBlockAudition* a) { audition_.store(a, std::memory_order_release); }

  void SetBlockTickListener(CCorvelBlockTickListener* l) { tickListener_.store(l, std::memory_order_release); }
  CCorvelBlockTickListener* BlockTickListener() const { return tickListener_.load(std::memory_order_acquire); }

  CCorvelBuffer* OutputBus(int i) const { return i >= 0 && i < kOutputBuses ? outputs_[i] : nullptr; }
  bool OutputUsed(int i) const {
    return i >= 0 && i < kOutputBuses && outputUsed_[i].load(std::memory_order_relaxed);
  }
  const CorvelAuxBus& Aux(int n) const { return aux_[n]; }
  // Whether a channel or an aux bus sends to the output pair (bus) p.
  bool OutputPairInUse(int p) const;
  const CCorvelRTEffectSlot& MasterSlot(int n) const { return masterSlots_[n]; }
  CCorvelRTEffectSlot& MasterSlot(int n) { return masterSlots_[n]; }
  CCorvelEffectsManager* EffectsManager() const { return effects_.get(); }
  // Slot i of the manager's order: channel c's inserts 2c and 2c + 1, masters 128..130.
  CCorvelEffectSlotLoader* SlotLoader(int i) const { return effects_ ? effects_->SlotLoader(i) : nullptr; }
  // A request under way or a build waiting for its swap.
  bool SlotChanging(int i);
  int EffectChannelCount() const override { return kChannels; }
  CCorvelRTEffectSlot* LiveSlot(int i) override;
  CCorvelRTPreset* EffectSources(int channel) override { return Player(channel); }
  // A channel's insert slot 0 (A) or 1 (B), for the effect loader's side of a change.
  // Whoever changes the slot through it wakes the channel.
  CCorvelRTEffectSlot& InsertSlot(int channel, int slot) {
    WakeChannel(channel);
    return channels_[channel].inserts[slot & 1];
  }
  void SlotRequested(int i) override {
    if (i >= 0 && i < 2 * kChannels) WakeChannel(i / 2);
  }
  CStereoLimiter& Limiter(int n) { return limiters_[n < 0 ? 0 : (n > 3 ? 3 : n)]; }
  CCorvelBuffer* BypassBus() const { return bypassBus_; }
  CCorvelBuffer* AuxBus(int n) const { return n >= 0 && n < kAuxBuses ? aux_[n].bus : nullptr; }
  float LagStep() const { return lagStep_; }
  // The master glide value of the previous block.
  float PreviousGlide() const { return previousGlide_; }

  // A routing change asks for a reset, which the device applies before a block.
  void RequestRoutingChange() { routingChanged_.store(true); }
  bool RoutingChangePending() const { return routingChanged_.load(); }
  // Takes the request: true when there was one.
  bool TakeRoutingChange() { return routingChanged_.exchange(false); }
  void SetHeadroomGain(float gain) { headroomGain_.store(gain, std::memory_order_relaxed); }
  void StopAudition() { auditionActive_ = false; }
  // The audition flag: set by the user interface after a start, cleared by the
  // block that sees the audition finish (or by a stop or reset).
  void SetAuditionActive(bool on) { auditionActive_ = on; }
  bool AuditionActive() const { return auditionActive_.load(); }
  float HeadroomGain() const { return headroomGain_.load(std::memory_order_relaxed); }
  float GlideCurrent() const { return glideCurrent_; }
  float GlideTarget() const { return glideTarget_.load(); }
  int MasterTranspose() const { return masterTranspose_.load(std::memory_order_relaxed); }
  // What the last block measured: the cost of its voices and oscillators.
  float BlockCost() const { return costSum_; }
  int OscillatorCount() const { return oscillatorCount_; }
  const CorvelRenderTotals& LastBlock() const { return lastBlock_; }
  // The voices on the channels' lists, safe to read from any thread.
  int AdmittedVoices() const { return allocator_.AdmittedVoices(); }
  bool HeavyLoad() const { return allocator_.HeavyLoad(); }
  int WorkerCount() const { return workerCount_; }
  // The render workers; none without extra threads.
  const CCorvelFillThread* Workers() const { return workers_.get(); }

  // Written by the block; read by the meters' display, cleared by RequestMeterClear.
  std::atomic<float> masterPeaks[2] = {};
  // The master limiter's lowest gain (linear, 1 = no reduction) since the
  // last RequestLimiterMeterClear or RequestMeterClear; written by the block.
  std::atomic<float> masterLimiterGain{1.0f};
  // A meter display that sleeps while the outputs are silent: the first block
  // that sounds makes the wake readable once (an eventfd write, no wait). Null
  // disarms and returns once no block is about to make the wake it held.
  // An execution that goes makes an armed wake too, so that its sleeper looks
  // again at the one that replaces it. True when armed with nothing to show
  // since the last meter clear; false (and disarmed) otherwise.
  bool WakeMetersOnSound(const OsWake* wake);

 private:
  friend class CCorvelVoiceAllocator;
  std::atomic<const OsWake*> meterWake_{nullptr};
  std::atomic<bool> meterWakeBusy_{false};

  bool ValidChannel(int c) const { return c >= 0 && c < kChannels; }
  int64_t PauseClockNs() const;
  // The channel's voices, admitted ones and those started in this block's
  // dispatch still waiting for admission.
  template <typename Visit>
  void ForEachSoundingVoice(int channel, Visit visit) {
    for (CCorvelRTVoice* v = FirstVoice(channels_[channel].voices); v; v = v->Next()) visit(*v);
    for (CCorvelRTVoice* v = FirstVoice(allocator_.PendingVoices()); v; v = v->Next())
      if (v->channel == channel) visit(*v);
  }
  bool PresetExists(int program) const { return bank_ && program >= 0 && bank_->HasPreset(program); }
  static void SetBypassWord(std::atomic<uint32_t>& word, bool enabled);
  void RebindChannel(int channel);
  // The refresh of one edit, between two blocks: on the audio thread from the
  // queue, or under a pause.
  void RefreshParameter(int id, int index);
  // A preset's initial controller k: the engine's copies, then the voices'
  // and players' lags of every channel playing the preset.
  bool StorePresetController(int presetIndex, int k);
  void GlidePresetController(int presetIndex, int k);
  bool PresetSetsTempo(int presetIndex) const;
  void ResetOutputs(bool* outputsChanged);
  // The channel state without the master effects, which take allocation.
  void CapturePlainState(CorvelMultisetupState* multisetup) const;
  void CaptureMasterEffects(CorvelMultisetupState* multisetup) const;
  // The master effect settings in force in slot j (a request's while a change
  // is under way), or null.
  CCorvelEffect* MasterSettingsInForce(int j) const;
  // Audio thread, at the end of a block: the copy TakeLiveMix asked for.
  void ServeLiveMix();
  void ApplyPresetEffects(int channel);
  void RequestInsertEffect(int channel, int slot);

  int sampleRate_;
  int64_t periodNs_;  // one block's duration
  int pauseWaitSteps_ = kPauseWaitSteps;
  std::atomic<bool> routingChanged_{false};
  float glideCurrent_ = 0;
  // Set from any thread; the block's glide step reads it once.
  std::atomic<float> glideTarget_{1};
  bool glideActive_ = true;
  float previousGlide_ = 1;
  std::atomic<int> masterTranspose_{0};
  // A master volume edit on its way to the audio thread (RequestMasterGain).
  std::atomic<float> requestedMasterGain_{1};
  std::atomic<bool> masterGainRequested_{false};
  float costSum_ = 0;
  int oscillatorCount_ = 0;
  uint64_t busyChannels_ = 0;
  bool outputsSilent_ = false;
  static_assert(kChannels <= 64, "one bit a channel");
  // Channels the block looks at (audio thread); the rest sleep.
  uint64_t awakeChannels_ = ~uint64_t{0};
  bool keepAwake_ = false;
  double effectRestSeconds_ = kEffectRestSeconds;
  float effectTempo_ = 0;  // the tempo the effects read in the last block
  // The channels to look at in this block, with the wake requests taken in.
  uint64_t TakeAwakeChannels();
  int workerCount_ = 0;
  float workerShare_ = 1.0f;
  int minimumVoices_ = 6;
  std::atomic<bool> auditionActive_{false};
  int voiceCounter_ = 0;
  bool channelMeters_ = false;
  bool masterMeters_ = true;
  bool resetMeterRequest_ = false;
  CorvelRenderTotals lastBlock_;
  double reciprocalBlock_;
  CCorvelMidi* midi_;
  std::shared_ptr<const CCorvelRateTables> tables_;
  std::unique_ptr<UCorvelPCCreator> creator_;
  std::unique_ptr<CCorvelFilterPluginList> filterTypes_;
  bool valid_ = false;
  bool bankDetachedWhilePaused_ = false;
  CCorvelRTEffectSlot masterSlots_[3];
  std::unique_ptr<CCorvelEffectsManager> effects_;
  CCorvelBuffer* outputs_[kOutputBuses] = {};
  // The used flags and aux destinations the block works with (audio thread
  // writes), and the ones a reset asked for, applied at the next block.
  std::atomic<bool> outputUsed_[kOutputBuses] = {};
  std::atomic<bool> requestedUsed_[kOutputBuses] = {};
  std::atomic<int> requestedDestination_[kAuxBuses] = {};
  static constexpr uint32_t kRequestOutputReset = 1, kRequestClearOutputs = 2, kRequestClearMeters = 4,
                            kRequestClearLimiterMeter = 8;
  std::atomic<uint32_t> blockRequests_{0};
  CorvelAuxBus aux_[kAuxBuses];
  CCorvelBuffer* bypassBus_ = nullptr;
  static_assert(CCorvelChannelMixer::kAuxBuses == kAuxBuses);
  CCorvelChannelMixer mixer_{outputs_, kOutputBuses, aux_, &bypassBus_, reciprocalBlock_};
  CCorvelBuffer* workBus_ = nullptr;
  float* denormalPattern_ = nullptr;
  CCorvelParameterQueue parameterQueue_;
  std::atomic<bool> pause_{false};
  // The live-mix hand-over: 0 idle, 1 asked, 2 being copied, 3 ready. The
  // copy's master effects stay empty; the audio thread holds a reference on
  // each slot's settings instead, which the GUI side turns into settings.
  std::atomic<int> liveMixState_{0};
  CorvelMultisetupState liveMix_;
  CCorvelEffect* liveMixSettings_[3] = {};
  int liveMixWaitSteps_ = kLiveMixWaitSteps;
  // Blocks ended so far (audio thread); blocks that fell due, played or
  // skipped by a pause; and the count of those at which the GUI's last wait
  // for a block found none.
  std::atomic<uint32_t> blocksEnded_{0};
  std::atomic<uint32_t> blocksDue_{0};
  std::atomic<int64_t> lastBlockEnd_{0};  // steady clock (or the seam's), nanoseconds
  PauseClock pauseClock_ = nullptr;
  void* pauseClockContext_ = nullptr;
  uint32_t blocksAtSilentWait_ = 0;
  std::atomic<int> pauseDepth_{0};
  std::atomic<bool> rendering_{false};
  std::atomic<bool> alive_{true};
  std::atomic<CCorvelBlockTickListener*> tickListener_{nullptr};  // not owned
  std::atomic<CCorvelNoteObserver*> noteObserver_{nullptr};
  std::atomic<CCorvelBlockAudition*> audition_{nullptr};  // not owned

  float lagStep_ = 0;
  float glideStep_ = 0;  // the master glide's step a block
  CStereoLimiter limiters_[4];  // 0 the master bus, 1..3 the aux buses
  float oscillatorBlockCost_ = 0;
  CCorvelVoiceAllocator allocator_{*this};
  // Render workers, with what they share and, per channel, the bypass part of
  // its voices' tails held apart until the channel is mixed.
  CorvelRenderShare share_;
  std::unique_ptr<CCorvelFillThread> workers_;
  CCorvelBuffer* heldBypass_[kChannels] = {};
  bool heldBypassUsed_[kChannels] = {};
  bool forceHeavyLoad_ = false;
};

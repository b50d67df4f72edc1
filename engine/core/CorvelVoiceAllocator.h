#pragma once
#include <atomic>
// The engine's voices: the pool, the note-on passes over a preset's voices and
// links, the solo modes and their returns to held keys, allocation with assign
// group limits and stealing, and the admission of pending voices against the
// CPU budget. It works on the engine's channels, bank and MIDI state, and runs
// on the audio thread (the pool is made and freed with the engine).
#include <cstdint>

#include "engine/base/CorvelNoise.h"
#include "engine/core/CorvelFillThread.h"
#include "engine/voice/CorvelRTSampleZone.h"
#include "engine/voice/CorvelRTVoice.h"

class CCorvelExecution;
class CCorvelPreset;
class CCorvelRTVoice;
class CCorvelVoice;
class UCvRTOscillatorCreator;
struct CorvelChannel;

// The gains of a voice's or a link's three windows (key, velocity and
// controller) at a key and velocity; it plays only when all three are open.
struct CorvelWindowGate {
  float key = 0, velocity = 0, controller = 0;
  bool Open() const { return key > 0 && velocity > 0 && controller > 0; }
  float Product() const { return key * velocity * controller; }
};

class CCorvelVoiceAllocator {
 public:
  static constexpr int kVoices = 256;
  static constexpr int kMaxLinkDepth = 8;

  explicit CCorvelVoiceAllocator(CCorvelExecution& engine) : x_(engine) {}
  CCorvelVoiceAllocator(const CCorvelVoiceAllocator&) = delete;
  CCorvelVoiceAllocator& operator=(const CCorvelVoiceAllocator&) = delete;

  void CreateVoicePool();
  void DestroyVoicePool();
  // Hands every block of the pool the render touches (voices, their buses
  // and filters, zone players, scratch buffers) to visit.
  void VisitRealtimeMemory(void (*visit)(const void*, size_t)) const;

  // A note-on pass over the channel's preset (or, on a link pass, the link's
  // target): the key-controller window, latches, the voices whose windows pass
  // and, within the link depth, the links. depth 0 starts a note.
  bool NoteOnPass(int channel, int key, int velocity, bool overloaded, int frameOffset, bool releasePass,
                  bool linkPass, bool unlatched, int presetIndex, int keyOffset, float gain, float pan, float tune,
                  float random, int depth);
  // Channel and key already checked; the engine has told its note observer.
  void NoteOff(int channel, int key, int releaseVelocity, bool overloaded);

  CCorvelRTVoice* AllocateVoice(const CCorvelVoice* voice, int channel, int key, int frameOffset, int transpose,
                                float velocity, float amplitude, float gain, float pan, float tune, float random,
                                const CCorvelPreset* preset, CCorvelRTVoice* predecessor);
  void AdmitPendingVoices(double rate, double measured, double budget, double soft, bool realTime);
  bool StealVoice();
  void ShedLoad(float excess);
  bool LimitChannelGroup(int channel, int group);
  bool LimitKeyGroup(int channel, int key, int group);
  void FreeVoice(CCorvelRTVoice* voice);
  CCorvelRTVoice* RetireVoice(CCorvelRTVoice* voice, int channel);
  void CancelPendingVoices(int channel);
  void CancelPendingBankVoice(const CCorvelVoice* voice, int channel);
  void CancelPendingSolo(const CCorvelVoice* voice, int key, int velocity, int channel);
  float WindowGain(const CCorvelPreset* preset, const CCorvelVoice* record, int channel, int key) const;
  int LowestHeldKey(int channel) const;
  int HighestHeldKey(int channel) const;
  int LastHeldKey(int channel, bool fallBack) const;
  // The group's voice limit (0 none) and whether it counts per key.
  static int GroupLimit(int group);
  static bool GroupPerKey(int group) { return group >= 24; }
  // Reseeds every noise generator of the engine's notes and its voices from a clock reading.
  void SeedNoise(uint64_t clock);

  const CCorvelRTVoiceList& FreeVoices() const { return free_; }
  const CCorvelRTSampleZoneList& FreeZonePlayers() const { return zonePool_; }
  const CCorvelRTVoiceList& PendingVoices() const { return pending_; }
  // The voices on the channels' lists, kept as they are admitted and retired
  // (on the audio thread, or under the pause), for any thread to read.
  int AdmittedVoices() const { return admitted_.load(std::memory_order_relaxed); }
  UCvRTOscillatorCreator* OscillatorCreator() const { return oscillatorCreator_; }
  CCorvelRTVoice* const* Pool() const { return voicePool_; }
  const CorvelVoiceScratch& AudioScratch() const { return scratch_[0]; }
  // The audio thread's scratch for each voice of a group render: the first
  // renders through the voices' own, the others through pairs of their own.
  const CorvelVoiceScratch* const* GroupScratch() const { return groupScratch_; }
  float NoteRandom() const { return noteRandom_; }
  bool HeavyLoad() const { return heavyLoad_; }

 private:
  bool SoloNoteOn(const CCorvelVoice* voice, const CCorvelPreset* preset, int channel, int key, int kPrime,
                  int frameOffset, int transpose, float velocity, float amplitude, float gain, float pan,
                  float tune, float random);
  bool SoloReturn(int channel, int releasedKey, int velocity, bool overloaded, bool linkPass, int presetIndex,
                  int keyOffset, float gain, float pan, float tune, float random, int depth);
  bool WindowsAdmit(const CCorvelPreset* preset, const CCorvelVoice* voice, int channel, int key,
                    int velocity) const;
  // The window gate of a voice or link: note-on passes gate on the played key
  // transposed, a solo return on the key it returns to.
  CorvelWindowGate Gate(const CCorvelPreset* preset, const CCorvelVoice* voice, int channel, int key,
                        int velocity) const;
  float KeyWindow(const void* window, int value) const;
  void ReturnPending(CCorvelRTVoice* v);
  void CountGroup(CCorvelRTVoice* v, int delta);
  void FadeVoice(CCorvelRTVoice* v);
  bool LimitGroup(int channel, int key, int group);
  // Whether the preset is one whose links led the note-on walk to this depth.
  bool OnLinkPath(int index, int depth) const;

  CCorvelExecution& x_;
  CCorvelRTVoice* voicePool_[kVoices] = {};
  // The scratch buffers of the audio thread (the voices' own), of each worker,
  // and the audio thread's others for group renders.
  CorvelVoiceScratch scratch_[CCorvelRTVoice::kGroup + CorvelRenderShare::kMaxWorkers];
  const CorvelVoiceScratch* groupScratch_[CCorvelRTVoice::kGroup] = {};
  UCvRTOscillatorCreator* oscillatorCreator_ = nullptr;
  CCorvelRTSampleZone* zonePlayers_[kVoices] = {};
  CCorvelRTSampleZoneList zonePool_;
  CCorvelRTVoiceList free_;
  CCorvelRTVoiceList pending_;
  std::atomic<int> admitted_{0};
  CCorvelNoise noise_[2];
  float noteRandom_ = 0;
  bool heavyLoad_ = false;
  int lastLinkedPreset_ = -1;
  int noteVoices_ = 0;  // voices started for the note being played, links included
  int linkPasses_ = 0;  // links followed for the note being played
  int linkPath_[kMaxLinkDepth] = {};  // presets whose links the walk is inside, by depth
};

#pragma once
// What a voice and a preset player read and write of the engine while they
// render: the block clock, the channels with their voice lists and players,
// the attached bank, the rate tables, the MIDI state and the master levels.
// The engine at the top derives from it; the players below see only this.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/base/CorvelBankView.h"
#include "engine/base/CorvelBlockClock.h"
#include "engine/base/CorvelMidiState.h"
#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelRTEffect.h"
#include "engine/voice/CorvelRTPreset.h"
#include "engine/voice/CorvelRTVoice.h"

class CCorvelBuffer;
class CCorvelPreset;

// What the channel's voices and preset player receive; the voice code walks
// the channel's voice list with these values.
struct CorvelChannelTargets {
  float volume = 1, pan = 0.5f, expression = 1;
  float controllers[16] = {};
  float wheels[4] = {};  // pitch wheel, modulation wheel, pressure, pedal
  float footswitches[3] = {}, flipFlops[3] = {};
  float masterVolumeTarget = 1;
};

struct CorvelChannel : CorvelChannelKeys {
  int program = 0;
  int sendMode = 0;
  int outputBus = -1;
  int fadeState = 6;
  float fadeGain = 1, fadePrevGain = 1, fadePosition = 1;
  bool insertPath = false;
  bool releaseTrigger = false;
  int lastKey = -1;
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

  // Voices admitted to the channel, oldest first, and its preset player.
  CCorvelRTVoiceList voices;
  CCorvelRTPreset* player = nullptr;
  // Voices sounding per assign group, per channel and per key.
  int groupCount[52] = {};
  int keyGroupCount[128][52] = {};
  // Levels of the previous block: channel sends and main output (the
  // channel volume's is the preset player's).
  float previousSend[3] = {};
  float previousMain = 1;
  bool bypassUsed = false;
};

class CCorvelRenderContext : public CCorvelBlockClock {
 public:
  const CorvelChannel& Channel(int c) const { return channels_[c]; }
  const CorvelChannelKeys& ChannelKeys(int c) const override { return channels_[c]; }
  CCorvelRTPreset* Player(int c) const { return c >= 0 && c < kCorvelChannels ? channels_[c].player : nullptr; }
  const CCorvelEngineBank* Bank() const { return bank_; }
  const CCorvelRateTables& Tables() const { return *rateTables_; }
  // The preset the channel's program names in the attached bank, or null.
  const CCorvelPreset* ChannelPreset(int channel) const;
  // A channel volume 0..1 through the MIDI state's volume curve and sensitivity.
  float ChannelVolume(float x) const;

  float MasterGain() const { return masterGain_.load(std::memory_order_relaxed); }
  float HeadroomGain() const { return headroomGain_.load(std::memory_order_relaxed); }
  float MasterTuning() const { return masterTuning_.load(std::memory_order_relaxed); }
  // A voice whose streamed sample had no data in time (render workers mark it too).
  void MarkStreamMiss() { streamMiss_.store(true, std::memory_order_relaxed); }
  bool StreamMiss() const { return streamMiss_.load(std::memory_order_relaxed); }
  // Reads and clears the mark (the status bar's disk meter, on the GUI thread).
  bool TakeStreamMiss() { return streamMiss_.exchange(false, std::memory_order_relaxed); }
  // Any thread, after a change that may give a channel something to play,
  // step or fade (a voice, a lag target, a preset, an effect request or
  // enable): the block looks at the channel again. A channel found with
  // nothing to do sleeps until then, so the block never reads its state.
  void WakeChannel(int c) {
    if (c >= 0 && c < kCorvelChannels) wakeRequests_.fetch_or(uint64_t{1} << c, std::memory_order_release);
  }
  void WakeAllChannels() { wakeRequests_.fetch_or(~uint64_t{0}, std::memory_order_release); }

 protected:
  CCorvelRenderContext(int blockSize, const CCorvelMidiState* midi, const CCorvelRateTables* tables)
      : CCorvelBlockClock(blockSize), midiState_(midi), rateTables_(tables) {}
  const CCorvelPreset* PresetAt(int index) const;

  CorvelChannel* channels_ = nullptr;
  const CCorvelEngineBank* bank_ = nullptr;
  const CCorvelMidiState* midiState_;
  const CCorvelRateTables* rateTables_;
  // Set by the user interface at any time (the settings' headroom, a master
  // edit) and read by every block.
  std::atomic<float> masterGain_{1};
  std::atomic<float> headroomGain_{1};
  std::atomic<float> masterTuning_{0};
  std::atomic<bool> streamMiss_{false};
  static_assert(kCorvelChannels <= 64, "one bit a channel");
  std::atomic<uint64_t> wakeRequests_{~uint64_t{0}};
};

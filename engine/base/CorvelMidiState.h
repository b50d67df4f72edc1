#pragma once
// The live MIDI state of the 64 channels, the tempo and the channels' filter
// overrides: plain data that the dispatcher writes on the audio thread and the
// voices, preset players and modulators read. It knows nothing of the rings or
// the parser that fill it.
#include <atomic>
#include <cstdint>

#include "engine/base/CorvelBankView.h"

struct CorvelMidiChannel {
  uint16_t bank = 0;
  uint8_t program = 0;
  bool noProgram = false;
  float polyPressure[128] = {};
  float volume = 1.0f;
  float expression = 1.0f;
  float pan = 0.5f;
  float controllers[16] = {};
  float pressure = 0;
  float pitchWheel = 0;
  float modWheel = 0;
  float pedal = 0;
  float footswitches[3] = {};
  float flipFlops[3] = {};
  int16_t tempoFollow = -1;
  int transpose = 0;  // semitones, added to every key the channel plays
};

class CCorvelMidiState {
 public:
  CCorvelMidiState();

  float Tempo() const { return tempo_.load(std::memory_order_relaxed); }
  void StoreTempo(float bpm);  // clamped, without a report

  // Bank, program and tempo follow of every channel back to none.
  void ResetPrograms();
  void ResetControllers();
  void ResetChannelControllers(int channel);
  // The channels' state from a multisetup, and back.
  void ApplyMultisetup(const CorvelMultisetupState* multisetup);
  void CaptureMultisetup(CorvelMultisetupState* multisetup) const;

  static float PanFromByte(int p);
  static int8_t PanToByte(float pan);

  CorvelMidiChannel channels[kCorvelChannels];
  // Per channel: the filter type every voice of the channel uses instead of
  // its own, 255 none. One byte per channel, as the voice filters index it.
  uint8_t filterTypeOverrides[kCorvelChannels];
  const uint8_t* FilterTypeOverrides() const { return filterTypeOverrides; }
  float volumeSensitivity = 1.0f;
  int volumeCurve = 0;
  bool receiveProgramChanges = true;
  bool externalTempo = true;
  int presetTempoChannel = 0;

 private:
  std::atomic<float> tempo_{120.0f};
};

#pragma once
// Reports of changes that came from MIDI, made on the audio thread: an
// implementation must not block.
class CCorvelEngineListener {
 public:
  virtual ~CCorvelEngineListener() {}
  virtual void OnProgramChange(int channel, int bank, int program) = 0;
  virtual void OnVolumeChange(int channel, float value) = 0;
  virtual void OnPanChange(int channel, float value) = 0;
  virtual void OnControllerChange(int channel, int index, float value) = 0;
  virtual void OnTempoChange(float bpm) = 0;
  virtual void OnMasterVolumeChange(float db) = 0;
};

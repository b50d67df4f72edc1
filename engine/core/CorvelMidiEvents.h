#pragma once
// What the MIDI dispatcher hands on once it has parsed a message and updated
// the MIDI state: the engine implements it, so the rings and the parser know
// nothing of the engine's classes.
class CCorvelMidiEvents {
 public:
  virtual ~CCorvelMidiEvents() {}
  virtual int ChannelCount() const = 0;
  virtual void NoteOn(int channel, int key, int velocity, bool overloaded, int frameOffset) = 0;
  virtual void NoteOff(int channel, int key, int releaseVelocity, bool overloaded) = 0;
  virtual void SetChannelProgramValue(int channel, int value) = 0;
  virtual void ProgramChanged(int channel) = 0;
  virtual void SetChannelVolume(int channel, float x) = 0;
  virtual void SetChannelPan(int channel, float value) = 0;
  virtual void SetChannelExpression(int channel, float value) = 0;
  virtual void SetChannelController(int channel, int k, float value) = 0;
  virtual void SetChannelWheel(int channel, int which, float value) = 0;
  virtual void SetChannelFootswitch(int channel, int i, float state, float flipFlop) = 0;
  virtual void ApplyPresetControllers(int channel, bool withTempo) = 0;
  virtual void ResetChannel(int channel) = 0;
  virtual void ChannelNotesOff(int channel) = 0;
  virtual void AllNotesOff() = 0;
  virtual void SetMasterGain(float gain) = 0;
  virtual void SetTempoAll(float bpm) = 0;
};

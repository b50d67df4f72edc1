#pragma once
// The plug-in side of the VST 2.4 interface as a base class: it fills the
// effect record, turns the host's dispatcher, process and parameter calls into
// virtual operations with the published defaults, and wraps the host callback.
// No exception leaves a call into the plug-in.
#include <cstdint>

#include "os/OsVstAbi.h"

// The editor window the host shows: the host's window handle is an X11
// window id. Every call comes on the host's user-interface thread.
class OsVstEditor {
 public:
  virtual ~OsVstEditor() = default;
  // Points rect at the editor's rectangle; false when there is none.
  virtual bool getRect(OsVstRect** rect) = 0;
  virtual bool open(void* window) = 0;
  virtual void close() = 0;
  virtual void idle() {}
};

class OsVstPlugin {
 public:
  // Longest parameter name written, terminator included: the interface's
  // 8 characters are too few for the names hosts are shown, and hosts pass
  // larger buffers.
  static constexpr int kParamNameBytes = 24;

  OsVstPlugin(OsVstHostCallback host, int32_t programs, int32_t parameters);
  virtual ~OsVstPlugin();
  OsVstPlugin(const OsVstPlugin&) = delete;
  OsVstPlugin& operator=(const OsVstPlugin&) = delete;

  OsVstEffect* Effect() { return &effect_; }
  static OsVstPlugin* From(OsVstEffect* e) { return e ? static_cast<OsVstPlugin*>(e->object) : nullptr; }

  // The host's calls, with the interface's defaults.
  virtual void open() {}
  virtual void close() {}
  virtual void suspend() {}
  virtual void resume() {}
  virtual void setSampleRate(float rate) { sampleRate = rate; }
  virtual void setBlockSize(int32_t frames) { blockSize = frames; }
  virtual void processReplacing(float**, float**, int32_t) {}
  virtual void setParameter(int32_t, float) {}
  virtual float getParameter(int32_t) { return 0; }
  virtual void getParameterLabel(int32_t, char* text) { *text = 0; }
  virtual void getParameterDisplay(int32_t, char* text) { *text = 0; }
  virtual void getParameterName(int32_t, char* text) { *text = 0; }
  virtual void setProgram(int32_t program) { curProgram = program; }
  virtual int32_t getProgram() { return curProgram; }
  virtual void getProgramName(char* text) { *text = 0; }
  virtual bool getProgramNameIndexed(int32_t, int32_t, char*) { return false; }
  virtual int32_t getChunk(void** data, bool) {
    *data = nullptr;
    return 0;
  }
  virtual int32_t setChunk(void*, int32_t, bool) { return 0; }
  virtual int32_t processEvents(OsVstEvents*) { return 0; }
  virtual bool canParameterBeAutomated(int32_t index) { return index >= 0 && index < effect_.numParams; }
  virtual bool getOutputProperties(int32_t, OsVstPinProperties*) { return false; }
  virtual int32_t getPlugCategory() { return (effect_.flags & kOsVstFlagIsSynth) ? kOsVstCategorySynth : 0; }
  virtual bool getEffectName(char*) { return false; }
  virtual bool getVendorString(char*) { return false; }
  virtual bool getProductString(char*) { return false; }
  virtual int32_t getVendorVersion() { return 0; }
  virtual int32_t canDo(const char*) { return 0; }
  virtual int32_t getMidiProgramName(int32_t, OsVstMidiProgramName*) { return 0; }
  virtual int32_t getCurrentMidiProgram(int32_t, OsVstMidiProgramName*) { return -1; }
  virtual bool hasMidiProgramsChanged(int32_t) { return false; }
  // Every opcode; the ones not named above answer 0.
  virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  // Calls to the host; 0 without one.
  intptr_t HostCall(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0);
  bool HasHost() const { return host_ != nullptr; }
  void wantEvents(int32_t filter = 1) { HostCall(kOsVstHostWantMidi, 0, filter); }
  const OsVstTimeInfo* getTimeInfo(int32_t mask);
  int32_t getCurrentProcessLevel() { return static_cast<int32_t>(HostCall(kOsVstHostGetCurrentProcessLevel)); }
  // Into a buffer of 256 bytes; false when the host names nothing.
  bool getHostProductString(char* text);
  // Stores the value through setParameter and tells the host.
  void setParameterAutomated(int32_t index, float value);

  // The editor the host's editor calls go to; none answers them with 0.
  void setEditor(OsVstEditor* editor) { editor_ = editor; }
  OsVstEditor* getEditor() const { return editor_; }

  float sampleRate = 44100;
  int32_t blockSize = 1024;
  int32_t curProgram = 0;

 protected:
  void setNumInputs(int32_t n) { effect_.numInputs = n; }
  void setNumOutputs(int32_t n) { effect_.numOutputs = n; }
  void setUniqueID(int32_t id) { effect_.uniqueID = id; }
  void setFlag(int32_t flag, bool on) { effect_.flags = on ? (effect_.flags | flag) : (effect_.flags & ~flag); }
  bool flagSet(int32_t flag) const { return (effect_.flags & flag) != 0; }

  OsVstEffect effect_{};

 private:
  OsVstHostCallback host_;
  OsVstEditor* editor_ = nullptr;
};

// Copies text into a host buffer of size bytes, always terminated.
void OsVstCopyText(char* to, const char* text, int size);

#pragma once
// The process's MIDI device system: one port object per device found at Init,
// names, shared opening with counts, sinks on inputs, sends through outputs,
// thru records and the millisecond clock that stamps incoming messages.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/midi/VostraneMidiPorts.h"
#include "os/OsMidiPorts.h"

enum VostraneMidiPortEvent : int { kMidiInputRemoved = 0, kMidiInputAdded = 1, kMidiOutputRemoved = 2, kMidiOutputAdded = 3 };

class VVostraneMidiSystemListener {
 public:
  virtual ~VVostraneMidiSystemListener() = default;
  virtual void OnPortEvent(int code, void* port) = 0;
  virtual void OnSystemEvent(int code) = 0;
};

class CVostraneMidiSystemEventNotifier : public VVostraneMidiSystemListener {
 public:
  void OnPortEvent(int code, void* port) override;
  void OnSystemEvent(int code) override;
  int AddListener(VVostraneMidiSystemListener* l);
  int RemoveListener(VVostraneMidiSystemListener* l);

 private:
  std::vector<VVostraneMidiSystemListener*> listeners_;
};

class CVostraneMidiSystem {
 public:
  CVostraneMidiSystem() = default;
  ~CVostraneMidiSystem();
  CVostraneMidiSystem(const CVostraneMidiSystem&) = delete;
  CVostraneMidiSystem& operator=(const CVostraneMidiSystem&) = delete;

  // Enumerates the backend's devices once; without a backend, RtMidi's.
  int Init(std::unique_ptr<OsMidiBackend> backend = nullptr);

  void GetInputs(std::vector<CVostraneMidiInputWin*>& out) const;
  // Asks the backend again and adds a port for each input that came since;
  // the ports there are stay, so that what is bound to them stays valid.
  // The number of inputs added.
  int RescanInputs();
  // 5 for no input; the inputs here all answer 0.
  int GetInputKind(const CVostraneMidiInputWin* port) const { return port ? 0 : 5; }
  void GetOutputs(std::vector<CVostraneMidiOutputWin*>& out) const;
  CVostraneMidiInputWin* FindInput(const std::u16string& name) const;
  // The input of this name; where it is not there now but the backend can
  // wait for it (a JACK source), an input that is fed once it appears.
  CVostraneMidiInputWin* FindOrAwaitInput(const std::u16string& name);
  CVostraneMidiOutputWin* FindOutput(const std::u16string& name) const;
  CVostraneMidiInputWin* FindVDspInput() const;
  // The input that reads the program's own input port (on JACK,
  // "Tarrow:midi_in"), which other programs connect to from outside; made at
  // the first call the backend has one. Null where there is none; the
  // pickers do not list it, as it is no source.
  CVostraneMidiInputWin* OwnInput();
  bool IsOwnInput(const CVostraneMidiInputWin* port) const { return port && port == own_; }
  // The input the setting of sink n names, by name or awaited. For the first
  // sink an empty setting takes the first "V-DSP" input, and one that names
  // no port (empty without a "V-DSP" input, or the text none) the own input:
  // a connection made from outside plays whether or not a source is named.
  CVostraneMidiInputWin* InputForSetting(int n, const std::u16string& name, const std::u16string& none = {});
  const std::u16string* InputName(CVostraneMidiInputWin* port) const;
  const std::u16string* OutputName(CVostraneMidiOutputWin* port) const;
  // Milliseconds since Init, on the 32-bit clock. Safe from any thread.
  uint32_t GetTime() const;
  int AddListener(VVostraneMidiSystemListener* l);
  int RemoveListener(VVostraneMidiSystemListener* l);

  bool InputIsOpen(CVostraneMidiInputWin* port) const;
  int OpenInput(CVostraneMidiInputWin* port);
  int CloseInput(CVostraneMidiInputWin* port);
  int GetSysexBuffers(CVostraneMidiInputWin* port, uint16_t* size, uint16_t* count) const;
  int SetSysexBuffers(CVostraneMidiInputWin* port, uint16_t size, uint16_t count);
  bool OutputIsOpen(CVostraneMidiOutputWin* port) const;
  int OpenOutput(CVostraneMidiOutputWin* port);
  int CloseOutput(CVostraneMidiOutputWin* port);
  int DeviceIndex(CVostraneMidiOutputWin* port) const;
  int AddInputSink(CVostraneMidiInputWin* port, VVostraneMidiMessageSink* sink);
  int RemoveInputSink(CVostraneMidiInputWin* port, VVostraneMidiMessageSink* sink);
  int SendSysex(CVostraneMidiOutputWin* port, const CVostraneSysexMessage& message);
  int SendShort(CVostraneMidiOutputWin* port, const uint8_t* packed);
  int SetThru(CVostraneMidiInputWin* input, CVostraneMidiOutputWin* output);
  int ClearThru(CVostraneMidiInputWin* input, CVostraneMidiOutputWin* output);
  CVostraneMidiOutputWin* GetThru(CVostraneMidiInputWin* input) const;
  void Sleep(uint32_t ms) const;

  // Registration; the system owns what it registers.
  int AddInput(CVostraneMidiInputWin* port);
  int RemoveInput(CVostraneMidiInputWin* port);
  int AddOutput(CVostraneMidiOutputWin* port);
  int RemoveOutput(CVostraneMidiOutputWin* port);
  int OpenCount(CVostraneMidiInputWin* port) const;

 private:
  template <class P>
  struct Entry {
    std::unique_ptr<P> port;
    int32_t count = 0;
  };
  Entry<CVostraneMidiInputWin>* Find(CVostraneMidiInputWin* port);
  const Entry<CVostraneMidiInputWin>* Find(CVostraneMidiInputWin* port) const;
  Entry<CVostraneMidiOutputWin>* Find(CVostraneMidiOutputWin* port);
  const Entry<CVostraneMidiOutputWin>* Find(CVostraneMidiOutputWin* port) const;

  std::unique_ptr<CVostraneMidiSystemEventNotifier> notifier_;
  std::unique_ptr<OsMidiBackend> backend_;
  std::vector<Entry<CVostraneMidiOutputWin>> outputs_;  // device order
  std::vector<Entry<CVostraneMidiInputWin>> inputs_;
  std::map<CVostraneMidiInputWin*, CVostraneMidiOutputWin*> thru_;
  CVostraneMidiInputWin* own_ = nullptr;  // registered in inputs_
  uint64_t clockBase_ = 0;  // microseconds
};

// The process's MIDI system, set by whoever creates it (the application).
extern CVostraneMidiSystem* gVostraneMidiSystem;

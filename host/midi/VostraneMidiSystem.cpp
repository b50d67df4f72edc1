/*
 * Keeps the registry of MIDI input and output ports and answers for them through one object. Init
 * fills the registry from a backend, RescanInputs, OwnInput and FindOrAwaitInput add inputs later,
 * and these go through AddInput, which takes ownership and tells the listeners. Callers hold plain
 * port pointers, which Find maps back to an entry with its open count, so that several users can
 * share a device. Listeners can be added only after Init, since the notifier does not exist before
 * it.
 */
#include "host/midi/VostraneMidiSystem.h"

#include <algorithm>

#include "os/OsClock.h"

CVostraneMidiSystem* gVostraneMidiSystem = nullptr;

void CVostraneMidiSystemEventNotifier::OnPortEvent(int code, void* port) {
  // The loop walks the live vector, so a listener must not add or remove listeners from inside its
  // callback.
  for (VVostraneMidiSystemListener* l : listeners_) l->OnPortEvent(code, port);
}

void CVostraneMidiSystemEventNotifier::OnSystemEvent(int code) {
  for (VVostraneMidiSystemListener* l : listeners_) l->OnSystemEvent(code);
}

int CVostraneMidiSystemEventNotifier::AddListener(VVostraneMidiSystemListener* l) {
  // A listener registered twice would hear each event twice, so the second attempt is refused. The
  // pointer is not owned: a listener has to be removed before it is destroyed.
  if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) return kMidiAlreadyPresent;
  listeners_.push_back(l);
  return kMidiOk;
}

int CVostraneMidiSystemEventNotifier::RemoveListener(VVostraneMidiSystemListener* l) {
  auto it = std::find(listeners_.begin(), listeners_.end(), l);
  if (it == listeners_.end()) return kMidiNotPresent;
  listeners_.erase(it);
  return kMidiOk;
}

// --- system ---------------------------------------------------------------------

CVostraneMidiSystem::~CVostraneMidiSystem() {
  // From here on AddListener and RemoveListener answer kMidiNotInitialised, and no listener is
  // told that the ports go.
  notifier_.reset();
  // Inputs close first: an open input may still be sending thru an output.
  for (auto& e : inputs_) e.port->Close();
  // The ports are destroyed here while backend_, which made their devices, still exists; as a
  // member it goes only after this body has run.
  outputs_.clear();
  inputs_.clear();
  thru_.clear();
  // Another instance may have been made the global one meanwhile; its pointer stays.
  if (gVostraneMidiSystem == this) gVostraneMidiSystem = nullptr;
}

int CVostraneMidiSystem::Init(std::unique_ptr<OsMidiBackend> backend) {
  // A fresh notifier has no listeners, so the ports found below are announced to nobody. Whoever
  // registers after Init reads them with GetInputs and GetOutputs.
  notifier_ = std::make_unique<CVostraneMidiSystemEventNotifier>();
  clockBase_ = OsMicroseconds();
  backend_ = backend ? std::move(backend) : OsCreateRtMidiBackend();
  const std::vector<std::string> outs = backend_->OutputNames();
  for (size_t i = 0; i < outs.size(); ++i) {
    // The number is the place in the backend's list, counting devices that fail to initialise: if
    // the second of three fails, the registered ports carry 0 and 2.
    auto port = std::make_unique<CVostraneMidiOutputWin>(backend_->CreateOutput(outs[i]), static_cast<int>(i));
    // A port that fails stays with the unique_ptr and is destroyed; release() hands a good one
    // over to the system.
    if (port->Initialise() == kMidiOk) AddOutput(port.release());
  }
  const std::vector<std::string> ins = backend_->InputNames();
  for (size_t i = 0; i < ins.size(); ++i) {
    auto port = std::make_unique<CVostraneMidiInputWin>(this, backend_->CreateInput(ins[i]), static_cast<int>(i));
    if (port->Initialise() == kMidiOk) AddInput(port.release());
  }
  return kMidiOk;
}

int CVostraneMidiSystem::RescanInputs() {
  if (!backend_) return 0;
  int added = 0;
  const std::vector<std::string> ins = backend_->InputNames();
  for (const std::string& name : ins) {
    // A new input is numbered by its place in inputs_, not in the backend's list: with two inputs
    // registered, the first new one gets 2.
    auto port = std::make_unique<CVostraneMidiInputWin>(this, backend_->CreateInput(name), static_cast<int>(inputs_.size()));
    // The name is compared only once the port is initialised, so a candidate is built even for a
    // known device and dropped again here. Of two new inputs with the same name only the first is
    // added.
    if (port->Initialise() != kMidiOk || FindInput(port->Name())) continue;
    if (AddInput(port.release()) == kMidiOk) ++added;
  }
  return added;
}

CVostraneMidiInputWin* CVostraneMidiSystem::OwnInput() {
  if (own_) return own_;
  const std::string name = backend_ ? backend_->OwnInputName() : std::string();
  // Failures are not remembered: own_ stays null, so the next call asks the backend again.
  if (name.empty()) return nullptr;
  auto port = std::make_unique<CVostraneMidiInputWin>(this, backend_->CreateInput(name), static_cast<int>(inputs_.size()));
  if (port->Initialise() != kMidiOk) return nullptr;
  // The raw pointer is taken first because release() leaves port null.
  CVostraneMidiInputWin* added = port.get();
  if (AddInput(port.release()) != kMidiOk) return nullptr;
  own_ = added;
  return own_;
}

CVostraneMidiInputWin* CVostraneMidiSystem::InputForSetting(int n, const std::u16string& name, const std::u16string& none) {
  // A real name is looked up for any n. Otherwise only n == 0 gets an input: an empty name tries
  // "V-DSP" and then the own input, while a name equal to none goes straight to the own input. An
  // empty name with n == 1 gives null.
  if (!name.empty() && name != none) return FindOrAwaitInput(name);
  if (n != 0) return nullptr;
  if (name.empty())
    if (CVostraneMidiInputWin* vdsp = FindVDspInput()) return vdsp;
  return OwnInput();
}

CVostraneMidiInputWin* CVostraneMidiSystem::FindOrAwaitInput(const std::u16string& name) {
  if (CVostraneMidiInputWin* found = FindInput(name)) return found;
  std::string utf8;
  for (char16_t c : name) {
    // Port names are what the backend gave; only ASCII ones are awaited.
    if (c >= 0x80) return nullptr;
    // Below 0x80 a UTF-16 unit and its UTF-8 byte have the same value, so the narrowing loses
    // nothing.
    utf8 += static_cast<char>(c);
  }
  if (!backend_ || utf8.empty()) return nullptr;
  // A setting saved while the own input was bound names its port.
  if (utf8 == backend_->OwnInputName()) return OwnInput();
  if (!backend_->CanAwaitInput(utf8)) return nullptr;
  auto port = std::make_unique<CVostraneMidiInputWin>(this, backend_->CreateInput(utf8), static_cast<int>(inputs_.size()));
  if (port->Initialise() != kMidiOk) return nullptr;
  CVostraneMidiInputWin* added = port.get();
  return AddInput(port.release()) == kMidiOk ? added : nullptr;
}

template <class E, class P>
static E* FindIn(std::vector<E>& v, P* port) {
  // Null and unregistered ports both give null, which the open and close calls report as
  // kMidiNullArgument. The result points into the vector, so it must not be kept across an
  // insertion or removal.
  if (!port) return nullptr;
  for (E& e : v)
    if (e.port.get() == port) return &e;
  return nullptr;
}

CVostraneMidiSystem::Entry<CVostraneMidiInputWin>* CVostraneMidiSystem::Find(CVostraneMidiInputWin* p) {
  return FindIn(inputs_, p);
}
const CVostraneMidiSystem::Entry<CVostraneMidiInputWin>* CVostraneMidiSystem::Find(CVostraneMidiInputWin* p) const {
  // The cast only lets the const overload share FindIn; the result becomes const again on return.
  return FindIn(const_cast<std::vector<Entry<CVostraneMidiInputWin>>&>(inputs_), p);
}
CVostraneMidiSystem::Entry<CVostraneMidiOutputWin>* CVostraneMidiSystem::Find(CVostraneMidiOutputWin* p) {
  return FindIn(outputs_, p);
}
const CVostraneMidiSystem::Entry<CVostraneMidiOutputWin>* CVostraneMidiSystem::Find(CVostraneMidiOutputWin* p) const {
  return FindIn(const_cast<std::vector<Entry<CVostraneMidiOutputWin>>&>(outputs_), p);
}

void CVostraneMidiSystem::GetInputs(std::vector<CVostraneMidiInputWin*>& out) const {
  out.clear();
  // The own input is left out of this list only; FindInput still finds it by name.
  for (auto& e : inputs_)
    if (e.port.get() != own_) out.push_back(e.port.get());
}

void CVostraneMidiSystem::GetOutputs(std::vector<CVostraneMidiOutputWin*>& out) const {
  out.clear();
  for (auto& e : outputs_) out.push_back(e.port.get());
}

CVostraneMidiInputWin* CVostraneMidiSystem::FindInput(const std::u16string& name) const {
  // Names need not be unique: the port registered first wins.
  for (auto& e : inputs_)
    if (e.port->Name() == name) return e.port.get();
  return nullptr;
}

CVostraneMidiOutputWin* CVostraneMidiSystem::FindOutput(const std::u16string& name) const {
  for (auto& e : outputs_)
    if (e.port->Name() == name) return e.port.get();
  return nullptr;
}

CVostraneMidiInputWin* CVostraneMidiSystem::FindVDspInput() const {
  // compare() stops at the end of a shorter name, so "V-D" or an empty name simply does not match,
  // while "V-DSP 2" does.
  for (auto& e : inputs_)
    if (e.port->Name().compare(0, 5, u"V-DSP") == 0) return e.port.get();
  return nullptr;
}

const std::u16string* CVostraneMidiSystem::InputName(CVostraneMidiInputWin* port) const {
  return port ? &port->Name() : nullptr;
}

const std::u16string* CVostraneMidiSystem::OutputName(CVostraneMidiOutputWin* port) const {
  return port ? &port->Name() : nullptr;
}

uint32_t CVostraneMidiSystem::GetTime() const {
  // The division comes before the narrowing, so 2,500,999 microseconds give 2500. The result wraps
  // to 0 after 2^32 milliseconds, about 49.7 days; intervals should be taken by unsigned
  // subtraction.
  return static_cast<uint32_t>((OsMicroseconds() - clockBase_) / 1000u);
}

int CVostraneMidiSystem::AddListener(VVostraneMidiSystemListener* l) {
  return notifier_ ? notifier_->AddListener(l) : kMidiNotInitialised;
}

int CVostraneMidiSystem::RemoveListener(VVostraneMidiSystemListener* l) {
  return notifier_ ? notifier_->RemoveListener(l) : kMidiNotInitialised;
}

// This asks the port itself, not the open count.
bool CVostraneMidiSystem::InputIsOpen(CVostraneMidiInputWin* port) const { return port && port->IsOpen(); }

int CVostraneMidiSystem::OpenInput(CVostraneMidiInputWin* port) {
  auto* e = Find(port);
  if (!e) return kMidiNullArgument;
  // Only the first opener touches the device; later ones just raise the count. If a step fails the
  // count stays 0, and the next call starts again from the beginning.
  if (e->count == 0) {
    // Buffers are set before the device opens, with size 32 and count 2, replacing what
    // SetSysexBuffers set while the input was closed.
    int r = port->SetSysexBuffers(32, 2);
    if (r == kMidiOk) r = port->Open();
    if (r != kMidiOk) return r;
  }
  ++e->count;
  return kMidiOk;
}

namespace {
// Ports are shared: the last close of an entry closes the device.
template <class Entry, class Port>
int CloseShared(Entry* e, Port* port) {
  if (!e) return kMidiNullArgument;
  if (e->count == 0) return kMidiNotOpen;
  // After two opens the first close only takes the count from 2 to 1; the second closes the
  // device. If that fails the count stays 1, so the close can be tried again.
  if (e->count == 1) {
    const int r = port->Close();
    if (r != kMidiOk) return r;
  }
  --e->count;
  return kMidiOk;
}
}  // namespace

int CVostraneMidiSystem::CloseInput(CVostraneMidiInputWin* port) { return CloseShared(Find(port), port); }

int CVostraneMidiSystem::OpenCount(CVostraneMidiInputWin* port) const {
  auto* e = Find(port);
  // -1 means not registered, as distinct from 0 for a registered input that nobody has open.
  return e ? e->count : -1;
}

int CVostraneMidiSystem::GetSysexBuffers(CVostraneMidiInputWin* port, uint16_t* size, uint16_t* count) const {
  // Null is the only check here and in the other plain forwarders: the port is not looked up in
  // the registry, so the pointer must be to a live port.
  if (!port) return kMidiNullArgument;
  port->GetSysexBuffers(size, count);
  return kMidiOk;
}

int CVostraneMidiSystem::SetSysexBuffers(CVostraneMidiInputWin* port, uint16_t size, uint16_t count) {
  return port ? port->SetSysexBuffers(size, count) : kMidiNullArgument;
}

bool CVostraneMidiSystem::OutputIsOpen(CVostraneMidiOutputWin* port) const { return port && port->IsOpen(); }

int CVostraneMidiSystem::OpenOutput(CVostraneMidiOutputWin* port) {
  auto* e = Find(port);
  if (!e) return kMidiNullArgument;
  if (e->count == 0) {
    const int r = port->Open();
    if (r != kMidiOk) return r;
  }
  ++e->count;
  return kMidiOk;
}

int CVostraneMidiSystem::CloseOutput(CVostraneMidiOutputWin* port) { return CloseShared(Find(port), port); }

int CVostraneMidiSystem::DeviceIndex(CVostraneMidiOutputWin* port) const { return port ? port->DeviceIndex() : -1; }

int CVostraneMidiSystem::AddInputSink(CVostraneMidiInputWin* port, VVostraneMidiMessageSink* sink) {
  return port ? port->AddSink(sink) : kMidiNullArgument;
}

int CVostraneMidiSystem::RemoveInputSink(CVostraneMidiInputWin* port, VVostraneMidiMessageSink* sink) {
  return port ? port->RemoveSink(sink) : kMidiNullArgument;
}

int CVostraneMidiSystem::SendSysex(CVostraneMidiOutputWin* port, const CVostraneSysexMessage& message) {
  return port ? port->SendSysex(message) : kMidiNullArgument;
}

int CVostraneMidiSystem::SendShort(CVostraneMidiOutputWin* port, const uint8_t* packed) {
  return port ? port->SendShort(packed) : kMidiNullArgument;
}

int CVostraneMidiSystem::SetThru(CVostraneMidiInputWin* input, CVostraneMidiOutputWin* output) {
  if (!input || !output) return kMidiNullArgument;
  // An input has at most one recorded output, and setting even the same one again is refused;
  // ClearThru has to come first. Several inputs may share an output.
  if (thru_.count(input)) return kMidiThruAlreadySet;
  const int r = input->ConnectThru(output);
  // A connection the input already has counts as success, so that the record is still made for it.
  if (r != kMidiOk && r != kMidiAlreadyPresent) return r;
  thru_[input] = output;
  return kMidiOk;
}

int CVostraneMidiSystem::ClearThru(CVostraneMidiInputWin* input, CVostraneMidiOutputWin* output) {
  if (!input || !output) return kMidiNullArgument;
  auto it = thru_.find(input);
  if (it == thru_.end() || it->second != output) return kMidiNotPresent;
  const int r = input->DisconnectThru(output);
  // The record goes whatever DisconnectThru answered, so a later SetThru is not turned away; the
  // caller still gets that answer.
  thru_.erase(it);
  return r;
}

CVostraneMidiOutputWin* CVostraneMidiSystem::GetThru(CVostraneMidiInputWin* input) const {
  auto it = thru_.find(input);
  return it == thru_.end() ? nullptr : it->second;
}

void CVostraneMidiSystem::Sleep(uint32_t ms) const { OsSleepMilliseconds(ms); }

int CVostraneMidiSystem::AddInput(CVostraneMidiInputWin* port) {
  if (!port) return kMidiNullArgument;
  if (Find(port)) return kMidiAlreadyPresent;
  inputs_.push_back({std::unique_ptr<CVostraneMidiInputWin>(port), 0});
  // Sent after the insertion, so a listener can already find and open the port.
  if (notifier_) notifier_->OnPortEvent(kMidiInputAdded, port);
  return kMidiOk;
}

int CVostraneMidiSystem::RemoveInput(CVostraneMidiInputWin* port) {
  if (!port) return kMidiNullArgument;
  // Find gives a pointer to the entry, but erase needs an iterator, hence the separate search.
  auto it = std::find_if(inputs_.begin(), inputs_.end(), [&](auto& e) { return e.port.get() == port; });
  if (it == inputs_.end()) return kMidiNotPresent;
  // Sent while the port is still registered, so a listener can still query it. The listener must
  // not add or remove inputs here, as that would invalidate the iterator used below.
  if (notifier_) notifier_->OnPortEvent(kMidiInputRemoved, port);
  // With own_ cleared, the next OwnInput call makes a new port instead of returning one the system
  // no longer holds.
  if (port == own_) own_ = nullptr;
  it->port.release();  // the caller has the port back
  inputs_.erase(it);
  return kMidiOk;
}

int CVostraneMidiSystem::AddOutput(CVostraneMidiOutputWin* port) {
  if (!port) return kMidiNullArgument;
  // On this answer the system owns the port already, so the caller must not delete it.
  if (Find(port)) return kMidiAlreadyPresent;
  outputs_.push_back({std::unique_ptr<CVostraneMidiOutputWin>(port), 0});
  if (notifier_) notifier_->OnPortEvent(kMidiOutputAdded, port);
  return kMidiOk;
}

int CVostraneMidiSystem::RemoveOutput(CVostraneMidiOutputWin* port) {
  if (!port) return kMidiNullArgument;
  auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](auto& e) { return e.port.get() == port; });
  if (it == outputs_.end()) return kMidiNotPresent;
  if (notifier_) notifier_->OnPortEvent(kMidiOutputRemoved, port);
  // Without the release, erase would destroy the port that now belongs to the caller.
  it->port.release();
  outputs_.erase(it);
  return kMidiOk;
}

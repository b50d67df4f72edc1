/*
 * Takes the messages of one MIDI input port and puts them into the engine's queue under that
 * port's number. The handlers differ in what they hold back: channel messages and sysex need the
 * sink enabled, real-time and system common messages pass regardless. Queue loads the engine
 * pointer once per message and drops the message when there is none.
 */
#include "host/hub/CorvelMidiSink.h"

#include "engine/core/CorvelEngine.h"
#include "host/midi/VostraneMidiSystem.h"
#include "os/OsClock.h"
#include "os/OsJackSession.h"

int CorvelMidiMessageLength(uint8_t s) {
  if ((s >= 0x80 && s <= 0xBF) || (s >= 0xE0 && s <= 0xEF)) return 3;
  if (s >= 0xC0 && s <= 0xDF) return 2;
  switch (s) {
    case 0xF2:
      return 3;
    case 0xF3:
      return 2;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
      return 1;
    default:
      return 0;
  }
}

CorvelMidiSink::CorvelMidiSink(int port) : port_(port) {}

CorvelMidiSink::~CorvelMidiSink() {
  Unbind();
  DetachAll();
}

void CorvelMidiSink::Unbind() {
  if (!input) return;
  if (CCorvelEngine* e = Engine()) {
    e->Silence(true);
    OsSleepMilliseconds(kDetachSleepMs);
  }
  if (gVostraneMidiSystem) {
    gVostraneMidiSystem->CloseInput(input);
    gVostraneMidiSystem->RemoveInputSink(input, this);
  }
  input = nullptr;
}

void CorvelMidiSink::Queue(const uint8_t* bytes, int length) {
  CCorvelEngine* e = Engine();
  if (!e) return;
  // JACK's process cycle may not wait for the lock of the other writers: it
  // has a ring of its own.
  const bool cycle = OsJackSession::InMidiInputCycle();
  // A message of length 0, such as one whose first byte is a data byte, still queues the bare port
  // prefix.
  if (length > 0)
    e->QueueMidi(port_, bytes, length, cycle);
  else
    e->QueuePortPrefix(port_, cycle);
}

void CorvelMidiSink::OnShortMessage(const uint8_t* bytes, uint32_t) {
  if (!bytes) return;
  // Disabling stops only the queueing; observers are still told of the channel.
  if (Enabled()) Queue(bytes, CorvelMidiMessageLength(bytes[0]));
  NotifyObservers(this, bytes[0] & 0x0F);
}

void CorvelMidiSink::OnRealTime(const uint8_t* bytes, uint32_t) {
  if (bytes) Queue(bytes, CorvelMidiMessageLength(bytes[0]));
}

void CorvelMidiSink::OnSystemCommon(const uint8_t* bytes, uint32_t) {
  if (bytes) Queue(bytes, CorvelMidiMessageLength(bytes[0]));
}

void CorvelMidiSink::OnSysex(const CVostraneSysexMessage& message, uint32_t) {
  if (!Engine() || !Enabled() || !message.data || message.length == 0) return;
  int length = message.length;
  // Cuts the message after its first end byte: F0 7E F7 00 is queued as three bytes. Without an
  // end byte the whole length goes.
  for (int i = 0; i < message.length; ++i)
    if (message.data[i] == 0xF7) {
      length = i + 1;
      break;
    }
  Queue(message.data, length);
}

void CorvelMidiActivityObserver::Update(CorvelMidiSink*, int channel) {
  if (flags_.fetch_or(1u << (channel & 15)) != 0) return;  // woken already since the last Take
  if (OsEvent* wake = wake_.load()) wake->Set();
}

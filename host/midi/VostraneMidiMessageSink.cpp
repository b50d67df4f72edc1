/*
 * Fans each incoming MIDI message out to the registered sinks, handing all of them the same bytes
 * and time on the calling thread, and turns the list's yes or no into MIDI status codes.
 */
#include "host/midi/VostraneMidiMessageSink.h"

void CVostraneMidiMessageNotifier::OnShortMessage(const uint8_t* bytes, uint32_t time) {
  sinks_.ForEach([&](VVostraneMidiMessageSink* s) { s->OnShortMessage(bytes, time); });
}

void CVostraneMidiMessageNotifier::OnRealTime(const uint8_t* bytes, uint32_t time) {
  sinks_.ForEach([&](VVostraneMidiMessageSink* s) { s->OnRealTime(bytes, time); });
}

void CVostraneMidiMessageNotifier::OnSystemCommon(const uint8_t* bytes, uint32_t time) {
  sinks_.ForEach([&](VVostraneMidiMessageSink* s) { s->OnSystemCommon(bytes, time); });
}

void CVostraneMidiMessageNotifier::OnSysex(const CVostraneSysexMessage& message, uint32_t time) {
  sinks_.ForEach([&](VVostraneMidiMessageSink* s) { s->OnSysex(message, time); });
}

int CVostraneMidiMessageNotifier::AddSink(VVostraneMidiMessageSink* sink) {
  // Refused here because the fan-out calls through each entry without a null check.
  if (!sink) return kMidiNullArgument;
  return sinks_.Add(sink) ? kMidiOk : kMidiAlreadyPresent;
}

int CVostraneMidiMessageNotifier::RemoveSink(VVostraneMidiMessageSink* sink) {
  // A null sink also gives kMidiNotPresent, since AddSink never lets one in.
  return sinks_.Remove(sink) ? kMidiOk : kMidiNotPresent;
}

size_t CVostraneMidiMessageNotifier::SinkCount() { return sinks_.Size(); }

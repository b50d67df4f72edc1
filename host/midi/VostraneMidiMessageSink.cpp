#include "host/midi/VostraneMidiMessageSink.h"

#include <algorithm>

void CVostraneMidiMessageNotifier::OnShortMessage(const uint8_t* bytes, uint32_t time) {
  std::lock_guard<std::mutex> lock(lock_);
  for (VVostraneMidiMessageSink* s : sinks_) s->OnShortMessage(bytes, time);
}

void CVostraneMidiMessageNotifier::OnRealTime(const uint8_t* bytes, uint32_t time) {
  std::lock_guard<std::mutex> lock(lock_);
  for (VVostraneMidiMessageSink* s : sinks_) s->OnRealTime(bytes, time);
}

void CVostraneMidiMessageNotifier::OnSystemCommon(const uint8_t* bytes, uint32_t time) {
  std::lock_guard<std::mutex> lock(lock_);
  for (VVostraneMidiMessageSink* s : sinks_) s->OnSystemCommon(bytes, time);
}

void CVostraneMidiMessageNotifier::OnSysex(const CVostraneSysexMessage& message, uint32_t time) {
  std::lock_guard<std::mutex> lock(lock_);
  for (VVostraneMidiMessageSink* s : sinks_) s->OnSysex(message, time);
}

int CVostraneMidiMessageNotifier::AddSink(VVostraneMidiMessageSink* sink) {
  if (!sink) return kMidiNullArgument;
  std::lock_guard<std::mutex> lock(lock_);
  if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) return kMidiAlreadyPresent;
  sinks_.push_back(sink);
  return kMidiOk;
}

int CVostraneMidiMessageNotifier::RemoveSink(VVostraneMidiMessageSink* sink) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = std::find(sinks_.begin(), sinks_.end(), sink);
  if (it == sinks_.end()) return kMidiNotPresent;
  sinks_.erase(it);
  return kMidiOk;
}

size_t CVostraneMidiMessageNotifier::SinkCount() {
  std::lock_guard<std::mutex> lock(lock_);
  return sinks_.size();
}

/*
 * The key list is worked out once, in the constructor, and does not change afterwards. The
 * template side stores each run parameter under a fixed id and reads it back by the same id.
 * Loading also normalizes the layer count, so parameters can come back different from what was
 * stored.
 */
#include "dialogs/Tonegrabber.h"

#include <algorithm>

Tonegrabber::Tonegrabber(const TonegrabParameters& p) : CTonegrabProgram(p), name_(p.name) {
  // The high note ends the list even where the interval steps over it; a
  // step of less than one would never get there, so it ends the list at once.
  int key = p.lowNote;
  // Low 36, high 43 and interval 3 give 36, 39, 42, 43. A low note above the high one gives just
  // the two notes, since the clamp below lands on the high note at once.
  for (;;) {
    notes_.push_back(key);
    // The size test stops a very wide range at 129 keys, even if the high note has not been
    // reached.
    if (key == p.highNote || notes_.size() > 128) break;
    if (p.noteInterval < 1) {
      notes_.push_back(p.highNote);
      break;
    }
    key = std::min(key + p.noteInterval, p.highNote);
  }
}

TonegrabTemplate::TonegrabTemplate() {
  module = kKind;
}

TonegrabTemplate::TonegrabTemplate(const std::u16string& templateName, const TonegrabParameters& parameters)
    : TonegrabTemplate() {
  name = templateName;
  StoreParameters(parameters);
}

void TonegrabTemplate::StoreParameters(const TonegrabParameters& p) {
  SetValue(kLowNote, ControlValue::Int(p.lowNote));
  SetValue(kHighNote, ControlValue::Int(p.highNote));
  SetValue(kNoteInterval, ControlValue::Int(p.noteInterval));
  SetValue(kLowVelocity, ControlValue::Int(p.lowVelocity));
  SetValue(kHighVelocity, ControlValue::Int(p.highVelocity));
  SetValue(kVelocityCount, ControlValue::Int(p.velocityCount));
  SetValue(kKeyDownTime, ControlValue::Float(p.keyDownTime));
  SetValue(kKeyUpTime, ControlValue::Float(p.keyUpTime));
  SetValue(kPauseTime, ControlValue::Float(p.pauseTime));
  SetValue(kKeyScaling, ControlValue::Int(p.keyScaling ? 1 : 0));
}

// Bools are read apart from ints so that any nonzero state comes back as exactly 1.
int32_t TonegrabTemplate::GetInt(int32_t id) {
  const ControlValue& v = values[id];
  return v.kind == kCorvelValueBool ? (v.AsBool() != 0 ? 1 : 0) : v.AsInt();
}

float TonegrabTemplate::GetFloat(int32_t id) { return values[id].AsFloat(); }

int TonegrabTemplate::LoadParameters(const std::u16string& templateName, TonegrabParameters* p) {
  // The name must be set first: the file read is handed only this entry, whose kind the
  // constructor has already filled in.
  name = templateName;
  const int status = LoadTemplateFile(*this);
  // The parameters are overwritten whatever the status says, so a caller that wants to keep its
  // old ones must load into a copy.
  p->lowNote = GetInt(kLowNote);
  p->highNote = GetInt(kHighNote);
  p->noteInterval = GetInt(kNoteInterval);
  p->lowVelocity = GetInt(kLowVelocity);
  p->highVelocity = GetInt(kHighVelocity);
  p->velocityCount = GetInt(kVelocityCount);
  // A count of 200 becomes 127; a count of 0 becomes 1, with the low velocity raised or lowered to
  // the high one.
  if (p->velocityCount > 1) {
    p->velocityCount = std::min(p->velocityCount, 127);
  } else {
    p->velocityCount = 1;
    p->lowVelocity = p->highVelocity;
  }
  p->keyDownTime = GetFloat(kKeyDownTime);
  p->keyUpTime = GetFloat(kKeyUpTime);
  p->pauseTime = GetFloat(kPauseTime);
  p->keyScaling = GetInt(kKeyScaling) != 0;
  return status;
}

/*
 * Computes the keys, velocity layers and key scaling of a sampling plan on demand from settings
 * fixed at construction, so a caller needs to keep only a note index and a layer index.
 */
#include "dsp/CTonegrabProgram.h"

#include <cmath>

CTonegrabProgram::CTonegrabProgram(const TonegrabParameters& p)
    : lowNote_(p.lowNote),
      highNote_(p.highNote),
      noteInterval_(p.noteInterval),
      lowVelocity_(p.lowVelocity),
      highVelocity_(p.highVelocity),
      velocityCount_(p.velocityCount),
      keyDownTime_(p.keyDownTime),
      keyUpTime_(p.keyUpTime),
      pauseTime_(p.pauseTime),
      keyScaling_(p.keyScaling) {}

int CTonegrabProgram::NoteAt(int index) const {
  const long long key = lowNote_ + static_cast<long long>(index) * noteInterval_;
  return key < highNote_ ? static_cast<int>(key) : highNote_;
}

int CTonegrabProgram::NoteCount() const {
  // An interval of 0 or less would never reach the high note: one key then.
  if (noteInterval_ < 1) return 1;
  // Keys 60 to 67 at interval 5 count 3: 60, 65 and a last step that NoteAt caps at 67.
  int count = 1;
  for (int key = lowNote_; key < highNote_; key += noteInterval_) ++count;
  return count;
}

int CTonegrabProgram::VelocityAt(int layer) const {
  // A single layer uses the high velocity and avoids dividing by zero; four layers over 20 to 127
  // give 20, 56, 91 and 127.
  if (velocityCount_ <= 1) return highVelocity_;
  const float step = static_cast<float>(highVelocity_ - lowVelocity_) / static_cast<float>(velocityCount_ - 1);
  return static_cast<int>(std::round(static_cast<float>(lowVelocity_) + static_cast<float>(layer) * step));
}

float CTonegrabProgram::KeyScaleFactor(int note) const {
  float factor = 1.0f;
  if (!keyScaling_) return factor;
  int n = note - lowNote_;
  if (n <= 0) return factor;
  // Fourteen semitones above the low note give 0.8 × 0.9815765², about 0.771.
  for (int octaves = n / 12; octaves > 0; --octaves) factor *= 0.8f;
  for (int semitones = n % 12; semitones > 0; --semitones) factor *= 0.9815765f;
  return factor;
}

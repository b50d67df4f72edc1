/*
 * Runs the envelope as a state machine that moves by one increment per block. Trigger copies the
 * record's segments and calls the Enter functions, which set stage and increment and return the
 * level to output; a segment whose step is exactly 1.0 is passed over in favour of the next.
 * Process adds the increment, tests whether the segment has ended and enters the following one.
 * Configure has to run before Trigger, which reads the record and the modes set there.
 */
#include "engine/mod/CorvelRTEnvelope.h"

#include <cmath>

#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelTables.h"
#include "model/CorvelModulator.h"

CCorvelRTEnvelope::CCorvelRTEnvelope(const CCorvelMidiState* midi, const CCorvelRateTables* tables, bool curve)
    : CCorvelRTModulator(midi, tables), attackCurve(curve) {
  for (CCorvelScaledDestination* d : {&ratesInput, &attackInput, &decayInput, &releaseInput}) d->scale = 0.5f;
}

const CCorvelEnvelope* CCorvelRTEnvelope::Record() const { return static_cast<const CCorvelEnvelope*>(record); }

void CCorvelRTEnvelope::Configure(const CCorvelEnvelope* r) {
  CCorvelRTModulator::Configure(r);
  curvedOutput = 0;
  flatTime = 0;
  // The record's mode selects tempo timing, whereas the member called mode takes the record's
  // repeat field below.
  tempoMode = r && r->mode == 2;
  for (CCorvelScaledDestination* d : {&ratesInput, &attackInput, &decayInput, &releaseInput}) {
    d->Reset(0.0f);
    d->scale = tempoMode ? 1.0f : 0.5f;
  }
  sustainInput.Reset(0.0f);
  mode = r ? r->repeat : 0;
}

float CCorvelRTEnvelope::EnvelopeStep(double t) const {
  return static_cast<float>(CorvelTableAt(tables->envelope, t));
}

// Modulation is subtracted from the stored rate, so a positive input reads an earlier table
// position. In tempo mode the table value is multiplied by the distance to travel, which makes the
// duration independent of that distance: 0.5 at 0.1 per unit gives steps of 0.05, ten blocks, the
// same as 1.0 in steps of 0.1.
float CCorvelRTEnvelope::Step(int s) {
  float t = rates[s] - ratesInput.Read();
  t -= s < 2 ? attackInput.Read() : (s < 4 ? decayInput.Read() : releaseInput.Read());
  if (!tempoMode) return EnvelopeStep(t);
  float span;
  switch (s) {
    case 0: span = std::fabs(levels[0] - startLevel); break;
    case 1: span = std::fabs(levels[1] - levels[0]); break;
    case 2: span = std::fabs(levels[2] - levels[1]); break;
    case 3: span = std::fabs(levels[3] + sustainInput.Read() - levels[2]); break;
    case 4: span = std::fabs(levels[4] - releaseStart); break;
    default: span = std::fabs(levels[5] - levels[4]); break;
  }
  // Process times a flat segment by counting flatTime from 0 to 1, so it needs a nonzero step; a
  // span of 0 would keep it from ending.
  if (s <= 2 && span == 0) span = 1;
  const double v = span * CorvelTableAt(tables->envelopeTempo, t) * CurrentTempo();
  // The cap has to be exactly 1.0, since the Enter functions compare against that value to skip a
  // segment.
  return static_cast<float>(v < 1 ? v : 1.0);
}

// Interpolates in a table of 257 points and holds the ends: x = 0.501953125 gives p = 128.5,
// halfway between entries 128 and 129.
float CCorvelRTEnvelope::Curve(float x) const {
  const CCorvelFloatTable* t = tables->gmPan;
  const float p = 256 * x;
  const int i = static_cast<int>(p);
  if (p < 0 || i < 0) return t->data[0];
  if (i >= 256) return t->data[256];
  return t->data[i] + (t->data[i + 1] - t->data[i]) * (p - i);
}

float CCorvelRTEnvelope::EnterAttack1() {
  // Set before Step(0), which measures the tempo-mode distance from startLevel.
  startLevel = output;
  stage = kAttack1;
  const float s = Step(0);
  if (s != 1.0f) {
    increment = Direction(levels[0], startLevel) * s;
    return startLevel;
  }
  return EnterAttack2();
}

float CCorvelRTEnvelope::EnterAttack2() {
  const float s1 = Step(1);
  if (s1 != 1.0f) {
    stage = kAttack2;
    increment = Direction(levels[1], levels[0]) * s1;
    return levels[0];
  }
  const float s2 = Step(2);
  if (s2 != 1.0f) {
    stage = kDecay1;
    increment = Direction(levels[2], levels[1]) * s2;
    return levels[1];
  }
  return EnterDecay2();
}

float CCorvelRTEnvelope::EnterDecay1() {
  const float s = Step(2);
  if (s != 1.0f) {
    stage = kDecay1;
    increment = Direction(levels[2], levels[1]) * s;
    return levels[1];
  }
  return EnterDecay2();
}

float CCorvelRTEnvelope::EnterDecay2() {
  const float target = Sustain();
  const float s = Step(3);
  if (s != 1.0f) {
    stage = kDecay2;
    increment = Direction(target, levels[2]) * s;
    return levels[2];
  }
  stage = kSustain;
  increment = 0;
  return target;
}

float CCorvelRTEnvelope::EnterRelease() {
  // Release leaves from the curved level while an attack is running, so this must read stage
  // before the next line changes it. Step(4) also needs releaseStart in tempo mode.
  releaseStart = attackCurve && stage <= kAttack2 ? curvedOutput : output;
  stage = kRelease1;
  if (releaseStart != levels[4]) {
    const float s = Step(4);
    if (s != 1.0f) {
      increment = Direction(levels[4], releaseStart) * s;
      return releaseStart;
    }
  }
  return EnterRelease2();
}

float CCorvelRTEnvelope::EnterRelease2() {
  const float s = Step(5);
  if (s != 1.0f) {
    stage = kRelease2;
    increment = Direction(levels[5], levels[4]) * s;
    return levels[4];
  }
  stage = kDone;
  increment = 0;
  return levels[5];
}

void CCorvelRTEnvelope::CopySegments() {
  const CCorvelEnvelope* r = Record();
  for (int s = 0; s < 6; ++s) {
    levels[s] = r ? r->segments[s].level : 0.0f;
    rates[s] = r ? r->segments[s].rate : 0.0f;
  }
  flat[0] = levels[0] == 0;
  flat[1] = levels[1] == levels[0];
  flat[2] = levels[2] == levels[1];
}

void CCorvelRTEnvelope::Trigger() {
  started = true;
  CopySegments();
  output = EnterAttack1();
  curvedOutput = attackCurve && stage <= kAttack2 ? Curve(output) : output;
}

// Joins the segment the other envelope is in, but from the start of that segment with this
// envelope's own levels. Only the first attack carries on from the copied output, which is why
// output is set before the switch.
void CCorvelRTEnvelope::TriggerFrom(const CCorvelRTEnvelope& other) {
  started = true;
  CopySegments();
  output = other.output;
  curvedOutput = other.curvedOutput;
  stage = other.stage;
  if (stage == kRelease1 || stage == kRelease2 || stage == kDamp || stage == kDone) stage = kAttack1;
  switch (stage) {
    case kAttack1: output = EnterAttack1(); break;
    case kAttack2: output = EnterAttack2(); break;
    case kDecay1: output = EnterDecay1(); break;
    case kDecay2: output = EnterDecay2(); break;
    default:
      stage = kSustain;
      increment = 0;
      output = Sustain();
      break;
  }
}

void CCorvelRTEnvelope::Release() {
  // Mode 2 ignores the release call, because Process enters the release by itself once sustain is
  // reached.
  if (mode != 2) output = EnterRelease();
}

void CCorvelRTEnvelope::Damp(bool slow) {
  releaseStart = attackCurve && stage <= kAttack2 ? curvedOutput : output;
  const float s = EnvelopeStep(slow ? 0.02734375 : 0.0009765625);
  increment = releaseStart <= 0 ? s : -s;
  stage = kDamp;
}

void CCorvelRTEnvelope::Process() {
  float level = output;
  // The stage test comes first because flat has entries for segments 0 to 2 only.
  if (stage <= kDecay1 && flat[stage])
    flatTime += increment;
  else
    level += increment;
  // Stays in a segment while the level has not reached its target from the
  // side it started on; the increment is recomputed, so rate modulation acts
  // from the next block on.
  auto stay = [&](int s, float target, float from) {
    const bool rising = target >= from;
    if (rising ? level < target : level > target) {
      increment = (rising ? 1.0f : -1.0f) * Step(s);
      return true;
    }
    return false;
  };
  switch (stage) {
    case kAttack1:
    case kAttack2:
    case kDecay1: {
      const int s = stage;
      const float from = s == 0 ? startLevel : levels[s - 1];
      bool advance;
      if (flat[s]) {
        // With a step of 0.25 flatTime reads 0.25, 0.5, 0.75 and 1.0, so the segment ends on the
        // fourth block.
        advance = !(flatTime < 1);
        if (!advance)
          increment = Step(s);
        else
          flatTime = 0;
      } else {
        advance = !stay(s, levels[s], from);
      }
      // The Enter functions replace level, so an overshoot past the target is dropped and the next
      // segment starts at the exact stored level.
      if (advance) level = s == 0 ? EnterAttack2() : (s == 1 ? EnterDecay1() : EnterDecay2());
      break;
    }
    case kDecay2: {
      // The target is read anew each block, so the decay follows a modulated sustain level and may
      // even change direction.
      const float target = Sustain();
      if (!stay(3, target, levels[2])) {
        stage = kSustain;
        increment = 0;
        level = target;
      }
      break;
    }
    case kRelease1:
      if (!stay(4, levels[4], releaseStart)) level = EnterRelease2();
      break;
    case kRelease2:
      if (!stay(5, levels[5], levels[4])) {
        stage = kDone;
        increment = 0;
        level = levels[5];
      }
      break;
    case kSustain:
      // EnterRelease and EnterAttack1 take their starting level from output, hence the assignment
      // before each call. Adding the increment makes the first step in this same block, so a loop
      // does not pause here for another one.
      if (mode == 2) {
        output = level;
        level = EnterRelease() + increment;
      } else if (mode == 1) {
        output = level;
        level = EnterAttack1() + increment;
      } else {
        level = Sustain();
      }
      break;
    case kDamp:
      // Damping ends on reaching or crossing zero from the side it started on; a start at exactly
      // 0 ends on the first block.
      if (releaseStart > 0 ? !(level > 0) : !(level < 0)) {
        stage = kDone;
        increment = 0;
        level = 0;
      }
      break;
    default:
      break;
  }
  output = level;
  curvedOutput = attackCurve && stage <= kAttack2 ? Curve(output) : output;
}

/*
 * Turns a stored table of up to 64 values into a control signal with trigger and gate outputs. A
 * start runs Begin, then SetPosition if UsesClock agrees, then Finish; after that Advance is
 * called once per block. Begin has to come first because it sets lastStep, which the others rely
 * on. The step, phase and travel flags carry over between blocks, and Glide reads them to pick the
 * neighbouring value.
 */
#include "engine/mod/CorvelStepSequence.h"

#include <cmath>

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Truncation toward zero that a huge or NaN value cannot overflow.
int32_t TruncSteps(float x) {
  // NaN is the one value unequal to itself. The bounds of 1024 lie far outside 0..63, so they do
  // not alter the clamped result.
  if (!(x == x)) return 0;
  if (x > 1024.0f) return 1024;
  if (x < -1024.0f) return -1024;
  return static_cast<int32_t>(x);
}

}  // namespace

void CCorvelStepSequence::Configure(const float* v, const uint8_t* f, int32_t len, int32_t dir, int32_t mode,
                                    bool smoothOn) {
  values = v;
  flags = f;
  // This is the index of the last step, not a count, so 63 plays all 64 entries.
  length = Clamp(len, 0, kSteps - 1);
  direction = Clamp(dir, kStepForward, kStepOneShot);
  startMode = Clamp(mode, kStepStartKey, kStepStartChannel);
  smooth = smoothOn;
  lastStep = length;
  movingForward = pendulumUp = true;
  finished = false;
}

int32_t CCorvelStepSequence::UpdateLastStep(float lengthModulation) {
  // A length of 15 with modulation 0.25 gives 31, while modulation -1 gives -49, held at 0.
  lastStep = Clamp(length + TruncSteps(64.0f * lengthModulation), 0, kSteps - 1);
  return lastStep;
}

void CCorvelStepSequence::Begin(float lengthModulation) {
  phase = -1.0f;
  step = 0;
  finished = false;
  placed = false;
  UpdateLastStep(lengthModulation);
}

bool CCorvelStepSequence::UsesClock(bool channelKeysHeld) const {
  if (lastStep == 0 || direction == kStepOneShot) return false;
  if (startMode == kStepStartChannel) return channelKeysHeld;
  return startMode == kStepStartFreeRun;
}

void CCorvelStepSequence::SetPosition(double x) {
  // NaN fails the first test, and the upper bound keeps the conversion to a 64-bit integer
  // defined.
  if (!(x >= 0.0) || x > 1e15) x = 0.0;
  // A step lasts 2.0 phase units: x = 7 gives s = 3.5, so three whole steps and a phase of 0.
  const double s = 0.5 * x;
  const int64_t n = static_cast<int64_t>(s);
  const int64_t span = lastStep + 1;
  // The step a sequence running since the reference block has reached, in its
  // own direction of travel, so that voices started at different times agree.
  if (direction == kStepPendulum && lastStep > 0) {
    // With lastStep 3 the steps run 0,1,2,3,2,1,0. A return to 0 still counts as downward,
    // matching the state Advance leaves there.
    const int64_t k = n % (2 * static_cast<int64_t>(lastStep));
    const bool up = k <= lastStep && !(k == 0 && n > 0);
    step = static_cast<int32_t>(k <= lastStep ? k : 2 * lastStep - k);
    pendulumUp = movingForward = up;
  } else if (direction == kStepBackward) {
    step = static_cast<int32_t>(lastStep - n % span);
  } else {
    step = static_cast<int32_t>(n % span);
  }
  placed = true;
  phase = static_cast<float>((s - static_cast<double>(n)) * 2.0 - 1.0);
}

void CCorvelStepSequence::Finish(float directionModulation, CCorvelNoise& noise) {
  if ((direction == kStepBackward && directionModulation == 0.0f) || directionModulation < 0.0f) {
    movingForward = false;
    if (!placed && startMode != kStepStartFreeRun) step = lastStep;
  } else if (direction == kStepRandom) {
    step = RandomStep(noise);
  }
  output = Glide();
  triggerOutput = gateOutput = Flag(step);
}

void CCorvelStepSequence::Advance(double inc, float lengthModulation, float directionModulation,
                                  CCorvelNoise& noise) {
  if (direction == kStepOneShot && (finished || step >= length + 1)) return;
  output = Glide();
  phase = static_cast<float>(phase + inc);
  // The trigger lasts a single block, while the gate holds until the step changes.
  if (phase < 1.0f) {
    triggerOutput = 0;
    return;
  }
  // Subtracting 2 instead of resetting to -1 keeps the overshoot, so timing does not drift.
  phase -= 2.0f;
  UpdateLastStep(lengthModulation);
  int32_t d = direction;
  if ((d == kStepForward || d == kStepBackward) && directionModulation != 0.0f)
    d = directionModulation < 0.0f ? kStepBackward : kStepForward;
  movingForward = true;
  switch (d) {
    case kStepForward: Forward(); break;
    case kStepBackward: Backward(); break;
    case kStepPendulum:
      if (pendulumUp) {
        if (++step > lastStep) {
          step = lastStep - 1 < 0 ? 0 : lastStep - 1;
          pendulumUp = false;
          movingForward = false;
        }
      } else {
        if (--step < 0) {
          step = lastStep <= 1 ? lastStep : 1;
          pendulumUp = true;
        } else {
          movingForward = false;
        }
      }
      break;
    case kStepRandom: step = RandomStep(noise); break;
    case kStepBrownian:
      if (noise.Next() >= -0.8f) Forward();
      else Backward();
      break;
    case kStepOneShot:
      if (++step > lastStep || step >= kSteps) {
        finished = true;
        triggerOutput = gateOutput = 0;
        return;
      }
      break;
    default: break;
  }
  triggerOutput = gateOutput = Flag(step);
}

void CCorvelStepSequence::Forward() {
  if (++step > lastStep) step = 0;
}

void CCorvelStepSequence::Backward() {
  if (--step < 0) step = lastStep;
  // A shortened sequence can leave the step beyond its new end.
  if (step > lastStep) step = lastStep;
  movingForward = false;
}

int32_t CCorvelStepSequence::RandomStep(CCorvelNoise& noise) const {
  // With lastStep 7, noise of 0.5 picks step 4; a magnitude of exactly 1 would give 8 and is
  // clamped to 7.
  return Clamp(static_cast<int32_t>((lastStep + 1) * std::fabs(noise.Next())), 0, lastStep);
}

float CCorvelStepSequence::Glide() const {
  if (!values) return output;
  const float c = values[step];
  if (!smooth) return c;
  int32_t n;
  if (movingForward) {
    n = step + 1;
    if (n > lastStep) {
      // A one-shot holds its last value instead of gliding back toward step 0.
      if (direction == kStepOneShot) return c;
      n = (direction == kStepPendulum && lastStep > 0) ? step - 1 : 0;
    }
  } else {
    n = step - 1;
    if (n < 0) n = direction == kStepPendulum ? (lastStep <= 0 ? lastStep : step + 1) : lastStep;
  }
  n = Clamp(n, 0, kSteps - 1);
  return (phase + 1.0f) * 0.5f * (values[n] - c) + c;
}

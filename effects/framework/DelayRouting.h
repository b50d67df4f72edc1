#pragma once
// What the two stereo delays share: the four topologies of their delay-mode
// list, which route the inputs and the fed-back echoes between the two
// lines, and the cutoff of the damping in their feedback.
#include <cstdint>

#include "effects/framework/FxMath.h"

namespace fx {

// One frame. stepL and stepR feed their line with x and return its echo,
// which is also what that side feeds back: echoL and echoR hold the echoes
// of the previous frame on entry and this frame's on return.
template <class StepL, class StepR>
inline void RouteDelays(int32_t mode, float l, float r, float fb, float& echoL, float& echoR, StepL&& stepL,
                        StepR&& stepR) {
  switch (mode) {
    case 0:  // "Discrete stereo"
      echoL = stepL(l + fb * echoL);
      echoR = stepR(r + fb * echoR);
      break;
    case 1:  // "Ping Pong, stereo"
      echoL = stepL(r + fb * echoR);
      echoR = stepR(l + fb * echoL);
      break;
    case 2:  // "Ping Pong, mono, L->R"
      echoL = stepL((l + r) * 0.5f + fb * echoR);
      echoR = stepR(echoL);
      break;
    default:  // "Ping Pong, mono, R->L"
      echoR = stepR((l + r) * 0.5f + fb * echoL);
      echoL = stepL(echoR);
      break;
  }
}

// The HF Damping setting 0..1 as the cutoff of the echoes' lowpass: 6000 Hz
// at 0; 20000 Hz at 1, above the one-pole's limit, so no damping.
inline float EchoDampingCutoff(float setting) { return Clamp(setting, 0, 1) * 14000 + 6000; }

}  // namespace fx

#pragma once
// The oscillator of the audition player. It plays like a zone's oscillator but
// reads every frame through the sample's own accessors, so it can play any kind
// of sample (edit copies over a mapped file, audition copies of streamed
// samples) and the sample editor may change frames while they sound. It always
// renders a stereo block.
#include "engine/osc/CorvelRTOscillator.h"

class CCorvelRTAuditionOscillator : public CCorvelRTOscillator {
 public:
  using CCorvelRTOscillator::CCorvelRTOscillator;
  ~CCorvelRTAuditionOscillator() override = default;

  void LinearMono16(CCorvelBuffer *out) override;
  void LinearMonoFloat(CCorvelBuffer *out) override;
  void SincMono16(CCorvelBuffer *out) override;
  void SincMonoFloat(CCorvelBuffer *out) override;
  void LinearStereo16(CCorvelBuffer *out) override;
  void LinearStereoFloat(CCorvelBuffer *out) override;
  void SincStereo16(CCorvelBuffer *out) override;
  void SincStereoFloat(CCorvelBuffer *out) override;
  void RefreshGuardFrames(double loopStart, double loopEnd) override;
  void ClearEndGuardFrames() override;

  // The channel the right side reads: a mono sample answers with its first.
  int RightChannel() const;

 private:
  void AsStereo(CCorvelBuffer *out, void (CCorvelRTAuditionOscillator::*loop)(CCorvelBuffer *));
};

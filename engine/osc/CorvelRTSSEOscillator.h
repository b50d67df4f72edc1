#pragma once
// The oscillator the engine plays zones with on x86-64: the 8-tap kernel on
// vectors, several frames at a time in the forward loops, and reverse
// playback, which the plain class leaves silent.
#include "engine/osc/CorvelRTOscillator.h"

class UCvRTSSEOscillatorCreator : public UCvRTOscillatorCreator {
 public:
  explicit UCvRTSSEOscillatorCreator(const CCorvelRateTables* tables = nullptr);
  ~UCvRTSSEOscillatorCreator() override;

  void* rawScratch = nullptr;
  float* scratch = nullptr;  // 16 floats on a 16-byte boundary
};

class CCorvelRTSSEOscillator : public CCorvelRTOscillator {
 public:
  using CCorvelRTOscillator::CCorvelRTOscillator;
  ~CCorvelRTSSEOscillator() override = default;

  void SincMono16(CCorvelBuffer* out) override;
  void SincMonoFloat(CCorvelBuffer* out) override;
  void ReverseLinearMono16(CCorvelBuffer* out) override;
  void ReverseLinearStereo16(CCorvelBuffer* out) override;
  void ReverseLinearMonoFloat(CCorvelBuffer* out) override;
  void ReverseLinearStereoFloat(CCorvelBuffer* out) override;
  void ReverseSincMono16(CCorvelBuffer* out) override;
  void ReverseSincMonoFloat(CCorvelBuffer* out) override;
  void ReverseSincStereo16(CCorvelBuffer* out) override;
  void ReverseSincStereoFloat(CCorvelBuffer* out) override;
  void SincStereo16(CCorvelBuffer* out) override;
  void SincStereoFloat(CCorvelBuffer* out) override;
  bool StreamSincMono16(CCorvelBuffer* out) override;
  bool StreamSincMonoFloat(CCorvelBuffer* out) override;
  bool StreamSincStereo16(CCorvelBuffer* out) override;
  bool StreamSincStereoFloat(CCorvelBuffer* out) override;
  void LaneSinc16(CCorvelBuffer* out, const int16_t*& data, int n, float ratio, double& phase) override;
  void LaneSincFloat(CCorvelBuffer* out, const float*& data, int n, float ratio, double& phase) override;
  bool StreamLaneSinc16(CCorvelBuffer* out, int channel, int n, float ratio, double& phase) override;
  bool StreamLaneSincFloat(CCorvelBuffer* out, int channel, int n, float ratio, double& phase) override;
  void SpeedLinearMono16(CCorvelBuffer* out) override;
  void SpeedLinearStereo16(CCorvelBuffer* out) override;
  void SpeedSincMono16(CCorvelBuffer* out) override;
  void SpeedSincStereo16(CCorvelBuffer* out) override;
  void SpeedLinearMonoFloat(CCorvelBuffer* out) override;
  void SpeedLinearStereoFloat(CCorvelBuffer* out) override;
  void SpeedSincMonoFloat(CCorvelBuffer* out) override;
  void SpeedSincStereoFloat(CCorvelBuffer* out) override;
  bool StreamSpeedLinearMono16(CCorvelBuffer* out) override;
  bool StreamSpeedSincMono16(CCorvelBuffer* out) override;
  bool StreamSpeedSincMonoFloat(CCorvelBuffer* out) override;
  bool StreamSpeedLinearStereo16(CCorvelBuffer* out) override;
  bool StreamSpeedLinearMonoFloat(CCorvelBuffer* out) override;
  bool StreamSpeedLinearStereoFloat(CCorvelBuffer* out) override;
  bool StreamSpeedSincStereo16(CCorvelBuffer* out) override;
  bool StreamSpeedSincStereoFloat(CCorvelBuffer* out) override;

  // The band cached by the reverse loops before their frame loop.
  void CacheKernel(float r);

  const float* kernelRows = nullptr;
  const float* kernelPairs = nullptr;
  float kernelPhases = 4096.0f;
  int32_t kernelShift = 2;
  int32_t kernelMirror = 16384;
  // Per-grain stream data of the speed mode (16-bit and float, left and right).
  const void* speedStreamData[8] = {};
};

// The 8-tap loops run on 256-bit vectors where the processor has them, chosen
// when the library loads; off (for comparisons), they run on 128-bit vectors.
// Both give the same output. Returns the form in force.
bool CorvelUseWideKernels(bool on);
bool CorvelWideKernels();

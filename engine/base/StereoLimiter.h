#pragma once
// The output limiter of the main and aux buses: a per-frame gain that drops one
// attack step per frame while either channel would pass the threshold and
// recovers by release steps otherwise. There is no look-ahead, so the first
// frames of a transient pass above the threshold.
#include <cstdint>

// A stereo processor that runs in place on interleaved frames.
class CStereoRTFilter {
 public:
  virtual ~CStereoRTFilter() {}
  virtual void Reset() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void ProcessFrame(float& left, float& right) = 0;
  virtual void Process(float* frames, int count) = 0;
};

class CStereoLimiter : public CStereoRTFilter {
 public:
  static constexpr int kRows = 9;
  static const float kReleaseTable[kRows];
  static const float kAttackTable[kRows];
  // No limited frame reaches it: just below full scale, so that a signal
  // up to full scale is limited by the gain steps alone.
  static constexpr float kCeiling = 0.999f;

  CStereoLimiter() { Reset(); }

  void Reset() override;
  void SetEnabled(bool enabled) override;
  // Limits whatever the enabled flag says.
  void ProcessFrame(float& left, float& right) override;
  // Nothing while disabled.
  void Process(float* frames, int count) override;
  // Settings 0..107 pick a row by twelves; anything above keeps the slowest
  // row and anything below the fastest, so no value reads past the tables.
  void SetRelease(int setting);

  bool Enabled() const { return enabled_; }
  // Silence through it stays silence and leaves it as it is.
  bool AtRest() const { return !enabled_ || (gain_ == 1.0f && release_ >= 1.0f); }
  float Gain() const { return gain_; }
  float LowestGain() const { return lowest_; }
  float Threshold() const { return threshold_; }
  int ReleaseSetting() const { return setting_; }
  float ReleaseFactor() const { return release_; }
  float AttackFactor() const { return attack_; }
  void ResetMeter() { lowest_ = 1.0f; }

 private:
  // Whether any of n samples is above threshold in magnitude.
  static bool AnyAbove(const float* samples, int n, float threshold);

  bool enabled_ = true;
  float gain_ = 1.0f;
  float threshold_ = 0.63f;
  float release_ = 1.0f;
  float attack_ = 1.0f;
  int setting_ = 50;
  float lowest_ = 1.0f;
};

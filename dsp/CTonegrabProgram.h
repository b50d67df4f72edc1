#pragma once
// The auto-sampler's note plan: which keys are played, at which velocity
// layers, and how long each key is held, rings on and waits. The run plays
// it; the acquire side reads it again to cut the recording.
#include <string>

// The values of a plan as the auto-sampler's dialog gathers them.
struct TonegrabParameters {
  int lowNote = 0;
  int highNote = 0;
  int noteInterval = 1;  // semitones, at least 1
  int lowVelocity = 0;
  int highVelocity = 0;
  int velocityCount = 1;
  float keyUpTime = 0;    // seconds
  float keyDownTime = 0;  // seconds
  float pauseTime = 0;    // seconds
  bool keyScaling = false;
  std::u16string name;
};

class CTonegrabProgram {
 public:
  static constexpr float kShortestPause = 0.05f;

  CTonegrabProgram() = default;
  explicit CTonegrabProgram(const TonegrabParameters& p);
  virtual ~CTonegrabProgram() = default;

  virtual std::u16string Name() const = 0;
  virtual int LowNote() const { return lowNote_; }
  virtual int HighNote() const { return highNote_; }
  virtual int NoteInterval() const { return noteInterval_; }
  // min(low + i x interval, high).
  virtual int NoteAt(int index) const;
  // The keys from the low note in interval steps, the last one at the high note.
  virtual int NoteCount() const;
  virtual int LowVelocity() const { return lowVelocity_; }
  virtual int HighVelocity() const { return highVelocity_; }
  virtual int VelocityCount() const { return velocityCount_; }
  // The layers spread evenly from the low to the high velocity, rounded; the
  // high velocity alone with one layer.
  virtual int VelocityAt(int layer) const;
  // Seconds, shortened for higher keys when key scaling is on.
  virtual float KeyDownDuration(int note) const { return keyDownTime_ * KeyScaleFactor(note); }
  virtual float KeyUpDuration(int note) const { return keyUpTime_ * KeyScaleFactor(note); }
  virtual float PauseDuration() const { return pauseTime_ < kShortestPause ? kShortestPause : pauseTime_; }
  virtual float IsKeyScaled() const { return keyScaling_ ? 1.0f : 0.0f; }
  virtual float Reserved() const { return 0.0f; }
  virtual float StepDuration(int note) const { return PauseDuration() + KeyUpDuration(note) + KeyDownDuration(note); }

  // 1 without key scaling; 0.8 per octave above the low note, 0.8^(1/12) per
  // further semitone.
  float KeyScaleFactor(int note) const;

 protected:
  int lowNote_ = 0;
  int highNote_ = 0;
  int noteInterval_ = 1;
  int lowVelocity_ = 0;
  int highVelocity_ = 0;
  int velocityCount_ = 0;
  float keyDownTime_ = 0;
  float keyUpTime_ = 0;
  float pauseTime_ = 0;
  bool keyScaling_ = false;
};

class CTonegrabDefaultProgram : public CTonegrabProgram {
 public:
  using CTonegrabProgram::CTonegrabProgram;
  std::u16string Name() const override { return u"Default"; }
};

#pragma once
// The effect loader builds and deletes effect instances off the audio thread.
// The engine only wakes it (real-time) or lets it run its pending work inline
// (offline rendering); the work itself belongs to the effect-slot code.
class CCorvelEffectLoader {
 public:
  virtual ~CCorvelEffectLoader() {}
  virtual void Wake() {}
  virtual void RunNow() {}
};

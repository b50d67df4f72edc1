#pragma once
// What the engine knows of an auto-sampling run: one call at the end of every
// block, on the audio thread. The run must not allocate, lock or wait in it.
class CTonegrabRT {
 public:
  virtual ~CTonegrabRT() = default;
  virtual void Tick() {}
};

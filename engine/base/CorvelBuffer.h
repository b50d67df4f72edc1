#pragma once
// One block of 32-bit float audio, mono or interleaved stereo, on a 16-byte
// boundary with room for the sample count rounded up to four. Created outside
// the audio thread through the engine-part factory and never resized.
#include <cstdint>

class CCorvelBuffer {
 public:
  CCorvelBuffer(int frames, bool stereo);
  virtual ~CCorvelBuffer();
  CCorvelBuffer(const CCorvelBuffer&) = delete;
  CCorvelBuffer& operator=(const CCorvelBuffer&) = delete;

  virtual void SetStereo(bool stereo);
  virtual void Clear();
  virtual void Fill(float value);
  virtual void CopyFrom(const CCorvelBuffer& source);
  virtual void AddDenormalGuard();
  virtual float* AccumulateFrame(float left, float right);
  virtual void MixScaled(const CCorvelBuffer& source, float gain);
  // Writes the gain reached back through gain, so the ramp can continue.
  virtual void MixStereoAt(CCorvelBuffer& source, float* gain, float step, int startFrame);
  virtual void MixRamped(const CCorvelBuffer& source, float gain, float step);
  virtual void MixStereoFromCursor(const CCorvelBuffer& source, float gain, float step, int n);
  virtual void ScaleRamped(float leftGain, float rightGain, float leftStep, float rightStep);
  virtual void Scale(float gain);
  virtual void Add(const CCorvelBuffer& source);
  virtual void Multiply(const CCorvelBuffer& source);
  virtual float Peak() const;
  virtual void StereoPeaks(float* left, float* right) const;

  bool Valid() const { return data != nullptr; }
  void RewindCursors() { readCursor = writeCursor = data; }

  int32_t frames;
  bool stereo;
  int32_t count;
  float* data;
  float* readCursor;
  float* writeCursor;
  const float* denormalPattern = nullptr;  // not owned
  void* rawBlock;

 protected:
  // Count rounded up to a whole group of four.
  int Groups() const { return (count + 3) >> 2; }
};

// The same operations four floats at a time where it pays.
class CCorvelSSEBuffer : public CCorvelBuffer {
 public:
  CCorvelSSEBuffer(int frames, bool stereo);
  ~CCorvelSSEBuffer() override;

  void Clear() override;
  void CopyFrom(const CCorvelBuffer& source) override;
  void AddDenormalGuard() override;
  void MixScaled(const CCorvelBuffer& source, float gain) override;
  void MixRamped(const CCorvelBuffer& source, float gain, float step) override;
  void ScaleRamped(float leftGain, float rightGain, float leftStep, float rightStep) override;
  void Scale(float gain) override;
  void Add(const CCorvelBuffer& source) override;
  void StereoPeaks(float* left, float* right) const override;

  void* rawScratch;
  float* scratch;  // 0-7 working vectors, 8-11 hold -1, 12-15 hold 0
};

// A zone's gains into a stereo bus: left to left, right to right, left to
// right, right to left at the block's start, and each one's step a frame.
struct CorvelZoneGains {
  float ll, rr, lr, rl;
  float dll, drr, dlr, drl;
};

// A zone's n frames (mono or interleaved stereo) into a stereo bus's frames at
// w, added, or written over where add is false (the first zone into a bus
// nothing was cleared into). Returns the frame after the last one written.
float* CorvelMixZoneFrames(const float* source, float* w, int n, bool stereo, const CorvelZoneGains& gains, bool add);

// The per-voice buffer loops run on 256-bit vectors where the processor has
// them, chosen when the library loads; off (for comparisons), they run on
// 128-bit vectors. Both give the same output. Returns the form in force.
// Whether this processor runs the 256-bit forms of the engine's loops.
bool CorvelCpuHasAvx2();
bool CorvelUseWideBuffers(bool on);
bool CorvelWideBuffers();

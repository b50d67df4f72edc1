#pragma once
// Engines whose block render is stood in for by a known signal, so the
// devices' paths can be measured while the voice render is elsewhere.
#include <atomic>
#include <cmath>

#include "engine/core/CorvelEngine.h"
#include "engine/base/CorvelBuffer.h"

// Bus 0 carries frame n of the whole stream as value f(n); blocks follow on.
template <class Base>
class CountingEngine : public Base {
 public:
  template <class... A>
  explicit CountingEngine(A... a) : Base(a...) {}
  static float Value(long n, int side) { return static_cast<float>(((n * 7 + side * 3) % 2001) - 1000) / 1000.0f; }
  void ProcessBlock() override {
    Base::ProcessBlock();
    CCorvelBuffer* bus = this->Execution()->OutputBus(0);
    const int frames = this->Execution()->BlockSize();
    for (int i = 0; i < frames; ++i) {
      bus->data[2 * i] = Value(frame_ + i, 0);
      bus->data[2 * i + 1] = Value(frame_ + i, 1);
    }
    this->Execution()->MarkOutputsSounding();
    frame_ += frames;
    ++blocks;
  }
  void Reset(bool* outputsChanged) override {
    Base::Reset(outputsChanged);
    ++resets;
  }
  bool ApplyRoutingChange(bool* outputsChanged) override {
    const bool ran = Base::ApplyRoutingChange(outputsChanged);
    if (ran) ++resets;
    return ran;
  }
  long frame_ = 0;
  std::atomic<int> blocks{0};
  std::atomic<int> resets{0};
};

// A sine on bus 0 while a note is held, as the voices would play one.
template <class Base>
class NoteToneEngine : public Base, public CCorvelNoteObserver {
 public:
  static constexpr float kLevel = 0.5f;
  static constexpr double kFrequency = 1000.0;

  template <class... A>
  explicit NoteToneEngine(int rate, A... a) : Base(rate, a...), rate_(rate) {
    this->Execution()->SetNoteObserver(this);
  }
  void OnNoteOn(int channel, int key, int velocity, bool, int) override {
    noteChannel = channel;
    noteKey = key;
    noteVelocity = velocity;
    held.store(true);
    ++noteOns;
  }
  void OnNoteOff(int, int, int, bool) override {
    held.store(false);
    ++noteOffs;
  }
  void ProcessBlock() override {
    Base::ProcessBlock();
    CCorvelBuffer* bus = this->Execution()->OutputBus(0);
    const int frames = this->Execution()->BlockSize();
    for (int i = 0; i < frames; ++i) {
      const float v = held.load() ? kLevel * static_cast<float>(std::sin(phase_)) : 0.0f;
      if (held.load()) phase_ += 2 * M_PI * kFrequency / rate_;
      bus->data[2 * i] = bus->data[2 * i + 1] = v;
    }
    this->Execution()->MarkOutputsSounding();
  }
  std::atomic<bool> held{false};
  std::atomic<int> noteOns{0}, noteOffs{0};
  std::atomic<int> noteChannel{-1}, noteKey{-1}, noteVelocity{-1};

 private:
  int rate_;
  double phase_ = 0;
};

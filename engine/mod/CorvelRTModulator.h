#pragma once
// Control-rate modulation: destinations that sum their cord inputs lazily, and
// the base of every real-time modulator (start delay, retrigger, one output
// value per block).
#include <cstdint>

class CCorvelMidiState;
class CCorvelModulator;
class CCorvelRateTables;

// One cord's contribution to a destination. It lives with the cord, so that a
// destination holds only its own state however many cords it can take.
struct CorvelDestinationInput {
  float value = 0;
  CorvelDestinationInput* next = nullptr;
};

class CCorvelDestination {
 public:
  static constexpr int kInputs = 36;
  enum Rule : int32_t { kSum = 0, kProduct = 1, kScaledSum = 2, kSplitScaledSum = 3, kClampedSum = 4 };

  // Small and without a table of virtual functions: a voice reads dozens of
  // destinations each block, hundreds of voices at once.
  explicit CCorvelDestination(int32_t rule = kSum, float base = 0.0f)
      : base(base), value(base), rule(static_cast<int8_t>(rule)) {}
  float Evaluate();

  // The reading protocol: evaluate only when something changed since.
  float Read() {
    if (dirty) {
      dirty = false;
      Evaluate();
    }
    return value;
  }
  void SetBase(float b) {
    base = b;
    dirty = true;
  }
  // A cord writes its input only when the contribution changes.
  void SetInput(CorvelDestinationInput& in, float v) {
    if (in.value != v) {
      in.value = v;
      dirty = true;
    }
  }
  // A new cord's input joins after the others, at 0; false when all are taken.
  // An input already in the list stays where it is (a cord connected again
  // without its owner's reset), so the list never closes on itself.
  bool Attach(CorvelDestinationInput& in) {
    CorvelDestinationInput** end = &first;
    while (*end && *end != &in) end = &(*end)->next;
    if (!*end) {
      if (count >= kInputs) return false;
      in.next = nullptr;
      *end = &in;
      ++count;
    }
    in.value = 0;
    dirty = true;
    return true;
  }
  // Every input goes; the cords attach afresh.
  void DetachAll() {
    first = nullptr;
    count = 0;
    dirty = true;
  }
  void Reset(float b) {
    Rebase(b);
    DetachAll();
  }
  // A new base that the next read starts from, the inputs kept.
  void Rebase(float b) {
    base = value = b;
    dirty = true;
  }
  // Every attached input back to 0, without marking the destination.
  void ZeroInputs() {
    for (CorvelDestinationInput* i = first; i; i = i->next) i->value = 0;
  }

 protected:
  CorvelDestinationInput* first = nullptr;

 public:
  float base;
  float value;
  int16_t count = 0;
  int8_t rule;
  bool dirty = true;

 protected:
  bool scaled = false;  // a CCorvelScaledDestination, which the scaled rules need
};

class CCorvelScaledDestination : public CCorvelDestination {
 public:
  CCorvelScaledDestination() : CCorvelDestination(kScaledSum, 0.0f) { scaled = true; }
  float EvaluateScaled();

  float scale = 1.0f;
  float negativeScale = 0.0f;
};

class CCorvelRTModulator {
 public:
  CCorvelRTModulator(const CCorvelMidiState* midi, const CCorvelRateTables* tables) : midi(midi), tables(tables) {}
  virtual ~CCorvelRTModulator() = default;
  CCorvelRTModulator(const CCorvelRTModulator&) = delete;
  CCorvelRTModulator& operator=(const CCorvelRTModulator&) = delete;

  virtual void Trigger() { started = true; }
  virtual void CopyState(const CCorvelRTModulator& other) {
    delayPhase = other.delayPhase;
    output = other.output;
  }
  virtual void Release() {}
  virtual void Damp(bool /*slow*/) {}
  virtual void SetTempo(float tempo);
  virtual void Tick();
  virtual void Process() {}
  virtual bool IsFinished() const { return delayElapsed && output == 0.0f; }
  virtual void ParameterChanged(int32_t /*id*/) {}

  // The part of the set-up every modulator shares.
  void Configure(const CCorvelModulator* record);
  float CurrentTempo() const;

  bool started = false;
  bool delayElapsed = false;
  CCorvelDestination delayInput{CCorvelDestination::kSum, 0.0f};
  float delayPhase = 0;
  CCorvelDestination triggerInput{CCorvelDestination::kSum, 0.0f};
  float lastTrigger = 0;
  bool tempoSynced = false;
  int8_t delaySyncNote = 0;
  double syncedDelayIncrement = 1.0;
  const CCorvelModulator* record = nullptr;
  const CCorvelMidiState* midi;
  const CCorvelRateTables* tables;
  float output = 0;
};

// Standard lookup of a table at a position 0..1: truncated index, linear
// between entries, the ends held.
template <typename Table>
double CorvelTableAt(const Table* t, double x) {
  const double p = t->last * x;
  const int i = static_cast<int>(p);
  if (i < 0) return t->data[0];
  if (i >= t->last) return t->data[t->last];
  return t->data[i] + (t->data[i + 1] - t->data[i]) * (p - i);
}

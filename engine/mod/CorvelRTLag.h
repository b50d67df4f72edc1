#pragma once
// The simple modulators: the lag (a smoother of whatever the cords feed it),
// the ramp (0 to 1 over a time), the random source and the six utility
// modulators with one input and a fixed transfer function.
#include "engine/mod/CorvelModMaths.h"
#include "engine/base/CorvelNoise.h"
#include "engine/mod/CorvelRTModulator.h"

class CCorvelLag;
class CCorvelRamp;
class CCorvelRandom;

class CCorvelRTLag : public CCorvelRTModulator {
 public:
  using CCorvelRTModulator::CCorvelRTModulator;
  ~CCorvelRTLag() override = default;

  void Configure(const CCorvelLag* lag);
  void Trigger() override;
  void Process() override;
  void ParameterChanged(int32_t id) override;

  CCorvelDestination input{CCorvelDestination::kSum, 0.0f};
  CCorvelDestination rateInput{CCorvelDestination::kSum, 0.0f};
  CorvelModMaths::Lag lag;
};

class CCorvelRTRamp : public CCorvelRTModulator {
 public:
  using CCorvelRTModulator::CCorvelRTModulator;
  ~CCorvelRTRamp() override = default;

  void Configure(const CCorvelRamp* ramp);
  void Trigger() override;
  void Process() override;
  void ParameterChanged(int32_t id) override;

  float rate = 0;
  CCorvelDestination rateInput{CCorvelDestination::kSum, 0.0f};  // modulation only
};

class CCorvelRTRandom : public CCorvelRTModulator {
 public:
  CCorvelRTRandom(const CCorvelMidiState* midi, const CCorvelRateTables* tables)
      : CCorvelRTModulator(midi, tables), noise(CCorvelNoise::ClockSeed()) {}
  ~CCorvelRTRandom() override = default;

  void Configure(const CCorvelRandom* random);
  void Process() override;
  // The note's key-random value, drawn from this modulator's generator.
  float DrawKeyRandom() { return noise.Next(); }

  CCorvelDestination smoothingInput{CCorvelDestination::kSum, 0.0f};
  CCorvelNoise noise;
};

// One input destination that cords drive; the subclasses give the transfer.
class CCorvelRTUtilityModulator : public CCorvelRTModulator {
 public:
  using CCorvelRTModulator::CCorvelRTModulator;
  ~CCorvelRTUtilityModulator() override = default;

  void Configure(const CCorvelModulator* r);

  CCorvelDestination input{CCorvelDestination::kSum, 0.0f};
};

class CCorvelRTSwitch : public CCorvelRTUtilityModulator {
 public:
  using CCorvelRTUtilityModulator::CCorvelRTUtilityModulator;
  void Process() override { output = CorvelModMaths::Switch(input.Read()); }
};

class CCorvelRTAbsoluteValue : public CCorvelRTUtilityModulator {
 public:
  using CCorvelRTUtilityModulator::CCorvelRTUtilityModulator;
  void Process() override { output = CorvelModMaths::AbsoluteValue(input.Read()); }
};

class CCorvelRTDiode : public CCorvelRTUtilityModulator {
 public:
  using CCorvelRTUtilityModulator::CCorvelRTUtilityModulator;
  void Process() override { output = CorvelModMaths::Diode(input.Read()); }
};

class CCorvelRTFlipFlop : public CCorvelRTUtilityModulator {
 public:
  using CCorvelRTUtilityModulator::CCorvelRTUtilityModulator;
  void Trigger() override {
    started = true;
    previousInput = 0;
  }
  void Process() override {
    const float x = input.Read();
    output = CorvelModMaths::FlipFlop(output, previousInput, x);
    previousInput = x;
  }
  float previousInput = 0;
};

class CCorvelRTQuantizer : public CCorvelRTUtilityModulator {
 public:
  using CCorvelRTUtilityModulator::CCorvelRTUtilityModulator;
  void Process() override { output = CorvelModMaths::Quantize(input.Read()); }
};

class CCorvelRT4XGain : public CCorvelRTUtilityModulator {
 public:
  using CCorvelRTUtilityModulator::CCorvelRTUtilityModulator;
  void Process() override { output = CorvelModMaths::FourXGain(input.Read()); }
};

/*
 * Feeds modulation inputs and record values into the shared per-block arithmetic for a lag, a ramp
 * and a random source, and sets up the utility modulators' input. Configure loads the starting
 * values, and the Process functions compute one output per block.
 */
#include "engine/mod/CorvelRTLag.h"

#include "model/CorvelModulator.h"

void CCorvelRTLag::Configure(const CCorvelLag* r) {
  CCorvelRTModulator::Configure(r);
  input.Reset(0.0f);
  rateInput.Reset(r ? r->rate : 0.0f);
}

void CCorvelRTLag::Trigger() {
  started = true;
  // Settling avoids a glide up from 0: input 1 at factor 4 stores state 4, and the next step again
  // yields 1.
  lag.Settle(input.Read(), CorvelModMaths::LagFactor(*tables, rateInput.Read()));
  output = lag.output;
}

void CCorvelRTLag::Process() {
  const float x = input.Read();
  lag.Step(x, CorvelModMaths::LagFactor(*tables, rateInput.Read()));
  output = lag.output;
}

void CCorvelRTLag::ParameterChanged(int32_t) {
  if (record) rateInput.SetBase(static_cast<const CCorvelLag*>(record)->rate);
}

void CCorvelRTRamp::Configure(const CCorvelRamp* r) {
  CCorvelRTModulator::Configure(r);
  rate = r ? r->rate : 0.0f;
  rateInput.Reset(0.0f);
}

void CCorvelRTRamp::Trigger() {
  started = true;
  output = 0;
}

void CCorvelRTRamp::Process() {
  const float m = rateInput.Read();
  // Modulation is subtracted, so a positive input selects an earlier envelope time. At 1 the ramp
  // holds until the next trigger.
  if (output < 1.0f) output = CorvelModMaths::RampAdvance(output, CorvelModMaths::RampStep(*tables, rate - m));
}

void CCorvelRTRamp::ParameterChanged(int32_t) {
  if (record) rate = static_cast<const CCorvelRamp*>(record)->rate;
}

void CCorvelRTRandom::Configure(const CCorvelRandom* r) {
  CCorvelRTModulator::Configure(r);
  smoothingInput.Reset(r ? r->level : 0.0f);
  output = noise.Next();
}

void CCorvelRTRandom::Process() {
  // Smoothing 1 takes each fresh value whole and 0 keeps the one drawn in Configure.
  output = CorvelModMaths::Smoothed(output, noise.Next(), smoothingInput.Read());
}

void CCorvelRTUtilityModulator::Configure(const CCorvelModulator* r) {
  CCorvelRTModulator::Configure(r);
  input.Reset(0.0f);
}

/*
 * Drives a wave object from the record, the rate input and the block clock. Configure picks the
 * shape and rate, Trigger sets the starting phase and Process steps the wave once per block. The
 * member output is authoritative and overwrites wave.output before every step.
 */
#include "engine/mod/CorvelRTLFO.h"

#include "engine/base/CorvelBlockClock.h"
#include "engine/base/CorvelRateTables.h"
#include "model/CorvelModulator.h"

namespace {
constexpr float kFreeScale = 8.0f;
}  // namespace

CCorvelRTLFO::CCorvelRTLFO(const CCorvelBlockClock* e, const CCorvelMidiState* m, const CCorvelRateTables* t)
    : CCorvelRTClockedModulator(e, m, t, kFreeScale) {}

const CCorvelLFO* CCorvelRTLFO::Record() const { return static_cast<const CCorvelLFO*>(record); }

void CCorvelRTLFO::Configure(const CCorvelLFO* lfo, int32_t offset) {
  CCorvelRTModulator::Configure(lfo);
  // The varied rate draws on the noise only for a free-running LFO.
  const float rate = !tempoSynced && lfo ? CCorvelLfoWave::VariedRate(lfo->frequency, lfo->variation, noise) : 0.0f;
  // The record counts note lengths from 1 and syncIndex from 0, so a stored 1 becomes index 0, or
  // 1/32.
  ConfigureRate(tempoSynced ? lfo->tempoRate - 1 : 0, rate);
  startOffset = offset;
  wave.wave = lfo ? CCorvelLfoWave::WaveOf(lfo->shape) : static_cast<int8_t>(kLfoTriangle);
}

void CCorvelRTLFO::Trigger() {
  started = true;
  wave.Start(wave.wave, noise);
  output = wave.output;
  const CCorvelLFO* lfo = Record();
  // A nonzero keySync places the phase by the clock, after Start has set the start phase. For
  // example, 250 blocks at 0.01 travel 2.5, which is one full cycle of 2.0 plus 0.5.
  if (lfo && lfo->keySync) {
    const double inc = Rate();
    wave.AlignToClock(*tables, ClockPosition(), inc, noise);
    output = wave.output;
  }
}

// The shape is not copied, so other must be an LFO whose phases make sense for this one's wave.
void CCorvelRTLFO::CopyState(const CCorvelRTModulator& other) {
  CCorvelRTModulator::CopyState(other);
  const auto& o = static_cast<const CCorvelRTLFO&>(other);
  wave.phase = o.wave.phase;
  wave.second = o.wave.second;
  wave.third = o.wave.third;
  wave.output = output;
}

void CCorvelRTLFO::Process() {
  wave.output = output;
  wave.Step(*tables, Rate(), noise);
  output = wave.output;
}

void CCorvelRTLFO::ParameterChanged(int32_t id) {
  if (id != kRateParameter1 && id != kRateParameter2) return;
  const CCorvelLFO* lfo = Record();
  if (!lfo) return;
  if (!tempoSynced) frequencyInput.SetBase(lfo->frequency);
  syncIndex = lfo->tempoRate - 1;
}

#include "engine/mod/CorvelRTLFO.h"

#include "engine/base/CorvelBlockClock.h"
#include "engine/base/CorvelRateTables.h"
#include "model/CorvelModulator.h"

namespace {
constexpr float kFreeScale = 8.0f;
constexpr float kSyncedScale = 25.0f;
}  // namespace

CCorvelRTLFO::CCorvelRTLFO(const CCorvelBlockClock* e, const CCorvelMidiState* m, const CCorvelRateTables* t)
    : CCorvelRTModulator(m, t), engine(e), noise(CCorvelNoise::ClockSeed()) {
  frequencyInput.scale = kFreeScale;
}

const CCorvelLFO* CCorvelRTLFO::Record() const { return static_cast<const CCorvelLFO*>(record); }

void CCorvelRTLFO::Configure(const CCorvelLFO* lfo, int32_t offset) {
  CCorvelRTModulator::Configure(lfo);
  frequencyInput.negativeScale = 0;
  if (tempoSynced) {
    frequencyInput.Reset(0.0f);
    frequencyInput.scale = kSyncedScale;
    syncIndex = lfo->tempoRate - 1;
  } else {
    frequencyInput.scale = kFreeScale;
    const float rate = lfo ? CCorvelLfoWave::VariedRate(lfo->frequency, lfo->variation, noise) : 0.0f;
    frequencyInput.Reset(rate);
  }
  startOffset = offset;
  wave.wave = lfo ? CCorvelLfoWave::WaveOf(lfo->shape) : static_cast<int8_t>(kLfoTriangle);
}

double CCorvelRTLFO::Rate() {
  const float f = frequencyInput.Read();
  return CCorvelLfoWave::Increment(*tables, tempoSynced, tempoSynced ? CurrentTempo() : 0.0f, syncIndex, f);
}

void CCorvelRTLFO::Trigger() {
  started = true;
  wave.Start(wave.wave, noise);
  output = wave.output;
  const CCorvelLFO* lfo = Record();
  if (lfo && lfo->keySync) {
    const double inc = Rate();
    double elapsed = 0;
    if (engine) elapsed = static_cast<double>(startOffset) / engine->BlockSize() + engine->blockCounter;
    wave.AlignToClock(*tables, elapsed, inc, noise);
    output = wave.output;
  }
}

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

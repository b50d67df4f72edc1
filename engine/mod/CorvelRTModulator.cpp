#include "engine/mod/CorvelRTModulator.h"

#include "engine/base/CorvelMidiState.h"
#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelTables.h"
#include "model/CorvelModulator.h"

float CCorvelDestination::Evaluate() {
  if (scaled) return static_cast<CCorvelScaledDestination*>(this)->EvaluateScaled();
  value = base;
  switch (rule) {
    case kSum:
      for (const CorvelDestinationInput* i = first; i; i = i->next) value += i->value;
      break;
    case kProduct:
      for (const CorvelDestinationInput* i = first; i; i = i->next) value *= i->value;
      break;
    case kClampedSum:
      for (const CorvelDestinationInput* i = first; i; i = i->next) value += i->value;
      if (!(value <= 1.0f)) value = 1.0f;  // NaN included
      if (value < 0.0f) value = 0.0f;
      break;
    default:
      break;
  }
  return value;
}

float CCorvelScaledDestination::EvaluateScaled() {
  float sum = 0;
  for (const CorvelDestinationInput* i = first; i; i = i->next) sum += i->value;
  if (rule == kScaledSum)
    value = sum * scale + base;
  else if (rule == kSplitScaledSum)
    value = sum < 0 ? sum * negativeScale + base : sum * scale + base;
  else
    return 0;
  return value;
}

float CCorvelRTModulator::CurrentTempo() const { return midi ? midi->Tempo() : 120.0f; }

void CCorvelRTModulator::Configure(const CCorvelModulator* r) {
  record = r;
  tempoSynced = r && r->tempoSync;
  delaySyncNote = r ? static_cast<int8_t>(r->tempoDelay) : 0;
  if (tempoSynced) {
    delayInput.Reset(1.0f);
    syncedDelayIncrement =
        delaySyncNote <= 0 ? 1.0 : CurrentTempo() * tables->modDelay->TempoSync(delaySyncNote - 1);
  } else {
    delayInput.Reset(r ? r->delay : 0.0f);
  }
  triggerInput.Reset(0.0f);
  lastTrigger = 0;
  started = false;
  delayElapsed = false;
  delayPhase = 0;
  output = 0;
}

void CCorvelRTModulator::SetTempo(float tempo) {
  if (!tempoSynced) return;
  syncedDelayIncrement = delaySyncNote < 1 ? 1.0 : tempo * tables->modDelay->TempoSync(delaySyncNote - 1);
}

void CCorvelRTModulator::Tick() {
  if (!started) return;
  if (delayPhase < 1) {
    const float d = delayInput.Read();
    if (tempoSynced)
      delayPhase += static_cast<float>(d * syncedDelayIncrement);
    else
      delayPhase += static_cast<float>(CorvelTableAt(tables->modDelay, d));
    if (delayPhase < 1) return;
    delayPhase = 1;
    delayElapsed = true;
  }
  const float t = triggerInput.Read();
  if (t > 0 && lastTrigger <= 0) Trigger();
  lastTrigger = t;
  Process();
}

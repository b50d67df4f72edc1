/*
 * Connects a step sequence to the block clock, the channel's keys and the modulation inputs.
 * Configure loads the steps and the rate, Trigger finds the starting position and Process advances
 * by one block's increment. The value lives in output: it is copied into the sequence before each
 * advance and back afterwards.
 */
#include "engine/mod/CorvelRTFuncGen.h"

#include "engine/base/CorvelBankView.h"
#include "engine/base/CorvelBlockClock.h"
#include "engine/base/CorvelRateTables.h"
#include "engine/mod/CorvelLfoWave.h"
#include "model/CorvelModulator.h"

namespace {
constexpr float kFreeScale = 1.0f;
}  // namespace

CCorvelRTFuncGen::CCorvelRTFuncGen(const CCorvelBlockClock* e, const CCorvelMidiState* m, const CCorvelRateTables* t)
    : CCorvelRTClockedModulator(e, m, t, kFreeScale) {}

const CCorvelFuncGen* CCorvelRTFuncGen::Record() const { return static_cast<const CCorvelFuncGen*>(record); }

void CCorvelRTFuncGen::Configure(const CCorvelFuncGen* g, int32_t ch, int32_t offset) {
  CCorvelRTModulator::Configure(g);
  if (g)
    sequence.Configure(g->stepValues, g->stepTriggers, g->length, g->direction, g->sync, g->smooth != 0);
  else
    sequence.Configure(nullptr, nullptr, 0, kStepForward, kStepStartKey, false);
  lengthInput.Reset(0.0f);
  directionInput.Reset(0.0f);
  // Reads g without a null test, so tempoSynced must be false when there is no record.
  ConfigureRate(tempoSynced ? g->tempoRate : 0, g ? g->rate : 0.0f);
  channel = ch < 0 ? 0 : (ch >= kCorvelChannels ? kCorvelChannels - 1 : ch);
  startOffset = offset;
  sequence.output = output;
  sequence.triggerOutput = sequence.gateOutput = 0;
}

void CCorvelRTFuncGen::Trigger() {
  started = true;
  sequence.output = output;
  // Begin, the optional SetPosition and Finish have to stay in this order, as the position must be
  // settled before Finish picks up the direction.
  sequence.Begin(lengthInput.Read());
  if (record) {
    const CorvelChannelKeys* c = engine ? &engine->ChannelKeys(channel) : nullptr;
    if (sequence.UsesClock(c && c->heldKeys != 0)) {
      double blocks = ClockPosition();
      // Counts from the channel's first key instead of block 0: at block 1200 with a first key at
      // 1000, a rate of 0.01 gives position 2.0.
      if (engine && sequence.startMode == kStepStartChannel) blocks -= c->firstKeyBlock;
      sequence.SetPosition(Rate() * blocks);
    }
  }
  sequence.Finish(directionInput.Read(), noise);
  output = sequence.output;
}

void CCorvelRTFuncGen::CopyState(const CCorvelRTModulator& other) {
  CCorvelRTModulator::CopyState(other);
  sequence.phase = static_cast<const CCorvelRTFuncGen&>(other).sequence.phase;
  sequence.output = output;
}

void CCorvelRTFuncGen::Process() {
  // A completed one-shot returns early and so holds its last output.
  if (sequence.direction == kStepOneShot && (sequence.Finished() || sequence.step >= sequence.length + 1)) return;
  sequence.output = output;
  sequence.Advance(Rate(), lengthInput.Read(), directionInput.Read(), noise);
  output = sequence.output;
}

void CCorvelRTFuncGen::ParameterChanged(int32_t id) {
  // Accepts the rate ids of three generators without checking which one this is; rereading its own
  // record is harmless for the others.
  if (id != kRateParameter && id != kRateParameter + kRateParameterStride &&
      id != kRateParameter + 2 * kRateParameterStride)
    return;
  const CCorvelFuncGen* g = Record();
  if (!g) return;
  // A synced rate keeps its base at 0, because there the input carries only the modulation.
  if (!tempoSynced) frequencyInput.SetBase(g->rate);
  syncIndex = g->tempoRate;
}

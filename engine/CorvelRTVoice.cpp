/*
 * Plays one note. Start picks the bank zones whose key and velocity windows admit it, takes
 * runtime zones from a pool and sets envelopes, pitch and levels. Render then produces one block
 * per call: it waits out the start delay, advances lags, glide and envelopes, mixes the zones and
 * returns true once the voice has ended. Release, Fade and Retrigger change the state that later
 * Render calls act on. Parameter edits set a lag target, mark the pitch stale or write a value
 * directly.
 */
#include "engine/CorvelRTVoice.h"

#include <cmath>

#include "engine/CorvelModelBank.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/filter/CorvelCreator.h"
#include "engine/osc/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "samples/CorvelSample.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

namespace {
template <typename T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// A double table read at an index position (not 0..1), linear between entries.
double AtPosition(const CCorvelDoubleTable& t, double x) {
  // The self-comparison catches NaN, which reads the first entry like any position at or below
  // zero. Positions from the last entry on read the last one, so i + 1 stays inside the table.
  if (!(x == x) || x <= 0) return t.data[0];
  const int i = static_cast<int>(x);
  if (i >= t.last) return t.data[t.last];
  return t.data[i] + (t.data[i + 1] - t.data[i]) * (x - i);
}
}  // namespace

CCorvelRTVoice::CCorvelRTVoice(CCorvelExecution* engine, CCorvelMidi* midi, const CCorvelRateTables* tables,
                               int blockSize, CCorvelBuffer* busBuffer, CCorvelBuffer* oscillatorBuffer,
                               CCorvelRTSampleZoneList* zonePool)
    : envelopes{{midi, tables, true}, {midi, tables, false}, {midi, tables, false}},
      engine_(engine),
      midi_(midi),
      tables_(tables),
      blockSize_(blockSize),
      blockReciprocal_(blockSize > 0 ? 1.0 / blockSize : 0),
      oscillatorBuffer_(oscillatorBuffer),
      pool_(zonePool) {
  bus.buffer = busBuffer;
  lagStep_ = tables_ ? static_cast<float>(tables_->envelope->Lookup(1.0 / 128)) : 0.0f;
}

// The voice owns both buffers but not its zones: these go back to the pool first, so the pool has
// to outlive the voice.
CCorvelRTVoice::~CCorvelRTVoice() {
  ClearZones();
  delete bus.buffer;
  delete oscillatorBuffer_;
}

// The zone is unlinked from this voice before it joins the pool's list, because a zone sits in one
// list at a time.
void CCorvelRTVoice::ReturnZone(CCorvelRTSampleZone* z) {
  zones_.Remove(z);
  if (pool_) pool_->Append(z);
}

void CCorvelRTVoice::ClearZones() {
  while (CCorvelRTSampleZone* z = zones_.First()) ReturnZone(z);
  oscillatorCount = 0;
}

void CCorvelRTVoice::StartZones(float vel) {
  const CCorvelSampleZoneList* list = bankVoice ? bankVoice->GetZones() : nullptr;
  const CCorvelEngineBank* bank = engine_ ? engine_->Bank() : nullptr;
  const CCorvelOscillator* block = bankVoice ? bankVoice->GetOscillator() : nullptr;
  const int kc = Clamp(pitchKey, 0, 127);
  // Velocity is rounded to the nearest MIDI step, so 0.5 becomes 64. The key is limited only for
  // this window test; Setup gets the unlimited pitchKey.
  const int vc = Clamp(static_cast<int>(vel * 127 + 0.5f), 0, 127);
  for (int i = 0; list && bank && i < list->GetCount(); ++i) {
    const CCorvelSampleZone* zone = list->GetZone(i);
    if (!zone) continue;
    const float kg = WindowOf(kc, zone->GetKeyWindow());
    const float vg = WindowOf(vc, zone->GetVelocityWindow());
    // Zones outside either window, and those without sample data, are passed over before a pool
    // entry is taken, so they cost none.
    if (kg <= 0 || vg <= 0) continue;
    CCorvelSample* sample = bank->GetSample(zone->sampleIndex);
    if (!sample || sample->GetFrameCount() <= 0) continue;
    CCorvelRTSampleZone* z = pool_ ? pool_->First() : nullptr;
    // With the pool empty the remaining zones are dropped and the note sounds with those already
    // started.
    if (!z) break;
    pool_->Remove(z);
    z->Setup(zone, block, sample, static_cast<float>(pitchKey), vg * kg, decibelLaw, false);
    zones_.Append(z);
  }
}

void CCorvelRTVoice::ConfigureModulators() {
  for (int i = 0; i < 3; ++i) {
    const CCorvelEnvelope* record = bankVoice ? bankVoice->GetEnvelope(i) : nullptr;
    envelopeOn[i] = record != nullptr;
    if (record) envelopes[i].Configure(record);
  }
}

float CCorvelRTVoice::PitchWheel() const {
  const float w = lags[kCorvelLagPitchWheel].current;
  if (!bankVoice) return 0;
  // Up and down have separate ranges, and the sign comes from the wheel: 0.5 with an up range of 2
  // gives 1 semitone, -0.5 with a down range of 12 gives -6.
  return w >= 0 ? w * bankVoice->bendUpRange : w * bankVoice->bendDownRange;
}

void CCorvelRTVoice::SeedNoise(uint64_t clock) {
  // Different seeds keep the two generators from starting on the same sequence.
  keyNoise[0].SeedFromClock(clock);
  keyNoise[1].SeedFromClock(clock + 1);
}

float CCorvelRTVoice::WindowOf(int value, const void* window) const {
  // The untyped pointer must refer to a CCorvelTrapWin, as nothing checks it. Without tables each
  // value passes at full gain.
  return tables_ ? CorvelTrapWindowGain(*tables_, static_cast<const CCorvelTrapWin*>(window), value) : 1.0f;
}

float CCorvelRTVoice::VolumeOf(float c7) const { return engine_ ? engine_->ChannelVolume(c7) : c7; }

// Jumps the lags to the current values so that a new note does not glide in from those of the last
// one. The controller part is skipped without MIDI state or with a channel out of range, and a
// voice without an amp block gets level 0 and centre pan.
void CCorvelRTVoice::TakeControllers() {
  lagsActive = false;
  if (midi_ && channel >= 0 && channel < kCorvelChannels) {
    const CorvelMidiChannel& m = midi_->channels[channel];
    for (int k = 0; k < 16; ++k) lags[k].Jump(m.controllers[k]);
    lags[kCorvelLagPitchWheel].Jump(m.pitchWheel);
    lags[kCorvelLagModWheel].Jump(m.modWheel);
    lags[kCorvelLagPressure].Jump(m.pressure);
    lags[kCorvelLagVolume].Jump(VolumeOf(m.volume));
    lags[kCorvelLagPan].Jump(m.pan);
    lags[kCorvelLagExpression].Jump(m.expression);
  }
  lags[kCorvelLagMaster].Jump(engine_ ? engine_->masterGain : 1.0f);
  const CCorvelAmp* amp = bankVoice ? bankVoice->GetAmp() : nullptr;
  lags[kCorvelLagAmpVolume].Jump(amp ? amp->level : 0.0f);
  lags[kCorvelLagAmpPan].Jump(amp ? amp->pan : 0.5f);
}

// Start and Retrigger share this, so a retrigger also begins the start delay again. The caller
// must have set bankVoice and key first, since pitchKey and all modes are derived from them.
void CCorvelRTVoice::ConfigureFromBank(int transposeIn) {
  const CCorvelOscillator* osc = bankVoice ? bankVoice->GetOscillator() : nullptr;
  transpose = transposeIn;
  group = osc ? Clamp<int>(osc->keyAssignGroup, 0, 51) : 0;
  mode = osc ? osc->keyMode : 0;
  latch = osc && osc->keyLatch;
  releaseTriggerVoice = osc && osc->releaseTrigger;
  decibelLaw = !bankVoice || bankVoice->classicResponse == 0;
  // Start delay.
  delayElapsed = 0;
  delayAmount = osc ? osc->keyDelay : 0.0;
  // A missing oscillator block also gives 0 here, so the branches below run only with a block
  // present.
  if (delayAmount == 0) {
    delayThreshold = 0;
    delayIncrement = 0;
  } else if (osc->IsBeatsMode()) {
    // In beats mode progress runs from 0 to 1. The amount is a note number counted from 1, so 3
    // reads entry 2, and the tempo is taken once, at this point.
    delayThreshold = 1.0;
    const float tempo = midi_ ? midi_->Tempo() : 120.0f;
    const int note = Clamp(static_cast<int>(delayAmount) - 1, 0, 24);
    delayIncrement = tables_ ? tempo * tables_->modDelay->TempoSync(note) : 0.0;
  } else {
    // Here the delay is counted in whole blocks and so rounds up: an amount of 0.01 with a block
    // duration of 0.004 gives three silent blocks.
    delayThreshold = delayAmount;
    delayIncrement = tables_ ? tables_->blockDuration : 0.0;
  }
  const int oscTranspose = osc ? osc->transpose : 0;
  const int channelTranspose = 0;  // the MIDI state keeps no per-channel transpose
  const int global = engine_ ? engine_->masterTranspose : 0;
  (void)channelTranspose;
  // The sounding key, which may leave 0 to 127: key 60 with an oscillator transpose of 12, a
  // transpose of -5 and a master transpose of 1 gives 68.
  pitchKey = key + oscTranspose + transpose + global;
  glideRateBase = osc ? osc->glideRate : 0.0f;
}

void CCorvelRTVoice::Start(const CCorvelVoice* voice, const CCorvelPreset* presetIn, int channelIn, int keyIn,
                           int transposeIn, float velocityIn, int previousKey, float amplitudeIn, float level,
                           float pan, float tune, float randomIn, CCorvelRTVoice* predecessor) {
  // 1. Flags.
  bankVoice = voice;
  // The numbered steps depend on each other: the bank settings supply mode, level law and
  // pitchKey, the zones need these, and pitch and levels can only be applied once zones exist.
  preset = presetIn;
  channel = channelIn;
  key = keyIn;
  gate = true;
  held = fading = fadeMark = false;
  releaseTriggerArmed = false;
  gateLevel = 1.0f;
  random = randomIn;
  lagsActive = false;
  // 2. Key randoms.
  keyRandom[0] = keyNoise[0].Next();
  keyRandom[1] = keyNoise[1].Next();
  // 3, 4, 5. Bank settings, start delay, key data.
  ConfigureFromBank(transposeIn);
  // A release-trigger voice begins with its gate already closed, overriding the open gate set
  // above.
  if (releaseTriggerVoice) {
    gate = false;
    gateLevel = 0;
  }
  velocity = velocityIn;
  keyScaled = key / 127.0f;
  releaseVelocity = 0;
  amplitude = amplitudeIn;
  levelFactor = level;
  panOffset = pan;
  tuneOffset = tune;
  const int transposes = pitchKey - key;
  // The previous key gets the same transposition as the new one, so 60 to 64 with 12 added glides
  // from 72 to 76. A previous key of -1 makes start and target equal, which means no glide.
  glideStartKey = transposes + (previousKey == -1 ? key : previousKey);
  // 6. Controllers, without glide.
  TakeControllers();
  // 7. Destinations at their bank bases.
  sendMain = voice ? voice->outputs[0].level : 1.0f;
  for (int j = 0; j < 3; ++j) sendAux[j] = voice ? voice->outputs[j + 1].level : 0.0f;
  effectAmount = voice ? voice->wetDry : 1.0f;
  ampPan = 0.5f;
  ampCrossfade = 0;
  keySustain = 0;
  pitchValue = 0;
  finePitch = 0;
  chorusValue = 0;
  envelopeGain = 1;
  // The neutral value depends on the law: the main volume is a factor in the decibel law and an
  // added term in the other one.
  mainVolume = decibelLaw ? 1.0f : 0.0f;
  controllerVolume = 0;
  lagVolume = 0;
  pitchDirty = true;
  glideDirty = false;
  // 8. Zones.
  StartZones(velocity);
  // 10, 11. Modulators; the built-in cord from the amplitude envelope.
  ConfigureModulators();
  const CCorvelAmp* amp = voice ? voice->GetAmp() : nullptr;
  // Turns the dynamic range into an envelope depth: 0 gives 1, 16 gives 0.5, 32 gives 0 and 64
  // gives -1, which inverts the envelope's effect.
  envelopeAmount = amp ? Clamp((32 - amp->envelopeDynamicRange) * 0.03125f, -1.0f, 1.0f) : 1.0f;
  // 12.
  for (int i = 0; i < 3; ++i) {
    if (!envelopeOn[i]) continue;
    // A voice that takes over from another hands its envelopes the predecessor's state instead of
    // triggering them afresh, unless the predecessor is in mode 1 or had that envelope off.
    if (predecessor && predecessor->mode != 1 && predecessor->envelopeOn[i])
      envelopes[i].TriggerFrom(predecessor->envelopes[i]);
    else
      envelopes[i].Trigger();
  }
  if (releaseTriggerVoice && envelopeOn[0]) envelopes[0].stage = CCorvelRTEnvelope::kAttack1;
  // 13. Start offsets.
  const CCorvelOscillator* block = voice ? voice->GetOscillator() : nullptr;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    z->oscillator1->SetStartOffset(block ? block->sampleOffset : 0.0f);
    if (z->chorus) z->oscillator2->SetStartOffset(block ? block->sampleOffset : 0.0f);
    if (predecessor) z->fadeState = CCorvelRTSampleZone::kFadingIn, z->fadeLevel = 0;
  }
  // 14. Pitch.
  glidePitch = static_cast<float>(pitchKey);
  glideOffset = 0;
  glideRate = 0;
  // In mode 8 the glide needs a predecessor whose gate is still open; in the other modes a nonzero
  // rate is enough. StepGlide replaces the placeholder rate of 1 with the table's rate, or with 0
  // if there is nothing to glide.
  if (glideRateBase != 0 && (mode != 8 || (predecessor && predecessor->gate))) {
    glidePitch = static_cast<float>(glideStartKey);
    glideRate = 1;  // running
    StepGlide();
    glideOffset = (glidePitch - pitchKey) / 127.0f;
  }
  UpdateKeyTimer();
  ApplyPitch(glidePitch - pitchKey);
  // 18. Levels without a ramp from older values.
  {
    float g, p;
    ComputeLevels(&g, &p);
    // The gains are written straight into the zones, so the first block starts at the right level
    // instead of ramping from what a pooled zone last held.
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
      float ll, rr, lr, rl;
      z->ComputeGains(g, p, z->width, &ll, &rr, &lr, &rl);
      z->leftToLeft = ll;
      z->rightToRight = rr;
      z->leftToRight = lr;
      z->rightToLeft = rl;
      if (z->fadeState == CCorvelRTSampleZone::kFadingIn) z->fadeLevel = 0, z->fadeGain = 0;
    }
  }
  // 19. First send levels, so that the first block does not ramp from stale values.
  previousEffect = effectAmount;
  const float ve = lags[kCorvelLagVolume].current * lags[kCorvelLagExpression].current;
  const float v2 = ve < 0 ? 0 : ve * ve;
  for (int j = 0; j < 3; ++j) previousSend[j] = v2 * sendAux[j];
  const int sendMode = engine_ ? engine_->Channel(channel).sendMode : -1;
  // In mode -1 the main level scales both the effect and bypass parts: a main level of 0.8 with an
  // effect amount of 0.25 gives 0.2 and 0.6. In the other modes it is left out, giving 0.25 and
  // 0.75.
  if (sendMode == -1) {
    previousMain = sendMain * effectAmount;
    previousBypass = (1 - effectAmount) * sendMain;
  } else {
    previousMain = effectAmount;
    previousBypass = 1 - effectAmount;
  }
  // 20. Cost.
  UpdateCost();
}

void CCorvelRTVoice::Retrigger(int keyIn, int transposeIn, float velocityIn, int previousKey) {
  // The same key with the gate still open changes nothing, not even the velocity.
  if (keyIn == key && gate) return;
  // The old gate decides below between a legato move, which repitches the running zones, and a new
  // attack, which starts fresh ones.
  const bool wasGated = gate;
  key = keyIn;
  velocity = velocityIn;
  keyScaled = key / 127.0f;
  gateLevel = 1.0f;
  ConfigureFromBank(transposeIn);
  UpdateKeyTimer();
  glideStartKey = (pitchKey - key) + (previousKey == -1 ? key : previousKey);
  glidePitch = static_cast<float>(pitchKey);
  glideOffset = 0;
  glideRate = 0;
  if (glideRateBase != 0 && (wasGated || mode != 8)) {
    glidePitch = static_cast<float>(glideStartKey);
    glideRate = 1;
    StepGlide();
    glideOffset = (glidePitch - pitchKey) / 127.0f;
  }
  // The old zones must be marked before StartZones appends to the same list, or the new zones
  // would be faded out with them. Each envelope restarts from its own present state.
  if (!wasGated) {
    // Zones that still sound fade out; the new note starts its own.
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
      z->ended = true;
      z->fadeState = CCorvelRTSampleZone::kFadingOut;
    }
    StartZones(velocity);
    for (int i = 0; i < 3; ++i)
      if (envelopeOn[i]) envelopes[i].TriggerFrom(envelopes[i]);
  } else {
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) z->Repitch(static_cast<float>(pitchKey));
  }
  pitchDirty = true;
  if (!releaseTriggerVoice) gate = true;
  UpdateCost();
}

// A held voice records the closed gate and release velocity, but its oscillators and envelopes run
// on. A fading voice ignores the release completely.
void CCorvelRTVoice::Release(float rv) {
  if (fading) return;
  releaseVelocity = rv;
  gateLevel = 0;
  gate = false;
  UpdateKeyTimer();
  if (held) return;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    z->oscillator1->Release();
    if (z->chorus) z->oscillator2->Release();
  }
  for (int i = 0; i < 3; ++i)
    if (envelopeOn[i]) envelopes[i].Release();
}

void CCorvelRTVoice::Fade() {
  // Damp has to read fadeMark before it is cleared below. Setting fading afterwards makes later
  // Release calls do nothing.
  if (envelopeOn[0])
    envelopes[0].Damp(fadeMark);
  else
    ClearZones();  // nothing to damp: the voice ends at its next render
  gate = false;
  fadeMark = false;
  fading = true;
}

void CCorvelRTVoice::SetLagTarget(int index, float value) {
  if (index < 0 || index >= kLags) return;
  lags[index].SetTarget(value);
  // Render steps the lags only while this flag is set, so a target without it would have no
  // effect.
  lagsActive = true;
}

void CCorvelRTVoice::SetTempo(float) {}

void CCorvelRTVoice::UpdateParameter(int id) {
  const CCorvelAmp* amp = bankVoice ? bankVoice->GetAmp() : nullptr;
  switch (id) {
    case 24:
    case 39:
      // Level and pan edits go through a lag so that a sounding note moves to the new value
      // gradually.
      if (amp) SetLagTarget(kCorvelLagAmpVolume, amp->level);
      return;
    case 40:
      if (amp) SetLagTarget(kCorvelLagAmpPan, amp->pan);
      return;
    case 27:
    case 41:
    case 42:
    case 44:
    case 183:
    case 308:
      pitchDirty = true;
      return;
    case 63:
      if (bankVoice && bankVoice->GetOscillator()) {
        glideRateBase = bankVoice->GetOscillator()->glideRate;
        glideDirty = true;
      }
      return;
    case 375:
      if (bankVoice) sendMain = bankVoice->outputs[0].level;
      return;
    case 376:
    case 377:
    case 378:
      // Output 0 is the main send, so the auxiliary sends start at output 1: id 377 writes
      // sendAux[1] from outputs[2].
      if (bankVoice) sendAux[id - 376] = bankVoice->outputs[id - 375].level;
      return;
    case 681:
      SetLagTarget(kCorvelLagMaster, engine_ ? engine_->masterGain : 1.0f);
      return;
    case 868:
      if (bankVoice) effectAmount = bankVoice->wetDry;
      return;
    default:
      return;
  }
}

void CCorvelRTVoice::StepGlide() {
  const CCorvelOscillator* osc = bankVoice ? bankVoice->GetOscillator() : nullptr;
  const float target = static_cast<float>(pitchKey);
  // Nothing to glide counts as arrival: the pitch is set to the target and a rate of 0 marks the
  // glide as finished.
  if (pitchKey == glideStartKey || glidePitch == target || !osc) {
    glideRate = 0;
    glidePitch = target;
    return;
  }
  const CCorvelGlideTable& t = *tables_->glide;
  const float rate = static_cast<float>(AtPosition(t, Clamp(glideRateBase, 0.0f, 1.0f) * t.count));
  glideDirty = false;
  if (rate == 0) {
    glideRate = 0;
    glidePitch = target;
    return;
  }
  glideRate = rate;
  const bool up = glideStartKey < pitchKey;
  const float s = up ? rate : -rate;
  // The curve blends a constant step at 0 with a step proportional to the remaining distance at 8.
  // From 60 to 72 at rate 0.5 the first step is 0.5 for curve 0, 0.75 for curve 8 and 0.625 for
  // curve 4.
  const int g = Clamp<int>(osc->glideCurve, 0, 8);
  float step;
  if (g == 0)
    step = s;
  else if (g == 8)
    step = (target - glidePitch) * rate * 0.125f;
  else
    step = ((target - glidePitch) * rate * 0.125f * g + (8 - g) * s) * 0.125f;
  glidePitch += step;
  // A proportional step gets ever smaller and would not land on the target, so the glide snaps to
  // it within 0.005 semitones. The same test catches a step that overshoots.
  if ((up && glidePitch >= target - 0.005f) || (!up && glidePitch <= target + 0.005f)) {
    glidePitch = target;
    glideRate = 0;
  }
}

// All pitch sources add up in semitones, and x brings in the glide: halfway from 60 to 72 it is
// -6. With the wheel at +1 and the rest at 0, the zones get -5.
void CCorvelRTVoice::ApplyPitch(float x) {
  pitchDirty = false;
  const float semitones = (engine_ ? engine_->masterTuning : 0.0f) + finePitch + tuneOffset + PitchWheel() + x;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    // Zones that are fading out keep their old pitch, so a retrigger does not bend their tail to
    // the new note.
    if (z->ended) continue;
    z->oscillator1->SetPitch(semitones, chorusValue);
    if (z->chorus) z->oscillator2->SetPitch(semitones, chorusValue);
  }
}

// Needs tables_ for both laws. The pan sum is built so that centres cancel: four terms at 0.5 give
// 0.5, and moving one of them to 0.75 gives 0.75.
void CCorvelRTVoice::ComputeLevels(float* gainOut, float* panOut) {
  float a;
  const float v = lags[kCorvelLagAmpVolume].current;
  if (decibelLaw) {
    const CCorvelDbToGainTable& t = *tables_->dbToGain;
    // The level v is in dB over a span of 96: -96 reads position 0, -48 half of indexScale and 0
    // the full indexScale.
    const float g = static_cast<float>(AtPosition(t, (v / 96.0 + 1) * t.indexScale));
    const float f = Clamp(controllerVolume + lagVolume + g, 0.0f, 4.0f);
    float h = envelopeGain * mainVolume;
    // The envelope and main volume product acts squared and is capped first, so this part adds at
    // most a factor of 4. An envelope of 0.5 at main volume 1 gives 0.25.
    if (h > 2) h = 2;
    a = h < 0 ? 0 : h * h * f;
  } else {
    const CCorvelTesselAmpTable& t = *tables_->tesselAmp;
    // In this law the contributions are summed in dB before the table is read: an envelope of 0.5
    // counts as -48 dB.
    const double x =
        (((envelopeGain - 1) * 96.0 + (mainVolume + controllerVolume + lagVolume) * 127.0 + v) / 96.0 + 1) *
        t.indexScale;
    a = static_cast<float>(AtPosition(t, x));
  }
  const int c = Clamp(static_cast<int>(ampCrossfade * 127 + 0.5f), 0, 127);
  const float w = bankVoice ? WindowOf(c, bankVoice->GetVelocityWindow()) : 1.0f;
  float gain = amplitude * w * a * levelFactor;
  // A muted voice still renders, so its envelopes and sample positions keep running while it is
  // silent.
  if (bankVoice && bankVoice->mute) gain = 0;
  *gainOut = gain;
  *panOut = lags[kCorvelLagAmpPan].current + lags[kCorvelLagPan].current + ampPan + panOffset - 2 + 0.5f;
}

void CCorvelRTVoice::RetriggerSample() {}

void CCorvelRTVoice::UpdateKeyTimer() { keyTimer = 0; }

void CCorvelRTVoice::UpdateCost() {
  // Without a filter in front of the zones every zone costs the factor of an
  // unfiltered playback.
  float c = 0;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    const bool speed = z->oscillator1->speed;
    const bool stereo = z->oscillator1->stereo || z->chorus;
    c += speed ? (stereo ? 2.02f : 1.51f) : (stereo ? 1.4f : 1.0f);
  }
  cost = c;
}

bool CCorvelRTVoice::Render(CCorvelBuffer* out) {
  CCorvelBuffer* b = out ? out : bus.buffer;
  if (b) b->Clear();
  oscillatorCount = 0;
  // Start delay: silence until it has elapsed.
  if (delayElapsed < delayThreshold) {
    const double tempo = midi_ ? midi_->Tempo() : 120.0;
    delayElapsed += delayAmount < 0 ? delayIncrement * tempo : delayIncrement;
    return false;
  }
  held = keySustain > 0;
  if (lagsActive) {
    bool any = false;
    for (CCorvelRTCCLag& l : lags) any = l.Step(lagStep_) || any;
    lagsActive = any;
  }
  if (glideRate != 0 || glideDirty) {
    StepGlide();
    glideOffset = (glidePitch - pitchKey) / 127.0f;
    ApplyPitch((glidePitch - pitchKey) + pitchValue);
  } else if (pitchDirty) {
    ApplyPitch(pitchValue);
  }
  if (lagsActive && !pitchDirty) pitchDirty = lags[kCorvelLagPitchWheel].moving;
  for (int i = 0; i < 3; ++i)
    if (envelopeOn[i]) envelopes[i].Tick();
  if (envelopeOn[0]) {
    // The curved output stands in only up to the second attack stage; later stages use the plain
    // envelope output.
    const float e = envelopes[0].attackCurve && envelopes[0].stage <= CCorvelRTEnvelope::kAttack2
                        ? envelopes[0].curvedOutput
                        : envelopes[0].output;
    // Depth pulls the envelope toward 1: an output of 0.5 gives 0.5 at depth 1, 0.75 at depth 0.5
    // and 1.5 at depth -1.
    envelopeGain = 1 + (e - 1) * envelopeAmount;
  }
  if (glideRate != 0 || glideDirty) {
    StepGlide();
    glideOffset = (glidePitch - pitchKey) / 127.0f;
    ApplyPitch((glidePitch - pitchKey) + pitchValue);
  } else if (pitchDirty) {
    ApplyPitch(pitchValue);
  }
  float gain, pan;
  ComputeLevels(&gain, &pan);
  bool anySounding = false;
  bool zonesChanged = false;
  for (CCorvelRTSampleZone* z = zones_.First(); z;) {
    // Taken before the zone may go back to the pool, since ReturnZone moves it to another list.
    CCorvelRTSampleZone* nextZone = z->Next();
    bool miss = false, miss2 = false;
    bool sounding = z->oscillator1->Render(oscillatorBuffer_, &miss);
    // The second oscillator must render even if the first has ended, which is why its call comes
    // before the ||.
    if (z->chorus) sounding = z->oscillator2->Render(oscillatorBuffer_, &miss2) || sounding;
    if (miss || miss2) {
      // When sample data is missing, the block ramps from 1 down to 0 to avoid a click: with 32
      // frames the gain falls by 0.03125 per frame. The stopped state then removes the zone in
      // this same pass.
      oscillatorBuffer_->ScaleRamped(1, 1, static_cast<float>(-blockReciprocal_), static_cast<float>(-blockReciprocal_));
      if (engine_) engine_->streamMiss = true;
      z->fadeState = CCorvelRTSampleZone::kStopped;
      z->ended = true;
    }
    oscillatorBuffer_->AddDenormalGuard();
    z->Mix(gain, pan, oscillatorBuffer_, b);
    oscillatorCount += (z->oscillator1->stereo || z->chorus) ? 2 : 1;
    // Removal comes after Mix so that a zone's last block is still heard.
    if (!sounding || z->fadeState == CCorvelRTSampleZone::kStopped) {
      ReturnZone(z);
      zonesChanged = true;
    } else {
      anySounding = true;
    }
    z = nextZone;
  }
  if (zonesChanged) UpdateCost();
  // A finished amplitude envelope ends the voice even if zones would still sound. Without that
  // envelope, the voice lasts until no zone sounds.
  if (envelopeOn[0] && envelopes[0].IsFinished()) {
    ClearZones();
    return true;
  }
  return !anySounding;
}

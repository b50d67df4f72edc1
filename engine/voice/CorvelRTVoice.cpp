#include "engine/voice/CorvelRTVoice.h"

#include <cmath>

#include "engine/filter/CorvelFilterPlugin.h"
#include "engine/voice/CorvelModelBank.h"
#include "engine/voice/CorvelRenderContext.h"
#include "engine/base/CorvelMidiState.h"
#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "samples/CorvelSample.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

namespace {
template <typename T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// A double table read at an index position (not 0..1), linear between entries.
double AtPosition(const CCorvelDoubleTable& t, double x) {
  if (!(x == x) || x <= 0) return t.data[0];
  const int i = static_cast<int>(x);
  if (i >= t.last) return t.data[t.last];
  return t.data[i] + (t.data[i + 1] - t.data[i]) * (x - i);
}
}  // namespace

CCorvelRTVoice::CCorvelRTVoice(CCorvelRenderContext* engine, CCorvelMidiState* midi, const CCorvelRateTables* tables,
                               int blockSize, CCorvelBuffer* busBuffer, CCorvelBuffer* oscillatorBuffer,
                               CCorvelRTSampleZoneList* zonePool, CCorvelRTFilter* filter,
                               CCorvelBuffer* filterBuffer)
    : envelopes{{midi, tables, true}, {midi, tables, false}, {midi, tables, false}},
      lfos{{engine, midi, tables}, {engine, midi, tables}},
      lagModulators{{midi, tables}, {midi, tables}},
      clocks{{engine, midi, tables}, {engine, midi, tables}, {engine, midi, tables}, {engine, midi, tables},
             {engine, midi, tables}, {engine, midi, tables}, {engine, midi, tables}, {engine, midi, tables}},
      randoms{{midi, tables}, {midi, tables}},
      switchModulator(midi, tables),
      absoluteValue(midi, tables),
      diode(midi, tables),
      flipFlop(midi, tables),
      quantizer(midi, tables),
      gain4x(midi, tables),
      funcGens{{engine, midi, tables}, {engine, midi, tables}, {engine, midi, tables}},
      engine_(engine),
      midi_(midi),
      tables_(tables),
      blockSize_(blockSize),
      blockReciprocal_(blockSize > 0 ? 1.0 / blockSize : 0),
      oscillatorBuffer_(oscillatorBuffer),
      pool_(zonePool),
      filter_(filter),
      filterBuffer_(filter ? filterBuffer : nullptr) {
  bus.buffer = busBuffer;
  lagStep_ = tables_ ? static_cast<float>(tables_->envelope->Lookup(1.0 / 128)) : 0.0f;
  pitch.scale = 32.0f;
  pitchWheel.rule = CCorvelDestination::kSplitScaledSum;
  builtIn_[1].amount = 1.0f;
  BindRouting();
}

CCorvelRTVoice::~CCorvelRTVoice() {
  ClearZones();
  delete bus.buffer;
  delete filter_;
}

void CCorvelRTVoice::BindRouting() {
  CCorvelRoutingMap& m = map_;
  m.BindSource(kSrcXfadeRandom, &random);
  m.BindSource(kSrcKey, &keyScaled);
  m.BindSource(kSrcVelocity, &velocity);
  m.BindSource(kSrcReleaseVelocity, &releaseVelocity);
  m.BindSource(kSrcGate, &gateLevel);
  for (int k = 0; k < 22; ++k) m.BindSource(kSrcControllerFirst + k, &lags[k].current);
  m.BindSource(kSrcPedal, &pedal);
  for (int i = 0; i < 3; ++i) {
    m.BindSource(kSrcFootswitchFirst + i, &footswitches[i]);
    m.BindSource(kSrcFlipFlopFirst + i, &flipFlops[i]);
  }
  m.BindSource(kSrcKeyGlide, &glideOffset);
  m.BindSource(kSrcKeyCCWindow, &keyCCWindow);
  CCorvelRTModulator* kinds[kModulatorKinds] = {
      &envelopes[0], &envelopes[1], &envelopes[2], &lfos[0], &lfos[1], &lagModulators[0], &lagModulators[1],
      &clocks[0], &clocks[1], &clocks[2], &clocks[3], &clocks[4], &clocks[5], &clocks[6], &clocks[7],
      &randoms[0], &randoms[1], &switchModulator, &absoluteValue, &diode, &flipFlop, &quantizer, &gain4x,
      &funcGens[0], &funcGens[1], &funcGens[2]};
  for (int k = 0; k < kModulatorKinds; ++k) m.BindSource(CorvelModulatorSource(k), &kinds[k]->output);
  for (int i = 0; i < 2; ++i) {
    m.BindSource(kSrcKeyRandomFirst + i, &keyRandom[i]);
    m.BindSourceDestination(kSrcLagInputFirst + i, &lagModulators[i].input);
  }
  m.BindSource(kSrcKeyTimer, &keyTimer);
  m.BindSource(kSrcDCOffset, &dcOffset_);
  m.BindSourceDestination(kSrcSummingAmp, &summingAmp);
  for (int g = 0; g < 3; ++g) {
    m.BindSource(kSrcFuncGenTriggerFirst + g, funcGens[g].TriggerOutput());
    m.BindSource(kSrcFuncGenGateFirst + g, funcGens[g].GateOutput());
  }

  m.BindDestination(kDstKeySustain, &keySustain);
  m.BindDestination(kDstLoopSelectContinuous, &loopSelectContinuous);
  m.BindDestination(kDstLoopSelectJump, &loopSelectJump);
  m.BindDestination(kDstFinePitch, &finePitch);
  m.BindDestination(kDstPitch, &pitch);
  m.BindDestination(kDstGlideRate, &glideRateInput);
  m.BindDestination(kDstChorusAmount, &chorusAmount);
  m.BindDestination(kDstChorusInitialItd, &chorusItd);
  m.BindDestination(kDstSampleStart, &sampleStart);
  m.BindDestination(kDstSampleLoop, &sampleLoop);
  m.BindDestination(kDstSampleRetriggerMinus, &retriggerMinus);
  m.BindDestination(kDstOscSpeed, &oscSpeed);
  m.BindDestination(kDstFilterFrequency, &filterFrequency);
  m.BindDestination(kDstFilterResonance, &filterResonance);
  m.BindDestination(kDstRealtimeResonance, &realtimeResonance);
  m.BindDestination(kDstSampleRetriggerPlus, &retriggerPlus);
  m.BindDestination(kDstMainVolume, &mainVolume);
  m.BindDestination(kDstControllerVolume, &controllerVolume);
  m.BindDestination(kDstLagVolume, &lagVolume);
  m.BindDestination(kDstPan, &ampPan);
  m.BindDestination(kDstCrossfade, &ampCrossfade);
  for (int j = 0; j < 4; ++j) m.BindDestination(kDstSendFirst + j, &sends[j]);
  for (int e = 0; e < 3; ++e) {
    CCorvelRTEnvelope& v = envelopes[e];
    CCorvelDestination* inputs[kEnvelopeInputs] = {&v.ratesInput,   &v.attackInput,  &v.decayInput,
                                                   &v.releaseInput, &v.sustainInput, &v.triggerInput};
    for (int k = 0; k < kEnvelopeInputs; ++k) m.BindDestination(kDstEnvelopeFirst + kEnvelopeInputs * e + k, inputs[k]);
  }
  for (int i = 0; i < 2; ++i) {
    m.BindDestination(kDstLfoFrequencyFirst + i, &lfos[i].frequencyInput);
    m.BindDestination(kDstLfoTriggerFirst + i, &lfos[i].triggerInput);
    m.BindDestination(kDstLagInputFirst + i, &lagModulators[i].input);
    m.BindDestination(kDstLagRateFirst + i, &lagModulators[i].rateInput);
  }
  for (int g = 0; g < 3; ++g) {
    CCorvelRTFuncGen& f = funcGens[g];
    CCorvelDestination* inputs[kFuncGenInputs] = {&f.frequencyInput, &f.triggerInput, &f.lengthInput,
                                                  &f.directionInput};
    for (int k = 0; k < kFuncGenInputs; ++k) m.BindDestination(kDstFuncGenFirst + kFuncGenInputs * g + k, inputs[k]);
  }
  m.BindDestination(kDstKeyTimerRate, &keyTimerRate);
  m.BindDestination(kDstWetDry, &wetDry);
  m.BindDestination(kDstSummingAmp, &summingAmp);
  CCorvelRTUtilityModulator* utilities[6] = {&switchModulator, &absoluteValue, &diode,
                                             &flipFlop,        &quantizer,     &gain4x};
  for (int u = 0; u < 6; ++u) m.BindDestination(kDstUtilityFirst + u, &utilities[u]->input);
  for (int c = 0; c < CorvelRoutingTables::kVoiceUserCords; ++c)
    m.BindDestination(kDstCordAmountFirst + c, &cords_[kBuiltInCords + c].amountInput);
}

void CCorvelRTVoice::ReturnZone(CCorvelRTSampleZone* z) {
  zones_.Remove(z);
  if (pool_) pool_->Append(z);
}

void CCorvelRTVoice::SetZoneAside(CCorvelRTSampleZone* z) {
  // The plain unlink: the use it holds on its sample goes with it.
  zones_.CCorvelDoubleLinkList::Remove(z);
  spent_.Append(z);
}

void CCorvelRTVoice::ReturnSpentZones() {
  while (CCorvelSingleLinkObject* node = spent_.GetFirst()) {
    auto* z = static_cast<CCorvelRTSampleZone*>(node);
    spent_.Remove(z);
    if (zones_.holdsUse && z->sample) z->sample->ReleaseUse();
    if (pool_) pool_->Append(z);
  }
}

namespace {
constexpr size_t kLine = 64;

void PrefetchRange(const void* from, size_t bytes) {
  const char* p = static_cast<const char*>(from);
  for (size_t o = 0; o < bytes; o += kLine) __builtin_prefetch(p + o);
}

}  // namespace

void CCorvelRTVoice::PrefetchState() const {
  // The note data at the front, the destinations and the controller lags
  // behind it (the destinations are small, so that this is one short run of
  // lines), then the lists. Fewer lines asked for than the core can fetch at
  // once keep this from stalling on its own hints.
  PrefetchRange(this, reinterpret_cast<const char*>(lags + kLags) - reinterpret_cast<const char*>(this));
  PrefetchRange(&bus, sizeof bus);
  __builtin_prefetch(&zones_);
  PrefetchRange(&modulatorCount_, reinterpret_cast<const char*>(cords_) - reinterpret_cast<const char*>(&modulatorCount_));
}

void CCorvelRTVoice::PrefetchParts() const {
  for (int i = 0; i < modulatorCount_; ++i) PrefetchRange(modulators_[i], 4 * kLine);
  for (int i = 0; i < liveCordCount_; ++i) PrefetchRange(cordList_[i], 2 * kLine);
  __builtin_prefetch(bus.buffer);
  if (const CCorvelRTSampleZone* z = zones_.First()) PrefetchRange(z, sizeof *z);
}

bool CCorvelRTVoice::Render(CCorvelBuffer* out) {
  const bool finished = RenderDeferred(out);
  ReturnSpentZones();
  return finished;
}

void CCorvelRTVoice::ClearZones() {
  ReturnSpentZones();
  while (CCorvelRTSampleZone* z = zones_.First()) ReturnZone(z);
  oscillatorCount = 0;
}

void CCorvelRTVoice::EndZones() {
  // Zones that end here keep the coefficients of this moment.
  if (filter_) filter_->SaveStart();
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    if (z->ended) continue;
    z->ended = true;
    z->fadeState = CCorvelRTSampleZone::kFadingOut;
  }
}

namespace {

// Every oscillator that plays a zone: the second one only with chorus.
template <typename F>
void ForEachOscillator(CCorvelRTSampleZone* z, F&& f) {
  f(z->oscillator1);
  if (z->chorus) f(z->oscillator2);
}

}  // namespace

void CCorvelRTVoice::StartZones(float vel) {
  const CCorvelSampleZoneList* list = bankVoice ? bankVoice->GetZones() : nullptr;
  const CCorvelEngineBank* bank = engine_ ? engine_->Bank() : nullptr;
  const CCorvelOscillator* block = bankVoice ? bankVoice->GetOscillator() : nullptr;
  const int kc = Clamp(pitchKey, 0, 127);
  const int vc = Clamp(static_cast<int>(vel * 127 + 0.5f), 0, 127);
  const float tuned = TunedPitchKey();
  for (int i = 0; list && bank && i < list->GetCount(); ++i) {
    const CCorvelSampleZone* zone = list->GetZone(i);
    if (!zone) continue;
    const float kg = WindowOf(kc, zone->GetKeyWindow());
    const float vg = WindowOf(vc, zone->GetVelocityWindow());
    if (kg <= 0 || vg <= 0) continue;
    CCorvelSample* sample = bank->GetSample(zone->sampleIndex);
    if (!sample || sample->GetFrameCount() <= 0) continue;
    CCorvelRTSampleZone* z = pool_ ? pool_->First() : nullptr;
    if (!z) break;
    pool_->Remove(z);
    z->Setup(zone, block, sample, tuned, vg * kg, decibelLaw, tempoFollow);
    zones_.Append(z);
  }
}

void CCorvelRTVoice::ConfigureModulators() {
  for (CCorvelRTModulator*& m : byKind_) m = nullptr;
  modulatorCount_ = 0;
  const CCorvelModulatorList* list = bankVoice ? bankVoice->GetActiveModulators() : nullptr;
  const int startOffset = bus.startOffset;
  for (int i = 0; list && i < list->GetCount() && modulatorCount_ < kModulatorKinds; ++i) {
    const CCorvelModulator* r = list->GetModulator(i);
    if (!r || r->number >= static_cast<uint32_t>(kModulatorKinds)) continue;
    const uint32_t kind = r->number;
    if (byKind_[kind]) continue;  // one member per kind
    // Each record is taken through the voice's own typed block of its kind, so a
    // record whose number does not match its block is left out.
    CCorvelRTModulator* m = nullptr;
    if (kind <= kModAuxEnvelope) {
      if (r != bankVoice->GetEnvelope(kind)) continue;
      envelopes[kind].Configure(bankVoice->GetEnvelope(kind));
      m = &envelopes[kind];
    } else if (kind <= kModLfo2) {
      if (r != bankVoice->GetLFO(kind - kModLfo1)) continue;
      lfos[kind - kModLfo1].Configure(bankVoice->GetLFO(kind - kModLfo1), startOffset);
      m = &lfos[kind - kModLfo1];
    } else if (kind <= kModLag2) {
      if (r != bankVoice->GetLag(kind - kModLag1)) continue;
      lagModulators[kind - kModLag1].Configure(bankVoice->GetLag(kind - kModLag1));
      m = &lagModulators[kind - kModLag1];
    } else if (kind < kModRandom1) {
      const int c = kind - kModClockFirst;
      if (r != bankVoice->GetClockLFO(c)) continue;
      clocks[c].Configure(bankVoice->GetClockLFO(c), 0);
      m = &clocks[c];
    } else if (kind <= kModRandom2) {
      if (r != bankVoice->GetRandom(kind - kModRandom1)) continue;
      randoms[kind - kModRandom1].Configure(bankVoice->GetRandom(kind - kModRandom1));
      m = &randoms[kind - kModRandom1];
    } else if (kind < kModFuncGen1) {
      const int u = kind - kModProcessorFirst;
      if (r != bankVoice->GetProcessor(u)) continue;
      CCorvelRTUtilityModulator* utilities[6] = {&switchModulator, &absoluteValue, &diode,
                                                 &flipFlop,        &quantizer,     &gain4x};
      utilities[u]->Configure(r);
      m = utilities[u];
    } else {
      const int g = kind - kModFuncGen1;
      if (r != bankVoice->GetFuncGen(g)) continue;
      funcGens[g].Configure(bankVoice->GetFuncGen(g), channel, startOffset);
      m = &funcGens[g];
    }
    // A release-trigger note starts with its key already up: its amplitude
    // envelope runs through to its end instead of waiting in the sustain.
    if (kind == kModAmpEnvelope && releaseTriggerVoice) envelopes[0].mode = 2;
    byKind_[kind] = m;
    modulators_[modulatorCount_++] = m;
  }
}

void CCorvelRTVoice::ResetDestinations() {
  // Cords of the last note may have taken slots of modulator inputs that this
  // note leaves unconfigured; every slot count starts again from 0.
  for (int slot = 0; slot < CCorvelRoutingMap::kVoiceSlots; ++slot) {
    CCorvelDestination* d = map_.Destination(slot);
    if (d) d->DetachAll();
  }
  const CCorvelOscillator* osc = bankVoice ? bankVoice->GetOscillator() : nullptr;
  keySustain.Reset(0);
  loopSelectContinuous.Reset(osc ? osc->loopSelect : 0.0f);
  loopSelectJump.Reset(osc ? osc->loopSelect : 0.0f);
  finePitch.Reset(0);
  pitch.Reset(0);
  pitchWheel.Reset(0);
  pitchWheel.scale = bankVoice ? bankVoice->bendUpRange : 2.0f;
  pitchWheel.negativeScale = bankVoice ? bankVoice->bendDownRange : 2.0f;
  glideRateInput.Reset(osc ? osc->glideRate : 0.0f);
  chorusAmount.Reset(osc ? osc->chorusAmount : 0.0f);
  chorusItd.Reset(osc ? osc->chorusItd : 0.0f);
  sampleStart.Reset(osc ? osc->sampleOffset : 0.0f);
  sampleLoop.Reset(0);
  retriggerMinus.Reset(0);
  retriggerPlus.Reset(0);
  // The speed in octaves (-1..1 for 50..200 %), as the oscillator transposes it.
  oscSpeed.Reset(osc ? osc->speedOctaves : 0.0f);
  filterFrequency.Reset(0);
  filterResonance.Reset(0);
  realtimeResonance.Reset(0);
  mainVolume.rule = decibelLaw ? CCorvelDestination::kProduct : CCorvelDestination::kSum;
  mainVolume.Reset(decibelLaw ? 1.0f : 0.0f);
  controllerVolume.Reset(0);
  lagVolume.Reset(0);
  ampPan.Reset(0.5f);
  ampCrossfade.Reset(0);
  sends[0].Reset(bankVoice ? bankVoice->outputs[0].level : 1.0f);
  for (int j = 1; j < 4; ++j) sends[j].Reset(bankVoice ? bankVoice->outputs[j].level : 0.0f);
  wetDry.Reset(bankVoice ? bankVoice->wetDry : 1.0f);
  keyTimerRate.Reset(0);
  summingAmp.Reset(0);
  envelopeGain.Reset(1.0f);
  lastRetriggerMinus = lastRetriggerPlus = 0;
}

void CCorvelRTVoice::ConnectCords() {
  const CCorvelAmp* amp = bankVoice ? bankVoice->GetAmp() : nullptr;
  envelopeAmount = amp ? Clamp((32 - amp->envelopeDynamicRange) * 0.03125f, -1.0f, 1.0f) : 1.0f;
  builtIn_[0].amount = envelopeAmount;
  // The amplitude envelope's curved output, read as "Amp Env <": the gain is
  // 1 + (curve - 1) x amount.
  if (byKind_[kModAmpEnvelope])
    cords_[0].ConnectDirect(&builtIn_[0], &envelopes[0].curvedOutput, 1.0f, &envelopeGain);
  else
    cords_[0].Disconnect();
  cords_[1].ConnectDirect(&builtIn_[1], &lags[kCorvelLagPitchWheel].current, 0.0f, &pitchWheel);
  const CCorvelRoutingList* records = bankVoice ? bankVoice->GetCords() : nullptr;
  int n = records ? records->GetCount() : 0;
  if (n > CorvelRoutingTables::kVoiceUserCords) n = CorvelRoutingTables::kVoiceUserCords;
  if (n < 0) n = 0;
  CCorvelRoutingMap* player = engine_ && engine_->Player(channel) ? &engine_->Player(channel)->Map() : nullptr;
  for (int i = 0; i < n; ++i) cords_[kBuiltInCords + i].Connect(records->GetCord(i), &map_, player);
  cordCount_ = kBuiltInCords + n;
  ListLiveCords();
  liveCordCount_ = CorvelCords::UpdateAndSettle(cordList_, liveCordCount_);
}

void CCorvelRTVoice::ListLiveCords() {
  // Cords stay connected or inert until the next note, so the block walks only
  // the connected ones, in cord order; most of a voice's records are empty.
  // The walk then drops the settled ones until an amount edit lists them again.
  liveCordCount_ = 0;
  for (int i = 0; i < cordCount_; ++i)
    if (!cords_[i].Inert()) cordList_[liveCordCount_++] = &cords_[i];
}

void CCorvelRTVoice::TriggerModulators(CCorvelRTVoice* predecessor) {
  const bool takeOver = predecessor && predecessor->mode != 1;
  for (int i = 0; i < modulatorCount_; ++i) {
    CCorvelRTModulator* m = modulators_[i];
    const int e = m == &envelopes[0] ? 0 : (m == &envelopes[1] ? 1 : (m == &envelopes[2] ? 2 : -1));
    if (e >= 0 && takeOver && predecessor->byKind_[e])
      envelopes[e].TriggerFrom(predecessor->envelopes[e]);
    else
      m->Trigger();
  }
}

void CCorvelRTVoice::FillFilterBlock() {
  const CCorvelFilter* f = bankVoice ? bankVoice->GetFilter() : nullptr;
  CorvelVoiceFilterBlock& b = filterBlock_;
  if (!f) {
    b = CorvelVoiceFilterBlock{};
    return;
  }
  // The voice's own copy of the setting, which an edit may be changing now.
  b.type = CorvelLoadShared(f->type);
  b.frequency = CorvelLoadShared(f->frequency);
  b.resonance = CorvelLoadShared(f->gain);
  for (int i = 0; i < 8; ++i) b.params[i] = CorvelLoadShared(f->morph[i]);
  for (int s = 0; s < 6; ++s) {
    const CorvelFilterSection& from = f->sections[s];
    CorvelVoiceFilterBlock::Stage& to = b.stages[s];
    to.shape = CorvelLoadShared(from.type);
    to.frequencyA = CorvelLoadShared(from.lowFrequency);
    to.gainA = static_cast<int8_t>(CorvelLoadShared(from.lowGain));
    to.frequencyB = CorvelLoadShared(from.highFrequency);
    to.gainB = static_cast<int8_t>(CorvelLoadShared(from.highGain));
    to.spare = from.reserved;
  }
}

void CCorvelRTVoice::FeedFilter() {
  if (!filter_) return;
  if (filterFrequency.dirty) filter_->SetFrequencyModulation(filterFrequency.Read());
  if (filterResonance.dirty) filter_->SetResonanceModulation(filterResonance.Read());
  if (realtimeResonance.dirty) filter_->SetRealtimeResonanceModulation(realtimeResonance.Read());
}

void CCorvelRTVoice::TakeTailCount() {
  const CCorvelFilterPlugin* type = filter_ ? filter_->TypeObject() : nullptr;
  const uint32_t tail = type ? type->TailCount() : 0;
  if (tail == 0) return;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    z->oscillator1->soundingLimit = static_cast<int32_t>(tail);
    if (z->chorus) z->oscillator2->soundingLimit = static_cast<int32_t>(tail);
  }
}

void CCorvelRTVoice::SeedNoise(uint64_t clock) {
  randoms[0].noise.SeedFromClock(clock);
  randoms[1].noise.SeedFromClock(clock + 1);
}

float CCorvelRTVoice::WindowOf(int value, const void* window) const {
  return tables_ ? CorvelTrapWindowGain(*tables_, static_cast<const CCorvelTrapWin*>(window), value) : 1.0f;
}

float CCorvelRTVoice::TunedPitchKey() const {
  if (!tables_ || !preset || preset->tuningTable == 0) return static_cast<float>(pitchKey);
  // The tables cover keys 0..127; a key transposed past them keeps its distance.
  const int k = Clamp(pitchKey, 0, 127);
  return tables_->KeyToPitch(k, preset->tuningTable) + static_cast<float>(pitchKey - k);
}

float CCorvelRTVoice::VolumeOf(float c7) const { return engine_ ? engine_->ChannelVolume(c7) : c7; }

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
    pedal = m.pedal;
    for (int i = 0; i < 3; ++i) {
      footswitches[i] = m.footswitches[i];
      flipFlops[i] = m.flipFlops[i];
    }
  }
  keyCCWindow = engine_ && channel >= 0 && channel < kCorvelChannels ? engine_->Channel(channel).keyCCValue : 0.0f;
  lags[kCorvelLagMaster].Jump(engine_ ? engine_->MasterGain() : 1.0f);
  const CCorvelAmp* amp = bankVoice ? bankVoice->GetAmp() : nullptr;
  lags[kCorvelLagAmpVolume].Jump(amp ? amp->level : 0.0f);
  lags[kCorvelLagAmpPan].Jump(amp ? amp->pan : 0.5f);
}

void CCorvelRTVoice::ConfigureFromBank(int transposeIn) {
  const CCorvelOscillator* osc = bankVoice ? bankVoice->GetOscillator() : nullptr;
  transpose = transposeIn;
  group = osc ? Clamp<int>(osc->keyAssignGroup, 0, 51) : 0;
  mode = osc ? osc->keyMode : 0;
  latch = osc && osc->keyLatch;
  releaseTriggerVoice = osc && osc->releaseTrigger;
  decibelLaw = !bankVoice || bankVoice->classicResponse == 0;
  tempoFollow = midi_ && channel >= 0 && channel < kCorvelChannels && midi_->channels[channel].tempoFollow == 1;
  speedTranspose = osc && osc->speed != 0;
  // Start delay.
  delayElapsed = 0;
  delayAmount = osc ? osc->keyDelay : 0.0;
  if (delayAmount == 0) {
    delayThreshold = 0;
    delayIncrement = 0;
  } else if (osc->IsBeatsMode()) {
    delayThreshold = 1.0;
    const float tempo = midi_ ? midi_->Tempo() : 120.0f;
    const int note = Clamp(static_cast<int>(delayAmount) - 1, 0, 24);
    delayIncrement = tables_ ? tempo * tables_->modDelay->TempoSync(note) : 0.0;
  } else {
    delayThreshold = delayAmount;
    delayIncrement = tables_ ? tables_->blockDuration : 0.0;
  }
  const int oscTranspose = osc ? osc->transpose : 0;
  const int channelTranspose =
      midi_ && channel >= 0 && channel < kCorvelChannels ? midi_->channels[channel].transpose : 0;
  // The given transpose already holds the engine's master transpose.
  pitchKey = key + oscTranspose + transpose + channelTranspose;
}


void CCorvelRTVoice::Start(const CCorvelVoice* voice, const CCorvelPreset* presetIn, int channelIn, int keyIn,
                           int transposeIn, float velocityIn, int previousKey, float amplitudeIn, float level,
                           float pan, float tune, float randomIn, CCorvelRTVoice* predecessor) {
  // Flags.
  bankVoice = voice;
  preset = presetIn;
  channel = channelIn;
  key = keyIn;
  gate = true;
  held = fading = fadeMark = false;
  releaseTriggerArmed = false;
  gateLevel = 1.0f;
  random = randomIn;
  lagsActive = false;
  // Key randoms, from the two random modulators' generators.
  keyRandom[0] = randoms[0].DrawKeyRandom();
  keyRandom[1] = randoms[1].DrawKeyRandom();
  // 3, 4, 5. Bank settings, start delay, key data.
  ConfigureFromBank(transposeIn);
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
  glideStartKey = transposes + (previousKey == -1 ? key : previousKey);
  // Controllers, without glide.
  TakeControllers();
  // Destinations at their bank bases.
  ResetDestinations();
  // Zones.
  StartZones(velocity);
  // The filter, from the voice's filter block for the channel.
  FillFilterBlock();
  if (filter_) filter_->AttachVoice(&filterBlock_, channel);
  // 10, 11. Modulators, then the cords with their first contributions.
  ConfigureModulators();
  ConnectCords();
  // Modulators start, from the predecessor's state where a solo voice takes over.
  TriggerModulators(predecessor);
  // Start offsets and chorus lanes; the cords run once more.
  const CCorvelOscillator* block = voice ? voice->GetOscillator() : nullptr;
  const float offset = sampleStart.Read();
  const bool chorusOn = block && block->chorusAmount != 0;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    z->oscillator1->SetStartOffset(offset);
    if (z->chorus) z->oscillator2->SetStartOffset(offset);
    if (chorusOn && z->sample) {
      const int lane = static_cast<int>(chorusItd.Read() * 64.0f / 44100.0f * static_cast<float>(z->sample->rate));
      z->oscillator1->laneDelay = lane;
      if (z->chorus) z->oscillator2->laneDelay = lane;
    }
    if (predecessor) z->fadeState = CCorvelRTSampleZone::kFadingIn, z->fadeLevel = 0;
  }
  liveCordCount_ = CorvelCords::UpdateAndSettle(cordList_, liveCordCount_);
  // Pitch.
  glidePitch = static_cast<float>(pitchKey);
  glideOffset = 0;
  glideRate = 0;
  if (glideRateInput.Read() != 0 && (mode != 8 || (predecessor && predecessor->gate))) {
    glidePitch = static_cast<float>(glideStartKey);
    glideRate = 1;  // running
    StepGlide();
    glideOffset = (glidePitch - pitchKey) / 127.0f;
  }
  UpdateKeyTimer();
  ApplyPitch((glidePitch - pitchKey) + pitch.Read());
  SelectLoops();
  StartSpeedModes();
  // The filter's first coefficients.
  FeedFilter();
  if (filter_) filter_->DesignAtStart();
  // Levels without a ramp from older values.
  {
    float g, p;
    ComputeLevels(&g, &p);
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
  // First send levels, so that the first block does not ramp from stale values.
  sendMain = sends[0].Read();
  for (int j = 0; j < 3; ++j) sendAux[j] = sends[j + 1].Read();
  effectAmount = wetDry.Read();
  previousEffect = effectAmount;
  const float ve = lags[kCorvelLagVolume].current * lags[kCorvelLagExpression].current;
  const float v2 = ve < 0 ? 0 : ve * ve;
  for (int j = 0; j < 3; ++j) previousSend[j] = v2 * sendAux[j];
  const int sendMode = engine_ ? engine_->Channel(channel).sendMode : -1;
  if (sendMode == -1) {
    previousMain = sendMain * effectAmount;
    previousBypass = (1 - effectAmount) * sendMain;
  } else {
    previousMain = effectAmount;
    previousBypass = 1 - effectAmount;
  }
  // Cost, and the filter's tail as every zone oscillator's sounding limit.
  UpdateCost();
  TakeTailCount();
}

void CCorvelRTVoice::Retrigger(int keyIn, int transposeIn, float velocityIn, int previousKey) {
  if (keyIn == key && gate) return;
  const bool wasGated = gate;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) z->ended = true;
  // Zones that end here keep the coefficients of this moment.
  if (filter_) filter_->SaveStart();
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
  if (glideRateInput.Read() != 0 && (wasGated || mode != 8)) {
    glidePitch = static_cast<float>(glideStartKey);
    glideRate = 1;
    StepGlide();
    glideOffset = (glidePitch - pitchKey) / 127.0f;
  }
  if (!wasGated) {
    // Zones that still sound fade out; the new note starts its own.
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) z->fadeState = CCorvelRTSampleZone::kFadingOut;
    StartZones(velocity);
    for (int i = 0; i < modulatorCount_; ++i) {
      CCorvelRTModulator* m = modulators_[i];
      const int e = m == &envelopes[0] ? 0 : (m == &envelopes[1] ? 1 : (m == &envelopes[2] ? 2 : -1));
      if (e >= 0)
        envelopes[e].TriggerFrom(envelopes[e]);
      else
        m->Trigger();
    }
    SelectLoops();
    StartSpeedModes();
  } else {
    const float tuned = TunedPitchKey();
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
      z->ended = false;
      z->Repitch(tuned);
    }
    for (int i = 0; i < modulatorCount_; ++i) {
      CCorvelRTModulator* m = modulators_[i];
      if (m != &envelopes[0] && m != &envelopes[1] && m != &envelopes[2]) m->Trigger();
    }
  }
  pitch.dirty = true;
  if (!releaseTriggerVoice) gate = true;
  UpdateCost();
  TakeTailCount();
}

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
  for (int i = 0; i < modulatorCount_; ++i) modulators_[i]->Release();
}

void CCorvelRTVoice::Fade() {
  if (byKind_[kModAmpEnvelope])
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
  lagsActive = true;
}

void CCorvelRTVoice::ClearHold() {
  // The cords' last contributions go too: a cord writes again only when its
  // value changes, so the hold stays off until a source moves it.
  keySustain.SetBase(0);
  keySustain.ZeroInputs();
  held = false;
}

void CCorvelRTVoice::SetTempo(float bpm) {
  for (int i = 0; i < modulatorCount_; ++i) modulators_[i]->SetTempo(bpm);
  if (!tempoFollow) return;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next())
    ForEachOscillator(z, [bpm](CCorvelRTOscillator* o) {
      if (o->speed && o->currentTempo != bpm) o->SetSpeedTempo(bpm);
    });
}

void CCorvelRTVoice::UpdateParameter(int id) {
  if (!bankVoice) return;
  const CCorvelAmp* amp = bankVoice->GetAmp();
  const CCorvelOscillator* osc = bankVoice->GetOscillator();
  namespace Pid = CorvelParamId;
  if (Pid::IsFilterParam(id)) {
    FillFilterBlock();
    if (filter_) filter_->OnParameterChanged(id);
    return;
  }
  if (Pid::IsVoiceCordAmount(id)) {
    for (int i = 0; i < cordCount_; ++i) cords_[i].ReloadAmount();
    ListLiveCords();
    return;
  }
  switch (id) {
    case Pid::kAmpLevelOld:
    case Pid::kAmpLevel:
      if (amp) SetLagTarget(kCorvelLagAmpVolume, amp->level);
      return;
    case Pid::kAmpPan:
      if (amp) SetLagTarget(kCorvelLagAmpPan, amp->pan);
      return;
    case Pid::kOscFineTuneOld:
    case Pid::kOscCoarseTune:
    case Pid::kOscFineTune:
    case Pid::kPitchRefresh:
    case Pid::kMasterTuning:
    case Pid::kPitchRefresh2:
      pitch.dirty = true;
      return;
    case Pid::kOscChorusAmount:
      if (osc) chorusAmount.SetBase(osc->chorusAmount);
      return;
    case Pid::kOscChorusWidth:
      for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next())
        z->width = osc && osc->chorusAmount != 0 ? osc->chorusWidth : 1.0f;
      return;
    case Pid::kOscGlideRate:
      if (osc) glideRateInput.SetBase(osc->glideRate);
      return;
    case Pid::kAmpEnvelopeDynamicRange:
      envelopeAmount = amp ? Clamp((32 - amp->envelopeDynamicRange) * 0.03125f, -1.0f, 1.0f) : 1.0f;
      builtIn_[0].amount = envelopeAmount;
      cords_[0].ReloadAmount();
      ListLiveCords();
      return;
    case Pid::kLfo1Frequency:
      if (byKind_[kModLfo1]) byKind_[kModLfo1]->ParameterChanged(id);
      return;
    case Pid::kLfo2Frequency:
      if (byKind_[kModLfo2]) byKind_[kModLfo2]->ParameterChanged(id);
      return;
    case Pid::kOutputLevels.first:
    case Pid::kOutputLevels.first + 1:
    case Pid::kOutputLevels.first + 2:
    case Pid::kOutputLevels.last:
      sends[Pid::kOutputLevels.Offset(id)].SetBase(bankVoice->outputs[Pid::kOutputLevels.Offset(id)].level);
      return;
    case Pid::kMasterVolume:
      SetLagTarget(kCorvelLagMaster, engine_ ? engine_->MasterGain() : 1.0f);
      return;
    case Pid::kWetDry:
      wetDry.SetBase(bankVoice->wetDry);
      return;
    case Pid::kOscLoopSelect:
      if (osc) loopSelectJump.SetBase(osc->loopSelect);
      return;
    case Pid::kOscSpeed:
      if (speedTranspose && osc) oscSpeed.SetBase(osc->speedOctaves);
      return;
    default:
      return;
  }
}

void CCorvelRTVoice::StepGlide() {
  const CCorvelOscillator* osc = bankVoice ? bankVoice->GetOscillator() : nullptr;
  const float target = static_cast<float>(pitchKey);
  if (pitchKey == glideStartKey || glidePitch == target || !osc) {
    glideRate = 0;
    glidePitch = target;
    return;
  }
  const CCorvelGlideTable& t = *tables_->glide;
  const float rate = static_cast<float>(AtPosition(t, Clamp(glideRateInput.Read(), 0.0f, 1.0f) * t.count));
  if (rate == 0) {
    glideRate = 0;
    glidePitch = target;
    return;
  }
  glideRate = rate;
  const bool up = glideStartKey < pitchKey;
  const float s = up ? rate : -rate;
  const int g = Clamp<int>(osc->glideCurve, 0, 8);
  float step;
  if (g == 0)
    step = s;
  else if (g == 8)
    step = (target - glidePitch) * rate * 0.125f;
  else
    step = ((target - glidePitch) * rate * 0.125f * g + (8 - g) * s) * 0.125f;
  glidePitch += step;
  if ((up && glidePitch >= target - 0.005f) || (!up && glidePitch <= target + 0.005f)) {
    glidePitch = target;
    glideRate = 0;
  }
}

void CCorvelRTVoice::ApplyPitch(float x) {
  const float semitones =
      (engine_ ? engine_->MasterTuning() : 0.0f) + finePitch.Read() + tuneOffset + pitchWheel.Read() + x;
  const float chorus = chorusAmount.Read();
  const float speedValue = speedTranspose ? oscSpeed.Read() : 0.0f;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    if (z->ended) continue;
    ForEachOscillator(z, [&](CCorvelRTOscillator* o) {
      o->SetPitch(semitones, chorus);
      if (speedTranspose) o->SetSpeedTranspose(speedValue);
    });
  }
}

void CCorvelRTVoice::ComputeLevels(float* gainOut, float* panOut) {
  float a;
  const float v = lags[kCorvelLagAmpVolume].current;
  const float envelope = envelopeGain.Read();
  const float main = mainVolume.Read();
  const float controller = controllerVolume.Read();
  const float lag = lagVolume.Read();
  if (decibelLaw) {
    const CCorvelDbToGainTable& t = *tables_->dbToGain;
    const float g = static_cast<float>(AtPosition(t, (v / 96.0 + 1) * t.indexScale));
    const float f = Clamp(controller + lag + g, 0.0f, 4.0f);
    float h = envelope * main;
    if (h > 2) h = 2;
    a = h < 0 ? 0 : h * h * f;
  } else {
    const CCorvelTesselAmpTable& t = *tables_->tesselAmp;
    const double x = (((envelope - 1) * 96.0 + (main + controller + lag) * 127.0 + v) / 96.0 + 1) * t.indexScale;
    a = static_cast<float>(AtPosition(t, x));
  }
  // The crossfade runs through the voice's realtime window: the velocity
  // window already gated and scaled the note at its start, and a crossfade
  // no cord drives sits at 0, which a velocity layer above 0 would silence.
  const int c = Clamp(static_cast<int>(ampCrossfade.Read() * 127 + 0.5f), 0, 127);
  const float w = bankVoice ? WindowOf(c, bankVoice->GetThirdWindow()) : 1.0f;
  float gain = amplitude * w * a * levelFactor;
  if (bankVoice && bankVoice->mute) gain = 0;
  *gainOut = gain;
  *panOut = lags[kCorvelLagAmpPan].current + lags[kCorvelLagPan].current + ampPan.Read() + panOffset - 2 + 0.5f;
}

void CCorvelRTVoice::RetriggerSample() {
  const float offset = sampleStart.Read();
  const CCorvelOscillator* osc = bankVoice ? bankVoice->GetOscillator() : nullptr;
  const bool jump = osc && osc->loopStart;
  const float selection = jump ? loopSelectJump.Read() : 0.0f;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    z->oscillator1->SetStartOffset(offset);
    if (z->chorus) z->oscillator2->SetStartOffset(offset);
    if (!jump) continue;
    z->oscillator1->SelectLoop(selection, true, true);
    if (z->chorus) z->oscillator2->SelectLoop(selection, true, true);
  }
  StartSpeedModes();
}

bool CCorvelRTVoice::SampleRetriggerDue() {
  const bool minusDirty = retriggerMinus.dirty, plusDirty = retriggerPlus.dirty;
  if (!minusDirty && !plusDirty) return false;
  const float minus = retriggerMinus.Read(), plus = retriggerPlus.Read();
  const bool due = (lastRetriggerMinus > 0 && minus <= 0) || (lastRetriggerPlus <= 0 && plus > 0);
  lastRetriggerMinus = minus;
  lastRetriggerPlus = plus;
  return due;
}

void CCorvelRTVoice::ApplyLoopModulation() {
  if (sampleLoop.dirty) {
    const double shift = sampleLoop.Read() * 64.0;
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next())
      ForEachOscillator(z, [shift](CCorvelRTOscillator* o) {
        if (o->speed || !o->sampleLoopOn || !o->gate || !o->looping || o->wholeRangeLoop) return;
        o->loopShift = shift;
        o->ShiftLoopWindow();
      });
  }
  // Both oscillators of a chorus zone select, so that their lanes keep one loop.
  if (loopSelectContinuous.dirty) {
    const float v = loopSelectContinuous.Read();
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next())
      ForEachOscillator(z, [v](CCorvelRTOscillator* o) { o->SelectLoop(v, false, false); });
  }
  if (loopSelectJump.dirty) {
    const float v = loopSelectJump.Read();
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next())
      ForEachOscillator(z, [v](CCorvelRTOscillator* o) { o->SelectLoop(v, true, false); });
  }
  if (speedTranspose && oscSpeed.dirty) {
    const float v = oscSpeed.Read();
    for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next())
      if (!z->ended) ForEachOscillator(z, [v](CCorvelRTOscillator* o) { o->SetSpeedTranspose(v); });
  }
}

void CCorvelRTVoice::StartSpeedModes() {
  const double bpm = midi_ ? midi_->Tempo() : 120.0;
  const float v = speedTranspose ? oscSpeed.Read() : 0.0f;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next())
    ForEachOscillator(z, [&](CCorvelRTOscillator* o) {
      if (!o->speed) return;
      if (tempoFollow) {
        // A voice from the pool must not measure its timeline in the tempo of
        // the last note's slice.
        o->lastMarkerTempo = 0;
        o->SetSpeedTempo(bpm);
      }
      if (speedTranspose) o->SetSpeedTranspose(v);
      o->StartSpeedMode();
    });
}

void CCorvelRTVoice::SelectLoops() {
  // With the loop-start flag the note begins inside the selected loop at once;
  // otherwise the selection waits for the playback to reach its loop.
  const CCorvelOscillator* osc = bankVoice ? bankVoice->GetOscillator() : nullptr;
  const bool atOnce = osc && osc->loopStart;
  const float v = atOnce ? loopSelectJump.Read() : loopSelectContinuous.Read();
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    z->oscillator1->SelectLoop(v, atOnce, atOnce);
    if (z->chorus) z->oscillator2->SelectLoop(v, atOnce, atOnce);
  }
}

void CCorvelRTVoice::UpdateKeyTimer() {
  keyTimer = 0;
  const CCorvelRamp* timer = preset ? preset->GetRamp(1) : nullptr;
  const bool on = timer && timer->active;
  if (!on && mode != 13 && mode != 14) return;
  if (!tables_ || !engine_ || channel < 0 || channel >= kCorvelChannels || key < 0 || key > 127) return;
  // The channel keeps the blocks a key was held from its note-off on; a key
  // still down has not been held for any time yet.
  const CorvelChannel& c = engine_->Channel(channel);
  const int blocks = c.noteOnTime[key] != 0 ? 0 : c.noteBlock[key];
  const float time = (timer ? timer->rate : 0.25f) - keyTimerRate.Read();
  const double t = blocks * tables_->envelope->Lookup(time);
  keyTimer = static_cast<float>(t < 1 ? (t > 0 ? t : 0) : 1);
}

void CCorvelRTVoice::UpdateCost() {
  // Factors by oscillator kind (speed mode, stereo) and by the filter's poles.
  static constexpr float kFactors[4][5] = {
      {2.11f, 2.28f, 2.46f, 2.75f, 2.02f},  // speed mode, stereo
      {1.64f, 1.75f, 1.82f, 1.98f, 1.51f},  // speed mode, mono
      {1.57f, 1.65f, 1.82f, 2.4f, 1.4f},    // normal, stereo
      {1.21f, 1.34f, 1.42f, 1.57f, 1.0f},   // normal, mono
  };
  const unsigned poles = filter_ ? 2 * filter_->SectionCount() : 0;
  const int column = poles == 2 ? 0 : (poles == 4 ? 1 : (poles == 6 ? 2 : (poles == 12 ? 3 : 4)));
  float c = 0;
  for (CCorvelRTSampleZone* z = zones_.First(); z; z = z->Next()) {
    const bool speed = z->oscillator1->speed;
    const bool stereo = z->oscillator1->stereo || z->chorus;
    c += kFactors[(speed ? 0 : 2) + (stereo ? 0 : 1)][column];
  }
  cost = c;
}

bool CCorvelRTVoice::RenderControl(ZonePass& p, CCorvelBuffer* b, bool* finished) {
  p = ZonePass{};
  p.bus = b;
  oscillatorCount = 0;
  // Start delay: silence until it has elapsed.
  if (delayElapsed < delayThreshold) {
    const double tempo = midi_ ? midi_->Tempo() : 120.0;
    delayElapsed += delayAmount < 0 ? delayIncrement * tempo : delayIncrement;
    if (b) b->Clear();
    *finished = false;
    return false;
  }
  // Hold: a note-off during the hold releases once it ends.
  const bool wasHeld = held;
  held = keySustain.Read() > 0;
  if (!gate && wasHeld && !held && !fading && !releaseTriggerVoice) Release(velocity);
  if (releaseTriggerVoice) {
    if (held && !releaseTriggerArmed) {
      liveCordCount_ = CorvelCords::UpdateAndSettle(cordList_, liveCordCount_);
      if (b) b->Clear();
      *finished = false;
      return false;
    }
    releaseTriggerArmed = true;
    if (keyTimer == 1.0f && (mode == 13 || mode == 14)) {
      if (b) b->Clear();
      *finished = true;
      return false;
    }
  }
  if (lagsActive) {
    bool any = false;
    for (CCorvelRTCCLag& l : lags) any = l.Step(lagStep_) || any;
    lagsActive = any;
  }
  // Every modulator before any cord, so that cords read this block's values.
  for (int i = 0; i < modulatorCount_; ++i) modulators_[i]->Tick();
  liveCordCount_ = CorvelCords::UpdateAndSettle(cordList_, liveCordCount_);
  // Pitch.
  if (glideRate != 0 || glideRateInput.dirty) {
    StepGlide();
    glideOffset = (glidePitch - pitchKey) / 127.0f;
    ApplyPitch((glidePitch - pitchKey) + pitch.Read());
  } else if (pitch.dirty || pitchWheel.dirty || finePitch.dirty || chorusAmount.dirty) {
    ApplyPitch(pitch.Read());
  }
  ComputeLevels(&p.gain, &p.pan);
  sendMain = sends[0].Read();
  for (int j = 0; j < 3; ++j) sendAux[j] = sends[j + 1].Read();
  effectAmount = wetDry.Read();
  ApplyLoopModulation();
  if (SampleRetriggerDue()) RetriggerSample();
  FeedFilter();
  return true;
}

void CCorvelRTVoice::BeginZonePass(ZonePass& p, const CorvelVoiceScratch* scratch) {
  p.oscillator = scratch ? scratch->oscillator : oscillatorBuffer_;
  p.filter = scratch ? scratch->filter : filterBuffer_;
  p.filtered = filter_ && p.filter;
  if (p.filtered) filter_->BeginBlock();
}

bool CCorvelRTVoice::OscillateZone(ZonePass& p, CCorvelRTSampleZone* z) {
  CCorvelBuffer* const o = p.oscillator;
  bool miss = false, miss2 = false;
  bool sounding = z->oscillator1->Render(o, &miss);
  if (z->chorus) sounding = z->oscillator2->Render(o, &miss2) || sounding;
  if (miss || miss2) {
    // A streamed read that had not landed (an offline render waited for it
    // first): the zone fades out within the block and stops, as a zone
    // that resumed once the read was in would sound ever later than its
    // note.
    o->ScaleRamped(1, 1, static_cast<float>(-blockReciprocal_), static_cast<float>(-blockReciprocal_));
    if (engine_) engine_->MarkStreamMiss();
    z->fadeState = CCorvelRTSampleZone::kStopped;
    z->ended = true;
  }
  o->AddDenormalGuard();
  if (p.filtered && p.filter->stereo != o->stereo) p.filter->SetStereo(o->stereo);
  return sounding;
}

void CCorvelRTVoice::FilterZone(ZonePass& p, CCorvelRTSampleZone* z) {
  if (!p.filtered) return;
  filter_->Process(z->filterState, p.oscillator->data, p.filter->data, p.oscillator->stereo, z->ended);
}

void CCorvelRTVoice::FinishZone(ZonePass& p, CCorvelRTSampleZone* z, bool sounding) {
  z->Mix(p.gain, p.pan, p.filtered ? p.filter : p.oscillator, p.bus, !p.written);
  p.written = true;
  oscillatorCount += (z->oscillator1->stereo || z->chorus) ? 2 : 1;
  if (!sounding || z->fadeState == CCorvelRTSampleZone::kStopped) {
    SetZoneAside(z);
    p.zonesChanged = true;
  } else {
    p.anySounding = true;
  }
}

bool CCorvelRTVoice::FinishPass(ZonePass& p) {
  if (p.bus && !p.written) p.bus->Clear();
  if (p.filtered) filter_->CommitTarget();
  if (p.zonesChanged) UpdateCost();
  if (byKind_[kModAmpEnvelope] && envelopes[0].IsFinished()) {
    while (CCorvelRTSampleZone* z = zones_.First()) SetZoneAside(z);
    oscillatorCount = 0;
    return true;
  }
  return !p.anySounding;
}

bool CCorvelRTVoice::RenderZones(ZonePass& p) {
  for (CCorvelRTSampleZone* z = zones_.First(); z;) {
    CCorvelRTSampleZone* nextZone = z->Next();
    const bool sounding = OscillateZone(p, z);
    FilterZone(p, z);
    FinishZone(p, z, sounding);
    z = nextZone;
  }
  return FinishPass(p);
}

CCorvelRTSampleZone* CCorvelRTVoice::PairableZone(const ZonePass& p) const {
  CCorvelRTSampleZone* z = zones_.First();
  return p.filtered && z && !z->Next() ? z : nullptr;
}

bool CCorvelRTVoice::RenderDeferred(CCorvelBuffer* out, const CorvelVoiceScratch* scratch) {
  // The bus is cleared only where no zone writes over it.
  CCorvelBuffer* b = out ? out : bus.buffer;
  bool finished;
  ZonePass p;
  if (!RenderControl(p, b, &finished)) return finished;
  BeginZonePass(p, scratch);
  return RenderZones(p);
}

void CCorvelRTVoice::RenderGroup(CCorvelRTVoice* const* voices, CCorvelBuffer* const* outs,
                                 const CorvelVoiceScratch* const* scratch, bool* finished, int count) {
  // Each voice's steps run in the order of its own render; only the filter
  // runs of the voices that play one filtered stereo zone share passes, so
  // each voice renders as it would alone.
  ZonePass p[kGroup];
  CCorvelRTSampleZone* zone[kGroup] = {};
  bool sounding[kGroup] = {};
  CorvelFilterRun runs[kGroup];
  int shared[kGroup];
  int runCount = 0;
  for (int i = 0; i < count; ++i) {
    CCorvelRTVoice& v = *voices[i];
    if (!v.RenderControl(p[i], outs[i] ? outs[i] : v.bus.buffer, &finished[i])) continue;
    v.BeginZonePass(p[i], scratch[i]);
    zone[i] = v.PairableZone(p[i]);
    if (!zone[i]) {
      finished[i] = v.RenderZones(p[i]);
      continue;
    }
    sounding[i] = v.OscillateZone(p[i], zone[i]);
    if (!p[i].oscillator->stereo) continue;
    runs[runCount] = CorvelFilterRun{v.filter_, &zone[i]->filterState, p[i].oscillator->data, p[i].filter->data,
                                     zone[i]->ended};
    shared[runCount++] = i;
  }
  bool filtered[kGroup] = {};
  for (int r = 0; r < runCount;) {
    const int took = runs[r].filter->ProcessStereoRuns(runs + r, runCount - r);
    for (int k = 0; k < took; ++k) filtered[shared[r + k]] = true;
    r += took > 0 ? took : 1;
  }
  for (int i = 0; i < count; ++i) {
    if (!zone[i]) continue;
    CCorvelRTVoice& v = *voices[i];
    if (!filtered[i]) v.FilterZone(p[i], zone[i]);
    v.FinishZone(p[i], zone[i], sounding[i]);
    finished[i] = v.FinishPass(p[i]);
  }
}

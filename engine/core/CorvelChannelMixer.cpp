#include "engine/core/CorvelChannelMixer.h"

#include "engine/base/CorvelBuffer.h"

namespace {
float Ramp(float from, float to, double reciprocal) { return static_cast<float>((to - from) * reciprocal); }
}  // namespace

namespace {
void ClearOnce(CCorvelBuffer& bus, bool& used) {
  if (used) return;
  bus.Clear();
  used = true;
}
}  // namespace

void CCorvelChannelMixer::ClearBypassFor(CorvelChannel& c) { ClearOnce(Bypass(), c.bypassUsed); }

void CCorvelChannelMixer::TakeHeldBypass(CorvelChannel& c, const CCorvelBuffer& hold) {
  ClearBypassFor(c);
  Bypass().Add(hold);
}

void CCorvelChannelMixer::MixCarryOver(CorvelChannel& c, CCorvelRTVoice& v, CCorvelBuffer& hold, bool& holdUsed) {
  CCorvelVoiceBus& b = v.bus;
  const int k = b.startOffset;
  CCorvelBuffer& src = *b.buffer;
  if (c.insertPath && b.split) {
    ClearOnce(hold, holdUsed);
    c.bus->MixStereoFromCursor(src, b.mainGain, b.mainStep, k);
    hold.MixStereoFromCursor(src, b.bypassGain, b.bypassStep, k);
  } else {
    c.bus->MixStereoFromCursor(src, b.mainGain, b.mainStep, k);
  }
  if (c.sendMode == -1)
    for (int j = 0; j < kAuxBuses; ++j)
      if (aux_[j].liveDestination >= 0) aux_[j].bus->MixStereoFromCursor(src, b.sendGain[j], b.sendStep[j], k);
  src.readCursor = src.data;
}

void CCorvelChannelMixer::MixVoice(CorvelChannel& c, CCorvelRTVoice& v, CCorvelBuffer& src) {
  CCorvelVoiceBus& b = v.bus;
  const int k = b.startOffset;
  const float main = c.sendMode == -1 ? v.sendMain : 1.0f;
  if (!c.insertPath) {
    const float level = main;
    const float step = Ramp(v.previousMain, level, reciprocalBlock_);
    float g = v.previousMain;
    c.bus->MixStereoAt(src, &g, step, k);
    b.mainGain = g;
    b.mainStep = step;
    b.bypassGain = b.bypassStep = 0;
    b.split = false;
    v.previousMain = level;
  } else {
    const float a = c.fadeGain * v.effectAmount;
    const bool split = a != 1.0f || v.previousEffect != 1.0f;
    const float wet = main * a;
    const float wetStep = Ramp(v.previousMain, wet, reciprocalBlock_);
    float wg = v.previousMain;
    float dg = v.previousBypass;
    float dryStep = 0;
    if (split) {
      const float dry = (1 - a) * main;
      dryStep = Ramp(v.previousBypass, dry, reciprocalBlock_);
      v.previousBypass = dry;
    } else {
      v.previousBypass = 0;
    }
    v.previousEffect = a;
    if (!split) {
      c.bus->MixStereoAt(src, &wg, wetStep, k);
    } else {
      ClearBypassFor(c);
      c.bus->MixStereoAt(src, &wg, wetStep, k);
      Bypass().MixStereoAt(src, &dg, dryStep, k);
    }
    b.mainGain = wg;
    b.mainStep = wetStep;
    b.bypassGain = split ? dg : 0;
    b.bypassStep = split ? dryStep : 0;
    b.split = split;
    v.previousMain = wet;
  }
  if (c.sendMode != -1) return;
  float ve = v.lags[kCorvelLagVolume].current * v.lags[kCorvelLagExpression].current;
  if (ve < 0) ve = 0;
  for (int j = 0; j < kAuxBuses; ++j) {
    const float level = ve * ve * v.sendAux[j];
    const float step = Ramp(v.previousSend[j], level, reciprocalBlock_);
    float g = v.previousSend[j];
    if (aux_[j].liveDestination >= 0) aux_[j].bus->MixStereoAt(src, &g, step, k);
    b.sendGain[j] = g;
    b.sendStep[j] = step;
    v.previousSend[j] = level;
  }
}

void CCorvelChannelMixer::BeginChannel(CorvelChannel& c, float lagStep) {
  // Preset player: its lags and modulators for this block.
  if (c.player) c.player->Step(lagStep);
  // Channel bus: cleared once something was mixed into it, or when the insert path reads it.
  if (c.busDirty || c.insertPath) {
    c.bus->Clear();
    c.busDirty = false;
  }
  if (!c.voices.IsEmpty()) c.busDirty = true;
}

CCorvelRTVoice* CCorvelChannelMixer::MixRendered(CorvelChannel& c, int channel, CCorvelRTVoice& v, bool finished,
                                                 float* costSum, CCorvelVoiceRetirer& retirer,
                                                 CCorvelBuffer* rendered) {
  MixVoice(c, v, rendered ? *rendered : *v.bus.buffer);
  if (costSum) *costSum += v.cost;
  if (finished) {
    if (v.bus.startOffset == 0) return retirer.RetireVoice(&v, channel);
    v.bus.finished = true;
  }
  return v.Next();
}

int CCorvelChannelMixer::Mix(CorvelChannel& c, int channel, float lagStep, float headroomGain, bool meters,
                             float* costSum, CCorvelVoiceRetirer& retirer) {
  int oscillators = 0;
  BeginChannel(c, lagStep);
  // Voices: each renders into its own bus and is mixed in; a finished voice retires,
  // unless the tail of a late start still has to be carried into the next block.
  for (CCorvelRTVoice* v = FirstVoice(c.voices); v;) {
    if (v->bus.startOffset != 0) {
      MixCarryOver(c, *v, Bypass(), c.bypassUsed);
      if (v->bus.finished) {
        v = retirer.RetireVoice(v, channel);
        continue;
      }
    }
    PrefetchAhead(v);
    // A voice that started inside an earlier block keeps its own bus: the
    // tail of each block waits there for the next one.
    CCorvelBuffer* out = v->bus.startOffset == 0 && scratchBus_ ? scratchBus_ : v->bus.buffer;
    // The voices after it join it in a group render, each into its own bus;
    // all are mixed in the order of the list. One that started inside an
    // earlier block first hands on the tail its bus holds, before the render
    // writes the bus anew, and one whose tail was all that was left retires.
    CCorvelRTVoice* group[CCorvelRTVoice::kGroup] = {v};
    CCorvelBuffer* outs[CCorvelRTVoice::kGroup] = {out};
    int count = 1;
    if (groupScratch_)
      for (CCorvelRTVoice* w = v->Next(); w && count < CCorvelRTVoice::kGroup;) {
        if (w->bus.startOffset != 0) {
          MixCarryOver(c, *w, Bypass(), c.bypassUsed);
          if (w->bus.finished) {
            w = retirer.RetireVoice(w, channel);
            continue;
          }
        }
        group[count] = w;
        outs[count++] = w->bus.buffer;
        w = w->Next();
      }
    if (count > 1) {
      if (const CCorvelRTVoice* after = group[count - 1]->Next()) {
        after->PrefetchParts();
        if (const CCorvelRTVoice* further = after->Next()) further->PrefetchState();
      }
      bool finished[CCorvelRTVoice::kGroup] = {};
      CCorvelRTVoice::RenderGroup(group, outs, groupScratch_, finished, count);
      for (int i = 0; i < count; ++i) {
        group[i]->ReturnSpentZones();
        oscillators += group[i]->oscillatorCount;
      }
      for (int i = 0; i < count; ++i) v = MixRendered(c, channel, *group[i], finished[i], costSum, retirer, outs[i]);
      continue;
    }
    const bool finished = v->Render(out);
    oscillators += v->oscillatorCount;
    v = MixRendered(c, channel, *v, finished, costSum, retirer, out);
  }
  EndChannel(c, headroomGain, meters, oscillators);
  return oscillators;
}

void CCorvelChannelMixer::EndChannel(CorvelChannel& c, float headroomGain, bool meters, int meterGate) {
  // Insert effects, A then B, on the channel bus.
  CCorvelRTPreset* p = c.player;
  for (int k = 0; k < 2; ++k) {
    CCorvelRTEffectSlot& s = c.inserts[k];
    if (!s.Active()) continue;
    const float inputs[CCorvelRTEffectSlot::kHostInputs] = {
        tempo_, p ? p->EffectModulation(k, 0) : 0.0f, p ? p->EffectModulation(k, 1) : 0.0f,
        p ? p->EffectModulation(k, 2) : 0.0f, p ? p->EffectModulation(k, 3) : 0.0f};
    s.Run(c.bus, restFrames_, inputs);
  }
  // Nothing was mixed and no insert path: the channel adds nothing to the outputs.
  if (!c.busDirty && !c.insertPath) return;
  // Insert fade: the ramp of an effect change.
  if (c.fadeState != 6) {
    const float step = Ramp(c.fadePrevGain, c.fadeGain, reciprocalBlock_);
    c.bus->ScaleRamped(c.fadePrevGain, c.fadePrevGain, step, step);
  }
  // Bypassed voices join after the fade.
  if (c.bypassUsed) c.bus->Add(Bypass());
  // Aux sends, post volume and expression, ramped from the previous block's levels.
  if (c.sendMode == -1) {
    float ve = p ? p->VolumeExpression() : 1.0f;
    for (int j = 0; j < kAuxBuses; ++j) {
      if (aux_[j].liveDestination < 0) continue;
      float level = ve * ve * (p ? p->postSend[j + 1] : 1.0f);
      if (level < 0) level = 0;
      aux_[j].bus->MixRamped(*c.bus, c.previousSend[j], Ramp(c.previousSend[j], level, reciprocalBlock_));
      c.previousSend[j] = level;
    }
  }
  // Channel volume, ramped from the previous block's.
  const float volume = p ? p->ChannelVolume(headroomGain) : headroomGain;
  const float before = p ? static_cast<float>(p->previousVolume) : headroomGain;
  const float vstep = Ramp(before, volume, reciprocalBlock_);
  c.bus->ScaleRamped(before, before, vstep, vstep);
  if (p) p->previousVolume = volume;
  // Main send into the channel's output bus.
  const float main = p ? p->postSend[0] : 1.0f;
  if (c.outputBus >= 0 && c.outputBus < outputCount_ && outputs_[c.outputBus])
    outputs_[c.outputBus]->MixRamped(*c.bus, c.previousMain, Ramp(c.previousMain, main, reciprocalBlock_));
  c.previousMain = main;
  // Channel meters.
  if (meters && meterGate != 0) {
    float l, r;
    c.bus->StereoPeaks(&l, &r);
    if (l > c.peaks[0]) c.peaks[0] = l;
    if (r > c.peaks[1]) c.peaks[1] = r;
  }
}

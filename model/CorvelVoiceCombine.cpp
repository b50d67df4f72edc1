// Moving a voice's own level, pan, tuning and windows between the voice and
// its zones, so that splitting and combining voices keeps every zone sounding
// and triggering as before.
#include <algorithm>

#include "model/CorvelModelMath.h"
#include "model/CorvelVoice.h"

namespace {

// Moves a voice's level, pan, fine tune and key and velocity windows to or from its zones. One
// constructor lifts a single zone's settings into a new voice and makes the zone neutral.
// FoldIntoZone goes the other way for one zone, and PushLevelsToZones does it for a voice's whole
// list, without the windows. CombineWith folds another voice into its zones, takes them over, and
// then widens this voice's windows to span them. A setting that moves is reset at its source, or
// it would count twice.
int32_t Clamp127(int32_t v) { return CorvelClampInt(v, 0, 127); }

float ZoneFineWithVoice(float voiceFine, float zoneFine) {
  return CorvelClampFloat((voiceFine + zoneFine) * 100.0f, -100, 100) * 0.01f;
}

float GainWithLevel(float gain, float levelDb) {
  return CorvelGainFromDb(CorvelDbFromGain(gain) + levelDb);
}

}  // namespace

CCorvelVoice::CCorvelVoice(const CCorvelVoice& voice, CCorvelSampleZone* zone) : CCorvelObject() {
  SetScalarDefaults();
  AssignFrom(&voice);
  // Every block dereferenced below must exist, even where the source voice lacks it. With a null
  // zone the voice keeps an empty zone list.
  CompleteBlocks();
  zones_ = std::make_unique<CCorvelSampleZoneList>();
  if (!zone) return;
  zones_->AppendZone(zone);
  amp_->SetLevelDb(static_cast<float>(amp_->level + CorvelDbFromGain(zone->gain)));
  zone->gain = 1.0f;
  amp_->pan = CorvelCombinePans(zone->pan, amp_->pan);
  zone->pan = 0.5f;
  oscillator_->fineTune += zone->fineTune;
  zone->fineTune = 0.0f;
  // The zone's key range is shifted down by the transpose as it moves into the voice: 60..72 with
  // transpose 12 becomes 48..60. Results outside 0..127 stop at the edge.
  const int32_t t = CorvelClampInt(oscillator_->transpose, -36, 36);
  if (CCorvelTrapWin* zk = zone->GetKeyWindow()) {
    keyWindow_->CopyRangeFrom(*zk);
    keyWindow_->low = static_cast<int8_t>(Clamp127(keyWindow_->low - t));
    keyWindow_->high = static_cast<int8_t>(Clamp127(keyWindow_->high - t));
    keyWindow_->FitFades();
    zk->SetFull();
  }
  if (CCorvelTrapWin* zv = zone->GetVelocityWindow()) {
    velocityWindow_->CopyRangeFrom(*zv);
    zv->SetFull();
  }
}

// Narrows w to the overlap of both windows. Without overlap it shrinks to a single value at its
// own edge: 0..40 merged with 60..100 gives 40..40.
void CCorvelVoice::MergeWindows(CCorvelTrapWin* w, const CCorvelTrapWin* o) {
  if (!w || !o) return;
  // The fade ends below need the original edges and fades, which the steps in between change.
  const CCorvelTrapWin before = *w;
  if (before.low < o->low) {
    w->low = static_cast<int8_t>(CorvelClampInt(Clamp127(o->low), INT8_MIN, w->high));
    w->FitFades();
  }
  if (before.high > o->high) {
    w->high = static_cast<int8_t>(CorvelClampInt(Clamp127(o->high), w->low, INT8_MAX));
    w->FitFades();
  }
  if (w->low > w->high) {
    w->high = w->low;
    w->FitFades();
  }
  // The fade-in ends where the later of the two ends. Full range 0..127 without fades, merged with
  // 36..84 and a low fade of 12, gives low 36, fade end 48 and low fade 12.
  const int32_t fadeInEnd = std::max(before.low + before.lowFade, o->low + o->lowFade);
  w->lowFade = static_cast<int8_t>(Clamp127(fadeInEnd - w->low));
  w->FitFades();
  const int32_t fadeOutStart = std::min(before.high - before.highFade, o->high - o->highFade);
  w->highFade = static_cast<int8_t>(Clamp127(w->high - fadeOutStart));
  w->FitFades();
}

void CCorvelVoice::FoldIntoZone(CCorvelSampleZone* zone, const CCorvelVoice* voice) {
  if (!zone || !voice) return;
  MergeWindows(zone->GetKeyWindow(), voice->GetKeyWindow());
  MergeWindows(zone->GetVelocityWindow(), voice->GetVelocityWindow());
  if (const CCorvelAmp* amp = voice->GetAmp()) {
    zone->gain = GainWithLevel(zone->gain, amp->level);
    zone->pan = CorvelCombinePans(zone->pan, amp->pan);
  }
  if (const CCorvelOscillator* osc = voice->GetOscillator()) zone->fineTune = ZoneFineWithVoice(osc->fineTune, zone->fineTune);
}

void CCorvelVoice::PushLevelsToZones() {
  CompleteBlocks();
  for (int32_t i = 0; i < zones_->GetCount(); ++i) {
    CCorvelSampleZone* zone = zones_->GetZone(i);
    if (!zone) continue;
    zone->fineTune = ZoneFineWithVoice(oscillator_->fineTune, zone->fineTune);
    zone->pan = CorvelCombinePans(zone->pan, amp_->pan);
    zone->gain = GainWithLevel(zone->gain, amp_->level);
  }
  // The zones now carry these settings, so the voice goes to neutral. Level and gain describe the
  // same thing and change together: 0 dB is gain 1.
  oscillator_->fineTune = 0.0f;
  amp_->pan = 0.5f;
  amp_->level = 0.0f;
  amp_->gain = 1.0f;
}

bool CCorvelVoice::CombineWith(CCorvelVoice* other) {
  if (!other || !other->zones_) return false;
  CompleteBlocks();
  // The voice windows are widened at the end, so a lone zone must first take on their limits
  // itself.
  if (zones_->GetCount() == 1) {
    if (CCorvelSampleZone* only = zones_->GetZone(0)) {
      MergeWindows(only->GetKeyWindow(), keyWindow_.get());
      MergeWindows(only->GetVelocityWindow(), velocityWindow_.get());
    }
  }
  while (other->zones_->GetCount() > 0) {
    // Checked before the removal, so a zone that does not fit stays with the other voice. Zones
    // moved earlier stay here.
    if (zones_->GetCount() >= CCorvelSampleZoneList::kMaxZones) return false;
    auto* zone = static_cast<CCorvelSampleZone*>(other->zones_->RemoveAt(0));
    if (!zone) continue;
    FoldIntoZone(zone, other);
    if (!zones_->AppendZone(zone)) {
      delete zone;
      return false;
    }
  }
  // The zones bring their own fades; fades left on the voice would apply on top of them.
  keyWindow_->lowFade = keyWindow_->highFade = 0;
  velocityWindow_->lowFade = velocityWindow_->highFade = 0;
  int32_t keyLow = 127, keyHigh = 0, velLow = 127, velHigh = 0;
  for (int32_t i = 0; i < zones_->GetCount(); ++i) {
    const CCorvelSampleZone* zone = zones_->GetZone(i);
    if (!zone) continue;
    if (const CCorvelTrapWin* k = zone->GetKeyWindow()) {
      keyLow = std::min<int32_t>(keyLow, k->low);
      keyHigh = std::max<int32_t>(keyHigh, k->high);
    }
    if (const CCorvelTrapWin* v = zone->GetVelocityWindow()) {
      velLow = std::min<int32_t>(velLow, v->low);
      velHigh = std::max<int32_t>(velHigh, v->high);
    }
  }
  // Sets high before low, each held against the other edge, so the window never turns inside out:
  // 40..60 with zones over 36..72 becomes 40..72, then 36..72.
  auto span = [](CCorvelTrapWin* w, int32_t lo, int32_t hi) {
    hi = std::max(hi < 0 ? 0 : hi, static_cast<int32_t>(w->low));
    w->high = static_cast<int8_t>(Clamp127(hi));
    w->FitFades();
    lo = std::min(lo < 0 ? 0 : lo, static_cast<int32_t>(w->high));
    w->low = static_cast<int8_t>(lo);
    w->FitFades();
  };
  span(keyWindow_.get(), keyLow, keyHigh);
  span(velocityWindow_.get(), velLow, velHigh);
  return true;
}

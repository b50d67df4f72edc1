#include "engine/base/CorvelRTEffect.h"

#include "engine/base/CorvelBuffer.h"
#include "model/CorvelEffect.h"

CCorvelRTEffect::~CCorvelRTEffect() { CorvelReleaseEffect(settings_); }

void CCorvelRTEffect::SetSettings(CCorvelEffect* settings) {
  if (settings) ++settings->refCount;
  CorvelReleaseEffect(settings_);
  settings_ = settings;
}

void CCorvelRTEffectList::Append(CCorvelRTEffect* effect) {
  if (!effect) return;
  effect->next = nullptr;
  effect->previous = last_;
  if (last_)
    last_->next = effect;
  else
    first_ = effect;
  last_ = effect;
  ++count_;
}

void CCorvelRTEffectList::DeleteAll() {
  for (CCorvelRTEffect* p = first_; p;) {
    CCorvelRTEffect* n = static_cast<CCorvelRTEffect*>(p->next);
    delete p;
    p = n;
  }
  first_ = last_ = nullptr;
  count_ = 0;
}

CCorvelRTEffectSlot::~CCorvelRTEffectSlot() { delete effect; }

bool CCorvelRTEffectSlot::Run(CCorvelBuffer* bus, long long restFrames, const float (&hostInputs)[kHostInputs]) {
  if (!effect || !bus) return false;
  float l = 0, r = 0;
  bus->StereoPeaks(&l, &r);
  if (restingEffect_ != effect) {
    Wake();
    restingEffect_ = effect;
  }
  if (resting_) {
    // Only zeros are left out: of anything else it would write something.
    bool same = l == 0 && r == 0 && !effect->ChangesWaiting();
    for (int k = 0; k < kHostInputs && same; ++k) same = hostInputs[k] == restInputs_[k];
    if (same) return true;
    Wake();
  }
  // The quiet run counts blocks fed below the level as well as zeros, so
  // that an effect behind another one (insert B, a master effect) has
  // served its time when the one before it rests and its input turns to zeros.
  const bool quietInput = l < kRestLevel && r < kRestLevel;
  effect->Process(bus);
  if (!quietInput || restFrames <= 0 || !effect->StillWhenQuiet()) {
    quietFrames_ = 0;
    return false;
  }
  bus->StereoPeaks(&l, &r);
  if (!(l < kRestLevel && r < kRestLevel)) {
    quietFrames_ = 0;
    return false;
  }
  quietFrames_ += bus->frames;
  if (quietFrames_ <= restFrames) return false;
  // What it wrote stays below the level the rest leaves out; from the next
  // block of zeros on it writes nothing.
  resting_ = true;
  for (int k = 0; k < kHostInputs; ++k) restInputs_[k] = hostInputs[k];
  return false;
}

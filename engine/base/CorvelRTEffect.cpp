#include "engine/base/CorvelRTEffect.h"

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

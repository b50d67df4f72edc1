#pragma once
// A multisetup carries its master effects as a GUID and a saved state; the
// slots run effect records with a live descriptor. These turn one into the
// other (user-interface thread: both allocate).
#include <memory>

#include "engine/base/CorvelBankView.h"

class CCorvelEffect;

// The record's GUID and its descriptor's saved state; null without a descriptor.
std::shared_ptr<const CorvelEffectSettings> CorvelSettingsOfEffect(const CCorvelEffect* effect);
// A new record (no reference taken) whose descriptor the catalogue made for
// the GUID and loaded with the state; null when no catalogue effect has it.
CCorvelEffect* CorvelEffectOfSettings(const CorvelEffectSettings& settings);

/*
 * Copies a multisetup field by field between the bank's form and the engine's, in both directions.
 * The two functions mirror each other, so a field added to one needs its counterpart in the other,
 * or a trip through the engine loses it. Master effects are the exception to plain copying: they
 * are compared by settings, and the bank's effect is replaced only when it differs.
 */
#include "host/hub/CorvelMultisetupBridge.h"

#include <algorithm>
#include <cstring>

#include "effects/FxPlugin.h"
#include "engine/fx/CorvelEffectSettings.h"
#include "model/CorvelEffect.h"
#include "model/CorvelMultiSetup.h"
#include "model/UCvEffectCreator.h"

namespace {
std::shared_ptr<const CorvelEffectSettings> SettingsOf(const CCorvelEffect* effect) {
  return CorvelSettingsOfEffect(effect);
}

bool SameSettings(const CorvelEffectSettings& a, const CorvelEffectSettings& b) {
  // The type alone is not enough: two effects of one type with different saved states count as
  // different.
  return std::memcmp(a.guid, b.guid, sizeof a.guid) == 0 && a.state == b.state;
}
}  // namespace

void CorvelEngineMultisetup(const CCorvelMultiSetup& bank, CorvelMultisetupState* engine) {
  if (!engine) return;
  for (int ch = 0; ch < kCorvelChannels; ++ch) {
    const CorvelMultiPart& from = bank.parts[ch];
    CorvelMultisetupPart& to = engine->parts[ch];
    to.program = from.presetNumber;
    // The engine's volume is a signed byte, so a stored 200 is cut to 127 here instead of turning
    // into -56.
    to.volume = static_cast<int8_t>(std::min<int>(from.volume, 127));
    to.pan = from.pan;
    std::copy(std::begin(from.controllers), std::end(from.controllers), to.controllers);
    to.sendMode = from.channelSetting;
    to.outputBus = from.outputBus;
    to.filterType = from.filterSetting;
    to.insertAEnable = bank.insertEnables[ch][0] != 0;
    to.insertBEnable = bank.insertEnables[ch][1] != 0;
    engine->tempoFollow[ch] = bank.tempoLocks[ch];
  }
  engine->tempo = bank.tempo;
  for (int j = 0; j < 3; ++j) {
    engine->auxOutputs[j] = bank.masterOutputs[j];
    engine->masterEnable[j] = bank.masterEnables[j] != 0;
    engine->masterEffects[j] = SettingsOf(bank.GetMasterEffect(j));
  }
}

void CorvelStoreEngineMultisetup(const CorvelMultisetupState& engine, CCorvelMultiSetup* bank) {
  if (!bank) return;
  for (int ch = 0; ch < kCorvelChannels; ++ch) {
    const CorvelMultisetupPart& from = engine.parts[ch];
    CorvelMultiPart& to = bank->parts[ch];
    to.presetNumber = from.program;
    // The bank's volume is unsigned: without the lower bound an engine value of -1 would be stored
    // as 255.
    to.volume = static_cast<uint8_t>(std::clamp<int>(from.volume, 0, 127));
    to.pan = from.pan;
    std::copy(std::begin(from.controllers), std::end(from.controllers), to.controllers);
    to.channelSetting = from.sendMode;
    to.outputBus = from.outputBus;
    to.filterSetting = from.filterType;
    bank->insertEnables[ch][0] = from.insertAEnable ? 1 : 0;
    bank->insertEnables[ch][1] = from.insertBEnable ? 1 : 0;
    bank->tempoLocks[ch] = engine.tempoFollow[ch];
  }
  bank->tempo = engine.tempo;
  for (int j = 0; j < 3; ++j) {
    bank->masterOutputs[j] = engine.auxOutputs[j];
    bank->masterEnables[j] = engine.masterEnable[j] ? 1 : 0;
    const CorvelEffectSettings* wanted = engine.masterEffects[j].get();
    const std::shared_ptr<const CorvelEffectSettings> held = SettingsOf(bank->GetMasterEffect(j));
    // No settings in the engine's record means no effect, so the bank's slot is emptied too.
    if (!wanted) {
      bank->SetMasterEffect(j, nullptr);
      continue;
    }
    if (held && SameSettings(*held, *wanted)) continue;
    if (CCorvelEffect* effect = CorvelEffectOfSettings(*wanted)) bank->SetMasterEffect(j, effect);
  }
}

#include "engine/fx/CorvelEffectSettings.h"

#include <cstring>

#include "effects/FxPlugin.h"
#include "model/CorvelEffect.h"
#include "model/UCvEffectCreator.h"

std::shared_ptr<const CorvelEffectSettings> CorvelSettingsOfEffect(const CCorvelEffect* effect) {
  CorvelGuid guid;
  if (!effect || !effect->GetGuid(guid)) return nullptr;
  auto s = std::make_shared<CorvelEffectSettings>();
  std::memcpy(s->guid, guid.bytes, sizeof s->guid);
  void* block = nullptr;
  const int size = effect->GetDefinition()->GetState(&block);
  if (block && size > 0) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    s->state.assign(bytes, bytes + size);
  }
  // The block is the library's: it goes back through the same descriptor.
  if (block) effect->GetDefinition()->FreeState(block);
  return s;
}

CCorvelEffect* CorvelEffectOfSettings(const CorvelEffectSettings& settings) {
  CorvelGuid guid;
  std::memcpy(guid.bytes, settings.guid, sizeof guid.bytes);
  CFxData* definition = gCvEffectCreator ? gCvEffectCreator->CreateByGuid(guid) : nullptr;
  if (!definition) return nullptr;
  if (!settings.state.empty()) definition->SetState(settings.state.data(), static_cast<int>(settings.state.size()));
  return new CCorvelEffect(definition);
}

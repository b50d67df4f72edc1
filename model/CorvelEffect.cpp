/*
 * Keeps effect instances in reference-counted slots and saves and restores them as effect-state
 * chunks. An effect is stored as its GUID plus an opaque state block; reading or copying one asks
 * gCvEffectCreator for a new definition by GUID and then loads the block into it. Each record owns
 * its definition, and slots change through CorvelStoreEffect and CorvelReleaseEffect, which keep
 * the count right.
 */
#include "model/CorvelEffect.h"

#include <cstring>
#include <vector>

#include "effects/FxPlugin.h"
#include "model/CorvelChunkUtil.h"
#include "model/CorvelModelMath.h"
#include "model/UCvEffectCreator.h"

namespace {

constexpr CorvelTag kStatesTag = CorvelMakeTag("KQEd");
constexpr CorvelTag kHeaderTag = CorvelMakeTag("KQEh");
constexpr CorvelTag kRecordTag = CorvelMakeTag("KQE1");
// Header and fixed fields of the smallest "KQE1": version, slot, GUID, size.
constexpr int64_t kMinRecordBytes = kCorvelChunkHeaderSize + 4 + 4 + 16 + 4;

// Returns false without touching guid when there is no definition.
bool DefinitionGuid(CFxData* definition, CorvelGuid& guid) {
  if (!definition) return false;
  FxInfo info;
  std::memset(&info, 0, sizeof info);
  definition->GetInfo(&info);
  std::memcpy(guid.bytes, info.id, 16);
  return true;
}

}  // namespace

// Only the effect itself is copied: the base object starts fresh, the count starts at 0 and the
// lock is a new one. Without a creator, or for an unknown type, the copy simply has no definition.
CCorvelEffect::CCorvelEffect(const CCorvelEffect& source) : CCorvelObject(), definition_(nullptr) {
  CFxData* from = source.definition_;
  CorvelGuid guid;
  if (!DefinitionGuid(from, guid)) return;
  void* block = nullptr;
  const int size = from->GetState(&block);
  if (gCvEffectCreator) {
    definition_ = gCvEffectCreator->CreateByGuid(guid);
    if (definition_ && block && size > 0) definition_->SetState(block, size);
  }
  // The source made the block, so the source frees it, even when no definition could be created.
  if (block) from->FreeState(block);
}

CCorvelEffect::~CCorvelEffect() { delete definition_; }

bool CCorvelEffect::GetGuid(CorvelGuid& guid) const { return DefinitionGuid(definition_, guid); }

// The current value is read in both modes, because its type decides how value is converted. Type
// -1 stands until GetValue fills it in; a get with an unknown type leaves value unchanged.
void CCorvelEffect::Param(int32_t index, CorvelValue& value, int32_t mode) {
  if (!definition_ || (mode != 0 && mode != 1)) return;
  FxValue fx;
  fx.type = -1;
  fx.value.i = 0;
  definition_->GetValue(index, &fx);
  if (mode == 0) {
    switch (fx.type) {
      case 0: case 3: case 4: value = CorvelValue::Int(fx.value.i); break;
      case 1: value = CorvelValue::Byte(static_cast<uint8_t>(fx.value.i & 0xFF)); break;
      case 2: value = CorvelValue::Float(fx.value.f); break;
      default: break;
    }
    return;
  }
  switch (fx.type) {
    case 0: case 3: case 4: fx.value.i = value.AsInt(); break;
    case 1: fx.value.i = value.AsBool(); break;
    case 2: fx.value.f = value.AsFloat(); break;
    default: break;
  }
  definition_->SetValue(index, fx);
}

void CorvelReleaseEffect(CCorvelEffect*& slot) {
  if (slot && --slot->refCount < 1) delete slot;
  slot = nullptr;
}

// The old record is released first and may delete its definition, so definition must not be the
// one already in the slot.
void CorvelStoreEffect(CCorvelEffect*& slot, CFxData* definition) {
  CorvelReleaseEffect(slot);
  if (!definition) return;
  slot = new CCorvelEffect(definition);
  slot->refCount = 1;
}

// Records carry their slot index, so gaps survive: with effects in slots 1 and 3 only, the count
// is 2 and the records say 1 and 3.
void CorvelWriteEffectStates(CCorvelStream* stream, CCorvelEffect* const* slots, int32_t slotCount) {
  int32_t count = 0;
  for (int32_t i = 0; i < slotCount; ++i)
    if (slots[i] && slots[i]->GetDefinition()) ++count;
  if (count == 0) return;
  // The writers nest by scope. The header has its own block so that it is closed before the first
  // record begins.
  CCorvelTagWriter states(stream, kStatesTag);
  {
    CCorvelTagWriter header(stream, kHeaderTag);
    stream->WriteNumber<uint32_t>(1);
    stream->WriteNumber<uint32_t>(static_cast<uint32_t>(count));
  }
  for (int32_t i = 0; i < slotCount; ++i) {
    CFxData* definition = slots[i] ? slots[i]->GetDefinition() : nullptr;
    CorvelGuid guid;
    if (!DefinitionGuid(definition, guid)) continue;
    void* block = nullptr;
    int size = definition->GetState(&block);
    // An effect without usable state is still recorded, with size 0, so that the count in the
    // header stays true.
    if (!block || size < 0) size = 0;
    CCorvelTagWriter record(stream, kRecordTag);
    stream->WriteNumber<uint32_t>(1);
    stream->WriteNumber<uint32_t>(static_cast<uint32_t>(i));
    stream->Write(guid.bytes, 16);
    stream->WriteNumber<uint32_t>(static_cast<uint32_t>(size));
    if (size > 0) stream->Write(block, static_cast<uint32_t>(size));
    if (block) definition->FreeState(block);
  }
}

void CorvelReadEffectStates(CCorvelStream* stream, const CCorvelTagReader& effectStates, CCorvelEffect** slots,
                            int32_t slotCount) {
  uint32_t count = 0;
  {
    CCorvelTagReader header(stream, kHeaderTag, &effectStates);
    if (!header.IsValid()) return;
    uint32_t version = 0;
    stream->ReadNumber(version);
    stream->ReadNumber(count);
  }
  // A count can promise no more records than the chunk has room for.
  const int64_t room = effectStates.GetRemaining() / kMinRecordBytes;
  // A damaged count is cut to what could fit: one million in a chunk with room for two records
  // gives at most two passes.
  if (count > room) count = static_cast<uint32_t>(room);
  for (uint32_t n = 0; n < count; ++n) {
    CCorvelTagReader record(stream, kRecordTag, &effectStates);
    if (!record.IsValid()) return;
    if (record.GetLength() < kMinRecordBytes - kCorvelChunkHeaderSize) continue;
    uint32_t version = 0, slot = 0, size = 0;
    CorvelGuid guid;
    stream->ReadNumber(version);
    stream->ReadNumber(slot);
    stream->Read(guid.bytes, 16);
    stream->ReadNumber(size);
    // Checked before the buffer is allocated, so a false size cannot ask for more memory than the
    // chunk holds.
    if (slot >= static_cast<uint32_t>(slotCount) || size > record.GetRemaining()) continue;
    std::vector<uint8_t> state(size);
    if (size && stream->Read(state.data(), size) != static_cast<int32_t>(size)) continue;
    if (!gCvEffectCreator) continue;
    CFxData* definition = gCvEffectCreator->CreateByGuid(guid);
    if (!definition) continue;
    if (size) definition->SetState(state.data(), static_cast<int>(size));
    // Two records for the same slot are allowed; the later one replaces the earlier.
    CorvelStoreEffect(slots[slot], definition);
  }
}

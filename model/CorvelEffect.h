#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/CorvelObject.h"
#include "platform/CorvelTypes.h"
#include "platform/CorvelValue.h"

class CFxData;
class CCorvelStream;
class CCorvelTagReader;

// The bank's record of one effect instance: the effect definition an effect
// plug-in made, and the number of slots that hold the record.
class CCorvelEffect : public CCorvelObject {
 public:
  // Takes over the definition (which may be null).
  explicit CCorvelEffect(CFxData* definition = nullptr) : definition_(definition) {}
  // A copy through the source's state: a new definition for the same effect
  // type, loaded with the source's state. No definition when the type is not
  // available.
  explicit CCorvelEffect(const CCorvelEffect& source);
  CCorvelEffect& operator=(const CCorvelEffect&) = delete;
  ~CCorvelEffect() override;

  virtual void Write(CCorvelStream*, CorvelTag) const {}

  // Parameter `index` of the definition (0 the wet/dry mix): mode 0 gets, 1 sets.
  void Param(int32_t index, CorvelValue& value, int32_t mode);

  CFxData* GetDefinition() const { return definition_; }
  // The definition's GUID; false when there is no definition.
  bool GetGuid(CorvelGuid& guid) const;

  // Holders sit on several threads (the bank, effect requests, running
  // effects deleted by the effect loader), so the count is atomic.
  std::atomic<int32_t> refCount{0};

  // Held by the effect loader while it builds an effect from the definition,
  // and by an edit while it writes the definition (with the render held off,
  // as the running effects read it between blocks). A real-time audio thread
  // never takes it.
  std::mutex& SettingsLock() const { return settingsLock_; }

 private:
  CFxData* definition_;
  mutable std::mutex settingsLock_;
};

// Drops one reference of a slot and empties the slot; the record goes when
// nobody holds it any more.
void CorvelReleaseEffect(CCorvelEffect*& slot);
// Stores a new record for the definition with count 1 in the slot, releasing
// what was there; a null definition leaves the slot empty.
void CorvelStoreEffect(CCorvelEffect*& slot, CFxData* definition);

// The effect-state chunk "KQEd" that presets and multisetups share: nothing
// when no slot holds an effect definition.
void CorvelWriteEffectStates(CCorvelStream* stream, CCorvelEffect* const* slots, int32_t slotCount);
// Reads the body of a "KQEd" chunk (the stream at its first member) into the
// slots. Records with a slot index outside the slots, or a state larger than
// their chunk, are skipped; a member with the wrong tag sets status 6.
void CorvelReadEffectStates(CCorvelStream* stream, const CCorvelTagReader& effectStates, CCorvelEffect** slots,
                            int32_t slotCount);

/*
 * Keeps modulation cords, edits them by parameter and stores them in two formats. A cord holds its
 * amount as a fraction, while parameters and the tagged chunk carry percent. Changing a source or
 * destination also tells the owners passed in to rebuild what they derived from the cords, whereas
 * an amount change only stores the number. The list copies cords deeply and deletes a new cord
 * itself whenever Append refuses it.
 */
#include "model/CorvelRouting.h"

#include "model/CorvelModelMath.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelChunk.h"

CCorvelRouting::CCorvelRouting(CCorvelStream* stream) {
  CCorvelTagReader reader(stream, kTag);
  if (!reader.IsValid()) return;
  uint32_t version = 0;
  float percent = 0;
  // The version is read to move the stream on to the source byte; it selects nothing here.
  stream->ReadNumber(version);
  stream->ReadNumber(source);
  stream->ReadNumber(destination);
  stream->ReadNumber(percent);
  amount = CorvelClampFloat(percent, -100, 100) * 0.01f;
}

void CCorvelRouting::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber<uint32_t>(1);
  stream->WriteNumber(source);
  stream->WriteNumber(destination);
  stream->WriteNumber(amount * 100.0f);
}

void CCorvelRouting::SourceParam(int32_t& value, int32_t mode, CCorvelPreset* preset, CCorvelVoice* voice) {
  if (mode == 0) {
    value = source;
  } else if (mode == 1) {
    source = static_cast<uint8_t>(value);
    // The rebuild follows the assignment so that it sees the new source.
    if (voice) voice->RebuildActiveModulators();
    if (preset) preset->RebuildActiveModulators();
  }
}

void CCorvelRouting::DestinationParam(int32_t& value, int32_t mode, CCorvelZoneBank* bank, CCorvelPreset* preset,
                                      CCorvelVoice* voice) {
  if (mode == 0) {
    value = destination;
  } else if (mode == 1) {
    destination = static_cast<uint8_t>(value);
    if (voice) voice->RebuildActiveModulators();
    if (preset) preset->RebuildActiveModulators();
    if (bank && destination == kDestinationLoopSelectJump) bank->RebuildSampleZoneLinks(-1);
  }
}

void CCorvelRouting::AmountParam(float& value, int32_t mode) {
  if (mode == 0)
    value = amount * 100.0f;
  else if (mode == 1)
    amount = CorvelClampFloat(value, -100, 100) * 0.01f;
}

CCorvelRoutingList::CCorvelRoutingList(const CCorvelRoutingList& other) : CCorvelList() {
  for (int32_t i = 0; i < other.GetCount(); ++i) {
    CCorvelObject* item = other.GetAt(i);
    // An empty entry is copied as an empty entry, so the cords after it keep their index.
    CCorvelObject* copy = item ? CloneItem(item) : nullptr;
    if (!Append(copy)) delete copy;
  }
}

CCorvelRoutingList::CCorvelRoutingList(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    auto* cord = new CCorvelRouting;
    if (!Append(cord)) delete cord;
  }
}

CCorvelObject* CCorvelRoutingList::CloneItem(CCorvelObject* item) {
  auto* cord = dynamic_cast<CCorvelRouting*>(item);
  return cord ? new CCorvelRouting(*cord) : nullptr;
}

void CCorvelRoutingList::WriteItems(CCorvelStream* stream) {
  // Empty entries leave no trace in the stream, so later cords move down when ReadItem appends
  // them again.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (CCorvelRouting* cord = GetCord(i)) cord->Write(stream);
}

CCorvelRouting* CCorvelRoutingList::ReadItem(CCorvelStream* stream) {
  auto* cord = new CCorvelRouting(stream);
  if (!Append(cord)) {
    delete cord;
    return nullptr;
  }
  return cord;
}

void CCorvelRoutingList::WriteK7(CCorvelStream* stream) const {
  for (int32_t i = 0; i < kLegacyCords; ++i) {
    const CCorvelRouting* cord = GetCord(i);
    // A default cord stands in for a missing one, which keeps the record at 24 * 4 = 96 bytes.
    const CCorvelRouting none;
    if (!cord) cord = &none;
    stream->WriteNumber(cord->source);
    stream->WriteNumber(cord->destination);
    // Full scale is 127 with halves rounded away from zero: 0.5 gives 63.5 and is written as 64,
    // and -1.0 gives -127.
    stream->WriteNumber(static_cast<int8_t>(CorvelClampInt(CorvelRoundHalfAway(cord->amount * 127.0), -127, 127)));
    stream->WriteNumber<uint8_t>(0);
  }
}

#include "engine/mod/CorvelRTRouting.h"

#include "engine/mod/CorvelRTLag.h"
#include "model/CorvelRouting.h"

void CCorvelRTRouting::Connect(const CCorvelRouting* cord, CCorvelRoutingMap* map) {
  record = cord;
  owner = map;
  sourceValue = nullptr;
  sourceDestination = nullptr;
  destination = nullptr;
  offset = 0;
  lastSource = lastAmount = kUnseen;
  update = nullptr;
  // The amount is one of the owner's destinations: the owner's reset has
  // detached its inputs, and a cord before this one may already have joined
  // it. Only the base starts again here.
  amountInput.Rebase(cord ? cord->amount : 0.0f);
  if (!cord || !map) return;
  if (cord->source < sourceCount) ResolveSource(cord->source);
  if (cord->destination < destinationCount && (sourceValue || sourceDestination)) ResolveDestination(cord->destination);
  Attach();
}

void CCorvelRTRouting::ConnectDirect(const CCorvelRouting* cord, const float* source, float sourceOffset,
                                     CCorvelDestination* target) {
  record = cord;
  owner = nullptr;
  sourceValue = source;
  sourceDestination = nullptr;
  offset = sourceOffset;
  destination = source ? target : nullptr;
  lastSource = lastAmount = kUnseen;
  update = nullptr;
  amountInput.Reset(cord ? cord->amount : 0.0f);
  Attach();
}

void CCorvelRTRouting::Attach() {
  if (!destination) return;
  if (!destination->Attach(input)) {  // every input taken: the cord stays out
    destination = nullptr;
    return;
  }
  if (sourceDestination) update = DestinationSourceStep;
  else if (sourceValue) update = FloatSourceStep;
}

void CCorvelRTRouting::Disconnect() {
  update = nullptr;
  destination = nullptr;
}

void CCorvelRTRouting::ReloadAmount() {
  if (record) amountInput.SetBase(record->amount);
}

void CCorvelRTRouting::Take(const CorvelSourceEntry& e) {
  if (e.slot == kSrcNone || !owner) return;
  if (CorvelRoutingTables::SourceIsDestination(e.slot)) {
    sourceDestination = owner->SourceDestination(e.slot);
    sourceValue = nullptr;
  } else {
    sourceValue = owner->SourceValue(e.slot);
    sourceDestination = nullptr;
  }
  offset = e.offset;
}

void CCorvelRTRouting::Apply(float s) {
  const float amount = amountInput.Read();
  if (s == lastSource && amount == lastAmount) return;
  lastSource = s;
  lastAmount = amount;
  float c = (s - offset) * amount;
  if (destination->rule == CCorvelDestination::kProduct) c += 1.0f;
  destination->SetInput(input, c);
}

void CCorvelRTRouting::FloatSourceStep(CCorvelRTRouting& r) { r.Apply(*r.sourceValue); }

void CCorvelRTRouting::DestinationSourceStep(CCorvelRTRouting& r) { r.Apply(r.sourceDestination->Read()); }

// --- voice cords -------------------------------------------------------------

void CCorvelRTVoiceRouting::Connect(const CCorvelRouting* cord, CCorvelRoutingMap* voice,
                                    CCorvelRoutingMap* player) {
  channelPlayer = player;
  CCorvelRTRouting::Connect(cord, voice);
}

void CCorvelRTVoiceRouting::ResolveSource(int id) {
  const CorvelSourceEntry& e = CorvelRoutingTables::VoiceSource(id);
  if (e.slot == kSrcChannelLag1 || e.slot == kSrcChannelRamp || e.slot == kSrcChannelLag2) {
    if (!channelPlayer) return;
    sourceValue = channelPlayer->SourceValue(e.slot);
    offset = e.offset;
    return;
  }
  Take(e);
}

void CCorvelRTVoiceRouting::ResolveDestination(int id) {
  const CorvelDestinationEntry e = CorvelRoutingTables::VoiceDestination(id, record ? record->source : 0);
  if (e.slot != kDstNone && owner) destination = owner->Destination(e.slot);
}

// --- preset cords ------------------------------------------------------------

void CCorvelRTPresetRouting::ResolveSource(int id) { Take(CorvelRoutingTables::PresetSource(id)); }

void CCorvelRTPresetRouting::ResolveDestination(int id) {
  const CorvelDestinationEntry& e = CorvelRoutingTables::PresetDestination(id);
  if (e.slot != kPDstNone && owner) destination = owner->Destination(e.slot);
}

// --- owners' sequences -------------------------------------------------------

namespace CorvelCords {

void UpdateAll(CCorvelRTRouting* const* cords, int count) {
  for (int i = 0; i < count; ++i) cords[i]->Update();
}

int UpdateAndSettle(CCorvelRTRouting** cords, int count) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    CCorvelRTRouting* r = cords[i];
    r->Update();
    if (!r->Settled()) cords[kept++] = r;
  }
  return kept;
}

int ConnectPreset(CCorvelRTPresetRouting* cords, const CCorvelRoutingList* records, CCorvelRoutingMap* player,
                  CCorvelRTLag* const* lags, int lagCount) {
  if (!records) return 0;
  int count = records->GetCount();
  if (count > CorvelRoutingTables::kPresetCords) count = CorvelRoutingTables::kPresetCords;
  if (count < 0) count = 0;
  bool anyDestination = false;
  for (int i = 0; i < count; ++i) {
    const CCorvelRouting* r = records->GetCord(i);
    anyDestination |= r && r->destination != 0;
  }
  for (int i = 0; i < CorvelRoutingTables::kPresetCords; ++i) {
    cords[i].Disconnect();
    cords[i].amountInput.DetachAll();
  }
  if (!anyDestination) return 0;
  for (int i = 0; i < count; ++i) cords[i].Connect(records->GetCord(i), player);
  for (int i = 0; i < count; ++i) cords[i].Update();
  for (int k = 0; k < lagCount; ++k)
    if (lags[k]) lags[k]->Trigger();
  for (int i = 0; i < count; ++i) cords[i].Update();
  return count;
}

}  // namespace CorvelCords

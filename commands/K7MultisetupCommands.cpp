#include "commands/K7MultisetupCommands.h"

#include <set>

#include "commands/K7ParameterCommands.h"
#include "model/CorvelData.h"
#include "model/CorvelEffect.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelParamIds.h"

namespace Pid = CorvelParamId;

namespace {
// Master effect slot k (0..2) and parameter n of an effect parameter id.
bool MasterEffectParamOf(int32_t id, int32_t& slot, int32_t& param) {
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t first = Pid::kEffectAParams.first + (Pid::kMasterEffectFirstInstance + k) * kCorvelParamInstanceStride;
    if (id >= first && id < first + kCorvelEffectParamCount) {
      slot = k;
      param = id - first;
      return true;
    }
  }
  return false;
}

void ReadLive(K7EngineLink* link, int32_t part, ParamRecord* records, int32_t count, bool* all) {
  CCorvelMultiSetup scratch;
  if (link->HasExecution()) link->CaptureLiveMix(&scratch);
  *all = true;
  for (int32_t i = 0; i < count; ++i) {
    ParamRecord& r = records[i];
    CorvelValue value;
    int32_t slot = 0, param = 0;
    if (MasterEffectParamOf(r.param, slot, param)) {
      if (CCorvelEffect* effect = scratch.GetMasterEffect(slot)) effect->Param(param, value, 0);
    } else {
      scratch.PartParam(part - 1, r.param, value);
    }
    r.value = value;
    if (value.kind == kCorvelValueNone) *all = false;
  }
}
}  // namespace

// --- get ------------------------------------------------------------------------

K7GetMultisetupParametersCommand::K7GetMultisetupParametersCommand(CorvelNexus* hub, int16_t part, uint16_t count,
                                                                   ParamRecord* records)
    : K7ObjCommand(hub, kTagMultisetupParams), part_(part), count_(count), records_(records) {
  undoable = false;
}

bool K7GetMultisetupParametersCommand::Do() {
  K7EngineLink* link = Link();
  if (!Bank() || !link || !link->HasEngine() || (!records_ && count_ > 0)) return false;
  bool all = false;
  ReadLive(link, part_, records_, count_, &all);
  return all;
}

// --- set ------------------------------------------------------------------------

K7SetMultisetupParametersCommand::K7SetMultisetupParametersCommand(CorvelNexus* hub, uint16_t part, uint16_t count,
                                                                   const ParamRecord* newValues)
    : K7ObjCommand(hub, kTagMultisetupParams), part_(part) {
  label = kLabelEditMultisetup;
  modifiesDocument = true;
  if (newValues) newValues_.assign(newValues, newValues + count);
  oldValues_ = newValues_;
  K7GetMultisetupParametersCommand read(hub, static_cast<int16_t>(part), count, oldValues_.data());
  read.Do();
  SetRecords(kChangeParameters, -1, -1, -1);
  doChange.address.type = undoChange.address.type = kTagMultisetup;
}

bool K7SetMultisetupParametersCommand::Apply(const ParamRecords& values) {
  K7EngineLink* link = Link();
  if (!link || !link->HasEngine() || !Bank()) return false;
  std::set<int32_t> routed;
  for (const ParamRecord& r : values) {
    link->SetMixValue(r.param, part_ - 1, r.value);
    if (r.param == Pid::kPartOutputBus || r.param == Pid::kMasterOutput) {
      if (const int32_t pair = r.value.AsInt(); pair >= 0) routed.insert(pair);
    } else if (Pid::IsMasterEffectType(r.param)) {
      K7WaitForEffectLoader(link);
    }
  }
  // The device has buffers only for the pairs in use when it started: one
  // that now gets a pair without a buffer starts again to build it. Pairs
  // already buffered need no restart, whatever the device's other buffers.
  for (const int32_t pair : routed) {
    if (link->OutputPairBuffered(pair) == 0) {
      link->RestartDriver();
      break;
    }
  }
  return true;
}

// --- load -----------------------------------------------------------------------

K7LoadMultisetupCommand::K7LoadMultisetupCommand(CorvelNexus* hub, uint16_t index)
    : K7ObjCommand(hub, kTagMultisetup), index_(index) {
  label = kLabelLoadMultisetup;
  modifiesDocument = true;
  SetRecords(kChangeReloaded, -1, -1, -1);
}

K7LoadMultisetupCommand::~K7LoadMultisetupCommand() = default;

bool K7LoadMultisetupCommand::Do() {
  K7EngineLink* link = Link();
  if (!link || !link->HasEngine()) return false;
  link->Silence();
  CCorvelData* bank = Bank();
  CCorvelMultiSetup* stored = bank && bank->multisetups && index_ < bank->multisetups->GetCount()
                                  ? bank->multisetups->GetMultiSetup(index_)
                                  : nullptr;
  if (!stored) return false;
  saved_ = std::make_unique<CCorvelMultiSetup>();
  if (link->HasExecution()) link->CaptureLiveMix(saved_.get());
  link->LoadLiveMix(*stored);
  K7WaitForEffectLoader(link);
  return true;
}

bool K7LoadMultisetupCommand::Undo() {
  K7EngineLink* link = Link();
  if (!saved_ || !link || !link->HasEngine()) return false;
  link->LoadLiveMix(*saved_);
  K7WaitForEffectLoader(link);
  return true;
}

// --- store ----------------------------------------------------------------------

K7WriteMultisetupCommand::K7WriteMultisetupCommand(CorvelNexus* hub, uint16_t index, std::u16string name)
    : K7ObjCommand(hub, kTagMultisetupParams), index_(index), name_(std::move(name)) {
  label = kLabelStoreMultisetup;
  modifiesDocument = true;
}

K7WriteMultisetupCommand::~K7WriteMultisetupCommand() = default;

void K7WriteMultisetupCommand::Record(ChangeRecord* record, int32_t kind) const {
  record->kind = kind;
  record->address = ObjectAddress{kTagMultisetup, index_, -1, -1};
  record->data = nullptr;
  record->count = 0;
}

bool K7WriteMultisetupCommand::Do() {
  CCorvelData* bank = Bank();
  CCorvelMultiSetupList* list = bank ? bank->multisetups : nullptr;
  if (!list) return false;
  auto mix = std::make_unique<CCorvelMultiSetup>();
  K7EngineLink* link = Link();
  if (link && link->HasExecution()) link->CaptureLiveMix(mix.get());
  mix->SetName(name_.c_str(), static_cast<int32_t>(name_.size()));
  if (index_ < list->GetCount() && list->GetAt(index_))
    replaced_.reset(static_cast<CCorvelMultiSetup*>(list->DetachAt(index_)));
  hadReplaced_ = replaced_ != nullptr;
  if (!list->ReplaceAt(mix.get(), index_)) {
    if (replaced_) list->ReplaceAt(replaced_.release(), index_);
    return false;
  }
  mix.release();
  Record(&doChange, hadReplaced_ ? kChangeName : kChangeAdded);
  return true;
}

bool K7WriteMultisetupCommand::Undo() {
  CCorvelData* bank = Bank();
  CCorvelMultiSetupList* list = bank ? bank->multisetups : nullptr;
  if (!list) return false;
  if (index_ < list->GetCount()) delete list->DetachAt(index_);
  Record(&undoChange, hadReplaced_ ? kChangeName : kChangeDeleted);
  if (replaced_ && !list->ReplaceAt(replaced_.get(), index_)) return false;
  replaced_.release();
  return true;
}

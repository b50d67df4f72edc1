#pragma once
// The descriptor every effect library uses: its identity and parameter
// table come from a constant description, and its one data member is the
// settings block, a plain record of 32-bit fields that banks store as the
// effect's state.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "effects/FxPlugin.h"

// The rest of the description record's layout, which the host reads field
// by field.
static_assert(offsetof(FxParamInfo, index) == 0);
static_assert(offsetof(FxParamInfo, name) == 4);
static_assert(offsetof(FxParamInfo, valueType) == 520);
static_assert(offsetof(FxParamInfo, max) == 528);
static_assert(offsetof(FxParamInfo, step) == 532);
static_assert(offsetof(FxInfo, name) == 0);

namespace fx {

struct ParamSpec {
  const char16_t* name;
  const char16_t* units;
  int32_t kind;  // FxParamKind
  float min, max, step, defaultValue;
  const char16_t* description;
  int32_t field;  // index of its 32-bit field in the settings block; -1 for a trigger
};

struct EnumSpec {
  int32_t param;
  int32_t count;
  const char16_t* const* names;
  // Where a list names every entry a host may ask for, also those beyond
  // count; otherwise such an entry has an empty name.
  const char16_t* (*nameOf)(int32_t entry) = nullptr;
};

struct EffectSpec {
  const char16_t* name;
  uint8_t id[16];
  int32_t hasMixParam;
  int32_t mixParamIndex;
  int32_t paramCount;
  const ParamSpec* params;
  int32_t enumCount;
  const EnumSpec* enums;
  int32_t quickCount;
  const char16_t* const* quickNames;
  // Most effects answer an index out of range by writing index alone; some
  // leave the whole record untouched.
  bool infoWritesIndexOutOfRange;
};

inline int32_t ValueTypeOf(int32_t kind) {
  switch (kind) {
    case kFxKindList:
      return kFxValueInt;
    case kFxKindTrigger:
      return kFxValueNone;
    default:
      return kFxValueFloat;
  }
}

// Spec provides: static const EffectSpec kSpec; static constexpr int kFields;
// static const FxScalar kInitial[kFields].
template <class Spec>
class Descriptor final : public CFxData {
 public:
  static constexpr int kStateBytes = Spec::kFields * 4;

  Descriptor() { std::memcpy(fields_, Spec::kInitial, sizeof fields_); }

  void GetInfo(FxInfo* info) override {
    const EffectSpec& s = Spec::kSpec;
    std::memset(info, 0, sizeof *info);
    FxCopyText(info->name, s.name);
    std::memcpy(info->id, s.id, sizeof info->id);
    info->hasMixParam = s.hasMixParam;
    info->mixParamIndex = s.mixParamIndex;
  }

  void GetParamCount(int* count) override { *count = Spec::kSpec.paramCount; }

  int GetState(void** block) override {
    auto* copy = new (std::nothrow) FxScalar[Spec::kFields];
    *block = copy;
    if (!copy) return 0;
    std::memcpy(copy, fields_, sizeof fields_);
    return kStateBytes;
  }

  void FreeState(void* block) override { delete[] static_cast<FxScalar*>(block); }

  void SetState(const void* data, int size) override {
    if (!data || size != kStateBytes) return;
    std::memcpy(fields_, data, sizeof fields_);
  }

  void GetParamInfo(int index, FxParamInfo* info) override {
    const ParamSpec* p = Param(index);
    if (!p) {
      if (Spec::kSpec.infoWritesIndexOutOfRange) info->index = index;
      return;
    }
    info->index = index;
    FxCopyText(info->name, p->name);
    FxCopyText(info->units, p->units);
    FxCopyText(info->description, p->description);
    info->kind = p->kind;
    info->valueType = ValueTypeOf(p->kind);
    if (info->valueType == kFxValueFloat) {
      info->min.f = p->min;
      info->max.f = p->max;
      info->step.f = p->step;
      info->defaultValue.f = p->defaultValue;
    } else {
      info->min.i = static_cast<int32_t>(p->min);
      info->max.i = static_cast<int32_t>(p->max);
      info->step.i = static_cast<int32_t>(p->step);
      info->defaultValue.i = static_cast<int32_t>(p->defaultValue);
    }
  }

  // An effect without lists keeps the framework's answers, which write nothing.
  void GetEnumCount(int index, int* count) override {
    if (Spec::kSpec.enumCount == 0) return;
    const EnumSpec* e = Enum(index);
    *count = e ? e->count : 0;
  }

  void GetEnumName(int index, int entry, char16_t* name) override {
    if (Spec::kSpec.enumCount == 0) return;
    const EnumSpec* e = Enum(index);
    if (e && e->nameOf) return FxCopyText(name, e->nameOf(entry));
    FxCopyText(name, e && entry >= 0 && entry < e->count ? e->names[entry] : u"");
  }

  void GetValue(int index, FxValue* value) override {
    const ParamSpec* p = Param(index);
    if (!p) return;
    value->type = ValueTypeOf(p->kind);
    value->value.i = p->field >= 0 ? fields_[p->field].i : 0;
  }

  void SetValue(int index, FxValue value) override {
    const ParamSpec* p = Param(index);
    if (!p || p->field < 0) return;
    std::atomic_ref<int32_t>(fields_[p->field].i).store(value.value.i, std::memory_order_relaxed);
  }

  void GetQuickParamCount(int* count) override { *count = Spec::kSpec.quickCount; }

  void GetQuickParamName(int index, char16_t* name) override {
    FxCopyText(name, index >= 0 && index < Spec::kSpec.quickCount ? Spec::kSpec.quickNames[index] : u"");
  }

  // What the processor reads, one whole 32-bit field at a time.
  float Float(int param) const { return Field(param).f; }
  int32_t Int(int param) const { return Field(param).i; }

 private:
  static const ParamSpec* Param(int index) {
    return index >= 0 && index < Spec::kSpec.paramCount ? &Spec::kSpec.params[index] : nullptr;
  }
  static const EnumSpec* Enum(int index) {
    for (int i = 0; i < Spec::kSpec.enumCount; ++i)
      if (Spec::kSpec.enums[i].param == index) return &Spec::kSpec.enums[i];
    return nullptr;
  }
  FxScalar Field(int param) const {
    const ParamSpec* p = Param(param);
    // The user-interface thread may write a field while the audio thread
    // reads it: each is written and read whole.
    FxScalar v;
    v.i = p && p->field >= 0
              ? std::atomic_ref<int32_t>(const_cast<int32_t&>(fields_[p->field].i)).load(std::memory_order_relaxed)
              : 0;
    return v;
  }

  FxScalar fields_[Spec::kFields];
};

}  // namespace fx

/*
 * Stands in for real effects by handing out objects that only store numbers. Constructing a
 * FakeCatalogue makes it the process's effect creator, and code that asks the creator for an index
 * gets a new FakeFx carrying the GUID listed there. Values then move singly through GetValue and
 * SetValue, or together as a state block.
 */
#pragma once
// A small effect type and catalogue for the model tests: each definition
// holds four float parameters (0 float, 1 on/off, 2 list index, 3 integer)
// and its state is those 16 bytes.
#include <cstring>
#include <string>
#include <vector>

#include "effects/FxPlugin.h"
#include "model/UCvEffectCreator.h"

namespace model_test {

class FakeFx : public CFxData {
 public:
  explicit FakeFx(const CorvelGuid& id) : id_(id) {}
  void GetInfo(FxInfo* info) override {
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->id, id_.bytes, 16);
  }
  // The block is a separate array that the caller gives back through FreeState, whose cast matches
  // this new[].
  int GetState(void** block) override {
    auto* b = new float[4];
    std::memcpy(b, values, sizeof values);
    *block = b;
    return sizeof values;
  }
  void FreeState(void* block) override { delete[] static_cast<float*>(block); }
  void SetState(const void* data, int size) override {
    if (size != static_cast<int>(sizeof values)) return;  // another effect's block
    std::memcpy(values, data, sizeof values);
  }
  // Type 2 travels as a float, the others as an integer cut toward zero: 2.7 at index 3 reads as
  // 2. A bad index leaves v untouched.
  void GetValue(int index, FxValue* v) override {
    static const int32_t kTypes[4] = {2, 1, 4, 3};
    if (index < 0 || index > 3) return;
    v->type = kTypes[index];
    if (v->type == 2)
      v->value.f = values[index];
    else
      v->value.i = static_cast<int32_t>(values[index]);
  }
  // Goes by the type in v, not by the index, so the caller must fill it in.
  void SetValue(int index, FxValue v) override {
    if (index < 0 || index > 3) return;
    values[index] = v.type == 2 ? v.value.f : static_cast<float>(v.value.i);
  }
  float values[4] = {0.5f, 0, 0, 0};

 private:
  CorvelGuid id_;
};

// Bytes wrap at 256: seed 200 gives 0 at byte 8. Different seeds differ in byte 0.
inline CorvelGuid GuidOf(uint8_t seed) {
  CorvelGuid g;
  for (int i = 0; i < 16; ++i) g.bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return g;
}

class FakeCatalogue : public UCvEffectCreator {
 public:
  explicit FakeCatalogue(std::vector<CorvelGuid> guids) : guids_(std::move(guids)) { gCvEffectCreator = this; }
  CFxData* CreateByIndex(int32_t i) override {
    return i >= 0 && i < Count() ? new FakeFx(guids_[static_cast<size_t>(i)]) : nullptr;
  }
  int32_t Count() override { return static_cast<int32_t>(guids_.size()); }
  void GetName(int32_t i, std::u16string& text) override {
    if (i >= 0 && i < Count()) text = u"Fake " + std::u16string(1, static_cast<char16_t>(u'A' + i));
  }
  CorvelGuid GetGuid(int32_t i) override { return i >= 0 && i < Count() ? guids_[static_cast<size_t>(i)] : CorvelGuid(); }

 private:
  std::vector<CorvelGuid> guids_;
};

}  // namespace model_test

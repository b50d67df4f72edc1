#pragma once
// The engine's view of a bank held as the model's lists: presets by program
// number and samples by index. The lists stay owned by their holder and must
// outlive the attachment.
#include "engine/base/CorvelBankView.h"

class CCorvelList;
class CCorvelPresetList;
class CCorvelRateTables;
class CCorvelTrapWin;

// The gain of a value 0..127 in a bank window; 1 without a window.
float CorvelTrapWindowGain(const CCorvelRateTables& tables, const CCorvelTrapWin* window, int value);

class CCorvelModelBank : public CCorvelEngineBank {
 public:
  CCorvelModelBank(const CCorvelPresetList* presets, const CCorvelList* samples)
      : presets_(presets), samples_(samples) {}

  bool HasPreset(int program) const override { return GetPreset(program) != nullptr; }
  int PresetController(int program, int k) const override;
  float PresetTempo(int program) const override;
  int PresetKeyControlKey(int program) const override;
  const CCorvelPreset* GetPreset(int program) const override;
  CCorvelEffect* PresetEffect(int program, int slot) const override;
  CCorvelSample* GetSample(int index) const override;

 private:
  const CCorvelPresetList* presets_;
  const CCorvelList* samples_;
};

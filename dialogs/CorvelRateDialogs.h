#pragma once
// The sample-rate conversion dialogs: one for the sample being edited, with a
// calculator of its lengths and of one cycle of a key at the new rate, and
// the batch form that asks for the rate alone. They share their section.
#include <cstdint>

#include "dialogs/CorvelDialogFields.h"
#include "dialogs/PersistentDialog.h"

class CCorvelSample;
class CMidiNoteEdit;

inline constexpr int32_t kCorvelMinConvertRate = 7000;
inline constexpr int32_t kCorvelMaxConvertRate = 192000;

class CSampleRateConvertDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  CSampleRateConvertDialog(QWidget* parent, CCorvelSample& sample, int32_t loopIndex);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Sample Rate Convert"; }
  // The conversion's ratio, new rate / the sample's rate; exactly 1 converts
  // nothing.
  double Ratio() const;
  // The number of frames one cycle of the key lasts at the rate.
  static float SingleCycle(int32_t key, int32_t rate);

  int32_t newRate;
  int32_t key = 60;
  int32_t originalRate;
  int32_t loopIndex;

  CRestrictedEdit* originalRateEdit_;
  CRestrictedEdit* rateEdit_;
  CorvelUpDown* rateSpin_;
  QLineEdit* lengthEdit_;
  QLineEdit* loopLengthEdit_;
  CMidiNoteEdit* keyEdit_;
  CorvelUpDown* keySpin_;
  QLineEdit* cycleEdit_;

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void UpdateCalculator();

  CCorvelSample& sample_;
};

class CBatchSampleRateConvertDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  explicit CBatchSampleRateConvertDialog(QWidget* parent);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Sample Rate Convert"; }

  int32_t newRate = 44100;
  CRestrictedEdit* rateEdit_;
  CorvelUpDown* rateSpin_;

  void accept() override;

 protected:
  void OnInitDialog() override;
};

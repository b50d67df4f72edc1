#pragma once
// The dialogs over the time-stretch kernel: time compression (with its
// calculator of length and tempo, and the batch form without it) and pitch
// shift. Both time-compression dialogs keep their values in one section.
#include <cstdint>

#include "dialogs/CorvelDialogFields.h"
#include "dialogs/PersistentDialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

// The kernel's twelve presets, by index.
inline constexpr int kCorvelTimexAlgorithmCount = 12;
extern const char* const kCorvelTimexAlgorithms[kCorvelTimexAlgorithmCount];
void CorvelFillAlgorithms(QComboBox* list);

// What the time-compression command is built with.
struct CorvelTimexParams {
  float factor = 1.0f;  // new length / old length
  int32_t algorithm = 0;
};

// The algorithm list, the ratio slider and the ratio edit, and the stored
// values both dialogs share.
class CTimexDialogBase : public CorvelOperationDialog, public PersistentDialog {
 public:
  CTimexDialogBase(QWidget* parent, const QString& caption);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Time Compress"; }
  CorvelTimexParams Params() const { return {ratio * 0.01f, algorithm}; }

  int32_t algorithm = 0;
  float ratio = 100.0f;  // percent, 50 .. 200

  QComboBox* algorithms_;
  QSlider* slider_;  // ratio x 10
  CRestrictedEdit* ratioEdit_;

 protected:
  // Shows the factor (new length / old length) in every field that follows it.
  virtual void Update(double factor) = 0;
  void OnInitDialog() override;
  // The ratio and the algorithm from the controls on OK; false refuses.
  bool TakeRatio();
  QGridLayout* RatioRows();
};

class TimexDialog : public CTimexDialogBase {
 public:
  // The length in seconds of what will be compressed (1 when not above 0).
  TimexDialog(QWidget* parent, float originalLength);

  float originalLength;
  float originalTempo = 120.0f;
  float newTempo = 120.0f;
  float newLength;

  CRestrictedEdit* originalLengthEdit_;
  CRestrictedEdit* newLengthEdit_;
  CRestrictedEdit* originalTempoEdit_;
  CRestrictedEdit* newTempoEdit_;

  void accept() override;

 protected:
  void Update(double factor) override;
  void OnInitDialog() override;

 private:
  void OnNewLengthKillFocus();
  void OnNewTempoKillFocus();
  void OnOriginalTempoKillFocus();
};

class CBatchTimexDialog : public CTimexDialogBase {
 public:
  explicit CBatchTimexDialog(QWidget* parent);
  int32_t sliderPosition = 1000;
  void accept() override;

 protected:
  void Update(double factor) override;
};

// What the pitch-shift command is built with.
struct CorvelPitchShiftParams {
  int32_t cents = 0;
  int32_t mode = 0;  // 0 nudge rate, 1 resample, 2 constant time
  int32_t algorithm = 0;
};

class CPitchChangeDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  explicit CPitchChangeDialog(QWidget* parent);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Pitch Shift"; }
  CorvelPitchShiftParams Params() const { return {tuning, type, algorithm}; }

  int32_t tuning = 0;
  int32_t type = 1;
  int32_t algorithm = 2;

  CorvelValueRow row_;
  QRadioButton* types_[3];
  QLabel* algorithmLabel_;
  QComboBox* algorithms_;

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void Enable();
};

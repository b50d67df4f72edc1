#pragma once
// The dialogs of one level or amount: Fade, Adjust Gain, Bit Reduction,
// Stereo to Mono and Spectramesh. All but Fade remember their values in the
// settings store; Fade keeps its values for the run of the program.
#include <QString>
#include <cstdint>

#include "dialogs/CorvelDialogFields.h"
#include "dialogs/PersistentDialog.h"

class QCheckBox;
class QComboBox;

// The Fade values of the last use in this run.
struct CorvelFadeSettings {
  int32_t startDb = 0;
  int32_t endDb = -96;
  int32_t shape = 0;  // the shape exponent, 0 linear .. 3
};
CorvelFadeSettings& FadeSettings();

class CFadeDialog : public CorvelOperationDialog {
 public:
  explicit CFadeDialog(QWidget* parent);
  // The values the Fade command is built with, in its order.
  CorvelFadeSettings Params() const { return FadeSettings(); }

  QSlider* startBar_;
  CRestrictedEdit* startEdit_;
  QSlider* endBar_;
  CRestrictedEdit* endEdit_;
  QComboBox* shape_;

  void accept() override;

 protected:
  void OnInitDialog() override;
};

// What the Adjust Gain command is built with.
struct CorvelAdjustGainParams {
  float gainDb = 0.0f;
  bool normalize = false;
  bool normalizeSeparately = false;
};

class CAdjustGainDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  explicit CAdjustGainDialog(QWidget* parent);
  CorvelAdjustGainParams Params() const;

  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Adjust Gain"; }

  // Set by the caller before the dialog is shown.
  int32_t stereo = 0;
  QString headroom;
  int32_t normalize = 0;
  int32_t normalizeSeparately = 0;
  int32_t gain = 0;  // dB; -96 stands for minus infinity

  QCheckBox* normalizeBox_;
  QCheckBox* separatelyBox_;
  QLabel* headroomLabel_;
  CorvelValueRow row_;

  void accept() override;
  static QString GainText(int32_t gain);

 protected:
  void OnInitDialog() override;

 private:
  void Enable();
  void OnGainKillFocus();
};

class CBitReductionDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  explicit CBitReductionDialog(QWidget* parent);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Bit Reduction"; }

  int32_t bits = 16;
  CorvelValueRow row_;

  void accept() override;

 protected:
  void OnInitDialog() override;
};

class CStereoToMonoDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  explicit CStereoToMonoDialog(QWidget* parent);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Stereo To Mono"; }
  void SetDefaults() override { Number(u"Mix") = 50; }
  // The command's weight of the left channel: the mix runs from the left
  // channel alone (0) to the right alone (100).
  float LeftWeight() const { return static_cast<float>(100 - mix) * 0.01f; }

  int32_t mix = 50;
  CorvelValueRow row_;

  void accept() override;

 protected:
  void OnInitDialog() override;
};

class CConvolveDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  explicit CConvolveDialog(QWidget* parent);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Spectramesh"; }
  // The command's intensity, 0 .. 1.
  float Intensity() const { return static_cast<float>(intensity) * 0.01f; }

  int32_t intensity = 100;
  CorvelValueRow row_;

  void accept() override;

 protected:
  void OnInitDialog() override;
};

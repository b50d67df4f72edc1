#pragma once
// The auto-sampler: it records the audio input while a run plays a note plan
// on an outside instrument through a MIDI output, note by note and layer by
// layer, and stops the recording by itself after the last note. The plan's
// values can be kept as named templates. The acquire dialog cuts the take by
// the plan once the run has played to its end.
#include <cstdint>
#include <functional>
#include <memory>

#include "dialogs/CAcquireRecordDialogBase.h"
#include "dsp/CTonegrabProgram.h"

class CMidiNoteEdit;
class CMidiOutputComboBox;
class CRestrictedEdit;
class CTonegrab;
class CorvelUpDown;
class QLineEdit;
class QProgressBar;

class CTonegrabDialog : public CAcquireRecordDialogBase {
 public:
  static constexpr int kTemplateId = 1266;
  static constexpr char16_t kSection[] = u"Tonegrab";
  static constexpr int kNameLength = 16;

  CTonegrabDialog(AcquisitionManager* manager, QWidget* parent);
  ~CTonegrabDialog() override;

  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return kSection; }

  bool StartCapture() override;
  bool StopCapture() override;
  void UpdateControls() override;
  bool IsCaptureFinished() override;

  void ReadParameters(TonegrabParameters* parameters);
  void UpdateRanges();
  void FillTemplateList();
  void OnSaveTemplate();
  void OnDeleteTemplate();
  void ApplyTemplate(const std::u16string& name);
  // The name a new template gets; the Save Template dialog unless a test
  // answers in its place.
  using NameAsker = std::function<bool(QWidget* owner, std::u16string* name)>;
  static void SetNameAsker(NameAsker asker);

  CTonegrab* Run() const { return run_.get(); }
  CMidiOutputComboBox* OutputList() const { return output_; }
  CorvelUpDown* ChannelSpin() const { return channelUd_; }
  QLineEdit* LowNoteEdit() const;
  QLineEdit* HighNoteEdit() const;
  CorvelUpDown* LowNoteSpin() const { return lowNoteUd_; }
  CorvelUpDown* HighNoteSpin() const { return highNoteUd_; }
  CorvelUpDown* IntervalSpin() const { return intervalUd_; }
  QLineEdit* LowVelocityEdit() const;
  QLineEdit* HighVelocityEdit() const;
  QLineEdit* CountEdit() const;
  CorvelUpDown* LowVelocitySpin() const { return lowVelUd_; }
  CorvelUpDown* HighVelocitySpin() const { return highVelUd_; }
  CorvelUpDown* CountSpin() const { return countUd_; }
  QLineEdit* KeyDownEdit() const;
  QLineEdit* KeyUpEdit() const;
  QLineEdit* PauseEdit() const;
  CorvelUpDown* KeyDownSpin() const { return keyDownUd_; }
  CorvelUpDown* KeyUpSpin() const { return keyUpUd_; }
  CorvelUpDown* PauseSpin() const { return pauseUd_; }
  QCheckBox* KeyScaleBox() const { return keyScale_; }
  QLineEdit* NameEdit() const { return name_; }
  QComboBox* TemplateList() const { return templates_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* LowVelocityLabel() const { return lowVelLabel_; }

 protected:
  void OnInitDialog() override;

 private:
  void SetFullRanges();
  void OnDurationLeft(CRestrictedEdit* edit, CorvelUpDown* spin, double minimum, double maximum);
  void OnVelocityChanged(CorvelUpDown* spin);
  // Which note of which layer the run is at, from the time it has run.
  int PlayedSteps() const;

  CMidiOutputComboBox* output_;
  CRestrictedEdit* channel_;
  CorvelUpDown* channelUd_;
  CMidiNoteEdit* lowNote_;
  CorvelUpDown* lowNoteUd_;
  CMidiNoteEdit* highNote_;
  CorvelUpDown* highNoteUd_;
  CRestrictedEdit* interval_;
  CorvelUpDown* intervalUd_;
  CRestrictedEdit* lowVel_;
  QLabel* lowVelLabel_;
  CorvelUpDown* lowVelUd_;
  CRestrictedEdit* highVel_;
  CorvelUpDown* highVelUd_;
  CRestrictedEdit* count_;
  CorvelUpDown* countUd_;
  CRestrictedEdit* keyDown_;
  CorvelUpDown* keyDownUd_;
  CRestrictedEdit* keyUp_;
  CorvelUpDown* keyUpUd_;
  CRestrictedEdit* pause_;
  CorvelUpDown* pauseUd_;
  QCheckBox* keyScale_;
  QProgressBar* progress_;
  QLineEdit* name_;
  QComboBox* templates_;
  QPushButton* save_;
  QPushButton* delete_;
  std::unique_ptr<CTonegrab> run_;
  // The engine clock's milliseconds when the run started.
  int64_t runStartMs_ = 0;
};

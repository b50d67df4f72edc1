#pragma once
// The Centrisol dialog: which part of the stereo field is taken (pan, focus
// width, sweep, a frequency band) and what is done to it (gain, pitch,
// normalise, crossfade), with a live audition of the extraction when the
// caller hands it a preview.
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include "dialogs/CorvelDialogFields.h"
#include "dialogs/PersistentDialog.h"

class CorvelDspVoxPreview;

class VoxExtractDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  // A value with its edit and slider; vertical sliders put larger values up,
  // the logarithmic one spreads its steps evenly over the frequency ratio.
  struct HGroup {
    enum Kind { kHorizontal, kVertical, kLog };
    Kind kind = kHorizontal;
    CRestrictedEdit* edit = nullptr;
    QSlider* slider = nullptr;
    int32_t value = 0, minimum = 0, maximum = 0, tick = 1;
    const char16_t* name = u"";
    int ValueToPosition(int32_t v) const;
    int32_t PositionToValue(int p) const;
    void ApplyRange();
    void SetValue(int32_t v);
    void OnEditKillFocus();
  };
  enum GroupIndex { kPan, kWidth, kSweep, kLow, kHigh, kGain, kPitch, kGroupCount };

  // The preview is not owned; it must outlive the dialog, whose end stops it.
  VoxExtractDialog(QWidget* parent, CorvelDspVoxPreview* preview);
  ~VoxExtractDialog() override;

  void ControlsToMap() override;
  void MapToControls() override;
  void SetDefaults() override { ControlsToMap(); }
  std::u16string GetSectionName() const override { return u"Centrisol"; }

  HGroup& Group(int i) { return groups_[i]; }
  int32_t Value(int i) const { return groups_[i].value; }
  bool normalize = true, crossfade = true, autoplay = false, audition = false;
  QCheckBox* normalizeBox;
  QCheckBox* crossfadeBox;
  QCheckBox* autoplayBox;
  QPushButton* auditionButton;

  void accept() override;
  void OnAudition();
  void OnAutoplay();

 protected:
  void OnInitDialog() override;

 private:
  void PushPreviewSettings();
  void StartPreview();
  void ShowAudition();
  HGroup groups_[kGroupCount];
  CorvelDspVoxPreview* preview_;
};

// Runs the dialog over the preview (or none); true on OK, the values stored.
bool CorvelRunCentrisolDialog(QWidget* owner, CorvelDspVoxPreview* preview);

#pragma once
// "Record Audio": the plain recorder of the acquire dialog. The user picks
// an input pair, sets the level, records, listens to the take and closes
// with Done; the take stays with the acquisition manager for the acquire
// dialog to cut samples from.
#include "dialogs/CAcquireRecordDialogBase.h"

class CAcquireRecordDialog : public CAcquireRecordDialogBase {
 public:
  static constexpr int kTemplateId = 174;
  static constexpr char16_t kSection[] = u"Record Audio";

  CAcquireRecordDialog(AcquisitionManager* manager, QWidget* parent);

  void ControlsToMap() override { StoreRecordPanel(); }
  void MapToControls() override { ApplyRecordPanel(); }
  std::u16string GetSectionName() const override { return kSection; }

 protected:
  void OnInitDialog() override;
};

#pragma once
// The arrow of a zone's playback direction, shown for its menu button; a
// press opens that menu.
#include "controls/CDibButton.h"
#include "controls/CDibTextDisplay.h"

inline constexpr int kSkinZoneDirectionArrows = 4412;

class CVoiceZoneDirectionDisplay : public CDibIndicator, public DibButtonDisplay {
 public:
  explicit CVoiceZoneDirectionDisplay(QWidget* parent = nullptr);
  void SetLinkedButton(DibDisplayableButton* button) { button_ = button; }
  // Mixed: no arrow and no text; else the value's arrow (0..4) and the label.
  void ShowChoice(const QString& label, const ControlValue& value, bool mixed) override;
  const QString& Label() const { return label_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  DibDisplayableButton* button_ = nullptr;
  QString label_;
};

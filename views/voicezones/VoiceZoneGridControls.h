#pragma once
// The voice zones view's grid furniture: the page tabs, the column headings,
// the row strips behind each row's fields, the colon between voice and zone
// number, the detail panel, the two scroll bars and the sample picker button.
// Their skins, and the view's background, are drawn in code.
#include <functional>
#include <memory>

class QPainter;

#include "controls/CDibButton.h"
#include "controls/CDibScrollbar.h"
#include "controls/CDibTabControl.h"
#include "controls/CDibTextDisplay.h"

enum VoiceZoneGridSkin : int {
  kSkinZonesBackground = 4400,  // 690 x 570
  kSkinZoneColon = 4403,
  kSkinZoneGridLabels = 4408,     // 7 frames of 354 x 26 side by side
  kSkinZoneGridTabs = 4409,       // 11 frames of 627 x 17 stacked
  kSkinZoneSampleStrip = 4414,    // 4 frames of 213 x 16 stacked
  kSkinZonePageStrip = 4418,      // 9 frames of 354 x 16 stacked
  kSkinZoneDetailPanel = 4424,    // 5 frames of 685 x 163 side by side
  kSkinZoneWaveform = 4425,
};

inline constexpr int kZonePageCount = 11;

// Puts the grid's skins and the background under their ids (once).
void RegisterVoiceZoneGridSkins();
// The light field a row's voice and zone numbers are printed on, its top left at `at`.
void DrawVoiceZoneNumberWell(QPainter& p, const QPoint& at);

class CVoiceZoneGridTabs : public CDibTabControl {
 public:
  explicit CVoiceZoneGridTabs(QWidget* parent = nullptr);
};

class CVoiceZoneGridLabels : public CDibPage {
 public:
  explicit CVoiceZoneGridLabels(QWidget* parent = nullptr);
};

class CVoiceZoneParameterPages : public CDibPage {
 public:
  explicit CVoiceZoneParameterPages(QWidget* parent = nullptr);
};

// A strip of stacked frames; repaints only when its frame changes.
class CVoiceZoneStripBase : public CDibPage {
 public:
  CVoiceZoneStripBase(int bitmapId, int frames, QWidget* parent);
  void SetFrame(int frame);
};
class CVoiceZoneSampleStrip : public CVoiceZoneStripBase {
 public:
  explicit CVoiceZoneSampleStrip(QWidget* parent = nullptr) : CVoiceZoneStripBase(kSkinZoneSampleStrip, 4, parent) {}
};
class CVoiceZoneStrip : public CVoiceZoneStripBase {
 public:
  explicit CVoiceZoneStrip(QWidget* parent = nullptr) : CVoiceZoneStripBase(kSkinZonePageStrip, 9, parent) {}
};

class CVoiceZoneColonDisplay : public CDibIndicator {
 public:
  explicit CVoiceZoneColonDisplay(QWidget* parent = nullptr);
};

class CVoiceZoneScrollbar : public CDibScrollbar {
 public:
  explicit CVoiceZoneScrollbar(QWidget* parent = nullptr);
};
class CVoiceZoneWaveScrollbar : public CDibScrollbar {
 public:
  explicit CVoiceZoneWaveScrollbar(QWidget* parent = nullptr);
};

// Opens the sample picker; its display shows the label of the zone's sample
// from the view's sample label list.
class CVoiceZoneSampleButton : public CCorvelDialogButton {
 public:
  using DialogMaker = std::function<std::unique_ptr<CDibChoiceDialog>(QWidget* parent)>;
  explicit CVoiceZoneSampleButton(QWidget* parent = nullptr);
  void SetDialogMaker(DialogMaker maker) { maker_ = std::move(maker); }
  std::unique_ptr<CDibChoiceDialog> MakeDialog() override;

 private:
  DialogMaker maker_;
};

#pragma once
// The voice processing view's face: the section labels, the value edits
// beside its knobs, the text displays of its menus and voice selection, and
// the switch buttons whose lit state is not the parameter's plain value.
#include "controls/CDibButton.h"
#include "controls/CDibEdit.h"
#include "controls/CDibTabControl.h"
#include "controls/CDibTextDisplay.h"

// Puts the face's skins under their ids (once).
void RegisterVoiceProcessingFaceSkins();

// A section caption: frame 0 grey, frame 1 highlighted while its section is current.
class CCorvelVoiceSectionLabel : public CDibIndicator {
 public:
  CCorvelVoiceSectionLabel(int bitmapId, QWidget* parent = nullptr);
};

#define TARROW_SECTION_LABEL(Name)                                     \
  class Name : public CCorvelVoiceSectionLabel {                       \
   public:                                                             \
    explicit Name(QWidget* parent = nullptr);                          \
  };
TARROW_SECTION_LABEL(CCorvelTuneLabel)
TARROW_SECTION_LABEL(CCorvelTempocoilLabel)
TARROW_SECTION_LABEL(CCorvelBendLabel)
TARROW_SECTION_LABEL(CCorvelKeyLabel)
TARROW_SECTION_LABEL(CCorvelGlideLabel)
TARROW_SECTION_LABEL(CCorvelChorusLabel)
TARROW_SECTION_LABEL(CCorvelFilterLabel)
TARROW_SECTION_LABEL(CCorvelAmpLabel)
TARROW_SECTION_LABEL(CCorvelLfoLabel)
TARROW_SECTION_LABEL(CCorvelLagLabel)
TARROW_SECTION_LABEL(CCorvelEnvelopeLabel)
TARROW_SECTION_LABEL(CFunctionGeneratorLabel)
TARROW_SECTION_LABEL(CCorvelCordsLabel)
// Frame 0 LOOP (%), frame 1 LOOP (n): how the loop knob counts.
TARROW_SECTION_LABEL(CCorvelLoopLabel)
#undef TARROW_SECTION_LABEL

// The bitmaps of the labels whose caption the view switches.
enum VoiceFaceSkin : int {
  kSkinSecondLfoLabel = 4636,
  kSkinAmpEnvelopeLabel = 4638,
  kSkinFilterEnvelopeLabel = 4639,
  kSkinAuxEnvelopeLabel = 4640,
  kSkinFunctionGenerator1Label = 4641,
  kSkinFunctionGenerator2Label = 4642,
  kSkinFunctionGenerator3Label = 4643,
};

class CCorvelVoiceProcessingEdit : public CDibLinkedEdit {
 public:
  CCorvelVoiceProcessingEdit(int bitmapId, QWidget* parent = nullptr);
};
#define TARROW_VOICE_EDIT(Name)                                          \
  class Name : public CCorvelVoiceProcessingEdit {                       \
   public:                                                               \
    explicit Name(QWidget* parent = nullptr);                            \
  };
TARROW_VOICE_EDIT(CCorvelVoiceProcessingLargeEdit)
TARROW_VOICE_EDIT(CCorvelVoiceProcessingMediumEdit)
TARROW_VOICE_EDIT(CCorvelVoiceProcessingSmallEdit)
TARROW_VOICE_EDIT(CCorvelVoiceProcessingTinyEdit)
TARROW_VOICE_EDIT(CCorvelVoiceProcessingValueEdit)
#undef TARROW_VOICE_EDIT

class CCorvelVoiceSelectionDisplay : public CDibTextDisplay {
 public:
  explicit CCorvelVoiceSelectionDisplay(QWidget* parent = nullptr);
  // Not a tab stop: the selection is shown, not edited.
  bool Create(QWidget* parent, const QPoint& point, int id);
};

class CCorvelVoiceMenuDisplay : public CDibButtonTextDisplay {
 public:
  CCorvelVoiceMenuDisplay(int bitmapId, QWidget* parent = nullptr);
};
#define TARROW_MENU_DISPLAY(Name)                                        \
  class Name : public CCorvelVoiceMenuDisplay {                          \
   public:                                                               \
    explicit Name(QWidget* parent = nullptr);                            \
  };
TARROW_MENU_DISPLAY(CCorvelVoiceGroupDisplay)
TARROW_MENU_DISPLAY(CCorvelKeyGroupModeDisplay)
TARROW_MENU_DISPLAY(CCorvelGlideCurveDisplay)
TARROW_MENU_DISPLAY(CCorvelFilterTypeTextDisplay)
TARROW_MENU_DISPLAY(CCorvelLfoWaveshapeDisplay)
TARROW_MENU_DISPLAY(CCorvelCordSourceDisplay)
TARROW_MENU_DISPLAY(CCorvelCordDestinationDisplay)
TARROW_MENU_DISPLAY(CFunctionGeneratorDirectionDisplay)
#undef TARROW_MENU_DISPLAY

// The plain toggle's skin, focus mark drawn without inset.
class CCorvelVoiceSwitchButton : public CDibButton {
 public:
  explicit CCorvelVoiceSwitchButton(QWidget* parent = nullptr);
};

// Lit while the parameter is 0 (the switch names the opposite of the parameter).
class CCorvelInvertedSwitchButton : public CCorvelVoiceSwitchButton {
 public:
  using CCorvelVoiceSwitchButton::CCorvelVoiceSwitchButton;
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
};
class CCorvelAmpResponseButton : public CCorvelInvertedSwitchButton {
 public:
  using CCorvelInvertedSwitchButton::CCorvelInvertedSwitchButton;
};
class CCorvelLfoKeySyncButton : public CCorvelInvertedSwitchButton {
 public:
  using CCorvelInvertedSwitchButton::CCorvelInvertedSwitchButton;
};

// The envelope parameter holds 1 for seconds and 2 for tempo; lit only for 2.
class CCorvelEnvelopeBpmButton : public CCorvelVoiceSwitchButton {
 public:
  using CCorvelVoiceSwitchButton::CCorvelVoiceSwitchButton;
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
};

// 0 becomes 1 and anything else 0, in the value's own kind.
ControlValue InvertSwitchValue(const ControlValue& value);

// Frame p lists the numbers of cords 9p+1 to 9p+9, one per cord row.
class CCorvelCordNumbersLabel : public CDibIndicator {
 public:
  explicit CCorvelCordNumbersLabel(QWidget* parent = nullptr);
};

// The modulator area's background: the envelope, LFO/lags and function generator pages.
class CCorvelModulatorPages : public CDibPage {
 public:
  explicit CCorvelModulatorPages(QWidget* parent = nullptr);
};
// Frame k is the layout of filter category k (frame 0 empty).
class CCorvelFilterPage : public CDibPage {
 public:
  explicit CCorvelFilterPage(QWidget* parent = nullptr);
};

class CCorvelModulatorTabs : public CDibTabControl {
 public:
  explicit CCorvelModulatorTabs(QWidget* parent = nullptr);
};
class CCorvelCordTabs : public CDibTabControl {
 public:
  explicit CCorvelCordTabs(QWidget* parent = nullptr);
};

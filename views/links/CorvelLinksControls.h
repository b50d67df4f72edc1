#pragma once
// The links view's own controls: thin subclasses of the kit that fix a skin,
// a text colour, a range or a value text, the two row strips whose window
// shape follows their frame, the link number drawn over the row, and the
// preset button with its picker.
#include <QString>
#include <memory>

#include "controls/CDibButton.h"
#include "controls/CDibEdit.h"
#include "controls/CDibScrollbar.h"
#include "controls/CDibTabControl.h"
#include "controls/CDibTextDisplay.h"
#include "controls/CorvelRanges.h"
#include "controls/CorvelSliders.h"

class CCorvelUiBridgeMap;
class CorvelInstrumentNode;
class CCorvelLinksPresetSelectDialog;

// The skins of the view, drawn by the program behind these ids.
enum LinksSkin : int {
  kSkinLinksBackground = 4800,
  kSkinLinksCcSourceDisplay = 4802,
  kSkinLinksLabels = 4804,
  kSkinLinksLargeEdit = 4805,
  kSkinLinksNumberDisplay = 4806,
  kSkinLinksParametersMask = 4807,  // 4807..4811, one per frame
  kSkinLinksParametersStrip = 4812,
  kSkinLinksPresetDisplay = 4813,
  kSkinLinksPresetMask = 4814,  // 4814, 4815
  kSkinLinksPresetStrip = 4816,
  kSkinLinksSmallEdit = 4817,
  kSkinLinksMediumEdit = 4818,
  kSkinLinksTabs = 4819,
  kSkinLinksVolumeTrack = 4821,
};

// Puts the view's skins under their ids (once).
void RegisterLinksSkins();

// The volume as a whole number of dB with its sign, rounded half away from
// zero; a value of no kind reads +0. The voice zones' volume reads the same.
QString FormatLinkVolume(const ControlValue& v);

class CCorvelLinksTabs : public CDibTabControl {
 public:
  static constexpr int kPages = 8;
  explicit CCorvelLinksTabs(QWidget* parent = nullptr);
};

// The column captions of the page, one frame per page kind; the view picks it.
class CCorvelLinksLabels : public CDibPage {
 public:
  explicit CCorvelLinksLabels(QWidget* parent = nullptr);
};

class CCorvelLinksScrollbar : public CDibScrollbar {
 public:
  explicit CCorvelLinksScrollbar(QWidget* parent = nullptr);
};

// A row's backdrop whose window takes the shape of the frame shown, so that
// the parts of the row a frame leaves out show the view beneath.
class CCorvelLinksStrip : public CDibPage {
 public:
  CCorvelLinksStrip(int bitmapId, int firstMaskId, int frames, QWidget* parent = nullptr);
  // Switches to the frame's mask and shape when the frame changes; the
  // caller then stores the frame (SetState) and repaints.
  void SetPage(int frame);
  int MaskFrame() const { return maskFrame_; }

 private:
  int firstMaskId_;
  int frames_;
  int maskFrame_ = 0;
};

class CCorvelLinksPresetStrip : public CCorvelLinksStrip {
 public:
  explicit CCorvelLinksPresetStrip(QWidget* parent = nullptr);
};

class CCorvelLinksParametersStrip : public CCorvelLinksStrip {
 public:
  explicit CCorvelLinksParametersStrip(QWidget* parent = nullptr);
};

// The 1-based link number, drawn right-aligned over whatever lies beneath;
// disabled, so a press on it selects the row through the view.
class CCorvelLinksLinkNumberDisplay : public CDibTextDisplay {
 public:
  explicit CCorvelLinksLinkNumberDisplay(QWidget* parent = nullptr);
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible);
};

class CCorvelLinksPresetDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelLinksPresetDisplay(QWidget* parent = nullptr);
};

class CCorvelLinksCcSourceDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelLinksCcSourceDisplay(QWidget* parent = nullptr);
};

class CCorvelLinksLargeEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelLinksLargeEdit(QWidget* parent = nullptr);
};
class CCorvelLinksMediumEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelLinksMediumEdit(QWidget* parent = nullptr);
};
class CCorvelLinksSmallEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelLinksSmallEdit(QWidget* parent = nullptr);
};

class CCorvelLinksVolumeSlider : public CCorvelSlider {
 public:
  explicit CCorvelLinksVolumeSlider(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override { out = FormatLinkVolume(v); }
  QString AllowedCharacters() override { return QStringLiteral("+-0123456789"); }
};

// The link's preset by object number; the choices are the view's preset list.
// The picker lists the presets of the memory it is given.
class CCorvelLinksPresetButton : public CCorvelDialogButton {
 public:
  explicit CCorvelLinksPresetButton(QWidget* parent = nullptr);
  void SetPickerSource(const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory) {
    map_ = map;
    memory_ = memory;
  }
  // The picker, owned by the window that owns the button.
  std::unique_ptr<CCorvelLinksPresetSelectDialog> CreateDialog();
  std::unique_ptr<CDibChoiceDialog> MakeDialog() override;

 private:
  const CCorvelUiBridgeMap* map_ = nullptr;
  const CorvelInstrumentNode* memory_ = nullptr;
};

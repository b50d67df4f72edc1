/*
 * Fits the kit's generic controls to the links view by passing skin ids, text colours and ranges
 * to their base constructors. Skin ids have to be registered before a base receives them, so
 * several constructors call RegisterLinksSkins inside the base's first argument. The row strips
 * change mask and window shape together with their frame. The preset button wraps its list picker
 * in a choice dialog: the current selection goes in through the wrapper, and an accepted choice
 * comes back the same way.
 */
#include "views/links/CorvelLinksControls.h"

#include <QTimer>
#include <cmath>

#include "browser/bridges/CItemSelectDialog.h"
#include "controls/CorvelSkins.h"

namespace {
// The top byte is alpha: 0xE6 is 230 of 255, about 90 per cent opaque.
constexpr QRgb kLinksNumberColour = 0xE6141414;
constexpr QRgb kLinksTextColour = 0xE6000000;

// The kit's dialog buttons run a choice dialog; the preset picker is a list
// dialog of the browser. This stand-in runs the picker as soon as the button
// shows it, unseen itself, and hands the picker's choice back.
class PresetPickerRun : public CDibChoiceDialog {
 public:
  PresetPickerRun(QWidget* parent, std::unique_ptr<CCorvelLinksPresetSelectDialog> picker)
      : CDibChoiceDialog(parent), picker_(std::move(picker)) {
    // Qt still delivers the show event to a widget with this attribute, and that event is what
    // starts the picker.
    setAttribute(Qt::WA_DontShowOnScreen, true);
  }

 protected:
  void showEvent(QShowEvent* e) override {
    CDibChoiceDialog::showEvent(e);
    // The zero timer lets the show event return before the picker's blocking DoModal starts.
    // Naming this as context drops the call if the wrapper is destroyed first.
    QTimer::singleShot(0, this, [this] {
      // -1 tells the picker that nothing is selected yet. A cancelled picker leaves selection as
      // it was.
      picker_->selectedValue = CorvelItemValue::Int(selection.HasKind() ? selection.AsInt() : -1);
      const bool ok = picker_->DoModal() == QDialog::Accepted;
      if (ok) selection = ControlValue::Int(picker_->selectedValue.ToInt());
      done(ok ? QDialog::Accepted : QDialog::Rejected);
    });
  }

 private:
  std::unique_ptr<CCorvelLinksPresetSelectDialog> picker_;
};
}  // namespace

QString FormatLinkVolume(const ControlValue& v) {
  float f = 0.0f;
  if (v.HasKind()) f = v.AsFloat();
  // 2.5 becomes 3.0 and prints +3, -6.5 becomes -7.0 and prints -7. -0.3 truncates to zero and
  // prints +0, because the integer has no negative zero.
  const double rounded = f >= 0 ? std::trunc(f + 0.5) : std::trunc(f - 0.5);
  return QString::asprintf("%+d", static_cast<int>(rounded));
}

CCorvelLinksTabs::CCorvelLinksTabs(QWidget* parent) : CDibTabControl(kSkinLinksTabs, kPages, false, parent) {
  RegisterLinksSkins();
  SetSelected(0);
}

CCorvelLinksLabels::CCorvelLinksLabels(QWidget* parent) : CDibPage(kSkinLinksLabels, 0, 1, parent) {
  RegisterLinksSkins();
  SetGrid(4, 1);
}

CCorvelLinksScrollbar::CCorvelLinksScrollbar(QWidget* parent)
    : CDibScrollbar(kSkinLinksScrollTrack, kSkinVerticalThumb, kSkinDownArrow, kSkinUpArrow, kSkinArrowMask, 0,
                    parent) {}

CCorvelLinksStrip::CCorvelLinksStrip(int bitmapId, int firstMaskId, int frames, QWidget* parent)
    : CDibPage((RegisterLinksSkins(), bitmapId), firstMaskId, 1, parent), firstMaskId_(firstMaskId), frames_(frames) {
  SetGrid(frames, 1);
}

void CCorvelLinksStrip::SetPage(int frame) {
  // maskFrame_ starts at 0, the mask the constructor handed to the base, so asking for frame 0 on
  // a new strip does nothing.
  if (frame < 0 || frame >= frames_ || frame == maskFrame_) return;
  update();
  maskFrame_ = frame;
  // Mask ids run on from the first: frame 3 of the parameters strip uses 4807 + 3 = 4810.
  // ApplyRegion comes last so that the shape is taken from the new mask.
  SetBitmap(BitmapId(), firstMaskId_ + frame);
  SetGrid(frames_, 1);
  ApplyRegion();
}

CCorvelLinksPresetStrip::CCorvelLinksPresetStrip(QWidget* parent)
    : CCorvelLinksStrip(kSkinLinksPresetStrip, kSkinLinksPresetMask, 2, parent) {}

CCorvelLinksParametersStrip::CCorvelLinksParametersStrip(QWidget* parent)
    : CCorvelLinksStrip(kSkinLinksParametersStrip, kSkinLinksParametersMask, 5, parent) {}

CCorvelLinksLinkNumberDisplay::CCorvelLinksLinkNumberDisplay(QWidget* parent)
    : CDibTextDisplay((RegisterLinksSkins(), kSkinLinksNumberDisplay), kLinksNumberColour, true, parent) {}

bool CCorvelLinksLinkNumberDisplay::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  // Taking the tab stop out of the style keeps keyboard focus from stopping on a plain number.
  CDibTextDisplay::Create(parent, point, id, style & ~kControlTabStop);
  setEnabled(false);
  SetStaticStyle(StaticStyle() | kStaticRight);
  return true;
}

CCorvelLinksPresetDisplay::CCorvelLinksPresetDisplay(QWidget* parent)
    : CDibButtonTextDisplay((RegisterLinksSkins(), kSkinLinksPresetDisplay), kLinksTextColour, false, parent) {}

CCorvelLinksCcSourceDisplay::CCorvelLinksCcSourceDisplay(QWidget* parent)
    : CDibButtonTextDisplay((RegisterLinksSkins(), kSkinLinksCcSourceDisplay), kLinksTextColour, false, parent) {}

// QColor::fromRgba keeps the alpha of the constant; building a QColor straight from a QRgb would
// make it opaque.
CCorvelLinksLargeEdit::CCorvelLinksLargeEdit(QWidget* parent)
    : CDibLinkedEdit((RegisterLinksSkins(), kSkinLinksLargeEdit), QColor::fromRgba(kLinksTextColour), parent) {}
CCorvelLinksMediumEdit::CCorvelLinksMediumEdit(QWidget* parent)
    : CDibLinkedEdit((RegisterLinksSkins(), kSkinLinksMediumEdit), QColor::fromRgba(kLinksTextColour), parent) {}
CCorvelLinksSmallEdit::CCorvelLinksSmallEdit(QWidget* parent)
    : CDibLinkedEdit((RegisterLinksSkins(), kSkinLinksSmallEdit), QColor::fromRgba(kLinksTextColour), parent) {}

CCorvelLinksVolumeSlider::CCorvelLinksVolumeSlider(QWidget* parent)
    : CCorvelSlider((RegisterLinksSkins(), kSkinLinksVolumeTrack), 0, kSkinSliderThumb, kSkinSliderThumbMask,
                    parent) {
  SetRange(ControlValue::Float(-96.0f), ControlValue::Float(10.0f));
  StoreValue(0, ControlValue::Float(0.0f));
  SetSensitivity(1.0f);
  SetPageStep(12);
}

CCorvelLinksPresetButton::CCorvelLinksPresetButton(QWidget* parent) : CCorvelDialogButton(parent) {
  StoreValue(0, ControlValue::Int(0));
}

std::unique_ptr<CCorvelLinksPresetSelectDialog> CCorvelLinksPresetButton::CreateDialog() {
  // Uses whatever SetPickerSource stored last; both pointers are null until it has been called.
  return std::make_unique<CCorvelLinksPresetSelectDialog>(parentWidget(), map_, memory_);
}

std::unique_ptr<CDibChoiceDialog> CCorvelLinksPresetButton::MakeDialog() {
  // The wrapper takes ownership of the picker, so both go when the caller drops the dialog.
  return std::make_unique<PresetPickerRun>(this, CreateDialog());
}

/*
 * Sets up the standard slider and the thin wheels through their base classes; the pan wheel adds
 * its range, default, steps and signed text.
 */
#include "controls/CorvelSliders.h"

#include "controls/CorvelKnobs.h"
#include "controls/CorvelSkins.h"

namespace {
constexpr int kWheelColumns = 129;
constexpr int kWheelThumb = 2;
}  // namespace

CCorvelSlider::CCorvelSlider(int trackBitmapId, int, int thumbBitmapId, int thumbMaskId, QWidget* parent)
    : CorvelSliderMidi<CDibSliderLite>(trackBitmapId, thumbBitmapId, thumbMaskId, parent) {}

CCorvelSkinnyWheel::CCorvelSkinnyWheel(int bitmapId, QWidget* parent) : CDibSlider(bitmapId, 0, kWheelThumb, parent) {
  SetGrid(1, kWheelColumns);
}

CCorvelSkinnyPanWheel::CCorvelSkinnyPanWheel(QWidget* parent) : CCorvelSkinnyWheel(kSkinSkinnyPanWheel, parent) {
  // These 128 values and the mixed look account for the strip's 129 frames.
  SetRange(ControlValue::Int(-64), ControlValue::Int(63));
  SetModelDefault(ControlValue::Int(0));
  StoreValue(0, Default(0));
  SetSensitivity(1.0f);
  SetPageStep(16);
}

void CCorvelSkinnyPanWheel::FormatValue(const ControlValue& v, QString& out) {
  // A value without a kind leaves the caller's text untouched.
  if (v.HasKind()) out = FormatSignedInt(v);
}

QString CCorvelSkinnyPanWheel::AllowedCharacters() { return QString::fromLatin1(kSignedDigits); }

/*
 * Configures the generic strip knob for the program: each constructor picks a skin, mask and size,
 * and the tuning knobs add a range, a starting value, a sensitivity and a page step. The shared
 * base constructor sets the frame grid, centre and sweep first, so the derived constructors only
 * refine a knob that is already laid out. The tuning knobs also override how a value is written
 * and which characters may be typed.
 */
#include "controls/CorvelKnobs.h"

#include <cmath>

#include "controls/CorvelSkins.h"

namespace {
constexpr int kKnobColumns = 66;
const double kPi = std::acos(-1.0);
constexpr int kLarge = 26, kSmall = 20;
}  // namespace

QString FormatSignedInt(const ControlValue& v) { return QString::asprintf("%+d", v.AsInt()); }

CCorvelKnob::CCorvelKnob(int bitmapId, int maskId, int size, QWidget* parent) : CDibKnob(bitmapId, maskId, parent) {
  SetKnobGrid(kKnobColumns);
  SetCentre(QPoint(size / 2, size / 2));
  SetSweep(-130.0 * kPi / 180.0, 130.0 * kPi / 180.0);
}

void CCorvelKnob::StartAt(const ControlValue& modelDefault) {
  // The value is read back from Default(0) because SetModelDefault takes model units while
  // StoreValue expects control units. StoreValue neither clamps nor notifies, so modelDefault has
  // to lie inside the range.
  SetModelDefault(modelDefault);
  StoreValue(0, Default(0));
}

CCorvelUnipolarKnob::CCorvelUnipolarKnob(QWidget* parent)
    : CCorvelKnob(kSkinUnipolarKnob, kSkinKnobMask, kLarge, parent) {}
CCorvelBipolarKnob::CCorvelBipolarKnob(QWidget* parent) : CCorvelKnob(kSkinBipolarKnob, kSkinKnobMask, kLarge, parent) {}
CCorvelSmallUnipolarKnob::CCorvelSmallUnipolarKnob(QWidget* parent)
    : CCorvelKnob(kSkinSmallUnipolarKnob, kSkinSmallKnobMask, kSmall, parent) {}
CCorvelSmallBipolarKnob::CCorvelSmallBipolarKnob(QWidget* parent)
    : CCorvelKnob(kSkinSmallBipolarKnob, kSkinSmallKnobMask, kSmall, parent) {}

CCorvelTransposeKnob::CCorvelTransposeKnob(QWidget* parent) : CCorvelBipolarKnob(parent) {
  SetRange(ControlValue::Int(-36), ControlValue::Int(36));
  StartAt(ControlValue::Int(0));
  SetSensitivity(1.0f);
  SetPageStep(12);
}
void CCorvelTransposeKnob::FormatValue(const ControlValue& v, QString& out) {
  // A kindless value leaves out as the caller passed it.
  if (v.HasKind()) out = FormatSignedInt(v);
}
QString CCorvelTransposeKnob::AllowedCharacters() { return QString::fromLatin1(kSignedDigits); }

CCorvelCoarseTuneKnob::CCorvelCoarseTuneKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  // Zero is not the middle of this range: it lies 72 of 96 steps up, at three quarters of the
  // travel.
  SetRange(ControlValue::Int(-72), ControlValue::Int(24));
  StartAt(ControlValue::Int(0));
  SetSensitivity(1.0f);
  SetPageStep(12);
}
void CCorvelCoarseTuneKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatSignedInt(v);
}
QString CCorvelCoarseTuneKnob::AllowedCharacters() { return QString::fromLatin1(kSignedDigits); }

CCorvelFineTuneKnob::CCorvelFineTuneKnob(QWidget* parent) : CCorvelBipolarKnob(parent) {
  SetRange(ControlValue::Float(-100.0f), ControlValue::Float(100.0f));
  StartAt(ControlValue::Float(0.0f));
  SetSensitivity(1.0f);
  SetPageStep(10);
}
void CCorvelFineTuneKnob::FormatValue(const ControlValue& v, QString& out) {
  // The cut to six characters matters only at the ends: +100.00 has seven and becomes +100.0,
  // while -12.50 fits whole.
  if (v.HasKind()) out = QString::asprintf("%+.2f", static_cast<double>(v.AsFloat())).left(6);
}
QString CCorvelFineTuneKnob::AllowedCharacters() { return QStringLiteral("+-.0123456789"); }

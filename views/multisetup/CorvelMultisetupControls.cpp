/*
 * Builds the mixer page's controls and converts between parameter values and what the controls
 * hold. Knobs, sliders and wheels with a fixed range get their range and default first and their
 * start value last. Transform overrides carry a value both ways, with toControl choosing the
 * direction, and the master volume bends its scale through a pair of breakpoint tables. The meters
 * poll the atomics in MultiMeterTaps: the left output meter copies the peaks for both channels,
 * and the limiter meter takes the held gain and resets it in one step. The number edits and the
 * effect dropdown hand key steps, commits and right clicks on to the view or the parent widget.
 */
#include "views/multisetup/CorvelMultisetupControls.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <cmath>

#include "app/CorvelChildControl.h"
#include "browser/bridges/CItemSelectDialog.h"
#include "controls/CorvelSkins.h"
#include "views/presetglobals/CorvelPresetGlobalsControls.h"

namespace {
constexpr QRgb kBlackInk = kMultiDisplayInk;
constexpr QRgb kStripInk = qRgba(182, 212, 210, 204);
// The edits take a QColor and the displays a QRgb, so each ink exists in both forms. This one is
// opaque, while the strip's display ink has alpha 204.
const QColor kStripEditInk(182, 212, 210);
// Repeats the components of kMultiDisplayInk by hand; change both together to keep edits and
// displays alike.
const QColor kBlackEditInk(0, 0, 0, 230);

// The two rows of the master volume's taper: parameter dB and slider travel.
constexpr float kTaperDb[] = {-96.0f, -70.0f, -50.0f, -20.0f, 0.0f, 10.0f};
// Each table serves as the input of one direction, so both must rise strictly: equal neighbours
// would divide by zero in Piecewise. The two rows share their ends and the 0 point, and from 0 to
// 10 they are identical. The top 20 dB take 48 of the 106 units of travel.
constexpr float kTaperSlider[] = {-96.0f, -92.0f, -70.0f, -48.0f, 0.0f, 10.0f};
// Must match the length of both tables, since Piecewise indexes them by this count alone.
constexpr int kTaperPoints = 6;

// Finds the segment of in that holds x and interpolates linearly to the same segment of out; input
// beyond either end is clamped to the end value. Swapping the tables gives the inverse: -35 dB
// lies halfway between -50 and -20, so it becomes -70 + 15/30 * 22 = -59, and -59 comes back as
// -35.
float Piecewise(float x, const float* in, const float* out) {
  // Written as a negated comparison because comparisons with NaN are false; x <= in[0] would let
  // NaN through to the loop.
  if (!(x > in[0])) return out[0];  // also a value that is not a number
  if (x >= in[kTaperPoints - 1]) return out[kTaperPoints - 1];
  for (int i = 0; i + 1 < kTaperPoints; ++i) {
    if (x == in[i]) return out[i];
    if (x < in[i + 1]) return out[i] + (x - in[i]) / (in[i + 1] - in[i]) * (out[i + 1] - out[i]);
  }
  // Not reached with rising tables, as x is below the last breakpoint here; it gives the function
  // a value on each path.
  return out[kTaperPoints - 1];
}

// Sets limits, default and step sizes but not the current value. Callers follow it with
// StoreValue(0, Default(0)), which must come second because it reads back the default set here.
void IntRange(CDibPotentiometer* p, int low, int high, int initial, int pageStep) {
  p->SetRange(ControlValue::Int(low), ControlValue::Int(high));
  p->SetDefault(0, ControlValue::Int(initial));
  p->SetSensitivity(1.0f);
  p->SetPageStep(pageStep);
}

void CentreEdit(CDibEdit* e) { e->setAlignment(Qt::AlignCenter); }
}  // namespace

// The width is a minimum: 7 gives P0007 and 12345 gives P12345. The number is printed as passed,
// with no shift to counting from one.
QString FormatMultiPresetNumber(int preset) { return QString::asprintf("P%04d", preset); }
QString FormatMultiChannelNumber(int channel) { return QString::asprintf("%02d", channel); }
QString FormatMultiBankProgram(int bank, int program) { return QString::asprintf("%03d:%03d", bank, program); }

float MasterVolumeSliderOfDb(float db) { return Piecewise(db, kTaperDb, kTaperSlider); }
float MasterVolumeDbOfSlider(float position) { return Piecewise(position, kTaperSlider, kTaperDb); }

// --- channel strip rows ---------------------------------------------------------------

CCorvelMultiMidiLed::CCorvelMultiMidiLed(QWidget* parent)
    : CDibIndicator(kSkinMultiMidiLed, kSkinMultiMidiLedMask, 2, parent) {}

// The 128 frames are two halves of 64, normal and current: channel 5 shows frame 5, or 69 while it
// is the current channel.
CCorvelMultiChannelNumber::CCorvelMultiChannelNumber(QWidget* parent)
    : CDibIndicator(kSkinMultiChannelNumber, kSkinMultiChannelNumberMask, 128, parent) {}

CCorvelMultiPresetDisplay::CCorvelMultiPresetDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinMultiPresetDisplay, kBlackInk, true, parent) {}
CCorvelMultiOutputDisplay::CCorvelMultiOutputDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinMultiOutputDisplay, kBlackInk, true, parent) {}

CCorvelMultiChannelVolumeSlider::CCorvelMultiChannelVolumeSlider(QWidget* parent)
    : CCorvelSlider(kSkinMultiVolumeTrack, 0, kSkinSliderThumb, kSkinSliderThumbMask, parent) {
  IntRange(this, 0, 127, 100, 16);
  StoreValue(0, Default(0));
}

CCorvelMultiChannelPanSlider::CCorvelMultiChannelPanSlider(QWidget* parent)
    : CCorvelSlider(kSkinMultiPanTrack, 0, kSkinMultiPanThumb, kSkinSliderThumbMask, parent) {
  // The range is lopsided, with 64 steps below the centre and 63 above, which makes 128 values
  // with 0 as the centre.
  IntRange(this, -64, 63, 0, 16);
  StoreValue(0, Default(0));
}

CCorvelMultiVolumeEdit::CCorvelMultiVolumeEdit(QWidget* parent)
    : CDibLinkedEdit(kSkinMultiVolumeEdit, kBlackEditInk, parent) {
  CentreEdit(this);
}
CCorvelMultiPanEdit::CCorvelMultiPanEdit(QWidget* parent) : CDibLinkedEdit(kSkinMultiPanEdit, kBlackEditInk, parent) {
  CentreEdit(this);
}

namespace {
// Runs the bridges' preset picker in the kit's dialog-button protocol.
class MultiPresetPickerRun : public CDibChoiceDialog {
 public:
  MultiPresetPickerRun(QWidget* parent, const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory, int channel)
      : CDibChoiceDialog(parent), map_(map), memory_(memory), channel_(channel) {}
  // Copies the button's selection into the picker, runs it, and copies the choice back only on
  // acceptance. Cancelling leaves selection as it was, so the caller must look at the returned
  // result to tell the two apart.
  int exec() override {
    CCorvelMultiPresetSelectDialog picker(parentWidget(), map_, memory_, channel_);
    // An empty selection is passed as -1, so the picker receives an integer in either case.
    picker.selectedValue = CorvelItemValue::Int(selection.HasKind() ? selection.AsInt() : -1);
    const int result = picker.DoModal();
    if (result == QDialog::Accepted) selection = ControlValue::Int(picker.selectedValue.ToInt());
    return result;
  }

 private:
  // Borrowed pointers, as is memory_: the run does not delete them, and they have to stay valid
  // until exec returns.
  const CCorvelUiBridgeMap* map_;
  const CorvelInstrumentNode* memory_;
  int channel_;
};
}  // namespace

// Builds a new run with the source and channel held at this moment, so SetPickerSource and
// SetChannel must come before the dialog is made; later changes do not reach a run that already
// exists.
std::unique_ptr<CDibChoiceDialog> CCorvelMultiPresetButton::MakeDialog() {
  return std::make_unique<MultiPresetPickerRun>(parentWidget(), map_, memory_, channel_);
}

// The two directions are not exact inverses: a parameter of 5 shows as 0, and writing that 0 back
// would replace the 5.
ControlValue CCorvelMultiAuxButton::Transform(int, const ControlValue& value, bool toControl) {
  if (toControl) return ControlValue::Int(value.AsInt() == -1 ? 1 : 0);
  return ControlValue::Int(value.AsInt() == 1 ? -1 : 0);
}

// --- single-channel strip -------------------------------------------------------------

CCorvelMultiEdit::CCorvelMultiEdit(int bitmapId, QWidget* parent) : CDibEdit(bitmapId, kStripEditInk, parent) {
  CentreEdit(this);
}

// Sends only the gesture-end notice under the edit's dialog id; the text is neither parsed nor
// checked here.
void CCorvelMultiEdit::Commit() { SendControlCommand(this, DialogId(), kNotifyGestureEnd); }

// Navigation keys get the first chance and stop here when handled. Up and Down become step
// commands and bypass the base edit; other keys go on to it as normal typing.
void CCorvelMultiEdit::keyPressEvent(QKeyEvent* e) {
  if (NavigationKey(e)) return;
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    e->accept();
    // The view steps the number; 108 up, 109 down.
    SendControlCommand(this, DialogId(), e->key() == Qt::Key_Up ? 108 : 109);
    // Selects the whole number after the step, so the next typed digit replaces it instead of
    // being added to it.
    selectAll();
    return;
  }
  CDibEdit::keyPressEvent(e);
}

CCorvelMultiFilterDisplay::CCorvelMultiFilterDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinMultiFilterDisplay, kBlackInk, true, parent) {}
CCorvelMultiLockTempoDisplay::CCorvelMultiLockTempoDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinMultiLockTempoDisplay, kBlackInk, true, parent) {}

CCorvelMultiSingleDecrementButton::CCorvelMultiSingleDecrementButton(QWidget* parent)
    : CDibRepeatButton(kSkinMultiSingleDecrement, kSkinMultiSingleStepMask, -1, parent) {}
CCorvelMultiSingleIncrementButton::CCorvelMultiSingleIncrementButton(QWidget* parent)
    : CDibRepeatButton(kSkinMultiSingleIncrement, kSkinMultiSingleStepMask, -1, parent) {}
CCorvelMultiSingleCategoryButton::CCorvelMultiSingleCategoryButton(QWidget* parent)
    : CDibButton(kSkinMultiSingleCategoryButton, kSkinPlainButtonMask, 1, -1, 0, 1, parent) {}
CCorvelMultiSingleCategoryIndicator::CCorvelMultiSingleCategoryIndicator(QWidget* parent)
    : CDibIndicator(kSkinMultiSingleCategoryIndicator, 0, 2, parent) {}
CCorvelMultiSinglePresetDisplay::CCorvelMultiSinglePresetDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinMultiSinglePresetDisplay, kStripInk, true, parent) {}
CCorvelMultiSingleBankProgramDisplay::CCorvelMultiSingleBankProgramDisplay(QWidget* parent)
    : CDibTextDisplay(kSkinMultiSingleBankProgram, kStripInk, true, parent) {}
CCorvelMultiSingleCategoryDisplay::CCorvelMultiSingleCategoryDisplay(QWidget* parent)
    : CDibTextDisplay(kSkinMultiSingleCategoryDisplay, kStripInk, true, parent) {}
CCorvelMultiSingleOutputDisplay::CCorvelMultiSingleOutputDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinMultiSingleOutputDisplay, kBlackInk, true, parent) {}

CCorvelMultiSingleVolumeWheel::CCorvelMultiSingleVolumeWheel(QWidget* parent)
    : CCorvelSkinnyWheel(kSkinMultiVolumeWheel, parent) {
  // Same limits, default and page step as CCorvelMultiChannelVolumeSlider; keep the two in step so
  // that a channel's volume has one scale on both strips.
  IntRange(this, 0, 127, 100, 16);
  StoreValue(0, Default(0));
}
CCorvelMultiSinglePanWheel::CCorvelMultiSinglePanWheel(QWidget* parent) : CCorvelSkinnyWheel(kSkinMultiPanWheel, parent) {
  IntRange(this, -64, 63, 0, 16);
  StoreValue(0, Default(0));
}

CCorvelBigPlainButton::CCorvelBigPlainButton(QWidget* parent)
    : CDibButton(kSkinMultiBigButton, kSkinMultiBigButtonMask, 1, 2, 3, 3, parent) {
  SetModelDefault(ControlValue::Int(0));
}

// Unlike CCorvelMultiAuxButton, this keeps unknown values apart from 0: -1 becomes 1, 0 stays 0,
// and 7 becomes None, which SetValue then drops.
ControlValue CCorvelMultiSingleAuxButton::Transform(int, const ControlValue& value, bool toControl) {
  const int v = value.AsInt();
  if (toControl) return v == -1 ? ControlValue::Int(1) : v == 0 ? ControlValue::Int(0) : ControlValue::None();
  return v == 1 ? ControlValue::Int(-1) : v == 0 ? ControlValue::Int(0) : ControlValue::None();
}

// The check comes before the base call, so an empty value causes neither a state change nor a user
// notification, whatever byUser and asGesture say.
void CCorvelMultiSingleAuxButton::SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) {
  // A parameter value other than -1 and 0 maps to nothing: the button keeps its state.
  if (!value.HasKind()) return;
  CCorvelBigPlainButton::SetValue(index, value, byUser, asGesture);
}

// --- controller knobs -----------------------------------------------------------------

CCorvelMultiOffsetKnob::CCorvelMultiOffsetKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  IntRange(this, 0, 127, 0, 16);
  StoreValue(0, Default(0));
}
CCorvelMultiOffsetEdit::CCorvelMultiOffsetEdit(QWidget* parent)
    : CDibLinkedEdit(kSkinMultiOffsetEdit, kBlackEditInk, parent) {
  CentreEdit(this);
}
CCorvelMultiOffsetDisplay::CCorvelMultiOffsetDisplay(QWidget* parent)
    : CDibTextDisplay(kSkinMultiOffsetDisplay, qRgba(255, 255, 255, 205), true, parent) {}

// --- master section -------------------------------------------------------------------

CCorvelMultiTempoKnob::CCorvelMultiTempoKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  // Tempo is a float, so the range is set directly instead of through IntRange.
  SetRange(ControlValue::Float(20.0f), ControlValue::Float(240.0f));
  SetDefault(0, ControlValue::Float(120.0f));
  // The start value repeats the default as a literal; change both together.
  StoreValue(0, ControlValue::Float(120.0f));
  SetSensitivity(1.0f);
  SetPageStep(10);
}

CCorvelMultiTuneKnob::CCorvelMultiTuneKnob(QWidget* parent) : CCorvelBipolarKnob(parent) {
  IntRange(this, -100, 100, 0, 10);
  StoreValue(0, Default(0));
}
// An empty value leaves out untouched, so the caller's text stands.
void CCorvelMultiTuneKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatSignedInt(v);
}

CCorvelMultiTransposeKnob::CCorvelMultiTransposeKnob(QWidget* parent) : CCorvelBipolarKnob(parent) {
  IntRange(this, -12, 12, 0, 2);
  StoreValue(0, Default(0));
}
void CCorvelMultiTransposeKnob::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatSignedInt(v);
}

CCorvelMultiLimitReleaseKnob::CCorvelMultiLimitReleaseKnob(QWidget* parent) : CCorvelUnipolarKnob(parent) {
  IntRange(this, 0, 100, 50, 10);
  StoreValue(0, Default(0));
}

CCorvelMultiMasterVolumeSlider::CCorvelMultiMasterVolumeSlider(QWidget* parent)
    : CCorvelSlider(kSkinMultiMasterTrack, 0, kSkinMultiMasterThumb, kSkinMultiMasterThumbMask, parent) {
  // These limits are the end points of both taper tables, and 0 maps to 0, so range and default
  // hold in dB and in slider travel alike.
  SetRange(ControlValue::Float(-96.0f), ControlValue::Float(10.0f));
  SetDefault(0, ControlValue::Float(0.0f));
  StoreValue(0, ControlValue::Float(0.0f));
  SetSensitivity(1.0f);
  SetPageStep(6);
}

// An empty value passes through unchanged, since converting it would invent a level. Otherwise -50
// dB puts the slider at -70, and a slider at -70 yields -50 dB.
ControlValue CCorvelMultiMasterVolumeSlider::Transform(int, const ControlValue& value, bool toControl) {
  if (!value.HasKind()) return value;
  const float x = value.AsFloat();
  return ControlValue::Float(toControl ? MasterVolumeSliderOfDb(x) : MasterVolumeDbOfSlider(x));
}

void CCorvelMultiMasterVolumeSlider::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatSignedTenths(v);
}

CCorvelMultiMasterEdit::CCorvelMultiMasterEdit(int bitmapId, QWidget* parent)
    : CDibLinkedEdit(bitmapId, kBlackEditInk, parent) {
  CentreEdit(this);
}

CCorvelMultiVuMeter::CCorvelMultiVuMeter(MultiMeterTaps* taps, int channel, QWidget* parent)
    : CDibBarMeter(kSkinMultiVuMeter, 3, -96.0f, 0.0f, false, 2, 10, 100, 0, parent), taps_(taps), channel_(channel) {}

// Turns a linear peak into dB: 0.1 gives -20 and 1.0 gives 0. Zero, NaN, missing taps or a channel
// other than 0 and 1 leave both outputs at -96, the bottom of the scale. Channel 1 only reads the
// snapshot, so it depends on channel 0 being polled, and polled first, to show the same moment.
bool CCorvelMultiVuMeter::GetLevels(float& level, float& peak) {
  level = peak = -96.0f;
  if (!taps_ || channel_ < 0 || channel_ > 1) return true;
  if (channel_ == 0) {
    // Both meters read the moment the left one copies; the engine starts a new maximum.
    for (int c = 0; c < 2; ++c)
      taps_->snapshot[c].store(taps_->heldPeak[c].load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Raised after both peaks are copied, because the request covers the pair. Relaxed access
    // keeps each value whole but sets no order between them for the other thread.
    taps_->resetRequest.store(true, std::memory_order_relaxed);
  }
  const float x = taps_->snapshot[channel_].load(std::memory_order_relaxed);
  if (x > 0.0f) level = peak = 20.0f * std::log10(x);
  return true;
}

CCorvelMultiLimitMeter::CCorvelMultiLimitMeter(MultiMeterTaps* taps, QWidget* parent)
    : CDibBarMeter(kSkinMultiLimitMeter, 3, 0.0f, 20.0f, true, 2, 0, 10, 97, parent), taps_(taps) {}

bool CCorvelMultiLimitMeter::GetLevels(float& level, float& peak) {
  if (!taps_) return false;
  // Reading and resetting in one exchange means a gain written in between cannot be lost. The read
  // consumes the value, so a second meter on the same taps would take readings from this one.
  // limiterResetValue is a plain float and must not change while other threads use it.
  const float g = taps_->limiterGain.exchange(taps_->limiterResetValue, std::memory_order_relaxed);
  // A gain of nothing (or not a number) would reduce without end: show the full bar.
  level = g > 0.0f ? -20.0f * std::log10(g) : 20.0f;
  // Zero is the bottom of this meter's scale, so no separate peak is reported.
  peak = 0.0f;
  return true;
}

void CCorvelMultiLimitMeter::Reset() {
  // Clears the held gain before the base reset, so the next poll does not bring back a reduction
  // from before it.
  if (taps_) taps_->limiterGain.store(taps_->limiterResetValue, std::memory_order_relaxed);
  CDibBarMeter::Reset();
}

CCorvelMultiAuxOutputDisplay::CCorvelMultiAuxOutputDisplay(QWidget* parent)
    : CDibButtonTextDisplay(kSkinMultiAuxOutputDisplay, kBlackInk, true, parent) {}

// Accepting the event stops Qt from also passing it up to the parent, which would then see the
// click twice. Without a parent the click is swallowed.
void CCorvelMultiFxDropdown::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  QWidget* parent = parentWidget();
  if (!parent) return;
  // A new event is needed because e lasts only for this handler; postEvent takes ownership of the
  // new one and delivers it later from the event loop. The position is mapped from global
  // coordinates, as e's own is relative to the dropdown.
  QCoreApplication::postEvent(parent, new QContextMenuEvent(e->reason(), parent->mapFromGlobal(e->globalPos()),
                                                            e->globalPos(), e->modifiers()));
}

CCorvelMultiBypassButton::CCorvelMultiBypassButton(QWidget* parent)
    : CDibButton(kSkinMultiBypassButton, 0, 1, 2, 3, 3, parent) {
  SetModelDefault(ControlValue::Int(0));
  setToolTip(Tip());
}

CCorvelMultiWetDryLabel::CCorvelMultiWetDryLabel(QWidget* parent)
    : CDibIndicator(kSkinMultiWetDryLabel, kSkinMultiWetDryLabelMask, 2, parent) {}

CCorvelMultiWetDrySlider::CCorvelMultiWetDrySlider(QWidget* parent) : CDibFilledSlider(kSkinMultiWetDrySlider, parent) {
  // Only the step sizes are fixed here; no default or start value is stored, as they would have no
  // range to fit yet.
  SetSensitivity(1.0f);
  SetPageStep(10);
}

void CCorvelMultiWetDrySlider::FormatValue(const ControlValue& v, QString& out) {
  if (v.HasKind()) out = FormatWetDry(v);
}

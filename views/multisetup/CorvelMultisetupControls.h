#pragma once
// The multisetup view's own controls: the kit's sliders, wheels, knobs,
// buttons, edits, displays and meters with the ranges, value mappings, texts
// and skins of the mixer page's channel strips, single-channel strip and
// master section.
#include <QString>
#include <QWidget>
#include <atomic>

#include "controls/CDibButton.h"
#include "controls/CDibCombo.h"
#include "controls/CDibEdit.h"
#include "controls/CDibMenuButton.h"
#include "controls/CDibMeter.h"
#include "controls/CDibSlider.h"
#include "controls/CDibTabControl.h"
#include "controls/CCorvelTvControl.h"
#include "controls/CDibTextDisplay.h"
#include "controls/CorvelPlots.h"
#include "controls/CorvelKnobs.h"
#include "controls/CorvelSliders.h"

// The dark ink of the light displays (the strips' preset and output texts).
inline constexpr QRgb kMultiDisplayInk = qRgba(0, 0, 0, 230);

// The skins of the page, drawn by the program behind these ids.
enum MultisetupSkin : int {
  kSkinMultiLimitEdit = 4093,
  kSkinMultiPresetDisplay = 4094,
  kSkinMultiPanEdit = 4095,
  kSkinMultiPanTrack = 4096,
  kSkinMultiOutputDisplay = 4097,
  kSkinMultiMidiLedMask = 4098,
  kSkinMultiMidiLed = 4099,
  kSkinMultiVolumeTrack = 4090,
  kSkinMultiVuMeter = 4101,
  kSkinMultiVolumeEdit = 4102,
  kSkinMultiMasterEdit = 4103,
  kSkinMultiLimitMeter = 4105,
  kSkinMultiOffsetDisplay = 4109,
  kSkinMultiOffsetEdit = 4110,
  kSkinMultiChannelNumber = 4113,
  kSkinMultiAuxOutputDisplay = 4114,
  kSkinMultiChannelNumberMask = 4116,
  kSkinMultiMasterThumb = 4117,
  kSkinMultiMasterThumbMask = 4118,
  kSkinMultiMasterTrack = 4120,
  kSkinMultiWetDrySlider = 4204,
  kSkinMultiWetDryLabel = 4222,
  kSkinMultiWetDryLabelMask = 4223,
  kSkinMultiBypassButton = 4232,
  kSkinMultiSingleOutputDisplay = 4233,
  kSkinMultiSingleCategoryDisplay = 4234,
  kSkinMultiSingleCategoryIndicator = 4235,
  kSkinMultiSinglePresetDisplay = 4236,
  kSkinMultiSingleBankProgram = 4237,
  kSkinMultiSingleChannelEdit = 4238,
  kSkinMultiSinglePresetEdit = 4239,
  kSkinMultiSingleCategoryButton = 4240,
  kSkinMultiSingleIncrement = 4306,
  kSkinMultiSingleDecrement = 4307,
  kSkinMultiBigButton = 4333,
  kSkinMultiPanThumb = 4338,
  kSkinMultiBigButtonMask = 4340,
  kSkinMultiSingleStepMask = 4344,
  kSkinMultiVolumeWheel = 4331,
  kSkinMultiFilterDisplay = 4108,
  kSkinMultiFilterGraphic = 4106,
  kSkinMultiStripPage = 4221,
  kSkinMultiChannelTabs = 4700,
  kSkinMultiEffectsTabs = 4701,
  kSkinMultiLockTempoDisplay = 4702,
  kSkinMultiPanWheel = 4330,
};

// Puts the page's skins under their ids (once).
void RegisterMultisetupSkins();

// The texts of the single-channel strip.
QString FormatMultiPresetNumber(int preset);          // "P%04d"
QString FormatMultiChannelNumber(int channel);        // "%02d"
QString FormatMultiBankProgram(int bank, int program);  // "%03d:%03d"

// The master volume's taper between the parameter (dB) and the slider's travel.
float MasterVolumeSliderOfDb(float db);
float MasterVolumeDbOfSlider(float position);

// --- channel strip rows ---------------------------------------------------------------

class CCorvelMultiMidiLed : public CDibIndicator {
 public:
  explicit CCorvelMultiMidiLed(QWidget* parent = nullptr);
};

// Frame = channel, or channel + 64 for the current channel.
class CCorvelMultiChannelNumber : public CDibIndicator {
 public:
  explicit CCorvelMultiChannelNumber(QWidget* parent = nullptr);
  void ShowChannel(int channel, bool current) { SetState(channel + (current ? 64 : 0)); }
};

class CCorvelMultiPresetDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelMultiPresetDisplay(QWidget* parent = nullptr);
};
class CCorvelMultiOutputDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelMultiOutputDisplay(QWidget* parent = nullptr);
};

class CCorvelMultiChannelVolumeSlider : public CCorvelSlider {
 public:
  explicit CCorvelMultiChannelVolumeSlider(QWidget* parent = nullptr);
};
class CCorvelMultiChannelPanSlider : public CCorvelSlider {
 public:
  explicit CCorvelMultiChannelPanSlider(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QStringLiteral("1234567890+-"); }
};

class CCorvelMultiVolumeEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelMultiVolumeEdit(QWidget* parent = nullptr);
};
class CCorvelMultiPanEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelMultiPanEdit(QWidget* parent = nullptr);
};

class CCorvelUiBridgeMap;
class CorvelInstrumentNode;

// Picks the channel's preset (or none) in the memory's preset picker, which
// plays each highlighted preset on the channel; the confirmed choice is the
// button's user change.
class CCorvelMultiPresetButton : public CCorvelDialogButton {
 public:
  explicit CCorvelMultiPresetButton(QWidget* parent = nullptr) : CCorvelDialogButton(parent) {}
  void SetChannel(int channel) { channel_ = channel; }
  int Channel() const { return channel_; }
  // Where the picker finds the presets folder and the hub; without them it lists nothing.
  void SetPickerSource(const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory) {
    map_ = map;
    memory_ = memory;
  }
  std::unique_ptr<CDibChoiceDialog> MakeDialog() override;

 private:
  int channel_ = 0;
  const CCorvelUiBridgeMap* map_ = nullptr;
  const CorvelInstrumentNode* memory_ = nullptr;
};

// Lit exactly when the channel's aux parameter is -1; lit writes -1, dark 0.
class CCorvelMultiAuxButton : public CCorvelPlainButton {
 public:
  explicit CCorvelMultiAuxButton(QWidget* parent = nullptr) : CCorvelPlainButton(parent) {}
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
};

// --- single-channel strip -------------------------------------------------------------

// Frame 0 the single strip, 1 the strips with outputs, 2 the strips with an effect panel.
class CCorvelMultiStripPage : public CDibPage {
 public:
  explicit CCorvelMultiStripPage(QWidget* parent = nullptr) : CDibPage(kSkinMultiStripPage, 0, 3, parent) {}
};
// Tab 0 the single strip, 1..4 the four pages of sixteen channels.
class CMultiChannelTabs : public CDibTabControl {
 public:
  explicit CMultiChannelTabs(QWidget* parent = nullptr) : CDibTabControl(kSkinMultiChannelTabs, 5, false, parent) {}
};
// Tab 0 the outputs (greyed beside the single strip), 1..3 the master effects.
class CMultiEffectsTabs : public CDibTabControl {
 public:
  explicit CMultiEffectsTabs(QWidget* parent = nullptr) : CDibTabControl(kSkinMultiEffectsTabs, 4, true, parent) {}
};

// The current channel's overrides: their items come from the view.
class CCorvelMultiFilterButton : public CCorvelMenuButton {
 public:
  using CCorvelMenuButton::CCorvelMenuButton;
};
class CCorvelMultiLockTempoButton : public CCorvelMenuButton {
 public:
  using CCorvelMenuButton::CCorvelMenuButton;
};
class CCorvelMultiFilterDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelMultiFilterDisplay(QWidget* parent = nullptr);
};
class CCorvelMultiLockTempoDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelMultiLockTempoDisplay(QWidget* parent = nullptr);
};

// The edits of the strip's preset and channel numbers: the arrow keys step
// the number through the view, Enter and leaving commit.
class CCorvelMultiEdit : public CDibEdit {
 public:
  CCorvelMultiEdit(int bitmapId, QWidget* parent = nullptr);
  void Commit() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};
class CCorvelMultiSinglePresetEdit : public CCorvelMultiEdit {
 public:
  explicit CCorvelMultiSinglePresetEdit(QWidget* parent = nullptr) : CCorvelMultiEdit(kSkinMultiSinglePresetEdit, parent) {}
};
class CCorvelMultiSingleChannelEdit : public CCorvelMultiEdit {
 public:
  explicit CCorvelMultiSingleChannelEdit(QWidget* parent = nullptr) : CCorvelMultiEdit(kSkinMultiSingleChannelEdit, parent) {}
};

class CCorvelMultiSingleDecrementButton : public CDibRepeatButton {
 public:
  explicit CCorvelMultiSingleDecrementButton(QWidget* parent = nullptr);
};
class CCorvelMultiSingleIncrementButton : public CDibRepeatButton {
 public:
  explicit CCorvelMultiSingleIncrementButton(QWidget* parent = nullptr);
};
class CCorvelMultiSingleCategoryButton : public CDibButton {
 public:
  explicit CCorvelMultiSingleCategoryButton(QWidget* parent = nullptr);
};
// Frame 0 steps through all presets, 1 within the category.
class CCorvelMultiSingleCategoryIndicator : public CDibIndicator {
 public:
  explicit CCorvelMultiSingleCategoryIndicator(QWidget* parent = nullptr);
};
class CCorvelMultiSinglePresetDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelMultiSinglePresetDisplay(QWidget* parent = nullptr);
};
class CCorvelMultiSingleBankProgramDisplay : public CDibTextDisplay {
 public:
  explicit CCorvelMultiSingleBankProgramDisplay(QWidget* parent = nullptr);
  void ShowBankProgram(int bank, int program) { SetWindowText(FormatMultiBankProgram(bank, program)); }
};
class CCorvelMultiSingleCategoryDisplay : public CDibTextDisplay {
 public:
  explicit CCorvelMultiSingleCategoryDisplay(QWidget* parent = nullptr);
};
class CCorvelMultiSingleOutputDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelMultiSingleOutputDisplay(QWidget* parent = nullptr);
};

class CCorvelMultiSingleVolumeWheel : public CCorvelSkinnyWheel {
 public:
  explicit CCorvelMultiSingleVolumeWheel(QWidget* parent = nullptr);
};
class CCorvelMultiSinglePanWheel : public CCorvelSkinnyWheel {
 public:
  explicit CCorvelMultiSinglePanWheel(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QStringLiteral("1234567890+-"); }
};

// The strip's big toggle: the two effect-send switches.
class CCorvelBigPlainButton : public CDibButton {
 public:
  explicit CCorvelBigPlainButton(QWidget* parent = nullptr);
};
// -1 lights it, 0 darkens it, other parameter values leave it as it is.
class CCorvelMultiSingleAuxButton : public CCorvelBigPlainButton {
 public:
  explicit CCorvelMultiSingleAuxButton(QWidget* parent = nullptr) : CCorvelBigPlainButton(parent) {}
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
};

// --- controller knobs -----------------------------------------------------------------

class CCorvelMultiOffsetKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelMultiOffsetKnob(QWidget* parent = nullptr);
};
class CCorvelMultiOffsetEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelMultiOffsetEdit(QWidget* parent = nullptr);
};
class CCorvelMultiOffsetDisplay : public CDibTextDisplay {
 public:
  explicit CCorvelMultiOffsetDisplay(QWidget* parent = nullptr);
};

// --- master section -------------------------------------------------------------------

class CCorvelMultiTempoKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelMultiTempoKnob(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QStringLiteral("0123456789."); }
};
class CCorvelMultiTuneKnob : public CCorvelBipolarKnob {
 public:
  explicit CCorvelMultiTuneKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDigits); }
};
class CCorvelMultiTransposeKnob : public CCorvelBipolarKnob {
 public:
  explicit CCorvelMultiTransposeKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDigits); }
};
class CCorvelMultiLimitReleaseKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelMultiLimitReleaseKnob(QWidget* parent = nullptr);
};

class CCorvelMultiMasterVolumeSlider : public CCorvelSlider {
 public:
  explicit CCorvelMultiMasterVolumeSlider(QWidget* parent = nullptr);
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QStringLiteral("+-0123456789."); }
};

// The edits of the master section: 4103 for tempo, tune and transpose, 4093
// for the limiter release and the master volume.
class CCorvelMultiMasterEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelMultiMasterEdit(int bitmapId, QWidget* parent = nullptr);
};
class CCorvelMultiTempoEdit : public CCorvelMultiMasterEdit {
 public:
  explicit CCorvelMultiTempoEdit(QWidget* parent = nullptr) : CCorvelMultiMasterEdit(kSkinMultiMasterEdit, parent) {}
};
class CCorvelMultiTuneEdit : public CCorvelMultiMasterEdit {
 public:
  explicit CCorvelMultiTuneEdit(QWidget* parent = nullptr) : CCorvelMultiMasterEdit(kSkinMultiMasterEdit, parent) {}
};
class CCorvelMultiTransposeEdit : public CCorvelMultiMasterEdit {
 public:
  explicit CCorvelMultiTransposeEdit(QWidget* parent = nullptr) : CCorvelMultiMasterEdit(kSkinMultiMasterEdit, parent) {}
};
class CCorvelMultiLimitReleaseEdit : public CCorvelMultiMasterEdit {
 public:
  explicit CCorvelMultiLimitReleaseEdit(QWidget* parent = nullptr) : CCorvelMultiMasterEdit(kSkinMultiLimitEdit, parent) {}
};
class CCorvelMultiMasterVolumeEdit : public CCorvelMultiMasterEdit {
 public:
  explicit CCorvelMultiMasterVolumeEdit(QWidget* parent = nullptr) : CCorvelMultiMasterEdit(kSkinMultiLimitEdit, parent) {}
};

// What the engine keeps for the master meters: per output channel the
// largest block peak since the last reset, the pair the left meter copies out
// so that both meters read one moment, the reset request, and the limiter's
// held gain (linear). The audio thread writes them, the refresher's thread
// reads them; single atomics, so a lost update only shows one refresh late.
struct MultiMeterTaps {
  std::atomic<float> heldPeak[2] = {0.0f, 0.0f};
  std::atomic<float> snapshot[2] = {0.0f, 0.0f};
  std::atomic<bool> resetRequest{false};
  std::atomic<float> limiterGain{1.0f};
  float limiterResetValue = 1.0f;
};

// Output level in dB; without taps the minimum.
class CCorvelMultiVuMeter : public CDibBarMeter {
 public:
  CCorvelMultiVuMeter(MultiMeterTaps* taps, int channel, QWidget* parent = nullptr);
  bool GetLevels(float& level, float& peak) override;
  float MapPosition(float t) override { return t * t * t * t; }

 private:
  MultiMeterTaps* taps_;
  int channel_;
};

// The limiter's gain reduction in dB, growing from the far end.
class CCorvelMultiLimitMeter : public CDibBarMeter {
 public:
  explicit CCorvelMultiLimitMeter(MultiMeterTaps* taps, QWidget* parent = nullptr);
  bool GetLevels(float& level, float& peak) override;
  float MapPosition(float t) override { return t * t; }
  void Reset() override;

 private:
  MultiMeterTaps* taps_;
};

class CCorvelMultiAuxOutputDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelMultiAuxOutputDisplay(QWidget* parent = nullptr);
};

// A right click opens the view's template menu rather than the list.
class CCorvelMultiFxDropdown : public CCorvelCombo {
 public:
  explicit CCorvelMultiFxDropdown(QWidget* parent = nullptr) : CCorvelCombo(kEffectComboSkin, parent) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
};

// The aux effect's bypass switch, lit while the effect is bypassed: the
// parameter is 1 while the effect runs and 0 while it is bypassed, and the
// face shows its inverse.
class CCorvelMultiBypassButton : public CDibButton {
 public:
  explicit CCorvelMultiBypassButton(QWidget* parent = nullptr);
  static QString Tip() { return QStringLiteral("Bypass: lit while the effect is bypassed"); }
  ControlValue Transform(int, const ControlValue& value, bool) override { return Inverse(value); }
};

class CCorvelMultiWetDryLabel : public CDibIndicator {
 public:
  explicit CCorvelMultiWetDryLabel(QWidget* parent = nullptr);
};

// The range comes from the effect it is bound to.
class CCorvelMultiWetDrySlider : public CDibFilledSlider {
 public:
  explicit CCorvelMultiWetDrySlider(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
};

// The aux effect's parameter panel: a row per parameter of the loaded effect.
class CCorvelMultiTv : public CCorvelTvControl {
 public:
  explicit CCorvelMultiTv(QWidget* parent = nullptr) : CCorvelTvControl(kSkinMultiTvPanel, kMultiTvLayout, kTvScrollTrack, kTvScrollThumb, parent) {}
};

// The response of the current channel's filter as the channel plays it,
// override included; a click opens the override's menu.
class CCorvelMultiFilterGraphic : public CCorvelFilterPlot {
 public:
  explicit CCorvelMultiFilterGraphic(QWidget* parent = nullptr) : CCorvelFilterPlot(kSkinMultiFilterGraphic, parent) {}
};

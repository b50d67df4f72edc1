/*
 * Specialises the control kit for single voice parameters, mostly by overriding a few virtual
 * hooks and adding mode state. Transform converts between the parameter's value and the control's
 * position, FormatValue turns a value into text, and ParseText turns typed text back into a value.
 * AllowedCharacters narrows what may be typed. Where a control has a mode or a filter type, the
 * same number reads differently under each, so that state has to be set before text is formatted
 * or parsed. The free functions hold index-to-text and index-to-unit conversions apart from any
 * control.
 */
#pragma once
// The voice processing view's own knobs, wheels, spinners and menu buttons:
// the kit's controls with the ranges, steps, value texts and typed-text rules
// of the voice's parameters, and the tempo, BPM, percent and filter-type
// modes the view switches them into.
#include <QString>

#include "controls/CDibMenuButton.h"
#include "controls/CDibSpinner.h"
#include "controls/CorvelKnobs.h"
#include "controls/CorvelSliders.h"

// Ids for the two wheel skins, one for wheels that run from zero and one for wheels centred on it.
// They must stay distinct, since the skins are registered under them.
enum VoiceProcessingSkin : int {
  kSkinVoiceBipolarWheel = 4330,
  kSkinVoiceUnipolarWheel = 4331,
};

// Puts the wheels' skins under their ids (once).
void RegisterVoiceProcessingSkins();

// The tempo-synced note value of index 0..25 ("0", "1/32" .. "8/1").
QString TempoNoteText(int index);
// The envelope's BPM text of index 0..127: a note value at 31 indices, else the number.
QString EnvelopeBpmText(int index);
// The morph filter's frequency table, and the index of the entry nearest hertz (ties low).
int MorphFrequency(int index);
// Snaps to the table, so a frequency between two entries doesn't survive the round trip through
// MorphFrequency. With neighbouring entries of 200 and 210, for example, 205 would give the index
// of 200.
int MorphIndexOfHertz(double hertz);
// Filter knob 3's decibels of index 0..127, and the index nearest typed decibels (ties low).
double FilterParm3Decibels(int index);
// The inverse of FilterParm3Decibels up to rounding: typed decibels land on one of the 128
// indices, so the text shown afterwards can differ slightly from what was typed.
int FilterParm3IndexOfDecibels(double decibels);

// Overrides Transform, so its position and its parameter are on different scales. ParseText is
// inherited, so the text FormatValue writes should remain something the base can read back.
class CCorvelSpeedKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelSpeedKnob(QWidget* parent = nullptr);
  // Serves both directions: toControl true goes from parameter to knob position, false goes back.
  // Change both branches together; if they stop being inverses, a value shifts when it is merely
  // shown and read back.
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

class CCorvelLoopKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelLoopKnob(QWidget* parent = nullptr);
  // The sample's loop count; above 0 the knob speaks loop numbers.
  int LoopCount = 0;
  // Depends on LoopCount, as ParseText does. Both must choose the same reading for a given count,
  // or a loop number accepted from the keyboard would be displayed as something else.
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelKeyDelayKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelKeyDelayKnob(QWidget* parent = nullptr);
  // A plain field, so assigning it neither redraws the text nor adjusts the range. Whoever
  // switches it has to do both where needed.
  bool TempoMode = false;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelStartOffsetKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelStartOffsetKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

// The knob moves along a time curve; the parameter speaks seconds.
class CCorvelGlideRateKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelGlideRateKnob(QWidget* parent = nullptr);
  // Carries the time curve in both directions. Seconds leave the knob when toControl is false and
  // come in when it is true, so code outside the knob never handles curve positions.
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

class CCorvelAmpWetDryKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelAmpWetDryKnob(QWidget* parent = nullptr);
};

class CCorvelAmpEnvDepthKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelAmpEnvDepthKnob(QWidget* parent = nullptr);
  // Paired with ParseText below: what one writes, the other must accept and turn back into the
  // same value.
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelAmpSendKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelAmpSendKnob(QWidget* parent = nullptr);
};

class CCorvelChorusWidthKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelChorusWidthKnob(QWidget* parent = nullptr);
};

class CCorvelChorusAmountKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelChorusAmountKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelLfoFrequencyKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelLfoFrequencyKnob(QWidget* parent = nullptr);
  // Runs reversed in tempo mode, so that turning up shortens the note value.
  bool TempoMode = false;
  // The reversal belongs here rather than in the text, because it changes which parameter value a
  // position stands for. Since the result depends on TempoMode, a position computed before a mode
  // switch is stale after it and must be derived again from the parameter.
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelLfoDelayKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelLfoDelayKnob(QWidget* parent = nullptr);
  bool TempoMode = false;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelLfoVaryKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelLfoVaryKnob(QWidget* parent = nullptr);
  // The one hook replaced here; value text and parsing come from the base knob.
  QString AllowedCharacters() override;
};

class CCorvelLagRateKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelLagRateKnob(QWidget* parent = nullptr);
  QString AllowedCharacters() override;
};

class CCorvelEnvelopeTimeKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelEnvelopeTimeKnob(QWidget* parent = nullptr);
  // The mode is private and changes through this call, unlike the open TempoMode fields of the
  // delay and LFO knobs. Transform, FormatValue and ParseText are interpreted under the mode in
  // force, so switch it before handing over a value meant for the new mode.
  void SetBpmMode(bool bpm);
  bool BpmMode() const { return bpm_; }
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;

 private:
  bool bpm_ = false;
};

class CCorvelChorusItdKnob : public CCorvelBipolarKnob {
 public:
  explicit CCorvelChorusItdKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelEnvelopeLevelKnob : public CCorvelBipolarKnob {
 public:
  explicit CCorvelEnvelopeLevelKnob(QWidget* parent = nullptr);
  // Lets a knob built on the bipolar base serve a level that has no negative half. Call it before
  // setting a value that belongs to the new range.
  void SetUnipolar(bool unipolar);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

class CCorvelBendUpKnob : public CCorvelSmallUnipolarKnob {
 public:
  explicit CCorvelBendUpKnob(QWidget* parent = nullptr);
};

// The parameter holds the semitones down as a positive number.
class CCorvelBendDownKnob : public CCorvelSmallUnipolarKnob {
 public:
  explicit CCorvelBendDownKnob(QWidget* parent = nullptr);
  // The sign lives in the text and not in the value: a stored 2 means two semitones down, so code
  // that applies the bend has to subtract it.
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelCordKnob : public CCorvelSmallBipolarKnob {
 public:
  explicit CCorvelCordKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

// A filter knob whose texts depend on the voice's filter type.
class CCorvelFilterIntKnob : public CCorvelSmallUnipolarKnob {
 public:
  explicit CCorvelFilterIntKnob(QWidget* parent = nullptr);
  // Set this first, then call ApplyFilterType; the assignment alone leaves the default of the
  // previous type in place.
  int FilterType = 0;
  // Recomputes the default for FilterType.
  virtual void ApplyFilterType() {}
};

// Doesn't override ApplyFilterType, so that call does nothing here and the filter type matters
// through the texts. The second filter knob works the same way.
class CCorvelFilterParm1Knob : public CCorvelFilterIntKnob {
 public:
  explicit CCorvelFilterParm1Knob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelFilterParm2Knob : public CCorvelFilterIntKnob {
 public:
  explicit CCorvelFilterParm2Knob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelFilterParm3Knob : public CCorvelFilterIntKnob {
 public:
  explicit CCorvelFilterParm3Knob(QWidget* parent = nullptr);
  // Separate from FilterType, so the two can change independently. Format and parse have to agree
  // on both.
  bool PercentMode = false;
  // The one filter knob whose default follows the type. A call made from a base class constructor
  // would reach the empty base version, as virtual calls do during construction.
  void ApplyFilterType() override;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

// Also the base of the amp volume wheel and the filter wheels, so a change to its set-up reaches
// them too.
class CCorvelUnipolarWheel : public CCorvelSkinnyWheel {
 public:
  explicit CCorvelUnipolarWheel(QWidget* parent = nullptr);
};
// Base of the pan wheel, whose values lie on both sides of centre.
class CCorvelBipolarWheel : public CCorvelSkinnyWheel {
 public:
  explicit CCorvelBipolarWheel(QWidget* parent = nullptr);
};

class CCorvelAmpVolumeWheel : public CCorvelUnipolarWheel {
 public:
  explicit CCorvelAmpVolumeWheel(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

class CCorvelAmpPanWheel : public CCorvelBipolarWheel {
 public:
  explicit CCorvelAmpPanWheel(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

// A filter wheel whose position reads by the voice's filter type.
class CCorvelFilterFloatWheel : public CCorvelUnipolarWheel {
 public:
  explicit CCorvelFilterFloatWheel(QWidget* parent = nullptr);
  // Follows the same order as the filter knobs: assign, then call ApplyFilterType, which both
  // derived wheels override.
  int FilterType = 0;
  virtual void ApplyFilterType() {}

 protected:
  // The default position in control units, stored (and taken as the value when none is set).
  void SetPositionDefault(float position);
};

class CCorvelFilterFrequencyWheel : public CCorvelFilterFloatWheel {
 public:
  explicit CCorvelFilterFrequencyWheel(QWidget* parent = nullptr);
  void ApplyFilterType() override;
  void FormatValue(const ControlValue& v, QString& out) override;
  // Typed text is read under the current FilterType, so the same digits can give another position
  // after the type changes.
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelFilterGainWheel : public CCorvelFilterFloatWheel {
 public:
  explicit CCorvelFilterGainWheel(QWidget* parent = nullptr);
  void ApplyFilterType() override;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

class CCorvelFilterDesignerStageSpinner : public CCorvelSpinner {
 public:
  explicit CCorvelFilterDesignerStageSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override;
};

class CFunctionGeneratorStepSpinner : public CCorvelSpinner {
 public:
  explicit CFunctionGeneratorStepSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override;
};

// Holds the last step index; speaks the step count.
class CFunctionGeneratorLengthSpinner : public CCorvelSpinner {
 public:
  explicit CFunctionGeneratorLengthSpinner(QWidget* parent = nullptr);
  // Adds one on the way out, and ParseText must take it off again: a held 15 reads as 16, and a
  // typed 16 has to come back as 15. Dropping either half would shift the length by a step at each
  // edit.
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

// A step's value -1..1, shown in semitones of the grid (32 to the full scale).
class CFunctionGeneratorValueSpinner : public CCorvelSpinner {
 public:
  explicit CFunctionGeneratorValueSpinner(QWidget* parent = nullptr);
  // With 32 semitones to the full scale, one semitone is 1/32, or 0.03125, which binary floating
  // point holds exactly. Repeated single steps therefore add up without drift.
  ControlValue Step(int index, int n) override;
  void StepBy(CDibLinkedEdit* edit, int n, bool large) override;
  // Scales by 32: a value of 0.5 reads as 16 and -0.25 as -8. ParseText divides by the same 32, so
  // the two must change together.
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  QString AllowedCharacters() override;
};

// The view fills these menus itself.
class CCorvelAssignGroupButton : public CCorvelDropdownMenuButton {
 public:
  using CCorvelDropdownMenuButton::CCorvelDropdownMenuButton;
};
// Adds no behaviour, just a type of its own with the base's constructors inherited.
class CCorvelKeyModeButton : public CCorvelDropdownMenuButton {
 public:
  using CCorvelDropdownMenuButton::CCorvelDropdownMenuButton;
};
class CCorvelFilterTypeButton : public CCorvelDropdownMenuButton {
 public:
  using CCorvelDropdownMenuButton::CCorvelDropdownMenuButton;
};
class CCorvelFilterDesignerShapeButton : public CCorvelDropdownMenuButton {
 public:
  using CCorvelDropdownMenuButton::CCorvelDropdownMenuButton;
};

// Declares its own constructor instead of inheriting the base's, so it can be built from a parent
// alone. The four buttons after it follow the same pattern.
class CCorvelGlideCurveButton : public CCorvelDropdownMenuButton {
 public:
  explicit CCorvelGlideCurveButton(QWidget* parent = nullptr);
};
class CCorvelLfoWaveshapeButton : public CCorvelDropdownMenuButton {
 public:
  explicit CCorvelLfoWaveshapeButton(QWidget* parent = nullptr);
};
class CFunctionGeneratorSyncButton : public CCorvelDropdownMenuButton {
 public:
  explicit CFunctionGeneratorSyncButton(QWidget* parent = nullptr);
};
class CFunctionGeneratorDirectionButton : public CCorvelDropdownMenuButton {
 public:
  explicit CFunctionGeneratorDirectionButton(QWidget* parent = nullptr);
};
class CFunctionGeneratorGridButton : public CCorvelDropdownMenuButton {
 public:
  explicit CFunctionGeneratorGridButton(QWidget* parent = nullptr);
};

#pragma once
// The preset globals view's own controls: the kit's knobs, wheel and slider
// with the ranges, steps, value texts and typed-text rules of the preset's
// parameters, the edits beside them, and the section headings. The value
// texts are shared by the other editor views' controls of the same kinds.
#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

#include "controls/CDibButton.h"
#include "controls/CDibEdit.h"
#include "controls/CDibMenuButton.h"
#include "controls/CDibSlider.h"
#include "controls/CorvelKnobs.h"
#include "controls/CorvelSliders.h"
#include "views/base/EditorSection.h"

// The skins of the view, drawn by the program behind these ids.
enum PresetGlobalsSkin : int {
  kSkinPresetGlobalsBackground = 4470,
  kSkinPresetControllersLabel = 4471,
  kSkinPresetCordsLabel = 4472,
  kSkinPresetEffectsLabel = 4474,
  kSkinPresetGlobalsLabel = 4477,
  kSkinPresetKeyCCWinLabel = 4478,
  kSkinPresetLabelEdit = 4479,
  kSkinPresetGlobalsEdit = 4480,
  kSkinPresetModulatorsLabel = 4481,
  kSkinPresetTuningDisplay = 4483,
  kSkinPresetTempocoilLabel = 4484,
  kSkinPresetCordNumberLabel = 4485,
  kSkinPresetCordSourceDisplay = 4482,
  kSkinPresetCordDestinationDisplay = 4473,
  kSkinPresetWetDrySlider = 4492,
  kSkinPresetWetDryLabel = 4490,
  kSkinPresetTempoLabel = 4495,
  kSkinPresetCordEdit = 4496,
  kSkinPresetCordsTabs = 4497,
  kSkinPresetKeyCCWinEdit = 4505,
  kSkinPresetTuningButton = 4310,
  kSkinPresetVolumeWheel = 4331,
};

// Puts the view's skins under their ids (once).
void RegisterPresetGlobalsSkins();

// The shared value texts and typed characters.
inline constexpr char kSignedDecimalChars[] = "+-0123456789.";
inline constexpr char kDecimalChars[] = "0123456789.";
// "%+.1f" of the value as a float.
QString FormatSignedTenths(const ControlValue& v);
// "%+.2f", or "%+.1f" beyond 99.99 either way.
QString FormatCordAmount(const ControlValue& v);
// The value rounded half away from zero, with a percent sign.
QString FormatWetDry(const ControlValue& v);
// "Off" for -1, the number otherwise; and back (any letter case of "Off").
QString FormatControllerAmount(const ControlValue& v);
ControlValue ParseControllerAmount(const QString& text);
// The ramp knobs' curve between seconds and the knob's position 0..1.
double RampPositionOfSeconds(double seconds);
double RampSecondsOfPosition(double position);

class CCorvelPresetGlobalsVolumeWheel : public CCorvelSkinnyWheel {
 public:
  explicit CCorvelPresetGlobalsVolumeWheel(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDecimalChars); }
};

class CCorvelPresetGlobalsTransposeKnob : public CCorvelBipolarKnob {
 public:
  explicit CCorvelPresetGlobalsTransposeKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDigits); }
};

class CCorvelPresetGlobalsLagKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelPresetGlobalsLagKnob(QWidget* parent = nullptr);
  QString AllowedCharacters() override { return QString::fromLatin1(kDecimalChars); }
};

// The knob moves along a time curve; texts and the preset speak seconds.
class CCorvelPresetGlobalsRampKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelPresetGlobalsRampKnob(QWidget* parent = nullptr);
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  QString AllowedCharacters() override { return QString::fromLatin1(kDecimalChars); }
  // The longer text of the ends in seconds, not of the positions.
  int GetTextLimit(CDibLinkedEdit* edit) override;
};

class CCorvelPresetGlobalsControllerKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelPresetGlobalsControllerKnob(QWidget* parent = nullptr);
  ControlValue ParseText(const QString& text) override { return ParseControllerAmount(text); }
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QStringLiteral("0123456789ofOF"); }
};

class CCorvelPresetGlobalsCordKnob : public CCorvelSmallBipolarKnob {
 public:
  explicit CCorvelPresetGlobalsCordKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QString::fromLatin1(kSignedDecimalChars); }
};

class CCorvelPresetPostFxSendKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelPresetPostFxSendKnob(QWidget* parent = nullptr);
};

// The preset's 0 (no tempo) sits at the knob's bottom notch.
class CCorvelPresetTempoKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelPresetTempoKnob(QWidget* parent = nullptr);
  ControlValue Transform(int index, const ControlValue& value, bool toControl) override;
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QString::fromLatin1(kDecimalChars); }
};

// The range comes from the effect that owns the slider.
class CCorvelPresetWetDrySlider : public CDibFilledSlider {
 public:
  explicit CCorvelPresetWetDrySlider(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override { out = v.HasKind() ? FormatWetDry(v) : QString(); }
};

// The edits beside the knobs.
class CCorvelPresetGlobalsEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelPresetGlobalsEdit(QWidget* parent = nullptr);
};
class CCorvelPresetGlobalsCordEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelPresetGlobalsCordEdit(QWidget* parent = nullptr);
};
// A controller's label: free text of at most eight characters, stored by
// the view each time the edit loses the focus.
class CCorvelPresetGlobalsLabelEdit : public CDibEdit {
 public:
  explicit CCorvelPresetGlobalsLabelEdit(QWidget* parent = nullptr);
  void Commit() override {}

 protected:
  void focusOutEvent(QFocusEvent* e) override;
};

// The text of a cord's picked source or destination.
class CCorvelPresetCordSourceDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelPresetCordSourceDisplay(QWidget* parent = nullptr);
};
class CCorvelPresetCordDestinationDisplay : public CDibButtonTextDisplay {
 public:
  explicit CCorvelPresetCordDestinationDisplay(QWidget* parent = nullptr);
};

class CCorvelPresetGlobalsKeyCCWinEdit : public CDibLinkedEdit {
 public:
  explicit CCorvelPresetGlobalsKeyCCWinEdit(QWidget* parent = nullptr);
};

// A two-frame indicator drawn from its skin (frames side by side): the
// section headings (frame 1 highlighted) and the cord number column.
class PresetIndicator : public QWidget, public EditorSectionHeading {
 public:
  PresetIndicator(int bitmapId, QWidget* parent = nullptr);
  void Create(QWidget* parent, const QPoint& point);
  QWidget* HeadingWindow() override { return this; }
  int ShownState() const override { return frame_; }
  void SetShownState(int state) override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
  int frame_ = 0;
};

// Until the kit's buttons, menu buttons, spinners and tabs arrive, these
// small controls stand in for them with the same values and notifications.

// A latching button: a click flips its bool value as one gesture.
class PresetToggleButton : public CDibValuedControl {
 public:
  explicit PresetToggleButton(const QString& caption, QWidget* parent = nullptr);
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QString caption_;
};

// A menu button over {value, text} entries with the display of its current entry.
class PresetMenuButton : public CDibValuedControl {
 public:
  struct Entry {
    int value;
    QString text;
  };
  explicit PresetMenuButton(QWidget* parent = nullptr);
  void SetEntries(std::vector<Entry> entries);
  const std::vector<Entry>& Entries() const { return entries_; }
  // The display shows the current entry's text; a click on it opens the menu too.
  void LinkDisplay(QWidget* display) { display_ = display; }
  QString CurrentText() const;
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void Redraw() override;
  // Opens the menu under the control; a choice is one gesture.
  void OpenMenu();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  std::vector<Entry> entries_;
  QWidget* display_ = nullptr;
};

// The text of a menu button's current entry over its skin.
class PresetChoiceDisplay : public QWidget {
 public:
  PresetChoiceDisplay(int bitmapId, QWidget* parent = nullptr);
  void Create(QWidget* parent, const QPoint& point, PresetMenuButton* button);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  QImage image_;
  PresetMenuButton* button_ = nullptr;
};

// A key spinner: up and down arrows, a note-name text in its edit; the
// drag, wheel and keys of the kit's potentiometer.
class PresetKeySpinner : public CDibPotentiometer {
 public:
  explicit PresetKeySpinner(QWidget* parent = nullptr);
  ControlValue ParseText(const QString& text) override;
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QStringLiteral("0123456789abcdefgABCDEFG#-"); }
  // A sharp below octave 0 ("C#-1") is the longest name.
  int GetTextLimit(CDibLinkedEdit*) override { return 4; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
};

// Two tabs whose value is the selected one; a press reports WM_COMMAND 104.
class PresetPageTabs : public QWidget {
 public:
  PresetPageTabs(QString first, QString second, QWidget* parent = nullptr);
  void Create(QWidget* parent, const QPoint& point, int id, QSize size);
  int Value() const { return value_; }
  // True when it changed (and repainted).
  bool SetValue(int value);
  int DialogId() const { return id_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  QString captions_[2];
  int value_ = 0;
  int id_ = 0;
};

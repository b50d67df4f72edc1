#pragma once
// The sample editor view's own controls: its edit boxes, tempo display,
// spinners that show "--" for a location that is not set, the zoom-to-fit
// button and the two scroll bars under the waveform. Their skins are drawn in
// code (RegisterSampleEditorSkins).
#include "controls/CDibButton.h"
#include "controls/CDibEdit.h"
#include "controls/CDibScrollbar.h"
#include "controls/CDibSpinner.h"
#include "controls/CDibTextDisplay.h"

enum SampleEditorSkin : int {
  kSkinSampleEditorBackground = 4450,
  kSkinSampleWaveBackground = 4451,
  kSkinZoomCenterButton = 4452,
  kSkinSampleLargeEdit = 4455,
  kSkinSampleLoopNumberEdit = 4456,
  kSkinSampleSensitivityEdit = 4457,
  kSkinSampleTempoDisplay = 4458,
};

// Puts the view's skins under their ids (once).
void RegisterSampleEditorSkins();

class CZoomCenterButton : public CDibButton {
 public:
  explicit CZoomCenterButton(QWidget* parent = nullptr);
};
class CCorvelHorizontalScrollbar : public CDibScrollbar {
 public:
  explicit CCorvelHorizontalScrollbar(QWidget* parent = nullptr);
};
class CCorvelVerticalScrollbar : public CDibScrollbar {
 public:
  explicit CCorvelVerticalScrollbar(QWidget* parent = nullptr);
};
class CSampleEditorLargeEdit : public CDibLinkedEdit {
 public:
  explicit CSampleEditorLargeEdit(QWidget* parent = nullptr);
};
class CSampleEditorLoopNumberEdit : public CDibLinkedEdit {
 public:
  explicit CSampleEditorLoopNumberEdit(QWidget* parent = nullptr);
};
class CSampleEditorSensitivityEdit : public CDibLinkedEdit {
 public:
  explicit CSampleEditorSensitivityEdit(QWidget* parent = nullptr);
};
class CSampleEditorTempoDisplay : public CDibTextDisplay {
 public:
  explicit CSampleEditorTempoDisplay(QWidget* parent = nullptr);
};

// A frame position: "--" while it is not set (negative).
class CSampleEditorLocationSpinner : public CCorvelSpinner {
 public:
  explicit CSampleEditorLocationSpinner(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override { return QStringLiteral("0123456789-"); }
  // The text of a value as the spinner shows it.
  static QString LocationText(const ControlValue& v);
};

// The loop number counts from 1: "--" for 0 or less (no loop).
class CSampleEditorLoopNumberSpinner : public CCorvelSpinner {
 public:
  explicit CSampleEditorLoopNumberSpinner(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
};

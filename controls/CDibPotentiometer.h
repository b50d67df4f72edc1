#pragma once
// The potentiometers: controls with one continuous value that the user sets
// by dragging, the wheel, keys, a linked edit box and MIDI. Each user action
// is one gesture (100, any number of 101, 102); a tracking tip shows the value
// while it changes. CDibKnob is the rotary knob drawn from a strip of frames.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>

#include "controls/CDibControl.h"
#include "controls/CDibEdit.h"
#include "controls/CDibToolTip.h"

// The side of a control that a linked edit box types for.
class DibLinkedEditClient {
 public:
  virtual ~DibLinkedEditClient() = default;
  // Remembers the edit of that value (null detaches).
  virtual void AttachEdit(CDibLinkedEdit* edit, int index) = 0;
  virtual int GetTextLimit(CDibLinkedEdit* edit) = 0;
  virtual QString GetAllowedCharacters(CDibLinkedEdit* edit) = 0;
  // The user finished typing.
  virtual void CommitText(CDibLinkedEdit* edit, const QString& text) = 0;
  // A keyboard step edit in the box starts, steps and ends.
  virtual void BeginEdit(CDibLinkedEdit* edit) = 0;
  virtual void StepBy(CDibLinkedEdit* edit, int n, bool large) = 0;
  virtual void EndEdit(CDibLinkedEdit* edit) = 0;
  virtual void ResetToDefault(CDibLinkedEdit* edit) = 0;
};

// The hover tip text a control offers its view.
class ToolTipInterface {
 public:
  virtual ~ToolTipInterface() = default;
  virtual void GetText(QString& out) = 0;
};

// The knob's pointer tracking, chosen in the preferences.
enum KnobTracking : int32_t { kKnobRotary = 0, kKnobHorizontal = 1, kKnobVertical = 2 };

class CDibPotentiometer : public CDibValuedControl, public DibLinkedEditClient, public ToolTipInterface, public DibTipTool {
 public:
  CDibPotentiometer(int bitmapId, int maskId, QWidget* parent = nullptr);
  ~CDibPotentiometer() override;

  // The range of the value; the default becomes its midpoint.
  void SetRange(const ControlValue& minimum, const ControlValue& maximum);
  void BeginGesture();
  void EndGesture();
  bool InGesture() const { return gesture_; }

  void SetSensitivity(float s) { sensitivity_ = s; }
  float Sensitivity() const { return sensitivity_; }
  void SetPageStep(int n) { pageStep_ = n; }
  int PageStep() const { return pageStep_; }
  void SetNoFocusRect(bool none) { noFocusRect_ = none; }
  // The owner's tip window (not owned) and this control's record in it.
  void SetToolTip(CDibToolTip* tip) { tooltip_ = tip; }
  DibToolInfo& ToolInfo() { return toolInfo_; }
  CDibLinkedEdit* LinkedEdit() const { return edit_; }
  // The texts of the range's two ends, as the edit shows them.
  QStringList RangeEndTexts();

  // ValuedControl
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  ControlValue Step(int index, int n) override;
  void ResetToDefault() override;
  void Redraw() override;

  // DibLinkedEditClient
  void AttachEdit(CDibLinkedEdit* edit, int index) override;
  int GetTextLimit(CDibLinkedEdit* edit) override;
  QString GetAllowedCharacters(CDibLinkedEdit* edit) override;
  void CommitText(CDibLinkedEdit* edit, const QString& text) override;
  void BeginEdit(CDibLinkedEdit* edit) override;
  void StepBy(CDibLinkedEdit* edit, int n, bool large) override;
  void EndEdit(CDibLinkedEdit* edit) override;
  void ResetToDefault(CDibLinkedEdit* edit) override;

  // ToolTipInterface: nothing while an edit shows the value or the value is mixed.
  void GetText(QString& out) override;

  // The window text that speaks the value (the model value formatted); empty without a value.
  QString WindowText();
  int WindowTextLength() { return static_cast<int>(WindowText().size()); }
  // Copies the text into buffer (size characters with the terminating zero); the count copied.
  int GetWindowText(char16_t* buffer, int size);

  // The value the pointer stands for; the minimum here.
  virtual ControlValue ValueFromPoint(const QPoint& p);
  // The frame to draw for value; false when the frame is the disabled one.
  virtual bool FrameFromValue(const ControlValue& value, int* column, int* row);
  // Typed text to a model value, in the value's own kind.
  virtual ControlValue ParseText(const QString& text);
  // A model value as text: "%.2f" for floats and doubles, "%d" for ints.
  virtual void FormatValue(const ControlValue& modelValue, QString& out);
  virtual QString AllowedCharacters();

  // The gesture's timers: the tip's hide delay and the wheel's end check.
  static constexpr int kTipHideTimer = 91101;
  static constexpr int kWheelTimer = 120359;
  static constexpr int kTipHideDelayMs = 500;
  static constexpr int kWheelPeriodMs = 50;
  static constexpr int kWheelEndMs = 500;

 protected:
  // DibTipTool
  QString NeedTipText() override;
  QWidget* TipAnchor() override { return this; }

  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

  // A drag step: the value at p, the tip and the edit follow.
  void TrackTo(const QPoint& p);
  void StartTip(bool centred);
  void UpdateTip();
  void StopTip();
  void StartTipHideTimer();
  bool Captured() const { return captured_; }
  const QPoint& PressPoint() const { return pressPoint_; }
  // The value as the model has it (kindless stays kindless).
  ControlValue ModelValue();

 private:
  void OnWheelTimer();
  static uint32_t TickCount();
  // The linked edit's length limit and font follow the range.
  void FitEditToRange();

  float sensitivity_ = 1.0f;
  int pageStep_ = 10;
  bool gesture_ = false;
  bool captured_ = false;
  QPoint pressPoint_{-1, -1};
  uint32_t lastWheelTime_ = 0;
  QTimer wheelTimer_;
  QPointer<CDibToolTip> tooltip_;
  QTimer tipHideTimer_;
  DibToolInfo toolInfo_;
  QPointer<CDibLinkedEdit> edit_;
  int textLimit_ = 0;
  bool noFocusRect_ = false;
};

// The value frame of a strip of lastColumn + 1 value frames for v in the
// range: the nearest frame (halves away from zero), 0 for a value of another
// kind or an empty range.
int ValueFrameColumn(const ControlValue& v, const ControlValue& minimum, const ControlValue& maximum, int lastColumn);
// value + f in value's own kind (an int adds f truncated toward zero).
ControlValue AddInKind(const ControlValue& value, double f);
// The span of the range as a number, in the minimum's kind.
double RangeSpan(const ControlValue& minimum, const ControlValue& maximum);

// Typed text as a number of model's kind (a text that is no number reads as 0);
// model itself for a kindless value.
ControlValue ParseInKind(const ControlValue& model, const QString& text);
// "%.2f" for floats and doubles, "%d" for ints; out unchanged for other kinds.
void FormatInKind(const ControlValue& v, QString& out);

// The text limit of a linked edit: the longer of the texts of the two limits.
template <class Format>
int RangeTextLimit(const ControlValue& minimum, const ControlValue& maximum, Format&& format) {
  QString low, high;
  format(minimum, low);
  format(maximum, high);
  return static_cast<int>(std::max(low.size(), high.size()));
}

// The process-wide knob tracking (0 rotary, 1 horizontal, 2 vertical).
int32_t CurrentKnobTracking();

class CDibKnob : public CDibPotentiometer {
 public:
  CDibKnob(int bitmapId, int maskId, QWidget* parent = nullptr);

  ControlValue ValueFromPoint(const QPoint& p) override;
  bool FrameFromValue(const ControlValue& value, int* column, int* row) override;

  // The sweep in radians clockwise from straight up, and the centre in client coordinates.
  void SetSweep(double startAngle, double endAngle) {
    startAngle_ = startAngle;
    endAngle_ = endAngle;
  }
  void SetCentre(const QPoint& c) { centre_ = c; }

 protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  // The skin's grid: value frames plus the mixed frame, enabled and disabled rows.
  void SetKnobGrid(int columns) { SetGrid(2, columns); }

 private:
  QPoint centre_;
  double startAngle_ = 0.0, endAngle_ = 0.0;
  ControlValue pressValue_;
};

#pragma once
// The spinners: a small up/down arrow pair that steps a numeric value, shown
// and typed in a linked edit box. Holding an arrow repeats with gaps that
// shrink each time; the arrow keys step too. The program's spinners add
// their ranges, texts and accepted characters, and MIDI edits them while
// they have the focus.
#include <QTimer>

#include "controls/CDibPotentiometer.h"

class CDibSpinner : public CDibValuedControl, public DibLinkedEditClient {
 public:
  static constexpr int kRepeatTimer = 1234;
  static constexpr double kFirstInterval = 250.0;
  static constexpr double kShrink = 0.8873114463176575;

  explicit CDibSpinner(QWidget* parent = nullptr);

  // Limits of the value; neither clamps nor notifies; the edit's text limit is renewed.
  void SetRange(const ControlValue& minimum, const ControlValue& maximum);
  bool UpPressed() const { return up_; }
  bool DownPressed() const { return down_; }
  bool Repeating() const { return timer_.isActive(); }
  double Interval() const { return interval_; }
  CDibLinkedEdit* LinkedEdit() const { return edit_; }
  // One tick of the repeat timer (the timer calls it).
  void OnTimer();

  virtual QString AllowedCharacters();
  // Sets the pressed arrow from a point: the upper half is up.
  virtual void HitTest(const QPoint& p);
  virtual ControlValue ParseText(const QString& text);
  virtual void FormatValue(const ControlValue& modelValue, QString& out);

  // ValuedControl
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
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

 protected:
  // 0 until computed from the texts of the limits.
  int textLimit_ = 0;

  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void StepAtCursor();
  // The press ends: 102 when an arrow was held, the timer stops, both arrows come up.
  // True when it sent the 102.
  bool CaptureLost();

  bool up_ = false, down_ = false;
  bool captured_ = false;
  QPoint pointer_;
  QTimer timer_;
  double interval_ = kFirstInterval;
  QPointer<CDibLinkedEdit> edit_;
};

// A spinner MIDI edits while it has the focus.
class CCorvelSpinner : public CDibSpinner, public MidiInterface {
 public:
  explicit CCorvelSpinner(const ControlValue& minimum, const ControlValue& maximum, const ControlValue& initial,
                          QWidget* parent = nullptr);
  void BeginMidiEdit() override {}
  void EndMidiEdit() override {}
  bool HandleMidi(const unsigned char* message) override;
};

// Cents -100..+100: "%+.2f" in at most six characters.
class CCorvelFineTuneSpinner : public CCorvelSpinner {
 public:
  explicit CCorvelFineTuneSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override;
  void FormatValue(const ControlValue& v, QString& out) override;
};

// A MIDI key 0..127, shown and typed as a note name; a played note sets it.
class CCorvelKeySpinner : public CCorvelSpinner {
 public:
  explicit CCorvelKeySpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  int GetTextLimit(CDibLinkedEdit*) override { return 4; }
  bool HandleMidi(const unsigned char* message) override;
};

// Semitones -36..+36 with their sign.
class CCorvelTransposeSpinner : public CCorvelSpinner {
 public:
  explicit CCorvelTransposeSpinner(QWidget* parent = nullptr);
  QString AllowedCharacters() override;
  void FormatValue(const ControlValue& v, QString& out) override;
};

// A range end 0..127: a number, or in note mode a note name.
class CCorvelRangeSpinner : public CCorvelSpinner {
 public:
  explicit CCorvelRangeSpinner(QWidget* parent = nullptr);
  void SetNoteMode(bool on) { noteMode_ = on; }
  bool NoteMode() const { return noteMode_; }
  QString AllowedCharacters() override;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
  int GetTextLimit(CDibLinkedEdit*) override { return noteMode_ ? 4 : 3; }
  bool HandleMidi(const unsigned char* message) override;

 private:
  bool noteMode_ = false;
};

// The sample editor's sensitivity: a percentage, or coarsely a note value.
class CSensitivitySpinner : public CCorvelSpinner {
 public:
  explicit CSensitivitySpinner(QWidget* parent = nullptr);
  // The owner sets the mode, then applies it with SetCoarseMode.
  bool coarse = false;
  void SetCoarseMode();
  QString AllowedCharacters() override;
  void FormatValue(const ControlValue& v, QString& out) override;
  ControlValue ParseText(const QString& text) override;
};

// The note value names of the coarse sensitivity steps 0..10.
QString SensitivityNoteValue(int step);

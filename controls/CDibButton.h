#pragma once
// The kit's buttons: the skinned push and toggle button, the button that
// repeats while held, the button that chooses its value in a modal dialog,
// the text display that shows such a button's choice and passes clicks to it,
// and a plain bitmap display. The program's choice button and its small
// toggle stand on them.
#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "controls/CDibControl.h"
#include "controls/CDibTextDisplay.h"

// One choice of a choice button or menu button.
struct ChoiceEntry {
  ControlValue value;
  QString label;
  bool grayed = false;
};
// In insertion order.
using ChoiceList = std::vector<ChoiceEntry>;

// The window that shows a button's current choice.
class DibButtonDisplay {
 public:
  virtual ~DibButtonDisplay() = default;
  virtual void ShowChoice(const QString& label, const ControlValue& value, bool mixed) = 0;
};

// A button that a display can drive.
class DibDisplayableButton {
 public:
  virtual ~DibDisplayableButton() = default;
  // The button pushes its current choice to its display.
  virtual void RefreshDisplay() = 0;
  // The display was clicked (with the click's modifiers).
  virtual void ActivateFromDisplay(Qt::KeyboardModifiers modifiers) = 0;
};

// The skin's columns: released, pressed, disabled; toggles have the rows off, on, mixed.
class CDibButton : public CDibValuedControl {
 public:
  // toggle 0 makes a push button; focusInset -1 draws no focus rectangle.
  CDibButton(int bitmapId, int maskId, int valueCount, int focusInset, int toggle, int rows, QWidget* parent = nullptr);

  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  bool IsToggle() const { return toggle_ != 0; }
  bool Pressed() const { return pressed_; }
  int FocusInset() const { return focusInset_; }
  // The frame (column, row) the button shows now.
  QPoint CurrentFrame() const;

  // The value a click turns v into, in v's kind.
  static ControlValue Inverse(const ControlValue& v);

 protected:
  void SetPressed(bool pressed);
  bool Captured() const { return captured_; }
  void SetCaptured(bool c) { captured_ = c; }
  // Takes the focus when the button is a tab stop.
  void FocusByStyle();

  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  int focusInset_;
  int toggle_;
  bool pressed_ = false;
  bool captured_ = false;
};

// A push button that sends 104 at once and again while held: after 250 ms,
// then at gaps that shrink by a constant factor each time.
class CDibRepeatButton : public CDibButton {
 public:
  CDibRepeatButton(int bitmapId, int maskId, int focusInset, QWidget* parent = nullptr);
  static constexpr int kRepeatTimer = 4567;
  static constexpr double kFirstInterval = 250.0;
  static constexpr double kShrink = 0.8873114463176575;
  // The shortest period a timer runs at, as the system timers of the platform
  // the repeat was made for: a shorter gap would fire on every pass of the event loop.
  static constexpr int kShortestPeriod = 10;
  bool Repeating() const { return timer_.isActive(); }
  // The gap before the next repeat, in milliseconds, before the timer takes it.
  double Interval() const { return interval_; }
  // The whole milliseconds the running timer waits.
  int Period() const { return timer_.interval(); }
  // One tick of the repeat timer (the timer calls it).
  void OnTimer();
  // Called as each notice goes out, the press's and every repeat's, just
  // before the owner hears it: a watcher of the repeat's pace reads the time
  // and, at a repeat, Interval() and Period() of the gap just waited.
  void SetNoticeWatcher(std::function<void()> watcher) { watcher_ = std::move(watcher); }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void CaptureLost();
  void Notify();
  QTimer timer_;
  double interval_ = kFirstInterval;
  std::function<void()> watcher_;
};

// Shows a button's choice and passes clicks on to it.
class CDibButtonTextDisplay : public CDibTextDisplay, public DibButtonDisplay {
 public:
  CDibButtonTextDisplay(int bitmapId, QRgb textColour, bool transparent, QWidget* parent = nullptr);
  void ShowChoice(const QString& label, const ControlValue& value, bool mixed) override;
  void SetLinkedButton(DibDisplayableButton* button) { button_ = button; }
  DibDisplayableButton* LinkedButton() const { return button_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  DibDisplayableButton* button_ = nullptr;
};

// The dialog a dialog button runs: the button writes the selection before the
// run and reads it after an accepted one.
class CDibChoiceDialog : public QDialog {
 public:
  explicit CDibChoiceDialog(QWidget* parent = nullptr) : QDialog(parent) {}
  ControlValue selection;
};

// A button whose value is a choice shown in a linked display: the dialog and
// menu buttons. It has no range; its face does not show the value.
class CDibChoiceButton : public CDibButton, public DibDisplayableButton {
 public:
  using CDibButton::CDibButton;
  // Shows the current choice in the linked display.
  virtual void UpdateDisplay() = 0;
  // Stores a different value (103 when byUser); the display follows either way.
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void Redraw() override { RefreshDisplay(); }
  void RefreshDisplay() override;
  void SetLinkedDisplay(DibButtonDisplay* display) { display_ = display; }
  DibButtonDisplay* LinkedDisplay() const { return display_; }

 private:
  DibButtonDisplay* display_ = nullptr;
};

// Links a choice button and its display both ways, as the owner does.
void LinkDisplay(CDibButtonTextDisplay* display, CDibChoiceButton* button);

class CDibDialogButton : public CDibChoiceButton {
 public:
  CDibDialogButton(int bitmapId, int maskId, int focusInset, int rows, QWidget* parent = nullptr);

  // A new dialog for one run, or null.
  virtual std::unique_ptr<CDibChoiceDialog> MakeDialog() = 0;
  // Runs the dialog once; true when the user accepted.
  bool RunDialog();
  void ActivateFromDisplay(Qt::KeyboardModifiers modifiers) override;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
};

// The choices of a choice button: its own, or the view's shared list when set.
class ChoiceOwner {
 public:
  void AddChoice(const ControlValue& value, const QString& label, bool grayed = false) {
    own_.push_back({value, label, grayed});
  }
  // Appends a choice labelled with the text of a string id (0 gives an empty label).
  void AddItem(int stringId, const ControlValue& value, bool grayed = false);
  void SetSharedChoices(const ChoiceList* shared) { shared_ = shared; }
  const ChoiceList& Choices() const { return shared_ ? *shared_ : own_; }
  // The position of the first choice equal to v; -1 when none.
  int FindChoice(const ControlValue& v) const;
  // The label the display shows for v: empty when mixed or in no choice.
  QString LabelOf(const ControlValue& v, bool mixed) const;
  // Shows v's label in display, when there is one.
  void ShowIn(DibButtonDisplay* display, const ControlValue& v, bool mixed) const;
  // The choice a navigation key moves to from the current one; -1 for none
  // (an empty list, a value in no choice, the end reached, another key).
  int NavigateChoice(int key, const ControlValue& current) const;

 private:
  ChoiceList own_;
  const ChoiceList* shared_ = nullptr;
};

// The navigation keys of a choice button: home, end, previous and next
// choice as a user change of one gesture; space only stops the pressed look.
// False for any other key.
bool StepChoiceByKey(QKeyEvent* e, const ChoiceOwner& choices, ValuedControl& button);

// The views' choice button: a drop-down arrow whose picker the derived class
// makes; the arrow keys step through the choices.
class CCorvelDialogButton : public CDibDialogButton, public ChoiceOwner {
 public:
  explicit CCorvelDialogButton(QWidget* parent = nullptr);
  void UpdateDisplay() override;
  void ActivateFromDisplay(Qt::KeyboardModifiers modifiers) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
};

// The views' small toggle.
class CCorvelPlainButton : public CDibButton {
 public:
  explicit CCorvelPlainButton(QWidget* parent = nullptr);
};

// Frame 0 of its bitmap, nothing more: no focus, no veil.
class CDibDisplay : public CDibControl {
 public:
  CDibDisplay(int bitmapId, int maskId, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override { QWidget::focusInEvent(e); }
  void focusOutEvent(QFocusEvent* e) override { QWidget::focusOutEvent(e); }
};

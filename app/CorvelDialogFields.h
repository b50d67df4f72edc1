#pragma once
// The plain widgets that the sample operation dialogs are built from until
// the skinned kit has its spinners and drop lists: a trackbar, a restricted
// edit that reports losing the focus, an up-down arrow pair bound to an edit,
// and the data exchange of numbers with the usual refusals on OK. Kept in one
// place so that the dialogs change over to the kit's controls together.
#include <QDialog>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>

#include "app/CRestrictedEdit.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QShowEvent;
class QComboBox;
class QGridLayout;
class QToolButton;

// A trackbar with its range and a tick every tick units.
QSlider* CorvelMakeTrackbar(QWidget* parent, Qt::Orientation orientation, int minimum, int maximum, int tick);
void CorvelSetTrackbarRange(QSlider* bar, int minimum, int maximum, int tick);
// Moves the trackbar without reporting the move back to the dialog.
void CorvelSetTrackbarPos(QSlider* bar, int position);
// Runs handler when the user moves the trackbar (not when the dialog does).
void CorvelOnTrackbarMoved(QSlider* bar, std::function<void(int)> handler);

// An edit that takes only the given characters.
CRestrictedEdit* CorvelMakeEdit(QWidget* parent, const char16_t* allowed, int maxLength = 0);
// Runs handler when the widget loses the focus to another control of its
// window (a window that goes away, or a menu opening, does not count).
void CorvelOnFocusLost(QWidget* widget, std::function<void()> handler);
// What leaving the field does, for the dialogs' own OK paths and for tests.
void CorvelLeaveField(QWidget* widget);

// Runs handler when the user picks another entry of the list.
void CorvelOnSelectionChanged(QComboBox* list, std::function<void(int)> handler);

// The arrows beside an edit: a position within a range, written into the
// edit as "%d" whenever it is set; a click or an arrow key in the edit steps
// it by one and then reports the step.
class CorvelUpDown : public QWidget {
 public:
  CorvelUpDown(QWidget* parent, QLineEdit* buddy);
  void SetRange(int minimum, int maximum);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  void SetPos(int position);
  int Pos() const { return position_; }
  void SetStepHandler(std::function<void(int delta)> handler) { onStep_ = std::move(handler); }
  void Step(int delta);
  // The position from the number the edit shows now (held to the range), as
  // the arrows of an edit report it; the old position when it shows none.
  int PosFromBuddy();
  QLineEdit* Buddy() const { return buddy_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QLineEdit* buddy_;
  QToolButton* up_;
  QToolButton* down_;
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
  std::function<void(int)> onStep_;
};

// An edit of the given width with its arrows right beside it, as one cell
// of a grid.
QWidget* CorvelEditWithArrows(QWidget* parent, QLineEdit* edit, QWidget* arrows, int editWidth);

// The data exchange from an edit on OK: the text must be a whole number
// ("Please enter an integer.") within the range ("Please enter an integer
// between %1 and %2."); on refusal the message is shown, the edit takes the
// focus with its text selected and false comes back.
bool CorvelExchangeInt(QLineEdit* edit, int minimum, int maximum, int* value);
// The same for a real number ("Please enter a number." and "Please enter a
// number between %1 and %2.").
bool CorvelExchangeFloat(QLineEdit* edit, double minimum, double maximum, float* value);
// A real number as the data exchange shows it: six significant digits.
QString CorvelFormatFloat(double value);
QString CorvelFormatInt(int value);

// One row of a grid: a label, a trackbar, an edit and its unit.
struct CorvelValueRow {
  CorvelValueRow(QWidget* parent, const QString& label, const char16_t* allowed, const QString& unit, int minimum,
                 int maximum, int tick);
  void Place(QGridLayout* grid, int row);
  QLabel* label;
  QSlider* bar;
  CRestrictedEdit* edit;
  QLabel* unit;
};

// A modal dialog of the sample operations: its caption, the OK and Cancel
// buttons under the body, and the fixed size of its contents.
class CorvelOperationDialog : public QDialog {
 public:
  CorvelOperationDialog(QWidget* parent, const QString& caption);
  // Puts the body above the buttons; call once the body is built.
  void FinishLayout(QLayout* body);
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // Fills the controls once, when the dialog is first shown, so that what
  // the caller set after construction is shown.
  void InitDialog();
  // The modal run: IDOK-like QDialog::Accepted or Rejected. With a script
  // set, the script plays the user on the filled dialog instead.
  int Run();
  using Script = std::function<int(CorvelOperationDialog&)>;
  static void SetScript(Script script);

 protected:
  virtual void OnInitDialog() {}
  void showEvent(QShowEvent* e) override;

 private:
  bool initialized_ = false;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

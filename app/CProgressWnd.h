#pragma once
// The progress window of long GUI-thread operations: a caption, a label, a
// bar and a Cancel button. The operation calls it to show a text, start a
// range, move the bar and ask whether the user cancelled; each move pumps the
// GUI thread's events so that the window repaints and Cancel can be pressed.
//
// While an operation runs (Begin to End) the rest of the program takes no
// input: mouse, key, wheel and shortcut events to any other window are
// dropped, so that nothing the pumping delivers can start a second operation
// inside the first. Esc cancels like the button while it is enabled.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/CorvelProgressClient.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressWnd : public QWidget {
 public:
  // The owner is the window the progress belongs to (the main frame).
  CProgressWnd(QWidget* owner, const QString& caption, const QString& label, int labelLines = 4);
  ~CProgressWnd() override;

  // Shows the window without taking the activation away from the owner.
  bool Show();
  // Cut to 511 characters.
  void SetText(const QString& text);
  QString Text() const { return text_; }
  // Returns the previous position.
  int StepIt(int amount);
  // Delivers the waiting events while not cancelled; also the busy cursor's checkpoint.
  void PumpMessages();
  void OnCancel();

  bool Cancelled() const { return cancelled_; }
  bool CancelEnabled() const;
  int Position() const { return position_; }
  int Upper() const { return upper_; }
  int Lower() const { return lower_; }
  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* Label() const { return label_; }

  static constexpr int kMaxText = 511;

 protected:
  void SetSize(int lines, int width);
  void SetBarRange(int lower, int upper);
  void SetBarPosition(int position);
  void EnableCancel(bool on);
  void ClearCancelled() { cancelled_ = false; }
  // Between these two, input to every other window is dropped.
  void BlockOtherInput(bool on);
  bool eventFilter(QObject* watched, QEvent* e) override;

  QPointer<QWidget> owner_;
  int step_ = 1;

 private:
  bool Inside(QObject* o) const;

  bool cancelled_ = false;
  bool shown_ = false;
  bool blocking_ = false;
  int position_ = 0;
  int upper_ = 100;
  int lower_ = 0;
  int labelLines_;
  QString text_;
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

// The main frame's progress window as the data side of the program sees it.
class CCorvelProgressDialog : public CProgressWnd, public CorvelProgressClient {
 public:
  // The frame's form: its own caption, an empty label of one line, hidden.
  explicit CCorvelProgressDialog(QWidget* owner, const QString& caption = QString());

  void SetText(const std::u16string& text) override;
  void SetKeepOpen(bool keep) override;
  bool GetKeepOpen() override { return keepOpen_; }
  void Begin(int32_t range, bool cancellable) override;
  bool SetPosition(int32_t position) override;
  bool Step() override;
  void End() override;

  // Whether an operation is between Begin and End: commands that would start
  // another one check it.
  bool Running() const { return running_; }

 private:
  bool keepOpen_ = false;
  bool running_ = false;
};

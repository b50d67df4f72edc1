#pragma once
#include <QImage>
#include <QTimer>
#include <QWidget>

// The start-up picture: a frameless top-most window centred on the screen
// that closes itself after a while or at the first key or mouse button press
// anywhere in the program (the press goes no further). It deletes itself
// when it closes; start-up never waits for it.
class CDibSplash : public QWidget {
 public:
  static constexpr int kCloseAfterMs = 3500;

  CDibSplash();
  ~CDibSplash() override;
  // Shows the window centred on the primary screen.
  void Show();
  // The picture the window shows (drawn by the program, no file).
  static QImage Picture();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QImage picture_;
  QTimer timer_;
};

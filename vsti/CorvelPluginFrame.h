#pragma once
// An instance's main frame in the plug-in: without caption and borders, a
// child of the host's editor window while the editor is open, listed with
// the process's other frames; the frame activated last is the application's
// main window. It is destroyed with its instance, never by a close request.
#include <QTimer>
#include <functional>
#include <memory>

#include "app/CMainFrame.h"

class CCorvelPluginFrame : public CMainFrame {
 public:
  static constexpr int kTimerMs = CMainFrame::kStatusTimerMs;

  explicit CCorvelPluginFrame(std::unique_ptr<CCorvelDoc> doc);
  ~CCorvelPluginFrame() override;

  // The repaints of the whole frame that a Cakewalk host needs after it drew
  // around the frame, so far.
  int FullRepaints() const { return fullRepaints_; }

  // How the save offer of a close request saves the memory (through its
  // bridge); without one the offer saves straight from the hub.
  void SetMemorySaver(std::function<bool()> save) { saveMemory_ = std::move(save); }
  const std::function<bool()>& MemorySaver() const { return saveMemory_; }

 protected:
  // Offers a modified memory for saving and hands the main-window role on;
  // the frame and its document stay (there is no Cancel: the close cannot be
  // refused).
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  // A Cakewalk host draws over the frame when it shows, moves or activates
  // the window around it: two ticks later the whole frame is painted again.
  bool event(QEvent* e) override;

 private:
  void Tick();

  QTimer timer_;
  bool repaintPending_ = false;
  int repaintTicks_ = 0;
  int fullRepaints_ = 0;
  std::function<bool()> saveMemory_;
};

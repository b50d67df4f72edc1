#pragma once
// An instance's main frame in the plug-in: without caption and borders, a
// child of the host's editor window while the editor is open, listed with
// the process's other frames; the frame activated last is the application's
// main window. It is destroyed with its instance, never by a close request.
#include <memory>

#include "app/CMainFrame.h"

class CCorvelPluginFrame : public CMainFrame {
 public:
  explicit CCorvelPluginFrame(std::unique_ptr<CCorvelDoc> doc);
  ~CCorvelPluginFrame() override;

 protected:
  // Offers a modified memory for saving and hands the main-window role on;
  // the frame and its document stay (there is no Cancel: the close cannot be
  // refused).
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
};

#pragma once
// The main frames open in the process, in order of creation. The plug-in
// gives every instance a frame of its own; the frame that was activated last
// is the application's main window, which the shared user interface
// addresses when it has no frame of its own to address. GUI thread only.
#include <vector>

class CMainFrame;

class CorvelFrameList {
 public:
  static const std::vector<CMainFrame*>& Frames();
  static void Add(CMainFrame* frame);
  // The frame leaves the list and, when it was the main window, hands the
  // role to the first other frame (or to none).
  static void Remove(CMainFrame* frame);
  static CMainFrame* First();
  static CMainFrame* MainWindow();
  static void SetMainWindow(CMainFrame* frame);
  // The first frame of the list for which holds(frame) is true.
  template <class Holds>
  static CMainFrame* FindFrame(Holds&& holds) {
    for (CMainFrame* f : Frames())
      if (holds(f)) return f;
    return nullptr;
  }
};

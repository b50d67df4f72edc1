/*
 * Keeps borrowed frame pointers in the order they were added, beside a main-window pointer that
 * every change leaves either null or equal to a listed frame.
 */
#include "app/CorvelFrameList.h"

#include <algorithm>

namespace {
std::vector<CMainFrame*>& List() {
  static std::vector<CMainFrame*> frames;
  return frames;
}
CMainFrame* gMainWindow = nullptr;
}  // namespace

const std::vector<CMainFrame*>& CorvelFrameList::Frames() { return List(); }

void CorvelFrameList::Add(CMainFrame* frame) {
  if (!frame || std::ranges::find(List(), frame) != List().end()) return;
  List().push_back(frame);
  if (!gMainWindow) gMainWindow = frame;
}

void CorvelFrameList::Remove(CMainFrame* frame) {
  std::erase(List(), frame);
  if (gMainWindow == frame) gMainWindow = List().empty() ? nullptr : List().front();
}

CMainFrame* CorvelFrameList::First() { return List().empty() ? nullptr : List().front(); }
CMainFrame* CorvelFrameList::MainWindow() { return gMainWindow; }

// Null clears the role, while a frame that was never added or has left is ignored.
void CorvelFrameList::SetMainWindow(CMainFrame* frame) {
  if (!frame || std::ranges::find(List(), frame) != List().end()) gMainWindow = frame;
}

#include "browser/bridges/CMainFrameBridgeHost.h"

#include <QApplication>

#include <QMetaObject>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "app/CProgressWnd.h"
#include "app/CorvelMessages.h"
#include "browser/bridges/CCorvelUiBridge.h"

QWidget* CMainFrameBridgeHost::Window() { return frame_; }

CCorvelDoc* CMainFrameBridgeHost::Document() { return frame_ ? frame_->Document() : nullptr; }

void CMainFrameBridgeHost::SetProgressText(const QString& text) {
  VCorvelFrameProgressWindow* p = frame_ ? frame_->ProgressWindow() : nullptr;
  if (auto* w = p ? dynamic_cast<CProgressWnd*>(p->Window()) : nullptr) w->SetText(text);
}

void CMainFrameBridgeHost::RepaintNow() {
  if (frame_) frame_->repaint();
}

void CMainFrameBridgeHost::ResetHistory() {
  if (frame_) CorvelSendMessage(frame_, UWM_RESET_HISTORY, 0, 0);
}

void CMainFrameBridgeHost::SetIdleTitle() {
  if (frame_) QMetaObject::invokeMethod(frame_, [f = frame_] { f->RefreshTitle(); }, Qt::QueuedConnection);
}

void CMainFrameBridgeHost::SelectObjects(std::vector<CCorvelUiBridge*>* list) {
  QObject* view = activeView_ ? activeView_() : nullptr;
  if (!list || !view) return;
  std::vector<void*> selection;
  CorvelSendMessage(view, UWM_SELECT_OBJECTS, reinterpret_cast<quintptr>(&selection), 0);
  list->clear();
  for (void* p : selection) list->push_back(static_cast<CCorvelUiBridge*>(p));
}

void CMainFrameBridgeHost::SelectNode(CCorvelUiBridge* bridge) {
  // As a click in the tree selects it: the tree, the history, the menus, the
  // title and the status follow the view, so that the view never edits an
  // object the tree and the status bar do not name (the history's entry,
  // not one set beside it, is what the commands are routed to).
  if (frame_ && bridge) frame_->SelectNode(bridge, true, true);
}

void CMainFrameBridgeHost::ExpandNode(CorvelNode* node) {
  if (frame_) CorvelSendMessageToDescendants(frame_, UWM_EXPAND_NODE, reinterpret_cast<quintptr>(node), 0);
}

void CMainFrameBridgeHost::ForgetNodeUi(CCorvelUiBridge* bridge) {
  if (frame_) frame_->ForgetNodeUi(bridge);
}

bool CMainFrameBridgeHost::SendToNodeView(int command) {
  CorvelNodeView* view = frame_ && frame_->Splitter() ? frame_->Splitter()->RightView() : nullptr;
  return view && view->OnCommand(command);
}

QObject* CMainFrameBridgeHost::FocusedView(CMainFrame* frame) {
  if (!frame) return nullptr;
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (w->property("corvelView").toBool()) return w;
    if (w == frame) break;
  }
  CorvelNodeView* right = frame->Splitter() ? frame->Splitter()->RightView() : nullptr;
  return right && !right->IsNullView() ? right : nullptr;
}

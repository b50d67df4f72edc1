#pragma once
// The main frame as the bridges see it: its document, its progress window,
// and the registered messages it and its views take.
#include <functional>

#include "browser/bridges/CorvelBridgeFrame.h"

class CMainFrame;
class QObject;

class CMainFrameBridgeHost : public CorvelBridgeFrame {
 public:
  // activeView: the frame's active view, which answers the selection query.
  CMainFrameBridgeHost(CMainFrame* frame, std::function<QObject*()> activeView)
      : frame_(frame), activeView_(std::move(activeView)) {}
  // The view whose selection the bridges ask for: the browser's pane that
  // has the focus, else the right-hand pane's view (null for an empty one).
  static QObject* FocusedView(CMainFrame* frame);

  QWidget* Window() override;
  CCorvelDoc* Document() override;
  void SetProgressText(const QString& text) override;
  void RepaintNow() override;
  void ResetHistory() override;
  void SetSuppressRemovalHints(bool on) override { suppress_ = on; }
  bool SuppressRemovalHints() const override { return suppress_; }
  void SetIdleTitle() override;
  void SelectObjects(std::vector<CCorvelUiBridge*>* list) override;
  void SelectNode(CCorvelUiBridge* bridge) override;
  void ExpandNode(CorvelNode* node) override;
  bool Closing() const override { return closing_; }
  void SetClosing(bool on) { closing_ = on; }
  void ForgetNodeUi(CCorvelUiBridge* bridge) override;
  bool SendToNodeView(int command) override;

 private:
  CMainFrame* frame_;
  std::function<QObject*()> activeView_;
  bool suppress_ = false;
  bool closing_ = false;
};

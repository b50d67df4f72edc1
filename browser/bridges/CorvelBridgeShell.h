#pragma once
// The program's browser tree and bridges: made once the engine runs, with the
// memory's bridge as the frame's instrument node UI and the opener of bank
// files, and taken down before the frame closes its document.
#include <functional>
#include <memory>

#include "app/CorvelAppServices.h"
#include "app/CorvelDoc.h"

class CCorvelUiBridgeMap;
class CMainFrameBridgeHost;
class CorvelRootNode;
class CMainFrame;
class QWidget;

// The tree names the document's hub, so it goes when the document does,
// whichever comes first: the frame's close or the document's end.
class CorvelBridgeShell : public VCorvelProgramExtension, public CorvelDocView {
 public:
  CorvelBridgeShell();
  ~CorvelBridgeShell() override;
  void OnEngineStarted(CCorvelExplorerApp* app) override;
  void OnFrameClosing(CCorvelExplorerApp* app) override;
  void OnUpdate(int hint, const CCorvelHint* object) override;

  CCorvelUiBridgeMap* Map() const { return map_.get(); }
  CorvelRootNode* Root() const { return root_.get(); }

  // Installs the shell for the program's start.
  static void Register();
  // Makes the browser of the frame's left pane over the tree; installed by
  // the browser's panes, which sit beside the bridges.
  using BrowserMaker = std::function<QWidget*(CMainFrame* frame, CCorvelDoc* doc, CCorvelUiBridgeMap* map,
                                              CorvelRootNode* root)>;
  static void SetBrowserMaker(BrowserMaker maker);

 private:
  void TearDown();

  CCorvelExplorerApp* app_ = nullptr;
  CCorvelDoc* doc_ = nullptr;  // while it lives
  std::unique_ptr<CMainFrameBridgeHost> host_;
  std::unique_ptr<CCorvelUiBridgeMap> map_;
  std::unique_ptr<CorvelRootNode> root_;
};

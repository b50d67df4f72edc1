// The browser joins the program's shell at start-up: the executable links
// this library whole.
#include <QTimer>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelBridgeShell.h"
#include "browser/panes/CCorvelListView.h"
#include "browser/panes/CorvelBrowserPanes.h"

namespace {
QWidget* MakeBrowser(CMainFrame* frame, CCorvelDoc* doc, CCorvelUiBridgeMap* map, CorvelRootNode* root) {
  return CorvelInstallFrameBrowser(frame, doc, map, root);
}
}  // namespace

QWidget* CorvelInstallFrameBrowser(CMainFrame* frame, CCorvelDoc* doc, CCorvelUiBridgeMap* map, CorvelRootNode* root) {
  if (!frame || !frame->Splitter()) return nullptr;
  CorvelBrowserContext c;
  c.frame = frame;
  c.doc = doc;
  c.map = map;
  c.root = root;
  c.route = [frame](int id) { return frame->RouteCommand(id); };
  c.currentUi = [frame] { return frame->GetCurrentNodeUi(); };
  c.refreshTitle = [frame] { QTimer::singleShot(0, frame, [frame] { frame->RefreshTitle(); }); };
  c.toNodeView = [frame](int id) {
    CorvelNodeView* view = frame->Splitter() ? frame->Splitter()->RightView() : nullptr;
    return view && view->OnCommand(id);
  };
  CCorvelTabView* browser = CorvelCreateBrowser(c, nullptr);
  browser->setProperty("corvelBrowser", true);
  frame->SetTreeSelector([browser](CorvelFrameNodeUi* ui) { browser->SelectUiObject(dynamic_cast<CCorvelUiBridge*>(ui)); });
  frame->SetLibraryRefresher([c] { CorvelRefreshLibrary(c); });
  frame->Splitter()->SetLeftPane(browser);
  return browser;
}

void CorvelRemoveFrameBrowser(CMainFrame* frame) {
  if (!frame) return;
  // The browser's items name the nodes: it goes before them.
  frame->SetTreeSelector(nullptr);
  frame->SetLibraryRefresher(nullptr);
  if (frame->Splitter() && frame->Splitter()->LeftPane() &&
      frame->Splitter()->LeftPane()->property("corvelBrowser").toBool())
    frame->Splitter()->SetLeftPane(new QWidget);
}

void CorvelInstallBrowser() {
  CorvelRegisterViewClass(CCorvelListView::Class());
  CorvelBridgeShell::SetBrowserMaker(&MakeBrowser);
}

namespace {
[[maybe_unused]] const bool gLinked = (CorvelInstallBrowser(), true);
}  // namespace

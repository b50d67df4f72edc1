#pragma once
// What the bridges need of the window that holds them: the document, the
// window dialogs and boxes are owned by, its progress window and the messages
// it takes. The main frame answers through CMainFrameBridgeHost; a test puts
// a recording one in its place.
#include <QString>
#include <filesystem>
#include <vector>

class CCorvelDoc;
class CCorvelUiBridge;
class CorvelNode;
class QWidget;

class CorvelBridgeFrame {
 public:
  virtual ~CorvelBridgeFrame() = default;
  virtual QWidget* Window() = 0;
  virtual CCorvelDoc* Document() = 0;
  virtual void SetProgressText(const QString&) {}
  // The progress window shows the progress of the hub's long operations while on.
  virtual void SetProgressClientOn(bool) {}
  virtual void RepaintNow() {}
  // The view history forgets every node (the tree is about to be rebuilt).
  virtual void ResetHistory() {}
  // While set, the frame sends no per-node removal hint as node UIs go.
  virtual void SetSuppressRemovalHints(bool) {}
  virtual bool SuppressRemovalHints() const { return false; }
  // The title is refreshed on the next idle pass.
  virtual void SetIdleTitle() {}
  // The active view fills the list with the bridges of its selected items.
  virtual void SelectObjects(std::vector<CCorvelUiBridge*>*) {}
  // Goes to the node as the tree does: shows its view, records it in the
  // navigation history, and the tree's selection, the menus and the title
  // follow.
  virtual void SelectNode(CCorvelUiBridge*) {}
  // Every tree opens the node.
  virtual void ExpandNode(CorvelNode*) {}
  // The file-system node of the folder re-reads itself.
  virtual void RefreshSystemFolder(const std::filesystem::path&) {}
  virtual bool Closing() const { return false; }
  // The list view of the right-hand pane selects the nodes of these bridges;
  // a frame without that pane ignores it.
  virtual void SelectListItems(const std::vector<CCorvelUiBridge*>&) {}
  // The bridge goes: the history and the command route forget it.
  virtual void ForgetNodeUi(CCorvelUiBridge*) {}
  // The view of the right-hand pane takes the command first hand, as a view
  // with a playback of its own must stop it too; false without such a view
  // or when the view does not take it.
  virtual bool SendToNodeView(int) { return false; }
};

#pragma once
// Every node of the browser has one UI bridge: it presents the node in the
// tree and the list views, answers the commands that reach the node (passing
// the rest up to the bridge of the node's parent), offers the node's data when
// it is dragged and takes what is dropped on it. The nodes know nothing of
// windows; the bridge map makes a bridge when a node joins the tree and
// deletes it when the node goes.
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QtCore/qnamespace.h>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/CorvelCommandTarget.h"
#include "app/CorvelNodeView.h"
#include "browser/CorvelNode.h"

class CCorvelDoc;
class CCorvelUiBridge;
class CorvelBridgeFrame;
class CorvelInstrumentNode;
class QAction;
class QMenu;
class QMimeData;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class QLineEdit;

enum CorvelBridgeCommand : int {
  kCmdRefresh = 32781,
  kCmdNewFolder = 32802,
  kCmdDropMove = 32800,
  kCmdDropCancel = 32799,
};

enum CorvelBridgeHint : int {
  kHintBridgeCreated = 2,
  kHintNodeRemoving = 3,
  kHintNodeRenamed = 4,
  kHintNodeChanged = 5,
  kHintBeforeMemoryReplaced = 9,
  kHintPresetPreview = 32,
};

// Drop effects, as the drag machinery counts them.
enum CorvelDropEffect : int { kDropNone = 0, kDropCopy = 1, kDropMove = 2 };

// A menu resource: the menu bar of the id, whose first popup the bridges use;
// null when the program has no menu of that id. Without a loader of its own
// installed (null restores it) the program's menu resources answer.
using CorvelMenuLoader = std::function<QMenu*(int id)>;
void CorvelSetMenuLoader(CorvelMenuLoader loader);
QMenu* CorvelLoadMenu(int id);
// Shows a popup at a screen point until the user picks an item or leaves it;
// the picked item, or null. Without one installed the popup runs modally.
using CorvelMenuTracker = std::function<QAction*(QMenu* popup, const QPoint& at)>;
void CorvelSetMenuTracker(CorvelMenuTracker tracker);
QAction* CorvelTrackMenu(QMenu* popup, const QPoint& at);
// Asks with the first popup of drop menu id what a right-button drop does:
// the command picked, 0 for Cancel, for none or for a menu the program lacks.
int CorvelAskDropMenu(int id, const QPoint& at);

// The one map from node to bridge. It is the tree's UI client: it makes the
// bridge of a node that joins the tree and deletes the bridge of one that goes.
class CCorvelUiBridgeMap : public CorvelNodeUiClient {
 public:
  explicit CCorvelUiBridgeMap(CorvelBridgeFrame* frame) : frame_(frame) {}
  ~CCorvelUiBridgeMap() override;
  CCorvelUiBridgeMap(const CCorvelUiBridgeMap&) = delete;
  CCorvelUiBridgeMap& operator=(const CCorvelUiBridgeMap&) = delete;

  CorvelBridgeFrame* Frame() const { return frame_; }
  CCorvelUiBridge* Find(const CorvelNode* node) const;
  // Enters the bridge under its node; an existing entry is deleted first.
  void Enter(CorvelNode* node, std::unique_ptr<CCorvelUiBridge> bridge);
  void Erase(CorvelNode* node);
  size_t Size() const { return bridges_.size(); }

  void OnNodeAdded(CorvelNode* node) override;
  void OnNodeRemoved(CorvelNode* node) override;
  void OnNodeChanged(CorvelNode* node, const ChangeRecord& record) override;

 private:
  CorvelBridgeFrame* frame_;
  std::unordered_map<const CorvelNode*, std::unique_ptr<CCorvelUiBridge>> bridges_;
};

class CCorvelUiBridge : public CorvelFrameNodeUi {
 public:
  // What a drop handler gets: the dropped format's bytes.
  struct DropHandler {
    std::function<int(const QByteArray& data)> canAccept;  // a drop effect, 0 refuses
    std::function<bool(const QByteArray& data, int defaultEffect, int command)> drop;
  };
  using CompareFunction = int (*)(const CorvelNode* a, const CorvelNode* b, bool ascending);

  CCorvelUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  ~CCorvelUiBridge() override;
  CCorvelUiBridge(const CCorvelUiBridge&) = delete;
  CCorvelUiBridge& operator=(const CCorvelUiBridge&) = delete;

  // The class name the factory chose for the node's kind.
  virtual const char* ClassName() const { return "CCorvelUiBridge"; }

  virtual bool Rename(const std::u16string& text);
  // Chooses the icon again from the node's kind and state.
  virtual void UpdateIcons();
  virtual void FillListView(QTreeWidget* list, bool sort);
  virtual int InsertColumns(QTreeWidget* list);
  virtual CompareFunction GetCompareFunction(int column) const;
  virtual void FillSubItems(QTreeWidget*, QTreeWidgetItem*) {}
  virtual bool CanEditColumn(int) const { return false; }
  virtual void InitColumnEdit(int, QLineEdit*) {}
  virtual bool CommitColumnEdit(int, const std::u16string&) { return false; }
  virtual std::u16string GetAllowedCharacters(int) const { return {}; }
  virtual int GetMaxTextLength(int) const { return 0; }
  // A new menu the caller owns; null without a context menu.
  virtual QMenu* GetContextMenu(bool forListRow) const;
  // The popups of the object menu, for the frame's menu bar.
  std::vector<QMenu*> CreateObjectMenus(QWidget* parent) override;
  virtual std::u16string GetDisplayName() const;
  virtual std::u16string GetDescription() const;
  virtual void OfferDragData(QMimeData*) {}
  // The node as the contents of one file dragged out of the program.
  virtual bool RenderFileContents(QByteArray*) { return false; }
  virtual void RegisterDropHandlers() {}

  // Own commands first, then the owner's.
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;
  const CorvelViewClass* ViewClass() const override { return viewClass_; }
  // The view a bridge gets when its class names none: a folder's list, else
  // the empty view.
  void SetDefaultViewClass();
  uint32_t NodeFlags() const override { return node_ ? node_->Flags() : 0; }
  int ListMode() const override { return listMode_; }
  void SetListMode(int mode) override { listMode_ = mode; }

  // The drop effect a drag over the node gets; the right-drag flag follows the buttons.
  int OnDragOver(const QMimeData* data, bool leftDown, bool rightDown, bool middleDown);
  // allowedEffects lacking kDropMove grays the drop menu's "&Move".
  int OnDrop(const QMimeData* data, int defaultEffect, int allowedEffects);

  QTreeWidgetItem* InsertTreeItem(QTreeWidget* tree, QTreeWidgetItem* parent);
  void UpdateTreeItemChildren(QTreeWidgetItem* item) const;
  bool HasTreeChildren() const;
  bool InsertListItem(CorvelNode* child, QTreeWidget* list, int row, bool sort);
  // The edit over the cell, or null; the caller places it.
  QLineEdit* BeginLabelEdit(QTreeWidget* list, QTreeWidgetItem* row, int column);

  // The icon resource at 16 and 32 pixels (shared images); 0 for none. A
  // link's icon carries the link mark.
  void SetIcon(int iconId, bool link = false);
  int IconId() const { return iconId_; }
  const QIcon& Icon() const { return icon_; }
  // The icon of the node's tree item: an opened folder shows its open form.
  QIcon TreeIcon(bool expanded) const;
  // The tree's items show their open forms while they are expanded.
  static void FollowExpansion(QTreeWidget* tree, const CCorvelUiBridgeMap* map);
  CCorvelUiBridge* FindBridge(const CorvelNode* node) const { return map_ && node ? map_->Find(node) : nullptr; }
  void SetNameFromString(int stringId);
  CorvelInstrumentNode* FindInstrumentNode() const;
  // The frame the bridge answers to: its map's, unless a frame finder is
  // installed (the plug-in, whose instances each hold a tree of their own).
  CorvelBridgeFrame* GetMainFrame() const;
  CCorvelDoc* Document() const;
  void BroadcastHint(int code, int64_t value) const;
  // The bridges of the active view's selected items; empty without a frame.
  void SelectionQuery(std::vector<CCorvelUiBridge*>* list) const;

  // What the frame reads of the node: the status text, where Up and Go to go.
  QString Description() const override;
  CorvelFrameNodeUi* OwnerUi() const override { return owner_; }
  bool ShownInTree() const override { return shownInTree; }
  int NodeKind() const override { return node_ ? node_->GetKind() : 0; }
  CorvelFrameNodeUi* ChildUiOfKind(int kind) const override;
  void OnRefresh();

  static int CompareNames(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareByPath(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareByChildOrder(const CorvelNode* a, const CorvelNode* b, bool ascending);
  // Sorts the rows (each holding its node) with the callback.
  static void SortRows(QTreeWidget* list, CompareFunction compare, bool ascending);
  static CorvelNode* NodeOfItem(const QTreeWidgetItem* item);

  // The clipboard format of the node's class.
  const QString& NodeFormat() const { return nodeFormat_; }
  void AddDropHandler(const QString& format, DropHandler handler);
  const std::map<QString, DropHandler>& DropHandlers() const { return dropHandlers_; }

  CorvelNode* Node() const { return node_; }
  CCorvelUiBridge* Owner() const { return owner_; }
  CCorvelUiBridgeMap* Map() const { return map_; }

  int contextMenuId = -1;
  int objectMenuId = -1;
  int dropMenuId = -1;
  bool shownInTree = true;
  bool hidden = false;
  bool rightDrag = false;
  int sortColumn = 0;
  bool sortAscending = true;
  int columnWidths[10] = {};

 protected:
  CorvelCommandMap& Commands() { return commands_; }
  void SetViewClass(const CorvelViewClass* c) { viewClass_ = c; }

 private:
  CorvelNode* node_;
  CCorvelUiBridge* owner_;
  CCorvelUiBridgeMap* map_;
  QIcon icon_;
  int iconId_ = 0;
  bool link_ = false;
  const CorvelViewClass* viewClass_ = nullptr;
  QString nodeFormat_;
  std::map<QString, DropHandler> dropHandlers_;
  int listMode_ = 1;
  CorvelCommandMap commands_;
};

class CRootUiBridge : public CCorvelUiBridge {
 public:
  using CCorvelUiBridge::CCorvelUiBridge;
  const char* ClassName() const override { return "CRootUiBridge"; }
};

// The bridge of a node kind whose own class adds nothing yet: it carries the
// class name and the menus the factory gives it.
class CCorvelKindUiBridge : public CCorvelUiBridge {
 public:
  CCorvelKindUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map, const char* className)
      : CCorvelUiBridge(node, owner, map), className_(className) {}
  const char* ClassName() const override { return className_; }

 private:
  const char* className_;
};

// Finds the frame whose tree holds the bridge, or null. Installed once by a
// build that has several frames, each with a tree of its own.
using CorvelBridgeFrameFinder = CorvelBridgeFrame* (*)(const CCorvelUiBridge* bridge);
void CorvelSetBridgeFrameFinder(CorvelBridgeFrameFinder finder);

// The bridge class of a node kind; null for a kind without a bridge.
const char* CorvelBridgeClassOfKind(int kind);
// Makes the node's bridge by its kind and enters it in the map; then its
// drop handlers are registered and the node brought up to date. Null, with
// nothing made, for a kind without a bridge.
CCorvelUiBridge* CreateUiBridgeForNode(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);

// The clipboard format of the nodes of a kind: one per node class.
QString CorvelNodeFormatOfKind(int kind);

// One file offered when nodes are dragged out of the program.
struct CorvelDragFileDescriptor {
  std::u16string name;
  int64_t time = 0;  // ms since the epoch, taken once per drag
  bool hasSize = false;
  int64_t size = 0;
};

// The drag source of a browser view. While a drag runs, the dragged-node data
// names this drag by a token of this process; a drop handler turns it back
// into the list of dragged bridges only while the drag is running, so data
// that comes from another process or outlives its drag names nothing.
class CCorvelUiBridgeDataSource {
 public:
  CCorvelUiBridgeDataSource();
  ~CCorvelUiBridgeDataSource();
  CCorvelUiBridgeDataSource(const CCorvelUiBridgeDataSource&) = delete;
  CCorvelUiBridgeDataSource& operator=(const CCorvelUiBridgeDataSource&) = delete;

  std::vector<CCorvelUiBridge*>& Bridges() { return bridges_; }
  // The data of the dragged nodes; null for an empty list. allowed gets the
  // effects the drag offers (move only when every node may be deleted).
  QMimeData* MakeDragData(int* allowed);
  // Runs the whole drag from the source widget; the list is emptied afterwards.
  int DragSelection(QWidget* source);
  // Ends the current drag as DragSelection does when its loop ends.
  void EndDrag();

  // The payload of a node format, and the bridges it names while its drag runs.
  QByteArray Payload() const;
  static const std::vector<CCorvelUiBridge*>* FromPayload(const QByteArray& payload);
  std::vector<CorvelDragFileDescriptor> FileDescriptors() const;
  // The contents of the file at index; false for an index outside the list.
  bool RenderFileContents(int index, QByteArray* out) const;

 private:
  std::vector<CCorvelUiBridge*> bridges_;
  uint64_t token_ = 0;  // 0 while no drag runs
};

// The loop a drag out of a browser view runs in: the platform's (QDrag::exec)
// unless one is set. The offscreen platform has no drag loop of its own, so
// its users set one that moves and drops the drag as a pointer would; null
// puts the platform's back.
class QDrag;
using CorvelDragLoop = std::function<Qt::DropAction(QDrag* drag, Qt::DropActions offered)>;
void CorvelSetDragLoop(CorvelDragLoop loop);

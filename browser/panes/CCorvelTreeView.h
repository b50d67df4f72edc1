#pragma once
// The trees of the browser's pages. They own no data: every item stands for
// a node, whose UI bridge gives its text, icon, children mark, menu, renaming
// and drag and drop. Items are filled as they are opened or selected, follow
// the document's hints, and leave redrawing and re-sorting to the idle pass,
// so that a burst of hints costs one of each.
#include <QTimer>
#include <QTreeWidget>

#include "browser/panes/CorvelBrowserPanes.h"

class CRestrictedEdit;

class CCorvelTreeView : public CorvelMessageWindow<QTreeWidget>, public CorvelSelectBridge, public CorvelDocView {
 public:
  static constexpr int kCmdRename = 32786;
  static constexpr int kScrollTimerMs = 75;
  static constexpr int kStillTicksToExpand = 10;
  enum Pending : int { kPendingRedraw = 1, kPendingSort = 2 };

  CCorvelTreeView(const CorvelBrowserContext& context, QWidget* parent);
  ~CCorvelTreeView() override;

  // The node whose children the tree shows; cached once found.
  virtual CorvelNode* GetRootNode();
  void SelectUiObject(CCorvelUiBridge* ui) override;
  void OnUpdate(int hint, const CCorvelHint* object) override;
  // Flags of Pending: a redraw or a re-sort waits for the idle pass.
  int PendingFlags() const { return pending_; }
  void OnIdleUpdate();

  // Items show their bridges' display names (the label, with the object
  // number as the display mode asks); the tip shows the longer description.
  // The node's item, or null; the top level (the invisible root item) stands
  // for the root node.
  QTreeWidgetItem* FindItem(const CorvelNode* node) const;
  void PopulateItems(CorvelNode* node, QTreeWidgetItem* parent);
  void RebuildItem(QTreeWidgetItem* item);
  void EnsureItemPopulated(QTreeWidgetItem* item);
  void NotifySelection();
  QTreeWidgetItem* CommonAncestor(QTreeWidgetItem* a, QTreeWidgetItem* b) const;
  void SortByChildOrder(QTreeWidgetItem* item);
  void RefreshLabels();
  CorvelNode* NodeOf(const QTreeWidgetItem* item) const;
  CCorvelUiBridge* UiOf(const QTreeWidgetItem* item) const;

  // The item a context menu or a drag is over, null at rest.
  QTreeWidgetItem* DropHighlighted() const { return dropHighlight_; }
  // Starts editing the label of the highlighted, else the current item.
  bool EditLabel();
  bool CanEditLabel() const;
  bool OnCommand(int id);
  bool EditingLabel() const;
  // The menu of the item under a viewport point, as a right click shows it.
  void ShowContextMenu(const QPoint& viewportPoint, bool fromKeyboard);

 protected:
  // The node kind whose node is the root (found under the document's root).
  virtual int RootKind() const = 0;

  void focusInEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  bool InRoot(const CorvelNode* node) const;
  // The document is going (hint 6) or the view is: it is not told again.
  void LeaveDocument();
  void DrawingOff();
  void Post(int flags);
  void MergeResortItem(QTreeWidgetItem* item);
  void OnExpanded(QTreeWidgetItem* item);
  void OnCurrentChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);
  void OnRefreshHint(int hint, CorvelNode* node);
  void OnNodeAdded(CorvelNode* node);
  void OnNodeChangedHint(CorvelNode* node, int64_t value);
  void ClearAll();
  void DeleteChildItems(QTreeWidgetItem* item);
  void SetHighlight(QTreeWidgetItem* item);
  // The item whose label (not its branch) a left button event is on; null
  // elsewhere and while a label is edited.
  QTreeWidgetItem* LabelUnderLeftButton(const QMouseEvent* e) const;
  // Runs a drag of the item's object out of the tree.
  void DragItem(QTreeWidgetItem* item);
  void EndDragFeedback();
  void OnScrollTick();
  void CommitLabel(QTreeWidgetItem* item, const QString& text);

  CorvelBrowserContext context_;
  CorvelNode* root_ = nullptr;
  int pending_ = 0;
  QTreeWidgetItem* resortItem_ = nullptr;  // the invisible root item stands for the top level
  bool resortPending_ = false;
  QTreeWidgetItem* dropHighlight_ = nullptr;
  QTreeWidgetItem* rememberedCaret_ = nullptr;
  // A left press on an item waits to see whether it becomes a drag: only a
  // release without one selects the item, so that a drag leaves the view
  // that is to take the drop where it is.
  QTreeWidgetItem* pressedItem_ = nullptr;
  QPoint pressedAt_;
  bool takingFocus_ = false;
  bool editing_ = false;
  QTimer scrollTimer_;
  QPoint lastCursor_;  // the drag's position in the viewport
  QPoint lastSeen_;    // where the last tick saw it
  int stillTicks_ = 0;
};

class CCorvelInstrumentTreeView : public CCorvelTreeView {
 public:
  using CCorvelTreeView::CCorvelTreeView;

 protected:
  int RootKind() const override;
};

class CCorvelSystemTreeView : public CCorvelTreeView {
 public:
  using CCorvelTreeView::CCorvelTreeView;

 protected:
  int RootKind() const override;
};

class CCorvelLibraryTreeView : public CCorvelTreeView {
 public:
  using CCorvelTreeView::CCorvelTreeView;

 protected:
  int RootKind() const override;
};

#pragma once
// The right-hand pane's list of a folder's children. It owns no data: the
// folder's UI bridge gives the columns, their comparisons and the rows, each
// child's bridge its row's texts, icon, cell edits and drag and drop. The
// sort column, its direction and the column widths live in the folder's
// bridge, so a folder looks the same when it is shown again.
#include <QTimer>
#include <QTreeWidget>

#include "app/CorvelNodeView.h"
#include "browser/panes/CorvelBrowserPanes.h"

class QLineEdit;
class CCorvelListCtrl;

class CCorvelListView : public CorvelNodeView, public CorvelDocView {
 public:
  static constexpr int kCmdOpen = 32792;
  static constexpr int kCmdRename = 32786;
  static constexpr int kCmdSelectAll = 32827;
  static constexpr int kSpaceMenu = 166;
  enum Pending : int { kPendingRedraw = 1, kPendingSort = 2, kPendingRefill = 4 };

  CCorvelListView(CCorvelDoc* doc, QWidget* parent);
  ~CCorvelListView() override;
  static const CorvelViewClass* Class();

  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void ReleaseNodeView() override;
  void InitialUpdate() override;
  void OnUpdate(int hint, const CCorvelHint* object) override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;

  // Binds the list to a folder's bridge (null unbinds), keeping the old one's widths.
  void SetBridge(CCorvelUiBridge* ui);
  CCorvelUiBridge* Bridge() const;
  void Refill();
  void Sort();
  void OnColumnClick(int column);
  void OnIdleUpdate();
  // Selects the row alone, focused and in view.
  void SelectOnly(QTreeWidgetItem* row);
  // The in-place edit of a cell of a column past the first, or null.
  QLineEdit* EditSubItem(QTreeWidgetItem* row, int column);
  void ShowContextMenu(const QPoint& viewportPoint, bool fromKeyboard);
  // Shows the UI object of a row as the frame's node.
  void OpenRow(QTreeWidgetItem* row);

  QTreeWidget* List() const;
  int PendingFlags() const { return pending_; }
  int SortColumn() const { return sortColumn_; }
  bool Ascending() const { return ascending_; }
  QTreeWidgetItem* RowOf(const CorvelNode* node) const;
  std::vector<QTreeWidgetItem*> SelectedRows() const;
  QLineEdit* ActiveCellEdit() const { return cellEdit_; }

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  friend class CCorvelListCtrl;
  CorvelNode* BoundNode() const;
  CCorvelUiBridge* UiOfRow(const QTreeWidgetItem* row) const;
  bool RouteToFrame(int id);
  void Post(int flags);
  void SaveWidths();
  void RewriteRow(QTreeWidgetItem* row);
  void EndEdits();
  void CommitCellEdit();
  void SetHighlight(QTreeWidgetItem* row);
  void OnScrollTick();
  bool OnKey(QKeyEvent* e);
  void StartDrag();
  void OnDragMove(QDragMoveEvent* e);
  void OnDrop(QDropEvent* e);
  void EndDragFeedback();
  void OnPress(QMouseEvent* e);
  void OnRelease(QMouseEvent* e);
  void CommitLabel(QTreeWidgetItem* row, const QString& text);

  CCorvelListCtrl* list_;
  quintptr uiHandle_ = 0;  // the bound bridge
  bool documentGone_ = false;
  int sortColumn_ = -1;
  bool ascending_ = true;
  int pending_ = 0;
  bool editing_ = false;
  QLineEdit* cellEdit_ = nullptr;
  QTreeWidgetItem* cellRow_ = nullptr;
  int cellColumn_ = -1;
  QTreeWidgetItem* dropHighlight_ = nullptr;
  QPoint pressAt_;
  bool pressed_ = false;
  QTimer scrollTimer_;
  QPoint dragAt_;
};

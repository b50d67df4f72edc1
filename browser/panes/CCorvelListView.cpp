/*
 * Shows the children of one browser node as a table of rows, with sorting, in-place edits,
 * commands, menus and drag and drop. The node's bridge is held by handle and looked up on use; it
 * fills the rows, sets up the columns and takes the edits. Document hints arrive in OnUpdate,
 * which changes rows at once but leaves much of the sorting and redrawing as pending flags, so
 * that OnIdleUpdate does it once for a whole burst. The inner list widget forwards its input to
 * the view, and column widths and sort order are kept in the bridge between bindings.
 */
#include "browser/panes/CCorvelListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <memory>

#include "app/BusyCursor.h"
#include "app/CMainFrame.h"
#include "app/CorvelDoc.h"
#include "app/CorvelMessages.h"
#include "app/CorvelWindowUtils.h"
#include "browser/CorvelNode.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "commands/framework/Command.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

constexpr int kCmdGoBack = 32782;
constexpr int kCmdDelete = 32789;
constexpr int kMessageObjectGone = 163;
constexpr int kNarrowestWidth = 10;  // a column this narrow at unbind gets its default back
constexpr int kScrollEdge = 10;

// The menu's first popup, handed to the caller; null without one.
QMenu* FirstPopup(int menuId) {
  std::unique_ptr<QMenu> bar(CorvelLoadMenu(menuId));
  if (!bar) return nullptr;
  for (QAction* a : bar->actions())
    if (QMenu* m = a->menu()) {
      // The bar owns its popups and is deleted on return, so the popup is cut loose first; from
      // here the caller must delete it.
      m->setParent(nullptr, m->windowFlags());  // still a popup, not a window
      return m;
    }
  return nullptr;
}
}  // namespace

// The list window: what it sees of the mouse, keys and drags goes to the view.
class CCorvelListCtrl : public QTreeWidget {
 public:
  explicit CCorvelListCtrl(CCorvelListView* view) : QTreeWidget(view), view_(view) {
    // SortedHeader casts header() to this type without a check, so no other header may be set
    // later.
    setHeader(new CSortedHeaderCtrl(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(1);  // a column may be pushed almost shut, as the user likes
  }
  CSortedHeaderCtrl* SortedHeader() const { return static_cast<CSortedHeaderCtrl*>(header()); }

 protected:
  void startDrag(Qt::DropActions) override { view_->StartDrag(); }
  void dragEnterEvent(QDragEnterEvent* e) override {
    view_->scrollTimer_.start();
    e->accept();
  }
  void dragMoveEvent(QDragMoveEvent* e) override { view_->OnDragMove(e); }
  void dragLeaveEvent(QDragLeaveEvent* e) override {
    view_->EndDragFeedback();
    e->accept();
  }
  void dropEvent(QDropEvent* e) override { view_->OnDrop(e); }
  void keyPressEvent(QKeyEvent* e) override {
    if (!view_->OnKey(e)) QTreeWidget::keyPressEvent(e);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The point is a mere filler for the keyboard case, where the view picks the row and the place
    // itself.
    view_->ShowContextMenu(e->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : e->pos(),
                           e->reason() == QContextMenuEvent::Keyboard);
  }
  void mousePressEvent(QMouseEvent* e) override {
    QTreeWidget::mousePressEvent(e);
    // Only notes the place and the button, which OnRelease needs to tell a click from a drag.
    view_->OnPress(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QTreeWidget::mouseReleaseEvent(e);
    view_->OnRelease(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTreeWidgetItem* row = itemAt(e->position().toPoint());
    if (row && e->button() == Qt::LeftButton) {
      view_->OpenRow(row);
      return;
    }
    QTreeWidget::mouseDoubleClickEvent(e);
  }
  void scrollContentsBy(int dx, int dy) override {
    // A cell editor is placed over its cell once, when it opens, so it is committed before the
    // contents move.
    view_->EndEdits();
    QTreeWidget::scrollContentsBy(dx, dy);
  }

 private:
  CCorvelListView* view_;
};

CCorvelListView::CCorvelListView(CCorvelDoc* doc, QWidget* parent)
    : CorvelNodeView(Class(), doc, parent), list_(new CCorvelListCtrl(this)) {
  setObjectName(QStringLiteral("CCorvelListView"));
  setProperty("corvelView", true);
  // A finished label goes to CommitLabel, which renames through the bridge. The address of
  // editing_ is handed over as well, and EndEdits reads that flag.
  list_->setItemDelegate(new CorvelNodeLabelDelegate(
      list_, [this](const QModelIndex& i) { return CCorvelUiBridge::NodeOfItem(list_->itemFromIndex(i)); },
      [this](const QModelIndex& i, const QString& text) { CommitLabel(list_->itemFromIndex(i), text); }, &editing_));
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
  scrollTimer_.setInterval(75);
  connect(&scrollTimer_, &QTimer::timeout, this, [this] { OnScrollTick(); });
  if (Document()) Document()->AddView(this);
}

CCorvelListView::~CCorvelListView() {
  // After hint 6 the view has already left the document, and documentGone_ keeps it from being
  // reached again.
  if (Document() && !documentGone_) Document()->RemoveView(this);
  // The list is a child widget and is deleted only after this body, so its widths can still be
  // read.
  SaveWidths();
}

// One object for the whole program, so view classes can be compared by address. As a function
// static it is ready for the registration below, whatever the start-up order.
const CorvelViewClass* CCorvelListView::Class() {
  static const CorvelViewClass c{"CCorvelListView",
                                 [](QWidget* parent, CCorvelDoc* doc) { return new CCorvelListView(doc, parent); }};
  return &c;
}

namespace {
[[maybe_unused]] const bool gRegistered = (CorvelRegisterViewClass(CCorvelListView::Class()), true);
}  // namespace

QTreeWidget* CCorvelListView::List() const { return list_; }

void CCorvelListView::resizeEvent(QResizeEvent*) { list_->setGeometry(rect()); }

void CCorvelListView::hideEvent(QHideEvent* e) {
  SaveWidths();
  CorvelNodeView::hideEvent(e);
}

CCorvelUiBridge* CCorvelListView::Bridge() const {
  // Found through its handle: the bridge may go with its node while the list
  // still shows it (the tree is taken down before the document tells its views).
  return dynamic_cast<CCorvelUiBridge*>(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(uiHandle_));
}

CorvelNode* CCorvelListView::BoundNode() const { return Bridge() ? Bridge()->Node() : nullptr; }

// Null when the row carries no node, when the view's own bridge is gone, or when no bridge is
// found for the node. OpenRow takes null to mean that the object has gone.
CCorvelUiBridge* CCorvelListView::UiOfRow(const QTreeWidgetItem* row) const {
  CorvelNode* node = CCorvelUiBridge::NodeOfItem(row);
  return node && Bridge() ? Bridge()->FindBridge(node) : nullptr;
}

void CCorvelListView::BindNodeView(CorvelFrameNodeUi* ui) { SetBridge(dynamic_cast<CCorvelUiBridge*>(ui)); }

void CCorvelListView::ReleaseNodeView() { SaveWidths(); }

void CCorvelListView::InitialUpdate() { OnUpdate(0, nullptr); }

void CCorvelListView::SaveWidths() {
  if (!Bridge()) return;
  // The same bound of ten holds in SetBridge when the widths are put back; further columns are not
  // remembered.
  const int columns = std::min(list_->columnCount(), 10);
  for (int c = 0; c < columns; ++c) Bridge()->columnWidths[c] = list_->columnWidth(c);
}

// Binds the view to another bridge, or to none. An open edit and the present widths belong to the
// old bridge, so both are settled before the handle changes. A null bridge leaves the shown rows
// standing; a new one gets its columns here and its rows from Refill.
void CCorvelListView::SetBridge(CCorvelUiBridge* ui) {
  EndEdits();
  SaveWidths();
  uiHandle_ = ui ? ui->Handle() : 0;
  if (!ui) return;
  // Painting stays off until Refill ends or the redraw flag is handled at idle, so the emptied
  // list is not seen.
  list_->setUpdatesEnabled(false);
  {
    QSignalBlocker block(list_);
    list_->clear();
    list_->setColumnCount(0);
  }
  // The rows were deleted by clear(), so a kept pointer would dangle.
  dropHighlight_ = nullptr;
  const int columns = ui->InsertColumns(list_);
  for (int c = 0; c < std::min(columns, 10); ++c)
    if (ui->columnWidths[c] > kNarrowestWidth) list_->setColumnWidth(c, ui->columnWidths[c]);
  sortColumn_ = ui->sortColumn;
  ascending_ = ui->sortAscending;
  list_->SortedHeader()->SetSort(sortColumn_, ascending_);
  pending_ |= kPendingRedraw;
  CorvelKickIdle(this);
}

void CCorvelListView::Refill() {
  if (!Bridge()) return;
  BusyCursor busy(500);
  list_->setUpdatesEnabled(false);
  {
    QSignalBlocker block(list_);
    Bridge()->FillListView(list_, true);
  }
  Sort();
  list_->setUpdatesEnabled(true);
  list_->viewport()->update();
}

// Reorders the rows in place. The selection and the current row are noted before and put back
// after, so they survive the move. Fewer than two children or a negative sort column leaves
// nothing to do.
void CCorvelListView::Sort() {
  CorvelNode* node = BoundNode();
  if (!Bridge() || !node || node->Children().size() < 2 || sortColumn_ < 0) return;
  CCorvelUiBridge::CompareFunction compare = Bridge()->GetCompareFunction(sortColumn_);
  list_->SortedHeader()->SetSort(sortColumn_, ascending_);
  const std::vector<QTreeWidgetItem*> selected = SelectedRows();
  QTreeWidgetItem* current = list_->currentItem();
  QSignalBlocker block(list_);
  CCorvelUiBridge::SortRows(list_, compare, ascending_);
  for (QTreeWidgetItem* row : selected) row->setSelected(true);
  // NoUpdate moves the current row alone; a plain call would shrink the restored selection to this
  // one row.
  if (current) list_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void CCorvelListView::OnColumnClick(int column) {
  if (!Bridge()) return;
  EndEdits();
  // Another column starts ascending, the same one flips. Going from column 0 to 2 gives true
  // whatever the flag was, and a second click on 2 gives false.
  ascending_ = column != sortColumn_ || !ascending_;
  sortColumn_ = column;
  list_->SortedHeader()->SetSort(sortColumn_, ascending_);
  list_->header()->viewport()->update();
  CCorvelUiBridge::CompareFunction compare = Bridge()->GetCompareFunction(column);
  {
    QSignalBlocker block(list_);
    CCorvelUiBridge::SortRows(list_, compare, ascending_);
  }
  // Kept in the bridge so that the next SetBridge with it starts in this order.
  Bridge()->sortColumn = sortColumn_;
  Bridge()->sortAscending = ascending_;
}

// A null node ends the loop at once, so the node of a hint can be passed without a test.
QTreeWidgetItem* CCorvelListView::RowOf(const CorvelNode* node) const {
  for (int i = 0; node && i < list_->topLevelItemCount(); ++i)
    if (CCorvelUiBridge::NodeOfItem(list_->topLevelItem(i)) == node) return list_->topLevelItem(i);
  return nullptr;
}

// In the order shown, so front() is the topmost selected row and not the one selected first.
std::vector<QTreeWidgetItem*> CCorvelListView::SelectedRows() const {
  std::vector<QTreeWidgetItem*> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(list_->topLevelItem(i));
  return rows;
}

void CCorvelListView::SelectOnly(QTreeWidgetItem* row) {
  if (!row) return;
  list_->clearSelection();
  list_->setCurrentItem(row);
  row->setSelected(true);
  list_->scrollToItem(row);
}

// Flags add up until the idle message comes, so ten additions in a row cost one sort.
void CCorvelListView::Post(int flags) {
  pending_ |= flags;
  CorvelKickIdle(this);
}

void CCorvelListView::RewriteRow(QTreeWidgetItem* row) {
  CCorvelUiBridge* ui = UiOfRow(row);
  CorvelNode* node = CCorvelUiBridge::NodeOfItem(row);
  if (!ui || !node) return;
  row->setText(0, Q(node->Name()));
  ui->FillSubItems(list_, row);
}

// Row hints act on direct children of the bound node only. The hint's node may be null, as may the
// bound node once its bridge has gone.
void CCorvelListView::OnUpdate(int hint, const CCorvelHint* object) {
  CorvelNode* p = object ? object->node : nullptr;
  CorvelNode* bound = BoundNode();
  switch (hint) {
    case 0:
      Refill();
      break;
    case 1:
    case 14:
      // Climbs from the bound node to the root: a change in the bound node or in any ancestor
      // refills the list, a change elsewhere does not. The break leaves the loop, not the switch.
      for (CorvelNode* n = bound; n && p; n = n->Parent())
        if (n == p) {
          Refill();
          break;
        }
      break;
    case 2:
      // The RowOf test keeps a repeated hint from giving a node a second row.
      if (p && bound && p->Parent() == bound && !RowOf(p) && Bridge()) {
        list_->setUpdatesEnabled(false);
        QSignalBlocker block(list_);
        if (Bridge()->InsertListItem(p, list_, list_->topLevelItemCount(), false)) {
          // The sort flag marks a running burst. The first addition finds it clear, drops the old
          // selection and posts it below; a second one before the next idle finds it set and joins
          // the selection.
          QTreeWidgetItem* row = list_->topLevelItem(list_->topLevelItemCount() - 1);
          // The rows of one burst of additions all end up selected.
          if (!(pending_ & kPendingSort)) list_->clearSelection();
          row->setSelected(true);
          list_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
        Post(kPendingRedraw | kPendingSort);
      }
      break;
    case 3:
      if (p && bound && p->Parent() == bound)
        if (QTreeWidgetItem* row = RowOf(p)) {
          // The edit ends while the row still exists, because committing reads the row and may
          // rewrite it.
          if (row == cellRow_) EndEdits();
          if (row == dropHighlight_) dropHighlight_ = nullptr;
          QSignalBlocker block(list_);
          delete row;
        }
      break;
    case 4:
      if (p && bound && p->Parent() == bound)
        if (QTreeWidgetItem* row = RowOf(p)) {
          RewriteRow(row);
          Post(kPendingSort);
        }
      break;
    case 5: {
      const auto* record = object ? reinterpret_cast<const ChangeRecord*>(object->value) : nullptr;
      if (!record) break;
      // These kinds can alter the shown texts, and with them the sort order, so the row is
      // rewritten now and sorted at idle.
      if (record->kind == kChangeName || record->kind == kChangeCategory || record->kind == kChangeSampleData) {
        if (QTreeWidgetItem* row = RowOf(p)) {
          RewriteRow(row);
          Post(kPendingSort);
        }
      } else if (record->kind == kChangeAdded || record->kind == kChangeRenumbered) {
        Post(kPendingSort);
      }
      break;
    }
    case 15:
      Post(kPendingSort);
      break;
    case 6:
      SetBridge(nullptr);
      // The document is going: the view must not reach it again.
      if (Document()) Document()->RemoveView(this);
      // Read by the destructor, which would otherwise remove the view a second time.
      documentGone_ = true;
      break;
    case 9:
    case 13:
      if (p && p->HasFlag(kNodeSamplerMemory)) {
        // Unbinding leaves the rows standing, so this case clears them itself.
        SetBridge(nullptr);
        QSignalBlocker block(list_);
        list_->clear();
        dropHighlight_ = nullptr;
      }
      break;
    case 16:
      if (p && p->HasFlag(kNodeLibraryRoot)) Post(kPendingRefill);
      break;
    default:
      break;
  }
}

void CCorvelListView::OnIdleUpdate() {
  if (pending_ & kPendingRefill) {
    // Refill sorts and repaints by itself, so it settles all three flags. Here and below a flag is
    // cleared before its work, so one posted meanwhile is kept for the next idle.
    pending_ &= ~(kPendingRefill | kPendingSort | kPendingRedraw);
    Refill();
  }
  if (pending_ & kPendingSort) {
    pending_ &= ~kPendingSort;
    Sort();
    const std::vector<QTreeWidgetItem*> selected = SelectedRows();
    // Sorting may have carried freshly added rows out of sight; the topmost selected one is
    // brought back into view.
    if (!selected.empty()) list_->scrollToItem(selected.front());
  }
  if (pending_ & kPendingRedraw) {
    pending_ &= ~kPendingRedraw;
    list_->setUpdatesEnabled(true);
    list_->viewport()->update();
  }
}

bool CCorvelListView::event(QEvent* e) {
  auto* m = dynamic_cast<CorvelMessageEvent*>(e);
  if (!m) return CorvelNodeView::event(e);
  if (e->type() == UWM_IDLE_UPDATE) {
    OnIdleUpdate();
  } else if (e->type() == UWM_SELECT_OBJECTS) {
    // The sender's own vector, passed as a number and filled in place. Rows without a bridge are
    // left out, so it can be shorter than the selection.
    auto* out = reinterpret_cast<std::vector<void*>*>(m->wParam);
    if (out) {
      out->clear();
      for (QTreeWidgetItem* row : SelectedRows())
        if (CCorvelUiBridge* ui = UiOfRow(row)) out->push_back(ui);
    }
  } else if (e->type() == UWM_SELECT_LIST_ITEMS) {
    // Adds to the present selection; nodes without a row are passed over.
    if (auto* nodes = reinterpret_cast<std::vector<CorvelNode*>*>(m->wParam))
      for (CorvelNode* n : *nodes)
        if (QTreeWidgetItem* row = RowOf(n)) {
          row->setSelected(true);
          list_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
  } else if (e->type() == UWM_EDIT_NEW_ITEM_LABEL) {
    // Found by handle, so a bridge that has gone in the meantime starts no edit.
    auto* ui = dynamic_cast<CCorvelUiBridge*>(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(m->lParam));
    if (QTreeWidgetItem* row = ui ? RowOf(ui->Node()) : nullptr) {
      list_->scrollToItem(row);
      SelectOnly(row);
      list_->editItem(row, 0);
    }
  } else {
    return CorvelNodeView::event(e);
  }
  return true;
}

bool CCorvelListView::RouteToFrame(int id) {
  // False when the view stands in a window that is no main frame, or when the frame declines the
  // command.
  auto* frame = dynamic_cast<CMainFrame*>(window());
  return frame && frame->RouteCommand(id);
}

// May delete the row, so callers must not use it afterwards.
void CCorvelListView::OpenRow(QTreeWidgetItem* row) {
  CCorvelUiBridge* ui = UiOfRow(row);
  if (!ui) {
    // The object went while its row stayed: the row goes too.
    if (row) {
      if (row == cellRow_) EndEdits();
      if (row == dropHighlight_) dropHighlight_ = nullptr;
      QSignalBlocker block(list_);
      delete row;
    }
    ShowFormattedMessage(kMessageObjectGone, CorvelSystemIcon::kWarning);
    return;
  }
  // Posted: showing the node may replace this view.
  CorvelPostMessage(window(), UWM_SELECT_NODE, ui->Handle(), 0);
}

bool CCorvelListView::OnCommand(int id) {
  const std::vector<QTreeWidgetItem*> selected = SelectedRows();
  // The bridge of a single selected row is asked before the view. With two or more rows selected,
  // only the view's own commands are handled here.
  if (selected.size() == 1)
    if (CCorvelUiBridge* ui = UiOfRow(selected.front()); ui && ui->OnCommand(id)) return true;
  if (!Bridge()) return false;
  switch (id) {
    case kCmdOpen:
      if (!selected.empty()) OpenRow(selected.front());
      // Taken as handled even with nothing selected, so the command goes no further.
      return true;
    case kCmdRename:
      if (selected.size() == 1) {
        CorvelNode* node = CCorvelUiBridge::NodeOfItem(selected.front());
        if (node && node->HasFlag(kNodeRenamable)) list_->editItem(selected.front(), 0);
      }
      return true;
    case kCmdSelectAll:
      list_->selectAll();
      if (list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
      return true;
    default:
      return false;
  }
}

bool CCorvelListView::OnUpdateCommand(CorvelCommandUpdate* update) {
  const std::vector<QTreeWidgetItem*> selected = SelectedRows();
  if (selected.size() == 1)
    if (CCorvelUiBridge* ui = UiOfRow(selected.front()); ui && ui->OnUpdateCommand(update)) return true;
  if (!Bridge()) return false;
  if (update->id == kCmdOpen) {
    CCorvelUiBridge* ui = selected.empty() ? nullptr : UiOfRow(selected.front());
    // A node without a view class, or with the null view, has nothing to open.
    update->enabled = ui && ui->ViewClass() && ui->ViewClass() != CNullView::Class();
    return true;
  }
  if (update->id == kCmdRename) {
    CorvelNode* node = selected.size() == 1 ? CCorvelUiBridge::NodeOfItem(selected.front()) : nullptr;
    // Needs the list's focus, so the command is off while an editor or another pane has it.
    update->enabled = node && node->HasFlag(kNodeRenamable) && list_->hasFocus();
    return true;
  }
  if (update->id == kCmdSelectAll) {
    update->enabled = list_->topLevelItemCount() > 0;
    return true;
  }
  return false;
}

// True means the key is used up, even if the frame declined the command or several rows kept Enter
// from opening one. Other keys go back to the list.
bool CCorvelListView::OnKey(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Backspace:
      RouteToFrame(kCmdGoBack);
      return true;
    case Qt::Key_Delete:
      RouteToFrame(kCmdDelete);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (SelectedRows().size() == 1) OpenRow(SelectedRows().front());
      return true;
    case Qt::Key_F2:
      OnCommand(kCmdRename);
      return true;
    default:
      return false;
  }
}

void CCorvelListView::CommitLabel(QTreeWidgetItem* row, const QString& text) {
  CCorvelUiBridge* ui = UiOfRow(row);
  if (!ui) return;
  ui->Rename(text.toStdU16String());
  // The text is read back from the node, so the row shows the name it really has after Rename and
  // not what was typed.
  if (CorvelNode* node = CCorvelUiBridge::NodeOfItem(row)) row->setText(0, Q(node->Name()));
}

void CCorvelListView::OnPress(QMouseEvent* e) {
  pressAt_ = e->position().toPoint();
  pressed_ = e->button() == Qt::LeftButton;
}

void CCorvelListView::OnRelease(QMouseEvent* e) {
  if (!pressed_ || e->button() != Qt::LeftButton) return;
  pressed_ = false;
  // A click that did not become a drag edits the cell under it.
  const QPoint p = e->position().toPoint();
  const int d = QApplication::startDragDistance();
  // With a drag distance of 10, a press at x 100 and a release at x 112 differ by 12, so no edit
  // starts; a release at 110 still counts as a click.
  if (std::abs(p.x() - pressAt_.x()) > d || std::abs(p.y() - pressAt_.y()) > d) return;
  QTreeWidgetItem* row = list_->itemAt(p);
  const int column = list_->columnAt(p.x());
  // Column 0 is the label, which is edited through the delegate, and -1 means a point beyond the
  // last column.
  if (!row || column <= 0) return;
  if (CCorvelUiBridge* ui = UiOfRow(row)) {
    QLineEdit* edit = ui->BeginLabelEdit(list_, row, column);
    if (!edit) return;
    // The former edit is committed before cellEdit_ is overwritten; otherwise its text would be
    // lost.
    EndEdits();
    cellEdit_ = edit;
    cellRow_ = row;
    cellColumn_ = column;
    SelectOnly(row);
    QRect cell = list_->visualItemRect(row);
    cell.setLeft(list_->header()->sectionViewportPosition(column));
    // Cut off at the right edge of the viewport: a column 100 wide that starts at 250 in a
    // viewport of 300 gets an editor 50 wide.
    cell.setWidth(std::min(list_->columnWidth(column), list_->viewport()->width() - cell.left()));
    edit->setParent(list_->viewport());
    edit->setGeometry(cell);
    // Only the horizontal bits are kept, and none set means left. The ?: without a middle operand
    // is a GCC and Clang extension.
    edit->setAlignment(Qt::Alignment(row->textAlignment(column)) & Qt::AlignHorizontal_Mask ?: Qt::AlignLeft);
    edit->show();
    edit->setFocus();
    connect(edit, &QLineEdit::editingFinished, this, [this] { CommitCellEdit(); });
  }
}

QLineEdit* CCorvelListView::EditSubItem(QTreeWidgetItem* row, int column) {
  if (!row || column <= 0 || list_->columnWidth(column) < 5) return nullptr;
  CCorvelUiBridge* ui = UiOfRow(row);
  if (!ui) return nullptr;
  SelectOnly(row);
  list_->scrollToItem(row);
  QLineEdit* edit = ui->BeginLabelEdit(list_, row, column);
  return edit;
}

void CCorvelListView::CommitCellEdit() {
  QLineEdit* edit = cellEdit_;
  if (!edit) return;
  // Cleared before anything else: hiding a focused editor can emit editingFinished again, and that
  // second call must find null and return.
  cellEdit_ = nullptr;
  QTreeWidgetItem* row = cellRow_;
  const int column = cellColumn_;
  cellRow_ = nullptr;
  cellColumn_ = -1;
  CCorvelUiBridge* ui = row ? UiOfRow(row) : nullptr;
  const bool changed = ui && ui->CommitColumnEdit(column, edit->text().toStdU16String());
  edit->hide();
  // Not deleted at once, since this may be running inside the editor's own signal.
  edit->deleteLater();
  if (changed) {
    if (row) RewriteRow(row);
    // The new text may belong elsewhere in the order. A refused edit leaves the row and the order
    // alone.
    Sort();
  }
}

void CCorvelListView::EndEdits() {
  if (cellEdit_) CommitCellEdit();
  // An open label editor is ended by giving the focus to the list.
  if (editing_ && list_->currentItem()) list_->setFocus();
}

void CCorvelListView::ShowContextMenu(const QPoint& viewportPoint, bool fromKeyboard) {
  EndEdits();
  QTreeWidgetItem* row = nullptr;
  QPoint at;
  if (fromKeyboard) {
    // From the keyboard the menu opens at the mouse pointer, for the topmost selected row or else
    // the first row. An empty list gets no menu.
    at = QCursor::pos();
    const std::vector<QTreeWidgetItem*> selected = SelectedRows();
    row = !selected.empty() ? selected.front() : list_->topLevelItem(0);
    if (!row) return;
  } else {
    row = list_->itemAt(viewportPoint);
    at = list_->viewport()->mapToGlobal(viewportPoint);
  }
  std::unique_ptr<QMenu> menu;
  if (row) {
    // A row whose bridge has gone gives no menu; a click on free space gets the list's own.
    if (CCorvelUiBridge* ui = UiOfRow(row)) menu.reset(ui->GetContextMenu(true));
  } else {
    menu.reset(FirstPopup(kSpaceMenu));
  }
  if (!menu) return;
  QAction* chosen = CorvelTrackMenu(menu.get(), at);
  // The id is copied out first, because the chosen action dies with the menu.
  const int id = chosen ? chosen->data().toInt() : 0;
  menu.reset();
  if (id > 0) RouteToFrame(id);
}

void CCorvelListView::StartDrag() {
  CCorvelUiBridgeDataSource& source = CorvelListDragSource();
  // Rows without a bridge are skipped, and with none left no drag begins.
  for (QTreeWidgetItem* row : SelectedRows())
    if (CCorvelUiBridge* ui = UiOfRow(row)) source.Bridges().push_back(ui);
  if (!source.Bridges().empty()) source.DragSelection(list_);
}

// Colours one row at most. The former row is written to here, which is why hint 3 and OpenRow null
// the pointer before they delete a highlighted row.
void CCorvelListView::SetHighlight(QTreeWidgetItem* row) {
  if (dropHighlight_ == row) return;
  if (dropHighlight_)
    for (int c = 0; c < list_->columnCount(); ++c) dropHighlight_->setBackground(c, QBrush());
  dropHighlight_ = row;
  if (row)
    for (int c = 0; c < list_->columnCount(); ++c)
      row->setBackground(c, palette().brush(QPalette::Highlight).color().lighter(160));
}

void CCorvelListView::OnDragMove(QDragMoveEvent* e) {
  // Kept for the scroll timer, which goes on scrolling while the mouse rests near an edge.
  dragAt_ = e->position().toPoint();
  QTreeWidgetItem* row = list_->itemAt(dragAt_);
  // Free space stands for the bound node itself. A row without a bridge gives a null target and no
  // highlight.
  CCorvelUiBridge* target = row ? UiOfRow(row) : Bridge();
  SetHighlight(row && target ? row : nullptr);
  CorvelAnswerDragOver(e, target);
}

void CCorvelListView::OnDrop(QDropEvent* e) {
  QTreeWidgetItem* row = list_->itemAt(e->position().toPoint());
  // The target is worked out again from the drop point and not taken from the highlight.
  CorvelDropOn(e, row ? UiOfRow(row) : Bridge());
  EndDragFeedback();
}

void CCorvelListView::EndDragFeedback() {
  scrollTimer_.stop();
  SetHighlight(nullptr);
}

// Runs every 75 ms during a drag. In a viewport 300 high, y from 0 to 9 steps up and y from 291
// steps down. The two directions are tested apart, so a corner scrolls both ways at once.
void CCorvelListView::OnScrollTick() {
  QScrollBar* v = list_->verticalScrollBar();
  QScrollBar* h = list_->horizontalScrollBar();
  const QSize area = list_->viewport()->size();
  if (dragAt_.y() < kScrollEdge) v->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (dragAt_.y() > area.height() - kScrollEdge) v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (dragAt_.x() < kScrollEdge) h->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (dragAt_.x() > area.width() - kScrollEdge) h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

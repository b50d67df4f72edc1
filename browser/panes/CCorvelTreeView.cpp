/*
 * Keeps a QTreeWidget in step with the document's nodes and turns clicks, keys and drags on its
 * items into frame messages, routed commands and renames. Document hints enter at OnUpdate, which
 * changes the items at once but mostly leaves painting and sorting to OnIdleUpdate through the
 * flags in pending_. An item leads to its node through CCorvelUiBridge::NodeOfItem, and the node
 * to its bridge through the context's map. Several raw item pointers live on between events, so
 * deleting rows has to take them into account; DeleteChildItems does this for the rows it removes.
 * Where the caret moves without the user choosing a row, as in a re-sort or SelectUiObject,
 * signals are blocked so that the frame is not told of a selection.
 */
#include "browser/panes/CCorvelTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <memory>

#include "app/BusyCursor.h"
#include "app/CRestrictedEdit.h"
#include "app/CorvelAppSettings.h"
#include "app/CorvelMessages.h"
#include "browser/CorvelNode.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "commands/framework/Command.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Hints the trees answer (the document's codes).
enum : int {
  kHintFirstUpdate = 0,
  kHintChildrenEnumerated = 1,
  kHintUiCreated = 2,
  kHintUiDestroyed = 3,
  kHintRenamed = 4,
  kHintChanged = 5,
  kHintClosing = 6,
  kHintMemoryReplaced = 9,
  kHintLibraryIndexing = 13,
  kHintLibraryIndexed = 14,
  kHintObjectsNumbered = 15,
  kHintSearchChanged = 16,
};

constexpr int kCmdBack = 32782;
constexpr int kCmdDelete = 32789;
constexpr int kPlaybackCommands[] = {32882, 32883, 32884, 33305};
// Distance in pixels from the viewport's top or bottom within which a drag scrolls. At the top, y
// = 9 scrolls and y = 10 does not; in a viewport 300 high, y = 291 scrolls and y = 290 does not.
constexpr int kScrollEdge = 10;

// The settings are loaded again on each call, so a changed option takes effect at the next
// selection without the tree being told.
bool ExpandWhenSelected() {
  CorvelAppSettings s;
  s.Load();
  return s.expandTreeItemsWhenSelected;
}
}  // namespace

CCorvelTreeView::CCorvelTreeView(const CorvelBrowserContext& context, QWidget* parent)
    : CorvelMessageWindow<QTreeWidget>(parent), context_(context) {
  setProperty("corvelView", true);
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt must not open an editor by itself on a key or click; editing starts through explicit
  // editItem calls, after the checks made there.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The delegate also receives the address of editing_, which the code here only reads: it holds
  // back refreshes and label clicks while an editor is open.
  setItemDelegate(new CorvelNodeLabelDelegate(
      this, [this](const QModelIndex& i) { return NodeOf(itemFromIndex(i)); },
      [this](const QModelIndex& i, const QString& text) { CommitLabel(itemFromIndex(i), text); }, &editing_));
  setDragEnabled(true);
  setAcceptDrops(true);
  // SetHighlight paints the row under a drag instead of Qt's own indicator.
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setUniformRowHeights(true);
  header()->setStretchLastSection(true);
  CCorvelUiBridge::FollowExpansion(this, context_.map);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnExpanded(item); });
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { OnCurrentChanged(now, before); });
  scrollTimer_.setInterval(kScrollTimerMs);
  connect(&scrollTimer_, &QTimer::timeout, this, [this] { OnScrollTick(); });

  OnMessage(UWM_IDLE_UPDATE, [this](quintptr, qintptr) {
    OnIdleUpdate();
    return 0;
  });
  OnMessage(UWM_EXPAND_NODE, [this](quintptr w, qintptr) {
    // The first parameter carries a node pointer. FindItem may answer with the invisible root,
    // which stands for a root node without a row and cannot be opened, so it is left out.
    if (QTreeWidgetItem* item = FindItem(reinterpret_cast<CorvelNode*>(w)); item && item != invisibleRootItem())
      item->setExpanded(true);
    return 0;
  });
  OnMessage(UWM_OBJECT_NUMBERS_CHANGED, [this](quintptr, qintptr) {
    RefreshLabels();
    return 0;
  });
  OnMessage(UWM_SELECT_OBJECTS, [this](quintptr w, qintptr) {
    // The vector belongs to the sender; it is emptied and then gets at most one bridge. The
    // highlighted row goes before the current one, so that a command from a context menu acts on
    // the row that was right-clicked.
    auto* list = reinterpret_cast<std::vector<void*>*>(w);
    if (!list) return 0;
    list->clear();
    QTreeWidgetItem* item = dropHighlight_ ? dropHighlight_ : currentItem();
    if (CCorvelUiBridge* ui = item ? UiOf(item) : nullptr) list->push_back(ui);
    return 0;
  });
  OnMessage(UWM_EDIT_NEW_ITEM_LABEL, [this](quintptr, qintptr l) {
    auto* ui = CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(static_cast<quintptr>(l));
    // The cast gives null both for a handle with no object and for a UI object that is not a
    // bridge, and the request then ends here.
    auto* bridge = dynamic_cast<CCorvelUiBridge*>(ui);
    if (!bridge || !bridge->Node()) return 0;
    // The parent is opened before the new node's row is looked for: opening can populate the
    // parent, and the row may not exist until then.
    if (QTreeWidgetItem* parent = FindItem(bridge->Node()->Parent()); parent && parent != invisibleRootItem())
      parent->setExpanded(true);
    if (QTreeWidgetItem* item = FindItem(bridge->Node()); item && item != invisibleRootItem()) {
      scrollToItem(item);
      setCurrentItem(item);
      editItem(item, 0);
    }
    return 0;
  });
  if (context_.doc) context_.doc->AddView(this);
}

CCorvelTreeView::~CCorvelTreeView() { LeaveDocument(); }

// Clearing the pointer makes a second call do nothing. That happens in normal use, when
// kHintClosing has already left the document and the destructor runs later.
void CCorvelTreeView::LeaveDocument() {
  if (context_.doc) context_.doc->RemoveView(this);
  context_.doc = nullptr;
}

// Only a node that was found is cached. While there is none, each call searches again, so a root
// node created later is picked up, as is a new one after OnUpdate has reset root_.
CorvelNode* CCorvelTreeView::GetRootNode() {
  if (!root_ && context_.root) root_ = context_.root->FindChildByKind(RootKind());
  return root_;
}

int CCorvelInstrumentTreeView::RootKind() const { return kNodeInstrument; }
int CCorvelSystemTreeView::RootKind() const { return kNodeDesktop; }
int CCorvelLibraryTreeView::RootKind() const { return kNodeLibrary; }

// Climbs the parents until it meets the root. The root counts as being inside itself, and without
// a root no node is inside.
bool CCorvelTreeView::InRoot(const CorvelNode* node) const {
  CorvelNode* root = const_cast<CCorvelTreeView*>(this)->GetRootNode();
  for (const CorvelNode* n = node; n && root; n = n->Parent())
    if (n == root) return true;
  return false;
}

// The invisible root item answers for the root node, so callers can treat the top level like any
// other row.
CorvelNode* CCorvelTreeView::NodeOf(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  if (item == const_cast<CCorvelTreeView*>(this)->invisibleRootItem())
    return const_cast<CCorvelTreeView*>(this)->GetRootNode();
  return CCorvelUiBridge::NodeOfItem(item);
}

CCorvelUiBridge* CCorvelTreeView::UiOf(const QTreeWidgetItem* item) const {
  CorvelNode* node = NodeOf(item);
  return node && context_.map ? context_.map->Find(node) : nullptr;
}

// Walks the rows depth first instead of keeping an index, so the cost grows with the size of the
// tree. Null can mean a node of another tree, but also one of this tree that has no row yet.
QTreeWidgetItem* CCorvelTreeView::FindItem(const CorvelNode* node) const {
  if (!node || !InRoot(node)) return nullptr;
  auto* self = const_cast<CCorvelTreeView*>(this);
  std::vector<QTreeWidgetItem*> stack;
  QTreeWidgetItem* top = self->invisibleRootItem();
  for (int i = top->childCount() - 1; i >= 0; --i) stack.push_back(top->child(i));
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    if (CCorvelUiBridge::NodeOfItem(item) == node) return item;
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  // A root the tree does not show is its top level.
  return node == self->GetRootNode() ? self->invisibleRootItem() : nullptr;
}

// Adds rows for the children a node already has, at every depth, without asking nodes to load
// more. A hidden child is skipped with its whole subtree. A child that is merely not shown passes
// its own children up: if folder F holds such a node with X and Y below it, X and Y become rows of
// F.
void CCorvelTreeView::PopulateItems(CorvelNode* node, QTreeWidgetItem* parent) {
  if (!node || !parent) return;
  for (CorvelNode* c : node->Children()) {
    // Matters when the walk starts at the document's root, as on the first update: the other
    // trees' root nodes are among its children.
    if (!InRoot(c)) continue;
    CCorvelUiBridge* ui = context_.map ? context_.map->Find(c) : nullptr;
    if (!ui || ui->hidden) continue;
    ui->UpdateIcons();
    QTreeWidgetItem* item = parent;
    if (ui->shownInTree) {
      item = ui->InsertTreeItem(this, parent == invisibleRootItem() ? nullptr : parent);
      if (item) item->setText(0, Q(ui->GetDisplayName()));
    }
    if (!item) continue;
    if (!c->Children().empty()) PopulateItems(c, item);
    // The children of a node without a row went into the parent's row, so it is that row whose
    // children mark has to be updated.
    if (!ui->shownInTree && parent != invisibleRootItem()) ui->UpdateTreeItemChildren(parent);
  }
}

// The item itself survives and only the rows below it are replaced, so pointers to the item stay
// valid while pointers to rows below it do not. The top level has neither text nor icon, hence the
// checks on top.
void CCorvelTreeView::RebuildItem(QTreeWidgetItem* item) {
  if (!item) return;
  CorvelNode* node = NodeOf(item);
  CCorvelUiBridge* ui = UiOf(item);
  if (!node || !ui) return;
  const bool top = item == invisibleRootItem();
  if (!top) item->setText(0, Q(ui->GetDisplayName()));
  ui->UpdateIcons();
  if (!top) item->setIcon(0, ui->TreeIcon(item->isExpanded()));
  DeleteChildItems(item);
  PopulateItems(node, item);
  if (!top) ui->UpdateTreeItemChildren(item);
}

// True only for rows strictly below the ancestor: an item is not under itself. Top-level rows have
// a null parent, so the invisible root is never found this way and callers must treat it
// separately.
static bool IsUnder(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
  for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
    if (p == ancestor) return true;
  return false;
}

void CCorvelTreeView::DeleteChildItems(QTreeWidgetItem* item) {
  // The view remembers items between events (a pending resort, the drop
  // highlight, the caret to restore); none may outlive the rows it names.
  // Top-level rows have no parent item, so the invisible root owns everything.
  const bool top = item == invisibleRootItem();
  auto gone = [&](const QTreeWidgetItem* held) { return held && held != item && (top || IsUnder(held, item)); };
  // The pending sort moves up to the surviving item instead of being dropped, since the new rows
  // still need it. If it was to start at C below B below A, deleting the children of A makes it
  // start at A.
  if (gone(resortItem_)) resortItem_ = item;
  if (gone(dropHighlight_)) dropHighlight_ = nullptr;
  if (gone(rememberedCaret_)) rememberedCaret_ = nullptr;
  if (gone(pressedItem_)) pressedItem_ = nullptr;
  for (QTreeWidgetItem* child : item->takeChildren()) delete child;
}

// Asks the node for its children only while the item has no rows. No rows are made here; they come
// from the handling of the document's hints.
void CCorvelTreeView::EnsureItemPopulated(QTreeWidgetItem* item) {
  if (!item || item->childCount() > 0) return;
  BusyCursor busy(500);
  CorvelNode* node = NodeOf(item);
  if (node && UiOf(item)) node->EnsurePopulated();
}

void CCorvelTreeView::OnExpanded(QTreeWidgetItem* item) {
  DrawingOff();
  EnsureItemPopulated(item);
  CCorvelUiBridge* ui = UiOf(item);
  if (ui) ui->UpdateTreeItemChildren(item);
  CorvelNode* node = NodeOf(item);
  if (node && node->Children().empty()) {
    // A later expand asks again; a folder found empty loses its button.
    QSignalBlocker block(this);
    item->setExpanded(false);
    if (ui) ui->UpdateTreeItemChildren(item);
  }
  // Painting comes back at once rather than at the idle pass, so a redraw that hints posted while
  // the node was populated is settled here. A posted sort stays pending.
  setUpdatesEnabled(true);
  pending_ &= ~kPendingRedraw;
  viewport()->update();
}

void CCorvelTreeView::OnCurrentChanged(QTreeWidgetItem* now, QTreeWidgetItem*) {
  // A caret that moves while a row is highlighted by a menu or a drag, or while the tree is taking
  // focus, is not a choice of the user and must not reach the frame.
  if (!now || dropHighlight_ || takingFocus_) return;
  // Opening a closed item reaches EnsureItemPopulated through OnExpanded, so the node is asked for
  // its children under either setting.
  if (ExpandWhenSelected())
    now->setExpanded(true);
  else
    EnsureItemPopulated(now);
  NotifySelection();
}

// The frame gets the bridge's handle rather than a pointer; 0 means that no row is current or that
// the current one has no bridge.
void CCorvelTreeView::NotifySelection() {
  QTreeWidgetItem* item = currentItem();
  CCorvelUiBridge* ui = item ? UiOf(item) : nullptr;
  if (context_.frame) CorvelSendMessage(context_.frame, UWM_SELECT_NODE, ui ? ui->Handle() : 0, 0);
}

// The way back from NotifySelection: the selection was made elsewhere and the tree only follows.
// With signals blocked OnCurrentChanged does not run, so nothing is sent back and the item is not
// populated. A null object, or one without a row, clears the selection.
void CCorvelTreeView::SelectUiObject(CCorvelUiBridge* ui) {
  QTreeWidgetItem* item = ui ? FindItem(ui->Node()) : nullptr;
  if (item == invisibleRootItem()) item = nullptr;
  if (item) scrollToItem(item);
  if (item != currentItem()) {
    QSignalBlocker block(this);
    setCurrentItem(item);
    if (!item) clearSelection();
  }
  // A context menu's command can select another object while the menu's row is still highlighted.
  // Forgetting the old caret keeps ShowContextMenu from putting it back over the new selection.
  if (item) rememberedCaret_ = nullptr;
}

void CCorvelTreeView::focusInEvent(QFocusEvent* e) {
  // On gaining focus Qt makes the first row current if none is. The flag keeps OnCurrentChanged
  // from reporting that as a selection, so it has to be set before the base handler runs.
  takingFocus_ = true;
  QTreeWidget::focusInEvent(e);
  CorvelFrameNodeUi* current = context_.currentUi ? context_.currentUi() : nullptr;
  auto* bridge = dynamic_cast<CCorvelUiBridge*>(current);
  QTreeWidgetItem* item = bridge ? FindItem(bridge->Node()) : nullptr;
  if (!item || item == invisibleRootItem()) {
    // Clicking the same item again then reports a selection.
    QSignalBlocker block(this);
    setCurrentItem(nullptr);
    clearSelection();
  }
  takingFocus_ = false;
}

// This is a switch, not a counter: after any number of calls a single setUpdatesEnabled(true)
// restores painting. Code that calls it therefore relies on a redraw being posted, or on painting
// being switched on directly as in OnExpanded.
void CCorvelTreeView::DrawingOff() { setUpdatesEnabled(false); }

void CCorvelTreeView::Post(int flags) {
  pending_ |= flags;
  CorvelKickIdle(this);
}

// Widens the one pending sort so that it covers both requests. Requests for two sibling folders
// merge into their parent; a null item stands for the whole tree.
void CCorvelTreeView::MergeResortItem(QTreeWidgetItem* item) {
  if (!item) item = invisibleRootItem();
  resortItem_ = resortPending_ ? CommonAncestor(resortItem_, item) : item;
  resortPending_ = true;
}

// Leaves the tree empty and root_ as it was; a caller that is losing the root node itself resets
// root_ first.
void CCorvelTreeView::ClearAll() {
  DrawingOff();
  dropHighlight_ = nullptr;
  rememberedCaret_ = nullptr;
  resortItem_ = nullptr;
  resortPending_ = false;
  {
    QSignalBlocker block(this);
    clear();
  }
  Post(kPendingRedraw);
}

void CCorvelTreeView::OnUpdate(int hint, const CCorvelHint* object) {
  CorvelNode* node = object ? object->node : nullptr;
  if (hint == kHintFirstUpdate) {
    ClearAll();
    // Starts at the document's root rather than at this tree's, so that the tree's root node can
    // get a row of its own. InRoot filters out its siblings.
    if (GetRootNode()) PopulateItems(context_.root, invisibleRootItem());
    return;
  }
  // A hint about a node outside this tree's root is another tree's.
  if (!node || !InRoot(node)) {
    if (hint == kHintUiDestroyed && node && node == root_) root_ = nullptr;
    return;
  }
  CCorvelUiBridge* ui = context_.map ? context_.map->Find(node) : nullptr;
  switch (hint) {
    case kHintChildrenEnumerated:
    case kHintLibraryIndexed:
      OnRefreshHint(hint, node);
      break;
    case kHintUiCreated:
      OnNodeAdded(node);
      break;
    case kHintUiDestroyed: {
      QTreeWidgetItem* item = FindItem(node);
      // The cached root has to be forgotten here, or later InRoot checks would compare against a
      // node that is gone.
      if (node == root_) {
        root_ = nullptr;
        ClearAll();
        break;
      }
      if (item && item != invisibleRootItem() && ui) {
        DrawingOff();
        if (dropHighlight_ == item || IsUnder(dropHighlight_, item)) dropHighlight_ = nullptr;
        rememberedCaret_ = nullptr;
        // The pending sort may start at the row being deleted or below it. Widening it to the
        // whole tree avoids finding out.
        if (resortPending_) resortItem_ = invisibleRootItem();
        QSignalBlocker block(this);
        // The parent is read first because deleting the item takes it out of the tree, along with
        // the rows below it.
        QTreeWidgetItem* parent = item->parent();
        delete item;
        // The node has left its parent's children already: the parent's
        // expander goes with its last child, and an emptied folder closes,
        // so that a later expand asks for its children again.
        if (CCorvelUiBridge* pui = parent ? UiOf(parent) : nullptr) {
          pui->UpdateTreeItemChildren(parent);
          if (parent->childCount() == 0) parent->setExpanded(false);
        }
        Post(kPendingRedraw);
      }
      break;
    }
    case kHintRenamed:
      if (QTreeWidgetItem* item = FindItem(node); item && item != invisibleRootItem() && ui)
        item->setText(0, Q(ui->GetDisplayName()));
      break;
    case kHintChanged:
      OnNodeChangedHint(node, object->value);
      break;
    case kHintClosing:
      ClearAll();
      LeaveDocument();
      break;
    case kHintMemoryReplaced:
      if (node->GetKind() == kNodeInstrument) ClearAll();
      break;
    case kHintLibraryIndexing:
      if (node->GetKind() == kNodeLibrary) {
        // No redraw is posted, unlike in ClearAll, so painting stays off until something later
        // restores it, as OnRefreshHint does when it rebuilds the rows on kHintLibraryIndexed.
        DrawingOff();
        QSignalBlocker block(this);
        clear();
        dropHighlight_ = rememberedCaret_ = nullptr;
        resortPending_ = false;
      }
      break;
    case kHintObjectsNumbered: {
      QTreeWidgetItem* item = FindItem(node);
      MergeResortItem(item ? item : invisibleRootItem());
      Post(kPendingSort);
      break;
    }
    case kHintSearchChanged:
      if (QTreeWidgetItem* item = FindItem(node)) {
        DrawingOff();
        RebuildItem(item);
        Post(kPendingRedraw);
      }
      break;
    default:
      break;
  }
}

void CCorvelTreeView::OnRefreshHint(int hint, CorvelNode* node) {
  // Rebuilding could delete the row whose label is being edited, so the hint is passed over while
  // an editor is open.
  if (EditingLabel()) return;
  BusyCursor busy(2000);
  QTreeWidgetItem* item = FindItem(node);
  CCorvelUiBridge* ui = context_.map ? context_.map->Find(node) : nullptr;
  // The node should have a row but has none yet. It is inserted below its parent's row, or at the
  // top level when the parent has no row.
  if (!item && ui && ui->shownInTree && !ui->hidden) {
    ui->UpdateIcons();
    QTreeWidgetItem* parent = FindItem(node->Parent());
    if (parent == invisibleRootItem()) parent = nullptr;
    item = ui->InsertTreeItem(this, parent);
    if (item) item->setText(0, Q(ui->GetDisplayName()));
    if (parent)
      if (CCorvelUiBridge* pui = UiOf(parent)) pui->UpdateTreeItemChildren(parent);
  }
  // A node that is not shown has no row to refresh, so the refresh falls back to the whole top
  // level.
  if (!item) item = invisibleRootItem();
  DrawingOff();
  if (hint == kHintChildrenEnumerated) {
    RebuildItem(item);
  } else {
    // After indexing only the direct children get rows, whereas RebuildItem descends through all
    // the children already loaded.
    DeleteChildItems(item);
    CorvelNode* of = NodeOf(item);
    for (CorvelNode* c : of ? of->Children() : std::vector<CorvelNode*>{}) {
      CCorvelUiBridge* cui = context_.map ? context_.map->Find(c) : nullptr;
      if (!cui) continue;
      cui->UpdateIcons();
      if (QTreeWidgetItem* ci = cui->InsertTreeItem(this, item == invisibleRootItem() ? nullptr : item))
        ci->setText(0, Q(cui->GetDisplayName()));
    }
  }
  if (context_.refreshTitle) context_.refreshTitle();
  Post(kPendingRedraw);
}

void CCorvelTreeView::OnNodeAdded(CorvelNode* node) {
  CCorvelUiBridge* ui = context_.map ? context_.map->Find(node) : nullptr;
  if (!ui || !ui->shownInTree || ui->hidden) return;
  ui->UpdateIcons();
  DrawingOff();
  // The row is placed under the bridge's owner, which is asked for separately from the node's
  // parent; the sort check further down uses the node's parent.
  CCorvelUiBridge* owner = ui->Owner();
  QTreeWidgetItem* parent = owner ? FindItem(owner->Node()) : nullptr;
  if (!parent) parent = invisibleRootItem();
  // The node may have a row here already, for instance from PopulateItems, and must not get a
  // second one. Only this parent's direct rows are checked, which is cheaper than FindItem.
  bool exists = false;
  for (int i = 0; i < parent->childCount() && !exists; ++i) exists = CCorvelUiBridge::NodeOfItem(parent->child(i)) == node;
  if (!exists) {
    QTreeWidgetItem* item = ui->InsertTreeItem(this, parent == invisibleRootItem() ? nullptr : parent);
    if (item) {
      item->setText(0, Q(ui->GetDisplayName()));
      ui->UpdateTreeItemChildren(item);
    }
    if (parent != invisibleRootItem())
      if (CCorvelUiBridge* pui = UiOf(parent)) pui->UpdateTreeItemChildren(parent);
  }
  if (CorvelNode* p = node->Parent(); p && (p->Flags() & (kNodeFolderItem | kNodeHoldsObjects))) {
    MergeResortItem(parent);
    Post(kPendingSort);
  }
  Post(kPendingRedraw);
}

void CCorvelTreeView::OnNodeChangedHint(CorvelNode* node, int64_t value) {
  // The hint's value is the address of a change record. It is read during this call and not kept.
  const auto* record = reinterpret_cast<const ChangeRecord*>(value);
  if (!record) return;
  const CorvelTag tag = record->address.type;
  // Changes to voices, zones and links are ignored here, renames included.
  if (tag == kTagVoice || tag == kTagZone || tag == kTagLink) return;
  if (record->kind == kChangeName) {
    CCorvelUiBridge* ui = context_.map ? context_.map->Find(node) : nullptr;
    if (QTreeWidgetItem* item = FindItem(node); item && item != invisibleRootItem() && ui)
      item->setText(0, Q(ui->GetDisplayName()));
  }
  // These changes can alter the order among siblings, so the sort starts at the parent. Only a
  // rename also rewrites the text.
  if (record->kind == kChangeAdded || record->kind == kChangeName || record->kind == kChangeCategory ||
      record->kind == kChangeRenumbered) {
    QTreeWidgetItem* parent = FindItem(node->Parent());
    MergeResortItem(parent ? parent : invisibleRootItem());
    Post(kPendingSort);
  }
}

// Sorting goes before the redraw, so that rows move while painting may still be off. Each request
// is cleared before it is carried out, so that one posted meanwhile is kept for the next pass.
void CCorvelTreeView::OnIdleUpdate() {
  if (pending_ & kPendingSort) {
    pending_ &= ~kPendingSort;
    QTreeWidgetItem* from = resortPending_ && resortItem_ ? resortItem_ : invisibleRootItem();
    resortPending_ = false;
    resortItem_ = nullptr;
    SortByChildOrder(from);
  }
  if (pending_ & kPendingRedraw) {
    pending_ &= ~kPendingRedraw;
    setUpdatesEnabled(true);
    viewport()->update();
  }
}

// Each call orders one level after its subtrees have been ordered. Lists of fewer than two rows
// are left untouched, and the stable sort keeps rows that compare equal in their present order.
void CCorvelTreeView::SortByChildOrder(QTreeWidgetItem* item) {
  if (!item) return;
  for (int i = 0; i < item->childCount(); ++i) SortByChildOrder(item->child(i));
  if (item->childCount() < 2) return;
  QTreeWidgetItem* current = currentItem();
  // Taking the caret's row out moves the caret to a neighbour: a re-sort
  // must not tell the frame of a selection the user never made.
  QSignalBlocker block(this);
  QList<QTreeWidgetItem*> kids = item->takeChildren();
  std::stable_sort(kids.begin(), kids.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return CCorvelUiBridge::CompareByChildOrder(CCorvelUiBridge::NodeOfItem(a), CCorvelUiBridge::NodeOfItem(b), true) <
           0;
  });
  // Taking the items out loses their open state; it is put back as it was.
  std::vector<std::pair<QTreeWidgetItem*, bool>> open;
  std::function<void(QTreeWidgetItem*)> note = [&](QTreeWidgetItem* i) {
    open.emplace_back(i, i->isExpanded());
    for (int k = 0; k < i->childCount(); ++k) note(i->child(k));
  };
  for (QTreeWidgetItem* k : kids) note(k);
  item->addChildren(kids);
  for (auto& [i, expanded] : open) i->setExpanded(expanded);
  if (current) setCurrentItem(current);
}

// Returns the lowest item that covers both, which may be one of the two. When neither contains the
// other, b climbs one level and the test repeats. With rows A{x, y} and B{z}, x and y give A; for
// x and z, b climbs from z to B and then to null, which gives the invisible root.
QTreeWidgetItem* CCorvelTreeView::CommonAncestor(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  QTreeWidgetItem* top = const_cast<CCorvelTreeView*>(this)->invisibleRootItem();
  if (!a || !b || a == top || b == top) return top;
  if (a == b) return a;
  for (QTreeWidgetItem* p = a->parent(); p; p = p->parent())
    if (p == b) return b;
  for (QTreeWidgetItem* p = b->parent(); p; p = p->parent())
    if (p == a) return a;
  return CommonAncestor(a, b->parent());
}

void CCorvelTreeView::RefreshLabels() {
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    if (item == invisibleRootItem()) return;
    if (CCorvelUiBridge* ui = UiOf(item)) item->setText(0, Q(ui->GetDisplayName()));
  };
  walk(invisibleRootItem());
}

bool CCorvelTreeView::EditingLabel() const { return editing_; }

bool CCorvelTreeView::CanEditLabel() const {
  // A right-clicked row goes before the current one, so Rename chosen from its menu edits that
  // row.
  QTreeWidgetItem* item = dropHighlight_ ? dropHighlight_ : currentItem();
  CorvelNode* node = item ? NodeOf(item) : nullptr;
  return node && item != const_cast<CCorvelTreeView*>(this)->invisibleRootItem() && node->HasFlag(kNodeRenamable);
}

bool CCorvelTreeView::EditLabel() {
  if (!CanEditLabel()) return false;
  QTreeWidgetItem* item = dropHighlight_ ? dropHighlight_ : currentItem();
  scrollToItem(item);
  editItem(item, 0);
  return true;
}

void CCorvelTreeView::CommitLabel(QTreeWidgetItem* item, const QString& text) {
  CCorvelUiBridge* ui = item ? UiOf(item) : nullptr;
  if (!ui) return;
  // A refused rename keeps the old label; either way the item shows the
  // whole label with its number, not the bare name that was edited.
  ui->Rename(text.toStdU16String());
  if (item->treeWidget() == this) item->setText(0, Q(ui->GetDisplayName()));
  if (context_.refreshTitle) context_.refreshTitle();
}

// The highlighted row's bridge gets the first try. Playback commands go to the node view only when
// no row is highlighted, and rename is handled here. False tells the caller to route the command
// on, as ShowContextMenu does.
bool CCorvelTreeView::OnCommand(int id) {
  if (dropHighlight_)
    if (CCorvelUiBridge* ui = UiOf(dropHighlight_); ui && ui->OnCommand(id)) return true;
  if (!dropHighlight_ && context_.toNodeView)
    for (int c : kPlaybackCommands)
      if (c == id && context_.toNodeView(id)) return true;
  if (id == kCmdRename) return EditLabel();
  return false;
}

void CCorvelTreeView::keyPressEvent(QKeyEvent* e) {
  QTreeWidgetItem* caret = currentItem();
  switch (e->key()) {
    case Qt::Key_Backspace:
      if (context_.route) context_.route(kCmdBack);
      return;
    case Qt::Key_Delete:
      if (context_.route) context_.route(kCmdDelete);
      return;
    case Qt::Key_F2:
      EditLabel();
      return;
    case Qt::Key_Left:
      if (!caret) return;
      // The first press closes an open item, the next one moves to its parent. On a closed
      // top-level row the key does nothing.
      if (caret->isExpanded()) {
        caret->setExpanded(false);
      } else if (caret->parent()) {
        scrollToItem(caret->parent());
        setCurrentItem(caret->parent());
      }
      return;
    case Qt::Key_Right:
      if (caret && caret->childCount() > 0) {
        scrollToItem(caret->child(0));
        setCurrentItem(caret->child(0));
      }
      return;
    default:
      QTreeWidget::keyPressEvent(e);
  }
}

QTreeWidgetItem* CCorvelTreeView::LabelUnderLeftButton(const QMouseEvent* e) const {
  if (e->button() != Qt::LeftButton || editing_) return nullptr;
  const QPoint at = e->position().toPoint();
  // visualItemRect leaves out the indentation. For a row whose rectangle starts at x = 40, a press
  // at x = 12 hits the branch and gives null, so the base class handles it.
  QTreeWidgetItem* item = itemAt(at);
  // Left of the item's rectangle lie its branch and button, which open and
  // close it as the tree itself handles them.
  return item && at.x() >= visualItemRect(item).left() ? item : nullptr;
}

void CCorvelTreeView::mousePressEvent(QMouseEvent* e) {
  pressedItem_ = LabelUnderLeftButton(e);
  if (!pressedItem_) {
    QTreeWidget::mousePressEvent(e);
    return;
  }
  pressedAt_ = e->position().toPoint();
  // The base class never sees this press and so neither selects nor starts a drag; focus is
  // therefore taken here.
  setFocus(Qt::MouseFocusReason);
  e->accept();
}

void CCorvelTreeView::mouseMoveEvent(QMouseEvent* e) {
  if (!pressedItem_) {
    QTreeWidget::mouseMoveEvent(e);
    return;
  }
  e->accept();
  // The button came up without a release reaching the tree, so the waiting press is void.
  if (!(e->buttons() & Qt::LeftButton)) {
    pressedItem_ = nullptr;
    return;
  }
  // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and 3
  // down still waits, while 6 and 4 starts the drag.
  if ((e->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  QTreeWidgetItem* item = pressedItem_;
  // Cleared before the drag, so that a release arriving afterwards does not select the row.
  pressedItem_ = nullptr;
  DragItem(item);
}

void CCorvelTreeView::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressedItem_ || e->button() != Qt::LeftButton) {
    QTreeWidget::mouseReleaseEvent(e);
    return;
  }
  QTreeWidgetItem* item = pressedItem_;
  pressedItem_ = nullptr;
  e->accept();
  // This is where a click becomes a selection: the change of current item runs OnCurrentChanged,
  // which tells the frame. A click on the row that is already current reports nothing.
  if (item != currentItem()) setCurrentItem(item);
}

void CCorvelTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (context_.frame) CorvelPostMessage(context_.frame, UWM_REFRESH_PANE);
  QTreeWidgetItem* item = LabelUnderLeftButton(e);
  if (!item) {
    QTreeWidget::mouseDoubleClickEvent(e);
    return;
  }
  // The tree's own handling looks for a press it saw itself; the first
  // click's press waited here, so the second click opens or closes the item
  // as the tree would have.
  pressedItem_ = nullptr;
  e->accept();
  if (item != currentItem()) setCurrentItem(item);
  emit itemActivated(item, 0);
  // An item that has no rows yet but shows a button can be opened too; OnExpanded then asks its
  // node for children.
  const bool hasChildren = item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
  if (itemsExpandable() && expandsOnDoubleClick() && hasChildren) item->setExpanded(!item->isExpanded());
}

void CCorvelTreeView::contextMenuEvent(QContextMenuEvent* e) {
  ShowContextMenu(e->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : e->pos(),
                  e->reason() == QContextMenuEvent::Keyboard);
}

// The highlight is only a background colour, so the current item and the selection stay as they
// are. An empty brush gives the row its normal background back.
void CCorvelTreeView::SetHighlight(QTreeWidgetItem* item) {
  if (dropHighlight_ == item) return;
  if (dropHighlight_) dropHighlight_->setBackground(0, QBrush());
  dropHighlight_ = item;
  if (item) item->setBackground(0, palette().brush(QPalette::Highlight).color().lighter(160));
}

void CCorvelTreeView::ShowContextMenu(const QPoint& viewportPoint, bool fromKeyboard) {
  QTreeWidgetItem* item = nullptr;
  QPoint at;
  if (fromKeyboard) {
    item = currentItem();
    if (!item) return;
    at = viewport()->mapToGlobal(visualItemRect(item).topLeft());
  } else {
    item = itemAt(viewportPoint);
    if (!item) return;
    at = viewport()->mapToGlobal(viewportPoint);
    // A right click on another row highlights it without selecting it, so the frame goes on
    // showing its present object while the menu is open.
    if (item != currentItem()) {
      rememberedCaret_ = currentItem();
      SetHighlight(item);
    }
  }
  CCorvelUiBridge* ui = UiOf(item);
  std::unique_ptr<QMenu> menu(ui ? ui->GetContextMenu(false) : nullptr);
  if (menu) {
    QAction* chosen = CorvelTrackMenu(menu.get(), at);
    // The id is taken out before the menu is deleted, because the action goes with it. 0 means
    // that nothing was chosen, or that the action carries no number.
    const int id = chosen ? chosen->data().toInt() : 0;
    menu.reset();
    if (id > 0 && !OnCommand(id) && context_.route) context_.route(id);
  }
  // The highlight stays until the command has run, since OnCommand and EditLabel take their target
  // from it. The old caret is then restored without telling the frame.
  if (dropHighlight_) {
    SetHighlight(nullptr);
    if (rememberedCaret_) {
      QSignalBlocker block(this);
      setCurrentItem(rememberedCaret_);
    }
    rememberedCaret_ = nullptr;
  }
}

void CCorvelTreeView::startDrag(Qt::DropActions) { DragItem(currentItem()); }

void CCorvelTreeView::DragItem(QTreeWidgetItem* item) {
  CCorvelUiBridge* ui = item ? UiOf(item) : nullptr;
  if (!ui) return;
  CCorvelUiBridgeDataSource& source = CorvelTreeDragSource();
  source.Bridges().push_back(ui);
  source.DragSelection(this);
}

void CCorvelTreeView::dragEnterEvent(QDragEnterEvent* e) {
  // Scrolling and opening run on a timer, so they go on while the cursor rests and no move events
  // arrive.
  scrollTimer_.start();
  stillTicks_ = 0;
  e->accept();
}

void CCorvelTreeView::dragMoveEvent(QDragMoveEvent* e) {
  // OnScrollTick works from this position, given in viewport coordinates.
  lastCursor_ = e->position().toPoint();
  QTreeWidgetItem* item = itemAt(lastCursor_);
  if (item && item != currentItem() && !rememberedCaret_) rememberedCaret_ = currentItem();
  SetHighlight(item);
  CorvelAnswerDragOver(e, item ? UiOf(item) : nullptr);
}

void CCorvelTreeView::EndDragFeedback() {
  scrollTimer_.stop();
  SetHighlight(nullptr);
  rememberedCaret_ = nullptr;
}

void CCorvelTreeView::dragLeaveEvent(QDragLeaveEvent* e) {
  EndDragFeedback();
  e->accept();
}

void CCorvelTreeView::dropEvent(QDropEvent* e) {
  QTreeWidgetItem* item = itemAt(e->position().toPoint());
  // The highlight is cleared only after the drop has been handled, so code running during the drop
  // can still find the target row.
  CorvelDropOn(e, item ? UiOf(item) : nullptr);
  EndDragFeedback();
}

void CCorvelTreeView::OnScrollTick() {
  QScrollBar* bar = verticalScrollBar();
  const int before = bar->value();
  if (lastCursor_.y() < kScrollEdge)
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (lastCursor_.y() > viewport()->height() - kScrollEdge)
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // While the tree scrolls, rows pass under a resting cursor, so none of them is opened.
  if (bar->value() != before) return;
  const QPoint at = lastCursor_;
  if (at == lastSeen_) {
    // The tick that first sees a position sets the count to 0, and ten more ticks at the same spot
    // open the row: 10 × 75 ms, or about 750 ms. The count then starts over.
    if (++stillTicks_ >= kStillTicksToExpand) {
      if (QTreeWidgetItem* item = itemAt(at)) item->setExpanded(true);
      stillTicks_ = 0;
    }
  } else {
    lastSeen_ = at;
    stillTicks_ = 0;
  }
}

bool CCorvelTreeView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    QTreeWidgetItem* item = itemAt(help->pos());
    // The tip is set just before the base class shows it, so it holds the description as it is at
    // that moment.
    if (CCorvelUiBridge* ui = item ? UiOf(item) : nullptr) item->setToolTip(0, Q(ui->GetDescription()));
  }
  return QTreeWidget::viewportEvent(e);
}

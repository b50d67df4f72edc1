/*
 * Ties each node of the browser's tree to a bridge object that shows it and acts for it. A map
 * holds the bridges; a factory picks class, menus and name from a table by the node's kind. As
 * nodes come, change and go, the map makes, notifies or drops bridges, and hints reach the views
 * through the document. Bridges fill rows, offer menus, pass unhandled commands to their owner and
 * hand drops to handlers registered per data format. A drag carries a key, not the nodes; a drop
 * in the same process looks the selection up by it while the drag still runs.
 */
#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelSystemUiBridges.h"

#include <QAction>
#include <QCursor>
#include <QDataStream>
#include <QIODevice>
#include <QRegularExpressionValidator>
#include <QDateTime>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <typeinfo>
#include <unordered_map>

#include "app/BusyCursor.h"
#include "app/CorvelMenuResource.h"
#include "app/CorvelDelayedFiles.h"
#include "app/CorvelDoc.h"
#include "app/CorvelIcons.h"
#include "browser/CorvelNodeIcons.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelTextUtil.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CMemoryLinksUiBridge.h"
#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelLibraryCdBridges.h"
#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "resources/CorvelResources.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }


// The loader lives inside the function, so it is built at first use and a setter called during
// another file's static initialization already finds it. Empty means the menu comes from the
// program's resources.
CorvelMenuLoader& MenuLoader() {
  static CorvelMenuLoader loader;
  return loader;
}
CorvelMenuTracker& MenuTracker() {
  static CorvelMenuTracker tracker;
  return tracker;
}

// The first popup of a menu resource's bar, or null.
QMenu* FirstPopup(QMenu* bar) {
  if (bar)
    for (QAction* a : bar->actions())
      if (a->menu()) return a->menu();
  return nullptr;
}

// Rows keep their CorvelNode pointer under this role as a void*. NodeOfItem casts it straight
// back, so the stored pointer must be a CorvelNode*, not one to a derived class.
constexpr int kNodeRole = Qt::UserRole + 1;

// Calls every pair equal, so a stable sort by a column without an order of its own leaves the rows
// as they stand.
int CompareNothing(const CorvelNode*, const CorvelNode*, bool) { return 0; }

// Case-insensitive as the system's own comparison of names: by code unit,
// ASCII letters folded.
int CompareTextNoCase(const std::u16string& a, const std::u16string& b) {
  return QString::compare(Q(a), Q(b), Qt::CaseInsensitive);
}

// The drags of this process that are running, by token; a token is never
// used twice in one run and means nothing in another process.
std::unordered_map<uint64_t, const std::vector<CCorvelUiBridge*>*>& LiveDrags() {
  // The values point at the drag source's own vector, not at a copy. An entry must therefore go
  // before that vector does, which EndDrag sees to, also from the source's destructor.
  static std::unordered_map<uint64_t, const std::vector<CCorvelUiBridge*>*> drags;
  return drags;
}
// Made once per run and kept. The clock is mixed in because the standard lets random_device return
// the same sequence on each run.
uint64_t ProcessTag() {
  static const uint64_t tag = [] {
    std::random_device r;
    return (static_cast<uint64_t>(r()) << 32) ^ r() ^ static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
  }();
  return tag;
}
uint64_t NextToken() {
  // Counting starts at 1 because a token of 0 stands for no running drag, both in EndDrag and in
  // FromPayload.
  static std::atomic<uint64_t> next{1};
  return next++;
}

// Exactly 16 characters: Payload writes that many bytes and FromPayload skips that many, so
// another length must be changed in both.
const char* const kPayloadMagic = "TarrowDragNodes1";
}  // namespace

void CorvelSetMenuLoader(CorvelMenuLoader loader) { MenuLoader() = std::move(loader); }
QMenu* CorvelLoadMenu(int id) { return MenuLoader() ? MenuLoader()(id) : CorvelMenuFromResource(id); }
void CorvelSetMenuTracker(CorvelMenuTracker tracker) { MenuTracker() = std::move(tracker); }
QAction* CorvelTrackMenu(QMenu* popup, const QPoint& at) {
  if (!popup) return nullptr;
  return MenuTracker() ? MenuTracker()(popup, at) : popup->exec(at);
}
// Shows the first popup of the menu resource and returns the chosen command. 0 means do nothing:
// the menu was missing, was dismissed, or its cancel item was picked.
int CorvelAskDropMenu(int id, const QPoint& at) {
  std::unique_ptr<QMenu> bar(CorvelLoadMenu(id));
  for (QAction* entry : bar ? bar->actions() : QList<QAction*>()) {
    QMenu* popup = entry->menu();
    if (!popup) continue;
    // The marked item is the one a plain drop takes: the menu offers it as its default.
    for (QAction* a : popup->actions())
      if (a->isCheckable() && a->isChecked()) {
        a->setChecked(false);
        a->setCheckable(false);
        popup->setDefaultAction(a);
      }
    QAction* picked = CorvelTrackMenu(popup, at);
    // The command id travels in the action's data, so an action without data reads as 0 and counts
    // as no choice.
    const int command = picked ? picked->data().toInt() : 0;
    return command == kCmdDropCancel ? 0 : command;
  }
  return 0;
}

// --- the map ---------------------------------------------------------------------------

CCorvelUiBridgeMap::~CCorvelUiBridgeMap() = default;

CCorvelUiBridge* CCorvelUiBridgeMap::Find(const CorvelNode* node) const {
  auto it = bridges_.find(node);
  return it == bridges_.end() ? nullptr : it->second.get();
}

// Takes ownership. The node pointer is the key, so a node has at most one bridge, and its entry
// has to be erased before the node itself is destroyed.
void CCorvelUiBridgeMap::Enter(CorvelNode* node, std::unique_ptr<CCorvelUiBridge> bridge) {
  bridges_[node] = std::move(bridge);
}

void CCorvelUiBridgeMap::Erase(CorvelNode* node) {
  auto it = bridges_.find(node);
  if (it == bridges_.end()) return;
  // The bridge is moved out first, so that while the frame forgets it the map no longer finds it,
  // yet the object is still alive. It is destroyed when this function returns.
  std::unique_ptr<CCorvelUiBridge> gone = std::move(it->second);
  bridges_.erase(it);
  // Nothing of the frame may name the bridge once it is gone.
  if (frame_) frame_->ForgetNodeUi(gone.get());
}

void CCorvelUiBridgeMap::OnNodeAdded(CorvelNode* node) {
  // The owner is looked up through the parent, so a parent must be entered before its children.
  // Otherwise the child gets no owner and commands it does not handle stop there.
  CCorvelUiBridge* owner = node->Parent() ? Find(node->Parent()) : nullptr;
  if (!CreateUiBridgeForNode(node, owner, this)) return;
  // While the frame holds the hints back (a whole Library read at once), the
  // hints around the change refill the views instead.
  if (frame_ && frame_->Document() && !frame_->SuppressRemovalHints()) {
    // The hint lives on the stack and is valid only during UpdateAllViews; a view must not keep
    // its address.
    CCorvelHint hint{node, 0};
    frame_->Document()->UpdateAllViews(kHintBridgeCreated, &hint);
  }
}

void CCorvelUiBridgeMap::OnNodeRemoved(CorvelNode* node) {
  CCorvelUiBridge* bridge = Find(node);
  if (!bridge) return;
  // The hint goes out before the erase, so views can still reach the bridge while they drop their
  // rows. A closing frame, or one holding hints back, gets none, but the bridge is erased all the
  // same.
  if (!frame_ || (!frame_->Closing() && !frame_->SuppressRemovalHints())) bridge->BroadcastHint(kHintNodeRemoving, 0);
  Erase(node);
}

void CCorvelUiBridgeMap::OnNodeChanged(CorvelNode* node, const ChangeRecord& record) {
  // The views read the change from the record the hint carries.
  if (CCorvelUiBridge* b = Find(node)) b->BroadcastHint(kHintNodeChanged, reinterpret_cast<int64_t>(&record));
}

// --- the bridge ------------------------------------------------------------------------

CCorvelUiBridge::CCorvelUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : node_(node), owner_(owner), map_(map) {
  // One format per node class, shared by every node of it.
  nodeFormat_ = CorvelNodeFormatOfKind(node ? node->GetKind() : 0);
  commands_.Add({kCmdRefresh, [this] { OnRefresh(); }, nullptr, nullptr, nullptr});
}

CCorvelUiBridge::~CCorvelUiBridge() = default;

// The bridge's own table is asked first, then the owner, and so on up the chain until one handles
// the command. False means nobody up to the top did.
bool CCorvelUiBridge::OnCommand(int id) {
  if (commands_.OnCommand(id)) return true;
  return owner_ && owner_->OnCommand(id);
}

bool CCorvelUiBridge::OnUpdateCommand(CorvelCommandUpdate* update) {
  if (commands_.OnUpdateCommand(update)) return true;
  return owner_ && owner_->OnUpdateCommand(update);
}

namespace {
CorvelBridgeFrameFinder gFrameFinder = nullptr;
}  // namespace

void CorvelSetBridgeFrameFinder(CorvelBridgeFrameFinder finder) { gFrameFinder = finder; }

// Once a finder is set its answer is final: a null from it is returned as it is, and the map's
// frame is not tried.
CorvelBridgeFrame* CCorvelUiBridge::GetMainFrame() const {
  if (gFrameFinder) return gFrameFinder(this);
  return map_ ? map_->Frame() : nullptr;
}

void CCorvelUiBridge::SelectionQuery(std::vector<CCorvelUiBridge*>* list) const {
  if (!list) return;
  // Cleared before the frame is asked, so without a frame the caller gets an empty list and not an
  // old selection.
  list->clear();
  if (CorvelBridgeFrame* f = GetMainFrame()) f->SelectObjects(list);
}

QString CCorvelUiBridge::Description() const {
  const std::u16string d = GetDescription();
  return QString::fromUtf16(d.data(), static_cast<qsizetype>(d.size()));
}

CorvelFrameNodeUi* CCorvelUiBridge::ChildUiOfKind(int kind) const {
  if (!node_) return nullptr;
  CorvelNode* child = node_->FindChildByKind(kind);
  return child ? FindBridge(child) : nullptr;
}

CCorvelDoc* CCorvelUiBridge::Document() const {
  CorvelBridgeFrame* f = GetMainFrame();
  return f ? f->Document() : nullptr;
}

// The value is either a plain number or, for kHintNodeChanged, the address of the change record,
// so a view must read the code before it interprets the value. Without a document the hint is
// dropped silently.
void CCorvelUiBridge::BroadcastHint(int code, int64_t value) const {
  CCorvelDoc* doc = Document();
  if (!doc) return;
  CCorvelHint hint{node_, value};
  doc->UpdateAllViews(code, &hint);
}

// The name is set before the hint goes out, since views that answer it read the new name from the
// node. A bridge without a node reports success and changes nothing.
bool CCorvelUiBridge::Rename(const std::u16string& text) {
  if (!node_) return true;
  node_->SetName(text);
  BroadcastHint(kHintNodeRenamed, 0);
  return true;
}

void CCorvelUiBridge::SetNameFromString(int stringId) {
  if (!node_) return;
  node_->SetName(stringId == 0 ? std::u16string() : CorvelString(stringId));
}

// The search starts at the bridge's own node and climbs through the parents. The cast is
// unchecked, so the instrument kind must only be given to CorvelInstrumentNode objects.
CorvelInstrumentNode* CCorvelUiBridge::FindInstrumentNode() const {
  for (CorvelNode* n = node_; n; n = n->Parent())
    if (n->GetKind() == kNodeInstrument) return static_cast<CorvelInstrumentNode*>(n);
  return nullptr;
}

std::u16string CCorvelUiBridge::GetDisplayName() const { return node_ ? node_->Name() : std::u16string(); }
std::u16string CCorvelUiBridge::GetDescription() const { return GetDisplayName(); }

int CCorvelUiBridge::InsertColumns(QTreeWidget* list) {
  if (!list) return 0;
  list->setColumnCount(1);
  list->setHeaderLabels({Q(CorvelString(407))});
  list->setColumnWidth(0, 180);
  return 1;
}

// Only column 0, the name, has an order here. A bridge that adds columns in InsertColumns must
// supply their comparisons as well, or sorting by them does nothing.
CCorvelUiBridge::CompareFunction CCorvelUiBridge::GetCompareFunction(int column) const {
  return column == 0 ? &CompareNames : &CompareNothing;
}

// One handler per format: registering the same format again replaces the earlier handler.
void CCorvelUiBridge::AddDropHandler(const QString& format, DropHandler handler) {
  dropHandlers_[format] = std::move(handler);
}

void CCorvelUiBridge::SetDefaultViewClass() {
  // A class chosen earlier, for instance in a derived constructor, stands. Otherwise a node
  // flagged as showing a list gets the list view, and the null view is used for the rest or when
  // the list view class is not found.
  if (viewClass_) return;
  const CorvelViewClass* list = CorvelViewClassNamed("CCorvelListView");
  viewClass_ = list && node_ && (node_->Flags() & kCorvelNodeShowsList) ? list : CNullView::Class();
}

// --- sorting ---------------------------------------------------------------------------

int CCorvelUiBridge::CompareNames(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  if (!a || !b) return 0;
  const int r = CompareTextNoCase(a->Name(), b->Name());
  // Negating the result turns the order round but leaves equal names at 0, so a stable sort keeps
  // their relative order in both directions.
  return ascending ? r : -r;
}

int CCorvelUiBridge::CompareByPath(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  if (!a || !b) return 0;
  const int r = CompareTextNoCase(a->GetPath(), b->GetPath());
  return ascending ? r : -r;
}

// Walks the parent's children and sees which of the two comes first. With children x, y, z,
// comparing z to x meets x first and gives 1, while x to z gives -1. Nodes of different parents
// tie, and the direction argument is ignored.
int CCorvelUiBridge::CompareByChildOrder(const CorvelNode* a, const CorvelNode* b, bool) {
  if (!a || !b || a == b || !a->Parent()) return 0;
  for (const CorvelNode* c : a->Parent()->Children()) {
    if (c == a) return b->Parent() == a->Parent() ? -1 : 0;
    if (c == b) return 1;
  }
  return 0;
}

CorvelNode* CCorvelUiBridge::NodeOfItem(const QTreeWidgetItem* item) {
  return item ? static_cast<CorvelNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

// Takes every row out of the list, sorts the loose rows and puts them back. During the sort the
// rows belong to no list, so a comparison must work from the nodes alone.
void CCorvelUiBridge::SortRows(QTreeWidget* list, CompareFunction compare, bool ascending) {
  if (!list || !compare) return;
  QList<QTreeWidgetItem*> rows;
  while (list->topLevelItemCount() > 0) rows.append(list->takeTopLevelItem(0));
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* x, QTreeWidgetItem* y) {
    return compare(NodeOfItem(x), NodeOfItem(y), ascending) < 0;
  });
  list->addTopLevelItems(rows);
}

// --- tree and list ---------------------------------------------------------------------

bool CCorvelUiBridge::HasTreeChildren() const {
  if (!node_) return false;
  // The children have not been read yet, so the answer is yes without looking. Once the node is
  // populated the real children decide, and an empty folder loses its expander.
  if (node_->HasFlag(kNodeExpandable) && !node_->HasFlag(kNodePopulated)) return true;
  for (const CorvelNode* c : node_->Children()) {
    const CCorvelUiBridge* b = FindBridge(c);
    // A child without a bridge, a hidden one, or one kept out of the tree does not count: a node
    // with only such children shows no expander.
    if (b && b->shownInTree && !b->hidden) return true;
  }
  return false;
}

void CCorvelUiBridge::UpdateTreeItemChildren(QTreeWidgetItem* item) const {
  if (!item) return;
  const bool children = HasTreeChildren();
  item->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // Expanding it later asks for the node's children again.
  if (children && node_ && node_->Children().empty()) item->setExpanded(false);
}

void CCorvelUiBridge::UpdateIcons() {
  if (node_) SetIcon(CorvelNodeIconId(*node_), CorvelNodeIsLink(*node_));
}

// The link flag is kept beside the icon because TreeIcon needs it again to load the matching open
// picture.
void CCorvelUiBridge::SetIcon(int iconId, bool link) {
  iconId_ = iconId;
  link_ = link;
  icon_ = CorvelLoadIcon(iconId, link);
}

QIcon CCorvelUiBridge::TreeIcon(bool expanded) const {
  if (!expanded || !node_) return icon_;
  const QIcon open = CorvelLoadIcon(CorvelNodeIconId(*node_, true), link_);
  // Kinds without an open picture keep their normal icon when expanded.
  return open.isNull() ? icon_ : open;
}

// The map is captured by pointer, so it must outlive the tree's connections. The bridge is looked
// up at each event, so a row whose bridge is gone is simply left alone.
void CCorvelUiBridge::FollowExpansion(QTreeWidget* tree, const CCorvelUiBridgeMap* map) {
  if (!tree || !map) return;
  auto follow = [map](QTreeWidgetItem* item, bool expanded) {
    if (const CCorvelUiBridge* b = map->Find(NodeOfItem(item))) item->setIcon(0, b->TreeIcon(expanded));
  };
  QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [follow](QTreeWidgetItem* item) { follow(item, true); });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [follow](QTreeWidgetItem* item) { follow(item, false); });
}

QTreeWidgetItem* CCorvelUiBridge::InsertTreeItem(QTreeWidget* tree, QTreeWidgetItem* parent) {
  if (!tree) return nullptr;
  // Comes before the row is built, because icon_ is only a cached picture and the node may have
  // changed since it was loaded.
  UpdateIcons();
  auto* item = new QTreeWidgetItem(QStringList{Q(GetDisplayName())});
  item->setData(0, kNodeRole, QVariant::fromValue<void*>(node_));
  item->setIcon(0, icon_);
  if (node_ && node_->HasFlag(kNodeExpandable)) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (parent)
    parent->addChild(item);
  else
    tree->addTopLevelItem(item);
  // Must follow the insertion: it may collapse the item, and setExpanded has no effect on an item
  // that is in no tree yet.
  UpdateTreeItemChildren(item);
  return item;
}

bool CCorvelUiBridge::InsertListItem(CorvelNode* child, QTreeWidget* list, int row, bool sort) {
  if (!list || !child) return false;
  CCorvelUiBridge* b = FindBridge(child);
  if (!b || b->hidden) return false;
  b->UpdateIcons();
  auto* item = new QTreeWidgetItem(QStringList{Q(child->Name())});
  item->setData(0, kNodeRole, QVariant::fromValue<void*>(child));
  item->setIcon(0, b->icon_);
  // The row is clamped because FillListView counts hidden children too. With A hidden, B asks for
  // row 1 of an empty list and lands in 0, then C asks for row 2 and lands in 1, so the order
  // holds.
  list->insertTopLevelItem(std::clamp(row, 0, list->topLevelItemCount()), item);
  b->FillSubItems(list, item);
  if (sort) SortRows(list, &CompareByChildOrder, true);
  return true;
}

void CCorvelUiBridge::FillListView(QTreeWidget* list, bool sort) {
  if (!list || !node_) return;
  list->clear();
  int index = 0;
  // Sorting is put off until all rows are in; passing true here would sort the whole list again
  // for each child.
  for (CorvelNode* c : node_->Children()) InsertListItem(c, list, index++, false);
  if (sort) SortRows(list, &CompareByChildOrder, true);
}

// Returns null when the column can't be edited. The edit belongs to the list's viewport, and
// showing, placing and committing it are left to the caller.
QLineEdit* CCorvelUiBridge::BeginLabelEdit(QTreeWidget* list, QTreeWidgetItem* row, int column) {
  if (!CanEditColumn(column) || !list || !row) return nullptr;
  auto* edit = new QLineEdit(list->viewport());
  const std::u16string allowed = GetAllowedCharacters(column);
  if (!allowed.empty()) {
    QString set;
    // Each character is escaped, since signs such as "]", "-" or "^" would otherwise change the
    // meaning of the bracket expression built below.
    for (QChar c : Q(allowed)) set += QRegularExpression::escape(QString(c));
    // The validator matches the whole text, and the star lets the field be empty while the user
    // types.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[" + set + "]*"), edit));
  }
  // Set before InitColumnEdit, so text it enters is held to the limit as well. Zero or less means
  // no limit.
  if (const int limit = GetMaxTextLength(column); limit > 0) edit->setMaxLength(limit);
  InitColumnEdit(column, edit);
  edit->selectAll();
  edit->end(true);
  edit->home(true);
  edit->selectAll();
  return edit;
}

// --- context menu ----------------------------------------------------------------------

QMenu* CCorvelUiBridge::GetContextMenu(bool forListRow) const {
  if (contextMenuId < 0) return nullptr;
  std::unique_ptr<QMenu> bar(CorvelLoadMenu(contextMenuId));
  QMenu* popup = FirstPopup(bar.get());
  if (!popup) return nullptr;
  // Handed over to the caller. The flags go along: a plain setParent makes
  // the menu an ordinary decorated window that no window manager treats as
  // a popup.
  popup->setParent(nullptr, popup->windowFlags());
  if (forListRow) {
    // actions() returns a copy of the list, so removing and deleting entries of the popup does not
    // disturb this loop.
    for (QAction* a : popup->actions())
      if (a->data().toInt() == kCmdNewFolder && !a->isSeparator()) {
        popup->removeAction(a);
        delete a;
      }
    QList<QAction*> items = popup->actions();
    const qsizetype last = items.size() - 1;
    // Removing the folder command can leave two separators together. Going backwards keeps the
    // lower indexes valid: Open, separator, separator, Delete loses the separator at index 1 and
    // becomes Open, separator, Delete.
    for (qsizetype i = last; i >= 0; --i) {
      if (!items[i]->isSeparator()) continue;
      if (i == last || (i + 1 < items.size() && items[i + 1]->isSeparator())) {
        popup->removeAction(items[i]);
        delete items[i];
        items.removeAt(i);
      }
    }
  }
  return popup;
}

// The popups become children of the given parent, so they outlive the bar they were loaded with.
// Each call loads a fresh set.
std::vector<QMenu*> CCorvelUiBridge::CreateObjectMenus(QWidget* parent) {
  std::vector<QMenu*> popups;
  if (objectMenuId < 0) return popups;
  std::unique_ptr<QMenu> bar(CorvelLoadMenu(objectMenuId));
  if (!bar) return popups;
  for (QAction* a : bar->actions())
    if (QMenu* m = a->menu()) popups.push_back(m);
  // Handed over before the bar goes; the frame places them in its own bar.
  for (QMenu* m : popups) m->setParent(parent, m->windowFlags());
  return popups;
}

// --- drag and drop ---------------------------------------------------------------------

namespace {
// The formats a drop handler of the program is offered. The files a drag of
// the program's own nodes makes for other programs are left out: they would
// be read off their source (a disc) just to be looked at, and the nodes
// themselves come in their own format.
QStringList DropFormats(const QMimeData* data) {
  QStringList formats = data->formats();
  if (const auto* own = dynamic_cast<const CorvelDelayedFilesMimeData*>(data))
    formats.removeIf([own](const QString& f) { return own->RendersOnRequest(f); });
  return formats;
}
}  // namespace

int CCorvelUiBridge::OnDragOver(const QMimeData* data, bool leftDown, bool rightDown, bool middleDown) {
  // By the time of the drop the buttons are up, so the last state with a button down is
  // remembered; OnDrop reads it to decide whether to show the menu.
  if (leftDown || rightDown || middleDown) rightDrag = rightDown;
  if (!node_ || node_->HasFlag(kNodeReadOnly) || !data) return 0;
  // The data lists its formats in order, and the first handler that returns a non-zero effect
  // settles it. A handler that returns 0 lets the next format try.
  for (const QString& format : DropFormats(data)) {
    auto it = dropHandlers_.find(format);
    if (it == dropHandlers_.end() || !it->second.canAccept) continue;
    if (const int effect = it->second.canAccept(data->data(format))) return effect;
  }
  return 0;
}

int CCorvelUiBridge::OnDrop(const QMimeData* data, int defaultEffect, int allowedEffects) {
  // Stays -1 when there is no drop menu or no marked item, which tells the handler that no menu
  // decided. That differs from 0, a menu closed without a choice, which ends the drop.
  int command = -1;
  std::unique_ptr<QMenu> bar(dropMenuId >= 0 ? CorvelLoadMenu(dropMenuId) : nullptr);
  if (QMenu* popup = FirstPopup(bar.get())) {
    for (QAction* a : popup->actions()) {
      if (a->isCheckable() && a->isChecked()) {
        // The mark says which item a drop takes by itself; the menu shows it as the default.
        a->setChecked(false);
        a->setCheckable(false);
        popup->setDefaultAction(a);
        command = a->data().toInt();
      }
      // A source that can't give its nodes up still shows the move item, but greyed.
      if (a->data().toInt() == kCmdDropMove && !(allowedEffects & kDropMove)) a->setEnabled(false);
    }
    if (rightDrag) {
      QAction* picked = CorvelTrackMenu(popup, QCursor::pos());
      if (CorvelBridgeFrame* f = GetMainFrame()) f->RepaintNow();
      command = picked ? picked->data().toInt() : 0;
    }
    if (command == kCmdDropCancel || command == 0) return 0;
  }
  if (!data) return 0;
  for (const QString& format : DropFormats(data)) {
    auto it = dropHandlers_.find(format);
    if (it == dropHandlers_.end() || !it->second.drop) continue;
    // A handler that declines passes the drop on to the next format; the first one that accepts
    // ends the search.
    if (it->second.drop(data->data(format), defaultEffect, command)) return 1;
  }
  return 0;
}

// --- refresh ---------------------------------------------------------------------------

void CCorvelUiBridge::OnRefresh() {
  {
    // The inner block ends the busy cursor before the cursor position is set again below.
    BusyCursor busy(100);
    if (node_) {
      node_->UpdateFromObject();
      node_->Refresh();
      // A copy, so the loop does not depend on the node's own list while the children refresh.
      const std::vector<CorvelNode*> children = node_->Children();
      for (CorvelNode* c : children) c->RefreshPopulated(false);
    }
    BroadcastHint(kHintNodeRefreshed, 0);
  }
  QCursor::setPos(QCursor::pos());
}

// --- the factory -----------------------------------------------------------------------

namespace {
// One row per node kind. A menu id of -1 leaves the bridge's own setting alone, and a name string
// of 0 leaves the node's name. The system folder's row, for example, sets context menu 110 and
// drop menu 267 but neither object menu nor name.
struct KindRow {
  int kind;
  const char* className;
  int contextMenu = -1;
  int dropMenu = -1;
  int objectMenu = -1;
  int nameString = 0;  // a folder without a name of its own is named from the string table
};
const KindRow kKindRows[] = {
    {kNodeRoot, "CRootUiBridge"},
    {kNodeInstrument, "CCorvelInstrumentUiBridge"},
    {kNodeMemorySamples, "CMemorySamplesUiBridge", -1, -1, -1, 332},
    {kNodeMemoryPresets, "CMemoryPresetsUiBridge", -1, -1, -1, 333},
    {kNodeMemoryMultisetups, "CMemoryMultisetupsUiBridge", -1, -1, -1, 330},
    {kNodeMemorySample, "CMemorySampleUiBridge"},
    {kNodeMemoryPreset, "CMemoryPresetUiBridge"},
    {kNodeMemoryMultisetup, "CMemoryMultisetupUiBridge"},
    {kNodePresetVoiceProcessing, "CMemoryVoiceProcessingUiBridge", -1, -1, -1, 422},
    {kNodePresetVoiceZones, "CMemoryVoiceZonesUiBridge", -1, -1, -1, 350},
    {kNodePresetLinks, "CMemoryLinksUiBridge", -1, -1, -1, 419},
    {kNodeK7CdFolder, "CCorvelK7CdFolderUiBridge"},
    {kNodeK7CdBank, "CCorvelK7CdBankUiBridge"},
    {kNodeK7CdBankSamples, "CK7CdBankSamplesUiBridge"},
    {kNodeK7CdBankPresets, "CK7CdBankPresetsUiBridge"},
    {kNodeK7CdBankSample, "CK7CdBankSampleUiBridge"},
    {kNodeK7CdBankPreset, "CK7CdBankPresetUiBridge"},
    {kNodeMyComputer, "CCorvelMyComputerUiBridge", 110},
    {kNodeDesktop, "CCorvelDesktopUiBridge", 110},
    {kNodeSystemDrive, "CCorvelSystemDriveUiBridge", 110},
    {kNodeSystemFolder, "CCorvelSystemFolderUiBridge", 110, 267},
    {kNodeSystemK6File, "CCorvelSystemBankFileUiBridge", 173},
    {kNodeSystemTqFile, "CCorvelSystemBankFileUiBridge", 173},
    {kNodeSystemBankSamples, "CCorvelSystemBankSamplesUiBridge"},
    {kNodeSystemBankPresets, "CCorvelSystemBankPresetsUiBridge"},
    {kNodeSystemBankMultisetups, "CCorvelSystemBankMultisetupsUiBridge"},
    {kNodeSystemBankSample, "CCorvelSystemBankSampleUiBridge", 363, -1, 367},
    {kNodeSystemBankPreset, "CCorvelSystemBankPresetUiBridge", 364, -1, 366},
    {kNodeSystemBankMultisetup, "CCorvelSystemBankMultisetupUiBridge", 365, -1, 368},
    {kNodeLibrary, "CCorvelLibraryUiBridge"},
    {kNodeLibraryBanksFolder, "CCorvelLibraryBanksUiBridge", 109},
    {kNodeLibraryPresetsFolder, "CCorvelLibraryPresetsUiBridge", 109},
    {kNodeLibrarySamplesFolder, "CCorvelLibrarySamplesUiBridge", 109},
    {kNodeLibraryPreset, "CCorvelLibraryPresetUiBridge", 364, -1, 366},
    {kNodeLibrarySample, "CCorvelLibrarySampleUiBridge", 363, -1, 367},
    {kNodeSystemAudioFile, "CCorvelSystemAudioFileUiBridge", 370},
};
// A kind without a row gives null, and such a node gets no bridge at all, so a new kind has to be
// added to the table to appear in the views.
const KindRow* RowOfKind(int kind) {
  for (const KindRow& r : kKindRows)
    if (r.kind == kind) return &r;
  return nullptr;
}
}  // namespace

QString CorvelNodeFormatOfKind(int kind) {
  // Each kind has its own node class, so the kind names the class to the
  // drop handlers without their knowing the class.
  return QStringLiteral("application/x-tarrow-node;kind=") + QString::number(kind);
}

const char* CorvelBridgeClassOfKind(int kind) {
  const KindRow* r = RowOfKind(kind);
  return r ? r->className : nullptr;
}

// Makes the bridge, enters it in the map, which then owns it, and returns a borrowed pointer. Null
// means a missing argument or a kind without a row, and nothing is entered.
CCorvelUiBridge* CreateUiBridgeForNode(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map) {
  if (!node || !map) return nullptr;
  const KindRow* row = RowOfKind(node->GetKind());
  if (!row) return nullptr;
  std::unique_ptr<CCorvelUiBridge> bridge;
  if (row->kind == kNodeRoot) {
    bridge = std::make_unique<CRootUiBridge>(node, owner, map);
    bridge->shownInTree = false;
  } else if (auto* memory = row->kind == kNodeInstrument ? dynamic_cast<CorvelInstrumentNode*>(node) : nullptr) {
    bridge = std::make_unique<CCorvelInstrumentUiBridge>(memory, owner, map);
  } else if (row->kind == kNodePresetVoiceZones) {
    bridge = std::make_unique<CMemoryVoiceZonesUiBridge>(node, owner, map);
  } else if (row->kind == kNodePresetVoiceProcessing) {
    bridge = std::make_unique<CMemoryVoiceProcessingUiBridge>(node, owner, map);
  } else if (row->kind == kNodePresetLinks) {
    bridge = std::make_unique<CMemoryLinksUiBridge>(node, owner, map);
  } else if (!(bridge = CreateSystemBridge(node, owner, map, row->className)) &&
             !(bridge = CreateMemoryUiBridge(node, owner, map)) &&
             !(bridge = CreateLibraryCdBridge(node, owner, map, row->className))) {
    // Reached only when none of the three makers above returned a bridge. The general class
    // carries the name from the table instead of having a class of its own.
    bridge = std::make_unique<CCorvelKindUiBridge>(node, owner, map, row->className);
  }
  // The trees show the memory's folders and the Library's at their top level.
  if (row->kind == kNodeInstrument || row->kind == kNodeLibrary) bridge->shownInTree = false;
  bridge->SetDefaultViewClass();
  // Table values are applied after construction, so they win over ids set in a constructor, while
  // -1 leaves those in place.
  if (row->contextMenu >= 0) bridge->contextMenuId = row->contextMenu;
  if (row->dropMenu >= 0) bridge->dropMenuId = row->dropMenu;
  if (row->objectMenu >= 0) bridge->objectMenuId = row->objectMenu;
  if (row->nameString) bridge->SetNameFromString(row->nameString);
  // Taken before the move below, which leaves the unique_ptr empty.
  CCorvelUiBridge* made = bridge.get();
  // Entered before the calls below, so whatever they set off already finds the bridge through the
  // map.
  map->Enter(node, std::move(bridge));
  made->RegisterDropHandlers();
  node->UpdateFromObject();
  // Last, because icon and link mark are derived from the node, which UpdateFromObject has just
  // brought up to date.
  made->UpdateIcons();
  return made;
}

// --- the drag source -------------------------------------------------------------------

CCorvelUiBridgeDataSource::CCorvelUiBridgeDataSource() = default;
CCorvelUiBridgeDataSource::~CCorvelUiBridgeDataSource() { EndDrag(); }

// Always 32 bytes: 16 of magic, 8 of process tag and 8 of token. No pointer is written, so the
// bytes mean nothing to another program.
QByteArray CCorvelUiBridgeDataSource::Payload() const {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.writeRawData(kPayloadMagic, 16);
  s << static_cast<quint64>(ProcessTag()) << static_cast<quint64>(token_);
  return out;
}

// Gives back the running drag's own selection, or null if the size, magic or process tag differs
// or the drag has ended. The vector is borrowed and must not be kept past the drop.
const std::vector<CCorvelUiBridge*>* CCorvelUiBridgeDataSource::FromPayload(const QByteArray& payload) {
  if (payload.size() != 32 || !payload.startsWith(QByteArray(kPayloadMagic, 16))) return nullptr;
  QDataStream s(payload.mid(16));
  quint64 process = 0, token = 0;
  s >> process >> token;
  if (s.status() != QDataStream::Ok || process != ProcessTag() || token == 0) return nullptr;
  auto it = LiveDrags().find(token);
  return it == LiveDrags().end() ? nullptr : it->second;
}

QMimeData* CCorvelUiBridgeDataSource::MakeDragData(int* allowed) {
  if (bridges_.empty()) return nullptr;
  // Drops the token of an earlier drag first, so a source never has more than one live entry.
  EndDrag();
  token_ = NextToken();
  LiveDrags()[token_] = &bridges_;
  // A bridge may offer its nodes as files too, made only when a target asks.
  auto* data = new CorvelDelayedFilesMimeData;
  // The first bridge's kind names the format for the whole selection; the payload still leads to
  // all of the bridges.
  data->setData(bridges_.front()->NodeFormat(), Payload());
  bridges_.front()->OfferDragData(data);
  int effects = kDropCopy | kDropMove;
  // Moving removes the nodes from their source, so a single node that is missing or not deletable
  // limits the whole drag to copying.
  for (CCorvelUiBridge* b : bridges_)
    if (!b->Node() || !b->Node()->HasFlag(kNodeDeletable)) effects &= ~kDropMove;
  if (allowed) *allowed = effects;
  return data;
}

void CCorvelUiBridgeDataSource::EndDrag() {
  if (token_) LiveDrags().erase(token_);
  token_ = 0;
}

namespace {
CorvelDragLoop& DragLoop() {
  static CorvelDragLoop loop;
  return loop;
}
}  // namespace

void CorvelSetDragLoop(CorvelDragLoop loop) { DragLoop() = std::move(loop); }

// Blocks until the drop is done or given up, and returns the effect that was carried out. The
// selection is used up: bridges_ is empty afterwards and must be filled again for the next drag.
int CCorvelUiBridgeDataSource::DragSelection(QWidget* source) {
  int allowed = 0;
  QMimeData* data = MakeDragData(&allowed);
  if (!data) return 0;
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  Qt::DropActions actions = Qt::CopyAction;
  if (allowed & kDropMove) actions |= Qt::MoveAction;
  Qt::DropAction result = Qt::IgnoreAction;
  if (DragLoop()) {
    result = DragLoop()(drag, actions);
    drag->deleteLater();  // as the platform's loop does
  } else {
    result = drag->exec(actions);
  }
  // Only now may the token go, because drop handlers resolve the payload while the loop above is
  // still running.
  EndDrag();
  bridges_.clear();
  return result == Qt::MoveAction ? kDropMove : result == Qt::CopyAction ? kDropCopy : kDropNone;
}

// Gives one entry per bridge, in order and even for a bridge without a node, so that an index into
// this list is the same index RenderFileContents takes.
std::vector<CorvelDragFileDescriptor> CCorvelUiBridgeDataSource::FileDescriptors() const {
  std::vector<CorvelDragFileDescriptor> out;
  const int64_t now = QDateTime::currentMSecsSinceEpoch();  // one time for every file
  for (const CCorvelUiBridge* b : bridges_) {
    CorvelDragFileDescriptor d;
    d.time = now;
    if (const CorvelNode* n = b->Node()) {
      d.name = FileTypeExtension(*n);
      if (d.name.size() > 259) d.name.resize(259);
      if (n->HasFlag(kNodeFileSystem)) {
        std::error_code ec;
        const std::filesystem::path p(n->GetPath());
        if (std::filesystem::is_regular_file(p, ec)) {
          d.hasSize = true;
          d.size = static_cast<int64_t>(std::filesystem::file_size(p, ec));
        }
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

bool CCorvelUiBridgeDataSource::RenderFileContents(int index, QByteArray* out) const {
  // An index outside the selection is refused, which includes every index once DragSelection has
  // cleared the bridges.
  if (index < 0 || index >= static_cast<int>(bridges_.size()) || !out) return false;
  return bridges_[static_cast<size_t>(index)]->RenderFileContents(out);
}

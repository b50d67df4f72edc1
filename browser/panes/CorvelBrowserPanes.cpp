/*
 * Builds the tabbed browser out of three pages, each a splitter column whose rows start with their
 * own bank header. The panes hold copies of one CorvelBrowserContext and reach the document, the
 * node-to-bridge map, the root node and the frame through it. A choice made in the header goes out
 * as UWM_SELECT_NODE or a routed command; the frame's choice comes back through SelectUiObject,
 * passed from tab view to page to row. Document changes reach the header and the filter form as
 * numbered hints in OnUpdate, and hint 6 makes both let go of the document. The Library's nodes
 * are read only when its page first shows, between hints 13 and 14.
 */
#include "browser/panes/CorvelBrowserPanes.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <filesystem>
#include <memory>

#include "app/CCorvelSplitter.h"
#include "app/CRestrictedEdit.h"
#include "app/BusyCursor.h"
#include "app/CorvelIcons.h"
#include "app/CorvelMessageBox.h"
#include "app/CorvelMessages.h"
#include "browser/CorvelNode.h"
#include "browser/CorvelLibraryNodes.h"
#include "browser/bridges/CCorvelLibraryUiBridges.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "librarian/CorvelLibIndex.h"
#include "browser/panes/CCorvelTreeView.h"
#include "host/hub/CorvelNexus.h"
#include "resources/CorvelIconIds.h"
#include "resources/CorvelResources.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

constexpr int kStringSampler = 295;
constexpr int kStringSystem = 297;
constexpr int kStringLibrary = 296;
constexpr int kStringUntitled = 61443;
constexpr int kHintRebuild = 0;

// QSplitter calls createHandle itself as rows are added, so overriding it is enough to give each
// bar the fixed handle type.
class CCorvelLeftSplitter : public QSplitter {
 public:
  explicit CCorvelLeftSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setChildrenCollapsible(false);
    setHandleWidth(2);
  }

 protected:
  QSplitterHandle* createHandle() override { return new CorvelFixedSplitterHandle(orientation(), this); }
};

// The header's row: its icon and the two-line bold title, highlighted when
// selected or under a drag.
class HeaderRowDelegate : public QStyledItemDelegate {
 public:
  explicit HeaderRowDelegate(CInstrumentListView* view) : QStyledItemDelegate(view), view_(view) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The highlight is kept apart from the selection: a press, an open menu or a drag over the row
    // lights it without selecting it.
    const bool lit = (option.state & QStyle::State_Selected) || view_->RowHighlighted();
    const QPalette& pal = option.palette;
    p->save();
    p->fillRect(option.rect.adjusted(0, 0, 0, 1), lit ? pal.highlight() : pal.base());
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QRect iconRect(option.rect.left() + 1, option.rect.top() + 1, 32, 32);
    icon.paint(p, iconRect);
    QFont bold = option.font;
    bold.setWeight(QFont::Bold);
    p->setFont(bold);
    p->setPen(lit ? pal.highlightedText().color() : pal.text().color());
    const int space = QFontMetrics(bold).horizontalAdvance(QLatin1Char(' '));
    // The text starts after the 32-pixel icon, two pixels and one bold space: with a 4-pixel space
    // that is 38 pixels from the row's left edge.
    QRect text = option.rect.adjusted(iconRect.width() + 2 + space, 1, 0, 0);
    QString title = index.data(Qt::DisplayRole).toString();
    // FormatBankTitle joins the two lines with CR LF; only the line feed is kept as the break for
    // drawText.
    title.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, title);
    p->restore();
  }
  // The 32-pixel icon plus one pixel above and below. The view's fixed height in the constructor
  // counts on the same 34.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), 34};
  }

 private:
  CInstrumentListView* view_;
};
}  // namespace

// Returning null keeps the item from being edited at all, which is the answer for other columns,
// for an index without a node and for a node that cannot be renamed.
QWidget* CorvelNodeLabelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const {
  CorvelNode* node = index.column() == 0 ? nodeOf_(index) : nullptr;
  if (!node || !node->HasFlag(kNodeRenamable)) return nullptr;
  auto* edit = new CRestrictedEdit(parent);
  edit->setMaxLength(static_cast<int>(node->MaxNameLength()));
  edit->SetDisallowedCharacters(node->RefusedCharacters().c_str());
  // Set only once an editor really exists; destroyEditor clears it again. The flag belongs to the
  // delegate's creator and may be null.
  if (editing_) *editing_ = true;
  return edit;
}

// The text comes from the node and not from the item's display text, which may carry more than the
// bare name.
void CorvelNodeLabelDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* edit = static_cast<CRestrictedEdit*>(editor);
  if (CorvelNode* node = nodeOf_(index)) edit->setText(Q(node->Name()));
  edit->selectAll();
}

// The model is not written here: the new text goes to the commit callback alone, and the item
// changes only if that leads to it.
void CorvelNodeLabelDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  commit_(index, static_cast<CRestrictedEdit*>(editor)->text());
}

// Qt comes here whether the edit was committed or cancelled, so the flag cannot stay set after
// either.
void CorvelNodeLabelDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  if (editing_) *editing_ = false;
  QStyledItemDelegate::destroyEditor(editor, index);
}

bool CorvelAnswerDragOver(QDragMoveEvent* e, CCorvelUiBridge* target) {
  const Qt::MouseButtons b = e->buttons();
  const int effect =
      target ? target->OnDragOver(e->mimeData(), b & Qt::LeftButton, b & Qt::RightButton, b & Qt::MiddleButton) : kDropNone;
  if (effect == kDropNone) {
    e->ignore();
    return false;
  }
  // An effect other than none or move is answered as a copy.
  e->setDropAction(effect == kDropMove ? Qt::MoveAction : Qt::CopyAction);
  e->accept();
  return true;
}

// The target gets both the action proposed now and the mask of what the source permits. A source
// offering copy and move while move is proposed gives kDropMove with both bits set; one offering
// only links gives a proposed copy with a mask of 0.
int CorvelDropOn(QDropEvent* e, CCorvelUiBridge* target) {
  int allowed = 0;
  if (e->possibleActions() & Qt::CopyAction) allowed |= kDropCopy;
  if (e->possibleActions() & Qt::MoveAction) allowed |= kDropMove;
  const int effect =
      target ? target->OnDrop(e->mimeData(), e->dropAction() == Qt::MoveAction ? kDropMove : kDropCopy, allowed) : kDropNone;
  if (effect == kDropNone) {
    e->ignore();
  } else {
    e->setDropAction(effect == kDropMove ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
  }
  return effect;
}

// Each of these three functions holds its own static source, made on the first call and living
// until the program ends, so callers must not delete it and views of one kind share it.
CCorvelUiBridgeDataSource& CorvelHeaderDragSource() {
  static CCorvelUiBridgeDataSource source;
  return source;
}
CCorvelUiBridgeDataSource& CorvelListDragSource() {
  static CCorvelUiBridgeDataSource source;
  return source;
}
CCorvelUiBridgeDataSource& CorvelTreeDragSource() {
  static CCorvelUiBridgeDataSource source;
  return source;
}

// --- the bank header ----------------------------------------------------------------------

CInstrumentListView::CInstrumentListView(const CorvelBrowserContext& context, QWidget* parent)
    : CorvelMessageWindow<QTreeWidget>(parent), context_(context) {
  setProperty("corvelView", true);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new HeaderRowDelegate(this));
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  // Equal limits fix the height at one row plus the frame: 36 pixels with a 1-pixel frame. A
  // limited maximum is also what makes AddRow give this row no stretch.
  setMinimumHeight(34 + 2 * frameWidth());
  setMaximumHeight(34 + 2 * frameWidth());
  // Runs for selections the user makes; SelectUiObject blocks signals, so a selection coming from
  // the frame is not sent back to it.
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
    QTreeWidgetItem* row = topLevelItemCount() ? topLevelItem(0) : nullptr;
    viewport()->update();
    if (row && row->isSelected() && memoryUi_ && context_.frame)
      CorvelSendMessage(context_.frame, UWM_SELECT_NODE, memoryUi_->Handle(), 0);
  });
  // The sender passes the address of its own vector, which is emptied first so that no old entries
  // remain. A highlighted row counts as selected, so the bank is reported while its context menu
  // is open even if the row was never selected.
  OnMessage(UWM_SELECT_OBJECTS, [this](quintptr w, qintptr) {
    auto* list = reinterpret_cast<std::vector<void*>*>(w);
    if (!list) return 0;
    list->clear();
    if (memoryUi_ && topLevelItemCount() && (topLevelItem(0)->isSelected() || RowHighlighted()))
      list->push_back(memoryUi_);
    return 0;
  });
  if (context_.doc) context_.doc->AddView(this);
}

// The pointer is null here if hint 6 has already taken this view off the document.
CInstrumentListView::~CInstrumentListView() {
  if (context_.doc) context_.doc->RemoveView(this);
}

// Looked up anew on each call, so no node pointer is held here across changes to the tree.
CorvelNode* CInstrumentListView::MemoryNode() const {
  return context_.root ? context_.root->FindChildByKind(kNodeInstrument) : nullptr;
}

// Does nothing when the row already exists, so repeated hints are harmless. It therefore does not
// refresh the title either; OnUpdate does that itself.
void CInstrumentListView::Rebuild() {
  CorvelNode* memory = MemoryNode();
  if (!memory || topLevelItemCount() > 0) return;
  auto* row = new QTreeWidgetItem(QStringList{QString()});
  row->setData(0, Qt::UserRole, QVariant::fromValue<void*>(memory));
  row->setIcon(0, CorvelLoadIcon(kIconSamplerMemory));
  addTopLevelItem(row);
  memoryUi_ = context_.map ? context_.map->Find(memory) : nullptr;
  row->setText(0, FormatBankTitle());
}

// Only the last part of the path is shown: a node named Memory with the path banks/piano.bnk gives
// "Memory", CR LF, "(piano.bnk)". With no hub or an empty path the string resource stands in for
// the file name.
QString CInstrumentListView::FormatBankTitle() const {
  CorvelNode* memory = MemoryNode();
  if (!memory) return {};
  std::u16string file;
  if (context_.doc && context_.doc->Hub()) file = std::filesystem::path(context_.doc->Hub()->fileName).filename().u16string();
  if (file.empty()) file = CorvelString(kStringUntitled);
  return QStringLiteral("%1\r\n(%2)").arg(Q(memory->Name()), Q(file));
}

void CInstrumentListView::OnUpdate(int hint, const CCorvelHint* object) {
  if (hint == kHintRebuild) {
    Rebuild();
    return;
  }
  if ((hint == 1 || hint == 4) && object && object->node && object->node->GetKind() == kNodeInstrument) {
    // Makes the row if the bank's node has only now appeared. The title is then set in either
    // case, since Rebuild leaves an existing row alone.
    Rebuild();
    if (topLevelItemCount()) topLevelItem(0)->setText(0, FormatBankTitle());
  }
  if (hint == 6 && context_.doc) {
    // The document is going: the header must not reach it again.
    context_.doc->RemoveView(this);
    // context_ is this view's own copy, so the other panes keep their pointers and must each
    // answer the hint themselves.
    context_.doc = nullptr;
  }
  if (hint == 6 || (hint == 3 && object && object->node == MemoryNode())) {
    // Without the block, emptying the list could run the selection handler while memoryUi_ still
    // points to the departing bridge.
    QSignalBlocker block(this);
    clear();
    // Dragging, dropping, the context menu and the selection message all test this pointer, so
    // they are refused until Rebuild finds a bridge again.
    memoryUi_ = nullptr;
    dropHighlight_ = -1;
  }
}

// Null or another node's bridge clears the selection, so the header is lit only while the frame
// shows the bank.
void CInstrumentListView::SelectUiObject(CCorvelUiBridge* ui) {
  QTreeWidgetItem* row = topLevelItemCount() ? topLevelItem(0) : nullptr;
  if (!row) return;
  QSignalBlocker block(this);
  if (ui && ui == memoryUi_) {
    row->setSelected(true);
    setCurrentItem(row);
  } else {
    row->setSelected(false);
    clearSelection();
  }
  // The selection handler normally asks for this repaint, but it does not run while signals are
  // blocked.
  viewport()->update();
}

void CInstrumentListView::SetHighlight(int row) {
  dropHighlight_ = row;
  viewport()->update();
}

// Signals stay on here, unlike in SelectUiObject, so a newly selected row is reported to the
// frame.
void CInstrumentListView::SelectRow() {
  QTreeWidgetItem* row = topLevelItemCount() ? topLevelItem(0) : nullptr;
  if (!row) return;
  row->setSelected(true);
  setCurrentItem(row);
}

// The base class is not called, so a press only highlights. Selecting waits for the left button's
// release, which leaves room for the press to become a drag. A press off the row leaves tracking_
// false, and the release is then ignored.
void CInstrumentListView::mousePressEvent(QMouseEvent* e) {
  QTreeWidgetItem* row = topLevelItemCount() ? topLevelItem(0) : nullptr;
  if (!row || !itemAt(e->position().toPoint())) {
    e->accept();
    return;
  }
  if (!row->isSelected()) SetHighlight(0);
  pressAt_ = e->position().toPoint();
  tracking_ = true;
  e->accept();
}

void CInstrumentListView::mouseMoveEvent(QMouseEvent* e) {
  if (!tracking_) return;
  const QPoint p = e->position().toPoint();
  // A square centred on the press point. With a drag distance of 10 and a press at (50, 15) it
  // covers x 40 to 59 and y 5 to 24, so the drag starts at x 60 or x 39. Positions left of or
  // above the viewport do not start one.
  const QRect dragRect(pressAt_ - QPoint(QApplication::startDragDistance(), QApplication::startDragDistance()),
                       QSize(2 * QApplication::startDragDistance(), 2 * QApplication::startDragDistance()));
  if (p.x() >= 0 && p.y() >= 0 && !dragRect.contains(p) && memoryUi_) {
    // Cleared before the drag begins, so a later release neither selects the row nor opens the
    // menu.
    tracking_ = false;
    CCorvelUiBridgeDataSource& source = CorvelHeaderDragSource();
    source.Bridges().push_back(memoryUi_);
    source.DragSelection(this);
    SetHighlight(-1);
  }
}

void CInstrumentListView::mouseReleaseEvent(QMouseEvent* e) {
  if (!tracking_) return;
  tracking_ = false;
  if (e->button() == Qt::RightButton) {
    ShowContextMenu(e->globalPosition().toPoint());
  } else if (e->button() == Qt::LeftButton) {
    SetHighlight(-1);
    SelectRow();
  }
  SetHighlight(-1);
}

void CInstrumentListView::contextMenuEvent(QContextMenuEvent* e) {
  // The right button's release shows the menu; the keyboard's request comes here.
  if (e->reason() == QContextMenuEvent::Keyboard) ShowContextMenu(QCursor::pos());
  e->accept();
}

void CInstrumentListView::ShowContextMenu(const QPoint& global) {
  if (!memoryUi_) return;
  // Besides lighting the row, this makes UWM_SELECT_OBJECTS report the bank while the menu is up.
  SetHighlight(0);
  std::unique_ptr<QMenu> menu(memoryUi_->GetContextMenu(true));
  if (menu) {
    QAction* chosen = CorvelTrackMenu(menu.get(), global);
    // The id is copied out before the menu is destroyed, because the chosen action may go with it.
    // The command then runs with the menu already gone; 0 stands for nothing chosen and is not
    // routed.
    const int id = chosen ? chosen->data().toInt() : 0;
    menu.reset();
    if (id > 0 && context_.route) context_.route(id);
  }
  SetHighlight(-1);
}

// The single column follows the viewport, so the delegate's rectangle, and with it the highlight,
// spans the whole row.
void CInstrumentListView::resizeEvent(QResizeEvent* e) {
  QTreeWidget::resizeEvent(e);
  setColumnWidth(0, viewport()->width());
}

// Accepted whatever is dragged, because Qt sends move events only after an accepted enter. The
// real answer is given for each position in dragMoveEvent.
void CInstrumentListView::dragEnterEvent(QDragEnterEvent* e) { e->accept(); }

void CInstrumentListView::dragMoveEvent(QDragMoveEvent* e) {
  const bool over = memoryUi_ && itemAt(e->position().toPoint());
  SetHighlight(over ? 0 : -1);
  CorvelAnswerDragOver(e, over ? memoryUi_ : nullptr);
}

void CInstrumentListView::dragLeaveEvent(QDragLeaveEvent* e) {
  SetHighlight(-1);
  e->accept();
}

// Qt sends no leave event after a drop, so the highlight has to be removed here as well.
void CInstrumentListView::dropEvent(QDropEvent* e) {
  CorvelDropOn(e, memoryUi_ && itemAt(e->position().toPoint()) ? memoryUi_ : nullptr);
  SetHighlight(-1);
}

// --- pages ---------------------------------------------------------------------------------

CCorvelLeftSplitterView::CCorvelLeftSplitterView(const CorvelBrowserContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {}

// Kept out of the constructor because CreatePanes is pure virtual and cannot be dispatched to the
// derived page from there. On failure, deleting the splitter also deletes the rows already
// parented to it.
bool CCorvelLeftSplitterView::Create() {
  splitter_ = new CCorvelLeftSplitter(this);
  if (!CreatePanes()) {
    delete splitter_;
    splitter_ = nullptr;
    return false;
  }
  return true;
}

// The maximum height is read once, here, so a fixed row must have set its limit in its own
// constructor before it is added.
void CCorvelLeftSplitterView::AddRow(QWidget* row, int height) {
  splitter_->addWidget(row);
  const int index = splitter_->count() - 1;
  // The header and the filter keep their height; the tree takes the rest.
  splitter_->setStretchFactor(index, row->maximumHeight() < QWIDGETSIZE_MAX ? 0 : 1);
  row->resize(row->width(), height);
}

// No layout manages the page; the splitter is sized by hand and is null until Create has run.
void CCorvelLeftSplitterView::resizeEvent(QResizeEvent*) {
  if (splitter_) splitter_->setGeometry(rect());
}

std::vector<QWidget*> CCorvelLeftSplitterView::Rows() const {
  std::vector<QWidget*> rows;
  for (int i = 0; splitter_ && i < splitter_->count(); ++i) rows.push_back(splitter_->widget(i));
  return rows;
}

// Rows that do not take part in selection, such as the filter form, fail the cast and are skipped.
void CCorvelLeftSplitterView::SelectUiObject(CCorvelUiBridge* ui) {
  for (QWidget* row : Rows())
    if (auto* s = dynamic_cast<CorvelSelectBridge*>(row)) s->SelectUiObject(ui);
}

bool CCorvelInstrumentView::CreatePanes() {
  AddRow(new CInstrumentListView(Context(), Splitter()), 34);
  AddRow(new CCorvelInstrumentTreeView(Context(), Splitter()), 100);
  return true;
}

bool CCorvelSystemView::CreatePanes() {
  AddRow(new CInstrumentListView(Context(), Splitter()), 34);
  AddRow(new CCorvelSystemTreeView(Context(), Splitter()), 100);
  return true;
}

bool CCorvelLibraryView::CreatePanes() {
  AddRow(new CInstrumentListView(Context(), Splitter()), 34);
  auto* filter = new CCorvelLibraryFilterView(Context(), Splitter());
  AddRow(filter, CCorvelLibraryFilterView::kHeight);
  AddRow(new CCorvelLibraryTreeView(Context(), Splitter()), 100);
  // The rebuild hint sent by the tab view carries no node and the form ignores such hints, so its
  // categories and its bridge have to be set up here.
  filter->InitialUpdate();
  return true;
}

bool CCorvelLibraryView::event(QEvent* e) {
  if (e->type() != UWM_TAB_PAGE_CHANGED) return CCorvelLeftSplitterView::event(e);
  // The sender's result is filled in only when the event is a message event; a plain event of the
  // same type still triggers the page change.
  if (auto* m = dynamic_cast<CorvelMessageEvent*>(e)) m->result = 0;
  OnTabPageChanged();
  return true;
}

namespace {
// Reads the Library's nodes from the index: the first time, or again after
// an update. The index's many nodes come in without a hint each; the two
// hints around them empty and refill the trees once.
CCorvelLibraryUiBridge* ReadLibrary(const CorvelBrowserContext& c, CorvelNode* library, bool again) {
  BusyCursor busy(100);
  CorvelBridgeFrame* frame = c.map ? c.map->Frame() : nullptr;
  // Must be paired with the call below that turns it off: a return added between the two would
  // leave the frame holding back removal hints.
  if (frame) frame->SetSuppressRemovalHints(true);
  CCorvelHint hint{library, 0};
  if (c.doc) c.doc->UpdateAllViews(13, &hint);
  if (again)
    library->Refresh();
  else
    library->EnsurePopulated();
  // Lifted before hint 14, so removals are reported normally again by the time the views refill.
  // That hint also makes the filter form reload its categories.
  if (frame) frame->SetSuppressRemovalHints(false);
  if (c.doc) c.doc->UpdateAllViews(14, &hint);
  // Null without a map or when the Library has no bridge of this type, so callers test the result.
  return dynamic_cast<CCorvelLibraryUiBridge*>(c.map ? c.map->Find(library) : nullptr);
}
}  // namespace

void CorvelRefreshLibrary(const CorvelBrowserContext& c) {
  CorvelNode* library = c.root ? c.root->FindChildByKind(kNodeLibrary) : nullptr;
  // Never read yet: the page reads the index when it first shows.
  if (!library || library->Children().empty()) return;
  CCorvelUiBridge* libraryUi = c.map ? c.map->Find(library) : nullptr;
  // The right-hand pane may show one of the nodes about to go, and no view
  // hears of them going while the hints are held back.
  if (c.currentUi && libraryUi) {
    // Climbs from the node shown through its owners; meeting the Library's bridge means the pane
    // shows the Library or something inside it. The history is reset before the read, while those
    // nodes still exist.
    for (CorvelFrameNodeUi* ui = c.currentUi(); ui; ui = ui->OwnerUi())
      if (ui == libraryUi) {
        if (CorvelBridgeFrame* frame = c.map->Frame()) frame->ResetHistory();
        break;
      }
  }
  // The search and category the user chose apply to what the update found.
  if (CCorvelLibraryUiBridge* ui = ReadLibrary(c, library, true)) ui->RunQuery();
}

void CCorvelLibraryView::OnTabPageChanged() {
  const CorvelBrowserContext& c = Context();
  CorvelNode* library = c.root ? c.root->FindChildByKind(kNodeLibrary) : nullptr;
  if (!library) return;
  // No children means the index has not been read yet. After this first read a search text that
  // matches no entry is set, so the page starts with its entries hidden until the user searches.
  if (library->Children().empty()) {
    if (CCorvelLibraryUiBridge* ui = ReadLibrary(c, library, false)) ui->SetSearchText(kHideAllText);
    if (library->Children().empty()) return;
  }
  // The Library's first child decides whether there is anything to show. While it stays empty, the
  // question below is asked each time the page is shown.
  const CorvelNode* banks = library->Children().front();
  if (!banks->Children().empty()) return;
  if (CorvelShowMessage(kMessageNotInitialized, CorvelSystemIcon::kQuestion, {kIdsYes, kIdsNo | kMsgBoxCancel}) !=
      kIdsYes)
    return;
  // Posted, as a menu pick would come: the update starts once the page has shown.
  if (c.route) QTimer::singleShot(0, [route = c.route] { route(kCmdUpdateLibrary); });
}

// --- the Library's filter form --------------------------------------------------------------

CCorvelLibraryFilterView::CCorvelLibraryFilterView(const CorvelBrowserContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      combo_(new QComboBox(this)),
      edit_(new QLineEdit(this)),
      button_(new QPushButton(QStringLiteral("Search"), this)) {
  setObjectName(QStringLiteral("CCorvelLibraryFilterView"));
  // The search caption takes two lines at this machine's fonts: the form is
  // that much taller than its 104 pixels.
  setMinimumHeight(kHeight);
  setMaximumHeight(kHeight);
  auto* category = new QLabel(QStringLiteral("Filter by Category"), this);
  search_ = new QLabel(QStringLiteral("Search for items by Name (leave blank for 'all')"), this);
  search_->setWordWrap(true);
  search_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  // The form's places, from its dialog units at the standard dialog font.
  category->setGeometry(10, 6, 200, 16);
  combo_->setGeometry(10, 24, 142, 24);
  search_->setGeometry(10, 52, 200, 32);
  edit_->setGeometry(10, 88, 105, 24);
  button_->setGeometry(160, 88, 50, 24);
  combo_->setObjectName(QString::number(kComboId));
  edit_->setObjectName(QString::number(kEditId));
  button_->setDefault(true);
  // Qt emits activated only for the user's own choice, so refilling the combo in FillCategories
  // does not apply a filter.
  connect(combo_, &QComboBox::activated, this, [this](int) { OnCategoryChosen(); });
  connect(button_, &QPushButton::clicked, this, [this] { OnSearch(); });
  connect(edit_, &QLineEdit::returnPressed, this, [this] { OnSearch(); });
  if (context_.doc) context_.doc->AddView(this);
}

CCorvelLibraryFilterView::~CCorvelLibraryFilterView() {
  if (context_.doc) context_.doc->RemoveView(this);
}

CCorvelLibraryUiBridge* CCorvelLibraryFilterView::LibraryUi() const {
  return dynamic_cast<CCorvelLibraryUiBridge*>(libraryUi_);
}

// The bridge is looked up once and kept. If it is not found, choosing a category and searching do
// nothing.
void CCorvelLibraryFilterView::InitialUpdate() {
  FillCategories();
  CorvelNode* library = context_.root ? context_.root->FindChildByKind(kNodeLibrary) : nullptr;
  libraryUi_ = library && context_.map ? context_.map->Find(library) : nullptr;
}

void CCorvelLibraryFilterView::resizeEvent(QResizeEvent*) {
  // The combo spans the form less its left margin on each side; the edit
  // leaves room for the button.
  const int left = combo_->x();
  combo_->setGeometry(left, combo_->y(), std::max(40, width() - 2 * left), combo_->height());
  // The search caption wraps to as many lines as the width needs, and the
  // edit and its button follow below it: a fixed height cut its last line.
  const int wide = std::max(40, width() - 2 * left);
  search_->setGeometry(left, search_->y(), wide, std::max(32, search_->heightForWidth(wide)));
  // A caption 32 pixels high at y 52 ends at 83, which puts the edit at 88 and its bottom at 111,
  // so the form needs exactly 118. A caption of 48 pixels moves the edit to 104 and raises the
  // need to 134.
  const int editTop = search_->geometry().bottom() + 5;
  edit_->setGeometry(left, editTop, std::max(40, width() - 2 * left - 60), edit_->height());
  button_->move(edit_->geometry().right() + 8, editTop);
  const int needed = std::max(kHeight, edit_->geometry().bottom() + 7);
  // Setting the height brings another resize event. The needed height depends on the width alone,
  // so the second pass finds it unchanged and stops.
  if (needed != maximumHeight()) setFixedHeight(needed);
}

void CCorvelLibraryFilterView::FillCategories() {
  combo_->clear();
  VCorvelLibIndex* index = LibraryServices().index;
  // With no index the combo stays empty and its current index is -1, which OnCategoryChosen
  // ignores.
  if (!index) return;
  QStringList entries{Q(CorvelString(412))};
  std::vector<std::u16string> categories;
  // Zero means success; otherwise the combo holds just the fixed entry.
  if (index->GetCategories(&categories) == 0)
    for (const std::u16string& c : categories) entries << Q(c);
  // The list keeps its entries sorted.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  combo_->addItems(entries);
  combo_->setCurrentIndex(0);
}

void CCorvelLibraryFilterView::OnCategoryChosen() {
  if (CCorvelLibraryUiBridge* ui = LibraryUi(); ui && combo_->currentIndex() >= 0)
    ui->SetCategoryFilter(combo_->currentText().toStdU16String());
}

void CCorvelLibraryFilterView::OnSearch() {
  CCorvelLibraryUiBridge* ui = LibraryUi();
  if (!ui) return;
  // The button shows itself pressed for a moment, as a click would.
  button_->setDown(true);
  // The sleep below blocks the event loop, so the pressed look must be painted at once with
  // repaint; a queued update would not show in time.
  button_->repaint();
  QThread::msleep(kPressMs);
  button_->setDown(false);
  button_->repaint();
  ui->SetSearchText(edit_->text().toStdU16String());
}

// Hint 6 drops the Library's bridge together with the document, so LibraryUi returns null from
// then on and the form's controls do nothing.
void CCorvelLibraryFilterView::OnUpdate(int hint, const CCorvelHint* object) {
  if (hint == 6 && context_.doc) {
    context_.doc->RemoveView(this);
    context_.doc = nullptr;
    libraryUi_ = nullptr;
    return;
  }
  CorvelNode* node = object ? object->node : nullptr;
  if (!node) return;
  // Only nodes directly under a library root are entries here; the removal of anything deeper is
  // ignored. The entry's bridge must still be in the map for it to be found.
  if (hint == 3 && node->Parent() && node->Parent()->HasFlag(kNodeLibraryRoot)) {
    if (CCorvelLibraryUiBridge* ui = LibraryUi(); ui && context_.map)
      if (CCorvelUiBridge* gone = context_.map->Find(node)) ui->RemoveEntry(gone);
  } else if (hint == 14 && node->GetKind() == kNodeLibrary) {
    FillCategories();
    if (CCorvelLibraryUiBridge* ui = LibraryUi()) ui->RefilterEntries();
  }
}

// --- the tab view ---------------------------------------------------------------------------


CCorvelTabView::CCorvelTabView(const CorvelBrowserContext& context, QWidget* parent) : CTabView(parent) {
  setObjectName(QStringLiteral("CCorvelTabView"));
  TabBar()->setShape(QTabBar::RoundedSouth);
  TabBar()->setExpanding(false);
  TabBar()->setElideMode(Qt::ElideRight);
  TabBar()->setFocusPolicy(Qt::NoFocus);
  SetImageList({CorvelLoadIcon(kIconSamplerMemory), CorvelLoadIcon(kIconComputer), CorvelLoadIcon(kIconLibrary)});
  CCorvelLeftSplitterView* pages[] = {new CCorvelInstrumentView(context, nullptr), new CCorvelSystemView(context, nullptr),
                                      new CCorvelLibraryView(context, nullptr)};
  // The images, the pages and these titles are matched by position: index i picks all three, so a
  // change of order must be made in each list.
  const int titles[] = {kStringSampler, kStringSystem, kStringLibrary};
  for (int i = 0; i < 3; ++i) {
    pages[i]->Create();
    AddPage(pages[i], Q(CorvelString(titles[i])), i);
  }
  SetTabPainter([this](QPainter& p, int index, const QRect& r, bool selected) { DrawTab(p, index, r, selected); });
  InitialUpdate();
}

// Hint 0 goes straight to the rows of each page, because views made after the tree was filled have
// missed the hints that built it.
void CCorvelTabView::InitialUpdate() {
  // The rows fill themselves from the tree as it already is.
  for (int i = 0; i < PageCount(); ++i)
    if (auto* page = dynamic_cast<CCorvelLeftSplitterView*>(Page(i)))
      for (QWidget* row : page->Rows())
        if (auto* view = dynamic_cast<CorvelDocView*>(row)) view->OnUpdate(kHintRebuild, nullptr);
  SizeTabs();
}

void CCorvelTabView::DrawTab(QPainter& p, int index, const QRect& tab, bool selected) const {
  if (index < 0) return;
  const QString text = TabBar()->tabText(index).left(64);
  const QIcon icon = TabBar()->tabIcon(index);
  p.setFont(font());
  const int s = p.fontMetrics().horizontalAdvance(QLatin1Char(' '));
  // With a 4-pixel space and a tab 100 pixels wide starting at 0, an unselected tab has its icon
  // at 4 and its text at 24, with 72 pixels left for the text. A selected tab shifts both by 4, to
  // 8 and 28.
  QRect r = tab.adjusted(selected ? 2 * s : s, 0, -s, 0);
  if (!icon.isNull()) {
    const QSize size(16, 15);
    icon.paint(&p, QRect(QPoint(r.left(), r.bottom() - 3 - size.height() + 1), size));
    r.setLeft(r.left() + s + size.width());
  }
  p.setPen(palette().color(QPalette::ButtonText));
  const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, r.width());
  p.drawText(r.adjusted(0, 0, 0, -3), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, shown);
}

// Pages behind the front one are told too, so their rows already match the frame when the user
// switches tabs.
void CCorvelTabView::SelectUiObject(CCorvelUiBridge* ui) {
  for (int i = 0; i < PageCount(); ++i)
    if (auto* s = dynamic_cast<CorvelSelectBridge*>(Page(i))) s->SelectUiObject(ui);
}

void CCorvelTabView::SizeTabs() {
  if (PageCount() == 0) return;
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // A control 300 pixels wide with a 1-pixel border and three pages gives (300 - 4) / 3 = 98, the
  // remainder being dropped. The lower limit of 1 keeps the width positive when the control is
  // tiny.
  const int width = std::max(1, (this->width() - 4 * std::max(1, border)) / PageCount());
  SetTabWidth(width);
}

void CCorvelTabView::resizeEvent(QResizeEvent* e) {
  // The new tab width is set first, so the base class handles the resize with it already in place.
  SizeTabs();
  CTabView::resizeEvent(e);
}

CCorvelTabView* CorvelCreateBrowser(const CorvelBrowserContext& context, QWidget* parent) {
  return new CCorvelTabView(context, parent);
}

/*
 * Runs a modal picker that shows a folder's rows as a table or as icons, previews the highlighted
 * row and leaves the choice in selectedValue. InitDialog does the opening work once, from DoModal
 * or the first show: it measures the margins, restores the stored settings, fills and sorts the
 * rows through virtual methods, then selects the starting value. Selection signals then lead
 * through OnItemChanged to PreviewValue, and closing by either button puts the preview back to the
 * starting value. The toolbar sends its commands to the dialog and asks it for button states. The
 * later classes supply rows from a folder's bridge.
 */
#include "browser/bridges/CItemSelectDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSizeGrip>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

#include "app/CCoolMenuManager.h"
#include "app/CRegistryKey.h"
#include "app/CorvelIcons.h"
#include "app/CorvelWindowUtils.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "host/hub/CorvelNexus.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

constexpr int kToolbarResource = 9003;
constexpr int kIdsNoneRow = 413;
constexpr CorvelTag kTagMemoryPresets = CorvelMakeTag("K7P1");
constexpr CorvelTag kTagMemorySamples = CorvelMakeTag("K6S1");

// The layout the picker opens with (its smallest size); the margins and the
// size grip are measured from it.
constexpr int kTemplateWidth = 380;
constexpr int kTemplateHeight = 280;
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kListTop = 32;
// A stored size beyond any screen is taken as this.
constexpr uint32_t kLargestSide = 16384;

// The rows of the folder, as the folder's own list view is filled.
void FillFolderRows(CCorvelUiBridge* folder, QTreeWidget* list) { folder->FillListView(list, true); }
}  // namespace

// Compares the kind first, then just the payload member that kind uses. Two values of one kind
// outside 1 to 4 are equal whatever their payloads hold.
bool operator==(const CorvelItemValue& a, const CorvelItemValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case 1: return a.payload.f == b.payload.f;
    case 2: return a.payload.i == b.payload.i;
    case 3: return a.payload.b == b.payload.b;
    case 4: return a.payload.d == b.payload.d;
    default: return true;
  }
}

// The tip is the part of the string after its first line break, at most 80 characters: "Show a
// list\nList" gives "List". The break is looked for in the first 128 characters, so one at index
// 120 leaves at most 7 for the tip. A string without a break gives no tip.
QString CorvelCommandTip(int id) {
  if (id == 0) return {};
  std::u16string entry;
  if (!CorvelLoadString(id, &entry)) return {};
  if (entry.size() > 128) entry.resize(128);
  const size_t br = entry.find(u'\n');
  if (br == std::u16string::npos) return {};
  return Q(entry.substr(br + 1, 80));
}

// --- the toolbar ---------------------------------------------------------------------

CObjectToolbar::CObjectToolbar(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
  setIconSize(kCorvelToolbarImageSize);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// Appends a button for each command id of the resource, with 0 standing for a separator. An
// unknown resource returns false and adds nothing. A second call would append the buttons again.
bool CObjectToolbar::LoadToolBar(int resourceId) {
  const CorvelToolbarResource* resource = CorvelToolbarResourceOf(resourceId);
  if (!resource) return false;
  // The clicks go to the parent widget when it is a command target; otherwise the buttons are made
  // but not connected.
  auto* target = dynamic_cast<CorvelCommandTarget*>(parentWidget());
  for (const int id : resource->commands) {
    if (id == 0) {
      addSeparator();
      continue;
    }
    QAction* a = addAction(CorvelToolbarIcon(id), CorvelToolbarTip(id));
    // UpdateButtons reads the id back from here to ask about the button's command.
    a->setData(id);
    a->setToolTip(CorvelCommandTip(id));
    // A click on a checkable action flips its check mark before the command runs, so the true
    // state has to be set again afterwards; SetStyle does so through UpdateButtons.
    a->setCheckable(true);
    if (target) connect(a, &QAction::triggered, this, [target, id] { target->OnCommand(id); });
  }
  return true;
}

void CObjectToolbar::UpdateButtons(CorvelCommandTarget* target) {
  if (!target || !isVisible()) return;
  for (QAction* a : actions()) {
    if (a->isSeparator()) continue;
    CorvelCommandUpdate u;
    u.id = a->data().toInt();
    // A button whose command the target doesn't answer keeps the state it has.
    if (!target->OnUpdateCommand(&u)) continue;
    a->setEnabled(u.enabled);
    a->setChecked(u.checked.value_or(false));
  }
}

// --- the picker ----------------------------------------------------------------------

CItemSelectDialog::CItemSelectDialog(QWidget* parent, int titleId, int labelId)
    : QDialog(parent), titleId_(titleId), labelId_(labelId) {
  setObjectName(QStringLiteral("ItemSelectDialog"));
  setModal(true);
  resize(kTemplateWidth, kTemplateHeight);
  label_ = new QLabel(this);
  label_->setGeometry(kMargin, kListTop - 21, 150, 16);
  list_ = new QTreeWidget(this);
  header_ = new CSortedHeaderCtrl(list_);
  list_->setHeader(header_);
  // At the template size this is 380 - 21 - 75 = 284 wide and 280 - 32 - 7 = 241 high, which
  // leaves 7 pixels between the list and the buttons.
  list_->setGeometry(kMargin, kListTop, kTemplateWidth - 3 * kMargin - kButtonWidth, kTemplateHeight - kListTop - kMargin);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSortingEnabled(false);
  // The rows are sorted by the folder's comparators, not the view's own sort.
  header_->setSectionsClickable(true);
  label_->setBuddy(list_);
  // The three icon styles show the same rows and the same selection.
  icons_ = new QListView(this);
  icons_->setModel(list_->model());
  // Has to follow setModel, which gives the view a new selection model of its own; a shared one
  // must belong to the same model.
  icons_->setSelectionModel(list_->selectionModel());
  icons_->setGeometry(list_->geometry());
  icons_->setSelectionMode(QAbstractItemView::SingleSelection);
  icons_->setResizeMode(QListView::Adjust);
  icons_->setWrapping(true);
  icons_->setMovement(QListView::Static);
  icons_->hide();
  ok_ = new QPushButton(Q(CorvelString(kIdsOk)), this);
  ok_->setGeometry(kTemplateWidth - kMargin - kButtonWidth, kListTop, kButtonWidth, kButtonHeight);
  ok_->setDefault(true);
  cancel_ = new QPushButton(Q(CorvelString(kIdsCancel)), this);
  cancel_->setGeometry(kTemplateWidth - kMargin - kButtonWidth, kListTop + kButtonHeight + 5, kButtonWidth,
                       kButtonHeight);
  grip_ = new QSizeGrip(this);
  grip_->resize(grip_->sizeHint());
  grip_->move(kTemplateWidth - grip_->width(), kTemplateHeight - grip_->height());
  toolbar_ = new CObjectToolbar(this);
  idle_ = new QTimer(this);
  idle_->setInterval(100);
  connect(idle_, &QTimer::timeout, this, [this] { toolbar_->UpdateButtons(this); });
  connect(ok_, &QPushButton::clicked, this, &CItemSelectDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &CItemSelectDialog::reject);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(icons_, &QListView::doubleClicked, this, [this] { accept(); });
  connect(header_, &QHeaderView::sectionClicked, this, &CItemSelectDialog::OnColumnClick);
  // Both signals are needed, as the current row and the selection can change separately. When one
  // click raises both, OnItemChanged previews the row once.
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { OnItemChanged(); });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnItemChanged(); });
}

// A picker destroyed without closing keeps its settings all the same.
CItemSelectDialog::~CItemSelectDialog() { SaveSettings(); }

// The key is named by the title's text, so pickers with the same title id share their stored size,
// sorting and style, as the two preset pickers do.
std::u16string CItemSelectDialog::SettingsPath() const {
  return CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\" + CorvelString(titleId_);
}

// Covers a picker shown without DoModal. After DoModal the call does nothing, since opened_ is
// already set.
void CItemSelectDialog::showEvent(QShowEvent* e) {
  InitDialog();
  QDialog::showEvent(e);
}

int CItemSelectDialog::DoModal() {
  InitDialog();
  const int result = exec();
  if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) w->update();
  return result;
}

// Kept out of the constructor because it calls methods that derived classes supply. selectedValue
// must be set before this runs: it becomes both the row selected at the start and the value the
// preview returns to.
void CItemSelectDialog::InitDialog() {
  if (opened_) return;
  opened_ = true;
  initialValue_ = selectedValue;
  label_->setText(QStringLiteral("&") + Q(CorvelString(labelId_)) + QStringLiteral(":"));
  setWindowTitle(Q(CorvelString(titleId_)));

  toolbar_->LoadToolBar(kToolbarResource);
  toolbar_->resize(toolbar_->sizeHint());

  minWidth_ = width();
  minHeight_ = height();
  // QRect::right() is the last pixel inside the rectangle, hence the extra 1: 380 - 372 - 1 = 7.
  // Both margins and the minimum size must be taken before the stored size is applied.
  rightMargin_ = width() - ok_->geometry().right() - 1;
  bottomMargin_ = height() - list_->geometry().bottom() - 1;
  setMinimumSize(minWidth_, minHeight_);

  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  // Clamps while the value is still unsigned, so a huge stored number can't turn negative in the
  // cast. With a smallest width of 380, a stored 200 gives 380 and 50000 gives 16384.
  auto side = [&](const char16_t* name, int smallest) {
    const uint32_t v = key.ReadDWORD(name, static_cast<uint32_t>(smallest));
    return static_cast<int>(std::clamp<uint32_t>(v, static_cast<uint32_t>(smallest), kLargestSide));
  };
  const int w = side(u"Width", minWidth_);
  const int h = side(u"Height", minHeight_);
  resize(w, h);
  // Called directly because a hidden widget gets its resize event only when it is shown, and an
  // unchanged size brings none.
  Layout(w, h);

  if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr)
    if (!main->windowIcon().isNull()) setWindowIcon(main->windowIcon());

  list_->setUpdatesEnabled(false);
  FillList();
  SetStyle(kPickerDetails);
  // Only the column is stored, not the direction, so the picker opens in ascending order.
  SortByColumn(static_cast<int>(key.ReadDWORD(u"Sort Column", 1)), true);
  for (int c = 0; c < list_->columnCount(); ++c) {
    // A width of 0, also the default for a value not stored, leaves the column as the list made
    // it.
    const uint32_t width = key.ReadDWORD(u"Column " + QString::number(c).toStdU16String() + u" Width", 0);
    if (width > 0) list_->setColumnWidth(c, static_cast<int>(std::min(width, kLargestSide)));
  }
  // The mask keeps a stored style within 0 to 3; a stored 6, for example, becomes 2.
  SetStyle(static_cast<int>(key.ReadDWORD(u"Style", kPickerDetails) & 3));

  // Drops whatever filling and sorting left selected, so that only the first row with the starting
  // value is selected, or none if no row has it.
  list_->selectionModel()->clear();
  for (int row = 0; row < list_->topLevelItemCount(); ++row)
    if (GetItemValue(row) == selectedValue) {
      QTreeWidgetItem* item = list_->topLevelItem(row);
      list_->setCurrentItem(item);
      list_->scrollToItem(item);
      icons_->scrollTo(list_->model()->index(row, 0));
      break;
    }
  list_->setUpdatesEnabled(true);
  list_->viewport()->update();
  // Set last: until then OnItemChanged ignores the selection changes made above, so opening the
  // picker previews nothing.
  initialised_ = true;
  idle_->start();
}

void CItemSelectDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Before InitDialog has measured the margins there is nothing to lay out from.
  if (opened_) Layout(e->size().width(), e->size().height());
}

// Keeps the right and bottom margins measured at opening; only the list grows. listRight also
// serves as the list's width: for 380 by 280 it is 380 - 21 - 75 = 284, the width the constructor
// gave.
void CItemSelectDialog::Layout(int cx, int cy) {
  grip_->move(cx - grip_->width(), cy - grip_->height());
  for (QPushButton* b : {ok_, cancel_}) b->move(cx - rightMargin_ - b->width(), b->y());
  const int listRight = cx - 3 * rightMargin_ - ok_->width();
  toolbar_->resize(toolbar_->sizeHint());
  toolbar_->move(listRight - toolbar_->width(), bottomMargin_);
  const QRect area(list_->x(), list_->y(), listRight, cy - list_->y() - bottomMargin_);
  list_->setGeometry(area);
  icons_->setGeometry(area);
}

// Shows either the table or the icon view. Both hold the same current row, so the view that
// appears is scrolled to it.
void CItemSelectDialog::SetStyle(int style) {
  style_ = style;
  const bool details = style == kPickerDetails;
  if (!details) {
    const bool large = style == kPickerLargeIcons;
    icons_->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    icons_->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    icons_->setFlow(style == kPickerList ? QListView::TopToBottom : QListView::LeftToRight);
    // Large icons get cells of 88 by 60 and small ones 150 by 20; the empty size turns the grid
    // off for the list style.
    icons_->setGridSize(large ? QSize(88, 60) : style == kPickerSmallIcons ? QSize(150, 20) : QSize());
    icons_->setWordWrap(large);
    icons_->setWrapping(true);
  }
  list_->setVisible(details);
  icons_->setVisible(!details);
  if (QTreeWidgetItem* cur = list_->currentItem()) {
    if (details)
      list_->scrollToItem(cur);
    else
      icons_->scrollTo(list_->currentIndex());
  }
  // Updates the buttons at once instead of at the next timer tick, up to 100 ms later.
  toolbar_->UpdateButtons(this);
}

// A negative column is remembered but not passed to the header.
void CItemSelectDialog::StoreSort(int column, bool ascending) {
  sortColumn_ = column;
  sortAscending_ = ascending;
  if (column >= 0) header_->SetSort(column, ascending);
}

void CItemSelectDialog::OnColumnClick(int column) {
  // A click on the sorted column turns the order round, and another column starts ascending. From
  // column 1 ascending, clicking 1 gives descending, and clicking 2 then gives ascending.
  const bool ascending = column != sortColumn_ || !sortAscending_;
  SortByColumn(column, ascending);
}

void CItemSelectDialog::OnItemChanged() {
  // Filling and sorting move the current row about without the user choosing anything, so their
  // signals must not start a preview.
  if (!initialised_ || sorting_) return;
  QTreeWidgetItem* current = list_->currentItem();
  if (!current || !current->isSelected()) {
    // Forgetting the row lets it be previewed again when it is selected once more.
    previewed_ = nullptr;
    return;
  }
  if (current == previewed_) return;
  previewed_ = current;
  const CorvelItemValue value = GetItemValue(list_->indexOfTopLevelItem(current));
  // Tells reject that a preview has left the starting value, even if the selection no longer shows
  // it.
  if (!(value == initialValue_)) previewMoved_ = true;
  PreviewValue(value);
}

// With nothing selected, selectedValue keeps what it held before.
void CItemSelectDialog::ExchangeSelection() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (!selected.isEmpty()) selectedValue = GetItemValue(list_->indexOfTopLevelItem(selected.front()));
}

// The preview is taken back on OK too; the choice reaches the caller through selectedValue alone.
void CItemSelectDialog::accept() {
  PreviewValue(initialValue_);
  ExchangeSelection();
  QDialog::accept();
}

// Cancel also stores the highlighted row in selectedValue, so the caller must go by DoModal's
// result before using that value.
void CItemSelectDialog::reject() {
  ExchangeSelection();
  // A row highlighted and then deselected leaves its preview on even though
  // the selection is back to the initial value.
  if (!(selectedValue == initialValue_) || previewMoved_) PreviewValue(initialValue_);
  QDialog::reject();
}

// QDialog's accept and reject both end here, so the settings are saved and the timer stopped
// whichever way the picker closes.
void CItemSelectDialog::done(int result) {
  SaveSettings();
  idle_->stop();
  QDialog::done(result);
}

void CItemSelectDialog::SaveSettings() {
  // Writes once per picker, as both done and the destructor call this. A picker that never opened
  // writes nothing, since its size and columns would replace the stored ones with values the user
  // never saw.
  if (saved_ || !opened_) return;
  saved_ = true;
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SettingsPath());
  if (!key.IsOpen()) return;
  key.WriteDWORD(u"Width", static_cast<uint32_t>(width()));
  key.WriteDWORD(u"Height", static_cast<uint32_t>(height()));
  key.WriteDWORD(u"Sort Column", static_cast<uint32_t>(sortColumn_));
  for (int c = 0; c < list_->columnCount(); ++c)
    key.WriteDWORD(u"Column " + QString::number(c).toStdU16String() + u" Width",
                   static_cast<uint32_t>(list_->columnWidth(c)));
  key.WriteDWORD(u"Style", static_cast<uint32_t>(style_));
}

bool CItemSelectDialog::OnCommand(int id) {
  switch (id) {
    case kCmdPickerSmallIcons: SetStyle(kPickerSmallIcons); return true;
    case kCmdPickerLargeIcons: SetStyle(kPickerLargeIcons); return true;
    case kCmdPickerList: SetStyle(kPickerList); return true;
    case kCmdPickerDetails: SetStyle(kPickerDetails); return true;
    // These two are taken as handled but change nothing.
    case kCmdPickerUnused1:
    case kCmdPickerUnused2: return true;
    default: return false;
  }
}

bool CItemSelectDialog::OnUpdateCommand(CorvelCommandUpdate* update) {
  // The test is by range, so a picker command added later must have an id between these two or its
  // button is never updated.
  if (!update || update->id < kCmdPickerSmallIcons || update->id > kCmdPickerUnused2) return false;
  // Stays -1 for the two commands without a style, so they are never shown as checked.
  int style = -1;
  switch (update->id) {
    case kCmdPickerSmallIcons: style = kPickerSmallIcons; break;
    case kCmdPickerLargeIcons: style = kPickerLargeIcons; break;
    case kCmdPickerList: style = kPickerList; break;
    case kCmdPickerDetails: style = kPickerDetails; break;
    default: break;
  }
  update->radio = true;
  update->checked = style >= 0 && style == style_;
  return true;
}

// --- a folder's objects --------------------------------------------------------------

CBridgeItemSelectDialog::CBridgeItemSelectDialog(QWidget* parent, int titleId, int labelId, CCorvelUiBridge* folder,
                                                 bool offerNone)
    : CItemSelectDialog(parent, titleId, labelId), folder_(folder), offerNone_(offerNone) {}

void CBridgeItemSelectDialog::FillList() {
  if (!folder_) return;
  QTreeWidget* list = List();
  folder_->InsertColumns(list);
  FillFolderRows(folder_, list);
  // Added after the folder's rows have been filled and sorted, so it lands on top. It holds no
  // node, which is how GetItemValue and SortByColumn know it.
  if (offerNone_) {
    auto* none = new QTreeWidgetItem(QStringList{Q(CorvelString(kIdsNoneRow))});
    none->setIcon(0, CorvelLoadIcon(kIconNoObject));
    list->insertTopLevelItem(0, none);
  }
}

// Gives the node's own object number if it isn't negative, else the number from its bank object
// interface. The none row and nodes with neither give -1, so a starting value of -1 selects the
// none row when it is offered.
CorvelItemValue CBridgeItemSelectDialog::GetItemValue(int row) const {
  const CorvelNode* node = CCorvelUiBridge::NodeOfItem(List()->topLevelItem(row));
  if (!node) return CorvelItemValue::Int(-1);
  if (node->ObjectNumber() >= 0) return CorvelItemValue::Int(node->ObjectNumber());
  if (const auto* object = dynamic_cast<const CorvelBankObjectInterface*>(node))
    return CorvelItemValue::Int(object->GetObjectNumber());
  return CorvelItemValue::Int(-1);
}

void CBridgeItemSelectDialog::SortByColumn(int column, bool ascending) {
  StoreSort(column, ascending);
  if (!folder_) return;
  QTreeWidget* list = List();
  // Holds back OnItemChanged while rows are taken out and put back; the current row and the
  // selection are restored before it is released.
  SetSorting(true);
  QTreeWidgetItem* current = list->currentItem();
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  // The none row stays on top whatever the order.
  QTreeWidgetItem* none = nullptr;
  // The comparators work on nodes and this row has none, so it is taken out for the sort.
  if (list->topLevelItemCount() > 0 && !CCorvelUiBridge::NodeOfItem(list->topLevelItem(0)))
    none = list->takeTopLevelItem(0);
  CCorvelUiBridge::SortRows(list, folder_->GetCompareFunction(column), ascending);
  if (none) list->insertTopLevelItem(0, none);
  // NoUpdate makes the row current without selecting it; the selection is put back separately
  // below.
  if (current) list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* item : selected) item->setSelected(true);
  SetSorting(false);
}

// --- the editor views' pickers -------------------------------------------------------

CCorvelUiBridge* FindMemoryFolderBridge(const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory,
                                        CorvelTag tag) {
  // A picker given this null folder opens with an empty list.
  if (!map || !memory) return nullptr;
  return map->Find(memory->FindMemoryFolder(tag));
}

CCorvelLinksPresetSelectDialog::CCorvelLinksPresetSelectDialog(QWidget* parent, const CCorvelUiBridgeMap* map,
                                                               const CorvelInstrumentNode* memory)
    : CBridgeItemSelectDialog(parent, 355, 333, FindMemoryFolderBridge(map, memory, kTagMemoryPresets), false) {}

CCorvelMultiPresetSelectDialog::CCorvelMultiPresetSelectDialog(QWidget* parent, const CCorvelUiBridgeMap* map,
                                                               const CorvelInstrumentNode* memory, int channel)
    : CBridgeItemSelectDialog(parent, 355, 333, FindMemoryFolderBridge(map, memory, kTagMemoryPresets), true),
      hub_(memory ? memory->Hub() : nullptr),
      channel_(channel) {}

// Runs for each newly highlighted row and again with the starting value on closing. The none row
// sends -1 to the channel; without a hub there is no preview.
void CCorvelMultiPresetSelectDialog::PreviewValue(const CorvelItemValue& value) {
  if (hub_ && value.kind == 2) hub_->SetChannelPreset(value.ToInt(), channel_, false);
}

// Its title id differs from that of the preset pickers, and its settings path is built from that
// title. It offers no none row.
CVoiceZoneSampleSelectDialog::CVoiceZoneSampleSelectDialog(QWidget* parent, const CCorvelUiBridgeMap* map,
                                                           const CorvelInstrumentNode* memory)
    : CBridgeItemSelectDialog(parent, 356, 332, FindMemoryFolderBridge(map, memory, kTagMemorySamples), false) {}

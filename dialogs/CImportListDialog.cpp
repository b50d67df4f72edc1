/*
 * Drives a list in which each entry owns one import row, while the dialog reads texts from the
 * rows and hands edits back to them. InitListDialog has to run before the first AppendRow, because
 * both alignment and texts are written per existing column. Sorting takes the entries out and puts
 * them back, so item indexes hold only until the next sort or deletion. In-place editors report
 * their end to OnEndLabelEdit, and a derived dialog learns of changes through OnItemEdited and
 * OnItemDeleted.
 */
#include "dialogs/CImportListDialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "app/CRestrictedEdit.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Values other than 1 and 2, 0 included, align left.
Qt::Alignment AlignmentOf(int32_t a) {
  switch (a) {
    case 1: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}
}  // namespace

// --- list -----------------------------------------------------------------------------

CImportListCtrl::CImportListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt's own item editor stays off, since cells are edited by the CInPlaceEdit that the dialog
  // opens.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
}

void CImportListCtrl::scrollContentsBy(int dx, int dy) {
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  QTreeWidget::scrollContentsBy(dx, dy);
}

void CImportListCtrl::keyPressEvent(QKeyEvent* e) {
  if (onKey && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Clear)) {
    onKey(e);
    e->accept();
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

ImportListEntry::ImportListEntry(std::unique_ptr<ImportListItem> row) : row_(std::move(row)) {}

// Does nothing once the row has been taken or deleted. A text is set only where it differs, so
// unchanged cells cause no change signal or repaint.
void ImportListEntry::UpdateRow() {
  if (!row_) return;
  for (int c = 0; c < kImportListColumns && c < columnCount(); ++c) {
    const QString t = Q(row_->ColumnText(c));
    if (text(c) != t) setText(c, t);
  }
}

// --- dialog ---------------------------------------------------------------------------

CImportListDialog::CImportListDialog(const ImportListColumn* columns, ImportRowComparison compare, QWidget* parent)
    : QDialog(parent), columns_(columns), compare_(compare), list_(new CImportListCtrl(this)) {
  list_->setObjectName(QStringLiteral("list430"));
  list_->onKey = [this](QKeyEvent*) { DeleteSelectedItems(); };
  connect(list_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int column) { OnListClick(list_->indexOfTopLevelItem(item), column); });
  // A single click on column 0 has no effect in OnListClick; its label opens on a double click.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0) BeginLabelEdit(list_->indexOfTopLevelItem(item));
  });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
}

CImportListDialog::~CImportListDialog() {
  // An editor still open would report its end to a dialog half gone once the
  // window hides; deleted now, it reports nothing.
  delete cellEditor_.data();
  delete labelEditor_.data();
}

// The size hint leaves room for the arrow only while the indicator is shown, so it is switched on
// for the measurement and then put back as it was.
int CImportListDialog::HeadingWidth(int column) const {
  QHeaderView* header = list_->header();
  const bool shown = header->isSortIndicatorShown();
  header->setSortIndicatorShown(true);
  const int width = header->sectionSizeHint(column);
  header->setSortIndicatorShown(shown);
  return width;
}

// Columns are counted up to the first entry without a title, or to kImportListColumns. A table
// with no titled entry gives false, though the settings are loaded even then. MapToControls is
// virtual and touches the derived dialog's controls, so those must exist before this call.
bool CImportListDialog::InitListDialog() {
  QStringList headings;
  int count = 0;
  while (count < kImportListColumns && columns_[count].title) headings << QString::fromUtf16(columns_[count++].title);
  list_->setColumnCount(count);
  list_->setHeaderLabels(headings);
  for (int c = 0; c < count; ++c) {
    list_->headerItem()->setTextAlignment(c, AlignmentOf(columns_[c].alignment));
    // The widths were chosen for a narrower dialog font: a heading that needs
    // more, with its sort arrow, widens its column so that it shows whole.
    list_->setColumnWidth(c, std::max(columns_[c].width, HeadingWidth(c)));
  }
  Load();
  MapToControls();
  return count > 0;
}

int CImportListDialog::ItemCount() const { return list_->topLevelItemCount(); }

// Null for a negative index or one past the end. The cast relies on every top-level item being an
// ImportListEntry, so items must be added through AppendRow.
ImportListEntry* CImportListDialog::Entry(int item) const {
  return item < 0 ? nullptr : static_cast<ImportListEntry*>(list_->topLevelItem(item));
}

// Null also for an entry whose row was taken or deleted, so callers check the row and not just the
// index.
ImportListItem* CImportListDialog::RowAt(int item) const {
  ImportListEntry* e = Entry(item);
  return e ? e->Row() : nullptr;
}

ImportListEntry* CImportListDialog::AppendRow(std::unique_ptr<ImportListItem> row) {
  if (!row) return nullptr;
  auto* entry = new ImportListEntry(std::move(row));
  // A new item has no columns until data is set in them. Setting the alignments creates them, and
  // UpdateRow below stops at the item's column count, so without this loop no text would appear.
  for (int c = 0; c < list_->columnCount(); ++c) entry->setTextAlignment(c, AlignmentOf(columns_[c].alignment));
  entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  list_->addTopLevelItem(entry);
  entry->UpdateRow();
  return entry;
}

// The first pass finds out whether anything is selected, the second collects. Of rows A, B and C
// with B selected the result is B; with nothing selected it is all three. The pointers are
// borrowed from the entries and die with them.
void CImportListDialog::GetTargetItems(std::vector<ImportListItem*>* rows) const {
  rows->clear();
  bool any = false;
  for (int i = 0; i < ItemCount(); ++i) any = any || Entry(i)->isSelected();
  for (int i = 0; i < ItemCount(); ++i)
    if ((!any || Entry(i)->isSelected()) && RowAt(i)) rows->push_back(RowAt(i));
}

// The complement of GetTargetItems: with B selected of A, B and C it gives A and C. With nothing
// selected every row is a target, so nothing is left over and the two results never overlap.
void CImportListDialog::GetUnselectedItems(std::vector<ImportListItem*>* rows) const {
  rows->clear();
  if (list_->selectedItems().isEmpty()) return;
  for (int i = 0; i < ItemCount(); ++i)
    if (!Entry(i)->isSelected() && RowAt(i)) rows->push_back(RowAt(i));
}

// The same column again reverses the direction; another column starts ascending. As the initial
// state is column 0 ascending, a first click on that heading sorts descending.
void CImportListDialog::OnColumnClick(int column) {
  if (column == sortColumn_) {
    sortDescending_ = !sortDescending_;
  } else {
    sortColumn_ = column;
    sortDescending_ = false;
  }
  SortItems();
}

// Without a comparison the order and the sort arrow stay as they are. Taking items out of the
// widget loses the current item and the selection, so both are noted first and restored after the
// entries are back.
void CImportListDialog::SortItems() {
  if (!compare_) return;
  QTreeWidgetItem* current = list_->currentItem();
  std::vector<QTreeWidgetItem*> selected;
  std::vector<ImportListEntry*> items;
  while (list_->topLevelItemCount() > 0) {
    auto* e = static_cast<ImportListEntry*>(list_->topLevelItem(0));
    if (e->isSelected()) selected.push_back(e);
    items.push_back(static_cast<ImportListEntry*>(list_->takeTopLevelItem(0)));
  }
  const int column = sortColumn_;
  const bool descending = sortDescending_;
  // The stable sort keeps equal rows in their previous order. The comparison applies the direction
  // itself, so the result must not be reversed afterwards.
  std::stable_sort(items.begin(), items.end(), [&](const ImportListEntry* a, const ImportListEntry* b) {
    return compare_(column, a->Row(), b->Row(), descending) < 0;
  });
  for (ImportListEntry* e : items) list_->addTopLevelItem(e);
  // NoUpdate moves the current item without selecting it; the selection is restored separately
  // below.
  if (current) list_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* e : selected) e->setSelected(true);
  list_->header()->setSortIndicatorShown(true);
  list_->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CImportListDialog::OnListClick(int item, int column) {
  if (item < 0 || column <= 0 || column >= kImportListColumns) return;
  if (!columns_[column].allowed) return;
  cellEditor_ = EditSubItem(item, column);
}

// The table must allow the column and the row must allow this cell. A column 4 pixels wide or less
// gets no editor; 5 is enough. The editor is not recorded here: OnListClick keeps it in
// cellEditor_, whereas BeginLabelEdit stores its own.
CInPlaceEdit* CImportListDialog::EditSubItem(int item, int column) {
  ImportListItem* row = RowAt(item);
  if (!row || column < 0 || column >= list_->columnCount() || !row->IsColumnEditable(column)) return nullptr;
  if (list_->isColumnHidden(column) || list_->columnWidth(column) <= 4) return nullptr;
  CInPlaceEdit* edit =
      CInPlaceEdit::EditCell(list_, item, column, [this](const CorvelEndLabelEdit& end) { OnEndLabelEdit(end); });
  if (edit) edit->SetAllowedCharacters(columns_[column].allowed);
  return edit;
}

CInPlaceEdit* CImportListDialog::BeginLabelEdit(int item) {
  // Labels are edited only where the first column says so.
  if (!columns_[0].allowed || !RowAt(item)) return nullptr;
  CInPlaceEdit* edit =
      CInPlaceEdit::EditCell(list_, item, 0, [this](const CorvelEndLabelEdit& end) { OnEndLabelEdit(end); });
  if (!edit) return nullptr;
  edit->setMaxLength(kLabelLimit);
  edit->SetAllowedCharacters(columns_[0].allowed);
  labelEditor_ = edit;
  return edit;
}

// Ends both kinds of edit: subItem above 0 is a cell, 0 is the label. The pointer to the editor is
// dropped first, even when no text came back, which leaves the row unchanged.
void CImportListDialog::OnEndLabelEdit(const CorvelEndLabelEdit& end) {
  const bool cell = end.subItem > 0;
  if (cell)
    cellEditor_.clear();
  else
    labelEditor_.clear();
  if (!end.text) return;
  ImportListEntry* entry = Entry(end.item);
  ImportListItem* row = entry ? entry->Row() : nullptr;
  if (!row) return;
  if (cell) {
    std::u16string text = end.text->toStdU16String();
    // The row may alter or refuse the typed text, so the cells are read back from the row instead
    // of showing what was typed.
    row->AcceptEdit(end.subItem, &text);
    entry->UpdateRow();
  } else {
    // A label goes into the item alone; the row hears of it only if an OnItemEdited override
    // passes it on.
    entry->setText(0, *end.text);
  }
  OnItemEdited(end.item, end.subItem);
}

void CImportListDialog::OnItemEdited(int, int) {}

// The selection is read afresh in each round because every removal shifts the indexes: with items
// 1, 3 and 4 selected, removal happens at 1, 2 and 2. The minimum is searched because
// selectedItems() promises no list order.
void CImportListDialog::DeleteSelectedItems() {
  for (;;) {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) break;
    // The first selected in list order.
    QTreeWidgetItem* first = *std::min_element(selected.begin(), selected.end(), [this](auto* a, auto* b) {
      return list_->indexOfTopLevelItem(a) < list_->indexOfTopLevelItem(b);
    });
    auto* entry = static_cast<ImportListEntry*>(first);
    // The row goes before its item, so code that runs during the removal finds a null row.
    // OnItemDeleted follows once per item, when the item is already gone.
    entry->DeleteRow();
    delete list_->takeTopLevelItem(list_->indexOfTopLevelItem(entry));
    OnItemDeleted();
  }
}

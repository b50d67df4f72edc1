#pragma once
// The list dialog of things to import, one row per audio file or recorded
// region: the list and its columns, sorting by a header click, editing a cell
// in place or the first column's label, and deleting rows with the keyboard.
// The rows (ImportListItem) know their texts and what an edit makes of a
// typed text; the dialog only drives the list.
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/CRestrictedEdit.h"
#include "dialogs/PersistentDialog.h"
#include "dsp/ImportList.h"


// The list of an import dialog. Scrolling it while it lacks the focus takes
// the focus first, which ends an open cell editor before its cell moves away.
class CImportListCtrl : public QTreeWidget {
 public:
  explicit CImportListCtrl(QWidget* parent = nullptr);
  std::function<void(QKeyEvent*)> onKey;

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;
};

// One list item; it owns its row while the dialog shows it.
class ImportListEntry : public QTreeWidgetItem {
 public:
  explicit ImportListEntry(std::unique_ptr<ImportListItem> row);
  ImportListItem* Row() const { return row_.get(); }
  std::unique_ptr<ImportListItem> TakeRow() { return std::move(row_); }
  void DeleteRow() { row_.reset(); }
  // Writes the row's column texts into the item.
  void UpdateRow();

 private:
  std::unique_ptr<ImportListItem> row_;
};

// A column table's sort order: negative, 0 or positive, negated when descending.
using ImportRowComparison = int (*)(int32_t column, const ImportListItem* a, const ImportListItem* b, bool descending);

class CImportListDialog : public QDialog, public PersistentDialog {
 public:
  static constexpr int kLabelLimit = 16;

  // columns: kImportListColumns entries; a column is editable when it names
  // the characters its edit takes.
  CImportListDialog(const ImportListColumn* columns, ImportRowComparison compare, QWidget* parent);
  ~CImportListDialog() override;

  // The rows of the selected items in list order; every row when none is selected.
  void GetTargetItems(std::vector<ImportListItem*>* rows) const;
  // The rows of the unselected items in list order; empty when none is selected.
  void GetUnselectedItems(std::vector<ImportListItem*>* rows) const;

  // Opens the editor over a cell; null when the row or the column does not
  // take edits or the column is too narrow to show one.
  CInPlaceEdit* EditSubItem(int item, int column);
  // The click handling of the list: column 0 is edited as the label, other
  // editable columns in place.
  void OnListClick(int item, int column);
  void OnColumnClick(int column);
  // Edits the first column's label when its descriptor allows it.
  CInPlaceEdit* BeginLabelEdit(int item);
  virtual void DeleteSelectedItems();
  virtual void OnItemEdited(int item, int column);

  // Adds an item for the row at the end of the list, with its texts.
  ImportListEntry* AppendRow(std::unique_ptr<ImportListItem> row);
  // Sorts with the current column and direction.
  void SortItems();
  int SortColumn() const { return sortColumn_; }
  bool SortDescending() const { return sortDescending_; }
  void SetSortColumn(int column) { sortColumn_ = column; }

  CImportListCtrl* List() const { return list_; }
  ImportListEntry* Entry(int item) const;
  ImportListItem* RowAt(int item) const;
  int ItemCount() const;
  CInPlaceEdit* OpenCellEditor() const { return cellEditor_.data(); }

 protected:
  // Adds the columns and fills the controls from the settings store; false
  // when the list refused a column.
  bool InitListDialog();
  // The width the column's heading needs to show whole, sort arrow included.
  int HeadingWidth(int column) const;
  void OnEndLabelEdit(const CorvelEndLabelEdit& end);
  // Called with the item as it is removed.
  virtual void OnItemDeleted() {}

  const ImportListColumn* columns_;
  ImportRowComparison compare_;
  CImportListCtrl* list_;
  int sortColumn_ = 0;
  bool sortDescending_ = false;
  QPointer<CInPlaceEdit> cellEditor_;
  QPointer<CInPlaceEdit> labelEditor_;
};

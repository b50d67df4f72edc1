#pragma once
// The item pickers: a resizable modal list of a memory folder's objects, as
// the browser lists them, from which an editor view takes a preset or a
// sample for a slot. The picker may preview each row the user highlights and
// always undoes the preview when it closes; the calling view applies the
// final choice itself. Its size, sort column, column widths and view style
// are kept per picker title.
#include <QDialog>
#include <QString>
#include <QToolBar>
#include <cstdint>
#include <string>

#include "app/CorvelCommandTarget.h"
#include "browser/CorvelNode.h"

class CCorvelUiBridge;
class CCorvelUiBridgeMap;
class CSortedHeaderCtrl;
class CorvelInstrumentNode;
class CorvelNexus;
class QLabel;
class QListView;
class QPushButton;
class QSizeGrip;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The value a picker row stands for: a kind (0 none, 1 float, 2 int, 3 bool,
// 4 double) and its payload. Values are equal when their kinds are and, for
// kinds 1 to 4, their payloads are equal in that type.
struct CorvelItemValue {
  int kind = 0;
  union {
    float f;
    int32_t i;
    uint8_t b;
    double d;
  } payload{};

  static CorvelItemValue Int(int32_t v) {
    CorvelItemValue value;
    value.kind = 2;
    value.payload.i = v;
    return value;
  }
  // The int payload, or fallback for a value of another kind.
  int32_t ToInt(int32_t fallback = -1) const { return kind == 2 ? payload.i : fallback; }
  friend bool operator==(const CorvelItemValue& a, const CorvelItemValue& b);
};

// View styles of the list, as the settings keep them.
enum CorvelPickerStyle : int { kPickerLargeIcons = 0, kPickerDetails = 1, kPickerSmallIcons = 2, kPickerList = 3 };

enum CorvelPickerCommand : int {
  kCmdPickerSmallIcons = 59408,
  kCmdPickerLargeIcons = 59409,
  kCmdPickerList = 59410,
  kCmdPickerDetails = 59411,
  kCmdPickerUnused1 = 59412,
  kCmdPickerUnused2 = 59413,
};

// The tip of a command: its string-table entry (at most 128 characters)
// after the first line break, at most 80 characters; empty without a break.
QString CorvelCommandTip(int id);

// A toolbar that shows its buttons' state as its parent dialog decides,
// instead of the main window.
class CObjectToolbar : public QToolBar {
 public:
  explicit CObjectToolbar(QWidget* parent);
  // Makes one button per command of the toolbar resource.
  bool LoadToolBar(int resourceId);
  // Asks the target for every button's state; nothing while hidden.
  void UpdateButtons(CorvelCommandTarget* target);
};

class CItemSelectDialog : public QDialog, public CorvelCommandTarget {
 public:
  CItemSelectDialog(QWidget* parent, int titleId, int labelId);
  ~CItemSelectDialog() override;

  // The value to select first; after OK, the chosen row's value. After
  // Cancel the caller ignores it.
  CorvelItemValue selectedValue;

  // Runs the picker; QDialog::Accepted for OK. The main window is redrawn after.
  int DoModal();
  // The opening steps: runs once, on the first show.
  void InitDialog();

  QTreeWidget* List() const { return list_; }
  QListView* IconView() const { return icons_; }
  CSortedHeaderCtrl* Header() const { return header_; }
  CObjectToolbar* Toolbar() const { return toolbar_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* Label() const { return label_; }
  QSizeGrip* SizeGrip() const { return grip_; }
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return sortAscending_; }
  int Style() const { return style_; }
  void SetStyle(int style);
  QSize MinimumClientSize() const { return {minWidth_, minHeight_}; }
  const CorvelItemValue& InitialValue() const { return initialValue_; }
  // The settings key of this picker's title.
  std::u16string SettingsPath() const;

  // A click on a column header: ascending unless it is the current column
  // sorted ascending.
  void OnColumnClick(int column);
  void accept() override;  // OK, and a double click on a row
  void reject() override;  // Cancel
  void done(int result) override;

  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;

 protected:
  virtual void FillList() = 0;
  virtual void PreviewValue(const CorvelItemValue& value) = 0;
  virtual void SortByColumn(int column, bool ascending) = 0;
  virtual CorvelItemValue GetItemValue(int row) const = 0;

  // Sorting moves rows: while it runs, highlighting previews nothing.
  void SetSorting(bool on) { sorting_ = on; }
  void StoreSort(int column, bool ascending);
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Layout(int cx, int cy);
  void OnItemChanged();
  // The value of the first selected row, when there is one.
  void ExchangeSelection();
  void SaveSettings();

  int titleId_;
  int labelId_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QSizeGrip* grip_;
  QLabel* label_;
  QTreeWidget* list_;
  QListView* icons_;
  CSortedHeaderCtrl* header_;
  CObjectToolbar* toolbar_;
  QTimer* idle_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  int minWidth_ = 0;
  int minHeight_ = 0;
  int rightMargin_ = 0;
  int bottomMargin_ = 0;
  int style_ = kPickerDetails;
  CorvelItemValue initialValue_;
  bool initialised_ = false;
  bool opened_ = false;
  bool saved_ = false;
  bool sorting_ = false;
  bool previewMoved_ = false;  // a value other than the initial one was previewed
  const QTreeWidgetItem* previewed_ = nullptr;
};

// A picker over the children of a folder's node, listed as its own list view lists them.
class CBridgeItemSelectDialog : public CItemSelectDialog {
 public:
  CBridgeItemSelectDialog(QWidget* parent, int titleId, int labelId, CCorvelUiBridge* folder, bool offerNone);
  CCorvelUiBridge* Folder() const { return folder_; }

 protected:
  void FillList() override;
  void PreviewValue(const CorvelItemValue&) override {}
  void SortByColumn(int column, bool ascending) override;
  CorvelItemValue GetItemValue(int row) const override;

 private:
  CCorvelUiBridge* folder_;
  bool offerNone_;
};

// The bridge of the memory folder of a type tag (K7P1 presets, K6S1 samples), or null.
CCorvelUiBridge* FindMemoryFolderBridge(const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory,
                                        CorvelTag tag);

// A link's preset.
class CCorvelLinksPresetSelectDialog : public CBridgeItemSelectDialog {
 public:
  CCorvelLinksPresetSelectDialog(QWidget* parent, const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory);
};

// A multisetup channel's preset, or none; the highlighted preset plays on the channel.
class CCorvelMultiPresetSelectDialog : public CBridgeItemSelectDialog {
 public:
  CCorvelMultiPresetSelectDialog(QWidget* parent, const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory,
                                 int channel);
  int Channel() const { return channel_; }

 protected:
  void PreviewValue(const CorvelItemValue& value) override;

 private:
  CorvelNexus* hub_;
  int channel_;
};

// A sample zone's sample.
class CVoiceZoneSampleSelectDialog : public CBridgeItemSelectDialog {
 public:
  CVoiceZoneSampleSelectDialog(QWidget* parent, const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory);
};

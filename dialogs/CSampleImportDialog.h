#pragma once
// "Import Samples": the audio files about to become samples, one row each,
// their original keys (typed in the list or set by one of six methods), and
// the options of the import: normalising, looping and the preset built from
// the new samples. Files dropped on the dialog join the list.
#include <string>
#include <vector>

#include "dialogs/CImportListDialog.h"
#include "dialogs/ImportPresetOptions.h"

class QCheckBox;
class QPushButton;

class CSampleImportDialog : public CImportListDialog {
 public:
  static constexpr char16_t kSection[] = u"Import Samples";

  // One row is made per path when the dialog starts.
  explicit CSampleImportDialog(std::vector<std::u16string> paths, QWidget* parent = nullptr);
  // The rows the caller made already (they pass into the list).
  explicit CSampleImportDialog(ImportRows rows, QWidget* parent = nullptr);
  ~CSampleImportDialog() override;

  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return kSection; }

  // Adds a row per path (header read now); the number of items added.
  int InsertFiles(const std::vector<std::u16string>& paths);
  int InsertRows(ImportRows rows);
  // The files of a drop that read as audio (the others are reported, one
  // message each) join the list.
  int OnDropFiles(const std::vector<std::u16string>& paths);
  void EnablePresetOptions();
  void SetOriginalKeys();

  void OnOK();
  void OnCancel();
  // The rows in list order as they were at OK; the caller takes them.
  ImportRows TakeResultRows() { return std::move(result_); }

  ImportPresetOptions& Options() { return options_; }
  CValueCombo* Method() const { return method_; }
  QPushButton* SetKeysButton() const { return setKeys_; }
  QPushButton* ImportButton() const { return import_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool event(QEvent* e) override;
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void OnItemDeleted() override;

 private:
  void Build();
  void InitDialog();

  std::vector<std::u16string> paths_;
  ImportRows pending_;
  ImportRows result_;
  bool initialised_ = false;
  CValueCombo* method_;
  QPushButton* setKeys_;
  QPushButton* import_;
  QPushButton* cancel_;
  ImportPresetOptions options_;
};

#pragma once
// How recorded or chopped regions leave the acquisition: "Save Samples"
// asks how they become samples of the bank (normalising, looping, a preset),
// "Save Samples To Files" is a folder browser with a list of file formats.
// Both keep the user's choices in the settings store.
#include <QPointer>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/bridges/CorvelFileDialogs.h"
#include "dialogs/ImportPresetOptions.h"
#include "platform/CorvelTypes.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;

class CAcquireSaveDialog : public QDialog, public PersistentDialog {
 public:
  static constexpr char16_t kSection[] = u"Save Samples";

  CAcquireSaveDialog(QWidget* parent, int regionCount);

  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return kSection; }
  void EnablePresetOptions();

  ImportPresetOptions& Options() { return options_; }
  QLabel* CountLabel() const { return count_; }
  QPushButton* OkButton() const { return ok_; }
  void accept() override;

 private:
  int regions_;
  QLabel* count_;
  QPushButton* ok_;
  QPushButton* cancel_;
  ImportPresetOptions options_;
};

// What the callers write for a format index of the export dialog.
struct ExportFileFormat {
  CorvelTag type;  // "WAVE" or "AIFF"
  int32_t bytesPerSample;
  const char16_t* extension;
};

class CAcquisitionExportDialog : public CFolderDialog, public PersistentDialog {
 public:
  static constexpr char16_t kSection[] = u"Save Samples To Files";
  static constexpr int kFormatCount = 4;
  static constexpr char16_t kSaveAsLabel[] = u"&Save files as:";
  static constexpr char16_t kCaption[] = u"Save Samples To Files";

  // title: the lines shown above the folders, separated by line feeds.
  CAcquisitionExportDialog(const QString& title, std::filesystem::path startFolder, QWidget* parent);
  ~CAcquisitionExportDialog() override;

  // 1 with a chosen folder (Path()), 2 when cancelled; the format index is
  // then FormatIndex(). A file-dialog script set by a test answers for the
  // folder; the format is then the stored one.
  int DoModal();
  int FormatIndex() const { return format_; }
  static ExportFileFormat FormatOf(int index);
  static const char16_t* FormatText(int index);

  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return kSection; }

  // The folder browser with the format list, not yet shown (DoModal runs it).
  QFileDialog* CreateBrowser();
  QFileDialog* Browser() const { return browser_.data(); }
  QComboBox* FormatList() const { return formats_; }
  // The browser's OK follows the folder in focus: only a folder of the file system.
  void OnSelChanged(const std::filesystem::path& folder) override;
  void OnFormatChanged(int index);
  int MinimumWidth() const { return minimumWidth_; }

 private:
  QString title_;
  std::filesystem::path start_;
  QWidget* parent_;
  int format_ = 0;
  int minimumWidth_ = 0;
  QPointer<QFileDialog> browser_;
  QComboBox* formats_ = nullptr;
};

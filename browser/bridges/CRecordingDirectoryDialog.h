#pragma once
// The folder browser of the Preferences' recording folder: it opens at the
// folder in use and confirms only a folder on a disk of this machine, since
// recordings and undo files are written there while the program plays.
#include <filesystem>

#include "browser/bridges/CorvelFileDialogs.h"

class CRecordingDirectoryDialog : public CFolderDialog {
 public:
  static constexpr int kTitle = 1251;
  CRecordingDirectoryDialog(QWidget* parent, std::filesystem::path initialFolder);
  // 1 when a folder was chosen (then Path()), 2 otherwise.
  int DoModal();
  // Whether the browser's OK takes this folder.
  static bool CanChoose(const std::filesystem::path& folder);
  const std::filesystem::path& InitialFolder() const { return initial_; }

 private:
  QWidget* parent_;
  std::filesystem::path initial_;
};

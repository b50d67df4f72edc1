#pragma once
// Choosing the folders the library indexes and watching it index them: the
// location list (local disks and the folders already indexed, with check
// boxes), the folder chooser of Add Location, and the progress of one
// folder's update, which polls the index and stops it on Cancel.
#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

class QListWidget;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class VCorvelLibIndex;

// The local disks the list offers (mount points of fixed, non-removable
// file systems). Tests set their own.
using CorvelFixedDrives = std::function<std::vector<std::filesystem::path>()>;
void CorvelSetFixedDrives(CorvelFixedDrives drives);
std::vector<std::filesystem::path> CorvelListFixedDrives();

// Whether a folder lies on one of this machine's disks (the fixed drives
// above, when tests set theirs): only such folders can be indexed.
bool CorvelIsOnFixedDrive(const QString& folder);

// Add Location's folder chooser: folders only, no New Folder button, and OK
// only for a folder on a local disk, typed or picked.
class CLibraryUpdateBrowseDialog : public QFileDialog {
 public:
  explicit CLibraryUpdateBrowseDialog(QWidget* parent);
  void accept() override;
  // The folder OK would choose: the typed name, else the selection.
  QString Chosen() const;
  QPushButton* OkButton() const;

 private:
  void UpdateOk();
};

class CLibraryUpdateDialog : public QDialog {
 public:
  CLibraryUpdateDialog(QWidget* parent, VCorvelLibIndex* index);

  QStringList chosen;    // the checked locations in list order, after Update
  bool cleared = false;  // the user cleared the library

  void Fill();
  void accept() override;
  // Adds a location (Add Location's answer), checked.
  void AddLocation(const QString& path);
  void OnClearLibrary();
  void OnAddLocation();
  // Add Location asks through this; empty for none.
  static void SetBrowseScript(std::function<QString()> script);

  QListWidget* list_ = nullptr;
  QPushButton* update_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* add_ = nullptr;

 private:
  void UpdateButton();
  VCorvelLibIndex* index_;
  bool filled_ = false;
};

class CLibraryUpdateProgressDlg : public QDialog {
 public:
  static constexpr int kTimerMs = 100;
  CLibraryUpdateProgressDlg(QWidget* parent, VCorvelLibIndex* index, const std::filesystem::path& folder);

  // Starts the update; false (after the warning) when it cannot start.
  bool Start();
  // One poll of the index: false once the update has ended (the dialog is done).
  bool OnTick();
  void reject() override;
  // The modal run: QDialog::Accepted when the update ended by itself.
  int Run();
  // True from Cancel on: the window no longer closes by its close box.
  bool Stopping() const { return stopping_; }

  QLabel* folder_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* timer_ = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  VCorvelLibIndex* index_;
  std::filesystem::path root_;
  bool stopping_ = false;
};

// The whole Update Library command: the location list, then one progress
// dialog per chosen location until one does not finish. True when the
// library's node should be refreshed (an update ran, or the library was
// cleared).
bool CorvelRunLibraryUpdate(QWidget* owner, VCorvelLibIndex* index);
// Tests play the location list and each progress dialog.
void CorvelSetLibraryUpdateScript(std::function<int(CLibraryUpdateDialog&)> list,
                                  std::function<int(CLibraryUpdateProgressDlg&)> progress);

/*
 * Lets the user choose disks and folders and has the library index scan them.
 * CorvelRunLibraryUpdate first checks that the index answers, then shows the location list and
 * runs one progress window for each ticked location in turn, until one is cancelled or fails to
 * start. The index does the scanning; the progress window only starts it, polls its state by timer
 * and asks it to stop. The disk list and the folder chooser share one test of what counts as a
 * fixed disk. Functions kept for the whole run can replace the disk list and the windows.
 */
#include "dialogs/CorvelLibraryUpdateDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "app/BusyCursor.h"
#include "app/CorvelMessageBox.h"
#include "librarian/CorvelLibIndex.h"

namespace {
constexpr int kMsgClearLibrary = 193, kMsgNoIndex = 198;
constexpr int kIdsYes = 1200, kIdsNo = 1201, kIdsOk = 1198;
// The only state in which polling goes on; any other value ends the progress window.
constexpr int kStateUpdating = 1;
constexpr char16_t kStarting[] = u"Starting update...";
constexpr char16_t kCannotUpdate[] = u"The Library index could not be updated.";
constexpr char16_t kBrowsePrompt[] = u"Select a drive or folder to add to the Library index.";

// This accessor and the three after it each hold one function for the whole program, made on first
// use. While it is empty, the real disks or the real window are used.
CorvelFixedDrives& Drives() {
  static CorvelFixedDrives drives;
  return drives;
}
std::function<QString()>& BrowseScript() {
  static std::function<QString()> script;
  return script;
}
std::function<int(CLibraryUpdateDialog&)>& ListScript() {
  static std::function<int(CLibraryUpdateDialog&)> script;
  return script;
}
std::function<int(CLibraryUpdateProgressDlg&)>& ProgressScript() {
  static std::function<int(CLibraryUpdateProgressDlg&)> script;
  return script;
}

QString Q(const std::filesystem::path& p) { return QString::fromStdU16String(p.u16string()); }

// File systems that hold no user's files: the kernel's views of itself, of
// devices and of the running system.
bool IsPseudo(const QByteArray& type) {
  static const std::set<QByteArray> pseudo{"proc",     "sysfs",    "devtmpfs", "devpts",     "cgroup",  "cgroup2",
                                           "debugfs",  "tracefs",  "securityfs", "pstore",   "bpf",     "configfs",
                                           "fusectl",  "mqueue",   "hugetlbfs", "binfmt_misc", "autofs", "efivarfs",
                                           "nsfs",     "rpc_pipefs"};
  return pseudo.count(type) > 0;
}

// Disks of this machine, not network shares, optical or pseudo file systems.
// A read-only disk is a disk all the same: indexing only reads it.
bool IsFixed(const QStorageInfo& s) {
  // Checked before anything else is asked, as a volume that is not mounted has no device or type
  // to judge.
  if (!s.isValid() || !s.isReady()) return false;
  const QByteArray device = s.device();
  const QByteArray type = s.fileSystemType();
  static const std::set<QByteArray> skipped{"nfs",  "nfs4",  "cifs", "smbfs", "sshfs", "fuse.sshfs", "iso9660",
                                            "udf",  "tmpfs", "overlay", "squashfs"};
  // Both tests are needed. A squashfs image on /dev/loop0 passes the device test and is refused by
  // its type, while an ext4 disk on /dev/sda1 passes both.
  return device.startsWith("/dev/") && !skipped.count(type) && !IsPseudo(type);
}

// The folders below which the system keeps its pseudo file systems.
bool UnderSystemFolder(const std::filesystem::path& given) {
  // Normalized first, so that /home/../proc/x is recognized as /proc/x. This works on the text
  // alone and does not follow links.
  const std::filesystem::path p = given.lexically_normal();
  if (!p.is_absolute()) return false;
  auto part = p.begin();
  // The first part of an absolute path is the root and the second is the top folder. "/" alone has
  // no second part and is not a system folder.
  if (part == p.end() || ++part == p.end()) return false;  // past the root
  const std::string top = part->string();
  // Whole names are compared, so /device is not taken for /dev.
  return top == "proc" || top == "sys" || top == "dev" || top == "run";
}
}  // namespace

// Passing an empty function returns to the disks of the machine.
void CorvelSetFixedDrives(CorvelFixedDrives drives) { Drives() = std::move(drives); }

bool CorvelIsOnFixedDrive(const QString& folder) {
  if (folder.isEmpty()) return false;
  const std::filesystem::path p = std::filesystem::path(folder.toStdU16String()).lexically_normal();
  std::error_code ec;
  // Relative paths, system folders and anything that is not an existing folder are refused before
  // a disk is looked up. With the error code, a failing lookup gives false instead of throwing.
  if (!p.is_absolute() || UnderSystemFolder(p) || !std::filesystem::is_directory(p, ec)) return false;
  if (Drives()) {
    for (const auto& d : Drives()()) {
      // A folder lies on the drive if the way to it from there does not begin by going up. From
      // /mnt/a, /mnt/a/x gives "x" and /mnt/a itself gives ".", both accepted; /mnt/ab gives
      // "../ab" and is refused.
      const auto rel = p.lexically_relative(d.lexically_normal());
      if (!rel.empty() && *rel.begin() != "..") return true;
    }
    return false;
  }
  // QStorageInfo finds the volume that holds the folder, so a folder deep within a disk is judged
  // by that disk.
  return IsFixed(QStorageInfo(folder));
}

std::vector<std::filesystem::path> CorvelListFixedDrives() {
  // A list that was set is returned as it is, without the fixed-disk test.
  if (Drives()) return Drives()();
  std::vector<std::filesystem::path> out;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
    if (IsFixed(s)) out.emplace_back(s.rootPath().toStdU16String());
  return out;
}

// ---- the location list ----

CLibraryUpdateDialog::CLibraryUpdateDialog(QWidget* parent, VCorvelLibIndex* index) : QDialog(parent), index_(index) {
  // Builds the controls only; the list stays empty until Fill is called.
  setWindowTitle(QStringLiteral("Update Library"));
  setModal(true);
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* text = new QLabel(QStringLiteral("Select the drives or folders you would like to index from the following list. "
                                         "To index a location not in the list, use the Add Location... button."),
                          this);
  text->setWordWrap(true);
  left->addWidget(text);
  list_ = new QListWidget(this);
  left->addWidget(list_);
  layout->addLayout(left, 1);
  auto* buttons = new QVBoxLayout;
  update_ = new QPushButton(QStringLiteral("&Update"), this);
  update_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  clear_ = new QPushButton(QStringLiteral("&Clear Library..."), this);
  add_ = new QPushButton(QStringLiteral("&Add Location..."), this);
  for (QPushButton* b : {update_, cancel, clear_, add_}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  resize(560, 220);
  // accept is virtual, so this reaches the class's own version, which collects the ticked
  // locations.
  connect(update_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(clear_, &QPushButton::clicked, this, [this] { OnClearLibrary(); });
  connect(add_, &QPushButton::clicked, this, [this] { OnAddLocation(); });
  // Ticking or unticking a row changes its item, so the Update button follows every tick.
  connect(list_, &QListWidget::itemChanged, this, [this] { UpdateButton(); });
}

void CLibraryUpdateDialog::Fill() {
  // A second call must not add the rows again, nor undo the ticks the user has made.
  if (filled_) return;
  filled_ = true;
  // Ordered by plain comparison; a root that is also a disk is listed once.
  std::set<std::u16string> locations;
  for (const auto& d : CorvelListFixedDrives()) locations.insert(d.u16string());
  std::vector<std::filesystem::path> roots;
  if (index_) index_->GetRoots(&roots);
  for (const auto& r : roots) locations.insert(r.u16string());
  for (const std::u16string& l : locations) {
    auto* item = new QListWidgetItem(QString::fromStdU16String(l), list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // With no roots in the index yet, every disk starts ticked. Otherwise nothing is ticked, so an
    // update covers only what the user picks.
    item->setCheckState(roots.empty() ? Qt::Checked : Qt::Unchecked);
  }
  // Called directly as well, since an empty list sends no change signal and the button would stay
  // enabled.
  UpdateButton();
}

void CLibraryUpdateDialog::UpdateButton() {
  bool any = false;
  // Stops at the first ticked row; an empty list leaves the button disabled.
  for (int i = 0; i < list_->count() && !any; ++i) any = list_->item(i)->checkState() == Qt::Checked;
  update_->setEnabled(any);
}

// The new row goes to the end, outside the sorted order of Fill, and is already ticked because the
// user has just asked for it.
void CLibraryUpdateDialog::AddLocation(const QString& path) {
  auto* item = new QListWidgetItem(path, list_);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
  UpdateButton();
}

void CLibraryUpdateDialog::SetBrowseScript(std::function<QString()> script) { BrowseScript() = std::move(script); }

void CLibraryUpdateDialog::OnAddLocation() {
  QString path;
  // A script takes the place of the chooser; from either, an empty path means that nothing was
  // chosen.
  if (BrowseScript()) {
    path = BrowseScript()();
  } else {
    CLibraryUpdateBrowseDialog browse(this);
    if (browse.exec() == QDialog::Accepted) path = browse.Chosen();
  }
  if (!path.isEmpty()) AddLocation(path);
}

// ---- the folder chooser ----

CLibraryUpdateBrowseDialog::CLibraryUpdateBrowseDialog(QWidget* parent)
    : QFileDialog(parent, QString::fromUtf16(kBrowsePrompt)) {
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly, true);
  // Has to come before the lookups by name below: those child widgets exist only in Qt's own
  // dialog, not in the platform's.
  setOption(QFileDialog::DontUseNativeDialog, true);
  // The names are internal to Qt, so each lookup allows for a missing widget and then simply goes
  // without it.
  if (QWidget* newFolder = findChild<QWidget*>(QStringLiteral("newFolderButton"))) newFolder->hide();
  // After the chooser's own update of its button, which would enable it again.
  connect(this, &QFileDialog::currentChanged, this, [this] { UpdateOk(); }, Qt::QueuedConnection);
  connect(this, &QFileDialog::directoryEntered, this, [this] { UpdateOk(); }, Qt::QueuedConnection);
  if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    connect(name, &QLineEdit::textChanged, this, [this] { UpdateOk(); }, Qt::QueuedConnection);
  // The first check waits for the event loop, so it runs after the dialog has finished setting
  // itself up.
  QTimer::singleShot(0, this, [this] { UpdateOk(); });
}

QPushButton* CLibraryUpdateBrowseDialog::OkButton() const {
  auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  // Null when the button box or its Open button is not found; UpdateOk then does nothing.
  return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

// The folder OK would take, as a clean absolute path. A typed "music" while /home is shown gives
// /home/music; an absolute path stays as typed.
QString CLibraryUpdateBrowseDialog::Chosen() const {
  // A typed name counts as it stands, even when no such folder is there.
  if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && !name->text().isEmpty())
    return QDir::cleanPath(QDir(directory()).absoluteFilePath(name->text()));
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : QDir::cleanPath(files.front());
}

void CLibraryUpdateBrowseDialog::UpdateOk() {
  if (QPushButton* ok = OkButton()) ok->setEnabled(CorvelIsOnFixedDrive(Chosen()));
}

void CLibraryUpdateBrowseDialog::accept() {
  // Enter in the name field reaches here with the button disabled too.
  if (!CorvelIsOnFixedDrive(Chosen())) {
    // Refused with a sound and the dialog left open, so the user can correct the name.
    QApplication::beep();
    UpdateOk();
    return;
  }
  QFileDialog::accept();
}

void CLibraryUpdateDialog::OnClearLibrary() {
  std::u16string text;
  LoadMessageText(&text, kMsgClearLibrary);
  // No is both the default and the cancel answer, so Enter or Esc leaves the library as it is.
  const int answer = ShowMessageBox(text, 0, CorvelSystemIcon::kQuestion,
                                    {static_cast<uint32_t>(kIdsYes), kIdsNo | kMsgBoxDefault | kMsgBoxCancel});
  if (answer != kIdsYes || !index_) return;
  // Takes effect at once; cancelling the location list afterwards does not bring the index back.
  index_->ClearAll();
  // Makes CorvelRunLibraryUpdate report a change even if the list is then cancelled.
  cleared = true;
}

void CLibraryUpdateDialog::accept() {
  // Collected afresh in the order of the list, which is also the order in which the locations are
  // updated.
  chosen.clear();
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->checkState() == Qt::Checked) chosen << list_->item(i)->text();
  QDialog::accept();
}

// ---- progress ----

CLibraryUpdateProgressDlg::CLibraryUpdateProgressDlg(QWidget* parent, VCorvelLibIndex* index,
                                                     const std::filesystem::path& folder)
    : QDialog(parent), index_(index), root_(folder) {
  setWindowTitle(QStringLiteral("Updating Library Index..."));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Scanning"), this));
  folder_ = new QLabel(this);
  folder_->setMinimumWidth(340);
  layout->addWidget(folder_);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  layout->addWidget(bar_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  row->addWidget(cancel_);
  layout->addLayout(row);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  timer_ = new QTimer(this);
  timer_->setInterval(kTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    // The end of polling closes the window as accepted, whether the scan finished or its state
    // could no longer be read, so the next location follows.
    if (!OnTick()) accept();
  });
}

bool CLibraryUpdateProgressDlg::Start() {
  folder_->setText(QString::fromUtf16(kStarting));
  // StartUpdate answers 0 for success. The timer is started only after that, so a failed start
  // produces no ticks.
  if (!index_ || index_->StartUpdate(root_) != 0) {
    ShowMessageBox(kCannotUpdate, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
    return false;
  }
  timer_->start();
  return true;
}

bool CLibraryUpdateProgressDlg::OnTick() {
  int state = 0;
  std::filesystem::path current;
  // A missing index, a failed query or a state other than updating all end the polling; current is
  // used only past this point.
  if (!index_ || index_->GetStatus(&state, &current) < 0 || state != kStateUpdating) {
    timer_->stop();
    return false;
  }
  // It shows activity, not a fraction: five steps a tick, round and round.
  const int next = bar_->value() + 5;
  // With the usual range of 0 to 100, the step after 100 would be 105, so the bar goes back to 0.
  bar_->setValue(next > bar_->maximum() ? bar_->minimum() : next);
  // The label is set only when the folder has changed, which spares needless repainting on each
  // tick.
  if (folder_->text() != Q(current)) folder_->setText(Q(current));
  return true;
}

void CLibraryUpdateProgressDlg::reject() {
  // A second Cancel or Esc while the update is stopping does nothing, so StopUpdate is called
  // once.
  if (stopping_) return;
  BusyCursor busy(500);
  stopping_ = true;
  cancel_->setEnabled(false);
  cancel_->setDefault(false);
  // Stopped before the index is, so that no later tick can see the ended update and close the
  // window as accepted.
  timer_->stop();
  if (index_) index_->StopUpdate();
  QDialog::reject();
}

void CLibraryUpdateProgressDlg::closeEvent(QCloseEvent* e) {
  // While the update stops, its window's Close is disabled.
  if (stopping_) {
    e->ignore();
    return;
  }
  // For a visible dialog Qt's own handler calls reject, so closing the window stops the update
  // just as Cancel does.
  QDialog::closeEvent(e);
}

int CLibraryUpdateProgressDlg::Run() {
  // Started before the window is shown. A failed start has already shown its message and counts as
  // rejected, which ends the caller's loop.
  if (!Start()) return QDialog::Rejected;
  if (ProgressScript()) return ProgressScript()(*this);
  return exec();
}

void CorvelSetLibraryUpdateScript(std::function<int(CLibraryUpdateDialog&)> list,
                                  std::function<int(CLibraryUpdateProgressDlg&)> progress) {
  // Both are replaced together; an empty function brings the real window back.
  ListScript() = std::move(list);
  ProgressScript() = std::move(progress);
}

bool CorvelRunLibraryUpdate(QWidget* owner, VCorvelLibIndex* index) {
  std::vector<std::filesystem::path> roots;
  // Asks for the roots only to learn whether the index answers; Fill fetches them again for the
  // list.
  if (!index || index->GetRoots(&roots) != 0) {
    std::u16string text;
    LoadMessageText(&text, kMsgNoIndex);
    ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
    return false;
  }
  CLibraryUpdateDialog d(owner, index);
  int result = 0;
  if (ListScript()) {
    // Filled before the script runs, so that it sees the same rows and ticks as a user would.
    d.Fill();
    result = ListScript()(d);
  } else {
    d.Fill();
    result = d.exec();
  }
  // After Cancel the index has changed only if it was cleared from within the list.
  if (result != QDialog::Accepted) return d.cleared;
  for (const QString& location : d.chosen) {
    CLibraryUpdateProgressDlg progress(owner, index, location.toStdU16String());
    // Cancelling one location skips the remaining ones, while those already updated stay in the
    // index.
    if (progress.Run() != QDialog::Accepted) break;
  }
  // True even after a cancelled scan, since the index may have changed by then.
  return true;
}

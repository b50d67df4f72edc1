/*
 * Asks for a folder and confirms it only when CanChoose accepts it. DoModal has two routes. With a
 * script set, CFolderDialog's own DoModal fetches the answer and CanChoose is applied afterwards.
 * Otherwise a LocalFolderBrowser applies the same test while the user moves about and again on OK.
 * Both routes leave the folder in Path() and return 1, or return 2 when nothing was taken.
 */
#include "browser/bridges/CRecordingDirectoryDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "os/OsUserFolders.h"
#include "resources/CorvelResources.h"

namespace {
QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
std::filesystem::path P(const QString& s) { return std::filesystem::path(s.toStdString()); }

// The browser: folders only, its OK button live only over a folder that
// may be chosen.
class LocalFolderBrowser : public QFileDialog {
 public:
  LocalFolderBrowser(QWidget* parent, const QString& title, const std::filesystem::path& start)
      : QFileDialog(parent, title) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setOption(QFileDialog::DontUseNativeDialog, true);
    setDirectory(Q(start));
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& p) { Follow(p); });
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& p) { Follow(p); });
    // The signals tell only of later moves, so the start folder is tested here.
    Follow(Q(start));
  }

 protected:
  void accept() override {
    const QStringList chosen = selectedFiles();
    // Follow sees just the highlighted or entered folder, while a typed name first turns up in
    // selectedFiles, so the test is repeated. Returning without the base call keeps the dialog
    // open.
    if (chosen.isEmpty() || !CRecordingDirectoryDialog::CanChoose(P(chosen.front()))) return;
    QFileDialog::accept();
  }

 private:
  void Follow(const QString& path) {
    if (auto* box = findChild<QDialogButtonBox*>())
      if (QPushButton* ok = box->button(QDialogButtonBox::Open))
        ok->setEnabled(CRecordingDirectoryDialog::CanChoose(P(path)));
  }
};
}  // namespace

CRecordingDirectoryDialog::CRecordingDirectoryDialog(QWidget* parent, std::filesystem::path initialFolder)
    : CFolderDialog(QString::fromStdU16String(CorvelString(kTitle)), parent),
      parent_(parent),
      initial_(std::move(initialFolder)) {
  // The parameter has been moved from by now, so the member is read.
  SetRoot(initial_);
}

bool CRecordingDirectoryDialog::CanChoose(const std::filesystem::path& folder) { return OsIsLocalFolder(folder); }

int CRecordingDirectoryDialog::DoModal() {
  std::filesystem::path chosen;
  if (CorvelFileDialogScripted()) {
    // The browser's OK stays disabled over a folder that may not be chosen.
    if (CFolderDialog::DoModal() != 1) return 2;
    return CanChoose(Path()) ? 1 : 2;
  } else {
    // CorvelRunFileDialog's folder browser has no test for each folder, hence a browser of its own
    // here.
    LocalFolderBrowser browser(parent_, QString::fromStdU16String(CorvelString(kTitle)), initial_);
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty()) return 2;
    chosen = P(browser.selectedFiles().front());
  }
  // CFolderDialog::DoModal, which does these two steps itself, was not run on this route.
  SetPath(chosen);
  OnSelChanged(chosen);
  return 1;
}

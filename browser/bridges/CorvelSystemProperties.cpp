// The program's own properties window of a file-system item.
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>
#include <QWidget>

#include "app/CorvelFileTypes.h"
#include "app/CorvelWindowUtils.h"
#include "browser/bridges/CorvelSystemFileOps.h"
#include "browser/bridges/CorvelSystemUiBridges.h"

namespace fs = std::filesystem;

namespace {
QString PathText(const fs::path& p) { return QString::fromStdString(p.string()); }

// The text can be selected with the mouse, so a path or name can be copied out of the window. The
// parent owns the label.
QLabel* Value(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}
}  // namespace

// Builds the window without showing it; the caller shows it and settles its lifetime. The rows are
// filled once, here, so the window does not follow later changes to the item.
QWidget* CorvelCreatePropertiesWindow(QWidget* owner, const fs::path& item) {
  auto* dialog = new QDialog(owner);
  // A path with no last part, such as "/", is shown whole as its own name.
  const QString name = PathText(item.has_filename() ? item.filename() : item);
  dialog->setWindowTitle(QStringLiteral("%1 Properties").arg(name));
  dialog->setObjectName(QStringLiteral("CorvelSystemProperties"));
  auto* layout = new QVBoxLayout(dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder. When it fails, known
  // stays false and the size, time and read-only rows are left out.
  const bool known = ::stat(item.c_str(), &st) == 0;
  const bool folder = known && S_ISDIR(st.st_mode);
  QMimeDatabase mime;
  // A folder skips the lookup by extension, so one named "Songs.tqb" is not given a bank's type
  // name.
  const std::u16string registered = folder ? std::u16string() : CorvelRegisteredTypeName(item.extension().u16string());
  const QString type =
      registered.empty() ? mime.mimeTypeForFile(PathText(item)).comment() : QString::fromStdU16String(registered);
  const QLocale locale;

  form->addRow(QStringLiteral("Name:"), Value(name, dialog));
  form->addRow(QStringLiteral("Type:"), Value(type, dialog));
  form->addRow(QStringLiteral("Location:"), Value(PathText(item.parent_path()), dialog));
  if (known && !folder) {
    const int64_t size = static_cast<int64_t>(st.st_size);
    form->addRow(QStringLiteral("Size:"),
                 Value(QString::fromStdU16String(FormatByteSize(size, 1)) +
                           QStringLiteral(" (%1)").arg(QString::fromStdU16String(FormatByteSize(size, 2))),
                       dialog));
  }
  if (folder) {
    std::error_code ec;
    int count = 0;
    // Counts direct entries, hidden ones included, without going into subfolders. The error_code
    // forms do not throw: a folder that cannot be opened shows 0.
    for (fs::directory_iterator it(item, ec), end; !ec && it != end; it.increment(ec)) ++count;
    form->addRow(QStringLiteral("Contains:"), Value(QStringLiteral("%1 items").arg(count), dialog));
  }
  if (known) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toLocalTime();
    form->addRow(QStringLiteral("Modified:"), Value(locale.toString(when, QLocale::LongFormat), dialog));
    // Asks the system whether this user may write, which also takes a read-only mount into
    // account, not just the permission bits.
    form->addRow(QStringLiteral("Read-only:"),
                 Value(::access(item.c_str(), W_OK) == 0 ? QStringLiteral("No") : QStringLiteral("Yes"), dialog));
  }
  if (!folder && item.extension() == ".tqb") {
    const std::vector<fs::path> pool = CorvelBankPoolFiles(item);
    QStringList names;
    for (const fs::path& p : pool) names << PathText(p.filename());
    form->addRow(QStringLiteral("Sample pool:"),
                 Value(names.isEmpty() ? QStringLiteral("None") : names.join(QLatin1Char('\n')), dialog));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // The Close button has the reject role, so this is the connection that a click on it uses.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::close);
  layout->addWidget(buttons);
  return dialog;
}

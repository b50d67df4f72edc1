/*
 * Runs the program's file and folder dialogs from a CorvelFileDialogRequest, or lets an installed
 * script answer in their place. CorvelRunFileDialog picks the folder browser, the plain dialog or
 * the one with audition buttons, while CCorvelSaveBankDialog::Run adds the questions about a file
 * that exists. The request's filter is one string split by bars; it is turned into Qt's name
 * filters, and its patterns are looked up again when the user changes the type. An empty result
 * means cancelled throughout.
 */
#include "browser/bridges/CorvelFileDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/CRegistryKey.h"
#include "app/CorvelIcons.h"
#include "app/CorvelAppSettings.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "host/hub/CorvelNexus.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"

namespace {
CorvelFileDialogScript& Script() {
  static CorvelFileDialogScript script;
  return script;
}
QString Q(const std::filesystem::path& p) { return QString::fromStdU16String(p.u16string()); }
std::filesystem::path P(const QString& s) { return std::filesystem::path(s.toStdU16String()); }

// The texts of a filter: description, pattern, description, pattern ...
QStringList FilterParts(const QString& filter) {
  // "Audio|*.wav||" splits into four parts, the last two empty; dropping these leaves one
  // description and its pattern.
  QStringList parts = filter.split(QLatin1Char('|'));
  while (!parts.isEmpty() && parts.back().isEmpty()) parts.removeLast();
  return parts;
}
}  // namespace

void CorvelSetFileDialogScript(CorvelFileDialogScript script) { Script() = std::move(script); }
bool CorvelFileDialogScripted() { return static_cast<bool>(Script()); }

// "*.sf2" becomes "*.[sS][fF]2": an ASCII letter turns into a set of its two cases, and everything
// else is kept.
QString CorvelCaseFreePattern(const QString& pattern) {
  QString out;
  for (QChar c : pattern) {
    const QChar lower = c.toLower(), upper = c.toUpper();
    if (c.isLetter() && lower != upper && c.unicode() < 0x80)
      out += QLatin1Char('[') + lower + upper + QLatin1Char(']');
    else
      out += c;
  }
  return out;
}

QStringList CorvelNameFilters(const QString& filter) {
  const QStringList parts = FilterParts(filter);
  QStringList out;
  // Parts are read in pairs, and a description without a pattern after it is left out.
  // "Audio|*.wav;*.aif" gives "Audio (*.wav *.aif) (*.[wW][aA][vV] *.[aA][iI][fF])".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList shown, patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      shown << p.trimmed();
      patterns << CorvelCaseFreePattern(p.trimmed());
    }
    // The dialog hides the last group, the case-free patterns it matches
    // with; the user reads the extensions in the group before it.
    out << parts[i] + QStringLiteral(" (") + shown.join(QLatin1Char(' ')) + QStringLiteral(") (") +
               patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out;
}

// Types count from 1, so type 2 has its pattern at index 3. A number outside the filter gives an
// empty string, which OnTypeChange takes as nothing to do.
QString CorvelFilterPattern(const QString& filter, int n) {
  const QStringList parts = FilterParts(filter);
  const qsizetype at = 2 * static_cast<qsizetype>(n) - 1;
  return n >= 1 && at < parts.size() ? parts[at] : QString();
}

// --- the dialogs -----------------------------------------------------------------------

CAdaptableExtensionFileDialog::CAdaptableExtensionFileDialog(QWidget* owner, const CorvelFileDialogRequest& r)
    : QFileDialog(owner, r.title), filter_(r.filter) {
  // The program's own dialog, so that its checks of a chosen name run; the
  // program asks before overwriting, not the dialog.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
  // The patterns match without case; the types show by their descriptions.
  setOption(QFileDialog::HideNameFilterDetails, true);
  setAcceptMode(r.kind == CorvelFileDialogRequest::kSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A save may name a file that is not there yet; opening takes existing files only.
  setFileMode(r.kind == CorvelFileDialogRequest::kSave ? QFileDialog::AnyFile
              : r.multiple                             ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
  setNameFilters(CorvelNameFilters(r.filter));
  if (!r.defaultExt.isEmpty()) setDefaultSuffix(r.defaultExt);
  std::error_code ec;
  // With the error code the test answers false instead of throwing. A path that is no existing
  // folder is taken as a file: "/a/b" opens "/a" with "b" as the name.
  if (std::filesystem::is_directory(r.initial, ec)) {
    setDirectory(Q(r.initial));
  } else if (!r.initial.empty()) {
    if (r.initial.has_parent_path()) setDirectory(Q(r.initial.parent_path()));
    selectFile(Q(r.initial.filename()));
  }
  // The signal carries the type as the list shows it, without the hidden
  // case-free patterns, so the chosen type is read by its place in the list.
  // The dialog has by then put the first hidden pattern into the name as its
  // extension; the name is rewritten over it.
  connect(this, &QFileDialog::filterSelected, this, [this](const QString& f) {
    const auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // Without the combo box the type is searched by its text. If that fails too, -1 + 1 gives type
    // 0, which has no pattern, and the name stays as it is.
    const qsizetype at = types && types->currentIndex() >= 0 ? types->currentIndex() : nameFilters().indexOf(f);
    OnTypeChange(static_cast<int>(at) + 1);
  });
}

// Puts the extension of the type's first pattern on the name: "Song.old" with "*.wav" becomes
// "Song.wav", and defaultExt becomes "wav". Only what follows the last dot is replaced, so
// "Take.1.old" becomes "Take.1.wav"; a name without a dot just gets the extension added.
QString CAdaptableExtensionFileDialog::FollowType(const QString& fileName, const QString& pattern,
                                                  QString* defaultExt) {
  QString ext = pattern.section(QLatin1Char(';'), 0, 0);
  ext.remove(QLatin1Char('*'));
  if (defaultExt) *defaultExt = pattern.mid(2);
  QString name = fileName;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  return name + ext;
}

void CAdaptableExtensionFileDialog::OnTypeChange(int filterNumber) {
  const QString pattern = CorvelFilterPattern(filter_, filterNumber);
  if (pattern.isEmpty()) return;
  QString defaultExt;
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // The default extension has to follow the type even when there is no name field, so FollowType
  // is called either way.
  if (edit) edit->setText(FollowType(edit->text(), pattern, &defaultExt));
  else FollowType(QString(), pattern, &defaultExt);
  setDefaultSuffix(defaultExt);
}

CCorvelSaveBankDialog::CCorvelSaveBankDialog(QWidget* owner, const CorvelFileDialogRequest& r)
    : CAdaptableExtensionFileDialog(owner, r) {}

// True when the path may be written: either nothing is there yet or the user agrees to replace it.
// Shared by the real dialog and the scripted run, so both ask the same questions.
bool CCorvelSaveBankDialog::ConfirmName(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  const std::u16string shown = path.u16string();
  // Tested before the question, so that such a file is refused outright and replacing it is never
  // offered.
  if (IsRomPoolBankFile(path)) {
    CorvelShowError(122, {shown});
    return false;
  }
  // 1206 is both the default button and the answer to Esc, so a hasty key keeps the file. Only
  // 1205 lets the save go on.
  const int answer = CorvelShowMessage(183, CorvelSystemIcon::kWarning,
                                       {1205, 1206 | kMsgBoxDefault | kMsgBoxCancel}, {shown});
  return answer == 1205;
}

std::filesystem::path CCorvelSaveBankDialog::ChosenPath() const {
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return {};
  std::filesystem::path p = P(files.front());
  // "Song" gets the default suffix, while "Song.v2" counts as having an extension and is left
  // alone. accept and Run both go through here, so the path the user confirmed is the path the
  // caller gets.
  if (!p.has_extension() && !defaultSuffix().isEmpty()) p += P(QLatin1Char('.') + defaultSuffix());
  return p;
}

void CCorvelSaveBankDialog::accept() {
  if (!ConfirmName(ChosenPath())) return;  // stays open for another name
  QFileDialog::accept();
}

std::optional<std::filesystem::path> CCorvelSaveBankDialog::Run(QWidget* owner, const CorvelFileDialogRequest& r) {
  if (Script()) {
    // The scripted user is asked again while the name is refused, as the dialog stays open.
    for (;;) {
      // The loop ends only on an empty answer, which stands for Cancel, or on a name ConfirmName
      // takes. A script that repeats a refused name is asked over and over.
      const std::vector<std::filesystem::path> answer = Script()(r);
      if (answer.empty()) return std::nullopt;
      std::filesystem::path p = answer.front();
      // The same completion as in ChosenPath, made before the check so that the full name is
      // tested.
      if (!p.has_extension() && !r.defaultExt.isEmpty()) p += P(QLatin1Char('.') + r.defaultExt);
      if (ConfirmName(p)) return p;
    }
  }
  CCorvelSaveBankDialog dialog(owner, r);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.ChosenPath();
}

std::vector<std::filesystem::path> CorvelRunFileDialog(QWidget* owner, const CorvelFileDialogRequest& r) {
  // The answer is handed back as it comes: no extension is added and no question asked, unlike in
  // CCorvelSaveBankDialog::Run.
  if (Script()) return Script()(r);
  if (r.kind == CorvelFileDialogRequest::kFolder) {
    const QString dir = QFileDialog::getExistingDirectory(owner, r.title, Q(r.initial));
    if (dir.isEmpty()) return {};
    return {P(dir)};
  }
  std::unique_ptr<CAdaptableExtensionFileDialog> dialog;
  // Audition needs a hub to play through and a file to hear, so a save dialog goes without it even
  // when a hub is given.
  if (r.previewHub && r.kind == CorvelFileDialogRequest::kOpen)
    dialog = std::make_unique<CAudioFileDialog>(owner, r, r.previewHub);
  else
    dialog = std::make_unique<CAdaptableExtensionFileDialog>(owner, r);
  // exec is virtual, so a CAudioFileDialog runs its own, which closes the preview before the files
  // are read here.
  if (dialog->exec() != QDialog::Accepted) return {};
  std::vector<std::filesystem::path> out;
  for (const QString& f : dialog->selectedFiles()) out.push_back(P(f));
  return out;
}

CAudioFileDialog::CAudioFileDialog(QWidget* owner, const CorvelFileDialogRequest& r, CorvelNexus* hub)
    : CAdaptableExtensionFileDialog(owner, r), preview_(hub) {
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  play_ = new QPushButton(CorvelLoadIcon(kIconAuditionPlay), QStringLiteral("Play"), row);
  stop_ = new QPushButton(CorvelLoadIcon(kIconAuditionStop), QStringLiteral("Stop"), row);
  autoplay_ = new QCheckBox(QStringLiteral("&Autoplay"), row);
  play_->setObjectName(QStringLiteral("play649"));
  stop_->setObjectName(QStringLiteral("stop651"));
  autoplay_->setObjectName(QStringLiteral("autoplay1333"));
  // Otherwise Enter in the dialog could press Play or Stop in place of the dialog's own default
  // button.
  play_->setAutoDefault(false);
  stop_->setAutoDefault(false);
  h->addWidget(new QLabel(QStringLiteral("Audition:"), row));
  h->addWidget(play_);
  h->addWidget(stop_);
  h->addWidget(autoplay_);
  h->addStretch(1);
  // The row goes below the last one of Qt's own dialog layout and spans all its columns. This
  // layout exists only because the native dialog is turned off.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(row, grid->rowCount(), 0, 1, -1);
  autoplay_->setChecked(ReadAutoplay());
  UpdateButtons();
  connect(play_, &QPushButton::clicked, this, [this] { OnPlay(); });
  connect(stop_, &QPushButton::clicked, this, [this] { OnStop(); });
  // clicked comes from the user alone, so setting the box from the stored value above does not
  // write that value back.
  connect(autoplay_, &QCheckBox::clicked, this, [this] { OnAutoplay(); });
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& p) { OnFileNameChange(p); });
}

// Covers a dialog that is destroyed without exec having run to its end.
CAudioFileDialog::~CAudioFileDialog() { preview_.Close(); }

bool CAudioFileDialog::ReadAutoplay() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(GetAppRegistryPath() + kCorvelSettingsKey);
  // A missing key or value counts as off.
  return key.IsOpen() && key.ReadDWORD(kAutoplayValue, 0) != 0;
}

void CAudioFileDialog::OnAutoplay() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(GetAppRegistryPath() + kCorvelSettingsKey);
  // If the key can't be opened the choice is not kept, but the box still governs this dialog, as
  // OnFileNameChange reads the box and not the registry.
  if (key.IsOpen()) key.WriteDWORD(kAutoplayValue, autoplay_->isChecked() ? 1 : 0);
}

int CAudioFileDialog::exec() {
  const int result = CAdaptableExtensionFileDialog::exec();
  preview_.Close();  // OK or Cancel: what plays stops with the dialog
  UpdateButtons();
  return result;
}

// The buttons tell whether a file is open for preview, not whether it is sounding, so this has to
// follow each Open and Close.
void CAudioFileDialog::UpdateButtons() {
  play_->setEnabled(preview_.IsOpen());
  stop_->setEnabled(preview_.IsOpen());
}

void CAudioFileDialog::OnFileNameChange(const QString& path) {
  std::error_code ec;
  const std::filesystem::path p = P(path);
  // Several files chosen name no one file to hear: like a folder, they close the preview.
  const bool several = selectedFiles().size() > 1;
  if (!several && !path.isEmpty() && std::filesystem::is_regular_file(p, ec))
    preview_.Open(p);
  else
    preview_.Close();
  UpdateButtons();
  // IsOpen is asked again because Open may not have succeeded.
  if (autoplay_->isChecked() && preview_.IsOpen()) preview_.Play();
}

void CAudioFileDialog::OnPlay() { preview_.Play(); }

void CAudioFileDialog::OnStop() { preview_.Stop(); }

// Returns 1 with the folder in path_, or 2 with path_ left as it was.
int CFolderDialog::DoModal() {
  // Comes before title_ and root_ are read, so a change it makes to them still reaches the
  // request.
  OnInitialized();
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kFolder;
  r.title = title_;
  r.initial = root_;
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(owner_, r);
  if (chosen.empty()) return 2;
  path_ = chosen.front();
  // path_ is set first, so a handler that looks at it finds the new folder.
  OnSelChanged(path_);
  return 1;
}

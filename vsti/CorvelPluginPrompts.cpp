/*
 * Puts two questions to the user, about unsaved changes and about a missing bank, and turns the
 * answers into a save, a cleared flag or a chosen path. Both load their text by id and may go on
 * to a file dialog, which a replacement function can stand in for. Paths pass between the steps as
 * UTF-16 strings, and an empty one means that nothing was chosen.
 */
#include "vsti/CorvelPluginPrompts.h"

#include <QFileDialog>
#include <QStringList>
#include <filesystem>

#include "app/CorvelDoc.h"
#include "app/CorvelMessageBox.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "resources/CorvelResources.h"

namespace {
constexpr int kMsgMemoryChanged = 197;
constexpr int kMsgBankMissing = 113;
constexpr int kStrBankFilter = 239;

QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

// A static inside the function is built on first use, so a replacement can be set even during
// static initialization.
CorvelPluginFileDialog& SaveDialog() {
  static CorvelPluginFileDialog d;
  return d;
}
CorvelPluginFileDialog& OpenDialog() {
  static CorvelPluginFileDialog d;
  return d;
}

QString BankFilter() {
  std::u16string filter;
  CorvelLoadString(kStrBankFilter, &filter);
  return CorvelDialogFilter(filter);
}

std::u16string RunSaveDialog(QWidget* owner, const std::u16string& folder) {
  if (SaveDialog()) return SaveDialog()(owner, folder);
  QFileDialog d(owner, QString(), Q(folder), BankFilter());
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setDefaultSuffix(QStringLiteral("tqb"));
  return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? U(d.selectedFiles().front()) : std::u16string();
}

std::u16string RunOpenDialog(QWidget* owner, const std::u16string& folder) {
  if (OpenDialog()) return OpenDialog()(owner, folder);
  QFileDialog d(owner, QString(), Q(folder), BankFilter());
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setFileMode(QFileDialog::ExistingFile);
  d.setDefaultSuffix(QStringLiteral("tqb"));
  return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? U(d.selectedFiles().front()) : std::u16string();
}

std::u16string MessageText(int id) {
  std::u16string text;
  LoadMessageText(&text, id);
  return text;
}
}  // namespace

void CorvelSetPluginSaveDialog(CorvelPluginFileDialog dialog) { SaveDialog() = std::move(dialog); }
void CorvelSetPluginOpenDialog(CorvelPluginFileDialog dialog) { OpenDialog() = std::move(dialog); }

QString CorvelDialogFilter(const std::u16string& filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList out;
  // Names and patterns alternate. "Name|*.a;*.b||" splits into "Name", "*.a;*.b" and two empty
  // parts: the first pair gives "Name (*.a *.b)", and the empty name at index 2 ends the loop.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return out.join(QStringLiteral(";;"));
}

bool CorvelPluginSaveIfModified(CCorvelDoc* doc, QWidget* owner, const std::function<bool()>& save) {
  if (!doc || !doc->IsModified()) return true;
  const int answer = ShowMessageBox(MessageText(kMsgMemoryChanged), 0, CorvelSystemIcon::kQuestion,
                                    {kIdsYes | kMsgBoxDefault, kIdsNo | kMsgBoxCancel});
  // Any answer but Yes counts as No.
  if (answer != kIdsYes) {
    doc->SetModifiedFlag(false);
    return true;
  }
  if (save) {
    if (!save()) return false;
    doc->SetModifiedFlag(false);
    return true;
  }
  CorvelNexus* hub = doc->Hub();
  const std::filesystem::path current(doc->PathName());
  std::filesystem::path path(RunSaveDialog(owner, current.parent_path().u16string()));
  if (path.empty() || !hub) return false;
  // SaveBank gets the address of path, and the document is named from the same variable
  // afterwards, so a path changed by the save is the one the document keeps.
  if (!hub->SaveBank(&path, kCorvelWriteOwnSave)) return false;
  doc->SetPathName(path, true);
  doc->SetModifiedFlag(false);
  return true;
}

std::u16string CorvelPluginLocateBank(const std::u16string& missing, QWidget* owner) {
  // The message is rich text where a backslash begins a control word.
  std::u16string shown;
  for (char16_t c : missing) {
    shown.push_back(c);
    // Only the displayed copy doubles its backslashes; the folder for the dialog is taken from the
    // unchanged missing path.
    if (c == u'\\') shown.push_back(c);
  }
  std::u16string text = MessageText(kMsgBankMissing);
  // Just the first "%s" is replaced, and a text without one is shown as it is.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, shown);
  if (ShowMessageBox(text, 0, CorvelSystemIcon::kQuestion, {kIdsYes | kMsgBoxDefault, kIdsNo | kMsgBoxCancel}) !=
      kIdsYes)
    return {};
  const std::u16string chosen = RunOpenDialog(owner, std::filesystem::path(missing).parent_path().u16string());
  if (!chosen.empty() && owner) owner->repaint();
  return chosen;
}

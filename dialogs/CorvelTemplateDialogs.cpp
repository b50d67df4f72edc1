// The template dialogs. Deleting and renaming act on the files at once; the
// order reaches the kind's table of contents only through OK, which is why a
// changed list can no longer be cancelled.
#include "dialogs/CorvelTemplateDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CRegistryKey.h"
#include "app/CRestrictedEdit.h"
#include "app/CorvelMessageBox.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"
#include "views/base/CCorvelEditorView.h"
#include "views/templates/TemplateConversion.h"
#include "views/templates/TemplateFile.h"
#include "views/templates/TemplateStore.h"

namespace {

constexpr int kIdsOverwrite = 1205;
constexpr int kIdsEnterNewName = 1206;
constexpr uint32_t kLargestSide = 0x7FFF;
// A macro rather than a constant, so that the compiler can join it to the string literals that
// follow it.
#define TEMPLATE_RTF_HEAD "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 MS Sans Serif;}}\\f0\\fs18 "
constexpr char kRtfExists[] = TEMPLATE_RTF_HEAD
    "{\\b A template named '%s' already exists.}\\par\n\\par\nDo you want to overwrite this template, or enter a new "
    "name?\\par\n}";
constexpr char kRtfDeleteOne[] = TEMPLATE_RTF_HEAD
    "Are you sure  you want to delete {\\b %s}?\\par\n\\par\nThis operation cannot be undone!\\par\n}";
// Has no "%s", so Delete uses it without FormatRtf.
constexpr char kRtfDeleteMany[] = TEMPLATE_RTF_HEAD
    "Are you sure you want to delete the selected items?\\par\n\\par\nThis operation cannot be undone!\\par\n}";

// A name as RTF text: the control characters of RTF escaped, the rest as \uN.
std::u16string RtfText(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += u'\\';
      out += c;
    } else if (c < 0x80) {
      out += c;
    } else {
      out += u"\\u" + QString::number(static_cast<int16_t>(c)).toStdU16String() + u"?";
    }
  }
  return out;
}

std::u16string FormatRtf(const char* rtf, const std::u16string& arg) {
  QString text = QString::fromLatin1(rtf);
  // The name is escaped before it goes in, so a brace in it cannot close the bold group around it.
  // The inserted text is not searched again, so a name containing "%s" stays as it is.
  text.replace(QStringLiteral("%s"), QString::fromStdU16String(RtfText(arg)));
  return text.toStdU16String();
}

// Names that differ only in case count as one, as file names do on Windows.
bool SameNameIgnoringCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The label editor of the list: it refuses the characters no file name may hold.
class TemplateNameDelegate : public QStyledItemDelegate {
 public:
  // The dialog is also the delegate's Qt parent and deletes it, so dialog_ stays valid for as long
  // as the delegate is in use.
  TemplateNameDelegate(CTemplateManagementDialog* dialog) : QStyledItemDelegate(dialog), dialog_(dialog) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* edit = new CRestrictedEdit(parent);
    edit->SetDisallowedCharacters(kTemplateNameRefused);
    return edit;
  }
  // Does not write to the model. Rename first renames the file and sets the item's text only if
  // that worked, so a refused name leaves the old one in the list. The cast relies on createEditor
  // making the editor.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    dialog_->Rename(index.row(), static_cast<QLineEdit*>(editor)->text());
  }

 private:
  CTemplateManagementDialog* dialog_;
};

}  // namespace

// --- saving ---

CSaveTemplateDialog::CSaveTemplateDialog(QWidget* parent, std::u16string kind) : QDialog(parent), kind_(std::move(kind)) {
  // Reads kind_, since the parameter has already been moved from.
  setWindowTitle(QStringLiteral("Save %1 Template").arg(QString::fromStdU16String(kind_)));
  edit_ = new CRestrictedEdit(this);
  edit_->SetDisallowedCharacters(kTemplateNameRefused);
  list_ = new QListWidget(this);
  // Sorted by name here, because this list only helps to pick a name; the order kept in the table
  // of contents matters in the management dialog.
  list_->setSortingEnabled(true);
  ok_ = new QPushButton(QString::fromStdU16String(CorvelString(kIdsOk)), this);
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QString::fromStdU16String(CorvelString(kIdsCancel)), this);
  auto* left = new QVBoxLayout;
  auto* label = new QLabel(QStringLiteral("&Name:"), this);
  label->setBuddy(edit_);
  left->addWidget(label);
  left->addWidget(edit_);
  left->addWidget(list_);
  auto* right = new QVBoxLayout;
  right->addWidget(ok_);
  right->addWidget(cancel);
  right->addStretch();
  auto* all = new QHBoxLayout(this);
  all->addLayout(left, 1);
  all->addLayout(right);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::currentTextChanged, this, [this](const QString& text) {
    // The text is empty when the list loses its current item; copying that would wipe out the
    // typed name.
    if (!text.isEmpty()) edit_->setText(text);
    UpdateOk();
  });
  connect(edit_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  FillNameList();
  UpdateOk();
}

// Only an empty name greys OK. The fuller check of the name waits until accept.
void CSaveTemplateDialog::UpdateOk() { ok_->setEnabled(!edit_->text().isEmpty()); }

void CSaveTemplateDialog::FillNameList() {
  list_->clear();
  // Runs before the scan, so that the scan sees the folder as the conversion leaves it.
  ConvertTemplatesToV2();
  std::vector<std::u16string> names;
  ScanTemplateFolder(kind_, names);
  for (const std::u16string& n : names) list_->addItem(QString::fromStdU16String(n));
}

bool CSaveTemplateDialog::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && isVisible()) {
    // Keep what the user typed; only the list follows the folder.
    const QString typed = edit_->text();
    // Clearing and refilling can change the current item, and the handler of that signal would
    // write its name into the field. Only the list widget's own signals are held back; its model
    // still updates the view.
    const QSignalBlocker block(list_);
    FillNameList();
    edit_->setText(typed);
  }
  return QDialog::event(e);
}

void CSaveTemplateDialog::accept() {
  const QString name = edit_->text();
  // A name the file system cannot hold would only fail later, when the file is written.
  if (name.isEmpty() || !IsTemplateFileName(name.toStdU16String())) return;
  for (int i = 0; i < list_->count(); ++i)
    if (SameNameIgnoringCase(list_->item(i)->text(), name)) {
      const int answer = ShowMessageBox(FormatRtf(kRtfExists, name.toStdU16String()), 0, CorvelSystemIcon::kQuestion,
                                        {kIdsOverwrite, kIdsEnterNewName | kMsgBoxDefault | kMsgBoxCancel});
      // Every answer but overwrite, closing the question included, returns to the open dialog with
      // the typed name still in place.
      if (answer != kIdsOverwrite) return;
      break;
    }
  // Set only once all checks have passed, so the name is meaningful only after the dialog was
  // accepted.
  name_ = name.toStdU16String();
  QDialog::accept();
}

// --- organising and choosing ---

CTemplateManagementDialog::CTemplateManagementDialog(QWidget* parent, std::u16string kind, Mode mode)
    : QDialog(parent), kind_(std::move(kind)), mode_(mode) {
  // The title is also the last part of SizePath, so the two modes remember their sizes separately,
  // and rewording a title makes the dialog forget its stored size.
  setWindowTitle(mode_ == kSelect ? QStringLiteral("Select Template") : QStringLiteral("Organize Templates"));
  setSizeGripEnabled(true);
  list_ = new QListWidget(this);
  // The order of the rows is the user's own and is what accept writes out, so the list must not
  // sort itself.
  list_->setSortingEnabled(false);
  auto* label = new QLabel(QStringLiteral("&Templates:"), this);
  label->setBuddy(list_);
  auto button = [this](const QString& text) { return new QPushButton(text, this); };
  ok_ = button(QString::fromStdU16String(CorvelString(kIdsOk)));
  cancel_ = button(QString::fromStdU16String(CorvelString(kIdsCancel)));
  delete_ = button(QStringLiteral("De&lete"));
  rename_ = button(QStringLiteral("&Rename"));
  up_ = button(QStringLiteral("Move &Up"));
  down_ = button(QStringLiteral("Move &Down"));
  explore_ = button(QStringLiteral("&Explore"));
  // Push buttons in a dialog are auto-default, which lets a focused one take over Enter. Switching
  // that off leaves Enter to the default button chosen for the mode.
  for (QPushButton* b : {ok_, cancel_, delete_, rename_, up_, down_, explore_}) b->setAutoDefault(false);
  ok_->setDefault(mode_ == kSelect);
  delete_->setDefault(mode_ == kOrganize);
  auto* left = new QVBoxLayout;
  left->addWidget(label);
  left->addWidget(list_, 1);
  auto* right = new QVBoxLayout;
  for (QPushButton* b : {ok_, cancel_}) right->addWidget(b);
  right->addSpacing(12);
  for (QPushButton* b : {delete_, rename_, up_, down_, explore_}) right->addWidget(b);
  right->addStretch();
  auto* all = new QHBoxLayout(this);
  all->addLayout(left, 1);
  all->addLayout(right);

  if (mode_ == kSelect) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hidden before adjustSize runs below. Layouts skip hidden widgets, so the smallest size in
    // this mode reserves no room for them.
    for (QPushButton* b : {delete_, rename_, up_, down_, explore_}) b->hide();
  } else {
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the platform's edit key, F2 on Windows, starts editing from the list; a double click
    // does not.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    list_->setItemDelegate(new TemplateNameDelegate(this));
  }
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(delete_, &QPushButton::clicked, this, &CTemplateManagementDialog::Delete);
  connect(up_, &QPushButton::clicked, this, &CTemplateManagementDialog::MoveUp);
  connect(down_, &QPushButton::clicked, this, &CTemplateManagementDialog::MoveDown);
  connect(rename_, &QPushButton::clicked, this, [this] {
    const QList<QListWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) return;
    list_->setFocus();
    // Only opens the editor. The renaming happens when the delegate's setModelData passes the text
    // to Rename.
    list_->editItem(items.front());
  });
  connect(explore_, &QPushButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(TemplateKindFolder(kind_).string()))); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> items = list_->selectedItems();
    int first = -1;
    // selectedItems promises no order, so the topmost row is searched for; with nothing selected
    // the result stays -1.
    for (QListWidgetItem* it : items) first = first < 0 ? list_->row(it) : std::min(first, list_->row(it));
    selected_ = first;
    UpdateButtons();
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
    if (mode_ == kSelect && list_->selectedItems().size() == 1) accept();
  });

  // Never smaller than its first size; opens as large as it was last closed.
  adjustSize();
  const QSize smallest = size();
  setMinimumSize(smallest);
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SizePath());
  auto side = [&](const char16_t* name, int least) {
    const uint32_t v = key.ReadDWORD(name, static_cast<uint32_t>(least));
    // Stored sizes are held between the smallest size and 32767: with a smallest width of 300, a
    // stored 100 becomes 300, and 0xFFFFFFFF becomes 32767, which converts to int without trouble.
    return static_cast<int>(std::clamp<uint32_t>(v, static_cast<uint32_t>(least), kLargestSide));
  };
  resize(side(u"Width", smallest.width()), side(u"Height", smallest.height()));
  // Until this is set, StoreSize writes nothing and event does not refill the list, so neither
  // acts on a half-built dialog.
  sized_ = true;
  if (parent && !parent->window()->windowIcon().isNull()) setWindowIcon(parent->window()->windowIcon());
  FillList();
  UpdateButtons();
}

// Stores the size however the dialog was left, by OK, Cancel or the close box. The title that
// SizePath reads is still available, because the QDialog part is destroyed later.
CTemplateManagementDialog::~CTemplateManagementDialog() { StoreSize(); }

std::u16string CTemplateManagementDialog::SizePath() const {
  return CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\" + windowTitle().toStdU16String();
}

void CTemplateManagementDialog::StoreSize() {
  if (!sized_) return;
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SizePath());
  // If the key cannot be opened, the size is simply not remembered.
  if (!key.IsOpen()) return;
  key.WriteDWORD(u"Width", static_cast<uint32_t>(width()));
  key.WriteDWORD(u"Height", static_cast<uint32_t>(height()));
}

void CTemplateManagementDialog::FillList() {
  // With the signals held back, the selection handler does not run. That is why selected_ is reset
  // by hand at the end and callers follow up with UpdateButtons.
  const QSignalBlocker block(list_);
  list_->clear();
  ConvertTemplatesToV2();
  std::vector<std::u16string> names;
  ScanTemplateFolder(kind_, names);
  for (const std::u16string& n : names) {
    // Giving the list as parent appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(QString::fromStdU16String(n), list_);
    // List items are not editable by default, and without this flag neither the edit key nor the
    // Rename button could open an editor.
    if (mode_ == kOrganize) item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  selected_ = -1;
}

std::vector<std::u16string> CTemplateManagementDialog::Names() const {
  std::vector<std::u16string> names;
  for (int i = 0; i < list_->count(); ++i) names.push_back(list_->item(i)->text().toStdU16String());
  return names;
}

void CTemplateManagementDialog::UpdateButtons() {
  int count = 0, first = -1, last = -1;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) {
      ++count;
      if (first < 0) first = i;
      last = i;
    }
  // The other buttons are hidden in this mode, so only OK needs its state.
  if (mode_ == kSelect) {
    ok_->setEnabled(count == 1);
    return;
  }
  delete_->setEnabled(count > 0);
  rename_->setEnabled(count == 1);
  // The whole selection must have room to move. With rows 0 and 2 of five selected, Up is grey
  // because row 0 is at the top, while Down is enabled because row 2 is not the last.
  up_->setEnabled(count > 0 && first > 0);
  down_->setEnabled(count > 0 && last < list_->count() - 1);
  cancel_->setEnabled(!changed_);
}

void CTemplateManagementDialog::SetChanged() {
  changed_ = true;
  // From here on the dialog is left with OK alone: Cancel greys, and the close
  // box and Escape are refused (closeEvent, reject). The window's flags stay as
  // they are, since changing them on a shown dialog hides it and ends its exec().
  UpdateButtons();
}

void CTemplateManagementDialog::Delete() {
  QList<int> rows;
  // Collected in ascending order, which the backward walk below relies on: with rows 1 and 3, row
  // 3 goes first and row 1 still means the same item.
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) rows.push_back(i);
  if (rows.isEmpty()) return;
  const std::u16string text = rows.size() == 1
                                  ? FormatRtf(kRtfDeleteOne, list_->item(rows.front())->text().toStdU16String())
                                  : QString::fromLatin1(kRtfDeleteMany).toStdU16String();
  if (ShowMessageBox(text, 0, CorvelSystemIcon::kQuestion, {kIdsYes, kIdsNo | kMsgBoxDefault | kMsgBoxCancel}) !=
      kIdsYes)
    return;
  // From the bottom, so that the rows still to be taken keep their numbers.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (DeleteTemplateFile(kind_, list_->item(*it)->text().toStdU16String())) delete list_->takeItem(*it);
  // Enter now means OK, so pressing it again does not start another deletion.
  delete_->setDefault(false);
  ok_->setDefault(true);
  SetChanged();
}

void CTemplateManagementDialog::Move(int direction) {
  int first = -1, last = -1;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return;
  // The row next to the selection on the side it moves towards: the one above for direction -1,
  // the one below for +1.
  const int from = direction < 0 ? first - 1 : last + 1;
  if (from < 0 || from >= list_->count()) return;
  // The item beside the block walks past it; text and selection swap on the way.
  const QSignalBlocker block(list_);
  // The far end of the selection, where the neighbour comes to rest.
  const int to = direction < 0 ? last : first;
  // Moving C and D up in A B C D: from is 1 and to is 3, so B swaps with C, then with D, giving A
  // C D B. If the selection has gaps, the unselected rows between its ends move along with it.
  for (int i = from; i != to; i -= direction) {
    QListWidgetItem* a = list_->item(i);
    QListWidgetItem* b = list_->item(i - direction);
    const QString text = a->text();
    const bool selected = a->isSelected();
    a->setText(b->text());
    a->setSelected(b->isSelected());
    b->setText(text);
    b->setSelected(selected);
  }
  // The neighbour's old row is now the leading edge of the moved selection, so this keeps that
  // edge in view.
  list_->scrollToItem(list_->item(from));
  // Set by hand because the blocked signals kept the selection handler from doing it.
  selected_ = direction < 0 ? first - 1 : first + 1;
  SetChanged();
}

bool CTemplateManagementDialog::Rename(int row, const QString& newName) {
  if (row < 0 || row >= list_->count()) return false;
  QListWidgetItem* item = list_->item(row);
  const QString old = item->text();
  // An unchanged name counts as success but not as a change, so Cancel stays available.
  if (newName == old) return true;
  // An empty name is refused in the same way as one already taken.
  bool clash = newName.isEmpty();
  for (int i = 0; i < list_->count() && !clash; ++i)
    clash = i != row && SameNameIgnoringCase(list_->item(i)->text(), newName);
  // Only a file that was renamed changes its item: the list shows what the folder holds.
  if (clash || !RenameTemplateFile(kind_, old.toStdU16String(), newName.toStdU16String())) {
    QApplication::beep();
    return false;
  }
  item->setText(newName);
  SetChanged();
  return true;
}

void CTemplateManagementDialog::accept() {
  // Written on every OK in this mode, even if nothing was changed; Select never touches the table
  // of contents.
  if (mode_ == kOrganize) WriteTemplateToc(kind_, Names());
  QDialog::accept();
}

void CTemplateManagementDialog::reject() {
  // Escape and the Cancel button both arrive here. Once something has changed, the call does
  // nothing and the dialog stays open.
  if (!changed_) QDialog::reject();
}

void CTemplateManagementDialog::closeEvent(QCloseEvent* e) {
  // An ignored close event leaves the window open.
  if (changed_) e->ignore();
  else QDialog::closeEvent(e);
}

bool CTemplateManagementDialog::event(QEvent* e) {
  // Back from the file manager that Explore opened: the folder may have changed.
  if (e->type() == QEvent::WindowActivate && !changed_ && sized_ && isVisible()) {
    // Refilling would throw away an order not yet written, hence the test of changed_. It also
    // drops the selection without a signal, so the buttons are updated separately.
    FillList();
    UpdateButtons();
  }
  return QDialog::event(e);
}

// --- the editor views' seam ---

bool CorvelAskTemplateName(QWidget* owner, const std::u16string& kind, std::u16string* name) {
  CSaveTemplateDialog dialog(owner, kind);
  // On Cancel the caller's string is left untouched.
  if (dialog.exec() != QDialog::Accepted) return false;
  *name = dialog.Name();
  return true;
}

int CorvelChooseTemplate(QWidget* owner, const std::u16string& kind, int mode) {
  CTemplateManagementDialog dialog(owner, kind, mode == 1 ? CTemplateManagementDialog::kSelect
                                                          : CTemplateManagementDialog::kOrganize);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // The index is the row in the order ScanTemplateFolder gave, since Select cannot reorder the
  // list. Cancel returns -1, and so does organising, even after OK.
  return ok && mode == 1 ? dialog.SelectedIndex() : -1;
}

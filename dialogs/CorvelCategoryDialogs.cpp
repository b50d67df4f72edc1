/*
 * Lets the user pick a category in one of two modal dialogs: a list that narrows a view, or an
 * editable combo box that names a category. The caller sets the category and the set of known ones
 * first. Fill then loads them once, on first show or by a direct call, and selects the entry that
 * fits the current text. Only accept writes the choice back, so Cancel leaves the category as it
 * was. CorvelRunCategoryDialog wraps the combo dialog and runs it modally or through a script.
 */
#include "dialogs/CorvelCategoryDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr char16_t kAll[] = u"<All>";

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The connections reach accept through the virtual call, so OK runs the override of the dialog
// passed in.
QDialogButtonBox* OkCancel(QDialog* d) {
  auto* buttons = new QDialogButtonBox(d);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

// The first text that begins with the prefix, as a list box's own search
// finds it (case does not matter); -1 for none.
template <typename Text>
int FirstWithPrefix(int count, Text text, const QString& prefix) {
  for (int i = 0; i < count; ++i)
    if (text(i).startsWith(prefix, Qt::CaseInsensitive)) return i;
  return -1;
}

// The static is built on first use; while it holds no function it tests false and the modal run is
// taken.
std::function<int(CEditCategoriesDialog&)>& Script() {
  static std::function<int(CEditCategoriesDialog&)> script;
  return script;
}
}  // namespace

CCategoryFilterDialog::CCategoryFilterDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Category Filter"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("&Categories:"), this);
  list_ = new QListWidget(this);
  label->setBuddy(list_);
  layout->addWidget(label);
  layout->addWidget(list_);
  layout->addWidget(OkCancel(this));
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void CCategoryFilterDialog::Fill() {
  // Both a direct call and showEvent come here; without the flag the entries would be added twice.
  if (filled_) return;
  filled_ = true;
  // The set is already in code-unit order, as the sorted list keeps it.
  if (categories)
    for (const std::u16string& c : *categories) list_->addItem(Q(c));
  list_->insertItem(0, QString::fromUtf16(kAll));
  // Row 0 is the <All> entry, the choice for an empty filter. Otherwise the first prefix hit wins:
  // "str" selects "Strings" if no earlier row begins so.
  int selected = 0;
  if (!category.empty()) selected = FirstWithPrefix(list_->count(), [this](int i) { return list_->item(i)->text(); }, Q(category));
  list_->setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
  if (selected < 0) list_->clearSelection();
}

void CCategoryFilterDialog::showEvent(QShowEvent* e) {
  Fill();
  QDialog::showEvent(e);
}

void CCategoryFilterDialog::accept() {
  const QList<QListWidgetItem*> chosen = list_->selectedItems();
  // Nothing chosen (the filter named no known category) keeps the filter as it was.
  if (!chosen.isEmpty()) category = list_->row(chosen.front()) == 0 ? std::u16string() : chosen.front()->text().toStdU16String();
  QDialog::accept();
}

CEditCategoriesDialog::CEditCategoriesDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Category"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  combo_ = new QComboBox(this);
  combo_->setEditable(true);
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->lineEdit()->setMaxLength(kMaxCategory);
  combo_->setMinimumWidth(220);
  layout->addWidget(combo_);
  layout->addWidget(OkCancel(this));
}

void CEditCategoriesDialog::Fill() {
  if (filled_) return;
  filled_ = true;
  if (categories)
    for (const std::u16string& c : *categories) combo_->addItem(Q(c));
  // Qt makes the first item added to an empty combo box current, so the index and text are cleared
  // before the start category is looked up.
  combo_->setCurrentIndex(-1);
  combo_->setEditText(QString());
  if (!category.empty()) {
    const int i = FirstWithPrefix(combo_->count(), [this](int k) { return combo_->itemText(k); }, Q(category));
    if (i >= 0) combo_->setCurrentIndex(i);
  }
}

void CEditCategoriesDialog::showEvent(QShowEvent* e) {
  Fill();
  QDialog::showEvent(e);
}

void CEditCategoriesDialog::accept() {
  category = combo_->currentText().left(kMaxCategory).toStdU16String();
  QDialog::accept();
}

void CorvelSetCategoryDialogScript(std::function<int(CEditCategoriesDialog&)> script) { Script() = std::move(script); }

bool CorvelRunCategoryDialog(QWidget* owner, const std::set<std::u16string>& categories, const std::u16string& start,
                             std::u16string* text) {
  CEditCategoriesDialog d(owner);
  d.category = start;
  d.categories = &categories;
  int result = 0;
  if (Script()) {
    // A script may never show the dialog, so the entries are filled in beforehand.
    d.Fill();
    result = Script()(d);
  } else {
    result = d.exec();
  }
  // On any other result the caller's text stays untouched.
  if (result != QDialog::Accepted) return false;
  if (text) *text = d.category;
  return true;
}

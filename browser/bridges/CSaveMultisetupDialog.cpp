#include "browser/bridges/CSaveMultisetupDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

#include "browser/CorvelNode.h"

namespace {
CSaveMultisetupDialog::Script& TheScript() {
  static CSaveMultisetupDialog::Script script;
  return script;
}
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
}  // namespace

void CSaveMultisetupDialog::SetScript(Script script) { TheScript() = std::move(script); }

CSaveMultisetupDialog::CSaveMultisetupDialog(QWidget* parent, CorvelNode* multisetups) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Store Multisetup"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  number_ = new QSpinBox(this);
  // A bank keeps object numbers of 15 bits.
  number_->setRange(0, 32767);
  name_ = new QLineEdit(this);
  name_->setMaxLength(16);
  form->addRow(QStringLiteral("Num&ber:"), number_);
  form->addRow(QStringLiteral("&Name:"), name_);
  layout->addLayout(form);
  auto* label = new QLabel(QStringLiteral("&Multisetups:"), this);
  list_ = new QListWidget(this);
  label->setBuddy(list_);
  layout->addWidget(label);
  layout->addWidget(list_);
  if (multisetups)
    for (CorvelNode* child : multisetups->Children()) {
      auto* item = new QListWidgetItem(QStringLiteral("%1 %2").arg(child->ObjectNumber(), 3, 10, QLatin1Char('0')).arg(Q(child->Name())), list_);
      item->setData(Qt::UserRole, child->ObjectNumber());
      item->setData(Qt::UserRole + 1, Q(child->Name()));
    }
  // Picking a stored multisetup replaces it.
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (!item) return;
    number_->setValue(item->data(Qt::UserRole).toInt());
    name_->setText(item->data(Qt::UserRole + 1).toString());
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void CSaveMultisetupDialog::SetNumber(int number) { number_->setValue(number); }
void CSaveMultisetupDialog::SetName(const std::u16string& name) { name_->setText(Q(name)); }
int CSaveMultisetupDialog::Number() const { return number_->value(); }
std::u16string CSaveMultisetupDialog::Name() const { return name_->text().toStdU16String(); }

bool CSaveMultisetupDialog::Run() {
  if (TheScript()) return TheScript()(*this);
  return exec() == QDialog::Accepted;
}

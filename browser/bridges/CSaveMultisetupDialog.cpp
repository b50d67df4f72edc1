/*
 * Asks for the number and name to store a multisetup under. The constructor fills a list from the
 * children of the given node, and making an entry current copies its number and name into the two
 * fields. A caller presets the fields with SetNumber and SetName, calls Run, and reads Number and
 * Name back if it returned true. The dialog itself stores nothing in the tree.
 */
#include "browser/bridges/CSaveMultisetupDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValidator>

#include "app/CorvelIcons.h"
#include "browser/CorvelNode.h"
#include "resources/CorvelIconIds.h"

namespace {
// The script is shared by all instances and is empty until SetScript gives one; setting an empty
// one brings the real dialog back.
CSaveMultisetupDialog::Script& TheScript() {
  static CSaveMultisetupDialog::Script script;
  return script;
}
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
constexpr int kNameLimit = 32, kTypedLimit = 16;

// Refuses what typing would make longer than the limit; shortening is always taken.
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* edit, int limit) : QValidator(edit), edit_(edit), limit_(limit) {}
  // With a limit of 16, an input of 16 characters passes, and one of 17 passes only if it is
  // shorter than what edit_ holds at that moment.
  State validate(QString& input, int&) const override {
    return input.size() <= limit_ || input.size() < edit_->text().size() ? Acceptable : Invalid;
  }

 private:
  QLineEdit* edit_;
  int limit_;
};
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
  // A stored name holds 32 characters; typing stops at 16, as the field's
  // limit refuses what would make it longer, while a longer picked name is
  // shown whole and can be shortened.
  name_->setMaxLength(kNameLimit);
  name_->setValidator(new TypingLimit(name_, kTypedLimit));
  form->addRow(QStringLiteral("Num&ber"), number_);
  form->addRow(QStringLiteral("&Name"), name_);
  layout->addLayout(form);
  auto* label = new QLabel(QStringLiteral("&Multisetups"), this);
  list_ = new QListWidget(this);
  label->setBuddy(list_);
  layout->addWidget(label);
  layout->addWidget(list_);
  if (multisetups)
    for (CorvelNode* child : multisetups->Children()) {
      // Number 7 named "Pad" shows as "007 Pad". The name goes in by the last arg(), so a "%1"
      // inside a name stays as it is.
      auto* item = new QListWidgetItem(CorvelLoadIcon(kIconMultisetup),
                                       QStringLiteral("%1 %2").arg(child->ObjectNumber(), 3, 10, QLatin1Char('0')).arg(Q(child->Name())),
                                       list_);
      // Number and name are kept apart from the label, so that picking an entry need not take its
      // text to pieces.
      item->setData(Qt::UserRole, child->ObjectNumber());
      item->setData(Qt::UserRole + 1, Q(child->Name()));
    }
  // Picking a stored multisetup replaces it.
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // The list reports a null item when it no longer has a current one; the fields then keep their
    // values.
    if (!item) return;
    number_->setValue(item->data(Qt::UserRole).toInt());
    name_->setText(item->data(Qt::UserRole + 1).toString());
  });
  // The first press of the double click has already made the entry current, so its number and name
  // are in the fields before accept runs.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// The spin box brings a value outside its range to the nearest end: 40000 becomes 32767.
void CSaveMultisetupDialog::SetNumber(int number) { number_->setValue(number); }
void CSaveMultisetupDialog::SetName(const std::u16string& name) { name_->setText(Q(name)); }
int CSaveMultisetupDialog::Number() const { return number_->value(); }
std::u16string CSaveMultisetupDialog::Name() const { return name_->text().toStdU16String(); }

bool CSaveMultisetupDialog::Run() {
  // The script works on this dialog without its being shown, and Run's caller reads the fields in
  // the same way afterwards.
  if (TheScript()) return TheScript()(*this);
  return exec() == QDialog::Accepted;
}

#include "app/CorvelDialogFields.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "app/CorvelMessageBox.h"
#include "resources/CorvelResources.h"

namespace {
constexpr char kFocusLostName[] = "corvelFocusLost";

class FocusLostFilter : public QObject {
 public:
  FocusLostFilter(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {
    setObjectName(kFocusLostName);
  }
  void Run() {
    if (handler_) handler_();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::FocusOut) {
      const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
      if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) Run();
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> handler_;
};

void Refuse(QLineEdit* edit, const std::u16string& text) {
  ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault});
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

std::u16string Between(const char16_t* head, const QString& low, const QString& high) {
  return (QString::fromUtf16(head) + low + QStringLiteral(" and ") + high + QStringLiteral(".")).toStdU16String();
}
}  // namespace

QSlider* CorvelMakeTrackbar(QWidget* parent, Qt::Orientation orientation, int minimum, int maximum, int tick) {
  auto* bar = new QSlider(orientation, parent);
  bar->setTickPosition(orientation == Qt::Horizontal ? QSlider::TicksBelow : QSlider::TicksRight);
  // A vertical trackbar has its lowest position at the top.
  if (orientation == Qt::Vertical) {
    bar->setInvertedAppearance(true);
    bar->setInvertedControls(true);
  }
  CorvelSetTrackbarRange(bar, minimum, maximum, tick);
  return bar;
}

void CorvelSetTrackbarRange(QSlider* bar, int minimum, int maximum, int tick) {
  const QSignalBlocker quiet(bar);
  bar->setRange(minimum, maximum);
  bar->setTickInterval(tick > 0 ? tick : 1);
  bar->setPageStep(tick > 0 ? tick : 1);
}

void CorvelSetTrackbarPos(QSlider* bar, int position) {
  const QSignalBlocker quiet(bar);
  bar->setValue(position);
}

void CorvelOnTrackbarMoved(QSlider* bar, std::function<void(int)> handler) {
  QObject::connect(bar, &QSlider::valueChanged, bar, std::move(handler));
}

CRestrictedEdit* CorvelMakeEdit(QWidget* parent, const char16_t* allowed, int maxLength) {
  auto* edit = new CRestrictedEdit(parent);
  edit->SetAllowedCharacters(allowed);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

void CorvelOnFocusLost(QWidget* widget, std::function<void()> handler) {
  widget->installEventFilter(new FocusLostFilter(widget, std::move(handler)));
}

void CorvelLeaveField(QWidget* widget) {
  if (auto* f = widget ? widget->findChild<FocusLostFilter*>(kFocusLostName, Qt::FindDirectChildrenOnly) : nullptr)
    f->Run();
}

void CorvelOnSelectionChanged(QComboBox* list, std::function<void(int)> handler) {
  QObject::connect(list, &QComboBox::currentIndexChanged, list, std::move(handler));
}

CorvelUpDown::CorvelUpDown(QWidget* parent, QLineEdit* buddy) : QWidget(parent), buddy_(buddy) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setFixedSize(16, 11);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    box->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  if (buddy_) buddy_->installEventFilter(this);
}

void CorvelUpDown::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum < minimum ? minimum : maximum;
}

void CorvelUpDown::SetPos(int position) {
  position_ = position < minimum_ ? minimum_ : (position > maximum_ ? maximum_ : position);
  if (buddy_) SetEditText(buddy_, CorvelFormatInt(position_));
}

int CorvelUpDown::PosFromBuddy() {
  if (buddy_) {
    bool ok = false;
    const int shown = GetEditText(buddy_).toInt(&ok);
    if (ok) position_ = shown < minimum_ ? minimum_ : (shown > maximum_ ? maximum_ : shown);
  }
  return position_;
}

void CorvelUpDown::Step(int delta) {
  // The step starts from what the edit shows, as the arrows of an edit do.
  if (buddy_) {
    bool ok = false;
    const int shown = GetEditText(buddy_).toInt(&ok);
    if (ok) position_ = shown;
  }
  const int before = position_ < minimum_ ? minimum_ : (position_ > maximum_ ? maximum_ : position_);
  SetPos(before + delta);
  if (onStep_) onStep_(delta);
}

bool CorvelUpDown::eventFilter(QObject* watched, QEvent* e) {
  if (watched == buddy_ && e->type() == QEvent::KeyPress && isEnabled()) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void CorvelUpDown::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    up_->setEnabled(isEnabled());
    down_->setEnabled(isEnabled());
  }
  QWidget::changeEvent(e);
}

QWidget* CorvelEditWithArrows(QWidget* parent, QLineEdit* edit, QWidget* arrows, int editWidth) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  edit->setFixedWidth(editWidth);
  row->addWidget(edit);
  row->addWidget(arrows);
  row->addStretch(1);
  return box;
}

bool CorvelExchangeInt(QLineEdit* edit, int minimum, int maximum, int* value) {
  const QByteArray text = GetEditText(edit).trimmed().toLatin1();
  char* end = nullptr;
  errno = 0;
  const long read = std::strtol(text.constData(), &end, 10);
  if (text.isEmpty() || *end != '\0' || errno == ERANGE || read < INT_MIN || read > INT_MAX) {
    Refuse(edit, u"Please enter an integer.");
    return false;
  }
  if (read < minimum || read > maximum) {
    Refuse(edit, Between(u"Please enter an integer between ", CorvelFormatInt(minimum), CorvelFormatInt(maximum)));
    return false;
  }
  *value = static_cast<int>(read);
  return true;
}

bool CorvelExchangeFloat(QLineEdit* edit, double minimum, double maximum, float* value) {
  // The fields show numbers with a point whatever the user's locale (Qt sets
  // the C library's to it), so they are read back the same way.
  const QByteArray text = GetEditText(edit).trimmed().toLatin1();
  bool ok = false;
  const double read = text.toDouble(&ok);
  if (!ok || !std::isfinite(read)) {
    Refuse(edit, u"Please enter a number.");
    return false;
  }
  if (read < minimum || read > maximum) {
    Refuse(edit, Between(u"Please enter a number between ", CorvelFormatFloat(minimum), CorvelFormatFloat(maximum)));
    return false;
  }
  *value = static_cast<float>(read);
  return true;
}

QString CorvelFormatFloat(double value) { return QString::asprintf("%.6g", value); }
QString CorvelFormatInt(int value) { return QString::number(value); }

CorvelOperationDialog::CorvelOperationDialog(QWidget* parent, const QString& caption) : QDialog(parent) {
  setWindowTitle(caption);
  setModal(true);
}

void CorvelOperationDialog::FinishLayout(QLayout* body) {
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(body);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  outer->addWidget(buttons);
  outer->setSizeConstraint(QLayout::SetFixedSize);
}

void CorvelOperationDialog::InitDialog() {
  if (initialized_) return;
  initialized_ = true;
  OnInitDialog();
}

void CorvelOperationDialog::showEvent(QShowEvent* e) {
  InitDialog();
  QDialog::showEvent(e);
}

CorvelValueRow::CorvelValueRow(QWidget* parent, const QString& text, const char16_t* allowed, const QString& unitText,
                               int minimum, int maximum, int tick) {
  label = new QLabel(text, parent);
  bar = CorvelMakeTrackbar(parent, Qt::Horizontal, minimum, maximum, tick);
  bar->setMinimumWidth(200);
  edit = CorvelMakeEdit(parent, allowed);
  edit->setFixedWidth(50);
  unit = new QLabel(unitText, parent);
  label->setBuddy(bar);
}

void CorvelValueRow::Place(QGridLayout* grid, int row) {
  grid->addWidget(label, row, 0);
  grid->addWidget(bar, row, 1);
  grid->addWidget(edit, row, 2);
  grid->addWidget(unit, row, 3);
}

namespace {
CorvelOperationDialog::Script& DialogScript() {
  static CorvelOperationDialog::Script script;
  return script;
}
}  // namespace

void CorvelOperationDialog::SetScript(Script script) { DialogScript() = std::move(script); }

int CorvelOperationDialog::Run() {
  if (!DialogScript()) return exec();
  InitDialog();
  return DialogScript()(*this);
}

/*
 * Runs a progress window on the GUI thread and keeps the rest of the program from reacting
 * meanwhile. Begin installs an application-wide event filter and resets the bar; SetPosition and
 * Step move the bar, deliver waiting events and report whether the user cancelled. A click on
 * Cancel or the Esc key ends in OnCancel, which sets a flag and hides the window, so the operation
 * itself has to stop when it sees the returned true. End takes the filter away again.
 */
#include "app/CProgressWnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app/BusyCursor.h"

namespace {
constexpr int kMargin = 10;
constexpr int kEdge = 2;  // the width of a sunken edge
const QString kCancelCaption = QStringLiteral(" Cancel ");

bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::Drop:
    case QEvent::Close:  // closing the frame would pull the document from under the operation
      return true;
    default:
      return false;
  }
}
}  // namespace

CProgressWnd::CProgressWnd(QWidget* owner, const QString& caption, const QString& label, int labelLines)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      owner_(owner),
      labelLines_(labelLines) {
  setWindowTitle(caption);
  setWindowModality(Qt::NonModal);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::BusyCursor);
  setAutoFillBackground(true);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);  // no mnemonics or markup in a file name
  label_->setWordWrap(false);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(kCancelCaption, this);
  cancel_->setEnabled(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
  SetBarRange(lower_, upper_);
  SetText(label);
  SetSize(labelLines_, 390);
}

CProgressWnd::~CProgressWnd() { BlockOtherInput(false); }

// The layout follows from the label's width: at 390 the window is 410 wide, the button ends at x
// 400, and the bar takes what the button and one margin leave.
void CProgressWnd::SetSize(int lines, int width) {
  const QFontMetrics fm(label_->font());
  const int labelHeight = std::max(1, lines) * fm.height();
  label_->setGeometry(kMargin, kMargin, width, labelHeight);
  const QFontMetrics bm(cancel_->font());
  const int buttonWidth = std::max(bm.horizontalAdvance(kCancelCaption + QStringLiteral("  ")) + 4 * kEdge,
                                   cancel_->sizeHint().width());
  const int buttonHeight = std::max(bm.height() + 3 * kEdge, cancel_->sizeHint().height());
  const int right = kMargin + width;
  const int top = kMargin + labelHeight + kMargin;
  cancel_->setGeometry(right - buttonWidth, top, buttonWidth, buttonHeight);
  bar_->setGeometry(kMargin, top + kEdge, width - buttonWidth - kMargin, buttonHeight - 2 * kEdge);
  setFixedSize(kMargin + width + kMargin, top + buttonHeight + kMargin);
}

bool CProgressWnd::Show() {
  if (owner_) {
    owner_->update();
    const QRect o = owner_->frameGeometry();
    move(o.center() - rect().center());
  }
  show();
  raise();
  repaint();
  shown_ = true;
  return true;
}

void CProgressWnd::SetText(const QString& text) {
  text_ = text.left(kMaxText);
  label_->setText(text_);
}

int CProgressWnd::StepIt(int amount) {
  const int previous = position_;
  if (isHidden()) show();
  SetBarPosition(position_ + amount);
  return previous;
}

// An upper bound below the lower one gives the bar an empty range at lower, while upper_ keeps the
// value passed. A range of 0 to 0 makes QProgressBar show a busy indicator.
void CProgressWnd::SetBarRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  bar_->setRange(lower, std::max(lower, upper));
}

// position_ keeps the value as given and just the bar is clamped: at 95 of 100, a step of 10
// stores 105 and shows 100. The bar is repainted at once, as the operation holds the GUI thread.
void CProgressWnd::SetBarPosition(int position) {
  position_ = position;
  bar_->setValue(std::clamp(position, bar_->minimum(), bar_->maximum()));
  bar_->repaint();
}

bool CProgressWnd::CancelEnabled() const { return cancel_->isEnabled(); }
void CProgressWnd::EnableCancel(bool on) { cancel_->setEnabled(on); }

void CProgressWnd::PumpMessages() {
  BusyCursor::Checkpoint();
  // Everything waiting now, not what arrives while it is delivered: an
  // operation must not wait on a timer that posts again and again.
  if (!cancelled_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  BusyCursor::Checkpoint();
}

void CProgressWnd::OnCancel() {
  cancelled_ = true;
  hide();
  if (owner_) {
    owner_->update();
    owner_->activateWindow();
  }
}

bool CProgressWnd::Inside(QObject* o) const {
  for (; o; o = o->parent())
    if (o == this) return true;
  return false;
}

void CProgressWnd::BlockOtherInput(bool on) {
  if (on == blocking_ || !qApp) return;
  blocking_ = on;
  if (on)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool CProgressWnd::eventFilter(QObject* watched, QEvent* e) {
  if (!blocking_ || !IsInput(e->type())) return false;
  if (e->type() == QEvent::Close) {
    // Only the program's windows stay; pop-ups and tips close as they like.
    auto* w = qobject_cast<QWidget*>(watched);
    // An object that is no widget counts as Qt::Widget, so its close passes.
    const Qt::WindowType type = w ? w->windowType() : Qt::Widget;
    if (type != Qt::Window && type != Qt::Dialog) return false;
  }
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    // Esc is swallowed even when Cancel is disabled or already pressed.
    if (CancelEnabled() && !cancelled_) OnCancel();
    return true;
  }
  // The Cancel button's own clicks pass; nothing else does.
  if (Inside(watched) && e->type() != QEvent::Shortcut) return false;
  e->ignore();  // a refused close stays refused
  return true;
}

CCorvelProgressDialog::CCorvelProgressDialog(QWidget* owner, const QString& caption)
    : CProgressWnd(owner, caption.isEmpty() ? QApplication::applicationDisplayName() : caption, QString(), 1) {
  hide();
}

void CCorvelProgressDialog::SetText(const std::u16string& text) {
  CProgressWnd::SetText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

void CCorvelProgressDialog::SetKeepOpen(bool keep) {
  // The flag has to be cleared before End, which returns at once while it is set.
  keepOpen_ = keep;
  if (!keep) End();
}

// A second Begin without an End in between keeps the filter and starts a new range. PumpMessages
// delivers nothing while the cancelled flag is set, so it is cleared here.
void CCorvelProgressDialog::Begin(int32_t range, bool cancellable) {
  ClearCancelled();
  if (!running_) {
    running_ = true;
    BlockOtherInput(true);
  }
  if (!isVisible()) Show();
  EnableCancel(cancellable);
  SetBarRange(0, range);
  step_ = 1;
  SetBarPosition(0);
}

bool CCorvelProgressDialog::SetPosition(int32_t position) {
  // After a cancel the window stays hidden, even if the operation reports a few more positions.
  if (isHidden() && !Cancelled()) show();
  SetBarPosition(position);
  PumpMessages();
  return Cancelled();
}

bool CCorvelProgressDialog::Step() {
  // StepIt would show the hidden window again, so it is skipped after a cancel.
  if (!Cancelled()) StepIt(step_);
  PumpMessages();
  return Cancelled();
}

void CCorvelProgressDialog::End() {
  // With the window kept open, running_ and the input block stay on too, so a following Begin
  // carries on in the same window; SetKeepOpen(false) does the closing.
  if (keepOpen_) return;
  hide();
  running_ = false;
  BlockOtherInput(false);
  if (owner_) {
    owner_->update();
    owner_->activateWindow();
  }
}

/*
 * Ties each value index to the edit box that shows it and carries text and numbers between the
 * two. Typed text runs from CommitText through ParseText and Transform to SetValue; a value
 * returns through FormatValue in RefreshEdit. The virtual text methods take the index, so a
 * derived class can treat its values differently. A drag is framed by BeginDrag and EndDrag, which
 * also start the tip and the timer that later takes it down. Edits and tip are held by QPointer,
 * so one destroyed elsewhere reads as null here.
 */
#include "controls/CDibSpanControl.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <cstdlib>
#include <limits>

CDibSpanControl::CDibSpanControl(int bitmapId, int valueCount, int hideTimerId, QWidget* parent)
    : CDibValuedControl(bitmapId, 0, valueCount, parent), edits_(static_cast<size_t>(valueCount)), hideTimerId_(hideTimerId) {
  // Only a frame taller than wide makes the control vertical; a square one stays horizontal.
  const QSize f = GetFrameSize();
  vertical_ = f.height() > f.width();
  hideTimer_.setSingleShot(true);
  hideTimer_.setInterval(500);
  QObject::connect(&hideTimer_, &QTimer::timeout, this, [this] { OnHideTimer(); });
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

CDibSpanControl::~CDibSpanControl() {
  // tooltip_ is null when the tip window was destroyed first, so nothing is removed from a dead
  // tip.
  if (tooltip_) tooltip_->DelTool(this);
}

bool CDibSpanControl::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  const bool ok = CDibControl::Create(parent, point, id, style & ~kControlTabStop);
  // Set after the base call, so click focus is the policy that stands whatever Create chose.
  setFocusPolicy(Qt::ClickFocus);
  return ok;
}

CDibLinkedEdit* CDibSpanControl::LinkedEdit(int index) const {
  return index >= 0 && index < static_cast<int>(edits_.size()) ? edits_[static_cast<size_t>(index)].data() : nullptr;
}

int CDibSpanControl::EditIndex(const CDibLinkedEdit* edit) const {
  // Without this test a null edit would match the first empty slot and pass for an attached one.
  if (!edit) return -1;
  for (size_t i = 0; i < edits_.size(); ++i)
    if (edits_[i] == edit) return static_cast<int>(i);
  return -1;
}

void CDibSpanControl::AttachEdit(CDibLinkedEdit* edit, int index) {
  if (index < 0 || index >= static_cast<int>(edits_.size())) return;
  // A null edit detaches the slot; RefreshEdit then finds nothing to update.
  edits_[static_cast<size_t>(index)] = edit;
  if (edit) edit->LimitText(GetTextLimit(edit));
  RefreshEdit(index);
}

QString CDibSpanControl::GetAllowedCharacters(CDibLinkedEdit* edit) {
  const int index = EditIndex(edit);
  return index < 0 ? QStringLiteral("012345456789") : AllowedCharacters(index);
}

void CDibSpanControl::CommitText(CDibLinkedEdit* edit, const QString& text) {
  const int index = EditIndex(edit);
  if (index < 0) return;
  const ControlValue v = Transform(index, ParseText(index, text), true);
  // An unchanged value sends no notification. While mixed it still goes through, since committing
  // a number is what gives the mixed values one common setting.
  if (v == Value(index) && !IsMixed()) return;
  const auto at = static_cast<uint16_t>(index);
  Notify(kNotifyGestureBegin, at);
  // The last argument is false because the begin and end notifications are sent here, around the
  // call.
  SetValue(index, v, true, false);
  Notify(kNotifyGestureEnd, at);
}

void CDibSpanControl::BeginEdit(CDibLinkedEdit* edit) {
  const int index = EditIndex(edit);
  if (index >= 0) Notify(kNotifyGestureBegin, static_cast<uint16_t>(index));
}

void CDibSpanControl::EndEdit(CDibLinkedEdit* edit) {
  const int index = EditIndex(edit);
  if (index >= 0) Notify(kNotifyGestureEnd, static_cast<uint16_t>(index));
}

void CDibSpanControl::StepBy(CDibLinkedEdit* edit, int n, bool large) {
  const int index = EditIndex(edit);
  if (index < 0) return;
  const int64_t step = large ? 10LL * n : n;
  // Summed in 64 bits and clamped before narrowing: a step of +1 from 2147483647 stays there
  // instead of wrapping to a negative number.
  const int64_t v = static_cast<int64_t>(Value(index).AsInt()) + step;
  const auto clamped = static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  SetValue(index, ControlValue::Int(clamped), true, false);
}

QString CDibSpanControl::AllowedCharacters(int) { return QStringLiteral("012345456789"); }

ControlValue CDibSpanControl::ParseText(int, const QString& text) {
  // Leading digits only: what a C program's integer read takes from the text.
  int64_t v = 0;
  for (QChar c : text.trimmed()) {
    if (!c.isDigit()) break;
    // Capped after each digit, so v * 10 cannot overflow however long the text is. "12a" gives 12,
    // "9999999999" gives 2147483647, and "-5" gives 0 because the minus sign ends the loop.
    v = std::min<int64_t>(v * 10 + c.digitValue(), std::numeric_limits<int32_t>::max());
  }
  return ControlValue::Int(static_cast<int32_t>(v));
}

void CDibSpanControl::FormatValue(int, const ControlValue& value, QString& out) {
  out = QString::asprintf("%d", value.AsInt());
}

void CDibSpanControl::RefreshEdit(int index) {
  CDibLinkedEdit* edit = LinkedEdit(index);
  if (!edit) return;
  QString text;
  if (!IsMixed()) FormatValue(index, Value(index), text);
  if (edit->text() != text) {
    edit->SetWindowText(text);
    edit->repaint();
  }
}

void CDibSpanControl::RefreshEdits() {
  for (int i = 0; i < static_cast<int>(edits_.size()); ++i) RefreshEdit(i);
}

int CDibSpanControl::AxisLength() const { return vertical_ ? height() : width(); }

// The vertical axis is flipped so that larger means higher: at height 100, y = 99 gives 0 and y =
// 0 gives 99.
int CDibSpanControl::AxisPosition(const QPoint& p) const { return vertical_ ? height() - 1 - p.y() : p.x(); }

void CDibSpanControl::StartTip() {
  if (!tooltip_) return;
  toolInfo_.flags &= ~TTF_CENTERTIP;
  tooltip_->AddTool(this, &toolInfo_);
  tooltip_->TrackActivate(this, true);
}

void CDibSpanControl::UpdateTip() {
  if (tooltip_) tooltip_->Update();
}

void CDibSpanControl::StartHideTimer() {
  // Starting a running timer restarts it, so the delay counts from the latest call.
  if (tooltip_) hideTimer_.start();
}

void CDibSpanControl::OnHideTimer() {
  hideTimer_.stop();
  if (!tooltip_) return;
  tooltip_->TrackActivate(this, false);
  tooltip_->DelTool(this);
}

void CDibSpanControl::BeginDrag() {
  // Sent before captured_ is set, and EndDrag clears captured_ before its own notification:
  // Dragging() is false at both ends of the gesture.
  Notify(kNotifyGestureBegin, kAnyValueIndex);
  captured_ = true;
  StartTip();
}

void CDibSpanControl::EndDrag() {
  captured_ = false;
  Notify(kNotifyGestureEnd, kAnyValueIndex);
  StartHideTimer();
}

void CDibSpanControl::SetEdgeCursor(bool overEdge) {
  if (overEdge)
    setCursor(vertical_ ? Qt::SizeVerCursor : Qt::SizeHorCursor);
  else
    unsetCursor();
}

// While mixed, out is left as the caller passed it. With the default FormatValue, ends 3 and 96
// give "3 - 96".
void CDibSpanControl::JoinEnds(int lowIndex, int highIndex, QString& out) {
  if (IsMixed()) return;
  QString low, high;
  FormatValue(lowIndex, ControlValue::Int(Value(lowIndex).AsInt()), low);
  FormatValue(highIndex, ControlValue::Int(Value(highIndex).AsInt()), high);
  out = QStringLiteral("%1 - %2").arg(low, high);
}

void CDibSpanControl::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  ShowContextMenu(e->globalPos());
  update();
}

void CDibSpanControl::paintDisabledVeil(QPainter& p) {
  if (!isEnabled()) DrawDisabledVeil(p, rect(), Image() ? Image()->Region() : std::nullopt);
}

// Works on magnitudes in 64 bits and puts the sign back last, which makes halves round away from
// zero on both sides. Doubling numerator and divisor lets half the divisor be added without a
// fraction: 7 * 1 / 2 is (14 + 2) / 4 = 4, and -7 * 1 / 2 is -4.
int DibMulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  const int64_t n = static_cast<int64_t>(a) * b;
  const int64_t q = (std::llabs(n) * 2 + std::llabs(c)) / (2 * std::llabs(static_cast<int64_t>(c)));
  return static_cast<int>((n < 0) != (c < 0) ? -q : q);
}

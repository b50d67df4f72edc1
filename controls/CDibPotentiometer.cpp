/*
 * Implements a value control moved by mouse, wheel, keys or a linked edit, and the knob built on
 * it. Input handlers compute a new value and pass it to SetValue, which clamps, stores, notifies
 * and refreshes the edit's text. Drags, wheel turns and key presses are bracketed by BeginGesture
 * and EndGesture, and while gesture_ is set, changes from the program are refused. The mouse
 * release, key release, wheel timer and loss of focus can each end a gesture. Transform converts
 * between the control's own value and the one shown as text.
 */
#include "controls/CDibPotentiometer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/CMemDC.h"
#include "app/CorvelExplorerApp.h"
#include "controls/CDibEdit.h"

namespace {

constexpr int kTipTextLimit = 79;

// Converting a double outside the int range is undefined in C++, so large values stop at the
// limits; a NaN, which differs from itself, gives 0.
int32_t TruncateToInt(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

}  // namespace

// The result keeps the kind of value. For an int the addend is cut toward zero first, so adding
// 0.9 changes nothing and -1.9 subtracts 1. Other kinds come back unchanged.
ControlValue AddInKind(const ControlValue& value, double f) {
  switch (value.kind) {
    case kCorvelValueFloat: return ControlValue::Float(value.RawFloat() + static_cast<float>(f));
    case kCorvelValueInt: return value.Add(CorvelValue::Int(TruncateToInt(f)));
    case kCorvelValueDouble: return ControlValue::Double(value.RawDouble() + f);
    default: return value;
  }
}

double RangeSpan(const ControlValue& minimum, const ControlValue& maximum) {
  // Subtracted in 64 bits: the full int range spans 4294967295, which an int cannot hold.
  if (minimum.kind == kCorvelValueInt) return static_cast<double>(static_cast<int64_t>(maximum.AsInt()) - minimum.RawInt());
  return maximum.AsDouble() - minimum.AsDouble();
}

namespace {

bool Numeric(const ControlValue& v) {
  return v.kind == kCorvelValueFloat || v.kind == kCorvelValueInt || v.kind == kCorvelValueDouble;
}

// A typed number in the user's locale, or failing that in the C locale; 0 when neither reads it.
double ReadReal(const QString& text) {
  bool ok = false;
  double d = QLocale::system().toDouble(text.trimmed(), &ok);
  if (!ok) d = QLocale::c().toDouble(text.trimmed(), &ok);
  // An infinity or NaN that parsed also becomes 0, so neither reaches the value.
  return ok && std::isfinite(d) ? d : 0.0;
}

// Leading sign and digits, as a C program reads a decimal integer; 0 when there are none.
int32_t ReadInt(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  // Reading stops at the first character that is not a digit, so "12.7" gives 12; larger numbers
  // are held at the int limits below.
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

bool AltHeld(Qt::KeyboardModifiers m) { return (m & Qt::AltModifier) != 0; }

}  // namespace

int32_t CurrentKnobTracking() { return gCorvelKnobTracking; }

int ValueFrameColumn(const ControlValue& v, const ControlValue& minimum, const ControlValue& maximum, int lastColumn) {
  const double span = RangeSpan(minimum, maximum);
  int c = 0;
  if (Numeric(v) && v.kind == minimum.kind && span != 0.0) {
    const double offset = v.kind == kCorvelValueInt ? static_cast<double>(static_cast<int64_t>(v.RawInt()) - minimum.RawInt())
                                                    : v.AsDouble() - minimum.AsDouble();
    // On a range of 0 to 100 with a last column of 30, 50 gives column 15, and 25 gives 7.5 and so
    // column 8. A value of another kind than the minimum, or an empty range, stays at column 0.
    c = RoundHalfAway(lastColumn * offset / span);
  }
  return std::clamp(c, 0, std::max(lastColumn, 0));
}

CDibPotentiometer::CDibPotentiometer(int bitmapId, int maskId, QWidget* parent)
    : CDibValuedControl(bitmapId, maskId, 1, parent) {
  wheelTimer_.setInterval(kWheelPeriodMs);
  QObject::connect(&wheelTimer_, &QTimer::timeout, this, [this] { OnWheelTimer(); });
  tipHideTimer_.setSingleShot(true);
  tipHideTimer_.setInterval(kTipHideDelayMs);
  QObject::connect(&tipHideTimer_, &QTimer::timeout, this, [this] { StopTip(); });
}

CDibPotentiometer::~CDibPotentiometer() {
  if (tooltip_) tooltip_->DelTool(this);
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days; OnWheelTimer allows for that.
uint32_t CDibPotentiometer::TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// --- value ---------------------------------------------------------------------------------

void CDibPotentiometer::SetValue(int, const ControlValue& value, bool byUser, bool asGesture) {
  // The user holds the control: a program change must not move it under the pointer.
  if (gesture_ && !byUser) return;
  const ControlValue v = Clamp(value, Minimum(0), Maximum(0));
  // Compared after clamping, so pushing on past an end notifies nobody. Redraw still runs to
  // replace a typed text that was clamped away: 150 typed at the maximum of 100 reads 100 again. A
  // mixed control goes on even with an equal value.
  if (v == Value(0) && !IsMixed()) {
    Redraw();
    return;
  }
  // One-shot changes such as a reset carry their own begin and end; drags, wheel and keys pass
  // asGesture as false because their gesture is already open. The value is stored before the
  // change is notified, so a listener reads the new one.
  if (byUser && asGesture) Notify(kNotifyGestureBegin, 0);
  StoreValue(0, v);
  if (byUser) Notify(kNotifyValueChanged, 0);
  if (byUser && asGesture) Notify(kNotifyGestureEnd, 0);
  update();
  Redraw();
}

// The result may lie outside the range; callers clamp it or leave that to SetValue. For an int the
// product is cut toward zero: at a sensitivity of 0.5, one step adds 0 and two steps add 1.
ControlValue CDibPotentiometer::Step(int, int n) {
  const ControlValue& v = Value(0);
  switch (v.kind) {
    case kCorvelValueFloat: return ControlValue::Float(v.RawFloat() + static_cast<float>(n) * sensitivity_);
    case kCorvelValueInt: return AddInKind(v, static_cast<double>(static_cast<float>(n) * sensitivity_));
    case kCorvelValueDouble: return ControlValue::Double(v.RawDouble() + static_cast<float>(n) * sensitivity_);
    default: return v;
  }
}

void CDibPotentiometer::ResetToDefault() { SetValue(0, Transform(0, Default(0), false), true, true); }

// The value as shown to the user; CommitText makes the opposite conversion. A value without a kind
// is passed on without Transform.
ControlValue CDibPotentiometer::ModelValue() {
  const ControlValue& v = Value(0);
  return v.HasKind() ? Transform(0, v, false) : v;
}

void CDibPotentiometer::Redraw() {
  if (!edit_) return;
  QString text;
  // A mixed control leaves the text empty, which blanks the edit.
  if (!IsMixed()) FormatValue(ModelValue(), text);
  if (edit_->WindowText() != text) {
    edit_->SetWindowText(text);
    edit_->update();
  }
}

void CDibPotentiometer::SetRange(const ControlValue& minimum, const ControlValue& maximum) {
  SetLimits(0, minimum, maximum);
  ControlValue mid;
  switch (minimum.kind) {
    case kCorvelValueFloat: mid = ControlValue::Float((minimum.RawFloat() + maximum.AsFloat()) * 0.5f); break;
    case kCorvelValueInt:
      // The sum is formed in 64 bits because two large ints could overflow. A range of 0 to 127
      // gives 63.
      mid = ControlValue::Int(static_cast<int32_t>((static_cast<int64_t>(minimum.RawInt()) + maximum.AsInt()) / 2));
      break;
    case kCorvelValueDouble: mid = ControlValue::Double((minimum.RawDouble() + maximum.AsDouble()) * 0.5); break;
    default: break;
  }
  SetDefault(0, Transform(0, mid, true));
  if (!Value(0).HasKind()) StoreValue(0, Default(0));
  // An existing value is pulled into the new range without any notification: 90 becomes 50 when
  // the range shrinks to 0 to 50.
  StoreValue(0, Clamp(Value(0), minimum, maximum));
  // Zero marks the limit as not measured. It has to be cleared before FitEditToRange, which asks
  // for it.
  textLimit_ = 0;
  FitEditToRange();
  update();
}

// The flag is set only after the notification, so a program change made in answer to it still gets
// through; EndGesture clears the flag first for the same effect.
void CDibPotentiometer::BeginGesture() {
  Notify(kNotifyGestureBegin, 0);
  gesture_ = true;
}

void CDibPotentiometer::EndGesture() {
  // Without an open gesture this does nothing, so handlers may call it without checking and the
  // end is notified once.
  if (!gesture_) return;
  gesture_ = false;
  Notify(kNotifyGestureEnd, 0);
}

// --- texts ---------------------------------------------------------------------------------

ControlValue ParseInKind(const ControlValue& model, const QString& text) {
  // For numbers only the model's kind counts, not its value. With another kind the text is ignored
  // and the model itself comes back.
  switch (model.kind) {
    case kCorvelValueFloat: return ControlValue::Float(static_cast<float>(ReadReal(text)));
    case kCorvelValueInt: return ControlValue::Int(ReadInt(text));
    case kCorvelValueDouble: return ControlValue::Double(ReadReal(text));
    default: return model;
  }
}

// A value of another kind leaves out as it was, so callers start with an empty string where that
// matters.
void FormatInKind(const ControlValue& v, QString& out) {
  switch (v.kind) {
    case kCorvelValueFloat: out = QString::asprintf("%.2f", static_cast<double>(v.RawFloat())); break;
    case kCorvelValueDouble: out = QString::asprintf("%.2f", v.RawDouble()); break;
    case kCorvelValueInt: out = QString::asprintf("%d", v.RawInt()); break;
    default: break;
  }
}

ControlValue CDibPotentiometer::ParseText(const QString& text) { return ParseInKind(ModelValue(), text); }

void CDibPotentiometer::FormatValue(const ControlValue& v, QString& out) { FormatInKind(v, out); }

QString CDibPotentiometer::AllowedCharacters() { return QStringLiteral("012345456789"); }

QString CDibPotentiometer::WindowText() {
  const ControlValue model = ModelValue();
  QString text;
  if (model.HasKind()) FormatValue(model, text);
  return text;
}

// Copies at most size - 1 characters and a terminator. A result equal to size tells that the text
// was cut: ten characters into a buffer of 5 store 4 and return 5.
int CDibPotentiometer::GetWindowText(char16_t* buffer, int size) {
  const ControlValue model = ModelValue();
  if (!model.HasKind() || !buffer || size <= 0) return 0;
  const QString text = WindowText();
  const int n = std::min(static_cast<int>(text.size()), size - 1);
  for (int i = 0; i < n; ++i) buffer[i] = text.at(i).unicode();
  buffer[n] = 0;
  return std::min(static_cast<int>(text.size()), size);
}

void CDibPotentiometer::GetText(QString& out) {
  // With an edit attached or mixed values, out is left untouched.
  if (edit_ || IsMixed()) return;
  FormatValue(ModelValue(), out);
}

QString CDibPotentiometer::NeedTipText() {
  QString text;
  if (!IsMixed()) FormatValue(ModelValue(), text);
  return text.left(kTipTextLimit);
}

// --- linked edit ---------------------------------------------------------------------------

void CDibPotentiometer::AttachEdit(CDibLinkedEdit* edit, int) {
  edit_ = edit;
  if (!edit) return;
  // The edit takes the tab stop; the control is still reached by a click.
  setFocusPolicy(Qt::ClickFocus);
  // The range was set at construction, before any edit: the edit learns it now.
  FitEditToRange();
}

// Called both when an edit is attached and when the range changes, so the two may happen in either
// order.
void CDibPotentiometer::FitEditToRange() {
  if (!edit_) return;
  edit_->LimitText(GetTextLimit(edit_));
  edit_->MakeRoomFor(RangeEndTexts());
}

int CDibPotentiometer::GetTextLimit(CDibLinkedEdit*) {
  // The edit types what it shows: the parameter's side of the range.
  if (textLimit_ == 0)
    for (const QString& t : RangeEndTexts()) textLimit_ = std::max(textLimit_, static_cast<int>(t.size()));
  // The longer end decides: "-60.00" and "0.00" give a limit of 6. The result is kept until
  // SetRange clears it.
  return textLimit_;
}

QStringList CDibPotentiometer::RangeEndTexts() {
  QStringList texts;
  for (const ControlValue& end : {Minimum(0), Maximum(0)}) {
    QString text;
    FormatValue(Transform(0, end, false), text);
    texts += text;
  }
  return texts;
}

QString CDibPotentiometer::GetAllowedCharacters(CDibLinkedEdit*) { return AllowedCharacters(); }

void CDibPotentiometer::CommitText(CDibLinkedEdit*, const QString& text) {
  // An empty entry is not a zero: the value stays and its text is put back.
  if (text.isEmpty()) {
    Redraw();
    return;
  }
  SetValue(0, Transform(0, ParseText(text), true), true, true);
}

// Notifies without setting gesture_, so program changes still reach the control while its edit is
// in use.
void CDibPotentiometer::BeginEdit(CDibLinkedEdit*) { Notify(kNotifyGestureBegin, 0); }

void CDibPotentiometer::StepBy(CDibLinkedEdit*, int n, bool large) {
  if (large) n *= pageStep_;
  // No gesture of its own, as BeginEdit and EndEdit notify the begin and end around the editing.
  SetValue(0, Step(0, n), true, false);
}

void CDibPotentiometer::EndEdit(CDibLinkedEdit*) { Notify(kNotifyGestureEnd, 0); }

void CDibPotentiometer::ResetToDefault(CDibLinkedEdit*) { ResetToDefault(); }

// --- tracking tip --------------------------------------------------------------------------

void CDibPotentiometer::StartTip(bool centred) {
  if (!tooltip_) return;
  // A hide still pending from the last gesture would otherwise close the tip during this one.
  tipHideTimer_.stop();
  if (centred)
    toolInfo_.flags |= TTF_CENTERTIP;
  else
    toolInfo_.flags &= ~TTF_CENTERTIP;
  tooltip_->AddTool(this, &toolInfo_);
  tooltip_->TrackActivate(this, true);
}

void CDibPotentiometer::UpdateTip() {
  if (tooltip_) tooltip_->Update();
}

void CDibPotentiometer::StopTip() {
  tipHideTimer_.stop();
  if (!tooltip_) return;
  tooltip_->TrackActivate(this, false);
  tooltip_->DelTool(this);
}

// Lets the tip linger after a drag or key gesture. A wheel gesture closes it directly, having
// already waited out its idle time.
void CDibPotentiometer::StartTipHideTimer() {
  if (tooltip_) tipHideTimer_.start();
}

// --- input ---------------------------------------------------------------------------------

void CDibPotentiometer::TrackTo(const QPoint& p) {
  // The value comes first, as the tip's text is formatted from it.
  SetValue(0, ValueFromPoint(p), true, false);
  UpdateTip();
  Redraw();
}

void CDibPotentiometer::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    CDibValuedControl::mousePressEvent(e);
    return;
  }
  e->accept();
  const QPoint p = e->position().toPoint();
  // A press during a wheel or key gesture is swallowed and starts no second gesture.
  if (gesture_) return;
  if (Image() && Image()->Region() && !Image()->Region()->contains(p)) return;
  // Set before TrackTo below: the knob recognises the press by this point and records its starting
  // value then.
  pressPoint_ = p;
  setFocus(Qt::MouseFocusReason);
  if (AltHeld(e->modifiers())) {
    // Returns before any gesture is opened, which is why the reset brings its own.
    ResetToDefault();
    return;
  }
  captured_ = true;
  BeginGesture();
  StartTip(false);
  TrackTo(p);
}

void CDibPotentiometer::mouseMoveEvent(QMouseEvent* e) {
  if (captured_ && gesture_) TrackTo(e->position().toPoint());
}

void CDibPotentiometer::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return;
  captured_ = false;
  EndGesture();
  StartTipHideTimer();
  pressPoint_ = QPoint(-1, -1);
}

void CDibPotentiometer::wheelEvent(QWheelEvent* e) {
  e->accept();
  if (captured_) return;
  // The first turn opens the gesture and later ones only prolong it through lastWheelTime_. If a
  // key gesture is already open the wheel joins it, and the timer stays off.
  if (!wheelTimer_.isActive() && !gesture_) {
    wheelTimer_.start();
    BeginGesture();
    StartTip(true);
  }
  lastWheelTime_ = TickCount();
  // Two steps per notch of 120, rounded; a partial notch is not carried over.
  const int steps = RoundHalfAway(2.0 * e->angleDelta().y() / 120.0);
  SetValue(0, Step(0, steps), true, false);
  UpdateTip();
  Redraw();
}

void CDibPotentiometer::OnWheelTimer() {
  // Something else, such as a key gesture's end or a loss of focus, may have closed the gesture
  // already.
  if (!gesture_) {
    wheelTimer_.stop();
    return;
  }
  const uint32_t now = TickCount();
  if (now < lastWheelTime_) {  // the tick count wrapped
    // The idle time is measured afresh from the new count.
    lastWheelTime_ = now;
    return;
  }
  if (now - lastWheelTime_ < static_cast<uint32_t>(kWheelEndMs)) return;
  EndGesture();
  StopTip();
  wheelTimer_.stop();
}

void CDibPotentiometer::keyPressEvent(QKeyEvent* e) {
  const ControlValue& minimum = Minimum(0);
  const ControlValue& maximum = Maximum(0);
  const int r = std::max(1, e->count());
  ControlValue next = Value(0);
  switch (e->key()) {
    case Qt::Key_Clear:
      if (minimum.kind == kCorvelValueInt) {
        const int64_t lo = minimum.RawInt(), hi = maximum.AsInt();
        // Ends of different parity round the centre up: 0 to 127 gives 64, 0 to 100 gives 50. The
        // 64-bit ends keep the difference from overflowing.
        next = ControlValue::Int(static_cast<int32_t>(((lo ^ hi) & 1) ? lo + (hi - lo + 1) / 2 : lo + (hi - lo) / 2));
      } else if (minimum.kind == kCorvelValueFloat || minimum.kind == kCorvelValueDouble) {
        const double lo = minimum.AsDouble(), hi = maximum.AsDouble();
        const bool parity = ((static_cast<int64_t>(RoundHalfAway(lo)) ^ RoundHalfAway(hi)) & 1) != 0;
        const double centre = parity ? lo + (hi - lo + 1) * 0.5 : lo + (hi - lo) * 0.5;
        next = minimum.kind == kCorvelValueFloat ? ControlValue::Float(static_cast<float>(centre)) : ControlValue::Double(centre);
      }
      break;
    case Qt::Key_PageUp: next = Step(0, r * pageStep_); break;
    case Qt::Key_PageDown: next = Step(0, -(r * pageStep_)); break;
    case Qt::Key_End: next = maximum; break;
    case Qt::Key_Home: next = minimum; break;
    case Qt::Key_Left:
    case Qt::Key_Down: next = Step(0, -r); break;
    case Qt::Key_Up:
    case Qt::Key_Right: next = Step(0, r); break;
    default: CDibValuedControl::keyPressEvent(e); return;
  }
  e->accept();
  const ControlValue v = Clamp(next, minimum, maximum);
  // A key that cannot move the value, such as Up at the maximum, opens neither a gesture nor a
  // tip.
  if (v == Value(0)) return;
  // Only a real press opens a gesture. Repeats continue it, and a repeat arriving after the
  // gesture was ended changes no value.
  if (!e->isAutoRepeat() && !gesture_) BeginGesture();
  if (gesture_) {
    SetValue(0, v, true, false);
    UpdateTip();
    Redraw();
  }
  StartTip(true);
}

void CDibPotentiometer::keyReleaseEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Clear:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      e->accept();
      // A held key repeats its release too; only the real one ends the gesture.
      if (e->isAutoRepeat()) return;
      // While the mouse or the wheel timer is active, the gesture is theirs to end.
      if (!captured_ && !wheelTimer_.isActive() && gesture_) {
        EndGesture();
        StartTipHideTimer();
      }
      return;
    default: CDibValuedControl::keyReleaseEvent(e);
  }
}

void CDibPotentiometer::focusOutEvent(QFocusEvent* e) {
  CDibValuedControl::focusOutEvent(e);
  // The matching release may go elsewhere once the focus is lost, so whatever is running ends
  // here; a later mouse move no longer tracks.
  captured_ = false;
  EndGesture();
  wheelTimer_.stop();
  StopTip();
}

void CDibPotentiometer::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  setFocus(Qt::OtherFocusReason);
  ShowContextMenu(e->globalPos());
  update();
}

// The plain control knows no geometry and answers with its minimum; CDibKnob maps the point to a
// value.
ControlValue CDibPotentiometer::ValueFromPoint(const QPoint&) { return Minimum(0); }

bool CDibPotentiometer::FrameFromValue(const ControlValue&, int* column, int* row) {
  *column = 0;
  *row = 0;
  return false;
}

void CDibPotentiometer::paintEvent(QPaintEvent*) {
  QPainter target(this);
  {
    // The inner block finishes the buffered picture before the focus rectangle is drawn straight
    // onto the target.
    CMemDC mem(&target, rect());
    int column = 0, row = 0;
    FrameFromValue(Value(0), &column, &row);
    DrawFrame(mem.Painter(), rect(), column, row, true);
  }
  if (!noFocusRect_) DrawFocusRect(target, rect());
}

// --- knob ----------------------------------------------------------------------------------

CDibKnob::CDibKnob(int bitmapId, int maskId, QWidget* parent) : CDibPotentiometer(bitmapId, maskId, parent) {}

// Row 1 holds the disabled look. The last column is kept for mixed values, so with 32 columns a
// value uses 0 to 30 and mixed shows 31.
bool CDibKnob::FrameFromValue(const ControlValue& v, int* column, int* row) {
  const bool enabled = isEnabled();
  *row = enabled ? 0 : 1;
  *column = IsMixed() ? Columns() - 1 : ValueFrameColumn(v, Minimum(0), Maximum(0), Columns() - 2);
  return enabled;
}

ControlValue CDibKnob::ValueFromPoint(const QPoint& p) {
  const ControlValue& minimum = Minimum(0);
  const ControlValue& maximum = Maximum(0);
  const ControlValue current = Value(0);
  const double span = RangeSpan(minimum, maximum);
  const int32_t tracking = CurrentKnobTracking();
  if (tracking == kKnobHorizontal || tracking == kKnobVertical) {
    // The press itself arrives here with the press point, which records the value that later moves
    // are measured from.
    if (p == PressPoint()) {
      pressValue_ = current;
      return current;
    }
    // Moving right or up raises the value. On a range of 0 to 100, 40 pixels add 40 * 100 * 0.005
    // = 20 to the value at the press.
    const int d = tracking == kKnobHorizontal ? p.x() - PressPoint().x() : PressPoint().y() - p.y();
    // 200 pixels of travel cover the whole range; SetValue clamps.
    return AddInKind(pressValue_, d * span * 0.005);
  }
  // The centre has no direction, and equal angles would divide by zero.
  if (p == centre_ || endAngle_ == startAngle_) return current;
  // With x given first, the angle is 0 straight up, grows clockwise and is in radians; startAngle_
  // and endAngle_ must use the same scale. With ends at -2 and 2, straight up gives half the span.
  const double angle = std::atan2(static_cast<double>(p.x() - centre_.x()), static_cast<double>(centre_.y() - p.y()));
  const double f = (angle - startAngle_) / (endAngle_ - startAngle_) * span;
  ControlValue base = minimum;
  if (base.kind != current.kind) base = current;  // the current value's kind decides
  return Clamp(AddInKind(base, f), minimum, maximum);
}

void CDibKnob::mouseMoveEvent(QMouseEvent* e) {
  if (!Captured() || !InGesture()) return;
  const QPoint p = e->position().toPoint();
  const ControlValue v = ValueFromPoint(p);
  const ControlValue& minimum = Minimum(0);
  const ControlValue& maximum = Maximum(0);
  // The knob does not jump across the gap between its two ends.
  if (Numeric(v)) {
    // At one end, a move that would land in the opposite third is ignored. On a range of 0 to 90,
    // a knob at 0 ignores 60 and above, and a knob at 90 ignores 30 and below.
    const double third = RangeSpan(minimum, maximum) / 3.0;
    const double x = v.AsDouble();
    if ((Value(0) == minimum && x >= maximum.AsDouble() - third) || (Value(0) == maximum && x <= minimum.AsDouble() + third))
      return;
  }
  TrackTo(p);
}

/*
 * Steps one value by mouse, keys or linked edit, and brings each of these routes to SetValue,
 * which clamps user input, stores it, notifies and rewrites the edit. A mouse press sets captured_
 * and steps at once; the single-shot timer then calls OnTimer, which steps again at the last
 * pointer position and rearms itself with a shorter gap until CaptureLost stops it. up_ and down_
 * hold the pressed arrow for the stepping, the picture and the end of the gesture. The derived
 * spinners mostly replace the range and the text conversions, and the base calls those through
 * virtual methods.
 */
#include "controls/CDibSpinner.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/CMemDC.h"
#include "app/CRestrictedEdit.h"
#include "controls/CDibEdit.h"
#include "controls/CorvelSkins.h"
#include "resources/CorvelResources.h"

CDibSpinner::CDibSpinner(QWidget* parent) : CDibValuedControl(kSkinSpinner, kSkinSpinnerMask, 1, parent) {
  // One row of three pictures: at rest, up pressed, down pressed, in the order paintEvent picks
  // them.
  SetGrid(1, 3);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

void CDibSpinner::SetRange(const ControlValue& minimum, const ControlValue& maximum) {
  SetLimits(0, minimum, maximum);
  // Zero drops the cached limit, so GetTextLimit measures the new range. In a constructor edit_ is
  // still null and nothing is measured, which matters because a derived FormatValue could not be
  // reached from there yet.
  textLimit_ = 0;
  if (edit_) edit_->LimitText(GetTextLimit(edit_));
}

QString CDibSpinner::AllowedCharacters() { return QStringLiteral("012345456789"); }

void CDibSpinner::HitTest(const QPoint& p) {
  up_ = down_ = false;
  if (!rect().contains(p)) return;
  // The split follows the height of one frame: at 21 pixels, rows 0 to 9 are up and 10 to 20 are
  // down. A point outside the control presses neither arrow.
  if (p.y() < GetFrameSize().height() / 2)
    up_ = true;
  else
    down_ = true;
}

ControlValue CDibSpinner::ParseText(const QString& text) { return ParseInKind(Value(0), text); }

void CDibSpinner::FormatValue(const ControlValue& v, QString& out) { FormatInKind(v, out); }

// --- value -------------------------------------------------------------------------------

void CDibSpinner::SetValue(int, const ControlValue& value, bool byUser, bool asGesture) {
  // Only user input is clamped; a value set from code is stored as given.
  const ControlValue v = byUser ? Clamp(value, Minimum(0), Maximum(0)) : value;
  if (v == Value(0) && !IsMixed()) {
    // The edit may still hold text that differs from the value. With a maximum of 127 already set,
    // typing 200 clamps to 127, changes nothing, and this call puts "127" back.
    Redraw();
    return;
  }
  if (byUser && asGesture) Notify(kNotifyGestureBegin, 0);
  // Stored before the change is notified, so a receiver that reads the value back gets the new
  // one.
  StoreValue(0, v);
  if (byUser) {
    Notify(kNotifyValueChanged, 0);
    if (asGesture) Notify(kNotifyGestureEnd, 0);
  }
  Redraw();
}

void CDibSpinner::ResetToDefault() { SetValue(0, Default(0), true, true); }

void CDibSpinner::Redraw() {
  if (!edit_) return;
  QString text;
  if (!IsMixed()) FormatValue(Value(0), text);
  // Text is replaced only when it differs, so a redraw with nothing new leaves the edit untouched.
  if (edit_->WindowText() != text) {
    edit_->SetWindowText(text);
    edit_->repaint();
  }
}

// --- linked edit -----------------------------------------------------------------------

void CDibSpinner::AttachEdit(CDibLinkedEdit* edit, int) {
  // A null edit detaches the old one and leaves the focus policy as it was.
  edit_ = edit;
  if (!edit) return;
  // The edit takes the tab stop; the spinner is still reached by a click.
  setFocusPolicy(Qt::ClickFocus);
  // The range was set at construction, before any edit: the limit goes to the edit now.
  edit->LimitText(GetTextLimit(edit));
}

int CDibSpinner::GetTextLimit(CDibLinkedEdit*) {
  if (textLimit_ == 0)
    textLimit_ = RangeTextLimit(Minimum(0), Maximum(0), [this](const ControlValue& v, QString& out) { FormatValue(v, out); });
  return textLimit_;
}

QString CDibSpinner::GetAllowedCharacters(CDibLinkedEdit*) { return AllowedCharacters(); }

void CDibSpinner::CommitText(CDibLinkedEdit*, const QString& text) {
  // Empty text is no number: the value stays and its text is put back.
  if (text.isEmpty()) {
    Redraw();
    return;
  }
  SetValue(0, ParseText(text), true, true);
}

void CDibSpinner::BeginEdit(CDibLinkedEdit*) { Notify(kNotifyGestureBegin, 0); }

void CDibSpinner::StepBy(CDibLinkedEdit*, int n, bool large) {
  // A bool steps by the sign of n itself; scaling keeps the sign.
  SetValue(0, Step(0, large ? n * 10 : n), true, false);
}

void CDibSpinner::EndEdit(CDibLinkedEdit*) { Notify(kNotifyGestureEnd, 0); }

void CDibSpinner::ResetToDefault(CDibLinkedEdit*) { ResetToDefault(); }

// --- mouse and keys ---------------------------------------------------------------------

void CDibSpinner::StepAtCursor() {
  const bool wasUp = up_, wasDown = down_;
  // The arrow is worked out afresh at each step, so sliding to the other half while holding
  // reverses the direction. Outside the control no step is made, but the timer keeps running and
  // stepping resumes when the pointer returns.
  HitTest(pointer_);
  if (up_) SetValue(0, Step(0, 1), true, false);
  if (down_) SetValue(0, Step(0, -1), true, false);
  if (wasUp != up_ || wasDown != down_) {
    // Changing arrows brings back the slow pace, so a reversal does not race off at the speed
    // already reached.
    interval_ = kFirstInterval;
    update();
  }
}

void CDibSpinner::OnTimer() {
  StepAtCursor();
  // The notifications sent by the step may have hidden or disabled the spinner, which ends the
  // capture; the timer must not be started again then.
  if (!captured_) return;
  // The fraction is kept in the double and dropped only for the timer: the gaps run 250, 221, 196
  // ms.
  interval_ *= kShrink;
  timer_.start(static_cast<int>(interval_));
}

void CDibSpinner::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibValuedControl::mousePressEvent(e);
  e->accept();
  // An arrow already held, by key or mouse, keeps a second press from starting another gesture.
  if (up_ || down_) return;
  // Without an edit the spinner may be a tab stop and takes the focus itself; AttachEdit removes
  // the tab stop, and from then on a press sends the focus to the edit.
  if (focusPolicy() & Qt::TabFocus)
    setFocus(Qt::MouseFocusReason);
  else if (edit_)
    edit_->setFocus(Qt::MouseFocusReason);
  // A reset is complete in itself: captured_ stays false, so no repeat starts and the release is
  // ignored.
  if (AltClick(e)) {
    ResetToDefault();
    return;
  }
  captured_ = true;
  pointer_ = e->position().toPoint();
  // Sent before the first step, so that the press and its repeats fall inside one gesture.
  Notify(kNotifyGestureBegin, 0);
  StepAtCursor();
  interval_ = kFirstInterval;
  timer_.start(static_cast<int>(interval_));
  update();
}

// Qt delivers the second of two quick presses as a double click; without this, fast clicking would
// lose every other step.
void CDibSpinner::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CDibSpinner::mouseMoveEvent(QMouseEvent* e) {
  // Only the position is noted; the next timer tick acts on it.
  if (captured_) pointer_ = e->position().toPoint();
}

void CDibSpinner::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !captured_) return;
  // CaptureLost sends the end only while an arrow is pressed. If the pointer had left the control
  // by the last tick it returns false, and the end is sent here instead, so a release gives
  // exactly one.
  if (!CaptureLost()) Notify(kNotifyGestureEnd, 0);
}

bool CDibSpinner::CaptureLost() {
  captured_ = false;
  // Read before the flags are cleared below, since it decides both the notification and the
  // result.
  const bool held = up_ || down_;
  if (held) Notify(kNotifyGestureEnd, 0);
  timer_.stop();
  up_ = down_ = false;
  update();
  return held;
}

void CDibSpinner::hideEvent(QHideEvent* e) {
  CDibValuedControl::hideEvent(e);
  if (captured_) CaptureLost();
}

void CDibSpinner::changeEvent(QEvent* e) {
  CDibValuedControl::changeEvent(e);
  // A disabled widget gets no mouse release from Qt, so the press has to be ended here.
  if (e->type() == QEvent::EnabledChange && !isEnabled() && captured_) CaptureLost();
}

void CDibSpinner::keyPressEvent(QKeyEvent* e) {
  int n = 0;
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right: n = 1; break;
    case Qt::Key_Left:
    case Qt::Key_Down: n = -1; break;
    default: return CDibValuedControl::keyPressEvent(e);
  }
  e->accept();
  const ControlValue v = Step(0, n);
  bool& flag = n > 0 ? up_ : down_;
  // Key repeat arrives here again with the flag already set, so the picture is updated only for
  // the first press.
  if (!flag) {
    flag = true;
    update();
  }
  if (v != Value(0)) SetValue(0, v, true, false);
}

void CDibSpinner::keyReleaseEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Down: break;
    default: return CDibValuedControl::keyReleaseEvent(e);
  }
  e->accept();
  // A held key repeats its release too; only the real one ends the steps.
  if (e->isAutoRepeat()) return;
  if (up_ || down_) Notify(kNotifyGestureEnd, 0);
  // Releasing any one of the four keys raises both arrows.
  up_ = down_ = false;
  update();
}

void CDibSpinner::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  setFocus(Qt::OtherFocusReason);
  ShowContextMenu(e->globalPos());
  update();
}

void CDibSpinner::paintEvent(QPaintEvent*) {
  QPainter target(this);
  {
    // The inner block destroys mem while the painter it was given is still alive.
    CMemDC mem(&target, rect());
    DrawFrame(mem.Painter(), rect(), up_ ? 1 : down_ ? 2 : 0, 0, true);
    DrawFocusRect(mem.Painter(), rect());
    if (!isEnabled()) DrawDisabledVeil(mem.Painter(), rect(), Image() ? Image()->Region() : std::nullopt);
  }
}

// --- the program's spinners -----------------------------------------------------------

CCorvelSpinner::CCorvelSpinner(const ControlValue& minimum, const ControlValue& maximum, const ControlValue& initial,
                               QWidget* parent)
    : CDibSpinner(parent) {
  SetRange(minimum, maximum);
  SetModelDefault(initial);
}

bool CCorvelSpinner::HandleMidi(const unsigned char* message) { return MidiToControl::ControlChange(message, this); }

namespace {
constexpr char kNoteCharacters[] = "ABCDEFG#abcdefg0123456789-";

bool NoteOrController(const unsigned char* message, ValuedControl* control) {
  // A note is tried first; the controller reading runs only when the message was not taken as a
  // note.
  return MidiToControl::NoteOn(message, control) || MidiToControl::ControlChange(message, control);
}

void FormatNote(const ControlValue& v, QString& out) {
  // Any other kind leaves out untouched, which in Redraw means an empty edit.
  if (v.kind == kCorvelValueInt) out = FormatNoteName(v.RawInt());
}
}  // namespace

CCorvelFineTuneSpinner::CCorvelFineTuneSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Float(-100.0f), ControlValue::Float(100.0f), ControlValue::Float(0.0f), parent) {}

QString CCorvelFineTuneSpinner::AllowedCharacters() { return QStringLiteral("+-.0123456789"); }

void CCorvelFineTuneSpinner::FormatValue(const ControlValue& v, QString& out) {
  if (v.kind != kCorvelValueFloat) return;
  // Cut to six characters: 12.5 shows as "+12.50", while 100 would need seven and shows as
  // "+100.0".
  out = QString::asprintf("%+.2f", static_cast<double>(v.RawFloat())).left(6);
}

CCorvelKeySpinner::CCorvelKeySpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(0), ControlValue::Int(127), ControlValue::Int(60), parent) {}

QString CCorvelKeySpinner::AllowedCharacters() { return QString::fromLatin1(kNoteCharacters); }
void CCorvelKeySpinner::FormatValue(const ControlValue& v, QString& out) { FormatNote(v, out); }
// The parsed number is not checked here; SetValue clamps it to 0..127 on commit.
ControlValue CCorvelKeySpinner::ParseText(const QString& text) { return ControlValue::Int(ParseNoteName(text)); }
bool CCorvelKeySpinner::HandleMidi(const unsigned char* message) { return NoteOrController(message, this); }

CCorvelTransposeSpinner::CCorvelTransposeSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(-36), ControlValue::Int(36), ControlValue::Int(0), parent) {}

QString CCorvelTransposeSpinner::AllowedCharacters() { return QStringLiteral("+-0123456789"); }

void CCorvelTransposeSpinner::FormatValue(const ControlValue& v, QString& out) {
  // The sign is shown for zero too: 12 gives "+12", 0 gives "+0", -5 gives "-5".
  if (v.HasKind()) out = QString::asprintf("%+d", v.AsInt());
}

CCorvelRangeSpinner::CCorvelRangeSpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue::Int(0), ControlValue::Int(127), ControlValue::Int(0), parent) {}

QString CCorvelRangeSpinner::AllowedCharacters() {
  return noteMode_ ? QString::fromLatin1(kNoteCharacters) : CDibSpinner::AllowedCharacters();
}

// noteMode_ selects the branch here and in the characters, parsing, text limit and MIDI handling,
// so these must change together. Setting the mode only flips the flag; the edit's text follows at
// the next Redraw.
void CCorvelRangeSpinner::FormatValue(const ControlValue& v, QString& out) {
  if (noteMode_)
    FormatNote(v, out);
  else if (v.HasKind())
    out = QString::number(v.AsInt());
}

ControlValue CCorvelRangeSpinner::ParseText(const QString& text) {
  return noteMode_ ? ControlValue::Int(ParseNoteName(text)) : ParseInKind(ControlValue::Int(0), text);
}

bool CCorvelRangeSpinner::HandleMidi(const unsigned char* message) {
  return noteMode_ ? NoteOrController(message, this) : MidiToControl::ControlChange(message, this);
}

// --- sensitivity ------------------------------------------------------------------------

QString SensitivityNoteValue(int step) {
  static constexpr int kIds[11] = {214, 215, 217, 220, 223, 225, 226, 229, 231, 232, 235};
  // Steps outside 0..10 take the nearest end, so the table is never read out of bounds: 15 reads
  // entry 10.
  return QString::fromStdU16String(CorvelString(kIds[std::clamp(step, 0, 10)]));
}

CSensitivitySpinner::CSensitivitySpinner(QWidget* parent)
    : CCorvelSpinner(ControlValue(), ControlValue(), ControlValue(), parent) {}

// coarse must be set before this call: SetRange may measure the limit texts at once, and
// FormatValue chooses their form by that flag.
void CSensitivitySpinner::SetCoarseMode() {
  if (coarse) {
    SetRange(ControlValue::Int(0), ControlValue::Int(10));
    SetModelDefault(ControlValue::Int(2));
  } else {
    SetRange(ControlValue::Int(0), ControlValue::Int(100));
    SetModelDefault(ControlValue::Int(50));
  }
}

QString CSensitivitySpinner::AllowedCharacters() {
  return coarse ? QStringLiteral("0123456789/d") : QStringLiteral("0123456789");
}

void CSensitivitySpinner::FormatValue(const ControlValue& v, QString& out) {
  if (!v.HasKind()) return;
  if (coarse)
    out = SensitivityNoteValue(std::clamp(v.AsInt(), 0, 10));
  else
    out = QString::asprintf("%d%%", v.AsInt());
}

ControlValue CSensitivitySpinner::ParseText(const QString& text) {
  if (!coarse) return ParseInKind(ControlValue::Int(0), text);
  // Finds the step by formatting each one and comparing, so the accepted names are exactly those
  // shown. The match must be complete, and the first one wins.
  for (int i = Minimum(0).AsInt(); i <= Maximum(0).AsInt(); ++i) {
    QString t;
    FormatValue(ControlValue::Int(i), t);
    if (t == text) return ControlValue::Int(i);
  }
  // No name matched. On commit SetValue clamps -1 to the minimum, so unknown text selects step 0.
  return ControlValue::Int(-1);
}

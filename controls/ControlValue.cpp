/*
 * Holds the value logic that controls share: comparing, clamping, storing and reporting values,
 * and entering them from MIDI messages. StoreAndNotify clamps a value, drops it if nothing
 * changes, and otherwise stores it and tells the parent through Notify. Transform converts between
 * model and control units, with true meaning towards the control. The MIDI functions build a value
 * from the message bytes and hand it to SetValue as a change by the user.
 */
#include "controls/ControlValue.h"

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QWidget>
#include <cmath>
#include <memory>
#include <new>

#include "app/CorvelMenuResource.h"
#include "app/CorvelMessageEndpoints.h"
#include "app/CorvelMessages.h"


namespace {
constexpr int kValueMenu = 9005;
constexpr int kValueMenuDefault = 9006;

bool KnownKind(int32_t kind) { return kind >= kCorvelValueFloat && kind <= kCorvelValueDouble; }
}  // namespace

int RoundHalfAway(double v) {
  const double r = std::round(v);  // std::round takes halves away from zero
  // Only NaN differs from itself; it becomes 0. The two bounds below matter because casting a
  // double outside int's range is undefined. Halves go outwards: 2.5 gives 3 and -2.5 gives -3.
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

bool operator==(const ControlValue& a, const ControlValue& b) {
  // Values of different kinds are unequal even when their numbers agree, such as int 1 and float
  // 1.0. Two values without a kind are equal.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case kCorvelValueFloat: return a.RawFloat() == b.RawFloat();
    case kCorvelValueInt: return a.RawInt() == b.RawInt();
    case kCorvelValueBool: return a.RawByte() == b.RawByte();
    case kCorvelValueDouble: return a.RawDouble() == b.RawDouble();
    default: return true;
  }
}

// Reads b as if it had a's kind, so callers must make sure the kinds match, as Clamp does.
bool ControlValue::Less(const ControlValue& a, const ControlValue& b) {
  switch (a.kind) {
    case kCorvelValueFloat: return a.RawFloat() < b.RawFloat();
    case kCorvelValueInt: return a.RawInt() < b.RawInt();
    case kCorvelValueBool: return a.RawByte() < b.RawByte();
    case kCorvelValueDouble: return a.RawDouble() < b.RawDouble();
    default: return false;
  }
}

qintptr SendControlCommand(QWidget* control, int controlId, uint16_t code) {
  if (!control) return 0;
  return CorvelSendMessage(control->parentWidget(), WM_COMMAND, MakeCommandWParam(controlId, code),
                           reinterpret_cast<qintptr>(control));
}

ValuedControl::ValuedControl(int count) : count_(count) {
  // Checked before the conversion to size_t, which would turn a negative count into a huge one.
  // The extra slot keeps the vectors from being empty when count is 0.
  if (count < 0) throw std::bad_array_new_length();
  const size_t slotCount = static_cast<size_t>(count) + 1;
  values_.assign(slotCount, ControlValue());
  minimums_.assign(slotCount, ControlValue());
  maximums_.assign(slotCount, ControlValue());
  defaults_.assign(slotCount, ControlValue());
  ids_.assign(slotCount, kUnboundId);
}

ControlValue ValuedControl::Transform(int, const ControlValue& value, bool) { return value; }

// Only computes the stepped value; storing it is up to the caller. A bool does not toggle: a
// positive n gives true, anything else false.
ControlValue ValuedControl::Step(int index, int n) {
  const ControlValue& v = Value(index);
  switch (v.kind) {
    case kCorvelValueFloat: return ControlValue::Float(v.RawFloat() + static_cast<float>(n));
    case kCorvelValueInt: return v.Add(CorvelValue::Int(n));
    case kCorvelValueDouble: return ControlValue::Double(v.RawDouble() + n);
    case kCorvelValueBool: return ControlValue::Bool(n > 0);
    default: return v;
  }
}

ControlValue ValuedControl::Clamp(const ControlValue& value, const ControlValue& minimum, const ControlValue& maximum) {
  // Limits of another kind, or none set, leave the value as it is. The maximum is applied last and
  // so wins over a larger minimum: 7 between 10 and 5 ends as 5.
  if (!value.HasKind() || minimum.kind != value.kind || maximum.kind != value.kind) return value;
  ControlValue r = ControlValue::Less(value, minimum) ? minimum : value;
  if (ControlValue::Less(maximum, r)) r = maximum;
  return r;
}

void ValuedControl::SetLimits(int index, const ControlValue& minimum, const ControlValue& maximum) {
  minimums_[Checked(index)] = minimum;
  maximums_[Checked(index)] = maximum;
}

// A bound value is offered to the parent as a gesture message first, and a nonzero answer ends it
// there. Otherwise the parent gets a plain command. The first message carries a ValuedControl
// pointer and the second a QWidget pointer, so a receiver must cast each back to its own type.
qintptr ValuedControl::Notify(uint16_t code, uint16_t index) {
  QWidget* window = ControlWindow();
  if (!window) return 0;
  const bool bound = count_ != 0 && (index == kAnyValueIndex || (index < count_ && ids_[index] != kUnboundId));
  if (bound) {
    const qintptr answer = CorvelSendMessage(window->parentWidget(), UWM_CONTROL_VALUE_CHANGED, PackControlGesture(code),
                                             reinterpret_cast<qintptr>(static_cast<ValuedControl*>(this)));
    if (answer != 0) return answer;
  }
  return SendControlCommand(window, ControlId(), code);
}

bool ValuedControl::StoreAndNotify(int index, const ControlValue& value, bool byUser, bool asGesture) {
  const ControlValue v = Clamp(value, Minimum(index), Maximum(index));
  // The clamped value is compared: with a maximum of 100 already stored, entering 120 changes
  // nothing. A mixed control takes even an equal value, since the objects behind it may differ.
  if (v == Value(index) && !mixed_) return false;
  const uint16_t at = static_cast<uint16_t>(index);
  if (byUser && asGesture) Notify(kNotifyGestureBegin, at);
  // Stored between the begin and the change notice, so a parent that reads the control on
  // kNotifyValueChanged finds the new value.
  StoreValue(index, v);
  if (byUser) Notify(kNotifyValueChanged, at);
  if (byUser && asGesture) Notify(kNotifyGestureEnd, at);
  return true;
}

void ValuedControl::SetModelValue(const ControlValue& modelValue) {
  mixed_ = false;
  SetValue(0, Transform(0, modelValue, true), false, false);
}

void ValuedControl::SetModelDefault(const ControlValue& modelValue) {
  defaults_[Checked(0)] = Transform(0, modelValue, true);
  // The default becomes the current value only while none has been set.
  if (!Value(0).HasKind()) StoreValue(0, Default(0));
}

void ValuedControl::OnValueMenuCommand(int command) {
  if (command == kValueMenuDefault) ResetToDefault();
}

void ValuedControl::ShowContextMenu(const QPoint& screenPoint) {
  std::unique_ptr<QMenu> bar(CorvelMenuFromResource(kValueMenu));
  if (!bar || bar->actions().isEmpty() || !bar->actions().first()->menu()) return;
  QMenu* popup = bar->actions().first()->menu();
  QAction* chosen = popup->exec(screenPoint);
  // The menu returns null when it is dismissed. The unique_ptr keeps the bar until the function
  // ends, so it still exists while the action's data is read.
  if (chosen) OnValueMenuCommand(chosen->data().toInt());
}

bool MidiToControl::ControlChange(const unsigned char* message, ValuedControl* control) {
  // The low four bits hold the MIDI channel and are ignored, so 0xB0 and 0xB3 are both accepted.
  if (!message || !control || (message[0] & 0xF0) != 0xB0) return false;
  const int controller = message[1];
  if (controller == 96 || controller == 97) {
    const ControlValue v = control->Step(0, controller == 96 ? 1 : -1);
    control->SetValue(0, v, true, false);
    return true;
  }
  if (controller != 6) return false;
  const int d = message[2] & 0x7F;
  if (auto* combo = dynamic_cast<MidiChoiceControl*>(control)) {
    const int n = combo->ChoiceCount();
    // Spreads 0 to 127 over the choices: with 5 of them, 64 gives 4 * 64 / 127 = 2.02 and selects
    // index 2.
    if (n > 0) combo->SelectChoice(RoundHalfAway(static_cast<double>(n - 1) * d / 127.0), true);
    return false;
  }
  const ControlValue& minimum = control->Minimum(0);
  const ControlValue& maximum = control->Maximum(0);
  ControlValue entered;
  switch (minimum.kind) {
    case kCorvelValueFloat: {
      const float lo = minimum.RawFloat(), hi = maximum.AsFloat();
      entered = ControlValue::Double(lo + (hi - lo) * static_cast<float>(d) * (1.0f / 127.0f));
      break;
    }
    case kCorvelValueInt: {
      const int32_t lo = minimum.RawInt(), hi = maximum.AsInt();
      // The difference of two ints may not fit an int, hence 64 bits. For limits 0 and 100, a data
      // byte of 64 gives 6400 / 127, about 50.4; the fraction is kept for Transform.
      const int64_t span = static_cast<int64_t>(hi) - lo;
      entered = ControlValue::Double(lo + static_cast<double>(span * d) / 127.0);
      break;
    }
    case kCorvelValueDouble: {
      const double lo = minimum.RawDouble(), hi = maximum.AsDouble();
      entered = ControlValue::Double(lo + (hi - lo) * d / 127.0);
      break;
    }
    case kCorvelValueBool: entered = ControlValue::Bool(d > 64); break;
    default: break;
  }
  control->SetMixed(false);
  ControlValue v = control->Transform(0, entered, true);
  // The entered number takes the control's own kind: a double kept in an int
  // or float control would escape its range, which only clamps its own kind.
  if (v.kind == kCorvelValueDouble && minimum.kind != v.kind && KnownKind(minimum.kind) && minimum.kind == maximum.kind) {
    switch (minimum.kind) {
      case kCorvelValueFloat: v = ControlValue::Float(v.AsFloat()); break;
      case kCorvelValueInt: v = ControlValue::Int(v.AsInt()); break;
      case kCorvelValueBool: v = ControlValue::Bool(v.AsDouble() != 0.0); break;
      default: break;
    }
  }
  control->SetValue(0, v, true, false);
  // Unlike update(), repaint() draws at once, without waiting for the event loop.
  if (QWidget* w = control->ControlWindow()) w->repaint();
  return false;
}

bool MidiToControl::NoteOn(const unsigned char* message, ValuedControl* control) {
  if (!message || !control || (message[0] & 0xF0) != 0x90) return false;
  // Takes the stored value to model units only to learn its kind; the key number then replaces it.
  // Key 60 on an int becomes Int(60) and goes back through Transform before it is set.
  ControlValue model = control->Value(0);
  if (model.HasKind()) model = control->Transform(0, model, false);
  const int k = message[1] & 0x7F;
  switch (model.kind) {
    case kCorvelValueFloat: model = ControlValue::Float(static_cast<float>(k)); break;
    case kCorvelValueInt: model = ControlValue::Int(k); break;
    case kCorvelValueDouble: model = ControlValue::Double(k); break;
    case kCorvelValueBool: model = ControlValue::Bool(k != 0); break;
    default: break;
  }
  control->SetMixed(false);
  control->SetValue(0, control->Transform(0, model, true), true, false);
  return true;
}

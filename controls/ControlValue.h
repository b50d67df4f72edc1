#pragma once
// The value protocol every skinned control that carries a value speaks: its
// typed values with ranges and defaults, the notifications of a user's change
// to the parent window, and MIDI editing of the control that has the focus.
//
// A user's change goes to the parent synchronously: first as
// UWM_CONTROL_VALUE_CHANGED when the value is bound to a parameter, then, when
// the control is unbound or the parent answered 0, as WM_COMMAND. Changes the
// program makes never notify. Codes 100 and 102 bracket one gesture so that
// the parent can make the whole gesture one undoable step.
#include <QEvent>
#include <cstdint>
#include <vector>

#include "app/CorvelChildControl.h"

#include "platform/CorvelValue.h"

class QPoint;
class QWidget;

// A control's value: a parameter value of the bank objects (kind and 8-byte
// payload, the same conversions), compared by meaning rather than by bytes.
struct ControlValue : CorvelValue {
  ControlValue() = default;
  ControlValue(const CorvelValue& v) : CorvelValue(v) {}  // NOLINT: the two are one layout
  static ControlValue None() { return ControlValue(); }
  static ControlValue Float(float f) { return CorvelValue::Float(f); }
  static ControlValue Int(int32_t i) { return CorvelValue::Int(i); }
  static ControlValue Bool(bool b) { return CorvelValue::Bool(b); }
  static ControlValue Double(double d) { return CorvelValue::Double(d); }
  bool HasKind() const { return kind != kCorvelValueNone; }

  // Equal kinds and equal payloads in that kind: floats and doubles as
  // numbers, ints as signed 32-bit, bools as one byte; two values of a kind
  // outside float..double count as equal.
  friend bool operator==(const ControlValue& a, const ControlValue& b);
  friend bool operator!=(const ControlValue& a, const ControlValue& b) { return !(a == b); }
  // a < b in a's kind; false for kinds outside float..double.
  static bool Less(const ControlValue& a, const ControlValue& b);
};
static_assert(sizeof(ControlValue) == sizeof(CorvelValue));

// The notification codes of the skinned controls.
enum ControlNotification : uint16_t {
  kNotifyGestureBegin = 100,
  kNotifyValueChanged = 101,
  kNotifyGestureEnd = 102,
  kNotifyChoiceChanged = 103,
  kNotifyClicked = 104,
  kNotifyDoubleClicked = 105,
  kNotifySetFocus = 106,
  kNotifyKillFocus = 107,
};
// The index that asks only whether the control has any value.
inline constexpr uint16_t kAnyValueIndex = 0xFFFF;
inline constexpr uint64_t kUnboundId = ~uint64_t{0};

// The child controls' command message to their parent window (WM_COMMAND,
// CommandCode, CommandControlId) is the application's.
// Sends WM_COMMAND with code for the control window to its parent; the parent's answer.
qintptr SendControlCommand(QWidget* control, int controlId, uint16_t code);

// The empty base of the kit's interfaces.
class Interface {
 public:
  virtual ~Interface() = default;
};

class ValuedControl : public Interface {
 public:
  // count values, each kindless with kindless limits and default, unbound.
  explicit ValuedControl(int count);
  ~ValuedControl() override = default;
  ValuedControl(const ValuedControl&) = delete;
  ValuedControl& operator=(const ValuedControl&) = delete;

  // Stores a clamped value; notifies only when byUser. A change that is a
  // gesture of its own passes asGesture and sends 100, 101, 102.
  virtual void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) = 0;
  // Model units to control units (toControl) and back; the identity here.
  virtual ControlValue Transform(int index, const ControlValue& value, bool toControl);
  // The value of index moved by n steps; nothing is stored.
  virtual ControlValue Step(int index, int n);
  virtual void ResetToDefault() {}
  // Refreshes what shows the value besides the control itself.
  virtual void Redraw() {}
  // The window the control notifies from (its parent receives the
  // notifications) and its id there; none for a control without a window.
  virtual QWidget* ControlWindow() { return nullptr; }
  virtual int ControlId() const { return 0; }

  // The value itself when its kind is none or differs from a limit's kind;
  // else clamped into [minimum, maximum], the maximum winning when they cross.
  static ControlValue Clamp(const ControlValue& value, const ControlValue& minimum, const ControlValue& maximum);

  // Offers code to the parent (registered message when bound, else or on a
  // 0 answer WM_COMMAND); returns the parent's answer.
  qintptr Notify(uint16_t code, uint16_t index);
  // A program change in model units: clears mixed, stores, notifies nothing.
  void SetModelValue(const ControlValue& modelValue);
  // The default of value 0 in model units; a kindless value takes it too.
  void SetModelDefault(const ControlValue& modelValue);
  // The common value menu ("Default"); chooses ResetToDefault.
  void ShowContextMenu(const QPoint& screenPoint);
  // What choosing an item of the value menu does.
  void OnValueMenuCommand(int command);

  int Count() const { return count_; }
  const ControlValue& Value(int index) const { return values_[Checked(index)]; }
  const ControlValue& Minimum(int index) const { return minimums_[Checked(index)]; }
  const ControlValue& Maximum(int index) const { return maximums_[Checked(index)]; }
  const ControlValue& Default(int index) const { return defaults_[Checked(index)]; }
  uint64_t Id(int index) const { return ids_[Checked(index)]; }
  void SetId(int index, uint64_t id) { ids_[Checked(index)] = id; }
  bool IsMixed() const { return mixed_; }
  void SetMixed(bool mixed) { mixed_ = mixed; }
  // Limits and default of one index in control units, stored as given.
  void SetLimits(int index, const ControlValue& minimum, const ControlValue& maximum);
  void SetDefault(int index, const ControlValue& value) { defaults_[Checked(index)] = value; }

 protected:
  // Stores without clamping or notifying.
  void StoreValue(int index, const ControlValue& value) { values_[Checked(index)] = value; }
  // The protocol's SetValue for a control without a gesture state of its
  // own: clamp, store when changed (or mixed), notify by the flags. True when stored.
  bool StoreAndNotify(int index, const ControlValue& value, bool byUser, bool asGesture);

 private:
  // An index outside 0..count-1 reads and writes the guard slot behind the
  // values instead of memory outside the arrays.
  int Checked(int index) const { return index >= 0 && index < count_ ? index : count_; }

  int count_;
  // count + 1 slots each: the last is the guard.
  std::vector<ControlValue> values_, minimums_, maximums_, defaults_;
  std::vector<uint64_t> ids_;
  bool mixed_ = false;
};

class MidiInterface : public Interface {
 public:
  virtual void BeginMidiEdit() = 0;
  virtual void EndMidiEdit() = 0;
  // message: the status byte and its two data bytes; true when consumed.
  virtual bool HandleMidi(const unsigned char* message) = 0;
};

// The MIDI edits of a focused control, for the HandleMidi implementations.
class MidiToControl {
 public:
  // Data increment (96), decrement (97) and data entry (6) of a control change.
  static bool ControlChange(const unsigned char* message, ValuedControl* control);
  // A note-on sets the value to its key number (whatever the velocity).
  static bool NoteOn(const unsigned char* message, ValuedControl* control);
};

// The combo's side of data entry (a combo of n items chooses the nearest of
// them); the combo registers itself by implementing this.
class MidiChoiceControl {
 public:
  virtual ~MidiChoiceControl() = default;
  virtual int ChoiceCount() const = 0;
  virtual void SelectChoice(int index, bool notify) = 0;
};

// Rounds halves away from zero, as the kit does everywhere it rounds.
int RoundHalfAway(double v);

// The value protocol: clamping and equality, the delivery of notifications
// to the parent, the SetValue contract and the MIDI edits of a control.
#include <gtest/gtest.h>

#include <memory>

#include "controls/ControlBindings.h"
#include "tests/controls/ControlRig.h"

namespace {

// A windowed control with the protocol's plain SetValue, as spinners have it.
class PlainControl : public QWidget, public ValuedControl {
 public:
  explicit PlainControl(QWidget* parent, int count = 1, int id = 7) : QWidget(parent), ValuedControl(count), id_(id) {}
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override {
    // Counted before the store, so a call that changes nothing still shows.
    ++setValueCalls;
    StoreAndNotify(index, value, byUser, asGesture);
  }
  QWidget* ControlWindow() override { return this; }
  int ControlId() const override { return id_; }
  void Redraw() override { ++redraws; }
  int setValueCalls = 0;
  int redraws = 0;

 private:
  int id_;
};

// Model units are tenths of the control's units.
class TenthsControl : public PlainControl {
 public:
  using PlainControl::PlainControl;
  // Only integers are scaled: 50 from the model becomes 5 in the control and 50 again on the way
  // back. The division truncates, so 55 also becomes 5. Other kinds pass through unchanged.
  ControlValue Transform(int, const ControlValue& v, bool toControl) override {
    if (v.kind != kCorvelValueInt) return v;
    return ControlValue::Int(toControl ? v.RawInt() / 10 : v.RawInt() * 10);
  }
};

// Stands in for a combo in the MIDI tests: it only remembers the chosen index and stores no value,
// so the tests see which choice was asked for.
class ChoiceControl : public PlainControl, public MidiChoiceControl {
 public:
  using PlainControl::PlainControl;
  int ChoiceCount() const override { return 5; }
  void SelectChoice(int index, bool notify) override {
    selected = index;
    if (notify) Notify(kNotifyChoiceChanged, 0);
  }
  int selected = -1;
};

using V = ControlValue;

TEST(ControlValue, ComparesByKindAndMeaning) {
  EXPECT_EQ(V::Float(0.0f), V::Float(-0.0f));  // numbers, not bytes
  // Equal numbers of different kinds are unequal, and likewise the integer 1 and true.
  EXPECT_NE(V::Float(1.0f), V::Double(1.0));
  EXPECT_NE(V::Int(1), V::Bool(true));
  EXPECT_EQ(V::None(), V::None());
  V odd;
  // A kind set by hand; the payloads then differ in one byte and must still compare equal.
  odd.kind = 9;
  V odd2 = odd;
  odd2.payload[0] = 5;
  EXPECT_EQ(odd, odd2);  // kinds outside float..double carry no meaning
  // NaN is unequal to itself, as usual for floating point, so a stored NaN never counts as
  // unchanged in a comparison.
  EXPECT_NE(V::Double(std::nan("")), V::Double(std::nan("")));
}

TEST(ControlValue, ClampsOnlyWithinItsOwnKind) {
  struct Case {
    V value, minimum, maximum, expected;
  } cases[] = {
      {V::Int(5), V::Int(0), V::Int(10), V::Int(5)},
      {V::Int(-3), V::Int(0), V::Int(10), V::Int(0)},
      {V::Int(12), V::Int(0), V::Int(10), V::Int(10)},
      {V::Int(5), V::Int(10), V::Int(0), V::Int(0)},  // crossed limits: the maximum wins
      {V::Float(1.5f), V::Float(-1), V::Float(1), V::Float(1)},
      {V::Double(-7), V::Double(-1), V::Double(1), V::Double(-1)},
      {V::Double(7), V::Int(0), V::Int(1), V::Double(7)},  // kinds differ: unclamped
      {V::None(), V::Int(0), V::Int(1), V::None()},
  };
  // Equality includes the kind, so this also proves that clamping does not convert: Double 7
  // against integer limits comes back as Double 7.
  for (const Case& c : cases) EXPECT_EQ(ValuedControl::Clamp(c.value, c.minimum, c.maximum), c.expected);
}

TEST(ControlValue, ConstructionStartsKindlessUnboundAndRefusesANegativeCount) {
  PlainControl c(nullptr, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(c.Value(i).HasKind());
    EXPECT_FALSE(c.Default(i).HasKind());
    EXPECT_EQ(c.Id(i), kUnboundId);
  }
  EXPECT_FALSE(c.IsMixed());
  // The exception that array new throws for a negative length.
  EXPECT_THROW(PlainControl(nullptr, -1), std::bad_array_new_length);
  // A wrong index touches no real value.
  c.SetId(3, 42);
  // Valid indices are 0 to 2; the write to index 3 must not land in the last one.
  EXPECT_EQ(c.Id(2), kUnboundId);
}

// A notification for a bound index goes out as the registered message with its code added to a
// base; for an unbound index it goes out as WM_COMMAND. In the expected notices, true marks the
// registered message.
TEST(ValueNotifications, GoToTheRegisteredMessageWhenBoundAndFallBackToCommand) {
  RecordingParent parent(/*answer=*/1);
  PlainControl c(&parent, 2, 1234);
  c.Notify(kNotifyValueChanged, 0);  // unbound
  c.SetId(1, 55);
  c.Notify(kNotifyValueChanged, 1);
  c.Notify(kNotifyValueChanged, kAnyValueIndex);  // a non-empty control counts as bound
  EXPECT_EQ(parent.notices, (std::vector<Notice>{{false, 101}, {true, 101}, {true, 101}}));
  // The message carries the ValuedControl pointer. It is not the same address as the widget,
  // because QWidget is the first base of PlainControl.
  EXPECT_EQ(parent.senders, (std::vector<ValuedControl*>{&c, &c}));
  // One id only, as just the first of the three notifications went out as a command.
  EXPECT_EQ(parent.commandIds, std::vector<int>{1234});

  parent.Clear();
  parent.answer = 0;  // a parent that does not take the message gets the command as well
  c.Notify(kNotifyGestureBegin, 1);
  // The order is fixed: the registered message first, then the command once the parent has
  // answered 0.
  EXPECT_EQ(parent.notices, (std::vector<Notice>{{true, 100}, {false, 100}}));

  // With no values there is nothing to bind, so even kAnyValueIndex goes straight to the command.
  PlainControl empty(&parent, 0);
  parent.Clear();
  empty.Notify(kNotifyValueChanged, kAnyValueIndex);
  EXPECT_EQ(parent.notices, (std::vector<Notice>{{false, 101}}));
}

TEST(ValueNotifications, SetValueNotifiesOnlyUserChangesAndMixedRepeats) {
  RecordingParent parent;
  PlainControl c(&parent);
  c.SetId(0, 1);
  c.SetLimits(0, V::Int(0), V::Int(127));
  c.SetValue(0, V::Int(10), false, false);
  EXPECT_TRUE(parent.notices.empty());
  c.SetValue(0, V::Int(20), true, false);
  c.SetValue(0, V::Int(30), true, true);
  // The plain change to 20 sends 101 alone; the change to 30 as a gesture is framed by 100 and
  // 102.
  EXPECT_EQ(parent.Codes(), (std::vector<int>{101, 100, 101, 102}));
  parent.Clear();
  c.SetValue(0, V::Int(30), true, true);  // no change
  // Clamped to 127, which differs from 30, so this is the one call of the three that notifies.
  c.SetValue(0, V::Int(500), true, false);
  c.SetValue(0, V::Int(127), true, false);  // the same after clamping
  EXPECT_EQ(parent.Codes(), (std::vector<int>{101}));
  parent.Clear();
  c.SetMixed(true);
  // The value is already 127, but while the control is mixed a repeat counts as a change and sends
  // the full gesture.
  c.SetValue(0, V::Int(127), true, true);
  EXPECT_EQ(parent.Codes(), (std::vector<int>{100, 101, 102}));
  EXPECT_TRUE(c.IsMixed());  // SetValue leaves the flag
  // The model's value, unlike SetValue, ends the mixed state.
  c.SetModelValue(V::Int(3));
  EXPECT_FALSE(c.IsMixed());
  EXPECT_EQ(c.Value(0), V::Int(3));
}

TEST(ValueNotifications, ModelDefaultFillsOnlyAKindlessValue) {
  // The default of 50 model units is stored as 5. It also becomes the value, because the control
  // has none yet; after SetModelValue(90) the next default leaves the 9 in place.
  TenthsControl c(nullptr);
  c.SetModelDefault(V::Int(50));
  EXPECT_EQ(c.Default(0), V::Int(5));
  EXPECT_EQ(c.Value(0), V::Int(5));
  c.SetModelValue(V::Int(90));
  c.SetModelDefault(V::Int(20));
  EXPECT_EQ(c.Value(0), V::Int(9));
  EXPECT_EQ(c.Default(0), V::Int(2));
}

// One raw three-byte message and its outcome. consumed is the return value of ControlChange, and
// an empty codes list means that the value did not change.
struct MidiCase {
  const char* name;
  V minimum, maximum, start;
  unsigned char message[3];
  bool consumed;
  V expected;
  std::vector<int> codes;
};

// Data entry (controller 6) maps 0 to 127 onto the limits: 64 on 0 to 100 is 50.4 and gives 50.
// For a bool, 64 is still false and 65 is true. It sets the value and yet returns false, while the
// steps of 96 and 97 return true even at the limit. Status 0xB3 works like 0xB0, so the channel is
// ignored.
TEST(MidiEditing, ControlChangesAndNotesSetTheFocusedControl) {
  const MidiCase cases[] = {
      {"increment", V::Int(0), V::Int(127), V::Int(5), {0xB3, 96, 0}, true, V::Int(6), {101}},
      {"decrement", V::Int(0), V::Int(127), V::Int(5), {0xB0, 97, 0}, true, V::Int(4), {101}},
      {"increment at maximum", V::Int(0), V::Int(127), V::Int(127), {0xB0, 96, 0}, true, V::Int(127), {}},
      {"entry int 0", V::Int(0), V::Int(127), V::Int(5), {0xB0, 6, 0}, false, V::Int(0), {101}},
      {"entry int 64", V::Int(0), V::Int(127), V::Int(5), {0xB0, 6, 64}, false, V::Int(64), {101}},
      {"entry int 127", V::Int(0), V::Int(127), V::Int(5), {0xB0, 6, 127}, false, V::Int(127), {101}},
      {"entry int inexact", V::Int(0), V::Int(100), V::Int(5), {0xB0, 6, 64}, false, V::Int(50), {101}},
      {"entry float top", V::Float(-1), V::Float(1), V::Float(0), {0xB0, 6, 127}, false, V::Float(1), {101}},
      {"entry float bottom", V::Float(-1), V::Float(1), V::Float(0), {0xB0, 6, 0}, false, V::Float(-1), {101}},
      {"entry double", V::Double(0), V::Double(2), V::Double(0), {0xB0, 6, 127}, false, V::Double(2), {101}},
      {"entry bool 64", V::Bool(false), V::Bool(true), V::Bool(true), {0xB0, 6, 64}, false, V::Bool(false), {101}},
      {"entry bool 65", V::Bool(false), V::Bool(true), V::Bool(false), {0xB0, 6, 65}, false, V::Bool(true), {101}},
      {"other controller", V::Int(0), V::Int(127), V::Int(5), {0xB0, 7, 100}, false, V::Int(5), {}},
      {"not a control change", V::Int(0), V::Int(127), V::Int(5), {0x80, 96, 0}, false, V::Int(5), {}},
  };
  for (const MidiCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parent and control for each case, so neither codes nor values carry over.
    RecordingParent parent;
    PlainControl control(&parent);
    control.SetId(0, 9);
    control.SetLimits(0, c.minimum, c.maximum);
    control.SetModelValue(c.start);
    EXPECT_EQ(MidiToControl::ControlChange(c.message, &control), c.consumed);
    EXPECT_EQ(control.Value(0), c.expected);
    EXPECT_EQ(parent.Codes(), c.codes);
  }
}

TEST(MidiEditing, DataEntryOnAComboChoosesTheNearestItem) {
  RecordingParent parent;
  ChoiceControl combo(&parent);
  const unsigned char top[3] = {0xB0, 6, 127}, low[3] = {0xB0, 6, 16};
  // As with plain values, data entry returns false although the choice was made. Five choices span
  // 0 to 4, so 127 gives 4.
  EXPECT_FALSE(MidiToControl::ControlChange(top, &combo));
  EXPECT_EQ(combo.selected, 4);
  MidiToControl::ControlChange(low, &combo);
  EXPECT_EQ(combo.selected, 1);  // 0.504 is nearest to 1
  EXPECT_EQ(parent.Codes(), (std::vector<int>{103, 103}));
}

// The key number is taken as a model value and then transformed: 60 becomes 6 in this control. The
// low half of 0x95 is the channel and does not matter; 0x85 is a note off and is refused.
TEST(MidiEditing, ANoteOnSetsTheKeyInTheModelsKindAndClearsMixed) {
  RecordingParent parent;
  TenthsControl c(&parent);
  c.SetLimits(0, V::Int(0), V::Int(100));
  c.SetModelValue(V::Int(100));
  c.SetMixed(true);
  const unsigned char note[3] = {0x95, 60, 0};  // velocity 0 counts too
  EXPECT_TRUE(MidiToControl::NoteOn(note, &c));
  EXPECT_EQ(c.Value(0), V::Int(6));  // key 60 in model units
  EXPECT_FALSE(c.IsMixed());
  EXPECT_EQ(parent.Codes(), std::vector<int>{101});
  const unsigned char off[3] = {0x85, 60, 0};
  EXPECT_FALSE(MidiToControl::NoteOn(off, &c));
}

// --- bindings -----------------------------------------------------------------------------

TEST(ControlBindings, BindingTwiceAddsNothingAndListsEachIdOnceAscending) {
  // The bindings are destroyed after the controls declared below them, so they must cope with
  // controls that are already gone.
  ControlBindings b;
  PlainControl a(nullptr, 2), c(nullptr, 1);
  b.Bind(&a, 0x10002u, ~uint64_t{0});
  b.Bind(&a, 0x10002u, ~uint64_t{0});
  b.Bind(&c, 0x10001u);
  // Counts bound indices, not controls: two of a and one of c. The repeated Bind adds none.
  EXPECT_EQ(b.Count(), 3);
  EXPECT_EQ(a.Id(0), 0x10002u);
  EXPECT_EQ(b.ListIds(), (std::vector<uint64_t>{0x10001u, 0x10002u, ~uint64_t{0}}));  // -1 sorts last
  b.Unbind(&a);
  EXPECT_EQ(a.Id(0), kUnboundId);
  EXPECT_EQ(b.ListIds(), std::vector<uint64_t>{0x10001u});
  PlainControl never(nullptr, 2);
  // Gives the control an id without telling the bindings about it.
  never.SetId(0, 5);
  b.Unbind(&never);  // only resets its ids
  EXPECT_EQ(never.Id(0), kUnboundId);
  EXPECT_EQ(b.Count(), 1);
}

TEST(ControlBindings, BroadcastReachesEveryBoundIndexButTheOriginatorSilently) {
  RecordingParent parent;
  ControlBindings b;
  TenthsControl twice(&parent, 2), other(&parent, 1), origin(&parent, 1);
  for (PlainControl* c : {static_cast<PlainControl*>(&twice), static_cast<PlainControl*>(&other),
                          static_cast<PlainControl*>(&origin)})
    for (int i = 0; i < c->Count(); ++i) c->SetLimits(i, V::Int(0), V::Int(100));
  // Both indices of one control follow the same id, so a broadcast calls its SetValue twice.
  b.Bind(&twice, 7u, 7u);
  b.Bind(&other, 7u);
  b.Bind(&origin, 7u);
  other.SetMixed(true);
  // No control is bound to 99; its value is passed over without effect.
  const uint64_t ids[] = {7u, 99u};
  const V values[] = {V::Int(420), V::Int(1)};
  // Values arrive in model units: 420 becomes 42, which lies within the limits of 0 to 100.
  b.Broadcast(ids, values, 2, &origin);
  EXPECT_EQ(twice.setValueCalls, 2);
  EXPECT_EQ(twice.Value(0), V::Int(42));
  EXPECT_EQ(twice.Value(1), V::Int(42));
  EXPECT_EQ(other.Value(0), V::Int(42));
  EXPECT_FALSE(other.IsMixed());
  // The originator is not called at all, rather than called with a value it already has.
  EXPECT_EQ(origin.setValueCalls, 0);
  EXPECT_TRUE(parent.notices.empty());
}

TEST(ControlBindings, AControlWhoseWindowIsGoneIsSkippedUntilUnbound) {
  ControlBindings b;
  auto gone = std::make_unique<PlainControl>(nullptr);
  PlainControl stays(nullptr);
  b.Bind(gone.get(), 3u);
  b.Bind(&stays, 4u);
  // Deleted while still bound, as when a view closes without unbinding its controls.
  gone.reset();
  EXPECT_EQ(b.ListIds(), std::vector<uint64_t>{4u});
  const uint64_t ids[] = {3u};
  const V values[] = {V::Int(1)};
  b.Broadcast(ids, values, 1, nullptr);  // must not touch the deleted control
  b.MarkMixed(ids, values, 1);
  b.ClearMixed();
  // The dead entry still counts until Unbind removes it, although ListIds already leaves it out.
  EXPECT_EQ(b.Count(), 2);
}

// Each control holds 5, which is compared as 50 model units. The integer 50 matches, 60 differs,
// and the float 50 differs by its kind alone.
TEST(ControlBindings, MarkMixedComparesInModelUnitsAndClearMixedUndoesIt) {
  ControlBindings b;
  TenthsControl same(nullptr), differs(nullptr), kind(nullptr);
  same.SetModelValue(V::Int(50));
  differs.SetModelValue(V::Int(50));
  kind.SetModelValue(V::Int(50));
  b.Bind(&same, 1u);
  b.Bind(&differs, 2u);
  b.Bind(&kind, 3u);
  const uint64_t ids[] = {1u, 2u, 3u};
  const V values[] = {V::Int(50), V::Int(60), V::Float(50)};
  b.MarkMixed(ids, values, 3);
  EXPECT_FALSE(same.IsMixed());
  EXPECT_TRUE(differs.IsMixed());
  EXPECT_TRUE(kind.IsMixed());
  // Marking redraws once. The count then stays at 1 for the repeat and reaches 2 when ClearMixed
  // changes the flag back.
  EXPECT_EQ(differs.redraws, 1);
  b.MarkMixed(ids, values, 3);  // already mixed: left alone
  EXPECT_EQ(differs.redraws, 1);
  b.ClearMixed();
  EXPECT_FALSE(differs.IsMixed());
  EXPECT_FALSE(kind.IsMixed());
  EXPECT_EQ(differs.redraws, 2);
}

}  // namespace

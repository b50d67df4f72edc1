// The change funnel: every change a control or the view makes becomes Set
// commands, one per edited object, submitted as one undo step (or chained
// into the open gesture, which becomes one step when it ends); and the way
// back, the bank's values read into the controls.
#include "app/BusyCursor.h"
#include "host/hub/CorvelNexus.h"
#include "views/base/CCorvelEditorView.h"

ControlValue CCorvelEditorView::ParameterValue(ValuedControl* control, int index) {
  const ControlValue& v = control->Value(index);
  return v.HasKind() ? control->Transform(index, v, false) : v;
}

qintptr CCorvelEditorView::OnControlValueChanged(int gesture, qintptr valueRecord) {
  // The code and index as the kit packs them; an index the kit leaves out means all values.
  const auto packed = static_cast<quintptr>(static_cast<uint32_t>(gesture)) + kCorvelControlGestureBase;
  return ControlValueChanged(reinterpret_cast<ValuedControl*>(valueRecord), static_cast<int>(packed & 0xFFFF),
                             static_cast<int>((packed >> 16) & 0xFFFF));
}

qintptr CCorvelEditorView::ControlValueChanged(ValuedControl* control, int code, int index) {
  if (!control) return 0;
  BeforeControlNotify(control, code, index);
  const qintptr handled = HandleControlNotification(control, code, index);
  AfterControlNotify(control, code, index);
  return handled;
}

qintptr CCorvelEditorView::HandleControlNotification(ValuedControl* control, int code, int index) {
  if (control->Count() < 1 || control->Id(0) == kUnboundId) return 0;
  if (code == kNotifyGestureBegin) {
    BeginGesture(control);
    return 1;
  }
  if (code == kNotifyGestureEnd) {
    EndGesture();
    return 1;
  }
  const int n = control->Count();
  if (code == kNotifyValueChanged && !gestureLast_.empty()) {
    for (int i = 0; i < n && i < static_cast<int>(gestureLast_.size()); ++i) {
      const ControlValue current = ParameterValue(control, i);
      gestureDeltas_[static_cast<size_t>(i)] = current.Subtract(gestureLast_[static_cast<size_t>(i)]);
      gestureLast_[static_cast<size_t>(i)] = current;
    }
  }
  std::vector<uint64_t> ids;
  std::vector<ControlValue> values;
  for (int i = 0; i < n; ++i) {
    if (index != kAnyValueIndex && i != index) continue;
    ids.push_back(control->Id(i));
    values.push_back(ParameterValue(control, i));
  }
  if (index != kAnyValueIndex && index >= n) {
    ids.push_back(kUnboundId);
    values.push_back(ControlValue());
  }
  ChangeParameters(ids.data(), values.data(), static_cast<int>(ids.size()), code, control);
  for (ValuedControl* companion : std::vector<ValuedControl*>(gestureCompanions_)) RefreshControl(companion);
  return 1;
}

void CCorvelEditorView::DiscardPending() { pendingCommands_.clear(); }

void CCorvelEditorView::ChangeParameters(const uint64_t* ids, const ControlValue* values, int count, int code,
                                         ValuedControl* originator) {
  if (!ids || !values || count <= 0) return;
  BusyCursor busy(kBusyDelayMs);
  if (!ValidateChanges(ids, values, count, code)) return;
  // A view without an instrument has nobody to run its commands: the change
  // is refused and the controls show the bank again.
  if (!processor_) {
    if (originator) RefreshControl(originator);
    return;
  }
  std::vector<ParameterChange> run;
  for (int i = 0; i < count;) {
    // An unbound identifier names no object: it gets no command.
    if (ids[i] == kUnboundId) {
      ++i;
      continue;
    }
    const uint64_t object = EditorParamObject(ids[i]);
    int end = i;
    while (end < count && ids[end] != kUnboundId && EditorParamObject(ids[end]) == object) ++end;
    run.clear();
    for (int k = i; k < end; ++k) run.push_back({EditorParamNumber(ids[k]), values[k]});
    if (count > 1) PrepareChanges(run.data(), static_cast<int>(run.size()));
    Command* command = CreateSetCommand(static_cast<int>(run.size()), run.data(), EditorParamIndex1(ids[i]),
                                        EditorParamIndex2(ids[i]));
    if (command) {
      if (gestureChain_)
        gestureChain_->Append(command);
      else
        pendingCommands_.emplace_back(command);
    }
    i = end;
  }
  if (!pendingCommands_.empty()) {
    const uint32_t label = pendingCommands_.back()->label;
    processor_->Submit(new NestedCommand(label, pendingCommands_), true);
    DiscardPending();
  }
  bindings_.Broadcast(ids, values, count, originator);
  if (code == kNotifyChoiceChanged || code == kNotifyClicked) UpdateControlStates();
}

void CCorvelEditorView::BeginGesture(ValuedControl* control) {
  // A chain left open has run its commands already: it becomes its own undo
  // step, so that what it changed can still be undone.
  if (gestureChain_) EndGesture();
  gestureChain_ = std::make_unique<ChainedCommand>();
  gestureLast_.clear();
  gestureDeltas_.clear();
  if (control)
    for (int i = 0; i < control->Count(); ++i) {
      const ControlValue v = ParameterValue(control, i);
      gestureLast_.push_back(v);
      gestureDeltas_.push_back(v.Subtract(v));
    }
  OnGestureBegin(control);
}

void CCorvelEditorView::EndGesture() {
  if (gestureChain_) {
    std::unique_ptr<ChainedCommand> chain = std::move(gestureChain_);
    if (processor_ && chain->Size() > 0) processor_->Submit(chain.release(), true);
  }
  gestureLast_.clear();
  gestureDeltas_.clear();
  gestureCompanions_.clear();
}

void CCorvelEditorView::ApplyParameterBlock(ControlBindings& bindings, bool compare) {
  const std::vector<uint64_t> ids = bindings.ListIds();
  std::vector<ControlValue> values(ids.size());
  const int n = static_cast<int>(ids.size());
  for (int i = 0; i < n;) {
    int end = i;
    while (end < n && EditorParamObject(ids[static_cast<size_t>(end)]) == EditorParamObject(ids[static_cast<size_t>(i)]))
      ++end;
    const uint64_t* runIds = ids.data() + i;
    ControlValue* runValues = values.data() + i;
    if (ReadValues(runIds, runValues, end - i)) {
      if (compare)
        bindings.MarkMixed(runIds, runValues, end - i);
      else
        bindings.Broadcast(runIds, runValues, end - i, nullptr);
    }
    i = end;
  }
}

void CCorvelEditorView::RefreshControl(ValuedControl* control) {
  if (!control || control->Count() < 1) return;
  const int n = control->Count();
  std::vector<uint64_t> ids(static_cast<size_t>(n));
  std::vector<ControlValue> values(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ids[static_cast<size_t>(i)] = control->Id(i);
  if (!ReadValues(ids.data(), values.data(), n)) return;
  for (int i = 0; i < n; ++i) {
    control->SetMixed(false);
    control->SetValue(i, control->Transform(i, values[static_cast<size_t>(i)], true), false, false);
  }
}

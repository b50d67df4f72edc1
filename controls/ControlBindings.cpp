/*
 * Keeps a sorted multimap from parameter identifiers to control values and uses it to spread new
 * values and mixed marks. Binding writes the identifiers into the control as well as into the map,
 * and unbinding clears both. Loops that call into the controls first check the window guard
 * through Alive.
 */
#include "controls/ControlBindings.h"

#include <QWidget>

void ControlBindings::BindIds(ValuedControl* control, const std::vector<uint64_t>& ids) {
  if (!control) return;
  // A control bound anew (another object on a rebind) keeps none of its old
  // identifiers, or the old object's changes would still reach it.
  for (auto it = entries_.begin(); it != entries_.end();) it = it->second.control == control ? entries_.erase(it) : std::next(it);
  const int n = control->Count();
  for (int i = 0; i < n; ++i) control->SetId(i, i < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(i)] : kUnboundId);
  QWidget* window = control->ControlWindow();
  for (int i = 0; i < n; ++i) {
    const uint64_t id = control->Id(i);
    bool known = false;
    for (auto [it, end] = entries_.equal_range(id); it != end && !known; ++it)
      known = it->second.control == control && it->second.index == i;
    // equal_range's end: a new entry goes after the existing ones of its identifier.
    if (!known) entries_.emplace_hint(entries_.upper_bound(id), id, Binding{control, i, window, window != nullptr});
  }
}

// Calls the control after dropping its entries, so the object itself must still exist here, even
// if its window is gone.
void ControlBindings::Unbind(ValuedControl* control) {
  if (!control) return;
  for (auto it = entries_.begin(); it != entries_.end();)
    it = it->second.control == control ? entries_.erase(it) : std::next(it);
  for (int i = 0; i < control->Count(); ++i) control->SetId(i, kUnboundId);
}

int ControlBindings::ListIds(uint64_t* out) const {
  int written = 0;
  for (const auto& [id, b] : entries_) {
    if (!Alive(b)) continue;
    // The map is sorted, so equal identifiers are neighbours and comparing with the last one
    // written is enough: 5, 5, 9 gives 5, 9.
    if (written > 0 && out[written - 1] == id) continue;
    out[written++] = id;
  }
  return written;
}

std::vector<uint64_t> ControlBindings::ListIds() const {
  std::vector<uint64_t> ids(entries_.size());
  ids.resize(static_cast<size_t>(ListIds(ids.data())));
  return ids;
}

std::vector<ControlBindings::Entry> ControlBindings::Entries() const {
  std::vector<Entry> out;
  for (const auto& [id, b] : entries_)
    if (Alive(b)) out.push_back({id, b.control, b.index});
  return out;
}

void ControlBindings::Refresh(ValuedControl* control) {
  control->Redraw();
  if (QWidget* w = control->ControlWindow()) w->update();
}

void ControlBindings::Broadcast(const uint64_t* ids, const ControlValue* values, int n, ValuedControl* originator) {
  for (int i = 0; i < n; ++i)
    for (auto [it, end] = entries_.equal_range(ids[i]); it != end; ++it) {
      const Binding& b = it->second;
      // The guard must be asked before the control is used, as the stored pointer may outlive its
      // window.
      if (b.control == originator || !Alive(b)) continue;
      b.control->SetMixed(false);
      b.control->SetValue(b.index, b.control->Transform(b.index, values[i], true), false, false);
    }
}

void ControlBindings::MarkMixed(const uint64_t* ids, const ControlValue* values, int n) {
  for (int i = 0; i < n; ++i)
    for (auto [it, end] = entries_.equal_range(ids[i]); it != end; ++it) {
      const Binding& b = it->second;
      if (!Alive(b)) continue;
      ControlValue model = b.control->Value(b.index);
      // The comparison is in model units, so the control's value is converted back first. If the
      // control holds 3 and values[i] is 5, it becomes mixed; one already mixed is not redrawn
      // again.
      if (model.HasKind()) model = b.control->Transform(b.index, model, false);
      if (model == values[i] || b.control->IsMixed()) continue;
      b.control->SetMixed(true);
      Refresh(b.control);
    }
}

void ControlBindings::ClearMixed() {
  for (const auto& [id, b] : entries_) {
    if (!Alive(b) || !b.control->IsMixed()) continue;
    // A control with several entries is refreshed at its first one only, as the later ones find
    // the mark gone.
    b.control->SetMixed(false);
    Refresh(b.control);
  }
}

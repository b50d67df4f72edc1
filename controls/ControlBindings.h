#pragma once
// Which controls of a view show which parameter: for every 64-bit parameter
// identifier the (control, value index) pairs bound to it, in binding order.
// The editor view keeps one record for its lifetime, pushes a parameter's new
// value into every control bound to it, and marks controls mixed when the
// edited objects disagree.
//
// The record does not own the controls. It keeps a guard on each control's
// window, so a control whose window is gone is skipped (never touched) until
// the owner unbinds it.
#include <QPointer>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "controls/ControlValue.h"

class QWidget;

class ControlBindings {
 public:
  // One identifier per value of the control, in index order.
  template <class... Ids>
  void Bind(ValuedControl* control, Ids... ids) {
    BindIds(control, std::vector<uint64_t>{static_cast<uint64_t>(ids)...});
  }
  // Missing identifiers (a vector shorter than the control's count) leave
  // those indices unbound.
  void BindIds(ValuedControl* control, const std::vector<uint64_t>& ids);
  // Forgets every entry of the control and unbinds all its values.
  void Unbind(ValuedControl* control);

  // Each identifier of a living control once, ascending; out has room for Count().
  int ListIds(uint64_t* out) const;
  std::vector<uint64_t> ListIds() const;
  int Count() const { return static_cast<int>(entries_.size()); }
  // Every entry of a living control, by identifier and, within one, in binding order.
  struct Entry {
    uint64_t id;
    ValuedControl* control;
    int index;
  };
  std::vector<Entry> Entries() const;

  // values[i] (model units) into every control bound to ids[i] but the
  // originator, silently.
  void Broadcast(const uint64_t* ids, const ControlValue* values, int n, ValuedControl* originator);
  // Marks mixed the controls of ids[i] whose model value differs from values[i].
  void MarkMixed(const uint64_t* ids, const ControlValue* values, int n);
  void ClearMixed();

 private:
  struct Binding {
    ValuedControl* control;
    int index;
    QPointer<QWidget> window;
    bool windowed;  // had a window when bound
  };
  static bool Alive(const Binding& b) { return !b.windowed || !b.window.isNull(); }
  static void Refresh(ValuedControl* control);

  std::multimap<uint64_t, Binding> entries_;
};

#include "app/CorvelMessageEndpoints.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Null for any event that is not one of the program's messages.
CorvelMessageEvent* Message(QEvent* e) { return dynamic_cast<CorvelMessageEvent*>(e); }
}  // namespace

void CorvelKickIdle(QObject* w) {
  auto* widget = qobject_cast<QWidget*>(w);
  QObject* top = widget ? widget->window() : w;
  if (!top) return;
  // One pass per window however many hints asked for it: the burst of hints
  // a load sends costs one redraw.
  static std::vector<QPointer<QObject>> pending;
  if (std::any_of(pending.begin(), pending.end(), [top](const QPointer<QObject>& p) { return p == top; })) return;
  pending.emplace_back(top);
  if (pending.size() > 1) return;
  QTimer::singleShot(0, [] {
    std::vector<QPointer<QObject>> windows = std::move(pending);
    pending.clear();
    for (const QPointer<QObject>& p : windows)
      if (p) {
        CorvelSendMessage(p, UWM_IDLE_UPDATE);
        if (p) CorvelSendMessageToDescendants(p, UWM_IDLE_UPDATE);
      }
  });
}

bool CorvelDispatchNodeViewMessage(VCorvelNodeView* view, QEvent* e) {
  if (!view || !e) return false;
  const QEvent::Type t = e->type();
  CorvelMessageEvent* m = Message(e);
  if (!m) return false;
  if (t == UWM_BIND_NODE_VIEW)
    view->OnBindNodeView(m->wParam);
  else if (t == UWM_RELEASE_NODE_VIEW)
    view->OnReleaseNodeView();
  else if (t == UWM_QUERY_VIEW_SIZE)
    m->result = static_cast<qintptr>(view->OnQueryViewSize());
  else if (t == UWM_FRAME_SIZE_CHANGED)
    view->OnFrameSizeChanged(m->wParam != 0);
  else if (t == UWM_MODIFIER_STATE)
    view->OnModifierState(m->wParam != 0);
  else if (t == UWM_IDLE_UPDATE)
    view->OnIdleUpdate();
  else if (t == UWM_OBJECT_NUMBERS_CHANGED)
    view->OnObjectNumbersChanged();
  else if (t == UWM_TAB_PAGE_CHANGED)
    view->OnTabPageChanged();
  else if (t == UWM_SELECT_OBJECTS) {
    auto* list = reinterpret_cast<std::vector<void*>*>(m->wParam);
    if (list) {
      list->clear();
      view->OnSelectObjects(list);
    }
  } else {
    return false;
  }
  return true;
}

bool CorvelDispatchEditorViewMessage(VCorvelEditorView* view, QEvent* e, qintptr* result) {
  if (!view || !e) return false;
  const QEvent::Type t = e->type();
  CorvelMessageEvent* m = Message(e);
  if (!m) return false;
  if (t == UWM_MIDI_TO_EDITOR)
    view->OnMidiToEditor(static_cast<uint32_t>(m->wParam), static_cast<uint32_t>(m->lParam));
  else if (t == UWM_SHOW_MESSAGE)
    view->OnShowMessage(static_cast<int>(m->wParam), static_cast<int>(m->lParam));
  else if (t == UWM_CONTROL_VALUE_CHANGED)
    m->result = view->OnControlValueChanged(static_cast<int>(m->wParam - kCorvelControlGestureBase), m->lParam);
  else if (!CorvelDispatchNodeViewMessage(view, e))
    return false;
  if (result) *result = m->result;
  return true;
}

bool CorvelDispatchBrowserPaneMessage(VCorvelBrowserPane* pane, QEvent* e) {
  if (!pane || !e) return false;
  const QEvent::Type t = e->type();
  CorvelMessageEvent* m = Message(e);
  if (!m) return false;
  if (t == UWM_EXPAND_NODE)
    pane->OnExpandNode(m->wParam);
  else if (t == UWM_EDIT_NEW_ITEM_LABEL)
    pane->OnEditNewItemLabel(static_cast<quintptr>(m->lParam));
  else if (t == UWM_SELECT_LIST_ITEMS)
    pane->OnSelectListItems(reinterpret_cast<const std::vector<void*>*>(m->wParam));
  else
    return false;
  return true;
}

bool CorvelDispatchMultisetupMessage(VCorvelMultisetupMessages* view, QEvent* e) {
  if (!view || !e) return false;
  const QEvent::Type t = e->type();
  CorvelMessageEvent* m = Message(e);
  if (!m) return false;
  const int channel = static_cast<int>(m->wParam);
  if (t == UWM_MULTISETUP_PROGRAM_CHANGED)
    view->OnProgramChanged(channel, static_cast<int>(m->lParam));
  else if (t == UWM_MULTISETUP_VOLUME_CHANGED)
    view->OnVolumeChanged(channel, static_cast<int>(m->lParam));
  else if (t == UWM_MULTISETUP_PAN_CHANGED)
    view->OnPanChanged(channel, static_cast<int>(m->lParam));
  else if (t == UWM_MULTISETUP_CONTROLLER_CHANGED)
    view->OnControllerChanged(channel, ControllerSlot(m->lParam), ControllerValue(m->lParam));
  else if (t == UWM_MULTISETUP_TEMPO_CHANGED)
    view->OnTempoChanged(static_cast<double>(m->lParam) / 1000.0);
  else if (t == UWM_MULTISETUP_MASTER_VOLUME_CHANGED)
    view->OnMasterVolumeChanged(static_cast<double>(m->lParam) / 1000.0);
  else if (t == UWM_MULTISETUP_FX_PANEL_CHANGED)
    view->OnFxPanelChanged(channel);
  else
    return false;
  return true;
}

int PackMultisetupVolume(double volume01) { return static_cast<int>(std::lround(volume01 * 127.0)); }

int PackMultisetupPan(double pan01) {
  const double centred = pan01 - 0.5;
  return static_cast<int>(std::lround(centred * (centred > 0 ? 126.0 : 128.0)));
}

qintptr PackControllerChange(int slot, int value) {
  return static_cast<qintptr>((static_cast<uint32_t>(slot & 0xFFFF) << 16) | static_cast<uint32_t>(value & 0xFFFF));
}

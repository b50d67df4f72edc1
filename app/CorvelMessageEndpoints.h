#pragma once
// The receiving ends of the program's messages, as interfaces that the
// views, dialogs and bridges implement in their own parts of the program,
// and the packing of the numbers some messages carry.
#include <QEvent>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/CorvelMessages.h"

// A window's own message map: a handler per message type, whose return
// value is the result of a sent message.
template <class Base>
class CorvelMessageWindow : public Base {
 public:
  using Base::Base;
  using Handler = std::function<qintptr(quintptr wParam, qintptr lParam)>;
  void OnMessage(QEvent::Type type, Handler handler) { map_[type] = std::move(handler); }

 protected:
  bool event(QEvent* e) override {
    auto it = map_.find(e->type());
    auto* m = it == map_.end() ? nullptr : dynamic_cast<CorvelMessageEvent*>(e);
    if (!m) return Base::event(e);
    m->result = it->second(m->wParam, m->lParam);
    return true;
  }

 private:
  std::map<int, Handler> map_;
};

// Asks for the idle pass of the window that holds w: at the next turn of the
// event loop every window in it gets UWM_IDLE_UPDATE once, however many
// times it was asked meanwhile.
void CorvelKickIdle(QObject* w);

// What every view of the node pane answers. The UI object is passed as its
// handle; a view finds it through CorvelHandleTable.
class VCorvelNodeView {
 public:
  virtual ~VCorvelNodeView() = default;
  virtual void OnBindNodeView(quintptr uiObject) = 0;
  virtual void OnReleaseNodeView() {}
  // Preferred client width in the low 16 bits, height in the high; 0 in either means none.
  virtual uint32_t OnQueryViewSize() { return 0; }
  virtual void OnFrameSizeChanged(bool restoredOrShown) { (void)restoredOrShown; }
  virtual void OnModifierState(bool ctrlAltHeld) { (void)ctrlAltHeld; }
  virtual void OnIdleUpdate() {}
  // Fills the list with the UI objects of the selected items, in list order.
  virtual void OnSelectObjects(std::vector<void*>* selection) { (void)selection; }
  virtual void OnObjectNumbersChanged() {}
  virtual void OnTabPageChanged() {}
};
// Hands one of those messages to the view; false for any other event. The
// selection list is emptied before the view fills it.
bool CorvelDispatchNodeViewMessage(VCorvelNodeView* view, QEvent* e);

// What the editor views answer besides.
class VCorvelEditorView : public VCorvelNodeView {
 public:
  // A note or controller 6, 96 or 97 as an edit.
  virtual void OnMidiToEditor(uint32_t packedMidi, uint32_t timeMs) = 0;
  // The message of that id with the system icon and one OK button.
  virtual void OnShowMessage(int messageId, int systemIcon) = 0;
  // The user's change of a skinned control; the result tells the control whether to go on.
  virtual qintptr OnControlValueChanged(int gesture, qintptr valueRecord) = 0;
};
bool CorvelDispatchEditorViewMessage(VCorvelEditorView* view, QEvent* e, qintptr* result = nullptr);

// The browser's tree and list views.
class VCorvelBrowserPane {
 public:
  virtual ~VCorvelBrowserPane() = default;
  virtual void OnExpandNode(quintptr node) = 0;
  virtual void OnEditNewItemLabel(quintptr uiObject) = 0;
  virtual void OnSelectListItems(const std::vector<void*>* uiObjects) { (void)uiObjects; }
};
bool CorvelDispatchBrowserPaneMessage(VCorvelBrowserPane* pane, QEvent* e);

// The multisetup view's live values, posted by its engine listener.
class VCorvelMultisetupMessages {
 public:
  virtual ~VCorvelMultisetupMessages() = default;
  virtual void OnProgramChanged(int channel, int bankTimes128PlusProgram) = 0;  // -1: none
  virtual void OnVolumeChanged(int channel, int volume) = 0;                      // 0..127
  virtual void OnPanChanged(int channel, int pan) = 0;                            // -64..63
  virtual void OnControllerChanged(int channel, int slot, int value) = 0;
  virtual void OnTempoChanged(double tempo) = 0;
  virtual void OnMasterVolumeChanged(double volume) = 0;
  virtual void OnFxPanelChanged(int panel) = 0;
};
bool CorvelDispatchMultisetupMessage(VCorvelMultisetupMessages* view, QEvent* e);

// The numbers the multisetup messages carry.
int PackMultisetupVolume(double volume01);
int PackMultisetupPan(double pan01);
qintptr PackControllerChange(int slot, int value);
inline int ControllerSlot(qintptr packed) { return static_cast<int>((packed >> 16) & 0xFFFF); }
inline int ControllerValue(qintptr packed) { return static_cast<int>(packed & 0xFFFF); }
inline qintptr PackThousandths(double value) { return static_cast<qintptr>(value * 1000.0 + (value < 0 ? -0.5 : 0.5)); }

// A skinned control's gesture as UWM_CONTROL_VALUE_CHANGED's wParam.
inline constexpr quintptr kCorvelControlGestureBase = 0xFFFF0000u;
inline quintptr PackControlGesture(int gesture) { return kCorvelControlGestureBase + static_cast<quintptr>(gesture); }

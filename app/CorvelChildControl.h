#pragma once
// The child controls' way of telling their parent window what happened: a
// command message with the control's id in the low word and a notification
// code in the high word of the first number, the sending window in the
// second. A parent answers it through its message map (CorvelMessageWindow).
#include <QEvent>
#include <QWidget>
#include <cstdint>

#include "app/CorvelMessageEndpoints.h"

// The command message of the child controls (sent, never posted).
extern const QEvent::Type WM_COMMAND;

inline quintptr MakeCommandWParam(int controlId, int code) {
  return (static_cast<quintptr>(static_cast<uint16_t>(code)) << 16) | static_cast<uint16_t>(controlId);
}
inline int CommandControlId(quintptr wParam) { return static_cast<int>(wParam & 0xFFFF); }
inline int CommandCode(quintptr wParam) { return static_cast<int>((wParam >> 16) & 0xFFFF); }
inline QWidget* CommandSender(qintptr lParam) { return reinterpret_cast<QWidget*>(lParam); }

// A plain child window that shows something and reports to its parent: the
// base of the program's display controls.
class CStatic : public CorvelMessageWindow<QWidget> {
 public:
  explicit CStatic(QWidget* parent = nullptr) : CorvelMessageWindow<QWidget>(parent) {}

  void SetDlgCtrlID(int id) { controlId_ = id; }
  int GetDlgCtrlID() const { return controlId_; }

  // Sends WM_COMMAND with the code to the parent window; 0 when there is none.
  qintptr SendCommandToParent(int code);

 private:
  int controlId_ = 0;
};

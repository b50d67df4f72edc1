#include "app/CorvelChildControl.h"

const QEvent::Type WM_COMMAND = static_cast<QEvent::Type>(QEvent::registerEventType());

qintptr CStatic::SendCommandToParent(int code) {
  QWidget* parent = parentWidget();
  if (!parent) return 0;
  return CorvelSendMessage(parent, WM_COMMAND, MakeCommandWParam(controlId_, code), reinterpret_cast<qintptr>(this));
}

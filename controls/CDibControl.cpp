#include "controls/CDibControl.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>

bool AltClick(const QMouseEvent* e) { return (e->modifiers() & Qt::AltModifier) != 0; }

CDibControl::CDibControl(QWidget* parent) : QWidget(parent), DibWindow(this) {
  // Each control paints its whole face; nothing is erased beneath it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

bool CDibControl::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  id_ = id;
  PlaceChild(parent, point, style);
  ApplyRegion();
  ShowByStyle(style);
  return true;
}

void CDibControl::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
  SendControlCommand(this, id_, kNotifySetFocus);
}

void CDibControl::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
  SendControlCommand(this, id_, kNotifyKillFocus);
}

void CDibControl::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) update();
}

void CDibControl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  OnLayout();
}

CDibValuedControl::CDibValuedControl(int bitmapId, int maskId, int valueCount, QWidget* parent)
    : CDibControl(parent), ValuedControl(valueCount) {
  SetBitmap(bitmapId, maskId);
}

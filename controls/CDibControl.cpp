#include "controls/CDibControl.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <algorithm>

bool AltClick(const QMouseEvent* e) { return (e->modifiers() & Qt::AltModifier) != 0; }

QFont FitFontToWidth(QFont font, const QStringList& texts, int width) {
  const auto wide = [&] {
    const QFontMetrics metrics(font);
    int most = 0;
    for (const QString& t : texts) most = std::max(most, metrics.horizontalAdvance(t));
    return most;
  };
  if (width <= 0 || wide() <= width) return font;
  // "Amp Volum" says less than "Amp Volume" drawn a little narrower.
  font.setStretch(std::max(60, 100 * width / wide()));
  if (wide() > width) font.setStretch(std::max(60, font.stretch() - 5));
  // The longest texts need a smaller size as well, a pixel at a time.
  if (font.pixelSize() > 0) {
    const int smallest = (2 * font.pixelSize() + 2) / 3;
    while (wide() > width && font.pixelSize() > smallest) font.setPixelSize(font.pixelSize() - 1);
  } else if (font.pointSizeF() > 0) {
    const qreal smallest = font.pointSizeF() * 2 / 3;
    while (wide() > width && font.pointSizeF() - 0.5 >= smallest) font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  // The very longest, in the narrowest boxes, narrower still.
  while (wide() > width && font.stretch() > 50) font.setStretch(font.stretch() - 1);
  return font;
}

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

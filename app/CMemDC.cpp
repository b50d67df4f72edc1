/*
 * Chooses at construction between an image of its own and the target's painter, and at destruction
 * draws that image back in one step.
 */
#include "app/CMemDC.h"

#include <QPaintDevice>

CMemDC::CMemDC(QPainter* target, const QRect& rect)
    : target_(target),
      rect_(rect),
      memory_(target && target->device() && target->device()->devType() != QInternal::Printer),
      painter_(target) {
  if (!memory_) return;
  const qreal ratio = target->device()->devicePixelRatioF();
  // At ratio 2, a 100 by 50 rectangle gets 200 by 100 pixels.
  image_ = QImage(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image_.setDevicePixelRatio(ratio);
  image_.fill(Qt::transparent);
  own_ = std::make_unique<QPainter>(&image_);
  own_->setFont(target->font());
  own_->setPen(target->pen());
  own_->translate(-rect.topLeft());
  painter_ = own_.get();
}

CMemDC::~CMemDC() {
  if (!memory_) return;
  own_->end();
  own_.reset();
  target_->drawImage(rect_.topLeft(), image_);
}

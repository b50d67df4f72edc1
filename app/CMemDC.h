#pragma once
// Drawing without flicker: what is painted on the object between its making
// and its end is drawn into an image of the rectangle and copied to the
// target at once when the object goes. The painter uses the target's
// coordinates. A target that prints is drawn on directly.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <memory>

class CMemDC {
 public:
  CMemDC(QPainter* target, const QRect& rect);
  ~CMemDC();
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  QPainter* operator->() { return painter_; }
  QPainter& Painter() { return *painter_; }
  const QRect& Rect() const { return rect_; }
  bool DrawsToMemory() const { return memory_; }

 private:
  QPainter* target_;
  QRect rect_;
  bool memory_;
  QImage image_;
  std::unique_ptr<QPainter> own_;
  QPainter* painter_;
};

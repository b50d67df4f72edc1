#include "views/sampleeditor/WaveformRulerIcons.h"

#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <utility>

#include "controls/CDibCache.h"
#include "controls/CorvelSkins.h"

namespace {

// Skin ids of an icon: the 32-pixel picture under the icon's own id, the
// 16-pixel one 20000 above it, each mask 10000 above its picture.
constexpr int kSmallOffset = 20000;
constexpr int kMaskOffset = 10000;

// The colours follow the display's marker lines, so that an icon and its line read as one.
const QColor kLoop(0x90, 0x90, 0x30);
const QColor kSelected(0xff, 0xd8, 0x30);
const QColor kNote(0xff, 0x7c, 0x80);
const QColor kDefault(0xcc, 0xec, 0xff);
const QColor kBar(0x25, 0x2b, 0x33);
const QColor kBeat(0x5a, 0x66, 0x75);
const QColor kHandle(0x5f, 0xb0, 0xe0);
const QColor kOutline(0x25, 0x2b, 0x33);

// The icon in a 32 x 32 grid; the marker's frame is the middle column, the
// icon stands on the bottom edge.
void PaintShape(int id, QPainter& p) {
  p.setPen(QPen(kOutline, 1.5));
  auto flag = [&](const QColor& fill, bool right) {
    // A stem on the frame with a pennant towards the loop's inside.
    const double d = right ? 1 : -1;
    p.setBrush(fill);
    p.drawRect(QRectF(15, 6, 2, 25));
    p.drawPolygon(QPolygonF({{16, 6}, {16 + d * 13, 12}, {16, 18}}));
  };
  switch (id) {
    case kIconMarkerLoopStart: flag(kLoop, true); break;
    case kIconMarkerLoopStartSelected: flag(kSelected, true); break;
    case kIconMarkerLoopEnd: flag(kLoop, false); break;
    case kIconMarkerLoopEndSelected: flag(kSelected, false); break;
    case kIconMarkerDefault:
      p.setBrush(kDefault);
      p.drawPolygon(QPolygonF({{16, 31}, {8, 19}, {8, 9}, {24, 9}, {24, 19}}));
      break;
    case kIconMarkerNoteOnset: {
      // A note head on a stem, left of the frame so the stem stands on it.
      p.setBrush(kNote);
      p.drawRect(QRectF(15, 4, 2, 27));
      p.drawEllipse(QRectF(5, 19, 11, 8));
      break;
    }
    case kIconMarkerBarBeat:
    case kIconMarkerBeat: {
      const bool bar = id == kIconMarkerBarBeat;
      p.setBrush(bar ? kBar : kBeat);
      const double w = bar ? 6 : 4;
      p.drawPolygon(QPolygonF({{16, 31}, {16 - w, 31 - 2 * w}, {16 + w, 31 - 2 * w}}));
      break;
    }
    case kIconThresholdUpper:
      // A wedge pointing at the waveform, its top edge on the level.
      p.setBrush(kHandle);
      p.drawPolygon(QPolygonF({{31, 0.75}, {4, 0.75}, {31, 19}}));
      break;
    case kIconThresholdLower:
      p.setBrush(kHandle);
      p.drawPolygon(QPolygonF({{31, 31.25}, {4, 31.25}, {31, 13}}));
      break;
    default: break;
  }
}

QImage Rendered(int id, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(size / 32.0, size / 32.0);
  PaintShape(id, p);
  return image;
}

QImage Picture(int id, int size) {
  QImage out(size, size, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, Rendered(id, size));
  return out;
}

// Black where the icon is mostly opaque, white elsewhere.
QImage Mask(int id, int size) {
  const QImage icon = Rendered(id, size);
  QImage out(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) out.setPixel(x, y, qAlpha(icon.pixel(x, y)) >= 128 ? 0xFF000000u : 0xFFFFFFFFu);
  return out;
}

void RegisterIcons() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int id : {kIconMarkerLoopStart, kIconMarkerLoopEnd, kIconMarkerDefault, kIconThresholdUpper, kIconThresholdLower,
                 kIconMarkerBeat, kIconMarkerBarBeat, kIconMarkerNoteOnset, kIconMarkerLoopStartSelected,
                 kIconMarkerLoopEndSelected}) {
    for (int size : {32, 16}) {
      const int bitmap = id + (size == 16 ? kSmallOffset : 0);
      CorvelRegisterSkin(bitmap, [id, size] { return Picture(id, size); });
      CorvelRegisterSkin(bitmap + kMaskOffset, [id, size] { return Mask(id, size); });
    }
  }
}

}  // namespace

WaveformRulerIcon::WaveformRulerIcon(int iconId, int size) : size_(size == 16 ? 16 : 32) {
  RegisterIcons();
  bitmapId_ = iconId + (size_ == 16 ? kSmallOffset : 0);
  maskId_ = bitmapId_ + kMaskOffset;
  image_ = CDibCache::Acquire(bitmapId_, maskId_);
  if (image_ && image_->Bitmap().isNull()) Free();
}

WaveformRulerIcon::~WaveformRulerIcon() { Free(); }

WaveformRulerIcon::WaveformRulerIcon(WaveformRulerIcon&& other) noexcept
    : image_(std::exchange(other.image_, nullptr)),
      bitmapId_(other.bitmapId_),
      maskId_(other.maskId_),
      size_(other.size_) {}

WaveformRulerIcon& WaveformRulerIcon::operator=(WaveformRulerIcon&& other) noexcept {
  if (this != &other) {
    Free();
    image_ = std::exchange(other.image_, nullptr);
    bitmapId_ = other.bitmapId_;
    maskId_ = other.maskId_;
    size_ = other.size_;
  }
  return *this;
}

void WaveformRulerIcon::Free() {
  if (image_) CDibCache::Release(bitmapId_, maskId_);
  image_ = nullptr;
}

QRegion WaveformRulerIcon::Region() const {
  if (!image_ || !image_->Region()) return QRegion();
  return *image_->Region();
}

void WaveformRulerIcon::Draw(QPainter& painter, QPoint position) const {
  if (!image_) return;
  image_->Draw(painter, QRect(position, QSize(size_, size_)), QRect(0, 0, size_, size_), false);
}

void WaveformRulerIcon::DrawDisabled(QPainter& painter, QPoint position, const QColor& light,
                                     const QColor& shadow) const {
  if (!image_) return;
  const QRegion shape = Region();
  painter.save();
  painter.setClipRegion(shape.translated(position + QPoint(1, 1)), Qt::IntersectClip);
  painter.fillRect(QRect(position + QPoint(1, 1), QSize(size_, size_)), light);
  painter.restore();
  painter.save();
  painter.setClipRegion(shape.translated(position), Qt::IntersectClip);
  painter.fillRect(QRect(position, QSize(size_, size_)), shadow);
  painter.restore();
}

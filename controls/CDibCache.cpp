/*
 * Loads skins, shares them between controls by counting references, and draws single frames of
 * them. A DibWindow takes one reference in SetBitmap and gives it back in ReleaseBitmap or its
 * destructor, and in between draws through the shared image. The frame size follows from the
 * skin's size and the grid, and once the window is placed it also sets the window's size. The
 * cache pointer and the counts have no lock, so all of this belongs on one thread.
 */
#include "controls/CDibCache.h"

#include <QPen>
#include <QWidget>
#include <vector>

#include "controls/CorvelSkins.h"

// 128 of 255 is about half: black under the veil comes out near 96, halfway to the veil's 192.
uint8_t gDibDisabledAlpha = 128;

namespace {
CDibCache* gCache = nullptr;

// Runs are handed over in batches, so that a large mask never makes one huge list.
constexpr size_t kRectBatch = 2000;

bool White(QRgb p) { return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255; }
}  // namespace

// No region and an empty region differ: a null image gives none, which means no shape, while an
// all-white one gives an empty region, which means nothing is visible.
std::optional<QRegion> CreateRegionFromBitmap(const QImage& bitmap) {
  if (bitmap.isNull()) return std::nullopt;
  // A 32-bit format lets each scan line be read as an array of QRgb.
  const QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
  QRegion result;
  std::vector<QRect> rects;
  rects.reserve(100);
  auto flush = [&] {
    if (rects.empty()) return;
    QRegion part;
    // setRects needs rectangles sorted by row and then column that neither overlap nor touch
    // sideways. The scan yields just that, as each run extends to the next white pixel or the
    // row's end.
    part.setRects(rects.data(), static_cast<int>(rects.size()));
    result = result.united(part);
    rects.clear();
  };
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width();) {
      if (White(row[x])) {
        ++x;
        continue;
      }
      const int x1 = x;
      while (x < image.width() && !White(row[x])) ++x;
      // A row of white, black, black, white gives one rectangle at x 1, two wide and one high.
      rects.emplace_back(x1, y, x - x1, 1);
      if (rects.size() == kRectBatch) flush();
    }
  }
  flush();
  return result;
}

void DibImage::LoadBitmap(int bitmapId) { bitmap_ = CorvelSkinBitmap(bitmapId); }

void DibImage::LoadMask(int maskId) { region_ = CreateRegionFromBitmap(CorvelSkinBitmap(maskId)); }

void DibImage::DeleteObjects() {
  bitmap_ = QImage();
  region_.reset();
}

void DibImage::Draw(QPainter& painter, const QRect& dest, const QRect& src, bool stretch) const {
  if (bitmap_.isNull()) return;
  painter.save();
  // Intersecting keeps any clip the painter already has; save and restore undo the change for the
  // caller.
  if (region_) painter.setClipRegion(region_->translated(dest.topLeft()), Qt::IntersectClip);
  if (stretch && dest.size() != src.size())
    painter.drawImage(dest, bitmap_, src);  // no smoothing: the frames are pixel art
  else
    painter.drawImage(dest.topLeft(), bitmap_, src);
  painter.restore();
}

DibImage* CDibCache::Acquire(int bitmapId, int maskId) {
  if (!gCache) gCache = new CDibCache;
  // A missing pair is created here with a count of 0, which is how a first use is told apart.
  // Bitmap 0x12 with mask 0x34 has the key 0x00340012, so ids must fit in 16 bits. The map keeps
  // its entries in place as it grows, so the returned address holds until the last Release.
  DibInfo& info = gCache->entries_[MakeDibId(bitmapId, maskId)];
  if (info.references == 0) {
    info.image.LoadBitmap(bitmapId);
    if (maskId != 0) info.image.LoadMask(maskId);
  }
  ++info.references;
  return &info.image;
}

void CDibCache::Release(int bitmapId, int maskId) {
  if (!gCache) return;
  auto it = gCache->entries_.find(MakeDibId(bitmapId, maskId));
  if (it == gCache->entries_.end()) return;
  // With two holders the first Release stops here at 1; the second erases the image, and pointers
  // to it are then invalid.
  if (--it->second.references > 0) return;
  gCache->entries_.erase(it);
  if (gCache->entries_.empty()) {
    delete gCache;
    gCache = nullptr;
  }
}

const CDibCache* CDibCache::Instance() { return gCache; }

int CDibCache::References(int bitmapId, int maskId) const {
  // find() adds no entry for an unknown pair, as operator[] would.
  auto it = entries_.find(MakeDibId(bitmapId, maskId));
  return it == entries_.end() ? 0 : it->second.references;
}

void DrawDisabledVeil(QPainter& painter, const QRect& rect, const std::optional<QRegion>& region) {
  painter.save();
  if (region) painter.setClipRegion(region->translated(rect.topLeft()), Qt::IntersectClip);
  painter.fillRect(rect, QColor(0xC0, 0xC0, 0xC0, gDibDisabledAlpha));
  painter.restore();
}

DibWindow::~DibWindow() { ReleaseBitmap(); }

void DibWindow::SetBitmap(int bitmapId, int maskId) {
  // The old skin is given back before the new one is taken, so a sole holder that sets the same
  // pair again loads it afresh.
  if (bitmapId_ != 0) ReleaseBitmap();
  bitmapId_ = bitmapId;
  maskId_ = maskId;
  image_ = CDibCache::Acquire(bitmapId, maskId);
  if (!image_) return;
  ComputeFrameSize();
  // Before PlaceChild only the frame size is worked out; PlaceChild then does the fitting.
  if (created_) FitWindowToFrame();
}

void DibWindow::ReleaseBitmap() {
  if (bitmapId_ == 0 && !image_) return;
  // The two ids form the cache key, so they are cleared only after the release. A second call
  // finds nothing held and returns.
  CDibCache::Release(bitmapId_, maskId_);
  bitmapId_ = maskId_ = 0;
  image_ = nullptr;
}

void DibWindow::SetGrid(int rows, int columns) {
  // At least 1 each way, because ComputeFrameSize divides by both.
  rows_ = rows > 0 ? rows : 1;
  columns_ = columns > 0 ? columns : 1;
  ComputeFrameSize();
}

void DibWindow::ComputeFrameSize() {
  // A 90 by 60 skin with 3 rows and 3 columns has frames of 30 by 20; a remainder is dropped.
  // Without a skin the last size stays.
  if (image_) frameSize_ = QSize(image_->Size().width() / columns_, image_->Size().height() / rows_);
}

void DibWindow::FitWindowToFrame() {
  if (!window_) return;
  ComputeFrameSize();
  // GetFrameSize is virtual, so a derived class may ask for another size than the skin's frame;
  // OnLayout follows once that size is set.
  window_->resize(GetFrameSize());
  OnLayout();
  window_->update();
}

void DibWindow::PlaceChild(QWidget* parent, const QPoint& point, uint32_t style) {
  // Qt hides a widget when its parent changes, so it stays hidden until ShowByStyle. Without a
  // skin it also keeps the 1 by 1 size given next.
  window_->setParent(parent);
  window_->setGeometry(point.x(), point.y(), 1, 1);
  window_->setFocusPolicy((style & kControlTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  window_->setEnabled(!(style & kControlDisabled));
  created_ = true;
  if (image_) FitWindowToFrame();
}

void DibWindow::ShowByStyle(uint32_t style) { window_->setVisible((style & kControlVisible) != 0); }

void DibWindow::ApplyRegion() {
  if (!window_ || !image_ || !image_->Region()) return;
  // An empty mask leaves nothing visible; Qt takes an empty mask for none, so
  // the shape is a pixel outside the window.
  const QRegion& shape = *image_->Region();
  window_->setMask(shape.isEmpty() ? QRegion(-2, -2, 1, 1) : shape);
}

void DibWindow::DrawFocusRect(QPainter& painter, const QRect& r) const {
  if (!window_ || !window_->hasFocus()) return;
  // A one-pixel outline covers one pixel more than the box's width and height, so the box is made
  // one smaller to stay inside r.
  const QRect box(r.left(), r.top(), r.width() - 1, r.height() - 1);
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 0, 0, 0x80), 1, Qt::SolidLine));
  painter.drawRect(box);
  // White dots over the solid black line keep the rectangle visible on light and dark faces alike.
  painter.setPen(QPen(QColor(255, 255, 255, 0x80), 1, Qt::DotLine));
  painter.drawRect(box);
  painter.restore();
}

void DibWindow::DrawFrame(QPainter& painter, const QRect& dest, int column, int row, bool stretch) const {
  if (!image_) return;
  const QSize f = frameSize_;
  // Column 1, row 2 of 30 by 20 frames is cut from (30, 40). The position is not checked here, so
  // callers must stay within the grid.
  image_->Draw(painter, dest, QRect(column * f.width(), row * f.height(), f.width(), f.height()), stretch);
}

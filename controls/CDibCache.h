#pragma once
// The skins of the controls: each (bitmap, mask) pair is loaded once per
// process and shared by every control that shows it, through a
// reference-counted cache that exists only while some control holds a skin.
// A skin is a grid of equal frames; its mask's non-white pixels give the
// control's shape.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <cstdint>
#include <optional>
#include <unordered_map>

class QWidget;

// The cache key: the mask id in the upper 16 bits, the bitmap id in the lower.
using DibId = uint32_t;
inline DibId MakeDibId(int bitmapId, int maskId) {
  return (static_cast<uint32_t>(maskId) << 16) | (static_cast<uint32_t>(bitmapId) & 0xFFFFu);
}

// The region of all pixels of the image that are not pure white; none for a null image.
std::optional<QRegion> CreateRegionFromBitmap(const QImage& bitmap);

// One loaded skin, shared by address.
class DibImage {
 public:
  void LoadBitmap(int bitmapId);
  void LoadMask(int maskId);
  void DeleteObjects();
  // One frame: src of the skin onto dest, clipped to the mask region placed
  // at dest; stretched only with stretch and a size that differs, else a
  // block of src's size at dest's top-left.
  void Draw(QPainter& painter, const QRect& dest, const QRect& src, bool stretch) const;

  const QImage& Bitmap() const { return bitmap_; }
  // In the coordinates of one frame at (0, 0); none without a mask.
  const std::optional<QRegion>& Region() const { return region_; }
  QSize Size() const { return bitmap_.size(); }

 private:
  QImage bitmap_;
  std::optional<QRegion> region_;
};

class CDibCache {
 public:
  // The shared image of the pair, loaded on first use; its count raised by one.
  static DibImage* Acquire(int bitmapId, int maskId);
  // Gives one reference back; the last one frees the image, and the last
  // image the cache.
  static void Release(int bitmapId, int maskId);
  // The cache while any skin is held, else null.
  static const CDibCache* Instance();
  // The references held on the pair; 0 when it is not loaded.
  int References(int bitmapId, int maskId) const;
  int Entries() const { return static_cast<int>(entries_.size()); }

 private:
  struct DibInfo {
    DibImage image;
    int references = 0;
  };
  std::unordered_map<DibId, DibInfo> entries_;
};

// The alpha of the grey veil over a disabled control's face.
extern uint8_t gDibDisabledAlpha;
// Veils rect with 0xC0C0C0 at that alpha, inside region (placed at rect's corner) when given.
void DrawDisabledVeil(QPainter& painter, const QRect& rect, const std::optional<QRegion>& region);

// Window styles a control is created with.
enum CorvelControlStyle : uint32_t {
  kControlVisible = 0x10000000,
  kControlDisabled = 0x08000000,
  kControlTabStop = 0x00010000,
};

// The skin part every control carries: the skin it holds and its frame grid.
class DibWindow {
 public:
  explicit DibWindow(QWidget* window) : window_(window) {}
  virtual ~DibWindow();
  DibWindow(const DibWindow&) = delete;
  DibWindow& operator=(const DibWindow&) = delete;

  virtual QSize GetFrameSize() const { return frameSize_; }
  // After every change of the window's size.
  virtual void OnLayout() {}

  // Holds the skin of the pair instead of the current one; the window, once
  // created, takes the frame's size.
  void SetBitmap(int bitmapId, int maskId);
  void ReleaseBitmap();
  // The mask region becomes the window's shape.
  void ApplyRegion();
  // The focus rectangle, only while the window has the focus.
  void DrawFocusRect(QPainter& painter, const QRect& r) const;
  // Frame (column, row) of the skin onto dest.
  void DrawFrame(QPainter& painter, const QRect& dest, int column, int row, bool stretch) const;

  const DibImage* Image() const { return image_; }
  int BitmapId() const { return bitmapId_; }
  int MaskId() const { return maskId_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

 protected:
  // Rows and columns of the skin's grid; the frame size follows.
  void SetGrid(int rows, int columns);
  void ComputeFrameSize();
  // The window takes the frame's size, lays out and repaints.
  void FitWindowToFrame();
  // Makes the window a child of parent at point with the style's focus and
  // enabled state, the frame's size; shown by ShowByStyle.
  void PlaceChild(QWidget* parent, const QPoint& point, uint32_t style);
  void ShowByStyle(uint32_t style);
  QWidget* window_;
  bool created_ = false;  // the window has been placed (Create)

 private:
  DibImage* image_ = nullptr;
  int bitmapId_ = 0, maskId_ = 0;
  int rows_ = 1, columns_ = 1;
  QSize frameSize_;
};

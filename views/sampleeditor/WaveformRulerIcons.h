#pragma once
// The pictures the rulers draw: the marker icons of the time ruler and the
// zero-threshold handles of the level ruler, by icon resource id. The program
// draws them itself; each id is a skin of the control kit at 16 and 32
// pixels, with a mask whose dark pixels are the icon's shape.
#include <QPainter>
#include <QPoint>
#include <QRegion>

class DibImage;

enum WaveformRulerIconId : int {
  kIconMarkerLoopStart = 10002,
  kIconMarkerLoopEnd = 10003,
  kIconMarkerDefault = 10004,
  kIconThresholdUpper = 10005,
  kIconThresholdLower = 10006,
  kIconMarkerBeat = 10015,
  kIconMarkerBarBeat = 10016,
  kIconMarkerNoteOnset = 10017,
  kIconMarkerLoopStartSelected = 10018,
  kIconMarkerLoopEndSelected = 10019,
};

// One icon at one size, held in the skin cache while the object lives.
class WaveformRulerIcon {
 public:
  WaveformRulerIcon() = default;
  WaveformRulerIcon(int iconId, int size);
  ~WaveformRulerIcon();
  WaveformRulerIcon(const WaveformRulerIcon&) = delete;
  WaveformRulerIcon& operator=(const WaveformRulerIcon&) = delete;
  WaveformRulerIcon(WaveformRulerIcon&& other) noexcept;
  WaveformRulerIcon& operator=(WaveformRulerIcon&& other) noexcept;

  bool IsNull() const { return image_ == nullptr; }
  int Size() const { return size_; }
  // The icon's opaque pixels in icon coordinates; empty for a null icon.
  QRegion Region() const;
  // The icon with its top-left corner at position, clipped to its shape.
  void Draw(QPainter& painter, QPoint position) const;
  // The disabled look: the shape in the highlight colour one pixel down and
  // right, and in the shadow colour in place.
  void DrawDisabled(QPainter& painter, QPoint position, const QColor& light, const QColor& shadow) const;

 private:
  void Free();
  DibImage* image_ = nullptr;
  int bitmapId_ = 0, maskId_ = 0, size_ = 0;
};

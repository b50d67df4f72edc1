#pragma once
// A background picture behind a waveform display, drawn stretched over the
// client area. The skinned control kit's bitmap cache stands behind it; the
// display only needs to draw it.
class QPainter;
class QRect;

class WaveformSkin {
 public:
  virtual ~WaveformSkin() = default;
  virtual void Draw(QPainter* painter, const QRect& destination) const = 0;
  // Called when the display lets go of the picture (its destruction, or another picture).
  virtual void Release() {}
};

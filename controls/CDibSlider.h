#pragma once
// The linear potentiometers: the wheel (a strip of frames whose value follows
// the pointer along the long side), the slider with a thumb moving over a
// track, and the filled slider that fills a bar from an origin to the value.
#include "controls/CDibPotentiometer.h"

class CDibSlider : public CDibPotentiometer {
 public:
  CDibSlider(int bitmapId, int maskId, int thumbSize, QWidget* parent = nullptr);

  ControlValue ValueFromPoint(const QPoint& p) override;
  bool FrameFromValue(const ControlValue& value, int* column, int* row) override;
  void OnLayout() override;

  bool Vertical() const { return vertical_; }
  int Travel() const { return travel_; }
  int ThumbSize() const { return thumbSize_; }
  // Pixels along the travel from the track's start for value (the thumb's centre).
  int PositionOf(const ControlValue& value) const;

 protected:
  void SetThumbSize(int size) { thumbSize_ = size; }
  void SetLayout(bool vertical, int travel) {
    vertical_ = vertical;
    travel_ = travel;
  }

 private:
  bool vertical_ = true;
  int travel_ = 0;
  int thumbSize_ = 0;
};

class CDibSliderLite : public CDibSlider {
 public:
  CDibSliderLite(int trackBitmapId, int thumbBitmapId, int thumbMaskId, QWidget* parent = nullptr);
  ~CDibSliderLite() override;
  void OnLayout() override;
  const DibImage* ThumbImage() const { return thumbImage_; }
  int ThumbFrames() const { return thumbFrames_; }
  // The thumb's cell column for the value.
  int ThumbColumn(const ControlValue& value) const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  DibImage* thumbImage_ = nullptr;
  int thumbBitmapId_, thumbMaskId_;
  int thumbFrames_ = 65;
};

class CDibFilledSlider : public CDibSlider {
 public:
  explicit CDibFilledSlider(int bitmapId, QWidget* parent = nullptr);
  // Fill from the range's middle (0 when the range straddles it) instead of its start.
  void SetCentred(bool centred) { centred_ = centred; }
  // The filled stretch [p0, p1] along the travel; false when nothing is filled.
  bool FillSpan(int* p0, int* p1) const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool centred_ = false;
};

#pragma once
// The kit's scroll bar: its value is the scroll position, an int in its range,
// with a page that sets the thumb's length, repeating arrows at both ends, a
// draggable thumb, page steps in the track, keys and an outside wheel step.
// A press is one gesture (100, a 101 per step, 102); the owner scrolls from
// the notifications.
#include <QRect>
#include <QTimer>

#include "controls/CDibControl.h"

class CDibScrollbar : public CDibValuedControl {
 public:
  // Parts of the bar a press can hold.
  enum Part : int { kNone = 0, kStartArrow = 1, kTrackBefore = 2, kThumb = 3, kTrackAfter = 4, kEndArrow = 5 };
  static constexpr int kFirstRepeatTimer = 100762;
  static constexpr int kRepeatTimer = 12959;
  static constexpr int kFirstRepeatMs = 500;
  static constexpr int kRepeatMs = 50;

  CDibScrollbar(int trackBitmap, int thumbBitmap, int endArrowBitmap, int startArrowBitmap, int arrowMask,
                int thumbInset, QWidget* parent = nullptr);
  ~CDibScrollbar() override;

  // Range, page and line; the value is clamped in without notifying.
  void SetScrollInfo(int minimum, int maximum, int page, int line);
  // n lines as a user change; nothing for 0.
  void ScrollByWheel(int n);
  int Position() const { return Value(0).AsInt(); }
  int Page() const { return page_; }
  int Line() const { return line_; }
  bool Vertical() const { return vertical_; }
  Part ActivePart() const { return active_; }
  bool StartPressed() const { return startPressed_; }
  bool EndPressed() const { return endPressed_; }
  const QRect& ThumbRect() const { return thumbRect_; }
  const QRect& TrackRect() const { return trackRect_; }
  const QRect& StartArrowRect() const { return startRect_; }
  const QRect& EndArrowRect() const { return endRect_; }
  // The part under p (client coordinates).
  Part HitTest(const QPoint& p) const;
  // The repeat timers' ticks (the timers call them).
  void OnFirstRepeat();
  void OnRepeat();

  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void OnLayout() override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ComputeThumb();
  // One step of the held part, taken only while the pointer is over it.
  void StepAtPointer();
  void SetArrowPressed(Part part, bool pressed);
  int CapLength() const;
  int ArrowLength() const;
  int TrackLength() const;
  int ThumbLength() const;

  DibImage* thumb_ = nullptr;
  DibImage* endArrow_ = nullptr;
  DibImage* startArrow_ = nullptr;
  int thumbId_, endArrowId_, startArrowId_, arrowMask_;
  int thumbInset_;
  bool vertical_ = true;
  int page_ = 10, line_ = 1;
  bool endPressed_ = false, startPressed_ = false;
  Part active_ = kNone;
  bool captured_ = false;
  int grabOffset_ = 0;
  QPoint pointer_;
  QRect endRect_, startRect_, trackRect_, thumbRect_;
  QTimer firstTimer_, repeatTimer_;
};

// a * b / c rounded to the nearest, in 64 bits; -1 for a zero c.
int MulDiv(int a, int b, int c);

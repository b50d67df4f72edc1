#pragma once
// The window base of every skinned control: made at a point with the size of
// its skin's frame, shaped by the skin's mask, reporting focus changes to its
// parent; and the base of every control that also carries values.
#include <QFont>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "controls/CDibCache.h"
#include "controls/ControlValue.h"

class QMouseEvent;

// Whether Alt was held at the click itself.
bool AltClick(const QMouseEvent* e);

// The font in which the widest of the texts takes at most width pixels:
// font itself where it already fits; else narrower, down to three fifths,
// then smaller, down to two thirds of its size, then narrower again, down to
// half, rather than losing an end.
QFont FitFontToWidth(QFont font, const QStringList& texts, int width);

class CDibControl : public QWidget, public DibWindow {
 public:
  explicit CDibControl(QWidget* parent = nullptr);
  // Places the control at point in parent as child id, the frame's size.
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible | kControlTabStop);
  int DialogId() const { return id_; }
  // The font the owner gives the control's texts; repaints only with redraw.
  void SetControlFont(const QFont& font, bool redraw) {
    font_ = font;
    if (redraw) update();
  }
  // None until the owner gave one.
  const std::optional<QFont>& ControlFont() const { return font_; }

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  int id_ = 0;
  std::optional<QFont> font_;
};

class CDibValuedControl : public CDibControl, public ValuedControl {
 public:
  CDibValuedControl(int bitmapId, int maskId, int valueCount, QWidget* parent = nullptr);
  QWidget* ControlWindow() override { return this; }
  int ControlId() const override { return DialogId(); }
};

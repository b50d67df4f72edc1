#pragma once
// The passive skinned displays the views lay over their backgrounds: a line
// of text over a skin, a readout drawn from a bitmap font, an indicator that
// shows one frame of a strip by its state, and a page (an indicator used as a
// backdrop under other controls). None holds a value; clicks go to the parent
// as WM_COMMAND 104 and 105.
#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

#include "controls/CDibControl.h"
#include "controls/CDibPotentiometer.h"

// The static styles' horizontal alignment (the low five bits of the style).
enum CorvelStaticAlign : uint32_t { kStaticLeft = 0, kStaticCenter = 1, kStaticRight = 2 };

// The kit's text colours (ARGB) for a display that shows a usable and an unusable state.
inline constexpr QRgb kDibNormalTextColour = 0xFFE9EF0D;
inline constexpr QRgb kDibDisabledTextColour = 0xFF7A8290;

// The longest text a display draws.
inline constexpr int kDisplayTextLimit = 255;
// The room a display leaves on each side of its text: the skins' wells have a
// rim at their edge, and a letter without side bearing (A, V) would sit on it.
inline constexpr int kDisplayTextMargin = 2;

class CDibTextDisplay : public CDibControl, public ToolTipInterface {
 public:
  CDibTextDisplay(int bitmapId, QRgb textColour, bool transparent, QWidget* parent = nullptr);
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible);

  // An equal text changes nothing and repaints nothing.
  void SetWindowText(const QString& text);
  const QString& WindowText() const { return text_; }
  void SetStaticStyle(uint32_t style) {
    style_ = style;
    update();
  }
  uint32_t StaticStyle() const { return style_; }
  QRgb TextColour() const { return textColour_; }
  void SetTextColour(QRgb colour) {
    textColour_ = colour;
    update();
  }
  bool Transparent() const { return transparent_; }

  // The full text only when it does not fit the window; else out is left as it was.
  void GetText(QString& out) override;
  // The font the text is drawn in: the owner's, else the window's.
  QFont TextFont() const;
  // The font a text wider than the room between the margins is drawn in:
  // narrower, then smaller, rather than losing its end.
  QFont DrawnFont() const;
  // The text as drawn: whole, or where even that font cannot hold it, its
  // start and an ellipsis (the tip shows it whole).
  QString DrawnText() const;

 protected:
  // Whether the display takes the mouse (and so reports clicks); off for the plain display.
  void TakeClicks(bool on);
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QString DrawnText(const QFont& font) const;
  // The width between the two margins.
  int TextRoom() const { return width() - 2 * kDisplayTextMargin; }
  QRgb textColour_ = 0xFF000000;
  bool transparent_ = false;
  uint32_t style_ = kStaticLeft;
  QString text_;
};

class CDibSegmentTextDisplay : public CDibControl {
 public:
  // An empty table stands for the printable ASCII characters from space to tilde.
  CDibSegmentTextDisplay(int bitmapId, const QString& glyphTable, int columns, int characterCount,
                         QWidget* parent = nullptr);
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible);

  void SetWindowText(const QString& text);
  const QString& WindowText() const { return text_; }
  const std::vector<int>& Glyphs() const { return glyphs_; }
  const QString& GlyphTable() const { return table_; }
  // All cells side by side.
  QSize GetFrameSize() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void RebuildGlyphs();
  QString table_;
  int count_;
  std::vector<int> glyphs_;
  QString text_;
};

// The one readout of the program: two digits of the recording time.
class CRecordTimeDisplay : public CDibSegmentTextDisplay {
 public:
  explicit CRecordTimeDisplay(QWidget* parent = nullptr);
};

class CDibIndicator : public CDibControl {
 public:
  // frames side by side in one row; a derived label may turn them into a column.
  CDibIndicator(int bitmapId, int maskId, int frames, QWidget* parent = nullptr);
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible);
  // The frame shown; below 0 shows what lies beneath. Repaints.
  void SetState(int state);
  int State() const { return state_; }

 protected:
  // The frame of the state in the skin; an empty rectangle for a negative state.
  QRect StateSource() const;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  int state_ = 0;
};

class CDibPage : public CDibIndicator {
 public:
  CDibPage(int bitmapId, int maskId, int frames, QWidget* parent = nullptr);
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

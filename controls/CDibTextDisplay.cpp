/*
 * Draws displays that show something without being edited: fitted text, rows of bitmap glyphs and
 * single frames of a strip. The setters store new state and ask for a repaint, and the paint
 * handlers then work out font, glyph cells or source frame from that state. The text and frame
 * displays draw their skin through DrawSource, which skips a missing image or an empty frame. Left
 * clicks go to the parent as commands under the control's id.
 */
#include "controls/CDibTextDisplay.h"

#include <QFontMetrics>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>

#include "app/CMemDC.h"

namespace {

// What lies beneath a display shows through wherever it draws nothing.
void ShowParentBeneath(QWidget* w) { w->setAttribute(Qt::WA_OpaquePaintEvent, false); }

void DrawSource(QPainter& painter, const DibImage* image, const QRect& dest, const QRect& src) {
  if (!image || image->Bitmap().isNull() || src.isEmpty()) return;
  image->Draw(painter, dest, src, true);
}

}  // namespace

// --- text display ---------------------------------------------------------------------------

CDibTextDisplay::CDibTextDisplay(int bitmapId, QRgb textColour, bool transparent, QWidget* parent)
    : CDibControl(parent), textColour_(textColour), transparent_(transparent) {
  SetBitmap(bitmapId, 0);
  ShowParentBeneath(this);
  // Mouse events pass through to the widget beneath, so the click handlers below run only once a
  // derived class calls TakeClicks(true).
  TakeClicks(false);
}

bool CDibTextDisplay::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  CDibControl::Create(parent, point, id, style & ~kControlTabStop);
  setFocusPolicy(Qt::NoFocus);
  return true;
}

void CDibTextDisplay::TakeClicks(bool on) { setAttribute(Qt::WA_TransparentForMouseEvents, !on); }

void CDibTextDisplay::SetWindowText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

QFont CDibTextDisplay::TextFont() const { return ControlFont() ? *ControlFont() : font(); }

// Measures in TextFont, not DrawnFont, so a text that was shrunk to fit is still handed out whole.
// In a window 100 wide, a text of 95 gives 101 and is returned, while one of 94 gives 100 and is
// not.
void CDibTextDisplay::GetText(QString& out) {
  const QFontMetrics metrics(TextFont());
  if (metrics.horizontalAdvance(text_) + 6 > width()) out = text_;
}

QFont CDibTextDisplay::DrawnFont() const {
  return FitFontToWidth(TextFont(), {text_.left(kDisplayTextLimit)}, TextRoom());
}

QString CDibTextDisplay::DrawnText() const { return DrawnText(DrawnFont()); }

// Takes the font as an argument so that paintEvent fits it once and uses it for both measuring and
// drawing. With no room between the margins the text comes back whole instead of being elided.
QString CDibTextDisplay::DrawnText(const QFont& font) const {
  const QString shown = text_.left(kDisplayTextLimit);
  const QFontMetrics metrics(font);
  // The layout box has a pixel to spare: a width that rounds to the room fits.
  if (TextRoom() <= 0 || metrics.horizontalAdvance(shown) <= TextRoom()) return shown;
  return metrics.elidedText(shown, Qt::ElideRight, TextRoom());
}

void CDibTextDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!transparent_) DrawSource(p, Image(), rect(), rect());
  // The skin is already drawn here, so an empty display still shows its background.
  if (text_.isEmpty()) return;
  const QFont font = DrawnFont();
  const QString shown = DrawnText(font);
  p.setFont(font);
  p.setPen(QColor::fromRgba(textColour_));
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // Alignment values other than centre and right fall back to left; a style of 0x0201, for
  // example, masks to 1 and is centred.
  const uint32_t align = style_ & 0x1F;
  const Qt::Alignment h = align == kStaticCenter ? Qt::AlignHCenter : align == kStaticRight ? Qt::AlignRight : Qt::AlignLeft;
  // The layout box is the room between the margins and a pixel more each way; the text hangs from its top.
  p.drawText(QRect(kDisplayTextMargin, 0, TextRoom() + 1, height() + 1),
             static_cast<int>(h | Qt::AlignTop | Qt::TextSingleLine), shown);
  DrawFocusRect(p, rect());
}

void CDibTextDisplay::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  e->accept();
  SendControlCommand(this, DialogId(), kNotifyClicked);
}

// Qt delivers the first press of a pair to mousePressEvent, so the parent has already had
// kNotifyClicked when this code arrives.
void CDibTextDisplay::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  e->accept();
  SendControlCommand(this, DialogId(), kNotifyDoubleClicked);
}

// --- segment display ------------------------------------------------------------------------

namespace {
QString DefaultGlyphTable() {
  QString table;
  for (char16_t c = 0x20; c <= 0x7E; ++c) table.append(QChar(c));
  return table;
}
}  // namespace

CDibSegmentTextDisplay::CDibSegmentTextDisplay(int bitmapId, const QString& glyphTable, int columns, int characterCount,
                                               QWidget* parent)
    : CDibControl(parent),
      table_(glyphTable.isEmpty() ? DefaultGlyphTable() : glyphTable),
      count_(std::max(characterCount, 0)),
      glyphs_(static_cast<size_t>(std::max(characterCount, 0)), 0) {
  // At least one column keeps the division below from failing. The row count rounds up: the 95
  // default characters in 16 columns need (95 + 15) / 16 = 6 rows.
  const int c = std::max(columns, 1);
  SetBitmap(bitmapId, 0);
  SetGrid((static_cast<int>(table_.size()) + c - 1) / c, c);
}

bool CDibSegmentTextDisplay::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  CDibControl::Create(parent, point, id, style & ~kControlTabStop);
  setFocusPolicy(Qt::ClickFocus);
  return true;
}

QSize CDibSegmentTextDisplay::GetFrameSize() const {
  const QSize cell = CDibControl::GetFrameSize();
  return {cell.width() * count_, cell.height()};
}

void CDibSegmentTextDisplay::SetWindowText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  RebuildGlyphs();
  update();
}

// Keeps exactly count_ entries in glyphs_, cutting long text and padding short text with blanks on
// the right. A character absent from the table uses cell 0. With the recording time's table, "7"
// becomes "7 " and gives the indices 8 and 0.
void CDibSegmentTextDisplay::RebuildGlyphs() {
  QString cells = text_.left(count_);
  while (cells.size() < count_) cells.append(QLatin1Char(' '));
  for (int i = 0; i < count_; ++i) {
    const qsizetype g = table_.indexOf(cells.at(i));
    glyphs_[static_cast<size_t>(i)] = g < 0 ? 0 : static_cast<int>(g);
  }
}

void CDibSegmentTextDisplay::paintEvent(QPaintEvent*) {
  QPainter target(this);
  CMemDC mem(&target, rect());
  // The base version gives one cell; this class's own override would give the whole row.
  const QSize cell = CDibControl::GetFrameSize();
  if (!Image() || cell.isEmpty()) return;
  for (int i = 0; i < count_; ++i) {
    const int g = glyphs_[static_cast<size_t>(i)];
    // The index runs along the rows of the bitmap: with 16 columns and cells of 10 by 12, glyph 17
    // is at column 1, row 1, so its source starts at (10, 12).
    const QRect src((g % Columns()) * cell.width(), (g / Columns()) * cell.height(), cell.width(), cell.height());
    Image()->Draw(mem.Painter(), QRect(QPoint(i * cell.width(), 0), cell), src, false);
  }
}

CRecordTimeDisplay::CRecordTimeDisplay(QWidget* parent)
    : CDibSegmentTextDisplay(399, QStringLiteral(" 0123456789"), 11, 2, parent) {}

// --- indicator and page -------------------------------------------------------------------

CDibIndicator::CDibIndicator(int bitmapId, int maskId, int frames, QWidget* parent) : CDibControl(parent) {
  SetBitmap(bitmapId, maskId);
  SetGrid(1, frames);
  ShowParentBeneath(this);
}

bool CDibIndicator::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  CDibControl::Create(parent, point, id, style & ~kControlTabStop);
  setFocusPolicy(Qt::NoFocus);
  return true;
}

void CDibIndicator::SetState(int state) {
  state_ = state;
  update();
}

// Rows() decides the direction of the strip. With frames of 20 by 10, state 2 starts at (40, 0) in
// a row and at (0, 20) in a column. The state is not checked against the number of frames.
QRect CDibIndicator::StateSource() const {
  const QSize f = CDibControl::GetFrameSize();
  if (state_ < 0) return {};
  if (Rows() <= 1) return {state_ * f.width(), 0, f.width(), f.height()};
  return {0, state_ * f.height(), f.width(), f.height()};
}

void CDibIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawSource(p, Image(), rect(), StateSource());
}

void CDibIndicator::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  e->accept();
  SendControlCommand(this, DialogId(), kNotifyClicked);
}

void CDibIndicator::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  e->accept();
  SendControlCommand(this, DialogId(), kNotifyDoubleClicked);
}

CDibPage::CDibPage(int bitmapId, int maskId, int frames, QWidget* parent)
    : CDibIndicator(bitmapId, maskId, frames, parent) {}

bool CDibPage::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  CDibIndicator::Create(parent, point, id, style);
  // A backdrop: the controls lying on it take the mouse.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  // Moves the page below all its present siblings, so of two pages on one parent the one created
  // last lies lowest.
  lower();
  return true;
}

void CDibPage::paintEvent(QPaintEvent*) {
  // The controls on the page are siblings above it and paint themselves after it.
  QPainter p(this);
  DrawSource(p, Image(), rect(), StateSource());
}

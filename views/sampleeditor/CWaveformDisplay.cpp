/*
 * Holds the display's state and the arithmetic that converts between frames, levels and pixels.
 * New frames pass through StoreData, which keeps the pointers, and AfterNewData, which fits the
 * point buffer and visible range to them and marks the polyline stale; the next paint rebuilds it.
 * Setters that alter the picture only change state and call Invalidate. Row rectangles must be
 * laid out before the visible range and buffer size are computed, as both derive from the width of
 * rows_[0]. Zoom is signed throughout: a positive value counts frames per pixel, a negative one
 * pixels per frame.
 */
#include "views/sampleeditor/CWaveformDisplay.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "controls/CDibCache.h"

// Red sits in the lowest byte: 0x868915 gives red 0x15, green 0x89 and blue 0x86. The top byte is
// dropped, so the off value -1 would come out as white; code that accepts -1 has to test for it
// before converting.
QColor WaveformColour(int32_t colorref) {
  const uint32_t c = static_cast<uint32_t>(colorref);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

namespace {
// The program's own pointer shapes for choosing one channel: an arrow (or a
// two-headed arrow over a selection edge) with the channel's letter.
QCursor ChannelCursor(bool edge, char letter) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  QPoint hot;
  if (edge) {
    const QPolygon arrow({{1, 8}, {6, 3}, {6, 6}, {16, 6}, {16, 3}, {21, 8}, {16, 13}, {16, 10}, {6, 10}, {6, 13}});
    p.drawPolygon(arrow);
    // The hot spot is the middle of the shape, which spans x 1 to 21, so the selection edge lies
    // under its centre and not under a tip.
    hot = QPoint(11, 8);
  } else {
    const QPolygon arrow({{0, 0}, {0, 16}, {4, 12}, {7, 18}, {9, 17}, {6, 11}, {11, 11}});
    p.drawPolygon(arrow);
    hot = QPoint(0, 0);
  }
  QFont font;
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(14, 16, 14, 14), Qt::AlignCenter, QString(QChar(letter)));
  p.end();
  return QCursor(pixmap, hot.x(), hot.y());
}
}  // namespace

CWaveformDisplay::CWaveformDisplay(bool channelSelective, bool unused, QWidget* parent)
    : CStatic(parent), channelSelective_(channelSelective) {
  (void)unused;
  leftOnlyCursor_ = ChannelCursor(false, 'L');
  rightOnlyCursor_ = ChannelCursor(false, 'R');
  leftEdgeCursor_ = ChannelCursor(true, 'L');
  rightEdgeCursor_ = ChannelCursor(true, 'R');
  // One row has to exist before the layout calls below: LayoutChannels divides by the row count
  // and the other two read rows_[0].
  rows_.resize(1);
  colours_ = {0x868915, 0xE0E000, 0x8000C0, 0xC0C0C0, 0xC000FF, 0xE0E0E0,
              0xC0C0C0, 0xC0C0C0, 0xF0CAA6, 0xFFFFFF, 0x48482B, 0x808080};
  highlightedMarker_ = WaveformColour(0xFFFF);
  markerColours_ = {0, 0, 0x309090, 0x309090, 0x807CFF, 0xFFECCC};
  // Painting covers the whole client area; nothing is erased before it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  LayoutChannels();
  RecomputeVisibleRange();
  GrowPointBuffer();
}

CWaveformDisplay::~CWaveformDisplay() {
  StopAutoScroll();
  DiscardSkinBackground();
  if (skinBitmapId_ && skin_) CDibCache::Release(static_cast<int>(skinBitmapId_), 0);
}

bool CWaveformDisplay::HasSelection() const {
  return (leftSelected_ || rightSelected_) && selectionStart_ >= 0 && selectionEnd_ >= selectionStart_;
}

// Only the two pointers are kept, and the peak cache and painting read through them later, so the
// owner must leave the frames in place until other data is set. A null left pointer makes an empty
// display. The old peaks are dropped because they describe other frames.
void CWaveformDisplay::StoreData(const void* left, uint32_t frameCount, uint32_t channelCount, const void* right,
                                 bool is16Bit) {
  channelCount = std::clamp<uint32_t>(channelCount, 1, 2);
  if (channelCount == 2 && !right) channelCount = 1;  // a second row needs its frames
  // Counts beyond what the display's int frame arithmetic holds are cut, not wrapped.
  const uint64_t maxFrames = std::numeric_limits<int32_t>::max() / channelCount;
  // For two channels the cut is at 1073741823 frames, so that the product stored in sampleCount_
  // still fits an int.
  frameCount = static_cast<uint32_t>(std::min<uint64_t>(frameCount, maxFrames));
  if (channelCount != channelCount_) {
    channelCount_ = channelCount;
    rows_.assign(channelCount_, WaveRect{});
    LayoutChannels();
  }
  left_ = left;
  right_ = channelCount_ == 2 ? right : nullptr;
  is16Bit_ = is16Bit;
  sampleCount_ = left ? frameCount * channelCount_ : 0;
  peaks16_.clear();
  peaksFloat_.clear();
  peakEntries_ = 0;
}

void CWaveformDisplay::SetData(const void* left, uint32_t frameCount, uint32_t channelCount, const void* right,
                               bool is16Bit) {
  StoreData(left, frameCount, channelCount, right, is16Bit);
  if (peakCacheEnabled_) BuildPeakCache();
  AfterNewData();
}

void CWaveformDisplay::AfterNewData() {
  GrowPointBuffer();
  RecomputeVisibleRange();
  pointsValid_ = false;
  // The owner sets the selection after new data; only its start must stay inside.
  selectionStart_ = std::min(selectionStart_, FrameCount() - 1);
  leftSelected_ = rightSelected_ = true;
  UpdateRulers();
  Invalidate();
}

// Both displays then read the same frame buffers; only the peaks are duplicated, which spares a
// second scan. If the other display has no peaks, this one has none either and draws from the
// frames.
void CWaveformDisplay::CopyDataFrom(const CWaveformDisplay& other) {
  StoreData(other.left_, static_cast<uint32_t>(other.FrameCount()), other.channelCount_, other.right_,
            other.is16Bit_);
  if (peakCacheEnabled_) {
    peaks16_ = other.peaks16_;
    peaksFloat_ = other.peaksFloat_;
    peakEntries_ = other.peakEntries_;
  }
  AfterNewData();
}

void CWaveformDisplay::AttachRulers(WaveformRulerMap* rulers) {
  rulers_ = rulers;
  if (!rulers_) return;
  for (auto& [id, ruler] : *rulers_)
    if (ruler) ruler->AttachDisplay(this);
}

WaveformRuler* CWaveformDisplay::FindRuler(int id) const {
  if (!rulers_) return nullptr;
  auto it = rulers_->find(id);
  return it == rulers_->end() ? nullptr : it->second;
}

void CWaveformDisplay::UpdateRulers() {
  if (!rulers_) return;
  for (auto& [id, ruler] : *rulers_)
    if (ruler) ruler->Update();
}

void CWaveformDisplay::UpdateRuler(int id) {
  if (WaveformRuler* r = FindRuler(id)) r->Update();
}

void CWaveformDisplay::RefreshRulers() {
  if (rulers_)
    for (auto& [id, ruler] : *rulers_)
      if (ruler) ruler->OnDisplayScrolled();
  Invalidate();
  repaint();
}

void CWaveformDisplay::SetMarkerList(WaveformMarkerList* markers) {
  markers_ = markers;
  Invalidate();
  if (!rulers_) return;
  for (auto& [id, ruler] : *rulers_) {
    if (!ruler) continue;
    ruler->Update();
    if (auto* w = dynamic_cast<QWidget*>(ruler)) w->update();
  }
}

void CWaveformDisplay::SetSkin(uint32_t bitmapId, DibImage* skin) {
  // Each entry handed over is one reference, even when the same picture comes again.
  if (skinBitmapId_ && skin_) CDibCache::Release(static_cast<int>(skinBitmapId_), 0);
  skinBitmapId_ = bitmapId;
  skin_ = skin;
  // The stretched picture was made from the previous skin; Render makes a new one when it finds
  // none.
  DiscardSkinBackground();
  Invalidate();
}

void CWaveformDisplay::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  Invalidate();
}

// False means that nothing was stored: the colour was already set, or the index is past the table,
// as WaveColour::Count would be.
bool CWaveformDisplay::SetColour(WaveColour which, int32_t colorref) {
  const size_t i = static_cast<size_t>(which);
  if (i >= colours_.size() || colours_[i] == colorref) return false;
  colours_[i] = colorref;
  Invalidate();
  return true;
}

void CWaveformDisplay::SetGridEnabled(bool enabled) {
  if (gridEnabled_ == enabled) return;
  gridEnabled_ = enabled;
  Invalidate();
}

void CWaveformDisplay::SetZeroThreshold(float threshold) {
  // The sign is dropped because DrawChannel draws the threshold on both sides of zero.
  zeroThreshold_ = std::fabs(threshold);
  Invalidate();
}

void CWaveformDisplay::SetLoopMarkersDimmed(bool dimmed) {
  // The undimmed values repeat the constructor's defaults, so a change has to be made in both
  // places. The highlight colour swapped below also applies to highlighted markers that are not
  // loop markers.
  const int32_t loop = dimmed ? 0xC0C0C0 : 0x309090;
  highlightedMarker_ = WaveformColour(dimmed ? 0xC0C0C0 : 0xFFFF);
  markerColours_[kMarkerLoopStart] = loop;
  markerColours_[kMarkerLoopEnd] = loop;
  Invalidate();
}

// --- geometry

void CWaveformDisplay::LayoutChannels() {
  const WaveRect client = ClientRect();
  const int n = static_cast<int>(rows_.size());
  const int h = client.Height() / n;
  for (int i = 0; i < n; ++i) {
    WaveRect& r = rows_[i];
    r.left = client.left;
    r.right = client.right;
    r.top = client.top + i * h;
    // Each row but the last gives up its bottom pixel to the separator. Two rows in a height of
    // 201 get h = 100: row 0 covers y 0 to 98, the separator is at 99, row 1 covers 100 to 199,
    // and the odd pixel at 200 belongs to no row.
    r.bottom = client.top + (i + 1) * h - (i + 1 < n ? 1 : 0);
  }
}

void CWaveformDisplay::RecomputeVisibleRange() {
  const int64_t w = rows_[0].Width();
  // A width of 800 shows 3200 frames at zoom 4 and 200 frames at zoom -4.
  const int64_t v = zoom_ >= 0 ? w * zoom_ : w / -zoom_;
  visibleCount_ = static_cast<int>(std::clamp<int64_t>(v, 1, std::numeric_limits<int32_t>::max() / 2));
  if (v < 2) visibleCount_ = 1;
  const int64_t last = std::min<int64_t>(FrameCount() - 1, static_cast<int64_t>(firstVisible_) + visibleCount_);
  lastVisible_ = static_cast<int>(std::max<int64_t>(last, 0));
}

void CWaveformDisplay::GrowPointBuffer() {
  // Two points, a minimum and a maximum, for each pixel column of each channel. Half as much again
  // is allocated so that a slightly wider window needs no new block: 800 pixels in stereo need
  // 3200 points and get 4800.
  const int n = 2 * rows_[0].Width() * static_cast<int>(channelCount_);
  // Returning here leaves pointsValid_ as it was, so a caller that changed the width or the data
  // must clear it itself.
  if (pointCapacity_ >= n) return;
  // The old block is freed first, as its points are not needed again. If the new one cannot be
  // had, the capacity stays 0, BuildPoints and ChannelPoints give up, and the rows are drawn
  // without a waveform.
  points_.clear();
  points_.shrink_to_fit();
  pointCapacity_ = 0;
  try {
    points_.resize(static_cast<size_t>(n) * 3 / 2);
    pointCapacity_ = static_cast<int>(points_.size());
  } catch (const std::bad_alloc&) {
  }
  pointsValid_ = false;
}

// Both branches truncate toward zero. At zoom 4 a distance of 7 frames is 1 pixel and one of -3
// frames is 0, so frames just left of the view fall on the first column too.
int CWaveformDisplay::PixelDistance(int frames) const {
  return zoom_ < 1 ? TruncToPixels(-static_cast<double>(zoom_) * frames) : frames / zoom_;
}

int CWaveformDisplay::FrameToX(int frame) const {
  return rows_[0].left + PixelDistance(static_cast<int>(std::clamp<int64_t>(
                             static_cast<int64_t>(frame) - firstVisible_, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max())));
}

// Gives the first frame of a column: at zoom 4, x = 10 is 40 frames past the first visible one, at
// zoom -4 it is 2. x is held inside the row, but the result may lie beyond the last frame and has
// to be limited before it serves as an index.
int CWaveformDisplay::XToFrame(int x) const {
  const WaveRect& row = rows_[0];
  x = std::clamp(x, row.left, std::max(row.left, row.right));
  const int64_t d = x - row.left;
  const int64_t f = zoom_ >= 0 ? firstVisible_ + d * zoom_ : firstVisible_ + d / -zoom_;
  return static_cast<int>(std::min<int64_t>(f, std::numeric_limits<int32_t>::max()));
}

// Positive results round up so that the range fits: 10000 frames in 802 pixels give 10000 / 800
// rounded up, 13. With no more frames than pixels the result is negative: 100 frames give -8, and
// 10 frames would give -80 but stop at kWaveZoomMin.
int CWaveformDisplay::ZoomForFrameCount(int n) const {
  const int w = width();
  if (n > w) {
    // A window two pixels wide or less still gets a usable zoom.
    const double z = std::ceil(static_cast<double>(n) / std::max(w - 2, 1));
    return static_cast<int>(std::min<double>(z, kWaveZoomMax));
  }
  int z = -(w / (n > 0 ? n : 1));
  if (z == 0) z = -1;
  return std::max(z, kWaveZoomMin);
}

// One pixel is left free at the row's top and bottom. In a row 102 high at top 0, with gain 1,
// offset 0 and maximum 1, level 0.5 gives 1 + 50 - 25 = 26. Offset and level are truncated
// separately, as in BuildPointsOf, so that reference lines and waveform agree; change both
// together.
int CWaveformDisplay::LevelToY(float level, int channel) const {
  const WaveRect& row = rows_[std::clamp(channel, 0, static_cast<int>(rows_.size()) - 1)];
  const int top = row.top + 1;
  const int h = row.Height() - 2;
  const float half = verticalGain_ * 0.5f * h;
  return top + h / 2 - TruncToPixels(verticalOffset_ * half / levelMaximum_) -
         TruncToPixels(level * half / levelMaximum_);
}

float CWaveformDisplay::YToLevel(int y, int channel) const {
  const WaveRect& row = rows_[std::clamp(channel, 0, static_cast<int>(rows_.size()) - 1)];
  const int top = row.top + 1;
  const int h = row.Height() - 2;
  const float half = verticalGain_ * 0.5f * h;
  // A row two pixels high or less leaves no span to divide by. Otherwise this reverses LevelToY:
  // in its example, y = 26 gives (50 + 1 - 26) / 50 = 0.5.
  if (half <= 0.0f) return 0.0f;
  return (h / 2 + top - TruncToPixels(verticalOffset_ / levelMaximum_ * half) - y) * levelMaximum_ / half;
}

// -1 stands for no frame and stays allowed; without data it is the only result.
int CWaveformDisplay::ClampFrame(int frame) const { return std::clamp(frame, -1, std::max(FrameCount() - 1, -1)); }

// --- window

void CWaveformDisplay::Invalidate() {
  editCursorShown_ = false;  // a full repaint removes the blinking cursor
  update();
}

void CWaveformDisplay::InvalidateRect(const WaveRect& r) {
  if (r.IsEmpty()) return;
  // The flag falls only when the cursor's column is repainted. Elsewhere its pixels stay on the
  // screen, and InvertEditCursor needs the flag to know that it must remove them.
  if (editCursorShown_ && editCursorX_ >= r.left && editCursorX_ < r.right) editCursorShown_ = false;
  update(r.ToQRect());
}

void CWaveformDisplay::resizeEvent(QResizeEvent* e) {
  CStatic::resizeEvent(e);
  LayoutChannels();
  RecomputeVisibleRange();
  GrowPointBuffer();
  pointsValid_ = false;
  DiscardSkinBackground();
  Invalidate();
  // The rulers beside the display follow its new size, in their own parents' coordinates.
  auto mine = [this](QWidget* ruler) {
    QWidget* parent = ruler->parentWidget();
    const QPoint origin = parent ? parent->mapFromGlobal(mapToGlobal(QPoint(0, 0))) : QPoint(0, 0);
    return QRect(origin, size());
  };
  if (auto* time = dynamic_cast<QWidget*>(FindRuler(kTimeRulerId))) {
    const QRect g = time->geometry(), d = mine(time);
    time->setGeometry(d.left(), g.top(), d.width(), g.height());
  }
  if (auto* level = dynamic_cast<QWidget*>(FindRuler(kLevelRulerId))) {
    const QRect g = level->geometry(), d = mine(level);
    // The level ruler stands out 5 pixels above and below the display: a height of 200 makes it
    // 210 high.
    level->setGeometry(g.left(), d.top() - 5, g.width(), d.height() + 10);
  }
}

void CWaveformDisplay::changeEvent(QEvent* e) {
  if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange) {
    const bool had = skinBackground_ != nullptr;
    DiscardSkinBackground();
    if (had) Invalidate();
  }
  CStatic::changeEvent(e);
}

void CWaveformDisplay::DiscardSkinBackground() {
  delete skinBackground_;
  skinBackground_ = nullptr;
}

void CWaveformDisplay::Notify(int code, bool send) {
  if (send) SendCommandToParent(code);
}

std::vector<QPoint> CWaveformDisplay::ChannelPoints(int channel) const {
  if (!pointsValid_ || channel < 0 || channel >= static_cast<int>(channelCount_) || pointCapacity_ == 0) return {};
  // These counts must match those in BuildPointsOf, or stale points would be drawn or good ones
  // lost. At zoom 4 a range of 3200 frames gives 1600 points, two for each of 800 columns.
  int count;
  if (zoom_ == 1)
    count = lastVisible_ - firstVisible_;
  else if (zoom_ < 0)
    count = lastVisible_ - firstVisible_ + 1;
  else
    count = static_cast<int>(static_cast<int64_t>(lastVisible_ - firstVisible_) * 2 / zoom_);
  const int per = pointCapacity_ / static_cast<int>(channelCount_);
  count = std::clamp(count, 0, per);
  const auto begin = points_.begin() + channel * per;
  return std::vector<QPoint>(begin, begin + count);
}

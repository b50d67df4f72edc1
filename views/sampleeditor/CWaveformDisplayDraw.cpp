// The display's pixels: the peak cache, the polyline of the visible range and
// the paint of the rows, markers and cursors.
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>
#include <new>

#include "views/sampleeditor/CWaveformDisplay.h"
#include "controls/CDibCache.h"

// Stores a {minimum, maximum} pair for each block of kPeakBlockFrames frames, one channel after
// the other. 2500 frames make 3 blocks, the last holding 452 frames, so the second channel's pairs
// start at entry 6. BuildPointsOf computes the same offsets and has to change with this.
template <class T>
void CWaveformDisplay::BuildPeaksOf(const T* channels[2], std::vector<T>* peaks, T initialMin, T initialMax) {
  const int frames = FrameCount();
  const size_t blocks = (static_cast<size_t>(frames) + kPeakBlockFrames - 1) / kPeakBlockFrames;
  // This can exceed what the pairs fill: 1024 mono frames make one block but 4 entries. The entry
  // count is therefore a size, not a number of peaks.
  const size_t entries = static_cast<size_t>(sampleCount_ / kPeakBlockFrames) * 2 + channelCount_ * 2;
  try {
    peaks->assign(std::max(entries, 2 * blocks * channelCount_), T{});
  } catch (const std::bad_alloc&) {
    // The empty vector is the sign by which BuildPointsOf knows that there are no peaks;
    // peakEntries_ is still 0 from BuildPeakCache.
    peaks->clear();
    return;  // every view scans the frames instead
  }
  peakEntries_ = static_cast<uint32_t>(peaks->size());
  for (uint32_t c = 0; c < channelCount_; ++c) {
    const T* s = channels[c];
    T* pairs = peaks->data() + 2 * blocks * c;
    for (int j = 0; j < frames; ++j) {
      T* pair = pairs + 2 * static_cast<size_t>(j / kPeakBlockFrames);
      if (j % kPeakBlockFrames == 0) {
        // The pair starts inverted, minimum at the top of the range and maximum at the bottom, so
        // that the block's own samples replace both.
        pair[0] = initialMin;
        pair[1] = initialMax;
      }
      pair[0] = std::min(pair[0], s[j]);
      pair[1] = std::max(pair[1], s[j]);
    }
  }
}

void CWaveformDisplay::BuildPeakCache() {
  peaks16_.clear();
  peaksFloat_.clear();
  peakEntries_ = 0;
  if (!HasData()) return;
  if (is16Bit_) {
    // The right pointer is null for mono data; the loops stop at channelCount_ and do not touch
    // it.
    const int16_t* ch[2] = {static_cast<const int16_t*>(left_), static_cast<const int16_t*>(right_)};
    BuildPeaksOf<int16_t>(ch, &peaks16_, 32767, -32768);
  } else {
    const float* ch[2] = {static_cast<const float*>(left_), static_cast<const float*>(right_)};
    BuildPeaksOf<float>(ch, &peaksFloat_, 1.0f, -1.0f);
  }
}

// Turns the visible frames into pixel points, one stretch of the buffer per channel. From zoom 2
// upward a column gets two points, its lowest and highest level; at closer zooms each frame gets
// one point of its own.
template <class T>
void CWaveformDisplay::BuildPointsOf(const T* channels[2], const std::vector<T>& peaks, float fullScale) {
  const int frames = FrameCount();
  const int per = pointCapacity_ / static_cast<int>(channelCount_);
  const int blocks = (frames + kPeakBlockFrames - 1) / kPeakBlockFrames;
  for (uint32_t c = 0; c < channelCount_; ++c) {
    const WaveRect& row = rows_[c];
    const int top = row.top + 1;
    const int h = row.Height() - 2;
    const float half = verticalGain_ * 0.5f * h;
    // The same centre line as LevelToY computes, offset truncated by itself.
    const int y0 = top + h / 2 - TruncToPixels(half / levelMaximum_ * verticalOffset_);
    auto y = [&](float v) {
      const int yy = y0 - TruncToPixels(v / levelMaximum_ * half);
      // Three row heights reach past both rows, so a clamped point still lies outside its row,
      // where the clip in DrawChannel hides it.
      return std::clamp(yy, -3 * h, 3 * h);  // small device coordinates at high vertical zoom
    };
    const T* s = channels[c];
    QPoint* out = points_.data() + static_cast<size_t>(c) * per;
    const int first = firstVisible_, last = lastVisible_;
    if (zoom_ == 1) {
      const int n = std::min(last - first, per);
      for (int k = 0; k < n; ++k) out[k] = QPoint(k, y(s[first + k] / fullScale));
    } else if (zoom_ < 0) {
      const int n = std::min(last - first + 1, per);
      // At zoom -4 the frames stand at x 0, 4, 8 and so on. Unlike at zoom 1, the last visible
      // frame is included, which carries the line on toward the right edge.
      for (int k = 0; k < n; ++k) out[k] = QPoint(k * -zoom_, y(s[first + k] / fullScale));
    } else {
      const int n = std::min(static_cast<int>(static_cast<int64_t>(last - first) * 2 / zoom_), per);
      // Below one block per column the peaks are too coarse: at zoom 512 two neighbouring columns
      // would show the same pair. Without peaks the frames are scanned, which costs time in
      // proportion to the visible range.
      const bool usePeaks = zoom_ >= kPeakBlockFrames && !peaks.empty();
      for (int k = 0; 2 * k < n; ++k) {
        const int64_t f0 = first + static_cast<int64_t>(k) * zoom_;
        const int64_t f1 = std::min<int64_t>(f0 + zoom_, frames);  // exclusive
        // Inverted start values again, here in sample units, since the division by fullScale comes
        // only when the points are stored.
        float low = levelMaximum_ * fullScale, high = levelMinimum_ * fullScale;
        if (usePeaks) {
          // Every block that the column touches, so that no block between
          // two columns is passed over when the zoom is not a multiple of
          // the block size.
          const int64_t p0 = f0 / kPeakBlockFrames;
          // f1 is exclusive, hence the - 1. At zoom 1500, column 1 holds frames 1500 to 2999 and
          // reads blocks 1 and 2; block 1 was also read for column 0, which ends at frame 1499.
          const int64_t p1 = std::min<int64_t>((f1 - 1) / kPeakBlockFrames, blocks - 1);
          if (p0 >= blocks) {
            // A column that starts past the last block is drawn as a flat line at level zero.
            low = high = 0;
          } else {
            const T* pairs = peaks.data() + static_cast<size_t>(c) * blocks * 2;
            for (int64_t p = p0; p <= p1; ++p) {
              low = std::min<float>(low, pairs[2 * p]);
              high = std::max<float>(high, pairs[2 * p + 1]);
            }
          }
        } else {
          for (int64_t j = f0; j < f1; ++j) {
            low = std::min<float>(low, s[j]);
            high = std::max<float>(high, s[j]);
          }
        }
        out[2 * k] = QPoint(k, y(low / fullScale));
        // Both points share one x, so the polyline draws a vertical stroke and then runs on to the
        // next column. The test guards the end of the channel's stretch when n is odd.
        if (2 * k + 1 < n) out[2 * k + 1] = QPoint(k, y(high / fullScale));
      }
    }
  }
}

void CWaveformDisplay::BuildPoints() {
  // pointsValid_ stays false here, so ChannelPoints returns nothing and the rows show only their
  // reference lines.
  if (!HasData() || pointCapacity_ == 0) return;
  if (is16Bit_) {
    const int16_t* ch[2] = {static_cast<const int16_t*>(left_), static_cast<const int16_t*>(right_)};
    BuildPointsOf<int16_t>(ch, peaks16_, 32767.0f);
  } else {
    const float* ch[2] = {static_cast<const float*>(left_), static_cast<const float*>(right_)};
    BuildPointsOf<float>(ch, peaksFloat_, 1.0f);
  }
  pointsValid_ = true;
}

// The time ruler is asked whether it also offers the marker visibility interface. The result is
// null when no such ruler is attached, and Render then draws no markers at all.
const WaveformMarkerVisibility* CWaveformDisplay::MarkerVisibility() const {
  return dynamic_cast<const WaveformMarkerVisibility*>(FindRuler(kTimeRulerId));
}

void CWaveformDisplay::DrawChannel(QPainter* p, int c, const WaveRect& selection) {
  const WaveRect& row = rows_[c];
  p->save();
  auto horizontal = [&](const QColor& colour, Qt::PenStyle style, int y) {
    // The clip is set only later, for the waveform, so a line that gain or offset moves out of the
    // row has to be dropped here or it would cross the other channel.
    if (y < row.top || y >= row.bottom) return;
    p->setPen(QPen(colour, 1, style));
    p->drawLine(0, y, row.right - 1, y);
  };
  if (Colour(WaveColour::CentreLine) != -1) horizontal(Pen(WaveColour::CentreLine), Qt::SolidLine, LevelToY(0.0f, c));
  if (Colour(WaveColour::HalfLevel) != -1) {
    horizontal(Pen(WaveColour::HalfLevel), Qt::DotLine, LevelToY(levelMaximum_ * 0.5f, c));
    horizontal(Pen(WaveColour::HalfLevel), Qt::DotLine, LevelToY(levelMinimum_ * 0.5f, c));
  }
  if (auto* level = dynamic_cast<const WaveformThresholdVisibility*>(FindRuler(kLevelRulerId));
      level && level->ShowsThreshold()) {
    horizontal(Pen(WaveColour::Threshold), Qt::DashLine, LevelToY(zeroThreshold_, c));
    horizontal(Pen(WaveColour::Threshold), Qt::DashLine, LevelToY(-zeroThreshold_, c));
  }
  const std::vector<QPoint> pts = ChannelPoints(c);
  if (!pts.empty()) {
    p->setClipRect(row.ToQRect());
    const int n = static_cast<int>(pts.size());
    const bool rowSelected = (c == 0 && leftSelected_) || (c == 1 && rightSelected_);
    const QColor selected = Pen(active_ ? WaveColour::SelectedWaveActive : WaveColour::SelectedWaveInactive);
    auto line = [&](int from, int count, const QColor& colour) {
      if (count <= 0) return;
      p->setPen(QPen(colour, 1));
      p->drawPolyline(pts.data() + from, count);
    };
    if (!selection.IsEmpty() && rowSelected) {
      // s is the first point at or right of the selection's left edge, e the first at or past its
      // right edge. With points at x 0 to 9 and a selection from 3 to 6 the pieces are 0 to 3, 3
      // to 6 and 6 to 9; they share their end points so that no gap shows. If e stays -1, the
      // selected piece runs to the last point.
      int s = n - 1, e = -1;
      for (int i = 0; i < n; ++i)
        if (pts[i].x() >= selection.left) {
          s = i;
          break;
        }
      for (int i = 0; i < n; ++i)
        if (pts[i].x() >= selection.right) {
          e = i;
          break;
        }
      if (s > 0) line(0, s + 1, Pen(WaveColour::Waveform));
      if (e >= 0)
        line(s, e - s + 1, selected);
      else
        line(s, n - s, selected);
      if (e > 0) line(e, n - e, Pen(WaveColour::Waveform));
    } else {
      line(0, n, Pen(WaveColour::Waveform));
    }
    // From four pixels per frame on, neighbouring squares no longer touch.
    if (zoom_ < -3) {
      p->setPen(QPen(Pen(WaveColour::SampleDots), 1));
      for (const QPoint& pt : pts) p->drawRect(pt.x() - 1, pt.y() - 1, 2, 2);  // a 3 x 3 square
    }
  }
  // This also lifts the clip, which would otherwise cut off the next row and the markers.
  p->restore();
}

// The layers are painted from back to front. The two cursors must come last because they invert
// whatever is already there.
void CWaveformDisplay::Render(QPainter* p) {
  const WaveRect client = ClientRect();
  // 1. Background.
  if (skinBitmapId_ && skin_) {
    // The stretched picture is made once and kept until the size, the skin or the style changes.
    // The inner painter must end, as it does with this block, before the image is drawn.
    if (!skinBackground_ && !client.IsEmpty()) {
      skinBackground_ = new QImage(client.Width(), client.Height(), QImage::Format_RGB32);
      skinBackground_->fill(Pen(WaveColour::Background));
      QPainter sp(skinBackground_);
      skin_->Draw(sp, client.ToQRect(), QRect(QPoint(0, 0), skin_->Size()), true);
    }
    if (skinBackground_) p->drawImage(0, 0, *skinBackground_);
  } else {
    p->fillRect(client.ToQRect(), Pen(WaveColour::Background));
  }
  // 2. Selection.
  WaveRect selection;
  if (GetSelectionRect(&selection)) p->fillRect(selection.ToQRect(), Pen(active_ ? WaveColour::SelectionActive : WaveColour::SelectionInactive));
  // 3. Grid at the time ruler's long ticks.
  if (WaveformRuler* time = FindRuler(kTimeRulerId); time && gridEnabled_) {
    p->setPen(QPen(Pen(WaveColour::Grid), 1));
    for (const auto& [x, tick] : time->ticks)
      if (tick.longTick) p->drawLine(x, client.top, x, client.bottom - 1);
  }
  // 4, 5. Points and rows.
  if (!pointsValid_) BuildPoints();
  for (int c = 0; c < static_cast<int>(channelCount_); ++c) DrawChannel(p, c, selection);
  // 6. Markers; the time ruler decides which types are shown.
  const WaveformMarkerVisibility* shown = MarkerVisibility();
  if (markers_ && shown) {
    std::vector<const WaveformMarker*> highlighted;
    auto draw = [&](const WaveformMarker& m, const QColor& colour) {
      const int x = FrameToX(m.frame);
      p->setPen(QPen(colour, 1, Qt::DotLine));
      p->drawLine(x, client.top, x, client.bottom - 1);
    };
    for (const WaveformMarker& m : *markers_) {
      // The range test comes first because the type is used as an index into markerColours_ below.
      if (m.type < 0 || m.type >= kMarkerTypeCount || !shown->IsMarkerTypeShown(m.type) || m.hidden) continue;
      if (m.frame < firstVisible_ || m.frame > firstVisible_ + visibleCount_) continue;
      if (m.type == kMarkerBarBeat || m.type == kMarkerBeat) continue;  // beats show on the ruler only
      if (m.highlighted)
        highlighted.push_back(&m);
      else
        draw(m, WaveformColour(markerColours_[m.type]));
    }
    // Drawn after the others so that a plain marker on the same column cannot cover a highlighted
    // one.
    for (const WaveformMarker* m : highlighted) draw(*m, highlightedMarker_);
  }
  // 7. Separators.
  p->setPen(QPen(Pen(WaveColour::Separator), 1));
  // bottom is exclusive, so this is the pixel line that LayoutChannels left free between the rows.
  for (size_t i = 0; i + 1 < rows_.size(); ++i) p->drawLine(rows_[i].left, rows_[i].bottom, rows_[i].right - 1, rows_[i].bottom);
  // 8. Play cursor, inverted.
  if (playCursor_ >= firstVisible_ && playCursor_ <= firstVisible_ + visibleCount_ && playCursor_ >= 0) {
    // While play is followed, the cursor stays in the middle of the window, whatever column its
    // frame maps to.
    const int x = followingPlay_ ? (client.left + client.right) / 2 : FrameToX(playCursor_);
    int top = client.top, bottom = client.bottom;
    // When just one channel is selected, the cursor is confined to that channel's row.
    if (channelCount_ == 2 && leftSelected_ != rightSelected_) {
      if (rightSelected_)
        top = rows_[1].top;
      else
        bottom = rows_[0].bottom;
    }
    p->save();
    // Exclusive-or with white flips each colour bit, so the line stands out on dark and light
    // alike: 0xC0C0C0 becomes 0x3F3F3F.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p->fillRect(QRect(x, top, 1, bottom - top), Qt::white);
    p->restore();
  }
  // The blinking edit cursor, while it is toggled on.
  if (editCursorShown_ && editCursorX_ >= 0) {
    int top = client.top, bottom = client.bottom;
    if (channelCount_ == 2 && !editCursorLeft_)
      top = rows_[1].top;
    else if (channelCount_ == 2 && !editCursorRight_)
      bottom = rows_[0].bottom;
    p->save();
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p->fillRect(QRect(editCursorX_, top, 1, bottom - top), Qt::white);
    p->restore();
  }
}

void CWaveformDisplay::paintEvent(QPaintEvent* e) {
  // One buffer for the whole paint, copied at the end, so that nothing flickers.
  QImage buffer(size(), QImage::Format_RGB32);
  {
    // The inner scope ends this painter before the buffer is read below.
    QPainter bp(&buffer);
    Render(&bp);
  }
  QPainter p(this);
  p.drawImage(e->rect(), buffer, e->rect());
}

void CWaveformDisplay::InvertEditCursor(bool left, bool right) {
  // Drawing it twice removes it: the toggle is kept, the column repainted.
  if (editCursorShown_) {
    editCursorShown_ = false;
    // The stored column is repainted, since the cursor may have been moved while it was shown.
    update(QRect(editCursorX_, 0, 1, height()));
    return;
  }
  editCursorX_ = FrameToX(editCursor_);
  editCursorLeft_ = left;
  editCursorRight_ = right;
  editCursorShown_ = true;
  update(QRect(editCursorX_, 0, 1, height()));
}

void CWaveformDisplay::DrawEditCursor() {
  // Does nothing for a cursor that is unset or out of view, and likewise during play, when only
  // the play cursor is shown.
  if (editCursor_ < firstVisible_ || editCursor_ > firstVisible_ + visibleCount_ || editCursor_ < 0) return;
  if (playCursor_ >= 0) return;
  // With no channel selected the cursor spans both rows, as it does with both selected.
  const bool none = !leftSelected_ && !rightSelected_;
  InvertEditCursor(none || leftSelected_, none || rightSelected_);
}

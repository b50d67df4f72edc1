/*
 * Turns the display's scroll position and zoom into ticks and labels and paints them above the
 * waveform. Update runs the chain in a fixed order: ChooseStep sets the spacing,
 * ApplyMarkerVisibility thins the beats by it, and RebuildTicks then skips the beats that were
 * hidden. A scroll keeps the step and only rebuilds the ticks. Tick keys are x positions of the
 * display; displayOffset_ shifts them into ruler coordinates when they are painted.
 */
#include "views/sampleeditor/CWaveformHorizontalRuler.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/CorvelWindowUtils.h"
#include "samples/CorvelMarkers.h"
#include "views/sampleeditor/CWaveformDisplay.h"

namespace {
constexpr int kLabelPadding = 4;
constexpr int kMinSubdivisionPixels = 8;
constexpr int kTickLeftLimit = -40;

// a x b / c rounded to the nearest, as the window system's MulDiv does.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const double v = static_cast<double>(a) * b / c;
  return static_cast<int>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

bool IsBeat(const WaveformMarker& m) { return m.type == kMarkerBarBeat || m.type == kMarkerBeat; }
}  // namespace

CWaveformHorizontalRuler::CWaveformHorizontalRuler(QWidget* parent) : CStatic(parent) {
  markerFont_ = QFont(QStringLiteral("Verdana"));
  markerFont_.setPixelSize(9);
  markerFont_.setBold(true);
  markerFont_.setStyleStrategy(QFont::PreferAntialias);
  // Without tracking, Qt sends move events only while a button is down, and the tooltip would not
  // follow a hovering pointer.
  setMouseTracking(true);
}

CWaveformHorizontalRuler::~CWaveformHorizontalRuler() {
  if (dragTimer_) killTimer(dragTimer_);
  EndTip();
  FreeIcons();
}

void CWaveformHorizontalRuler::AttachDisplay(CWaveformDisplay* display) {
  display_ = display;
  if (!display_) return;
  displayOffset_ = mapFromGlobal(display_->mapToGlobal(QPoint(0, 0))).x();
  // Loading marks each marker type visible, so it comes before ApplyMarkerVisibility, which would
  // otherwise store false for types not yet in the map. With no height yet, resizeEvent loads the
  // icons later.
  if (height() > 0) LoadMarkerIcons();
  ApplyMarkerVisibility();
  Update();
}

void CWaveformHorizontalRuler::Update() {
  if (!display_) return;
  displayOffset_ = mapFromGlobal(display_->mapToGlobal(QPoint(0, 0))).x();
  ChooseStep();
  ApplyMarkerVisibility();
  RebuildTicks();
  update();
  display_->update();
}

void CWaveformHorizontalRuler::OnDisplayScrolled() {
  RebuildTicks();
  update();
  repaint();
}

void CWaveformHorizontalRuler::resizeEvent(QResizeEvent* e) {
  CStatic::resizeEvent(e);
  // The icon size follows the height the window first gets.
  if (height() > 0) LoadMarkerIcons();
}

// --- labels

QString CWaveformHorizontalRuler::GroupedNumber(int64_t n) const {
  // Negating n + 1 instead of n avoids overflow at the smallest int64_t, which has no positive
  // counterpart; -5 becomes 4 and then 5.
  const uint64_t magnitude = n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
  const QString digits = magnitude <= std::numeric_limits<uint32_t>::max()
                             ? QString::fromStdU16String(FormatThousands(static_cast<uint32_t>(magnitude), QLocale()))
                             : QLocale().toString(static_cast<qulonglong>(magnitude));
  return n < 0 ? QStringLiteral("-") + digits : digits;
}

QString CWaveformHorizontalRuler::FormatPosition(int f) const {
  if (unit_ == kTimeUnitSeconds) {
    const float s = static_cast<float>(f) / static_cast<float>(sampleRate_);
    char text[64];
    const int frames = display_ ? display_->FrameCount() : 0;
    // The length of the whole sample picks the format, not f, so labels on one ruler look alike.
    // At 44100 Hz, frame 3307500 is 75 s: m is 1, the rest 15, and the text 1:15.000.
    if (static_cast<float>(frames) / static_cast<float>(sampleRate_) >= 60.0f) {
      const int m = static_cast<int>(std::trunc(s * 0.016666668f));
      std::snprintf(text, sizeof text, "%0d:%06.3f", m, static_cast<double>(s - 60.0f * static_cast<float>(m)));
    } else {
      std::snprintf(text, sizeof text, "%0.3f", static_cast<double>(s));
    }
    return QString::fromLatin1(text);
  }
  if (unit_ == kTimeUnitBarsBeats) {
    const WaveformMarkerList* list = display_ ? display_->MarkerList() : nullptr;
    if (list) {
      const WaveformMarker* reference = nullptr;
      // Walking backwards finds the last beat at or before f, provided the list is in frame order.
      for (auto it = list->rbegin(); it != list->rend(); ++it)
        if (IsBeat(*it) && it->frame <= f) {
          reference = &*it;
          break;
        }
      if (reference) {
        const int c = reference->frame;
        const WaveformMarker* first = nullptr;
        // Of several beats on one frame, the first in the list gives the label. If it reads 3:1
        // and lies at frame 88200, f = 88300 becomes "3:1 + 100 samples". Without a beat or a
        // label the plain count below is used.
        for (const WaveformMarker& m : *list)
          if (IsBeat(m) && m.frame == c) {
            first = &m;
            break;
          }
        if (first && !first->label.empty()) {
          QString text = QString::fromStdString(first->label);
          if (f != c) text += QStringLiteral(" + %1 samples").arg(GroupedNumber(static_cast<int64_t>(f) - c));
          return text;
        }
      }
    }
    return GroupedNumber(f) + QStringLiteral(" samples");
  }
  return GroupedNumber(f);
}

QString CWaveformHorizontalRuler::FormatSpan(int start, int end) const {
  // Frames and seconds give the span's length, bars and beats its two ends.
  if (unit_ == kTimeUnitFrames) return FormatPosition(end - start) + QStringLiteral(" samples");
  if (unit_ == kTimeUnitSeconds) return FormatPosition(end - start) + QStringLiteral(" seconds");
  return QStringLiteral("%1 - %2").arg(FormatPosition(start), FormatPosition(end));
}

int CWaveformHorizontalRuler::MeasureLabelWidth() const {
  if (!display_) return 0;
  QString sample;
  if (unit_ == kTimeUnitBarsBeats) {
    // The label of the last beat before the sample's end is the longest bar number.
    if (const WaveformMarkerList* list = display_->MarkerList())
      for (auto it = list->rbegin(); it != list->rend(); ++it)
        if (IsBeat(*it) && it->frame < display_->FrameCount()) {
          sample = QString::fromStdString(it->label);
          break;
        }
  } else {
    // The longest number the ruler can show: past the sample's end when the
    // view reaches beyond it.
    const int64_t end = std::max<int64_t>(display_->FrameCount(),
                                          static_cast<int64_t>(display_->FirstVisibleFrame()) + display_->VisibleCount());
    sample = FormatPosition(static_cast<int>(std::min<int64_t>(end, std::numeric_limits<int32_t>::max())));
  }
  return QFontMetrics(font()).horizontalAdvance(sample) + 2;
}

// --- the tick layout

void CWaveformHorizontalRuler::ChooseStep() {
  const int w = MeasureLabelWidth() + kLabelPadding;
  if (unit_ == kTimeUnitBarsBeats) {
    // In bars and beats majorStep_ is a width in pixels, which ThinBeatLabels takes as the
    // distance to keep between labels; in the other units it counts frames.
    majorStep_ = w;
    return;
  }
  const int z = display_->Zoom();
  // A positive zoom is frames per pixel, a negative one pixels per frame, so n is the number of
  // frames a label covers.
  const int64_t n = z >= 0 ? static_cast<int64_t>(w) * z
                           : static_cast<int64_t>(std::round(static_cast<float>(w) / static_cast<float>(-z)));
  double v = unit_ == kTimeUnitSeconds ? static_cast<double>(n) * (1000.0 / sampleRate_) : static_cast<double>(n);
  int64_t g = 1;
  // Brings v below 10 with the power of ten in g, then rounds up to 2, 5 or 10 times g. A label 60
  // pixels wide at zoom 100 covers 6000 frames: v is 6, g is 1000 and the step 10000.
  while (v >= 10) {
    v *= 0.1;
    g *= 10;
  }
  const int64_t step64 = v <= 2 ? 2 * g : v <= 5 ? 5 * g : 10 * g;
  const int step = static_cast<int>(std::min<int64_t>(step64, std::numeric_limits<int32_t>::max() / 4));
  if (unit_ == kTimeUnitSeconds) {
    majorStepSeconds_ = static_cast<float>(step) * 0.001f;
    majorStep_ = MulDiv(step, sampleRate_, 1000);
  } else {
    majorStep_ = step;
  }
  // A step below one frame (a very low rate) would give no progress.
  majorStep_ = std::max(majorStep_, 1);
  subdivisions_ = std::min(majorStep_, 10);
  // Width in pixels of one major step. Halving runs 10, 5, 2, 1 until subticks have 8 pixels each:
  // with d = 45, ten parts give 4 pixels and five give 9, so five stay.
  const int d = display_->FrameToX(2 * majorStep_) - display_->FrameToX(majorStep_);
  while (d / subdivisions_ < kMinSubdivisionPixels && subdivisions_ > 1) subdivisions_ /= 2;
}

void CWaveformHorizontalRuler::RebuildTicks() {
  ticks.clear();
  if (!display_ || majorStep_ <= 0) return;
  const CWaveformDisplay& d = *display_;
  const int64_t F = d.FirstVisibleFrame(), V = d.VisibleCount(), E = F + V;
  auto x = [&](int64_t frame) {
    return d.FrameToX(static_cast<int>(std::clamp<int64_t>(frame, std::numeric_limits<int32_t>::min(),
                                                           std::numeric_limits<int32_t>::max())));
  };
  auto addLong = [&](int64_t c) {
    ticks.emplace(x(c), RulerTick{true, FormatPosition(static_cast<int>(c)).toStdString(), false});
    for (int k = 1; k < subdivisions_; ++k) {
      // Each subtick is scaled from c, so rounding does not add up: for a step of 221 in ten parts
      // the fifth lies at 111, not at 5 x 22 = 110.
      const int64_t m = c + MulDiv(majorStep_, k, subdivisions_);
      if (m < E) ticks.emplace(x(m), RulerTick{false, {}, false});
    }
  };
  if (unit_ == kTimeUnitFrames) {
    const int64_t step = majorStep_;
    // Starts one step early because the loop adds before it draws. With F = 1234 and a step of
    // 500, c begins at 500 and the first tick is 1000, left of the view, so that its label and
    // subticks can reach into it.
    for (int64_t c = F - step - F % step; c < E - step;) {
      c += step;
      addLong(c);
    }
  } else if (unit_ == kTimeUnitSeconds) {
    // Seconds are stepped by index from one base, so that a step far below
    // the precision of a long sample's position still advances.
    const double rate = sampleRate_, step = majorStepSeconds_;
    if (step <= 0) return;
    const double S = static_cast<double>(static_cast<float>(F) / static_cast<float>(rate));
    const double T = static_cast<double>(static_cast<float>(E) / static_cast<float>(rate));
    const double base = S - std::fmod(S, step) - step;
    for (int64_t k = 1;; ++k) {
      const double a = base + static_cast<double>(k) * step;
      if (a - step >= T - step) break;
      // The frame is rounded from the time, not summed from majorStep_: with a 5 ms step at 44100
      // Hz the tick at 10 ms is frame 441, where two rounded steps of 221 would give 442.
      addLong(static_cast<int64_t>(std::round(rate * a)));
    }
  } else {
    const WaveformMarkerList* list = d.MarkerList();
    if (!list) return;
    bool labelHidden = false;
    for (const WaveformMarker& m : *list) {
      if (!IsBeat(m)) continue;
      if (m.hidden) {
        // Once a beat is hidden, the gaps between ticks no longer stand for single beats, so no
        // short ticks are added below.
        labelHidden = true;
        continue;
      }
      const auto* beat = static_cast<const CCvBeatMarker*>(m.owner);
      ticks.emplace(x(m.frame), RulerTick{true, m.label, beat && (beat->attributes & 1)});
    }
    if (!ticks.empty() && ticks.rbegin()->first + displayOffset_ < width())
      ticks.emplace(x(d.FrameCount() - 1), RulerTick{true, {}, false});
    if (!labelHidden && !ticks.empty()) {
      // Collected first, because inserting during the walk would make the new ticks neighbours to
      // subdivide.
      std::vector<int> shorts;
      for (auto it = ticks.begin(), next = std::next(it); next != ticks.end(); ++it, ++next) {
        const int x1 = it->first, x2 = next->first;
        // Splits a gap into four parts, two or none, by the pixels available: 40 pixels give three
        // short ticks, 20 give one in the middle and 12 none.
        int p = 4, q = (x2 - x1) / 4;
        while (q < kMinSubdivisionPixels && q != 0 && p > 1) {
          q *= 2;
          p /= 2;
        }
        if (p > 1)
          for (int k = 1; k < p; ++k) shorts.push_back(x1 + MulDiv(x2 - x1, k, p));
      }
      for (int s : shorts) ticks.emplace(s, RulerTick{false, {}, false});
    }
  }
}

// --- painting

void CWaveformHorizontalRuler::paintEvent(QPaintEvent* e) {
  (void)e;
  if (!display_ || majorStep_ == 0) return;
  LoadMarkerIcons();
  // Qt composes the parent's background beneath the strip; it paints only its marks.
  QPainter p(this);
  PaintTicks(p);
  PaintMarkers(p);
}

std::vector<CWaveformHorizontalRuler::PaintedLabel> CWaveformHorizontalRuler::LabelLayout() const {
  std::vector<PaintedLabel> out;
  if (!display_) return out;
  QFont regular = font(), bold = font();
  regular.setBold(false);
  bold.setBold(true);
  const QFontMetrics regularMetrics(regular), boldMetrics(bold);
  const int fontHeight = regularMetrics.height();
  const int right = display_->width();
  int previousEnd = std::numeric_limits<int>::min();
  for (const auto& [x, tick] : ticks) {
    // Ticks up to 40 pixels left of the display stay in, as the end of their labels may still
    // show.
    if (x < kTickLeftLimit || x > right || tick.label.empty()) continue;
    const QString text = QString::fromStdString(tick.label);
    const QFontMetrics& metrics = tick.bold ? boldMetrics : regularMetrics;
    const QRect r(x + displayOffset_ + 2, -2, metrics.horizontalAdvance(text) + 1, fontHeight);
    // After a label ending at 50 the next must start at 53 or later; one that is left out does not
    // move previousEnd.
    if (r.left() <= previousEnd + kLabelPadding / 2) continue;
    previousEnd = r.right();
    out.push_back({r, text, tick.bold});
  }
  return out;
}

void CWaveformHorizontalRuler::PaintTicks(QPainter& p) {
  const QColor colour = QColor::fromRgba(colour_);
  const int left = displayOffset_;
  p.save();
  p.setClipRect(QRect(left, 0, std::max(width() - left, 0), height()));
  p.setPen(QPen(colour, 1));
  const int bottom = height() - 1;
  const int right = display_->width();
  for (const auto& [x, tick] : ticks) {
    if (x < kTickLeftLimit || x > right) continue;
    const int X = x + displayOffset_;
    p.drawLine(X, tick.longTick ? 2 : bottom - 3, X, bottom);
  }
  QFont regular = font(), bold = font();
  regular.setBold(false);
  bold.setBold(true);
  for (const PaintedLabel& label : LabelLayout()) {
    p.setFont(label.bold ? bold : regular);
    p.drawText(QRect(label.rect.left(), label.rect.top(), std::max(width() - label.rect.left(), 0), label.rect.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label.text);
  }
  p.restore();
}

/*
 * Draws small graphs on skinned windows: artists turn a table into a polyline or draw a fixed
 * mark, and the windows hold the values and decide when the artist paints. SetValue stores a value
 * as given, without telling the parent, and asks for a repaint; painting puts down the skin first
 * and the artist on top unless the selection is mixed. Table artists keep a pointer to their data
 * and reuse the computed points while the rectangle stays the same, so changed data needs
 * Invalidate. The filter plot delays its costly step: SetValue only marks the response dirty, and
 * the next paint has the engine compute it.
 */
#include "controls/CorvelPlots.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <new>

#include "app/CMemDC.h"
#include "engine/core/CorvelExecution.h"
#include "engine/filter/CorvelRTFilter.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelFilter.h"
#include "resources/CorvelResources.h"

namespace {

// The edges as the plots measure them: right and bottom are exclusive.
int RightOf(const QRect& r) { return r.left() + r.width(); }
int BottomOf(const QRect& r) { return r.top() + r.height(); }

// The voice filter settings as the engine's filter reads them.
CorvelVoiceFilterBlock EngineBlock(const CCorvelFilter& f) {
  CorvelVoiceFilterBlock b;
  b.type = f.type;
  b.frequency = f.frequency;
  b.resonance = f.gain;
  for (int i = 0; i < 8; ++i) b.params[i] = f.morph[i];
  for (int s = 0; s < CCorvelFilter::kSections; ++s) {
    const CorvelFilterSection& from = f.sections[s];
    CorvelVoiceFilterBlock::Stage& to = b.stages[s];
    to.shape = from.type;
    to.frequencyA = from.lowFrequency;
    // Gains are narrowed to signed bytes, so only -128..127 passes through unchanged.
    to.gainA = static_cast<int8_t>(from.lowGain);
    to.frequencyB = from.highFrequency;
    to.gainB = static_cast<int8_t>(from.highGain);
    to.spare = from.reserved;
  }
  return b;
}

// The plots' skin onto the whole client rectangle, clipped by its mask.
void DrawPlotSkin(QPainter& p, const DibWindow& w, const QRect& client) { w.DrawFrame(p, client, 0, 0, true); }

}  // namespace

// --- artists ---------------------------------------------------------------------

QFont PlotLabelFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  return font;
}

void DrawPlotLabel(QPainter& painter, const QRect& r, const QString& label, int position, QRgb colour) {
  if (label.isEmpty()) return;
  const QFont font = PlotLabelFont();
  const int fontHeight = QFontMetrics(font).height();
  const bool top = position == kLabelTopLeft || position == kLabelTopRight;
  const bool far = position == kLabelTopRight || position == kLabelBottomRight;
  // A bottom label keeps one free pixel row below it: with top 0, height 60 and a font height of
  // 13, y is 46 and the text box ends at row 58 of 0..59.
  const int y = top ? r.top() + 1 : r.top() + 1 + (r.height() - fontHeight - 2);
  const QRect box(r.left() + 1, y, r.width() + 1, fontHeight);
  painter.save();
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(colour));
  painter.drawText(box, (far ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine, label);
  painter.restore();
}

CorvelPlotArtist::CorvelPlotArtist(uint32_t count, int scale, int labelPosition, QRgb lineColour, QRgb labelColour,
                                   int penWidth)
    : lineColour_(lineColour),
      labelColour_(labelColour),
      labelPosition_(labelPosition),
      penWidth_(penWidth),
      count_(count),
      scale_(scale) {}

void CorvelPlotArtist::SetData(const void* table) {
  // Only the pointer is kept, so the table must outlive its use here and hold Count() entries of
  // the type the derived artist reads.
  table_ = table;
  Invalidate();
}

double CorvelPlotArtist::PointX(uint32_t i) const {
  // The width is divided by the count, not by count - 1, so the last point stops one step short of
  // the right edge: 128 points over 256 pixels from 0 end at x = 254.
  return cached_.left() + (static_cast<double>(i) * (RightOf(cached_) - cached_.left())) / count_;
}

// With top 0 and height 100 the centre row is 49 and the half height 49, so a value of +scale
// lands on row 0 and -scale on row 98.
int CorvelPlotArtist::CentreRow() const { return (BottomOf(cached_) + cached_.top()) / 2 - 1; }
int CorvelPlotArtist::HalfHeight() const { return (BottomOf(cached_) - cached_.top() - 1) / 2; }

void CorvelPlotArtist::Draw(QPainter& painter, const QRect& r) {
  if (r != cached_) {
    points_.clear();
    // cached_ has to be set before BuildPoints, because PointX, CentreRow and HalfHeight all
    // measure from it.
    cached_ = r;
    BuildPoints();
  }
  // Without points the label is left out as well, so a missing table draws nothing at all.
  if (points_.empty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(QColor::fromRgba(lineColour_), penWidth_));
  painter.drawPolyline(points_.data(), static_cast<int>(points_.size()));
  painter.restore();
  DrawPlotLabel(painter, r, label_, labelPosition_, labelColour_);
}

namespace {

// Fills the artist's points from a table of T through the vertical mapping y(v).
template <class T, class Y, class X>
void BuildTablePoints(std::vector<QPointF>& points, const void* table, uint32_t count, Y&& y, X&& x) {
  points.clear();
  if (!table || count == 0) return;
  try {
    points.resize(count);
  } catch (const std::bad_alloc&) {
    // When memory runs out the plot stays empty instead of letting the exception escape from a
    // paint event.
    points.clear();
    return;
  }
  const T* entries = static_cast<const T*>(table);
  for (uint32_t i = 0; i < count; ++i) points[i] = QPointF(x(i), y(static_cast<double>(entries[i])));
}

}  // namespace

void CorvelByteTablePlotArtist::BuildPoints() {
  // Bytes are plotted upward from the last pixel row, unlike the signed tables, which swing around
  // the centre. With top 0, height 100 and scale 128, the value 0 gives y = 99 and 64 gives y =
  // 49.
  const double bottom = BottomOf(cached_), height = cached_.height(), scale = Scale();
  BuildTablePoints<uint8_t>(
      points_, Table(), Count(), [&](double v) { return (bottom - 1) - height * v / scale; },
      [this](uint32_t i) { return PointX(i); });
}

void CorvelShortTablePlotArtist::BuildPoints() {
  const double c = CentreRow(), h = HalfHeight(), scale = Scale();
  BuildTablePoints<int16_t>(
      points_, Table(), Count(), [&](double v) { return c - h * v / scale; }, [this](uint32_t i) { return PointX(i); });
}

void CorvelFloatTablePlotArtist::BuildPoints() {
  const double c = CentreRow(), h = HalfHeight(), scale = Scale();
  BuildTablePoints<float>(
      points_, Table(), Count(), [&](double v) { return c - h * v / scale; }, [this](uint32_t i) { return PointX(i); });
}

void CorvelVoiceRandomArtist::Draw(QPainter& painter, const QRect& r) {
  painter.save();
  const QColor colour = QColor::fromRgba(colour_);
  const int m = r.top() + r.height() / 2;
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(colour, 1, Qt::DashLine));
  painter.drawLine(QPointF(r.left(), m), QPointF(RightOf(r), m));
  painter.restore();
  DrawPlotLabel(painter, r, QString::fromStdU16String(CorvelString(1094)), kLabelBottomLeft, colour_);
  painter.save();
  QFont mark;
  mark.setBold(true);
  // Qt needs a pixel size above zero, hence the floor of 1 for a very flat rectangle.
  mark.setPixelSize(std::max(1, r.height() / 2));
  painter.setFont(mark);
  // Rebuilding the colour from its three parts drops the alpha, so the mark is opaque even where
  // the line and label are translucent.
  painter.setPen(QColor(colour.red(), colour.green(), colour.blue()));
  painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, QStringLiteral("?"));
  painter.restore();
}

// --- plot control -----------------------------------------------------------------

CorvelPlotWindow::CorvelPlotWindow(int bitmapId, int valueCount, QWidget* parent)
    : CDibValuedControl(bitmapId, 0, valueCount, parent) {}

bool CorvelPlotWindow::Create(QWidget* parent, const QPoint& point, int id, uint32_t style) {
  // The tab stop is removed from the style and the focus policy is set after the base has run, so
  // neither the keyboard nor a click gives a plot the focus.
  CDibControl::Create(parent, point, id, style & ~kControlTabStop);
  setFocusPolicy(Qt::NoFocus);
  return true;
}

void CorvelPlotWindow::mousePressEvent(QMouseEvent* e) {
  // With a click target set, the press goes there together with its modifier keys and the base
  // class does not see it.
  if (clickTarget_) {
    clickTarget_->ActivateFromDisplay(e->modifiers());
    return;
  }
  CDibValuedControl::mousePressEvent(e);
}

CCorvelPlotControl::CCorvelPlotControl(int bitmapId, QWidget* parent) : CorvelPlotWindow(bitmapId, 1, parent) {}

void CCorvelPlotControl::SetValue(int index, const ControlValue& value, bool, bool) {
  if (!artist_) CreateArtist();
  // The value is stored before the artist is updated, since UpdateArtist is given the stored copy.
  // An index out of range falls into the guard slot.
  StoreValue(index, value);
  if (artist_) {
    if (IsMixed()) {
      // Only table artists can drop their data; for other artists the mixed check in paintEvent
      // does the hiding.
      if (auto* table = dynamic_cast<CorvelPlotArtist*>(artist_.get())) table->SetData(nullptr);
    } else {
      UpdateArtist(Value(index));
    }
  }
  update();
}

void CCorvelPlotControl::paintEvent(QPaintEvent*) {
  QPainter target(this);
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  DrawPlotSkin(p, *this, rect());
  // A mixed selection shows the bare skin, whatever artist there is.
  if (artist_ && !IsMixed()) artist_->Draw(p, rect());
}


// --- filter plot --------------------------------------------------------------------

void PeakDecimate(const float* in, int count, int group, float* out) {
  // A group of zero or less would keep the loop from advancing.
  if (group <= 0) return;
  for (int j = 0; j + group <= count; j += group) {
    // Each group is reduced to its sample of largest magnitude with the sign kept: 0.5, -3, 2, 1
    // gives -3, and the earlier sample wins a tie. An incomplete last group is dropped, so 10
    // samples in groups of 4 write 2 results.
    float best = in[j];
    for (int k = 1; k < group; ++k)
      if (std::fabs(in[j + k]) > std::fabs(best)) best = in[j + k];
    out[j / group] = best;
  }
}

CCorvelFilterPlot::CCorvelFilterPlot(int bitmapId, QWidget* parent)
    : CorvelPlotWindow(bitmapId, kValues, parent),
      block_(std::make_unique<CCorvelFilter>()),
      artist_(kPoints, kScale, kLabelBottomRight) {
  // The artist points at the member array for good; RecalcResponse refills that array in place and
  // then invalidates the points.
  artist_.SetData(response_);
}

CCorvelFilterPlot::~CCorvelFilterPlot() = default;

void CCorvelFilterPlot::SetValue(int index, const ControlValue& value, bool, bool) {
  if (block_) {
    StoreValue(index, value);
    const uint64_t id = Id(index);
    // The parameter number is the low 16 bits of the bound id, so 0x0003000A selects parameter 10.
    // An unbound value or an index out of range passes -1.
    const int32_t parameter = (index < 0 || index >= Count() || id == kUnboundId) ? -1 : static_cast<int32_t>(id & 0xFFFF);
    block_->SetParam(parameter, value);
    // Setting many values in a row costs one computation, because the response is worked out only
    // when painting.
    dirty_ = true;
  }
  update();
}

// Takes ownership and frees the previous block. With a null block SetValue stores nothing and
// RecalcResponse yields zeros.
void CCorvelFilterPlot::SetFilterBlock(std::unique_ptr<CCorvelFilter> block) { block_ = std::move(block); }

CCorvelExecution* CCorvelFilterPlot::ResponseEngine() const { return hub_ ? hub_->Execution() : nullptr; }

void CCorvelFilterPlot::RecalcResponse() {
  CCorvelExecution* engine = block_ ? ResponseEngine() : nullptr;
  const bool computed = engine != nullptr;
  if (computed) {
    std::vector<float> frequencies(kEnginePoints), levels(kEnginePoints);
    engine->ComputeFilterResponse(EngineBlock(*block_), frequencies.data(), levels.data(), modelIndex_);
    // kEnginePoints has to be a whole multiple of kPoints, or the number of groups would not match
    // kPoints.
    PeakDecimate(levels.data(), kEnginePoints, kEnginePoints / kPoints, response_);
  }
  // Without a block or an engine the response is zeroed but stays dirty, so a later paint tries
  // again once the engine is there.
  if (computed)
    dirty_ = false;
  else
    std::fill(std::begin(response_), std::end(response_), 0.0f);
  artist_.Invalidate();
}

void CCorvelFilterPlot::paintEvent(QPaintEvent*) {
  QPainter target(this);
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  DrawPlotSkin(p, *this, rect());
  // Returning before the dirty check saves computing a response that would not be shown; the flag
  // survives until the selection is no longer mixed.
  if (IsMixed()) return;
  if (dirty_) RecalcResponse();
  artist_.Draw(p, rect());
}


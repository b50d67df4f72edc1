#pragma once
// Small graphs over a skin: the glide curve, the LFO waveshape and a filter's
// frequency response. A control holds the value that picks what is plotted
// and hands the drawing to an artist, which fits a table of numbers into the
// control's rectangle as one polyline (with an optional corner label).
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/CDibButton.h"
#include "controls/CDibControl.h"

class CCorvelExecution;
class CCorvelFilter;
class CorvelNexus;

class DibArtist {
 public:
  virtual ~DibArtist() = default;
  virtual void Draw(QPainter& painter, const QRect& r) = 0;
};

// The colour every plot of the program draws its curve and label in.
inline constexpr QRgb kPlotColour = 0xE6B5FFFF;

// Corner of the label.
enum PlotLabelPosition : int { kLabelTopLeft = 0, kLabelTopRight = 1, kLabelBottomLeft = 2, kLabelBottomRight = 3 };

// An artist that plots a table (not owned) of `count` entries, where `scale`
// is the entry that spans the full (unipolar) or half (bipolar) height. The
// points are built for one rectangle and kept until it or the data changes.
class CorvelPlotArtist : public DibArtist {
 public:
  CorvelPlotArtist(uint32_t count, int scale, int labelPosition, QRgb lineColour = kPlotColour,
                   QRgb labelColour = kPlotColour, int penWidth = 1);
  void Draw(QPainter& painter, const QRect& r) override;
  // The table to plot from now on (null plots nothing); the points are rebuilt at the next draw.
  virtual void SetData(const void* table);
  virtual void BuildPoints() = 0;

  // Forgets the points, so that the next draw rebuilds them from the table.
  void Invalidate() { cached_ = QRect(); }
  void SetLabel(const QString& label) { label_ = label; }
  const QString& Label() const { return label_; }
  const std::vector<QPointF>& Points() const { return points_; }
  // The rectangle the points were built for; null when they are not built.
  const QRect& CachedRect() const { return cached_; }
  const void* Table() const { return table_; }
  uint32_t Count() const { return count_; }
  int Scale() const { return scale_; }

 protected:
  // The x of point i over the cached rectangle: the last lies one step short of the right edge.
  double PointX(uint32_t i) const;
  // The rows of the bipolar plots: the centre line and the half height.
  int CentreRow() const;
  int HalfHeight() const;
  std::vector<QPointF> points_;
  QRect cached_;

 private:
  QRgb lineColour_, labelColour_;
  int labelPosition_;
  int penWidth_;
  QString label_;
  const void* table_ = nullptr;
  uint32_t count_;
  int scale_;
};

// Unsigned bytes, 0 on the bottom line.
class CorvelByteTablePlotArtist : public CorvelPlotArtist {
 public:
  using CorvelPlotArtist::CorvelPlotArtist;
  void BuildPoints() override;
};

// Signed 16-bit entries around the centre line.
class CorvelShortTablePlotArtist : public CorvelPlotArtist {
 public:
  using CorvelPlotArtist::CorvelPlotArtist;
  void BuildPoints() override;
};

// Floats around the centre line.
class CorvelFloatTablePlotArtist : public CorvelPlotArtist {
 public:
  using CorvelPlotArtist::CorvelPlotArtist;
  void BuildPoints() override;
};

// The placeholder of a random shape: a dashed centre line, "Random" and a
// large question mark.
class CorvelVoiceRandomArtist : public DibArtist {
 public:
  explicit CorvelVoiceRandomArtist(QRgb colour = kPlotColour) : colour_(colour) {}
  void Draw(QPainter& painter, const QRect& r) override;

 private:
  QRgb colour_;
};

// The font the plots' labels are drawn in.
QFont PlotLabelFont();
// The label's box in r: near or far aligned, on the top or bottom line by position.
void DrawPlotLabel(QPainter& painter, const QRect& r, const QString& label, int position, QRgb colour);

// What the plots share: a skin of one frame, no keyboard, clicks handed to
// the linked button when there is one.
class CorvelPlotWindow : public CDibValuedControl, public DibButtonDisplay {
 public:
  CorvelPlotWindow(int bitmapId, int valueCount, QWidget* parent);
  // No tab stop: the plot takes no keyboard.
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible);
  void SetClickTarget(DibDisplayableButton* target) { clickTarget_ = target; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override { QWidget::focusInEvent(e); }
  void focusOutEvent(QFocusEvent* e) override { QWidget::focusOutEvent(e); }

 private:
  DibDisplayableButton* clickTarget_ = nullptr;
};

// A control that only displays: its one value selects what its artist plots.
class CCorvelPlotControl : public CorvelPlotWindow {
 public:
  explicit CCorvelPlotControl(int bitmapId, QWidget* parent = nullptr);

  // Stores the value as given (no range check, never notifies) and points
  // the artist at what it selects; a mixed value plots nothing.
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void ShowChoice(const QString&, const ControlValue&, bool) override {}
  DibArtist* Artist() const { return artist_.get(); }

 protected:
  // Points the artist at the data the value selects.
  virtual void UpdateArtist(const ControlValue& value) = 0;
  virtual void CreateArtist() = 0;
  void SetArtist(std::unique_ptr<DibArtist> artist) { artist_ = std::move(artist); }

  void paintEvent(QPaintEvent* e) override;

 private:
  std::unique_ptr<DibArtist> artist_;
};

// A filter's frequency response in dB, computed by the engine from the
// plot's own filter settings; its values are the filter's parameters, each
// bound to the parameter id whose low 16 bits the filter knows it by.
class CCorvelFilterPlot : public CorvelPlotWindow {
 public:
  static constexpr int kValues = 39;
  static constexpr int kPoints = 2000;
  static constexpr int kEnginePoints = 8000;
  static constexpr int kScale = 75;

  explicit CCorvelFilterPlot(int bitmapId, QWidget* parent = nullptr);
  ~CCorvelFilterPlot() override;

  // Passes the value on to the filter settings and asks for a new response
  // at the next paint; never notifies.
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void ShowChoice(const QString&, const ControlValue&, bool) override { dirty_ = true; }

  void SetHub(CorvelNexus* hub) { hub_ = hub; }
  // Replaces the filter settings (the old ones are freed); the owner then recomputes.
  void SetFilterBlock(std::unique_ptr<CCorvelFilter> block);
  CCorvelFilter* FilterBlock() const { return block_.get(); }
  // -1: the settings' own filter type; else the engine's model of that index.
  void SetModelIndex(int index) { modelIndex_ = index; }
  int ModelIndex() const { return modelIndex_; }
  // Asks the engine for the response; without one the response is flat and stays due.
  void RecalcResponse();
  bool Dirty() const { return dirty_; }
  const float* Response() const { return response_; }
  CorvelFloatTablePlotArtist& Artist() { return artist_; }

 protected:
  // The real-time engine that computes the response: the hub's, none without one.
  virtual CCorvelExecution* ResponseEngine() const;

  void paintEvent(QPaintEvent* e) override;

 private:
  CorvelNexus* hub_ = nullptr;
  std::unique_ptr<CCorvelFilter> block_;
  CorvelFloatTablePlotArtist artist_;
  float response_[kPoints] = {};
  int modelIndex_ = -1;
  bool dirty_ = true;
};

// Of each run of `group` values, the one of largest magnitude (sign kept, the
// first of equal magnitudes): out receives count / group values.
void PeakDecimate(const float* in, int count, int group, float* out);

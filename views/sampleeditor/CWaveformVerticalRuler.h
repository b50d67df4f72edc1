#pragma once
// The strip beside a waveform display: the levels of each channel as
// percent, plain numbers or decibels, and the display's zero threshold as
// two handles per channel that the user drags (it tells its parent with
// WM_COMMAND 0x6D, 0x6E and 0x6F).
#include <QPointer>
#include <QRect>
#include <QString>
#include <vector>

#include "app/CorvelChildControl.h"
#include "controls/CDibToolTip.h"
#include "views/sampleeditor/WaveformRuler.h"
#include "views/sampleeditor/WaveformRulerIcons.h"

class CWaveformDisplay;
class QPainter;

enum WaveformLevelUnit : int { kLevelUnitPercent = 0, kLevelUnitPlain = 1, kLevelUnitDecibels = 2 };

class CWaveformVerticalRuler : public CStatic,
                               public WaveformRuler,
                               public WaveformThresholdVisibility,
                               public DibTipTool {
 public:
  explicit CWaveformVerticalRuler(QWidget* parent = nullptr);
  ~CWaveformVerticalRuler() override;

  void AttachDisplay(CWaveformDisplay* display) override;
  void Update() override;
  void OnDisplayScrolled() override;
  bool ShowsThreshold() const override { return showThreshold_; }

  // --- owner settings
  void SetColour(uint32_t argb) { colour_ = argb; }
  uint32_t Colour() const { return colour_; }
  void SetUnit(int unit) { unit_ = (unit >= 0 && unit <= 2) ? unit : kLevelUnitDecibels; }
  int Unit() const { return unit_; }
  void SetShowThreshold(bool show) { showThreshold_ = show; }
  void SetToolTip(CDibToolTip* tip, const DibToolInfo& tool) {
    tooltip_ = tip;
    tool_ = tool;
  }

  QString FormatLevel(float level) const;
  void RebuildTicks();
  void RebuildHandles();
  // Two per channel, upper then lower, in ruler coordinates.
  const std::vector<QRect>& Handles() const { return handles_; }
  int DraggedChannel() const { return draggedChannel_; }
  int DisplayOffset() const { return displayOffset_; }
  int DragMinimumY() const { return dragMinimumY_; }
  int DragMaximumY() const { return dragMaximumY_; }
  CWaveformDisplay* Display() const { return display_; }

  QString NeedTipText() override { return TipTextAt(lastPointer_); }
  QWidget* TipAnchor() override { return this; }
  QString TipTextAt(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Rebuild();
  void TrackTip();
  void EndTip();

  CWaveformDisplay* display_ = nullptr;
  uint32_t colour_ = 0xFF000000u;
  int unit_ = kLevelUnitPercent;
  std::vector<QRect> handles_;
  int draggedChannel_ = -1;
  int grabOffset_ = 0;
  int dragMinimumY_ = 0, dragMaximumY_ = 0;
  bool hit_ = false;
  int displayOffset_ = 0;
  bool showThreshold_ = false;
  QPointer<CDibToolTip> tooltip_;
  DibToolInfo tool_;
  QPoint lastPointer_;
  // The threshold icons, held from the first paint that shows them.
  WaveformRulerIcon upperIcon_, lowerIcon_;
};

// The voice-zones view's level ruler: a double click does nothing.
class CVoiceZoneWaveformVerticalRuler : public CWaveformVerticalRuler {
 public:
  using CWaveformVerticalRuler::CWaveformVerticalRuler;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

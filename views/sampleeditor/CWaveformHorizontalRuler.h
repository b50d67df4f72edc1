#pragma once
// The strip above a waveform display: positions of the sample as ticks and
// labels in sample frames, seconds, or bars and beats from the beat markers,
// and in its lower band the markers as icons that the user shows, filters,
// drags, Ctrl+clicks and reads in a tooltip. It tells its parent of marker
// drags with WM_COMMAND (codes below).
#include <QFont>
#include <QRect>
#include <QString>
#include <vector>
#include <QPointer>
#include <QString>
#include <map>
#include <string>

#include "app/CorvelChildControl.h"
#include "controls/CDibToolTip.h"
#include "views/sampleeditor/WaveformRuler.h"
#include "views/sampleeditor/WaveformRulerIcons.h"

class CWaveformDisplay;
struct WaveformMarker;
class QPainter;

// Notification codes of the rulers' drags (marker or threshold), in the high word of WM_COMMAND.
enum WaveformRulerNotification : int {
  kRulerDragBegin = 0x6D,
  kRulerDragChanged = 0x6E,
  kRulerDragEnd = 0x6F,
};

enum WaveformTimeUnit : int { kTimeUnitFrames = 0, kTimeUnitSeconds = 1, kTimeUnitBarsBeats = 2 };

class CWaveformHorizontalRuler : public CStatic,
                                 public WaveformRuler,
                                 public WaveformMarkerVisibility,
                                 public DibTipTool {
 public:
  static constexpr int kDragTimerId = 91100;
  static constexpr int kDragTimerMs = 35;

  explicit CWaveformHorizontalRuler(QWidget* parent = nullptr);
  ~CWaveformHorizontalRuler() override;

  void AttachDisplay(CWaveformDisplay* display) override;
  void Update() override;
  void OnDisplayScrolled() override;
  bool IsMarkerTypeShown(int type) const override { return TypeVisible(type); }

  // --- owner settings; Update makes them take effect
  void SetSampleRate(int rate) { sampleRate_ = rate > 0 ? rate : 44100; }
  int SampleRate() const { return sampleRate_; }
  void SetColour(uint32_t argb) { colour_ = argb; }
  uint32_t Colour() const { return colour_; }
  void SetUnit(int unit) { unit_ = (unit >= 0 && unit <= 2) ? unit : 0; }
  int Unit() const { return unit_; }
  void SetLoopMargin(int frames) { loopMargin_ = frames; }
  int LoopMargin() const { return loopMargin_; }
  void SetDraggingAllowed(bool allowed) { draggingAllowed_ = allowed; }
  bool DraggingAllowed() const { return draggingAllowed_; }
  // The owner's tip window and the tool record it filled; the ruler is the tool.
  void SetToolTip(CDibToolTip* tip, const DibToolInfo& tool) {
    tooltip_ = tip;
    tool_ = tool;
  }

  // --- the tick layout
  QString FormatPosition(int frame) const;
  QString FormatSpan(int start, int end) const;
  int MeasureLabelWidth() const;
  void RebuildTicks();
  // The labels as they are painted, left to right, in ruler coordinates. A
  // label that would run into the one before it is left out, so no two
  // ever overlap whatever the zoom, font or number format.
  struct PaintedLabel {
    QRect rect;
    QString text;
    bool bold = false;
  };
  std::vector<PaintedLabel> LabelLayout() const;
  int MajorStep() const { return majorStep_; }
  float MajorStepSeconds() const { return majorStepSeconds_; }
  int Subdivisions() const { return subdivisions_; }
  int DisplayOffset() const { return displayOffset_; }
  CWaveformDisplay* Display() const { return display_; }

  // --- markers
  void LoadMarkerIcons();
  void SetMarkerTypeVisible(int type, bool visible);
  void ApplyMarkerVisibility();
  bool TypeVisible(int type) const;
  // The owner's direct write of a flag; it repaints itself.
  void SetTypeVisibleFlag(int type, bool visible) { typeVisible_[type] = visible; }
  void SetNoteSensitivity(float sensitivity);
  void SetNoteSensitivityLevel(int level);
  void SetCoarseSensitivity(bool coarse);
  float NoteSensitivity() const { return noteSensitivity_; }
  int NoteSensitivityLevel() const { return noteSensitivityLevel_; }
  bool CoarseSensitivity() const { return coarseSensitivity_; }
  int IconSize() const { return iconSize_; }
  // The marker whose icon lies under the point (ruler coordinates); false when none.
  bool HitTestMarker(QPoint point, WaveformMarker** marker, int* grabOffset, bool onlyUnlocked) const;
  void GetMarkerRegion(const WaveformMarker& marker, int* minimum, int* maximum) const;
  const WaveformMarker* DraggedMarker() const { return dragged_; }
  int DragMinimum() const { return dragMinimum_; }
  int DragMaximum() const { return dragMaximum_; }
  // The owner narrows a running drag (a loop moved with its length kept).
  void SetDragRange(int minimum, int maximum) {
    dragMinimum_ = minimum;
    dragMaximum_ = maximum;
  }
  bool DragTimerRunning() const { return dragTimer_ != 0; }
  // One tick of the drag timer, with the pointer where it is now (ruler coordinates).
  void OnDragTimer(QPoint pointer);

  // The tip's text: the position of the marker under the pointer.
  QString NeedTipText() override;
  QWidget* TipAnchor() override { return this; }
  QString TipTextAt(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QString GroupedNumber(int64_t number) const;
  void ChooseStep();
  void ThinBeatLabels();
  void ApplyNoteFilter();
  void InvalidateBoth();
  void PaintTicks(QPainter& p);
  void PaintMarkers(QPainter& p);
  void DrawMarkerIcon(QPainter& p, const WaveformMarker& marker, QPoint at) const;
  bool MarkerDrawable(const WaveformMarker& marker) const;
  bool InVisibleRange(int frame) const;
  bool StillListed(const WaveformMarker* marker) const;
  void MoveDraggedMarker(QPoint pointer);
  void TrackTip();
  void EndTip();
  void FreeIcons();

  CWaveformDisplay* display_ = nullptr;
  int sampleRate_ = 44100;
  int majorStep_ = 0;
  float majorStepSeconds_ = 0.0f;
  int subdivisions_ = 1;
  uint32_t colour_ = 0xFF000000u;
  int unit_ = kTimeUnitFrames;
  std::map<int, WaveformRulerIcon> markerIcons_;
  std::map<int, QRegion> markerRegions_;
  std::map<int, WaveformRulerIcon> selectedMarkerIcons_;
  std::map<int, bool> typeVisible_;
  float noteSensitivity_ = 0.5f;
  int noteSensitivityLevel_ = 3;
  bool coarseSensitivity_ = false;
  int iconSize_ = 0;
  bool draggingAllowed_ = true;
  WaveformMarker* dragged_ = nullptr;
  int draggedType_ = -1;
  const void* draggedOwner_ = nullptr;
  int grabOffset_ = 0;
  int dragTimer_ = 0;
  int dragMinimum_ = 0, dragMaximum_ = 0;
  int loopMargin_ = 1;
  int displayOffset_ = 0;
  QPointer<CDibToolTip> tooltip_;
  DibToolInfo tool_;
  QFont markerFont_;
  QPoint lastPointer_;
  bool tipShownAt_ = false;
};

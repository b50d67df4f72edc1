#pragma once
// The waveform control of the sample editor, the voice-zones panel and the
// acquire dialog: one row per channel of planar 16-bit or float frames that
// the owner keeps, with selection, edit and play cursors, markers, grid,
// horizontal zoom and scroll and a vertical zoom. It reports to its parent
// with WM_COMMAND notifications (codes below).
#include <QColor>
#include <array>
#include <QCursor>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <vector>

#include "app/CorvelChildControl.h"
#include "views/sampleeditor/WaveformMarker.h"
#include "views/sampleeditor/WaveformRuler.h"

class QImage;
class QPainter;
class DibImage;

// A rectangle with exclusive right and bottom edges, as the display's
// arithmetic counts them.
struct WaveRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
};

// The selection and edit cursor as one record (snap requests, saved selections).
struct WaveformSelection {
  int start = -1;
  int end = -1;
  int editCursor = -1;
  bool left = true;
  bool right = true;
};

// Notification codes in the high word of WM_COMMAND.
enum WaveformNotification : int {
  kWaveSelectionBegin = 100,
  kWaveSelectionChanged = 101,
  kWaveSelectionEnd = 102,
  kWaveCursorPlaced = 103,
  kWaveDoubleClick = 104,
  kWaveZoomChanged = 105,
  kWaveVerticalZoomChanged = 106,
  kWaveScrolled = 107,
  kWaveVerticalViewSet = 108,
  kWaveRubberBandBegin = 112,
  kWaveRubberBandMoved = 113,
  kWaveRubberBandEnd = 114,
};

enum WaveformSnapMode : int { kSnapNone = 0, kSnapZeroCrossing = 1, kSnapMarkers = 2 };

inline constexpr int kWaveZoomMin = -16;
inline constexpr int kWaveZoomMax = 262144;
inline constexpr int kPeakBlockFrames = 1024;

// Truncation toward zero into the range that pixel arithmetic can add and
// subtract without overflow (a far vertical zoom or a long sample at a close
// zoom gives values beyond int).
inline int TruncToPixels(double v) {
  constexpr double kLimit = 1 << 29;
  if (!(v > -kLimit)) return -(1 << 29);  // also NaN
  if (v > kLimit) return 1 << 29;
  return static_cast<int>(v);
}

// Colours as 0x00BBGGRR values; -1 switches a reference line off.
QColor WaveformColour(int32_t colorref);

// The colours an owner may change (the constructor sets the defaults).
enum class WaveColour {
  Background,
  Waveform,
  SelectionActive,
  SelectionInactive,
  SelectedWaveActive,
  SelectedWaveInactive,
  CentreLine,
  HalfLevel,
  Threshold,
  SampleDots,
  Grid,
  Separator,
  Count
};

class CWaveformDisplay : public CStatic {
 public:
  // A channel-selective stereo display lets the user select one channel.
  // The second argument has no effect.
  explicit CWaveformDisplay(bool channelSelective = false, bool unused = false, QWidget* parent = nullptr);
  ~CWaveformDisplay() override;

  // --- data, rulers, markers
  void SetData(const void* left, uint32_t frameCount, uint32_t channelCount, const void* right, bool is16Bit);
  void CopyDataFrom(const CWaveformDisplay& other);
  void AttachRulers(WaveformRulerMap* rulers);
  WaveformRuler* FindRuler(int id) const;
  void RefreshRulers();
  void SetMarkerList(WaveformMarkerList* markers);
  // The skin picture behind the waveform (the acquire dialog's and the voice
  // zones' backgrounds), drawn stretched over the client area: its id and the
  // skin cache's entry of it (CDibCache::Acquire (id, 0)), whose reference
  // the display gives back when it lets the picture go; 0 and null for the
  // plain colour.
  void SetSkin(uint32_t bitmapId, DibImage* skin);

  // --- owner settings
  void SetSnapMode(int mode) { snapMode_ = mode; }
  int SnapMode() const { return snapMode_; }
  void SetActive(bool active);
  bool IsActive() const { return active_; }
  void SetGridEnabled(bool enabled);
  void SetPeakCacheEnabled(bool enabled) { peakCacheEnabled_ = enabled; }
  void SetZeroThreshold(float threshold);
  float ZeroThreshold() const { return zeroThreshold_; }
  void SetLoopMarkersDimmed(bool dimmed);
  // Repaints only when the colour changed, and says whether it did.
  bool SetColour(WaveColour which, int32_t colorref);
  int32_t Colour(WaveColour which) const { return colours_[static_cast<size_t>(which)]; }

  // --- queries
  int FrameCount() const { return channelCount_ ? static_cast<int>(sampleCount_ / channelCount_) : 0; }
  int ChannelCount() const { return static_cast<int>(channelCount_); }
  bool HasData() const { return left_ && sampleCount_ > 0; }
  bool Is16Bit() const { return is16Bit_; }
  int FirstVisibleFrame() const { return firstVisible_; }
  int LastVisibleFrame() const { return lastVisible_; }
  int VisibleCount() const { return visibleCount_; }
  int Zoom() const { return zoom_; }
  int VerticalLevel() const { return verticalLevel_; }
  float VerticalGain() const { return verticalGain_; }
  float VerticalOffset() const { return verticalOffset_; }
  float LevelMinimum() const { return levelMinimum_; }
  float LevelMaximum() const { return levelMaximum_; }
  int SelectionStart() const { return selectionStart_; }
  int SelectionEnd() const { return selectionEnd_; }
  bool LeftSelected() const { return leftSelected_; }
  bool RightSelected() const { return rightSelected_; }
  bool HasSelection() const;
  int EditCursor() const { return editCursor_; }
  int PlayCursor() const { return playCursor_; }
  bool FollowingPlay() const { return followingPlay_; }
  const std::vector<WaveRect>& ChannelRows() const { return rows_; }
  WaveformMarkerList* MarkerList() const { return markers_; }
  bool IsChannelSelective() const { return channelSelective_; }
  bool IsDragging() const { return dragging_; }
  int DragAnchor() const { return dragAnchor_; }
  WaveRect ClientRect() const { return WaveRect{0, 0, width(), height()}; }
  // The peak cache: channel c's {minimum, maximum} pairs start at pair c x blocks.
  const std::vector<int16_t>& PeakCache16() const { return peaks16_; }
  const std::vector<float>& PeakCacheFloat() const { return peaksFloat_; }
  uint32_t PeakCacheEntries() const { return peakEntries_; }
  // The polyline of channel c as the last paint drew it.
  std::vector<QPoint> ChannelPoints(int channel) const;
  bool EditCursorShown() const { return editCursorShown_; }

  // --- mapping
  int FrameToX(int frame) const;
  int XToFrame(int x) const;
  int ZoomForFrameCount(int frames) const;
  int LevelToY(float level, int channel) const;
  float YToLevel(int y, int channel) const;

  // --- zoom and scroll
  bool SetZoom(int zoom, bool silent);
  bool ZoomIn();
  bool ZoomOut(bool limited);
  bool IsZoomOutLimit() const;
  void ZoomStep(int frame, bool zoomIn, bool limited);
  void ZoomStepAtX(int x, bool zoomIn);
  void ZoomAroundFocus(int x, bool zoomIn);
  void ShowRange(int start, int end);
  void ZoomToFit();
  void SetScrollPosition(int frame);
  void SetVerticalZoom(int level);
  void SetVerticalView(float offset, int level);
  static int ZoomStepFrom(int zoom, bool zoomIn);

  // --- selection and cursors
  void SetSelection(int start, int end, bool left, bool right);
  void SelectRange(int start, int end, bool extend);
  void ClearSelection(bool notify);
  void RestoreSelection(const WaveformSelection& selection, bool notify);
  void SelectMarkerRegion(const WaveformMarker& marker, bool extend);
  bool GetSelectionRect(WaveRect* rect) const;
  bool IsOnSelectionEdge(QPoint point) const;
  void SetEditCursor(int frame, bool drawNow);
  void GoToFrame(int frame, bool moveCursor);
  void SetPlayCursor(int frame, bool follow);
  void InvalidateFrameColumn(int frame);
  int FindZeroCrossing(int frame, int channel, bool forward) const;
  int SnapFrame(int mode, const WaveformSelection& request, bool snapStart, WaveformMarker* marker) const;
  int FindMarkerSnapPoint(const std::vector<WaveformMarker>& sorted, int frame, bool forward,
                          WaveformMarker* out) const;
  bool HasShownMarkers() const;
  int FindAdjacentMarker(int type, int frame, bool forward, bool skipHidden) const;
  const WaveformMarker* FindPartnerLoopMarker(const WaveformMarker& marker) const;

  // --- drawing
  void BuildPeakCache();
  void BuildPoints();
  void DrawEditCursor();
  void InvertEditCursor(bool left, bool right);
  // Paints the whole client area into the painter (the paint handler's
  // buffer, or a printer's page).
  void Render(QPainter* painter);

  // --- hooks of subclasses
  virtual void OnDragBegin(QPoint point, bool controlKey, bool shiftKey);
  virtual void OnDrag(QPoint point, bool startAutoScroll);
  virtual void OnDragEnd(QPoint point);
  virtual void Notify(int code, bool send);

  // The auto-scroll step, as the drag timer runs it.
  void OnAutoScrollTimer();
  // One auto-scroll step towards a pointer (display coordinates) that another
  // window tracks, as the time ruler's marker drag does.
  void AutoScrollToward(QPoint pointer);
  bool AutoScrollRunning() const { return autoScrollTimer_ != 0; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void changeEvent(QEvent* e) override;

  // The zones of a channel-selective stereo display's rows.
  bool InTopZone(QPoint point) const;
  bool InBottomZone(QPoint point) const;
  bool HoldsCapture() const { return captured_; }
  void SetDragging(bool dragging) { dragging_ = dragging; }
  int PressX() const { return pressX_; }
  void SetPressX(int x) { pressX_ = x; }
  void SetDragAnchor(int frame) { dragAnchor_ = frame; }
  // WM_SETCURSOR: the shape for the point; false for the window's default.
  virtual bool UpdateCursorShape(QPoint point);
  void Invalidate();
  void InvalidateRect(const WaveRect& r);
  // The pixel distance of a frame difference at the current zoom.
  int PixelDistance(int frames) const;

 private:
  void LayoutChannels();
  void RecomputeVisibleRange();
  void GrowPointBuffer();
  void AfterNewData();
  void StoreData(const void* left, uint32_t frameCount, uint32_t channelCount, const void* right, bool is16Bit);
  void UpdateRulers();
  void UpdateRuler(int id);
  float VerticalOffsetLimit() const;
  void ClampVerticalOffset();
  int ClampFrame(int frame) const;
  void DiscardSkinBackground();
  void StopAutoScroll();
  template <class T>
  void BuildPeaksOf(const T* channels[2], std::vector<T>* peaks, T initialMin, T initialMax);
  template <class T>
  void BuildPointsOf(const T* channels[2], const std::vector<T>& peaks, float fullScale);
  template <class T>
  int ZeroCrossingOf(const T* samples, int frame, bool forward, double threshold) const;
  template <class T>
  int SnapCrossingOf(const T* samples, int frame, bool after, double threshold) const;
  void DrawChannel(QPainter* p, int channel, const WaveRect& selection);
  const WaveformMarkerVisibility* MarkerVisibility() const;
  const void* ChannelData(int channel) const { return channel == 0 ? left_ : right_; }
  double ThresholdInFrameUnits() const;

  const void* left_ = nullptr;
  const void* right_ = nullptr;
  uint32_t sampleCount_ = 0;
  uint32_t channelCount_ = 1;
  bool is16Bit_ = false;
  std::vector<QPoint> points_;
  int pointCapacity_ = 0;
  WaveformMarkerList* markers_ = nullptr;
  int zoom_ = 1;
  int verticalLevel_ = 0;
  float verticalGain_ = 1.0f;
  int firstVisible_ = 0;
  int lastVisible_ = 0;
  int visibleCount_ = 0;
  float verticalOffset_ = 0.0f;
  bool pointsValid_ = false;
  float zeroThreshold_ = 1.0f / 512.0f;
  bool followingPlay_ = false;
  float levelMinimum_ = -1.0f;
  float levelMaximum_ = 1.0f;
  int selectionStart_ = -1;
  int selectionEnd_ = -1;
  int editCursor_ = -1;
  bool leftSelected_ = true;
  bool rightSelected_ = true;
  bool channelSelective_ = false;
  QCursor leftOnlyCursor_, rightOnlyCursor_, leftEdgeCursor_, rightEdgeCursor_;
  std::vector<WaveRect> rows_;
  QCursor edgeCursor_{Qt::SizeHorCursor};
  int dragAnchor_ = -1;
  int pressX_ = -1;
  bool dragging_ = false;
  int autoScrollTimer_ = 0;
  std::vector<int16_t> peaks16_;
  std::vector<float> peaksFloat_;
  uint32_t peakEntries_ = 0;
  QColor Pen(WaveColour which) const { return WaveformColour(Colour(which)); }
  std::array<int32_t, static_cast<size_t>(WaveColour::Count)> colours_{};
  std::vector<int32_t> markerColours_;
  QColor highlightedMarker_;
  bool gridEnabled_ = true;
  QImage* skinBackground_ = nullptr;
  uint32_t skinBitmapId_ = 0;
  DibImage* skin_ = nullptr;
  int playCursor_ = -1;
  WaveformRulerMap* rulers_ = nullptr;
  bool active_ = false;
  int snapMode_ = kSnapNone;
  bool peakCacheEnabled_ = true;

  bool captured_ = false;
  QPoint lastPointer_;
  bool editCursorShown_ = false;
  int editCursorX_ = -1;
  bool editCursorLeft_ = true, editCursorRight_ = true;
};

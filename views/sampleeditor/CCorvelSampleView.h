#pragma once
#include <QPointer>
// The sample editor: the editor view of one sample of the sampler's memory.
// It shows the sample as a zoomable waveform with an overview, a time ruler,
// a level ruler and the strip that marks the visible range; a row of fields
// for the current loop and the selection; and plays the sample. It never
// touches the bank sample: it works on an editable float copy, and every
// change is an undoable command through ExecuteDspCommand, after which the
// copy is made again from the bank.
#include <QFont>
#include <memory>
#include <vector>

#include "controls/CDibToolTip.h"
#include "views/base/CCorvelEditorView.h"
#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/SampleEditorControls.h"
#include "views/sampleeditor/WaveformMarker.h"

class CCorvelEditSample;
class CMemorySampleUiBridge;
class CorvelMemorySampleNode;
class CWaveformOverview;
class CWaveformHorizontalRuler;
class CWaveformVerticalRuler;
class CWaveformOverviewRuler;
class CCorvelPlainButton;
class CZoomInButton;
class CZoomOutButton;
class CDibScrollbar;
class QMenu;

// The view's state kept in the sample's bridge between two showings.
struct SampleViewState {
  int zoom = 0;
  int verticalLevel = 0;
  int firstVisible = 0;
  int selectionStart = -1;
  int selectionEnd = -1;
  int editCursor = -1;
  bool left = true, right = true;
  bool lengthLock = false;
  int snapMode = 0;
  float zeroThreshold = 1.0f / 512.0f;
  float noteSensitivity = 0.75f;
  int sensitivityLevel = 3;
  bool coarse = true;
  bool noteMarkers = false;
  bool loopMarkers = true;
  bool beatMarkers = false;
  bool thresholdShown = false;
  int currentLoop = 0;
  bool loopPlay = false;
};

class CCorvelSampleView : public CCorvelEditorView {
 public:
  enum ControlId : int {
    kIdDisplay = 100,
    kIdOverview = 101,
    kIdTimeRuler = 102,
    kIdLevelRuler = 103,
    kIdOverviewStrip = 104,
    kIdHScroll = 105,
    kIdVScroll = 106,
    kIdZoomIn = 107,
    kIdZoomOut = 108,
    kIdLevelZoomIn = 109,
    kIdLevelZoomOut = 110,
    kIdZoomFit = 111,
    kIdLoopOn = 112,
    kIdLoopInRelease = 113,
    kIdLoopNumberField = 114,
    kIdLoopNumber = 115,
    kIdLoopStartField = 116,
    kIdLoopStart = 117,
    kIdLoopEndField = 118,
    kIdLoopEnd = 119,
    kIdLoopLengthField = 120,
    kIdLoopLength = 121,
    kIdLengthLock = 122,
    kIdSelStartField = 124,
    kIdSelStart = 125,
    kIdSelEndField = 126,
    kIdSelEnd = 127,
    kIdSensitivityField = 128,
    kIdSensitivity = 129,
    kIdCoarse = 130,
    kIdTriplet = 131,
  };
  enum SampleCommand : int {
    kCmdTruncate = 32874,
    kCmdFade = 32875,
    kCmdNormalize = 32876,
    kCmdReverse = 32877,
    kCmdSwapChannels = 32879,
    kCmdAdjustGain = 32880,
    kCmdDcFilter = 32881,
    kCmdStop = 32882,
    kCmdPlayFromStart = 32883,
    kCmdPlayFromCursor = 32884,
    kCmdLoopPlay = 32885,
    kCmdGoToStart = 32886,
    kCmdGoToEnd = 32887,
    kCmdGoToSelectionStart = 32888,
    kCmdGoToSelectionEnd = 32889,
    kCmdZoomIn = 32890,
    kCmdZoomOut = 32891,
    kCmdZoomToSelection = 32892,
    kCmdZoomToAll = 32893,
    kCmdSelectLoop = 32894,
    kCmdSelectAll = 32895,
    kCmdSelectAllToo = 32827,
    kCmdZoomInVertically = 32896,
    kCmdZoomOutVertically = 32897,
    kCmdSampleRate = 32898,
    kCmdTimeCompress = 32899,
    kCmdPitchShift = 32900,
    kCmdBitReduction = 32901,
    kCmdLoopProcessing = 32902,
    kCmdToMono = 32903,
    kCmdToStereo = 32904,
    kCmdGoToLoopStart = 32828,
    kCmdGoToLoopEnd = 32829,
    kCmdSpectramesh = 33304,
    kCmdCentrisol = 33307,
    kCmdNoSnap = 32998,
    kCmdSnapZero = 32953,
    kCmdSnapMarkers = 32997,
    kCmdTimeSamples = 41001,
    kCmdTimeSeconds = 41002,
    kCmdTimeBars = 41006,
    kCmdLevelPercent = 41003,
    kCmdLevelDecimal = 41004,
    kCmdLevelDb = 41005,
    kCmdShowGrid = 41013,
    kCmdShowBeatMarkers = 41015,
    kCmdShowLoopMarkers = 41016,
    kCmdShowNoteMarkers = 41017,
    kCmdShowThreshold = 41018,
    kCmdAutoscroll = 41019,
    kCmdMakeLoopFromSelection = 32995,
    kCmdDeleteCurrentLoop = 32999,
    kCmdDeleteAllLoops = 33000,
    kCmdLoopStartPrevZero = 32823,
    kCmdLoopStartNextZero = 32824,
    kCmdLoopEndPrevZero = 32825,
    kCmdLoopEndNextZero = 32826,
    kCmdCut = 57635,
    kCmdCopy = 57634,
    kCmdPaste = 57637,
    kCmdDelete = 32789,
    kCmdBeatAnalysis = 32987,
    kCmdShiftBeatsLeft = 33302,
    kCmdShiftBeatsRight = 33303,
    kCmdClearBeats = 33001,
    kCmdExportTempoMap = 33312,
    kCmdMarkerSelect = 41007,
    kCmdMarkerGoTo = 41008,
    kCmdAddNoteMarker = 41021,
    kCmdAddBeatMarker = 41022,
    kCmdDeleteMarker = 41023,
    kCmdShowMarkerAlways = 41014,
    kCmdAddLoop = 41020,
    kCmdContextZoomIn = 41010,
    kCmdContextZoomOut = 41009,
    kCmdContextLevelZoomIn = 41012,
    kCmdContextLevelZoomOut = 41011,
    kCmdZoomToSample = 32952,
    kCmdMidiAudition = 32951,
    kCmdPlayToggleKey = 33305,
    kCmdDuplicateLoop = 32996,
    kCmdAutocorrelateLoop = 32819,
    kCmdBeatParameters = 41024,
  };
  static constexpr int kCursorTimerId = 6201969;
  static constexpr int kCursorTimerMs = 40;
  static constexpr int kLevelScrollUnits = 208;

  struct Controls {
    CCorvelPlainButton* loopOn = nullptr;
    CCorvelPlainButton* loopInRelease = nullptr;
    CSampleEditorLoopNumberEdit* loopNumberField = nullptr;
    CSampleEditorLoopNumberSpinner* loopNumber = nullptr;
    CSampleEditorLargeEdit* loopStartField = nullptr;
    CSampleEditorLocationSpinner* loopStart = nullptr;
    CSampleEditorLargeEdit* loopEndField = nullptr;
    CSampleEditorLocationSpinner* loopEnd = nullptr;
    CSampleEditorLargeEdit* loopLengthField = nullptr;
    CSampleEditorLocationSpinner* loopLength = nullptr;
    CCorvelPlainButton* lengthLock = nullptr;
    CSampleEditorTempoDisplay* tempo = nullptr;
    CCorvelPlainButton* triplet = nullptr;
    CSampleEditorLargeEdit* selStartField = nullptr;
    CSampleEditorLocationSpinner* selStart = nullptr;
    CSampleEditorLargeEdit* selEndField = nullptr;
    CSampleEditorLocationSpinner* selEnd = nullptr;
    CWaveformOverview* overview = nullptr;
    CWaveformOverviewRuler* strip = nullptr;
    CWaveformVerticalRuler* levelRuler = nullptr;
    CWaveformHorizontalRuler* timeRuler = nullptr;
    CSampleEditorSensitivityEdit* sensitivityField = nullptr;
    CSensitivitySpinner* sensitivity = nullptr;
    CCorvelPlainButton* coarse = nullptr;
    CCorvelHorizontalScrollbar* hscroll = nullptr;
    CZoomInButton* zoomIn = nullptr;
    CZoomOutButton* zoomOut = nullptr;
    CCorvelVerticalScrollbar* vscroll = nullptr;
    CZoomInButton* levelZoomIn = nullptr;
    CZoomOutButton* levelZoomOut = nullptr;
    CZoomCenterButton* zoomFit = nullptr;
    CWaveformDisplay* display = nullptr;
  };

  CCorvelSampleView(CCorvelDoc* doc, QWidget* parent);
  ~CCorvelSampleView() override;
  static const CorvelViewClass* Class();

  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void OnBindNodeView(quintptr uiObject) override;
  void ReleaseNodeView() override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;
  void OnUpdate(int hint, const CCorvelHint* object) override;

  const Controls& Ctl() const { return c_; }
  CCorvelEditSample* EditSample() const { return edit_.get(); }
  const WaveformMarkerList& Markers() const { return markers_; }
  int CurrentLoop() const { return currentLoop_; }
  // The frame's active view changed (activated and deactivated are the same
  // view when only the window's activation changed): the selection colours
  // follow, and an activated view takes the focus and shows its cursors.
  void OnActivateView(bool activate, const QWidget* activated, const QWidget* deactivated);
  bool IsActiveView() const { return active_; }
  bool LengthLocked() const { return lengthLock_; }
  bool LoopPlay() const { return loopPlay_; }
  bool Autoscroll() const { return autoscroll_; }
  int RefreshScope() const { return refreshScope_; }
  bool CursorTimerRunning() const { return cursorTimer_ != 0; }
  // The sample's number in the bank, -1 while none is bound.
  int SampleNumber() const;
  bool ReadOnly() const;

  // Runs one command that changes frames, loops or markers of the sample
  // (null: only the selection is clamped and the view refreshed).
  bool ExecuteDspCommand(class CorvelDspCommand* command, bool stopAudition);
  // A command that changes no frames (loops, markers) submitted as it is.
  bool SubmitCommand(::Command* command, int scope);
  void UpdateCursorFromPlayer();
  // Without beat markers the bars-and-beats unit has nothing to count: the
  // time ruler falls back to sample frames.
  void FallBackFromBarsWithoutBeats();
  void ReloadEditSample();
  void LoadSettings();
  void SaveSettings();

  // --- what the notifications run
  void ZoomInStep();
  void ZoomOutStep();
  void LevelZoom(int step);
  // Moves the display's and the overview's edit cursor there and centres both on it.
  void GoToFrameWithCursors(int frame);
  void OnFocusChanged(QWidget* old, QWidget* now);
  void ZoomToFitButton();
  void SetLoopPoint(int which, int frame);
  void NudgeLoopPoint(int which, bool forward, bool commit);
  void CommitLoopPoints();
  bool HasZeroCrossingForLoopPoint(bool start, bool forward) const;
  void SelectLoopByRange(int start, int end);
  // New loops (start, end one past the last frame), one undo step.
  void AddLoops(const std::vector<std::pair<int, int>>& ranges);
  void TogglePlayback(bool whole, int key);
  // The view's sample plays: its own audition, or one of the same bank sample started elsewhere.
  bool IsAuditioningThisSample() const;
  // The view's own copy plays.
  bool OwnAuditionSounds() const;
  // One wheel message; says whether the view took it.
  bool OnWheel(int delta, bool ctrl, QPoint viewPoint);
  void ApplySelectionFields();
  void OnDisplaySelectionChanged();
  void OnDisplayDoubleClick(QPoint viewPoint);
  void CommitBeatMarkerMove(const WaveformMarker& marker);
  void CommitNoteMarkerMove(const WaveformMarker& marker);
  // One MIDI message (status in bits 0-7, data in 8-15 and 16-23) that plays the sample; 1 for a note.
  int OnMidiToSampleView(uint32_t packed);
  int HeldKey() const { return heldKey_; }

  // The frame and the marker the context menu's commands act on (as a right click leaves them).
  // level: the level under the click, -2 when there is none.
  void SetContextPoint(int frame, const WaveformMarker* marker, float level = -2.0f);
  float ContextLevel() const { return contextLevel_; }
  int ContextFrame() const;
  // Writes the beat markers' tempo changes of the selection (or the whole sample); false when nothing was written.
  bool ExportTempoMap();
  // The level the selection (or the whole sample) can be raised by, as the Adjust Gain dialog shows it.
  QString HeadroomText() const;
  // The menu of the child under a point (time ruler, level ruler, waveform), its items' states set; null elsewhere.
  std::unique_ptr<QMenu> BuildContextMenu(QPoint viewPoint);

  // --- the fields
  void UpdateLoopNumberField();
  void UpdateLoopFields();
  void UpdateLoopFieldRanges();
  void UpdateLoopLengthField();
  void UpdateSelectionFields();
  void ShowSensitivity();
  // The current loop becomes the loop a playing audition repeats, and the
  // one the next one will (unless Loop Play loops the selection instead).
  void SyncAuditionLoop();
  // While a loop point moves: the playing audition follows it, its loop
  // kept eight frames long by moving back the end that did not move.
  void RefreshAuditionLoop();

 protected:
  void CreateControls() override;
  void ConnectControls() override;
  void BindParameters() override {}
  void UpdateControlStates() override;
  int TemplateTitleId() override { return 345; }
  bool ReadValues(const uint64_t*, ControlValue*, int) override { return false; }
  ::Command* CreateSetCommand(int, const ParameterChange*, uint16_t, uint16_t) override { return nullptr; }
  void RefreshObjectState() override { ReloadEditSample(); }
  void Shutdown() override {
    OnEngineStopping();
    sampleUi_ = nullptr;
    node_ = nullptr;
  }
  void OnBoundNodeGone() override;
  void OnHint10() override { OnEngineStopping(); }
  void OnHint11() override { OnEngineRestarted(); }
  bool event(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  struct LoopMarkers {
    WaveformMarker* start = nullptr;
    WaveformMarker* end = nullptr;
  };
  LoopMarkers CurrentLoopMarkers();
  // The current loop's first and last frame, as playback starts from them.
  void CacheCurrentLoop();
  bool OnNotification(int id, int code);
  bool OnProcessingCommand(int id);
  bool OnClipboardCommand(int id);
  bool OnMarkerCommand(int id);
  bool CutCoversWholeSample() const;
  bool DuplicateFits() const;
  bool ProcessingEnabled(int id) const;
  bool HasValidSelection() const;
  void OnEngineStopping();
  void OnEngineRestarted();
  void TakeBridge(CCorvelUiBridge* ui);
  void ApplyState();
  void StoreState();
  void StopAudition();
  void ReleaseEdit();
  // Lets go of the bound sample: its markers, its edit copy and its node.
  void DropBoundSample();
  void BracketSelection(int start, int end, int cursor, bool left, bool right);
  bool HandleKey(QKeyEvent* e);
  CorvelNexus* Hub() const;

  Controls c_;
  WaveformRulerMap rulers_;
  WaveformMarkerList markers_;
  QFont viewFont_;
  int refreshScope_ = 0;
  int cursorTimer_ = 0;
  // One tip window for both rulers; each ruler is its own tool and gives its text when shown.
  CDibToolTip* rulerTip_ = nullptr;
  DibToolInfo timeRulerTool_, levelRulerTool_;
  CMemorySampleUiBridge* sampleUi_ = nullptr;
  CorvelMemorySampleNode* node_ = nullptr;
  std::unique_ptr<CCorvelEditSample> edit_;
  SampleViewState state_;
  bool playWhole_ = false;
  bool loopPlay_ = false;
  int cacheStart_ = -1, cacheLast_ = -1;
  bool cacheFlag_ = false;
  bool lengthLock_ = false;
  bool active_ = false;
  // The view had the focus last of its window's widgets: the frame's active view.
  bool frameActive_ = false;
  QPointer<QWidget> lastFocus_;
  bool autoscroll_ = true;
  int currentLoop_ = 0;
  int contextFrame_ = -1;
  float contextLevel_ = -2.0f;
  WaveformMarker* contextMarker_ = nullptr;
  int wheelRemainder_ = 0;
  bool gridShown_ = true;
  int heldKey_ = 60;
  bool sustain_ = false;
  int blinkTicks_ = 0;
};

#pragma once
// "Acquire / Chop Samples": one long piece of audio (recorded here, loaded
// from a file or dropped) shown as a waveform, cut into regions by a level
// gate or by dragging on the waveform, the regions named and keyed in a
// list, and then turned into samples of the bank (one undoable import) or
// into audio files. Each region is also a pair of markers on the waveform
// that the time ruler drags.
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CorvelMessageEndpoints.h"
#include "dialogs/AcquireRegions.h"
#include "dialogs/CImportListDialog.h"
#include "views/sampleeditor/WaveformMarker.h"
#include "views/sampleeditor/WaveformRuler.h"

class AcquisitionManager;
class AcquisitionListItem;
class CAcquireDialogOverviewRuler;
class CCorvelInstrumentUiBridge;
class CCorvelSample;
class CorvelNexus;
class CorvelUpDown;
class CRestrictedEdit;
class CWaveformDisplay;
class CWaveformHorizontalRuler;
class CWaveformOverview;
class CWaveformVerticalRuler;
class QMenu;
class QPushButton;
class QScrollBar;

class CAcquireDialog : public CorvelMessageWindow<CImportListDialog> {
 public:
  static constexpr char16_t kSection[] = u"Acquire Samples";
  static constexpr int kTimerId = 5021970;
  static constexpr int kTimerMs = 50;

  // Control ids, as the notifications name their senders.
  enum ControlId : int {
    kIdOverview = 520,
    kIdOverviewStrip = 529,
    kIdTimeRuler = 522,
    kIdLevelRuler = 631,
    kIdDisplay = 519,
    kIdVScroll = 628,
    kIdVZoomIn = 629,
    kIdVZoomOut = 630,
    kIdHScroll = 521,
    kIdZoomIn = 523,
    kIdZoomOut = 525,
    kIdZoomAll = 632,
    kIdPlay = 649,
    kIdPlayFromStart = 650,
    kIdStop = 651,
    kIdLockAll = 652,
    kIdLockNone = 653,
    kIdSelectAll = 654,
    kIdSelectNone = 656,
    kIdRecord = 611,
    kIdLoad = 645,
    kIdTonegrab = 655,
    kIdLevel = 612,
    kIdLevelSpin = 617,
    kIdPrePost = 614,
    kIdPrePostSpin = 619,
    kIdHold = 613,
    kIdHoldSpin = 618,
    kIdApply = 646,
    kIdSetKeys = 647,
    kIdSetNames = 648,
    kIdDelete = 527,
    kIdToSampler = 615,
    kIdToFiles = 616,
    kIdDone = 2,
  };
  // Context menu commands.
  enum MenuCommand : int {
    kCmdRulerSamples = 41001,
    kCmdRulerSeconds = 41002,
    kCmdContextZoomOut = 41009,
    kCmdContextZoomIn = 41010,
  };
  // Messages the dialog shows.
  enum Message : int {
    kMsgRecordingUnprocessed = 124,
    kMsgOverlappingRegions = 160,
    kMsgUnsavedRegions = 161,
    kMsgNoInputs = 201,
    kMsgFileExists = 202,
    kMsgCannotImportRegions = 204,
  };

  // bridge: the instrument the regions go into (may be null: no To Sampler);
  // path: a file to start from, or empty.
  CAcquireDialog(CCorvelInstrumentUiBridge* bridge, std::u16string path, bool putOnChannel, QWidget* parent);
  ~CAcquireDialog() override;

  // The record dialog, run over the dialog's acquisition manager: whether
  // it recorded something. Unset: "&Record..." does nothing (plug-in build).
  using RecordRunner = std::function<bool(QWidget* owner, AcquisitionManager* manager)>;
  static void SetRecordRunner(RecordRunner runner);
  // The auto-sampler, run the same way: whether it recorded a take, and
  // whether its run played the whole plan, so that the take may be cut by
  // the plan. Unset: "&Tonegrab..." does nothing.
  struct TonegrabOutcome {
    bool recorded = false;
    bool wholeRun = false;
  };
  using TonegrabRunner = std::function<TonegrabOutcome(QWidget* owner, AcquisitionManager* manager)>;
  static void SetTonegrabRunner(TonegrabRunner runner);

  // --- PersistentDialog
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return kSection; }

  // --- the source
  void AttachSource(bool recordingUnprocessed);
  // Loads the file as the source; false (and no source) when it does not read.
  bool LoadSource(const std::filesystem::path& file);
  // Takes a sample over as the source (a test's generated audio, an
  // auto-sampled take).
  void AdoptSource(std::unique_ptr<CCorvelSample> sample, bool recordingUnprocessed);
  CCorvelSample* Source() const;
  AcquisitionManager* Manager() const { return manager_.get(); }
  uint32_t EngineRate() const;

  // --- commands
  void OnLoad();
  void OnDropFiles(const std::vector<std::u16string>& paths);
  void OnRecord();
  void OnTonegrab();
  // What follows an auto-sampler's run: a take of a whole run becomes the
  // source, is cut by the current plan and goes on to To Sampler; any other
  // take becomes the source uncut.
  void TakeTonegrabRun(const TonegrabOutcome& outcome);
  // One region per note and layer (and release) of the current plan, added
  // to the list with its markers; nothing without a plan.
  void BuildTonegrabRegions();
  void OnPlay();
  void OnPlayFromStart();
  void OnStop();
  bool IsPlaying() const;
  void OnTimer();
  void OnCancel();
  void UpdateControls();

  // --- gate level
  bool OnLevelSpin(int delta);
  void OnLevelEdited();
  void OnLevelDragged();

  // --- regions (list and markers)
  void OnApplyGate();
  void OnSelectionEnded();
  void OnWaveformDoubleClick(int x);
  void OnListClickAt(int item, int column, bool onLockBox);
  void OnSetKeys();
  void OnSetNames();
  void NameRegions(const std::u16string& base, bool includeKey);
  void OnLockAll(bool locked);
  void OnSelectAll(bool selected);
  void DeleteSelectedItems() override;
  void OnItemEdited(int item, int column) override;
  void OnMarkerGrabbed();
  void OnMarkerMoved();
  void OnMarkerReleased();
  // Adds a row (selected) with its two markers at the end of the list; the
  // regions are then unsaved.
  AcquisitionListItem* AddRegion(const GateRegion& region, bool highlighted);
  void DeleteItem(int item);
  void DeleteAllItems();
  int FindItem(const AcquisitionListItem* row) const;
  AcquisitionListItem* Region(int item) const;
  void SelectRow(int item);
  void ShowRegion(const AcquisitionListItem* row);
  void SortByStartColumn();

  // --- committing
  void OnToSampler();
  void OnToFiles();
  static std::filesystem::path& LastExportFolder();

  // --- navigation
  void OnHScroll(int code, int track);
  void OnVScroll(int code, int track);
  void OnZoomIn();
  void OnZoomOut();
  void OnVerticalZoomIn();
  void OnVerticalZoomOut();
  void OnZoomAll();
  void OnOverviewClick(int x);
  void OnOverviewDoubleClick();
  void OnOverviewRubberBand();
  // The menu for a point over the dialog (dialog coordinates): 924 over
  // the time ruler, 925 over the waveform, 0 elsewhere; sets the context
  // frame and marker.
  int PrepareContextMenu(QPoint point);
  std::unique_ptr<QMenu> BuildContextMenu(int menu);
  void OnContextZoom(bool in);
  void OnRulerUnit(int unit);
  bool OnWheel(int delta, bool control, QPoint point);
  int ContextFrame() const { return contextFrame_; }

  // --- parts, for the dialog's tests
  CWaveformDisplay* Display() const { return display_; }
  CWaveformOverview* Overview() const { return overview_; }
  CWaveformHorizontalRuler* TimeRuler() const { return timeRuler_; }
  CWaveformVerticalRuler* LevelRuler() const { return levelRuler_; }
  CAcquireDialogOverviewRuler* OverviewStrip() const { return strip_; }
  QScrollBar* HScroll() const { return hscroll_; }
  QScrollBar* VScroll() const { return vscroll_; }
  QPushButton* Button(int id) const;
  CRestrictedEdit* LevelEdit() const { return levelEdit_; }
  CorvelUpDown* LevelSpin() const { return levelSpin_; }
  CorvelUpDown* PrePostSpin() const { return preSpin_; }
  CorvelUpDown* HoldSpin() const { return holdSpin_; }
  WaveformMarkerList& Markers() { return markers_; }
  bool RegionsUnsaved() const { return regionsUnsaved_; }
  bool RecordingUnprocessed() const { return recordingUnprocessed_; }
  bool TimerRunning() const { return timer_ != 0; }

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void reject() override { OnCancel(); }
  void accept() override {}

 private:
  void Build();
  void InitDialog();
  void ApplyColours();
  void FitOverview();
  void SetThresholdFromTenths(int tenths);
  bool AskDiscard();
  bool HasInputs() const;
  // The questions before a new take replaces the source.
  bool MayRecord();
  void LetGoOfSource();
  void RunRecorder(const RecordRunner& runner);
  // Appends a row (selected) with its two markers; null when the list refused it.
  AcquisitionListItem* AddRow(std::unique_ptr<AcquisitionListItem> owned, bool highlighted);
  void StartTimer();
  void StopTimer();
  qintptr OnCommand(quintptr wParam, qintptr lParam);
  void OnListStateChanged();
  void OnListItemChanged(QTreeWidgetItem* item);
  bool HandleSpace(QKeyEvent* e, bool down);
  void SyncMarkers(AcquisitionListItem* row);
  void Invalidate();

  CCorvelInstrumentUiBridge* bridge_;
  std::unique_ptr<AcquisitionManager> manager_;
  CWaveformDisplay* display_ = nullptr;
  CWaveformOverview* overview_ = nullptr;
  CAcquireDialogOverviewRuler* strip_ = nullptr;
  CWaveformHorizontalRuler* timeRuler_ = nullptr;
  CWaveformVerticalRuler* levelRuler_ = nullptr;
  QScrollBar* vscroll_ = nullptr;
  QScrollBar* hscroll_ = nullptr;
  std::map<int, QPushButton*> buttons_;
  CRestrictedEdit* levelEdit_ = nullptr;
  CorvelUpDown* levelSpin_ = nullptr;
  CRestrictedEdit* preEdit_ = nullptr;
  CorvelUpDown* preSpin_ = nullptr;
  CRestrictedEdit* holdEdit_ = nullptr;
  CorvelUpDown* holdSpin_ = nullptr;
  WaveformRulerMap rulers_;
  WaveformMarkerList markers_;
  std::u16string initialPath_;
  const WaveformMarker* dragged_ = nullptr;
  int contextFrame_ = -1;
  WaveformMarker contextMarker_;
  bool hasContextMarker_ = false;
  WheelNotches wheel_;
  bool spaceDown_ = false;
  bool regionsUnsaved_ = false;
  bool recordingUnprocessed_ = false;
  int timer_ = 0;
  bool putOnChannel_;
  // The sample editor's Audition From MIDI as it was before the dialog: off while it is open.
  bool savedMidiAudition_ = false;
  bool selectImported_ = true;
  bool initialised_ = false;
  bool syncing_ = false;
};

void CorvelRunAcquireDialog(QWidget* owner, CCorvelInstrumentUiBridge* bridge, const std::u16string& file,
                            bool putOnChannel);

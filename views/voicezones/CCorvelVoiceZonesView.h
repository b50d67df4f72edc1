#pragma once
// The editor view of a preset's voices and sample zones: a grid of eighteen
// rows listing the voices and, for expanded voices, their zones, whose page
// columns change with the eleven page tabs; and below it the detail area that
// edits the lowest selected voice or zone (and, through the change funnel,
// every other selected one). The selection lives in the preset's
// voices-and-zones bridge; the page, the top line and the expanded voices are
// left there when the view lets go of the node.
//
// The controls are a fixed pool: each row has one control of every column
// family, made once; scrolling and paging only rebind, show and hide them.
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"
#include "commands/K7Command.h"
#include "controls/CDibKeyboard.h"
#include "controls/CDibMenuButton.h"
#include "controls/CorvelKnobs.h"
#include "views/base/CCorvelEditorView.h"
#include "views/voicezones/CVoiceZoneDirectionDisplay.h"
#include "views/sampleeditor/WaveformRuler.h"
#include "views/voicezones/CVoiceZoneWaveDisplay.h"
#include "views/voicezones/VoiceZoneButtons.h"
#include "views/voicezones/VoiceZoneControls.h"
#include "views/voicezones/VoiceZoneFields.h"
#include "views/voicezones/VoiceZoneGridControls.h"

class CorvelMemorySampleNode;
class CCorvelInstrumentUiBridge;
class CorvelNode;
class CCorvelSample;
class CWaveformHorizontalRuler;
class CVoiceZoneWaveformVerticalRuler;

// What one visible row of the grid shows.
struct VoiceZoneRow {
  static constexpr uint32_t kNone = 0xFFFF;
  uint32_t voice = kNone;
  uint32_t zone = kNone;  // kNone: the voice itself
  bool voiceRow = false;  // edits the voice (voice rows and one-zone voices)
  bool zoneRow = false;   // edits a zone (zone rows and one-zone voices, zone 0)
  bool selected = false;
  bool Empty() const { return !voiceRow && !zoneRow; }
};

// The grid's lines: one per voice and, under a voice of two or more zones
// that is expanded, one per zone. zoneCounts[v] is voice v's zone count.
int VoiceZoneLineCount(const std::vector<int>& zoneCounts, const std::vector<bool>& expanded);
// Rows 0..n-1 from line top on; rows past the last line are empty.
void FillVoiceZoneRows(const std::vector<int>& zoneCounts, const std::vector<bool>& expanded, int top,
                       VoiceZoneRow* rows, int n);
// The top line that shows the item: the voice's line, or for a zone of an
// expanded voice the line just above the zone's; -1 for no such voice.
int VoiceZoneLineOfItem(const std::vector<int>& zoneCounts, const std::vector<bool>& expanded, uint32_t voice,
                        uint32_t zone);
// A parameter of a voice (zone 0xFFFF) or of a zone, as the view binds it.
constexpr uint64_t VoiceZoneParamId(int number, uint32_t voice, uint32_t zone) {
  return (static_cast<uint64_t>(zone & 0xFFFF) << 32) | (static_cast<uint64_t>(voice & 0xFFFF) << 16) |
         static_cast<uint64_t>(number & 0xFFFF);
}
// The four ends of a range window kept apart: low + low fade + high fade <= high <= 127.
struct WindowLimits {
  int lowMax, lowFadeMax, highMin, highFadeMax;
};
WindowLimits LimitWindow(int low, int lowFade, int high, int highFade);

// What the Explode Region dialog is shown with and what it answers.
struct VoiceZoneExplodeChoice {
  int startKey = 60;
  int placement = 0;  // 0 white keys only, 1 every key
  bool exportMidiFile = false;
  QString path;
  double tempo = 120.0;
};
// The dialog, installed by the program's dialogs (views do not reach them);
// false: cancelled, or no dialog installed.
using VoiceZoneExplodeRunner = std::function<bool(QWidget* owner, int noteCount, VoiceZoneExplodeChoice* choice)>;

class CCorvelVoiceZonesView : public CCorvelEditorView {
 public:
  static void SetExplodeDialog(VoiceZoneExplodeRunner runner);
  static constexpr int kRows = 18;
  static constexpr int kWindows = 8;  // KEY, VEL, RT, CC1..CC5
  static constexpr int kPageRegion = 9;
  static constexpr int kPageDetails = 10;
  static constexpr uint16_t kNone = 0xFFFF;
  // The controller sources a window can follow, in menu order: string id, value.
  struct MenuEntry {
    int stringId;
    int value;
  };
  static const std::array<MenuEntry, 34>& ControllerSources();
  static constexpr int kKeyboardSource = 8;

  CCorvelVoiceZonesView(CCorvelDoc* doc, QWidget* parent);
  ~CCorvelVoiceZonesView() override;
  static const CorvelViewClass* Class();

  // The memory's node of a zone's sample, and of the one chosen zone (or
  // one-zone voice) when its row is shown; null when there is none.
  CorvelNode* FindZoneSampleNode(uint32_t voice, uint32_t zone);
  // The rows' sample displays and the detail area's.
  static constexpr int kRowSampleDisplayId = 131, kDetailSampleDisplayId = 112;
  // A double click on a sample display opens its sample; false for another control.
  bool OpenSampleOfDisplay(int id);
  CorvelNode* SelectedZoneSampleNode();
  // The tip of row r's sample name: the sample's description; empty on a row without a zone.
  QString SampleTipOfRow(int r);
  // The picker the sample buttons run; null without a sampler.
  std::unique_ptr<CDibChoiceDialog> MakeSamplePicker(QWidget* parent) const;
  // The view's own commands (the others reach the bridges).
  enum ViewCommand : int {
    kCmdOpenVoices = 32792, kCmdOpenSample = 32837, kCmdSelectAll = 32827, kCmdPreviousItem = 32994,
    kCmdNextItem = 32993, kCmdNewGroup = 32911, kCmdSelectGroup = 32912, kCmdSortVoicesFirst = 32957,
    kCmdSortVoicesLast = 32964, kCmdSortZonesFirst = 32965, kCmdSortZonesLast = 32971, kCmdClearSolosMutes = 32796,
    kCmdZoomIn = 32890, kCmdZoomOut = 32891, kCmdZoomSelection = 32892, kCmdZoomAll = 32893, kCmdZoomSample = 32952,
    kCmdTimeSamples = 41001, kCmdTimeSeconds = 41002, kCmdTimeBeats = 41006, kCmdLevelPercent = 41003,
    kCmdLevelDecimal = 41004, kCmdLevelDb = 41005, kCmdShowBeatMarkers = 41015, kCmdShowLoopMarkers = 41016,
    kCmdShowNoteMarkers = 41017, kCmdShowThreshold = 41018, kCmdNoSnap = 32998, kCmdSnapZero = 32953,
    kCmdSnapMarkers = 32997, kCmdRegionExplode = 33306,
  };
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;
  // Every mute and solo id of the preset: the voices', and the zones' of
  // voices of two or more zones.
  std::vector<uint64_t> CollectSoloMuteIds() const;
  // The display's zoom one step in or out, as the zoom buttons take it.
  static int ZoomStepIn(int zoom);
  static int ZoomStepOut(int zoom);
  // The shown note markers of the panel's sample that lie in the region's
  // spinners' range, start included, end not.
  int RegionNoteMarkers() const;
  // The sample's tempo where a region starts: its own tempo, replaced by the
  // tempo points from the first up to the first at or after start.
  static double TempoAtRegion(const CCorvelSample& sample, int start);
  // The ruler formats kept in the settings: read when bound, written when released.
  void LoadRulerFormats();
  void SaveRulerFormats();

  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void OnBindNodeView(quintptr uiObject) override;
  void ReleaseNodeView() override;

  // The preset the view edits, or -1.
  int Preset() const;
  CMemoryVoiceZonesUiBridge* ZonesBridge() const;
  int Page() const { return page_; }
  int TopLine() const { return top_; }
  const std::array<VoiceZoneRow, kRows>& Rows() const { return rows_; }
  int DropRow() const { return dropRow_; }
  // The menu a right-button drop asks with: 196 (the row's sample), 200 (a
  // new voice), 201 (new zones); -1 while nothing is accepted.
  int DropMenu() const { return dropMenu_; }
  bool IsExpanded(int voice) const;
  int LineCount() const;
  int DetailFrame() const { return detailFrame_; }
  int EditedSample() const { return editedSample_; }
  // 0 a zone selected; 1 every selected voice has one zone (or nothing
  // selected); 2 otherwise.
  int SelectionKind() const;
  // The detail item: the lowest selected voice and the zone it edits.
  void DetailItem(uint16_t* voice, uint16_t* zone) const;

  // What the user does, as the tabs, the scroll bar, the expand buttons and
  // clicks on rows do it.
  void ShowPage(int page);
  void ScrollToLine(int line);
  void SetExpanded(int voice, bool expanded);
  // A click on row r: its item alone; with ctrl, added or taken away; with
  // shift, the span from the anchor. A press on a control of a row already
  // chosen (fromChild) keeps the selection.
  void ClickRow(int row, bool shift, bool ctrl, bool fromChild);
  // Collapsing a voice whose zones are chosen chooses the voice.
  void SetVoiceExpanded(int voice, bool expanded);
  void ScrollSelectionIntoView();
  // The item of row r alone, as a right click on a row not yet chosen makes it.
  void SelectRowForMenu(int row);
  // The menu of the place under a screen point: a row's kind, or on the
  // region page the time ruler's or the waveform's; the pick runs through the
  // frame (the view, then the bridges).
  void OnContextMenuAt(const QPoint& screenPoint);
  // The menu resource for a view point; 0 where there is none.
  int ContextMenuAt(const QPoint& viewPoint) const;
  enum ContextMenu : int { kMenuVoiceRow = 192, kMenuZoneRow = 254, kMenuVoiceZoneRow = 269, kMenuEmptyRow = 259,
                           kMenuTimeRuler = 194, kMenuRegionEditor = 277 };
  // The row showing the voice's line (zone kNone) or the zone's; -1 none.
  int RowOf(uint32_t voice, uint32_t zone) const;
  // One tick of the drag timer: auto-scroll at the grid's ends, hover expansion.
  void OnDragTimer();
  // After any change of the bridge's selection.
  void OnSelectionChanged(bool scrollIntoView);

  struct Row {
    CVoiceZoneMuteButton* mute = nullptr;
    CVoiceZoneSoloButton* solo = nullptr;
    CVoiceZoneExpandButton* expand = nullptr;
    CVoiceZoneVoiceNumberDisplay* voiceNumber = nullptr;
    CVoiceZoneZoneNumberDisplay* zoneNumber = nullptr;
    CVoiceZoneColonDisplay* colon = nullptr;
    CVoiceZoneGroupEdit* groupEdit = nullptr;
    CVoiceZoneGroupSpinner* group = nullptr;
    CVoiceZoneSampleStrip* sampleStrip = nullptr;
    CVoiceZoneStrip* pageStrip = nullptr;
    CVoiceZoneSampleDisplay* sampleDisplay = nullptr;
    CVoiceZoneSampleButton* sample = nullptr;
    CVoiceZoneDirectionDisplay* directionDisplay = nullptr;
    CCorvelDropdownMenuButton* direction = nullptr;
    CVoiceZoneVolumeSlider* volume = nullptr;
    CCorvelSkinnyPanWheel* pan = nullptr;
    CVoiceZoneSmallEdit* transposeEdit = nullptr;
    CCorvelTransposeSpinner* transpose = nullptr;
    CVoiceZoneSmallEdit* coarseEdit = nullptr;
    CVoiceZoneCoarseTuneSpinner* coarse = nullptr;
    CVoiceZoneLargeEdit* fineEdit = nullptr;
    CCorvelFineTuneSpinner* fine = nullptr;
    CVoiceZoneKeyRangeControl* keyRange = nullptr;
    CVoiceZoneOriginalKeyOverlay* originalKey = nullptr;
    CVoiceZoneVelocityRangeControl* velocity = nullptr;
    CVoiceZoneRegionControl* region = nullptr;
    CVoiceZoneCcRangeControl* ccRange = nullptr;
    CVoiceZoneCcSourceDisplay* ccSourceDisplay = nullptr;
    CCorvelDropdownMenuButton* ccSource = nullptr;
    // The details page: key low, low fade, high, high fade, original key,
    // volume, pan, transpose, coarse, fine.
    std::array<CVoiceZoneEdit*, 10> numberEdit{};
    std::array<CCorvelSpinner*, 10> number{};
    std::vector<QWidget*> set;  // every control of the row
  };
  enum DetailNumber : int { kKeyLow, kKeyLowFade, kKeyHigh, kKeyHighFade, kOrigKey, kVolume, kPan, kTranspose,
                            kCoarse, kFine, kNumberCount };
  struct Detail {
    CVoiceZoneParameterPages* panel = nullptr;
    CVoiceZoneSelectionDisplay* selection = nullptr;
    CVoiceZoneSelectedSampleDisplay* sampleDisplay = nullptr;
    CVoiceZoneSampleButton* sample = nullptr;
    CVoiceZoneDirectionDisplay* directionDisplay = nullptr;
    CCorvelDropdownMenuButton* direction = nullptr;
    CCorvelPlainButton* mute = nullptr;
    CCorvelPlainButton* solo = nullptr;
    CVoiceZoneMediumishEdit* groupEdit = nullptr;
    CVoiceZoneGroupSpinner* group = nullptr;
    CVoiceZoneMediumishEdit* originalKeyEdit = nullptr;
    CCorvelKeySpinner* originalKey = nullptr;
    CVoiceZoneVolumeKnob* volume = nullptr;
    CVoiceZoneLargishEdit* volumeEdit = nullptr;
    CVoiceZonePanKnob* pan = nullptr;
    CVoiceZoneLargishEdit* panEdit = nullptr;
    CCorvelTransposeKnob* transpose = nullptr;
    CVoiceZoneLargishEdit* transposeEdit = nullptr;
    CCorvelCoarseTuneKnob* coarse = nullptr;
    CVoiceZoneLargishEdit* coarseEdit = nullptr;
    CCorvelFineTuneKnob* fine = nullptr;
    CVoiceZoneLargishEdit* fineEdit = nullptr;
    std::array<CVoiceZoneCcSourceDisplay*, 5> ccSourceDisplay{};
    std::array<CCorvelDropdownMenuButton*, 5> ccSource{};
    std::array<CVoiceZoneMediumEdit*, 32> windowEdit{};  // 4w + v
    std::array<CCorvelRangeSpinner*, 32> window{};
    CVoiceZoneRegionEdit* regionStartEdit = nullptr;
    CVoiceZoneRegionSpinner* regionStart = nullptr;
    CVoiceZoneRegionEdit* regionEndEdit = nullptr;
    CVoiceZoneRegionSpinner* regionEnd = nullptr;
    CVoiceZoneWaveDisplay* wave = nullptr;
    CWaveformHorizontalRuler* timeRuler = nullptr;
    CVoiceZoneWaveformVerticalRuler* levelRuler = nullptr;
    CVoiceZoneWaveScrollbar* waveScroll = nullptr;
    CZoomInButton* zoomIn = nullptr;
    CZoomOutButton* zoomOut = nullptr;
    CVoiceZoneMediumEdit* sensitivityEdit = nullptr;
    CSensitivitySpinner* sensitivity = nullptr;
    CCorvelPlainButton* beats = nullptr;
    CBigKeyboard* keyboard = nullptr;
    std::vector<QWidget*> set;  // every control of the detail area
  };
  const std::array<Row, kRows>& RowControls() const { return row_; }
  const Detail& DetailControls() const { return d_; }
  CVoiceZoneGridTabs* Tabs() const { return tabs_; }
  CVoiceZoneGridLabels* GridLabels() const { return labels_; }
  CVoiceZoneScrollbar* GridScrollbar() const { return scroll_; }

 protected:
  void CreateControls() override;
  void ConnectControls() override;
  void BindParameters() override;
  void UpdateControlStates() override;
  int TemplateTitleId() override { return 350; }
  bool ReadValues(const uint64_t* ids, ControlValue* values, int count) override;
  Command* CreateSetCommand(int count, const ParameterChange* changes, uint16_t voice, uint16_t zone) override;
  void ResetScroll() override;
  void BeforeControlNotify(ValuedControl* control, int code, int index) override;
  void AfterControlNotify(ValuedControl* control, int code, int index) override;
  void RefreshObjects(CorvelTag folder) override;
  void MarkMixedSelection() override;
  void OnMidiEditMode(bool on) override;
  bool OnMidiMessage(uint32_t message) override;
  void OnObjectsAddedDeleted(const ChangeRecord& record) override;
  void AfterFontsAssigned() override;
  void OnGestureBegin(ValuedControl* control) override;
  void DrawOverlay(QPainter& p) override;
  void AfterValuesRead() override;
  void OnCreateHook() override;
  void RefreshObjectState() override;
  void Shutdown() override;
  bool event(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void TakeBridge(CCorvelUiBridge* ui);
  // The region page's waveform: the detail zone's sample, copied through the
  // hub's edit agent; nothing for several items or no sample.
  void LoadSelectedZoneWaveform();
  void ReleaseWaveform();
  void UpdateWaveScrollbar();
  // The panel's markers, sensitivity, zoom, position and snap, kept in the bridge between visits.
  void ApplyPanelState();
  void StorePanelState();
  // The beats button's mode: the spinner's range and the ruler's note filter follow.
  void SetCoarseSensitivity(bool coarse);
  void OnSensitivityChanged();
  // Drops: the row outlined under a drag, the keyboard's key under a point
  // (-1 none), the answer to a drag of count items at a point.
  void SetDropRow(int row);
  int KeyAt(const QPoint& point) const;
  int DropFeedback(const QPoint& point, int count);
  // The drop menu the answer goes with, kept where the base looks for it too.
  void SetDropMenu(int menu);
  // After a right-button drag, whether the user took the drop menu's command.
  bool DropConfirmed(const QPoint& point);
  // Nodes of one kind: memory samples, or samples from outside the memory
  // (bank files, the Library, CD banks, audio files) that come in first.
  int DragOverNodes(const std::vector<CorvelNode*>& nodes, const QPoint& point);
  bool DropNodes(const std::vector<CorvelNode*>& nodes, const QPoint& point);
  // The memory's bridge once it agrees to take new samples, or null.
  CCorvelInstrumentUiBridge* MemoryForNewSamples();
  // Free sample numbers for count new samples: a run when there is one.
  bool AllocateSampleNumbers(int count, std::vector<uint16_t>* numbers) const;
  // The commands that bring the dropped samples into the numbers, item by item.
  bool MergeDroppedBankSamples(const std::vector<CorvelNode*>& nodes, const std::vector<uint16_t>& numbers,
                               CommandList& list);
  bool MergeDroppedCdSamples(const std::vector<CorvelNode*>& nodes, const std::vector<uint16_t>& numbers,
                             CommandList& list);
  bool BuildImportBatch(const std::vector<std::u16string>& paths, const std::vector<uint16_t>& numbers,
                        CommandList& list);
  int DragOverFiles(const std::vector<std::u16string>& files, const QPoint& point);
  bool DropFiles(std::vector<std::u16string> files, const QPoint& point);
  bool AppendZoneCommands(CommandList& list, const std::vector<uint16_t>& numbers, const std::vector<int>& keys,
                          uint16_t voice, int firstZone, bool setKeyRange);
  bool ApplyDroppedSamples(int row, int key, CommandList& list, const std::vector<uint16_t>& numbers,
                           const std::vector<int>& keys);
  // The sample browser shows the node's sample (pushed on the history).
  void ShowSampleNode(CorvelNode* node);
  void StepItem(bool next);
  void RegionExplode();
  void NewGroup();
  // The group all selected voices share; -1 none selected, 0 they differ.
  int SharedGroup() const;
  void SetZoom(int zoom);
  void UpdateZoomButtons();
  bool Submit(Command* command);
  std::vector<int> ZoneCounts() const;
  void FillRows();
  void UpdateExpandButtons();
  void UpdateRowSelectedFlags();
  void UpdateDetailArea();
  void RefreshSelectionDisplay();
  void BindRow(int r, ControlBindings& b);
  void UnbindRow(int r, ControlBindings& b);
  void BindDetailArea(uint16_t voice, uint16_t zone, ControlBindings& b);
  void UnbindDetailArea(ControlBindings& b);
  // The detail area bound for the detail item.
  void BindDetailItem(ControlBindings& b);
  // Reads every id of the set, one Get per object, into its controls; or
  // marks mixed those that show another value.
  void ReadRuns(ControlBindings& b, bool markMixed);
  void RefreshRows();
  // Rebinds the rows (or the detail area) in the view's bindings and in temp;
  // the detail area's values are read, limited and compared.
  void RebindRows(ControlBindings& temp);
  void RebindDetailArea(ControlBindings& temp);
  void OnPageChanged();
  void UpdateScrollRange();
  int RowAt(const QPoint& viewPoint) const;
  bool InDetailSet(const ValuedControl* c) const;
  // The relative change of a gesture applied to another object's values.
  void AddRelativeSets(CommandList& list, ValuedControl* companion, uint16_t voice, uint16_t zone,
                       const std::vector<ParamRecord>& records);
  bool ReadObject(uint16_t voice, uint16_t zone, std::vector<ParamRecord>& records);

  std::array<Row, kRows> row_{};
  Detail d_{};
  CVoiceZoneGridTabs* tabs_ = nullptr;
  CVoiceZoneGridLabels* labels_ = nullptr;
  CVoiceZoneScrollbar* scroll_ = nullptr;
  QWidget* outlines_ = nullptr;  // paints the row outlines above the row controls
  int dropRow_ = -1;
  int dropMenu_ = -1;
  bool rightDrag_ = false;
  int editedSample_ = -1;
  int anchorVoice_ = -1, anchorZone_ = -1;
  int wheelRemainder_ = 0;
  QTimer dragTimer_;
  QPoint hoverPoint_;
  int hoverCount_ = 0;

  ChoiceList sourceChoices_, directionChoices_, sampleChoices_;
  std::array<VoiceZoneRow, kRows> rows_{};
  std::vector<bool> expanded_;
  int page_ = 0;
  int top_ = 0;
  int detailFrame_ = -1;
  bool detailNotify_ = false;
  CVoiceKeySelection keys_;
  QFont tahoma_;
  WaveformRulerMap rulers_;
  WaveformMarkerList markers_;  // the panel's sample's; points into the edit copy
};

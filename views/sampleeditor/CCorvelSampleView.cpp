/*
 * Shows one memory sample for editing, working on a private copy of it held in edit_. Binding a
 * node takes its bridge, restores the view state kept in the bridge's record and loads the copy;
 * releasing the node stores that state again and drops the copy. Commands go through the hub's
 * submit call and are followed by a fresh copy, so the waveform displays, markers, rulers and loop
 * fields are rebuilt from the bank's result. Playback auditions the same copy, and a timer moves
 * the play cursor and blinks the edit cursor. The displays and the hub are given pointers into the
 * copy, so they must be detached before it is freed.
 */
#include "views/sampleeditor/CCorvelSampleView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/BusyCursor.h"
#include "app/CRegistryKey.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelChildControl.h"
#include "app/CorvelMessageBox.h"
#include "browser/CorvelMemoryNodes.h"
#include "controls/CDibCache.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "dsp/CorvelDspCommand.h"
#include "dsp/CorvelDspLoops.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelDataManager.h"
#include "host/hub/CorvelSampleAgents.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformOverviewRuler.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"
#include "views/voicezones/VoiceZoneButtons.h"

namespace {
constexpr int kMinLoopFrames = 8;
constexpr int kStrProcessingSample = 152;

// A QRect built from two points includes its bottom right corner, so one is taken off to make
// right and bottom exclusive: Edges(8, 43, 684, 80) is 676 wide and 37 high.
QRect Edges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

// For controls made in two steps, the constructor and then Create. The parent owns the result, so
// the pointer returned is not to be deleted by its holder as a matter of course.
template <class T>
T* Place(QWidget* parent, QPoint at, int id, uint32_t style = kControlVisible | kControlTabStop) {
  auto* w = new T(parent);
  w->Create(parent, at, id, style);
  return w;
}

// For plain widgets that are placed by a rectangle. The explicit show is needed because a child
// added to a parent that is already visible stays hidden.
template <class T>
T* PlaceWindow(QWidget* parent, QRect r, int id) {
  auto* w = new T(parent);
  w->SetDlgCtrlID(id);
  w->setGeometry(r);
  w->show();
  return w;
}

void SetQuiet(CDibSpinner* s, int v) {
  if (s) s->SetValue(0, ControlValue::Int(v), false, false);
}
// Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2.
int IntOf(const ControlValue& v) {
  if (v.kind == kCorvelValueFloat || v.kind == kCorvelValueDouble) return static_cast<int>(std::trunc(v.AsDouble()));
  return v.AsInt();
}
// A button that does not exist counts as off.
bool On(const CDibButton* b) { return b && IntOf(b->Value(0)) != 0; }
void SetButton(CDibButton* b, bool on) {
  if (b) b->SetValue(0, ControlValue::Int(on ? 1 : 0), false, false);
}

std::u16string SettingsPath() { return CorvelAppRegistryPath() + kCorvelSettingsKey; }

// The process-wide audition is this copy's.
bool Auditioning(const CCorvelEditSample* sample) {
  // The null test comes first because with no copy and no current audition both pointers would be
  // null and compare equal. The cast makes the comparison one between base class pointers.
  return sample && CorvelCurrentAuditionSample() == static_cast<const CCorvelSample*>(sample);
}

// An audition sounds: one is current and the engine's player still plays it.
bool AuditionSounds(CorvelNexus* hub) {
  // A true result also guarantees that the hub and its player exist, which IsAuditioningThisSample
  // relies on when it asks the player for its sample number.
  return CorvelCurrentAuditionSample() && hub && hub->AuditionPlayer() && hub->Execution() &&
         hub->Execution()->AuditionActive();
}
}  // namespace

// The comma expression registers the editor's skins before the base constructor runs, because the
// base is handed the background's skin id.
CCorvelSampleView::CCorvelSampleView(CCorvelDoc* doc, QWidget* parent)
    : CCorvelEditorView((RegisterSampleEditorSkins(), Class()), doc, parent, kSkinSampleEditorBackground) {
  viewFont_ = QFont(QStringLiteral("Tahoma"));
  viewFont_.setPixelSize(12);
  resize(690, 570);
}

CCorvelSampleView::~CCorvelSampleView() {
  // Comes first so that the copy is detached from the hub and the displays while the child
  // controls still exist, and so that the timer is stopped.
  OnEngineStopping();
  // The controls go while the view's members still stand (their going clears the view's pointers).
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  OnDestroy();
}

// The record is a function-local static, so the registration during static initialisation and the
// constructor share one object that is built on first use.
const CorvelViewClass* CCorvelSampleView::Class() {
  static const CorvelViewClass c{"CCorvelSampleView", &CCorvelEditorView::Make<CCorvelSampleView>};
  return &c;
}

namespace {
// The memory sample's bridge names this view by its class name.
[[maybe_unused]] const bool gRegistered = (CorvelRegisterViewClass(CCorvelSampleView::Class()), true);
}  // namespace

CorvelNexus* CCorvelSampleView::Hub() const { return Processor(); }

// Gives -1 with no node bound; ReloadEditSample then fetches no copy.
int CCorvelSampleView::SampleNumber() const { return node_ ? node_->Number() : -1; }

bool CCorvelSampleView::ReadOnly() const { return node_ && node_->HasFlag(kNodeReadOnly); }

// --- building ----------------------------------------------------------------------------

void CCorvelSampleView::CreateControls() {
  c_ = Controls{};
  rulers_.clear();
  QWidget* v = this;
  c_.loopOn = Place<CCorvelPlainButton>(v, {16, 22}, kIdLoopOn);
  c_.loopInRelease = Place<CCorvelPlainButton>(v, {52, 22}, kIdLoopInRelease);
  c_.loopNumberField = Place<CSampleEditorLoopNumberEdit>(v, {103, 21}, kIdLoopNumberField);
  c_.loopNumber = Place<CSampleEditorLoopNumberSpinner>(v, {129, 20}, kIdLoopNumber);
  c_.loopStartField = Place<CSampleEditorLargeEdit>(v, {147, 21}, kIdLoopStartField);
  c_.loopStart = Place<CSampleEditorLocationSpinner>(v, {204, 20}, kIdLoopStart);
  c_.loopEndField = Place<CSampleEditorLargeEdit>(v, {222, 21}, kIdLoopEndField);
  c_.loopEnd = Place<CSampleEditorLocationSpinner>(v, {279, 20}, kIdLoopEnd);
  c_.loopLengthField = Place<CSampleEditorLargeEdit>(v, {297, 21}, kIdLoopLengthField);
  c_.loopLength = Place<CSampleEditorLocationSpinner>(v, {354, 20}, kIdLoopLength);
  c_.lengthLock = Place<CCorvelPlainButton>(v, {371, 21}, kIdLengthLock);
  c_.tempo = Place<CSampleEditorTempoDisplay>(v, {424, 21}, 0xFFFF, kControlVisible);
  c_.triplet = Place<CCorvelPlainButton>(v, {483, 21}, kIdTriplet);
  c_.selStartField = Place<CSampleEditorLargeEdit>(v, {531, 21}, kIdSelStartField);
  c_.selStart = Place<CSampleEditorLocationSpinner>(v, {588, 20}, kIdSelStart);
  c_.selEndField = Place<CSampleEditorLargeEdit>(v, {606, 21}, kIdSelEndField);
  c_.selEnd = Place<CSampleEditorLocationSpinner>(v, {663, 20}, kIdSelEnd);
  c_.overview = PlaceWindow<CWaveformOverview>(v, Edges(8, 43, 684, 80), kIdOverview);
  c_.strip = PlaceWindow<CWaveformOverviewRuler>(v, Edges(8, 80, 684, 88), kIdOverviewStrip);
  c_.levelRuler = PlaceWindow<CWaveformVerticalRuler>(v, Edges(4, 121, 50, 552), kIdLevelRuler);
  c_.timeRuler = PlaceWindow<CWaveformHorizontalRuler>(v, Edges(44, 95, 689, 132), kIdTimeRuler);
  // The map is what ties the rulers to the display: AttachRulers below receives its address, so it
  // must stay a member and is emptied in place when the controls go.
  rulers_[kLevelRulerId] = c_.levelRuler;
  rulers_[kTimeRulerId] = c_.timeRuler;
  rulers_[kOverviewStripId] = c_.strip;
  c_.sensitivityField = Place<CSampleEditorSensitivityEdit>(v, {79, 553}, kIdSensitivityField);
  c_.sensitivity = Place<CSensitivitySpinner>(v, {109, 552}, kIdSensitivity);
  c_.coarse = Place<CCorvelPlainButton>(v, {126, 553}, kIdCoarse);
  c_.hscroll = Place<CCorvelHorizontalScrollbar>(v, {183, 551}, kIdHScroll);
  // Stretched from its own left edge at 183 to the zoom-in button at 638, which makes it 455
  // pixels wide.
  c_.hscroll->resize(638 - 183, c_.hscroll->height());
  c_.zoomIn = Place<CZoomInButton>(v, {638, 551}, kIdZoomIn);
  c_.zoomOut = Place<CZoomOutButton>(v, {654, 551}, kIdZoomOut);
  c_.vscroll = Place<CCorvelVerticalScrollbar>(v, {670, 132}, kIdVScroll);
  c_.vscroll->resize(c_.vscroll->width(), 519 - 132);
  c_.levelZoomIn = Place<CZoomInButton>(v, {670, 519}, kIdLevelZoomIn);
  c_.levelZoomOut = Place<CZoomOutButton>(v, {670, 535}, kIdLevelZoomOut);
  c_.zoomFit = Place<CZoomCenterButton>(v, {670, 551}, kIdZoomFit);
  c_.display = PlaceWindow<CWaveformDisplay>(v, Edges(50, 132, 667, 549), kIdDisplay);
  // The display is made channel-selective: a stereo sample's channels are chosen apart.
  delete c_.display;
  // The first display is deleted before the destroyed handlers further down are connected, so its
  // going does not clear the control pointers. The replacement exists before that loop and gets
  // its own handler and event filter.
  c_.display = new CWaveformDisplay(true, false, v);
  c_.display->SetDlgCtrlID(kIdDisplay);
  c_.display->setGeometry(Edges(50, 132, 667, 549));
  c_.display->show();
  c_.display->AttachRulers(&rulers_);
  c_.strip->SetOverview(c_.overview);
  // Both displays draw the editor's skin behind the waveform, each holding its own reference to it.
  for (CWaveformDisplay* d : {static_cast<CWaveformDisplay*>(c_.display), static_cast<CWaveformDisplay*>(c_.overview)})
    d->SetSkin(kSkinSampleWaveBackground, CDibCache::Acquire(kSkinSampleWaveBackground, 0));
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    w->installEventFilter(this);
    // The base deletes the controls when the document closes: none is reached after that.
    connect(w, &QObject::destroyed, this, [this] {
      // The loss of any one control clears the whole set, not just its own pointer. That is why
      // methods which can run after this test c_.display before they touch the controls.
      c_ = Controls{};
      rulers_.clear();
    });
  }
}

void CCorvelSampleView::ConnectControls() {
  // A provisional range: ReloadEditSample sets the upper end to the number of loops in the copy,
  // and never below 1.
  c_.loopNumber->SetRange(ControlValue::Int(1), ControlValue::Int(2));
  for (CDibSpinner* s : {static_cast<CDibSpinner*>(c_.loopStart), static_cast<CDibSpinner*>(c_.loopEnd),
                         static_cast<CDibSpinner*>(c_.loopLength), static_cast<CDibSpinner*>(c_.selStart),
                         static_cast<CDibSpinner*>(c_.selEnd)})
    s->SetRange(ControlValue::Int(0), ControlValue::Int(1000000));
  LinkEdit(c_.loopNumberField, c_.loopNumber);
  LinkEdit(c_.loopStartField, c_.loopStart);
  LinkEdit(c_.loopEndField, c_.loopEnd);
  LinkEdit(c_.loopLengthField, c_.loopLength);
  LinkEdit(c_.selStartField, c_.selStart);
  LinkEdit(c_.selEndField, c_.selEnd);
  LinkEdit(c_.sensitivityField, c_.sensitivity);
  c_.timeRuler->SetLoopMargin(8);
  for (QWidget* r : {static_cast<QWidget*>(c_.timeRuler), static_cast<QWidget*>(c_.levelRuler)}) r->setFont(viewFont_);
  c_.timeRuler->SetColour(0xE6000000u);
  c_.levelRuler->SetColour(0xE6000000u);
  if (!rulerTip_) rulerTip_ = new CDibToolTip(this);
  timeRulerTool_.toolId = kIdTimeRuler;
  levelRulerTool_.toolId = kIdLevelRuler;
  c_.timeRuler->SetToolTip(rulerTip_, timeRulerTool_);
  c_.levelRuler->SetToolTip(rulerTip_, levelRulerTool_);
  // No selection or cursor until a sample is shown.
  for (CDibSpinner* s : {static_cast<CDibSpinner*>(c_.loopStart), static_cast<CDibSpinner*>(c_.loopEnd),
                         static_cast<CDibSpinner*>(c_.loopLength), static_cast<CDibSpinner*>(c_.selStart),
                         static_cast<CDibSpinner*>(c_.selEnd)})
    SetQuiet(s, -1);
  // The editor's selection in crimson, its selected waveform pale pink: both displays alike.
  for (CWaveformDisplay* d : {static_cast<CWaveformDisplay*>(c_.display), static_cast<CWaveformDisplay*>(c_.overview)}) {
    d->SetColour(WaveColour::SelectionActive, 0x6338BD);
    d->SetColour(WaveColour::SelectionInactive, 0x867C98);
    d->SetColour(WaveColour::SelectedWaveActive, 0xCFCFF1);
    d->SetColour(WaveColour::SelectedWaveInactive, 0xE0E0E0);
  }
  // The small overview has no room for the half-level lines.
  c_.overview->SetColour(WaveColour::HalfLevel, -1);
  // Inactive until the user works in the view: the selection takes the inactive colours.
  c_.display->SetActive(active_);
  c_.overview->SetActive(active_);
  // With the view as receiver, Qt drops this connection by itself when the view is destroyed.
  connect(qApp, &QApplication::focusChanged, this, &CCorvelSampleView::OnFocusChanged);
  // OnEngineRestarted starts the same timer, and the guard keeps a second one from being started
  // whose predecessor's id would be lost.
  if (!cursorTimer_) cursorTimer_ = startTimer(kCursorTimerMs);
}

// --- state ----------------------------------------------------------------------------------

void CCorvelSampleView::UpdateControlStates() {
  // With no data in the display there is nothing to measure, so the controls keep whatever state
  // they had.
  if (!c_.display || !c_.display->HasData()) return;
  CWaveformDisplay* d = c_.display;
  const int zoom = d->Zoom();
  // The zoom number grows as the view zooms out, so zooming in is limited at the low end and
  // zooming out at the high end.
  c_.zoomIn->setEnabled(zoom >= -15);
  c_.zoomOut->setEnabled(zoom < 0x40000);
  c_.levelZoomIn->setEnabled(d->VerticalLevel() < 9);
  c_.levelZoomOut->setEnabled(d->VerticalLevel() > 0);
  const int frames = d->FrameCount();
  const int page = std::min(d->VisibleCount(), frames);
  // The range is that of the first visible frame: 1000 frames with 300 visible scroll from 0 to
  // 700. A sample shorter than the window gives a range of 0 to 0. A line step is ten times a
  // positive zoom, so 40 at zoom 4, and one frame otherwise.
  c_.hscroll->SetScrollInfo(0, std::max(frames - page, 0), page,
                            std::max(1, zoom > 0 ? 10 * zoom : 1));
  const int h = kLevelScrollUnits;
  // A gain of zero or less is taken as 1, which keeps the division below defined.
  const float gain = d->VerticalGain() > 0 ? d->VerticalGain() : 1.0f;
  // The part of the level range that is visible, in scroll units. With levels from -1 to 1, gain 1
  // gives 2h and a range of 0 to 0, so nothing scrolls; gain 4 gives h/2 and a range from -3h/4 to
  // 3h/4, centred on zero.
  const int g = static_cast<int>((d->LevelMaximum() - d->LevelMinimum()) / gain * static_cast<float>(h));
  c_.vscroll->SetScrollInfo(g / 2 - h, h - g / 2, g, 1);
  UpdateLoopFieldRanges();
  const bool readOnly = ReadOnly();
  c_.loopOn->setEnabled(!readOnly);
  c_.loopInRelease->setEnabled(!readOnly);
  if (edit_) {
    // The loop fields need a writable sample that has at least one loop.
    const bool loops = !readOnly && edit_->loopZones && edit_->loopZones->GetCount() > 0;
    for (QWidget* w : {static_cast<QWidget*>(c_.loopNumberField), static_cast<QWidget*>(c_.loopNumber),
                       static_cast<QWidget*>(c_.loopStartField), static_cast<QWidget*>(c_.loopStart),
                       static_cast<QWidget*>(c_.loopEndField), static_cast<QWidget*>(c_.loopEnd),
                       static_cast<QWidget*>(c_.lengthLock)})
      w->setEnabled(loops);
    // While the length is locked it cannot be edited itself; start and end stay open.
    c_.loopLengthField->setEnabled(loops && !lengthLock_);
    c_.loopLength->setEnabled(loops && !lengthLock_);
  }
  c_.timeRuler->SetDraggingAllowed(!readOnly);
  UpdateLoopLengthField();
  SetButton(c_.lengthLock, lengthLock_);
  // The markers are dimmed when the sample's loop is off, and also when playback repeats the
  // selection, because TogglePlayback then ignores the sample's own loop.
  d->SetLoopMarkersDimmed(!On(c_.loopOn) || (loopPlay_ && active_));
  // Focus is taken only when no widget of the application has it, so a refresh does not pull it
  // away from a field in use.
  if (!QApplication::focusWidget() && isVisible()) c_.loopOn->setFocus();
}

// --- binding --------------------------------------------------------------------------------

void CCorvelSampleView::TakeBridge(CCorvelUiBridge* ui) {
  // A bridge of another kind, or the one already held, changes nothing here.
  auto* sample = dynamic_cast<CMemorySampleUiBridge*>(ui);
  if (!sample || sample == sampleUi_) return;
  // StoreState writes to the bridge in sampleUi_, so the outgoing sample's state must be saved
  // before that pointer is replaced.
  if (sampleUi_) StoreState();
  sampleUi_ = sample;
  node_ = dynamic_cast<CorvelMemorySampleNode*>(sample->Node());
  // The bridge's record keeps the view's state between showings.
  const CMemorySampleUiBridge::PanelState& p = sample->panelState;
  // The record's field names do not match what they carry: origin holds zoom, vertical level and
  // first visible frame, scroll holds the current loop, zoom the zero threshold, gain and grid the
  // note sensitivity and its level. StoreState writes the same mapping, so the two must be changed
  // together.
  state_.zoom = p.origin[0];
  state_.verticalLevel = p.origin[1];
  state_.firstVisible = p.origin[2];
  state_.selectionStart = p.selectionStart;
  state_.selectionEnd = p.selectionEnd;
  state_.editCursor = p.cursor;
  state_.left = p.showLoop;
  state_.right = p.showMarkers;
  state_.lengthLock = p.snap;
  state_.snapMode = p.markerMode;
  state_.currentLoop = p.scroll;
  state_.zeroThreshold = p.zoom;
  state_.noteSensitivity = p.gain;
  state_.sensitivityLevel = p.grid;
  state_.coarse = p.flags[0];
  state_.loopMarkers = p.flags[1];
  state_.noteMarkers = p.flags[2];
  state_.beatMarkers = p.flags[4];
  state_.thresholdShown = p.flags[5];
  state_.loopPlay = p.loopPlay;
  lengthLock_ = state_.lengthLock;
  currentLoop_ = state_.currentLoop;
  LoadSettings();
}

void CCorvelSampleView::StoreState() {
  // The values are read from the controls, so once these are gone the record keeps what was last
  // stored.
  if (!sampleUi_ || !c_.display) return;
  CMemorySampleUiBridge::PanelState& p = sampleUi_->panelState;
  CWaveformDisplay* d = c_.display;
  p.origin[0] = d->Zoom();
  p.origin[1] = d->VerticalLevel();
  p.origin[2] = d->FirstVisibleFrame();
  p.selectionStart = d->SelectionStart();
  p.selectionEnd = d->SelectionEnd();
  p.cursor = d->EditCursor();
  p.showLoop = d->LeftSelected();
  p.showMarkers = d->RightSelected();
  p.snap = lengthLock_;
  p.markerMode = d->SnapMode();
  p.scroll = currentLoop_;
  p.zoom = d->ZeroThreshold();
  p.gain = c_.timeRuler->NoteSensitivity();
  p.grid = c_.timeRuler->NoteSensitivityLevel();
  p.flags[0] = c_.timeRuler->CoarseSensitivity();
  p.flags[1] = c_.timeRuler->TypeVisible(kMarkerLoopStart);
  p.flags[2] = c_.timeRuler->TypeVisible(kMarkerNoteOnset);
  p.flags[4] = c_.timeRuler->TypeVisible(kMarkerBeat);
  p.flags[5] = c_.levelRuler->ShowsThreshold();
  // Unit 2 counts in bars. This flag is not copied into state_; ApplyState reads it from the
  // record directly.
  p.beats = c_.timeRuler->Unit() == 2;
  p.loopPlay = loopPlay_;
}

void CCorvelSampleView::BindNodeView(CorvelFrameNodeUi* ui) {
  // The bridge is taken before the base binds, so that node_ already names the new sample for
  // anything the base sets off in this view. The stored state is applied last, when the binding is
  // done.
  TakeBridge(dynamic_cast<CCorvelUiBridge*>(ui));
  CCorvelEditorView::BindNodeView(ui);
  ApplyState();
}

void CCorvelSampleView::OnBindNodeView(quintptr uiObject) {
  // The same three steps as in BindNodeView, with the bridge looked up from its handle.
  TakeBridge(dynamic_cast<CCorvelUiBridge*>(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(uiObject)));
  CCorvelEditorView::OnBindNodeView(uiObject);
  ApplyState();
}

void CCorvelSampleView::ReleaseNodeView() {
  // Runs before the state is stored, so that a sounding audition leaves its position in the edit
  // cursor and StoreState then saves it.
  if (c_.display) UpdateCursorFromPlayer();
  // Undoes the switching off that ApplyState does while the sample plays from MIDI.
  if (Hub()) Hub()->SetMidiInputsEnabled(true);
  if (sampleUi_) {
    // Must precede DropBoundSample, which clears the bridge pointer and empties the displays these
    // values come from.
    StoreState();
    SaveSettings();
  }
  DropBoundSample();
  CCorvelEditorView::ReleaseNodeView();
}

void CCorvelSampleView::DropBoundSample() {
  // The display holds a pointer to markers_, so it lets go of the list before the copy is freed
  // and the list is cleared. Nothing is stored here; a caller that wants the state kept calls
  // StoreState first.
  if (c_.display) c_.display->SetMarkerList(nullptr);
  ReleaseEdit();
  markers_.clear();
  contextMarker_ = nullptr;
  sampleUi_ = nullptr;
  node_ = nullptr;
}

void CCorvelSampleView::OnBoundNodeGone() {
  // The copy of the removed sample goes with it: the displays show nothing
  // until the frame binds the next node.
  StopAudition();
  DropBoundSample();
  UpdateLoopFields();
  UpdateSelectionFields();
}

void CCorvelSampleView::ApplyState() {
  if (!c_.display || !sampleUi_) return;
  // The same bridge bound again is no new node to the base: the copy is made here.
  if (!edit_) ReloadEditSample();
  LoadSettings();  // the rulers exist now
  CWaveformHorizontalRuler* t = c_.timeRuler;
  t->SetTypeVisibleFlag(kMarkerLoopStart, state_.loopMarkers);
  t->SetTypeVisibleFlag(kMarkerLoopEnd, state_.loopMarkers);
  t->SetMarkerTypeVisible(kMarkerNoteOnset, state_.noteMarkers);
  t->SetMarkerTypeVisible(kMarkerBeat, state_.beatMarkers);
  t->SetTypeVisibleFlag(kMarkerBarBeat, state_.beatMarkers);
  // LoadSettings has just set the unit shared by all samples. The flag in this sample's record
  // overrides it with bars, provided the copy still has beats to count.
  if (sampleUi_->panelState.beats && edit_ && edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0)
    t->SetUnit(2);
  // The unit stored when the view last showed a sample with beats is no unit
  // for one whose beats went meanwhile (an undo while another view showed).
  FallBackFromBarsWithoutBeats();
  c_.levelRuler->SetShowThreshold(state_.thresholdShown);
  BracketSelection(state_.selectionStart, state_.selectionEnd, state_.editCursor, state_.left, state_.right);
  c_.display->SetZoom(state_.zoom, false);
  // Stored positions may be out of range: a level of 12 becomes 9, and a negative first frame
  // becomes 0. The limits are the ones UpdateControlStates uses for the level buttons.
  c_.display->SetVerticalZoom(std::clamp(state_.verticalLevel, 0, 9));
  c_.display->SetScrollPosition(std::max(state_.firstVisible, 0));
  c_.display->SetSnapMode(state_.snapMode);
  // The sign of the stored threshold is ignored, so -0.02 counts as 0.02, and an unchanged
  // threshold saves a refresh of the rulers.
  if (std::fabs(state_.zeroThreshold) != c_.display->ZeroThreshold()) {
    c_.display->SetZeroThreshold(std::fabs(state_.zeroThreshold));
    c_.display->RefreshRulers();
  }
  t->SetNoteSensitivity(state_.noteSensitivity);
  t->SetNoteSensitivityLevel(state_.sensitivityLevel);
  t->SetCoarseSensitivity(state_.coarse);
  SetButton(c_.coarse, state_.coarse);
  // The spinner keeps its own copy of the coarse flag, which has to follow the button; it is
  // redrawn only on a change.
  if (c_.sensitivity->coarse != state_.coarse) {
    c_.sensitivity->coarse = state_.coarse;
    c_.sensitivity->SetCoarseMode();
    c_.sensitivity->Redraw();
  }
  loopPlay_ = state_.loopPlay;
  // While the sample plays from MIDI, the MIDI inputs do not play the engine.
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance(); app && app->auditionFromMidi && Hub())
    Hub()->SetMidiInputsEnabled(false);
  ShowSensitivity();
  t->update();
  c_.display->update();
  UpdateControlStates();
}

void CCorvelSampleView::LoadSettings() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  // If the key cannot be opened the present settings stay. In an open key, missing values fall
  // back to autoscroll on, horizontal format 0 and vertical format 2.
  if (!key.IsOpen()) return;
  autoscroll_ = key.ReadDWORD(u"Autoscroll", 1) != 0;
  if (c_.timeRuler) {
    c_.timeRuler->SetUnit(static_cast<int>(key.ReadDWORD(u"Horizontal Ruler Format", 0)));
    c_.timeRuler->Update();
  }
  if (c_.levelRuler) {
    c_.levelRuler->SetUnit(static_cast<int>(key.ReadDWORD(u"Vertical Ruler Format", 2)));
    c_.levelRuler->Update();
  }
}

void CCorvelSampleView::SaveSettings() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SettingsPath());
  if (!key.IsOpen()) return;
  key.WriteDWORD(u"Autoscroll", autoscroll_ ? 1 : 0);
  // Bars can be saved here as the common unit too. FallBackFromBarsWithoutBeats corrects that when
  // a sample without beats is shown next.
  if (c_.timeRuler) key.WriteDWORD(u"Horizontal Ruler Format", static_cast<uint32_t>(c_.timeRuler->Unit()));
  if (c_.levelRuler) key.WriteDWORD(u"Vertical Ruler Format", static_cast<uint32_t>(c_.levelRuler->Unit()));
}

// --- the edit sample ------------------------------------------------------------------------

void CCorvelSampleView::StopAudition() {
  CorvelNexus* hub = Hub();
  // Stops whatever audition is current in the process, not just one of this view's copy.
  if (hub && CorvelCurrentAuditionSample()) hub->StopAudition();
}

void CCorvelSampleView::ReleaseEdit() {
  if (!edit_) return;
  // The hub forgets the copy first, then the displays give up the sample buffers they were handed,
  // and only then is the copy freed. Freeing it sooner would leave them with pointers to freed
  // memory.
  if (CorvelNexus* hub = Hub()) hub->ForgetAuditionSample(edit_.get());
  if (c_.display) c_.display->SetData(nullptr, 0, 1, nullptr, false);
  if (c_.overview) c_.overview->SetData(nullptr, 0, 1, nullptr, false);
  edit_.reset();
}

void CCorvelSampleView::FallBackFromBarsWithoutBeats() {
  // Changes the unit only when it is bars and the copy has no beats; the unit then becomes 0.
  if (!edit_ || !c_.timeRuler || c_.timeRuler->Unit() != 2) return;
  if (edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0) return;
  c_.timeRuler->SetUnit(0);
  c_.timeRuler->Update();
}

void CCorvelSampleView::ReloadEditSample() {
  const int scope = refreshScope_;
  // The scope applies to a single reload, so it is reset at once, even when the method returns
  // early.
  refreshScope_ = 0;
  if (!c_.display) return;
  CorvelNexus* hub = Hub();
  const int number = SampleNumber();
  // The displays keep the selection and view of the copy they had.
  const int selStart = c_.display->SelectionStart(), selEnd = c_.display->SelectionEnd();
  const int cursor = c_.display->EditCursor();
  const bool left = c_.display->LeftSelected(), right = c_.display->RightSelected();
  // What the old copy had must be noted before ReleaseEdit frees it. The comparison with the new
  // copy further down tells whether a command brought beats, onsets or loops.
  const bool had = edit_ != nullptr;
  const bool hadBeats = had && edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0;
  const bool hadOnsets = had && edit_->noteOnsets && edit_->noteOnsets->GetCount() > 0;
  const int hadLoops = had && edit_->loopZones ? edit_->loopZones->GetCount() : 0;
  // The old copy goes before the new one is fetched, so two copies of a large sample are not held
  // at the same time.
  ReleaseEdit();
  if (hub && number >= 0) {
    SampleIpcAgentBase agent(hub);
    edit_.reset(agent.EditSampleCopy(number));
  }
  c_.display->SetMarkerList(nullptr);
  markers_.clear();
  contextMarker_ = nullptr;
  if (!edit_) {
    // The message appears only when a bank is there to copy from. With no hub, no node or no bank
    // the fields are simply emptied.
    if (hub && number >= 0 && hub->DataManager() && hub->DataManager()->GetBank())
      ShowMessageBox(u"There is not enough free memory to edit this sample.\n\nYou should immediately save your work "
                     u"with a new file name and restart the program.",
                     0, CorvelSystemIcon::kError, {1198u | kMsgBoxDefault});
    UpdateLoopFields();
    UpdateSelectionFields();
    return;
  }
  (void)scope;  // every reload refreshes the whole copy: markers are cheap to rebuild
  const int frames = edit_->frameCount;
  const uint32_t channels = edit_->IsStereo() ? 2 : 1;
  const float* l = edit_->Floats(0);
  // A mono sample hands the displays a null right channel.
  const float* r = channels == 2 ? edit_->Floats(1) : nullptr;
  c_.display->SetData(l, static_cast<uint32_t>(frames), channels, r, false);
  c_.overview->SetData(l, static_cast<uint32_t>(frames), channels, r, false);
  c_.overview->FitWhole(true);
  markers_.Rebuild(edit_.get());
  c_.display->SetMarkerList(&markers_);
  c_.timeRuler->SetSampleRate(static_cast<int>(edit_->rate));
  FallBackFromBarsWithoutBeats();
  c_.display->RefreshRulers();
  const int loops = edit_->loopZones ? edit_->loopZones->GetCount() : 0;
  c_.loopNumber->SetRange(ControlValue::Int(1), ControlValue::Int(std::max(loops, 1)));
  // currentLoop_ counts from 0 and is -1 without loops. If it was 2 and two loops remain, it
  // becomes 1; with none left it becomes -1, and the next line brings it back to 0 once loops
  // exist again.
  if (currentLoop_ >= loops) currentLoop_ = loops - 1;
  if (currentLoop_ < 0 && loops > 0) currentLoop_ = 0;
  SetButton(c_.loopOn, edit_->loopMode != 0);
  SetButton(c_.loopInRelease, edit_->loopInRelease != 0);
  SetButton(c_.triplet, edit_->triplet != 0);
  // A tempo is shown only with the beats it was found from.
  const bool hasBeats = edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0;
  c_.tempo->SetWindowText(hasBeats ? QString::asprintf("%.2f", edit_->tempo) : QStringLiteral("--"));
  if (had) {
    // A shorter copy pulls the old positions in: with 3000 frames a selection end of 5000 becomes
    // 2999, while -1 stays -1. On a first load there is nothing to carry over, and ApplyState sets
    // the stored selection afterwards.
    BracketSelection(std::min(selStart, frames - 1), std::min(selEnd, frames - 1), std::min(cursor, frames - 1), left,
                     right);
  } else {
    UpdateSelectionFields();
  }
  UpdateLoopNumberField();
  UpdateLoopFields();
  const bool beats = edit_->beatMarkers && edit_->beatMarkers->GetCount() > 0;
  const bool onsets = edit_->noteOnsets && edit_->noteOnsets->GetCount() > 0;
  // True when a kind of marker is present that the previous copy lacked. Had onsets been there and
  // beats are new, it holds; if both were there before, or this is the first copy, it does not.
  if (had && (!hadBeats || !hadOnsets) && ((beats && !hadBeats) || (onsets && !hadOnsets))) {
    // An analysis that brought markers shows them, counts in bars and snaps to them.
    if (beats) {
      c_.timeRuler->SetUnit(2);
      c_.timeRuler->Update();
    }
    // Coarse goes on when the copy has beats and off when it has onsets alone. Setting the value
    // is followed by a click notification, so the view handles the change as if the user had
    // pressed the button.
    SetButton(c_.coarse, beats);
    OnNotification(kIdCoarse, kNotifyClicked);
    c_.timeRuler->SetMarkerTypeVisible(kMarkerNoteOnset, true);
    c_.timeRuler->SetMarkerTypeVisible(kMarkerBeat, true);
    c_.timeRuler->SetMarkerTypeVisible(kMarkerBarBeat, true);
    c_.display->SetSnapMode(kSnapMarkers);
    loopPlay_ = true;
  }
  // A loop that has just been added would stay invisible if the loop markers were hidden, so they
  // are switched on.
  if (had && loops > hadLoops) {
    c_.timeRuler->SetMarkerTypeVisible(kMarkerLoopStart, true);
    c_.timeRuler->SetMarkerTypeVisible(kMarkerLoopEnd, true);
  }
  CacheCurrentLoop();
  // TogglePlayback overwrites loopMode in the copy for its own playback, so the sample's real
  // setting is kept here and read from here when a playback is prepared.
  cacheFlag_ = edit_->loopMode != 0;
  c_.overview->update();
  c_.display->update();
}

// --- commands through the undo history ----------------------------------------------------

bool CCorvelSampleView::ExecuteDspCommand(CorvelDspCommand* command, bool stopAudition) {
  CorvelNexus* hub = Hub();
  // Playback stops before the command is submitted, and with it any audition of the copy that the
  // reload at the end will free.
  if (stopAudition) StopAudition();
  if (edit_ && c_.display) {
    // A selection that runs past the end (a shorter sample since) is cut back to the last frame.
    const int frames = edit_->frameCount;
    // With 3000 frames, a selection of 500 to 4999 becomes 500 to 2999. An end of -1 is left
    // alone.
    if (edit_->selectionEnd != -1 && edit_->selectionEnd >= frames) {
      if (edit_->selectionStart < 0) edit_->selectionStart = 0;
      edit_->selectionEnd = frames - 1;
      edit_->SetChannelFlags(c_.display->LeftSelected() ? 1 : 0, c_.display->RightSelected() ? 1 : 0);
    }
  }
  bool ok = true;
  // A null command is allowed: the views are still updated and the copy reloaded, and the result
  // is true.
  if (command) {
    if (CorvelBridgeFrame* frame = sampleUi_ ? sampleUi_->GetMainFrame() : nullptr)
      frame->SetProgressText(QString::fromStdU16String(CorvelString(kStrProcessingSample)));
    const bool l = c_.display && c_.display->LeftSelected();
    const bool r = c_.display && c_.display->RightSelected();
    // The command works on the channels selected in the display; with neither selected it is
    // limited to the markers.
    command->SetChannelMode(l && r ? kDspBoth : l ? kDspLeft : r ? kDspRight : kDspMarkersOnly);
    ok = hub && hub->Submit(command, true);
    // The command is given away on submission. With no hub nobody takes it, so it is deleted here
    // and ok is already false.
    if (!hub) delete command;
    if (!ok) {
      // Status 6 and any other nonzero status have their own texts; status 0 means the command
      // failed for another reason and shows no message. The status is cleared afterwards, so that
      // a later failure does not report this one again.
      const int32_t status = CorvelLastStoreStatus();
      const char16_t* text =
          status == 6   ? u"The sample file could not be written.\n\nTarrow couldn't open the sample file for writing. "
                          u"Try saving the bank to a writable volume."
          : status != 0 ? u"The sample file could not be updated.\n\nTarrow has encountered a disk error while trying "
                          u"to update the sample."
                        : nullptr;
      if (text) ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {1198u | kMsgBoxDefault});
      CorvelSetLastStoreStatus(0);
    }
  }
  if (CCorvelDoc* doc = Document()) {
    CCorvelHint hint;
    hint.node = node_;
    doc->UpdateAllViews(4, &hint);
  }
  // Runs after a failure as well, so the view shows what the bank really holds.
  ReloadEditSample();
  UpdateControlStates();
  return ok;
}

bool CCorvelSampleView::SubmitCommand(::Command* command, int scope) {
  CorvelNexus* hub = Hub();
  // The command belongs to this method even when it cannot be submitted. Deleting a null one does
  // nothing.
  if (!command || !hub) {
    delete command;
    return false;
  }
  refreshScope_ = scope;
  const bool ok = hub->Submit(command, true);
  ReloadEditSample();
  UpdateControlStates();
  return ok;
}

void CCorvelSampleView::OnUpdate(int hint, const CCorvelHint* object) {
  CCorvelEditorView::OnUpdate(hint, object);
  // Another view's change of this sample (undo, the browser's batch) shows here.
  if (hint == 4 && object && object->node == node_ && node_ && !c_.display) return;
}

void CCorvelSampleView::UpdateCursorFromPlayer() {
  // Does two things: if this sample is sounding, playback is stopped and the edit cursor left
  // where it had got to; in either case the display's selection and channels are then written into
  // the copy.
  CorvelNexus* hub = Hub();
  CCorvelRTAudition* player = hub ? hub->AuditionPlayer() : nullptr;
  if (player && IsAuditioningThisSample()) {
    int position = static_cast<int>(std::lround(player->PlayPosition()));
    LoopMarkers m = CurrentLoopMarkers();
    // When the sample's own loop was playing, a position at or past its end is taken back to its
    // start: in a loop from 1000 to 2000, 2000 becomes 1000 and 1999 stays. This does not apply
    // when the selection is what repeats.
    if (!(loopPlay_ && active_) && edit_->loopMode && m.start && m.end && position >= m.end->frame)
      position = m.start->frame;
    c_.display->SetEditCursor(position, true);
    c_.overview->SetEditCursor(position, true);
    StopAudition();
  }
  if (edit_ && c_.display) {
    edit_->selectionStart = c_.display->SelectionStart();
    edit_->selectionEnd = c_.display->SelectionEnd();
    edit_->SetChannelFlags(c_.display->LeftSelected() ? 1 : 0, c_.display->RightSelected() ? 1 : 0);
  }
}

// Narrower than IsAuditioningThisSample: an audition of the bank sample started elsewhere does not
// count, so the timer does not move this view's play cursor for it.
bool CCorvelSampleView::OwnAuditionSounds() const { return Auditioning(edit_.get()) && AuditionSounds(Hub()); }

bool CCorvelSampleView::IsAuditioningThisSample() const {
  CorvelNexus* hub = Hub();
  if (!AuditionSounds(hub)) return false;
  if (Auditioning(edit_.get())) return true;
  // Started elsewhere (the browser's audition of the bank sample, another
  // copy of it): the bank sample the player says it plays, or the one the
  // hub's audition agent plays when the player names none.
  int number = hub->AuditionPlayer()->SampleNumber();
  const SampleAuditionAgent& agent = hub->AuditionAgent();
  if (number == 0 && agent.Sample() && agent.Sample() == CorvelCurrentAuditionSample()) number = agent.Index();
  // A number of 0 means no sample was named, so it must not match even a node numbered 0.
  return number > 0 && number == SampleNumber();
}

void CCorvelSampleView::TogglePlayback(bool whole, int key) {
  // The same command starts and stops: if the sample is sounding, it ends there and the cursor
  // keeps the position.
  if (IsAuditioningThisSample()) {
    UpdateCursorFromPlayer();
    return;
  }
  if (!edit_) return;
  StopAudition();
  // An inactive view has no selection in use, so it plays the whole sample, and further down both
  // channels.
  whole = whole || !active_;
  playWhole_ = whole;
  const int frames = edit_->frameCount;
  int start = 0, end = frames - 1;
  bool fromCursor = false;
  if (!whole) {
    // With no selection, or one whose ends coincide, playback runs from the edit cursor to the
    // last frame; a cursor outside the sample counts as 0.
    if (!c_.display->HasSelection() || c_.display->SelectionStart() == c_.display->SelectionEnd()) {
      fromCursor = true;
      start = c_.display->EditCursor();
      if (start < 0 || start > frames - 1) start = 0;
    } else {
      start = c_.display->SelectionStart();
      end = std::min(c_.display->SelectionEnd(), frames - 1);
    }
  }
  const bool l = active_ ? c_.display->LeftSelected() : true;
  const bool r = active_ ? c_.display->RightSelected() : true;
  edit_->SetPlayRange(start, end);
  edit_->SetChannelFlags(l ? 1 : 0, r ? 1 : 0);
  // An edit sample's play range is the loop its audition repeats; its own
  // loop list stays as the bank has it.
  if (loopPlay_ && active_) {
    // The range must span more than four frames to be repeated: 100 to 105 qualifies, 100 to 104
    // does not and leaves loopMode as it was.
    if (start >= 0 && end < frames && start < end - 4) edit_->loopMode = 1;
    Hub()->AuditionSample(edit_.get(), key);
    return;
  }
  bool loop = cacheFlag_;
  // From the cursor, the loop is used if playback starts at or before its end. Otherwise it must
  // lie wholly inside the range. For a loop from 1000 to 2000, a cursor at 1500 or a selection of
  // 500 to 2500 loops, while a cursor at 2001 or a selection of 1200 to 2500 plays once.
  if (fromCursor) loop = loop && start <= cacheLast_;
  else if (cacheStart_ < start || cacheLast_ > end) loop = false;
  if (loop && cacheStart_ >= 0 && cacheLast_ < frames && cacheStart_ < cacheLast_ - 4) {
    // Played into the current loop, which then repeats.
    edit_->SetPlayRange(cacheStart_, cacheLast_);
    edit_->loopMode = 1;
  } else {
    edit_->loopMode = 0;
  }
  Hub()->AuditionSample(edit_.get(), key);
}

void CCorvelSampleView::OnEngineStopping() {
  // The copy is released while there is still a hub to tell.
  if (edit_ && Hub()) ReleaseEdit();
  if (cursorTimer_) killTimer(cursorTimer_);
  // Zero marks the timer as stopped, which lets OnEngineRestarted start a new one.
  cursorTimer_ = 0;
}

void CCorvelSampleView::OnEngineRestarted() {
  if (!cursorTimer_) cursorTimer_ = startTimer(kCursorTimerMs);
  // The copy was released when the engine stopped, so a new one is fetched from the hub.
  ReloadEditSample();
}

void CCorvelSampleView::timerEvent(QTimerEvent* e) {
  if (e->timerId() != cursorTimer_) {
    CCorvelEditorView::timerEvent(e);
    return;
  }
  if (!c_.display || !edit_) return;
  CorvelNexus* hub = Hub();
  CCorvelRTAudition* player = hub ? hub->AuditionPlayer() : nullptr;
  CWaveformDisplay* d = c_.display;
  // Only the view's own audition moves its play cursor.
  if (OwnAuditionSounds() && player) {
    const int frame = static_cast<int>(std::lround(player->PlayPosition()));
    // A selection that lies wholly in the window keeps the window still.
    const int s = d->SelectionStart(), e = d->SelectionEnd(), g = d->FirstVisibleFrame(), v = d->VisibleCount();
    // With frames 1000 to 1500 in the window, a selection of 1100 to 1400 keeps it still, while
    // 1400 to 1600 lets it follow the cursor. A start of -1 lies before any window, so without a
    // selection the window follows.
    const bool follow = autoscroll_ && (s < g || s > g + v || e > g + v);
    d->SetPlayCursor(frame, follow);
    c_.overview->SetPlayCursor(frame, false);
    return;
  }
  // The play cursor is taken away once, on the first tick after the sound has ended.
  if (d->PlayCursor() != -1) {
    d->SetPlayCursor(-1, false);
    c_.overview->SetPlayCursor(-1, false);
  }
  // The edit cursor blinks: drawn by inversion every thirteenth tick.
  if (++blinkTicks_ > 12) {
    blinkTicks_ = 0;
    // Because drawing inverts, the next call removes what this one drew. Both displays are toggled
    // together to stay in step, and an inactive view toggles neither.
    if (active_ && d->EditCursor() >= 0) {
      d->DrawEditCursor();
      c_.overview->DrawEditCursor();
    }
  }
}

/*
 * Shows the voices and zones of one memory preset as a scrolling grid with a detail area below it,
 * and edits their parameters. Free functions turn the zone counts and the expanded flags into
 * lines; FillRows copies the lines from top_ on into rows_, and BindRow gives a row's controls the
 * parameter ids of the item now in it. A scroll, an expansion or a new page therefore runs in the
 * order fill, bind, read, show. The detail area follows the first selected item in the bridge, and
 * CreateSetCommand carries an edit over to the rest of the selection.
 */
#include "views/voicezones/CCorvelVoiceZonesView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/BusyCursor.h"
#include "app/CorvelChildControl.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CItemSelectDialog.h"
#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"
#include "commands/K7ParameterCommands.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "samples/CorvelSample.h"
#include "model/CorvelDataManager.h"
#include "resources/CorvelResources.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"

namespace {
using V = ControlValue;
constexpr uint16_t kNone = CCorvelVoiceZonesView::kNone;
constexpr int kRowHeight = 16;
// kExpandId starts a run of kRows ids, one for a row, so event() gets the row as id minus 113. The
// detail area's ids 103 to 111 lie below that run and must stay out of it.
constexpr int kTabsId = 100, kLabelsId = 101, kScrollId = 102, kExpandId = 113;
// The top byte is the alpha, 0xC8 or 200 of 255, so the outline is slightly see-through. It has to
// be read with QColor::fromRgba, since the plain QRgb constructor ignores alpha.
constexpr QRgb kOutline = 0xC8D42456;

// Parameter numbers of a voice and of a zone.
enum : int {
  // A window's number is the first of four in a row: low, low fade, high, high fade. The voice's
  // key window is thus 45 to 48 and its velocity window 49 to 52. Controller windows take five
  // numbers, the fifth being the source: 526 to 530 for the first, 546 to 550 for the last.
  kParamGroup = 37, kParamSample = 38, kParamVoiceVolume = 39, kParamVoicePan = 40, kParamCoarse = 41, kParamVoiceFine = 42, kParamTranspose = 43,
  kParamOrigKey = 44, kParamVoiceKeyWin = 45, kParamVoiceVelWin = 49, kParamVoiceRtWin = 53, kParamCcWin = 526, kParamZoneVolume = 306,
  kParamZonePan = 307, kParamZoneFine = 308, kParamZoneKeyWin = 309, kParamZoneVelWin = 313, kParamVoiceMute = 869, kParamVoiceSolo = 870,
  kParamZoneMute = 871, kParamZoneSolo = 872, kParamDirection = 873, kParamRegionStart = 874, kParamRegionEnd = 875,
};

// Zone kNone addresses the voice itself, not one of its zones; ReadValues picks its command by
// that.
constexpr uint64_t Pid(int number, uint32_t voice, uint32_t zone) { return VoiceZoneParamId(number, voice, zone); }

// The parent goes last to the constructor, after any extra arguments. The set collects plain
// pointers so that a whole group can be shown, hidden, bound or filtered in one loop. Controls
// whose commands event() does not tell apart by id can take -1.
template <class T, class... Args>
T* Build(QWidget* parent, std::vector<QWidget*>& set, QPoint at, int id, Args&&... args) {
  auto* w = new T(std::forward<Args>(args)..., parent);
  w->Create(parent, at, id);
  set.push_back(w);
  return w;
}

const char* const kDirections[5] = {"Forward", "Backward", "Forward Loop", "Backward Loop", "One-shot"};

// Paints the outlines of the selected rows above the row controls; the mouse passes through.
class RowOutlines : public QWidget {
 public:
  explicit RowOutlines(CCorvelVoiceZonesView* view) : QWidget(view), view_(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setGeometry(0, 0, 690, 346);
  }

 protected:
  // Reads the view's rows at paint time and keeps no copy, so whoever changes a row's selected
  // flag has to call update() on this widget. The drop row gets the same frame even when it is
  // empty or not selected. A one-pixel pen makes the drawn frame one pixel larger than its
  // rectangle: row 2 covers y 82 to 97, just the row height of 16.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(QColor::fromRgba(kOutline), 1.0));
    p.setBrush(Qt::NoBrush);
    const auto& rows = view_->Rows();
    for (int r = 0; r < CCorvelVoiceZonesView::kRows; ++r)
      if ((!rows[static_cast<size_t>(r)].Empty() && rows[static_cast<size_t>(r)].selected) || r == view_->DropRow())
        p.drawRect(QRect(7, 50 + kRowHeight * r, 661, 15));
  }

 private:
  CCorvelVoiceZonesView* view_;
};

// A row's sample name, whose tip is the sample's description (size, format).
class RowSampleDisplay : public CVoiceZoneSampleDisplay {
 public:
  RowSampleDisplay(CCorvelVoiceZonesView* view, int row, QWidget* parent)
      : CVoiceZoneSampleDisplay(parent), view_(view), row_(row) {}
  // The base text is the fallback for a row without a description, so the tip is not left empty by
  // an empty answer from the view.
  void GetText(QString& out) override {
    out = view_->SampleTipOfRow(row_);
    if (out.isEmpty()) CVoiceZoneSampleDisplay::GetText(out);
  }

 private:
  CCorvelVoiceZonesView* view_;
  int row_;
};

// The sample buttons' picker: the memory's samples, the zone's own chosen first.
class SamplePicker : public CDibChoiceDialog {
 public:
  SamplePicker(QWidget* parent, const CCorvelUiBridgeMap* map, const CorvelInstrumentNode* memory)
      : CDibChoiceDialog(parent), map_(map), memory_(memory) {}
  // Opens with the zone's present sample chosen, or -1 when the control holds no value. A dialog
  // accepted without a sample still counts as rejected, and selection is written only on success,
  // so the caller's old value survives a cancel.
  int exec() override {
    CVoiceZoneSampleSelectDialog picker(parentWidget(), map_, memory_);
    picker.selectedValue = CorvelItemValue::Int(selection.HasKind() ? selection.AsInt() : -1);
    if (picker.DoModal() != QDialog::Accepted || picker.selectedValue.ToInt() < 0) return QDialog::Rejected;
    selection = ControlValue::Int(picker.selectedValue.ToInt());
    return QDialog::Accepted;
  }

 private:
  const CCorvelUiBridgeMap* map_;
  const CorvelInstrumentNode* memory_;
};
}  // namespace

// Null while no bridge is bound or it finds no instrument node. The picker keeps plain pointers to
// the map and the node, so both must outlive the dialog.
std::unique_ptr<CDibChoiceDialog> CCorvelVoiceZonesView::MakeSamplePicker(QWidget* parent) const {
  CCorvelUiBridge* ui = BoundUi();
  CorvelInstrumentNode* memory = ui ? ui->FindInstrumentNode() : nullptr;
  if (!memory) return nullptr;
  return std::make_unique<SamplePicker>(parent, ui->Map(), memory);
}

// --- the grid's lines ---------------------------------------------------------------------

namespace {
// expanded may be shorter than the voice list; a voice past its end counts as collapsed. A voice
// with fewer than two zones lists none even if its flag is set, because its one line already
// stands for the zone. v must be a valid index of zoneCounts.
bool Listed(const std::vector<int>& zoneCounts, const std::vector<bool>& expanded, size_t v) {
  return v < expanded.size() && expanded[v] && zoneCounts[v] >= 2;
}
}  // namespace

// One line for a voice plus the zones of the open ones. Zone counts {1, 3, 2} with voice 1 open
// give 3 + 3 = 6 lines.
int VoiceZoneLineCount(const std::vector<int>& zoneCounts, const std::vector<bool>& expanded) {
  int n = static_cast<int>(zoneCounts.size());
  for (size_t v = 0; v < zoneCounts.size(); ++v)
    if (Listed(zoneCounts, expanded, v)) n += zoneCounts[v];
  return n;
}

void FillVoiceZoneRows(const std::vector<int>& zoneCounts, const std::vector<bool>& expanded, int top,
                       VoiceZoneRow* rows, int n) {
  for (int r = 0; r < n; ++r) rows[r] = VoiceZoneRow{};
  // A negative top is the view's mark for "refill", so it is read here as the first line.
  top = std::max(top, 0);
  int line = 0;
  // The line number has to advance for lines above the window too; otherwise the window would
  // start at the wrong item.
  auto put = [&](const VoiceZoneRow& row) {
    if (line >= top && line < top + n) rows[line - top] = row;
    ++line;
  };
  for (size_t v = 0; v < zoneCounts.size() && line < top + n; ++v) {
    const auto voice = static_cast<uint32_t>(v);
    // Such a voice gets a single row that is both voice and zone 0, so it offers the voice's
    // controls as well as the sample, direction and original key.
    if (zoneCounts[v] < 2) {
      put({voice, 0, true, true, false});
      continue;
    }
    put({voice, VoiceZoneRow::kNone, true, false, false});
    if (Listed(zoneCounts, expanded, v))
      for (int z = 0; z < zoneCounts[v] && line < top + n; ++z) put({voice, static_cast<uint32_t>(z), false, true, false});
  }
}

int VoiceZoneLineOfItem(const std::vector<int>& zoneCounts, const std::vector<bool>& expanded, uint32_t voice,
                        uint32_t zone) {
  if (voice >= zoneCounts.size()) return -1;
  int line = 0;
  for (size_t v = 0; v < voice; ++v) line += 1 + (Listed(zoneCounts, expanded, v) ? zoneCounts[v] : 0);
  if (zone != VoiceZoneRow::kNone && Listed(zoneCounts, expanded, voice))
    line += static_cast<int>(std::min<uint32_t>(zone, static_cast<uint32_t>(zoneCounts[voice] - 1)));
  return line;
}

// Works out how far each value of a window may move while the other three stay put, so that low +
// low fade never passes high - high fade. For low 20, low fade 10, high 100 and high fade 5 the
// low end may reach 85, the low fade 75, the high end may fall to 35 and the high fade may reach
// 70. If the values already overlap, the limits stop at 0 and 127.
WindowLimits LimitWindow(int low, int lowFade, int high, int highFade) {
  auto nonNegative = [](int v) { return std::max(v, 0); };
  return {nonNegative(high - lowFade - highFade), nonNegative(high - highFade - low),
          std::min(low + lowFade + highFade, 127), nonNegative(high - low - lowFade)};
}

// --- the class ----------------------------------------------------------------------------

const std::array<CCorvelVoiceZonesView::MenuEntry, 34>& CCorvelVoiceZonesView::ControllerSources() {
  static const std::array<MenuEntry, 34> k = {{
      {538, 0},   {844, 17},  {845, 18},  {846, 19},  {847, 20},  {848, 21},  {855, 32},  {856, 33},  {857, 34},
      {858, 35},  {859, 36},  {860, 37},  {863, 40},  {864, 41},  {865, 42},  {866, 43},  {912, 44},  {913, 45},
      {914, 46},  {915, 47},  {849, 22},  {850, 23},  {851, 24},  {852, 25},  {861, 38},  {862, 39},  {916, 8},
      {917, 192}, {918, 193}, {919, 194}, {920, 200}, {921, 201}, {922, 202}, {923, 100},
  }};
  return k;
}

// The comma expression registers the grid's skins before the base constructor runs with the
// background skin; as a statement in the body it would come too late.
CCorvelVoiceZonesView::CCorvelVoiceZonesView(CCorvelDoc* doc, QWidget* parent)
    : CCorvelEditorView((RegisterVoiceZoneGridSkins(), Class()), doc, parent, kSkinZonesBackground) {
  resize(690, 570);
  // Qt's default coarse timer may be off by about 5 percent of its interval; the precise type
  // keeps the drag steps even.
  dragTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&dragTimer_, &QTimer::timeout, this, [this] { OnDragTimer(); });
  for (const MenuEntry& e : ControllerSources())
    sourceChoices_.push_back({V::Int(e.value), QString::fromStdU16String(CorvelString(e.stringId)), false});
  for (int i = 0; i < 5; ++i) directionChoices_.push_back({V::Int(i), QString::fromLatin1(kDirections[i]), false});
  tahoma_ = QFont(QStringLiteral("Tahoma"));
  tahoma_.setPixelSize(12);
}

// Once a base destructor runs, virtual calls no longer reach this class's overrides, so the
// teardown is started here while they still do.
CCorvelVoiceZonesView::~CCorvelVoiceZonesView() { OnDestroy(); }

// A function-local static exists from the first call on, so gRegistered below can use it during
// static initialisation whatever order the globals are set up in.
const CorvelViewClass* CCorvelVoiceZonesView::Class() {
  static const CorvelViewClass c{"CCorvelVoiceZonesView", &CCorvelEditorView::Make<CCorvelVoiceZonesView>};
  return &c;
}

namespace {
// The voices-and-zones bridge names this view by its class name.
[[maybe_unused]] const bool gRegistered = (CorvelRegisterViewClass(CCorvelVoiceZonesView::Class()), true);
}  // namespace

// Null when nothing is bound or the bound bridge is of another kind, so test the result before
// use.
CMemoryVoiceZonesUiBridge* CCorvelVoiceZonesView::ZonesBridge() const {
  return dynamic_cast<CMemoryVoiceZonesUiBridge*>(BoundUi());
}

// -1 stands for "no preset"; the read and write methods give up on a negative number before they
// build a command.
int CCorvelVoiceZonesView::Preset() const {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  CorvelMemoryPresetNode* node = ui ? ui->PresetNode() : nullptr;
  return node ? node->Number() : -1;
}

// Asked from the node again at each call and not cached, so the line arithmetic follows voices and
// zones that come and go. Without a preset the list is empty, which gives a grid of no lines.
std::vector<int> CCorvelVoiceZonesView::ZoneCounts() const {
  std::vector<int> counts;
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  CorvelMemoryPresetNode* node = ui ? ui->PresetNode() : nullptr;
  if (!node) return counts;
  const int voices = std::max(node->GetVoiceCount(), 0);
  counts.reserve(static_cast<size_t>(voices));
  for (int v = 0; v < voices; ++v) counts.push_back(node->GetZoneCount(static_cast<uint16_t>(v)));
  return counts;
}

bool CCorvelVoiceZonesView::IsExpanded(int voice) const {
  return voice >= 0 && voice < static_cast<int>(expanded_.size()) && expanded_[static_cast<size_t>(voice)];
}

int CCorvelVoiceZonesView::LineCount() const { return VoiceZoneLineCount(ZoneCounts(), expanded_); }

// Must run before the base class binds: the test against BoundUi() has to see the previous bridge.
// A bridge that is already bound is left alone, because its stored state is older than what the
// view now shows and would undo the user's scrolling and expanding.
void CCorvelVoiceZonesView::TakeBridge(CCorvelUiBridge* ui) {
  auto* zones = dynamic_cast<CMemoryVoiceZonesUiBridge*>(ui);
  if (!zones || zones == BoundUi()) return;
  const CVoiceZonesViewState& s = zones->ViewState();
  page_ = std::clamp(s.page, 0, kZonePageCount - 1);
  top_ = std::max(s.further, 0);
  // The expanded voices are kept as their numbers.
  expanded_.clear();
  // Turns the stored numbers back into flags: {1, 4} becomes five flags with the second and fifth
  // set. Numbers outside 16 bits are dropped, which also bounds how far the vector can grow.
  for (int32_t v : s.numbers)
    if (v >= 0 && v < 0x10000) {
      if (static_cast<size_t>(v) >= expanded_.size()) expanded_.resize(static_cast<size_t>(v) + 1, false);
      expanded_[static_cast<size_t>(v)] = true;
    }
}

// Page, scroll position and expanded voices are taken over first, so that they are in place when
// the base class binds the view.
void CCorvelVoiceZonesView::BindNodeView(CorvelFrameNodeUi* ui) {
  TakeBridge(dynamic_cast<CCorvelUiBridge*>(ui));
  CCorvelEditorView::BindNodeView(ui);
  LoadRulerFormats();
  ApplyPanelState();
}

// The same binding by handle. If the table has no such object, TakeBridge gets null and leaves the
// state as it is.
void CCorvelVoiceZonesView::OnBindNodeView(quintptr uiObject) {
  TakeBridge(dynamic_cast<CCorvelUiBridge*>(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(uiObject)));
  CCorvelEditorView::OnBindNodeView(uiObject);
  LoadRulerFormats();
  ApplyPanelState();
}

// The counterpart of TakeBridge: page, top line and expanded voices go back into the bridge, which
// keeps them for the next view bound to it. The base call has to stay last, because the steps
// before it still need the bound bridge and the processor.
void CCorvelVoiceZonesView::ReleaseNodeView() {
  if (CMemoryVoiceZonesUiBridge* ui = ZonesBridge()) {
    CVoiceZonesViewState& s = ui->ViewState();
    s.page = page_;
    s.further = top_;
    s.numbers.clear();
    for (size_t v = 0; v < expanded_.size(); ++v)
      if (expanded_[v]) s.numbers.push_back(static_cast<int32_t>(v));
  }
  SaveRulerFormats();
  StorePanelState();
  ReleaseWaveform();
  CCorvelEditorView::ReleaseNodeView();
}

// --- building -----------------------------------------------------------------------------

void CCorvelVoiceZonesView::CreateControls() {
  // Build appends to the sets, so they must start empty; pointers left from an earlier run would
  // be shown, hidden and bound again.
  row_ = {};
  d_ = Detail{};
  QWidget* v = this;
  std::vector<QWidget*> fixed;
  tabs_ = Build<CVoiceZoneGridTabs>(v, fixed, {5, 6}, kTabsId);
  labels_ = Build<CVoiceZoneGridLabels>(v, fixed, {312, 24}, kLabelsId);
  scroll_ = Build<CVoiceZoneScrollbar>(v, fixed, {670, 35}, kScrollId);
  scroll_->resize(15, 311);

  // A row gets the controls of all pages at once, many of them on the same spot.
  // UpdateControlStates later shows those of the current page and hides the others, so changing
  // the page creates nothing.
  for (int r = 0; r < kRows; ++r) {
    Row& w = row_[static_cast<size_t>(r)];
    auto& s = w.set;
    const int dy = kRowHeight * r;
    auto at = [dy](int x, int y) { return QPoint(x, y + dy); };
    w.sampleStrip = Build<CVoiceZoneSampleStrip>(v, s, at(97, 50), -1);
    w.pageStrip = Build<CVoiceZoneStrip>(v, s, at(312, 50), -1);
    w.mute = Build<CVoiceZoneMuteButton>(v, s, at(7, 51), -1);
    w.solo = Build<CVoiceZoneSoloButton>(v, s, at(18, 51), -1);
    w.expand = Build<CVoiceZoneExpandButton>(v, s, at(29, 51), kExpandId + r);
    w.voiceNumber = Build<CVoiceZoneVoiceNumberDisplay>(v, s, at(42, 53), -1);
    w.zoneNumber = Build<CVoiceZoneZoneNumberDisplay>(v, s, at(75, 53), -1);
    w.colon = Build<CVoiceZoneColonDisplay>(v, s, at(73, 51), -1);
    w.groupEdit = Build<CVoiceZoneGroupEdit>(v, s, at(99, 52), -1);
    w.group = Build<CVoiceZoneGroupSpinner>(v, s, at(113, 51), -1);
    w.sampleDisplay = new RowSampleDisplay(this, r, v);
    w.sampleDisplay->Create(v, at(126, 52), kRowSampleDisplayId + r);
    s.push_back(w.sampleDisplay);
    w.sample = Build<CVoiceZoneSampleButton>(v, s, at(261, 52), -1);
    w.directionDisplay = Build<CVoiceZoneDirectionDisplay>(v, s, at(278, 52), -1);
    w.direction = Build<CCorvelDropdownMenuButton>(v, s, at(298, 52), -1);
    w.volume = Build<CVoiceZoneVolumeSlider>(v, s, at(314, 52), 149 + r);
    w.pan = Build<CCorvelSkinnyPanWheel>(v, s, at(461, 53), 167 + r);
    w.transposeEdit = Build<CVoiceZoneSmallEdit>(v, s, at(553, 52), -1);
    w.transpose = Build<CCorvelTransposeSpinner>(v, s, at(578, 51), -1);
    w.coarseEdit = Build<CVoiceZoneSmallEdit>(v, s, at(588, 52), -1);
    w.coarse = Build<CVoiceZoneCoarseTuneSpinner>(v, s, at(612, 51), -1);
    w.fineEdit = Build<CVoiceZoneLargeEdit>(v, s, at(623, 52), -1);
    w.fine = Build<CCorvelFineTuneSpinner>(v, s, at(657, 51), -1);
    w.keyRange = Build<CVoiceZoneKeyRangeControl>(v, s, at(314, 51), 203 + r);
    // Created after the key range because Qt puts later siblings on top: the original key marker
    // lies over the bar whose place it shares.
    w.originalKey = new CVoiceZoneOriginalKeyOverlay(v);
    w.originalKey->Create(v, at(314, 51), -1);
    s.push_back(w.originalKey);
    w.velocity = Build<CVoiceZoneVelocityRangeControl>(v, s, at(314, 51), 221 + r);
    w.region = Build<CVoiceZoneRegionControl>(v, s, at(314, 51), 185 + r);
    w.ccRange = Build<CVoiceZoneCcRangeControl>(v, s, at(438, 51), 239 + r);
    w.ccSourceDisplay = Build<CVoiceZoneCcSourceDisplay>(v, s, at(317, 52), -1);
    w.ccSource = Build<CCorvelDropdownMenuButton>(v, s, at(421, 52), -1);
    // The columns of the details page, in the order kKeyLow to kFine. The number tables in BindRow
    // use the same order, so a new column has to go into all of them.
    static const int kEditX[kNumberCount] = {315, 349, 381, 415, 447, 481, 516, 552, 587, 622};
    static const int kSpinX[kNumberCount] = {339, 369, 405, 435, 471, 506, 540, 577, 611, 656};
    w.numberEdit[kKeyLow] = Build<CVoiceZoneSmallEdit>(v, s, at(kEditX[0], 52), -1);
    w.number[kKeyLow] = Build<CCorvelKeySpinner>(v, s, at(kSpinX[0], 51), -1);
    w.numberEdit[kKeyLowFade] = Build<CVoiceZoneSmallerEdit>(v, s, at(kEditX[1], 52), -1);
    w.number[kKeyLowFade] = Build<CCorvelRangeSpinner>(v, s, at(kSpinX[1], 51), -1);
    w.numberEdit[kKeyHigh] = Build<CVoiceZoneSmallEdit>(v, s, at(kEditX[2], 52), -1);
    w.number[kKeyHigh] = Build<CCorvelKeySpinner>(v, s, at(kSpinX[2], 51), -1);
    w.numberEdit[kKeyHighFade] = Build<CVoiceZoneSmallerEdit>(v, s, at(kEditX[3], 52), -1);
    w.number[kKeyHighFade] = Build<CCorvelRangeSpinner>(v, s, at(kSpinX[3], 51), -1);
    w.numberEdit[kOrigKey] = Build<CVoiceZoneSmallEdit>(v, s, at(kEditX[4], 52), -1);
    w.number[kOrigKey] = Build<CCorvelKeySpinner>(v, s, at(kSpinX[4], 51), -1);
    w.numberEdit[kVolume] = Build<CVoiceZoneSmallEdit>(v, s, at(kEditX[5], 52), -1);
    w.number[kVolume] = Build<CVoiceZoneVolumeSpinner>(v, s, at(kSpinX[5], 51), -1);
    w.numberEdit[kPan] = Build<CVoiceZoneSmallEdit>(v, s, at(kEditX[6], 52), -1);
    w.number[kPan] = Build<CVoiceZonePanSpinner>(v, s, at(kSpinX[6], 51), -1);
    w.numberEdit[kTranspose] = Build<CVoiceZoneSmallEdit>(v, s, at(kEditX[7], 52), -1);
    w.number[kTranspose] = Build<CCorvelTransposeSpinner>(v, s, at(kSpinX[7], 51), -1);
    w.numberEdit[kCoarse] = Build<CVoiceZoneSmallEdit>(v, s, at(kEditX[8], 52), -1);
    w.number[kCoarse] = Build<CVoiceZoneCoarseTuneSpinner>(v, s, at(kSpinX[8], 51), -1);
    w.numberEdit[kFine] = Build<CVoiceZoneLargeEdit>(v, s, at(kEditX[9], 52), -1);
    w.number[kFine] = Build<CCorvelFineTuneSpinner>(v, s, at(kSpinX[9], 51), -1);
    // Both strips are the row's background and must lie beneath the cells that sit on them.
    w.sampleStrip->lower();
    w.pageStrip->lower();
    // With the view as event filter, it sees the events of the row controls before the controls
    // do.
    for (QWidget* c : s) c->installEventFilter(this);
  }

  auto& s = d_.set;
  d_.panel = Build<CVoiceZoneParameterPages>(v, s, {3, 351}, -1);
  d_.selection = Build<CVoiceZoneSelectionDisplay>(v, s, {8, 340}, -1);
  d_.wave = new CVoiceZoneWaveDisplay(v);
  d_.wave->SetDlgCtrlID(103);
  // A QRect made from two points includes both corners, so the display is 421 by 99 pixels.
  d_.wave->setGeometry(QRect(QPoint(254, 393), QPoint(674, 491)));
  s.push_back(d_.wave);
  d_.waveScroll = Build<CVoiceZoneWaveScrollbar>(v, s, {375, 494}, 104);
  d_.waveScroll->resize(274, 15);
  d_.zoomIn = Build<CZoomInButton>(v, s, {649, 494}, 107);
  d_.zoomOut = Build<CZoomOutButton>(v, s, {665, 494}, 108);
  d_.timeRuler = new CWaveformHorizontalRuler(v);
  d_.timeRuler->SetDlgCtrlID(105);
  d_.timeRuler->setGeometry(QRect(QPoint(250, 355), QPoint(677, 391)));
  s.push_back(d_.timeRuler);
  d_.levelRuler = new CVoiceZoneWaveformVerticalRuler(v);
  d_.levelRuler->SetDlgCtrlID(106);
  d_.levelRuler->setGeometry(QRect(QPoint(208, 388), QPoint(252, 494)));
  s.push_back(d_.levelRuler);
  d_.sampleDisplay = Build<CVoiceZoneSelectedSampleDisplay>(v, s, {13, 376}, kDetailSampleDisplayId);
  d_.sample = Build<CVoiceZoneSampleButton>(v, s, {143, 376}, -1);
  d_.directionDisplay = Build<CVoiceZoneDirectionDisplay>(v, s, {160, 405}, -1);
  d_.direction = Build<CCorvelDropdownMenuButton>(v, s, {181, 405}, -1);
  d_.mute = Build<CCorvelPlainButton>(v, s, {10, 460}, -1);
  d_.solo = Build<CCorvelPlainButton>(v, s, {10, 490}, -1);
  d_.groupEdit = Build<CVoiceZoneMediumishEdit>(v, s, {199, 376}, -1);
  d_.group = Build<CVoiceZoneGroupSpinner>(v, s, {223, 375}, -1);
  d_.originalKeyEdit = Build<CVoiceZoneMediumishEdit>(v, s, {162, 376}, -1);
  d_.originalKey = Build<CCorvelKeySpinner>(v, s, {185, 375}, -1);
  d_.volume = Build<CVoiceZoneVolumeKnob>(v, s, {52, 462}, -1);
  d_.volumeEdit = Build<CVoiceZoneLargishEdit>(v, s, {49, 493}, -1);
  d_.pan = Build<CVoiceZonePanKnob>(v, s, {107, 462}, -1);
  d_.panEdit = Build<CVoiceZoneLargishEdit>(v, s, {105, 493}, -1);
  d_.transpose = Build<CCorvelTransposeKnob>(v, s, {273, 462}, -1);
  d_.transposeEdit = Build<CVoiceZoneLargishEdit>(v, s, {271, 493}, -1);
  d_.coarse = Build<CCorvelCoarseTuneKnob>(v, s, {219, 462}, -1);
  d_.coarseEdit = Build<CVoiceZoneLargishEdit>(v, s, {216, 493}, -1);
  d_.fine = Build<CCorvelFineTuneKnob>(v, s, {163, 462}, -1);
  d_.fineEdit = Build<CVoiceZoneLargishEdit>(v, s, {161, 493}, -1);
  for (int c = 0; c < 5; ++c) {
    d_.ccSourceDisplay[static_cast<size_t>(c)] = Build<CVoiceZoneCcSourceDisplay>(v, s, {339, 424 + 15 * c}, -1);
    d_.ccSource[static_cast<size_t>(c)] = Build<CCorvelDropdownMenuButton>(v, s, {442, 424 + 15 * c}, -1);
  }
  // Column offsets of low, low fade, high and high fade. Window w sits on the line at 379 + 15w:
  // key, velocity and realtime come first, then the five controller windows. Window 3 is therefore
  // at y 424, level with the first controller source display. The flat index is 4w + i, which
  // binding and limiting rely on.
  static const int kD[4] = {0, 41, 86, 127};
  for (int w = 0; w < kWindows; ++w)
    for (int i = 0; i < 4; ++i) {
      const size_t k = static_cast<size_t>(4 * w + i);
      d_.windowEdit[k] = Build<CVoiceZoneMediumEdit>(v, s, {504 + kD[i], 379 + 15 * w}, -1);
      d_.window[k] = Build<CCorvelRangeSpinner>(v, s, {534 + kD[i], 378 + 15 * w}, -1);
    }
  d_.regionStartEdit = Build<CVoiceZoneRegionEdit>(v, s, {13, 405}, -1);
  d_.regionStart = Build<CVoiceZoneRegionSpinner>(v, s, {68, 404}, -1);
  d_.regionEndEdit = Build<CVoiceZoneRegionEdit>(v, s, {92, 405}, -1);
  d_.regionEnd = Build<CVoiceZoneRegionSpinner>(v, s, {147, 404}, -1);
  d_.sensitivityEdit = Build<CVoiceZoneMediumEdit>(v, s, {272, 495}, 109);
  d_.sensitivity = Build<CSensitivitySpinner>(v, s, {302, 494}, 110);
  d_.beats = Build<CCorvelPlainButton>(v, s, {320, 494}, 111);
  d_.keyboard = Build<CBigKeyboard>(v, s, {8, 515}, CBigKeyboard::kControlId);
  // The panel is the backdrop of the detail area and was created before the grid's outlines;
  // lowered, it covers none of the controls on it.
  d_.panel->lower();

  // Made last and raised so that the outlines lie over the row controls. Qt does not show a child
  // added to an already visible parent by itself, hence show().
  outlines_ = new RowOutlines(this);
  outlines_->raise();
  outlines_->show();

  // The whole grid and the detail area are the view's two sections.
  auto& sections = MutableSections();
  sections.clear();
  auto grid = std::make_unique<EditorSection>();
  grid->rect = QRect(QPoint(3, 22), QPoint(686, 347));
  grid->titleId = 350;
  sections.push_back(std::move(grid));
  // top_ may still be -1 from a forced refill and has to be a real line before the scroll bar is
  // set from it.
  top_ = std::max(top_, 0);
  rows_ = {};
}

// Runs after CreateControls: it links the controls to each other, hands them the shared menus, and
// then fills the grid and the selection display for the first time.
void CCorvelVoiceZonesView::ConnectControls() {
  for (Row& w : row_) {
    LinkEdit(w.groupEdit, w.group);
    LinkEdit(w.transposeEdit, w.transpose);
    LinkEdit(w.coarseEdit, w.coarse);
    LinkEdit(w.fineEdit, w.fine);
    for (int i = 0; i < kNumberCount; ++i) LinkEdit(w.numberEdit[static_cast<size_t>(i)], w.number[static_cast<size_t>(i)]);
    LinkDisplay(w.sampleDisplay, w.sample);
    // The buttons get the address of the view's list, not a list of their own. The view can refill
    // that member in place, but it has to outlive the buttons.
    w.sample->SetSharedChoices(&sampleChoices_);
    w.sample->SetDialogMaker([this](QWidget* parent) { return MakeSamplePicker(parent); });
    w.directionDisplay->SetLinkedButton(w.direction);
    w.direction->SetLinkedDisplay(w.directionDisplay);
    w.direction->SetSharedChoices(&directionChoices_);
    LinkDisplay(w.ccSourceDisplay, w.ccSource);
    w.ccSource->SetSharedChoices(&sourceChoices_);
    w.originalKey->LinkKeyRange(w.keyRange);
  }
  LinkDisplay(d_.sampleDisplay, d_.sample);
  d_.sample->SetSharedChoices(&sampleChoices_);
  d_.sample->SetDialogMaker([this](QWidget* parent) { return MakeSamplePicker(parent); });
  d_.directionDisplay->SetLinkedButton(d_.direction);
  d_.direction->SetLinkedDisplay(d_.directionDisplay);
  d_.direction->SetSharedChoices(&directionChoices_);
  for (size_t c = 0; c < 5; ++c) {
    LinkDisplay(d_.ccSourceDisplay[c], d_.ccSource[c]);
    d_.ccSource[c]->SetSharedChoices(&sourceChoices_);
  }
  LinkEdit(d_.groupEdit, d_.group);
  LinkEdit(d_.originalKeyEdit, d_.originalKey);
  LinkEdit(d_.volumeEdit, d_.volume);
  LinkEdit(d_.panEdit, d_.pan);
  LinkEdit(d_.transposeEdit, d_.transpose);
  LinkEdit(d_.coarseEdit, d_.coarse);
  LinkEdit(d_.fineEdit, d_.fine);
  for (size_t k = 0; k < d_.window.size(); ++k) LinkEdit(d_.windowEdit[k], d_.window[k]);
  LinkEdit(d_.regionStartEdit, d_.regionStart);
  LinkEdit(d_.regionEndEdit, d_.regionEnd);
  LinkEdit(d_.sensitivityEdit, d_.sensitivity);
  // The note-marker sensitivity starts as a percentage, at its middle.
  d_.sensitivity->coarse = false;
  d_.sensitivity->SetCoarseMode();
  d_.sensitivity->SetModelValue(V::Int(50));
  // The KEY window's ends are keys.
  d_.window[0]->SetNoteMode(true);
  d_.window[2]->SetNoteMode(true);
  d_.timeRuler->setFont(tahoma_);
  d_.levelRuler->setFont(tahoma_);
  rulers_ = {{kLevelRulerId, d_.levelRuler}, {kTimeRulerId, d_.timeRuler}};
  // The display is handed the address of the member map, so rulers_ must stay valid for as long as
  // the display uses it.
  d_.wave->AttachRulers(&rulers_);

  // A newly seen preset lists no voice expanded.
  const std::vector<int> counts = ZoneCounts();
  // Resized, not reassigned: the flags TakeBridge restored are kept, missing ones are added as
  // collapsed, and those past the last voice fall away.
  expanded_.resize(counts.size(), false);
  UpdateScrollRange();
  // FillRows takes top_ from the scroll bar, so the restored position must be in the bar first;
  // otherwise the grid would open at the bar's old place.
  scroll_->SetValue(0, V::Int(top_), false, false);
  FillRows();
  UpdateExpandButtons();
  // A preset that has voices starts with voice 0 selected, which gives the detail area an item to
  // show.
  if (CMemoryVoiceZonesUiBridge* ui = ZonesBridge(); ui && ui->SelectedVoices().empty() && !counts.empty())
    ui->SetSelectedVoices({0});
  UpdateRowSelectedFlags();
  RefreshSelectionDisplay();
}

// --- the grid -------------------------------------------------------------------------------

void CCorvelVoiceZonesView::UpdateScrollRange() {
  if (!scroll_) return;
  scroll_->SetScrollInfo(0, std::max(0, LineCount() - (kRows - 1)), kRows, 1);
  top_ = std::clamp(top_, 0, std::max(0, LineCount() - (kRows - 1)));
}

// The scroll bar decides the position and top_ only records it. Refilling also clears the selected
// flags, so UpdateRowSelectedFlags has to follow.
void CCorvelVoiceZonesView::FillRows() {
  if (scroll_) top_ = scroll_->Position();
  FillVoiceZoneRows(ZoneCounts(), expanded_, top_, rows_.data(), kRows);
}

void CCorvelVoiceZonesView::UpdateExpandButtons() {
  for (int r = 0; r < kRows && row_[0].expand; ++r) {
    const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
    row_[static_cast<size_t>(r)].expand->SetValue(0, V::Int(row.voiceRow && IsExpanded(static_cast<int>(row.voice)) ? 1 : 0),
                                                  false, false);
  }
}

void CCorvelVoiceZonesView::UpdateRowSelectedFlags() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  bool changed = false;
  for (VoiceZoneRow& row : rows_) {
    bool selected = false;
    if (ui && !row.Empty()) {
      // A row that stands for a voice, one-zone voices included, needs just its voice selected. A
      // pure zone row needs both its voice and its own zone in the selection.
      const auto voice = static_cast<uint16_t>(row.voice);
      selected = ui->IsVoiceSelected(voice) &&
                 (row.voiceRow || ui->IsZoneSelected(voice, static_cast<uint16_t>(row.zone)));
    }
    changed |= selected != row.selected;
    row.selected = selected;
  }
  if (changed && outlines_) outlines_->update();
}

// Sorts the selection for the detail area: 0 for zones, 1 for voices that each have exactly one
// zone, 2 as soon as one selected voice has another number of zones. With no bridge, or nothing
// selected, it gives 1.
int CCorvelVoiceZonesView::SelectionKind() const {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui) return 1;
  if (!ui->SelectedZones().empty()) return 0;
  CorvelMemoryPresetNode* node = ui->PresetNode();
  for (uint16_t v : ui->SelectedVoices())
    if (!node || node->GetZoneCount(v) != 1) return 2;
  return 1;
}

// Answers which item the detail area stands for: the first selected voice with the first selected
// zone, or kNone for both when nothing is selected. A single selected voice with one zone is given
// as its zone 0, which the waveform needs; BindDetailItem turns that back into the voice.
void CCorvelVoiceZonesView::DetailItem(uint16_t* voice, uint16_t* zone) const {
  *voice = kNone;
  *zone = kNone;
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || ui->SelectedVoices().empty()) return;
  *voice = *ui->SelectedVoices().begin();
  if (!ui->SelectedZones().empty())
    *zone = *ui->SelectedZones().begin();
  else if (ui->SelectedVoices().size() == 1 && ui->PresetNode() && ui->PresetNode()->GetZoneCount(*voice) == 1)
    *zone = 0;
}

void CCorvelVoiceZonesView::UpdateControlStates() {
  if (!tabs_) return;
  // Painting is held back while dozens of widgets change, so the grid repaints once and not step
  // by step.
  setUpdatesEnabled(false);
  UpdateScrollRange();
  tabs_->SetSelected(page_);
  // Pages 4 to 8 are the five controller windows and share label frame 4.
  static const int kLabelFrame[kZonePageCount] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 5, 6};
  labels_->SetState(kLabelFrame[page_]);
  const QString all = QString::fromStdU16String(CorvelString(675));
  for (int r = 0; r < kRows; ++r) {
    const VoiceZoneRow& k = rows_[static_cast<size_t>(r)];
    Row& w = row_[static_cast<size_t>(r)];
    const bool any = !k.Empty(), vf = k.voiceRow, zf = k.zoneRow, zoneOnly = zf && !vf;
    if (any) {
      w.voiceNumber->SetWindowText(QString::number(k.voice + 1));
      w.zoneNumber->SetWindowText(k.zone == VoiceZoneRow::kNone ? all : QString::number(k.zone + 1));
    }
    // Sample strip frames: 3 for an empty row, 1 for a one-zone voice, 0 for a voice with its
    // zones apart, 2 for a zone.
    w.sampleStrip->SetFrame(!any ? 3 : vf && zf ? 1 : vf ? 0 : 2);
    int strip = 0;
    // The strip follows what the row can edit on this page. Realtime and controller windows belong
    // to voices, so zone rows get the blank frame 0 there, and so do pure voice rows on the region
    // page.
    if (any) switch (page_) {
        case 0: strip = vf ? 2 : 1; break;
        case 1: strip = 3; break;
        case 2: strip = 4; break;
        case 3: strip = vf ? 4 : 0; break;
        case kPageRegion: strip = zf ? 4 : 0; break;
        case kPageDetails: strip = vf && zf ? 8 : vf ? 7 : 6; break;
        default: strip = vf ? 5 : 0; break;
      }
    w.pageStrip->SetFrame(strip);
    const bool cc = page_ >= 4 && page_ <= 8;
    // Lists the row's widgets with the condition for showing them, the two strips aside. A control
    // added to a row needs an entry here or its visibility will not follow the page. Transpose and
    // coarse tune depend on vf because zones have no such parameters.
    std::vector<std::pair<QWidget*, bool>> shown = {
        {w.mute, any}, {w.solo, any}, {w.expand, vf}, {w.voiceNumber, any}, {w.colon, any}, {w.zoneNumber, any},
        {w.groupEdit, vf}, {w.group, vf}, {w.sampleDisplay, zf}, {w.sample, zf}, {w.directionDisplay, zf},
        {w.direction, zf},
        {w.volume, page_ == 0 && any}, {w.pan, page_ == 0 && any},
        {w.transposeEdit, page_ == 0 && vf}, {w.transpose, page_ == 0 && vf},
        {w.coarseEdit, page_ == 0 && vf}, {w.coarse, page_ == 0 && vf},
        {w.fineEdit, page_ == 0 && any}, {w.fine, page_ == 0 && any},
        {w.keyRange, page_ == 1 && any}, {w.originalKey, page_ == 1 && zf},
        {w.velocity, (page_ == 2 && any) || (page_ == 3 && vf)},
        {w.ccSourceDisplay, cc && vf}, {w.ccSource, cc && vf}, {w.ccRange, cc && vf},
        {w.region, page_ == kPageRegion && zf},
    };
    for (int i = 0; i < kNumberCount; ++i) {
      const bool onPage = page_ == kPageDetails;
      const bool rowKind = i == kOrigKey ? zf : (i == kTranspose || i == kCoarse) ? vf : any;
      shown.push_back({w.numberEdit[static_cast<size_t>(i)], onPage && rowKind});
      shown.push_back({w.number[static_cast<size_t>(i)], onPage && rowKind});
    }
    (void)zoneOnly;
    // Touches a widget only when its state differs. isHidden() is the widget's own flag;
    // isVisible() would be false for all of them while the view itself is hidden.
    for (auto [widget, on] : shown)
      if (widget->isHidden() == on) widget->setVisible(on);
    // Only a voice with its zones on separate lines has something to expand; a one-zone voice
    // keeps a disabled button.
    w.expand->setEnabled(vf && !zf);
  }
  setUpdatesEnabled(true);
  // DrawOverlay paints the wells of the number column on the view itself, outside the controls, so
  // that strip needs its own repaint when rows fill or empty.
  update(QRect(QPoint(41, 51), QPoint(97, 51 + kRowHeight * kRows)).translated(-ScrollPosition()));
  UpdateDetailArea();
}

void CCorvelVoiceZonesView::DrawOverlay(QPainter& p) {
  // Only rows that show an item get the light number column.
  for (int r = 0; r < kRows; ++r)
    if (!rows_[static_cast<size_t>(r)].Empty()) DrawVoiceZoneNumberWell(p, QPoint(42, 53 + kRowHeight * r) - ScrollPosition());
}

void CCorvelVoiceZonesView::UpdateDetailArea() {
  if (!d_.panel) return;
  // Picks the panel picture. On the region page it is 4, or 3 if a selected voice has no single
  // zone to show a waveform for. On the others it is 1 for zones, 2 for one-zone voices and 0 for
  // the rest.
  const int k = SelectionKind();
  int f = 0;
  if (page_ == kPageRegion)
    f = k == 2 ? 3 : 4;
  else
    f = k == 0 ? 1 : k == 1 ? 2 : 0;
  if (f != detailFrame_) {
    detailFrame_ = f;
    d_.panel->SetState(f);
  }
  std::vector<QWidget*> show = {d_.panel, d_.selection, d_.keyboard, d_.mute, d_.solo};
  if (f == 1 || f == 2 || f == 4)
    show.insert(show.end(), {d_.sampleDisplay, d_.sample, d_.directionDisplay, d_.direction});
  if (page_ != kPageRegion) {
    if (k != 0) {
      show.insert(show.end(), {d_.groupEdit, d_.group, d_.transpose, d_.transposeEdit, d_.coarse, d_.coarseEdit});
      for (size_t c = 0; c < 5; ++c) show.insert(show.end(), {d_.ccSourceDisplay[c], d_.ccSource[c]});
    }
    show.insert(show.end(), {d_.volume, d_.volumeEdit, d_.pan, d_.panEdit, d_.fine, d_.fineEdit});
    if (k != 2) show.insert(show.end(), {d_.originalKeyEdit, d_.originalKey});
    // Zones have a key and a velocity window; the realtime and the controller windows exist for
    // voices alone.
    const int windows = k == 0 ? 2 : kWindows;
    for (size_t i = 0; i < static_cast<size_t>(4 * windows); ++i) show.insert(show.end(), {d_.windowEdit[i], d_.window[i]});
  } else if (f == 4) {
    show.insert(show.end(), {d_.volume, d_.volumeEdit, d_.pan, d_.panEdit, d_.fine, d_.fineEdit, d_.originalKeyEdit,
                             d_.originalKey, d_.sensitivityEdit, d_.sensitivity, d_.beats, d_.timeRuler, d_.levelRuler,
                             d_.wave, d_.waveScroll, d_.zoomIn, d_.zoomOut, d_.regionStartEdit, d_.regionStart,
                             d_.regionEndEdit, d_.regionEnd});
    // A larger Zoom() is further out: zooming in is open down to -15, zooming out as long as the
    // value is below 0x40000.
    d_.zoomIn->setEnabled(d_.wave->Zoom() >= -15);
    d_.zoomOut->setEnabled(d_.wave->Zoom() < 0x40000);
  }
  // binary_search needs the list sorted. Whatever is in d_.set but not in this list gets hidden,
  // so the branches above name only what is to be seen.
  std::sort(show.begin(), show.end());
  for (QWidget* w : d_.set) {
    const bool on = std::binary_search(show.begin(), show.end(), w);
    if (w->isHidden() == on) w->setVisible(on);
  }
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  // The waveform can show one sample, so it is enabled only for at most one voice and one zone.
  const bool single = ui && ui->SelectedVoices().size() <= 1 && ui->SelectedZones().size() <= 1;
  if (d_.wave->isEnabled() != single) d_.wave->setEnabled(single);
  // A controller window that follows the keyboard shows its ends as keys.
  for (int c = 0; c < 5; ++c) {
    const ControlValue& source = d_.ccSource[static_cast<size_t>(c)]->Value(0);
    const bool keys = source.HasKind() && source.AsInt() == kKeyboardSource;
    // Just the low and high ends turn into key names. The fades at 1 and 3 are widths, which stay
    // plain numbers.
    for (int i : {0, 2}) {
      CCorvelRangeSpinner* s = d_.window[static_cast<size_t>(4 * (3 + c) + i)];
      if (s->NoteMode() != keys) {
        s->SetNoteMode(keys);
        s->Redraw();
      }
    }
  }
}

void CCorvelVoiceZonesView::RefreshSelectionDisplay() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || !d_.selection) return;
  std::u16string text;
  int low = -1, high = -1, zoneLow = -1, zoneHigh = -1;
  ui->FormatVoiceZoneSelection(&text, &low, &high, &zoneLow, &zoneHigh);
  d_.selection->SetWindowText(QString::fromStdU16String(text));
  d_.keyboard->keyStates.fill(0);
  // Selected zones take precedence over the range of their voices. A low of -1 lights no key;
  // otherwise the range is cut to 0..127, so 36 to 48 lights 13 keys.
  if (!ui->SelectedZones().empty()) {
    low = zoneLow;
    high = zoneHigh;
  }
  for (int key = std::max(low, 0); key <= std::min(high, 127) && low >= 0; ++key)
    d_.keyboard->keyStates[static_cast<size_t>(key)] = 1;
  d_.keyboard->update();
}

// --- pages, scrolling, expansion and clicks ---------------------------------------------------

void CCorvelVoiceZonesView::ShowPage(int page) {
  // Set even before the controls exist, so that the page is right once they are built.
  page_ = std::clamp(page, 0, kZonePageCount - 1);
  if (!tabs_) return;
  tabs_->SetSelected(page_);
  OnPageChanged();
}

void CCorvelVoiceZonesView::ScrollToLine(int line) {
  if (!scroll_) return;
  // The bar is moved first, because RefreshRows compares its position with top_ and does nothing
  // when they agree.
  scroll_->SetValue(0, V::Int(line), false, false);
  RefreshRows();
}

void CCorvelVoiceZonesView::SetExpanded(int voice, bool expanded) {
  if (voice < 0) return;
  if (static_cast<size_t>(voice) >= expanded_.size()) expanded_.resize(static_cast<size_t>(voice) + 1, false);
  if (expanded_[static_cast<size_t>(voice)] == expanded) return;
  expanded_[static_cast<size_t>(voice)] = expanded;
  // Has to come before top_ is set to -1, since it clamps top_ to 0 or more and would wipe out the
  // mark.
  UpdateScrollRange();
  top_ = -1;  // refill whatever the scroll bar says
  RefreshRows();
}

// Takes a point in the visible view and adds the scroll offset. A y of 88 gives (88 - 51) / 16 =
// row 2. Points above the grid are turned away first because integer division rounds toward zero
// and would count them as row 0. The result may still be an empty row.
int CCorvelVoiceZonesView::RowAt(const QPoint& p) const {
  const QPoint q = p + ScrollPosition();
  if (q.x() < 7 || q.x() >= 669 || q.y() < 51) return -1;
  const int r = (q.y() - 51) / kRowHeight;
  return r < kRows ? r : -1;
}

// The children report through command messages carrying an id and a code. Each branch that handles
// one sets the result and returns true; other messages go on to the base class. The test of tabs_
// keeps messages that arrive before the controls are built, or after Shutdown, away from null
// pointers.
bool CCorvelVoiceZonesView::event(QEvent* e) {
  if (e->type() == WM_COMMAND && tabs_) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    const int id = CommandControlId(m->wParam), code = CommandCode(m->wParam);
    if (id == kTabsId && code == kNotifyClicked) {
      ShowPage(tabs_->Selected());
      m->result = 1;
      return true;
    }
    if (id == kScrollId && (code == kNotifyValueChanged || code == kNotifyGestureEnd)) {
      RefreshRows();
      m->result = 1;
      return true;
    }
    if (code == kNotifyDoubleClicked && OpenSampleOfDisplay(id)) {
      m->result = 1;
      return true;
    }
    if (id == 103 && (code == kNotifyDoubleClicked || code == kNotifyKillFocus)) {
      // The display zoomed, scrolled or fitted itself: the scroll bar follows.
      UpdateWaveScrollbar();
      m->result = 1;
      return true;
    }
    if (id == 110 && code == kNotifyValueChanged) {
      OnSensitivityChanged();
      m->result = 1;
      return true;
    }
    if (id == 111 && (code == kNotifyClicked || code == kNotifyValueChanged)) {
      SetCoarseSensitivity(d_.beats->Value(0).AsInt() != 0);
      m->result = 1;
      return true;
    }
    if (id == 104 && code == kNotifyValueChanged) {
      d_.wave->SetScrollPosition(d_.waveScroll->Position());
      m->result = 1;
      return true;
    }
    if ((id == 107 || id == 108) && code == kNotifyClicked) {
      OnCommand(id == 107 ? kCmdZoomIn : kCmdZoomOut);
      m->result = 1;
      return true;
    }
    if (id >= kExpandId && id < kExpandId + kRows && (code == kNotifyValueChanged || code == kNotifyClicked)) {
      const VoiceZoneRow& row = rows_[static_cast<size_t>(id - kExpandId)];
      // The new state comes from the view's own flag, not from the button's value, so the two
      // cannot drift apart. The id names a screen row, and rows_ tells which voice is in it now.
      if (row.voiceRow) SetVoiceExpanded(static_cast<int>(row.voice), !IsExpanded(static_cast<int>(row.voice)));
      m->result = 1;
      return true;
    }
  }
  return CCorvelEditorView::event(e);
}

// --- bindings ---------------------------------------------------------------------------------

void CCorvelVoiceZonesView::BindRow(int r, ControlBindings& b) {
  const VoiceZoneRow& k = rows_[static_cast<size_t>(r)];
  if (k.Empty()) return;
  Row& w = row_[static_cast<size_t>(r)];
  const uint32_t v = k.voice, z = k.zone;
  const bool vf = k.voiceRow, zf = k.zoneRow;
  // The row's own level: the voice on voice rows, else its zone.
  auto lv = [&](int voiceNumber, int zoneNumber) { return vf ? Pid(voiceNumber, v, kNone) : Pid(zoneNumber, v, z); };
  auto zl = [&](int number) { return Pid(number, v, z); };
  b.Bind(w.mute, lv(kParamVoiceMute, kParamZoneMute));
  b.Bind(w.solo, lv(kParamVoiceSolo, kParamZoneSolo));
  if (vf) b.Bind(w.group, Pid(kParamGroup, v, kNone));
  if (zf) {
    b.Bind(w.sample, zl(kParamSample));
    b.Bind(w.direction, zl(kParamDirection));
  }
  // One range control carries four ids, in the order low, low fade, high, high fade.
  auto window = [&](ValuedControl* c, int voiceFirst, int zoneFirst) {
    b.Bind(c, lv(voiceFirst, zoneFirst), lv(voiceFirst + 1, zoneFirst + 1), lv(voiceFirst + 2, zoneFirst + 2),
           lv(voiceFirst + 3, zoneFirst + 3));
  };
  switch (page_) {
    case 0:
      b.Bind(w.volume, lv(kParamVoiceVolume, kParamZoneVolume));
      b.Bind(w.pan, lv(kParamVoicePan, kParamZonePan));
      if (vf) b.Bind(w.transpose, Pid(kParamTranspose, v, kNone));
      if (vf) b.Bind(w.coarse, Pid(kParamCoarse, v, kNone));
      b.Bind(w.fine, lv(kParamVoiceFine, kParamZoneFine));
      break;
    case 1:
      window(w.keyRange, kParamVoiceKeyWin, kParamZoneKeyWin);
      if (zf) b.Bind(w.originalKey, zl(kParamOrigKey));
      break;
    case 2:
      window(w.velocity, kParamVoiceVelWin, kParamZoneVelWin);
      break;
    case 3:
      // The realtime window has no zone counterpart, so the voice number stands in both places; vf
      // makes sure the first one is used.
      if (vf) window(w.velocity, kParamVoiceRtWin, kParamVoiceRtWin);
      break;
    case kPageRegion:
      if (zf) b.Bind(w.region, zl(kParamRegionStart), zl(kParamRegionEnd));
      break;
    case kPageDetails: {
      // Ordered as the number columns. -1 marks a value the level lacks: zones have no transpose
      // or coarse tune. The original key is -1 in both tables because it belongs to the zone and
      // is bound separately.
      static const int kVoiceNumbers[kNumberCount] = {45, 46, 47, 48, -1, kParamVoiceVolume, kParamVoicePan, kParamTranspose, kParamCoarse, kParamVoiceFine};
      static const int kZoneNumbers[kNumberCount] = {309, 310, 311, 312, -1, kParamZoneVolume, kParamZonePan, -1, -1, kParamZoneFine};
      for (int i = 0; i < kNumberCount; ++i) {
        ValuedControl* c = w.number[static_cast<size_t>(i)];
        if (i == kOrigKey) {
          if (zf) b.Bind(c, zl(kParamOrigKey));
        } else if (vf) {
          b.Bind(c, Pid(kVoiceNumbers[i], v, kNone));
        } else if (kZoneNumbers[i] >= 0) {
          b.Bind(c, Pid(kZoneNumbers[i], v, z));
        }
      }
      break;
    }
    default:
      if (vf) {
        // Page 6, for example, is the third controller window: 526 + 5 * 2 = 536, so its range is
        // 536 to 539 and its source 540.
        const int c = kParamCcWin + 5 * (page_ - 4);
        window(w.ccRange, c, c);
        b.Bind(w.ccSource, Pid(c + 4, v, kNone));
      }
      break;
  }
}

void CCorvelVoiceZonesView::UnbindRow(int r, ControlBindings& b) {
  for (QWidget* w : row_[static_cast<size_t>(r)].set)
    if (auto* c = dynamic_cast<ValuedControl*>(w)) b.Unbind(c);
}

// Binds the detail controls into b at the voice's level when z is kNone, else at the zone's. Used
// with the view's own bindings and with temporary ones; binding also changes the ids the controls
// carry.
void CCorvelVoiceZonesView::BindDetailArea(uint16_t v, uint16_t z, ControlBindings& b) {
  if (v == kNone || !d_.panel) return;
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  // A one-zone voice bound as a voice still needs its sample, direction, original key and region,
  // which exist only on zones; zi then points them at zone 0.
  const bool oneZone = z == kNone && ui && ui->PresetNode() && ui->PresetNode()->GetZoneCount(v) == 1;
  const bool hasZone = z != kNone || oneZone;
  const bool voiceLevel = z == kNone;
  const uint16_t zi = z == kNone ? 0 : z;
  auto lv = [&](int voiceNumber, int zoneNumber) {
    return voiceLevel ? Pid(voiceNumber, v, kNone) : Pid(zoneNumber, v, z);
  };
  if (hasZone) {
    b.Bind(d_.sample, Pid(kParamSample, v, zi));
    b.Bind(d_.direction, Pid(kParamDirection, v, zi));
    b.Bind(d_.originalKey, Pid(kParamOrigKey, v, zi));
  }
  b.Bind(d_.mute, lv(kParamVoiceMute, kParamZoneMute));
  b.Bind(d_.solo, lv(kParamVoiceSolo, kParamZoneSolo));
  b.Bind(d_.volume, lv(kParamVoiceVolume, kParamZoneVolume));
  b.Bind(d_.pan, lv(kParamVoicePan, kParamZonePan));
  b.Bind(d_.fine, lv(kParamVoiceFine, kParamZoneFine));
  if (page_ == kPageRegion) {
    if (hasZone) {
      b.Bind(d_.regionStart, Pid(kParamRegionStart, v, zi));
      b.Bind(d_.regionEnd, Pid(kParamRegionEnd, v, zi));
      b.Bind(d_.wave, Pid(kParamRegionStart, v, zi), Pid(kParamRegionEnd, v, zi));
    }
    return;
  }
  // The group is a parameter of the voice, so it is bound there even when a zone is being edited.
  b.Bind(d_.group, Pid(kParamGroup, v, kNone));
  if (voiceLevel) {
    b.Bind(d_.transpose, Pid(kParamTranspose, v, kNone));
    b.Bind(d_.coarse, Pid(kParamCoarse, v, kNone));
    for (int c = 0; c < 5; ++c) b.Bind(d_.ccSource[static_cast<size_t>(c)], Pid(kParamCcWin + 5 * c + 4, v, kNone));
  }
  for (int i = 0; i < 4; ++i) {
    b.Bind(d_.window[static_cast<size_t>(i)], lv(kParamVoiceKeyWin + i, kParamZoneKeyWin + i));
    b.Bind(d_.window[static_cast<size_t>(4 + i)], lv(kParamVoiceVelWin + i, kParamZoneVelWin + i));
    // What follows has no zone number; a zone binds just the key and velocity windows above.
    if (!voiceLevel) continue;
    b.Bind(d_.window[static_cast<size_t>(8 + i)], Pid(kParamVoiceRtWin + i, v, kNone));
    for (int c = 0; c < 5; ++c) b.Bind(d_.window[static_cast<size_t>(4 * (3 + c) + i)], Pid(kParamCcWin + 5 * c + i, v, kNone));
  }
}

void CCorvelVoiceZonesView::UnbindDetailArea(ControlBindings& b) {
  for (QWidget* w : d_.set)
    if (auto* c = dynamic_cast<ValuedControl*>(w)) b.Unbind(c);
}

void CCorvelVoiceZonesView::BindParameters() {
  ControlBindings& b = Bindings();
  for (const ControlBindings::Entry& e : b.Entries()) b.Unbind(e.control);
  if (!tabs_) return;
  for (int r = 0; r < kRows; ++r) BindRow(r, b);
  BindDetailItem(b);
}

void CCorvelVoiceZonesView::BindDetailItem(ControlBindings& b) {
  uint16_t v, z;
  DetailItem(&v, &z);
  // A voice of one zone, chosen as a voice, is edited as its grid row edits
  // it: the voice's own values, and zone 0 only for the sample, direction and
  // original key (BindDetailArea takes those from zone 0 itself). Bound to
  // zone 0 throughout, its transpose, coarse tune, controller sources and
  // realtime and controller windows would show and edit nothing, and its
  // volume, pan and mute would be the zone's while its row's are the voice's.
  if (CMemoryVoiceZonesUiBridge* ui = ZonesBridge(); ui && ui->SelectedZones().empty()) z = kNone;
  BindDetailArea(v, z, b);
}

// A read command addresses one object, so the ids are cut into runs of neighbours with the same
// object: three ids of voice 0 followed by two of voice 1 make two reads. With markMixed the
// values are compared with what the controls show; without it they are put into the controls. A
// run whose read fails is skipped and its controls keep their values.
void CCorvelVoiceZonesView::ReadRuns(ControlBindings& b, bool markMixed) {
  const std::vector<uint64_t> ids = b.ListIds();
  std::vector<ControlValue> values(ids.size());
  for (size_t i = 0; i < ids.size();) {
    size_t j = i;
    while (j < ids.size() && EditorParamObject(ids[j]) == EditorParamObject(ids[i])) ++j;
    const int n = static_cast<int>(j - i);
    if (ReadValues(&ids[i], &values[i], n)) {
      if (markMixed)
        b.MarkMixed(&ids[i], &values[i], n);
      else
        b.Broadcast(&ids[i], &values[i], n, nullptr);
    }
    i = j;
  }
}

// Brings the grid to the scroll bar's position. When nothing moved it returns at once, which is
// why callers that changed the lines themselves first set top_ to -1.
void CCorvelVoiceZonesView::RefreshRows() {
  if (!scroll_) return;
  if (scroll_->Position() == top_) return;
  FillRows();
  UpdateExpandButtons();
  // A temporary set limits the read to the rows; reading the view's own bindings would fetch the
  // detail area again as well.
  ControlBindings temp;
  RebindRows(temp);
  ReadRuns(temp, false);
  AfterValuesRead();
  UpdateControlStates();
  UpdateRowSelectedFlags();
  RefreshSelectionDisplay();
  UpdateDetailArea();
}

// Binds the rows twice: in the view's bindings for later edits, and in temp for the caller to read
// from.
void CCorvelVoiceZonesView::RebindRows(ControlBindings& temp) {
  for (int r = 0; r < kRows; ++r) {
    UnbindRow(r, Bindings());
    BindRow(r, Bindings());
    BindRow(r, temp);
  }
}

// temp may already hold the rows, as in OnPageChanged, so one call reads both. The old mixed marks
// belong to the former selection and are cleared before the new ones are set.
void CCorvelVoiceZonesView::RebindDetailArea(ControlBindings& temp) {
  UnbindDetailArea(Bindings());
  BindDetailItem(Bindings());
  BindDetailItem(temp);
  ReadRuns(temp, false);
  AfterValuesRead();
  Bindings().ClearMixed();
  MarkMixedSelection();
}

void CCorvelVoiceZonesView::OnPageChanged() {
  ControlBindings temp;
  RebindRows(temp);
  RebindDetailArea(temp);
  // Needs the new page_, since it loads a sample for the region page alone.
  LoadSelectedZoneWaveform();
  UpdateControlStates();
  update();
}

// The common path after any change of selection: flags, key display, waveform, then the detail
// controls and their values. An empty selection falls back to voice 0 if the preset has voices.
void CCorvelVoiceZonesView::OnSelectionChanged(bool scrollIntoView) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || !d_.panel) return;
  if (ui->SelectedVoices().empty() && !ZoneCounts().empty()) ui->SetSelectedVoices({0});
  UpdateRowSelectedFlags();
  RefreshSelectionDisplay();
  LoadSelectedZoneWaveform();
  UpdateDetailArea();
  ControlBindings temp;
  RebindDetailArea(temp);
  // Run a second time because whether a controller window shows keys depends on its source, whose
  // value has only now been read.
  UpdateDetailArea();
  if (scrollIntoView) ScrollSelectionIntoView();
}

void CCorvelVoiceZonesView::ResetScroll() {
  top_ = 0;
  if (!scroll_) return;
  scroll_->SetScrollInfo(0, 0, 1, 1);
  scroll_->SetValue(0, V::Int(0), false, false);
  // The flags must match the preset's voices before FillRows works out the lines from them.
  expanded_.resize(ZoneCounts().size(), false);
  FillRows();
  UpdateExpandButtons();
  UpdateRowSelectedFlags();
  RefreshSelectionDisplay();
}

void CCorvelVoiceZonesView::RefreshObjects(CorvelTag) {
  // The samples by the names the browser lists them under: their
  // descriptions are the status texts (size and format).
  sampleChoices_.clear();
  CCorvelUiBridge* ui = BoundUi();
  CorvelInstrumentNode* instrument = ui ? ui->FindInstrumentNode() : nullptr;
  if (CorvelMemoryFolderNode* folder = instrument ? instrument->FindMemoryFolder(CorvelMakeTag("K6S1")) : nullptr)
    for (CorvelNode* child : folder->Children()) {
      auto* object = dynamic_cast<CorvelMemoryObjectNode*>(child);
      // A child without a bridge has no display name and is left out of the menu.
      CCorvelUiBridge* sample = object ? ui->FindBridge(object) : nullptr;
      if (sample)
        sampleChoices_.push_back({V::Int(object->Number()), QString::fromStdU16String(sample->GetDisplayName()), false});
    }
  // The buttons share sampleChoices_ by address, so refilling it is enough for the menus, but the
  // names already on display have to be looked up again. Buttons may not exist yet.
  for (Row& w : row_)
    if (w.sample) w.sample->RefreshDisplay();
  if (d_.sample) d_.sample->RefreshDisplay();
}

void CCorvelVoiceZonesView::AfterFontsAssigned() {
  // Bold, but narrow enough for "All" in the zone column.
  QFont bold(QStringLiteral("Arial"));
  bold.setPixelSize(10);
  bold.setBold(true);
  for (Row& w : row_) {
    if (!w.voiceNumber) continue;
    w.voiceNumber->SetControlFont(bold, true);
    w.zoneNumber->SetControlFont(bold, true);
  }
  // The narrow number wells take a small face, as the other views' do.
  QFont f = ViewFont(Font::kSmall);
  f.setPixelSize(10);
  for (CDibLinkedEdit* e : findChildren<CDibLinkedEdit*>(Qt::FindDirectChildrenOnly))
    if (e->font() != f) e->setFont(f);
  // The text of a display hangs from its top: in a face too tall for the
  // well, what lies below the baseline (the underscores of sample names)
  // falls on the well's bottom rim or past it.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    auto* d = dynamic_cast<CDibTextDisplay*>(w);
    if (!d) continue;
    QFont face = d->TextFont();
    // Qt gives -1 as the pixel size of a font that was set in points; such a face is left as it
    // is.
    if (face.pixelSize() <= 0) continue;
    // Measures from the top of the text to the lower edge of an underscore. An ascent of 12 and an
    // underscore reaching 2 below the baseline give 14; a well 15 high allows 13, so the face
    // shrinks pixel by pixel until it fits, but not below 8.
    const auto lowest = [](const QFont& f) {
      const QFontMetrics m(f);
      return m.ascent() + m.boundingRect(QLatin1Char('_')).bottom();
    };
    while (lowest(face) > d->height() - 2 && face.pixelSize() > 8) face.setPixelSize(face.pixelSize() - 1);
    if (face != d->TextFont()) d->SetControlFont(face, true);
  }
}

// --- reading and writing --------------------------------------------------------------------

bool CCorvelVoiceZonesView::ReadValues(const uint64_t* ids, ControlValue* values, int count) {
  const int preset = Preset();
  if (preset < 0 || !Processor() || count <= 0) return false;
  std::vector<ParamRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records[static_cast<size_t>(i)].param = EditorParamNumber(ids[i]);
  // Voice and zone come from the first id alone, so all ids must belong to the same object;
  // ReadRuns cuts its lists to ensure that. No voice means a preset parameter, no zone a voice
  // parameter.
  const uint16_t voice = EditorParamIndex1(ids[0]), zone = EditorParamIndex2(ids[0]);
  const auto p = static_cast<uint16_t>(preset);
  Command* get = nullptr;
  if (voice == kNone)
    get = new K7GetPresetParametersCommand(Processor(), p, count, records.data());
  else if (zone == kNone)
    get = new K7GetVoiceParametersCommand(Processor(), p, voice, count, records.data());
  else
    get = new K7GetSampleZoneParametersCommand(Processor(), p, voice, zone, count, records.data());
  if (!Processor()->Submit(get, false)) return false;
  for (int i = 0; i < count; ++i) values[i] = records[static_cast<size_t>(i)].value;
  return true;
}

// Fills the values of the caller's records in place; their parameter numbers must be set
// beforehand.
bool CCorvelVoiceZonesView::ReadObject(uint16_t voice, uint16_t zone, std::vector<ParamRecord>& records) {
  const int preset = Preset();
  if (preset < 0 || !Processor() || records.empty()) return false;
  const auto p = static_cast<uint16_t>(preset);
  const auto n = static_cast<int32_t>(records.size());
  Command* get = zone == kNone ? static_cast<Command*>(new K7GetVoiceParametersCommand(Processor(), p, voice, n, records.data()))
                               : new K7GetSampleZoneParametersCommand(Processor(), p, voice, zone, n, records.data());
  return Processor()->Submit(get, false);
}

bool CCorvelVoiceZonesView::InDetailSet(const ValuedControl* c) const {
  for (QWidget* w : d_.set)
    if (dynamic_cast<ValuedControl*>(w) == c) return true;
  return false;
}

void CCorvelVoiceZonesView::BeforeControlNotify(ValuedControl* control, int, int) {
  // Kept for CreateSetCommand and AfterControlNotify, which treat a change in the detail area as
  // meant for the whole selection.
  detailNotify_ = InDetailSet(control);
}

void CCorvelVoiceZonesView::AddRelativeSets(CommandList& list, ValuedControl* companion, uint16_t voice,
                                           uint16_t zone, const std::vector<ParamRecord>& edited) {
  // The other object moves by the gesture's steps from its own values,
  // kept inside the control's range.
  const int preset = Preset();
  const std::vector<ControlValue>& deltas = GestureDeltas();
  std::vector<ParamRecord> records(edited.size());
  for (size_t i = 0; i < edited.size(); ++i) records[i].param = edited[i].param;
  // If the present values cannot be read nothing is added, because writing records without real
  // values would overwrite the object with empty ones.
  if (!ReadObject(voice, zone, records)) return;
  for (size_t i = 0; i < records.size(); ++i) {
    ControlValue value = records[i].value;
    // Deltas match the edited parameters by index, and one without a value adds nothing. A step of
    // +3 on a volume of 9 whose maximum is 10 ends at 10, as the clamp below cuts it.
    if (i < deltas.size() && deltas[i].HasKind()) value = value.Add(deltas[i]);
    value = ValuedControl::Clamp(value, companion->Minimum(0), companion->Maximum(0));
    records[i].value = value;
  }
  const auto p = static_cast<uint16_t>(preset);
  const auto n = static_cast<int32_t>(records.size());
  if (zone == kNone)
    list.push_back(std::unique_ptr<Command>(new K7SetVoiceParametersCommand(Processor(), p, voice, n, nullptr, records.data())));
  else
    list.push_back(std::unique_ptr<Command>(new K7SetSampleZoneParametersCommand(Processor(), p, voice, zone, n, records.data())));
}

// Builds one nested command out of the edited item's Set and those for the rest of the selection.
// A gesture in the grid moves its companions by the same steps from their own values, which keeps
// their differences; a change in the detail area writes the same value to all selected items.
// Returns null when there is no preset, voice or change.
Command* CCorvelVoiceZonesView::CreateSetCommand(int count, const ParameterChange* changes, uint16_t voice,
                                                 uint16_t zone) {
  const int preset = Preset();
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (preset < 0 || !Processor() || !ui || count <= 0 || voice == kNone) return nullptr;
  const auto p = static_cast<uint16_t>(preset);
  std::vector<ParamRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records.push_back({changes[i].parameter, changes[i].value});
  CommandList list;
  auto setOn = [&](uint16_t v, uint16_t z) {
    if (z == kNone)
      list.push_back(std::unique_ptr<Command>(new K7SetVoiceParametersCommand(Processor(), p, v, count, nullptr, records.data())));
    else
      list.push_back(std::unique_ptr<Command>(new K7SetSampleZoneParametersCommand(Processor(), p, v, z, count, records.data())));
  };
  setOn(voice, zone);
  const std::vector<ValuedControl*> companions = GestureCompanions();
  const CorvelNumberSet& voices = ui->SelectedVoices();
  const CorvelNumberSet& zones = ui->SelectedZones();
  if (zone == kNone) {
    // Voice parameters: the companions' voices are taken from their first id, and the edited voice
    // is passed over because its Set is already in the list.
    if (!companions.empty() && voices.size() > 1) {
      for (ValuedControl* c : companions) {
        const uint16_t v = EditorParamIndex1(c->Id(0));
        if (v != voice) AddRelativeSets(list, c, v, kNone, records);
      }
    } else if (companions.empty() && detailNotify_) {
      for (uint16_t v : voices)
        if (v != voice) setOn(v, kNone);
    }
  } else if (!companions.empty()) {
    for (ValuedControl* c : companions) {
      const uint16_t v = EditorParamIndex1(c->Id(0)), z = EditorParamIndex2(c->Id(0));
      // Zone parameters: with fewer than two zones selected the edit goes to zone 0 of the other
      // selected voices. With two or more it stays within this voice and goes to its other zones.
      // The detail branch below splits the same way.
      if (zones.size() < 2 && v != voice) AddRelativeSets(list, c, v, 0, records);
      if (zones.size() >= 2 && z != zone) AddRelativeSets(list, c, voice, z, records);
    }
  } else if (detailNotify_) {
    if (zones.size() < 2) {
      for (uint16_t v : voices)
        if (v != voice) setOn(v, 0);
    } else {
      for (uint16_t z : zones)
        if (z != zone) setOn(voice, z);
    }
  }
  return new NestedCommand(kLabelEditVoice, list);
}

// Finds the controls that move along: in each other selected row the first visible, bound control
// with the same parameter number. Voice and zone volumes have different numbers (39 and 306), so a
// voice's slider does not drag a zone's. Detail controls gather no companions, since their edits
// are spread by CreateSetCommand instead.
void CCorvelVoiceZonesView::OnGestureBegin(ValuedControl* control) {
  std::vector<ValuedControl*>& companions = GestureCompanions();
  companions.clear();
  if (!control || InDetailSet(control)) return;
  const int number = control->Count() > 0 && control->Id(0) != kUnboundId ? EditorParamNumber(control->Id(0)) : -1;
  if (number < 0) return;
  for (int r = 0; r < kRows; ++r) {
    if (!rows_[static_cast<size_t>(r)].selected) continue;
    for (QWidget* w : row_[static_cast<size_t>(r)].set) {
      auto* c = dynamic_cast<ValuedControl*>(w);
      if (!c || c == control || w->isHidden() || c->Count() < 1 || c->Id(0) == kUnboundId) continue;
      if (EditorParamNumber(c->Id(0)) != number) continue;
      companions.push_back(c);
      break;
    }
  }
}

void CCorvelVoiceZonesView::AfterControlNotify(ValuedControl* control, int code, int) {
  if (!control || !d_.panel) return;
  // The original key marker is a separate overlay on the key range and does not repaint by itself
  // when the range moves.
  for (Row& w : row_)
    if (control == static_cast<ValuedControl*>(w.keyRange)) {
      w.originalKey->update();
      RefreshSelectionDisplay();
    }
  // The first four window spinners are the key window, so the keyboard and the markers of the
  // selected rows have to follow.
  for (int i = 0; i < 4; ++i)
    if (control == static_cast<ValuedControl*>(d_.window[static_cast<size_t>(i)])) {
      for (int r = 0; r < kRows; ++r)
        if (rows_[static_cast<size_t>(r)].selected) row_[static_cast<size_t>(r)].originalKey->update();
      RefreshSelectionDisplay();
    }
  const bool sampleChosen = code == kNotifyChoiceChanged && control->Count() > 0 && control->Id(0) != kUnboundId &&
                            EditorParamNumber(control->Id(0)) == kParamSample;
  if (sampleChosen) LoadSelectedZoneWaveform();
  // Limits and mixed marks cost reads for the rows and for each selected item, so they wait for
  // the end of the gesture and are not redone at every step.
  if (code == kNotifyGestureEnd || code == kNotifyChoiceChanged) {
    AfterValuesRead();
    // The new sample's region, as the zone now holds it, in the region spinners.
    if (sampleChosen && Processor() && Processor()->EditAgent().Sample()) {
      RefreshControl(d_.regionStart);
      RefreshControl(d_.regionEnd);
    }
    Bindings().ClearMixed();
    MarkMixedSelection();
  }
  // Rows showing the same parameter number are read again; the edited control itself already has
  // its value.
  if (detailNotify_ && control->Count() > 0 && control->Id(0) != kUnboundId) {
    // The Set batch changed the other selected rows too.
    const int number = EditorParamNumber(control->Id(0));
    for (int r = 0; r < kRows; ++r) {
      if (!rows_[static_cast<size_t>(r)].selected) continue;
      for (QWidget* w : row_[static_cast<size_t>(r)].set) {
        auto* c = dynamic_cast<ValuedControl*>(w);
        if (c && c != control && !w->isHidden() && c->Count() > 0 && c->Id(0) != kUnboundId &&
            EditorParamNumber(c->Id(0)) == number)
          RefreshControl(c);
      }
    }
  }
  // A new controller source may switch that window between key names and numbers.
  if (control == static_cast<ValuedControl*>(d_.ccSource[0]) || control == static_cast<ValuedControl*>(d_.ccSource[1]) ||
      control == static_cast<ValuedControl*>(d_.ccSource[2]) || control == static_cast<ValuedControl*>(d_.ccSource[3]) ||
      control == static_cast<ValuedControl*>(d_.ccSource[4]))
    UpdateDetailArea();
}

// Compares the selected items one after another with the values on display and marks the controls
// that differ. Fewer than two items cannot differ, so it leaves early.
void CCorvelVoiceZonesView::MarkMixedSelection() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || !d_.panel) return;
  const CorvelNumberSet& voices = ui->SelectedVoices();
  const CorvelNumberSet& zones = ui->SelectedZones();
  if (voices.size() < 2 && zones.size() < 2) return;
  std::vector<std::pair<uint16_t, uint16_t>> items;
  // With one voice the items are its selected zones; with several they are the voices themselves.
  if (voices.size() == 1) {
    for (uint16_t z : zones) items.push_back({*voices.begin(), z});
  } else {
    // Voices as the detail area binds them: a one-zone voice at the voice's level.
    for (uint16_t v : voices) items.push_back({v, kNone});
  }
  for (auto [v, z] : items) {
    ControlBindings temp;
    BindDetailArea(v, z, temp);
    ReadRuns(temp, true);
  }
  // The temporary sets rebound the detail controls' ids: the view's own bindings come back.
  UnbindDetailArea(Bindings());
  BindDetailItem(Bindings());
}

// Sets the ranges that depend on other values: region ends on the sample's length and on each
// other, window values on their three neighbours. It must run after each read, since the limits
// are worked out from the values just read. Without a bank only the region part is skipped.
void CCorvelVoiceZonesView::AfterValuesRead() {
  if (!d_.panel || !Processor()) return;
  CCorvelData* bank = Processor()->DataManager() ? Processor()->DataManager()->GetBank() : nullptr;
  uint16_t dv, dz;
  DetailItem(&dv, &dz);
  for (int r = 0; r < kRows; ++r) {
    const VoiceZoneRow& k = rows_[static_cast<size_t>(r)];
    Row& w = row_[static_cast<size_t>(r)];
    if (k.zoneRow && bank) {
      const uint64_t id = Pid(kParamSample, k.voice, k.zone);
      ControlValue sample;
      if (ReadValues(&id, &sample, 1) && sample.HasKind()) {
        const int64_t frames = bank->GetZoneSampleFrames(sample.AsInt());
        if (frames > 0) {
          // The last frame's index, so a sample of 1000 frames allows 0 to 999; the cut at
          // 0x7FFFFFFF keeps it within the control's int.
          const int last = static_cast<int>(std::min<int64_t>(frames - 1, 0x7FFFFFFF));
          for (int i = 0; i < 2; ++i) w.region->SetLimits(i, V::Int(0), V::Int(last));
          // Only the row that the detail area stands for sets the region spinners. A voice bound
          // as a voice gives dz as kNone or 0, and both match zone 0.
          if (k.voice == dv && (k.zone == dz || (dz == kNone && k.zone == 0))) {
            const uint64_t ids[2] = {Pid(kParamRegionStart, k.voice, k.zone), Pid(kParamRegionEnd, k.voice, k.zone)};
            ControlValue ends[2];
            if (ReadValues(ids, ends, 2) && ends[0].HasKind() && ends[1].HasKind()) {
              // Keeps start at least one frame before end. Start 100 and end 500 in 1000 frames
              // allow 0 to 499 for the start and 101 to 999 for the end.
              d_.regionStart->SetRange(V::Int(0), V::Int(std::max(ends[1].AsInt() - 1, 0)));
              d_.regionEnd->SetRange(V::Int(std::min(ends[0].AsInt() + 1, last)), V::Int(last));
            }
          }
        }
      }
    }
  }
  // Takes a window's four spinners in the order low, low fade, high, high fade. A spinner without
  // a value counts as 0.
  auto limit = [](CCorvelSpinner* l, CCorvelSpinner* lf, CCorvelSpinner* h, CCorvelSpinner* hf) {
    auto value = [](CCorvelSpinner* s) { return s->Value(0).HasKind() ? s->Value(0).AsInt() : 0; };
    const WindowLimits m = LimitWindow(value(l), value(lf), value(h), value(hf));
    l->SetRange(V::Int(0), V::Int(m.lowMax));
    lf->SetRange(V::Int(0), V::Int(m.lowFadeMax));
    h->SetRange(V::Int(m.highMin), V::Int(127));
    hf->SetRange(V::Int(0), V::Int(m.highFadeMax));
  };
  for (Row& w : row_) limit(w.number[kKeyLow], w.number[kKeyLowFade], w.number[kKeyHigh], w.number[kKeyHighFade]);
  for (size_t win = 0; win < kWindows; ++win)
    limit(d_.window[4 * win], d_.window[4 * win + 1], d_.window[4 * win + 2], d_.window[4 * win + 3]);
}

// Keeps expanded flags and selection in step with the preset. A negative voice in the record means
// the whole preset, a negative zone the voice itself. The counts are read here after the change,
// so they already include or lack the object.
void CCorvelVoiceZonesView::OnObjectsAddedDeleted(const ChangeRecord& record) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (!ui || record.address.index != Preset()) return;
  const int32_t v = record.address.subIndex, z = record.address.subSubIndex;
  const size_t voices = ZoneCounts().size();
  if (record.kind == kChangeAdded) {
    if (v < 0) {
      expanded_.assign(voices, false);
    } else if (z < 0) {
      // Inserting moves the flags of later voices along with them: {closed, open} with a new voice
      // 1 becomes {closed, closed, open}. Erasing below does the reverse.
      expanded_.insert(expanded_.begin() + std::min<size_t>(static_cast<size_t>(v), expanded_.size()), false);
      ui->AddSelectedVoices({static_cast<uint16_t>(v)});
    } else {
      ui->AddSelectedZones(static_cast<uint16_t>(v), {static_cast<uint16_t>(z)});
    }
  } else if (record.kind == kChangeDeleted) {
    if (v < 0) {
      expanded_.assign(voices, false);
      ui->SetSelectedVoices({0});
    } else if (z < 0) {
      if (static_cast<size_t>(v) < expanded_.size()) expanded_.erase(expanded_.begin() + v);
      ui->OnVoiceRemoved(static_cast<uint16_t>(v));
      // The voice that moved into the gap is selected, or the last one if the end was removed:
      // deleting voice 4 of five leaves four, so min(4, 3) selects voice 3.
      if (ui->SelectedVoices().empty() && voices > 0)
        ui->SetSelectedVoices({static_cast<uint16_t>(std::min<size_t>(static_cast<size_t>(v), voices - 1))});
    } else {
      ui->OnZoneRemoved(static_cast<uint16_t>(v), static_cast<uint16_t>(z));
      const int zones = ui->PresetNode() ? ui->PresetNode()->GetZoneCount(static_cast<uint16_t>(v)) : 0;
      // A voice left with one zone needs no zone selected, as its single row stands for both.
      if (ui->SelectedZones().empty() && zones > 1)
        ui->SetSelectedZones(static_cast<uint16_t>(v), {static_cast<uint16_t>(std::min(z, zones - 1))});
    }
  }
  // From here on the order matters: the lines follow from the flags and the new counts, rows_ from
  // the lines, and the bindings from rows_.
  expanded_.resize(voices, false);
  UpdateScrollRange();
  top_ = -1;
  FillRows();
  UpdateExpandButtons();
  Rebind();
  OnSelectionChanged(true);
}

// --- MIDI -----------------------------------------------------------------------------------

void CCorvelVoiceZonesView::OnMidiEditMode(bool on) {
  // Each time the mode is switched on, key selection starts afresh without keys remembered from
  // before.
  if (on) keys_ = CVoiceKeySelection();
}

// The status is in the lowest byte, then key and velocity. 0x643C90 is a note-on on the first
// channel with key 60 and velocity 100. Note-ons of any channel are claimed with true even if the
// selection stays the same; other messages return false.
bool CCorvelVoiceZonesView::OnMidiMessage(uint32_t message) {
  const auto status = static_cast<uint8_t>(message & 0xFF);
  if ((status & 0xF0) != 0x90) return false;
  if (keys_.OnMidi(ZonesBridge(), status, static_cast<uint8_t>((message >> 8) & 0x7F),
                   static_cast<uint8_t>((message >> 16) & 0x7F)))
    OnSelectionChanged(true);
  return true;
}

// --- the waveform panel -----------------------------------------------------------------------

void CCorvelVoiceZonesView::LoadSelectedZoneWaveform() {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  if (page_ != kPageRegion || !ui || !Processor() || !d_.wave) return;
  SampleEditAgent& agent = Processor()->EditAgent();
  int number = -1;
  uint16_t v, z;
  DetailItem(&v, &z);
  if (ui->SelectedVoices().size() == 1 && ui->SelectedZones().size() <= 1 && z != kNone) {
    const uint64_t id = Pid(kParamSample, v, z);
    ControlValue sample;
    if (ReadValues(&id, &sample, 1) && sample.HasKind() && sample.AsInt() >= 0) number = sample.AsInt();
  }
  // The wanted sample is already open here, so the display keeps its zoom and scroll position.
  if (number >= 0 && agent.Sample() && agent.Index() == number && editedSample_ == number) return;
  // The display lets go of the old copy's frames and markers before the copy goes.
  d_.wave->SetData(nullptr, 0, 1, nullptr, false);
  d_.wave->SetMarkerList(nullptr);
  markers_.clear();
  // The agent's previous edit copy is given back before another is asked for.
  if (editedSample_ >= 0 || number >= 0) agent.ReleaseEditSample();
  editedSample_ = -1;
  CCorvelSample* edit = nullptr;
  if (number >= 0) {
    BusyCursor busy(kBusyDelayMs);
    edit = agent.EditSample(number);
    if (edit) editedSample_ = number;
  }
  // A copy without data in its first channel is treated like no sample at all.
  void* left = edit ? edit->GetChannelData(0) : nullptr;
  if (edit && left) {
    const bool stereo = edit->channelFlags == kCvChannelStereo;
    d_.wave->SetData(left, static_cast<uint32_t>(edit->frameCount), stereo ? 2 : 1,
                     stereo ? edit->GetChannelData(1) : nullptr, edit->width == 2);
    d_.timeRuler->SetSampleRate(static_cast<int>(edit->GetRate()));
    // The markers are built from the new copy before the display gets the list.
    markers_.Rebuild(edit);
    d_.wave->SetMarkerList(&markers_);
    d_.timeRuler->ApplyMarkerVisibility();
  } else {
    d_.wave->SetData(nullptr, 0, 1, nullptr, false);
    d_.timeRuler->SetSampleRate(44100);
  }
  // Fitting changes the zoom and the first visible frame, so the rulers, zoom buttons and scroll
  // bar are brought up to date after it.
  d_.wave->ZoomToFit();
  d_.wave->RefreshRulers();
  UpdateZoomButtons();
  UpdateWaveScrollbar();
}

// The display gives up its pointers before the copy they point into is released. The copy is
// released only if this view took one, which editedSample_ records; calling it twice does no harm.
void CCorvelVoiceZonesView::ReleaseWaveform() {
  if (d_.wave) {
    d_.wave->SetData(nullptr, 0, 1, nullptr, false);
    d_.wave->SetMarkerList(nullptr);
  }
  markers_.clear();
  if (editedSample_ >= 0 && Processor()) Processor()->EditAgent().ReleaseEditSample();
  editedSample_ = -1;
}

void CCorvelVoiceZonesView::UpdateWaveScrollbar() {
  if (!d_.wave) return;
  const int n = d_.wave->FrameCount();
  const int w = std::min(d_.wave->VisibleCount(), n);
  // With 1000 frames, 200 of them visible and a zoom of 4, the bar runs from 0 to 800 with a page
  // of 200 and a step of 40. The zoom can be zero or negative when zoomed in, hence a step of at
  // least 1.
  d_.waveScroll->SetScrollInfo(0, std::max(n - w, 0), std::max(w, 1), std::max(10 * d_.wave->Zoom(), 1));
  d_.waveScroll->SetValue(0, V::Int(d_.wave->FirstVisibleFrame()), false, false);
}

void CCorvelVoiceZonesView::RefreshObjectState() {
  // Releasing first resets editedSample_; without that the load would find the same sample number
  // open and keep the old copy.
  ReleaseWaveform();
  LoadSelectedZoneWaveform();
}

// The waveform goes first, while d_ still holds the display. The pointers are then cleared because
// the tests of tabs_, scroll_ and d_.panel in the other methods tell by them whether the controls
// exist.
void CCorvelVoiceZonesView::Shutdown() {
  ReleaseWaveform();
  // The base deletes the controls next: nothing may reach them after.
  row_ = {};
  d_ = Detail{};
  tabs_ = nullptr;
  labels_ = nullptr;
  scroll_ = nullptr;
  outlines_ = nullptr;
  rulers_.clear();
  rows_ = {};
}

/*
 * Lays out a preset's global settings as one editor page and keeps the controls in step with the
 * preset's stored parameters. CreateControls places the widgets at fixed pixel positions,
 * ConnectControls joins edits and displays to the controls they show, and BindParameters ties
 * controls to parameter ids. Values then travel in batches through ReadValues and
 * CreateSetCommand, which address the preset found through the bound memory bridge. The cord and
 * effect pages on show are view state: taken from the bridge before binding, written back before
 * release. Handlers test pointers in c_ because binding can happen before the controls exist.
 */
#include "views/presetglobals/CCorvelPresetGlobalsView.h"

#include <QPointer>
#include <algorithm>

#include "app/CorvelChildControl.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "commands/K7ParameterCommands.h"
#include "model/CorvelParamIds.h"

using namespace CorvelParamId;

namespace {
// One titled area of the page. CreateControls turns each row into an indicator for the heading and
// an EditorSection that points to that indicator.
struct SectionRow {
  QRect rect;  // left, top, right, bottom as the layout gives them
  int titleId;
  int headingBitmap;
  QPoint headingAt;
};
// QRect built from two points counts the second point as inside, hence the minus one. Edges(6, 6,
// 186, 142) ends at (185, 141) and is 180 wide and 136 high, so right and bottom are exclusive
// edges.
QRect Edges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }
// Row order matters: the same index picks the heading widget, the entry in kSectionTitles and the
// rows reached through constants such as kSectionCords. Moving a row means moving its title and
// constant too.
const SectionRow kSections[CCorvelPresetGlobalsView::kSectionCount] = {
    {Edges(6, 6, 186, 142), 389, kSkinPresetGlobalsLabel, {11, 12}},
    {Edges(188, 3, 283, 100), 401, kSkinPresetTempocoilLabel, {195, 12}},
    {Edges(285, 7, 392, 97), 400, kSkinPresetTempoLabel, {292, 12}},
    {Edges(4, 145, 186, 236), 398, kSkinPresetKeyCCWinLabel, {11, 151}},
    {Edges(188, 97, 393, 237), 393, kSkinPresetModulatorsLabel, {195, 105}},
    {Edges(8, 237, 393, 566), 391, kSkinPresetControllersLabel, {10, 243}},
    {Edges(395, 292, 688, 566), 395, kSkinPresetCordsLabel, {405, 300}},
    {Edges(396, 6, 685, 291), 397, kSkinPresetEffectsLabel, {403, 12}},
};
const char* const kSectionTitles[CCorvelPresetGlobalsView::kSectionCount] = {
    "Preset Globals", "Preset Tempocoil", "Initial Tempo", "Key CC Win", "Preset Modulators",
    "Preset Initial Controllers", "Preset Cords", "Effects"};

// Parameter number by controller position on the page. The run is broken after the first four, so
// numbers can't be computed from the index: position 3 is parameter 5, position 4 is parameter
// 513.
constexpr int kControllerParams[CCorvelPresetGlobalsView::kControllerCount] = {2, 3, 4, 5, 513, 514, 515, 516,
                                                                              517, 518, 519, 520, 521, 522, 523, 524};
// ConnectControls pairs each name with its position here, so the order is part of the data:
// "Vallotti and Young" goes with 5. Inserting a name in the middle would shift the numbers of
// those after it.
const char* const kTuningNames[] = {"Equal Temperament", "Just C",      "Just C 2",   "Just C minor",
                                    "Just C 3",          "Vallotti and Young", "19-Tone", "Gamelan",
                                    "Werkmeister",       "Kirnberger",  "Scarlatti",  "Repeating Octave",
                                    "Al Farabi 12",      "22-Tone",     "24-Tone",    "36-Tone"};

uint64_t Id(int parameter) { return MakeEditorParamId(parameter, 0, 0); }

// Builds a control and positions it in one step. Extra arguments go to the constructor ahead of
// the parent, so a class used here must take its parent last.
template <class T, class... Args>
T* Place(QWidget* parent, QPoint at, int id, Args&&... args) {
  auto* w = new T(std::forward<Args>(args)..., parent);
  w->Create(parent, at, id);
  return w;
}

// An edit box beside a control, centred; its size is its skin's.
template <class Edit>
Edit* PlaceEdit(QWidget* parent, QPoint at, int id = -1) {
  return Place<Edit>(parent, at, id);
}

// Null entries are skipped, so a group may be passed even if some of its widgets were not created.
void ShowAll(std::initializer_list<QWidget*> widgets, bool shown) {
  for (QWidget* w : widgets)
    if (w) w->setVisible(shown);
}
}  // namespace

// The comma expression registers the skins while the base class's arguments are being evaluated,
// so they are in place before the base constructor runs with the background skin.
CCorvelPresetGlobalsView::CCorvelPresetGlobalsView(CCorvelDoc* doc, QWidget* parent)
    : CCorvelEditorView((RegisterPresetGlobalsSkins(), Class()), doc, parent, kSkinPresetGlobalsBackground) {
  resize(690, 570);
}

const CorvelViewClass* CCorvelPresetGlobalsView::Class() {
  // A function-level static is ready on the first call, which lets the namespace-scope
  // registration below use it during start-up, and its address stays the same for later callers.
  static const CorvelViewClass c{"CCorvelPresetGlobalsView", &CCorvelEditorView::Make<CCorvelPresetGlobalsView>};
  return &c;
}

namespace {
// The memory preset's bridge names this view by its class name.
[[maybe_unused]] const bool gRegistered = (CorvelRegisterViewClass(CCorvelPresetGlobalsView::Class()), true);
}  // namespace

// Null when nothing is bound or the bound node is not a memory preset; callers have to test for
// it.
CMemoryPresetUiBridge* CCorvelPresetGlobalsView::PresetBridge() const {
  return dynamic_cast<CMemoryPresetUiBridge*>(BoundUi());
}

// The preset number, or -1 without a bridge or object. ReadValues and CreateSetCommand test for
// the negative before narrowing to uint16_t, where -1 would turn into 65535.
int CCorvelPresetGlobalsView::Preset() const {
  CMemoryPresetUiBridge* ui = PresetBridge();
  CorvelMemoryObjectNode* node = ui ? ui->Object() : nullptr;
  return node ? node->Number() : -1;
}

// Must run before the base class binds, because BoundUi() is compared as the previous bridge.
// Binding the same bridge again returns early and so keeps the pages now on show. Stored pages are
// clamped to the two that exist: 5 becomes 1, -3 becomes 0.
void CCorvelPresetGlobalsView::TakeBridge(CCorvelUiBridge* ui) {
  auto* preset = dynamic_cast<CMemoryPresetUiBridge*>(ui);
  if (!preset || preset == BoundUi()) return;
  cordPage_ = std::clamp(preset->viewState.values[0], 0, 1);
  effectPage_ = std::clamp(preset->viewState.values[1], 0, 1);
}

void CCorvelPresetGlobalsView::BindNodeView(CorvelFrameNodeUi* ui) {
  TakeBridge(dynamic_cast<CCorvelUiBridge*>(ui));
  CCorvelEditorView::BindNodeView(ui);
  // Before the controls are built only the page numbers are kept; afterwards the newly taken pages
  // have to be put on screen here.
  if (c_.volume) UpdateControlStates();
}

// The same sequence as BindNodeView, but starting from a handle that is first looked up in the
// handle table.
void CCorvelPresetGlobalsView::OnBindNodeView(quintptr uiObject) {
  TakeBridge(dynamic_cast<CCorvelUiBridge*>(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(uiObject)));
  CCorvelEditorView::OnBindNodeView(uiObject);
  if (c_.volume) UpdateControlStates();
}

// The pages are saved ahead of the base class's release, while the bridge can still be reached
// through BoundUi(). TakeBridge reads the same two slots, cords in 0 and effects in 1, so both
// places must agree.
void CCorvelPresetGlobalsView::ReleaseNodeView() {
  if (CMemoryPresetUiBridge* ui = PresetBridge(); ui && ui->Object()) {
    ui->viewState.values[0] = cordPage_;
    ui->viewState.values[1] = effectPage_;
  }
  CCorvelEditorView::ReleaseNodeView();
}

// --- building ----------------------------------------------------------------------------

void CCorvelPresetGlobalsView::CreateControls() {
  // Starts from an empty set, so the pointer tests elsewhere see no leftovers from an earlier
  // build.
  c_ = Controls{};
  QWidget* v = this;
  for (int s = 0; s < kSectionCount; ++s) {
    c_.heading[static_cast<size_t>(s)] = new PresetIndicator(kSections[s].headingBitmap, v);
    c_.heading[static_cast<size_t>(s)]->Create(v, kSections[s].headingAt);
  }
  // Preset Globals.
  c_.volume = Place<CCorvelPresetGlobalsVolumeWheel>(v, {22, 42}, -1);
  c_.volumeEdit = PlaceEdit<CCorvelPresetGlobalsEdit>(v, {23, 68});
  c_.transpose = Place<CCorvelPresetGlobalsTransposeKnob>(v, {133, 37}, -1);
  c_.transposeEdit = PlaceEdit<CCorvelPresetGlobalsEdit>(v, {131, 68});
  c_.tuning = Place<PresetMenuButton>(v, {151, 102}, -1);
  c_.tuning->resize(18, 18);
  c_.tuningDisplay = new PresetChoiceDisplay(kSkinPresetTuningDisplay, v);
  // The display is given its menu button here, so the button has to be created first.
  c_.tuningDisplay->Create(v, {21, 103}, c_.tuning);
  // Key CC Win.
  c_.windowOn = Place<PresetToggleButton>(v, {25, 182}, -1, QStringLiteral("ON"));
  c_.windowOn->resize(30, 18);
  c_.lowEdit = PlaceEdit<CCorvelPresetGlobalsKeyCCWinEdit>(v, {81, 183});
  c_.low = Place<PresetKeySpinner>(v, {107, 182}, -1);
  c_.low->resize(14, 18);
  c_.highEdit = PlaceEdit<CCorvelPresetGlobalsKeyCCWinEdit>(v, {129, 183});
  c_.high = Place<PresetKeySpinner>(v, {155, 182}, -1);
  c_.high->resize(14, 18);
  // Tempocoil and Initial Tempo.
  c_.lockTempo = Place<PresetToggleButton>(v, {223, 51}, -1, QStringLiteral("LOCK"));
  c_.lockTempo->resize(30, 18);
  c_.tempo = Place<CCorvelPresetTempoKnob>(v, {325, 37}, -1);
  c_.tempoEdit = PlaceEdit<CCorvelPresetGlobalsEdit>(v, {323, 68});
  // Modulators.
  c_.lag[0] = Place<CCorvelPresetGlobalsLagKnob>(v, {213, 134}, -1);
  c_.lagEdit[0] = PlaceEdit<CCorvelPresetGlobalsEdit>(v, {247, 142});
  c_.lag[1] = Place<CCorvelPresetGlobalsLagKnob>(v, {303, 134}, -1);
  c_.lagEdit[1] = PlaceEdit<CCorvelPresetGlobalsEdit>(v, {337, 142});
  c_.polyKeyTimer = Place<CCorvelPresetGlobalsRampKnob>(v, {213, 184}, -1);
  c_.polyKeyTimerEdit = PlaceEdit<CCorvelPresetGlobalsEdit>(v, {247, 192});
  c_.rampTime = Place<CCorvelPresetGlobalsRampKnob>(v, {303, 184}, -1);
  c_.rampTimeEdit = PlaceEdit<CCorvelPresetGlobalsEdit>(v, {337, 192});
  // Effects: the tabs and the sends (the effect pages' own controls come with the effects).
  c_.fxTabs = new PresetPageTabs(QStringLiteral("FX A"), QStringLiteral("FX B"), v);
  c_.fxTabs->Create(v, {526, 16}, kFxTabsId, QSize(100, 16));
  CorvelEnsureTvSkins();
  // Both effect pages are stacked at the same coordinates. ShowEffectPage decides which one is
  // seen, so the pages must not both be left visible.
  for (size_t e = 0; e < kEffectPages; ++e) {
    c_.fxType[e] = Place<CCorvelCombo>(v, {410, 36}, -1, kEffectComboSkin);
    c_.wetDryCaption[e] = new PresetIndicator(kSkinPresetWetDryLabel, v);
    c_.wetDryCaption[e]->Create(v, {411, 56});
    c_.wetDry[e] = Place<CCorvelPresetWetDrySlider>(v, {430, 57}, -1);
    c_.panel[e] = new CCorvelTvControl(kSkinPresetTvPanel, kPresetTvLayout, kTvScrollTrack, kTvScrollThumb, v);
    c_.panel[e]->Create(v, {409, 72}, -1);
  }
  // Sends stand 60 pixels apart: for s = 2 the knob is at y 164 and its edit at y 195.
  for (int s = 0; s < kSendCount; ++s) {
    c_.send[static_cast<size_t>(s)] = Place<CCorvelPresetPostFxSendKnob>(v, {647, 44 + 60 * s}, -1);
    c_.sendEdit[static_cast<size_t>(s)] = PlaceEdit<CCorvelPresetGlobalsEdit>(v, {645, 75 + 60 * s});
  }
  // Initial controllers: two columns of eight.
  for (int i = 0; i < kControllerCount; ++i) {
    // Filled down the first column, then the second. Controller 10 gives column 1, row 2: edit at
    // (222, 354), knob at (259, 344), label at (297, 354).
    const int col = i / 8, row = i % 8;
    c_.controllerEdit[static_cast<size_t>(i)] =
        PlaceEdit<CCorvelPresetGlobalsEdit>(v, {35 + 187 * col, 280 + 37 * row});
    c_.controller[static_cast<size_t>(i)] =
        Place<CCorvelPresetGlobalsControllerKnob>(v, {72 + 187 * col, 270 + 37 * row}, -1);
    // Labels get consecutive ids, unlike the knobs and value edits with -1, because event()
    // recovers the controller index by subtracting kFirstLabelEditId.
    c_.label[static_cast<size_t>(i)] =
        PlaceEdit<CCorvelPresetGlobalsLabelEdit>(v, {110 + 187 * col, 280 + 37 * row}, kFirstLabelEditId + i);
  }
  // Cords: the tabs, the number column and the amounts of both pages in the same rows.
  c_.cordTabs = new PresetPageTabs(QStringLiteral("01-08"), QStringLiteral("09-16"), v);
  c_.cordTabs->Create(v, {572, 301}, kCordTabsId, QSize(108, 16));
  c_.cordNumbers = new PresetIndicator(kSkinPresetCordNumberLabel, v);
  c_.cordNumbers->Create(v, {403, 341});
  // Cords eight apart share a row, one on each page. For k = 9 the row is 1, the source name sits
  // at y 370 with id 127, and the destination name has id 191.
  for (int k = 0; k < kCordCount; ++k) {
    const int row = k % 8;
    const auto K = static_cast<size_t>(k);
    c_.cordSourceName[K] = Place<CCorvelPresetCordSourceDisplay>(v, {424, 342 + 28 * row}, 118 + k);
    c_.cordSource[K] = Place<CCorvelDropdownMenuButton>(v, {489, 341 + 28 * row}, -1);
    c_.cordDestinationName[K] = Place<CCorvelPresetCordDestinationDisplay>(v, {572, 342 + 28 * row}, 182 + k);
    c_.cordDestination[K] = Place<CCorvelDropdownMenuButton>(v, {666, 341 + 28 * row}, -1);
    c_.cordAmount[static_cast<size_t>(k)] = Place<CCorvelPresetGlobalsCordKnob>(v, {506, 338 + 28 * row}, -1);
    c_.cordEdit[static_cast<size_t>(k)] = PlaceEdit<CCorvelPresetGlobalsCordEdit>(v, {530, 342 + 28 * row});
  }

  auto& sections = MutableSections();
  // The section list is rebuilt from nothing, so building again does not add duplicates. It comes
  // after the headings because each section stores its heading's pointer.
  sections.clear();
  sections.reserve(kSectionCount);
  for (int s = 0; s < kSectionCount; ++s) {
    auto section = std::make_unique<EditorSection>();
    section->rect = kSections[s].rect;
    section->titleId = kSections[s].titleId;
    section->heading = c_.heading[static_cast<size_t>(s)];
    sections.push_back(std::move(section));
  }
}

// Needs the widgets from CreateControls. It sets up links, choice lists and defaults; the
// parameter ids come from BindParameters.
void CCorvelPresetGlobalsView::ConnectControls() {
  LinkEdit(c_.volumeEdit, c_.volume);
  LinkEdit(c_.transposeEdit, c_.transpose);
  LinkEdit(c_.tempoEdit, c_.tempo);
  LinkEdit(c_.lowEdit, c_.low);
  LinkEdit(c_.highEdit, c_.high);
  for (size_t i = 0; i < 2; ++i) LinkEdit(c_.lagEdit[i], c_.lag[i]);
  LinkEdit(c_.polyKeyTimerEdit, c_.polyKeyTimer);
  LinkEdit(c_.rampTimeEdit, c_.rampTime);
  for (size_t i = 0; i < kControllerCount; ++i) LinkEdit(c_.controllerEdit[i], c_.controller[i]);
  for (size_t k = 0; k < kCordCount; ++k) LinkEdit(c_.cordEdit[k], c_.cordAmount[k]);
  for (CCorvelPresetGlobalsLabelEdit* e : c_.label) e->setMaxLength(kLabelLength);
  BuildCordSourceList();
  BuildCordDestinationList();
  for (size_t k = 0; k < kCordCount; ++k) {
    // The buttons receive the address of one list held by the view instead of a list apiece, so
    // the lists are built first and a change to one concerns all the cords that share it.
    c_.cordSource[k]->SetSharedChoices(&cordSources_);
    c_.cordDestination[k]->SetSharedChoices(&cordDestinations_);
    LinkDisplay(c_.cordSourceName[k], c_.cordSource[k]);
    LinkDisplay(c_.cordDestinationName[k], c_.cordDestination[k]);
  }
  for (size_t s = 0; s < kSendCount; ++s) LinkEdit(c_.sendEdit[s], c_.send[s]);
  // Main returns to 100 on reset, and starts there while it has no value.
  c_.send[0]->SetModelDefault(ControlValue::Int(100));
  c_.send[0]->SetModelValue(ControlValue::Int(100));
  std::vector<PresetMenuButton::Entry> tunings;
  for (int i = 0; i < static_cast<int>(std::size(kTuningNames)); ++i)
    tunings.push_back({i, QString::fromLatin1(kTuningNames[i])});
  c_.tuning->SetEntries(std::move(tunings));
  FillEffectTypeLists();
  for (int e = 0; e < kEffectPages; ++e) FillEffectPanel(e);
}

void CCorvelPresetGlobalsView::BindParameters() {
  ControlBindings& b = Bindings();
  for (const ControlBindings::Entry& e : b.Entries()) b.Unbind(e.control);
  b.Bind(c_.volume, Id(kPresetVolume));
  b.Bind(c_.transpose, Id(kPresetTranspose));
  b.Bind(c_.tuning, Id(kTuningTable));
  b.Bind(c_.lockTempo, Id(kLockTempo));
  b.Bind(c_.tempo, Id(kInitialTempo));
  b.Bind(c_.windowOn, Id(kWindowEnable));
  b.Bind(c_.low, Id(kWindowLow));
  b.Bind(c_.high, Id(kWindowHigh));
  b.Bind(c_.lag[0], Id(kChannelLagRates.first));
  b.Bind(c_.lag[1], Id(kChannelLagRates.first + 1));
  b.Bind(c_.rampTime, Id(kChannelRampTime));
  b.Bind(c_.polyKeyTimer, Id(kPolyKeyTimer));
  for (size_t i = 0; i < kControllerCount; ++i) b.Bind(c_.controller[i], Id(kControllerParams[i]));
  // A cord takes three consecutive parameters: source, destination, amount. The tenth cord, k = 9,
  // uses offsets 27, 28 and 29 from kPresetCords.first.
  for (int k = 0; k < kCordCount; ++k) {
    const auto K = static_cast<size_t>(k);
    b.Bind(c_.cordSource[K], Id(kPresetCords.first + 3 * k));
    b.Bind(c_.cordDestination[K], Id(kPresetCords.first + 1 + 3 * k));
    b.Bind(c_.cordAmount[K], Id(kPresetCords.first + 2 + 3 * k));
  }
  for (int s = 0; s < kSendCount; ++s) b.Bind(c_.send[static_cast<size_t>(s)], Id(kPresetSends.first + s));
  for (int e = 0; e < kEffectPages; ++e) BindEffectPage(e, b);
}

// --- pages and states ---------------------------------------------------------------------

void CCorvelPresetGlobalsView::ShowCordPage(int page) {
  // The page is remembered even without controls, so a later UpdateControlStates can show it.
  cordPage_ = std::clamp(page, 0, 1);
  if (!c_.cordTabs) return;
  c_.cordTabs->SetValue(cordPage_);
  c_.cordNumbers->SetShownState(cordPage_);
  for (int k = 0; k < kCordCount; ++k)
  {
    const auto K = static_cast<size_t>(k);
    // Integer division gives the page: cords 0 to 7 belong to page 0, 8 to 15 to page 1. Value
    // edits and name displays are separate widgets and must be switched along with their controls.
    ShowAll({c_.cordSourceName[K], c_.cordSource[K], c_.cordAmount[K], c_.cordEdit[K], c_.cordDestinationName[K],
             c_.cordDestination[K]},
            k / 8 == cordPage_);
  }
}

void CCorvelPresetGlobalsView::ShowEffectPage(int page) {
  effectPage_ = std::clamp(page, 0, 1);
  if (!c_.fxTabs) return;
  c_.fxTabs->SetValue(effectPage_);
  // The page that goes is hidden before the one that comes is shown.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t e = 0; e < kEffectPages; ++e) {
      const bool shown = static_cast<int>(e) == effectPage_;
      // Pass 0 handles only pages to hide and pass 1 only the page to show. With page 1 chosen,
      // page 0 is hidden in the first pass and page 1 shown in the second.
      if (shown != (pass == 1)) continue;
      ShowAll({c_.fxType[e], c_.wetDryCaption[e], c_.wetDry[e], c_.panel[e]}, shown);
    }
}

// Brings visibility and enabled state in line with the current pages, bindings and window switch.
// It can be called at any time: without controls it does nothing.
void CCorvelPresetGlobalsView::UpdateControlStates() {
  if (!c_.volume) return;
  // Painting is held back over both page changes, so intermediate mixes of the two pages are not
  // drawn.
  setUpdatesEnabled(false);
  ShowCordPage(cordPage_);
  ShowEffectPage(effectPage_);
  setUpdatesEnabled(true);
  for (size_t e = 0; e < kEffectPages; ++e) {
    // An effect without a wet/dry parameter leaves the slider unbound: off, and full.
    const bool bound = c_.wetDry[e]->Count() > 0 && c_.wetDry[e]->Id(0) != kUnboundId;
    c_.wetDry[e]->setEnabled(bound);
    c_.wetDryCaption[e]->setEnabled(bound);
    if (!bound) {
      c_.wetDry[e]->SetMixed(false);
      c_.wetDry[e]->SetValue(0, c_.wetDry[e]->Maximum(0), false, false);
    }
  }
  // A mixed switch counts as off, which leaves the key range controls disabled.
  const bool window = !c_.windowOn->IsMixed() && c_.windowOn->Value(0).AsInt() != 0;
  for (QWidget* w : {static_cast<QWidget*>(c_.low), static_cast<QWidget*>(c_.lowEdit), static_cast<QWidget*>(c_.high),
                     static_cast<QWidget*>(c_.highEdit)})
    w->setEnabled(window);
}

// Also called from AfterControlNotify when a drag of either end begins or ends, so the limits
// follow the latest values. With low 36 and high 72, low may move in 0 to 72 and high in 36 to
// 127. A negative low is treated as 0.
void CCorvelPresetGlobalsView::AfterValuesRead() {
  if (!c_.low) return;
  // Each end of the window keeps to its side of the other. With no window
  // stored (high -1) there is nothing to keep the low end under.
  const int low = c_.low->Value(0).AsInt(), high = c_.high->Value(0).AsInt();
  c_.low->SetRange(ControlValue::Int(0), ControlValue::Int(high < 0 ? 127 : high));
  c_.high->SetRange(ControlValue::Int(std::max(low, 0)), ControlValue::Int(127));
  c_.low->Redraw();
  c_.high->Redraw();
}

void CCorvelPresetGlobalsView::AfterControlNotify(ValuedControl* control, int code, int) {
  if (code == kNotifyChoiceChanged) {
    for (int e = 0; e < kEffectPages; ++e) {
      if (control == static_cast<ValuedControl*>(c_.fxType[static_cast<size_t>(e)])) {
        // A new effect type is handled at once, since the combo that reports it is not part of the
        // panel.
        RebuildEffectPage(e);
        return;
      }
      // The list that reports the change goes with the rebuild: it is done once the report is over.
      auto* w = dynamic_cast<QWidget*>(control);
      if (w && c_.panel[static_cast<size_t>(e)] && c_.panel[static_cast<size_t>(e)]->RowOf(w) >= 0) {
        // The queued call runs from the event loop after this handler has returned. The page index
        // is captured by value because the loop variable is gone by then, and the QPointer reads
        // null if the view was destroyed meanwhile.
        QPointer<CCorvelPresetGlobalsView> self(this);
        QMetaObject::invokeMethod(
            this, [self, e] { if (self) self->OnRebuildEffectPanel(e); }, Qt::QueuedConnection);
        return;
      }
    }
  }
  if ((code == kNotifyGestureBegin || code == kNotifyGestureEnd) &&
      (control == static_cast<ValuedControl*>(c_.low) || control == static_cast<ValuedControl*>(c_.high)))
    AfterValuesRead();
  if (control == static_cast<ValuedControl*>(c_.windowOn)) UpdateControlStates();
}

void CCorvelPresetGlobalsView::AfterFontsAssigned() {
  // The value boxes are narrow: a note name with its sharp and octave, or a
  // cord's "+100.0", must fit their wells.
  QFont f = ViewFont(Font::kSmall);
  f.setPixelSize(10);
  // Only direct children are searched, so edits nested inside a child control keep their own font.
  for (CDibLinkedEdit* e : findChildren<CDibLinkedEdit*>(Qt::FindDirectChildrenOnly))
    if (e->font() != f) e->setFont(f);
  // So must the longest cord destinations, "Post-FX Aux 3 Send" among them.
  for (size_t k = 0; k < kCordCount; ++k)
    for (CDibButtonTextDisplay* d : {static_cast<CDibButtonTextDisplay*>(c_.cordSourceName[k]),
                                     static_cast<CDibButtonTextDisplay*>(c_.cordDestinationName[k])})
      if (d) d->SetControlFont(f, true);
}

QString CCorvelPresetGlobalsView::TemplateSectionTitle(int section) const {
  // An index outside the table gets a general title instead of reading past the array.
  if (section < 0 || section >= kSectionCount) return QStringLiteral("Preset");
  QString title = QString::fromLatin1(kSectionTitles[section]);
  // The shown page's first cord number, in both places.
  if (section == kSectionCords) title += QString::asprintf(" %02d - %02d", cordPage_ * 8 + 1, cordPage_ * 8 + 1);
  // The letter follows the page on show, so page 1 reads "Effects B".
  if (section == kSectionEffects) title += QString::asprintf(" %c", 'A' + effectPage_);
  return title;
}

// Picks out the label edits losing focus and clicks on the two tab strips. These are answered here
// with result 1; other commands and events go on to the base class.
bool CCorvelPresetGlobalsView::event(QEvent* e) {
  if (e->type() == WM_COMMAND) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    const int id = CommandControlId(m->wParam);
    if (CommandCode(m->wParam) == kNotifyKillFocus && id >= kFirstLabelEditId &&
        id < kFirstLabelEditId + kControllerCount) {
      OnControllerLabelKillFocus(id - kFirstLabelEditId);
      m->result = 1;
      return true;
    }
    if (CommandCode(m->wParam) == kNotifyClicked && (id == kCordTabsId || id == kFxTabsId)) {
      if (id == kCordTabsId) {
        setUpdatesEnabled(false);
        ShowCordPage(c_.cordTabs->Value());
        setUpdatesEnabled(true);
        // Section rectangles are in page coordinates, while update() wants widget coordinates.
        // Scrolled down by 50, the cord section's top of 292 is repainted from 242.
        update(kSections[kSectionCords].rect.translated(-ScrollPosition()));
      } else {
        ShowEffectPage(c_.fxTabs->Value());
      }
      m->result = 1;
      return true;
    }
  }
  return CCorvelEditorView::event(e);
}

// --- read and write -------------------------------------------------------------------------

bool CCorvelPresetGlobalsView::ReadValues(const uint64_t* ids, ControlValue* values, int count) {
  const int preset = Preset();
  if (preset < 0 || !Processor() || count <= 0) return false;
  std::vector<ParamRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records[static_cast<size_t>(i)].param = EditorParamNumber(ids[i]);
  if (!Processor()->Submit(
          new K7GetPresetParametersCommand(Processor(), static_cast<uint16_t>(preset), count, records.data()), false))
    return false;
  for (int i = 0; i < count; ++i) values[i] = records[static_cast<size_t>(i)].value;
  return true;
}

// Puts the whole batch into a single command, in the order given. Parameter numbers are passed on
// as they come, whereas ReadValues first converts editor ids. Without a preset or processor the
// result is null.
Command* CCorvelPresetGlobalsView::CreateSetCommand(int count, const ParameterChange* changes, uint16_t, uint16_t) {
  const int preset = Preset();
  if (preset < 0 || !Processor()) return nullptr;
  std::vector<ParamRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records.push_back({changes[i].parameter, changes[i].value});
  return new K7SetPresetParametersCommand(Processor(), static_cast<uint16_t>(preset), count, records.data());
}

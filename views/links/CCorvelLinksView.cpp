/*
 * Edits the links of one preset in a fixed set of rows that looks onto a longer, scrollable list.
 * rowTable_ says which link a row stands for, and the bindings, the values read and the visibility
 * of the controls follow from it and from page_, so a change of scroll or page must update them in
 * that order. The controls of all pages exist at once and are shown or hidden. Reads go through
 * ReadValues, edits through CreateSetCommand, which also carries an edit over to other selected
 * links. The bridge keeps page and scroll position between bindings.
 */
#include "views/links/CCorvelLinksView.h"

#include <algorithm>

#include "app/CorvelChildControl.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryLinksUiBridge.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "commands/K7LinkCommands.h"
#include "model/CorvelClipboard.h"

namespace {
constexpr uint32_t kLabelEditLink = 16388;
constexpr int kRowStep = 16;
constexpr int kPages = CCorvelLinksTabs::kPages;

// Parameter numbers, bits 0 to 15 of an identifier. A window takes four in a row: low end, low
// fade, high end, high fade. Controller windows lie 5 apart: window 2, counted from 0, has its
// source at 540 and its values at 607 to 610.
enum LinkParam : int {
  kLinkPreset = 23,
  kLinkVolume = 24,
  kLinkPan = 25,
  kLinkTranspose = 26,
  kLinkFineTune = 27,
  kLinkKeyWindow = 28,       // 28..31
  kLinkVelocityWindow = 32,  // 32..35
  kLinkFirstSource = 530,    // + 5 per controller window
  kLinkFirstCcWindow = 597,  // 597..600, + 5 per controller window
};

const struct {
  const char* name;
  int value;
} kSources[] = {
    {"Off", 0},          {"Mod Wheel", 17},      {"Pressure", 18},      {"Pedal", 19},     {"MIDI A", 20},
    {"MIDI B", 21},      {"MIDI C", 32},         {"MIDI D", 33},        {"MIDI E", 34},    {"MIDI F", 35},
    {"MIDI G", 36},      {"MIDI H", 37},         {"MIDI I", 40},        {"MIDI J", 41},    {"MIDI K", 42},
    {"MIDI L", 43},      {"MIDI M", 44},         {"MIDI N", 45},        {"MIDI O", 46},    {"MIDI P", 47},
    {"Footswitch 1", 22}, {"Footswitch 2", 23},  {"F'switch 1 FF", 24}, {"F'switch 2 FF", 25},
    {"T'switch", 38},    {"T'switch FF", 39},
};

// The label frame and the link rows' parameter strip frame of each page.
int LabelFrame(int page) { return std::min(page, 3); }
// Frame 0 is left for rows without a link, so the pages start at 1: page 0 gives 1, page 3 and
// those after it give 4.
int StripFrame(int page) { return std::min(page, 3) + 1; }
// The controller window the rows edit on a page (the first on the others).
int CcWindow(int page) { return page >= 3 ? page - 3 : 0; }

// The link number sits in the first index field: volume (24) of link 2 is 0x0000FFFF00020018.
// ReadValues takes the link back out with EditorParamIndex1.
uint64_t LinkId(int parameter, uint16_t link) { return MakeEditorParamId(parameter, link, 0xFFFF); }

// Creates a control kRowStep pixels lower per row, so one placed at y 52 stands at y 100 in row 3,
// and enters it in the row's set. Hiding, the event filter and Shutdown work through that set, so
// a row control made without Place would be missed.
template <class T>
T* Place(T& control, QWidget* parent, QPoint at, int row, std::vector<QWidget*>& set, int id = -1) {
  control.Create(parent, at + QPoint(0, kRowStep * row), id);
  set.push_back(&control);
  return &control;
}
}  // namespace

// The comma expression runs RegisterLinksSkins before the base constructor is entered with the
// background skin.
CCorvelLinksView::CCorvelLinksView(CCorvelDoc* doc, QWidget* parent)
    : CCorvelEditorView((RegisterLinksSkins(), Class()), doc, parent, kSkinLinksBackground) {
  resize(690, 570);
  rowTable_.fill(kNoLink);
  for (auto& row : rows_) {
    row = std::make_unique<Row>();
    for (int i = 0; i < 4; ++i) {
      const bool small = i % 2 == 1;
      auto edit = [small]() -> std::unique_ptr<CDibLinkedEdit> {
        if (small) return std::make_unique<CCorvelLinksSmallEdit>();
        return std::make_unique<CCorvelLinksMediumEdit>();
      };
      row->keyEdits[static_cast<size_t>(i)] = edit();
      row->ccEdits[static_cast<size_t>(i)] = edit();
      // The velocity window's high edit is the small one, its high fade the medium.
      const bool velocitySmall = i == 1 || i == 2;
      if (velocitySmall)
        row->velocityEdits[static_cast<size_t>(i)] = std::make_unique<CCorvelLinksSmallEdit>();
      else
        row->velocityEdits[static_cast<size_t>(i)] = std::make_unique<CCorvelLinksMediumEdit>();
    }
  }
  for (const auto& s : kSources) sources_.push_back({ControlValue::Int(s.value), QString::fromLatin1(s.name)});
}

CCorvelLinksView::~CCorvelLinksView() = default;

const CorvelViewClass* CCorvelLinksView::Class() {
  static const CorvelViewClass c{"CCorvelLinksView", &CCorvelEditorView::Make<CCorvelLinksView>};
  return &c;
}

namespace {
// Registers the class at program start; nothing reads the value. Class() holds a function-local
// static, so it is ready even this early.
[[maybe_unused]] const bool gRegistered = (CorvelRegisterViewClass(CCorvelLinksView::Class()), true);
}  // namespace

int CCorvelLinksView::Preset() const { return node_ ? node_->Number() : -1; }

// Sets links_ and node_, on which the link count, the reads and the set commands rest, so it runs
// before the base binds. A bridge that is no links bridge, or whose owner is no preset bridge,
// counts as none and leaves both null.
void CCorvelLinksView::TakeBridge(CCorvelUiBridge* ui) {
  auto* links = dynamic_cast<CMemoryLinksUiBridge*>(ui);
  if (links && !dynamic_cast<CMemoryPresetUiBridge*>(links->Owner())) links = nullptr;
  if (links != links_) anchor_ = -1;
  links_ = links;
  node_ = links ? links->PresetNode() : nullptr;
  // The preset pickers list the memory of the links' own instrument.
  const CCorvelUiBridgeMap* map = links ? links->Map() : nullptr;
  const CorvelInstrumentNode* memory = links ? links->FindInstrumentNode() : nullptr;
  for (auto& row : rows_) row->preset.SetPickerSource(map, memory);
  if (links_) {
    firstShown_ = std::max(0, links_->viewFirstRow);
    page_ = std::clamp(links_->viewPage, 0, kPages - 1);
  }
}

void CCorvelLinksView::AfterBinding() {
  // Before the controls exist there is nothing to scroll; ConnectControls later puts the
  // firstShown_ taken from the bridge into the bar.
  if (!created_) return;
  // A later binding went through the base's rebind, which starts at the
  // top: the rows go back to where the bridge's links were left.
  UpdateScrollRange();
  scrollbar_.SetValue(0, ControlValue::Int(links_ ? std::max(0, links_->viewFirstRow) : 0), false, false);
  firstShown_ = -1;
  RebindAfterScroll();
  update();
}

void CCorvelLinksView::BindNodeView(CorvelFrameNodeUi* ui) {
  TakeBridge(dynamic_cast<CCorvelUiBridge*>(ui));
  CCorvelEditorView::BindNodeView(ui);
  AfterBinding();
}

void CCorvelLinksView::OnBindNodeView(quintptr uiObject) {
  TakeBridge(dynamic_cast<CCorvelUiBridge*>(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(uiObject)));
  CCorvelEditorView::OnBindNodeView(uiObject);
  AfterBinding();
}

void CCorvelLinksView::ReleaseNodeView() {
  // Only while the bridge still stands for its node: one that is going keeps nothing.
  if (links_ && links_->FindBridge(links_->Node()) == links_) {
    // Saved before the base releases the node; TakeBridge reads both when this bridge is bound
    // again.
    links_->viewPage = page_;
    links_->viewFirstRow = std::max(0, firstShown_);
  }
  CCorvelEditorView::ReleaseNodeView();
}

void CCorvelLinksView::CreateControls() {
  QWidget* v = this;
  tabs_.Create(v, {5, 6}, kTabsId);
  labels_.Create(v, {174, 23}, 101);
  scrollbar_.Create(v, {670, 35}, 102);
  for (int r = 0; r < kRows; ++r) {
    Row& row = *rows_[static_cast<size_t>(r)];
    auto& set = row.controls;
    set.clear();
    // The two backdrops come first: Qt stacks later siblings above earlier ones, so the row's
    // other controls lie on top of them.
    Place(row.presetStrip, v, {9, 50}, r, set);
    Place(row.parameters, v, {170, 50}, r, set);
    Place(row.number, v, {6, 52}, r, set);
    Place(row.presetName, v, {40, 52}, r, set, 103 + r);
    Place(row.preset, v, {155, 52}, r, set);
    Place(row.volume, v, {185, 52}, r, set);
    Place(row.volumeEdit, v, {379, 52}, r, set);
    Place(row.pan, v, {426, 53}, r, set);
    Place(row.panEdit, v, {522, 52}, r, set);
    Place(row.transposeEdit, v, {570, 52}, r, set);
    Place(row.transpose, v, {602, 51}, r, set);
    Place(row.fineTuneEdit, v, {620, 52}, r, set);
    Place(row.fineTune, v, {653, 51}, r, set);
    Place(row.keyBar, v, {311, 51}, r, set);
    Place(row.velocityBar, v, {311, 51}, r, set);
    Place(row.sourceName, v, {175, 52}, r, set);
    Place(row.source, v, {290, 52}, r, set);
    Place(row.ccBar, v, {441, 51}, r, set);
    const int windowEdits[4] = {177, 211, 243, 277}, windowSpinners[4] = {200, 230, 266, 296};
    const int ccEdits[4] = {308, 342, 374, 408}, ccSpinners[4] = {331, 361, 397, 427};
    for (size_t i = 0; i < 4; ++i) {
      Place(*row.keyEdits[i], v, {windowEdits[i], 52}, r, set);
      // The key window keeps ends and fades in separate pairs: i of 0 and 2 become ends 0 and 1, i
      // of 1 and 3 fades 0 and 1. The other windows use one array of four.
      if (i % 2 == 0)
        Place(row.keyEnds[i / 2], v, {windowSpinners[i], 51}, r, set);
      else
        Place(row.keyFades[i / 2], v, {windowSpinners[i], 51}, r, set);
      Place(*row.velocityEdits[i], v, {windowEdits[i], 52}, r, set);
      Place(row.velocity[i], v, {windowSpinners[i], 51}, r, set);
      Place(*row.ccEdits[i], v, {ccEdits[i], 52}, r, set);
      Place(row.cc[i], v, {ccSpinners[i], 51}, r, set);
    }
    for (CDibLinkedEdit* e : {static_cast<CDibLinkedEdit*>(&row.volumeEdit), static_cast<CDibLinkedEdit*>(&row.panEdit),
                              static_cast<CDibLinkedEdit*>(&row.transposeEdit),
                              static_cast<CDibLinkedEdit*>(&row.fineTuneEdit)})
      e->setAlignment(Qt::AlignCenter);
    for (size_t i = 0; i < 4; ++i)
      for (auto* edits : {&row.keyEdits, &row.velocityEdits, &row.ccEdits}) (*edits)[i]->setAlignment(Qt::AlignCenter);
    // The backdrops of the row let presses through: a press there is a
    // plain click on the row, which the view takes.
    for (QWidget* w : {static_cast<QWidget*>(&row.presetStrip), static_cast<QWidget*>(&row.parameters),
                       static_cast<QWidget*>(&row.number)})
      w->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* w : set) {
      rowOf_[w] = r;
      w->installEventFilter(this);
    }
  }
  // Made once and kept: Shutdown takes the outlines out of the view without deleting them. Raising
  // them after the row controls exist puts them on top.
  if (!outlines_) outlines_ = std::make_unique<Outlines>(this);
  outlines_->setParent(v);
  outlines_->setGeometry(QRect(QPoint(0, 0), QSize(690, 570)).translated(-ScrollPosition()));
  outlines_->show();
  outlines_->raise();
  MutableSections().clear();
  // Set last: until then ShowPage, UpdateControlStates, AfterBinding and AfterValuesRead leave the
  // controls alone.
  created_ = true;
}

void CCorvelLinksView::ConnectControls() {
  for (auto& rowPtr : rows_) {
    Row& row = *rowPtr;
    LinkDisplay(&row.presetName, &row.preset);
    row.preset.SetSharedChoices(&presets_);
    LinkDisplay(&row.sourceName, &row.source);
    row.source.SetSharedChoices(&sources_);
    LinkEdit(&row.volumeEdit, &row.volume);
    LinkEdit(&row.panEdit, &row.pan);
    LinkEdit(&row.transposeEdit, &row.transpose);
    LinkEdit(&row.fineTuneEdit, &row.fineTune);
    for (size_t i = 0; i < 4; ++i) {
      if (i % 2 == 0)
        LinkEdit(row.keyEdits[i].get(), &row.keyEnds[i / 2]);
      else
        LinkEdit(row.keyEdits[i].get(), &row.keyFades[i / 2]);
      LinkEdit(row.velocityEdits[i].get(), &row.velocity[i]);
      LinkEdit(row.ccEdits[i].get(), &row.cc[i]);
    }
    row.preset.UpdateDisplay();
    row.source.UpdateDisplay();
  }
  // The range is opened up to firstShown_ so that the value set next lies within it;
  // UpdateScrollRange later puts in the range that follows from the link count.
  scrollbar_.SetScrollInfo(0, firstShown_, 1, 1);
  scrollbar_.SetValue(0, ControlValue::Int(firstShown_), false, false);
  FillRowTable();
}

// Row r stands for link firstShown_ + r. With five links and a first row of 3, rows 0 and 1 get
// links 3 and 4 and the rest stay kNoLink. firstShown_ must not be negative here.
void CCorvelLinksView::FillRowTable() {
  const int count = LinkCount();
  rowTable_.fill(kNoLink);
  for (int i = firstShown_; i < std::min(count, firstShown_ + kRows); ++i)
    rowTable_[static_cast<size_t>(i - firstShown_)] = static_cast<uint16_t>(i);
}

int CCorvelLinksView::LinkCount() const { return node_ ? node_->GetLinkCount() : 0; }

void CCorvelLinksView::UpdateScrollRange() {
  const int count = LinkCount();
  scrollbar_.SetScrollInfo(0, count < kRows + 1 ? 0 : count - kRows, kRows, 1);
  scrollbar_.update();
}

// Keeps low + low fade + high fade at or below high, and high at or below 127, by limiting each
// spinner against the other three. For 10, 5, 100 and 20, low may reach 75, low fade 70 and high
// fade 85, and high may fall to 35. The four values are read before a range is set, so the limits
// come from one state.
void CCorvelLinksView::LimitWindowSpinners(CCorvelSpinner& low, CCorvelSpinner& lowFade, CCorvelSpinner& high,
                                           CCorvelSpinner& highFade) {
  const int l = low.Value(0).AsInt(), lf = lowFade.Value(0).AsInt();
  const int h = high.Value(0).AsInt(), hf = highFade.Value(0).AsInt();
  auto limit = [](CCorvelSpinner& s, int minimum, int maximum) {
    // Stored values may already break the rule: with low 60, high 50 and no fades, the upper limit
    // of the low fade would be -10. It is raised to the minimum, so the range is not inverted.
    s.SetRange(ControlValue::Int(minimum), ControlValue::Int(std::max(minimum, maximum)));
    s.Redraw();
  };
  limit(low, 0, h - lf - hf);
  limit(lowFade, 0, h - l - hf);
  limit(high, l + lf + hf, 127);
  limit(highFade, 0, h - l - lf);
}

void CCorvelLinksView::AfterValuesRead() {
  if (!created_) return;
  for (auto& rowPtr : rows_) {
    Row& row = *rowPtr;
    LimitWindowSpinners(row.keyEnds[0], row.keyFades[0], row.keyEnds[1], row.keyFades[1]);
    LimitWindowSpinners(row.velocity[0], row.velocity[1], row.velocity[2], row.velocity[3]);
    LimitWindowSpinners(row.cc[0], row.cc[1], row.cc[2], row.cc[3]);
  }
}

// Collects the controls that move along with this one: the visible ones in selected rows that
// carry the same parameter. The list is emptied first, so an early return leaves no companions of
// an earlier gesture for CreateSetCommand to act on.
void CCorvelLinksView::OnGestureBegin(ValuedControl* control) {
  std::vector<ValuedControl*>& companions = GestureCompanions();
  companions.clear();
  if (!control || control->Count() < 1 || !links_) return;
  const int parameter = EditorParamNumber(control->Id(0));
  for (int r = 0; r < kRows; ++r) {
    const uint16_t link = rowTable_[static_cast<size_t>(r)];
    if (link == kNoLink || !links_->SelectedLinks().count(link)) continue;
    for (QWidget* w : rows_[static_cast<size_t>(r)]->controls) {
      auto* valued = dynamic_cast<ValuedControl*>(w);
      if (!valued || valued == control || w->isHidden()) continue;
      bool same = false;
      // A bar carries four parameters and matches on any of them: moving a low key spinner also
      // takes in the key bars of the selected rows.
      for (int i = 0; i < valued->Count() && !same; ++i) same = EditorParamNumber(valued->Id(i)) == parameter;
      if (same && std::find(companions.begin(), companions.end(), valued) == companions.end())
        companions.push_back(valued);
    }
  }
}

void CCorvelLinksView::AfterControlNotify(ValuedControl* control, int code, int) {
  if (control != &scrollbar_ && code == kNotifyGestureEnd) AfterValuesRead();
}

// Binds the controls of all pages, visible or not; only the source and the controller window
// depend on page_. Page 4 shows window 1, so its source is 535 and its values 602 to 605. A row
// without a link is bound too, with kNoLink as its link, which ReadValues refuses.
void CCorvelLinksView::BindRow(int r, ControlBindings& b) {
  Row& row = *rows_[static_cast<size_t>(r)];
  const uint16_t link = rowTable_[static_cast<size_t>(r)];
  auto id = [link](int parameter) { return LinkId(parameter, link); };
  b.Bind(&row.preset, id(kLinkPreset));
  b.Bind(&row.volume, id(kLinkVolume));
  b.Bind(&row.pan, id(kLinkPan));
  b.Bind(&row.transpose, id(kLinkTranspose));
  b.Bind(&row.fineTune, id(kLinkFineTune));
  const int cc = kLinkFirstCcWindow + 5 * CcWindow(page_);
  b.Bind(&row.keyBar, id(kLinkKeyWindow), id(kLinkKeyWindow + 1), id(kLinkKeyWindow + 2), id(kLinkKeyWindow + 3));
  b.Bind(&row.velocityBar, id(kLinkVelocityWindow), id(kLinkVelocityWindow + 1), id(kLinkVelocityWindow + 2),
         id(kLinkVelocityWindow + 3));
  b.Bind(&row.ccBar, id(cc), id(cc + 1), id(cc + 2), id(cc + 3));
  b.Bind(&row.source, id(kLinkFirstSource + 5 * CcWindow(page_)));
  b.Bind(&row.keyEnds[0], id(kLinkKeyWindow));
  b.Bind(&row.keyFades[0], id(kLinkKeyWindow + 1));
  b.Bind(&row.keyEnds[1], id(kLinkKeyWindow + 2));
  b.Bind(&row.keyFades[1], id(kLinkKeyWindow + 3));
  for (int i = 0; i < 4; ++i) {
    b.Bind(&row.velocity[static_cast<size_t>(i)], id(kLinkVelocityWindow + i));
    b.Bind(&row.cc[static_cast<size_t>(i)], id(cc + i));
  }
}

void CCorvelLinksView::BindParameters() {
  // The identifiers hold the link and the controller window, so after a scroll or a change of page
  // the bindings are rebuilt from nothing.
  ControlBindings& b = Bindings();
  while (!b.Entries().empty()) b.Unbind(b.Entries().front().control);
  for (int r = 0; r < kRows; ++r) BindRow(r, b);
}

// From page 3 on the controls are the same and just their bindings differ, which is why ShowPage
// must bind anew and not only show and hide.
std::vector<QWidget*> CCorvelLinksView::PageControls(Row& row) const {
  std::vector<QWidget*> shown = {&row.presetStrip, &row.parameters, &row.number, &row.presetName, &row.preset};
  auto add = [&shown](std::initializer_list<QWidget*> ws) { shown.insert(shown.end(), ws); };
  if (page_ == 0) {
    add({&row.volume, &row.volumeEdit, &row.pan, &row.panEdit, &row.transposeEdit, &row.transpose,
         &row.fineTuneEdit, &row.fineTune});
  } else if (page_ == 1) {
    add({&row.keyBar, &row.keyEnds[0], &row.keyFades[0], &row.keyEnds[1], &row.keyFades[1]});
    for (auto& e : row.keyEdits) shown.push_back(e.get());
  } else if (page_ == 2) {
    add({&row.velocityBar});
    for (size_t i = 0; i < 4; ++i) add({&row.velocity[i], row.velocityEdits[i].get()});
  } else {
    add({&row.sourceName, &row.source, &row.ccBar});
    for (size_t i = 0; i < 4; ++i) add({&row.cc[i], row.ccEdits[i].get()});
  }
  return shown;
}

void CCorvelLinksView::UpdateControlStates() {
  if (!created_) return;
  UpdateScrollRange();
  tabs_.SetSelected(page_);
  if (labels_.State() != LabelFrame(page_)) labels_.SetState(LabelFrame(page_));
  for (int r = 0; r < kRows; ++r) {
    Row& row = *rows_[static_cast<size_t>(r)];
    const uint16_t link = rowTable_[static_cast<size_t>(r)];
    const bool used = link != kNoLink;
    const int presetFrame = used ? 1 : 0, parameterFrame = used ? StripFrame(page_) : 0;
    row.presetStrip.SetPage(presetFrame);
    if (row.presetStrip.State() != presetFrame) row.presetStrip.SetState(presetFrame);
    row.parameters.SetPage(parameterFrame);
    if (row.parameters.State() != parameterFrame) row.parameters.SetState(parameterFrame);
    if (used) row.number.SetWindowText(QString::asprintf("%d", link + 1));
    std::vector<QWidget*> shown;
    if (used) shown = PageControls(row);
    // Hiding comes first, as controls of different pages overlap. For a row without a link the
    // shown list is empty, so the whole row goes.
    for (QWidget* w : row.controls)
      if (std::find(shown.begin(), shown.end(), w) == shown.end()) w->hide();
    for (QWidget* w : shown) w->show();
  }
  for (int r = 0; r < kRows; ++r) UpdateRowHighlight(r);
}

// The page is stored, and handed to the bridge, even before the controls exist. After that the
// order counts: new bindings give the identifiers that the values are read by, and only then are
// the controls shown.
void CCorvelLinksView::ShowPage(int page) {
  page_ = std::clamp(page, 0, kPages - 1);
  if (links_) links_->viewPage = page_;
  if (!created_) return;
  BindParameters();
  RereadValues();
  UpdateControlStates();
  update();
}

// The range is 0 to 0 until UpdateScrollRange sees the link count. The table is filled at once,
// because the next binding takes its links from it.
void CCorvelLinksView::ResetScroll() {
  firstShown_ = 0;
  scrollbar_.SetScrollInfo(0, 0, 1, 1);
  scrollbar_.SetValue(0, ControlValue::Int(0), false, false);
  FillRowTable();
  for (int r = 0; r < kRows; ++r) UpdateRowHighlight(r);
}

void CCorvelLinksView::RefreshObjects(CorvelTag folder) {
  if (folder != CCorvelClipboard::kPresets && folder != kTagNone) return;
  presets_.clear();
  std::vector<FolderObject> objects;
  ListFolderObjects(CCorvelClipboard::kPresets, &objects);
  for (const FolderObject& o : objects) presets_.push_back({o.number, o.description});
  for (auto& row : rows_) row->preset.UpdateDisplay();
}

// One call reads values of a single link: the link is taken from the first identifier, so the
// others must name the same one. The values are written only after the command has succeeded.
bool CCorvelLinksView::ReadValues(const uint64_t* ids, ControlValue* values, int count) {
  const int preset = Preset();
  if (preset < 0 || !Processor() || count <= 0) return false;
  const uint16_t link = EditorParamIndex1(ids[0]);
  if (link == kNoLink) return false;
  std::vector<ParamRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records[static_cast<size_t>(i)].param = EditorParamNumber(ids[i]);
  if (!Processor()->Submit(
          new K7GetLinkParametersCommand(Processor(), static_cast<uint16_t>(preset), link, count, records.data()),
          false))
    return false;
  for (int i = 0; i < count; ++i) values[i] = records[static_cast<size_t>(i)].value;
  return true;
}

// Returns null without a preset, a processor or a link. Otherwise the first step sets the edited
// link to the given values; the steps for other selected links hold shifted values instead, so
// differences between links last until a limit is reached.
Command* CCorvelLinksView::CreateSetCommand(int count, const ParameterChange* changes, uint16_t link, uint16_t) {
  const int preset = Preset();
  if (preset < 0 || !Processor() || link == kNoLink) return nullptr;
  std::vector<ParamRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records.push_back({changes[i].parameter, changes[i].value});
  CommandList steps;
  steps.push_back(std::make_unique<K7SetLinkParametersCommand>(Processor(), static_cast<uint16_t>(preset), link,
                                                               count, nullptr, records.data()));
  // A gesture on one of several selected links moves the others by the same amount.
  if (!GestureCompanions().empty() && links_ && links_->SelectedLinks().size() > 1) {
    ValuedControl* first = GestureCompanions().front();
    const ControlValue minimum = first->Minimum(0), maximum = first->Maximum(0);
    const std::vector<ControlValue>& deltas = GestureDeltas();
    // Goes through the whole selection, so selected links scrolled out of view move too.
    for (uint16_t other : links_->SelectedLinks()) {
      if (other == link) continue;
      std::vector<ParamRecord> current(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) current[static_cast<size_t>(i)].param = changes[i].parameter;
      // The shift starts from the value the link has now, so that is read first; a link whose read
      // fails is left out and the rest go on.
      if (!Processor()->Submit(new K7GetLinkParametersCommand(Processor(), static_cast<uint16_t>(preset), other,
                                                               count, current.data()),
                               false))
        continue;
      for (int i = 0; i < count; ++i) {
        ControlValue v = current[static_cast<size_t>(i)].value;
        // With a maximum of 10, a delta of 6 takes a value of 3 to 9 and a value of 8 to 10.
        if (static_cast<size_t>(i) < deltas.size()) v = v.Add(deltas[static_cast<size_t>(i)]);
        current[static_cast<size_t>(i)].value = ValuedControl::Clamp(v, minimum, maximum);
      }
      steps.push_back(std::make_unique<K7SetLinkParametersCommand>(Processor(), static_cast<uint16_t>(preset), other,
                                                                   count, nullptr, current.data()));
    }
  }
  return new NestedCommand(kLabelEditLink, steps);
}

// The controls belong to the view or its rows, not to Qt. Taking them out of the widget tree keeps
// a parent from deleting them as its children. They stay allocated, and CreateControls can place
// them again.
void CCorvelLinksView::Shutdown() {
  std::vector<QWidget*> owned = {&tabs_, &labels_, &scrollbar_};
  if (outlines_) owned.push_back(outlines_.get());
  for (auto& row : rows_) owned.insert(owned.end(), row->controls.begin(), row->controls.end());
  for (QWidget* w : owned) {
    w->hide();
    w->setParent(nullptr);
  }
  created_ = false;
}

void CCorvelLinksView::AfterFontsAssigned() {
  QFont bold(QStringLiteral("Arial"));
  bold.setPixelSize(11);
  bold.setBold(true);
  for (auto& row : rows_) row->number.setFont(bold);
}

// Takes the three messages the view answers itself: a tab click, a scroll step and a double-click
// on a preset name. A result of 1 and the return of true mark them as handled; the rest goes to
// the base.
bool CCorvelLinksView::event(QEvent* e) {
  if (e->type() == WM_COMMAND) {
    auto* m = static_cast<CorvelMessageEvent*>(e);
    if (CommandControlId(m->wParam) == kTabsId && CommandCode(m->wParam) == kNotifyClicked) {
      ShowPage(tabs_.Selected());
      m->result = 1;
      return true;
    }
    const int id = CommandControlId(m->wParam);
    if (id == kScrollbarId && CommandCode(m->wParam) == kNotifyValueChanged) {
      // The rows follow once the bar's burst of steps has passed.
      pending_ |= kPendingScroll;
      CorvelKickIdle(this);
      m->result = 1;
      return true;
    }
    if (CommandCode(m->wParam) == kNotifyDoubleClicked && id >= kFirstPresetDisplayId) {
      // An id beyond the last row opens nothing but still counts as handled.
      if (id < kFirstPresetDisplayId + kRows) OpenLinkedPreset(id - kFirstPresetDisplayId);
      m->result = 1;
      return true;
    }
  }
  return CCorvelEditorView::event(e);
}

#include "views/voiceprocessing/CCorvelVoiceProcessingView.h"

#include <algorithm>
#include <set>

#include "app/CorvelChildControl.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"
#include "commands/K7ParameterCommands.h"
#include "host/hub/CorvelNexus.h"
#include "views/voiceprocessing/VoiceProcessingParams.h"

using namespace VoiceParam;

// A section's title label as the base's heading: frame 1 while current.
class CCorvelVoiceProcessingView::LabelHeading : public EditorSectionHeading {
 public:
  explicit LabelHeading(CDibIndicator* label) : label_(label) {}
  QWidget* HeadingWindow() override { return label_; }
  int ShownState() const override { return label_ ? label_->State() : 0; }
  void SetShownState(int state) override {
    if (label_) label_->SetState(state);
  }

 private:
  QPointer<CDibIndicator> label_;
};

namespace {
struct SectionRow {
  int left, top, right, bottom;
  int titleId;
  const char* title;
};
const SectionRow kSections[CCorvelVoiceProcessingView::kSectionCount] = {
    {13, 23, 220, 81, 386, "Tuning"},          {159, 81, 222, 159, 396, "Bend"},
    {12, 97, 151, 170, 399, "Tempocoil"},      {10, 173, 183, 295, 381, "Key"},
    {188, 165, 305, 295, 380, "Glide"},        {225, 20, 300, 159, 385, "Chorus"},
    {451, 201, 686, 492, 387, "Cords"},        {310, 9, 487, 297, 382, "Filter"},
    {487, 5, 689, 199, 384, "Amplifier"},      {9, 319, 444, 489, 379, "Envelope"},
    {9, 320, 199, 492, 383, "LFO"},            {200, 320, 387, 491, 383, "LFO"},
    {389, 321, 445, 490, 388, "Lags"},         {9, 319, 442, 491, 377, "Function Generator"},
};

template <class T, class... Args>
T* Place(QWidget* parent, QPoint at, int id, Args&&... args) {
  auto* w = new T(std::forward<Args>(args)..., parent);
  w->Create(parent, at, id);
  return w;
}

// A control and its edit, linked.
template <class Control, class Edit>
void PlaceLinked(QWidget* v, Control*& control, QPoint at, Edit*& edit, QPoint editAt, int id = -1) {
  control = Place<Control>(v, at, id);
  edit = Place<Edit>(v, editAt, -1);
}

// A menu button and the display that shows its entry.
template <class Button, class Display>
void PlaceMenu(QWidget* v, Display*& display, QPoint displayAt, Button*& button, QPoint buttonAt, int id = -1) {
  display = Place<Display>(v, displayAt, -1);
  button = Place<Button>(v, buttonAt, id);
}

constexpr float kTimeDefaults[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.183f, 0.0f};
constexpr float kLevelDefaults[6] = {100.0f, 100.0f, 100.0f, 100.0f, 0.0f, 0.0f};
constexpr uint16_t kVoiceLevel = 0xFFFF;

uint16_t VoiceBits(int voice) { return static_cast<uint16_t>(voice); }
}  // namespace

int ReadControlInt(ValuedControl* control, int index) {
  if (!control) return 0;
  const ControlValue v = control->Transform(index, control->Value(index), false);
  switch (v.kind) {
    case kCorvelValueFloat:
    case kCorvelValueDouble:
      return static_cast<int>(v.AsDouble());
    case kCorvelValueBool:
      return v.AsBool() ? 1 : 0;
    default:
      return v.HasKind() ? v.AsInt() : 0;
  }
}

void SetControlSilently(ValuedControl* control, const ControlValue& parameterValue, int index) {
  if (!control) return;
  control->SetMixed(false);
  control->SetValue(index, control->Transform(index, parameterValue, true), false, false);
}

void RegisterVoiceProcessingBackground();

CCorvelVoiceProcessingView::CCorvelVoiceProcessingView(CCorvelDoc* doc, QWidget* parent)
    : CCorvelEditorView((RegisterVoiceProcessingBackground(), RegisterVoiceProcessingSkins(),
                         RegisterVoiceProcessingFaceSkins(), Class()),
                        doc, parent, kBackground) {
  resize(690, 570);
}

CCorvelVoiceProcessingView::~CCorvelVoiceProcessingView() {
  OnDestroy();
  headings_.clear();
}

void CCorvelVoiceProcessingView::Shutdown() {
  c_ = Controls{};
  graphics_ = {};
  headings_.clear();
  play_ = KeyboardPlayState{};
  vpBridge_ = nullptr;
  presetBridge_ = nullptr;
  presetNode_ = nullptr;
  voiceZones_ = nullptr;
}

void CCorvelVoiceProcessingView::OnBoundNodeGone() {
  play_ = KeyboardPlayState{};
  vpBridge_ = nullptr;
  presetBridge_ = nullptr;
  presetNode_ = nullptr;
  voiceZones_ = nullptr;
}

const CorvelViewClass* CCorvelVoiceProcessingView::Class() {
  static const CorvelViewClass c{"CCorvelVoiceProcessingView", &CCorvelEditorView::Make<CCorvelVoiceProcessingView>};
  return &c;
}

namespace {
// The voice processing bridge names this view by its class name.
[[maybe_unused]] const bool gRegistered = (CorvelRegisterViewClass(CCorvelVoiceProcessingView::Class()), true);
}  // namespace

int CCorvelVoiceProcessingView::Preset() const { return presetNode_ ? presetNode_->Number() : -1; }

int CCorvelVoiceProcessingView::FirstSelectedVoice() const {
  if (!voiceZones_ || voiceZones_->SelectedVoices().empty()) return -1;
  return *voiceZones_->SelectedVoices().begin();
}

uint64_t CCorvelVoiceProcessingView::Id(int parameter) const {
  return MakeEditorParamId(parameter, VoiceBits(std::max(FirstSelectedVoice(), 0)), kVoiceLevel);
}

int CCorvelVoiceProcessingView::ModulatorPage() const { return c_.modTabs ? c_.modTabs->Selected() : 0; }
int CCorvelVoiceProcessingView::CordPage() const { return c_.cordTabs ? c_.cordTabs->Selected() : 0; }

// --- building ----------------------------------------------------------------------------

void CCorvelVoiceProcessingView::CreateControls() {
  c_ = Controls{};
  graphics_ = {};
  headings_.clear();
  QWidget* v = this;
  Controls& c = c_;
  // Tuning.
  c.tuneLabel = Place<CCorvelTuneLabel>(v, {15, 26}, -1);
  PlaceLinked(v, c.transpose, {25, 40}, c.transposeEdit, {23, 69});
  PlaceLinked(v, c.coarse, {71, 40}, c.coarseEdit, {69, 69});
  PlaceLinked(v, c.fine, {117, 40}, c.fineEdit, {115, 69});
  c.fixedPitch = Place<CCorvelVoiceSwitchButton>(v, {168, 46}, -1);
  // Tempocoil and its loop.
  c.tempocoilLabel = Place<CCorvelTempocoilLabel>(v, {15, 100}, -1);
  PlaceLinked(v, c.speed, {25, 115}, c.speedEdit, {23, 144});
  c.loopLabel = Place<CCorvelLoopLabel>(v, {65, 158}, -1);
  PlaceLinked(v, c.loop, {71, 115}, c.loopEdit, {69, 144});
  c.loopStart = Place<CCorvelVoiceSwitchButton>(v, {114, 122}, -1);
  // Bend.
  c.bendLabel = Place<CCorvelBendLabel>(v, {162, 85}, -1);
  PlaceLinked(v, c.bendUp, {167, 100}, c.bendUpEdit, {190, 105});
  PlaceLinked(v, c.bendDown, {167, 128}, c.bendDownEdit, {190, 133});
  // Key.
  c.keyLabel = Place<CCorvelKeyLabel>(v, {15, 176}, -1);
  PlaceLinked(v, c.keyDelay, {25, 190}, c.keyDelayEdit, {23, 219});
  PlaceLinked(v, c.startOffset, {149, 190}, c.startOffsetEdit, {147, 219});
  c.keyLatch = Place<CCorvelVoiceSwitchButton>(v, {90, 198}, -1);
  c.keyDelayMode = Place<CCorvelVoiceSwitchButton>(v, {90, 230}, -1);
  PlaceMenu(v, c.assignGroupDisplay, {44, 254}, c.assignGroup, {166, 253});
  PlaceMenu(v, c.keyModeDisplay, {44, 275}, c.keyMode, {166, 274});
  // Glide.
  c.glideLabel = Place<CCorvelGlideLabel>(v, {192, 166}, -1);
  PlaceMenu(v, c.glideCurveDisplay, {225, 179}, c.glideCurve, {287, 178});
  CreateGraphic(kGraphicGlide, {198, 197});
  PlaceLinked(v, c.glideRate, {218, 262}, c.glideRateEdit, {248, 270});
  // Chorus.
  c.chorusLabel = Place<CCorvelChorusLabel>(v, {230, 25}, -1);
  PlaceLinked(v, c.chorusAmount, {238, 38}, c.chorusAmountEdit, {267, 46});
  PlaceLinked(v, c.chorusWidth, {238, 78}, c.chorusWidthEdit, {267, 86});
  PlaceLinked(v, c.chorusItd, {237, 118}, c.chorusItdEdit, {267, 126});
  // Filter: the page goes first, under the knobs it labels.
  c.filterPage = Place<CCorvelFilterPage>(v, {316, 108}, -1);
  c.filterLabel = Place<CCorvelFilterLabel>(v, {316, 11}, -1);
  PlaceMenu(v, c.filterTypeDisplay, {342, 25}, c.filterType, {464, 24});
  CreateGraphic(kGraphicFilter, {320, 43});
  PlaceLinked(v, c.frequency, {321, 126}, c.frequencyEdit, {414, 130});
  PlaceLinked(v, c.gain, {322, 162}, c.gainEdit, {414, 165});
  const int rowX[2][3] = {{327, 368, 409}, {326, 368, 409}};
  for (size_t row = 0; row < 2; ++row)
    for (size_t k = 0; k < 3; ++k) {
      const QPoint at(rowX[row][k], row == 0 ? 214 : 248);
      CCorvelFilterIntKnob* knob = nullptr;
      if (k == 0) knob = Place<CCorvelFilterParm1Knob>(v, at, -1);
      if (k == 1) knob = Place<CCorvelFilterParm2Knob>(v, at, -1);
      if (k == 2) knob = Place<CCorvelFilterParm3Knob>(v, at, -1);
      c.parm[row][k] = knob;
      c.parmEdit[row][k] =
          Place<CCorvelVoiceProcessingMediumEdit>(v, {at.x() - 2, row == 0 ? 200 : 272}, -1);
    }
  PlaceLinked(v, c.stage, {345, 218}, c.stageEdit, {323, 220}, kDesignerStageId);
  PlaceMenu(v, c.shapeDisplay, {322, 252}, c.shape, {341, 251});
  // Amplifier.
  c.ampLabel = Place<CCorvelAmpLabel>(v, {498, 10}, -1);
  PlaceLinked(v, c.volume, {501, 24}, c.volumeEdit, {503, 50});
  PlaceLinked(v, c.pan, {593, 24}, c.panEdit, {647, 50});
  PlaceLinked(v, c.wetDry, {556, 69}, c.wetDryEdit, {554, 98});
  PlaceLinked(v, c.envDepth, {593, 69}, c.envDepthEdit, {591, 98});
  for (int n = 0; n < 4; ++n)
    PlaceLinked(v, c.send[static_cast<size_t>(n)], {518 + 37 * n, 139}, c.sendEdit[static_cast<size_t>(n)],
                {517 + 37 * n, 125});
  c.response = Place<CCorvelAmpResponseButton>(v, {653, 184}, -1);
  // The modulator area: the page background first, the tabs over it.
  c.modPages = Place<CCorvelModulatorPages>(v, {6, 318}, -1);
  c.modTabs = Place<CCorvelModulatorTabs>(v, {66, 302}, kModulatorTabsId);
  c.modTabs->SetSelected(pageState_.modulatorPage);
  c.envelopeLabel = Place<CCorvelEnvelopeLabel>(v, {11, 322}, -1);
  for (size_t e = 0; e < 3; ++e) {
    Envelope& env = c.envelope[e];
    env.graph = new CCorvelEnvelopeDisplay(e == 0, v);
    env.graph->Create(v, {11, 344}, -1);
    env.bpm = Place<CCorvelEnvelopeBpmButton>(v, {264, 330}, -1);
    PlaceMenu(v, env.repeatDisplay, {347, 331}, env.repeat, {415, 330});
    for (size_t s = 0; s < 6; ++s) {
      const int x = static_cast<int>(37 * s);
      PlaceLinked(v, env.time[s], {215 + x, 385}, env.timeEdit[s], {212 + x, 369});
      PlaceLinked(v, env.level[s], {214 + x, 430}, env.levelEdit[s], {212 + x, 459});
    }
  }
  for (size_t i = 0; i < 2; ++i) {
    Lfo& lfo = c.lfo[i];
    const int dx = 191 * static_cast<int>(i);
    lfo.label = Place<CCorvelLfoLabel>(v, {14 + dx, 323}, -1);
    lfo.keySync = Place<CCorvelLfoKeySyncButton>(v, {59 + dx, 336}, -1);
    lfo.tempoSync = Place<CCorvelVoiceSwitchButton>(v, {126 + dx, 336}, -1);
    PlaceMenu(v, lfo.shapeDisplay, {21 + dx, 372}, lfo.shape, {103 + dx, 371});
    CreateGraphic(i == 0 ? kGraphicLfo1 : kGraphicLfo2, {20 + dx, 390});
    PlaceLinked(v, lfo.rate, {126 + dx, 363}, lfo.rateEdit, {155 + dx, 372});
    PlaceLinked(v, lfo.delay, {126 + dx, 403}, lfo.delayEdit, {155 + dx, 412});
    PlaceLinked(v, lfo.vary, {126 + dx, 443}, lfo.varyEdit, {155 + dx, 452});
  }
  c.lagLabel = Place<CCorvelLagLabel>(v, {395, 323}, -1);
  PlaceLinked(v, c.lag[0], {405, 354}, c.lagEdit[0], {404, 383});
  PlaceLinked(v, c.lag[1], {405, 413}, c.lagEdit[1], {404, 442});
  c.fgLabel = Place<CFunctionGeneratorLabel>(v, {11, 322}, -1);
  for (int g = 0; g < 3; ++g) {
    FunctionGenerator& fg = c.fg[static_cast<size_t>(g)];
    fg.display = Place<CFunctionGeneratorDisplay>(v, {14, 341}, kFgDisplayId + g);
    PlaceLinked(v, fg.rate, {344, 343}, fg.rateEdit, {374, 352});
    fg.tempo = Place<CCorvelVoiceSwitchButton>(v, {411, 363}, -1);
    PlaceMenu(v, fg.syncDisplay, {346, 399}, fg.sync, {393, 398});
    fg.smooth = Place<CCorvelVoiceSwitchButton>(v, {411, 398}, -1);
    PlaceMenu(v, fg.directionDisplay, {346, 431}, fg.direction, {393, 430});
    PlaceLinked(v, fg.length, {428, 429}, fg.lengthEdit, {409, 431});
    PlaceLinked(v, fg.step, {363, 471}, fg.stepEdit, {345, 473}, kStepSpinnerId + g);
    PlaceLinked(v, fg.value, {399, 471}, fg.valueEdit, {373, 473});
    fg.flag = Place<CCorvelVoiceSwitchButton>(v, {411, 472}, -1);
    fg.showAll = Place<CCorvelVoiceSwitchButton>(v, {126, 323}, kShowAllId + g);
    fg.grid = Place<CCorvelVoiceSwitchButton>(v, {194, 323}, kGridSnapId + g);
    PlaceMenu(v, fg.gridDisplay, {255, 324}, fg.gridMenu, {323, 323}, kGridMenuId + g);
  }
  // Cords: nine rows a page, all four pages in the same rows.
  c.cordsLabel = Place<CCorvelCordsLabel>(v, {493, 203}, -1);
  c.cordTabs = Place<CCorvelCordTabs>(v, {497, 214}, kCordTabsId);
  c.cordTabs->SetSelected(pageState_.cordPage);
  c.cordNumbers = Place<CCorvelCordNumbersLabel>(v, {449, 249}, -1);
  for (int k = 0; k < kCordCount; ++k) {
    Cord& cord = c.cord[static_cast<size_t>(k)];
    const int y = 245 + 28 * (k % 9);
    PlaceMenu(v, cord.sourceDisplay, {464, y + 4}, cord.source, {532, y + 3}, kCordSourceId + k);
    PlaceLinked(v, cord.amount, {548, y}, cord.amountEdit, {570, y + 4});
    PlaceMenu(v, cord.destinationDisplay, {607, y + 4}, cord.destination, {671, y + 3}, kCordDestinationId + k);
  }
  // The bottom strip.
  PlaceMenu(v, c.groupDisplay, {41, 500}, c.groupMenu, {61, 499}, kVoiceGroupMenuId);
  c.selection = Place<CCorvelVoiceSelectionDisplay>(v, {78, 501}, kSelectionId);
  c.keyboard = Place<CBigKeyboard>(v, {8, 515}, CBigKeyboard::kControlId);
  tooltip_ = new CDibToolTip(v);

  CDibIndicator* const titles[kSectionCount] = {c.tuneLabel, c.bendLabel, c.tempocoilLabel, c.keyLabel,
                                                c.glideLabel, c.chorusLabel, c.cordsLabel, c.filterLabel,
                                                c.ampLabel, c.envelopeLabel, c.lfo[0].label, c.lfo[1].label,
                                                c.lagLabel, c.fgLabel};
  auto& sections = MutableSections();
  sections.clear();
  for (int s = 0; s < kSectionCount; ++s) {
    auto section = std::make_unique<EditorSection>();
    const SectionRow& row = kSections[s];
    section->rect = QRect(QPoint(row.left, row.top), QPoint(row.right - 1, row.bottom - 1));
    section->titleId = row.titleId;
    headings_.push_back(std::make_unique<LabelHeading>(titles[s]));
    section->heading = headings_.back().get();
    sections.push_back(std::move(section));
  }
}

void CCorvelVoiceProcessingView::ConnectControls() {
  Controls& c = c_;
  LinkEdit(c.transposeEdit, c.transpose);
  LinkEdit(c.coarseEdit, c.coarse);
  LinkEdit(c.fineEdit, c.fine);
  LinkEdit(c.speedEdit, c.speed);
  LinkEdit(c.loopEdit, c.loop);
  LinkEdit(c.bendUpEdit, c.bendUp);
  LinkEdit(c.bendDownEdit, c.bendDown);
  LinkEdit(c.keyDelayEdit, c.keyDelay);
  LinkEdit(c.startOffsetEdit, c.startOffset);
  LinkEdit(c.glideRateEdit, c.glideRate);
  LinkEdit(c.chorusAmountEdit, c.chorusAmount);
  LinkEdit(c.chorusWidthEdit, c.chorusWidth);
  LinkEdit(c.chorusItdEdit, c.chorusItd);
  LinkEdit(c.frequencyEdit, c.frequency);
  LinkEdit(c.gainEdit, c.gain);
  for (size_t row = 0; row < 2; ++row)
    for (size_t k = 0; k < 3; ++k) LinkEdit(c.parmEdit[row][k], c.parm[row][k]);
  LinkEdit(c.stageEdit, c.stage);
  // Both LFO panels are built as the first; the second takes its own caption.
  for (size_t i = 0; i < 2; ++i)
    if (CDibIndicator* label = c.lfo[i].label) {
      label->SetBitmap(i == 0 ? 4635 : 4636, 0);
      label->ApplyRegion();
    }
  LinkEdit(c.volumeEdit, c.volume);
  LinkEdit(c.panEdit, c.pan);
  LinkEdit(c.wetDryEdit, c.wetDry);
  LinkEdit(c.envDepthEdit, c.envDepth);
  for (size_t n = 0; n < 4; ++n) LinkEdit(c.sendEdit[n], c.send[n]);
  for (size_t i = 0; i < 2; ++i) {
    LinkEdit(c.lfo[i].rateEdit, c.lfo[i].rate);
    LinkEdit(c.lfo[i].delayEdit, c.lfo[i].delay);
    LinkEdit(c.lfo[i].varyEdit, c.lfo[i].vary);
    LinkEdit(c.lagEdit[i], c.lag[i]);
    LinkDisplay(c.lfo[i].shapeDisplay, c.lfo[i].shape);
  }
  for (FunctionGenerator& fg : c.fg) {
    LinkEdit(fg.rateEdit, fg.rate);
    LinkEdit(fg.lengthEdit, fg.length);
    LinkEdit(fg.stepEdit, fg.step);
    LinkEdit(fg.valueEdit, fg.value);
    LinkDisplay(fg.syncDisplay, fg.sync);
    LinkDisplay(fg.directionDisplay, fg.direction);
    LinkDisplay(fg.gridDisplay, fg.gridMenu);
    fg.display->SetToolTip(tooltip_);
  }
  LinkDisplay(c.groupDisplay, c.groupMenu);
  c.groupMenu->SetSharedChoices(&groupChoices_);
  LinkDisplay(c.assignGroupDisplay, c.assignGroup);
  c.assignGroup->SetSharedChoices(&AssignGroupChoices());
  LinkDisplay(c.keyModeDisplay, c.keyMode);
  c.keyMode->SetSharedChoices(&KeyModeChoices());
  LinkDisplay(c.glideCurveDisplay, c.glideCurve);
  LinkDisplay(c.filterTypeDisplay, c.filterType);
  c.filterType->SetSharedChoices(&FilterTypeChoices());
  LinkDisplay(c.shapeDisplay, c.shape);
  c.shape->SetSharedChoices(&DesignerShapeChoices());
  ConnectGraphics();
  // The main send returns to 100; the aux sends keep 0.
  c.send[0]->SetModelDefault(ControlValue::Int(100));
  for (size_t e = 0; e < 3; ++e) {
    Envelope& env = c.envelope[e];
    for (size_t s = 0; s < 6; ++s) {
      LinkEdit(env.timeEdit[s], env.time[s]);
      LinkEdit(env.levelEdit[s], env.level[s]);
      env.time[s]->SetModelDefault(ControlValue::Float(kTimeDefaults[s]));
      env.level[s]->SetUnipolar(e == 0);
      env.level[s]->SetModelDefault(ControlValue::Float(kLevelDefaults[s]));
    }
    LinkDisplay(env.repeatDisplay, env.repeat);
    env.repeat->SetSharedChoices(&repeatChoices_[e]);
  }
  RebuildEnvelopeRepeatMenus();
  for (Cord& cord : c.cord) {
    LinkEdit(cord.amountEdit, cord.amount);
    cord.source->SetSharedChoices(&CordSourceChoices());
    cord.destination->SetSharedChoices(&CordDestinationChoices());
    LinkDisplay(cord.sourceDisplay, cord.source);
    LinkDisplay(cord.destinationDisplay, cord.destination);
    cord.source->RefreshDisplay();
    cord.destination->RefreshDisplay();
  }
  play_.keyboard = c.keyboard;
  ApplyPageSettings(pageState_, false);
}

void CCorvelVoiceProcessingView::AfterFontsAssigned() {
  // The value boxes are narrow: "+100.0" and "18.01" must fit their wells.
  QFont f = ViewFont(Font::kSmall);
  f.setPixelSize(9);
  for (CDibLinkedEdit* e : findChildren<CDibLinkedEdit*>(Qt::FindDirectChildrenOnly)) {
    if (e->font() != f) e->setFont(f);
    e->setAlignment(Qt::AlignCenter);
  }
}

// --- binding -------------------------------------------------------------------------------

void CCorvelVoiceProcessingView::BindEnvelopes(ControlBindings& b) {
  for (size_t e = 0; e < 3; ++e) {
    const Envelope& env = c_.envelope[e];
    const VoiceParam::Envelope& p = kEnvelope[e];
    std::vector<uint64_t> graph;
    for (size_t s = 0; s < 6; ++s) {
      const int time = p.time + 2 * static_cast<int>(s);
      b.Bind(env.time[s], Id(time));
      b.Bind(env.level[s], Id(time + 1));
      graph.push_back(Id(time));
      graph.push_back(Id(time + 1));
    }
    b.BindIds(env.graph, graph);
    b.Bind(env.bpm, Id(p.mode));
    b.Bind(env.repeat, Id(p.repeat));
  }
}

void CCorvelVoiceProcessingView::BindFunctionGenerators(ControlBindings& b) {
  for (int g = 0; g < 3; ++g) {
    const FunctionGenerator& fg = c_.fg[static_cast<size_t>(g)];
    auto id = [&](int base) { return Id(FgParam(base, g)); };
    std::vector<uint64_t> display;
    for (int n = 0; n < 64; ++n) display.push_back(id(kFgValue + n));
    for (int n = 0; n < 64; ++n) display.push_back(id(kFgTrigger + n));
    display.push_back(id(kFgLength));
    b.BindIds(fg.display, display);
    b.Bind(fg.tempo, id(kFgBpm));
    b.Bind(fg.rate, id(kFgRate));
    b.Bind(fg.sync, id(kFgSync));
    b.Bind(fg.smooth, id(kFgSmooth));
    b.Bind(fg.direction, id(kFgDirection));
    b.Bind(fg.length, id(kFgLength));
  }
}

void CCorvelVoiceProcessingView::BindFunctionGeneratorStep(ControlBindings& b, int row) {
  if (row < 0 || row > 2) return;
  const FunctionGenerator& fg = c_.fg[static_cast<size_t>(row)];
  const int n = std::clamp(fg.step->Value(0).AsInt(), 1, 64) - 1;
  b.Bind(fg.value, Id(FgParam(kFgValue + n, row)));
  b.Bind(fg.flag, Id(FgParam(kFgTrigger + n, row)));
}

void CCorvelVoiceProcessingView::BindCords(ControlBindings& b) {
  for (int k = 0; k < kCordCount; ++k) {
    const Cord& cord = c_.cord[static_cast<size_t>(k)];
    const int source = CordSource(k + 1);
    b.Bind(cord.source, Id(source));
    b.Bind(cord.destination, Id(source + 1));
    b.Bind(cord.amount, Id(source + 2));
  }
}

void CCorvelVoiceProcessingView::BindFilterKnobs(ControlBindings& b) {
  // The meaning of the six knobs follows the filter type the voice holds.
  const uint64_t typeId = Id(kFilterType);
  ControlValue type;
  const int category = ReadValues(&typeId, &type, 1) ? FilterCategory(type.AsInt()) : -1;
  std::array<std::array<int, 3>, 2> numbers{{{-1, -1, -1}, {-1, -1, -1}}};
  int shape = -1;
  if (category >= 5 && category <= 8) {
    numbers = {{{kMorphFirst, kMorphFirst + 1, kMorphFirst + 2}, {kMorphFirst + 3, kMorphFirst + 4, kMorphFirst + 5}}};
  } else if (category >= 10 && category <= 12) {
    const int base = DesignerBase(std::clamp(c_.stage->Value(0).AsInt(), 1, 6));
    numbers = {{{-1, base + 1, base}, {-1, base + 3, base + 2}}};
    shape = base + 4;
  }
  for (size_t row = 0; row < 2; ++row)
    for (size_t k = 0; k < 3; ++k) {
      if (numbers[row][k] < 0)
        b.Unbind(c_.parm[row][k]);
      else
        b.Bind(c_.parm[row][k], Id(numbers[row][k]));
    }
  if (shape < 0)
    b.Unbind(c_.shape);
  else
    b.Bind(c_.shape, Id(shape));
}

void CCorvelVoiceProcessingView::BindParameters() {
  if (FirstSelectedVoice() < 0 || !c_.transpose) return;
  ControlBindings& b = Bindings();
  for (const ControlBindings::Entry& e : b.Entries()) b.Unbind(e.control);
  Controls& c = c_;
  BindEnvelopes(b);
  BindFunctionGenerators(b);
  for (int g = 0; g < 3; ++g) BindFunctionGeneratorStep(b, g);
  BindCords(b);
  b.Bind(c.transpose, Id(kTranspose));
  b.Bind(c.coarse, Id(kCoarseTune));
  b.Bind(c.fine, Id(kFineTune));
  b.Bind(c.fixedPitch, Id(kFixedPitch));
  b.Bind(c.speed, Id(kSpeed));
  b.Bind(c.loop, Id(kLoopSelect));
  b.Bind(c.loopStart, Id(kLoopStart));
  b.Bind(c.bendUp, Id(kBendUp));
  b.Bind(c.bendDown, Id(kBendDown));
  b.Bind(c.glideRate, Id(kGlideRate));
  b.Bind(c.glideCurve, Id(kGlideCurve));
  BindGraphic(b, kGraphicGlide);
  b.Bind(c.keyDelay, Id(kKeyDelay));
  b.Bind(c.startOffset, Id(kStartOffset));
  b.Bind(c.keyLatch, Id(kKeyLatch));
  b.Bind(c.keyDelayMode, Id(kKeyDelayMode));
  b.Bind(c.assignGroup, Id(kAssignGroup));
  b.Bind(c.keyMode, Id(kKeyMode));
  b.Bind(c.filterType, Id(kFilterType));
  b.Bind(c.frequency, Id(kFilterFrequency));
  b.Bind(c.gain, Id(kFilterGain));
  BindFilterKnobs(b);
  BindGraphic(b, kGraphicFilter);
  b.Bind(c.volume, Id(kVolume));
  b.Bind(c.pan, Id(kPan));
  b.Bind(c.envDepth, Id(kEnvDepth));
  b.Bind(c.wetDry, Id(kWetDry));
  for (int n = 0; n < 4; ++n) b.Bind(c.send[static_cast<size_t>(n)], Id(kMainSend + n));
  b.Bind(c.response, Id(kClassicResponse));
  b.Bind(c.chorusAmount, Id(kChorusAmount));
  b.Bind(c.chorusWidth, Id(kChorusWidth));
  b.Bind(c.chorusItd, Id(kChorusItd));
  for (size_t i = 0; i < 2; ++i) b.Bind(c.lag[i], Id(kLagRate[i]));
  for (size_t i = 0; i < 2; ++i) {
    const Lfo& lfo = c.lfo[i];
    const VoiceParam::Lfo& p = kLfo[i];
    b.Bind(lfo.rate, Id(p.rate));
    b.Bind(lfo.shape, Id(p.shape));
    BindGraphic(b, i == 0 ? kGraphicLfo1 : kGraphicLfo2);
    b.Bind(lfo.delay, Id(p.delay));
    b.Bind(lfo.vary, Id(p.vary));
    b.Bind(lfo.keySync, Id(p.keySync));
    b.Bind(lfo.tempoSync, Id(p.tempoSync));
  }
}

void CCorvelVoiceProcessingView::RebindFilterKnobs() {
  ControlBindings& b = Bindings();
  for (size_t row = 0; row < 2; ++row)
    for (size_t k = 0; k < 3; ++k) b.Unbind(c_.parm[row][k]);
  b.Unbind(c_.shape);
  RefreshValue(c_.filterType);
  GroupRefresh([this](ControlBindings& t) { BindFilterKnobs(t); });
  ShowFilterPage();
}

// --- reading and writing ---------------------------------------------------------------------

bool CCorvelVoiceProcessingView::ReadValues(const uint64_t* ids, ControlValue* values, int count) {
  const int voice = FirstSelectedVoice();
  const int preset = Preset();
  if (voice < 0 || preset < 0 || !Processor() || count <= 0) return false;
  std::vector<ParamRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records[static_cast<size_t>(i)].param = EditorParamNumber(ids[i]);
  if (!Processor()->Submit(new K7GetVoiceParametersCommand(Processor(), static_cast<uint16_t>(preset),
                                                           static_cast<uint16_t>(voice), count, records.data()),
                           false))
    return false;
  for (int i = 0; i < count; ++i) values[i] = records[static_cast<size_t>(i)].value;
  return true;
}

Command* CCorvelVoiceProcessingView::CreateSetCommand(int count, const ParameterChange* changes, uint16_t, uint16_t) {
  const int preset = Preset();
  if (preset < 0 || !Processor() || !voiceZones_ || voiceZones_->SelectedVoices().empty()) return nullptr;
  std::vector<ParamRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records.push_back({changes[i].parameter, changes[i].value});
  CommandList steps;
  for (uint16_t voice : voiceZones_->SelectedVoices())
    steps.push_back(std::make_unique<K7SetVoiceParametersCommand>(Processor(), static_cast<uint16_t>(preset), voice,
                                                                  count, nullptr, records.data()));
  return new NestedCommand(kLabelEditVoice, steps);
}

void CCorvelVoiceProcessingView::PrepareChanges(ParameterChange* changes, int count) {
  if (count <= 1) return;
  // The modes first, so that the times and rates that depend on them are
  // taken in the new mode.
  for (int number : {kEnvelope[0].mode, kEnvelope[1].mode, kEnvelope[2].mode, kLfo[0].tempoSync, kLfo[1].tempoSync}) {
    ParameterChange* end = changes + count;
    ParameterChange* found =
        std::find_if(changes, end, [number](const ParameterChange& c) { return c.parameter == number; });
    if (found != end) std::rotate(changes, found, found + 1);
  }
}

// --- reactions ---------------------------------------------------------------------------------

void CCorvelVoiceProcessingView::AfterControlNotify(ValuedControl* control, int code, int index) {
  (void)index;
  if (!control || !c_.transpose) return;
  if (control == static_cast<ValuedControl*>(c_.filterType) && code == kNotifyChoiceChanged) {
    RebindFilterKnobs();
    return;
  }
  if (control == static_cast<ValuedControl*>(c_.shape) && code == kNotifyChoiceChanged) {
    ShowFilterPage();
    return;
  }
  if (control == static_cast<ValuedControl*>(c_.keyMode) && code == kNotifyChoiceChanged) {
    for (const Envelope& env : c_.envelope) RefreshValue(env.repeat);
    UpdateControlStates();
    return;
  }
  if (control == static_cast<ValuedControl*>(c_.keyDelayMode)) {
    UpdateKeyDelayTempoMode();
    return;
  }
  for (const Lfo& lfo : c_.lfo)
    if (control == static_cast<ValuedControl*>(lfo.tempoSync)) {
      UpdateLfoTempoModes();
      return;
    }
  for (const Envelope& env : c_.envelope)
    if (control == static_cast<ValuedControl*>(env.bpm)) {
      UpdateEnvelopeModes();
      return;
    }
  for (int g = 0; g < 3; ++g) {
    FunctionGenerator& fg = c_.fg[static_cast<size_t>(g)];
    if (control == static_cast<ValuedControl*>(fg.tempo)) {
      UpdateFunctionGeneratorTempoModes();
      return;
    }
    if (control != static_cast<ValuedControl*>(fg.display)) continue;
    const int step = fg.display->HoveredStep;
    if (code == kNotifyValueChanged && step >= 0) {
      fg.step->SetValue(0, ControlValue::Int(step + 1), false, false);
      SetControlSilently(fg.value, fg.display->Value(step));
      SetControlSilently(fg.flag, ControlValue::Int(fg.display->StepFlag(step) ? 1 : 0));
    } else if (code == kNotifyGestureEnd) {
      BindFunctionGeneratorStep(Bindings(), g);
    }
    return;
  }
}

void CCorvelVoiceProcessingView::AfterValuesRead() {
  if (c_.stage && FirstSelectedVoice() >= 0) GroupRefresh([this](ControlBindings& b) { BindFilterKnobs(b); });
}

void CCorvelVoiceProcessingView::AfterSectionApplied(int section) {
  if (section == kSectionFilter && c_.transpose) RebindFilterKnobs();
}

void CCorvelVoiceProcessingView::RefreshObjectState() {
  if (!c_.groupMenu) return;
  groupChoices_.clear();
  groupChoices_.push_back({ControlValue::Int(-1), QStringLiteral("All")});
  if (voiceZones_) {
    std::set<int> used;
    voiceZones_->CollectUsedGroups(&used);
    for (int g : used) groupChoices_.push_back({ControlValue::Int(g), QString::number(g)});
    SetControlSilently(c_.groupMenu, ControlValue::Int(voiceZones_->SelectedGroup()));
  }
  c_.groupMenu->RefreshDisplay();
}

void CCorvelVoiceProcessingView::OnMidiEditMode(bool on) {
  if (on) keys_ = CVoiceKeySelection();
}

bool CCorvelVoiceProcessingView::OnMidiMessage(uint32_t message) {
  if (!voiceZones_) return false;
  const auto status = static_cast<uint8_t>(message & 0xFF);
  if ((status & 0xF0) != 0x90) return false;
  const int before = FirstSelectedVoice();
  if (!keys_.OnMidi(voiceZones_, status, static_cast<uint8_t>((message >> 8) & 0x7F),
                    static_cast<uint8_t>((message >> 16) & 0x7F)))
    return false;
  UpdateVoiceSelection();
  RereadForSelection(before);
  return true;
}

void CCorvelVoiceProcessingView::RereadForSelection(int firstBefore) {
  // The controls carry the first voice's number: a new first voice is bound anew.
  if (FirstSelectedVoice() != firstBefore) BindParameters();
  ApplyParameterBlock(Bindings(), false);
  AfterValuesRead();
  MarkMixedSelection();
  RefreshObjectState();
  UpdateControlStates();
}

void CCorvelVoiceProcessingView::OnHint10() { DetachFilterPlot(); }
void CCorvelVoiceProcessingView::OnHint11() { AttachFilterPlot(); }

// --- names --------------------------------------------------------------------------------------

std::u16string CCorvelVoiceProcessingView::SectionTitleText(int section) {
  if (section < 0 || section >= kSectionCount) return u"Voice Processing";
  const QString t = QString::fromLatin1(kSections[section].title);
  return t.toStdU16String();
}

std::u16string CCorvelVoiceProcessingView::SectionTemplateName(int section) {
  if (section < 0 || section >= kSectionCount) return SectionTitleText(-1);
  QString name = QString::fromStdU16String(SectionTitleText(section));
  const int page = ModulatorPage();
  switch (section) {
    case kSectionEnvelope:
      name.prepend(page == 1 ? "Filter " : page == 2 ? "Aux " : "Amp ");
      break;
    case kSectionLfo1:
      name += " 1";
      break;
    case kSectionLfo2:
      name += " 2";
      break;
    case kSectionFunctionGenerator:
      name += QString::asprintf(" %d", std::clamp(page - 3, 1, 3));
      break;
    case kSectionCords: {
      // The page's first and last cord numbers.
      const int first = 9 * CordPage() + 1;
      name += QString::asprintf(" %02d - %02d", first, first + 8);
      break;
    }
    default:
      break;
  }
  return name.toStdU16String();
}

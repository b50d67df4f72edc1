/*
 * Builds, binds and feeds the editor of a multisetup: channel strips, a single-channel strip, aux
 * effect panels, controllers and the master section. CreateControls places the widgets,
 * ConnectControls links edits and displays to the value controls, and BindParameters gives these
 * their parameter ids, which ReadValues and CreateSetCommand turn into engine commands.
 * UpdateControlStates decides from the two tab numbers what shows, and from the engine's MIDI
 * state what is enabled. Effect panels are rebuilt from the loaded effect's own description, and
 * put off to an idle pass while the loader is busy. Meter values take a separate path, through
 * atomics that TapFeeder fills under a lease on the engine.
 */
#include "views/multisetup/CCorvelMultisetupView.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/CorvelChildControl.h"
#include "app/CorvelExplorerApp.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "commands/K7MultisetupCommands.h"
#include "commands/K7ParameterCommands.h"
#include "engine/base/CorvelRTEffect.h"
#include "engine/core/CorvelEngine.h"
#include "model/CorvelEffect.h"
#include "model/UCvEffectCreator.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelFilter.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "resources/CorvelResources.h"

namespace {
// In the order of controllers A to P. The numbers jump from 338 to 677 after the twelfth, so they
// have to be looked up here and cannot be computed from the controller index.
constexpr int kControllerParams[CCorvelMultisetupView::kControllers] = {327, 328, 329, 330, 331, 332, 333, 334,
                                                                       335, 336, 337, 338, 677, 678, 679, 680};
// Per aux effect: its type and its on/bypass parameter (multisetup level).
constexpr int kEffectTypeParams[CCorvelMultisetupView::kEffects] = {9093, 13189, 17285};
constexpr int kEffectBypassParams[CCorvelMultisetupView::kEffects] = {864, 865, 866};
// Upper limit on the parameters BuildEffectPanel takes from an effect: a reported count of 40 is
// cut to 25.
constexpr int kEffectParams = 25;

// The value is what the parameter stores, and the table order is the menu order. The two are
// independent: 2 Pole Lowpass, stored as 1, stands before 4 Pole Lowpass, stored as 0.
struct FilterEntry {
  const char* label;
  int value;
};
const FilterEntry kFilterEntries[] = {
    {"- Not Set - ", 255},        {"No Filter", 127},           {"2 Pole Lowpass", 1},
    {"4 Pole Lowpass", 0},        {"6 Pole Lowpass", 2},        {"2 Pole Highpass", 8},
    {"4 Pole Highpass", 9},       {"2 Pole Bandpass", 16},      {"4 Pole Bandpass", 17},
    {"Contrary Bandpass", 18},    {"Swept EQ 1 Octave", 32},    {"Swept EQ 2/1 Octave", 33},
    {"Swept EQ 3/1 Octave", 34},  {"Phaser 1", 64},             {"Phaser 2", 65},
    {"Bat Phaser", 66},           {"Flanger Lite", 72},         {"Vocal Ah-Ay-Ee", 80},
    {"Vocal Oo-Ah", 81},          {"Dual EQ Morph", 96},        {"Dual EQ + LP Morph", 97},
    {"Dual EQ Morph/Expression", 98}, {"Peak/Shelf Morph", 104}, {"Morph Designer", 108},
    {"Ace of Bass", 131},         {"MegaSweepz", 132},          {"Early Rizer", 133},
    {"Millennium", 134},          {"Meaty Gizmo", 135},         {"Klub Klassik", 136},
    {"BassBox 303", 137},         {"Fuzzi Face", 138},          {"Dead Ringer", 139},
    {"TB or Not TB", 140},        {"Ooh to Eee", 141},          {"Boland Bass", 142},
    {"Multi Q Vox", 143},         {"Talking Hedz", 144},        {"Zoom Peaks", 145},
    {"DJ Alkaline", 146},         {"Bass Tracer", 147},         {"Rogue Hertz", 148},
    {"Razor Blades", 149},        {"Radio Craze", 150},         {"Eeh to Aah", 151},
    {"Ubu Orator", 152},          {"Deep Bouche", 153},         {"Freak Shifta", 154},
    {"Cruz Pusher", 155},         {"Angelz Hairz", 156},        {"Dream Weava", 157},
    {"Acid Ravage", 158},         {"Bass-O-Matic", 159},        {"Lucifer's Q", 160},
    {"Tooth Comb", 161},          {"Ear Bender", 162},          {"Klang Kling", 163},
};

// Constructs a control with the parent as its last argument and creates it at the given point with
// its default style. The Qt parent owns the result, so callers keep plain pointers.
template <class T, class... Args>
T* Place(QWidget* parent, QPoint at, int id, Args&&... args) {
  auto* w = new T(std::forward<Args>(args)..., parent);
  w->Create(parent, at, id);
  return w;
}

// Like Place, but passes kControlVisible as the whole style instead of the control's default, for
// captions, lights and backdrops.
template <class T, class... Args>
T* PlacePassive(QWidget* parent, QPoint at, int id, Args&&... args) {
  auto* w = new T(std::forward<Args>(args)..., parent);
  w->Create(parent, at, id, kControlVisible);
  return w;
}

// Falls back to the built-in text when the string resource is empty, so a menu entry never loses
// its name. The fallback is read as Latin-1.
QString StringOr(int id, const char* fallback) {
  const std::u16string s = CorvelString(id);
  return s.empty() ? QString::fromLatin1(fallback) : QString::fromStdU16String(s);
}

// The processor deletes a command once it ran: the label is handed out as it goes.
struct LabelRead : K7GetPresetControllerLabelCommand {
  // The string behind out must stay alive until the command has been deleted, since it is written
  // at that moment.
  LabelRead(CorvelNexus* hub, uint16_t preset, uint16_t controller, std::u16string* out)
      : K7GetPresetControllerLabelCommand(hub, preset, controller), out_(out) {}
  // The base part is destroyed after this body, so label is still intact here.
  ~LabelRead() override { *out_ = label; }
  std::u16string* out_;
};

void LinkChoice(CCorvelMenuButton* button, CDibButtonTextDisplay* display, const ChoiceList* shared) {
  // A null list leaves the button with the choices added to it directly, as for the filter and the
  // tempo lock.
  if (shared) button->SetSharedChoices(shared);
  LinkDisplay(display, button);
}
}  // namespace

// The engine's output peaks reach the meters through the taps: the left meter
// asks for a new maximum, which the engine starts at its next block. The
// meter thread holds the hub's lease on the engine meanwhile, as the GUI may
// restart the engine at any time.
void CCorvelMultisetupView::TapFeeder::Update() {
  // Read once into a local, so the whole update works on one hub even if tapHub_ changes
  // meanwhile. Without a hub, or without a lease, the taps keep their last values.
  CorvelNexus* hub = view_->tapHub_.load();
  if (!hub) return;
  const CorvelNexus::ExecutionLease x = hub->LeaseExecution();
  if (!x) return;
  MultiMeterTaps& t = view_->taps_;
  for (int c = 0; c < 2; ++c) {
    const float peak = x->masterPeaks[c].load(std::memory_order_relaxed);
    const float held = t.heldPeak[c].load(std::memory_order_relaxed);
    // With a reset pending the current peak replaces the held one; otherwise the larger wins. A
    // held 0.8 and a new 0.3 stay at 0.8, but drop to 0.3 on a reset.
    t.heldPeak[c].store(t.resetRequest.load(std::memory_order_relaxed) ? peak : std::max(peak, held),
                        std::memory_order_relaxed);
  }
  // The exchange reads and clears the request in one step, so a request is passed on to the engine
  // once and not again at the next update.
  if (t.resetRequest.exchange(false, std::memory_order_relaxed)) x->RequestMeterClear();
  // The limiter meter takes the lowest gain since its last reading; the
  // engine's hold starts again so the next reading shows only what came after.
  const float gain = x->masterLimiterGain.load(std::memory_order_relaxed);
  // A gain of 1.0 means the limiter is not working, so there is nothing to record. Readings of 0.7
  // and then 0.5 leave 0.5 in the tap; a later 0.6 does not raise it.
  if (gain < 1.0f) {
    if (gain < t.limiterGain.load(std::memory_order_relaxed)) t.limiterGain.store(gain, std::memory_order_relaxed);
    x->RequestLimiterMeterClear();
  }
}

bool CCorvelMultisetupView::TapFeeder::AtRest() const {
  const MultiMeterTaps& t = view_->taps_;
  // Rest means exactly zero on both channels; a single held peak keeps the feeder awake. The
  // limiter's tap is not looked at.
  return t.heldPeak[0].load(std::memory_order_relaxed) == 0 && t.heldPeak[1].load(std::memory_order_relaxed) == 0;
}

bool CCorvelMultisetupView::ArmMeterWake(const OsWake* wake) {
  CorvelNexus* hub = tapHub_.load();
  if (!hub) return false;
  const CorvelNexus::ExecutionLease x = hub->LeaseExecution();
  // The hub is read again after the lease is obtained: if the view has moved to another hub in
  // between, the wake is not armed on the old one. False tells the caller that nothing was armed.
  if (!x || tapHub_.load() != hub) return false;
  return x->WakeMetersOnSound(wake);
}

void CCorvelMultisetupView::TapFeeder::Reset() {
  // Clears the held peaks alone, which also makes AtRest true; the limiter tap and a pending reset
  // request stay as they are.
  for (auto& p : view_->taps_.heldPeak) p.store(0.0f, std::memory_order_relaxed);
}

CCorvelMultisetupView::CCorvelMultisetupView(CCorvelDoc* doc, QWidget* parent)
    : CCorvelEditorView((RegisterMultisetupSkins(), Class()), doc, parent, kSkinMultisetupBackground),
      feeder_(std::make_unique<TapFeeder>(this)),
      meterRefresher_(std::make_unique<PeriodicRefresher>(100)) {
  resize(690, 570);
  viewFont_ = QFont(QStringLiteral("Tahoma"));
  viewFont_.setPixelSize(14);
  viewFont_.setWeight(QFont::Normal);
  for (auto& f : lightFrames_) f.store(0);
  // The application keeps a link to the view from here on; the destructor undoes it with Detach.
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) app->Attach(this);
}

CCorvelMultisetupView::~CCorvelMultisetupView() {
  // Detaching comes first, so the application no longer knows the view while its parts are being
  // taken down.
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) app->Detach(this);
  OnDestroy();
  Shutdown();
}

const CorvelViewClass* CCorvelMultisetupView::Class() {
  // The function-local static gives one object with a fixed address, created on first use. That
  // matters because the registration below already asks for it while the program's globals are
  // being initialised.
  static const CorvelViewClass c{"CCorvelMultisetupView", &CCorvelEditorView::Make<CCorvelMultisetupView>};
  return &c;
}

namespace {
// The memory's bridge names this view by its class name.
[[maybe_unused]] const bool gRegistered = (CorvelRegisterViewClass(CCorvelMultisetupView::Class()), true);
}  // namespace

// Null while the view has no processor, so callers test the result before they use it.
CCorvelEngine* CCorvelMultisetupView::Engine() const { return Processor() ? Processor()->Engine() : nullptr; }

// --- building ----------------------------------------------------------------------------

void CCorvelMultisetupView::CreateControls() {
  // Starts from empty pointers, since the controls can be built more than once and none of an
  // earlier set may be left behind.
  c_ = Controls{};
  // A refresher that already holds meters is replaced by a new one, so the meters of a former set
  // of controls do not stay registered with it.
  if (metersAdded_) {
    meterRefresher_ = std::make_unique<PeriodicRefresher>(100);
    metersAdded_ = false;
  }
  QWidget* v = this;
  c_.channelTabs = Place<CMultiChannelTabs>(v, {4, 6}, kIdChannelTabs);
  // The base releases the controls by deleting them: the view's pointers go with them.
  connect(c_.channelTabs, &QObject::destroyed, this, [this] { c_ = Controls{}; });
  c_.effectTabs = Place<CMultiEffectsTabs>(v, {493, 6}, kIdEffectTabs);
  // Placed before the strips because Qt stacks later siblings above earlier ones; created after
  // them, the backdrop would cover them.
  c_.stripPage = PlacePassive<CCorvelMultiStripPage>(v, {1, 25}, -1);

  // The single strip.
  c_.previousPreset = Place<CCorvelMultiSingleDecrementButton>(v, {87, 47}, kIdPreviousPreset);
  c_.nextPreset = Place<CCorvelMultiSingleIncrementButton>(v, {104, 47}, kIdNextPreset);
  c_.categoryButton = Place<CCorvelMultiSingleCategoryButton>(v, {191, 48}, kIdCategoryButton);
  c_.categoryIndicator = Place<CCorvelMultiSingleCategoryIndicator>(v, {162, 72}, kIdCategoryIndicator);
  c_.previousChannel = Place<CCorvelMultiSingleDecrementButton>(v, {301, 47}, kIdPreviousChannel);
  c_.nextChannel = Place<CCorvelMultiSingleIncrementButton>(v, {318, 47}, kIdNextChannel);
  c_.presetEdit = Place<CCorvelMultiSinglePresetEdit>(v, {36, 70}, kIdPresetEdit);
  c_.channelEdit = Place<CCorvelMultiSingleChannelEdit>(v, {254, 70}, kIdChannelEdit);
  c_.channelEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  c_.bankProgram = PlacePassive<CCorvelMultiSingleBankProgramDisplay>(v, {335, 70}, -1);
  c_.presetDisplay = Place<CCorvelMultiSinglePresetDisplay>(v, {44, 100}, kIdSinglePresetDisplay);
  c_.categoryDisplay = PlacePassive<CCorvelMultiSingleCategoryDisplay>(v, {202, 143}, -1);
  c_.volumeEdit = Place<CCorvelMultiVolumeEdit>(v, {98, 215}, -1);
  c_.volume = Place<CCorvelMultiSingleVolumeWheel>(v, {138, 213}, -1);
  c_.pan = Place<CCorvelMultiSinglePanWheel>(v, {266, 213}, -1);
  c_.panEdit = Place<CCorvelMultiVolumeEdit>(v, {360, 215}, -1);
  c_.outputDisplay = Place<CCorvelMultiSingleOutputDisplay>(v, {117, 270}, kIdSingleOutputDisplay);
  c_.outputButton = Place<CCorvelDropdownMenuButton>(v, {226, 270}, -1);
  c_.fxA = Place<CCorvelBigPlainButton>(v, {254, 268}, -1);
  c_.fxB = Place<CCorvelBigPlainButton>(v, {295, 268}, -1);
  c_.aux = Place<CCorvelMultiSingleAuxButton>(v, {336, 268}, -1);

  // Sixteen channel strips.
  for (int r = 0; r < kRows; ++r) {
    StripRow& row = c_.rows[static_cast<size_t>(r)];
    // Rows are 17 pixels apart: row 15 lies 255 pixels below row 0, with its number at y = 288.
    const int dy = 17 * r;
    row.light = PlacePassive<CCorvelMultiMidiLed>(v, {2, 36 + dy}, -1);
    row.light->setEnabled(false);
    // Row ids are consecutive from a base, so an id minus its base gives the row.
    row.number = PlacePassive<CCorvelMultiChannelNumber>(v, {12, 33 + dy}, kIdRowChannelNumber + r);
    row.presetDisplay = Place<CCorvelMultiPresetDisplay>(v, {35, 35 + dy}, kIdRowPresetDisplay + r);
    row.presetButton = Place<CCorvelMultiPresetButton>(v, {180, 35 + dy}, -1);
    row.volume = Place<CCorvelMultiChannelVolumeSlider>(v, {198, 34 + dy}, -1);
    row.volumeEdit = Place<CCorvelMultiVolumeEdit>(v, {304, 35 + dy}, -1);
    row.pan = Place<CCorvelMultiChannelPanSlider>(v, {341, 34 + dy}, -1);
    row.panEdit = Place<CCorvelMultiPanEdit>(v, {447, 35 + dy}, -1);
    row.fxA = Place<CCorvelPlainButton>(v, {484, 34 + dy}, -1);
    row.fxB = Place<CCorvelPlainButton>(v, {514, 34 + dy}, -1);
    row.outputDisplay = Place<CCorvelMultiOutputDisplay>(v, {548, 35 + dy}, kIdRowOutputDisplay + r);
    row.outputButton = Place<CCorvelDropdownMenuButton>(v, {632, 35 + dy}, -1);
    row.aux = Place<CCorvelMultiAuxButton>(v, {648, 34 + dy}, -1);
  }

  // The three aux effect rows, one over the other; one shows at a time.
  for (int k = 0; k < kEffects; ++k) {
    EffectRow& e = c_.effects[static_cast<size_t>(k)];
    e.type = Place<CCorvelMultiFxDropdown>(v, {491, 44}, -1);
    e.wetDryLabel = PlacePassive<CCorvelMultiWetDryLabel>(v, {492, 67}, -1);
    e.wetDry = Place<CCorvelMultiWetDrySlider>(v, {511, 68}, kIdWetDrySlider + k);
    e.bypass = Place<CCorvelMultiBypassButton>(v, {636, 66}, -1);
    e.panel = new CCorvelMultiTv(v);
    e.panel->Create(v, {490, 85}, -1);
    // The type chooser ends with the panel under it, inside the view: its
    // arrow can be clicked.
    e.type->resize(std::min(e.type->width(), e.panel->geometry().right() + 1 - e.type->x()), e.type->height());
    // Has to follow the placing of the panel and of the wet/dry slider, because building the panel
    // fills the one and sets the range of the other.
    BuildEffectPanel(k);
    Exclusions().insert(e.bypass);
  }

  // Controllers A to P of the current channel.
  for (int j = 0; j < kControllers; ++j) {
    // Four columns of 76 pixels and four rows of 57: controller 6 is in column 2, row 1, so its
    // edit sits at x = 169, y = 411.
    const int col = j % 4, q = j / 4;
    const size_t u = static_cast<size_t>(j);
    c_.controllerEdit[u] = Place<CCorvelMultiOffsetEdit>(v, {17 + 76 * col, 354 + 57 * q}, -1);
    c_.controller[u] = Place<CCorvelMultiOffsetKnob>(v, {50 + 76 * col, 342 + 57 * q}, -1);
    c_.controllerLabel[u] = PlacePassive<CCorvelMultiOffsetDisplay>(v, {17 + 76 * col, 374 + 57 * q}, -1);
  }

  // The master area.
  c_.filterGraphic = new CCorvelMultiFilterGraphic(v);
  c_.filterGraphic->Create(v, {323, 413}, -1);
  c_.filterButton = Place<CCorvelMultiFilterButton>(v, {444, 488}, -1);
  c_.filterDisplay = Place<CCorvelMultiFilterDisplay>(v, {324, 488}, -1);
  c_.lockTempoDisplay = Place<CCorvelMultiLockTempoDisplay>(v, {372, 534}, -1);
  c_.lockTempoButton = Place<CCorvelMultiLockTempoButton>(v, {445, 534}, -1);
  c_.tune = Place<CCorvelMultiTuneKnob>(v, {340, 342}, -1);
  c_.tuneEdit = Place<CCorvelMultiTuneEdit>(v, {371, 349}, -1);
  c_.transpose = Place<CCorvelMultiTransposeKnob>(v, {425, 342}, -1);
  c_.transposeEdit = Place<CCorvelMultiTransposeEdit>(v, {456, 349}, -1);
  c_.tempo = Place<CCorvelMultiTempoKnob>(v, {509, 342}, -1);
  c_.tempoEdit = Place<CCorvelMultiTempoEdit>(v, {541, 349}, -1);
  for (int i = 0; i < kEffects; ++i) {
    const size_t u = static_cast<size_t>(i);
    c_.auxOutputButton[u] = Place<CCorvelDropdownMenuButton>(v, {570, 417 + 19 * i}, -1);
    c_.auxOutputDisplay[u] = Place<CCorvelMultiAuxOutputDisplay>(v, {486, 417 + 19 * i}, kIdAuxOutputDisplay + i);
  }
  c_.masterVolume = Place<CCorvelMultiMasterVolumeSlider>(v, {660, 340}, -1);
  c_.masterVolumeEdit = Place<CCorvelMultiMasterVolumeEdit>(v, {651, 511}, -1);
  // Both level meters and the limiter meter read the same taps_ that TapFeeder fills; the index
  // picks the channel.
  c_.meterLeft = new CCorvelMultiVuMeter(&taps_, 0, v);
  c_.meterLeft->Create(v, {606, 330}, -1);
  c_.meterRight = new CCorvelMultiVuMeter(&taps_, 1, v);
  c_.meterRight->Create(v, {624, 330}, -1);
  c_.limiter = Place<CCorvelPlainButton>(v, {482, 532}, -1);
  c_.limitRelease = Place<CCorvelMultiLimitReleaseKnob>(v, {519, 526}, -1);
  c_.limitReleaseEdit = Place<CCorvelMultiLimitReleaseEdit>(v, {552, 534}, -1);
  c_.limitMeter = new CCorvelMultiLimitMeter(&taps_, v);
  c_.limitMeter->Create(v, {601, 533}, -1);

  for (const FilterEntry& f : kFilterEntries) c_.filterButton->AddChoice(ControlValue::Int(f.value), QString::fromLatin1(f.label));
  c_.lockTempoButton->AddChoice(ControlValue::Int(-1), QStringLiteral("- Not Set - "));
  c_.lockTempoButton->AddChoice(ControlValue::Int(0), QStringLiteral("Off"));
  c_.lockTempoButton->AddChoice(ControlValue::Int(1), QStringLiteral("On"));

  // Children catch clicks before the view: a press on any of them selects its row.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->installEventFilter(this);

  auto& sections = MutableSections();
  // Emptied first, so building the controls again does not add the effects section a second time.
  sections.clear();
  auto section = std::make_unique<EditorSection>();
  // A QRect made from two corner points includes both: this one is 199 pixels wide and 277 high.
  section->rect = QRect(QPoint(483, 27), QPoint(681, 303));
  section->titleId = 397;
  sections.push_back(std::move(section));
  // No real mode is -1, so the next UpdateControlStates takes its mode as a change.
  shownMode_ = -1;
}

void CCorvelMultisetupView::ConnectControls() {
  for (StripRow& row : c_.rows) {
    LinkEdit(row.volumeEdit, row.volume);
    LinkEdit(row.panEdit, row.pan);
    // The channel, single and aux output buttons all share this one list by address.
    // BuildOutputItems can therefore refill it in place, after which the buttons just need
    // RefreshDisplay.
    LinkChoice(row.outputButton, row.outputDisplay, &outputItems_);
    row.presetButton->SetSharedChoices(&presetItems_);
    LinkDisplay(row.presetDisplay, row.presetButton);
    // Without the bridge the button keeps whatever picker source it had.
    if (instrumentBridge_) row.presetButton->SetPickerSource(instrumentBridge_->Map(), instrumentBridge_->Instrument());
  }
  LinkChoice(c_.outputButton, c_.outputDisplay, &outputItems_);
  LinkEdit(c_.volumeEdit, c_.volume);
  LinkEdit(c_.panEdit, c_.pan);
  for (size_t j = 0; j < kControllers; ++j) LinkEdit(c_.controllerEdit[j], c_.controller[j]);
  LinkEdit(c_.tempoEdit, c_.tempo);
  LinkEdit(c_.tuneEdit, c_.tune);
  LinkEdit(c_.transposeEdit, c_.transpose);
  LinkEdit(c_.limitReleaseEdit, c_.limitRelease);
  LinkEdit(c_.masterVolumeEdit, c_.masterVolume);
  LinkChoice(c_.filterButton, c_.filterDisplay, nullptr);
  c_.filterGraphic->SetClickTarget(c_.filterButton);
  c_.filterGraphic->SetHub(Processor());
  LinkChoice(c_.lockTempoButton, c_.lockTempoDisplay, nullptr);
  for (size_t i = 0; i < kEffects; ++i) LinkChoice(c_.auxOutputButton[i], c_.auxOutputDisplay[i], &outputItems_);
  // Fills the type lists before values are applied; UpdateAuxEffectStates takes an empty list to
  // mean that no effect is present.
  FillEffectDropdowns();
  // Each meter knows the other; this needs both to exist, which is why it is done here and not
  // where they are created.
  c_.meterLeft->SetPartner(c_.meterRight);
  c_.meterRight->SetPartner(c_.meterLeft);
  StartMeters();
  // A lights thread that is already running is kept when the controls are connected again.
  if (!lightsThread_.joinable()) StartLights();
  RegisterListener(true);
  // The limits cover length and digits, not range: two digits still let 99 through as a channel.
  c_.presetEdit->setMaxLength(5);
  c_.presetEdit->SetAllowedCharacters(u"0123456789");
  c_.channelEdit->setMaxLength(2);
  c_.channelEdit->SetAllowedCharacters(u"0123456789");
}

void CCorvelMultisetupView::AfterFontsAssigned() {
  // The category display gets the view's own 14-pixel font in place of the one assigned to it. The
  // test covers the time before the controls exist.
  if (c_.categoryDisplay) c_.categoryDisplay->SetControlFont(viewFont_, true);
}

// --- binding -----------------------------------------------------------------------------

void CCorvelMultisetupView::BindParameters() {
  ControlBindings& b = Bindings();
  for (const ControlBindings::Entry& e : b.Entries()) b.Unbind(e.control);
  // The table has just been emptied, so the helpers need not unbind anything first. They get true
  // when bound controls have to move to other channels.
  BindStripRows(false);
  BindSingleChannel(false);
  b.Bind(c_.tempo, ParamId(319, kMultisetupObject));
  // The index here is the aux bus, 0 to 2, not a channel; parameter 629 tells these apart from the
  // channel outputs under 628.
  for (int i = 0; i < kEffects; ++i) b.Bind(c_.auxOutputButton[static_cast<size_t>(i)], ParamId(629, static_cast<uint16_t>(i)));
  BindMasterSection();
  for (int k = 0; k < kEffects; ++k) BindEffectRow(k, b);
}

void CCorvelMultisetupView::BindStripRows(bool unbindFirst) {
  ControlBindings& b = Bindings();
  for (int r = 0; r < kRows; ++r) {
    StripRow& row = c_.rows[static_cast<size_t>(r)];
    // Strips show a window of channels: with firstStripChannel_ at 16, row 3 is bound to channel
    // index 19. The stored index is zero-based.
    const auto ch = static_cast<uint16_t>(firstStripChannel_ + r);
    const std::pair<ValuedControl*, int> bound[] = {{row.outputButton, 628}, {row.presetButton, 321}, {row.volume, 323},
                                                    {row.pan, 324},          {row.fxA, 800},          {row.fxB, 801},
                                                    {row.aux, 322}};
    for (auto [control, number] : bound) {
      // Drops the binding to the former channel before the new one is made, so that a control does
      // not answer to two channels.
      if (unbindFirst) b.Unbind(control);
      b.Bind(control, ParamId(number, ch));
    }
  }
}

void CCorvelMultisetupView::BindSingleChannel(bool unbindFirst) {
  ControlBindings& b = Bindings();
  // The volume, pan, send, aux and output numbers are the same as in the strips. When a strip
  // shows this channel too, two controls stand for one parameter id.
  const auto ch = static_cast<uint16_t>(singleChannel_);
  auto bind = [&](ValuedControl* control, int number) {
    if (unbindFirst) b.Unbind(control);
    b.Bind(control, ParamId(number, ch));
  };
  for (size_t j = 0; j < kControllers; ++j) bind(c_.controller[j], kControllerParams[j]);
  bind(c_.filterButton, 551);
  bind(c_.lockTempoButton, 820);
  bind(c_.volume, 323);
  bind(c_.pan, 324);
  bind(c_.fxA, 800);
  bind(c_.fxB, 801);
  bind(c_.aux, 322);
  bind(c_.outputButton, 628);
}

void CCorvelMultisetupView::BindMasterSection() {
  ControlBindings& b = Bindings();
  // These belong to the system object and do not depend on the channel or the multisetup, so they
  // are bound once and need no option to unbind first.
  b.Bind(c_.limitRelease, ParamId(683, kSystemObject));
  b.Bind(c_.limiter, ParamId(682, kSystemObject));
  b.Bind(c_.masterVolume, ParamId(681, kSystemObject));
  b.Bind(c_.tune, ParamId(183, kSystemObject));
  b.Bind(c_.transpose, ParamId(184, kSystemObject));
}

namespace {
// The first value control of a panel row: its slider, combo or trigger.
ValuedControl* RowValueControl(const TvRow& row) {
  if (row.slider) return row.slider.get();
  if (row.combo) return row.combo.get();
  if (row.trigger) return row.trigger.get();
  return nullptr;
}

QString Text(const char16_t* field) {
  // The field may be filled to the last unit without a terminator, so the scan is also limited to
  // kFxTextUnits.
  size_t n = 0;
  while (n < kFxTextUnits && field[n]) ++n;
  return QString::fromUtf16(field, static_cast<qsizetype>(n));
}

// FxScalar carries its number as f or as i, and the caller must know which. Integers are widened
// to float, which is exact up to 16,777,216.
float ScalarOf(const FxScalar& s, bool isFloat) { return isFloat ? s.f : static_cast<float>(s.i); }

// Holds the settings' reference while the panel reads the effect's descriptions.
struct EffectHold {
  CCorvelEffect* settings = nullptr;
  ~EffectHold() {
    // Runs on every way out of the caller, early returns included, and gives back the reference
    // AuxEffectSlot took. An empty hold releases nothing.
    if (settings) CorvelReleaseEffect(settings);
  }
};
}  // namespace

// Looks up the effect in a master slot and tells four cases apart. On kLoaded the caller receives
// a counted reference it has to release, usually through EffectHold; in the other cases settings
// is null.
CCorvelMultisetupView::AuxSlot CCorvelMultisetupView::AuxEffectSlot(int k, CCorvelEffect** settings) {
  *settings = nullptr;
  CCorvelEngine* engine = Engine();
  if (!engine) return AuxSlot::kNoEngine;
  CCorvelExecution* x = engine->Execution();
  // The aux slots come after two slots per channel, hence the offset of 2 * kChannels. The slot
  // itself is read only after this test, as it may be changing. An engine without an execution
  // counts as busy too, so that the work is tried again later.
  if (!x || x->SlotChanging(2 * kChannels + k)) return AuxSlot::kBusy;
  const CCorvelRTEffectSlot& slot = x->MasterSlot(k);
  CCorvelEffect* s = slot.effect ? slot.effect->GetSettings() : nullptr;
  if (!s) return AuxSlot::kEmpty;
  // The extra reference keeps the settings alive while the panel reads them, even if the slot gets
  // another effect meanwhile.
  s->refCount.fetch_add(1);
  *settings = s;
  return AuxSlot::kLoaded;
}

void CCorvelMultisetupView::DeferEffects() {
  // The effect loader has not finished: the rows are built again at the next idle pass.
  effectsDeferred_ = true;
  CorvelKickIdle(this);
  // Holds the calling thread for a moment, so that repeated attempts from idle passes do not spin
  // while the loader works.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Takes the table as an argument because RefreshEffectRow uses it twice: for the view's own
// bindings, and for a temporary table with just this row.
void CCorvelMultisetupView::BindEffectRow(int k, ControlBindings& bindings) {
  EffectRow& e = c_.effects[static_cast<size_t>(k)];
  // Type and bypass are bound before the slot is looked at, so that they keep their parameters
  // with an empty or busy slot, when the rest of the row has nothing to bind to.
  bindings.Bind(e.type, ParamId(kEffectTypeParams[k], kMultisetupObject));
  bindings.Bind(e.bypass, ParamId(kEffectBypassParams[k], kMultisetupObject));
  EffectHold hold;
  const AuxSlot state = AuxEffectSlot(k, &hold.settings);
  if (state == AuxSlot::kBusy) DeferEffects();
  if (state != AuxSlot::kLoaded) return;
  CFxData* fx = hold.settings->GetDefinition();
  if (!fx) return;
  FxInfo info{};
  fx->GetInfo(&info);
  // -1 stands for an effect without a wet/dry parameter.
  const int mix = info.hasMixParam ? info.mixParamIndex : -1;
  // An effect's parameters are numbered directly after its type: parameter 3 of the second effect
  // is 13189 + 1 + 3 = 13193.
  const auto entry = [k](int parameter) { return ParamId(kEffectTypeParams[k] + 1 + parameter, kMultisetupObject); };
  // With the wet/dry parameter at index 2, it goes to the slider, panel rows 0 and 1 take
  // parameters 0 and 1, and row 2 takes parameter 3. Without one, row and parameter numbers are
  // equal.
  if (mix >= 0) bindings.Bind(e.wetDry, entry(mix));
  // The panel's rows skip the wet/dry parameter, which has the slider.
  for (int i = 0; i < e.panel->RowCount(); ++i)
    if (ValuedControl* c = RowValueControl(e.panel->Row(i))) bindings.Bind(c, entry(mix >= 0 && i >= mix ? i + 1 : i));
}

// Must run before the panel is rebuilt: it finds the controls through the present rows, and once
// ClearRows has run there is no way left to reach their bindings.
void CCorvelMultisetupView::UnbindEffectRow(int k) {
  EffectRow& e = c_.effects[static_cast<size_t>(k)];
  ControlBindings& b = Bindings();
  b.Unbind(e.type);
  b.Unbind(e.bypass);
  b.Unbind(e.wetDry);
  for (int i = 0; i < e.panel->RowCount(); ++i)
    if (ValuedControl* c = RowValueControl(e.panel->Row(i))) b.Unbind(c);
}

// Rebuilds the panel from the effect's description without binding it. True means the panel
// matches the slot, which includes an empty panel for an empty slot; false means there is no
// engine or the slot is busy.
bool CCorvelMultisetupView::BuildEffectPanel(int k) {
  EffectRow& e = c_.effects[static_cast<size_t>(k)];
  // Cleared before the slot is examined, so that a failed build leaves an empty panel and not the
  // rows of a former effect.
  e.panel->ClearRows();
  EffectHold hold;
  const AuxSlot state = AuxEffectSlot(k, &hold.settings);
  if (state == AuxSlot::kNoEngine) return false;
  if (state == AuxSlot::kBusy) {
    // Asks for another try at an idle pass; the false result tells RefreshEffectRow not to read
    // values yet.
    DeferEffects();
    return false;
  }
  CFxData* fx = hold.settings ? hold.settings->GetDefinition() : nullptr;
  if (!fx) return true;
  FxInfo info{};
  fx->GetInfo(&info);
  int count = 0;
  fx->GetParamCount(&count);
  count = std::clamp(count, 0, kEffectParams);
  for (int i = 0; i < count; ++i) {
    FxParamInfo p{};
    fx->GetParamInfo(i, &p);
    const QString name = Text(p.name), units = Text(p.units), tip = Text(p.description);
    if (info.hasMixParam && i == info.mixParamIndex) {
      // The wet/dry parameter sets the range of the separate slider and gets no panel row.
      // BindEffectRow allows for this gap when it numbers the rows.
      e.wetDry->SetRange(ControlValue::Float(p.min.f), ControlValue::Float(p.max.f));
      continue;
    }
    // The value type picks the kind of row: 0 a trigger, 1 an off/on list, 2 a float and 3 an
    // integer range, 4 a list of named entries.
    switch (p.valueType) {
      case 0:
        e.panel->AddTriggerRow({name, tip});
        break;
      case 1:
        e.panel->AddListRow({name, tip, 0, {0, 1}, {QStringLiteral("Off"), QStringLiteral("On")}});
        break;
      case 2:
      case 3: {
        // Types 2 and 3 share one path and differ in which half of each scalar is read. The
        // logarithmic flag is set for float parameters alone.
        const bool isFloat = p.valueType == 2;
        TvContinuousParam c;
        c.name = name;
        c.units = units;
        c.tip = tip;
        c.minimum = ScalarOf(p.min, isFloat);
        c.maximum = ScalarOf(p.max, isFloat);
        c.value = ScalarOf(p.defaultValue, isFloat);
        c.step = ScalarOf(p.step, isFloat);
        c.logarithmic = isFloat && p.kind == 10 ? 1 : 0;
        e.panel->AddContinuousRow(c);
        break;
      }
      case 4: {
        TvListParam l;
        l.name = name;
        l.tip = tip;
        l.value = p.defaultValue.i;
        int entries = 0;
        fx->GetEnumCount(i, &entries);
        // Keeps a negative count from the effect out of the loop and limits a very large one to
        // 1024 names.
        entries = std::clamp(entries, 0, 1024);
        for (int j = 0; j < entries; ++j) {
          // Zeroed anew for each entry, so a name that is not filled in comes out empty instead of
          // repeating the one before.
          char16_t text[kFxTextUnits] = {};
          fx->GetEnumName(i, j, text);
          text[kFxTextUnits - 1] = 0;
          // An entry's value is its index, and the parameter's default is used as such an index as
          // well.
          l.values.push_back(j);
          l.texts.push_back(Text(text));
        }
        e.panel->AddListRow(l);
        break;
      }
      default:
        break;
    }
  }
  return true;
}

// Brings one effect row up to date in a fixed order: unbind the old rows, rebuild, bind the new
// ones, read their values, refresh the states.
void CCorvelMultisetupView::RefreshEffectRow(int k) {
  if (!c_.channelTabs) return;
  UnbindEffectRow(k);
  if (!BuildEffectPanel(k)) {
    // The row still gets its bindings back, at least for type and bypass, but no values are read
    // from a panel that could not be built.
    BindEffectRow(k, Bindings());
    return;
  }
  BindEffectRow(k, Bindings());
  // This second table holds the bindings of one row, so the values of that row are read and not
  // those of the whole view.
  ControlBindings read;
  BindEffectRow(k, read);
  ApplyParameterBlock(read, false);
  UpdateControlStates();
}

bool CCorvelMultisetupView::RebuildObjectControls() {
  if (!c_.channelTabs) return false;
  // Builds the panels and binds nothing; the new rows have no parameters until BindParameters or
  // BindEffectRow has run.
  for (int k = 0; k < kEffects; ++k) BuildEffectPanel(k);
  return true;
}

void CCorvelMultisetupView::RefreshLayout() {
  for (int k = 0; k < kEffects; ++k) RefreshEffectRow(k);
}

void CCorvelMultisetupView::AfterSectionApplied(int section) {
  // A paste or a template may have brought another effect type.
  if (section == 0 && effectTab_ > 0) RefreshEffectRow(effectTab_ - 1);
}

// --- read and write -------------------------------------------------------------------------

bool CCorvelMultisetupView::ReadValues(const uint64_t* ids, ControlValue* values, int count) {
  CorvelNexus* hub = Processor();
  if (!hub || count < 0) return false;
  std::vector<ParamRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records[static_cast<size_t>(i)].param = EditorParamNumber(ids[i]);
  // The first id decides the object for the whole call, so all ids must belong to the same one.
  // For the multisetup command a channel index is raised by one, because 0 stands for the
  // multisetup itself: index 2 is sent as 3.
  const uint16_t object = count > 0 ? EditorParamIndex1(ids[0]) : 0;
  Command* command = nullptr;
  if (object == kSystemObject)
    command = new K7GetSystemParametersCommand(hub, count, records.data());
  else
    command = new K7GetMultisetupParametersCommand(
        hub, static_cast<int16_t>(object == kMultisetupObject ? 0 : object + 1), static_cast<uint16_t>(count),
        records.data());
  // The command writes its results into records, which are copied out right afterwards in the
  // order of the ids. On failure values is left untouched.
  if (!hub->Submit(command, false)) return false;
  for (int i = 0; i < count; ++i) values[i] = records[static_cast<size_t>(i)].value;
  return true;
}

Command* CCorvelMultisetupView::CreateSetCommand(int count, const ParameterChange* changes, uint16_t object, uint16_t) {
  CorvelNexus* hub = Processor();
  // Null tells the caller that there is nothing to send.
  if (!hub || count <= 0) return nullptr;
  std::vector<ParamRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records.push_back({changes[i].parameter, changes[i].value});
  // Handled before the part is computed, because system parameters have no part.
  if (object == kSystemObject) return new K7SetSystemParametersCommand(hub, count, records.data());
  // Same numbering as in ReadValues: 0 for the multisetup itself, channel index 0 becomes part 1.
  const auto part = static_cast<uint16_t>(object == kMultisetupObject ? 0 : object + 1);
  return new K7SetMultisetupParametersCommand(hub, part, static_cast<uint16_t>(count), records.data());
}

// Serves as a hook before a change and vetoes nothing: the result is true in all cases. 321 is the
// preset parameter the strips bind, and one match is enough, since ending the preview once covers
// the whole batch.
bool CCorvelMultisetupView::ValidateChanges(const uint64_t* ids, const ControlValue*, int count, int) {
  for (int i = 0; i < count; ++i)
    if (EditorParamNumber(ids[i]) == 321 && EditorParamIndex1(ids[i]) == singleChannel_) {
      // The browser's preview gives the channel back before its preset changes.
      if (Processor()) Processor()->EndPreview();
      break;
    }
  return true;
}

// --- states ---------------------------------------------------------------------------------

void CCorvelMultisetupView::ShowRow(const StripRow& row, bool left, bool right) {
  // The left group is the part of a strip that stays beside the effect panel; the right group,
  // outputs and sends, lies where that panel appears.
  for (QWidget* w : {static_cast<QWidget*>(row.light), static_cast<QWidget*>(row.number),
                     static_cast<QWidget*>(row.presetButton), static_cast<QWidget*>(row.presetDisplay),
                     static_cast<QWidget*>(row.volume), static_cast<QWidget*>(row.volumeEdit),
                     static_cast<QWidget*>(row.pan), static_cast<QWidget*>(row.panEdit)})
    w->setVisible(left);
  for (QWidget* w : {static_cast<QWidget*>(row.outputButton), static_cast<QWidget*>(row.outputDisplay),
                     static_cast<QWidget*>(row.fxA), static_cast<QWidget*>(row.fxB), static_cast<QWidget*>(row.aux)})
    w->setVisible(right);
}

QRect CCorvelMultisetupView::StripArea(bool forEffects) const {
  if (!c_.stripPage) return {};
  QRect r = c_.stripPage->geometry();
  const int panelLeft = c_.effects[0].type ? c_.effects[0].type->x() - 1 : r.right();
  // With the type chooser at x = 491, panelLeft is 490: the effects area starts at 478 and the
  // strip area ends at 486. The overlap makes both repaints cover the seam.
  if (forEffects) r.setLeft(panelLeft - 12);
  else r.setRight(panelLeft - 4);
  return r;
}

void CCorvelMultisetupView::UpdateControlStates() {
  if (!c_.channelTabs) return;
  const int t = channelTab_, e = effectTab_;
  // 0 is the single channel, 1 the strips with outputs and sends, 2 the strips with an effect
  // panel over their right part. Channel tab 0 wins whatever the effect tab says.
  const int mode = t == 0 ? 0 : e == 0 ? 1 : 2;
  c_.channelTabs->SetSelected(t);
  c_.effectTabs->SetSelected(e);
  // Effect tab 0 stands for the strips' output columns, which the single-channel page does not
  // have.
  c_.effectTabs->SetTabEnabled(0, t > 0);
  if (c_.stripPage->State() != mode) c_.stripPage->SetState(mode);
  // Holds back painting while a large number of widgets are shown and hidden, so that no
  // half-changed page appears.
  setUpdatesEnabled(false);
  for (const StripRow& row : c_.rows) ShowRow(row, mode != 0, mode == 1);
  // The effect rows lie on top of each other, so the others are hidden before the chosen one is
  // shown. With e at 0, all three are hidden.
  for (int k = 0; k < kEffects; ++k)
    if (k != e - 1)
      for (QWidget* w : {static_cast<QWidget*>(c_.effects[static_cast<size_t>(k)].type),
                         static_cast<QWidget*>(c_.effects[static_cast<size_t>(k)].wetDryLabel),
                         static_cast<QWidget*>(c_.effects[static_cast<size_t>(k)].wetDry),
                         static_cast<QWidget*>(c_.effects[static_cast<size_t>(k)].bypass),
                         static_cast<QWidget*>(c_.effects[static_cast<size_t>(k)].panel)})
        w->setVisible(false);
  if (e > 0)
    for (QWidget* w : {static_cast<QWidget*>(c_.effects[static_cast<size_t>(e - 1)].type),
                       static_cast<QWidget*>(c_.effects[static_cast<size_t>(e - 1)].wetDryLabel),
                       static_cast<QWidget*>(c_.effects[static_cast<size_t>(e - 1)].wetDry),
                       static_cast<QWidget*>(c_.effects[static_cast<size_t>(e - 1)].bypass),
                       static_cast<QWidget*>(c_.effects[static_cast<size_t>(e - 1)].panel)})
      w->setVisible(true);
  for (QWidget* w : std::initializer_list<QWidget*>{
           c_.previousPreset, c_.nextPreset, c_.categoryButton, c_.categoryIndicator, c_.previousChannel,
           c_.nextChannel, c_.presetEdit, c_.channelEdit, c_.bankProgram, c_.presetDisplay, c_.categoryDisplay,
           c_.volumeEdit, c_.volume, c_.pan, c_.panEdit, c_.outputDisplay, c_.outputButton, c_.fxA, c_.fxB, c_.aux})
    w->setVisible(mode == 0);
  setUpdatesEnabled(true);
  if (shownMode_ != mode) {
    // The left area is repainted when the single-channel page comes or goes, the right one when
    // the output columns do. A step from mode 1 to 2 therefore touches the right area alone.
    if ((shownMode_ == 0) != (mode == 0)) update(StripArea(false));
    if ((shownMode_ == 1) != (mode == 1)) update(StripArea(true));
    shownMode_ = mode;
  }

  UpdateAuxEffectStates();

  CCorvelEngine* engine = Engine();
  CCorvelMidi* midi = engine ? engine->Midi() : nullptr;
  for (int r = 0; r < kRows; ++r) {
    StripRow& row = c_.rows[static_cast<size_t>(r)];
    const int ch = firstStripChannel_ + r;
    row.number->ShowChannel(ch, ch == singleChannel_);
    row.presetButton->SetChannel(ch);
  }
  // The tempo can be set here only while the engine keeps its own; with an external tempo, or
  // without an engine, both controls are disabled.
  const bool ownTempo = midi && !midi->externalTempo;
  c_.tempo->setEnabled(ownTempo);
  c_.tempoEdit->setEnabled(ownTempo);
  // In any channel mode but 0, just the strip of the current channel stays usable. Without an
  // engine all strips stay enabled.
  const bool multi = !midi || midi->inputRing.channelMode == 0;
  for (int r = 0; r < kRows; ++r) {
    StripRow& row = c_.rows[static_cast<size_t>(r)];
    const bool on = multi || firstStripChannel_ + r == singleChannel_;
    for (QWidget* w : {static_cast<QWidget*>(row.presetButton), static_cast<QWidget*>(row.volume),
                       static_cast<QWidget*>(row.volumeEdit), static_cast<QWidget*>(row.pan),
                       static_cast<QWidget*>(row.panEdit), static_cast<QWidget*>(row.outputButton),
                       static_cast<QWidget*>(row.fxA), static_cast<QWidget*>(row.fxB), static_cast<QWidget*>(row.aux)})
      w->setEnabled(on);
    // The displays draw their text in one colour whatever their state: the
    // rows that do not play are told by the kit's disabled colour.
    for (CDibTextDisplay* d : {static_cast<CDibTextDisplay*>(row.presetDisplay), static_cast<CDibTextDisplay*>(row.outputDisplay)}) {
      d->setEnabled(on);
      d->SetTextColour(on ? kMultiDisplayInk : kDibDisabledTextColour);
    }
  }
  // Channels are counted from zero inside and shown from one.
  c_.channelEdit->setText(FormatMultiChannelNumber(singleChannel_ + 1));
  c_.categoryIndicator->SetState(categoryStepping_[static_cast<size_t>(singleChannel_)] ? 1 : 0);
}

bool CCorvelMultisetupView::AuxHasOutputs(int k) const {
  const CCorvelDropdownMenuButton* b = k >= 0 && k < kEffects ? c_.auxOutputButton[static_cast<size_t>(k)] : nullptr;
  // The Off entry of the output list has the value -1, so a negative number, like a missing value
  // or button, means no outputs.
  return b && b->Value(0).HasKind() && b->Value(0).AsInt() >= 0;
}

QString CCorvelMultisetupView::AuxNoOutputsTip(int k) {
  return QStringLiteral("AUX %1 has no outputs: choose them under AUX OUTPUTS").arg(k + 1);
}

void CCorvelMultisetupView::UpdateAuxEffectStates() {
  // The aux effects: present when the drop-down names one. An aux bus whose
  // outputs are Off gets no sends and its effect does not run, but the
  // effect stays editable, to be set up before its outputs are chosen (a new
  // multisetup has them Off): every control of the row says why it is not
  // heard. A greyed panel would also leave the focus, and the keys typed
  // for a parameter, on the effect's drop-down.
  for (int k = 0; k < kEffects; ++k) {
    EffectRow& row = c_.effects[static_cast<size_t>(k)];
    if (!row.type) continue;
    // -1 is the value FillEffectDropdowns gives to the <None> entry; it is exact in a float, so a
    // direct comparison works. An empty list or a missing value also counts as no effect.
    const bool present = row.type->ItemCount() > 0 && row.type->Value(0).HasKind() && row.type->Value(0).AsFloat() != -1.0f;
    const bool routed = AuxHasOutputs(k);
    row.wetDry->setEnabled(present);
    row.wetDryLabel->SetState(present ? 1 : 0);
    // With no effect chosen the slider returns to its default, so that the mix of the previous
    // effect does not stay on show.
    if (!present) row.wetDry->SetValue(0, row.wetDry->Default(0), false, false);
    // Depends on the rows and not on the chosen name: while an effect is still loading, the
    // drop-down may name it already but the panel is empty.
    row.bypass->setEnabled(row.panel->RowCount() > 0);
    const QString tip = routed ? QString() : AuxNoOutputsTip(k);
    for (QWidget* w : {static_cast<QWidget*>(row.type), static_cast<QWidget*>(row.wetDry),
                       static_cast<QWidget*>(row.wetDryLabel), static_cast<QWidget*>(row.panel)})
      w->setToolTip(tip);
    // Bypass has a tip of its own to go back to; the other controls go back to none.
    row.bypass->setToolTip(routed ? CCorvelMultiBypassButton::Tip() : tip);
  }
}

void CCorvelMultisetupView::RefreshObjectState() {
  if (!c_.channelTabs) return;
  const int p = ChannelProgram(singleChannel_);
  for (int j = 0; j < kControllers; ++j) {
    QString text = QStringLiteral("-");
    // The command takes the preset number in 16 bits, so anything outside that range is treated
    // like a channel without a preset.
    if (p >= 0 && p <= 0xFFFF && Processor()) {
      // LabelRead writes into this string when the command is deleted, so it is read after Submit
      // has returned. The display gets the first 8 characters: Brightness would show as Brightne.
      std::u16string label;
      // The preset's label as it is, an empty one too: "-" tells only a channel without a preset.
      if (Processor()->Submit(new LabelRead(Processor(), static_cast<uint16_t>(p), static_cast<uint16_t>(j), &label),
                              false))
        text = QString::fromStdU16String(label.substr(0, 8));
    }
    c_.controllerLabel[static_cast<size_t>(j)]->SetWindowText(text);
  }
  UpdateFilterGraphic();
  ShowSinglePreset(p);
}

void CCorvelMultisetupView::UpdateFilterGraphic() {
  if (!c_.filterGraphic) return;
  const int p = ChannelProgram(singleChannel_);
  CorvelNexus* hub = Processor();
  CCorvelData* bank = hub && hub->DataManager() ? hub->DataManager()->GetBank() : nullptr;
  auto* preset = bank && bank->presets && p >= 0 ? static_cast<CCorvelPreset*>(bank->presets->GetAt(p)) : nullptr;
  // Takes a copy of the first filter found among the preset's voices. The graphic owns that copy,
  // so it does not hold on to a filter of the model.
  std::unique_ptr<CCorvelFilter> copy;
  if (CCorvelVoiceList* voices = preset ? preset->GetVoices() : nullptr)
    for (int32_t i = 0; i < voices->GetCount() && !copy; ++i)
      if (auto* voice = static_cast<CCorvelVoice*>(voices->GetAt(i)); voice && voice->GetFilter())
        copy = std::make_unique<CCorvelFilter>(*voice->GetFilter());
  // Noted before the move below, which leaves copy null.
  const bool has = copy != nullptr;
  // A null block takes away the curve of the previous channel's filter when this one has none.
  c_.filterGraphic->SetFilterBlock(std::move(copy));
  c_.filterGraphic->SetHub(hub);
  c_.filterGraphic->SetModelIndex(singleChannel_);
  // Recalculated last, once the filter, the hub and the channel are all in place.
  if (has) c_.filterGraphic->RecalcResponse();
  c_.filterGraphic->setVisible(true);
  c_.filterGraphic->update();
}

void CCorvelMultisetupView::RefreshObjects(CorvelTag tag) {
  // No tag means refresh everything and the preset tag means refresh the presets; other object
  // types do not appear in this view's lists.
  if (tag != kTagNone && tag != CorvelMakeTag("K7P1")) return;
  // The lists are refilled before the buttons redraw, because each button looks up its text in the
  // shared list.
  BuildPresetItems();
  for (StripRow& row : c_.rows)
    if (row.presetButton) row.presetButton->RefreshDisplay();
  ShowSinglePreset(ChannelProgram(singleChannel_));
  // Outputs are not folder objects, so they are rebuilt in a full refresh alone.
  if (tag != kTagNone) return;
  BuildOutputItems();
  for (StripRow& row : c_.rows)
    if (row.outputButton) row.outputButton->RefreshDisplay();
  for (CCorvelDropdownMenuButton* b : c_.auxOutputButton)
    if (b) b->RefreshDisplay();
  if (c_.outputButton) c_.outputButton->RefreshDisplay();
}

void CCorvelMultisetupView::BuildOutputItems() {
  outputItems_.clear();
  // The Off entry comes first and is there even without a hub, so the list is never empty.
  outputItems_.push_back({ControlValue::Int(-1), StringOr(538, "Off"), false});
  CorvelNexus* hub = Processor();
  if (!hub) return;
  // Outputs are offered in stereo pairs: 8 channels give 4 pairs, and an odd last channel is
  // dropped. Without an Asio device one pair is assumed.
  const int pairs = hub->Asio() ? hub->Asio()->OutputChannels() / 2 : 1;
  for (int n = 0; n < pairs; ++n) {
    std::u16string name;
    bool active = false;
    // A pair whose name cannot be read is left out, but the later ones keep their numbers: if pair
    // 1 fails, pair 2 still has the value 2.
    if (!hub->GetOutputName(n, &name, &active)) continue;
    if (!active) outputItems_.push_back({ControlValue::Int(n), QString::fromStdU16String(name), false});
  }
}

void CCorvelMultisetupView::BuildPresetItems() {
  std::vector<FolderObject> presets;
  ListFolderObjects(CorvelMakeTag("K7P1"), &presets);
  presetItems_.clear();
  presetItems_.push_back({ControlValue::Int(-1), StringOr(413, "<None>"), false});
  // The entry's value is the preset's own number, which need not match its place in the list.
  for (const FolderObject& p : presets) presetItems_.push_back({p.number, p.description, false});
}

void CCorvelMultisetupView::FillEffectDropdowns() {
  for (EffectRow& row : c_.effects) {
    // Emptied first, so that connecting the controls again does not double the entries.
    row.type->ResetContent();
    row.type->AddItem(StringOr(413, "<None>"), ControlValue::Float(-1.0f));
    // Without the creator each list offers <None> alone.
    if (!gCvEffectCreator) continue;
    for (int32_t i = 0; i < gCvEffectCreator->Count(); ++i) {
      std::u16string name;
      gCvEffectCreator->GetName(i, name);
      // The value is the type code that belongs to the effect's GUID, so a choice does not depend
      // on the order in which the effects are listed.
      row.type->AddItem(QString::fromStdU16String(name),
                        ControlValue::Float(gCvEffectCreator->TypeCodeOfGuid(gCvEffectCreator->GetGuid(i))));
    }
  }
}

QString CCorvelMultisetupView::SectionTemplateName(int section) const {
  // Section 0 is named after the effect tab and -1 stands for the whole multisetup; other sections
  // get an empty name.
  if (section == 0) return QStringLiteral("Effects") + QString::asprintf(" %d", effectTab_ + 1);
  if (section == -1) return StringOr(339, "Multisetup");
  return {};
}

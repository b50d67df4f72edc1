/*
 * Shows and applies the program's preferences in a dialog of four tabbed pages. Each page keeps a
 * `values` struct: the first time it comes to the front its widgets are filled from it, leaving or
 * committing the page reads them back, and OnOK pushes the values to the engine, hub, document or
 * application. Widgets carry a number as object name, so the ids used in building, greying and
 * exchanging must agree. The sheet switches pages only when the current one accepts its input, and
 * once something was applied it can no longer be cancelled. With a script installed no dialog
 * runs; the script gets the sheet and works on it directly.
 */
#include "browser/bridges/CCorvelSettingsPropertySheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "app/BusyCursor.h"
#include "app/CRegistryKey.h"
#include "app/CRestrictedEdit.h"
#include "app/CorvelDialogFields.h"
#include "app/CorvelDoc.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelWindowUtils.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CRecordingDirectoryDialog.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "controls/CorvelCurveControls.h"
#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "host/audio/CorvelASIO.h"
#include "host/hub/CorvelMidiSink.h"
#include "host/midi/VostraneMidiSystem.h"
#include "os/OsJackDriver.h"
#include "model/CorvelDataManager.h"
#include "os/OsAsioDriver.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPlatform.h"
#include "resources/CorvelResources.h"
#include "samples/CvSampleStreamManager.h"

namespace {
constexpr int kStrPlainOutput = 273;  // the ALSA output, stored as "DirectSound"
constexpr int kStrOff = 538;
constexpr int kStrLocateEditor = 253;
constexpr int kStrEditorFilter = 238;
constexpr int kStrPreferences = 1220;
constexpr int kPrerollSpinMax = 120;

// A function-local static is constructed on first use, so a script can be installed at any point
// of start-up. An empty function means that the real dialog runs.
CorvelPreferencesScript& Script() {
  static CorvelPreferencesScript script;
  return script;
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
QString Str(int id) { return Q(CorvelString(id)); }

// Without a platform object the machine counts as having one processor, which greys the
// multiprocessor controls.
int MachineProcessors() { return gCorvelPlatform ? gCorvelPlatform->GetProcessorCount() : 1; }

// Stores the id as the object name, the key by which the code later asks for the widget. Returning
// the same pointer lets creation and naming stand in one expression.
template <class W>
W* Id(W* w, int id) {
  w->setObjectName(QString::number(id));
  return w;
}

// The buddy makes the label's mnemonic jump to the field. An id of 0 leaves the label unnamed; a
// label needs one if it is to be greyed together with its field.
QLabel* Label(QWidget* parent, const char* text, QWidget* buddy, int id = 0) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  if (buddy) l->setBuddy(buddy);
  if (id) Id(l, id);
  return l;
}

CRestrictedEdit* Edit(QWidget* parent, int id, const char16_t* allowed) {
  return Id(CorvelMakeEdit(parent, allowed), id);
}

QWidget* Pair(QWidget* parent, QLineEdit* edit, QWidget* arrows) { return CorvelEditWithArrows(parent, edit, arrows, 48); }

QCheckBox* Check(QWidget* parent, int id, const char* text) {
  return Id(new QCheckBox(QString::fromUtf8(text), parent), id);
}

// Reads an edit as an integer for the data exchange; a text that is no
// number is refused with the program's message.
bool ExchangeInt(QLineEdit* edit, int* value) { return CorvelExchangeInt(edit, INT_MIN, INT_MAX, value); }

void SetInt(QLineEdit* edit, int value) { SetEditText(edit, QString::number(value)); }

void Enable(QWidget* w, bool on) {
  if (w) w->setEnabled(on);
}

// The combo item whose data is the value; -1 when there is none.
int FindData(const QComboBox* combo, int value) {
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemData(i).toInt() == value) return i;
  return -1;
}

// Signals are blocked until the function returns, so a selection made by the code does not run the
// handlers meant for the user's choice. A caller that needs their effect has to produce it itself.
void SelectQuietly(QComboBox* combo, int index) {
  const QSignalBlocker quiet(combo);
  combo->setCurrentIndex(index);
}

// QVariant stores and compares a void* without the port type being registered. The "none" entry
// and the lookups must both use this form, or findData would not match them.
void* PortData(CVostraneMidiInputWin* port) { return static_cast<void*>(port); }

// String ids indexed by MIDI controller number: controller 7 takes 708 and controller 64 takes
// 734. Many numbers share 701, so the row text prints the number as well to tell them apart.
const int kControllerNameIds[128] = {
    702, 703, 704, 701, 705, 706, 707, 708, 709, 701, 710, 711, 712, 713, 701, 701,
    714, 715, 716, 717, 701, 701, 701, 701, 701, 701, 701, 701, 701, 701, 701, 701,
    718, 719, 720, 701, 721, 722, 723, 724, 725, 701, 726, 727, 728, 729, 701, 701,
    730, 731, 732, 733, 701, 701, 701, 701, 701, 701, 701, 701, 701, 701, 701, 701,
    734, 735, 736, 737, 738, 739, 740, 741, 742, 743, 744, 745, 746, 747, 748, 749,
    750, 751, 752, 753, 754, 701, 701, 701, 701, 701, 701, 755, 756, 757, 758, 759,
    760, 761, 762, 763, 764, 765, 701, 701, 701, 701, 701, 701, 701, 701, 701, 701,
    701, 701, 701, 701, 701, 701, 701, 701, 766, 767, 768, 769, 770, 771, 772, 773,
};
// These values lie above the controller range 0..127, so one integer can hold either a controller
// number or one of the three special sources. CorvelControllerRowText tells them apart by testing
// for 1000 and up.
constexpr int kNoController = 1000, kPitchWheel = 1001, kChannelPressure = 1002;
// From this slot on, where the switch labels begin, a combo offers just the rows marked as switch
// rows.
constexpr int kFirstSwitchSlot = 20;

// Indexed by slot, in step with the labels below: slot 16, the pitch slot, defaults to 1001. The
// switch slots default to 64, 65 and 66, which lie inside the 64..97 range their shorter lists
// offer.
const int kDefaultControllers[kCorvelControllerSlots] = {21, 22, 23, 24, 25, 26, 27,   28, 70, 71, 72, 73,
                                                         91, 93, 82, 83, 1001, 1, 1002, 4,  64, 65, 66};
const char* const kControllerLabels[kCorvelControllerSlots] = {
    "Ctrl &A", "Ctrl &B", "Ctrl &C", "Ctrl &D", "Ctrl &E", "Ctrl &F", "Ctrl &G", "Ctrl &H",
    "Ctrl &I", "Ctrl &J", "Ctrl &K", "Ctrl &L", "Ctrl &M", "Ctrl &N", "Ctrl &O", "Ctrl &P",
    "Pi&tch", "Mod", "P&ressure", "&Pedal", "F'&switch 1", "F's&witch 2", "T'switch"};
}  // namespace

void CorvelSetPreferencesScript(CorvelPreferencesScript script) { Script() = std::move(script); }

// Built once on first use, and the reference stays valid for the rest of the program. Three
// special rows come first, so controller n stands at index n + 3.
const std::vector<CorvelControllerRow>& CorvelControllerRows() {
  static const std::vector<CorvelControllerRow> rows = [] {
    std::vector<CorvelControllerRow> r = {{kStrOff, kNoController, true}, {699, kPitchWheel, false},
                                          {700, kChannelPressure, false}};
    // Controllers 64 to 97 are marked as usable for the switch slots; of the special rows, "off"
    // alone is.
    for (int n = 0; n < 128; ++n) r.push_back({kControllerNameIds[n], n, n >= 64 && n <= 97});
    return r;
  }();
  return rows;
}

// Special rows show their name alone. A controller is padded to three digits, so 7 becomes "007
// (name)" and the rows line up.
QString CorvelControllerRowText(const CorvelControllerRow& row) {
  if (row.value >= 1000) return Str(row.stringId);
  return QString::asprintf("%03d (", row.value) + Str(row.stringId) + QLatin1Char(')');
}

// A slot outside the table yields kNoController instead of reading past its end.
int CorvelDefaultControllerNumber(int slot) {
  return slot >= 0 && slot < kCorvelControllerSlots ? kDefaultControllers[slot] : kNoController;
}

// --- what every page shares --------------------------------------------------------------

CCorvelDoc* CCorvelSettingsPage::Document() const {
  // The document is reached through the main frame, and either link may be missing; users of the
  // result have to test it for null.
  CorvelBridgeFrame* f = bridge_ ? bridge_->GetMainFrame() : nullptr;
  return f ? f->Document() : nullptr;
}

CorvelNexus* CCorvelSettingsPage::Hub() const { return bridge_ ? bridge_->Hub() : nullptr; }

// With no document at hand the answer is false, so the page then behaves as in the stand-alone
// program.
bool CCorvelSettingsPage::PluginBuild() const {
  CCorvelDoc* doc = Document();
  return doc && doc->PluginForm();
}

// Builds the page once; a later call returns the same widget and ignores its argument. page_ is
// set before BuildControls runs because that code already looks up its own widgets by id.
QWidget* CCorvelSettingsPage::Create(QWidget* parent) {
  if (page_) return page_;
  page_ = new QWidget(parent);
  page_->setObjectName(QString::number(DialogId()));
  BuildControls(page_);
  return page_;
}

// Fills the widgets from `values` on the first visit only, so coming back to a page keeps what the
// user left there. OnSetActive follows on each visit and sees filled widgets.
void CCorvelSettingsPage::Activate() {
  if (!page_) return;
  if (!shown_) {
    shown_ = true;
    DoDataExchange(false);
  }
  OnSetActive();
}

// Coming to the front is what enables Apply; the fields do not report their edits one by one.
void CCorvelSettingsPage::OnSetActive() { sheet_->SetModified(); }

// A page that was not shown has empty widgets, and reading them would overwrite good values, so it
// agrees at once. False means that a field was refused and the page must stay in front.
bool CCorvelSettingsPage::OnKillActive() { return !shown_ || DoDataExchange(true); }

// Range checks run when a field loses focus. Dropping the focus first makes a number still being
// typed pass its check before the exchange reads the text: 500 typed as sample buffers is limited
// to 256.
void CCorvelSettingsPage::DropFocus() {
  QWidget* focus = QApplication::focusWidget();
  if (page_ && focus && page_->isAncestorOf(focus)) {
    focus->clearFocus();
    // A window that is not active gets no focus events: the check runs anyway.
    CorvelLeaveField(focus);
  }
}

// Cancel does not take back what has reached the engine, so it is switched off from here on. The
// views are told first to show the new settings.
void CCorvelSettingsPage::Applied() {
  if (CCorvelDoc* doc = Document()) doc->UpdateAllViews(kHintSettingsChanged);
  sheet_->DisableCancel();
}

// --- Audio ---------------------------------------------------------------------------------

CCorvelAudioPropertiesPage::CCorvelAudioPropertiesPage(CCorvelSettingsPropertySheet* sheet,
                                                       CCorvelInstrumentUiBridge* bridge)
    : CCorvelSettingsPage(sheet, bridge) {
  // Attaching brings the page the hub's events through Update. observing_ records that it
  // happened, so that the destructor detaches only what was attached.
  if (CorvelNexus* hub = Hub()) {
    hub->Attach(this);
    observing_ = true;
  }
}

CCorvelAudioPropertiesPage::~CCorvelAudioPropertiesPage() {
  if (CorvelNexus* hub = observing_ ? Hub() : nullptr) hub->Detach(this);
}

// Gives the total number of threads, the engine's own included. With the box ticked and 4 chosen,
// a machine with 8 processors gives 4 and one with a single processor gives 1. OnOK subtracts one
// to get the extra threads.
int CCorvelAudioPropertiesPage::ThreadCount(int machineProcessors) const {
  return values.multipleProcessors && values.processors >= 2 && machineProcessors >= 2 ? values.processors : 1;
}

// The plug-in follows the block size of the current creator, the stand-alone program that of the
// driver the hub has open. 128 stands in when there is no creator, no driver, or a driver that
// reports no positive size.
int CCorvelAudioPropertiesPage::PreferredBufferSize(int rate) const {
  if (PluginBuild()) {
    UCorvelCreator* factory = CorvelCurrentCreator();
    return factory ? ChooseBlockSize(factory->BlockSize(), rate) : 128;
  }
  CorvelNexus* hub = Hub();
  CCorvelASIO* asio = hub ? hub->Asio() : nullptr;
  if (asio && asio->HasDriver() && asio->PreferredBufferSize() > 0)
    return ChooseBlockSize(asio->PreferredBufferSize(), rate);
  return 128;
}

// Creates the widgets and connects their handlers, but sets no values. Spin ranges, list entries
// and contents follow in DoDataExchange when the page is first shown.
void CCorvelAudioPropertiesPage::BuildControls(QWidget* page) {
  auto* top = new QVBoxLayout(page);

  auto* device = new QGroupBox(QStringLiteral("Audio Device"), page);
  auto* g = new QGridLayout(device);
  auto* type = Id(new QComboBox(device), 545);
  auto* panel = Id(new QPushButton(QStringLiteral("Control &Panel..."), device), 546);
  auto* rate = Id(new QComboBox(device), 548);
  auto* buffer = Id(new QComboBox(device), 547);
  g->addWidget(Label(device, "&Type:", type), 0, 0);
  g->addWidget(type, 0, 1);
  g->addWidget(panel, 0, 2);
  g->addWidget(Label(device, "Sample &Rate:", rate), 1, 0);
  g->addWidget(rate, 1, 1);
  g->addWidget(Label(device, "&Buffer Size:", buffer, 670), 2, 0);
  g->addWidget(buffer, 2, 1);
  g->addWidget(Check(device, 669, "Use &Optimal Buffer Size"), 3, 1, 1, 2);
  auto* note = Id(new QLabel(device), kServerNote);
  note->setWordWrap(true);
  // Two lines are kept for it whether it shows or not, so that the sheet,
  // sized once, has room for it whichever driver is chosen.
  note->setMinimumHeight(2 * note->fontMetrics().lineSpacing() + 2);
  QSizePolicy keep = note->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  note->setSizePolicy(keep);
  note->hide();
  g->addWidget(note, 4, 0, 1, 3);
  g->setColumnStretch(1, 1);
  top->addWidget(device);

  auto* streaming = new QGroupBox(QStringLiteral("Sample Streaming"), page);
  auto* s = new QGridLayout(streaming);
  s->addWidget(Check(streaming, 532, "&Streaming"), 0, 0, 1, 2);
  auto* preroll = Edit(streaming, 533, kCorvelRealDigits);
  // These arrows have no buddy edit because their position counts half seconds while the field
  // shows seconds. The two handlers further down translate between them.
  auto* prerollSpin = Id(new CorvelUpDown(streaming, nullptr), 535);
  s->addWidget(Label(streaming, "Sample Pre-ro&ll (seconds):", preroll, 541), 1, 0);
  s->addWidget(Pair(streaming, preroll, prerollSpin), 1, 1);
  auto* buffers = Edit(streaming, 534, kCorvelDigits);
  s->addWidget(Label(streaming, "Sample B&uffers:", buffers, 540), 2, 0);
  s->addWidget(Pair(streaming, buffers, Id(new CorvelUpDown(streaming, buffers), 539)), 2, 1);
  s->setColumnStretch(1, 1);
  top->addWidget(streaming);

  auto* engine = new QGroupBox(QStringLiteral("Engine"), page);
  auto* e = new QGridLayout(engine);
  e->addWidget(Check(engine, 555, "&High Quality Interpolation"), 0, 0, 1, 2);
  auto* cpu = Edit(engine, 550, kCorvelDigits);
  e->addWidget(Label(engine, "&CPU Cap (%):", cpu), 1, 0);
  e->addWidget(Pair(engine, cpu, Id(new CorvelUpDown(engine, cpu), 552)), 1, 1);
  // The signs are allowed here because the range runs from -30 to 12.
  auto* headroom = Edit(engine, 553, u"0123456789-+");
  e->addWidget(Label(engine, "H&eadroom / Boost (dB):", headroom), 2, 0);
  e->addWidget(Pair(engine, headroom, Id(new CorvelUpDown(engine, headroom), 554)), 2, 1);
  e->addWidget(Check(engine, 1362, "Use &Multiple Processors"), 3, 0, 1, 2);
  auto* processors = Edit(engine, 1363, kCorvelDigits);
  e->addWidget(Label(engine, "&Number of Processors:", processors, 1365), 4, 0);
  e->addWidget(Pair(engine, processors, Id(new CorvelUpDown(engine, processors), 1364)), 4, 1);
  e->setColumnStretch(1, 1);
  top->addWidget(engine);

  auto* vst = Id(new QGroupBox(QStringLiteral("VST"), page), 641);
  auto* v = new QGridLayout(vst);
  auto* buses = Edit(vst, 537, kCorvelDigits);
  v->addWidget(Label(vst, "Output B&uses:", buses, 642), 0, 0);
  v->addWidget(Pair(vst, buses, Id(new CorvelUpDown(vst, buses), 543)), 0, 1);
  v->setColumnStretch(1, 1);
  top->addWidget(vst);
  top->addStretch(1);

  auto* streamingBox = Control<QCheckBox>(532);
  QObject::connect(streamingBox, &QCheckBox::clicked, page, [this] { UpdateControlStates(); });
  // The type decides which rates and sizes can be had, so both lists are refilled before the
  // controls are enabled or greyed.
  CorvelOnSelectionChanged(type, [this](int) {
    FillForType();
    UpdateControlStates();
  });
  QObject::connect(panel, &QPushButton::clicked, page, [this] {
    CorvelNexus* hub = Hub();
    CCorvelASIO* asio = hub ? hub->Asio() : nullptr;
    if (asio && asio->HasDriver() && asio->Driver()) asio->Driver()->controlPanel();
  });
  CorvelOnSelectionChanged(rate, [this, rate](int index) {
    if (index < 0) return;
    values.sampleRate = rate->itemData(index).toInt();
    // This must come before FillBufferSizes, which selects the entry matching values.bufferSize.
    // The other way round the list would still show the size for the old rate.
    if (Control<QCheckBox>(669)->isChecked()) values.bufferSize = PreferredBufferSize(values.sampleRate);
    FillBufferSizes(values.sampleRate);
  });
  // Ticking the box moves the size to the preferred one for the current rate. Unticking keeps the
  // present size and frees the list for a choice by hand.
  QObject::connect(Control<QCheckBox>(669), &QCheckBox::clicked, page, [this](bool on) {
    FillBufferSizes(values.sampleRate);
    if (on) {
      values.bufferSize = PreferredBufferSize(values.sampleRate);
      auto* list = Control<QComboBox>(547);
      SelectQuietly(list, FindData(list, values.bufferSize));
    }
    UpdateControlStates();
  });
  QObject::connect(Control<QCheckBox>(1362), &QCheckBox::clicked, page, [this](bool on) {
    values.multipleProcessors = on;
    // Raises a lower entry, such as 1, to 2, since one processor would contradict the ticked box.
    // The inner max keeps the range from turning upside down on a machine with a single processor.
    if (on) ClampEditInt(Control<QLineEdit>(1363), 2, std::max(2, MachineProcessors()));
    UpdateControlStates();
  });
  // The pre-roll's arrows count half seconds: 1..120 stands for 0.5..60.0.
  prerollSpin->SetStepHandler([this, prerollSpin](int) {
    SetEditText(Control<QLineEdit>(533), QString::asprintf("%0.1f", prerollSpin->Pos() * 0.5));
  });
  CorvelOnFocusLost(preroll, [preroll, prerollSpin] {
    // Doubling turns seconds into the arrows' steps: 2.5 s is position 5. The cast rounds down, so
    // 2.7 s also gives 5 and the next step up shows 3.0.
    const double seconds = ClampEditReal(preroll, 0.5, 60.0, 1);
    prerollSpin->SetPos(static_cast<int>(seconds * 2));
  });
  CorvelOnFocusLost(buffers, [buffers] { ClampEditInt(buffers, 16, 256); });
  CorvelOnFocusLost(cpu, [cpu] { ClampEditInt(cpu, 10, 80); });
  CorvelOnFocusLost(headroom, [headroom] { ClampEditInt(headroom, -30, 12); });
  CorvelOnFocusLost(buses, [buses] { ClampEditInt(buses, 1, 19); });
  CorvelOnFocusLost(processors, [processors] { ClampEditInt(processors, 2, std::max(2, MachineProcessors())); });
}

void CCorvelAudioPropertiesPage::FillTypeList() {
  auto* type = Control<QComboBox>(545);
  const QSignalBlocker quiet(type);
  type->clear();
  // The plug-in plays to its host: no device to choose.
  if (PluginBuild()) return;
  // The plain output must stay the first entry, with -1 as its data. The control states and the
  // exchange take index 0 for it and a higher index for a driver.
  type->addItem(Str(kStrPlainOutput), -1);
  const auto& drivers = OsAsioDrivers();
  // The index counts every driver, the ones left out too: it is the one the
  // hub opens.
  for (size_t i = 0; i < drivers.size(); ++i)
    if (GetAsioDriverClsid(static_cast<int>(i), nullptr))
      type->addItem(QString::fromStdString(drivers[i].name), static_cast<int>(i));
}

// -1 stands for the plain output as well as for an empty list, so a caller can treat any negative
// result as "no driver".
int CCorvelAudioPropertiesPage::SelectedTypeData() const {
  auto* type = Control<QComboBox>(545);
  return type && type->currentIndex() >= 0 ? type->currentData().toInt() : -1;
}

// The stored index counts the full driver list, so it can be used on that list directly, whatever
// entries the combo leaves out. The bounds test also catches -1.
bool CCorvelAudioPropertiesPage::JackChosen() const {
  if (PluginBuild()) return false;
  const int index = SelectedTypeData();
  const auto& drivers = OsAsioDrivers();
  return index >= 0 && index < static_cast<int>(drivers.size()) &&
         drivers[static_cast<size_t>(index)].name == OsJackDriver::kDriverName;
}

// Both results have to be positive for a true return, which lets callers divide by the rate. After
// false the two outputs are not to be used.
bool CCorvelAudioPropertiesPage::ServerFormat(int* rate, int* period) const {
  // The driver that plays now knows its server; otherwise one is asked.
  CorvelNexus* hub = Hub();
  CCorvelASIO* asio = hub ? hub->Asio() : nullptr;
  if (asio && asio->HasDriver() && dynamic_cast<OsJackDriver*>(asio->Driver()) && asio->SampleRate() > 0 &&
      asio->PreferredBufferSize() > 0) {
    *rate = asio->SampleRate();
    *period = asio->PreferredBufferSize();
    return true;
  }
  return OsJackServerFormat(rate, period) && *rate > 0 && *period > 0;
}

// Refills the list and keeps values.sampleRate equal to the selected entry, which the buffer list
// then builds on. With a JACK server answering, its rate replaces the one chosen before.
void CCorvelAudioPropertiesPage::FillRates() {
  auto* rate = Control<QComboBox>(548);
  if (!rate) return;
  const QSignalBlocker quiet(rate);
  rate->clear();
  int serverRate = 0, period = 0;
  if (JackChosen() && ServerFormat(&serverRate, &period)) {
    // Only the rate the server runs at can be had while it runs.
    rate->addItem(QString::asprintf("%3.1f kHz", serverRate * 0.001), serverRate);
    values.sampleRate = serverRate;
  } else {
    for (int r : kSampleRates) rate->addItem(QString::asprintf("%3.1f kHz", r * 0.001), r);
  }
  // A rate no longer on offer falls back to 48000. If that is missing too, nothing is selected and
  // the old value stays.
  int at = FindData(rate, values.sampleRate);
  if (at < 0) at = FindData(rate, 48000);
  rate->setCurrentIndex(at);
  if (at >= 0) values.sampleRate = rate->itemData(at).toInt();
}

// The order matters: FillRates may change values.sampleRate, and the buffer sizes and their times
// are worked out from it. The note then shows for JACK in either case, with the server's format or
// with word that none answers.
void CCorvelAudioPropertiesPage::FillForType() {
  FillRates();
  FillBufferSizes(values.sampleRate);
  auto* note = Control<QLabel>(kServerNote);
  if (!note) return;
  int serverRate = 0, period = 0;
  const bool jack = JackChosen();
  if (jack && ServerFormat(&serverRate, &period))
    note->setText(QString::asprintf(
        "The JACK server runs at %3.1f kHz with periods of %d frames: change them in the server's own settings.",
        serverRate * 0.001, period));
  else if (jack)
    note->setText(QStringLiteral("No JACK server answers now. The server's own sample rate and period apply once it runs."));
  note->setVisible(jack);
}

// Three cases: the plug-in lists its host's size alone, a running JACK server its period alone,
// and other outputs a range of sizes. In each case values.bufferSize is brought into line with the
// list.
void CCorvelAudioPropertiesPage::FillBufferSizes(int rate) {
  auto* list = Control<QComboBox>(547);
  if (!list) return;
  const QSignalBlocker quiet(list);
  list->clear();
  const int preferred = PreferredBufferSize(rate);
  // Used as a divisor for the times shown, hence the chain of fallbacks down to 44100 when neither
  // rate is positive.
  const int pageRate = values.sampleRate > 0 ? values.sampleRate : (rate > 0 ? rate : 44100);
  if (PluginBuild()) {
    const double ms = preferred * 1000.0 / pageRate;
    list->addItem(QString::asprintf("%d (%0.1f msec)", preferred, ms), preferred);
    list->setCurrentIndex(0);
    values.bufferSize = preferred;
    return;
  }
  int serverRate = 0, period = 0;
  if (JackChosen() && ServerFormat(&serverRate, &period)) {
    // The server's period is the only size it runs.
    list->addItem(QString::asprintf("* %d (%0.1f msec)", period, period * 1000.0 / serverRate), period);
    list->setCurrentIndex(0);
    values.bufferSize = period;
    return;
  }
  // The set sorts the sizes and swallows a preferred size that is already among the standard ones.
  // The loop can therefore stop at the first size that is too long.
  std::set<int> sizes(std::begin(kBufferSizes), std::end(kBufferSizes));
  sizes.insert(preferred);
  // Limits the sizes to about 10 ms. The integer division comes first, so 48000 gives 480 frames
  // and 44100 gives 440.
  const int longest = (rate / 1000) * 10;
  for (int size : sizes) {
    if (size > longest) break;
    const double ms = static_cast<float>(size) * 1000.0f / static_cast<float>(pageRate);
    // The asterisk marks the preferred size: at 48000 Hz a preferred 256 reads "* 256 (5.3 msec)".
    list->addItem(QString::asprintf(size == preferred ? "* %d (%0.1f msec)" : "%d (%0.1f msec)", size, ms), size);
  }
  int at = FindData(list, values.bufferSize);
  // The former size may not be offered at this rate; the preferred one then takes its place in
  // `values` too, so that page and value agree.
  if (at < 0) {
    values.bufferSize = preferred;
    at = FindData(list, preferred);
  }
  list->setCurrentIndex(at);
}

// Works out the enabled state afresh from the widgets and values.multipleProcessors. It keeps no
// state of its own, so a handler that changes one of these inputs has to call it again.
void CCorvelAudioPropertiesPage::UpdateControlStates() {
  if (!page_) return;
  const bool streaming = Control<QCheckBox>(532)->isChecked();
  for (int id : {533, 535, 541, 534, 539, 540}) Enable(Control<QWidget>(id), streaming);
  // Neither ALSA nor JACK offers a driver panel through its interface.
  Enable(Control<QWidget>(546), false);
  for (int id : {641, 642, 537, 543}) Enable(Control<QWidget>(id), false);
  // Index 0 is the plain output and -1 the plug-in's empty list, so a driver is chosen from index
  // 1 up.
  const bool driverChosen = Control<QComboBox>(545)->currentIndex() > 0;
  // The JACK server owns its rate and period: the page shows them and offers no other.
  const bool jack = JackChosen();
  // Ticked before driverSizes is worked out below, so that the buffer list is greyed for JACK as
  // well.
  if (jack) Control<QCheckBox>(669)->setChecked(true);
  Enable(Control<QWidget>(669), driverChosen && !jack);
  Enable(Control<QWidget>(548), !jack);
  const bool driverSizes = driverChosen && Control<QCheckBox>(669)->isChecked();
  Enable(Control<QWidget>(547), !driverSizes);
  Enable(Control<QWidget>(670), !driverSizes);
  const bool several = MachineProcessors() > 1;
  Enable(Control<QWidget>(1362), several);
  for (int id : {1365, 1363, 1364}) Enable(Control<QWidget>(id), several && values.multipleProcessors);
}

// Despite its name, `toFields` = true reads the widgets into `values`, and false shows `values` in
// the widgets. False as a result occurs only while reading, when a number is refused.
bool CCorvelAudioPropertiesPage::DoDataExchange(bool toFields) {
  auto* type = Control<QComboBox>(545);
  auto* rate = Control<QComboBox>(548);
  auto* buffer = Control<QComboBox>(547);
  auto* preroll = Control<QLineEdit>(533);
  const std::pair<int, bool*> checks[] = {{532, &values.streaming},
                                          {555, &values.highQualityInterpolation},
                                          {669, &values.optimalBufferSize},
                                          {1362, &values.multipleProcessors}};
  const std::pair<int, int*> ints[] = {
      {534, &values.sampleBuffers}, {550, &values.cpuCap}, {553, &values.headroomDb}, {1363, &values.processors}};
  if (toFields) {
    // The numbers are read first, because they are what can be refused. Those before the refused
    // one are already stored by then, while the check boxes and lists have not been read.
    for (const auto& [id, v] : ints)
      if (!ExchangeInt(Control<QLineEdit>(id), v)) return false;
    if (PluginBuild() && !ExchangeInt(Control<QLineEdit>(537), &values.outputBuses)) return false;
    for (const auto& [id, v] : checks) *v = Control<QCheckBox>(id)->isChecked();
    values.prerollSeconds = GetEditText(preroll).toDouble();
    // An empty selection gives no data, so the former size and rate are kept instead of turning
    // into 0.
    if (buffer->currentIndex() >= 0) values.bufferSize = buffer->currentData().toInt();
    if (rate->currentIndex() >= 0) values.sampleRate = rate->currentData().toInt();
    if (PluginBuild()) {
      values.audioType = kCorvelAudioPlugin;
      values.asioIndex = 0;
    } else if (type->currentIndex() <= 0) {
      values.audioType = kCorvelAudioDirectSound;
      values.asioIndex = 0;
    } else {
      values.audioType = kCorvelAudioAsio;
      values.asioIndex = type->currentData().toInt();
    }
    return true;
  }
  // The one-time part. It notes the audio type and driver index the page started with, which OnOK
  // compares against to decide on a restart. Ranges are set before positions, so that a position
  // is judged by its own range.
  if (!controlsFilled_) {
    initialAudioType_ = values.audioType;
    initialAsioIndex_ = values.asioIndex;
    const int processors = std::max(2, MachineProcessors());
    const std::pair<int, std::pair<int, int>> ranges[] = {
        {539, {16, 256}}, {535, {1, kPrerollSpinMax}}, {552, {10, 80}}, {554, {-30, 12}}, {543, {1, 19}},
        {1364, {2, processors}}};
    for (const auto& [id, range] : ranges) Control<CorvelUpDown>(id)->SetRange(range.first, range.second);
    FillTypeList();
    SetEditText(preroll, QString::asprintf("%0.1f", values.prerollSeconds));
    Control<CorvelUpDown>(535)->SetPos(static_cast<int>(values.prerollSeconds * 2));
    // The selection is made without signals, so FillForType is called by hand afterwards. It has
    // to come second because JackChosen reads the selected type.
    SelectQuietly(type, FindData(type, values.audioType == kCorvelAudioAsio ? values.asioIndex : -1));
    FillForType();
    controlsFilled_ = true;
  }
  for (const auto& [id, v] : ints) SetInt(Control<QLineEdit>(id), *v);
  SetInt(Control<QLineEdit>(537), values.outputBuses);
  for (const auto& [id, v] : checks) Control<QCheckBox>(id)->setChecked(*v);
  return true;
}

// Greying is worked out on each visit, after Activate has filled the widgets it depends on.
void CCorvelAudioPropertiesPage::OnSetActive() {
  CCorvelSettingsPage::OnSetActive();
  UpdateControlStates();
}

bool CCorvelAudioPropertiesPage::OnKillActive() {
  DropFocus();
  return CCorvelSettingsPage::OnKillActive();
}

// Audio may start with another rate or block size than the one asked for, so the page takes over
// what really runs. A page not yet shown has no filled lists to correct and skips the event.
void CCorvelAudioPropertiesPage::Update(CorvelNexus* hub, CorvelNexusEvent event) {
  if (event != kCorvelNexusAudioStarted || !shown_ || !hub) return;
  CCorvelExecution* x = hub->Execution();
  if (x) values.sampleRate = x->SampleRate();
  if (UCorvelCreator* factory = CorvelCurrentCreator()) values.bufferSize = factory->BlockSize();
  FillForType();
  UpdateControlStates();
}

// Applies the page in one of two ways: through setters on the running engine, or through a full
// restart when the device, rate, block size or thread count changes. A refused field ends it with
// nothing applied.
void CCorvelAudioPropertiesPage::OnOK() {
  if (shown_ && !DoDataExchange(true)) return;
  CorvelNexus* hub = Hub();
  CCorvelEngine* engine = hub ? hub->Engine() : nullptr;
  CCorvelExecution* x = hub ? hub->Execution() : nullptr;
  const int threads = ThreadCount(MachineProcessors());
  // Holds what can change while audio plays. Each part is optional, so a hub without a stream
  // manager or an execution takes the rest.
  const auto applyInPlace = [&] {
    if (!hub) return;
    if (CCorvelDataManager* data = hub->DataManager()) {
      data->SetLoadMode(values.streaming ? 1 : 0);
      data->SetStreamedSampleLimit(values.sampleBuffers);
    }
    // Turns seconds into frames, with 22050 as the least: at 44100 Hz half a second is exactly
    // that, and lower products are lifted to it.
    if (CCvSampleStreamManager* streams = hub->StreamManager(); streams && x)
      streams->SetPreloadFrames(std::max(22050, static_cast<int32_t>(x->SampleRate() * values.prerollSeconds)));
    // The page shows the headroom gain; it goes back to the headroom, which
    // the settings store keeps as "Headroom", not into the master volume.
    if (x) x->SetHeadroomGain(static_cast<float>(std::pow(10.0, values.headroomDb * 0.05)));
    // The field has the same limits, but a script can set `values` without passing through the
    // field, so they are enforced again.
    if (engine) engine->SetCpuLimit(std::clamp(values.cpuCap, 10, 80));
    if (x && x->OscillatorCreator()) x->OscillatorCreator()->SetHighQuality(values.highQualityInterpolation);
  };
  // The plug-in does not restart audio from here, and without an engine there is none to restart;
  // both take the in-place path.
  if (!engine || PluginBuild()) {
    applyInPlace();
    Applied();
    return;
  }
  // The comparison uses what is running now, not what the page showed at first, so a setting
  // changed elsewhere meanwhile is noticed. The worker count leaves out the engine's own thread,
  // hence the + 1.
  const int runningRate = x ? x->SampleRate() : 0;
  const int runningBuffer = CorvelCurrentCreator() ? CorvelCurrentCreator()->BlockSize() : 0;
  const int runningThreads = x ? x->WorkerCount() + 1 : 1;
  // The buffer size counts only while the optimal size is off; with it on, the size is left to the
  // driver. hub is not null here, since engine came from it.
  const bool restart = values.sampleRate != runningRate || values.optimalBufferSize != hub->useDriverBufferSize ||
                       (!values.optimalBufferSize && values.bufferSize != runningBuffer) ||
                       values.audioType != initialAudioType_ || values.asioIndex != initialAsioIndex_ ||
                       threads != runningThreads;
  CCorvelDoc* doc = Document();
  if (restart && doc) {
    // The pointer's place is noted before the restart and restored after the inner block, when the
    // busy cursor is gone.
    const QPoint mouse = QCursor::pos();
    {
      BusyCursor busy(0);
      // Starts from the document's own settings, so that fields this page does not show keep their
      // values; those it does show are overwritten below.
      AudioStartSettings s = doc->ReadStartSettings(values.sampleRate, values.bufferSize);
      s.audioType = values.audioType == kCorvelAudioAsio ? kCorvelAudioAsio : kCorvelAudioDirectSound;
      s.asioDeviceIndex = values.asioIndex;
      s.streaming = values.streaming;
      // The start settings take the pre-roll in milliseconds: 2.5 s becomes 2500.
      s.streamingPreroll = static_cast<int>(values.prerollSeconds * 1000.0);
      s.mostStreamedSamples = values.sampleBuffers;
      // The page shows a gain and this field holds headroom, so the sign turns: a boost of 6 dB is
      // stored as -6.
      s.headroom = -values.headroomDb;
      s.highQualityInterpolation = values.highQualityInterpolation;
      s.sampleRate = values.sampleRate;
      s.bufferSize = values.bufferSize;
      s.useDriverBufferSize = values.optimalBufferSize;
      // `threads` includes the engine's own thread, so a total of 4 asks for 3 extra ones.
      s.extraThreads = threads - 1;
      // Carries the present MIDI bindings over, so the restarted engine listens to the same ports.
      // A missing sink is passed on as null.
      for (int n = 0; n < CorvelNexus::kSinks; ++n) s.midiInputs[n] = hub->Sink(n) ? hub->Sink(n)->input : nullptr;
      doc->RestartEngine(s);
      // The engine is fetched again because `engine` was read before the restart and may point to
      // the former one. The limit is set separately, as it is not among the fields filled above.
      if (hub->Engine()) hub->Engine()->SetCpuLimit(std::clamp(values.cpuCap, 10, 80));
      // The new device becomes the baseline; without this a second Apply with nothing changed
      // would restart audio again.
      initialAudioType_ = values.audioType;
      initialAsioIndex_ = values.asioIndex;
    }
    QCursor::setPos(mouse);
  } else {
    applyInPlace();
  }
  Applied();
}

// --- MIDI ----------------------------------------------------------------------------------

void CCorvelMidiPropertiesPage::BuildControls(QWidget* page) {
  auto* top = new QGridLayout(page);

  auto* ports = new QGroupBox(QStringLiteral("MIDI Inputs"), page);
  auto* p = new QGridLayout(ports);
  const char* const portLabels[4] = {"&Ch. 1 - 16", "C&h. 17 - 32", "Ch. &33 - 48", "Ch. &49 - 64"};
  const int portLabelIds[4] = {557, 559, 644, 645};
  for (int n = 0; n < 4; ++n) {
    auto* picker = Id(new CMidiInputComboBox(ports), kPortPickers[n]);
    p->addWidget(Label(ports, portLabels[n], picker, portLabelIds[n]), n, 0);
    p->addWidget(picker, n, 1);
  }
  auto* livetrace = Id(new CMidiInputComboBox(ports), kLivetracePicker);
  p->addWidget(Label(ports, "&Livetrace:", livetrace, 563), 4, 0);
  p->addWidget(livetrace, 4, 1);
  p->setColumnStretch(1, 1);
  top->addWidget(ports, 0, 0, 1, 2);

  auto* response = new QGroupBox(QStringLiteral("MIDI Response"), page);
  auto* r = new QGridLayout(response);
  r->addWidget(Check(response, 560, "&Receive Program Changes"), 0, 0, 1, 2);
  r->addWidget(Check(response, 643, "&External Tempo Source"), 1, 0, 1, 2);
  auto* tempo = Edit(response, 1324, nullptr);
  // No buddy edit here either: position 0 has to appear as the "off" text, which a plain number
  // display could not give. For the same reason the edit gets no list of allowed characters.
  auto* tempoSpin = Id(new CorvelUpDown(response, nullptr), 1325);
  r->addWidget(Label(response, "&Preset Tempo Channel:", tempo, 640), 2, 0);
  r->addWidget(Pair(response, tempo, tempoSpin), 2, 1);
  r->setColumnStretch(1, 1);
  top->addWidget(response, 1, 0);

  auto* sensitivity = new QGroupBox(QStringLiteral("Volume Sensitivity"), page);
  auto* sv = new QHBoxLayout(sensitivity);
  auto* slider = Id(CorvelMakeTrackbar(sensitivity, Qt::Vertical, 0, 31, 4), 564);
  slider->setFixedHeight(96);
  auto* edit = Edit(sensitivity, 566, kCorvelDigits);
  edit->setFixedWidth(36);
  sv->addWidget(slider);
  sv->addWidget(Label(sensitivity, "&Sensitivity:", edit));
  sv->addWidget(edit);
  sv->addStretch(1);
  top->addWidget(sensitivity, 1, 1);

  auto* curves = new QGroupBox(QStringLiteral("Response Curves"), page);
  auto* c = new QGridLayout(curves);
  auto* velocity = Id(new QComboBox(curves), 599);
  velocity->addItem(QStringLiteral("Linear"));
  // Starts at 1 because entry 0 is "Linear". The entry's index is the curve number itself, so the
  // order must not change.
  for (int n = 1; n < CCorvelVelocityCurveControl::kCurves; ++n) velocity->addItem(QStringLiteral("Curve %1").arg(n));
  auto* velocityPlot = Id(new CCorvelVelocityCurveControl(curves), 600);
  auto* volume = Id(new QComboBox(curves), 598);
  volume->addItems({QStringLiteral("Linear"), QStringLiteral("Inverse Square"), QStringLiteral("Logarithmic")});
  auto* volumePlot = Id(new CCorvelVolumeCurveControl(curves), 601);
  for (QWidget* plot : {static_cast<QWidget*>(velocityPlot), static_cast<QWidget*>(volumePlot)}) plot->setFixedSize(96, 96);
  c->addWidget(Label(curves, "&Velocity Curve:", velocity), 0, 0);
  c->addWidget(velocity, 1, 0);
  c->addWidget(velocityPlot, 2, 0, Qt::AlignHCenter);
  c->addWidget(Label(curves, "V&olume Curve:", volume), 0, 1);
  c->addWidget(volume, 1, 1);
  c->addWidget(volumePlot, 2, 1, Qt::AlignHCenter);
  top->addWidget(curves, 2, 0, 1, 2);
  top->setRowStretch(3, 1);

  // The track bar runs the other way from the value: sensitivity 31 is position 0 and sensitivity
  // 0 is position 31. The same 31 - x converts in both directions.
  CorvelOnTrackbarMoved(slider, [edit](int position) { SetEditText(edit, QString::number(31 - position)); });
  CorvelOnFocusLost(edit, [edit, slider] { CorvelSetTrackbarPos(slider, 31 - ClampEditInt(edit, 0, 31)); });
  CorvelOnSelectionChanged(velocity, [velocityPlot](int n) { velocityPlot->SetCurve(n); });
  CorvelOnSelectionChanged(volume, [volumePlot](int n) { volumePlot->SetCurve(n); });
  QObject::connect(Control<QCheckBox>(643), &QCheckBox::clicked, page, [this] { UpdateTempoControls(); });
  tempoSpin->SetStepHandler([this, tempoSpin](int) { ShowTempoChannel(tempoSpin->Pos()); });
  CorvelOnFocusLost(tempo, [this, tempo, tempoSpin] {
    // toInt yields 0 for text that is no number, so leaving the field while it shows the "off"
    // text keeps it off.
    const int channel = std::clamp(GetEditText(tempo).toInt(), 0, 64);
    ShowTempoChannel(channel);
    tempoSpin->SetPos(channel);
  });
}

// Channels count from 1 on the page, and 0 is shown as "off".
void CCorvelMidiPropertiesPage::ShowTempoChannel(int channel) {
  SetEditText(Control<QLineEdit>(1324), channel < 1 ? Str(kStrOff) : QString::number(channel));
}

// The tempo channel applies to the program's own tempo, so its field, arrows and label are greyed
// while the tempo comes from outside.
void CCorvelMidiPropertiesPage::UpdateTempoControls() {
  const bool own = !Control<QCheckBox>(643)->isChecked();
  for (int id : {640, 1324, 1325}) Enable(Control<QWidget>(id), own);
}

bool CCorvelMidiPropertiesPage::DoDataExchange(bool toFields) {
  // Pairs each picker with the address of its value, so reading and showing run over the same
  // table and cannot drift apart.
  std::vector<std::pair<CMidiInputComboBox*, CVostraneMidiInputWin**>> pickers;
  for (int n = 0; n < 4; ++n) pickers.emplace_back(Control<CMidiInputComboBox>(kPortPickers[n]), &values.inputs[n]);
  pickers.emplace_back(Control<CMidiInputComboBox>(kLivetracePicker), &values.livetrace);
  auto* velocity = Control<QComboBox>(599);
  auto* volume = Control<QComboBox>(598);
  auto* sensitivity = Control<QLineEdit>(566);
  auto* tempoSpin = Control<CorvelUpDown>(1325);
  const std::pair<int, bool*> checks[] = {{560, &values.receiveProgramChanges}, {643, &values.externalTempo}};
  if (toFields) {
    if (!ExchangeInt(sensitivity, &values.volumeSensitivity)) return false;
    // Read from the arrows and not from the edit, whose text may be "off". Leaving the field has
    // already brought the arrows into step with it.
    values.presetTempoChannel = tempoSpin->Pos();
    for (auto& [picker, field] : pickers)
      *field = picker->currentIndex() >= 0 ? picker->Port(picker->currentIndex()) : nullptr;
    for (const auto& [id, v] : checks) *v = Control<QCheckBox>(id)->isChecked();
    values.velocityCurve = velocity->currentIndex();
    values.volumeCurve = volume->currentIndex();
    return true;
  }
  if (!controlsFilled_) {
    // A JACK or ALSA port that came after start-up is there too; what the
    // sinks are bound to stays as it is.
    if (gVostraneMidiSystem) gVostraneMidiSystem->RescanInputs();
    for (auto& [picker, field] : pickers) {
      const QSignalBlocker quiet(picker);
      picker->Fill(gVostraneMidiSystem);
      // Runs backwards because removing an entry shifts those after it; going forwards would skip
      // the next one.
      for (int i = picker->count() - 1; i >= 0; --i)
        if (gVostraneMidiSystem && gVostraneMidiSystem->GetInputKind(picker->Port(i)) == 4) picker->removeItem(i);
      // Added after the filter has run, so the null port is not asked for its kind. Being first,
      // it is the entry at the top of each list.
      picker->insertItem(0, Str(kIdsNone), QVariant::fromValue(PortData(nullptr)));
    }
    tempoSpin->SetRange(0, 64);
    controlsFilled_ = true;
  }
  // The own input port is no source: it shows as none.
  for (auto& [picker, field] : pickers) {
    // A port that is no longer listed gives index -1. The picker then shows nothing, and a later
    // read stores null.
    const bool own = gVostraneMidiSystem && gVostraneMidiSystem->IsOwnInput(*field);
    SelectQuietly(picker, picker->findData(QVariant::fromValue(PortData(own ? nullptr : *field))));
  }
  for (const auto& [id, v] : checks) Control<QCheckBox>(id)->setChecked(*v);
  SetInt(sensitivity, values.volumeSensitivity);
  CorvelSetTrackbarPos(Control<QSlider>(564), 31 - values.volumeSensitivity);
  // A curve number outside the list selects nothing instead of a wrong entry; the same holds for
  // the volume curve below.
  SelectQuietly(velocity, values.velocityCurve >= 0 && values.velocityCurve < velocity->count() ? values.velocityCurve : -1);
  SelectQuietly(volume, values.volumeCurve >= 0 && values.volumeCurve < volume->count() ? values.volumeCurve : -1);
  // The combos were set without signals, so their handlers did not redraw the plots; each plot is
  // given its curve here.
  Control<CCorvelCurveControl>(601)->SetCurve(values.volumeCurve);
  Control<CCorvelCurveControl>(600)->SetCurve(values.velocityCurve);
  tempoSpin->SetPos(values.presetTempoChannel);
  ShowTempoChannel(values.presetTempoChannel);
  return true;
}

void CCorvelMidiPropertiesPage::OnSetActive() {
  CCorvelSettingsPage::OnSetActive();
  // The plug-in's MIDI comes from its host.
  const bool ports = !PluginBuild();
  for (int id : {556, 557, 558, 559, 641, 644, 642, 645}) Enable(Control<QWidget>(id), ports);
  if (!ports)
    for (int id : {kLivetracePicker, 563}) Enable(Control<QWidget>(id), false);
  UpdateTempoControls();
}

bool CCorvelMidiPropertiesPage::OnKillActive() {
  DropFocus();
  return CCorvelSettingsPage::OnKillActive();
}

void CCorvelMidiPropertiesPage::OnOK() {
  if (shown_ && !DoDataExchange(true)) return;
  CorvelNexus* hub = Hub();
  if (!hub) return;
  // The plug-in gets its MIDI from the host, so its sinks are left alone while the response
  // settings below still apply.
  if (!PluginBuild())
    for (int n = 0; n < CorvelNexus::kSinks; ++n) {
      CorvelMidiSink* sink = hub->Sink(n);
      // No source named: the first sink reads the own input port still.
      CVostraneMidiInputWin* wanted = values.inputs[n];
      if (!wanted && n == 0 && gVostraneMidiSystem) wanted = gVostraneMidiSystem->OwnInput();
      // A sink already on the wanted port is skipped, so pressing Apply does not interrupt notes
      // on ports that have not changed.
      if (!sink || sink->input == wanted) continue;
      sink->Unbind();  // silences the engine and lets the messages in flight land
      sink->input = wanted;
      // With no port wanted the sink stays unbound. Otherwise it is registered before the port is
      // opened, so it is in place for the first message.
      if (sink->input && gVostraneMidiSystem) {
        gVostraneMidiSystem->AddInputSink(sink->input, sink);
        gVostraneMidiSystem->OpenInput(sink->input);
      }
    }
  // Bound again only when the choice differs, which leaves a running connection undisturbed.
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance(); app && app->LivetraceInput() != values.livetrace)
    app->BindMidiInput(values.livetrace);
  if (CCorvelMidi* midi = hub->Midi()) {
    midi->receiveProgramChanges = values.receiveProgramChanges;
    midi->externalTempo = values.externalTempo;
    // An empty selection arrives as -1 and falls back to curve 0, so the rings hold a number
    // within the range of curves.
    const int curve = values.velocityCurve >= 0 && values.velocityCurve < kCorvelVelocityCurves ? values.velocityCurve : 0;
    midi->inputRing.velocityCurve = midi->userRing.velocityCurve = curve;
    midi->volumeCurve = values.volumeCurve;
    // The factor is about 1/31 and maps the page's 0..31 to 0..1: 31 gives 1.0 and 15 gives about
    // 0.48. The clamp catches rounding and values set by a script.
    midi->volumeSensitivity = std::clamp(static_cast<float>(values.volumeSensitivity) * 0.032258064f, 0.0f, 1.0f);
    // The engine side counts channels from 0: channel 1 becomes 0, and "off", which is 0 on the
    // page, becomes -1.
    midi->presetTempoChannel = values.presetTempoChannel - 1;
  }
  Applied();
}

// --- Controllers ---------------------------------------------------------------------------

void CCorvelControllerPropertiesPage::BuildControls(QWidget* page) {
  auto* top = new QVBoxLayout(page);
  auto* grid = new QGridLayout;
  top->addLayout(grid);
  constexpr int kRows = 12;
  for (int slot = 0; slot < kCorvelControllerSlots; ++slot) {
    auto* combo = Id(new QComboBox(page), kCombos[slot]);
    combo->setMaxVisibleItems(20);
    // A minimum of 21 characters with this policy sizes the combos by that figure and not by their
    // longest entry, which keeps two columns of them narrow enough.
    combo->setMinimumContentsLength(21);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Twelve slots go down one side and the rest down the other, each taking a label column and a
    // combo column: slot 14 lands in row 2, columns 2 and 3.
    const int row = slot % kRows, column = (slot / kRows) * 2;
    grid->addWidget(Label(page, kControllerLabels[slot], combo), row, column);
    grid->addWidget(combo, row, column + 1);
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  auto* defaults = Id(new QPushButton(QStringLiteral("&Use Defaults"), page), 544);
  // The 23 labelled slots end in row 10 of the right half, so row 11 is free for the button. One
  // more slot would land in this cell.
  grid->addWidget(defaults, kRows - 1, 3, Qt::AlignRight);
  top->addStretch(1);
  QObject::connect(defaults, &QPushButton::clicked, page, [this] { OnUseDefaults(); });
}

bool CCorvelControllerPropertiesPage::DoDataExchange(bool toFields) {
  if (toFields) {
    for (int slot = 0; slot < kCorvelControllerSlots; ++slot) {
      auto* combo = Control<QComboBox>(kCombos[slot]);
      // A combo showing nothing leaves its slot's number alone, so a number the list cannot show
      // survives a visit to the page.
      if (combo->currentIndex() >= 0) values.numbers[static_cast<size_t>(slot)] = combo->currentData().toInt();
    }
    return true;
  }
  // The lists are filled once, and showing a second time changes nothing; numbers altered in
  // `values` after that do not reach the combos.
  if (controlsFilled_) return true;
  for (int slot = 0; slot < kCorvelControllerSlots; ++slot) {
    auto* combo = Control<QComboBox>(kCombos[slot]);
    const QSignalBlocker quiet(combo);
    for (const CorvelControllerRow& row : CorvelControllerRows())
      if (slot < kFirstSwitchSlot || row.switchRow) combo->addItem(CorvelControllerRowText(row), row.value);
    // A number missing from the slot's list gives -1 and an empty combo, for example controller 7
    // in a switch slot.
    combo->setCurrentIndex(FindData(combo, values.numbers[static_cast<size_t>(slot)]));
  }
  controlsFilled_ = true;
  return true;
}

// Changes the combos alone. The numbers reach `values` when the page is left or applied, so Cancel
// can still drop them.
void CCorvelControllerPropertiesPage::OnUseDefaults() {
  for (int slot = 0; slot < kCorvelControllerSlots; ++slot) {
    auto* combo = Control<QComboBox>(kCombos[slot]);
    if (combo) combo->setCurrentIndex(FindData(combo, kDefaultControllers[slot]));
  }
}

// The numbers are handed over slot by slot through the document, and only while a MIDI state
// exists. Applied runs in either case.
void CCorvelControllerPropertiesPage::OnOK() {
  if (shown_ && !DoDataExchange(true)) return;
  CCorvelDoc* doc = Document();
  if (doc && Hub() && Hub()->Midi())
    for (int slot = 0; slot < kCorvelControllerSlots; ++slot)
      doc->SetControllerNumber(slot, values.numbers[static_cast<size_t>(slot)]);
  Applied();
}

// --- Other Settings ------------------------------------------------------------------------

void CCorvelOtherPropertiesPage::BuildControls(QWidget* page) {
  auto* top = new QVBoxLayout(page);
  auto* startup = new QGroupBox(QStringLiteral("Startup"), page);
  (new QVBoxLayout(startup))->addWidget(Check(startup, 593, "&Load last bank"));
  top->addWidget(startup);

  auto* ui = new QGroupBox(QStringLiteral("Interface"), page);
  auto* u = new QGridLayout(ui);
  u->addWidget(Check(ui, 610, "&Clear clip indicators after 10 seconds"), 0, 0, 1, 2);
  u->addWidget(Check(ui, 1261, "&Expand tree items when selected"), 1, 0, 1, 2);
  u->addWidget(Check(ui, 594, "&Select preset on active channel when editing in Multi mode"), 2, 0, 1, 2);
  auto* knob = Id(new QComboBox(ui), 1259);
  knob->addItems({QStringLiteral("Rotary"), QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
  u->addWidget(Label(ui, "&Knob tracking:", knob), 3, 0);
  u->addWidget(knob, 3, 1, Qt::AlignLeft);
  u->setColumnStretch(1, 1);
  top->addWidget(ui);

  auto* folders = new QGroupBox(QStringLiteral("Folders"), page);
  auto* f = new QGridLayout(folders);
  auto* recording = Id(new QLineEdit(folders), 671);
  auto* editor = Id(new QLineEdit(folders), 675);
  auto* browse = Id(new QPushButton(QStringLiteral("..."), folders), 673);
  auto* locate = Id(new QPushButton(QStringLiteral("..."), folders), 676);
  // The paths change through the browse buttons alone, so no typed text has to be checked.
  for (QLineEdit* e : {recording, editor}) e->setReadOnly(true);
  for (QPushButton* b : {browse, locate}) b->setFixedWidth(32);
  f->addWidget(Label(folders, "&Recording and temp file directory:", recording), 0, 0, 1, 2);
  f->addWidget(recording, 1, 0);
  f->addWidget(browse, 1, 1);
  f->addWidget(Label(folders, "External &audio editor:", editor), 2, 0, 1, 2);
  f->addWidget(editor, 3, 0);
  f->addWidget(locate, 3, 1);
  top->addWidget(folders);

  auto* history = new QGroupBox(QStringLiteral("Undo History"), page);
  auto* h = new QGridLayout(history);
  auto* size = Edit(history, 1337, kCorvelDigits);
  auto* spin = Id(new CorvelUpDown(history, size), 1338);
  h->addWidget(Label(history, "History si&ze:", size), 0, 0);
  h->addWidget(Pair(history, size, spin), 0, 1);
  auto* clear = Id(new QPushButton(QStringLiteral("Clear &Now"), history), 1336);
  h->addWidget(clear, 0, 2);
  h->addWidget(Check(history, 1335, "Clear history &when saving "), 1, 0, 1, 3);
  h->setColumnStretch(3, 1);
  top->addWidget(history);
  top->addStretch(1);

  QObject::connect(browse, &QPushButton::clicked, page, [this] { OnBrowseRecordingFolder(); });
  QObject::connect(locate, &QPushButton::clicked, page, [this] { OnLocateAudioEditor(); });
  QObject::connect(clear, &QPushButton::clicked, page, [this] { OnClearNow(); });
  CorvelOnFocusLost(size, [size] { ClampEditInt(size, 1, 500); });
}

bool CCorvelOtherPropertiesPage::DoDataExchange(bool toFields) {
  const std::pair<int, bool*> checks[] = {{593, &values.loadLastFile},
                                          {610, &values.autoClearClipIndicators},
                                          {1261, &values.expandTreeItemsWhenSelected},
                                          {594, &values.selectPresetInMultiMode},
                                          {1335, &values.clearHistoryWhenSaving}};
  auto* size = Control<QLineEdit>(1337);
  auto* knob = Control<QComboBox>(1259);
  // Only the history size can be refused, so it is read first and a refusal leaves the other
  // values as they were.
  if (toFields) {
    if (!ExchangeInt(size, &values.historySize)) return false;
    for (const auto& [id, v] : checks) *v = Control<QCheckBox>(id)->isChecked();
    values.recordingDirectory = Control<QLineEdit>(671)->text().toStdU16String();
    values.audioEditor = Control<QLineEdit>(675)->text().toStdU16String();
    values.knobTracking = knob->currentIndex();
    return true;
  }
  for (const auto& [id, v] : checks) Control<QCheckBox>(id)->setChecked(*v);
  Control<QLineEdit>(671)->setText(Q(values.recordingDirectory));
  Control<QLineEdit>(675)->setText(Q(values.audioEditor));
  SelectQuietly(knob, values.knobTracking);
  // Set before the number is shown; three characters are enough for the upper limit of 500.
  Control<CorvelUpDown>(1338)->SetRange(1, 500);
  size->setMaxLength(3);
  SetInt(size, values.historySize);
  return true;
}

// Sets both the value and the read-only field, because the exchange later copies the field's text
// back. Updating the value alone would lose the new folder at that point.
void CCorvelOtherPropertiesPage::OnBrowseRecordingFolder() {
  CRecordingDirectoryDialog dialog(page_, std::filesystem::path(Q(values.recordingDirectory).toStdString()));
  if (dialog.DoModal() != 1) return;
  values.recordingDirectory = QString::fromStdString(dialog.Path().string()).toStdU16String();
  if (auto* edit = Control<QLineEdit>(671)) edit->setText(Q(values.recordingDirectory));
}

void CCorvelOtherPropertiesPage::OnLocateAudioEditor() {
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kOpen;
  r.title = Str(kStrLocateEditor);
  r.filter = Str(kStrEditorFilter);
  r.initial = std::filesystem::path(Q(values.audioEditor).toStdString());
  CorvelBridgeFrame* frame = bridge_ ? bridge_->GetMainFrame() : nullptr;
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(frame ? frame->Window() : page_, r);
  if (chosen.empty()) return;
  std::error_code ec;
  // With an error code passed in, the call reports a failure there instead of throwing. The path
  // as chosen then serves unchanged.
  const std::filesystem::path full = std::filesystem::absolute(chosen.front(), ec);
  values.audioEditor = QString::fromStdString((ec ? chosen.front() : full).string()).toStdU16String();
  if (auto* edit = Control<QLineEdit>(675)) edit->setText(Q(values.audioEditor));
}

// Acts at once on the hub, without waiting for OK, and Cancel does not bring the history back.
void CCorvelOtherPropertiesPage::OnClearNow() {
  if (CorvelNexus* hub = Hub()) hub->ClearHistory();
}

void CCorvelOtherPropertiesPage::OnOK() {
  // The fields are as the page last gave them up (leaving it, or OK and
  // Apply on it): no exchange here.
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) {
    app->loadLastFile = values.loadLastFile;
    app->autoClearClipIndicators = values.autoClearClipIndicators;
    app->expandTreeItemsWhenSelected = values.expandTreeItemsWhenSelected;
    app->selectPresetInMultiMode = values.selectPresetInMultiMode;
  }
  // A global, so it is set even when there is no application object or hub.
  gCorvelKnobTracking = values.knobTracking;
  if (CorvelNexus* hub = Hub()) {
    // Clamped while still signed: a negative size becomes 1, whereas casting first would turn it
    // into a huge number that the clamp cuts to 500.
    hub->SetHistoryLimit(static_cast<uint32_t>(std::clamp(values.historySize, 1, 500)));
    hub->undoAutoClear = values.clearHistoryWhenSaving;
  }
  Applied();
}

// --- the sheet ------------------------------------------------------------------------------

CCorvelSettingsPropertySheet::CCorvelSettingsPropertySheet(CCorvelInstrumentUiBridge* bridge, QWidget* owner)
    : QDialog(owner),
      audio(this, bridge),
      midi(this, bridge),
      controllers(this, bridge),
      other(this, bridge) {
  // Slots that nobody sets afterwards show as "off" instead of holding an arbitrary number.
  controllers.values.numbers.fill(kNoController);
  setWindowTitle(Str(kStrPreferences));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// The pages are members and would be gone before QDialog deletes its child widgets, whose handlers
// hold pointers to those pages. Deleting the tabs here takes the widgets away while the pages
// still exist.
CCorvelSettingsPropertySheet::~CCorvelSettingsPropertySheet() {
  // The pages' windows go with the tabs; the hub's list loses the page first.
  delete tabs_;
  tabs_ = nullptr;
}

// Runs once; a second call returns at the first line. Until then the button pointers are not set,
// which the methods that use them test for.
void CCorvelSettingsPropertySheet::BuildPages() {
  if (tabs_) return;
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  // Every page's window is there from the start, so that the sheet fits
  // the largest; a page fills its controls when it is first shown.
  for (CCorvelSettingsPage* p : Pages()) tabs_->addTab(p->Create(tabs_), p->Caption());
  layout->addWidget(tabs_);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  apply_ = buttons->button(QDialogButtonBox::Apply);
  apply_->setText(QStringLiteral("&Apply"));
  apply_->setEnabled(false);
  // DisableCancel can run before the button exists, for instance from a script, so the remembered
  // flag is applied here.
  cancel_->setEnabled(!cancelDisabled_);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (Commit()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  layout->addWidget(buttons);
  // The first page is activated before the signal is connected, so adding tabs and this first
  // switch do not come back through the handler.
  SetActivePage(0);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (!switching_) SetActivePage(index);
  });
}

// Reads the page being left before the next one is shown. When the user clicks a tab, the tab
// widget has already switched, so a refusal has to turn it back. Selecting the active page again
// skips the reading and merely activates it.
void CCorvelSettingsPropertySheet::SetActivePage(int index) {
  if (!tabs_ || index < 0 || index >= tabs_->count()) return;
  std::vector<CCorvelSettingsPage*> pages = Pages();
  // setCurrentIndex emits currentChanged, and this flag keeps the handler from entering the method
  // a second time. It must be cleared on both ways out, or later clicks on the tabs would be
  // ignored.
  switching_ = true;
  if (active_ >= 0 && active_ != index && !pages[static_cast<size_t>(active_)]->OnKillActive()) {
    tabs_->setCurrentIndex(active_);  // a refused value keeps its page in front
    switching_ = false;
    return;
  }
  tabs_->setCurrentIndex(index);
  active_ = index;
  switching_ = false;
  pages[static_cast<size_t>(index)]->Activate();
}

// With a script the windows are not built here, so the script sets `values` and calls Commit
// itself; the result is then 0.
int CCorvelSettingsPropertySheet::DoModal() {
  if (Script()) {
    Script()(*this);
    return 0;
  }
  BuildPages();
  return exec();
}

// Reads the page in front first, since the others gave up their fields when they were left. A
// refusal stops here, before any page has applied anything.
bool CCorvelSettingsPropertySheet::Commit() {
  std::vector<CCorvelSettingsPage*> pages = Pages();
  if (tabs_ && active_ >= 0 && !pages[static_cast<size_t>(active_)]->OnKillActive()) return false;
  // With tabs, only pages that were shown are applied, so untouched settings are not written back.
  // Without tabs nothing counts as shown and all pages apply the values they were given.
  for (CCorvelSettingsPage* p : pages)
    if (!tabs_ || p->Shown()) p->OnOK();
  return true;
}

void CCorvelSettingsPropertySheet::SetModified() {
  if (apply_) apply_->setEnabled(true);
}

// The flag holds the state and the button merely shows it, so the rule also works while no button
// exists.
void CCorvelSettingsPropertySheet::DisableCancel() {
  cancelDisabled_ = true;
  if (cancel_) cancel_->setEnabled(false);
}

// The Escape key ends up here too, so greying the button alone would not keep the sheet open.
void CCorvelSettingsPropertySheet::reject() {
  if (!cancelDisabled_) QDialog::reject();
}

// Covers the window's close button: ignoring the event leaves the sheet open.
void CCorvelSettingsPropertySheet::closeEvent(QCloseEvent* e) {
  // Once something was applied the sheet is left with OK only.
  if (cancelDisabled_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

#include "browser/bridges/CCorvelSettingsPropertySheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/BusyCursor.h"
#include "app/CorvelDoc.h"
#include "app/CorvelExplorerApp.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "app/CRegistryKey.h"
#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "host/hub/CorvelMidiSink.h"
#include "host/hub/CorvelNexus.h"
#include "host/midi/VostraneMidiSystem.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPlatform.h"
#include "platform/CorvelAppKeys.h"
#include "samples/CvSampleStreamManager.h"

namespace {
CorvelPreferencesScript& Script() {
  static CorvelPreferencesScript script;
  return script;
}

// The ASIO driver the running device was opened with, as the document keeps it.
int StoredAsioIndex() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey);
  return static_cast<int>(key.ReadDWORD(u"ASIO Device Index", 0));
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// One form row per value; the edits write into the value they were made for.
class Form {
 public:
  explicit Form(QWidget* parent) : widget_(new QWidget(parent)), layout_(new QFormLayout(widget_)) {}
  void Check(const char* label, bool* v) {
    auto* box = new QCheckBox(QString::fromUtf8(label), widget_);
    box->setChecked(*v);
    QObject::connect(box, &QCheckBox::toggled, widget_, [v](bool on) { *v = on; });
    layout_->addRow(box);
  }
  void Number(const char* label, int* v, int lo, int hi) {
    auto* spin = new QSpinBox(widget_);
    spin->setRange(lo, hi);
    spin->setValue(*v);
    QObject::connect(spin, &QSpinBox::valueChanged, widget_, [v](int n) { *v = n; });
    layout_->addRow(QString::fromUtf8(label), spin);
  }
  void Real(const char* label, double* v, double lo, double hi, int decimals) {
    auto* spin = new QDoubleSpinBox(widget_);
    spin->setRange(lo, hi);
    spin->setDecimals(decimals);
    spin->setValue(*v);
    QObject::connect(spin, &QDoubleSpinBox::valueChanged, widget_, [v](double n) { *v = n; });
    layout_->addRow(QString::fromUtf8(label), spin);
  }
  void Choice(const char* label, int* v, const QStringList& items) {
    auto* combo = new QComboBox(widget_);
    combo->addItems(items);
    combo->setCurrentIndex(std::clamp(*v, 0, static_cast<int>(items.size()) - 1));
    QObject::connect(combo, &QComboBox::currentIndexChanged, widget_, [v](int n) { *v = n; });
    layout_->addRow(QString::fromUtf8(label), combo);
  }
  void Text(const char* label, std::u16string* v) {
    auto* edit = new QLineEdit(Q(*v), widget_);
    QObject::connect(edit, &QLineEdit::textChanged, widget_, [v](const QString& t) { *v = t.toStdU16String(); });
    layout_->addRow(QString::fromUtf8(label), edit);
  }
  // A MIDI input by its name in the MIDI system; "<None>" stands for none.
  void Input(const char* label, CVostraneMidiInputWin** v) {
    auto* combo = new QComboBox(widget_);
    combo->addItem(QStringLiteral("<None>"), QVariant::fromValue<void*>(nullptr));
    std::vector<CVostraneMidiInputWin*> ports;
    if (gVostraneMidiSystem) gVostraneMidiSystem->GetInputs(ports);
    for (CVostraneMidiInputWin* port : ports)
        if (const std::u16string* name = gVostraneMidiSystem->InputName(port))
        combo->addItem(Q(*name), QVariant::fromValue<void*>(port));
    combo->setCurrentIndex(std::max(0, combo->findData(QVariant::fromValue<void*>(*v))));
    QObject::connect(combo, &QComboBox::currentIndexChanged, widget_, [v, combo](int n) {
      *v = static_cast<CVostraneMidiInputWin*>(combo->itemData(n).value<void*>());
    });
    layout_->addRow(QString::fromUtf8(label), combo);
  }
  QWidget* Widget() const { return widget_; }

 private:
  QWidget* widget_;
  QFormLayout* layout_;
};

const char* const kControllerLabels[kCorvelControllerSlots] = {
    "Ctrl &A", "Ctrl &B", "Ctrl &C", "Ctrl &D", "Ctrl &E", "Ctrl &F", "Ctrl &G", "Ctrl &H",
    "Ctrl &I", "Ctrl &J", "Ctrl &K", "Ctrl &L", "Ctrl &M", "Ctrl &N", "Ctrl &O", "Ctrl &P",
    "Pi&tch", "Mod", "P&ressure", "&Pedal", "F'&switch 1", "F's&witch 2", "T'switch"};
}  // namespace

void CorvelSetPreferencesScript(CorvelPreferencesScript script) { Script() = std::move(script); }

// --- pages ----------------------------------------------------------------------------

CCorvelDoc* CCorvelSettingsPage::Document() const {
  CorvelBridgeFrame* f = bridge_ ? bridge_->GetMainFrame() : nullptr;
  return f ? f->Document() : nullptr;
}

void CCorvelSettingsPage::Applied() {
  if (CCorvelDoc* doc = Document()) doc->UpdateAllViews(kHintSettingsChanged);
  sheet_->DisableCancel();
}

int CCorvelAudioPropertiesPage::ThreadCount(int machineProcessors) const {
  return values.multipleProcessors && values.processors > 1 && machineProcessors >= 2 ? values.processors : 1;
}

QWidget* CCorvelAudioPropertiesPage::CreateForm(QWidget* parent) {
  Form f(parent);
  f.Choice("&Type", &values.audioType, {QStringLiteral("DirectSound"), QStringLiteral("ASIO")});
  f.Number("ASIO driver", &values.asioIndex, 0, 63);
  f.Number("Sample &rate", &values.sampleRate, 8000, 192000);
  f.Number("&Buffer size", &values.bufferSize, 16, 8192);
  f.Check("Use &Optimal Buffer Size", &values.optimalBufferSize);
  f.Check("&Streaming", &values.streaming);
  f.Number("Sa&mple buffers", &values.sampleBuffers, 1, 4096);
  f.Real("&Pre-roll (seconds)", &values.prerollSeconds, 0.0, 60.0, 2);
  f.Check("&Ultra-High Precision Interpolation", &values.highQualityInterpolation);
  f.Number("&CPU cap (%)", &values.cpuCap, 10, 80);
  f.Number("&Headroom / Boost (dB)", &values.headroomDb, -48, 48);
  f.Check("Us&e Multiple Processors", &values.multipleProcessors);
  f.Number("&Number of Processors", &values.processors, 1, 64);
  return f.Widget();
}

void CCorvelAudioPropertiesPage::OnOK() {
  CorvelNexus* hub = bridge_->Hub();
  CCorvelEngine* engine = hub ? hub->Engine() : nullptr;
  CCorvelExecution* x = hub ? hub->Execution() : nullptr;
  if (!engine) return;
  const int machine = gCorvelPlatform ? gCorvelPlatform->GetProcessorCount() : 1;
  const int threads = ThreadCount(machine);
  const bool asioRunning = hub->Asio() && hub->Asio()->HasDriver();
  const int runningRate = x ? x->SampleRate() : 0;
  const int runningBuffer = CorvelCurrentCreator() ? CorvelCurrentCreator()->BlockSize() : 0;
  const int runningThreads = x ? x->WorkerCount() + 1 : 1;
  const bool restart = values.sampleRate != runningRate || values.optimalBufferSize != hub->useDriverBufferSize ||
                       (!values.optimalBufferSize && values.bufferSize != runningBuffer) ||
                       (values.audioType == 1) != asioRunning || threads != runningThreads ||
                       (values.audioType == 1 && asioRunning && values.asioIndex != StoredAsioIndex());
  CCorvelDoc* doc = Document();
  if (restart && doc) {
    AudioStartSettings s = doc->ReadStartSettings(values.sampleRate, values.bufferSize);
    s.audioType = values.audioType == 1 ? kCorvelAudioAsio : kCorvelAudioDirectSound;
    s.asioDeviceIndex = values.asioIndex;
    s.streaming = values.streaming;
    s.streamingPreroll = static_cast<int>(std::lround(values.prerollSeconds * 1000.0));
    s.mostStreamedSamples = values.sampleBuffers;
    s.headroom = -values.headroomDb;
    s.highQualityInterpolation = values.highQualityInterpolation;
    s.sampleRate = values.sampleRate;
    s.bufferSize = values.bufferSize;
    s.useDriverBufferSize = values.optimalBufferSize;
    s.extraThreads = threads - 1;
    for (int n = 0; n < CorvelNexus::kSinks; ++n) s.midiInputs[n] = hub->Sink(n) ? hub->Sink(n)->input : nullptr;
    {
      BusyCursor busy(0);
      doc->RestartEngine(s);
    }
    if (hub->Engine()) hub->Engine()->SetCpuLimit(std::clamp(values.cpuCap, 10, 80));
  } else {
    if (CCorvelDataManager* data = hub->DataManager()) {
      data->SetLoadMode(values.streaming ? 1 : 0);
      data->SetStreamedSampleLimit(values.sampleBuffers);
    }
    if (CCvSampleStreamManager* streams = hub->StreamManager(); streams && x)
      streams->SetPreloadFrames(static_cast<int32_t>(std::lround(values.prerollSeconds * x->SampleRate())));
    // The page shows the headroom gain; it goes back to the headroom, which
    // the settings store keeps as "Headroom", not into the master volume.
    if (x) x->SetHeadroomGain(static_cast<float>(std::pow(10.0, values.headroomDb / 20.0)));
    engine->SetCpuLimit(std::clamp(values.cpuCap, 10, 80));
    if (x && x->OscillatorCreator()) x->OscillatorCreator()->SetHighQuality(values.highQualityInterpolation);
  }
  Applied();
}

QWidget* CCorvelMidiPropertiesPage::CreateForm(QWidget* parent) {
  Form f(parent);
  f.Input("&Ch. 1 - 16", &values.inputs[0]);
  f.Input("C&h. 17 - 32", &values.inputs[1]);
  f.Input("Ch. &33 - 48", &values.inputs[2]);
  f.Input("Ch. &49 - 64", &values.inputs[3]);
  f.Input("Livetrace", &values.livetrace);
  f.Check("&Receive Program Changes", &values.receiveProgramChanges);
  f.Check("&External Tempo Source", &values.externalTempo);
  f.Number("&Velocity curve", &values.velocityCurve, 0, 23);
  f.Choice("V&olume curve", &values.volumeCurve, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  f.Number("Volume &sensitivity", &values.volumeSensitivity, 0, 31);
  f.Number("&Preset Tempo Channel", &values.presetTempoChannel, 1, 64);
  return f.Widget();
}

void CCorvelMidiPropertiesPage::OnOK() {
  CorvelNexus* hub = bridge_->Hub();
  if (!hub) return;
  for (int n = 0; n < CorvelNexus::kSinks; ++n) {
    CorvelMidiSink* sink = hub->Sink(n);
    if (!sink || sink->input == values.inputs[n]) continue;
    sink->Unbind();  // silences the engine and lets the messages in flight land
    sink->input = values.inputs[n];
    if (sink->input && gVostraneMidiSystem) {
      gVostraneMidiSystem->AddInputSink(sink->input, sink);
      gVostraneMidiSystem->OpenInput(sink->input);
    }
  }
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) app->BindMidiInput(values.livetrace);
  if (CCorvelMidi* midi = hub->Midi()) {
    midi->receiveProgramChanges = values.receiveProgramChanges;
    midi->externalTempo = values.externalTempo;
    const int curve = values.velocityCurve >= 0 && values.velocityCurve < kCorvelVelocityCurves ? values.velocityCurve : 0;
    midi->inputRing.velocityCurve = midi->userRing.velocityCurve = curve;
    midi->volumeCurve = values.volumeCurve;
    midi->volumeSensitivity = std::clamp(static_cast<float>(values.volumeSensitivity) / 31.0f, 0.0f, 1.0f);
    midi->presetTempoChannel = values.presetTempoChannel - 1;
  }
  Applied();
}

QWidget* CCorvelControllerPropertiesPage::CreateForm(QWidget* parent) {
  Form f(parent);
  for (int slot = 0; slot < kCorvelControllerSlots; ++slot)
    f.Number(kControllerLabels[slot], &values.numbers[static_cast<size_t>(slot)], 0, 1999);
  return f.Widget();
}

void CCorvelControllerPropertiesPage::OnOK() {
  CCorvelDoc* doc = Document();
  if (doc && bridge_->Hub() && bridge_->Hub()->Midi())
    for (int slot = 0; slot < kCorvelControllerSlots; ++slot)
      doc->SetControllerNumber(slot, values.numbers[static_cast<size_t>(slot)]);
  Applied();
}

QWidget* CCorvelOtherPropertiesPage::CreateForm(QWidget* parent) {
  Form f(parent);
  f.Check("&Load last bank", &values.loadLastFile);
  f.Check("&Clear clip indicators after 10 seconds", &values.autoClearClipIndicators);
  f.Check("&Expand tree items when selected", &values.expandTreeItemsWhenSelected);
  f.Check("&Select preset on active channel when editing in Multi mode", &values.selectPresetInMultiMode);
  f.Choice("&Knob tracking", &values.knobTracking,
           {QStringLiteral("Rotary"), QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
  f.Check("Clear history &when saving ", &values.clearHistoryWhenSaving);
  f.Number("&History size", &values.historySize, 1, 500);
  f.Text("&Recording and temp file directory", &values.recordingDirectory);
  f.Text("External &audio editor", &values.audioEditor);
  return f.Widget();
}

void CCorvelOtherPropertiesPage::OnOK() {
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) {
    app->loadLastFile = values.loadLastFile;
    app->autoClearClipIndicators = values.autoClearClipIndicators;
    app->expandTreeItemsWhenSelected = values.expandTreeItemsWhenSelected;
    app->selectPresetInMultiMode = values.selectPresetInMultiMode;
  }
  gCorvelKnobTracking = values.knobTracking;
  if (CorvelNexus* hub = bridge_->Hub()) {
    hub->SetHistoryLimit(static_cast<uint32_t>(std::clamp(values.historySize, 1, 500)));
    hub->undoAutoClear = values.clearHistoryWhenSaving;
  }
  Applied();
}

// --- the sheet ------------------------------------------------------------------------

CCorvelSettingsPropertySheet::CCorvelSettingsPropertySheet(CCorvelInstrumentUiBridge* bridge, QWidget* owner)
    : QDialog(owner),
      audio(this, bridge),
      midi(this, bridge),
      controllers(this, bridge),
      other(this, bridge) {
  setWindowTitle(QStringLiteral("Preferences"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

CCorvelSettingsPropertySheet::~CCorvelSettingsPropertySheet() = default;

void CCorvelSettingsPropertySheet::BuildPages() {
  if (tabs_) return;
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  for (CCorvelSettingsPage* p : Pages()) tabs_->addTab(p->CreateForm(tabs_), p->Caption());
  layout->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  cancel_->setEnabled(!cancelDisabled_);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Commit();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    if (!cancelDisabled_) reject();
  });
  layout->addWidget(buttons);
}

int CCorvelSettingsPropertySheet::DoModal() {
  if (Script()) {
    Script()(*this);
    return 0;
  }
  BuildPages();
  return exec();
}

void CCorvelSettingsPropertySheet::Commit() {
  for (CCorvelSettingsPage* p : Pages()) p->OnOK();
}

void CCorvelSettingsPropertySheet::DisableCancel() {
  cancelDisabled_ = true;
  if (cancel_) cancel_->setEnabled(false);
}

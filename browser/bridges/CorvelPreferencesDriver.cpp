// The Preferences command of the sampler's memory: loads the sheet's pages
// from the running hub, engine, bank manager and application, runs the
// sheet, stores every setting afterwards and offers a reload of the bank
// when a streaming setting changed.
#include <QDir>
#include <algorithm>
#include <cmath>

#include "app/CRegistryKey.h"
#include "app/CorvelAppSettings.h"
#include "app/CorvelDoc.h"
#include "app/CorvelExplorerApp.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CCorvelSettingsPropertySheet.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "host/hub/CorvelMidiSink.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelChunkUtil.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPlatform.h"
#include "resources/CorvelResources.h"
#include "samples/CvSampleStreamManager.h"

namespace {
constexpr int kMsgReloadForStreaming = 205;
constexpr int kMsgPluginNextStart = 132;
// Seconds; the margin keeps a change typed as exactly 0.05 below it.
constexpr double kPrerollTolerance = 0.05 + 1e-9;
// Fills the controller slots when there is no MIDI object or no document to ask.
constexpr int kNoController = 1000;

// The temporary folder, ending in exactly the slash that is added when QDir gives none.
std::u16string TempFolder() {
  QString t = QDir::tempPath();
  if (!t.endsWith(QLatin1Char('/'))) t += QLatin1Char('/');
  return t.toStdU16String();
}

// Reads the running state into the audio page. The engine, data manager and creator must exist,
// which OnPreferences checks; the execution and the stream manager may be missing and then give 0
// or false.
void LoadAudioPage(CorvelAudioPageValues& v, CorvelNexus* hub, CCorvelDataManager* data, UCorvelCreator* factory) {
  CCorvelEngine* engine = hub->Engine();
  CCorvelExecution* x = hub->Execution();
  v.streaming = data->IsStreaming();
  v.sampleBuffers = data->GetStreamedSampleLimit();
  CCvSampleStreamManager* streams = hub->StreamManager();
  const int rate = x ? x->SampleRate() : 0;
  // Frames become seconds, so 22050 frames at 44100 Hz show as 0.5. The rate check keeps a missing
  // execution from causing a division by zero.
  v.prerollSeconds = streams && rate > 0 ? static_cast<double>(streams->GetPreloadFrames()) / rate : 0.0;
  v.highQualityInterpolation = x && x->OscillatorCreator() && x->OscillatorCreator()->GetHighQuality();
  v.cpuCap = engine->Budget().limit;
  // The linear gain becomes whole decibels: a gain of 0.5 gives 6.02, rounded to 6 and shown as
  // -6.
  v.headroomDb = x ? -static_cast<int>(std::lround(-20.0 * std::log10(x->HeadroomGain()))) : 0;
  v.bufferSize = factory->BlockSize();
  v.sampleRate = rate;
  const bool asio = hub->Asio() && hub->Asio()->HasDriver();
  v.audioType = asio ? 1 : 0;
  // The index comes from the stored settings through a key of its own; without a driver it is 0.
  if (asio) {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey);
    v.asioIndex = static_cast<int>(key.ReadDWORD(u"ASIO Device Index", 0));
  } else {
    v.asioIndex = 0;
  }
  v.optimalBufferSize = hub->useDriverBufferSize;
  // One thread counts besides the workers: three workers show as 4, and no execution shows as 1.
  v.processors = (x ? x->WorkerCount() : 0) + 1;
  // Needs both more than one thread and a machine with more than one processor; without a platform
  // object it is false.
  v.multipleProcessors = v.processors > 1 && gCorvelPlatform && gCorvelPlatform->GetProcessorCount() > 1;
}

void LoadMidiPage(CorvelMidiPageValues& v, CorvelNexus* hub) {
  for (int n = 0; n < CorvelNexus::kSinks; ++n)
    v.inputs[static_cast<size_t>(n)] = hub->Sink(n) ? hub->Sink(n)->input : nullptr;
  CCorvelExplorerApp* app = CCorvelExplorerApp::Instance();
  v.livetrace = app ? app->LivetraceInput() : nullptr;
  if (CCorvelMidi* midi = hub->Midi()) {
    v.receiveProgramChanges = midi->receiveProgramChanges;
    v.externalTempo = midi->externalTempo;
    v.velocityCurve = midi->inputRing.velocityCurve;
    v.volumeCurve = midi->volumeCurve;
    // The cast cuts the fraction off: 0.5 gives 15.5 and shows as 15, while 1.0 shows as 31, the
    // value used below when there is no MIDI object.
    v.volumeSensitivity = static_cast<int>(midi->volumeSensitivity * 31.0f);
    // The channel is kept from 0 and shown from 1.
    v.presetTempoChannel = midi->presetTempoChannel + 1;
  } else {
    v.volumeSensitivity = 31;
  }
}

void LoadOtherPage(CorvelOtherPageValues& v, CorvelNexus* hub, CRegistryKey& key) {
  // A running application holds the current flags; without one they are loaded from the stored
  // settings.
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) {
    v.loadLastFile = app->loadLastFile;
    v.autoClearClipIndicators = app->autoClearClipIndicators;
    v.expandTreeItemsWhenSelected = app->expandTreeItemsWhenSelected;
    v.selectPresetInMultiMode = app->selectPresetInMultiMode;
  } else {
    CorvelAppSettings s;
    s.Load();
    v.loadLastFile = s.loadLastFile;
    v.autoClearClipIndicators = s.autoClearClipIndicators;
    v.expandTreeItemsWhenSelected = s.expandTreeItemsWhenSelected;
    v.selectPresetInMultiMode = s.selectPresetInMultiMode;
  }
  v.knobTracking = gCorvelKnobTracking;
  v.clearHistoryWhenSaving = hub->undoAutoClear;
  v.historySize = static_cast<int>(hub->HistoryLimit());
  // The temporary folder is handed over as the fallback for a recording folder that is not stored.
  v.recordingDirectory = key.ReadString(u"Recording Directory", TempFolder());
  v.audioEditor = key.ReadString(u"Audio Editor", std::u16string());
}

// The application's values; without an application object (the plug-in's
// library, a test) the stored ones take the page's flags and keep the rest.
void StoreAppSettings(const CorvelOtherPageValues& v) {
  // With an application object the page's values are not read here: the application saves its own
  // state.
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) {
    app->SaveAppSettings();
    return;
  }
  CorvelAppSettings s;
  s.Load();
  s.loadLastFile = v.loadLastFile;
  s.autoClearClipIndicators = v.autoClearClipIndicators;
  s.expandTreeItemsWhenSelected = v.expandTreeItemsWhenSelected;
  s.selectPresetInMultiMode = v.selectPresetInMultiMode;
  s.knobTracking = gCorvelKnobTracking;
  // An empty input name is written as the text for no input, not as an empty string.
  SaveAppSettings(s, s.livetraceMidiInput.empty() ? CorvelString(kIdsNone) : s.livetraceMidiInput);
}
}  // namespace

// Needs the hub with its engine and data manager, and the current creator, or it does nothing. The
// frame, document and platform may be missing, so each is tested where it is used.
void CCorvelInstrumentUiBridge::OnPreferences() {
  CorvelNexus* hub = Hub();
  CCorvelEngine* engine = hub ? hub->Engine() : nullptr;
  CCorvelDataManager* data = hub ? hub->DataManager() : nullptr;
  UCorvelCreator* factory = CorvelCurrentCreator();
  if (!engine || !data || !factory) return;
  CorvelBridgeFrame* frame = GetMainFrame();
  CCorvelSettingsPropertySheet sheet(this, frame ? frame->Window() : nullptr);

  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  const std::u16string settings = CorvelAppRegistryPath() + kCorvelSettingsKey;
  // The key stays open across the dialog because the pages read from it before and the results are
  // written to it after. It is created when it cannot be opened, as before the first save.
  key.OpenReadWrite(settings);
  if (!key.IsOpen()) key.Create(&settings, kOsRegReadWrite);
  LoadAudioPage(sheet.audio.values, hub, data, factory);
  LoadMidiPage(sheet.midi.values, hub);
  CCorvelDoc* doc = frame ? frame->Document() : nullptr;
  for (int slot = 0; slot < kCorvelControllerSlots; ++slot)
    sheet.controllers.values.numbers[static_cast<size_t>(slot)] =
        hub->Midi() && doc ? doc->ControllerNumber(slot) : kNoController;
  LoadOtherPage(sheet.other.values, hub, key);
  // The plug-in's buses and processors take effect at its next start: the
  // page shows what is stored, not what runs.
  const bool plugin = doc && doc->PluginForm();
  // Without a platform object the machine counts as having one processor.
  const int machine = gCorvelPlatform ? gCorvelPlatform->GetProcessorCount() : 1;
  // Replaces what LoadAudioPage took from the running engine, so it must come after that call. The
  // stored number excludes the main thread: 3 extra threads show as 4 processors.
  if (plugin) {
    sheet.audio.values.outputBuses = static_cast<int>(key.ReadDWORD(u"Output Buses", 1));
    sheet.audio.values.processors = static_cast<int>(key.ReadDWORD(u"Extra Threads", 0)) + 1;
    sheet.audio.values.multipleProcessors = sheet.audio.values.processors > 1 && machine > 1;
  }
  // A copy, not a reference, since the sheet edits these values in place. It is taken after the
  // plug-in's values are filled in, so that they do not count as changes by themselves.
  const CorvelAudioPageValues before = sheet.audio.values;

  sheet.DoModal();

  if (frame && frame->Window()) frame->Window()->repaint();
  StoreAppSettings(sheet.other.values);
  if (doc) doc->SaveSettings();
  key.WriteString(u"Recording Directory", sheet.other.values.recordingDirectory);
  key.WriteString(u"Audio Editor", sheet.other.values.audioEditor);

  const CorvelAudioPageValues& after = sheet.audio.values;
  if (plugin) {
    // The old count is raised to at least 1 before comparing. Four threads are stored as 3 extra,
    // the reverse of the loading above.
    const int threads = sheet.audio.ThreadCount(machine);
    if (after.outputBuses != before.outputBuses || threads != std::max(1, before.processors)) {
      CorvelShowMessage(kMsgPluginNextStart, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel},
                        {CorvelApplicationName()});
      key.WriteDWORD(u"Output Buses", static_cast<uint32_t>(after.outputBuses));
      key.WriteDWORD(u"Extra Threads", static_cast<uint32_t>(threads - 1));
    }
  }
  // The preroll is compared with a tolerance because it is a computed fraction: going from 1.50 to
  // 1.55 seconds does not count as a change, going to 1.56 does.
  const bool streamingChanged = after.streaming != before.streaming || after.sampleBuffers != before.sampleBuffers ||
                                std::fabs(after.prerollSeconds - before.prerollSeconds) > kPrerollTolerance;
  // The settings are stored by now, so leaving here skips only the offer to reload.
  if (!streamingChanged) return;
  // Without an instrument or its sample folder the emptiness cannot be told, and the question is
  // still asked.
  CorvelMemoryFolderNode* samples = Instrument() ? Instrument()->FindMemoryFolder(CorvelMakeTag("K6S1")) : nullptr;
  // The folder mirrors the bank's samples: an empty memory needs no reload.
  if (samples && SampleCount() == 0) return;
  const int answer =
      CorvelShowMessage(kMsgReloadForStreaming, CorvelSystemIcon::kQuestion, {kIdsYes, kIdsNo | kMsgBoxCancel});
  // Reopens the bank from the hub's file name; with another answer the bank stays as it is loaded.
  if (answer == kIdsYes) OpenPath(std::filesystem::path(hub->fileName), false);
}

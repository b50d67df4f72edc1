/*
 * Runs one processing operation over the selected samples of the memory. The operation's id picks
 * a row of a fixed table, and the row names the settings section that holds its values; a dialog
 * may let the user change them first. CreateBatchCommand then reads the values back and makes a
 * command from a working copy of each sample. RunSampleCommand gathers these commands and submits
 * them inside one nested command, so a batch cancelled during preparation leaves the bank
 * untouched.
 */
#include <memory>

#include "app/BusyCursor.h"
#include "app/CRegistryKey.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "dsp/CorvelDspAnalysisCommands.h"
#include "dsp/CorvelDspEdits.h"
#include "dsp/CorvelDspProcessCommands.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "model/CorvelClipboard.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelProgressClient.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelEditSample.h"

namespace {
constexpr int kStrPreparing = 123;

// A static inside the function is built on first use, so a runner can be set even while other
// static objects are still being built.
CorvelSampleOperationDialogRunner& OperationDialog() {
  static CorvelSampleOperationDialogRunner runner;
  return runner;
}

struct Operation {
  int id;
  const char16_t* section;  // empty: no dialog
  int label;
};
// A new operation needs a row here, a case in CreateBatchCommand and its id in the command loop of
// the bridge's constructor; without the row RunSampleCommand refuses the id.
const Operation kOperations[] = {
    {kCmdBatchReverse, u"", 16500},
    {kCmdBatchAdjustGain, u"Adjust Gain", 16504},
    {kCmdBatchToStereo, u"", 16507},
    {kCmdBatchToMono, u"Stereo To Mono", 16508},
    {kCmdBatchNormalize, u"", 16501},
    {kCmdBatchSwapChannels, u"", 16505},
    {kCmdBatchDcFilter, u"", 16509},
    {kCmdBatchSampleRate, u"Sample Rate Convert", 16506},
    {kCmdBatchTimex, u"Time Compress", 16511},
    {kCmdBatchPitchShift, u"Pitch Shift", 16512},
    {kCmdBatchBitReduction, u"Bit Reduction", 16510},
    {kCmdBatchSpectramesh, u"Spectramesh", 16523},
    {kCmdBatchBeatAnalysis, u"Beat Analysis", 16418},
    {kCmdBatchCentrisol, u"Centrisol", 16524},
};
const Operation* Find(int id) {
  for (const Operation& o : kOperations)
    if (o.id == id) return &o;
  return nullptr;
}

// The operation's stored values; a missing one reads as its default.
class Section {
 public:
  explicit Section(const std::u16string& name) : key_(CorvelRegistryRoot::kCurrentUser) {
    key_.Open(CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\" + name);
  }
  // The casts carry negative values through the unsigned registry type: -3 is held as 0xFFFFFFFD
  // and reads back as -3.
  int32_t Int(const char16_t* name, int32_t fallback) {
    return static_cast<int32_t>(key_.ReadDWORD(name, static_cast<uint32_t>(fallback)));
  }
  bool Flag(const char16_t* name, int32_t fallback) { return Int(name, fallback) != 0; }

 private:
  CRegistryKey key_;
};

CorvelMemorySampleNode* SampleNodeOf(const CCorvelUiBridge* b) {
  return b ? dynamic_cast<CorvelMemorySampleNode*>(b->Node()) : nullptr;
}
}  // namespace

void CorvelSetSampleOperationDialog(CorvelSampleOperationDialogRunner runner) { OperationDialog() = std::move(runner); }

// With no runner set the answer is true, so the operation goes ahead on its stored values.
bool CorvelRunSampleOperationDialog(QWidget* owner, int id, CorvelDspVoxPreview* preview) {
  return !OperationDialog() || OperationDialog()(owner, id, preview);
}

std::u16string SampleCommandSection(int id) {
  const Operation* o = Find(id);
  return o ? o->section : u"";
}

int CMemorySamplesUiBridge::GetSampleCommandLabel(int id) {
  const Operation* o = Find(id);
  return o ? o->label : 0;
}

bool CMemorySamplesUiBridge::CanRunSampleCommand() const { return CanExport(); }

bool CMemorySamplesUiBridge::CanRunSampleCommand(int id) const {
  if (id == kCmdBatchToStereo || id == kCmdBatchToMono) {
    const std::vector<CCorvelUiBridge*> sel = Selection();
    if (!CanRunSampleCommand() || !dynamic_cast<CMemorySampleUiBridge*>(sel.front())) return false;
    // One fitting sample is enough: to mono looks for a stereo one, to stereo for a mono one, so a
    // mixed selection can enable both.
    for (const CCorvelUiBridge* b : sel)
      if (const CorvelMemorySampleNode* n = SampleNodeOf(b))
        if (const CCorvelSample* s = n->GetSample(); s && s->IsStereo() == (id == kCmdBatchToMono)) return true;
    return false;
  }
  if (id == kCmdBatchSpectramesh)
    return gCorvelClipboard && CorvelCountEntries(gCorvelClipboard->samples) > 0 && CanRunSampleCommand();
  return CanRunSampleCommand();
}

// False stops the operation. The dialog hands back only yes or no; CreateBatchCommand takes the
// values themselves from the registry section afterwards.
bool CMemorySamplesUiBridge::AskSampleCommandSettings(int id) {
  const Operation* o = Find(id);
  if (!o) return false;
  if (!*o->section || !OperationDialog()) return true;
  CorvelBridgeFrame* frame = GetMainFrame();
  // Declared before the preview that is built on it, so it is destroyed after it. Only a single
  // selected sample gets a preview; otherwise the dialog receives null.
  std::unique_ptr<CCorvelEditSample> previewCopy;
  std::unique_ptr<CorvelDspVoxPreview> preview;
  if (id == kCmdBatchCentrisol) {
    const std::vector<CCorvelUiBridge*> sel = Selection();
    if (CorvelMemorySampleNode* n = sel.size() == 1 ? SampleNodeOf(sel.front()) : nullptr) {
      SampleIpcAgentBase agent(Hub());
      previewCopy.reset(agent.EditSampleCopy(n->Number()));
      if (previewCopy) preview = std::make_unique<CorvelDspVoxPreview>(Hub(), *previewCopy);
    }
  }
  const bool ok = CorvelRunSampleOperationDialog(frame ? frame->Window() : nullptr, id, preview.get());
  if (frame) frame->RepaintNow();
  return ok;
}

// The caller takes over the returned command. Null means there is nothing to do for this sample,
// and the batch goes on without it.
Command* CMemorySamplesUiBridge::CreateBatchCommand(int id, CCorvelEditSample& copy) const {
  CorvelNexus* hub = Hub();
  Section v(SampleCommandSection(id));
  switch (id) {
    case kCmdBatchNormalize: return new CorvelDspNormalizeCommand(hub, copy);
    case kCmdBatchReverse: return new CorvelDspReverseCommand(hub, copy);
    case kCmdBatchSwapChannels: return new CorvelDspSwapChannelsCommand(hub, copy);
    case kCmdBatchDcFilter: return new CorvelDspDcFilterCommand(hub, copy);
    case kCmdBatchToStereo: return new CorvelDspMonoToStereoCommand(hub, copy);
    case kCmdBatchAdjustGain:
      return new CorvelDspAdjustGainCommand(hub, 16504, copy, static_cast<float>(v.Int(u"Gain", 0)),
                                            v.Flag(u"Normalize", 0), v.Flag(u"Normalize Separately", 0));
    case kCmdBatchSampleRate: {
      // Target rate over the sample's own: 22050 stored and a sample at 44100 give 0.5. A sample
      // already at the target gives exactly 1 and is left out.
      const float ratio = static_cast<float>(v.Int(u"Sample Rate", 0)) / static_cast<float>(copy.rate);
      if (ratio == 1.0f) return nullptr;
      return new CorvelDspSRCCommand(hub, copy, ratio);
    }
    case kCmdBatchTimex:
      // The ratio is stored in thousandths, so 1500 becomes 1.5.
      return new CorvelDspTimexCommand(hub, copy, static_cast<float>(v.Int(u"Ratio", 1000)) * 0.001f,
                                       v.Int(u"Algorithm", 0));
    case kCmdBatchPitchShift:
      return new CorvelDspNerithRetuneCommand(hub, copy, v.Int(u"Tuning", 0), v.Int(u"Type", 0), v.Int(u"Algorithm", 0));
    case kCmdBatchBitReduction: return new CorvelDspBitReductionCommand(hub, copy, v.Int(u"Bitgrain", 16));
    case kCmdBatchToMono:
      // The stored percentage is turned round: a mix of 30 becomes 0.7.
      return new CorvelDspStereoToMonoCommand(hub, copy, static_cast<float>(100 - v.Int(u"Mix", 50)) * 0.01f);
    case kCmdBatchBeatAnalysis:
      return new CorvelDspBeatAnalysisCommand(hub, copy.viewValue, v.Int(u"Low Tempo", 40), v.Int(u"High Tempo", 240),
                                              v.Int(u"Tempo Variability", 0), v.Int(u"Meter", 0),
                                              v.Int(u"Beats Per Bar", 4), v.Flag(u"Create Note Markers", 1),
                                              v.Flag(u"Create Beat Markers", 1));
    case kCmdBatchSpectramesh:
      return new CorvelDspConvolveCommand(hub, copy, static_cast<float>(v.Int(u"Intensity", 100)) * 0.01f);
    case kCmdBatchCentrisol: {
      CentrisolSettings s;
      s.pan = static_cast<float>(v.Int(u"Pan", 50)) * 0.01f;
      s.gainDb = static_cast<float>(v.Int(u"Gain", 24));
      s.lowHz = v.Int(u"Low Filter", 10);
      s.highHz = v.Int(u"High Filter", 20000);
      s.width = v.Int(u"Width", 10);
      s.sweep = v.Int(u"Sweep", 0);
      s.pitch = v.Int(u"Pitch", 0);
      s.normalize = v.Flag(u"Normalize", 1);
      s.crossfade = v.Flag(u"Crossfade", 1);
      return new CorvelDspVoxCommand(hub, copy, s);
    }
    default: return nullptr;
  }
}

bool CMemorySamplesUiBridge::RunSampleCommand(int id) {
  CorvelNexus* hub = Hub();
  if (!hub || !CanRunSampleCommand() || !Find(id)) return false;
  if (!AskSampleCommandSettings(id)) return false;
  CorvelBridgeFrame* frame = GetMainFrame();
  if (frame) frame->SetProgressText(QString::fromStdU16String(CorvelString(kStrPreparing)));
  const std::vector<CCorvelUiBridge*> sel = Selection();
  const size_t n = sel.size();
  CorvelProgressClient* progress = hub->progress;
  // Keeps the progress display up from the preparation through Submit. The matching
  // SetKeepOpen(false) stands at the end of the method, so no return may be added in between.
  const bool keepOpen = progress && n >= 2 && id != kCmdBatchBeatAnalysis;
  if (keepOpen) progress->SetKeepOpen(true);
  if (progress && n >= 2) progress->Begin(static_cast<int32_t>(n), true);
  CommandList batch;
  bool cancelled = false;
  SampleIpcAgentBase agent(hub);
  for (CCorvelUiBridge* b : sel) {
    if (CorvelMemorySampleNode* node = SampleNodeOf(b)) {
      // The copy is destroyed at the end of this pass, so a command must not refer to it after its
      // construction.
      std::unique_ptr<CCorvelEditSample> copy(agent.EditSampleCopy(node->Number()));
      if (copy) {
        // Clears the selection and turns both channel flags on, so each copy enters its command in
        // the same state.
        copy->selectionStart = -1;
        copy->selectionEnd = -1;
        copy->SetChannelFlags(1, 1);
        if (Command* c = CreateBatchCommand(id, *copy)) batch.emplace_back(c);
      }
    }
    // Steps once per selected bridge, even when it yielded no command, to match the total given to
    // Begin.
    if (progress && n >= 2 && progress->Step()) {
      cancelled = true;
      break;
    }
  }
  if (progress && n >= 2) progress->End();
  // Nothing has been submitted yet, so dropping the list is all that a cancel takes.
  if (cancelled) batch.clear();
  bool ok = false;
  if (!batch.empty()) {
    // The busy cursor stands in only when no progress display is being kept open.
    std::unique_ptr<BusyCursor> busy(keepOpen ? nullptr : new BusyCursor(0));
    ok = hub->Submit(new NestedCommand(static_cast<uint32_t>(GetSampleCommandLabel(id)), batch), true);
    if (ok) {
      // The beats are shown only after a successful submit.
      if (id == kCmdBatchBeatAnalysis)
        for (CCorvelUiBridge* b : sel)
          if (auto* sample = dynamic_cast<CMemorySampleUiBridge*>(b)) sample->ShowBeats();
      BroadcastHint(kHintBatchProcessed, 0);
    }
  }
  if (keepOpen) progress->SetKeepOpen(false);
  return ok;
}

// The memory bridge's auditions: samples of the memory, of bank files and of
// the library are auditioned alone, presets of other banks are loaded for a
// while and played from the preview channel, audio files play through the
// bridge's preview. Every audition goes through the hub's audition player,
// so one start stops the last.
#include <filesystem>

#include "app/BusyCursor.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "resources/CorvelResources.h"

namespace {
constexpr int kBusyDelayMs = 500;
constexpr int kAuditionKey = 60;

CorvelNode* FirstNode(const std::vector<CCorvelUiBridge*>& selection) {
  return selection.empty() || !selection.front() ? nullptr : selection.front()->Node();
}

// The bank file (or library entry) and the object's number in it, or false.
bool BankObjectOf(const std::vector<CCorvelUiBridge*>& selection, std::filesystem::path* bank, int* number) {
  auto* object = dynamic_cast<CorvelBankObjectInterface*>(FirstNode(selection));
  CorvelNode* bankNode = object ? object->GetBankNode() : nullptr;
  if (!bankNode) return false;
  *bank = std::filesystem::path(bankNode->GetPath());
  *number = object->GetObjectNumber();
  return true;
}

// The hub's preview of the selected bank object, under the busy cursor.
void PreviewBankObject(CorvelNexus* hub, const std::vector<CCorvelUiBridge*>& selection,
                       void (CorvelNexus::*preview)(const std::filesystem::path&, int)) {
  std::filesystem::path bank;
  int number = 0;
  if (!hub || !BankObjectOf(selection, &bank, &number)) return;
  BusyCursor busy(kBusyDelayMs);
  (hub->*preview)(bank, number);
}

bool EngineAuditions(CorvelNexus* hub) { return hub && hub->Execution() && hub->Execution()->AuditionActive(); }
}  // namespace

bool CCorvelInstrumentUiBridge::StopAnyAudition() {
  // A file preview that is open but paused stays open for the next Play.
  if (preview_.IsOpen() && preview_.IsPlaying()) {
    preview_.Close();
    return true;
  }
  CorvelNexus* hub = Hub();
  if (!EngineAuditions(hub)) return false;
  // The agent's stop also takes a previewed sample's objects out of the bank.
  if (CorvelCurrentAuditionSample()) hub->AuditionAgent().StopAudition();
  // Whatever else auditions (an editor's or a processing preview) stops too.
  if (EngineAuditions(hub)) hub->StopAudition();
  if (CorvelBridgeFrame* frame = GetMainFrame()) frame->SendToNodeView(kCmdStop);
  return true;
}

void CCorvelInstrumentUiBridge::AuditionBankSample(const std::vector<CCorvelUiBridge*>& selection) {
  PreviewBankObject(Hub(), selection, &CorvelNexus::PreviewBankSample);
}

void CCorvelInstrumentUiBridge::PreviewBankPreset(const std::vector<CCorvelUiBridge*>& selection) {
  PreviewBankObject(Hub(), selection, &CorvelNexus::PreviewBankPreset);
}

void CCorvelInstrumentUiBridge::AuditionMemorySample(const std::vector<CCorvelUiBridge*>& selection) {
  auto* node = dynamic_cast<CorvelMemoryObjectNode*>(FirstNode(selection));
  CorvelNexus* hub = Hub();
  if (!node || !hub || node->GetKind() != kNodeMemorySample) return;
  hub->EndPreview();
  if (CorvelCurrentAuditionSample() && EngineAuditions(hub)) hub->AuditionAgent().StopAudition();
  hub->AuditionAgent().StartAudition(node->Number(), kAuditionKey);
}

void CCorvelInstrumentUiBridge::SelectPresetOnCurrentChannel(int program) {
  CorvelNexus* hub = Hub();
  if (!hub) return;
  const int channel = hub->Midi() ? hub->Midi()->inputRing.currentChannel : 0;
  hub->SetChannelPreset(program, channel, true);
}

void CCorvelInstrumentUiBridge::OnAuditionSample() {
  if (StopAnyAudition()) return;
  const std::vector<CCorvelUiBridge*> sel = QuerySelection();
  CorvelNode* node = FirstNode(sel);
  if (sel.size() != 1 || !node) return;
  if (node->HasFlag(kNodeLegacyCd))
    NotYetAvailable(u"The audition of samples on legacy CD-ROMs");
  else
    AuditionBankSample(sel);
}

void CCorvelInstrumentUiBridge::OnAuditionMemorySample() {
  if (StopAnyAudition()) return;
  const std::vector<CCorvelUiBridge*> sel = QuerySelection();
  if (sel.size() == 1) AuditionMemorySample(sel);
}

void CCorvelInstrumentUiBridge::OnAuditionOnCurrentChannel() {
  CorvelNexus* hub = Hub();
  if (hub && hub->PresetPreviewActive()) {
    hub->EndPreview();
  } else {
    const std::vector<CCorvelUiBridge*> sel = QuerySelection();
    CorvelNode* node = FirstNode(sel);
    if (sel.size() != 1 || !node) return;
    if (node->HasFlag(kNodeLegacyCd))
      NotYetAvailable(u"The audition of presets on legacy CD-ROMs");
    else
      PreviewBankPreset(sel);
  }
  BroadcastHint(kHintPresetPreview, 0);
}

// The memory bridge's auditions: samples of the memory, of bank files and of
// the library are auditioned alone, presets of other banks are loaded for a
// while and played from the preview channel, audio files play through the
// bridge's preview; samples and presets of banks on the older samplers'
// CD-ROMs are read through their drive. Every audition goes through the
// hub's audition player, so one start stops the last.
#include <filesystem>

#include "app/BusyCursor.h"
#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "commands/K7LoadMergeCommands.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "librarian/CvFSK6Volume.h"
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

// The hub's preview of the selected object of a legacy CD bank. The bank's
// file is handed over unopened; while the preview reads or streams from it,
// its open holds the volume and the device, so the idle close waits.
void PreviewCdObject(CorvelNexus* hub, const std::vector<CCorvelUiBridge*>& selection,
                     void (CorvelNexus::*preview)(CCorvelFile*, const std::filesystem::path&, int)) {
  auto* object = dynamic_cast<CorvelBankObjectInterface*>(FirstNode(selection));
  if (!hub || !object) return;
  BusyCursor busy(kBusyDelayMs);
  auto* bank = dynamic_cast<CorvelK7CdBankNode*>(object->GetBankNode());
  if (!bank || !bank->Parent() || !bank->Device()) return;
  const std::shared_ptr<CCvFSVolume> volume = CorvelReachLegacyVolume(bank);
  if (!volume || volume->Acquire() != 0) return;
  const std::vector<std::u16string> folders{bank->FolderName()};
  VCvFSFile* found = nullptr;
  if (volume->OpenFile(folders, bank->Name(), &found) == 0 && found && found->Prepare() == 0) {
    const std::u16string name = K7LoadCdObjectsCommand::DisplayName(bank->Name());
    (hub->*preview)(new CorvelCdBankFile(volume, folders, bank->Name()), std::filesystem::path(name),
                    object->GetObjectNumber());
  }
  if (found) found->Close();
  delete found;
  volume->Release();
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

void CCorvelInstrumentUiBridge::AuditionK7CdSample(const std::vector<CCorvelUiBridge*>& selection) {
  PreviewCdObject(Hub(), selection, &CorvelNexus::PreviewOpenBankSample);
}

void CCorvelInstrumentUiBridge::PreviewK7CdPreset(const std::vector<CCorvelUiBridge*>& selection) {
  PreviewCdObject(Hub(), selection, &CorvelNexus::PreviewOpenBankPreset);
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
  hub->SetChannelPreset(program, hub->CurrentMidiChannel(), true);
}

void CCorvelInstrumentUiBridge::OnAuditionSample() {
  if (StopAnyAudition()) return;
  const std::vector<CCorvelUiBridge*> sel = QuerySelection();
  CorvelNode* node = FirstNode(sel);
  if (sel.size() != 1 || !node) return;
  if (node->HasFlag(kNodeLegacyCd))
    AuditionK7CdSample(sel);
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
      PreviewK7CdPreset(sel);
    else
      PreviewBankPreset(sel);
  }
  BroadcastHint(kHintPresetPreview, 0);
}

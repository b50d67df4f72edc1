// The Multisetup menu's Store and Export: the live mix stored as a multisetup
// of the bank, or written with the presets its channels play as a bank file.
#include <memory>

#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CSaveMultisetupDialog.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "commands/K7MultisetupCommands.h"
#include "engine/core/CorvelEngine.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelTocEntry.h"
#include "resources/CorvelResources.h"

namespace {
constexpr int kNewMultisetupName = 16602;
constexpr int kHintMultisetupStored = 15;

// Each missing link, be it the node, its bank or the bank's list, ends in null. A caller that gets
// a list back therefore knows that `memory` was not null either, and both callers below rely on
// this.
CCorvelMultiSetupList* MultisetupList(CorvelInstrumentNode* memory) {
  CCorvelData* bank = memory ? memory->Bank() : nullptr;
  return bank ? bank->multisetups : nullptr;
}
}  // namespace

// The set drops duplicates and sorts: channels playing 7, 3 and 7 give {3, 7}, so no preset is
// exported twice. Without a hub or an engine the loop does not start and the result is empty.
std::set<uint16_t> CCorvelInstrumentUiBridge::LiveMultisetupPresets() const {
  std::set<uint16_t> presets;
  CorvelNexus* hub = Hub();
  CCorvelEngine* engine = hub ? hub->Engine() : nullptr;
  // Without a MIDI state or a real-time engine every channel answers -1.
  for (int c = 0; engine && c < CorvelNexus::kEngineChannels; ++c) {
    const int p = engine->GetChannelProgram(c);
    if (p != -1) presets.insert(static_cast<uint16_t>(p));
  }
  return presets;
}

// Suggests the first free number and the default name, then hands the user's answers to
// StoreMultisetup. A cancelled dialog leaves the bank as it was.
void CCorvelInstrumentUiBridge::OnStoreMultisetup() {
  CorvelInstrumentNode* memory = FindInstrumentNode();
  CCorvelMultiSetupList* list = MultisetupList(memory);
  if (!list) return;
  CorvelBridgeFrame* frame = GetMainFrame();
  CSaveMultisetupDialog dialog(frame ? frame->Window() : nullptr, memory->FindMemoryFolder(kTagMultisetup));
  dialog.SetNumber(list->FindFreeIndexFrom(0));
  dialog.SetName(CorvelString(kNewMultisetupName));
  if (!dialog.Run()) return;
  if (frame) frame->RepaintNow();
  const std::u16string name = dialog.Name();
  StoreMultisetup(dialog.Number(), &name);
}

bool CCorvelInstrumentUiBridge::StoreMultisetup(int32_t number, const std::u16string* name) {
  CorvelNexus* hub = Hub();
  CorvelInstrumentNode* memory = FindInstrumentNode();
  CCorvelMultiSetupList* list = MultisetupList(memory);
  if (!hub || !list) return false;
  // -1 asks for the first free index. It has to be resolved before the cast, which would turn it
  // into 65535.
  const uint16_t index = static_cast<uint16_t>(number == -1 ? list->FindFreeIndexFrom(0) : number);
  const std::u16string text = name ? *name : CorvelString(kNewMultisetupName);
  // The folder is refreshed and the hint sent after a successful command; a refused one returns
  // with the tree untouched.
  if (!hub->Submit(new K7WriteMultisetupCommand(hub, index, text), true)) return false;
  if (CorvelMemoryFolderNode* folder = memory->FindMemoryFolder(kTagMultisetup)) {
    folder->AfterPopulate();
    if (CCorvelUiBridge* ui = FindBridge(folder)) ui->BroadcastHint(kHintMultisetupStored, 0);
  }
  return true;
}

void CCorvelInstrumentUiBridge::OnExportMultisetupBank() {
  CorvelNexus* hub = Hub();
  if (!hub) return;
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kSave;
  r.defaultExt = QStringLiteral("tqb");
  r.filter = QString::fromStdU16String(CorvelString(242));
  r.initial = BankDirectoryFolder();
  r.confirmOverwrite = true;
  CorvelBridgeFrame* frame = GetMainFrame();
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(frame ? frame->Window() : nullptr, r);
  if (chosen.empty()) return;
  const std::filesystem::path& path = chosen.front();
  if (frame) {
    frame->RepaintNow();
    frame->SetProgressText(QString::fromStdU16String(CorvelFormatString(426, {path.filename().u16string()})));
  }
  CCorvelTocEntryList selection;
  // Source and target index are the same number, so preset 12 is requested as preset 12 in the new
  // file.
  for (uint16_t p : LiveMultisetupPresets()) {
    auto* entry = new CCorvelTocEntry(CCorvelPreset::kTag, static_cast<int16_t>(p));
    entry->targetIndex = static_cast<int16_t>(p);
    selection.Append(entry);
  }
  // The current-multisetup entry makes the writer store a copy of the live mix.
  auto* current = new CCorvelTocEntry(CCorvelMultiSetup::kCurrentTag, 0);
  current->targetIndex = 0;
  selection.Append(current);
  // SaveBank takes a pointer to a path it may write to, so it gets a copy; `path` still names the
  // user's choice for the folder refresh and the remembered directory.
  std::filesystem::path written = path;
  if (hub->SaveBank(&written, kSaveModeOwn, &selection) && frame) frame->RefreshSystemFolder(path.parent_path());
  WriteBankDirectory(path);
  // The entries were allocated here and are released here, so no return may come between the first
  // Append and this line.
  selection.DeleteAll();
}

// What gets into the memory from outside: audio files imported as samples,
// the acquisition started on a file, objects merged from bank files, and
// everything that may be dropped on the memory node.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <algorithm>

#include "app/BusyCursor.h"
#include "browser/CorvelFileTypes.h"
#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "commands/K7LoadMergeCommands.h"
#include "commands/K7MultisetupCommands.h"
#include "dsp/ImportBatch.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelTocEntry.h"
#include "platform/CorvelPCFile.h"
#include "resources/CorvelResources.h"

namespace {
constexpr int kMsgSaveBeforeAdding = 203;
constexpr int kMsgBankFileGone = 207;
constexpr int kStrMergingObjects = 428;
constexpr size_t kShellPathLimit = 260;
constexpr CorvelTag kUnknownType = CorvelMakeTag("null");

CorvelImportDialogRunner& ImportDialog() {
  static CorvelImportDialogRunner runner;
  return runner;
}
CorvelAcquireDialogRunner& AcquireDialog() {
  static CorvelAcquireDialogRunner runner;
  return runner;
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

const std::vector<CCorvelUiBridge*>* Dragged(const QByteArray& data) {
  const std::vector<CCorvelUiBridge*>* list = CCorvelUiBridgeDataSource::FromPayload(data);
  return list && !list->empty() ? list : nullptr;
}

CorvelNode* FirstNode(const std::vector<CCorvelUiBridge*>& list) {
  return list.empty() || !list.front() ? nullptr : list.front()->Node();
}

bool IsAudioType(CorvelTag t) {
  return t == CorvelMakeTag("MP3 ") || t == CorvelMakeTag("REX2") || t == CorvelMakeTag("WAVE") ||
         t == CorvelMakeTag("AIFF");
}
CorvelTag TypeOfPath(const std::u16string& path) {
  const char16_t* ext = FindExtension(path.c_str());
  return ext ? FileTypeFromExtension(ext) : kUnknownType;
}
}  // namespace

int CorvelImportOptions::Number(const std::u16string& name) const {
  auto it = numbers.find(name);
  return it == numbers.end() ? 0 : it->second;
}
std::u16string CorvelImportOptions::Text(const std::u16string& name) const {
  auto it = texts.find(name);
  return it == texts.end() ? std::u16string() : it->second;
}

void CorvelSetImportDialog(CorvelImportDialogRunner runner) { ImportDialog() = std::move(runner); }
void CorvelSetAcquireDialog(CorvelAcquireDialogRunner runner) { AcquireDialog() = std::move(runner); }

int CorvelDropMenuDefault(int menuId) {
  switch (menuId) {
    case kDropMenuOpenMerge:
      return kCmdDropOpen;
    case kDropMenuMerge:
      return kCmdDropMerge;
    case kDropMenuMultisetup:
      return kCmdDropLoadMultisetup;
    case kDropMenuImport:
    case kDropMenuImportAcquire:
      return kCmdImportSamples;
    default:
      return -1;
  }
}

std::vector<std::u16string> CorvelLocalFilesOfUriList(const QByteArray& data) {
  std::vector<std::u16string> files;
  for (const QByteArray& raw : data.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (!path.isEmpty()) files.push_back(path.toStdU16String());
  }
  return files;
}

// --- import ----------------------------------------------------------------------------

bool CCorvelInstrumentUiBridge::EnsureNativeBankOnDisk() {
  auto mayAdd = [this] {
    CorvelNexus* hub = Hub();
    CCorvelData* bank = Instrument() ? Instrument()->Bank() : nullptr;
    if (!hub || !bank) return false;
    if (bank->romBank != 0) return false;
    const bool streaming = hub->DataManager() && hub->DataManager()->IsStreaming();
    if (!streaming) return true;
    std::error_code ec;
    const bool onDisk = !hub->fileName.empty() && std::filesystem::is_regular_file(hub->fileName, ec);
    return onDisk && bank->formType != kCorvelFormLegacy;
  };
  if (mayAdd()) return true;
  const int answer = CorvelShowMessage(kMsgSaveBeforeAdding, CorvelSystemIcon::kQuestion, {kIdsOk, kIdsCancel},
                                       {CorvelString(kIdsApplicationName)});
  if (answer != static_cast<int>(kIdsOk)) return false;
  SaveAs(std::filesystem::path(Hub() ? Hub()->fileName : u""), kSaveModeOwn);
  return mayAdd();
}

bool CCorvelInstrumentUiBridge::ImportAudioFiles(const std::vector<std::u16string>& files, bool select, bool dialog) {
  std::vector<std::u16string> kept;
  for (const std::u16string& f : files)
    if (ProbeSampleFile(f, dialog)) kept.push_back(f);
  if (kept.empty()) return false;
  if (!EnsureNativeBankOnDisk()) return false;

  CorvelImportOptions options;
  ImportRows rows;
  for (const std::u16string& f : kept) rows.push_back(std::make_unique<SampleListItem>(f));
  CorvelBridgeFrame* frame = GetMainFrame();
  if (dialog && ImportDialog()) {
    if (!ImportDialog()(frame ? frame->Window() : nullptr, &rows, &options)) return false;
    if (frame) frame->RepaintNow();
  } else {
    options.numbers[u"Autoloop"] = 0;
    options.numbers[u"Normalize"] = 0;
    options.numbers[u"Build Preset"] = 0;
  }
  if (rows.empty()) return false;
  if (options.Number(u"Preset Placement") == 0)
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a->GetOriginalKey() < b->GetOriginalKey(); });

  return ImportRowsWithOptions(rows, options, select, true);
}

bool CCorvelInstrumentUiBridge::ImportRowsWithOptions(ImportRows& rows, const CorvelImportOptions& options,
                                                      bool select, bool putOnChannel) {
  ImportSettings settings;
  settings.document = Hub();
  settings.loopMode = options.Number(u"Autoloop");
  settings.normalizeMode = options.Number(u"Normalize");
  settings.createPreset = options.Number(u"Build Preset") != 0;
  settings.presetName = options.Text(u"Preset Name");
  settings.keyAssignmentMode = options.Number(u"Preset Placement");
  settings.oneVoiceManyZones = options.Number(u"Single Voice Preset") != 0;
  settings.keyStretchMode = options.Number(u"Preset Stretch");
  settings.startKey = options.Number(u"Start At Key");
  SampleImportLoader loader;
  CorvelBridgeFrame* frame = GetMainFrame();
  if (frame) frame->SetProgressClientOn(true);
  // A streaming bank takes the new samples into its pool files: a disk that
  // refuses them fails the import, which then says why.
  CorvelResetFileWriteError();
  const bool ok = BuildImportCommands(settings, rows, loader);
  const int writeError = CorvelFirstFileWriteError();
  if (frame) frame->SetProgressClientOn(false);
  if (!ok) {
    if (writeError != 0) {
      std::u16string text = u"The samples could not be imported.\n\nThey could not be written to the bank's sample pool on the disk. ";
      text += CorvelWriteErrorText(writeError);
      ::ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel});
    }
    return false;
  }
  OnRefresh();
  ShowImportedObjects(settings, select, putOnChannel);
  return true;
}

void CCorvelInstrumentUiBridge::ShowImportedObjects(const ImportSettings& settings, bool select, bool putOnChannel) {
  CorvelNexus* hub = Hub();
  CorvelInstrumentNode* memory = Instrument();
  if (putOnChannel && settings.createdPresets.size() == 1 && hub) {
    hub->SetChannelPreset(settings.createdPresets.front(), hub->CurrentMidiChannel(), true);
  }
  if (!select || !memory) return;
  CorvelNode* presets = memory->FindMemoryFolder(kTagPreset);
  CorvelNode* samples = memory->FindMemoryFolder(kTagSample);
  CorvelNode* shown = samples;
  if (settings.createdPresets.size() == 1 && presets)
    shown = presets->FindChildByNumber(static_cast<uint16_t>(settings.createdPresets.front()));
  else if (settings.usedSamples.size() == 1 && samples)
    shown = samples->FindChildByNumber(settings.usedSamples.front());
  CorvelBridgeFrame* frame = GetMainFrame();
  if (CCorvelUiBridge* b = FindBridge(shown); b && frame) frame->SelectNode(b);
  if (settings.usedSamples.size() >= 2 && settings.createdPresets.empty() && samples && frame) {
    std::vector<CCorvelUiBridge*> list;
    for (uint16_t n : settings.usedSamples)
      if (CCorvelUiBridge* b = FindBridge(samples->FindChildByNumber(n))) list.push_back(b);
    frame->SelectListItems(list);
  }
}

void CCorvelInstrumentUiBridge::AcquireSamples(const std::u16string& file, bool list) {
  CorvelBridgeFrame* frame = GetMainFrame();
  if (!AcquireDialog()) {
    NotYetAvailable(u"The acquisition of samples");
    return;
  }
  AcquireDialog()(frame ? frame->Window() : nullptr, this, file, list);
  if (frame) frame->RepaintNow();
}

// --- merge -----------------------------------------------------------------------------

bool CCorvelInstrumentUiBridge::MergeBankObjects(const std::vector<CCorvelUiBridge*>& selection, bool keepNumber) {
  std::vector<CCorvelUiBridge*> work = selection;
  bool result = false;
  auto objectOf = [](CCorvelUiBridge* b) {
    return b && b->Node() ? dynamic_cast<CorvelBankObjectInterface*>(b->Node()) : nullptr;
  };
  while (!work.empty()) {
    CCorvelUiBridge* first = work.front();
    work.erase(work.begin());
    CorvelBankObjectInterface* object = objectOf(first);
    if (!object) break;
    CorvelNode* bankNode = object->GetBankNode();
    std::vector<CCorvelUiBridge*> group{first};
    for (auto it = work.begin(); it != work.end();) {
      CorvelBankObjectInterface* other = objectOf(*it);
      if (other && other->GetBankNode() == bankNode) {
        group.push_back(*it);
        it = work.erase(it);
      } else {
        ++it;
      }
    }
    // The map holds only nodes of the tree, so a bank node that went is never read.
    if (!bankNode || !FindBridge(bankNode)) {
      CorvelShowError(kMsgBankFileGone);
      continue;
    }
    result = MergeEntriesFromFile(bankNode->GetPath(), group, keepNumber);
  }
  return result;
}

bool CCorvelInstrumentUiBridge::MergeEntriesFromFile(const std::u16string& path,
                                                     const std::vector<CCorvelUiBridge*>& group, bool keepNumber) {
  CorvelNexus* hub = Hub();
  if (!hub) return false;
  if (CorvelBridgeFrame* frame = GetMainFrame())
    frame->SetProgressText(Q(CorvelFormatString(kStrMergingObjects, {std::u16string(FindFileName(path.c_str()))})));
  auto* command = new K7LoadFileObjectsCommand(hub, true, keepNumber);
  command->undoable = true;
  command->modifiesDocument = true;
  command->path = path;
  for (CCorvelUiBridge* b : group) {
    CorvelNode* node = b ? b->Node() : nullptr;
    auto* object = node ? dynamic_cast<CorvelBankObjectInterface*>(node) : nullptr;
    if (!object) continue;
    auto* entry = new CCorvelTocEntry(node->TypeTag(), static_cast<int16_t>(object->GetObjectNumber()));
    const std::u16string name = node->Name();
    entry->SetName(name.c_str(), static_cast<int32_t>(std::min<size_t>(name.size(), CCorvelTocEntry::kNameChars)));
    entry->size = 0;
    entry->offset = 0;
    entry->targetIndex = -1;
    command->entries.Append(entry);
  }
  const bool ok = hub->Submit(command, true);
  if (ok) OnRefresh();
  return ok;
}

bool CCorvelInstrumentUiBridge::MergeK7CdObjects(const std::vector<CCorvelUiBridge*>& selection, bool keepNumber) {
  CorvelNexus* hub = Hub();
  CorvelNode* first = FirstNode(selection);
  CorvelK7CdBankNode* bank = CorvelCdBankAbove(first);
  if (!hub || !bank) return false;
  if (CorvelBridgeFrame* frame = GetMainFrame())
    frame->SetProgressText(Q(CorvelFormatString(kStrMergingObjects, {bank->Name()})));
  std::shared_ptr<VCvDIODevice> device = bank->Device();
  if (!device) return false;
  auto command = std::make_unique<K7LoadCdObjectsCommand>(hub, true, keepNumber);
  command->undoable = true;
  command->modifiesDocument = true;
  command->device = std::move(device);
  command->folderName = bank->FolderName();
  command->bankName = bank->Name();
  for (CCorvelUiBridge* b : selection) {
    auto* object = b ? dynamic_cast<const CorvelK7CdBankObjectNode*>(b->Node()) : nullptr;
    // The command reads one bank: an object of another bank would take the
    // object of its number from this one.
    if (object && object->GetBankNode() == bank) command->entries.Append(new CCorvelTocEntry(object->Entry()));
  }
  if (command->entries.GetCount() == 0) return false;
  const bool ok = hub->Submit(command.release(), true);
  if (ok) OnRefresh();
  return ok;
}

// --- drops -----------------------------------------------------------------------------

void CCorvelInstrumentUiBridge::RegisterDropHandlers() {
  // The command of a drop: the one picked from the menu, or the menu's own
  // default when no menu was shown.
  auto commandOf = [this](int command) { return command < 0 ? CorvelDropMenuDefault(dropMenuId) : command; };

  DropHandler bankFile;
  bankFile.canAccept = [this](const QByteArray& data) {
    const auto* list = Dragged(data);
    if (!list || list->size() != 1) return 0;
    dropMenuId = kDropMenuOpenMerge;
    return static_cast<int>(kDropCopy);
  };
  bankFile.drop = [this, commandOf](const QByteArray& data, int, int command) {
    const auto* list = Dragged(data);
    if (!list) return false;
    BusyCursor busy(0);
    OpenNode(FirstNode(*list), commandOf(command) == kCmdDropMerge);
    return true;
  };
  AddDropHandler(CorvelNodeFormatOfKind(kNodeK7CdBank), bankFile);
  AddDropHandler(CorvelNodeFormatOfKind(kNodeSystemTqFile), bankFile);

  DropHandler audioFiles;
  audioFiles.canAccept = [this](const QByteArray& data) {
    const auto* list = Dragged(data);
    if (!list || !Hub() || Hub()->WouldExceedSampleLimit(static_cast<int>(list->size()))) return 0;
    dropMenuId = list->size() == 1 ? kDropMenuImportAcquire : kDropMenuImport;
    return static_cast<int>(kDropCopy);
  };
  audioFiles.drop = [this, commandOf](const QByteArray& data, int, int command) {
    const auto* list = Dragged(data);
    if (!list) return false;
    // The handlers below may change the tree; the drag's list stays as it is.
    const std::vector<CCorvelUiBridge*> dragged = *list;
    BusyCursor busy(0);
    if (commandOf(command) == kCmdAcquireSamples) {
      if (CorvelNode* n = FirstNode(dragged)) AcquireSamples(n->GetPath(), false);
    } else {
      std::vector<std::u16string> paths;
      for (CCorvelUiBridge* b : dragged)
        if (b && b->Node()) paths.push_back(b->Node()->GetPath());
      ImportAudioFiles(paths, false, true);
    }
    return true;
  };
  AddDropHandler(CorvelNodeFormatOfKind(kNodeSystemAudioFile), audioFiles);

  DropHandler multisetup;
  multisetup.canAccept = [this](const QByteArray& data) {
    const auto* list = Dragged(data);
    if (!list || list->size() != 1) return 0;
    dropMenuId = kDropMenuMultisetup;
    return static_cast<int>(kDropCopy);
  };
  multisetup.drop = [this](const QByteArray& data, int, int) {
    const auto* list = Dragged(data);
    auto* node = list ? dynamic_cast<CorvelMemoryMultisetupNode*>(FirstNode(*list)) : nullptr;
    // A multisetup is loaded by its number in this memory, so one of another
    // memory would load the wrong one.
    if (!node || !Hub() || list->front()->FindInstrumentNode() != Instrument()) return false;
    return Hub()->Submit(new K7LoadMultisetupCommand(Hub(), node->Number()), true);
  };
  AddDropHandler(CorvelNodeFormatOfKind(kNodeMemoryMultisetup), multisetup);

  DropHandler shellFiles;
  shellFiles.canAccept = [this](const QByteArray& data) {
    const std::vector<std::u16string> files = CorvelLocalFilesOfUriList(data);
    if (files.empty()) return 0;
    const CorvelTag type = TypeOfPath(files.front());
    const int n = static_cast<int>(files.size());
    if (IsAudioType(type)) {
      if (SampleCount() + n > kSampleLimit) return 0;
      dropMenuId = n == 1 ? kDropMenuImportAcquire : kDropMenuImport;
      for (const std::u16string& f : files)
        if (TypeOfPath(f) == kUnknownType) return 0;
      return static_cast<int>(kDropCopy);
    }
    if ((type == kCorvelFormLegacy || type == kCorvelFormOwn) && n == 1) {
      dropMenuId = kDropMenuOpenMerge;
      return static_cast<int>(kDropCopy);
    }
    return 0;
  };
  shellFiles.drop = [this, commandOf](const QByteArray& data, int, int command) {
    std::vector<std::u16string> files = CorvelLocalFilesOfUriList(data);
    if (files.empty()) return false;
    switch (commandOf(command)) {
      case kCmdAcquireSamples:
        AcquireSamples(files.front(), false);
        break;
      case kCmdImportSamples:
        // A longer path is no file a shell hands over.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::u16string& f) { return f.size() > kShellPathLimit; }),
                    files.end());
        ImportAudioFiles(files, false, true);
        break;
      case kCmdDropMerge:
        AfterLoad(LoadBank(std::filesystem::path(files.front()), true), true, true);
        break;
      default:
        if (QuerySaveChanges()) AfterLoad(LoadBank(std::filesystem::path(files.front()), false), false, true);
        break;
    }
    // Handled: no other format of the same drop is tried, and the files
    // stay where they are (the effect is a copy).
    return true;
  };
  AddDropHandler(QStringLiteral("text/uri-list"), shellFiles);

  DropHandler bankObjects;
  bankObjects.canAccept = [this](const QByteArray& data) {
    if (!Dragged(data)) return 0;
    dropMenuId = kDropMenuMerge;
    return static_cast<int>(kDropCopy);
  };
  bankObjects.drop = [this](const QByteArray& data, int, int) {
    const auto* list = Dragged(data);
    if (!list) return false;
    const std::vector<CCorvelUiBridge*> dragged = *list;
    return MergeBankObjects(dragged, false);
  };
  for (int kind : {kNodeSystemBankPreset, kNodeSystemBankSample, kNodeSystemBankMultisetup, kNodeLibraryPreset,
                   kNodeLibrarySample})
    AddDropHandler(CorvelNodeFormatOfKind(kind), bankObjects);

  // Objects of a legacy CD bank: the same menu, merged through the drive.
  DropHandler cdObjects;
  cdObjects.canAccept = bankObjects.canAccept;
  cdObjects.drop = [this](const QByteArray& data, int, int) {
    const auto* list = Dragged(data);
    if (!list) return false;
    const std::vector<CCorvelUiBridge*> dragged = *list;
    return MergeK7CdObjects(dragged, false);
  };
  for (int kind : {kNodeK7CdBankPreset, kNodeK7CdBankSample}) AddDropHandler(CorvelNodeFormatOfKind(kind), cdObjects);
}

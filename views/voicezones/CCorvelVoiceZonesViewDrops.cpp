// Samples dropped on the voice zones view: on an empty row or a key of the
// keyboard they make a new voice, on a voice row new zones of that voice, on
// a zone (or a one-zone voice, one sample) that zone's new sample. Samples
// from outside the memory (bank files, the Library, CD banks, audio files in
// the browser or the shell) are merged or imported into free sample numbers
// first, in the same undo step. One drop is one undo step.
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <algorithm>

#include "app/CorvelMessageBox.h"
#include "browser/CorvelFileTypes.h"
#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "commands/K7ImportCommands.h"
#include "commands/K7LoadMergeCommands.h"
#include "dsp/ImportBatch.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelTocEntry.h"
#include "browser/CorvelTextUtil.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7VoiceCommands.h"
#include "commands/K7ZoneCommands.h"
#include "host/hub/CorvelNexus.h"
#include "resources/CorvelResources.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace {
constexpr int kMaxDropItems = 254;
constexpr int kMessageVoiceLimit = 151, kMessageZoneLimit = 152;
constexpr int kMessageBankFileGone = 207;
constexpr int kStrMergingSamples = 430;
constexpr int kBankSampleLimit = 32767;
// The drop menus and their one command: replace a sample, a new voice, new zones.
constexpr int kSelectDropMenu = 196, kVoiceDropMenu = 200, kZoneDropMenu = 201;
constexpr int kCmdDropTake = 32806;

bool IsImportableAudio(const std::u16string& path) {
  const char16_t* ext = FindExtension(path.c_str());
  const CorvelTag t = ext ? FileTypeFromExtension(ext) : CorvelMakeTag("null");
  return t == CorvelMakeTag("WAVE") || t == CorvelMakeTag("AIFF") || t == CorvelMakeTag("REX2") ||
         t == CorvelMakeTag("MP3 ");
}

// The kinds of node a drop of samples may carry.
constexpr int kSampleDropKinds[] = {kNodeMemorySample, kNodeK7CdBankSample, kNodeSystemBankSample, kNodeLibrarySample,
                                    kNodeSystemAudioFile};

// The nodes a drag carries, all of the kind of the first; empty for anything else.
std::vector<CorvelNode*> DroppedNodes(const QByteArray& data) {
  std::vector<CorvelNode*> out;
  const std::vector<CCorvelUiBridge*>* list = CCorvelUiBridgeDataSource::FromPayload(data);
  if (!list) return out;
  for (CCorvelUiBridge* b : *list) {
    CorvelNode* node = b ? b->Node() : nullptr;
    if (!node || node->GetKind() != (out.empty() ? node->GetKind() : out.front()->GetKind())) return {};
    out.push_back(node);
  }
  if (!out.empty() && std::find(std::begin(kSampleDropKinds), std::end(kSampleDropKinds), out.front()->GetKind()) ==
                          std::end(kSampleDropKinds))
    out.clear();
  return out;
}

// The progress window's text while samples come into the memory.
void SayMergingSamples(CCorvelUiBridge* ui) {
  if (CorvelBridgeFrame* frame = ui ? ui->GetMainFrame() : nullptr)
    frame->SetProgressText(QString::fromStdU16String(CorvelString(kStrMergingSamples)));
}

// The table entry that brings a bank object into the sample number given.
CCorvelTocEntry* EntryFor(CorvelTag tag, int32_t number, const std::u16string& name, uint16_t destination) {
  auto* entry = new CCorvelTocEntry(tag, static_cast<int16_t>(number));
  entry->SetName(name.c_str(), static_cast<int32_t>(std::min<size_t>(name.size(), CCorvelTocEntry::kNameChars)));
  entry->targetIndex = static_cast<int16_t>(destination);
  return entry;
}
}  // namespace

void CCorvelVoiceZonesView::OnCreateHook() {
  DropHandlerEntry samples;
  samples.dragOver = [this](const QByteArray& data, const QPoint& point) {
    return DragOverNodes(DroppedNodes(data), point);
  };
  samples.drop = [this](const QByteArray& data, const QPoint& point, int) {
    const std::vector<CorvelNode*> nodes = DroppedNodes(data);
    const bool done = !nodes.empty() && DropConfirmed(point) && DropNodes(nodes, point);
    SetDropRow(-1);
    dragTimer_.stop();
    return done ? 1 : 0;
  };
  for (const int kind : kSampleDropKinds) AddDropHandler(CorvelNodeFormatOfKind(kind), samples);

  DropHandlerEntry files;
  files.dragOver = [this](const QByteArray& data, const QPoint& point) {
    return DragOverFiles(CorvelLocalFilesOfUriList(data), point);
  };
  files.drop = [this](const QByteArray& data, const QPoint& point, int) {
    const bool done = DropConfirmed(point) && DropFiles(CorvelLocalFilesOfUriList(data), point);
    SetDropRow(-1);
    dragTimer_.stop();
    return done ? 1 : 0;
  };
  AddDropHandler(QStringLiteral("text/uri-list"), std::move(files));
}

int CCorvelVoiceZonesView::DragOverNodes(const std::vector<CorvelNode*>& nodes, const QPoint& point) {
  if (nodes.empty()) return 0;
  // Samples from outside the memory all become new ones, of which the bank holds so many.
  if (nodes.front()->GetKind() != kNodeMemorySample &&
      (!Processor() || Processor()->WouldExceedSampleLimit(static_cast<int>(nodes.size()))))
    return 0;
  return DropFeedback(point, static_cast<int>(nodes.size()));
}

CCorvelInstrumentUiBridge* CCorvelVoiceZonesView::MemoryForNewSamples() {
  CCorvelUiBridge* ui = BoundUi();
  CorvelInstrumentNode* instrument = ui ? ui->FindInstrumentNode() : nullptr;
  auto* memory = instrument ? dynamic_cast<CCorvelInstrumentUiBridge*>(ui->FindBridge(instrument)) : nullptr;
  // A bank that streams takes new samples only once it is on disk: the user may be asked to save it.
  return memory && memory->EnsureNativeBankOnDisk() ? memory : nullptr;
}

bool CCorvelVoiceZonesView::AllocateSampleNumbers(int count, std::vector<uint16_t>* numbers) const {
  numbers->clear();
  CorvelNexus* hub = Processor();
  CCorvelData* bank = hub && hub->DataManager() ? hub->DataManager()->GetBank() : nullptr;
  if (!bank || !bank->samples || count < 1) return false;
  const int32_t run = bank->samples->FindFreeRun(count);
  if (run >= 1 && run + count - 1 <= kBankSampleLimit) {
    for (int i = 0; i < count; ++i) numbers->push_back(static_cast<uint16_t>(run + i));
    return true;
  }
  // No run of free numbers: each item takes the lowest free number after the one before.
  int32_t next = 1;
  for (int i = 0; i < count; ++i) {
    const int32_t n = bank->samples->FindFreeIndexFrom(next);
    if (n < 1 || n > kBankSampleLimit) {
      numbers->clear();
      return false;
    }
    numbers->push_back(static_cast<uint16_t>(n));
    next = n + 1;
  }
  return true;
}

bool CCorvelVoiceZonesView::MergeDroppedBankSamples(const std::vector<CorvelNode*>& nodes,
                                                    const std::vector<uint16_t>& numbers, CommandList& list) {
  CCorvelUiBridge* ui = BoundUi();
  std::vector<bool> taken(nodes.size(), false);
  for (size_t first = 0; first < nodes.size(); ++first) {
    if (taken[first]) continue;
    auto* object = dynamic_cast<CorvelBankObjectInterface*>(nodes[first]);
    if (!object) return false;
    // One load per bank file, its samples in drop order, each into the number of its place in the drop.
    CorvelNode* bankNode = object->GetBankNode();
    if (!bankNode || !ui || !ui->FindBridge(bankNode)) {
      ShowFormattedMessage(kMessageBankFileGone, CorvelSystemIcon::kWarning);
      return false;
    }
    auto command = std::make_unique<K7LoadFileObjectsCommand>(Processor(), true, false);
    command->undoable = true;
    command->modifiesDocument = true;
    command->path = bankNode->GetPath();
    for (size_t i = first; i < nodes.size(); ++i) {
      auto* other = dynamic_cast<CorvelBankObjectInterface*>(nodes[i]);
      if (taken[i] || !other || other->GetBankNode() != bankNode) continue;
      taken[i] = true;
      command->entries.Append(EntryFor(nodes[i]->TypeTag(), other->GetObjectNumber(), nodes[i]->Name(), numbers[i]));
    }
    list.push_back(std::move(command));
  }
  return true;
}

bool CCorvelVoiceZonesView::MergeDroppedCdSamples(const std::vector<CorvelNode*>& nodes,
                                                  const std::vector<uint16_t>& numbers, CommandList& list) {
  CorvelK7CdBankNode* bank = CorvelCdBankAbove(nodes.front());
  if (!bank) return false;
  std::shared_ptr<VCvDIODevice> device = bank->Device();
  // The drive holds no volume now: nothing can be read, and zones of numbers
  // that stay empty would play nothing, so the drop does nothing.
  if (!device) return false;
  auto command = std::make_unique<K7LoadCdObjectsCommand>(Processor(), true, false);
  command->undoable = true;
  command->modifiesDocument = true;
  command->device = std::move(device);
  command->folderName = bank->FolderName();
  command->bankName = bank->Name();
  for (size_t i = 0; i < nodes.size(); ++i) {
    auto* object = dynamic_cast<const CorvelK7CdBankObjectNode*>(nodes[i]);
    // The command reads one bank: a sample of another would take the one of its number from this one.
    if (!object || object->GetBankNode() != bank) return false;
    CCorvelTocEntry* entry = new CCorvelTocEntry(object->Entry());
    entry->targetIndex = static_cast<int16_t>(numbers[i]);
    command->entries.Append(entry);
  }
  list.push_back(std::move(command));
  return true;
}

bool CCorvelVoiceZonesView::BuildImportBatch(const std::vector<std::u16string>& paths,
                                             const std::vector<uint16_t>& numbers, CommandList& list) {
  CorvelNexus* hub = Processor();
  if (!hub || paths.size() != numbers.size()) return false;
  K7PostImportSettings asRead;
  asRead.owner = hub;
  auto opener = std::make_unique<K7LibPreLoadAudioCommand>(hub, static_cast<int32_t>(paths.size()));
  K7LibPreLoadAudioCommand* pre = opener.get();
  list.push_back(std::move(opener));
  for (size_t i = 0; i < paths.size(); ++i)
    list.push_back(std::make_unique<K7LibLoadAudioCommand>(hub, paths[i], GetFileDisplayName(paths[i]), numbers[i], asRead));
  list.push_back(std::make_unique<K7LibPostLoadAudioCommand>(hub, pre));
  return true;
}

bool CCorvelVoiceZonesView::DropNodes(const std::vector<CorvelNode*>& nodes, const QPoint& point) {
  const int kind = nodes.front()->GetKind();
  std::vector<uint16_t> numbers;
  CommandList list;
  CCorvelInstrumentUiBridge* memory = nullptr;
  if (kind == kNodeMemorySample) {
    for (const CorvelNode* n : nodes) numbers.push_back(static_cast<const CorvelMemorySampleNode*>(n)->Number());
  } else {
    memory = MemoryForNewSamples();
    if (!memory || !AllocateSampleNumbers(static_cast<int>(nodes.size()), &numbers)) return false;
    SayMergingSamples(BoundUi());
    bool built = false;
    if (kind == kNodeK7CdBankSample) {
      built = MergeDroppedCdSamples(nodes, numbers, list);
    } else if (kind == kNodeSystemAudioFile) {
      std::vector<std::u16string> paths;
      for (const CorvelNode* n : nodes) paths.push_back(n->GetPath());
      built = BuildImportBatch(paths, numbers, list);
    } else {
      built = MergeDroppedBankSamples(nodes, numbers, list);
    }
    if (!built) return false;  // the commands built go with the list
  }
  const int key = KeyAt(point);
  std::vector<int> keys;
  for (const CorvelNode* n : nodes) keys.push_back(key >= 0 ? key : ParseNoteNameFromString(n->Name()));
  if (!ApplyDroppedSamples(RowAt(point), key, list, numbers, keys)) return false;
  if (memory) {
    // The new samples go into the browser's samples folder and this view's sample choices.
    memory->OnRefresh();
    RefreshObjects(CorvelMakeTag("K6S1"));
  }
  return true;
}

int CCorvelVoiceZonesView::DragOverFiles(const std::vector<std::u16string>& files, const QPoint& point) {
  if (files.empty() || !std::all_of(files.begin(), files.end(), IsImportableAudio)) return 0;
  // The bank holds at most so many samples; the files would all become new ones.
  if (!Processor() || Processor()->WouldExceedSampleLimit(static_cast<int>(files.size()))) return 0;
  return DropFeedback(point, static_cast<int>(files.size()));
}

bool CCorvelVoiceZonesView::DropFiles(std::vector<std::u16string> files, const QPoint& point) {
  // A file that does not read is told (with its name) and left out; the others still go in.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const std::u16string& f) { return !IsImportableAudio(f) || !ProbeSampleFile(f, true); }),
              files.end());
  CorvelNexus* hub = Processor();
  if (files.empty() || !hub || hub->WouldExceedSampleLimit(static_cast<int>(files.size()))) return false;
  CCorvelInstrumentUiBridge* memory = MemoryForNewSamples();
  std::vector<uint16_t> numbers;
  if (!memory || !AllocateSampleNumbers(static_cast<int>(files.size()), &numbers)) return false;
  SayMergingSamples(BoundUi());
  CommandList list;
  if (!BuildImportBatch(files, numbers, list)) return false;
  const int key = KeyAt(point);
  std::vector<int> keys;
  for (const std::u16string& f : files) keys.push_back(key >= 0 ? key : ParseNoteNameFromString(GetFileDisplayName(f)));
  if (!ApplyDroppedSamples(RowAt(point), key, list, numbers, keys)) return false;
  // The new samples go into the browser's samples folder and this view's sample choices.
  memory->OnRefresh();
  RefreshObjects(CorvelMakeTag("K6S1"));
  return true;
}

void CCorvelVoiceZonesView::SetDropRow(int row) {
  if (row == dropRow_) return;
  dropRow_ = row;
  if (outlines_) outlines_->update();
}

void CCorvelVoiceZonesView::dragMoveEvent(QDragMoveEvent* e) {
  if (e->buttons() != Qt::NoButton) rightDrag_ = (e->buttons() & Qt::RightButton) != 0;
  CCorvelEditorView::dragMoveEvent(e);
}

bool CCorvelVoiceZonesView::DropConfirmed(const QPoint& point) {
  // A right-button drag asks what to do; Cancel, or leaving the menu, drops nothing.
  return !rightDrag_ || dropMenu_ < 0 || CorvelAskDropMenu(dropMenu_, mapToGlobal(point)) == kCmdDropTake;
}

void CCorvelVoiceZonesView::SetDropMenu(int menu) {
  dropMenu_ = menu;
  if (CCorvelUiBridge* ui = BoundUi()) ui->dropMenuId = menu;
}

void CCorvelVoiceZonesView::dragLeaveEvent(QDragLeaveEvent* e) {
  SetDropRow(-1);
  dragTimer_.stop();
  CCorvelEditorView::dragLeaveEvent(e);
}

int CCorvelVoiceZonesView::KeyAt(const QPoint& point) const {
  if (!d_.keyboard || d_.keyboard->isHidden() || !d_.keyboard->geometry().contains(point)) return -1;
  return d_.keyboard->KeyFromPoint(d_.keyboard->mapFrom(this, point));
}

int CCorvelVoiceZonesView::DropFeedback(const QPoint& point, int count) {
  SetDropMenu(-1);
  if (count < 1 || count > kMaxDropItems) return 0;
  const int r = RowAt(point);
  if (r < 0) {
    SetDropRow(-1);
    if (count != 1 || KeyAt(point) < 0) return 0;
    SetDropMenu(kVoiceDropMenu);
    return 1;
  }
  const VoiceZoneRow& row = rows_[static_cast<size_t>(r)];
  if (row.Empty()) {
    SetDropRow(-1);
    SetDropMenu(kVoiceDropMenu);
    return 1;
  }
  if (!row.voiceRow && count != 1) {
    SetDropRow(-1);
    return 0;  // a zone takes one sample
  }
  // One sample on a zone, or on a voice of one zone, replaces that zone's sample.
  SetDropMenu(row.voiceRow && !(row.zoneRow && count == 1) ? kZoneDropMenu : kSelectDropMenu);
  SetDropRow(r);
  return 1;
}

bool CCorvelVoiceZonesView::AppendZoneCommands(CommandList& list, const std::vector<uint16_t>& numbers,
                                              const std::vector<int>& keys, uint16_t voice, int firstZone,
                                              bool setKeyRange) {
  const int preset = Preset();
  const int n = static_cast<int>(numbers.size());
  if (firstZone + n > kVoiceZoneLimit) {
    ShowFormattedMessage(kMessageZoneLimit, CorvelSystemIcon::kWarning);
    return false;
  }
  const auto p = static_cast<uint16_t>(preset);
  for (int i = 0; i < n; ++i) {
    const auto z = static_cast<uint16_t>(firstZone + i);
    if (z != 0) list.push_back(std::make_unique<K7AddSampleZoneCommand>(Processor(), p, voice));
    const size_t k = static_cast<size_t>(i);
    ParamRecord zone[2] = {{38, CorvelValue::Int(numbers[k])}, {44, CorvelValue::Int(keys[k])}};
    list.push_back(
        std::make_unique<K7SetSampleZoneParametersCommand>(Processor(), p, voice, z, keys[k] >= 0 ? 2 : 1, zone));
    if (keys[k] >= 0 && setKeyRange) {
      const ParamRecord window[2] = {{45, CorvelValue::Int(keys[k])}, {47, CorvelValue::Int(keys[k])}};
      list.push_back(std::make_unique<K7SetVoiceParametersCommand>(Processor(), p, voice, 2, nullptr, window));
    }
  }
  return true;
}

bool CCorvelVoiceZonesView::ApplyDroppedSamples(int r, int key, CommandList& list, const std::vector<uint16_t>& numbers,
                                               const std::vector<int>& keys) {
  CMemoryVoiceZonesUiBridge* ui = ZonesBridge();
  CorvelMemoryPresetNode* node = ui ? ui->PresetNode() : nullptr;
  const int preset = Preset();
  if (!node || preset < 0 || !Processor() || numbers.empty()) return false;
  const auto p = static_cast<uint16_t>(preset);
  const VoiceZoneRow row = r >= 0 ? rows_[static_cast<size_t>(r)] : VoiceZoneRow{};
  if (r < 0 && key < 0) return false;
  bool ok = true;
  if (key >= 0 || row.Empty()) {
    if (node->GetVoiceCount() + node->GetLinkCount() >= kPresetPartLimit) {
      ShowFormattedMessage(kMessageVoiceLimit, CorvelSystemIcon::kWarning);
      return false;
    }
    list.push_back(std::make_unique<K7AddVoiceCommand>(Processor(), p));
    ok = AppendZoneCommands(list, numbers, keys, static_cast<uint16_t>(node->GetVoiceCount()), 0, key >= 0);
    if (ok) ui->ClearSelection();
  } else if (!row.voiceRow || (row.zoneRow && numbers.size() == 1)) {
    const ParamRecord sample{38, CorvelValue::Int(numbers.front())};
    list.push_back(std::make_unique<K7SetSampleZoneParametersCommand>(Processor(), p, static_cast<uint16_t>(row.voice),
                                                                      static_cast<uint16_t>(row.zone), 1, &sample));
  } else {
    const auto voice = static_cast<uint16_t>(row.voice);
    ok = AppendZoneCommands(list, numbers, keys, voice, node->GetZoneCount(voice), false);
    if (ok) ui->SetSelectedVoices({voice});
  }
  if (!ok || list.empty()) return false;
  const uint32_t label = list.front()->label;
  if (!Processor()->Submit(new NestedCommand(label, list), true)) return false;
  RereadValues();
  UpdateRowSelectedFlags();
  OnSelectionChanged(false);
  UpdateControlStates();
  return true;
}

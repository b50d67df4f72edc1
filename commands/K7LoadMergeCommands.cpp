#include "commands/K7LoadMergeCommands.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "librarian/CvDIODevice.h"
#include "librarian/CvFSK6Volume.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelCvFSFile.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
K7LoadMessageSink gSink = nullptr;

void Show(int id, const std::u16string& name, const std::vector<std::u16string>& more = {}) {
  if (!gSink) return;
  std::vector<std::u16string> args{K7EscapeRichText(name)};
  for (const std::u16string& a : more) args.push_back(K7EscapeRichText(a));
  gSink(id, args);
}

K7LoadMergeCommand::Positions OccupiedOf(const CCorvelList* list) {
  K7LoadMergeCommand::Positions at;
  if (!list) return at;
  for (int32_t i = 0; i < list->GetCount() && i <= 0xFFFF; ++i)
    if (list->GetAt(i)) at.push_back(static_cast<uint16_t>(i));
  return at;
}

K7LoadMergeCommand::Positions NewIn(const K7LoadMergeCommand::Positions& now,
                                    const K7LoadMergeCommand::Positions& before) {
  K7LoadMergeCommand::Positions added;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
  return added;
}

// A copy of the chosen entries for the reader, none for the whole file.
std::unique_ptr<CCorvelTocEntryList> CopyOf(const CCorvelTocEntryList& entries) {
  if (entries.GetCount() == 0) return nullptr;
  return std::make_unique<CCorvelTocEntryList>(entries);
}
}  // namespace

void K7SetLoadMessageSink(K7LoadMessageSink sink) { gSink = sink; }

std::u16string K7EscapeRichText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0x7F) {
      // Rich text holds 8-bit characters only: "\uN?" names the code unit
      // (N signed 16-bit) with "?" for readers that do not know it.
      const int n = c > 0x7FFF ? static_cast<int>(c) - 0x10000 : static_cast<int>(c);
      for (char ch : "\\u" + std::to_string(n) + "?") out.push_back(static_cast<char16_t>(ch));
      continue;
    }
    if (c == u'\\' || c == u'{' || c == u'}') out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

K7LoadMergeCommand::K7LoadMergeCommand(CorvelNexus* hub, bool merge, bool assign)
    : K7ObjCommand(hub, kTagNone), merge_(merge), assign_(assign) {
  label = kLabelMerge;
  undoable = merge;
  modifiesDocument = merge;
  SetRecords(kChangeAdded, -1, -1, -1);
  undoChange.kind = kChangeDeleted;
}

K7LoadMergeCommand::~K7LoadMergeCommand() { ClearLists(); }

void K7LoadMergeCommand::ClearLists() {
  addedPresets_.clear();
  addedSamples_.clear();
  addedMultisetups_.clear();
}

K7LoadMergeCommand::Occupied K7LoadMergeCommand::TakeOccupied() const {
  CCorvelData* bank = Bank();
  if (!bank) return {};
  return {OccupiedOf(bank->presets), OccupiedOf(bank->samples), OccupiedOf(bank->multisetups)};
}

bool K7LoadMergeCommand::Do() {
  // Before the bank's lists are taken: a preview's objects sit in them.
  if (K7EngineLink* link = Link()) link->EndPreviews();
  ClearLists();
  programSaved_ = false;
  const Occupied before = merge_ ? TakeOccupied() : Occupied{};
  const bool result = Load();
  if (!merge_) return result;
  // Whatever the outcome: a merge that failed part way may have added
  // objects, which must not stay behind unrecorded.
  const Occupied now = TakeOccupied();
  addedPresets_ = NewIn(now.presets, before.presets);
  addedSamples_ = NewIn(now.samples, before.samples);
  addedMultisetups_ = NewIn(now.multisetups, before.multisetups);
  if (!result) {
    RemoveAdded();
    ClearLists();
    return false;
  }
  K7EngineLink* link = Link();
  if (link && assign_ && addedPresets_.size() == 1) {
    const int32_t channel = link->CurrentChannel();
    savedProgram_ = static_cast<uint16_t>(link->ChannelProgram(channel));
    programSaved_ = true;
    link->SetChannelPreset(addedPresets_.front(), channel);
  }
  return true;
}

bool K7LoadMergeCommand::Undo() {
  if (!merge_) return false;
  RemoveAdded();
  return true;
}

void K7LoadMergeCommand::RemoveAdded() {
  K7EngineLink* link = Link();
  if (link) link->Silence();
  CCorvelData* bank = Bank();
  CorvelProgressClient* progress = link ? link->Progress() : nullptr;
  if (addedSamples_.size() <= 1) progress = nullptr;
  if (progress)
    progress->Begin(static_cast<int32_t>(addedPresets_.size() + addedSamples_.size() + addedMultisetups_.size()),
                    false);
  auto step = [&] {
    if (progress) progress->Step();
  };
  for (uint16_t at : addedPresets_) {
    if (bank) delete bank->presets->DetachAt(at);
    step();
  }
  if (link && programSaved_)
    link->SetChannelPreset(savedProgram_ == kNoProgram ? -1 : savedProgram_, link->CurrentChannel());
  bool sampleRemoved = false;
  for (uint16_t at : addedSamples_) {
    if (bank) {
      if (auto* sample = static_cast<CCorvelSample*>(bank->samples->DetachAt(at))) {
        sample->DropStreaming();
        if (!bank->detachedSamples->Append(sample)) delete sample;
        sampleRemoved = true;
      }
    }
    step();
  }
  if (sampleRemoved && DataManager()) DataManager()->UpdateStreamBuffers();
  for (uint16_t at : addedMultisetups_) {
    if (bank) delete bank->multisetups->DetachAt(at);
    step();
  }
  if (progress) progress->End();
}

bool K7LoadMergeCommand::ReportLoadStatus(const std::u16string& name, int32_t status) {
  switch (status) {
    case kCorvelOk: return true;
    case kCorvelWarnings: {
      const int32_t unread = DataManager() ? DataManager()->UnreadObjects() : 0;
      if (unread > 0)
        Show(kMsgObjectsNotRead, name, {CvGroupedDecimal(unread)});
      else
        Show(kMsgSampleLinksMissing, name);
      return true;
    }
    case kCorvelNoMemory:
      Show(kMsgNotEnoughMemory, name);
      if (!merge_ && Link()) Link()->NewBank();
      return false;
    case kCorvelCancelled:
      if (!merge_ && Link()) Link()->NewBank();
      return false;
    default: Show(kMsgCannotOpen, name); return false;
  }
}

// --- from a file ----------------------------------------------------------------

K7LoadFileObjectsCommand::~K7LoadFileObjectsCommand() = default;

bool K7LoadFileObjectsCommand::Load() {
  K7EngineLink* link = Link();
  if (!link) return ReportLoadStatus(path, kCorvelCannotOpen);
  std::unique_ptr<CCorvelTocEntryList> copy = CopyOf(entries);
  const int32_t status = link->LoadFile(std::filesystem::path(path), IsMerge(), copy.get());
  return ReportLoadStatus(path, status);
}

// --- from a legacy volume -------------------------------------------------------

K7LoadCdObjectsCommand::~K7LoadCdObjectsCommand() = default;

std::u16string K7LoadCdObjectsCommand::DisplayName(std::u16string_view bankName) {
  std::u16string name(bankName);
  for (char16_t& c : name)
    if (std::u16string_view(u"\\:/*?|\"<>").find(c) != std::u16string_view::npos) c = u'-';
  return name;
}

bool K7LoadCdObjectsCommand::Load() {
  if (!device) return false;
  if (device->Acquire() != 0) return false;
  MountLegacyVolumes(device);
  // A copy of the list: the volume stays ours while the registry may change.
  const CvFSVolumeList volumes = FindLegacyVolumes(device.get());
  bool result = false;
  if (!volumes.empty()) {
    const std::shared_ptr<CCvFSVolume> volume = volumes.front();
    const std::vector<std::u16string> folders{folderName};
    if (volume->Acquire() == 0) {
      VCvFSFile* probe = nullptr;
      if (volume->OpenFile(folders, bankName, &probe) == 0 && probe && probe->Prepare() == 0) {
        // The bank file holds the volume by its count, so a remount cannot
        // free it under the streams that read from it.
        auto* file = new CCorvelCvFSFile(std::shared_ptr<VCvFSVolume>(volume), folders, bankName);
        std::unique_ptr<CCorvelTocEntryList> copy = CopyOf(entries);
        const std::u16string display = DisplayName(bankName);
        K7EngineLink* link = Link();
        int32_t status = kCorvelCannotOpen;
        if (link && link->DataManager() && link->HasEngine())
          status = link->LoadBank(file, display, IsMerge(), copy.get());
        else
          delete file;
        result = ReportLoadStatus(bankName, status);
      }
      if (probe) probe->Close();
      delete probe;
      volume->Release();
    }
  }
  device->Release();
  return result;
}

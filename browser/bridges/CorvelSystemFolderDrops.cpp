// What a file-system folder does with what is dropped on it: bank files and
// other programs' files are copied or moved into it; presets and samples of
// a bank on disk or on an older sampler's CD-ROM become banks of their own,
// each in a folder of its name; a CD-ROM's banks are copied out whole.
#include <QString>
#include <algorithm>
#include <system_error>

#include "app/BusyCursor.h"
#include "app/CorvelWindowUtils.h"
#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelSystemNodes.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "browser/bridges/CorvelSystemFileOps.h"
#include "browser/bridges/CorvelSystemUiBridges.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CvSafeBankWrite.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelProgressClient.h"

namespace fs = std::filesystem;

namespace {
constexpr int kStrExtracting = 684;
constexpr int kStrWriting = 685;
constexpr int kStrCopying = 680;
constexpr int64_t kProgressFromBytes = 0x80000;  // a single smaller source runs without the bar

std::vector<CCorvelUiBridge*>* Dragged(const QByteArray& data) {
  // The list is the drag source's own; a move clears the entries of the nodes it takes away.
  auto* list = const_cast<std::vector<CCorvelUiBridge*>*>(CCorvelUiBridgeDataSource::FromPayload(data));
  return list && !list->empty() ? list : nullptr;
}

CorvelNode* FirstNode(const std::vector<CCorvelUiBridge*>& list) {
  return list.empty() || !list.front() ? nullptr : list.front()->Node();
}

// The hub's progress window, which the memory's node knows.
CorvelProgressClient* ProgressOf(const CCorvelUiBridge& bridge) {
  CorvelNode* root = bridge.Node() ? bridge.Node()->GetRoot() : nullptr;
  auto* memory = root ? dynamic_cast<CorvelInstrumentNode*>(root->FindChildByKind(kNodeInstrument)) : nullptr;
  return memory && memory->Hub() ? memory->Hub()->progress : nullptr;
}

// Holds the progress window open over a run of operations and lets it go at the end.
class HeldProgress {
 public:
  HeldProgress(CCorvelUiBridge& bridge) : progress_(ProgressOf(bridge)), frame_(bridge.GetMainFrame()) {
    if (frame_) frame_->SetProgressClientOn(true);
    if (progress_) progress_->SetKeepOpen(true);
  }
  ~HeldProgress() {
    if (progress_) {
      progress_->SetKeepOpen(false);
      progress_->End();
    }
    if (frame_) frame_->SetProgressClientOn(false);
  }
  HeldProgress(const HeldProgress&) = delete;
  HeldProgress& operator=(const HeldProgress&) = delete;
  void SetText(const std::u16string& text) const {
    if (frame_) frame_->SetProgressText(QString::fromStdU16String(text));
    if (progress_) progress_->SetText(text);
  }
  CorvelProgressClient* Client() const { return progress_; }

 private:
  CorvelProgressClient* progress_;
  CorvelBridgeFrame* frame_;
};

std::u16string ObjectName(const CCorvelTocEntry& entry) {
  const char16_t* end = std::find(entry.name, entry.name + CCorvelTocEntry::kNameChars, u'\0');
  std::u16string name(entry.name, end);
  CorvelTrimTrailingBlanks(name);
  return name;
}
}  // namespace

void CCorvelSystemFolderUiBridge::RegisterDropHandlers() {
  auto accept = [](const QByteArray&) { return static_cast<int>(kDropCopy); };
  auto nodes = [this, accept](int (CCorvelSystemFolderUiBridge::*callback)(const std::vector<CCorvelUiBridge*>&)) {
    DropHandler h;
    h.canAccept = accept;
    h.drop = [this, callback](const QByteArray& data, int, int) {
      std::vector<CCorvelUiBridge*>* list = Dragged(data);
      return list && (this->*callback)(*list) != kDropNone;
    };
    return h;
  };
  DropHandler bankFiles;
  bankFiles.canAccept = accept;
  bankFiles.drop = [this](const QByteArray& data, int, int command) {
    std::vector<CCorvelUiBridge*>* list = Dragged(data);
    if (!list) return false;
    // The moved banks' nodes go; their entries of the drag's list go with them.
    std::vector<CCorvelUiBridge*> dragged = *list;
    const int effect = OnDropBankFiles(dragged, command);
    *list = dragged;
    return effect != kDropNone;
  };
  AddDropHandler(CorvelNodeFormatOfKind(kNodeSystemK6File), bankFiles);
  AddDropHandler(CorvelNodeFormatOfKind(kNodeSystemTqFile), bankFiles);
  AddDropHandler(CorvelNodeFormatOfKind(kNodeSystemBankPreset), nodes(&CCorvelSystemFolderUiBridge::OnDropBankObjects));
  AddDropHandler(CorvelNodeFormatOfKind(kNodeSystemBankSample), nodes(&CCorvelSystemFolderUiBridge::OnDropBankObjects));
  AddDropHandler(CorvelNodeFormatOfKind(kNodeK7CdBank), nodes(&CCorvelSystemFolderUiBridge::OnDropK7CdBanks));
  AddDropHandler(CorvelNodeFormatOfKind(kNodeK7CdBankPreset), nodes(&CCorvelSystemFolderUiBridge::OnDropK7CdObjects));
  AddDropHandler(CorvelNodeFormatOfKind(kNodeK7CdBankSample), nodes(&CCorvelSystemFolderUiBridge::OnDropK7CdObjects));
  DropHandler files;
  files.canAccept = accept;
  files.drop = [this](const QByteArray& data, int, int command) {
    return OnDropFiles(CorvelLocalFilesOfUriList(data), command) != kDropNone;
  };
  AddDropHandler(QStringLiteral("text/uri-list"), files);
}

fs::path CCorvelSystemFolderUiBridge::MakeTargetPath(const std::u16string& name, uint32_t type) const {
  return MakeCopyName(FsPath(), CorvelObjectFileName(name, type));
}

int CCorvelSystemFolderUiBridge::OnDropBankFiles(std::vector<CCorvelUiBridge*>& dragged, int command) {
  BusyCursor busy(0);
  if (!dynamic_cast<CorvelSystemFileNode*>(FirstNode(dragged))) return kDropNone;
  const bool move = command == kCmdDropMove;
  std::vector<fs::path> sources;
  std::vector<size_t> entries;
  for (size_t i = 0; i < dragged.size(); ++i)
    if (auto* n = dragged[i] ? dynamic_cast<CorvelSystemFileNode*>(dragged[i]->Node()) : nullptr) {
      // The memory's open bank is never moved away from under it.
      if (move && CCorvelSystemUiBridge::IsMemoryBankFile(n)) continue;
      sources.push_back(n->FsPath());
      entries.push_back(i);
    }
  // Only the bank files travel: their pool files stay where they are.
  const CorvelFileOpResult result = CorvelCopyOrMoveItems(sources, FsPath(), move);
  if (!result.ok) return kDropNone;
  if (move) {
    // The nodes of the banks that went go before the folder is read again,
    // which could otherwise take some of them away itself.
    for (size_t k = 0; k < sources.size(); ++k) {
      std::error_code ec;
      if (result.arrived[k].empty() && fs::exists(sources[k], ec)) continue;
      CCorvelUiBridge*& entry = dragged[entries[k]];
      CorvelNode* gone = entry ? entry->Node() : nullptr;
      entry = nullptr;
      if (gone) CorvelNode::Delete(gone);
    }
  }
  Reread();
  return move ? kDropMove : kDropCopy;
}

int CCorvelSystemFolderUiBridge::OnDropFiles(const std::vector<std::u16string>& paths, int command) {
  std::vector<fs::path> sources;
  for (const std::u16string& p : paths) sources.emplace_back(p);
  const bool move = command == kCmdDropMove;
  const CorvelFileOpResult result = CorvelCopyOrMoveItems(sources, FsPath(), move);
  if (!result.ok) return kDropNone;
  Reread();
  return move ? kDropMove : kDropCopy;
}

namespace {
// Reads the one object of the entry (and what it needs) from the open source
// file and writes it as a bank of its own in a folder of its name inside the
// target folder. The reading's status (9: cancelled).
int32_t ExtractObject(CCorvelSystemFolderUiBridge& folder, const CCorvelTocEntry& entry,
                      CCorvelFile* source, bool withProgress, const HeldProgress& progress) {
  CCorvelFileStream stream(source, true, kCorvelOpenRead);
  if (stream.GetStatus() != kCorvelOk) return stream.GetStatus();
  CCorvelTocEntryList selection;
  selection.Append(new CCorvelTocEntry(entry));
  progress.SetText(CorvelFormatString(kStrExtracting, {ObjectName(entry)}));
  CorvelProgressClient* client = withProgress ? progress.Client() : nullptr;
  // The reader gives the bank a default multisetup when the object came without one.
  CCorvelData data(&stream, 0, nullptr, &selection, client);
  const int32_t status = stream.GetStatus();
  // Warnings too leave the object unwritten: it may lack what it needs.
  if (status != kCorvelOk) return status;
  fs::path target = folder.MakeTargetPath(ObjectName(entry), entry.tag);
  if (!target.has_extension()) target += ".tqb";
  std::error_code ec;
  fs::create_directories(target, ec);
  if (!fs::is_directory(target, ec)) return status;
  const fs::path bank = target / target.filename();
  progress.SetText(CorvelFormatString(kStrWriting, {bank.filename().u16string()}));
  // Written beside its name and renamed when whole.
  CCvSafeBankWrite write(bank);
  const int32_t written = write.Write(
      [&](CCorvelStream* s) { return data.Write(s, kCorvelWriteOwn, 0, nullptr, false, client); });
  if (written == kCorvelOk && write.Commit()) {
    if (CorvelNode* n = folder.Node()) n->RefreshPopulated(true);
  } else {
    // The folder made for a bank that did not come stays only when it holds something.
    fs::remove(target, ec);
  }
  return status;
}
}  // namespace

int CCorvelSystemFolderUiBridge::OnDropBankObjects(const std::vector<CCorvelUiBridge*>& list) {
  if (!dynamic_cast<CorvelSystemBankObjectNode*>(FirstNode(list))) return kDropCopy;
  const std::vector<CCorvelUiBridge*> dragged = list;  // the tree changes as banks arrive
  HeldProgress progress(*this);
  auto* first = static_cast<CorvelSystemBankObjectNode*>(FirstNode(dragged));
  const CorvelNode* bankNode = first->GetBankNode();
  const fs::path source = bankNode ? fs::path(bankNode->GetPath()) : fs::path();
  std::error_code ec;
  const bool large = static_cast<int64_t>(fs::file_size(source, ec)) > kProgressFromBytes && !ec;
  // The objects are copied out first: the folder's re-reading may remake the nodes.
  std::vector<CCorvelTocEntry> objects;
  for (CCorvelUiBridge* b : dragged) {
    auto* o = b ? dynamic_cast<CorvelSystemBankObjectNode*>(b->Node()) : nullptr;
    if (o && o->GetKind() != kNodeSystemBankMultisetup) objects.push_back(o->Entry());
  }
  for (const CCorvelTocEntry& entry : objects) {
    if (source.empty()) break;
    const int32_t status =
        ExtractObject(*this, entry, new CCorvelPCFile(source), dragged.size() > 1 || large, progress);
    if (status == kCorvelCancelled) break;
  }
  return kDropCopy;
}

int CCorvelSystemFolderUiBridge::OnDropK7CdObjects(const std::vector<CCorvelUiBridge*>& list) {
  auto* first = dynamic_cast<CorvelK7CdBankObjectNode*>(FirstNode(list));
  if (!first) return kDropCopy;
  CorvelK7CdBankNode* bank = CorvelCdBankAbove(first);
  if (!bank) return kDropCopy;
  // The drive must still hold its one volume and the bank's file be there.
  const std::shared_ptr<CCvFSVolume> volume = CorvelReachLegacyVolume(bank);
  if (!volume) return kDropCopy;
  {
    std::unique_ptr<CorvelCdBankFile> check{bank->OpenBankFile()};
    if (!check || !check->Open(kCorvelOpenRead)) return kDropCopy;
    check->Close();
  }
  const std::vector<CCorvelUiBridge*> dragged = list;
  HeldProgress progress(*this);
  std::vector<CCorvelTocEntry> objects;
  for (CCorvelUiBridge* b : dragged)
    if (auto* o = b ? dynamic_cast<CorvelK7CdBankObjectNode*>(b->Node()) : nullptr; o && CorvelCdBankAbove(o) == bank)
      objects.push_back(o->Entry());
  for (const CCorvelTocEntry& entry : objects) {
    CorvelCdBankFile* file = bank->OpenBankFile();
    if (!file) continue;
    const int32_t status = ExtractObject(*this, entry, file,
                                         dragged.size() > 1 || bank->FileLength() > kProgressFromBytes, progress);
    if (status == kCorvelCancelled) break;
  }
  return kDropCopy;
}

int CCorvelSystemFolderUiBridge::OnDropK7CdBanks(const std::vector<CCorvelUiBridge*>& list) {
  if (!dynamic_cast<CorvelK7CdBankNode*>(FirstNode(list))) return kDropCopy;
  const std::vector<CCorvelUiBridge*> dragged = list;
  std::vector<CorvelK7CdBankNode*> banks;
  for (CCorvelUiBridge* b : dragged)
    if (auto* n = b ? dynamic_cast<CorvelK7CdBankNode*>(b->Node()) : nullptr) banks.push_back(n);
  if (!CorvelReachLegacyVolume(banks.front())) return kDropCopy;
  HeldProgress progress(*this);
  const std::u16string folderName = Node() ? Node()->Name() : std::u16string();
  for (CorvelK7CdBankNode* bank : banks) {
    const fs::path target = MakeTargetPath(bank->Name(), bank->TypeTag());
    std::unique_ptr<CorvelCdBankFile> file{bank->OpenBankFile()};
    if (!file || !file->Open(kCorvelOpenRead)) continue;
    progress.SetText(CorvelFormatString(kStrCopying, {bank->Name(), folderName}));
    const int64_t length = file->GetSize();
    CorvelProgressClient* bar = dragged.size() > 1 || length > kProgressFromBytes ? progress.Client() : nullptr;
    if (bar) bar->Begin(static_cast<int32_t>(length), true);
    // Copied under a hidden name and renamed when whole: a cancelled or
    // failed copy leaves nothing behind.
    CCvSafeBankWrite write(target);
    bool cancelled = false;
    const int32_t status = write.Write([&](CCorvelStream* out) {
      std::vector<char> piece(64 * 1024);
      for (int64_t done = 0; done < length;) {
        const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(static_cast<int64_t>(piece.size()), length - done));
        const int32_t got = file->Read(piece.data(), want);
        if (got <= 0) return false;
        out->Write(piece.data(), static_cast<uint32_t>(got));
        if (out->GetStatus() != kCorvelOk) return false;
        done += got;
        if (bar && bar->SetPosition(static_cast<int32_t>(done))) {
          cancelled = true;
          return false;
        }
      }
      return true;
    });
    file->Close();
    if (status == kCorvelOk && write.Commit() && Node()) Node()->RefreshPopulated(true);
    if (bar) bar->End();
    if (cancelled) break;
  }
  return kDropCopy;
}

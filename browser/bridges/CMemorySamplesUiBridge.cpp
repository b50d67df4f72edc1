/*
 * Drives the list of the memory's samples: its columns and sorting, deletion, export, external
 * editing and the dropping of audio files. The constructor binds the menu commands to their
 * handlers, most of which start from the current selection. Deletion first looks up which presets
 * use a sample and asks about each one in use, then passes the agreed ones to DeleteObjects.
 * Export writes files one by one, while dropped audio goes to the instrument bridge's import. The
 * processing commands are bound here too, but they run through RunSampleCommand.
 */
#include "browser/bridges/CMemorySamplesUiBridge.h"

#include <cmath>
#include <set>

#include "app/BusyCursor.h"
#include "browser/CorvelFileTypes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelExternalEditLink.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "commands/K7LoadMergeCommands.h"
#include "host/hub/CorvelNexus.h"
#include "platform/CorvelProgressClient.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelSample.h"

namespace {
const CCorvelSample* SampleOf(const CorvelNode* node) {
  const auto* n = dynamic_cast<const CorvelMemorySampleNode*>(node);
  return n ? n->GetSample() : nullptr;
}

// Compares one quantity of the two nodes' bank samples; equal unless both are there.
template <typename Key>
int CompareSamples(const CorvelNode* a, const CorvelNode* b, bool ascending, Key key) {
  const CCorvelSample* x = SampleOf(a);
  const CCorvelSample* y = SampleOf(b);
  if (!x || !y) return 0;
  const auto kx = key(*x), ky = key(*y);
  // Uses only the less-than operator and no subtraction, so large keys cannot overflow. Rates of
  // 44100 and 48000 give -1 ascending and 1 descending.
  const int r = kx < ky ? -1 : ky < kx ? 1 : 0;
  return ascending ? r : -r;
}
int Channels(const CCorvelSample& s) { return s.IsStereo() ? 2 : 1; }

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string Num(int64_t n) { return QString::number(n).toStdU16String(); }

constexpr int kMsgSampleInUse = 143;
constexpr int kMsgUnusedSamples = 140;
constexpr int kStrAllInUse = 141;
constexpr int kMsgFileExists = 199;
constexpr int kStrExportTitle = 120;
constexpr int kStrExporting = 429;
constexpr int kStrMoreSamples = 276;
constexpr int kStrLocateEditor = 253;
constexpr int kStrEditorFilter = 238;
constexpr int kIdsYesToAll = 1208, kIdsNoToAll = 1209;
constexpr int kIdsSkip = 1256, kIdsOverwrite = 1205, kIdsOverwriteAll = 1212;
constexpr int kRawImportDropMenu = 1263;
// Longest path, in UTF-16 units, that a file drop passes on to the import.
constexpr size_t kShellPath = 260;
constexpr int kUnusedNamesShown = 36;
constexpr size_t kUnusedNameChars = 28;

// While no runner is set, OnExport falls back to a plain folder dialog.
CorvelSampleExportDialogRunner& ExportDialog() {
  static CorvelSampleExportDialogRunner runner;
  return runner;
}

// Rich-text list pieces: names are escaped, the tabs and breaks are control words.
const char16_t kTab[] = u"\\tab ";
const char16_t kBreak[] = u"\\tab\\par ";
// Stands for the list while the message's own arguments are put in.
const char16_t kListMark[] = u"@@list@@";

// The message with its escaped arguments and the list of rich text in place of the mark.
std::u16string MessageWithList(int id, std::vector<std::u16string> args, const std::u16string& list) {
  // The mark goes in as the last argument, so a message's list comes after its own arguments:
  // second in the sample-in-use message, first in the one about unused samples.
  args.push_back(kListMark);
  std::u16string text = CorvelFormatMessage(id, args);
  if (const size_t at = text.find(kListMark); at != std::u16string::npos)
    text.replace(at, std::char_traits<char16_t>::length(kListMark), list);
  return text;
}

// Returns the payload's own list, not a copy. A missing list and an empty one both come back as
// null, so callers need a single check.
const std::vector<CCorvelUiBridge*>* DraggedList(const QByteArray& data) {
  const std::vector<CCorvelUiBridge*>* list = CCorvelUiBridgeDataSource::FromPayload(data);
  return list && !list->empty() ? list : nullptr;
}

bool IsImportType(CorvelTag t) {
  return t == CorvelMakeTag("MP3 ") || t == CorvelMakeTag("REX2") || t == CorvelMakeTag("WAVE") ||
         t == CorvelMakeTag("AIFF");
}
}  // namespace

void CorvelSetSampleExportDialog(CorvelSampleExportDialogRunner runner) { ExportDialog() = std::move(runner); }

// Aims at about 12 rows per column, with at least one column; a limit of 0 means no limit. 17
// entries give 1 column, 18 give 2, and 100 give 8, or 3 when the limit is 3.
int CorvelMessageListColumns(int count, int most) {
  int c = static_cast<int>(std::lround(count / 12.0));
  c = std::max(c, 1);
  return most > 0 ? std::min(c, most) : c;
}

CMemorySamplesUiBridge::CMemorySamplesUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : CMemoryFolderUiBridge(node, owner, map) {
  contextMenuId = 113;
  objectMenuId = 112;
  dropMenuId = kRawImportDropMenu;
  objectWord = 345;
  CorvelCommandMap& m = Commands();
  m.Add({kCmdDeleteUnusedSamples, [this] { OnDeleteUnused(); }, nullptr, nullptr, nullptr});
  m.Add({kCmdExportSamples, [this] { OnExport(); }, [this] { return CanExport(); }, nullptr, nullptr});
  m.Add({kCmdExternalEdit, [this] { OnExternalEdit(); }, [this] { return CanExport(); }, nullptr, nullptr});
  // The id is captured by value because the loop variable is gone by the time a command runs.
  for (int id : {kCmdBatchNormalize, kCmdBatchReverse, kCmdBatchSwapChannels, kCmdBatchAdjustGain, kCmdBatchDcFilter,
                 kCmdBatchSampleRate, kCmdBatchTimex, kCmdBatchPitchShift, kCmdBatchBitReduction, kCmdBatchToMono,
                 kCmdBatchToStereo, kCmdBatchBeatAnalysis, kCmdBatchSpectramesh, kCmdBatchCentrisol})
    m.Add({id, [this, id] { RunSampleCommand(id); }, [this, id] { return CanRunSampleCommand(id); }, nullptr,
           nullptr});
}

// The order of these entries sets the column numbers that GetCompareFunction switches on, so the
// two must change together.
int CMemorySamplesUiBridge::InsertColumns(QTreeWidget* list) {
  return CorvelSetListColumns(list, {{407, 150},
                                     {411, 60},
                                     {418, 130},
                                     {408, 50, Qt::AlignRight},
                                     {423, 80, Qt::AlignHCenter},
                                     {431, 100, Qt::AlignRight}});
}

CCorvelUiBridge::CompareFunction CMemorySamplesUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareNames;
    case 1: return &CompareNumbers;
    case 2: return &CompareCategories;
    case 3: return &CompareSizes;
    case 4: return &CompareChannels;
    case 5: return &CompareRates;
    default: return nullptr;
  }
}

int CMemorySamplesUiBridge::CompareSizes(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  // Sorts by the size over both channels. Widening before the multiplication matters:
  // 1,500,000,000 bytes per channel in stereo make 3,000,000,000, which a 32-bit int cannot hold.
  return CompareSamples(a, b, ascending,
                        [](const CCorvelSample& s) { return static_cast<int64_t>(s.bytesPerChannel) * Channels(s); });
}

int CMemorySamplesUiBridge::CompareChannels(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  return CompareSamples(a, b, ascending, Channels);
}

int CMemorySamplesUiBridge::CompareRates(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  return CompareSamples(a, b, ascending, [](const CCorvelSample& s) { return s.rate; });
}

// --- delete --------------------------------------------------------------------------

std::vector<CCorvelUiBridge*> CMemorySamplesUiBridge::ConfirmDelete(const std::vector<CCorvelUiBridge*>& selection) const {
  // Collects the bridges that may be deleted, in selection order. A sample no preset uses passes
  // without a question.
  std::vector<CCorvelUiBridge*> kept;
  CorvelInstrumentNode* memory = FindInstrumentNode();
  CorvelNode* presets = memory ? memory->FindMemoryFolder(kTagPreset) : nullptr;
  // Set by Yes to All. The lookup of users is then skipped, so the set stays empty and the
  // remaining samples pass as if unused.
  bool askNoMore = false;
  for (CCorvelUiBridge* b : selection) {
    auto* sample = b ? dynamic_cast<CorvelMemorySampleNode*>(b->Node()) : nullptr;
    std::set<uint16_t> users;
    if (sample && !askNoMore) sample->FindPresetsUsingSample(&users);
    // Past this check the sample pointer is not null, since only a real sample can have filled the
    // set.
    if (users.empty()) {
      kept.push_back(b);
      continue;
    }
    const int columns = CorvelMessageListColumns(static_cast<int>(users.size()), 0);
    std::u16string list;
    int written = 0;
    for (uint16_t p : users) {
      CorvelNode* node = presets ? presets->FindChildByNumber(p) : nullptr;
      CCorvelUiBridge* ui = FindBridge(node);
      // A preset without a bridge has no name to show and is not counted, so the rows stay even.
      if (!ui) continue;
      list += kTab + K7EscapeRichText(ui->GetDisplayName());
      if (++written % columns == 0) list += kBreak;
    }
    // Closes a last row that is not full: 21 names in 2 columns leave one name over after ten
    // rows.
    if (written % columns != 0) list += kBreak;
    const std::u16string text = MessageWithList(kMsgSampleInUse, {sample->Name()}, list);
    // No is both the default and the cancel answer, so dismissing the box spares the sample.
    const int answer = ShowMessageBox(text, 0, CorvelSystemIcon::kQuestion,
                                      {kIdsYes, kIdsNo | kMsgBoxDefault | kMsgBoxCancel, kIdsYesToAll, kIdsNoToAll});
    if (answer == kIdsYes) {
      kept.push_back(b);
    } else if (answer == kIdsYesToAll) {
      kept.push_back(b);
      askNoMore = true;
    } else if (answer == kIdsNoToAll) {
      // Ends the whole round: samples already agreed to are still returned, but the rest of the
      // selection is left out, whether used or not.
      break;
    }
  }
  return kept;
}

void CMemorySamplesUiBridge::OnDelete() {
  const std::vector<CCorvelUiBridge*> kept = ConfirmDelete(Selection());
  if (!kept.empty()) DeleteObjects(kept);
}

// Copies first, while the samples still exist. Those the user then declines to delete have been
// copied all the same.
void CMemorySamplesUiBridge::OnCut() {
  OnCopy();
  OnDelete();
}

// Works on the whole bank, whatever is selected, and asks once for all the samples found.
void CMemorySamplesUiBridge::OnDeleteUnused() {
  CorvelNexus* hub = Hub();
  if (!hub) return;
  std::set<int> unused;
  int64_t bytes = 0;
  {
    // The inner block ends this busy cursor as soon as the search is done.
    BusyCursor busy(500);
    hub->FindUnusedSamples(&unused, &bytes);
  }
  BusyCursor wait(0);
  if (unused.empty()) {
    ShowMessageBox(CorvelString(kStrAllInUse), 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel});
    return;
  }
  const int count = static_cast<int>(unused.size());
  // At most 3 columns here, reached from 30 samples on, as 30 / 12 = 2.5 rounds up.
  const int columns = CorvelMessageListColumns(count, 3);
  std::vector<CCorvelUiBridge*> doomed;
  std::u16string list;
  int written = 0;
  bool more = false;
  for (int number : unused) {
    // The range is checked before the cast, because 65536 would wrap to 0 and find a different
    // sample.
    CorvelNode* node = Node() && number >= 0 && number <= 0xFFFF ? Node()->FindChildByNumber(static_cast<uint16_t>(number)) : nullptr;
    CCorvelUiBridge* ui = FindBridge(node);
    if (!ui) continue;
    // Each sample with a bridge is marked for deletion, including those whose names no longer fit
    // in the message.
    doomed.push_back(ui);
    if (written < kUnusedNamesShown) {
      std::u16string name = ui->GetDisplayName();
      // Cut before escaping, so that the cut cannot fall inside an escape sequence.
      if (name.size() > kUnusedNameChars) name.resize(kUnusedNameChars);
      list += kTab + K7EscapeRichText(name);
      if (++written % columns == 0) list += kBreak;
    } else if (!more) {
      // Lets the closing line about further samples be added once only, however many follow.
      more = true;
      if (written % columns != 0) list += kBreak;
      list += kTab + K7EscapeRichText(CorvelFormatString(kStrMoreSamples, {Num(count)})) + kBreak;
    }
  }
  if (!more && written % columns != 0) list += kBreak;
  const std::u16string text = MessageWithList(kMsgUnusedSamples, {}, list);
  if (ShowMessageBox(text, 0, CorvelSystemIcon::kQuestion, {kIdsYes | kMsgBoxDefault, kIdsNo | kMsgBoxCancel}) ==
      kIdsYes)
    DeleteObjects(doomed);
}

// --- export and external edit --------------------------------------------------------

bool CMemorySamplesUiBridge::CanExport() const {
  // This check also enables external editing and, through CanRunSampleCommand, the processing
  // commands. One read-only node in the selection is enough to refuse.
  const std::vector<CCorvelUiBridge*> sel = Selection();
  if (!IsValid(sel)) return false;
  for (const CCorvelUiBridge* b : sel)
    if (b && b->Node() && b->Node()->HasFlag(kNodeReadOnly)) return false;
  return true;
}

// Returns the number of files written, which is 0 when the user leaves the dialog. Files written
// before a cancel stay on disk.
int CMemorySamplesUiBridge::OnExport() {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  if (!IsValid(sel)) return 0;
  const std::filesystem::path start = CCorvelInstrumentUiBridge::SettingsFolderValue(u"Export Directory", u"");
  const std::u16string title = CorvelFormatString(kStrExportTitle, {Num(static_cast<int64_t>(sel.size()))});
  CorvelBridgeFrame* frame = GetMainFrame();
  QWidget* owner = frame ? frame->Window() : nullptr;
  std::filesystem::path folder;
  int format = 0;
  if (ExportDialog()) {
    if (!ExportDialog()(owner, title, start, &folder, &format)) return 0;
  } else {
    // This dialog yields only a folder, so the format stays 0.
    CorvelFileDialogRequest r;
    r.kind = CorvelFileDialogRequest::kFolder;
    r.title = Q(title);
    r.initial = start;
    const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(owner, r);
    if (chosen.empty()) return 0;
    folder = chosen.front();
  }
  // The format packs two choices: 0 is WAV and 1 AIFF at width 3, 2 is WAV and 3 AIFF at width 2.
  const bool wave = format == 0 || format == 2;
  const int32_t width = format >= 2 ? 2 : 3;
  CorvelProgressClient* progress = Hub() ? Hub()->progress : nullptr;
  if (frame) {
    frame->SetProgressText(Q(CorvelString(kStrExporting)));
    frame->RepaintNow();
  }
  if (progress) progress->Begin(static_cast<int32_t>(sel.size()), true);
  int written = 0;
  bool overwriteAll = false;
  for (CCorvelUiBridge* b : sel) {
    auto* node = b ? dynamic_cast<CorvelMemorySampleNode*>(b->Node()) : nullptr;
    bool last = false;
    if (node) {
      const std::u16string file = CorvelExportFileName(node->Name(), wave ? u".wav" : u".aif");
      const std::filesystem::path path = folder / file;
      std::error_code ec;
      bool write = true;
      // The error code overload does not throw; a check that fails counts as no file there. Since
      // each file is checked just before its writing, two selected samples of the same name also
      // meet here, and the second one asks.
      if (std::filesystem::exists(path, ec) && !overwriteAll) {
        const int answer = CorvelShowMessage(kMsgFileExists, CorvelSystemIcon::kQuestion,
                                             {kIdsSkip | kMsgBoxDefault, kIdsOverwrite, kIdsOverwriteAll,
                                              kIdsCancel | kMsgBoxCancel},
                                             {file});
        overwriteAll = answer == kIdsOverwriteAll;
        write = answer == kIdsOverwrite || overwriteAll;
        // Skip passes over this file alone; any other answer that does not write ends the export
        // after it.
        last = answer != kIdsSkip && !write;
      }
      // The old file gives way only to a whole new one.
      if (CCorvelSample* s = write ? node->GetSample() : nullptr)
        written += CorvelWriteSampleFile(*s, path, wave, width) ? 1 : 0;
    }
    // The step is taken before the cancel answer is looked at, so the current sample is counted
    // either way.
    if ((progress && progress->Step()) || last) break;
  }
  // Reached after a cancelled export as well, so the chosen folder is remembered as the next
  // starting point.
  CCorvelInstrumentUiBridge::WriteSettingsFolderValue(u"Export Directory", folder);
  if (frame) frame->RefreshSystemFolder(folder);
  if (progress) progress->End();
  return written;
}

void CMemorySamplesUiBridge::OnExternalEdit() {
  // The editor is asked for only while none is stored; the choice is saved and used from then on.
  std::filesystem::path editor = CCorvelInstrumentUiBridge::SettingsFolderValue(u"Audio Editor", u"");
  CorvelBridgeFrame* frame = GetMainFrame();
  if (editor.empty()) {
    CorvelFileDialogRequest r;
    r.kind = CorvelFileDialogRequest::kOpen;
    r.title = Q(CorvelString(kStrLocateEditor));
    r.filter = Q(CorvelString(kStrEditorFilter));
    const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(frame ? frame->Window() : nullptr, r);
    if (chosen.empty()) return;
    if (frame) frame->RepaintNow();
    editor = chosen.front();
    CCorvelInstrumentUiBridge::WriteSettingsFolderValue(u"Audio Editor", editor);
  }
  const std::vector<CCorvelUiBridge*> sel = Selection();
  if (editor.empty() || !IsValid(sel)) return;
  BusyCursor busy(500);
  for (CCorvelUiBridge* b : sel)
    if (auto* node = b ? dynamic_cast<CorvelMemorySampleNode*>(b->Node()) : nullptr) CorvelStartExternalEdit(node, editor);
}

// --- drops ---------------------------------------------------------------------------

void CMemorySamplesUiBridge::RegisterDropHandlers() {
  CorvelAddMergeDrop(this, kNodeSystemBankSample);
  CorvelAddMergeDrop(this, kNodeK7CdBankSample);
  // Looks the instrument's bridge up at each use instead of holding a pointer to it, and gives
  // null when there is none.
  auto memory = [this] { return dynamic_cast<CCorvelInstrumentUiBridge*>(FindBridge(FindInstrumentNode())); };

  DropHandler audioFiles;
  audioFiles.canAccept = [this](const QByteArray& data) {
    const auto* list = DraggedList(data);
    // The limit is tested for the whole list, so a drop that would not fit is refused before
    // anything is imported.
    if (!list || !Hub() || Hub()->WouldExceedSampleLimit(static_cast<int>(list->size()))) return 0;
    // The menu id is one field for the whole bridge, so both audio handlers set it again whenever
    // they accept a drag.
    dropMenuId = kRawImportDropMenu;
    return static_cast<int>(kDropCopy);
  };
  audioFiles.drop = [memory](const QByteArray& data, int, int) {
    const auto* list = DraggedList(data);
    if (!list) return false;
    BusyCursor busy(0);
    std::vector<std::u16string> paths;
    for (CCorvelUiBridge* b : *list)
      if (b && b->Node()) paths.push_back(b->Node()->GetPath());
    // The drop still counts as handled when there is nothing to import; only an unusable payload
    // returns false.
    if (CCorvelInstrumentUiBridge* m = memory(); m && !paths.empty()) m->ImportAudioFiles(paths, false, true);
    return true;
  };
  AddDropHandler(CorvelNodeFormatOfKind(kNodeSystemAudioFile), audioFiles);

  DropHandler shellFiles;
  shellFiles.canAccept = [this, memory](const QByteArray& data) {
    const std::vector<std::u16string> files = CorvelLocalFilesOfUriList(data);
    CCorvelInstrumentUiBridge* m = memory();
    if (files.empty() || !m) return 0;
    // The first file's extension decides for the whole drop.
    const char16_t* ext = FindExtension(files.front().c_str());
    if (!ext || !IsImportType(FileTypeFromExtension(ext))) return 0;
    // Added up in 64 bits and compared with the limit, so a drop that exactly fills the bank is
    // still taken.
    if (m->SampleCount() + static_cast<int64_t>(files.size()) > CCorvelInstrumentUiBridge::kSampleLimit) return 0;
    dropMenuId = kRawImportDropMenu;
    return static_cast<int>(kDropCopy);
  };
  shellFiles.drop = [memory](const QByteArray& data, int, int) {
    std::vector<std::u16string> files;
    // Paths over the length limit are left out one by one; the drop fails only when none remains.
    for (const std::u16string& f : CorvelLocalFilesOfUriList(data))
      if (f.size() <= kShellPath) files.push_back(f);
    CCorvelInstrumentUiBridge* m = memory();
    if (files.empty() || !m) return false;
    m->ImportAudioFiles(files, false, true);
    return true;
  };
  AddDropHandler(QStringLiteral("text/uri-list"), shellFiles);
}

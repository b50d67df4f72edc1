/*
 * Carries out the bank-level commands of the instrument node: new, open, merge, save, export,
 * import, audition, undo and MIDI mode. BuildCommandTable ties command ids to lambdas that call
 * the handlers here, so control enters mostly through that table. A load passes through LoadBank
 * or LoadCdBank and then AfterLoad, which settles title, undo history and node tree; a save ends
 * in WriteBank, which branches to SaveRomImage for ROM sets. The bank and its modified flag belong
 * to the hub, which the methods fetch anew through Hub() and test for null. QuerySaveChanges has
 * to run before the bank in memory is replaced, and a false from it ends the command.
 */
#include "browser/bridges/CCorvelInstrumentUiBridge.h"

#include <QString>
#include <set>

#include "app/CorvelWindowUtils.h"
#include "app/BusyCursor.h"
#include "app/CRegistryKey.h"
#include "app/CorvelAppSettings.h"
#include "app/CorvelDoc.h"
#include "app/CorvelFileTypes.h"
#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "commands/K7LoadMergeCommands.h"
#include "commands/K7ObjectCommands.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "host/hub/CorvelNexus.h"
#include "samples/CorvelSample.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CvSafeBankWrite.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelGuidText.h"
#include "platform/CorvelPCFile.h"
#include "resources/CorvelResources.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string Num(int64_t n) { return QString::number(n).toStdU16String(); }

// Changes A to Z alone and leaves other letters as they are, so extension tests do not depend on
// the locale.
std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}
// Gives the extension without its dot and in lower case: "Piano.TQB" yields "tqb", and a name
// without an extension yields an empty text.
std::u16string ExtensionOf(const std::filesystem::path& p) {
  std::u16string e = p.extension().u16string();
  if (!e.empty() && e.front() == u'.') e.erase(0, 1);
  return LowerAscii(e);
}
std::u16string FileNameOf(const std::filesystem::path& p) { return p.filename().u16string(); }

std::u16string SettingsPath() { return CorvelAppRegistryPath() + kCorvelSettingsKey; }

// The fallback goes to ReadString, so the caller decides what an unset folder means: the user's
// company folder for banks, an empty path for imports.
std::filesystem::path SettingsFolder(const char16_t* name, const std::u16string& fallback) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  return std::filesystem::path(key.ReadString(name, fallback));
}
std::filesystem::path BankDirectory() { return SettingsFolder(u"Bank Directory", GetUserCompanyFolder().u16string()); }

// A key that cannot be opened for writing is passed over silently: a folder that is not remembered
// is no reason to fail the open or save that chose it.
void WriteSettingsFolder(const char16_t* name, const std::filesystem::path& folder) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(SettingsPath());
  if (key.IsOpen()) key.WriteString(name, folder.u16string());
}

// Begins with a space because NotYetAvailable appends it directly to the name of the feature.
const char16_t kNotYet[] = u" is not available in this version of the program yet.";

constexpr int kMsgSaveChanges = 197;
constexpr int kMsgFileMissing = 162;
constexpr int kMsgNotABank = 148;
constexpr int kMsgBankDamaged = 1352;
constexpr int kMsgMergeItself = 249;
constexpr int kMsgUnusedSamples = 108;
constexpr int kMsgCannotSave = 184;
}  // namespace

// 38 is 32 hex digits, 4 hyphens and 2 braces. The length is tested first, so front() and back()
// are not reached on an empty text.
bool CorvelIsBracedGuid(const std::u16string& text) {
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  CorvelGuid g;
  return CorvelGuidFromString(text, &g);
}

// Judges by the name alone, without opening the file: the extension must be "reg" and the stem a
// GUID in braces.
bool IsRomExportUnlocked(const std::filesystem::path& path) {
  return ExtensionOf(path) == u"reg" && CorvelIsBracedGuid(path.stem().u16string());
}

// The file name decides the format. A ".reg" file whose stem is no braced GUID falls through to
// the own format, as does a name with an unknown extension or none.
int CorvelWriteModeOfPath(const std::filesystem::path& path) {
  const std::u16string ext = ExtensionOf(path);
  if (ext == u"k7b") return kSaveModeLegacy;
  if (ext == u"b7k") return kSaveModeFloppy;
  if (IsRomExportUnlocked(path)) return kSaveModeRom;
  return kSaveModeOwn;
}

// The base class gets the node first, because Hub() reads it back through Node() when the preview
// is given its hub.
CCorvelInstrumentUiBridge::CCorvelInstrumentUiBridge(CorvelInstrumentNode* node, CCorvelUiBridge* owner,
                                                     CCorvelUiBridgeMap* map)
    : CCorvelUiBridge(node, owner, map) {
  SetNameFromString(kIdsApplicationName);
  contextMenuId = 168;
  objectMenuId = 263;
  dropMenuId = 167;
  preview_.SetHub(Hub());
  // What a load reports (a damaged bank, missing pool files) reaches the user.
  K7SetLoadMessageSink(&CorvelShowLoadMessage);
  // The lambdas in the table capture this, so the table must not be used after the bridge is gone.
  BuildCommandTable();
  SetViewClass(CorvelViewClassNamed("CCorvelMultisetupView"));
}

CCorvelInstrumentUiBridge::~CCorvelInstrumentUiBridge() { preview_.Close(); }

// The cast is unchecked; it holds because the constructor accepts nothing but a
// CorvelInstrumentNode.
CorvelInstrumentNode* CCorvelInstrumentUiBridge::Instrument() const {
  return static_cast<CorvelInstrumentNode*>(Node());
}
CorvelNexus* CCorvelInstrumentUiBridge::Hub() const { return Instrument() ? Instrument()->Hub() : nullptr; }

// Asks for the selection anew on each call, so what a command's enable test saw may have changed
// by the time its action runs. That is why the handlers test the list again.
std::vector<CCorvelUiBridge*> CCorvelInstrumentUiBridge::QuerySelection() const {
  std::vector<CCorvelUiBridge*> list;
  SelectionQuery(&list);
  return list;
}

// --- asking, opening and merging -------------------------------------------------------

bool CCorvelInstrumentUiBridge::QuerySaveChanges() {
  CorvelNexus* hub = Hub();
  // With no hub or an unmodified bank there is nothing to lose, so the caller goes on without a
  // question.
  if (!hub || !hub->modified) return true;
  const int answer = CorvelShowMessage(kMsgSaveChanges, CorvelSystemIcon::kQuestion,
                                       {kIdsYes | kMsgBoxDefault, kIdsNo, kIdsCancel | kMsgBoxCancel});
  // Yes counts only if the save succeeds. If Save falls back to the file dialog and the user
  // cancels it, false comes back and the calling command stops with the bank still open.
  if (answer == kIdsYes) return Save();
  return answer == kIdsNo;
}

bool CCorvelInstrumentUiBridge::OpenPath(const std::filesystem::path& path, bool merge) {
  // A merge keeps the bank in memory, so the question about unsaved changes is asked for a plain
  // open only.
  if (!merge && !QuerySaveChanges()) return false;
  BusyCursor busy(500);
  const bool ok = LoadBank(path, merge);
  // Runs after a failure too: LoadBank may have returned with removal hints suppressed, and
  // AfterLoad is what switches them on again.
  AfterLoad(ok, merge, true);
  return ok;
}

// Routes by node kind: a bank file on disk is loaded by its path, a CD bank by its node.
bool CCorvelInstrumentUiBridge::OpenNode(CorvelNode* node, bool merge) {
  if (!merge && !QuerySaveChanges()) return false;
  if (node && node->GetKind() == kNodeSystemTqFile) {
    const bool ok = LoadBank(std::filesystem::path(node->GetPath()), merge);
    AfterLoad(ok, merge, true);
    return ok;
  }
  if (node && node->GetKind() == kNodeK7CdBank) {
    const bool ok = LoadCdBank(static_cast<CorvelK7CdBankNode*>(node), merge);
    // The last argument is false because a CD bank is loaded by device and name, not by a file
    // path that a recent list could reopen.
    AfterLoad(ok, merge, false);
    return ok;
  }
  // A null node or another kind counts as a failed load and goes through the same closing steps.
  AfterLoad(false, merge, false);
  return false;
}

// The checks run before the frame, the hub or the views are touched, each returning false after
// its own message. Once they have passed, the browser history is reset and the load command
// submitted. AfterLoad must follow whatever the result.
bool CCorvelInstrumentUiBridge::LoadBank(const std::filesystem::path& given, bool merge) {
  CorvelNexus* hub = Hub();
  CorvelBridgeFrame* frame = GetMainFrame();
  if (!hub) return false;
  std::error_code ec;
  std::filesystem::path path = given;
  // A bank saved into a folder of its own name is opened by the folder's path too.
  if (!std::filesystem::exists(path, ec) || std::filesystem::is_directory(path, ec)) {
    // For a folder "Banks/Piano.tqb" this gives "Banks/Piano.tqb/Piano.tqb". A path that does not
    // exist takes the same branch and ends in the error, as does one ending in a separator, which
    // has no file name.
    const std::filesystem::path inner = path / path.filename();
    if (path.has_filename() && std::filesystem::is_regular_file(inner, ec)) {
      path = inner;
    } else {
      // Names the path as the caller gave it, not the inner one that was tried.
      CorvelShowError(kMsgFileMissing, {given.u16string()});
      return false;
    }
  }
  std::vector<std::u16string> bankTypes, audioTypes;
  BuildExtensionLists(&bankTypes, &audioTypes);
  if (!ItemHasListedExtension(path, bankTypes)) {
    CorvelShowError(kMsgNotABank, {path.u16string()});
    return false;
  }
  // The file is read as far as its table of contents before anything of the
  // bank in memory is let go: a file that is no bank leaves it open.
  {
    // The braces end the life of this file object before the load command is submitted for the
    // same path.
    CCorvelPCFile file(path);
    const int32_t checked = CCorvelDataManager::CheckBankFile(&file);
    if (checked != kCorvelOk) {
      // A file of a foreign kind and a bank with a faulty structure get different messages; each
      // code other than kCorvelNotABank counts as damage.
      CorvelShowError(checked == kCorvelNotABank ? kMsgNotABank : kMsgBankDamaged, {path.u16string()});
      return false;
    }
  }
  // The same file under another spelling of its path is the same bank.
  if (merge && std::filesystem::equivalent(path, std::filesystem::path(hub->fileName), ec) && !ec) {
    // Reached only when the comparison itself worked. If hub->fileName names no existing file,
    // equivalent returns false or sets ec, and the merge goes on either way.
    CorvelShowError(kMsgMergeItself, {path.u16string()});
    return false;
  }
  if (frame) {
    frame->ResetHistory();
    frame->SetProgressText(Q(CorvelFormatString(merge ? 425 : 424, {FileNameOf(path)})));
    // Stays in force after this method returns; AfterLoad lifts it once the tree has been rebuilt.
    frame->SetSuppressRemovalHints(true);
  }
  // Has to precede Submit, so that the receivers hear of the change while the old contents are
  // still in memory.
  BroadcastHint(kHintBeforeMemoryReplaced, 0);
  auto* command = new K7LoadFileObjectsCommand(hub, merge, false);
  // A merge adds to a bank that stays, so it can be undone and marks the document as changed. An
  // open replaces the bank, and AfterLoad clears the undo history instead.
  command->undoable = merge;
  command->modifiesDocument = merge;
  command->path = path.u16string();
  return hub->Submit(command, true);
}

// Follows the same order as LoadBank but without the path checks, since there is no file path to
// test.
bool CCorvelInstrumentUiBridge::LoadCdBank(CorvelK7CdBankNode* bank, bool merge) {
  CorvelNexus* hub = Hub();
  if (!hub || !bank) return false;
  BusyCursor busy(500);
  if (CorvelBridgeFrame* frame = GetMainFrame()) {
    frame->ResetHistory();
    frame->SetProgressText(Q(CorvelFormatString(merge ? 425 : 424, {bank->Name()})));
    frame->SetSuppressRemovalHints(true);
  }
  BroadcastHint(kHintBeforeMemoryReplaced, 0);
  auto* command = new K7LoadCdObjectsCommand(hub, merge, false);
  command->undoable = merge;
  command->modifiesDocument = merge;
  // Device, folder name and bank name together stand in for the path that the file command
  // carries.
  command->device = bank->Device();
  command->folderName = bank->FolderName();
  command->bankName = bank->Name();
  return hub->Submit(command, true);
}

void CCorvelInstrumentUiBridge::ExpandPresets() {
  CorvelBridgeFrame* frame = GetMainFrame();
  if (!frame || !Instrument()) return;
  if (CorvelNode* presets = Instrument()->FindMemoryFolder(kTagPreset)) frame->ExpandNode(presets);
}

// Common end of the loads, successful or not. The order counts: flags and title first, then the
// tree while removal hints are still suppressed, then the hints back on, and last the presets
// opened in the finished tree.
void CCorvelInstrumentUiBridge::AfterLoad(bool ok, bool merge, bool addToRecent) {
  CorvelNexus* hub = Hub();
  CorvelBridgeFrame* frame = GetMainFrame();
  if (frame) frame->RepaintNow();
  // After an open, memory matches the source, so the flag is cleared; after a merge it differs, so
  // the flag is set. A failed load leaves the flag as it was.
  if (ok && hub) hub->modified = merge;
  if (!merge) {
    // Undo steps belong to the bank they were made on, so an open drops them.
    if (hub) hub->ClearHistory();
    if (CCorvelDoc* doc = Document(); doc && hub)
      doc->SetPathName(std::filesystem::path(hub->fileName), ok && addToRecent);
    if (frame) frame->SetIdleTitle();
  }
  if (!ok && frame) {
    // The load may have stopped before it reset the browser history itself, so that is made up for
    // here, with the hints held back meanwhile.
    frame->SetSuppressRemovalHints(true);
    frame->ResetHistory();
  }
  if (merge) {
    OnRefresh();
  } else if (CorvelNode* node = Node()) {
    BusyCursor busy(100);
    // The children go first, then the populated flag is cleared, and only then is the node filled
    // again. With the flag still set, EnsurePopulated would take the node for filled and leave it
    // empty.
    node->DeleteChildrenAndNotify();
    node->SetFlags(0, kNodePopulated);
    node->EnsurePopulated();
    BroadcastHint(kHintNodeRefreshed, 0);
  }
  // Must be reached on each path through this method, or removal hints would stay off for later
  // edits.
  if (frame) frame->SetSuppressRemovalHints(false);
  if (ok) ExpandPresets();
}

// --- saving ----------------------------------------------------------------------------

int CCorvelInstrumentUiBridge::SampleCount() const {
  CorvelInstrumentNode* n = Instrument();
  CCorvelData* bank = n ? n->Bank() : nullptr;
  if (!bank || !bank->samples) return 0;
  // Slots of the sample table can be null, so GetCount() is not the number of samples: five slots
  // of which two are null count as 3.
  int present = 0;
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (bank->samples->GetAt(i)) ++present;
  return present;
}

bool CCorvelInstrumentUiBridge::IsRomBank() const {
  CorvelInstrumentNode* n = Instrument();
  CCorvelData* bank = n ? n->Bank() : nullptr;
  return bank && bank->romBank != 0;
}

// Writes straight to the current file only if its folder exists, the bank is no ROM bank and the
// extension is "tqb". Otherwise the user is asked for a name, so a bank opened from a "k7b" file
// is not overwritten in another format.
bool CCorvelInstrumentUiBridge::Save() {
  CorvelNexus* hub = Hub();
  if (!hub) return false;
  const std::filesystem::path path(hub->fileName);
  std::error_code ec;
  // A file name without a folder part has no parent path and therefore leads to the dialog. The
  // error code overload keeps an unreachable drive from throwing.
  const bool folderThere = path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), ec);
  if (folderThere && !hub->fileName.empty() && !IsRomBank() && ExtensionOf(path) == u"tqb")
    return WriteBank(path, kSaveModeOwn);
  return SaveAs(path, kSaveModeOwn);
}

// This and the two methods after it pass the helpers of the unnamed namespace on to code outside
// this source file.
std::filesystem::path CCorvelInstrumentUiBridge::BankDirectoryFolder() { return BankDirectory(); }
std::filesystem::path CCorvelInstrumentUiBridge::SettingsFolderValue(const char16_t* name,
                                                                     const std::u16string& fallback) {
  return SettingsFolder(name, fallback);
}
void CCorvelInstrumentUiBridge::WriteSettingsFolderValue(const char16_t* name, const std::filesystem::path& folder) {
  WriteSettingsFolder(name, folder);
}

void CCorvelInstrumentUiBridge::WriteBankDirectory(const std::filesystem::path& chosenFile) const {
  WriteSettingsFolder(u"Bank Directory", chosenFile.parent_path());
}

// The type sets the proposed extension, filter and title, not the format written. That follows
// from the name the dialog returns: an export for which "Piano.tqb" comes back is written in the
// own format and becomes the document's file.
bool CCorvelInstrumentUiBridge::SaveAs(const std::filesystem::path& current, int type) {
  const bool exporting = type == kSaveModeLegacy;
  std::filesystem::path proposed = current;
  // Swaps the extension for the one that suits the command: "Piano.k7b" is proposed as "Piano.tqb"
  // for Save As, and the reverse for an export.
  proposed.replace_extension(exporting ? ".k7b" : ".tqb");
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kSave;
  r.defaultExt = exporting ? QStringLiteral("k7b") : QStringLiteral("tqb");
  r.initial = proposed;
  r.filter = Q(CorvelString(exporting ? 243 : 242));
  r.title = Q(CorvelString(exporting ? 1219 : 1216));
  CorvelBridgeFrame* frame = GetMainFrame();
  const std::optional<std::filesystem::path> chosen = CCorvelSaveBankDialog::Run(frame ? frame->Window() : nullptr, r);
  // Cancelling counts as not saved, which also makes QuerySaveChanges hold back the command that
  // asked.
  if (!chosen) return false;
  if (frame) frame->RepaintNow();
  const bool ok = WriteBank(*chosen, CorvelWriteModeOfPath(*chosen));
  // The folder is remembered whether or not the write succeeded.
  WriteBankDirectory(*chosen);
  return ok;
}

// Works in a fixed order: the name test, the question about unused samples, then the writing. Both
// early returns leave the bank and the files as they were.
bool CCorvelInstrumentUiBridge::WriteBank(const std::filesystem::path& path, int mode) {
  CorvelNexus* hub = Hub();
  CorvelBridgeFrame* frame = GetMainFrame();
  if (!hub) return false;
  // The other modes skip this test; the limit concerns the sample-pool files that are named after
  // the bank.
  if (mode == kSaveModeOwn && !CCvSafeBankWrite::PoolNamesFit(path)) {
    // Appended piece by piece: GCC 12 warns falsely at -O3 on a literal added to a temporary.
    std::u16string text = u"\"";
    text += FileNameOf(path);
    text += u"\" cannot be saved: the name of a bank may have at most ";
    text += Num(static_cast<int64_t>(CCvSafeBankWrite::MaxPoolBankNameBytes(path)));
    text += u" bytes, so that the names of its sample-pool files (the name and \"SL000.kbl\") fit in ";
    text += Num(static_cast<int64_t>(CCvSafeBankWrite::kMaxNameBytes));
    text += u" bytes.";
    ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk});
    return false;
  }
  std::set<int> unused;
  int64_t bytes = 0;
  {
    BusyCursor busy(500);
    hub->FindUnusedSamples(&unused, &bytes);
  }
  if (!unused.empty()) {
    const int answer =
        CorvelShowMessage(kMsgUnusedSamples, CorvelSystemIcon::kQuestion,
                          {kIdsYes, kIdsNo | kMsgBoxDefault, kIdsCancel | kMsgBoxCancel},
                          {Num(static_cast<int64_t>(unused.size())), FormatByteSize(bytes, 1)});
    // Cancel gives up the whole save, while No goes on and writes the unused samples with the
    // rest.
    if (answer == kIdsCancel) return false;
    if (answer == kIdsYes) {
      // One undo step for all of them.
      CommandList deletions;
      for (int index : unused)
        deletions.push_back(std::make_unique<K7DeleteObjectCommand>(hub, kTagSample, static_cast<uint16_t>(index)));
      BusyCursor busy(500);
      // The deletions are carried out before the bank is written, so the file no longer holds
      // these samples. If the write then fails, they remain deleted in memory until the step is
      // undone.
      hub->Submit(new NestedCommand(kDeleteLabel, deletions), true);
    }
  }
  // Comes after the question about unused samples, so a ROM set can be trimmed in the same way.
  if (mode == kSaveModeRom) return SaveRomImage(path);
  if (frame) frame->SetProgressText(Q(CorvelFormatString(426, {FileNameOf(path)})));
  // SaveBank takes the address of this copy and may change it, so the error message and the
  // document use the path after the call, not the one asked for.
  std::filesystem::path written = path;
  if (!hub->SaveBank(&written, mode)) {
    CorvelShowWriteError(kMsgCannotSave, hub->saveError, {written.u16string()});
    return false;
  }
  // Legacy and floppy files are exports: the document keeps its own path and title, and later
  // saves do not go to the exported file.
  if (mode != kSaveModeLegacy && mode != kSaveModeFloppy) {
    if (CCorvelDoc* doc = Document()) doc->SetPathName(written, true);
    if (frame) frame->SetIdleTitle();
    BroadcastHint(kHintNodeRenamed, 0);
  }
  if (frame) frame->RefreshSystemFolder(path.parent_path());
  return true;
}

// The path is not written to. Its stem is the GUID under which the ROM set is registered for the
// machine, and the registry entry leads to the real folder.
bool CCorvelInstrumentUiBridge::SaveRomImage(const std::filesystem::path& path) {
  CorvelNexus* hub = Hub();
  CorvelBridgeFrame* frame = GetMainFrame();
  if (!hub) return false;
  // Informs only: there is a single button and the answer is not read.
  ShowMessageBox(u"The bank in memory is about to be made into a ROM sample set.", 0, CorvelSystemIcon::kWarning,
                 {kIdsOk | kMsgBoxCancel});
  const std::u16string id = path.stem().u16string();
  std::u16string filePath;
  CRegistryKey key(CorvelRegistryRoot::kLocalMachine);
  key.Open(std::u16string(kCorvelRomSetsKey) + id);
  // An unregistered set, a missing value and an empty value are treated alike, and nothing has
  // been written by then.
  if (!key.IsOpen() || !key.QueryString(u"FilePath", &filePath) || filePath.empty()) {
    CorvelShowError(kMsgCannotSave, {FileNameOf(path)});
    return false;
  }
  // Goes up two levels from the registered file: "D:/Sets/Grand/Data/a.bin" gives "D:/Sets/Grand".
  const std::filesystem::path folder = std::filesystem::path(filePath).parent_path().parent_path();
  CorvelGuid guid;
  const bool parsed = CorvelGuidFromString(id, &guid);
  if (frame) frame->SetProgressText(Q(CorvelFormatString(426, {FileNameOf(folder)})));
  // The tests stand in this order so that the GUID is not used unless it was parsed and
  // SaveRomBank is not called without an engine.
  const bool ok = parsed && hub->Engine() && hub->SaveRomBank(folder, guid);
  if (!ok) {
    // The document keeps the path of the bank it holds: nothing new was written.
    CorvelShowError(kMsgCannotSave, {FileNameOf(path)});
    return false;
  }
  // The document takes the path of the bank inside the set's folder, not that of the ".reg" name
  // chosen in the dialog.
  const std::filesystem::path written = BankPathInFolder(folder);
  if (CCorvelDoc* doc = Document()) doc->SetPathName(written, true);
  if (frame) {
    frame->SetIdleTitle();
    frame->RefreshSystemFolder(written.parent_path());
  }
  BroadcastHint(kHintNodeRenamed, 0);
  return true;
}

// --- auditions -------------------------------------------------------------------------

bool CCorvelInstrumentUiBridge::AuditionSounds() const {
  CorvelNexus* hub = Hub();
  // Sound can come from two places, the engine and the file preview, and the Stop command and the
  // captions have to cover both.
  const bool engine = hub && hub->Execution() && hub->Execution()->AuditionActive();
  return engine || preview_.IsPlaying();
}

void CCorvelInstrumentUiBridge::NotYetAvailable(const char16_t* what) const {
  ShowMessageBox(std::u16string(what) + kNotYet, 0, CorvelSystemIcon::kInformation, {kIdsOk | kMsgBoxCancel});
}

void CCorvelInstrumentUiBridge::OnAuditionAudioFile() {
  // Makes the command a toggle: if something was sounding, this call just stops it, and the next
  // one starts the selected file.
  if (StopAnyAudition()) return;
  const std::vector<CCorvelUiBridge*> sel = QuerySelection();
  if (sel.empty() || !sel.front()->Node()) return;
  preview_.Open(std::filesystem::path(sel.front()->Node()->GetPath()));
  preview_.Play();
}

// Picks the audition that fits the kind of the first selected node. The stop comes first, so one
// key both starts and stops.
void CCorvelInstrumentUiBridge::OnPlay() {
  if (StopAnyAudition()) return;
  const std::vector<CCorvelUiBridge*> sel = QuerySelection();
  if (sel.empty() || !sel.front()->Node()) return;
  switch (sel.front()->Node()->GetKind()) {
    case kNodeMemorySample:
      OnAuditionMemorySample();
      break;
    case kNodeK7CdBankSample:
    case kNodeSystemBankSample:
    case kNodeLibrarySample:
      OnAuditionSample();
      break;
    case kNodeSystemAudioFile:
      OnAuditionAudioFile();
      break;
    // Other kinds are passed over in silence, because kCmdPlaySpace has no enable test and can
    // arrive with any node selected.
    default:
      break;
  }
}

// --- undo, MIDI modes, go to -----------------------------------------------------------

bool CCorvelInstrumentUiBridge::CanUndo() const {
  CorvelNexus* hub = Hub();
  Command* c = hub ? hub->PeekUndo() : nullptr;
  // Looks at the latest step alone: one that cannot be undone also blocks the steps before it.
  return c && c->undoable;
}

bool CCorvelInstrumentUiBridge::CanRedo() const {
  CorvelNexus* hub = Hub();
  // With 5 steps in the history and 3 of them done, 2 are left to redo.
  return hub && hub->DoneCount() < hub->HistorySize();
}

// With no step to name, the label is empty and the caption is formatted all the same, so the menu
// item keeps a text.
std::u16string CCorvelInstrumentUiBridge::UndoCaption(bool redo) const {
  CorvelNexus* hub = Hub();
  Command* c = hub ? (redo ? hub->PeekRedo() : hub->PeekUndo()) : nullptr;
  std::u16string label = c ? CorvelString(static_cast<int>(c->label)) : std::u16string();
  if (label.size() > 254) label.resize(254);
  return CorvelFormatString(redo ? 1223 : 1222, {label});
}

void CCorvelInstrumentUiBridge::OnUndo(bool redo) {
  CorvelNexus* hub = Hub();
  if (!hub) return;
  Command* c = redo ? hub->PeekRedo() : hub->PeekUndo();
  // Repeats the condition of CanUndo, as the history may have changed since the menu was drawn.
  // Redo needs no more than a step to exist.
  if (!c || (!redo && !c->undoable)) return;
  // A sample that is sounding is stopped first, since the step may remove or change it.
  if (hub->Execution() && hub->Execution()->AuditionActive() && CorvelCurrentAuditionSample()) hub->StopAudition();
  // The label is taken before the step runs; c is not used after that.
  std::u16string label = CorvelString(static_cast<int>(c->label));
  if (label.size() > 254) label.resize(254);
  CorvelBridgeFrame* frame = GetMainFrame();
  if (frame) {
    frame->SetProgressText(Q(CorvelFormatString(redo ? 151 : 150, {label})));
    // Paired with the call after the step; an early return added in between would leave the
    // progress display on.
    frame->SetProgressClientOn(true);
  }
  if (redo)
    hub->Redo();
  else
    hub->Undo();
  if (frame) frame->SetProgressClientOn(false);
}

void CCorvelInstrumentUiBridge::SetMidiMode(int mode) {
  CorvelNexus* hub = Hub();
  CCorvelMidi* midi = hub ? hub->Midi() : nullptr;
  // Choosing the mode already in force changes nothing, so sounding notes are not cut off.
  if (midi && midi->inputRing.channelMode != mode) {
    // The channels the audio thread renders are reset while it is held off.
    CCorvelExecution* x = hub->Execution();
    if (!x) {
      // Without an execution object there is no rendering to hold off, so both rings are set
      // directly.
      midi->inputRing.channelMode = midi->userRing.channelMode = mode;
    } else if (x->Pause()) {
      // Both rings change together while rendering is paused. If Pause fails, neither is touched
      // and the old mode stays.
      midi->inputRing.channelMode = midi->userRing.channelMode = mode;
      x->AllNotesOff();
      x->Resume();
    }
  }
  // Sent even if the mode was not changed, so that the display goes back to the mode actually in
  // force.
  BroadcastHint(kHintSettingsChanged, 0);
}

// Finds the preset playing on the current MIDI channel, or the child of the wanted kind below it.
// Null means there is no engine, no program on the channel, no such preset or no such child.
CorvelNode* CCorvelInstrumentUiBridge::GoToTarget(int kind) const {
  CorvelNexus* hub = Hub();
  if (!hub || !hub->Engine() || !Instrument()) return nullptr;
  const int program = hub->Engine()->GetChannelProgram(hub->CurrentMidiChannel());
  // Keeps the cast to uint16_t below from wrapping: 65536 would otherwise turn into preset 0.
  if (program < 0 || program > 0xFFFF) return nullptr;
  CorvelNode* presets = Instrument()->FindMemoryFolder(kTagPreset);
  CorvelNode* preset = presets ? presets->FindChildByNumber(static_cast<uint16_t>(program)) : nullptr;
  // Asked for the preset itself, the method returns before its children are created, so it is
  // cheap enough for an enable test.
  if (!preset || kind == kNodeMemoryPreset) return preset;
  preset->EnsurePopulated();
  return preset->FindChildByKind(kind);
}

void CCorvelInstrumentUiBridge::OnGoToView(int kind) {
  CorvelNode* target = GoToTarget(kind);
  CCorvelUiBridge* ui = FindBridge(target);
  if (ui && GetMainFrame()) GetMainFrame()->SelectNode(ui);
}

QString CCorvelInstrumentUiBridge::ChannelPaneText() const {
  CorvelNexus* hub = Hub();
  const int channel = hub ? hub->CurrentMidiChannel() : 0;
  // Channels count from 0 internally and from 1 on screen: channel 9 is shown as 10. Without a hub
  // the pane shows 1.
  return Q(CorvelFormatString(406, {Num(channel + 1)}));
}

// --- new -------------------------------------------------------------------------------

void CCorvelInstrumentUiBridge::OnNew() {
  if (!QuerySaveChanges()) return;
  CorvelNexus* hub = Hub();
  CorvelBridgeFrame* frame = GetMainFrame();
  BusyCursor busy(500);
  // Covers both the replacement and the refresh of the tree, and is lifted before the failure
  // return, so hints come back in either case.
  if (frame) frame->SetSuppressRemovalHints(true);
  BroadcastHint(kHintBeforeMemoryReplaced, 0);
  if (frame) frame->ResetHistory();
  const bool ok = hub && hub->NewBank();
  if (ok) OnRefresh();
  if (frame) frame->SetSuppressRemovalHints(false);
  if (!ok) return;
  BroadcastHint(kHintNodeRefreshed, 0);
  // The false keeps the new bank off the recent list, as it has not been saved to a file yet.
  if (CCorvelDoc* doc = Document()) doc->SetPathName(std::filesystem::path(hub->fileName), false);
  if (frame) frame->SetIdleTitle();
}

void CCorvelInstrumentUiBridge::OnOpen(bool merge) {
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kOpen;
  r.defaultExt = QStringLiteral("tqb");
  r.filter = Q(CorvelString(239));
  r.initial = BankDirectory();
  if (merge) r.title = Q(CorvelString(251));
  CorvelBridgeFrame* frame = GetMainFrame();
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(frame ? frame->Window() : nullptr, r);
  if (chosen.empty()) return;
  if (frame) frame->RepaintNow();
  OpenPath(chosen.front(), merge);
  // The folder is remembered even if the load failed or the user kept the old bank, so the next
  // dialog starts where this one ended.
  WriteBankDirectory(chosen.front());
}

void CCorvelInstrumentUiBridge::OnImportSamples() {
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kOpen;
  r.filter = Q(CorvelString(240));
  r.title = Q(CorvelString(252));
  r.multiple = true;
  r.initial = SettingsFolder(u"Import Directory", u"");
  r.previewHub = Hub();
  CorvelBridgeFrame* frame = GetMainFrame();
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(frame ? frame->Window() : nullptr, r);
  if (chosen.empty()) return;
  // One file leaves its folder; several come from one folder.
  WriteSettingsFolder(u"Import Directory", chosen.front().parent_path());
  std::vector<std::u16string> files;
  for (const std::filesystem::path& p : chosen) files.push_back(p.u16string());
  ImportAudioFiles(files, true, true);
}

void CCorvelInstrumentUiBridge::OnSaveTextListing() {
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kSave;
  r.defaultExt = QStringLiteral("txt");
  // Proposes the listing next to the bank: "Piano.tqb" becomes "Piano.txt".
  r.initial = std::filesystem::path(Hub() ? Hub()->fileName : u"").replace_extension(".txt");
  r.filter = Q(CorvelString(248));
  r.title = Q(CorvelString(1221));
  r.confirmOverwrite = true;
  CorvelBridgeFrame* frame = GetMainFrame();
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(frame ? frame->Window() : nullptr, r);
  if (chosen.empty()) return;
  if (frame) frame->RepaintNow();
  WriteTextListing(chosen.front());
}

// --- the table -------------------------------------------------------------------------

void CCorvelInstrumentUiBridge::BuildCommandTable() {
  // An entry holds the id, the action, the enable test, the check-mark test and the caption, in
  // that order; a null leaves that part out. The lambdas read the state when called, not when the
  // table is built.
  CorvelCommandMap& m = Commands();
  // The three local helpers are captured by copy in the entries, since they end with this method
  // while the table lives on.
  auto selected = [this] { return QuerySelection().size(); };
  // Asks whether that many more samples stay within the limit: with one slot left, fits(1) holds
  // and fits(2) does not. The sum is made in 64 bits so that a large selection cannot overflow it.
  auto fits = [this](size_t more) { return SampleCount() + static_cast<int64_t>(more) <= kSampleLimit; };
  auto auditionCaption = [this] { return Q(CorvelString(AuditionSounds() ? 1234 : 1232)); };

  m.Add({kCmdNew, [this] { OnNew(); }, nullptr, nullptr, nullptr});
  m.Add({kCmdOpen, [this] { OnOpen(false); }, nullptr, nullptr, nullptr});
  m.Add({kCmdMerge, [this] { OnOpen(true); }, nullptr, nullptr, nullptr});
  // A ROM bank can be neither saved in place nor exported, but Save As stays open to it.
  m.Add({kCmdSave, [this] { Save(); }, [this] { return !IsRomBank(); }, nullptr, nullptr});
  m.Add({kCmdSaveAs, [this] { SaveAs(std::filesystem::path(Hub() ? Hub()->fileName : u""), kSaveModeOwn); },
         nullptr, nullptr, nullptr});
  m.Add({kCmdExport, [this] { SaveAs(std::filesystem::path(Hub() ? Hub()->fileName : u""), kSaveModeLegacy); },
         [this] { return !IsRomBank(); }, nullptr, nullptr});
  m.Add({kCmdSaveTextListing, [this] { OnSaveTextListing(); }, nullptr, nullptr, nullptr});
  m.Add({kCmdImportSamples, [this] { OnImportSamples(); }, [fits] { return fits(1); }, nullptr, nullptr});
  auto selectedPaths = [this] {
    std::vector<std::u16string> paths;
    for (CCorvelUiBridge* b : QuerySelection())
      if (b && b->Node()) paths.push_back(b->Node()->GetPath());
    return paths;
  };
  m.Add({kCmdImportSelectedFiles,
         [this, selectedPaths] {
           const std::vector<std::u16string> paths = selectedPaths();
           if (!paths.empty()) ImportAudioFiles(paths, true, true);
         },
         [fits, selected] { return fits(selected()); }, nullptr, nullptr});
  m.Add({kCmdAcquireSamples, [this] { AcquireSamples(std::u16string(), true); }, [fits] { return fits(1); }, nullptr,
         nullptr});
  m.Add({kCmdAcquireSelectedFile,
         [this] {
           const std::vector<CCorvelUiBridge*> sel = QuerySelection();
           // Tests again for exactly one node, since the selection can change between the enable
           // test and the click.
           if (sel.size() == 1 && sel.front() && sel.front()->Node()) AcquireSamples(sel.front()->Node()->GetPath(), false);
         },
         [fits, selected] { return selected() == 1 && fits(1); }, nullptr, nullptr});
  m.Add({kCmdMergeObject,
         [this] {
           const std::vector<CCorvelUiBridge*> sel = QuerySelection();
           if (sel.empty() || !sel.front() || !sel.front()->Node()) return;
           // Objects of the older samplers' CD-ROM banks merge through their drive.
           if (sel.front()->Node()->HasFlag(kNodeLegacyCd))
             MergeK7CdObjects(sel, false);
           else
             MergeBankObjects(sel, false);
         },
         nullptr, nullptr, nullptr});
  m.Add({kCmdAuditionSample, [this] { OnAuditionSample(); }, [selected] { return selected() == 1; }, nullptr, auditionCaption});
  m.Add({kCmdAuditionMemorySample, [this] { OnAuditionMemorySample(); }, [selected] { return selected() == 1; },
         nullptr, auditionCaption});
  m.Add({kCmdAuditionAudioFile, [this] { OnAuditionAudioFile(); },
         [this, selected] { return selected() == 1 && preview_.IsOpen(); }, nullptr, auditionCaption});
  m.Add({kCmdAuditionOnCurrentChannel, [this] { OnAuditionOnCurrentChannel(); },
         [selected] { return selected() == 1; }, nullptr,
         [this] { return Q(CorvelString(Hub() && Hub()->PresetPreviewActive() ? 1234 : 1237)); }});
  m.Add({kCmdPlayFromStart, [this] { OnPlay(); },
         [this] {
           const std::vector<CCorvelUiBridge*> sel = QuerySelection();
           if (sel.size() != 1 || !sel.front()->Node()) return false;
           const int kind = sel.front()->Node()->GetKind();
           const bool playable = kind == kNodeMemorySample || kind == kNodeK7CdBankSample ||
                                 kind == kNodeSystemBankSample || kind == kNodeLibrarySample ||
                                 kind == kNodeSystemAudioFile;
           CorvelNexus* hub = Hub();
           const bool auditioning = hub && hub->Execution() && hub->Execution()->AuditionActive();
           // Play is off while anything sounds, so from the menu it starts and does not stop.
           return playable && !auditioning && !preview_.IsPlaying();
         },
         nullptr, nullptr});
  // Has no enable test, unlike kCmdPlayFromStart, so the same key can stop what is sounding
  // through OnPlay.
  m.Add({kCmdPlaySpace, [this] { OnPlay(); }, nullptr, nullptr, nullptr});
  m.Add({kCmdStop, [this] { StopAnyAudition(); }, [this] { return AuditionSounds(); }, nullptr, nullptr});
  m.Add({kCmdUndo, [this] { OnUndo(false); }, [this] { return CanUndo(); }, nullptr,
         [this] { return Q(UndoCaption(false)); }});
  m.Add({kCmdRedo, [this] { OnUndo(true); }, [this] { return CanRedo(); }, nullptr,
         [this] { return Q(UndoCaption(true)); }});
  m.Add({kCmdPreferences, [this] { OnPreferences(); }, nullptr, nullptr, nullptr});
  const struct {
    int id, mode;
  } modes[] = {{kCmdMultiMode, 0}, {kCmdPolyMode, 1}, {kCmdOmniMode, 2}};
  for (const auto& mm : modes) {
    // Copied so that the lambdas keep the number itself; the array and the loop variable are gone
    // when they run.
    const int mode = mm.mode;
    m.Add({mm.id, [this, mode] { SetMidiMode(mode); }, nullptr,
           [this, mode] {
             CCorvelMidi* midi = Hub() ? Hub()->Midi() : nullptr;
             // Without a MIDI object, mode 0 is shown as chosen, so one of the three modes still
             // carries the mark.
             return midi ? midi->inputRing.channelMode == mode : mode == 0;
           },
           nullptr, true});
  }
  m.Add({kCmdStoreMultisetup, [this] { OnStoreMultisetup(); }, nullptr, nullptr, nullptr});
  m.Add({kCmdExportMultisetupBank, [this] { OnExportMultisetupBank(); },
         [this] { return !LiveMultisetupPresets().empty(); }, nullptr, nullptr});
  const struct {
    int id, kind;
  } views[] = {{kCmdGoToPresetGlobals, kNodeMemoryPreset},
               {kCmdGoToVoiceZones, kNodePresetVoiceZones},
               {kCmdGoToLinks, kNodePresetLinks},
               {kCmdGoToVoiceProcessing, kNodePresetVoiceProcessing}};
  for (const auto& v : views) {
    const int kind = v.kind;
    // The four views share one test, for the preset alone. The wanted child is looked up on the
    // click, which keeps menu updates from filling the tree.
    m.Add({v.id, [this, kind] { OnGoToView(kind); }, [this] { return GoToTarget(kNodeMemoryPreset) != nullptr; },
           nullptr, nullptr});
  }
  // Has no action and no tests: the entry exists for its text, the current channel.
  m.Add({kCmdChannelPane, nullptr, nullptr, nullptr, [this] { return ChannelPaneText(); }});
}

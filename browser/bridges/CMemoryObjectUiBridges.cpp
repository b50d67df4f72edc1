/*
 * Gives the presets, samples and multisetups in the instrument's memory their list cells, in-place
 * edits and commands, and creates the bridge that fits a memory node's kind. A shared base does
 * the renaming, category changes and renumbering, while the preset bridge maps its own columns
 * onto those methods. Names and numbers go to the hub as commands, and the tree is updated after
 * the hub has accepted them. The exports ask for a path, write the file and then store the chosen
 * folder for the next time.
 */
#include "browser/bridges/CMemoryObjectUiBridges.h"

#include "browser/bridges/CorvelListColumns.h"

#include <QLineEdit>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdio>

#include "app/BusyCursor.h"
#include "app/CRegistryKey.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelWindowUtils.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelTextUtil.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "commands/K7BankObjectCommands.h"
#include "commands/K7MultisetupCommands.h"
#include "commands/K7ObjectCommands.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "model/CorvelTocEntry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelList.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelSample.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }
std::u16string Num(int64_t n) { return QString::number(n).toStdU16String(); }

constexpr int kHintPresetOnChannel = 32;
constexpr int kStrSampleStatus = 280;
constexpr int kStrBankFilter = 242;
constexpr int kStrSampleFilter = 246;
constexpr int kStrSaving = 426;
constexpr int kMsgCannotSave = 184;
constexpr int kIdsUseNextId = 341;
constexpr int kIdsEnterNewId = 340;
// First number past the valid range: Renumber accepts at most 0x7FFE, which also fits the 16-bit
// fields used by the preset export.
constexpr int kInvalidNumber = 0x7FFF;

const char16_t kDigits[] = u"0123456789";
const char16_t kBankProgramCharacters[] = u"0123456789:";

// Every printable ASCII character but the bar, which the bank's texts keep out.
std::u16string NameCharacters() {
  std::u16string set;
  for (char16_t c = 32; c <= 126; ++c)
    if (c != u'|') set.push_back(c);
  return set;
}

// The length is counted in UTF-16 units, and shorter text passes unchanged.
std::u16string Cut32(std::u16string text) {
  if (text.size() > kObjectTextChars) text.resize(kObjectTextChars);
  return text;
}

void SetCell(QTreeWidgetItem* item, int column, const std::u16string& text, Qt::Alignment align = Qt::AlignLeft) {
  CorvelSetListCell(item, column, text, align);
}

// Widened before the doubling, so the size of a long stereo sample is computed in 64 bits.
int64_t DataBytes(const CCorvelSample& s) {
  return static_cast<int64_t>(s.bytesPerChannel) * (s.IsStereo() ? 2 : 1);
}
// One decimal is kept: a rate of 44100 gives 44.1.
std::u16string KiloHertz(uint32_t rate) { return U(QString::number(rate * 0.001, 'f', 1)); }

// The file's extension in lower case, without its dot.
std::u16string LowerExtension(const std::filesystem::path& p) {
  std::u16string e = p.extension().u16string();
  if (!e.empty() && e.front() == u'.') e.erase(0, 1);
  // Just A to Z are folded, which is enough to compare with plain extensions: "Take.WAV" gives
  // "wav".
  for (char16_t& c : e)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return e;
}

// Backslashes doubled, as a rich-text argument shows them once.
std::u16string DoubledBackslashes(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    out.push_back(c);
    if (c == u'\\') out.push_back(c);
  }
  return out;
}
}  // namespace

// Mode 0 shows names alone, and mode 2 makes presets show bank and program; otherwise the object
// id goes before the name. The running application's setting wins over the registry, where a
// missing value counts as 0.
int CorvelObjectNumberMode() {
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) return app->objectNumberMode;
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey);
  return static_cast<int>(key.ReadDWORD(u"Show Object Numbers", 0));
}

bool CorvelParseBankProgram(const std::u16string& text, int32_t* number) {
  std::string narrow;
  // A character outside ASCII becomes a question mark, so it can never be read as a digit.
  for (char16_t c : text) narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
  int bank = 0, program = 0;
  char separator = 0;
  // All three parts must be read. The scan takes any single character as the separator; it is the
  // column's allowed characters that narrow it to a colon.
  if (std::sscanf(narrow.c_str(), "%d%c%d", &bank, &separator, &program) != 3) return false;
  // The cast turns a negative value into a very large one, so one comparison per part checks both
  // ends of its range.
  if (static_cast<unsigned>(bank) > 255 || static_cast<unsigned>(program) > 127) return false;
  // 2:5 gives 2 * 128 + 5 = 261. The highest pair, 255:127, gives 32767, which equals
  // kInvalidNumber and is therefore handled as invalid by Renumber.
  if (number) *number = bank * 128 + program;
  return true;
}

// The extension is passed with its dot, and the name is made legal together with it.
std::u16string CorvelExportFileName(const std::u16string& name, const char16_t* extension) {
  std::u16string file = name + extension;
  MakePathLegal(file);
  return file;
}

// --- the object base -----------------------------------------------------------------

CMemoryObjectUiBridge::CMemoryObjectUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : CCorvelUiBridge(node, owner, map) {
  if (CorvelInstrumentNode* memory = FindInstrumentNode()) hub_ = memory->Hub();
}

// The cast is repeated on every call and gives null for a missing node or one of another type, so
// callers test the result before use.
CorvelMemoryObjectNode* CMemoryObjectUiBridge::Object() const {
  return dynamic_cast<CorvelMemoryObjectNode*>(Node());
}

int CMemoryObjectUiBridge::GetIdDigits() const {
  const CorvelNode* folder = Node() ? Node()->Parent() : nullptr;
  int digits = 3;
  if (!folder || folder->Children().empty()) return digits;
  // The last child stands for the highest number, which relies on the folder keeping its children
  // in number order. A last number of 999 keeps 3 digits; 12345 is divided twice and gives 5.
  for (int32_t n = folder->Children().back()->ObjectNumber(); n > 999; n /= 10) ++digits;
  return digits;
}

std::u16string CMemoryObjectUiBridge::FormatId(const char16_t* prefix, int number) const {
  // The width is a minimum filled up with zeros: number 7 at three digits reads 007.
  return prefix + U(QStringLiteral("%1").arg(number, GetIdDigits(), 10, QChar(u'0')));
}

std::u16string CMemoryObjectUiBridge::GetDisplayName() const {
  const CorvelMemoryObjectNode* n = Object();
  if (!n) return CCorvelUiBridge::GetDisplayName();
  if (CorvelObjectNumberMode() == 0) return n->Name();
  return FormatObjectId(n->Number()) + u" " + n->Name();
}

std::u16string CMemoryObjectUiBridge::GetDescription() const { return GetDisplayName(); }

void CMemoryObjectUiBridge::InitColumnEdit(int column, QLineEdit* edit) {
  // The editor starts from the plain number, not from the formatted id that the cell shows.
  if (column == 1 && edit && Object()) edit->setText(QString::number(Object()->Number()));
}

bool CMemoryObjectUiBridge::Rename(const std::u16string& text) {
  CorvelMemoryObjectNode* n = Object();
  if (!n || !hub_) return false;
  // The bank keeps the name the node shows, without its trailing blanks.
  std::u16string name = Cut32(text);
  // Trimming has to follow the cut, because the cut can itself leave a blank at the end.
  CorvelTrimTrailingBlanks(name);
  if (!hub_->Submit(new K7SetObjectNameCommand(hub_, n->TypeTag(), n->Number(), Cut32(n->Name()), name), true))
    return false;
  // The node takes the new name once the hub has accepted the command, so a refusal leaves the
  // tree showing the old one.
  n->SetName(name);
  BroadcastHint(kHintNodeRenamed, 0);
  return true;
}

std::u16string CMemoryObjectUiBridge::GetAllowedCharacters(int column) const {
  return column == 1 ? std::u16string(kDigits) : column == 2 ? NameCharacters() : std::u16string();
}

int CMemoryObjectUiBridge::GetMaxTextLength(int column) const { return column == 1 ? 5 : column == 2 ? 32 : 0; }

bool CMemoryObjectUiBridge::CommitColumnEdit(int column, const std::u16string& text) {
  // Parsing to 64 bits keeps an oversized entry such as 99999 intact, so Renumber can recognise it
  // as out of range.
  if (column == 1) return Renumber(QString::fromStdU16String(text).toLongLong());
  if (column == 2) return ApplyCategory(text);
  return false;
}

bool CMemoryObjectUiBridge::ApplyCategory(const std::u16string& text) {
  CorvelMemoryObjectNode* n = Object();
  return n && n->SetCategory(Cut32(text));
}

// Moves the object to the wanted number, or to the next free one if the user agrees. False means
// that nothing was renumbered, which includes entering the number the object already has.
bool CMemoryObjectUiBridge::Renumber(int64_t number) {
  CorvelMemoryObjectNode* n = Object();
  auto* folder = n ? dynamic_cast<CorvelMemoryFolderNode*>(n->Parent()) : nullptr;
  if (!n || !folder || number == n->Number()) return false;
  const CCorvelList* list = folder->GetObjectList();
  if (!list) return false;
  const bool samples = folder->TypeTag() == kTagSample;
  // Number 0 is refused for samples alone; presets and multisetups may use it.
  const bool invalid = number < 0 || number >= kInvalidNumber || (samples && number == 0);
  // The search starts at the wanted number, or at the lowest allowed one if that is invalid, and
  // goes up past filled slots. With 5 and 6 taken, a wish for 5 ends at 7. A number past the end
  // of the list is free as it stands.
  int64_t free = invalid ? (samples ? 1 : 0) : number;
  while (free < list->GetCount() && list->GetAt(static_cast<int32_t>(free))) ++free;
  // No free number is left above the starting point, so the edit fails without a question.
  if (free >= kInvalidNumber) return false;
  // The user is asked when the number found differs from the one typed or when the typed one was
  // invalid. Any answer but the offer of the next id gives up the change.
  if (invalid || free != number) {
    const int answer = CorvelShowMessage(kMsgIdTaken, CorvelSystemIcon::kQuestion, {kIdsUseNextId, kIdsEnterNewId},
                                         {FormatObjectId(static_cast<int>(free))});
    if (answer != kIdsUseNextId) return false;
  }
  // The node and this bridge are made anew by the command's change record:
  // only what lives on is used past it.
  CorvelNexus* hub = hub_;
  CCorvelUiBridge* owner = Owner();
  if (!hub || !hub->Submit(new K7RenumberObjectCommand(hub, folder->TypeTag(), n->Number(),
                                                       static_cast<uint16_t>(free)),
                           true))
    return false;
  folder->AfterPopulate();
  if (owner) owner->BroadcastHint(kHintFolderObjectsChanged, 0);
  return true;
}

// --- a preset ------------------------------------------------------------------------

CMemoryPresetUiBridge::CMemoryPresetUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : CMemoryObjectUiBridge(node, owner, map) {
  contextMenuId = 361;
  objectMenuId = 260;
  // The preset globals view lives in a library above the bridges: named, not linked.
  SetViewClass(CorvelViewClassNamed("CCorvelPresetGlobalsView"));
  CorvelCommandMap& m = Commands();
  // Neither command carries an enable rule, so the handlers check for themselves that their node
  // is there.
  m.Add({kCmdSelectOnCurrentChannel, [this] { OnSelectOnCurrentChannel(); }, nullptr, nullptr, nullptr});
  m.Add({kCmdExportPreset, [this] { OnExport(); }, nullptr, nullptr, nullptr});
}

std::u16string CMemoryPresetUiBridge::GetDisplayName() const {
  const CorvelMemoryObjectNode* n = Object();
  // Mode 2 splits the number into bank and program of 128 each: 261 shows as 002:005 before the
  // name. The other modes are left to the base class.
  if (n && CorvelObjectNumberMode() == 2) {
    return U(QStringLiteral("%1:%2 ")
                 .arg(n->Number() / 128, 3, 10, QChar(u'0'))
                 .arg(n->Number() % 128, 3, 10, QChar(u'0'))) +
           n->Name();
  }
  return CMemoryObjectUiBridge::GetDisplayName();
}

void CMemoryPresetUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  const CorvelMemoryObjectNode* n = Object();
  if (!n) return;
  SetCell(item, 1, FormatObjectId(n->Number()));
  SetCell(item, 2,
          U(QStringLiteral("%1:%2").arg(n->Number() / 128, 3, 10, QChar(u'0')).arg(n->Number() % 128, 3, 10, QChar(u'0'))));
  SetCell(item, 3, n->Category());
}

// Column 2 holds bank and program here, which moves the category from the base class's column 2 to
// column 3. FillSubItems, GetMaxTextLength and CommitColumnEdit use the same layout and must
// change together with this.
std::u16string CMemoryPresetUiBridge::GetAllowedCharacters(int column) const {
  switch (column) {
    case 1: return kDigits;
    case 2: return kBankProgramCharacters;
    case 3: return NameCharacters();
    default: return {};
  }
}

int CMemoryPresetUiBridge::GetMaxTextLength(int column) const {
  switch (column) {
    case 1: return 5;
    // Room for the longest valid pair, such as 255:127.
    case 2: return 7;
    case 3: return 32;
    default: return 0;
  }
}

bool CMemoryPresetUiBridge::CommitColumnEdit(int column, const std::u16string& text) {
  switch (column) {
    case 1: return Renumber(QString::fromStdU16String(text).toLongLong());
    case 2: {
      int32_t number = 0;
      // Text that does not parse, or is out of range, brings a warning and leaves the preset where
      // it is.
      if (!CorvelParseBankProgram(text, &number)) {
        CorvelShowMessage(kMsgBadBankProgram, CorvelSystemIcon::kWarning, {kIdsOk});
        return false;
      }
      // From here the pair is an ordinary object number, so a taken one leads to the same search
      // and question as in column 1.
      return Renumber(number);
    }
    case 3: return ApplyCategory(text);
    default: return false;
  }
}

void CMemoryPresetUiBridge::OnSelectOnCurrentChannel() {
  CorvelMemoryObjectNode* n = Object();
  CorvelInstrumentNode* memory = FindInstrumentNode();
  // The channel selection is done by the instrument's bridge, so both the call and the hint go
  // through it; without that bridge the command does nothing.
  auto* ui = dynamic_cast<CCorvelInstrumentUiBridge*>(FindBridge(memory));
  if (!n || !ui) return;
  ui->SelectPresetOnCurrentChannel(n->Number());
  ui->BroadcastHint(kHintPresetOnChannel, 0);
}

// Exports the preset as a bank file by having the hub save the bank with a selection that lists
// this preset alone. It returns false if the dialog is cancelled or the save fails.
bool CMemoryPresetUiBridge::OnExport() {
  CorvelMemoryObjectNode* n = Object();
  if (!n) return false;
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kSave;
  r.filter = Q(CorvelString(kStrBankFilter));
  r.defaultExt = QStringLiteral("tqb");
  r.confirmOverwrite = true;
  r.initial = CCorvelInstrumentUiBridge::BankDirectoryFolder() / CorvelExportFileName(n->Name(), u".tqb");
  CorvelBridgeFrame* frame = GetMainFrame();
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(frame ? frame->Window() : nullptr, r);
  if (chosen.empty()) return false;
  const std::filesystem::path& path = chosen.front();
  if (frame) {
    frame->RepaintNow();
    frame->SetProgressText(Q(CorvelFormatString(kStrSaving, {path.filename().u16string()})));
  }
  // Stays false when there is no bank to save from, and the code below still runs.
  bool ok = false;
  CCorvelDataManager* manager = Hub() ? Hub()->DataManager() : nullptr;
  if (manager && manager->GetBank() && n->GetKind() == kNodeMemoryPreset) {
    CCorvelTocEntryList selection;
    // The narrowing keeps the value as long as the number is in the range that Renumber allows.
    // The entry has to live until SaveBank returns, so the list is emptied only after that.
    auto* entry = new CCorvelTocEntry(CCorvelPreset::kTag, static_cast<int16_t>(n->Number()));
    const std::u16string name = Cut32(n->Name());
    entry->SetName(name.c_str(), static_cast<int32_t>(name.size()));
    entry->targetIndex = static_cast<int16_t>(n->Number());
    selection.Append(entry);
    // SaveBank receives a pointer to a path it could change, so it gets a copy, and the chosen
    // path stays as it was for the folder refresh and the setting.
    std::filesystem::path written = path;
    ok = Hub()->SaveBank(&written, kSaveModeOwn, &selection);
    selection.DeleteAll();
    if (ok && frame) frame->RefreshSystemFolder(path.parent_path());
  }
  // The folder is remembered even if the save failed; a cancelled dialog has returned earlier and
  // leaves the setting alone.
  CCorvelInstrumentUiBridge::WriteSettingsFolderValue(u"Bank Directory", path.parent_path());
  return ok;
}

// --- a sample ------------------------------------------------------------------------

CMemorySampleUiBridge::CMemorySampleUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : CMemoryObjectUiBridge(node, owner, map) {
  contextMenuId = 360;
  objectMenuId = 265;
  SetViewClass(CorvelViewClassNamed("CCorvelSampleView"));
  if (const CorvelMemoryObjectNode* n = Object())
    if (const CCorvelSample* s = n->GetSample()) {
      // Beat markers take precedence: note onsets are looked at only when the sample has no
      // markers. With neither, the panel state keeps its defaults.
      if (s->beatMarkers && s->beatMarkers->GetCount() > 0) {
        ShowBeats();
      } else if (s->noteOnsets && s->noteOnsets->GetCount() > 0) {
        panelState.flags[0] = false;
        panelState.flags[2] = true;
      }
    }
  CorvelCommandMap& m = Commands();
  m.Add({kCmdExportSample, [this] { OnExport(); }, [this] { return CanExport(); }, nullptr, nullptr});
  m.Add({kCmdAuditionSampleSpace,
         [this] {
           // The audition is passed on to the instrument's bridge as a command, and nothing
           // happens if there is none.
           if (CCorvelUiBridge* memory = FindBridge(FindInstrumentNode())) memory->OnCommand(32944);
         },
         nullptr, nullptr, nullptr});
}

void CMemorySampleUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  const CorvelMemoryObjectNode* n = Object();
  if (!n) return;
  SetCell(item, 1, FormatObjectId(n->Number()));
  SetCell(item, 2, n->Category());
  const CCorvelSample* s = n->GetSample();
  // A node without sample data still gets its id and category; the size, channel and rate cells
  // are left untouched.
  if (!s) return;
  SetCell(item, 3, FormatByteSize(DataBytes(*s), 1), Qt::AlignRight);
  SetCell(item, 4, s->IsStereo() ? u"2" : u"1", Qt::AlignHCenter);
  SetCell(item, 5, KiloHertz(s->rate) + u" kHz", Qt::AlignRight);
}

std::u16string CMemorySampleUiBridge::GetDescription() const {
  std::u16string text = GetDisplayName();
  // Up to 24 characters stay whole. A longer name keeps its first 22 and gets three dots, 25
  // characters in all.
  if (text.size() > 24) text = text.substr(0, 22) + u"...";
  const CorvelMemoryObjectNode* n = Object();
  const CCorvelSample* s = n ? n->GetSample() : nullptr;
  if (!s) return text;
  // The arguments must keep the order that the status string expects. The width is in bytes, so 2
  // is shown as 16 bits.
  return CorvelFormatString(kStrSampleStatus,
                            {text, FormatByteSize(DataBytes(*s), 1), KiloHertz(s->rate), Num(s->GetWidth() * 8)});
}

// Writes to panelState alone, so the constructor can call it while the bridge is still being set
// up.
void CMemorySampleUiBridge::ShowBeats() {
  panelState.markerMode = 2;
  panelState.flags[2] = true;
  panelState.flags[4] = true;
  panelState.beats = true;
  // As after the editor's own beat analysis: Loop Play on, for auditioning beats in a loop.
  panelState.loopPlay = true;
}

bool CMemorySampleUiBridge::CanExport() const { return Node() && !Node()->HasFlag(kNodeReadOnly); }

bool CMemorySampleUiBridge::OnExport() {
  CorvelMemoryObjectNode* n = Object();
  // The read-only rule is tested here as well as in the command's enable rule, so a direct call
  // obeys it too.
  if (!n || !CanExport()) return false;
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kSave;
  r.filter = Q(CorvelString(kStrSampleFilter));
  r.defaultExt = QStringLiteral("wav");
  r.confirmOverwrite = true;
  r.initial = CCorvelInstrumentUiBridge::SettingsFolderValue(u"Export Directory", u"") /
              CorvelExportFileName(n->Name(), u".wav");
  CorvelBridgeFrame* frame = GetMainFrame();
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(frame ? frame->Window() : nullptr, r);
  if (chosen.empty()) return false;
  const std::filesystem::path& path = chosen.front();
  if (frame) frame->RepaintNow();
  // Set up after the dialog has closed, so it covers just the writing of the file.
  BusyCursor busy(500);
  bool ok = false;
  if (CCorvelSample* s = n->GetSample()) {
    // The format follows the extension the user ended up with: wav in any letter case passes true,
    // any other extension false. The sample keeps its own width.
    ok = CorvelWriteSampleFile(*s, path, LowerExtension(path) == u"wav", s->GetWidth());
    if (!ok) CorvelShowError(kMsgCannotSave, {DoubledBackslashes(path.u16string())});
    if (ok && frame) frame->RefreshSystemFolder(path.parent_path());
  }
  // As with the preset export, the folder is stored whether or not the file could be written.
  CCorvelInstrumentUiBridge::WriteSettingsFolderValue(u"Export Directory", path.parent_path());
  return ok;
}

// --- a multisetup --------------------------------------------------------------------

CMemoryMultisetupUiBridge::CMemoryMultisetupUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                     CCorvelUiBridgeMap* map)
    : CMemoryObjectUiBridge(node, owner, map) {
  contextMenuId = 191;
  SetViewClass(CNullView::Class());
  Commands().Add({kCmdLoadMultisetup, [this] { OnLoad(); }, nullptr, nullptr, nullptr});
}

void CMemoryMultisetupUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  if (const CorvelMemoryObjectNode* n = Object()) SetCell(item, 1, FormatObjectId(n->Number()));
}

void CMemoryMultisetupUiBridge::RegisterDropHandlers() {
  // The drop handler is given the number the multisetup has at the time of registration.
  if (const CorvelMemoryObjectNode* n = Object()) CorvelAddStoreMultisetupDrop(this, n->Number());
}

bool CMemoryMultisetupUiBridge::OnLoad() {
  CorvelMemoryObjectNode* n = Object();
  if (!n || !Hub()) return false;
  // The result is the hub's own answer; the menu command ignores it, while a direct caller can use
  // it.
  return Hub()->Submit(new K7LoadMultisetupCommand(Hub(), n->Number()), true);
}

// --- the factory's part --------------------------------------------------------------

std::unique_ptr<CCorvelUiBridge> CreateMemoryUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                      CCorvelUiBridgeMap* map) {
  // A null node is treated as kind 0. Kinds without a case give a null bridge, which the caller
  // has to expect, and a new kind of memory node needs its own case here.
  switch (node ? node->GetKind() : 0) {
    case kNodeMemoryPresets: return std::make_unique<CMemoryPresetsUiBridge>(node, owner, map);
    case kNodeMemoryMultisetups: return std::make_unique<CMemoryMultisetupsUiBridge>(node, owner, map);
    case kNodeMemorySamples: return std::make_unique<CMemorySamplesUiBridge>(node, owner, map);
    case kNodeMemoryPreset: return std::make_unique<CMemoryPresetUiBridge>(node, owner, map);
    case kNodeMemorySample: return std::make_unique<CMemorySampleUiBridge>(node, owner, map);
    case kNodeMemoryMultisetup: return std::make_unique<CMemoryMultisetupUiBridge>(node, owner, map);
    default: return nullptr;
  }
}

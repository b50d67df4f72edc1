/*
 * Implements the object commands shared by a memory folder's bridges, and the drag-and-drop
 * handlers and list columns that its presets and multisetups folders add. A command reads the
 * active view's selection, turns it into object numbers and tags, and submits the bank changes
 * through the hub, so the node tree is not edited directly here. Category, Duplicate, Delete and
 * Paste collect their commands in one list and pass it to SubmitNested. Paste first renumbers
 * whatever occupies its target range, then places the clipboard entries. The Category and Paste
 * dialogs are replaceable callbacks that must be tested before they are called, since they start
 * out empty.
 */
#include "browser/bridges/CMemoryFolderUiBridges.h"

#include <QTreeWidget>
#include <algorithm>

#include "app/BusyCursor.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "commands/K7BankObjectCommands.h"
#include "commands/K7ObjectCommands.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "resources/CorvelResources.h"

namespace {
std::u16string Num(int64_t n) { return QString::number(n).toStdU16String(); }

// The function-local static is built on first use, so a dialog can be installed from any
// initialisation code. Until then the runner is an empty std::function, and calling an empty one
// throws.
CorvelCategoryDialogRunner& CategoryDialog() {
  static CorvelCategoryDialogRunner runner;
  return runner;
}
CorvelPasteDialogRunner& PasteDialog() {
  static CorvelPasteDialogRunner runner;
  return runner;
}

constexpr int kMergeDropMenu = 172;
constexpr int kInstrumentDropMenu = 359;

// Null both for a null bridge and for a node that is not a memory object. The loops over a
// selection rely on this to skip such entries.
CorvelMemoryObjectNode* ObjectOf(const CCorvelUiBridge* b) {
  return b ? dynamic_cast<CorvelMemoryObjectNode*>(b->Node()) : nullptr;
}
// Counts UTF-16 code units, not bytes or displayed characters.
std::u16string Cut32(std::u16string text) {
  if (text.size() > kObjectTextChars) text.resize(kObjectTextChars);
  return text;
}
}  // namespace

void CorvelSetCategoryDialog(CorvelCategoryDialogRunner runner) { CategoryDialog() = std::move(runner); }
void CorvelSetPasteDialog(CorvelPasteDialogRunner runner) { PasteDialog() = std::move(runner); }

// Null means either no clipboard or a tag without a list. CorvelCountEntries turns that null into
// 0, which is how CanPaste comes out false for both.
CCorvelList* CorvelClipboardListOfTag(CorvelTag tag) {
  if (!gCorvelClipboard) return nullptr;
  if (tag == kTagPreset) return gCorvelClipboard->presets;
  if (tag == kTagSample) return gCorvelClipboard->samples;
  if (tag == kTagMultisetup) return gCorvelClipboard->multiSetups;
  return nullptr;
}

int CorvelCountEntries(const CCorvelList* list) { return list ? list->CountPresent() : 0; }

// Entries at 3, 5 and 6 pasted from 10 give 10, 12 and 13, or 10, 11 and 12 with closeGaps. Empty
// slots before the first entry do not count towards the distance. The result is not limited to
// valid numbers; PasteObjects checks that.
std::set<int32_t> CorvelPasteTargets(const CCorvelList* clipboard, int32_t start, bool closeGaps) {
  std::set<int32_t> targets;
  if (!clipboard) return targets;
  int32_t first = -1, next = start;
  for (int32_t i = 0; i < clipboard->GetCount(); ++i) {
    if (!clipboard->GetAt(i)) continue;
    if (first < 0) first = i;
    targets.insert(closeGaps ? next++ : start + (i - first));
  }
  return targets;
}

// --- the folder base -----------------------------------------------------------------

CMemoryFolderUiBridge::CMemoryFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : CCorvelUiBridge(node, owner, map) {
  // Sorted by number until the user picks another column.
  sortColumn = 1;
  // The handlers capture this, so the map must not be run after the bridge is gone. The first
  // function carries out the command and the second is its enable rule.
  CorvelCommandMap& m = Commands();
  m.Add({kCmdNewObject, [this] { OnNew(); }, [this] { return CanNew(); }, nullptr, nullptr});
  m.Add({kCmdCategory, [this] { OnCategory(); }, [this] { return CanCategory(); }, nullptr, nullptr});
  m.Add({kCmdDuplicate, [this] { OnDuplicate(); }, [this] { return CanDuplicate(); }, nullptr, nullptr});
  m.Add({kCmdCut, [this] { OnCut(); }, [this] { return CanCutCopy(); }, nullptr, nullptr});
  m.Add({kCmdCopy, [this] { OnCopy(); }, [this] { return CanCutCopy(); }, nullptr, nullptr});
  m.Add({kCmdPaste, [this] { OnPaste(); }, [this] { return CanPaste(); }, nullptr, nullptr});
  m.Add({kCmdDelete, [this] { OnDelete(); }, [this] { return CanDelete(); }, nullptr, nullptr});
}

CorvelTag CMemoryFolderUiBridge::FolderTag() const { return Node() ? Node()->TypeTag() : 0; }

CorvelMemoryFolderNode* CMemoryFolderUiBridge::Folder() const {
  return dynamic_cast<CorvelMemoryFolderNode*>(Node());
}

// The hub is reached through the instrument node above the folder. It is null when there is no
// such node, so each command tests it before building anything.
CorvelNexus* CMemoryFolderUiBridge::Hub() const {
  CorvelInstrumentNode* memory = FindInstrumentNode();
  return memory ? memory->Hub() : nullptr;
}

int CMemoryFolderUiBridge::ObjectCount() const {
  return Node() ? static_cast<int>(Node()->Children().size()) : 0;
}

std::u16string CMemoryFolderUiBridge::GetDescription() const {
  if (!Node()) return {};
  return CorvelFormatString(278, {Node()->Name(), Num(ObjectCount())});
}

void CMemoryFolderUiBridge::FillObjectList(QTreeWidget* list) { FillListView(list, true); }

// Returns 0 when either node is not a memory object, leaving such a pair unordered instead of
// failing.
int CMemoryFolderUiBridge::CompareNumbers(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto* x = dynamic_cast<const CorvelMemoryObjectNode*>(a);
  const auto* y = dynamic_cast<const CorvelMemoryObjectNode*>(b);
  if (!x || !y) return 0;
  const int r = x->Number() < y->Number() ? -1 : x->Number() > y->Number() ? 1 : 0;
  return ascending ? r : -r;
}

// Compares by code unit, so case matters: "Z" sorts before "a". The result is reduced to -1, 0 or
// 1 before the sign is flipped for descending order.
int CMemoryFolderUiBridge::CompareCategories(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto* x = dynamic_cast<const CorvelMemoryObjectNode*>(a);
  const auto* y = dynamic_cast<const CorvelMemoryObjectNode*>(b);
  if (!x || !y) return 0;
  const int c = x->Category().compare(y->Category());
  const int r = c < 0 ? -1 : c > 0 ? 1 : 0;
  return ascending ? r : -r;
}

std::vector<CCorvelUiBridge*> CMemoryFolderUiBridge::Selection() const {
  std::vector<CCorvelUiBridge*> list;
  SelectionQuery(&list);
  return list;
}

// When the folder itself is selected it stands at the front of the list, and the commands on
// objects then do not apply.
bool CMemoryFolderUiBridge::IsValid(const std::vector<CCorvelUiBridge*>& selection) const {
  return !selection.empty() && selection.front() != this;
}

// The set puts the numbers in ascending order and drops duplicates, whatever order the view
// reported them in.
std::set<int32_t> CMemoryFolderUiBridge::NumbersOf(const std::vector<CCorvelUiBridge*>& selection) {
  std::set<int32_t> numbers;
  for (CCorvelUiBridge* b : selection)
    if (CorvelMemoryObjectNode* n = ObjectOf(b)) numbers.insert(n->Number());
  return numbers;
}

bool CMemoryFolderUiBridge::SubmitNested(int label, CommandList& commands) {
  CorvelNexus* hub = Hub();
  if (!hub) return false;
  return hub->Submit(new NestedCommand(static_cast<uint32_t>(label), commands), true);
}

// The children are sorted again before the hint goes out, so a view that refills itself on the
// hint reads them in their new order.
void CMemoryFolderUiBridge::AfterObjectsChanged() {
  if (Node()) Node()->AfterPopulate();
  BroadcastHint(kHintFolderObjectsChanged, 0);
}

// Selecting needs a bridge for the node, while expanding works on the node itself and is requested
// even if no bridge was found.
void CMemoryFolderUiBridge::ShowNewNode(CorvelNode* node) {
  CorvelBridgeFrame* frame = GetMainFrame();
  if (!frame) return;
  if (CCorvelUiBridge* b = FindBridge(node)) frame->SelectNode(b);
  frame->ExpandNode(node);
}

// --- enable rules --------------------------------------------------------------------

namespace {
bool AnyReadOnly(const std::vector<CCorvelUiBridge*>& selection) {
  for (const CCorvelUiBridge* b : selection)
    if (b && b->Node() && b->Node()->HasFlag(kNodeReadOnly)) return true;
  return false;
}
}  // namespace

bool CMemoryFolderUiBridge::CanNew() const { return ObjectCount() < kMemoryFolderLimit; }

bool CMemoryFolderUiBridge::CanCategory() const {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  return IsValid(sel) && !AnyReadOnly(sel);
}

// The copies must fit beside the existing objects. With 32765 objects, two selected ones give
// 32767 and are allowed, while three give 32768 and are not. The cast keeps the sum signed.
bool CMemoryFolderUiBridge::CanDuplicate() const {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  return IsValid(sel) && static_cast<int64_t>(sel.size()) + ObjectCount() < kMemoryFolderLimit + 1 && !AnyReadOnly(sel);
}

// Stricter than CanCategory: each selected entry must be a memory object, and none may be
// read-only.
bool CMemoryFolderUiBridge::CanCutCopy() const {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  if (!IsValid(sel)) return false;
  for (const CCorvelUiBridge* b : sel)
    if (!ObjectOf(b) || b->Node()->HasFlag(kNodeReadOnly)) return false;
  return true;
}

// Counts only the non-empty clipboard entries, since empty slots create no object.
bool CMemoryFolderUiBridge::CanPaste() const {
  const int n = CorvelCountEntries(CorvelClipboardListOfTag(FolderTag()));
  return n > 0 && ObjectCount() + n < kMemoryFolderLimit + 1;
}

// Does not ask IsValid; each selected node must carry the deletable flag instead. DeleteObjects
// later picks out the memory objects among them.
bool CMemoryFolderUiBridge::CanDelete() const {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  if (sel.empty()) return false;
  for (const CCorvelUiBridge* b : sel)
    if (!b || !b->Node() || !b->Node()->HasFlag(kNodeDeletable)) return false;
  return true;
}

// --- the commands --------------------------------------------------------------------

void CMemoryFolderUiBridge::OnNew() {
  CorvelNexus* hub = Hub();
  if (!hub || !CanNew()) return;
  auto* add = new K7AddObjectCommand(hub, FolderTag(), 0);
  // The command is handed over here. Afterwards the local pointer is only compared with the top of
  // the undo history, and it is read only if they match.
  if (!hub->Submit(add, true)) return;
  // A recorded command lives on in the history, where its number is read.
  const uint16_t number = hub->PeekUndo() == add ? add->ActualNumber() : K7AddObjectCommand::kNotPlaced;
  BroadcastHint(kHintFolderObjectsChanged, 0);
  CorvelNode* node = number != K7AddObjectCommand::kNotPlaced && Node() ? Node()->FindChildByNumber(number) : nullptr;
  ShowNewNode(node);
}

std::set<std::u16string> CMemoryFolderUiBridge::CategoriesInUse() const {
  std::set<std::u16string> in;
  if (!Node()) return in;
  for (const CorvelNode* c : Node()->Children())
    if (const auto* o = dynamic_cast<const CorvelMemoryObjectNode*>(c); o && !o->Category().empty())
      in.insert(o->Category());
  return in;
}

// The first non-empty category found becomes the candidate, and a later object that differs ends
// the search with an empty text. "Bass" and "Bass" give "Bass"; "Bass" and "Lead" give an empty
// text.
std::u16string CMemoryFolderUiBridge::CommonCategory(const std::vector<CCorvelUiBridge*>& selection) {
  std::u16string text;
  for (const CCorvelUiBridge* b : selection) {
    const CorvelMemoryObjectNode* n = ObjectOf(b);
    if (!n) continue;
    if (text.empty()) {
      text = n->Category();
    } else if (n->Category() != text) {
      return {};
    }
  }
  return text;
}

void CMemoryFolderUiBridge::OnCategory() {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  CorvelNexus* hub = Hub();
  if (!IsValid(sel) || !hub) return;
  const std::u16string start = CommonCategory(sel);
  // Preset to the start text so that, without a dialog, the code below goes on as if the user had
  // confirmed it unchanged.
  std::u16string text = start;
  CorvelBridgeFrame* frame = GetMainFrame();
  if (CategoryDialog() && !CategoryDialog()(frame ? frame->Window() : nullptr, CategoriesInUse(), start, &text)) return;
  if (frame) frame->RepaintNow();
  // The new text is cut once here, and each object's old category is cut the same way below, so
  // both texts in a command respect the length limit.
  text = Cut32(text);
  CommandList commands;
  for (CCorvelUiBridge* b : sel)
    if (CorvelMemoryObjectNode* n = ObjectOf(b))
      commands.push_back(
          std::make_unique<K7SetObjectCategoryCommand>(hub, n->TypeTag(), n->Number(), Cut32(n->Category()), text));
  if (!commands.empty()) SubmitNested(kLabelEditCategory, commands);
}

void CMemoryFolderUiBridge::OnDuplicate() {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  CorvelNexus* hub = Hub();
  if (!IsValid(sel) || !hub) return;
  // Commands name an object by tag and number instead of by node pointer, so they do not depend on
  // a node staying alive.
  CommandList commands;
  for (CCorvelUiBridge* b : sel)
    if (CorvelMemoryObjectNode* n = ObjectOf(b))
      commands.push_back(std::make_unique<K7DuplicateObjectCommand>(hub, n->TypeTag(), n->Number()));
  if (commands.empty()) return;
  if (SubmitNested(kLabelDuplicate, commands)) AfterObjectsChanged();
}

void CMemoryFolderUiBridge::OnCopy() {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  CorvelNexus* hub = Hub();
  // These tests come before Clear, so a copy that cannot run leaves the previous clipboard
  // contents in place.
  if (!IsValid(sel) || !gCorvelClipboard || !hub) return;
  const std::set<int32_t> numbers = NumbersOf(sel);
  gCorvelClipboard->Clear();
  gCorvelClipboard->CopyObjects(hub->DataManager(), FolderTag(), numbers, -1, -1);
}

void CMemoryFolderUiBridge::OnCut() {
  // Copying has to come first because it reads the objects from the bank, from which the delete
  // then removes them.
  OnCopy();
  const std::vector<CCorvelUiBridge*> sel = Selection();
  if (!sel.empty()) DeleteObjects(sel);
}

void CMemoryFolderUiBridge::OnDelete() {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  if (!sel.empty()) DeleteObjects(sel);
}

bool CMemoryFolderUiBridge::DeleteObjects(const std::vector<CCorvelUiBridge*>& selection) {
  CorvelNexus* hub = Hub();
  if (!hub) return false;
  BusyCursor busy(500);
  // The numbers first: the nodes go while the commands run.
  std::vector<std::pair<CorvelTag, uint16_t>> objects;
  for (CCorvelUiBridge* b : selection)
    if (CorvelMemoryObjectNode* n = ObjectOf(b)) objects.emplace_back(n->TypeTag(), n->Number());
  CommandList commands;
  for (const auto& [tag, number] : objects) commands.push_back(std::make_unique<K7DeleteObjectCommand>(hub, tag, number));
  return SubmitNested(kLabelDelete, commands);
}

void CMemoryFolderUiBridge::OnPaste() {
  const std::vector<CCorvelUiBridge*> sel = Selection();
  std::set<uint16_t> numbers;
  // With the folder itself selected the set stays empty, and PasteObjects then starts past the end
  // of the list by default.
  if (IsValid(sel))
    for (int32_t n : NumbersOf(sel)) numbers.insert(static_cast<uint16_t>(n));
  PasteObjects(numbers);
}

// False when the bank or clipboard list is missing, the dialog is cancelled, no targets result, a
// number would leave the allowed range, or the submit fails. The range check comes before the
// submit, so a refused paste leaves the bank unchanged.
bool CMemoryFolderUiBridge::PasteObjects(const std::set<uint16_t>& selection) {
  CorvelNexus* hub = Hub();
  CCorvelDataManager* manager = hub ? hub->DataManager() : nullptr;
  CCorvelData* bank = manager ? manager->GetBank() : nullptr;
  CCorvelList* clipboard = CorvelClipboardListOfTag(FolderTag());
  if (!bank || !clipboard) return false;
  CorvelPasteRequest request;
  request.bank = bank;
  request.tag = FolderTag();
  request.selection = selection;
  std::set<int32_t> targets;
  CorvelBridgeFrame* frame = GetMainFrame();
  if (PasteDialog()) {
    if (!PasteDialog()(frame ? frame->Window() : nullptr, request, &targets)) return false;
  } else {
    const CCorvelList* objects = K7ObjectList(bank, FolderTag());
    // Sample numbers start at 1, those of the other folders at 0. Pasting samples into an empty
    // list therefore starts at 1, although its count is 0.
    const int32_t lowest = FolderTag() == kTagSample ? 1 : 0;
    int32_t start = selection.empty() ? (objects ? objects->GetCount() : lowest) : *selection.begin();
    // The upper bound itself is not a usable number: a start of 32767 passes the clamp but is
    // refused by the range check below, so a full number range ends in a refusal.
    start = std::clamp(start, lowest, kMemoryFolderLimit);
    targets = CorvelPasteTargets(clipboard, start, false);
  }
  if (frame) frame->RepaintNow();
  // Looked up after the dialog has closed, so the moves are worked out from the list as it stands
  // then.
  const CCorvelList* objects = K7ObjectList(bank, FolderTag());
  if (!objects || targets.empty()) return false;
  CommandList commands;
  // The moves go into the list ahead of the paste commands, because a target must be vacated
  // before an entry is placed on it.
  const int32_t moved = MakeRoomForPaste(&commands, objects, targets);
  // No object may end past the highest ID a bank holds: the commands would
  // put it there, and the bank's files keep numbers of 15 bits.
  if (*targets.begin() < 0 || std::max(moved, *targets.rbegin()) >= kMemoryFolderLimit) return false;
  auto target = targets.begin();
  // Pairs the non-empty entries, in clipboard order, with the targets in ascending order. It ends
  // when either side runs out, so the iterator is never dereferenced at its end.
  for (int32_t i = 0; i < clipboard->GetCount() && target != targets.end(); ++i) {
    if (!clipboard->GetAt(i)) continue;
    commands.push_back(std::make_unique<K7PasteObjectCommand>(hub, FolderTag(), clipboard, static_cast<uint16_t>(i),
                                                              static_cast<uint16_t>(*target)));
    ++target;
  }
  if (!SubmitNested(kLabelPaste, commands)) return false;
  AfterObjectsChanged();
  // Only a single pasted object is selected and expanded; after a larger paste the frame's
  // selection is left alone.
  if (targets.size() == 1 && Node())
    if (CorvelNode* n = Node()->FindChildByNumber(static_cast<uint16_t>(*targets.begin()))) ShowNewNode(n);
  return true;
}

// Example: targets 5 and 7 with objects at 5, 6, 7 and 9. The range 5 to 7 needs three free
// numbers, and the first three from 7 upward are 8, 10 and 11. Going down, 9 moves to 11, 7 to 10,
// 6 to 9 and 5 to 8. That clears 5 to 7, keeps the objects' order and returns 11.
int32_t CMemoryFolderUiBridge::MakeRoomForPaste(CommandList* commands, const CCorvelList* objects,
                                                const std::set<int32_t>& targets) const {
  int32_t highest = -1;
  if (!commands || !objects || targets.empty()) return highest;
  const int32_t a = *targets.begin(), b = *targets.rbegin();
  const int32_t length = objects->GetCount();
  std::set<int32_t> free;
  int32_t m = b;
  // Collects as many free numbers as the whole range is wide, not as there are targets. Targets
  // 10, 12 and 13 need four, so 11 is cleared as well. The search starts at the highest target and
  // may run past the end of the list, where everything is free.
  for (int32_t k = 0; k < b - a + 1; ++k) {
    while (m < length && objects->GetAt(m)) ++m;
    free.insert(m);
    ++m;
  }
  CorvelNexus* hub = Hub();
  // Must run downward. Each object goes to the highest free number, which is either empty from the
  // start or vacated by an earlier move, so no move lands on an occupied number when the commands
  // run in order.
  for (int32_t i = *free.rbegin() - 1; i >= a; --i) {
    if (!objects->GetAt(i)) continue;
    const int32_t to = *free.rbegin();
    // Records the uncapped destination, while the command below gets one capped at 0xFFFF so that
    // the cast cannot wrap. PasteObjects compares this value with the limit and drops the whole
    // list if it is too high.
    highest = std::max(highest, to);
    commands->push_back(std::make_unique<K7RenumberObjectCommand>(hub, FolderTag(), static_cast<uint16_t>(i),
                                                                  static_cast<uint16_t>(std::min(to, 0xFFFF))));
    free.erase(to);
    // The vacated number joins the free set, so the next lower object can move into it.
    free.insert(i);
  }
  return highest;
}

// --- drops ---------------------------------------------------------------------------

namespace {
// Finds the bridge of the instrument node the folder belongs to; null if there is none or it is of
// another class.
CCorvelInstrumentUiBridge* MemoryBridgeOf(const CCorvelUiBridge* b) {
  return b ? dynamic_cast<CCorvelInstrumentUiBridge*>(b->FindBridge(b->FindInstrumentNode())) : nullptr;
}
// Treats an empty list like an unreadable payload, so callers may use front() after a null check.
const std::vector<CCorvelUiBridge*>* DraggedBridges(const QByteArray& data) {
  const std::vector<CCorvelUiBridge*>* list = CCorvelUiBridgeDataSource::FromPayload(data);
  return list && !list->empty() ? list : nullptr;
}
}  // namespace

void CorvelAddMergeDrop(CCorvelUiBridge* folder, int kind) {
  const QString format = CorvelNodeFormatOfKind(kind);
  CCorvelUiBridge::DropHandler h;
  // The memory's handler is looked up on each call instead of when registering, so it does not
  // matter which of the two bridges adds its handlers first. An effect of 0 refuses the drag.
  h.canAccept = [folder, format](const QByteArray& data) {
    CCorvelInstrumentUiBridge* memory = MemoryBridgeOf(folder);
    if (!memory) return 0;
    auto it = memory->DropHandlers().find(format);
    if (it == memory->DropHandlers().end() || !it->second.canAccept) return 0;
    const int effect = it->second.canAccept(data);
    // The menu is set only for an accepted drag, so a refused one leaves the folder's current drop
    // menu as it was.
    if (effect) folder->dropMenuId = kMergeDropMenu;
    return effect;
  };
  // Looks the handler up again and passes on its result; without a memory bridge or a matching
  // handler the drop reports false.
  h.drop = [folder, format](const QByteArray& data, int effect, int command) {
    CCorvelInstrumentUiBridge* memory = MemoryBridgeOf(folder);
    if (!memory) return false;
    auto it = memory->DropHandlers().find(format);
    return it != memory->DropHandlers().end() && it->second.drop && it->second.drop(data, effect, command);
  };
  folder->AddDropHandler(format, h);
}

// The number is captured by value when registering, so each target keeps its own slot.
void CorvelAddStoreMultisetupDrop(CCorvelUiBridge* target, int32_t number) {
  CCorvelUiBridge::DropHandler h;
  h.canAccept = [target](const QByteArray& data) {
    const auto* list = DraggedBridges(data);
    if (!list || list->size() != 1) return 0;
    target->dropMenuId = kInstrumentDropMenu;
    return static_cast<int>(kDropCopy);
  };
  // Repeats the check for exactly one dragged node, since the drop receives its own payload, and
  // then confirms that the node's bridge is an instrument's before storing.
  h.drop = [number](const QByteArray& data, int, int) {
    const auto* list = DraggedBridges(data);
    if (!list || list->size() != 1) return false;
    auto* memory = dynamic_cast<CCorvelInstrumentUiBridge*>(list->front());
    return memory && memory->StoreMultisetup(number, nullptr);
  };
  target->AddDropHandler(CorvelNodeFormatOfKind(kNodeInstrument), h);
}

// --- presets and multisetups ---------------------------------------------------------

CMemoryPresetsUiBridge::CMemoryPresetsUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : CMemoryFolderUiBridge(node, owner, map) {
  contextMenuId = 323;
  objectMenuId = 111;
  objectWord = 346;
}

int CMemoryPresetsUiBridge::InsertColumns(QTreeWidget* list) {
  return CorvelSetListColumns(list, {{407, 130}, {411, 60}, {414, 90}, {418, 130}});
}

// The cases follow the column order set by InsertColumns, so the two must change together. Columns
// 1 and 2 both sort by object number.
CCorvelUiBridge::CompareFunction CMemoryPresetsUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareNames;
    case 1:
    case 2: return &CompareNumbers;
    case 3: return &CompareCategories;
    default: return CCorvelUiBridge::GetCompareFunction(column);
  }
}

// Both kinds are passed on to the memory's own handlers, so dropping on this folder has the same
// effect as dropping on the memory.
void CMemoryPresetsUiBridge::RegisterDropHandlers() {
  CorvelAddMergeDrop(this, kNodeSystemBankPreset);
  CorvelAddMergeDrop(this, kNodeK7CdBankPreset);
}

CMemoryMultisetupsUiBridge::CMemoryMultisetupsUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                       CCorvelUiBridgeMap* map)
    : CMemoryFolderUiBridge(node, owner, map) {
  contextMenuId = 258;
  objectWord = 339;
}

int CMemoryMultisetupsUiBridge::InsertColumns(QTreeWidget* list) {
  return CorvelSetListColumns(list, {{407, 130}, {411, 60}});
}

CCorvelUiBridge::CompareFunction CMemoryMultisetupsUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareNames;
    case 1: return &CompareNumbers;
    default: return CCorvelUiBridge::GetCompareFunction(column);
  }
}

void CMemoryMultisetupsUiBridge::RegisterDropHandlers() {
  // The folder is not a particular slot, so -1 asks for the first free one.
  CorvelAddStoreMultisetupDrop(this, -1);
  CorvelAddMergeDrop(this, kNodeSystemBankMultisetup);
}

/*
 * Ties the Library's nodes to the lists that show them. A factory picks the bridge class from the
 * node's kind; the folder bridges supply columns and sort functions, and the entry bridges fill in
 * the cells. The Library bridge keeps two lists of unowned entry pointers, one for bank files and
 * one for presets and samples. Changing the search text or category runs a query that sets the
 * hidden flag on those entries, then sends their folders a hint to refill. After nodes are added,
 * the entry lists have to be rebuilt before a query can reach them, and the rebuild alone filters
 * nothing.
 */
#include "browser/bridges/CCorvelLibraryUiBridges.h"

#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "app/BusyCursor.h"
#include "app/CorvelWindowUtils.h"
#include "browser/CorvelLibraryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "resources/CorvelResources.h"

namespace {
// The text of this string doubles as the "no category filter" value: the filter starts with it,
// and RunQuery compares against it.
constexpr int kIdsAny = 412;
// RunQuery tells presets from samples by these tags when it looks for their folders.
constexpr CorvelTag kTagLibraryPreset = CorvelMakeTag("PRST");
constexpr CorvelTag kTagLibrarySample = CorvelMakeTag("SMPL");

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
// Search text, names and categories all pass through here, so plain find and == on the results
// ignore letter case.
std::u16string Lower(const std::u16string& s) { return Q(s).toLower().toStdU16String(); }
bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  return QString::compare(Q(a), Q(b), Qt::CaseInsensitive) == 0;
}

const CorvelLibraryObjectNode* LibraryObject(const CorvelNode* n) {
  return dynamic_cast<const CorvelLibraryObjectNode*>(n);
}

// A bank file's path, or null for a node that is no file.
bool FilePath(const CorvelNode* n, std::filesystem::path* path) {
  // On false, *path is left as it was, so callers must test the result before using it.
  if (!n || !n->HasFlag(kNodeFileItem)) return false;
  *path = std::filesystem::path(n->GetPath());
  return true;
}
}  // namespace

bool CorvelSendToMemoryBridge(const CCorvelUiBridge* from, int command) {
  // Also false when from is null or has no node. Otherwise the result is whatever the memory's
  // OnCommand returns.
  CorvelNode* root = from && from->Node() ? from->Node()->GetRoot() : nullptr;
  CCorvelUiBridge* memory = root ? from->FindBridge(root->FindChildByKind(kNodeInstrument)) : nullptr;
  return memory && memory->OnCommand(command);
}

std::unique_ptr<CCorvelUiBridge> CreateLibraryUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                       CCorvelUiBridgeMap* map, const char* className) {
  // Library kinds run from 45 to 50, so the 0 used for a null node falls through to the default
  // and yields null.
  switch (node ? node->GetKind() : 0) {
    case kNodeLibrary:
      return std::make_unique<CCorvelLibraryUiBridge>(node, owner, map, className);
    case kNodeLibraryBanksFolder:
      return std::make_unique<CCorvelLibraryBanksUiBridge>(node, owner, map, className);
    case kNodeLibraryPresetsFolder:
      return std::make_unique<CCorvelLibraryPresetsUiBridge>(node, owner, map, className);
    case kNodeLibrarySamplesFolder:
      return std::make_unique<CCorvelLibrarySamplesUiBridge>(node, owner, map, className);
    case kNodeLibraryPreset:
      return std::make_unique<CCorvelLibraryPresetUiBridge>(node, owner, map, className);
    case kNodeLibrarySample:
      return std::make_unique<CCorvelLibrarySampleUiBridge>(node, owner, map, className);
    default:
      return nullptr;
  }
}

// --- the Library ---------------------------------------------------------------------

CCorvelLibraryUiBridge::CCorvelLibraryUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                               const char* className)
    : CCorvelKindUiBridge(node, owner, map, className), categoryFilter_(Lower(CorvelString(kIdsAny))) {}

void CCorvelLibraryUiBridge::SetSearchText(const std::u16string& text) {
  // Setting "Kick" over "kick" does nothing, so this call cannot reapply the filter after
  // RefilterEntries; call RunQuery for that.
  if (EqualNoCase(text, searchText_)) return;
  searchText_ = Lower(text);
  RunQuery();
}

void CCorvelLibraryUiBridge::SetCategoryFilter(const std::u16string& text) {
  if (EqualNoCase(text, categoryFilter_)) return;
  // Stored in lower case because RunQuery tests it with == against the lower-cased category of an
  // entry.
  categoryFilter_ = Lower(text);
  RunQuery();
}

void CCorvelLibraryUiBridge::RefilterEntries() {
  // Cleared before the node test, so a bridge without a node ends with empty lists, not stale
  // pointers.
  bankEntries_.clear();
  objectEntries_.clear();
  if (!Node()) return;
  size_t banks = 0, objects = 0;
  // This pass only sizes the reservations. It sorts by the folder's flag while the next pass goes
  // by the child's, so a miscount costs spare capacity or a reallocation and no entry is lost.
  for (const CorvelNode* folder : Node()->Children())
    (folder->HasFlag(kNodeFolderItem) ? banks : objects) += folder->Children().size();
  bankEntries_.reserve(banks);
  objectEntries_.reserve(objects);
  // Every node filed in a Library folder that has a bridge: the presets and
  // samples by their object flag, the bank files by their file flag.
  for (const CorvelNode* folder : Node()->Children()) {
    if (!folder->HasFlag(kNodeLibraryRoot)) continue;
    for (const CorvelNode* child : folder->Children()) {
      CCorvelUiBridge* b = FindBridge(child);
      if (!b) continue;
      // The object flag is tested first: a child with both flags counts as an object and is
      // therefore subject to the category filter.
      if (child->HasFlag(kNodeBankObject))
        objectEntries_.push_back(b);
      else if (child->HasFlag(kNodeFileItem))
        bankEntries_.push_back(b);
    }
  }
}

void CCorvelLibraryUiBridge::RemoveEntry(CCorvelUiBridge* bridge) {
  for (std::vector<CCorvelUiBridge*>* list : {&bankEntries_, &objectEntries_})
    for (auto it = list->begin(); it != list->end(); ++it)
      if (*it == bridge) {
        // The erase invalidates the iterator, so the function has to leave here. No query runs,
        // and a bridge found in neither list changes nothing.
        list->erase(it);
        return;
      }
}

void CCorvelLibraryUiBridge::RunQuery() {
  BusyCursor busy(500);
  const bool searching = !searchText_.empty();
  // With the "any" text chosen, categories are not looked at.
  const bool filtering = !EqualNoCase(categoryFilter_, CorvelString(kIdsAny));
  // A plain substring test of the lower-cased texts: every character the
  // user typed, quotes and percent signs too, stands for itself.
  auto nameMatches = [&](const CCorvelUiBridge* b) {
    // Reads the node unchecked, so both loops skip bridges without one before calling this. With
    // "ick" as search text, "Kick 01" matches.
    return !searching || Lower(b->Node()->Name()).find(searchText_) != std::u16string::npos;
  };
  CCorvelUiBridge* banksFolder = nullptr;
  CCorvelUiBridge* presetsFolder = nullptr;
  CCorvelUiBridge* samplesFolder = nullptr;
  for (CCorvelUiBridge* b : bankEntries_) {
    if (!b->Node()) continue;
    // Bank files are tested by name only; a chosen category leaves them listed.
    b->hidden = !nameMatches(b);
    // The folder is taken even from an entry that was just hidden, so a folder whose rows all
    // vanish is still told to refill.
    if (!banksFolder) banksFolder = b->Owner();
  }
  for (CCorvelUiBridge* b : objectEntries_) {
    const CorvelNode* n = b->Node();
    if (!n) continue;
    bool visible = nameMatches(b);
    if (visible && filtering) {
      const auto* object = dynamic_cast<const CorvelBankObjectInterface*>(n);
      // Example: with search "bass" and category "synth", "Bass 1" in "Synth" stays and "Bass 2"
      // in "Drums" is hidden. While filtering, an entry without the category interface is hidden
      // too.
      visible = object && Lower(object->GetCategory()) == categoryFilter_;
    }
    b->hidden = !visible;
    // The first preset's owner stands for the whole presets folder, which relies on all presets
    // sharing one owner; samples work the same way.
    if (!presetsFolder && n->TypeTag() == kTagLibraryPreset) presetsFolder = b->Owner();
    if (!samplesFolder && n->TypeTag() == kTagLibrarySample) samplesFolder = b->Owner();
  }
  // Sent only after all hidden flags are set, so that a refill sees the finished result. A folder
  // without entries was never found and gets no hint.
  for (CCorvelUiBridge* folder : {banksFolder, presetsFolder, samplesFolder})
    if (folder) folder->BroadcastHint(kHintLibraryFiltered, 0);
}

// --- the folders ---------------------------------------------------------------------

CCorvelLibraryFolderUiBridge::CCorvelLibraryFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                           CCorvelUiBridgeMap* map, const char* className)
    : CCorvelKindUiBridge(node, owner, map, className) {
  // The node is used unchecked and must not be null; the factory only gets here with a real one.
  const int kind = node->GetKind();
  SetNameFromString(kind == kNodeLibraryBanksFolder ? 334 : kind == kNodeLibraryPresetsFolder ? 333 : 332);
}

std::u16string CCorvelLibraryFolderUiBridge::GetDescription() const {
  if (!Node()) return {};
  // Counts the node's children, hidden ones included: with 40 of 50 filtered out it still says 50.
  return CorvelFormatString(278, {Node()->Name(), QString::number(Node()->Children().size()).toStdU16String()});
}

int CCorvelLibraryBanksUiBridge::InsertColumns(QTreeWidget* list) {
  // The order here fixes the column indexes that GetCompareFunction switches on, so the
  // right-aligned third column is its case 2. Change both together.
  return CorvelSetListColumns(list, {{407, 120}, {416, 300}, {408, 90, Qt::AlignRight}, {409, 120}, {410, 120}});
}

CCorvelUiBridge::CompareFunction CCorvelLibraryBanksUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 1: return &CompareByPath;
    case 2: return &CompareBySize;
    case 3: return &CompareByType;
    case 4: return &CompareByModified;
    default: return CCorvelLibraryFolderUiBridge::GetCompareFunction(column);
  }
}

int CCorvelLibraryBanksUiBridge::CompareBySize(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  std::filesystem::path x, y;
  // Nodes that are not files compare as equal, as do files whose size cannot be read.
  if (!FilePath(a, &x) || !FilePath(b, &y)) return 0;
  std::error_code ec;
  const uintmax_t sx = std::filesystem::file_size(x, ec);
  // A successful call clears ec, so the second file is read only if the first succeeded; otherwise
  // the first error would be lost. Both sizes come from the disk on each comparison.
  const uintmax_t sy = ec ? 0 : std::filesystem::file_size(y, ec);
  return ec ? 0 : CorvelCompareOrdered(sx, sy, ascending);
}

int CCorvelLibraryBanksUiBridge::CompareByType(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  std::filesystem::path x, y;
  if (!FilePath(a, &x) || !FilePath(b, &y)) return 0;
  // The extension includes its dot, and case is ignored, so ".K7B" and ".k7b" tie. Files without
  // an extension come first in ascending order.
  const int r = QString::compare(Q(x.extension().u16string()), Q(y.extension().u16string()), Qt::CaseInsensitive);
  return ascending ? r : -r;
}

int CCorvelLibraryBanksUiBridge::CompareByModified(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  std::filesystem::path x, y;
  if (!FilePath(a, &x) || !FilePath(b, &y)) return 0;
  std::error_code ec;
  const auto tx = std::filesystem::last_write_time(x, ec);
  // After a failed first read, tx merely gives ty a value of the right type; it is never compared,
  // because the next line returns 0.
  const auto ty = ec ? tx : std::filesystem::last_write_time(y, ec);
  return ec ? 0 : CorvelCompareOrdered(tx, ty, ascending);
}

CCorvelUiBridge::CompareFunction CCorvelLibraryObjectsUiBridge::GetCompareFunction(int column) const {
  // Columns 1 and 2 hold the bank path and category in both the presets and samples lists, which
  // is why they can share this.
  switch (column) {
    case 1: return &CompareBankPaths;
    case 2: return &CompareCategories;
    default: return CCorvelLibraryFolderUiBridge::GetCompareFunction(column);
  }
}

int CCorvelLibraryObjectsUiBridge::CompareBankPaths(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto *x = LibraryObject(a), *y = LibraryObject(b);
  // The cast gives null for a null node or one of another class, and such pairs count as equal.
  if (!x || !y) return 0;
  return CorvelCompareOrdered(x->BankPath(), y->BankPath(), ascending);
}

int CCorvelLibraryObjectsUiBridge::CompareCategories(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto *x = LibraryObject(a), *y = LibraryObject(b);
  if (!x || !y) return 0;
  const int r = QString::compare(Q(x->GetCategory()), Q(y->GetCategory()), Qt::CaseInsensitive);
  return ascending ? r : -r;
}

int CCorvelLibraryObjectsUiBridge::CompareSizes(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto *x = LibraryObject(a), *y = LibraryObject(b);
  if (!x || !y) return 0;
  // Sorts by the number itself, not by the formatted text the size column shows.
  return CorvelCompareOrdered(x->GetObjectSize(), y->GetObjectSize(), ascending);
}

int CCorvelLibraryPresetsUiBridge::InsertColumns(QTreeWidget* list) {
  return CorvelSetListColumns(list, {{407, 120}, {417, 300}, {418, 120}});
}

int CCorvelLibrarySamplesUiBridge::InsertColumns(QTreeWidget* list) {
  // The first three columns must match the presets list, since the shared sorts and FillSubItems
  // address them by index. Size is added at the end as column 3.
  return CorvelSetListColumns(list, {{407, 120}, {417, 300}, {418, 120}, {408, 90, Qt::AlignRight}});
}

CCorvelUiBridge::CompareFunction CCorvelLibrarySamplesUiBridge::GetCompareFunction(int column) const {
  return column == 3 ? &CompareSizes : CCorvelLibraryObjectsUiBridge::GetCompareFunction(column);
}

// --- presets and samples -------------------------------------------------------------

void CCorvelLibraryObjectUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  const CorvelLibraryObjectNode* object = LibraryObject(Node());
  // Column 0 is not written here; only the bank path and category cells are.
  if (!item || !object) return;
  item->setText(1, Q(object->BankPath()));
  item->setText(2, Q(object->GetCategory()));
}

// The handler captures this, so it must not run after the bridge is gone. It drops the result, so
// Space does nothing when the tree has no memory. What plays is the memory's view of the
// selection, not necessarily this bridge's sample.
CCorvelLibrarySampleUiBridge::CCorvelLibrarySampleUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                           CCorvelUiBridgeMap* map, const char* className)
    : CCorvelLibraryObjectUiBridge(node, owner, map, className) {
  // Space in the list plays the sample, as Audition does.
  Commands().Add({kCmdPlaySpace, [this] { CorvelSendToMemoryBridge(this, kCmdAuditionSample); }, nullptr, nullptr,
                  nullptr});
}

void CCorvelLibrarySampleUiBridge::FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) {
  CCorvelLibraryObjectUiBridge::FillSubItems(list, item);
  // Checked again because the base call returns nothing to say whether it stopped early.
  const CorvelLibraryObjectNode* object = LibraryObject(Node());
  if (!item || !object) return;
  item->setText(3, Q(FormatByteSize(object->GetObjectSize(), 3)));
  // Set on the item as well, to line the cell up with its right-aligned column.
  item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
}

std::u16string CCorvelLibrarySampleUiBridge::GetDescription() const {
  const CorvelLibraryObjectNode* object = LibraryObject(Node());
  // Without a library object there is no size to report, so the plain display name is used.
  if (!object) return GetDisplayName();
  return CorvelFormatString(279, {object->Name(), FormatByteSize(object->GetObjectSize(), 1)});
}

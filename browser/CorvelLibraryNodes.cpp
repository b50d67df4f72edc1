/*
 * Fills the three Library folders from one index query: each row is filed by its type, dropped if
 * its bank file is not on disk, and otherwise turned into a node; the folders are then sorted by
 * name. Presets and samples hold only their bank's path, and GetBankNode looks it up among the
 * banks folder's children on each call. Refresh removes nodes without asking the index again:
 * banks by their files, presets and samples by whether their bank node is still found. The banks
 * folder therefore has to be refreshed before the other two.
 */
#include "browser/CorvelLibraryNodes.h"

#include <algorithm>
#include <cwctype>
#include <system_error>
#include <vector>

#include "host/hub/CorvelNexus.h"
#include "librarian/CorvelLibIndex.h"

namespace {
constexpr CorvelTag kTagBanks = CorvelMakeTag("BANK");
constexpr CorvelTag kTagPresets = CorvelMakeTag("PRST");
constexpr CorvelTag kTagSamples = CorvelMakeTag("SMPL");
constexpr uint32_t kBanksFolderFlags = kNodeReadOnly | kNodeExpandable | kNodeFolderItem | kNodeLibraryRoot;
constexpr uint32_t kObjectFolderFlags = kNodeReadOnly | kNodeExpandable | kNodeHoldsObjects | kNodeLibraryRoot;

// The error_code form reports failure without throwing; a missing path, a folder or a failed query
// counts as no file.
bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Compares one UTF-16 unit at a time, lowered by the C locale's rules, so the order is by
// character code and not that of a dictionary.
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
  });
}

void ShowStatus(const std::u16string& text) {
  if (LibraryServices().showStatus) LibraryServices().showStatus(text);
}
}  // namespace

// Reverses the four bytes: 0x11223344 becomes 0x44332211. The unsigned copy keeps the sign bit
// from spreading in the right shifts.
CorvelTag CorvelTagOfLibType(int32_t rowType) {
  const auto u = static_cast<uint32_t>(rowType);
  return (u & 0xFF) << 24 | (u >> 8 & 0xFF) << 16 | (u >> 16 & 0xFF) << 8 | u >> 24;
}

CorvelTag CorvelLibraryFolderTagOfType(int32_t rowType) {
  static constexpr CorvelTag kBanks[] = {
      CorvelMakeTag("K7B0"), CorvelMakeTag("A0B0"), CorvelMakeTag("R0B0"), CorvelMakeTag("K5B0"),
      CorvelMakeTag("A3B0"), CorvelMakeTag("K6B0"), CorvelMakeTag("K8B0"), CorvelMakeTag("KWB0"),
      CorvelMakeTag("KiB0"), CorvelMakeTag("K7Br")};
  static constexpr CorvelTag kPresets[] = {
      CorvelMakeTag("M2P1"), CorvelMakeTag("KiP0"), CorvelMakeTag("A0P1"), CorvelMakeTag("R0P1"),
      CorvelMakeTag("M1P1"), CorvelMakeTag("K5P1"), CorvelMakeTag("A3P1"), CorvelMakeTag("K6P1"),
      CorvelMakeTag("K7P1"), CorvelMakeTag("K8P1"), CorvelMakeTag("KWP1")};
  static constexpr CorvelTag kSamples[] = {
      CorvelMakeTag("K8S1"), CorvelMakeTag("MP3 "), CorvelMakeTag("A0S1"), CorvelMakeTag("R0S1"),
      CorvelMakeTag("A3S1"), CorvelMakeTag("K6S1"), CorvelMakeTag("KWS1"), CorvelMakeTag("REX2"),
      CorvelMakeTag("WAVE"), CorvelMakeTag("AIFF"), CorvelMakeTag("K8SL")};
  const CorvelTag tag = CorvelTagOfLibType(rowType);
  auto in = [tag](const auto& list) { return std::find(std::begin(list), std::end(list), tag) != std::end(list); };
  if (in(kBanks)) return kTagBanks;
  if (in(kPresets)) return kTagPresets;
  if (in(kSamples)) return kTagSamples;
  // Populate files a row only where this result equals a folder's tag, so a type of no list, such
  // as "Midi", adds nothing.
  return tag;
}

CorvelLibraryServices& LibraryServices() {
  static CorvelLibraryServices services;
  return services;
}

// The count carries over between populations: if one ends at 10, the next shows its first text at
// its 14th filed row.
int& LibraryProgressCounter() {
  static int counter = 0;
  return counter;
}

// --- the Library ---------------------------------------------------------------------

CorvelLibraryNode::CorvelLibraryNode(CorvelNode* parent, uint32_t flags) : CorvelNode(parent, kTagNone, flags) {
  Attach();
}

bool CorvelLibraryNode::Populate() {
  // The banks folder must be made first, since GetBankNode takes the Library's first child for it.
  auto* banks = new CorvelLibraryBanksFolderNode(this);
  auto* presets = new CorvelLibraryPresetsFolderNode(this);
  auto* samples = new CorvelLibrarySamplesFolderNode(this);
  CorvelLibraryFolderNode* folders[] = {banks, presets, samples};
  CorvelLibraryServices& services = LibraryServices();
  CorvelLibQuery* query = nullptr;
  // Without an index, or when the query fails, the Library still gets its three folders, empty.
  if (services.index && services.index->Query(kLibTypeAny, {}, {}, &query) == 0 && query) {
    if (services.busy) services.busy(true);
    std::vector<CorvelLibEntry> rows;
    rows.reserve(2000);
    // The query has its rows when it returns; the index's own thread is not waited for.
    services.index->TakeResults(query, &rows);
    for (const CorvelLibEntry& row : rows) {
      const CorvelTag folderTag = CorvelLibraryFolderTagOfType(row.type);
      for (CorvelLibraryFolderNode* folder : folders) {
        if (folder->TypeTag() != folderTag) continue;
        if (++LibraryProgressCounter() == 24) {
          LibraryProgressCounter() = 0;
          ShowStatus(u"Initializing Library: " + row.name);
        }
        folder->AddEntry(row);
      }
    }
    rows.clear();
    ShowStatus(u"Sorting...");
    for (CorvelLibraryFolderNode* folder : folders) folder->AfterPopulate();
    if (services.busy) services.busy(false);
  }
  delete query;
  ShowStatus(u"For Help, press F1");
  return true;
}

// --- the folders ---------------------------------------------------------------------

void CorvelLibraryFolderNode::AfterPopulate() {
  std::vector<CorvelNode*>& children = MutableChildren();
  // The stable sort keeps names that differ only in case, such as "Bass" and "bass", in their
  // earlier order.
  std::stable_sort(children.begin(), children.end(),
                   [](const CorvelNode* a, const CorvelNode* b) { return LessNoCase(a->Name(), b->Name()); });
}

template <class Keep>
void CorvelLibraryFolderNode::DropChildren(Keep keep) {
  // Going down from the end, a deletion does not shift the children still to be visited. The list
  // is read afresh each turn: with five children, if deleting index 4 also takes index 3, index 3
  // is skipped and the walk goes on at 2.
  for (size_t i = Children().size(); i-- > 0;) {
    if (i >= Children().size()) continue;  // an observer took more than one
    CorvelNode* child = Children()[i];
    if (!keep(child)) CorvelNode::Delete(child);
  }
}

CorvelLibraryBanksFolderNode::CorvelLibraryBanksFolderNode(CorvelNode* parent)
    : CorvelLibraryFolderNode(parent, kTagBanks, kBanksFolderFlags) {
  Attach();
}

void CorvelLibraryBanksFolderNode::AddEntry(const CorvelLibEntry& row) {
  if (!FileExists(row.path)) return;
  const CorvelTag tag = CorvelTagOfLibType(row.type);
  CorvelNode* node = nullptr;
  if (LibraryServices().makeBankNode) node = LibraryServices().makeBankNode(this, row.path, tag);
  // A hook that returns null falls back to the Library's own node, so the row still gets one.
  if (!node) new CorvelLibraryBankFileNode(this, row.path, tag);
  // Reached only after a node was made; a folder whose rows were all dropped is not marked here.
  SetFlags(kNodePopulated);
}

void CorvelLibraryBanksFolderNode::Refresh() {
  DropChildren([](CorvelNode* child) { return FileExists(std::filesystem::path(child->GetPath())); });
}

CorvelLibraryPresetsFolderNode::CorvelLibraryPresetsFolderNode(CorvelNode* parent)
    : CorvelLibraryFolderNode(parent, kTagPresets, kObjectFolderFlags) {
  Attach();
}

void CorvelLibraryPresetsFolderNode::AddEntry(const CorvelLibEntry& row) {
  if (!FileExists(row.path)) return;
  new CorvelLibraryPresetNode(this, row);
  SetFlags(kNodePopulated);
}

namespace {
// A child that is no bank object has no bank to lose and is kept.
bool HasBankNode(CorvelNode* child) {
  auto* object = dynamic_cast<CorvelBankObjectInterface*>(child);
  return !object || object->GetBankNode() != nullptr;
}
}  // namespace

void CorvelLibraryPresetsFolderNode::Refresh() { DropChildren(HasBankNode); }

CorvelLibrarySamplesFolderNode::CorvelLibrarySamplesFolderNode(CorvelNode* parent)
    : CorvelLibraryFolderNode(parent, kTagSamples, kObjectFolderFlags) {
  Attach();
}

void CorvelLibrarySamplesFolderNode::AddEntry(const CorvelLibEntry& row) {
  if (!FileExists(row.path)) return;
  const std::u16string key = row.path.u16string();
  // The ROM check runs once for each bank path, so 500 samples of one bank ask it once. Refresh
  // does not renew the kept answer.
  auto it = romCache_.find(key);
  if (it == romCache_.end()) {
    const auto& check = LibraryServices().isRomPoolBank;
    it = romCache_.emplace(key, check ? check(row.path) : IsRomPoolBankFile(row.path)).first;
  }
  new CorvelLibrarySampleNode(this, row, it->second);
  SetFlags(kNodePopulated);
}

void CorvelLibrarySamplesFolderNode::Refresh() { DropChildren(HasBankNode); }

// --- bank files and objects ----------------------------------------------------------

CorvelLibraryBankFileNode::CorvelLibraryBankFileNode(CorvelNode* parent, std::filesystem::path path, CorvelTag tag)
    : CorvelNode(parent, tag, kNodeFileSystem | kNodeFileItem | kNodeHoldsObjects | kNodeExpandable),
      path_(std::move(path)) {
  // The parameter has been moved into path_ by now, so the name must come from the member.
  SetName(path_.filename().u16string());
  Attach();
}

CorvelLibraryObjectNode::CorvelLibraryObjectNode(CorvelNode* parent, CorvelTag tag, std::u16string bankPath,
                                                 std::u16string name, std::u16string category, int32_t number)
    : CorvelNode(parent, tag, kNodeBankObject),
      bankPath_(std::move(bankPath)),
      category_(std::move(category)),
      number_(number) {
  CorvelTrimTrailingBlanks(category_);
  SetName(name);
}

CorvelNode* CorvelLibraryObjectNode::GetBankNode() const {
  // The Library's first child is its banks folder; the path must match exactly.
  const CorvelNode* folder = Parent();
  const CorvelNode* library = folder ? folder->Parent() : nullptr;
  if (!library || library->Children().empty()) return nullptr;
  // This is a linear search on each call: refreshing 2000 presets against 100 banks can take
  // 200000 path comparisons.
  for (CorvelNode* bank : library->Children().front()->Children())
    if (bank->GetPath() == bankPath_) return bank;
  return nullptr;
}

CorvelLibraryPresetNode::CorvelLibraryPresetNode(CorvelNode* parent, const CorvelLibEntry& row)
    : CorvelLibraryObjectNode(parent, kTagPresets, row.path.u16string(), row.name, row.category, row.objectId) {
  Attach();
}

// The size is clamped to 32 bits instead of wrapping: -5 becomes 0 and 5000000000 becomes
// 4294967295.
CorvelLibrarySampleNode::CorvelLibrarySampleNode(CorvelNode* parent, const CorvelLibEntry& row, bool romPool)
    : CorvelLibraryObjectNode(parent, kTagSamples, row.path.u16string(), row.name, row.category, row.objectId),
      size_(static_cast<uint32_t>(std::clamp<int64_t>(row.objectSize, 0, UINT32_MAX))) {
  // Set before Attach, so the node is already read-only when it joins the tree.
  if (romPool) SetFlags(kNodeReadOnly);
  Attach();
}

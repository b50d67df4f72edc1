/*
 * Shows the file system and the contents of bank files in the browser, and carries out the
 * commands given on them. CreateSystemBridge picks a bridge class by the node's kind, and the
 * constructors register commands whose actions and conditions run later. For a list,
 * InsertColumns, GetCompareFunction and FillSubItems of the classes involved must agree on what
 * each column index means. Commands that change the disk act there first and bring the nodes into
 * line only after success. Loading, merging and auditioning are handed to the bridge of the
 * instrument node, found through the tree's root, whose hub also tells which bank file is open.
 */
#include "browser/bridges/CorvelSystemUiBridges.h"

#include "browser/bridges/CorvelMountWatch.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <set>

#include "app/BusyCursor.h"
#include "app/CorvelDoc.h"
#include "app/CorvelNodeView.h"
#include "app/CorvelFileTypes.h"
#include "app/CorvelWindowUtils.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelNode.h"
#include "browser/CorvelNodeIcons.h"
#include "browser/CorvelSystemNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelListColumns.h"
#include "browser/bridges/CorvelSystemFileOps.h"
#include "host/hub/CorvelNexus.h"
#include "resources/CorvelResources.h"

namespace fs = std::filesystem;

namespace {
constexpr int kStrNameSize = 279;
constexpr int kStrDriveText = 281;
// 640 * 1024 * 1024 bytes, reported as the total size of a drive that holds an older sampler's
// volume.
constexpr uint64_t kLegacyVolumeBytes = 671088640;

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string Num(int64_t n) { return QString::number(n).toStdU16String(); }

// A static inside a function is made at the first call, so a handler can be set even while other
// static objects are still being built. It tests false until one is set.
CorvelExploreHandler& ExploreHandler() {
  static CorvelExploreHandler handler;
  return handler;
}
CorvelPropertiesHandler& PropertiesHandler() {
  static CorvelPropertiesHandler handler;
  return handler;
}

// Calls any two nodes equal, for columns that have no order of their own.
int CompareNone(const CorvelNode*, const CorvelNode*, bool) { return 0; }

template <class Value>
int Ordered(Value a, Value b, bool ascending) {
  return CorvelCompareOrdered(a, b, ascending);
}

// The comparison gives a negative, zero or positive number; setting it against 0 lets Ordered
// apply the sort direction just as it does for plain values.
int CompareTextsNoCase(const std::u16string& a, const std::u16string& b, bool ascending) {
  const int r = QString::compare(Q(a), Q(b), Qt::CaseInsensitive);
  return Ordered(r, 0, ascending);
}

// The defaults are what a failed query returns: callers that do not look at ok see size 0 and time
// 0.
struct ItemStatus {
  bool ok = false;
  bool folder = false;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since the epoch
  int64_t modifiedNs = 0;
};
// stat follows symbolic links, so a link reports its target's size and kind, and a link whose
// target is gone comes back with ok false.
ItemStatus StatusOf(const fs::path& path) {
  ItemStatus s;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return s;
  s.ok = true;
  s.folder = S_ISDIR(st.st_mode);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modified = st.st_mtim.tv_sec;
  s.modifiedNs = st.st_mtim.tv_nsec;
  return s;
}

// As with ItemStatus, a failed query leaves ok false and both amounts 0.
struct SpaceInfo {
  bool ok = false;
  uint64_t total = 0;
  uint64_t free = 0;  // to the caller
};
SpaceInfo SpaceOf(const fs::path& path) {
  SpaceInfo s;
  struct statvfs v {};
  if (path.empty() || ::statvfs(path.c_str(), &v) != 0) return s;
  s.ok = true;
  // The block counts are in units of f_frsize, not f_bsize. They are widened to 64 bits before
  // multiplying: 262144 blocks of 4096 bytes make 1073741824 bytes.
  s.total = static_cast<uint64_t>(v.f_blocks) * v.f_frsize;
  // f_bavail leaves out the blocks kept back for the superuser, so this can be less than the
  // volume's total of free blocks.
  s.free = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
  return s;
}

const CorvelSystemNode* AsSystem(const CorvelNode* n) { return dynamic_cast<const CorvelSystemNode*>(n); }

// The item's type: the program's own name of the extension where it has
// one, else the shared MIME database's name for it.
std::u16string TypeNameOf(const CorvelSystemNode& node) {
  const fs::path path = node.FsPath();
  // Computer is not an item on disk with a type to look up, so its own name stands in the type
  // column.
  if (node.GetKind() == kNodeMyComputer) return node.Name();
  // Folders pass over the extension lookup; a dot in a folder's name says nothing about its type.
  if (!node.IsFolder()) {
    const std::u16string extension = path.extension().u16string();
    const std::u16string registered = CorvelRegisteredTypeName(extension);
    if (!registered.empty()) return registered;
  }
  // By the name alone: a list sorted by type would otherwise read every file many times.
  static QMimeDatabase mime;
  const QMimeType type = node.IsFolder() ? mime.mimeTypeForName(QStringLiteral("inode/directory"))
                                         : mime.mimeTypeForFile(QString::fromStdString(path.string()),
                                                                QMimeDatabase::MatchExtension);
  return type.comment().toStdU16String();
}

// An item with the file-system-ancestor mark (folders, drives, Computer)
// sorts before one without; two of them compare by name.
bool IsAncestor(const CorvelSystemNode& n) {
  return n.IsFolder() || n.GetKind() == kNodeMyComputer || n.GetKind() == kNodeDesktop ||
         n.GetKind() == kNodeSystemDrive;
}
// The shared order of the file lists. The key decides only between two items without the ancestor
// mark, so a column's comparison need not care about folders.
template <class Key>
int CompareFiles(const CorvelNode* a, const CorvelNode* b, bool ascending, Key key) {
  const CorvelSystemNode* x = AsSystem(a);
  const CorvelSystemNode* y = AsSystem(b);
  // A node that is not a file-system node has nothing to compare here and counts as equal.
  if (!x || !y) return 0;
  const bool ax = IsAncestor(*x), ay = IsAncestor(*y);
  // The arguments are swapped on purpose: for a folder a and a file b this is Ordered(0, 1), so
  // the folder comes out as the smaller one. The direction is passed on too, so the two groups
  // follow it.
  if (ax != ay) return Ordered(ay, ax, ascending);
  if (ax) return CompareTextsNoCase(x->Name(), y->Name(), ascending);
  return key(*x, *y, ascending);
}

void SetCell(QTreeWidgetItem* item, int column, const std::u16string& text, bool right = false) {
  CorvelSetListCell(item, column, text, right ? Qt::AlignRight : Qt::AlignLeft);
}
int SetColumns(QTreeWidget* list, std::initializer_list<CorvelListColumn> columns) {
  return CorvelSetListColumns(list, columns);
}

// Seconds since the epoch are turned into local time, then written in the short date and time
// forms of the user's locale.
std::u16string ModifiedText(int64_t seconds) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
  const QLocale locale;
  // The short time format has no seconds.
  return (locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
          locale.toString(when.time(), QLocale::ShortFormat))
      .toStdU16String();
}

// A file whose status cannot be read is described with size 0; a null node gives an empty text.
std::u16string NameSizeText(const CorvelNode* node, const fs::path& path) {
  if (!node) return {};
  const ItemStatus s = StatusOf(path);
  return CorvelFormatString(kStrNameSize, {node->Name(), FormatByteSize(static_cast<int64_t>(s.size), 1)});
}


// Case does not matter, so "Kit.TQB" counts as a bank. Only the part from the last dot is looked
// at, and a file named just ".tqb" has no extension by the path rules.
bool HasBankExtension(const fs::path& path) {
  return QString::fromStdU16String(path.extension().u16string()).compare(QLatin1String(".tqb"), Qt::CaseInsensitive) ==
         0;
}

// Goes up to the tree's root and down to its instrument node. Null when a step is missing, as in a
// tree without a memory, so callers must check. The const_cast is there to call GetRoot; nothing
// is changed.
CorvelNexus* MemoryHub(const CorvelNode* node) {
  CorvelNode* root = node ? const_cast<CorvelNode*>(node)->GetRoot() : nullptr;
  auto* memory = root ? dynamic_cast<CorvelInstrumentNode*>(root->FindChildByKind(kNodeInstrument)) : nullptr;
  return memory ? memory->Hub() : nullptr;
}

// Callers test the result and do nothing when there is no bridge for the memory.
CCorvelUiBridge* MemoryBridge(const CCorvelUiBridge& from) {
  CorvelNode* root = from.Node() ? from.Node()->GetRoot() : nullptr;
  return from.FindBridge(root ? root->FindChildByKind(kNodeInstrument) : nullptr);
}
}  // namespace

// A set handler takes the place of the desktop's own opening in Explore; setting an empty one
// brings that back. The properties handler below works the same way for the built-in window.
void CorvelSetExploreHandler(CorvelExploreHandler handler) { ExploreHandler() = std::move(handler); }
void CorvelSetPropertiesHandler(CorvelPropertiesHandler handler) { PropertiesHandler() = std::move(handler); }

bool IsSystemBankFolderKind(int kind) {
  return kind == kNodeSystemBankPresets || kind == kNodeSystemBankSamples || kind == kNodeSystemBankMultisetups;
}

// The new bridge belongs to the caller. A kind not listed here gives null, which leaves it to the
// caller to find another bridge; both kinds of bank file share one class.
std::unique_ptr<CCorvelUiBridge> CreateSystemBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                    CCorvelUiBridgeMap* map, const char* className) {
  switch (node ? node->GetKind() : 0) {
    case kNodeDesktop:
      return std::make_unique<CCorvelDesktopUiBridge>(node, owner, map, className);
    case kNodeMyComputer:
      return std::make_unique<CCorvelMyComputerUiBridge>(node, owner, map, className);
    case kNodeSystemDrive:
      return std::make_unique<CCorvelSystemDriveUiBridge>(node, owner, map, className);
    case kNodeSystemFolder:
      return std::make_unique<CCorvelSystemFolderUiBridge>(node, owner, map, className);
    case kNodeSystemK6File:
    case kNodeSystemTqFile:
      return std::make_unique<CCorvelSystemBankFileUiBridge>(node, owner, map, className);
    case kNodeSystemAudioFile:
      return std::make_unique<CCorvelSystemAudioFileUiBridge>(node, owner, map, className);
    case kNodeSystemBankPresets:
      return std::make_unique<CCorvelSystemBankPresetsUiBridge>(node, owner, map, className);
    case kNodeSystemBankSamples:
      return std::make_unique<CCorvelSystemBankSamplesUiBridge>(node, owner, map, className);
    case kNodeSystemBankMultisetups:
      return std::make_unique<CCorvelSystemBankMultisetupsUiBridge>(node, owner, map, className);
    case kNodeSystemBankPreset:
      return std::make_unique<CCorvelSystemBankPresetUiBridge>(node, owner, map, className);
    case kNodeSystemBankSample:
      return std::make_unique<CCorvelSystemBankSampleUiBridge>(node, owner, map, className);
    case kNodeSystemBankMultisetup:
      return std::make_unique<CCorvelSystemBankMultisetupUiBridge>(node, owner, map, className);
    default:
      return nullptr;
  }
}

// --- what every file-system item shares ------------------------------------------------

CCorvelSystemUiBridge::CCorvelSystemUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                             const char* className)
    : CCorvelKindUiBridge(node, owner, map, className) {
  // The menu for items in general; the bank file and audio file bridges put their own id here
  // after this constructor has run.
  contextMenuId = 110;
  // The conditions are lambdas asked later, not now, so they see the node and its flags as they
  // are at that moment. They capture this, so the commands must not outlive the bridge.
  Commands().Add({kCmdExplore, [this] { Explore(); }, [this] { return ShellCommandsAllowed(); }, nullptr, nullptr});
  Commands().Add(
      {kCmdProperties, [this] { Properties(); }, [this] { return ShellCommandsAllowed(); }, nullptr, nullptr});
  // A file holds no folder.
  Commands().Add({kCmdNewFolder, [this] { NewFolder(); },
                  [this] { return Node() && !Node()->HasFlag(kNodeReadOnly | kNodeFileItem); }, nullptr, nullptr});
  Commands().Add({kCmdSystemDelete, [this] { Delete(); }, [this] { return CanDelete(); }, nullptr, nullptr});
}

// Null when there is no node or it is of another family, so users of the result check it first.
CorvelSystemNode* CCorvelSystemUiBridge::SystemNode() const { return dynamic_cast<CorvelSystemNode*>(Node()); }

// An empty path means there is no file-system node; the commands below take it as a reason to do
// nothing.
fs::path CCorvelSystemUiBridge::FsPath() const {
  const CorvelSystemNode* n = SystemNode();
  return n ? n->FsPath() : fs::path();
}

// Column 0 is the name, the one cell whose edit can become a rename.
bool CCorvelSystemUiBridge::CanEditColumn(int column) const {
  return column == 0 && Node() && Node()->HasFlag(kNodeRenamable);
}

// Brings the node into line with its folder on disk, then refreshes its children. Node pointers
// held from before the call may be stale afterwards, which is why the drop code takes moved nodes
// away first.
void CCorvelSystemUiBridge::Reread() {
  CorvelNode* n = Node();
  if (!n) return;
  n->UpdateFromObject();
  n->Refresh();
  // Taken as a copy, after the refresh, so the loop does not walk a list that a child's refresh
  // may alter.
  const std::vector<CorvelNode*> children = n->Children();
  for (CorvelNode* c : children) c->RefreshPopulated(false);
}

// Guards rename, delete and move against the bank file the memory has open. False when no hub or
// no open file is known.
bool CCorvelSystemUiBridge::IsMemoryBankFile(const CorvelNode* node) {
  const auto* n = AsSystem(node);
  CorvelNexus* hub = MemoryHub(node);
  if (!n || !hub || hub->fileName.empty() || n->FsPath().empty()) return false;
  std::error_code ec;
  // Compares the files themselves, not the spelling of their paths, so another route to the same
  // file through a link is recognised. If it cannot be decided, the error counts as not the same.
  const bool same = fs::equivalent(fs::path(hub->fileName), n->FsPath(), ec);
  return same && !ec;
}

// The file is renamed before the node is touched, so a refusal or failure leaves the node with the
// path and name it had. True means the name now stands, also when it did not change.
bool CCorvelSystemUiBridge::Rename(const std::u16string& text) {
  CorvelSystemNode* n = SystemNode();
  // The memory's own bank file keeps its name while it is open: its next
  // save and its streamed samples go by that name and its pool files' names.
  if (!n || !n->HasFlag(kNodeRenamable) || IsMemoryBankFile(n)) return false;
  // Trimmed before the check, so the text that is checked is the very one that goes to the disk
  // and the node.
  std::u16string name = text;
  CorvelTrimTrailingBlanks(name);
  // The name comes from the user: it must stay one item of the same folder.
  if (!CorvelIsPlainItemName(name)) return false;
  const fs::path oldPath = n->FsPath();
  const fs::path newPath = oldPath.parent_path() / fs::path(name);
  // This must come before the rename: the name exists already, being the item's own, so
  // CorvelRenameNoReplace would refuse it and an unchanged edit would look like a failure.
  if (newPath == oldPath) return true;
  if (!CorvelRenameNoReplace(oldPath, newPath)) return false;
  // Path and name are both set before the hint goes out, so whoever reacts to it reads the new
  // pair.
  n->SetFsPath(newPath);
  n->SetName(name);
  BroadcastHint(kHintNodeRenamed, 0);
  // A bank's pool files are looked after only for files; a folder takes its contents along, and
  // just the child nodes have to catch up.
  if (n->HasFlag(kNodeFolderItem)) {
    // The children are made again from the folder, so their paths carry its new name.
    Reread();
  } else if (n->HasFlag(kNodeFileItem) && HasBankExtension(oldPath)) {
    BusyCursor busy(500);
    // Takes the old path because the pool files still carry the old stem. The count is not used:
    // the bank itself is renamed by now, and pool files that could not follow do not turn that
    // into a failure.
    CorvelRenameBankPoolFiles(oldPath, name);
  }
  return true;
}

void CCorvelSystemUiBridge::Explore() {
  const fs::path path = FsPath();
  // Checked again here, so the command does nothing on such an item even if it is called without
  // its condition being asked.
  if (path.empty() || !ShellCommandsAllowed()) return;
  // A handler that was set replaces the desktop service entirely; it is not tried first with the
  // service as a fallback.
  if (ExploreHandler()) {
    ExploreHandler()(path);
    return;
  }
  // The path goes as a file URL: no shell ever reads it.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

void CCorvelSystemUiBridge::Properties() {
  const fs::path path = FsPath();
  if (path.empty() || !ShellCommandsAllowed()) return;
  CorvelBridgeFrame* frame = GetMainFrame();
  // Without a frame the owner is null and the window stands on its own.
  QWidget* owner = frame ? frame->Window() : nullptr;
  if (PropertiesHandler()) {
    PropertiesHandler()(owner, path);
    return;
  }
  QWidget* window = CorvelCreatePropertiesWindow(owner, path);
  // Without this the dialog would merely be hidden on closing and stay in memory until its owner
  // goes. It is shown without blocking, so this method returns while it is still open.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

// Makes the folder on disk, finds or makes its node and asks for its label to be edited. Returns
// that node, or null when nothing was made.
CorvelNode* CCorvelSystemUiBridge::NewFolder() {
  CorvelSystemNode* n = SystemNode();
  if (!n || n->HasFlag(kNodeReadOnly | kNodeFileItem) || n->FsPath().empty()) return nullptr;
  n->EnsurePopulated();
  const fs::path made = CorvelCreateNewFolder(n->FsPath());
  if (made.empty()) return nullptr;
  CorvelNode* child = nullptr;
  // The tree may already have a node for the new folder; it is looked up by path so that a second
  // one is not added.
  for (CorvelNode* c : n->Children())
    if (auto* s = AsSystem(c); s && s->FsPath() == made) child = c;
  if (!child) child = new CorvelSystemFolderNode(n, made);
  // The focused widget is asked to open the label for editing. With no bridge or no focus the
  // folder simply keeps the name it was made with.
  if (auto* b = dynamic_cast<CCorvelSystemUiBridge*>(FindBridge(child)))
    if (QWidget* focus = QApplication::focusWidget()) CorvelPostMessage(focus, UWM_EDIT_NEW_ITEM_LABEL, 0, b->Handle());
  return child;
}

// All or nothing: one item in the selection that may not be deleted, or that is the memory's open
// bank, disables the command for the rest too.
bool CCorvelSystemUiBridge::CanDelete() const {
  std::vector<CCorvelUiBridge*> selection;
  SelectionQuery(&selection);
  // Needed because all_of is true for an empty range, which would enable the command with nothing
  // selected.
  if (selection.empty()) return false;
  return std::all_of(selection.begin(), selection.end(), [](CCorvelUiBridge* b) {
    return b && b->Node() && b->Node()->HasFlag(kNodeDeletable) && !IsMemoryBankFile(b->Node());
  });
}

// Works in three stages: collect paths and parents, move the paths to the trash, then refresh the
// parents. The nodes are read in the first stage only, since refreshing may take them away.
void CCorvelSystemUiBridge::Delete() {
  std::vector<CCorvelUiBridge*> selection;
  SelectionQuery(&selection);
  if (selection.empty()) return;
  {
    BusyCursor busy(500);
    std::vector<fs::path> paths;
    std::vector<CorvelNode*> parents;
    std::set<CorvelNode*> selected;
    for (CCorvelUiBridge* b : selection) {
      auto* n = b ? dynamic_cast<CorvelSystemNode*>(b->Node()) : nullptr;
      // Unlike CanDelete this decides item by item, so an item that may not go is skipped and the
      // others still do.
      if (!n || !n->HasFlag(kNodeDeletable) || n->FsPath().empty() || IsMemoryBankFile(n)) continue;
      selected.insert(n);
      paths.push_back(n->FsPath());
      std::error_code ec;
      // The pool files are found through the bank's name and go with it. The test for a regular
      // file keeps a folder named like a bank from pulling in files beside it.
      if (fs::is_regular_file(n->FsPath(), ec) && HasBankExtension(n->FsPath()))
        for (const fs::path& pool : CorvelBankPoolFiles(n->FsPath())) paths.push_back(pool);
      // A parent is noted once however many of its children go, so ten files deleted from one
      // folder cause one refresh.
      if (CorvelNode* p = n->Parent(); p && std::find(parents.begin(), parents.end(), p) == parents.end())
        parents.push_back(p);
    }
    bool any = false;
    // The |= still calls the move when any is already true, so each path is tried whatever
    // happened to the others; an || in its place would stop at the first success.
    for (const fs::path& p : paths) any |= CorvelMoveToTrash(p);
    if (any) {
      // A parent that was itself deleted goes with its own parent's re-reading.
      for (CorvelNode* p : parents)
        if (!selected.count(p))
          if (CCorvelUiBridge* b = FindBridge(p)) b->OnRefresh();
    }
  }
  // Runs after the block, when the busy cursor's object is already gone. The pointer stays where
  // it is.
  QCursor::setPos(QCursor::pos());
}

// Name, size, type and time of change. GetCompareFunction below and the cells of the child items
// follow this order, so a new column has to be added in those places as well.
int CCorvelSystemUiBridge::InsertColumns(QTreeWidget* list) {
  return SetColumns(list, {{407, 180}, {408, 90, Qt::AlignRight}, {409, 120}, {410, 180}});
}

CCorvelUiBridge::CompareFunction CCorvelSystemUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareByName;
    case 1: return &CompareBySize;
    case 2: return &CompareByType;
    case 3: return &CompareByModified;
    default: return &CompareNone;
  }
}

void CCorvelSystemUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  const CorvelSystemNode* n = SystemNode();
  if (!n || !item) return;
  // Column 0 holds the name, so the cells start at 1.
  int column = 1;
  const fs::path path = n->FsPath();
  // Directly under a library root the containing folder is shown first, which moves the rest up by
  // one: size to 2, type to 3, time to 4. Elsewhere they sit at 1, 2 and 3.
  if (n->Parent() && n->Parent()->HasFlag(kNodeLibraryRoot)) SetCell(item, column++, path.parent_path().u16string());
  const ItemStatus s = StatusOf(path);
  // An item without a status of its own (Computer) shows no size and no time.
  SetCell(item, column++, s.ok && !s.folder ? FormatByteSize(static_cast<int64_t>(s.size), 3) : std::u16string(), true);
  SetCell(item, column++, TypeNameOf(*n));
  SetCell(item, column++, s.ok ? ModifiedText(s.modified) : std::u16string());
}

int CCorvelSystemUiBridge::CompareByName(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  return CompareFiles(a, b, ascending, [](const CorvelSystemNode& x, const CorvelSystemNode& y, bool up) {
    return CompareTextsNoCase(x.Name(), y.Name(), up);
  });
}

int CCorvelSystemUiBridge::CompareBySize(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  // The sizes are read from disk at each comparison and not kept. A file that is gone counts as
  // size 0.
  return CompareFiles(a, b, ascending, [](const CorvelSystemNode& x, const CorvelSystemNode& y, bool up) {
    return Ordered(StatusOf(x.FsPath()).size, StatusOf(y.FsPath()).size, up);
  });
}

int CCorvelSystemUiBridge::CompareByType(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  return CompareFiles(a, b, ascending, [](const CorvelSystemNode& x, const CorvelSystemNode& y, bool up) {
    return CompareTextsNoCase(TypeNameOf(x), TypeNameOf(y), up);
  });
}

int CCorvelSystemUiBridge::CompareByModified(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  return CompareFiles(a, b, ascending, [](const CorvelSystemNode& x, const CorvelSystemNode& y, bool up) {
    const ItemStatus s = StatusOf(x.FsPath()), t = StatusOf(y.FsPath());
    // Nanoseconds matter only when the seconds are equal: (100, 5) is earlier than (100, 9), and
    // both are earlier than (101, 0).
    return Ordered(std::pair(s.modified, s.modifiedNs), std::pair(t.modified, t.modifiedNs), up);
  });
}

// --- Computer and drives ---------------------------------------------------------------

CCorvelMyComputerUiBridge::CCorvelMyComputerUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                                     const char* className)
    : CCorvelSystemUiBridge(node, owner, map, className) {
  // The watch is made only for a real Computer node. Its callback captures this, so watch_ has to
  // end with the bridge, as it does by being a member.
  if (auto* computer = dynamic_cast<CorvelMyComputerNode*>(node))
    watch_ = std::make_unique<CorvelMountWatch>(computer->MountInfo(), [this] { OnMountsChanged(); });
}

// Defined here, where CorvelMountWatch is a complete type, as the unique_ptr needs to delete it.
CCorvelMyComputerUiBridge::~CCorvelMyComputerUiBridge() = default;

void CCorvelMyComputerUiBridge::OnMountsChanged() {
  auto* computer = dynamic_cast<CorvelMyComputerNode*>(Node());
  // SyncDrives does the work on the child nodes; its result decides whether the views are told, so
  // a mount change that alters no drive causes no redraw.
  if (computer && computer->SyncDrives()) BroadcastHint(kHintNodeRefreshed, 0);
}

int CCorvelMyComputerUiBridge::InsertColumns(QTreeWidget* list) {
  // Name, total space, free space and type. The drive bridge's FillSubItems writes its cells in
  // this order.
  return SetColumns(list, {{407, 180}, {408, 90, Qt::AlignRight}, {415, 90, Qt::AlignRight}, {409, 120}});
}

CCorvelUiBridge::CompareFunction CCorvelMyComputerUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareByName;
    case 1: return &CompareByTotalSpace;
    case 2: return &CompareByFreeSpace;
    case 3: return &CompareByType;
    default: return &CompareNone;
  }
}

// Does not go through CompareFiles: drives carry the ancestor mark there and would be sorted by
// name whatever the column. A volume that gives no answer counts as 0.
int CCorvelMyComputerUiBridge::CompareByTotalSpace(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const CorvelSystemNode *x = AsSystem(a), *y = AsSystem(b);
  if (!x || !y) return 0;
  return Ordered(SpaceOf(x->FsPath()).total, SpaceOf(y->FsPath()).total, ascending);
}

int CCorvelMyComputerUiBridge::CompareByFreeSpace(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const CorvelSystemNode *x = AsSystem(a), *y = AsSystem(b);
  // Nodes of another family cannot be asked for their space and count as equal.
  if (!x || !y) return 0;
  return Ordered(SpaceOf(x->FsPath()).free, SpaceOf(y->FsPath()).free, ascending);
}

CCorvelSystemDriveUiBridge::CCorvelSystemDriveUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                       CCorvelUiBridgeMap* map, const char* className)
    : CCorvelSystemUiBridge(node, owner, map, className) {
}

// Explore and Properties would show the disc as the system sees it, which is
// not what the older sampler's volume holds.
bool CCorvelSystemDriveUiBridge::ShellCommandsAllowed() const { return !HoldsLegacyVolume(); }

// Read from the node's flags at each call rather than kept, so the columns, order and texts change
// together with the flag.
bool CCorvelSystemDriveUiBridge::HoldsLegacyVolume() const { return Node() && Node()->HasFlag(kNodeLegacyCd); }

int CCorvelSystemDriveUiBridge::InsertColumns(QTreeWidget* list) {
  // An older sampler's volume lists no files of the system, so the size, type and time columns do
  // not fit. GetCompareFunction makes the same distinction and must stay in step.
  if (HoldsLegacyVolume()) return CCorvelUiBridge::InsertColumns(list);
  return CCorvelSystemUiBridge::InsertColumns(list);
}

CCorvelUiBridge::CompareFunction CCorvelSystemDriveUiBridge::GetCompareFunction(int column) const {
  // Such a volume's list can be sorted by name; other columns leave the order alone.
  if (HoldsLegacyVolume()) return column == 0 ? &CompareNames : &CompareNone;
  return CCorvelSystemUiBridge::GetCompareFunction(column);
}

void CCorvelSystemDriveUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  const CorvelSystemNode* n = SystemNode();
  if (!n || !item) return;
  // For the older volume the figures are fixed, 640 MB in total and nothing free, and the system
  // is not asked. A drive that gives no answer leaves its two space cells empty.
  const SpaceInfo s = HoldsLegacyVolume() ? SpaceInfo{true, kLegacyVolumeBytes, 0} : SpaceOf(n->FsPath());
  SetCell(item, 1, s.ok ? FormatByteSize(static_cast<int64_t>(s.total), 4) : std::u16string(), true);
  SetCell(item, 2, s.ok ? FormatByteSize(static_cast<int64_t>(s.free), 4) : std::u16string(), true);
  SetCell(item, 3, TypeNameOf(*n));
}

std::u16string CCorvelSystemDriveUiBridge::GetDescription() const {
  const CorvelSystemNode* n = SystemNode();
  if (!n) return {};
  const SpaceInfo s = HoldsLegacyVolume() ? SpaceInfo{true, kLegacyVolumeBytes, 0} : SpaceOf(n->FsPath());
  // The status of the query is not looked at, so a drive that gives no answer is described with
  // zeros, while its list cells stay empty.
  return CorvelFormatString(kStrDriveText, {n->Name(), FormatByteSize(static_cast<int64_t>(s.total), 1),
                                            FormatByteSize(static_cast<int64_t>(s.free), 1)});
}

// --- folders, bank files and audio files -----------------------------------------------

std::u16string CCorvelSystemFolderUiBridge::GetDescription() const { return CorvelItemsText(Node()); }

CCorvelSystemBankFileUiBridge::CCorvelSystemBankFileUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                             CCorvelUiBridgeMap* map, const char* className)
    : CCorvelSystemUiBridge(node, owner, map, className) {
  contextMenuId = 173;
  // Load and merge differ just in the flag. The memory's bridge does the opening; when there is
  // none the command has no effect.
  auto open = [this](bool merge) {
    if (auto* memory = dynamic_cast<CCorvelInstrumentUiBridge*>(MemoryBridge(*this))) memory->OpenNode(Node(), merge);
  };
  Commands().Add({kCmdLoad, [open] { open(false); }, nullptr, nullptr, nullptr});
  Commands().Add({kCmdMerge, [open] { open(true); }, nullptr, nullptr, nullptr});
}

// The list shows the bank's folders, not files on disk, so the file columns of the base class are
// passed over in favour of the general ones.
int CCorvelSystemBankFileUiBridge::InsertColumns(QTreeWidget* list) { return CCorvelUiBridge::InsertColumns(list); }

CCorvelUiBridge::CompareFunction CCorvelSystemBankFileUiBridge::GetCompareFunction(int) const {
  // The three folders keep the order the bank gives them.
  return &CompareNone;
}

std::u16string CCorvelSystemBankFileUiBridge::GetDescription() const { return NameSizeText(Node(), FsPath()); }

CCorvelSystemAudioFileUiBridge::CCorvelSystemAudioFileUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                               CCorvelUiBridgeMap* map, const char* className)
    : CCorvelSystemUiBridge(node, owner, map, className) {
  contextMenuId = 370;
  Commands().Add({kCmdPlaySpace,
                  [this] {
                    // Only the command's id is passed, not this file, so the memory's bridge has
                    // to find out for itself what to play.
                    if (CCorvelUiBridge* memory = MemoryBridge(*this)) memory->OnCommand(kCmdAuditionAudioFile);
                  },
                  nullptr, nullptr, nullptr});
}

int CCorvelSystemAudioFileUiBridge::InsertColumns(QTreeWidget* list) { return CCorvelUiBridge::InsertColumns(list); }

CCorvelUiBridge::CompareFunction CCorvelSystemAudioFileUiBridge::GetCompareFunction(int) const { return &CompareNone; }

std::u16string CCorvelSystemAudioFileUiBridge::GetDescription() const { return NameSizeText(Node(), FsPath()); }

void CCorvelSystemAudioFileUiBridge::OfferDragData(QMimeData* data) {
  const fs::path path = FsPath();
  // An empty path would make a URL that leads nowhere, so nothing is offered.
  if (!data || path.empty()) return;
  // The file itself, at once: other programs take it by its path.
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
}

// Reads the whole file into memory. out is written only at the very end, so on false the caller's
// buffer is as it was.
bool CCorvelSystemAudioFileUiBridge::RenderFileContents(QByteArray* out) {
  if (!out || !dynamic_cast<CorvelSystemFileNode*>(Node())) return false;
  const fs::path path = FsPath();
  const ItemStatus s = StatusOf(path);
  if (!s.ok || s.folder) return false;
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Reads at most the size taken beforehand. If that was 1000 bytes and the file has since shrunk
  // to 600, the block is short and the check below refuses it; a read error that cuts it short
  // ends the same way.
  QByteArray block = file.read(static_cast<qint64>(s.size));
  // A file that changed size while it was read is not handed out.
  if (static_cast<uint64_t>(block.size()) != s.size) return false;
  *out = std::move(block);
  return true;
}

// --- a bank file's contents ------------------------------------------------------------

namespace {
const CorvelSystemBankObjectNode* BankObject(const CorvelNode* n) {
  return dynamic_cast<const CorvelSystemBankObjectNode*>(n);
}
// The stored index is read as a signed 16-bit number, so 65535 appears as -1. The cells and the
// sort both use this, so -1 also sorts before 0.
int16_t SignedNumber(const CorvelSystemBankObjectNode& o) { return static_cast<int16_t>(o.Entry().index); }
}  // namespace

CCorvelSystemBankFolderUiBridge::CCorvelSystemBankFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                                 CCorvelUiBridgeMap* map, const char* className)
    : CCorvelKindUiBridge(node, owner, map, className) {
  const int kind = node ? node->GetKind() : 0;
  // The string id of the folder's name: presets, then samples, and the last one for whatever
  // remains, which includes a null node.
  SetNameFromString(kind == kNodeSystemBankPresets ? 333 : kind == kNodeSystemBankSamples ? 332 : 330);
}

int CCorvelSystemBankFolderUiBridge::InsertColumns(QTreeWidget* list) {
  // Name, number and size, in the order of the comparisons below and of the cells that
  // CCorvelSystemBankObjectUiBridge fills.
  return SetColumns(list, {{407, 130}, {411, 60}, {408, 90, Qt::AlignRight}});
}

CCorvelUiBridge::CompareFunction CCorvelSystemBankFolderUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareNames;
    case 1: return &CompareByNumber;
    case 2: return &CompareBySize;
    default: return &CompareNone;
  }
}

std::u16string CCorvelSystemBankFolderUiBridge::GetDescription() const { return CorvelItemsText(Node()); }

int CCorvelSystemBankFolderUiBridge::CompareByNumber(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto *x = BankObject(a), *y = BankObject(b);
  // Nodes that are not bank objects have no number and compare as equal.
  if (!x || !y) return 0;
  return Ordered(SignedNumber(*x), SignedNumber(*y), ascending);
}

int CCorvelSystemBankFolderUiBridge::CompareBySize(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto *x = BankObject(a), *y = BankObject(b);
  if (!x || !y) return 0;
  return Ordered(x->GetObjectSize(), y->GetObjectSize(), ascending);
}

int CCorvelSystemBankPresetsUiBridge::InsertColumns(QTreeWidget* list) {
  // Presets have one more column, at index 2, which moves the size to 3. This is why presets also
  // need their own GetCompareFunction and FillSubItems.
  return SetColumns(list, {{407, 130}, {411, 60}, {414, 90}, {408, 90, Qt::AlignRight}});
}

CCorvelUiBridge::CompareFunction CCorvelSystemBankPresetsUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareNames;
    case 1:
    // Columns 1 and 2 show the same number in two notations, so one comparison serves both.
    case 2: return &CompareByNumber;
    case 3: return &CompareBySize;
    default: return &CompareNone;
  }
}

int CCorvelSystemBankSamplesUiBridge::InsertColumns(QTreeWidget* list) {
  // Samples stop at the number; the size column of the other bank folders is left out.
  return SetColumns(list, {{407, 130}, {411, 60}});
}

CCorvelSystemBankObjectUiBridge::CCorvelSystemBankObjectUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                                 CCorvelUiBridgeMap* map, const char* className,
                                                                 int sizeUnit)
    : CCorvelKindUiBridge(node, owner, map, className), sizeUnit_(sizeUnit) {
  SetViewClass(CNullView::Class());
}

void CCorvelSystemBankObjectUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  const CorvelSystemBankObjectNode* o = BankObject(Node());
  if (!o) return;
  SetCell(item, 1, Num(SignedNumber(*o)));
  SetCell(item, 2, FormatByteSize(o->GetObjectSize(), sizeUnit_), true);
}

std::u16string CCorvelSystemBankObjectUiBridge::GetDescription() const {
  const CorvelSystemBankObjectNode* o = BankObject(Node());
  // Without a bank object behind the bridge there is no size to give, so the plain display name
  // has to do.
  if (!o) return GetDisplayName();
  return CorvelFormatString(kStrNameSize, {o->Name(), FormatByteSize(o->GetObjectSize(), 1)});
}

CCorvelSystemBankPresetUiBridge::CCorvelSystemBankPresetUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                                 CCorvelUiBridgeMap* map, const char* className)
    : CCorvelSystemBankObjectUiBridge(node, owner, map, className, 2) {}

void CCorvelSystemBankPresetUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  const CorvelSystemBankObjectNode* o = BankObject(Node());
  if (!o) return;
  const int number = SignedNumber(*o);
  SetCell(item, 1, Num(number));
  // The number split into groups of 128: 300 is 2 * 128 + 44 and shows as "002:044".
  SetCell(item, 2, QString::asprintf("%03d:%03d", number / 128, number % 128).toStdU16String());
  SetCell(item, 3, FormatByteSize(o->GetObjectSize(), SizeUnit()), true);
}

CCorvelSystemBankSampleUiBridge::CCorvelSystemBankSampleUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                                 CCorvelUiBridgeMap* map, const char* className)
    : CCorvelSystemBankObjectUiBridge(node, owner, map, className, 3) {
  Commands().Add({kCmdPlaySpace,
                  [this] {
                    // The memory's bridge auditions the selected sample.
                    if (CCorvelUiBridge* memory = MemoryBridge(*this)) memory->OnCommand(kCmdAuditionSample);
                  },
                  nullptr, nullptr, nullptr});
}

void CCorvelSystemBankSampleUiBridge::UpdateIcons() {
  if (!Node()) return;
  // The read-only flag overrides the icon that the node's kind would give.
  SetIcon(Node()->HasFlag(kNodeReadOnly) ? kIconRomSample : CorvelNodeIconId(*Node()));
}

CCorvelSystemBankMultisetupUiBridge::CCorvelSystemBankMultisetupUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                                         CCorvelUiBridgeMap* map,
                                                                         const char* className)
    : CCorvelSystemBankObjectUiBridge(node, owner, map, className, 2) {}

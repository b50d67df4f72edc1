#include "browser/CorvelSystemNodes.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

#include "browser/CorvelFileTypes.h"
#include "commands/framework/Command.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCFile.h"

namespace fs = std::filesystem;

namespace {
constexpr CorvelTag kTypeOwnBank = CorvelMakeTag("K8B0");
constexpr CorvelTag kTypeLegacyBank = CorvelMakeTag("K7B0");
constexpr CorvelTag kTypeK6Bank = CorvelMakeTag("K6B0");
constexpr CorvelTag kTagLegacyRomSample = CorvelMakeTag("KQSL");

// A name that is not UTF-8 cannot be shown or named again: such items are
// left out rather than shown under a name that would not find them.
bool ToText(const fs::path& path, std::u16string* out) {
  try {
    *out = path.u16string();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool IsHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.';
}

bool IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A symbolic link to a folder that holds it (or is it) would make the tree
// endless; such links are left out.
bool IsFolderLoop(const fs::path& item) {
  std::error_code ec;
  if (!fs::is_symlink(item, ec)) return false;
  const fs::path target = fs::canonical(item, ec);
  if (ec) return true;
  const fs::path holder = fs::canonical(item.parent_path(), ec);
  if (ec) return true;
  // The link loops when its target is its own folder or one above it.
  auto t = target.begin();
  for (auto h = holder.begin(); h != holder.end(); ++h, ++t) {
    if (t == target.end()) return true;
    if (*t != *h) return false;
  }
  return t == target.end();
}

// The visible items of a folder that the browser can show: folders and files
// of a listed type, in the folder's own order. False when it cannot be read.
bool ListFolder(const fs::path& folder, std::vector<std::pair<fs::path, bool>>* items, bool stopAtFirst) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return !items->empty();
    const fs::path p = it->path();
    std::u16string text;
    if (IsHidden(p) || !ToText(p, &text)) continue;
    std::error_code statError;
    const fs::file_status st = fs::status(p, statError);  // follows links; a looping one fails
    if (statError) continue;
    if (fs::is_directory(st)) {
      if (IsFolderLoop(p)) continue;
      items->push_back({p, true});
    } else if (fs::is_regular_file(st) && CorvelSystemFileType(p) != kTagNone) {
      items->push_back({p, false});
    } else {
      continue;
    }
    if (stopAtFirst) return true;
  }
  return true;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

int CompareNoCase(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool IsPseudoFileSystem(const std::string& type, const fs::path& mountPoint) {
  static const std::set<std::string> kPseudo = {
      "proc",     "sysfs",     "devtmpfs", "devpts",     "tmpfs",     "ramfs",      "cgroup",
      "cgroup2",  "securityfs", "pstore",  "debugfs",    "tracefs",   "mqueue",     "hugetlbfs",
      "configfs", "fusectl",   "bpf",      "autofs",     "binfmt_misc", "nsfs",     "efivarfs",
      "rpc_pipefs", "selinuxfs", "overlay.lower", "fuse.gvfsd-fuse", "fuse.portal", "squashfs"};
  if (kPseudo.count(type)) return true;
  // Whatever is mounted inside the kernel's own trees is the system's.
  const std::string p = mountPoint.string();
  for (const char* system : {"/proc", "/sys", "/dev", "/run"})
    if (p == system || p.rfind(std::string(system) + "/", 0) == 0) return true;
  return false;
}
}  // namespace

// --- shared helpers ---------------------------------------------------------------------

fs::path CorvelDesktopFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::vector<fs::path> CorvelXdgUserFolders(const fs::path& home) {
  std::vector<fs::path> out;
  fs::path config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c)
    config = c;
  else
    config = home / ".config";
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // XDG_MUSIC_DIR="$HOME/Music" or an absolute path, quoted.
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line.compare(0, 4, "XDG_") != 0) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    fs::path folder;
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      folder = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value.front() == '/') {
      folder = value;
    } else {
      continue;
    }
    if (folder != home && IsDirectory(folder) && std::find(out.begin(), out.end(), folder) == out.end())
      out.push_back(folder);
  }
  return out;
}

std::vector<CorvelMountEntry> CorvelMountEntries(const fs::path& mountinfo) {
  std::vector<CorvelMountEntry> out;
  std::ifstream in(mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    std::string word, type, source;
    while (fields >> word)
      if (word == "-") {
        fields >> type >> source;
        break;
      }
    if (type.empty()) continue;
    const fs::path point = Unescape(mountPoint);
    if (!point.is_absolute() || IsPseudoFileSystem(type, point)) continue;
    // A later mount over the same point hides the earlier one.
    out.erase(std::remove_if(out.begin(), out.end(), [&](const CorvelMountEntry& e) { return e.point == point; }),
              out.end());
    out.push_back({point, type, Unescape(source)});
  }
  return out;
}

std::vector<fs::path> CorvelMountedDrives(const fs::path& mountinfo) {
  std::vector<fs::path> out;
  for (const CorvelMountEntry& e : CorvelMountEntries(mountinfo)) out.push_back(e.point);
  return out;
}

CorvelTag CorvelSystemFileType(const fs::path& path) {
  std::u16string text;
  if (!ToText(path.filename(), &text)) return kTagNone;
  const CorvelTag type = FileTypeFromExtension(FindExtension(text.c_str()));
  static const CorvelTag kShown[] = {kTypeOwnBank,          kTypeLegacyBank,         kTypeK6Bank,
                                     CorvelMakeTag("WAVE"), CorvelMakeTag("AIFF"),   CorvelMakeTag("MP3 "),
                                     CorvelMakeTag("REX2")};
  return std::find(std::begin(kShown), std::end(kShown), type) != std::end(kShown) ? type : kTagNone;
}

// --- the node base ----------------------------------------------------------------------

CorvelSystemNode::CorvelSystemNode(CorvelNode* parent, const fs::path& path, CorvelTag tag)
    : CorvelNode(parent, tag, kNodeFileSystem, kNodeNameLimit), path_(path) {
  SetRefusedCharacters(kNodeFileNameRefused);
  ToText(path_, &pathText_);
  folder_ = IsDirectory(path_);
  uint32_t flags = 0;
  if (folder_) {
    std::vector<std::pair<fs::path, bool>> first;
    if (ListFolder(path_, &first, true) && !first.empty()) flags |= kNodeExpandable;
  }
  // Renaming and deleting an item change its folder.
  const fs::path holder = path_.parent_path();
  if (!holder.empty() && holder != path_ && access(holder.c_str(), W_OK) == 0) flags |= kNodeRenamable | kNodeDeletable;
  if (access(path_.c_str(), W_OK) != 0) flags |= kNodeReadOnly;
  flags |= folder_ ? kNodeFolderItem : kNodeFileItem;
  SetFlags(flags);
  UpdateDisplayName();
}

void CorvelSystemNode::SetFsPath(const fs::path& path) {
  path_ = path;
  pathText_.clear();
  ToText(path_, &pathText_);
  folder_ = IsDirectory(path_);
  UpdateDisplayName();
}

void CorvelSystemNode::UpdateDisplayName() {
  std::u16string name;
  const fs::path shown = path_.has_filename() ? path_.filename() : path_;
  if (ToText(shown, &name) && !name.empty()) AssignName(name);
}

bool CorvelSystemNode::Enumerate(bool onlyNew) {
  std::vector<std::pair<fs::path, bool>> items;
  if (!ListFolder(path_, &items, false)) return false;
  for (const auto& [item, isFolder] : items) {
    if (onlyNew) {
      std::u16string text;
      ToText(item, &text);
      const auto& kids = Children();
      if (std::any_of(kids.begin(), kids.end(), [&](const CorvelNode* c) { return c->GetPath() == text; }))
        continue;
    }
    if (isFolder)
      CreateFolderChild(item);
    else
      AddFileChild(item);
  }
  return true;
}

void CorvelSystemNode::CreateFolderChild(const fs::path& path) { new CorvelSystemFolderNode(this, path); }

void CorvelSystemNode::AddFileChild(const fs::path& path) {
  const CorvelTag type = CorvelSystemFileType(path);
  if (type == kTypeOwnBank || type == kTypeLegacyBank)
    new CorvelSystemTqFileNode(this, path, type);
  else if (type == kTypeK6Bank)
    new CorvelSystemK6FileNode(this, path);
  else if (type != kTagNone)
    new CorvelSystemAudioFileNode(this, path, type);
}

void CorvelSystemNode::Refresh() {
  const std::vector<CorvelNode*> kids = Children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    CorvelNode* child = *it;
    if (!child->HasFlag(kNodeFileItem | kNodeFolderItem)) continue;
    auto* item = dynamic_cast<CorvelSystemNode*>(child);
    if (!item) continue;
    std::error_code ec;
    const bool isRoot = item->FsPath() == item->FsPath().root_path();
    if (!isRoot && !fs::exists(item->FsPath(), ec)) CorvelNode::Delete(child);
  }
  Enumerate(true);
  AfterPopulate();
}

void CorvelSystemNode::SortChildren(size_t first) {
  std::vector<CorvelNode*>& kids = MutableChildren();
  if (kids.size() <= first + 1) return;
  std::stable_sort(kids.begin() + static_cast<std::ptrdiff_t>(first), kids.end(),
                   [](const CorvelNode* a, const CorvelNode* b) {
                     const auto* x = dynamic_cast<const CorvelSystemNode*>(a);
                     const auto* y = dynamic_cast<const CorvelSystemNode*>(b);
                     if (!x) return false;
                     if (!y) return true;
                     if (x->IsFolder() != y->IsFolder()) return x->IsFolder();
                     return CompareNoCase(x->Name(), y->Name()) < 0;
                   });
  NotifyChildrenChanged();
}

// --- Desktop, Computer and drives -------------------------------------------------------

CorvelDesktopNode::CorvelDesktopNode(CorvelNode* parent, const fs::path& folder, fs::path mountinfo)
    : CorvelSystemNode(parent, folder, kTagNone), mountinfo_(std::move(mountinfo)) {
  // The root clears 0x1 and sets auto-populate before it attaches the Desktop.
  SetFlags(kNodeAutoPopulate | kNodeExpandable, kNodeRenamable | kNodeDeletable);
  AssignName(u"Desktop");
}

bool CorvelDesktopNode::Populate() {
  new CorvelMyComputerNode(this, mountinfo_);
  return Enumerate(false);
}

bool CorvelDesktopNode::Enumerate(bool onlyNew) {
  const bool listed = CorvelSystemNode::Enumerate(onlyNew);
  // The user's folders that lie elsewhere than directly in the home show beside it.
  for (const fs::path& folder : CorvelXdgUserFolders(FsPath())) {
    if (folder.parent_path() == FsPath() || IsFolderLoop(folder)) continue;
    std::u16string text;
    if (!ToText(folder, &text)) continue;
    const auto& kids = Children();
    if (std::any_of(kids.begin(), kids.end(), [&](const CorvelNode* c) { return c->GetPath() == text; })) continue;
    CreateFolderChild(folder);
  }
  return listed;
}

CorvelMyComputerNode::CorvelMyComputerNode(CorvelNode* parent, fs::path mountinfo)
    : CorvelSystemNode(parent, fs::path(), kTagNone), mountinfo_(std::move(mountinfo)) {
  SetFlags(kNodeReadOnly | kNodeExpandable, kNodeDeletable | kNodeRenamable | kNodeFileItem | kNodeFolderItem);
  AssignName(u"Computer");
  Attach();
}

bool CorvelMyComputerNode::Enumerate(bool onlyNew) {
  for (const fs::path& point : CorvelMountedDrives(mountinfo_)) {
    std::u16string text;
    if (!ToText(point, &text)) continue;
    if (onlyNew) {
      const auto& kids = Children();
      if (std::any_of(kids.begin(), kids.end(), [&](const CorvelNode* c) { return c->GetPath() == text; }))
        continue;
    }
    CreateFolderChild(point);
  }
  return true;
}

void CorvelMyComputerNode::CreateFolderChild(const fs::path& path) { new CorvelSystemDriveNode(this, path); }

bool CorvelMyComputerNode::SyncDrives() {
  if (!HasFlag(kNodePopulated)) return false;
  std::vector<std::u16string> mounted;
  for (const fs::path& point : CorvelMountedDrives(mountinfo_)) {
    std::u16string text;
    if (ToText(point, &text)) mounted.push_back(std::move(text));
  }
  bool changed = false;
  for (CorvelNode* drive : std::vector<CorvelNode*>(Children()))
    if (std::find(mounted.begin(), mounted.end(), drive->GetPath()) == mounted.end()) {
      CorvelNode::Delete(drive);
      changed = true;
    }
  const size_t before = Children().size();
  Enumerate(true);
  return changed || Children().size() != before;
}

CorvelSystemDriveNode::CorvelSystemDriveNode(CorvelNode* parent, const fs::path& mountPoint)
    : CorvelSystemNode(parent, mountPoint, kTagNone) {
  UpdateFromObject();
  Attach();
}

void CorvelSystemDriveNode::UpdateFromObject() {
  // A drive is named by its mount point: the file name of "/media/disk" alone
  // would not tell two "disk" mounts apart.
  std::u16string text;
  if (ToText(FsPath(), &text)) AssignName(text);
}

// --- folders and files ------------------------------------------------------------------

CorvelSystemFolderNode::CorvelSystemFolderNode(CorvelNode* parent, const fs::path& path)
    : CorvelSystemNode(parent, path, kTagNone) {
  Attach();
}

CorvelSystemAudioFileNode::CorvelSystemAudioFileNode(CorvelNode* parent, const fs::path& path, CorvelTag tag)
    : CorvelSystemFileNode(parent, path, tag) {
  Attach();
}

CorvelSystemK6FileNode::CorvelSystemK6FileNode(CorvelNode* parent, const fs::path& path)
    : CorvelSystemFileNode(parent, path, kTypeK6Bank) {
  Attach();
}

CorvelSystemTqFileNode::CorvelSystemTqFileNode(CorvelNode* parent, const fs::path& path, CorvelTag tag)
    : CorvelSystemFileNode(parent, path, tag) {
  SetFlags(kNodeHoldsObjects | kNodeExpandable);
  Attach();
}

void CorvelSystemTqFileNode::ReadToc() {
  toc_.DeleteAll();
  auto file = std::make_unique<CCorvelPCFile>(FsPath());
  if (CCorvelDataManager::ReadBankToc(file.get(), &toc_) != 0) toc_.DeleteAll();
}

bool CorvelSystemTqFileNode::Populate() {
  ReadToc();
  new CorvelSystemBankPresetsNode(this);
  new CorvelSystemBankSamplesNode(this);
  new CorvelSystemBankMultisetupsNode(this);
  return true;
}

// --- a bank file's contents -------------------------------------------------------------

CorvelSystemBankFolderNode::CorvelSystemBankFolderNode(CorvelNode* parent, CorvelTag tag)
    : CorvelNode(parent, tag, kNodeFileSystem | kNodeHoldsObjects | kNodeExpandable | kNodeReadOnly) {}

CorvelSystemTqFileNode* CorvelSystemBankFolderNode::BankFile() const {
  for (CorvelNode* n = Parent(); n; n = n->Parent())
    if (auto* file = dynamic_cast<CorvelSystemTqFileNode*>(n)) return file;
  return nullptr;
}

bool CorvelSystemBankFolderNode::Populate() {
  CorvelSystemTqFileNode* file = BankFile();
  if (!file) return false;
  const int32_t n = file->Toc().CountOfKind(TypeTag());
  for (int32_t i = 0; i < n; ++i)
    if (const CCorvelTocEntry* entry = file->Toc().GetNthOfKind(i, TypeTag())) CreateObjectNode(*entry);
  return true;
}

CorvelSystemBankObjectNode::CorvelSystemBankObjectNode(CorvelNode* parent, const CCorvelTocEntry& entry)
    : CorvelNode(parent, entry.tag, kNodeFileSystem | kNodeBankObject), entry_(entry) {
  if (entry.tag == kTagLegacyRomSample) SetFlags(kNodeReadOnly);
  const char16_t* end = std::find(entry.name, entry.name + CCorvelTocEntry::kNameChars, u'\0');
  SetName(std::u16string(entry.name, end));
}

CorvelNode* CorvelSystemBankObjectNode::GetBankNode() const {
  for (CorvelNode* n = Parent(); n; n = n->Parent())
    if (dynamic_cast<CorvelSystemTqFileNode*>(n)) return n;
  return nullptr;
}

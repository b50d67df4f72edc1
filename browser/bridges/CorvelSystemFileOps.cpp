/*
 * File operations for banks, sample pools, folders and dropped items on Linux. Renames go through
 * CorvelRenameNoReplace, which refuses an existing target name. Copies, and moves between file
 * systems, are first written to a hidden part name in the target folder and then renamed, so an
 * unfinished item does not appear under its final name. Failures come back as return values or
 * flags in the result, and CorvelCopyOrMoveItems also depends on the errno that a failed rename
 * leaves.
 */
#include "browser/bridges/CorvelSystemFileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>

#include "app/CorvelWindowUtils.h"
#include "browser/CorvelFileTypes.h"
#include "browser/CorvelTextUtil.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "platform/CorvelProgressClient.h"
#include "resources/CorvelResources.h"

namespace fs = std::filesystem;

namespace {
constexpr int kStrNewFolder = 677;
constexpr int kStrNewFolderNumbered = 678;

bool EndsWith(const std::u16string& text, const std::u16string& tail) {
  // The size test must come first, or the unsigned subtraction would wrap for a short text.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::u16string& text, const std::u16string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

std::u16string ReplaceAll(std::u16string text, const std::u16string& from, const std::u16string& to) {
  // An empty search text would match at each position and the loop would not end.
  if (from.empty()) return text;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The stem of a file name without its last extension.
std::u16string Stem(const std::u16string& name) {
  // "a.b.c" gives "a.b"; a name whose only dot comes first, such as ".hidden", is kept whole.
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

// True also when both are the same folder. Whole path components are compared, so /a/bc is not
// inside /a/b, and links are resolved first.
bool IsInside(const fs::path& item, const fs::path& folder) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(item, ec);
  if (ec) return false;
  fs::path b = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  // A trailing slash leaves an empty last component, which would never match a real name.
  if (!a.has_filename()) a = a.parent_path();
  if (!b.has_filename()) b = b.parent_path();
  auto i = a.begin();
  for (auto f = b.begin(); f != b.end(); ++f, ++i)
    if (i == a.end() || *i != *f) return false;
  return true;
}

// A hidden name in folder that nothing uses, for an item being written.
fs::path PartName(const fs::path& folder) {
  static std::mt19937_64 random{std::random_device{}()};
  std::error_code ec;
  for (;;) {
    const fs::path p = folder / (".tarrow-part-" + std::to_string(random()));
    // Looks at the entry itself, so a link with a missing target still counts as used.
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
}

// Copies source (a file or a whole folder) to the unused path part.
bool CopyItem(const fs::path& source, const fs::path& part) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(source, ec);
  if (ec) return false;
  if (fs::is_directory(st)) {
    // Links inside the folder are copied as links, not followed.
    fs::copy(source, part, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  } else if (fs::is_regular_file(st) || fs::is_symlink(st)) {
    fs::copy(source, part, fs::copy_options::copy_symlinks, ec);
  } else {
    // Pipes, sockets and devices are refused.
    return false;
  }
  if (ec) {
    // Removes a half-written copy so that the part name does not stay behind.
    fs::remove_all(part, ec);
    return false;
  }
  return true;
}
}  // namespace

bool CorvelIsPlainItemName(const std::u16string& name) {
  // These names, and a slash in a name, would lead to another folder than the one the item belongs
  // in.
  if (name.empty() || name == u"." || name == u"..") return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) { return c == u'/' || c == u'\0'; });
}

bool CorvelRenameNoReplace(const fs::path& from, const fs::path& to) {
  if (from == to) return false;
  // renameat2 with RENAME_NOREPLACE: the check and the rename are one step.
  constexpr unsigned kNoReplace = 1u;
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0) return true;
  // Only a missing feature goes on to the fallback. Other errors leave errno for the caller: EXDEV
  // tells CorvelCopyOrMoveItems to copy instead.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it: a hard link fails on an existing name; folders
  // cannot be linked, so they fall back on a check just before the rename.
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(from, ec))) {
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  // The new name is made before the old one goes, so the file has a name throughout.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

fs::path CorvelBankPoolFolder(const fs::path& bank) { return bank.parent_path() / "SamplePool"; }

std::vector<fs::path> CorvelBankPoolFiles(const fs::path& bank) {
  std::vector<fs::path> out;
  // A bank named "Piano.x" owns files that start with "PianoSL", such as "PianoSL1.kbl". The stem
  // must match in case; the extension need not.
  const std::u16string stem = Stem(bank.filename().u16string()) + u"SL";
  std::error_code ec;
  fs::directory_iterator it(CorvelBankPoolFolder(bank), ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::u16string name;
    try {
      name = it->path().filename().u16string();
    } catch (const std::exception&) {
      continue;
    }
    std::u16string lowerTail = name.size() >= 4 ? name.substr(name.size() - 4) : std::u16string();
    for (char16_t& c : lowerTail)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (lowerTail == u".kbl" && StartsWith(name, stem) && it->is_regular_file(ec)) out.push_back(it->path());
  }
  // Directory order is unspecified, so sorting gives a stable result.
  std::sort(out.begin(), out.end());
  return out;
}

// Uses only the old bank's path text, so the bank file itself need not exist any more. From
// "Piano.x" to "Grand.x", "PianoSL1.kbl" becomes "GrandSL1.kbl".
int CorvelRenameBankPoolFiles(const fs::path& oldBank, const std::u16string& newName) {
  const std::u16string oldStem = Stem(oldBank.filename().u16string()) + u"SL";
  const std::u16string newStem = Stem(newName) + u"SL";
  if (oldStem == newStem) return 0;
  int moved = 0;
  for (const fs::path& file : CorvelBankPoolFiles(oldBank)) {
    const std::u16string renamed = ReplaceAll(file.filename().u16string(), oldStem, newStem);
    if (!CorvelIsPlainItemName(renamed)) continue;
    // A file whose new name is taken keeps its old name and adds nothing to the count.
    moved += CorvelRenameNoReplace(file, file.parent_path() / renamed);
  }
  return moved;
}

bool CorvelMoveToTrash(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  QFile file(QString::fromStdString(path.string()));
  return file.moveToTrash();
}

fs::path CorvelCreateNewFolder(const fs::path& folder) {
  std::error_code ec;
  // The plain name is tried first, then numbered ones from 2.
  fs::path candidate = folder / fs::path(CorvelString(kStrNewFolder));
  for (int n = 2; fs::is_directory(candidate, ec); ++n)
    candidate = folder / fs::path(CorvelFormatString(kStrNewFolderNumbered, {QString::number(n).toStdU16String()}));
  // create_directory reports an existing item of that name as no error: only
  // a folder made now counts.
  if (!fs::create_directory(candidate, ec) || ec) return {};
  return candidate;
}

CorvelFileOpResult CorvelCopyOrMoveItems(const std::vector<fs::path>& sources, const fs::path& folder, bool move,
                                         CorvelProgressClient* progress) {
  CorvelFileOpResult result;
  // One path for each source, in the same order; it stays empty for an item that did not arrive.
  result.arrived.resize(sources.size());
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    result.aborted = !sources.empty();
    return result;
  }
  if (progress) progress->Begin(static_cast<int32_t>(sources.size()), true);
  for (size_t i = 0; i < sources.size(); ++i) {
    const fs::path& source = sources[i];
    bool done = false;
    const bool exists = fs::exists(fs::symlink_status(source, ec));
    const bool sameFolder = exists && fs::equivalent(source.parent_path(), folder, ec);
    const bool intoItself = exists && fs::is_directory(source, ec) && IsInside(folder, source);
    std::u16string name;
    try {
      name = source.filename().u16string();
    } catch (const std::exception&) {
      name.clear();
    }
    // A move within the same folder is skipped, while a copy there is allowed and goes to the name
    // MakeCopyName gives. A folder cannot go into itself, as the copy would keep meeting its own
    // output.
    if (exists && !intoItself && !(move && sameFolder) && CorvelIsPlainItemName(name)) {
      const fs::path target = MakeCopyName(folder, name);
      if (move && CorvelRenameNoReplace(source, target)) {
        done = true;
      } else if (!move || errno == EXDEV) {
        // Written under a hidden name first: the target appears only whole.
        const fs::path part = PartName(folder);
        if (CopyItem(source, part)) {
          done = CorvelRenameNoReplace(part, target);
          if (!done) fs::remove_all(part, ec);
          // The source goes only after the copy has its final name, so a failure before that
          // leaves it in place.
          if (done && move) fs::remove_all(source, ec);
        }
      }
      if (done) result.arrived[i] = target;
    }
    // Both flags can be set: ok when at least one item arrived, aborted when at least one did not.
    result.ok |= done;
    result.aborted |= !done;
    if (progress && progress->Step()) {
      // Stopping after the second of three items counts as aborted; stopping after the last one
      // does not.
      result.aborted |= i + 1 < sources.size();
      break;
    }
  }
  if (progress) progress->End();
  return result;
}

std::u16string CorvelObjectFileName(const std::u16string& name, uint32_t type) {
  const std::u16string extension = FileTypeExtension(static_cast<CorvelTag>(type));
  std::u16string file = name;
  if (!EndsWith(file, extension)) file += extension;
  MakePathLegal(file);
  // Checked after MakePathLegal because it is the final text that must be usable as a name.
  if (file.empty() || file == u"." || file == u"..") file.assign(1, u'-');
  return file;
}

#pragma once
// The file operations behind the file-system nodes' commands and drops:
// renames that never replace what is there, the user's trash, copies and
// moves into a folder that give a colliding item a fresh name, and the
// sample-pool files that travel with a bank's name. Every name that comes
// from the user or from another program is checked to stay inside its
// folder; a copy is written beside its target and takes the target's name
// only once it is whole.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CorvelProgressClient;

// Whether the text names one item directly inside a folder: not empty, no
// separator or NUL, neither "." nor "..".
bool CorvelIsPlainItemName(const std::u16string& name);

// Renames from to to, in one step; false when to exists already (nothing is
// replaced) or the rename fails.
bool CorvelRenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The pool folder the bank writer puts beside a bank: its folder's "SamplePool".
std::filesystem::path CorvelBankPoolFolder(const std::filesystem::path& bank);
// The bank's own pool files: the ".kbl" files of the pool folder whose names
// begin with the bank's stem followed by "SL" (case-sensitive), sorted.
std::vector<std::filesystem::path> CorvelBankPoolFiles(const std::filesystem::path& bank);
// After the bank oldBank was renamed to newName: its pool files take the new
// stem in place of every occurrence of the old one; one that cannot be moved
// (or whose new name is taken) keeps its name. The count of files moved.
int CorvelRenameBankPoolFiles(const std::filesystem::path& oldBank, const std::u16string& newName);

// Sends the item to the user's trash (the freedesktop trash of the file's
// volume); false when it cannot.
bool CorvelMoveToTrash(const std::filesystem::path& path);

// "New Folder", then "New Folder (2)", "New Folder (3)" ... inside folder:
// the first that does not exist. Created; empty when it cannot be made.
std::filesystem::path CorvelCreateNewFolder(const std::filesystem::path& folder);

// What a copy or move of items into a folder did.
struct CorvelFileOpResult {
  bool ok = false;       // at least one item arrived
  bool aborted = false;  // some items did not (failed, skipped or cancelled)
  std::vector<std::filesystem::path> arrived;  // per source: its new path, empty when it did not arrive
};
// Copies (or moves) every source into folder. An item whose name is taken
// there arrives as "Copy of name", "Copy (2) of name" ...; moving an item to
// the folder it is in, or a folder into itself, does nothing for that item.
// A copy (also a move across volumes) is written under a hidden name in the
// folder and renamed once complete, so a failure leaves nothing half-made and
// no existing file is touched. With progress, one step per item and a cancel
// stops after the current item.
CorvelFileOpResult CorvelCopyOrMoveItems(const std::vector<std::filesystem::path>& sources,
                                         const std::filesystem::path& folder, bool move,
                                         CorvelProgressClient* progress = nullptr);

// The file name of a bank object or bank in a folder: its name with the
// extension of its type (unless it ends in it already), every character a
// file name may not hold made "-", and never "." or "..".
std::u16string CorvelObjectFileName(const std::u16string& name, uint32_t type);

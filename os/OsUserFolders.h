#pragma once
#include <filesystem>

// The user's documents folder: XDG_DOCUMENTS_DIR of the user's
// "user-dirs.dirs" (under XDG_CONFIG_HOME, else ~/.config), else the home
// folder, as xdg-user-dir answers it. Empty when there is no home folder.
std::filesystem::path OsDocumentsFolder();

// Whether a folder exists on a disk of this machine: network shares (NFS,
// SMB, CIFS, AFS, 9p, ...), optical discs (ISO 9660, UDF) and the kernel's
// virtual file systems (proc, sysfs, ...) are not local.
bool OsIsLocalFolder(const std::filesystem::path& folder);

#pragma once
#include <filesystem>

// The user's documents folder: XDG_DOCUMENTS_DIR of the user's
// "user-dirs.dirs" (under XDG_CONFIG_HOME, else ~/.config), else the home
// folder, as xdg-user-dir answers it. Empty when there is no home folder.
std::filesystem::path OsDocumentsFolder();

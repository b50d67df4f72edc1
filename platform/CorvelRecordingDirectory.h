#pragma once
#include <filesystem>

// The folder for recordings and the sample editor's temporary files: the
// user's "Recording Directory" setting, else the temporary folder ($TMPDIR, or
// /tmp). The path always ends in a separator, and the folder is created with
// its missing parents when it is not there (a failure shows when the folder is
// used).
std::filesystem::path GetRecordingDirectory();

// The system's temporary folder, without a final separator.
std::filesystem::path CorvelTemporaryFolder();

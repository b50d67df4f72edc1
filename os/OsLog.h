#pragma once
// The program's own log: lines from the libraries below the program (the
// JACK library's errors and notes, RtMidi's warnings) that would otherwise
// go to the terminal at every start. The last lines are kept in memory; the
// application names a file that each line is appended to as well.
#include <filesystem>
#include <string>
#include <vector>

// Adds a line "source: text", unless the same line is among the last
// kOsLogRecent. Safe from any thread except the audio thread.
inline constexpr size_t kOsLogRecent = 16;
void OsLog(const char* source, const std::string& text);
// The lines kept, oldest first (at most kOsLogKept).
inline constexpr size_t kOsLogKept = 200;
std::vector<std::string> OsLogLines();
// From now on every line is appended to the file too (its folder is made);
// an empty path stops that.
void OsLogToFile(const std::filesystem::path& file);
// Where the application keeps its log: $XDG_STATE_HOME/Tarrow/Tarrow.log,
// or ~/.local/state/Tarrow/Tarrow.log.
std::filesystem::path OsDefaultLogFile();

// The ALSA library's complaints (an unknown PCM, a busy device) go to the
// log too; the caller reports the failure itself. Called before a PCM opens.
void OsRouteAlsaMessages();
// The JACK library reports to the log instead of the terminal. Called before
// any JACK client is opened (each opener calls it; only the first call acts).
void OsRouteJackMessages();

/*
 * Gathers messages, those of the JACK and ALSA libraries among them, into a bounded list in memory
 * and, once one is set, a file. The libraries' callbacks turn their arguments into text for OsLog,
 * which trims it, drops recent repeats, stores and appends. One mutex guards list and path and is
 * held during the write, so both keep the same order.
 */
#include "os/OsLog.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <cstdarg>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {
struct LogState {
  std::mutex lock;
  std::deque<std::string> lines;
  std::filesystem::path file;
};
LogState& State() {
  static LogState state;
  return state;
}

void JackError(const char* text) { OsLog("JACK", text ? text : ""); }
void JackInfo(const char* text) { OsLog("JACK", text ? text : ""); }

void AlsaError(const char* file, int line, const char* function, int, const char* format, ...) {
  // A longer message is cut to 511 characters and the closing null.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  OsLog("ALSA", std::string(file ? file : "") + ":" + std::to_string(line) + " (" + (function ? function : "") + ") " + text);
}
}  // namespace

void OsLog(const char* source, const std::string& text) {
  std::string line = std::string(source ? source : "") + ": " + text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  LogState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // A server that is probed again and again says the same few lines each
  // time: said once, they are not said again while they are recent.
  const size_t recent = std::min<size_t>(s.lines.size(), kOsLogRecent);
  // A repeat is dropped without moving the earlier line up, so it is logged again once 16 other
  // lines have followed.
  if (std::find(s.lines.end() - static_cast<std::ptrdiff_t>(recent), s.lines.end(), line) != s.lines.end()) return;
  s.lines.push_back(line);
  while (s.lines.size() > kOsLogKept) s.lines.pop_front();
  if (s.file.empty()) return;
  // Closing after each line pushes it out of the program's buffer, so a later crash does not lose
  // it. A failed open costs just the file's copy.
  if (FILE* f = std::fopen(s.file.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::vector<std::string> OsLogLines() {
  LogState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return {s.lines.begin(), s.lines.end()};
}

void OsLogToFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!file.empty()) std::filesystem::create_directories(file.parent_path(), ec);
  LogState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.file = file;
}

std::filesystem::path OsDefaultLogFile() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  if (state && *state) {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    // With neither variable set the result is /tmp/.local/state/Tarrow/Tarrow.log; an empty value
    // counts as unset.
    base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state";
  }
  return base / "Tarrow" / "Tarrow.log";
}

void OsRouteJackMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function(&JackError);
    jack_set_info_function(&JackInfo);
  });
}

void OsRouteAlsaMessages() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&AlsaError); });
}

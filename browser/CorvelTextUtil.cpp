#include "browser/CorvelTextUtil.h"

#include "platform/CorvelNoteNames.h"

#include <filesystem>
// GCC 12 sees uninitialised members inside libstdc++'s regex compiler once
// the sanitizer's instrumentation is inlined; the library's code is not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <system_error>

#include "browser/CorvelFileTypes.h"
#include "browser/CorvelNode.h"

namespace {
bool IsLegalFileChar(char16_t c) {
  if (c < 0x20) return false;
  for (const char16_t* r = kNodeFileNameRefused; *r; ++r)
    if (*r == c) return false;
  return true;
}

std::filesystem::path ToPath(const std::u16string& text) { return std::filesystem::path(text); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Where the file name of a path starts: after its last '/', the one separator
// of the file system here (a ':' or '\\' belongs to the name).
size_t FileNameStart(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? 0 : slash + 1;
}
}  // namespace

int32_t RoundToInt(float x) {
  const float shifted = x >= 0.0f ? x + 0.5f : x - 0.5f;
  return static_cast<int32_t>(shifted);
}

std::u16string GetFileDisplayName(const std::u16string& path) {
  const char16_t* name = path.c_str() + FileNameStart(path);
  std::u16string text(name, FindExtension(name));
  if (text.size() > 32) text.resize(32);
  for (char16_t& c : text)
    if (c > 127) c = u'-';
  return text;
}

std::u16string FileTypeExtension(const CorvelNode& node) {
  const std::u16string extension = FileTypeExtension(node.TypeTag());
  std::u16string name = node.Name();
  const bool endsInIt = name.size() >= extension.size() &&
                        name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
  if (!endsInIt) name += extension;
  MakePathLegal(name);
  return name;
}

void MakePathLegal(std::u16string& text) {
  for (char16_t& c : text)
    if (!IsLegalFileChar(c)) c = u'-';
}

void MakeUniqueFileName(std::u16string& path) {
  constexpr size_t kMostExtension = 19;
  std::u16string extension = FindExtension(path.c_str());
  if (extension.size() > kMostExtension) extension.resize(kMostExtension);
  std::error_code error;
  while (std::filesystem::exists(ToPath(path), error)) {
    path.resize(FindExtension(path.c_str()) - path.c_str());
    const size_t nameStart = FileNameStart(path);
    size_t digits = path.size();
    while (digits > nameStart && IsDigit(path[digits - 1])) --digits;
    if (digits < path.size() && digits > nameStart && path[digits - 1] == u'-') {
      // A number too long to count on starts a new one.
      const std::u16string run = path.substr(digits);
      uint64_t value = 0;
      for (char16_t c : run) value = value * 10 + (c - u'0');
      if (run.size() > 18) value = 0;
      path.resize(digits);
      const std::string next = std::to_string(value + 1);
      path.append(next.begin(), next.end());
    } else {
      path += u" -1";
    }
    path += extension;
  }
}

bool CreateFolderPath(const std::u16string& folder) {
  std::u16string path = folder;
  if (path.size() > 1 && path.back() == u'/') path.pop_back();
  if (path.empty()) return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(ToPath(path), error);
  if (std::filesystem::exists(status)) return std::filesystem::is_directory(status);
  const size_t last = path.rfind(u'/');
  if (last != std::u16string::npos && last > 0)
    if (!CreateFolderPath(path.substr(0, last))) return false;
  return std::filesystem::create_directory(ToPath(path), error) && !error;
}

std::u16string FindNoteNameInString(const std::u16string& text) {
  // Note names are ASCII: the text is matched unit by unit, every unit above
  // 127 standing as a character that matches nothing.
  static const std::regex kNote("([A-G]#?-?[0-9]?[0-9])");
  std::string narrow(text.size(), '\x7f');
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] < 127) narrow[i] = static_cast<char>(text[i]);
  std::smatch match;
  if (!std::regex_search(narrow, match, kNote)) return {};
  return text.substr(static_cast<size_t>(match.position(1)), static_cast<size_t>(match.length(1)));
}

int32_t ParseNoteNameFromString(const std::u16string& text) {
  const std::u16string note = FindNoteNameInString(text);
  if (note.empty()) return -1;
  const int key = ParseNoteName(note);
  // "G#9" reads past the keyboard: that is no key to give a zone.
  return key >= 0 && key <= 127 ? key : -1;
}

void WideStringStream::Format(std::u16string& name, const std::u16string& keyText) {
  name = base;
  if (includeKey) {
    name += keyText;
  } else {
    const std::string n = std::to_string(++counter);
    name.append(n.begin(), n.end());
  }
}

void WideStringStream::Clear() {
  counter = 0;
  base.clear();
  includeKey = false;
}

/*
 * Turns file extensions into type tags and back through one table scanned from the top, and finds
 * the extension or file name inside a path without copying it. FindExtension returns the text with
 * its dot, the form FileTypeFromExtension compares.
 */
#include "browser/CorvelFileTypes.h"

namespace {
bool IsSeparator(char16_t c) { return c == u'\\' || c == u':' || c == u'/'; }

char16_t Lower(char16_t c) {
  // Extensions of the table are plain letters and digits; others compare as
  // they stand.
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}
}  // namespace

// Row order matters because extensions and types repeat: ".tqb" reads as K8B0 from the first row,
// while K7P1, K8P1, K6S1 and K8S1 still find ".tqb" the other way. AIFF gives ".aiff" because that
// row stands before ".aif".
const CorvelFileTypeRow kCorvelFileTypes[kFileTypeRows] = {
    {u".tqb", CorvelMakeTag("K8B0")},  {u".k7b", CorvelMakeTag("K7B0")}, {u".k7r", CorvelMakeTag("K7Br")},
    {u".k6x", CorvelMakeTag("KqB0")},  {u".kfsi", CorvelMakeTag("KiB0")}, {u".wav", CorvelMakeTag("WAVE")},
    {u".aiff", CorvelMakeTag("AIFF")}, {u".aif", CorvelMakeTag("AIFF")}, {u".mid", CorvelMakeTag("Midi")},
    {u".gig", CorvelMakeTag("DLS ")},  {u".sf2", CorvelMakeTag("sfbk")}, {u".tqb", CorvelMakeTag("K7P1")},
    {u".tqb", CorvelMakeTag("K8P1")},  {u".tqb", CorvelMakeTag("K6S1")}, {u".tqb", CorvelMakeTag("K8S1")},
    {u".rx2", CorvelMakeTag("REX2")},  {u".mp3", CorvelMakeTag("MP3 ")},
};

CorvelTag FileTypeFromExtension(std::u16string_view extension) {
  for (const CorvelFileTypeRow& row : kCorvelFileTypes)
    if (EqualNoCase(row.extension, extension)) return row.type;
  return CorvelMakeTag("null");
}

std::u16string FileTypeExtension(CorvelTag type) {
  for (const CorvelFileTypeRow& row : kCorvelFileTypes)
    if (row.type == type) return row.extension;
  return {};
}

const char16_t* FindExtension(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* end = path + std::char_traits<char16_t>::length(path);
  for (const char16_t* p = end; p != path;) {
    --p;
    if (*p == u'.') return p;
    // A dot before the last separator belongs to a folder, so "a.b/c" gives the empty text at the
    // end.
    if (IsSeparator(*p)) break;
  }
  return end;
}

const char16_t* FindFileName(const char16_t* path) {
  if (!path || !*path) return path;
  const char16_t* end = path + std::char_traits<char16_t>::length(path);
  for (const char16_t* p = end; p != path;) {
    --p;
    // The colon counts too: "C:a.wav" gives "a.wav".
    if (IsSeparator(*p)) return p + 1 == end ? path : p + 1;
  }
  return path;
}

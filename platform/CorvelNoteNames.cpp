/*
 * Turns a note letter, an optional accidental, spaces and an octave digit into a key number,
 * reading left to right and counting octaves so that "C-2" is key 0.
 */
#include "platform/CorvelNoteNames.h"

int ParseNoteName(std::u16string_view text) {
  size_t i = 0;
  // Past the end reads as the terminating zero, as the field's text ends.
  auto at = [&](size_t k) -> char16_t { return k < text.size() ? text[k] : u'\0'; };
  if (text.empty()) return -1;
  int note;
  switch (at(i)) {
    case u'A': case u'a': note = 9; break;
    case u'B': case u'b': note = 11; break;
    case u'C': case u'c': note = 0; break;
    case u'D': case u'd': note = 2; break;
    case u'E': case u'e': note = 4; break;
    case u'F': case u'f': note = 5; break;
    case u'G': case u'g': note = 7; break;
    default: return -1;
  }
  ++i;
  if (at(i) == u'#') {
    ++note;
    ++i;
  } else if (at(i) == u'b') {
    // After the letter a lower-case b is a flat, so "bb3" is 11 - 1 + 60 = 70.
    --note;
    ++i;
  }
  while (at(i) == u' ') ++i;
  if (at(i) == u'-') return note + 12 * (2 - (static_cast<int>(at(i + 1)) - '0'));
  return note + 12 * ((static_cast<int>(at(i)) - '0') + 2);
}

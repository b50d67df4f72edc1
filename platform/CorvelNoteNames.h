#pragma once
#include <string_view>

// The key of a note name ("C3" 60, "c#3" 61, "Db3" 61, "A-1" 21); -1 when it
// does not start with a note letter. The single octave digit is not checked:
// a missing octave gives a negative key and other characters large ones,
// which the note edit's clamp turns into 0 and 127.
int ParseNoteName(std::u16string_view text);

#pragma once
// What a file is, by its extension: one table for the file browser, the drop
// handlers, the imports and the names of objects dragged out as files.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CorvelTypes.h"

constexpr int kFileTypeRows = 17;

struct CorvelFileTypeRow {
  char16_t extension[6];
  CorvelTag type;
};

// In row order; the first row that matches wins, both ways.
extern const CorvelFileTypeRow kCorvelFileTypes[kFileTypeRows];

// The type of an extension (with its dot), compared without regard to case;
// "null" when no row has it.
CorvelTag FileTypeFromExtension(std::u16string_view extension);
// The extension of a type; empty when no row has it.
std::u16string FileTypeExtension(CorvelTag type);

// The extension of a path, from its last dot on, or the empty text at its end
// when the file name has no dot; null for null.
const char16_t* FindExtension(const char16_t* path);
// The file-name part of a path; the whole path when it has no separator or
// ends in one.
const char16_t* FindFileName(const char16_t* path);

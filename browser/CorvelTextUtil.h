#pragma once
// Small text and path functions that the browser, the views and the dialogs
// share. Texts are UTF-16 and are counted, cut and replaced in UTF-16 units.
#include <cstdint>
#include <string>

class CorvelNode;

// Halves go away from zero (2.5 -> 3, -2.5 -> -3).
int32_t RoundToInt(float x);

// The file name of a path (after its last '/') without its extension, cut to
// 32 characters, with
// every character above 127 replaced by '-': a name the older formats keep.
std::u16string GetFileDisplayName(const std::u16string& path);

// The file name of a node dragged out as a file: its name with the extension
// of its type (unless it ends in it already), made legal.
std::u16string FileTypeExtension(const CorvelNode& node);

// Replaces every character a file name may not hold by '-'.
void MakePathLegal(std::u16string& text);

// While a file of the path exists: take -1.wav after take.wav, take -2.wav
// after take -1.wav, take-8.wav after take-7.wav.
void MakeUniqueFileName(std::u16string& path);

// Creates the folder with every missing parent; true when it exists
// afterwards as a folder (false when a file stands in its place).
bool CreateFolderPath(const std::u16string& folder);

// The first note name in a text (a capital A to G, an optional '#', an
// optional '-', one or two digits), or the empty text.
std::u16string FindNoteNameInString(const std::u16string& text);
// The key of the first note name in a sample's name ("Piano_C#3_loud" 61,
// "bass-E-1" 16); -1 when there is none or it names no key of 0..127.
int32_t ParseNoteNameFromString(const std::u16string& text);

// The names the acquire dialog generates: the base text followed by the
// item's key text, or by a counter that starts at 1.
class WideStringStream {
 public:
  void Format(std::u16string& name, const std::u16string& keyText);
  void Clear();

  int32_t counter = 0;
  std::u16string base;
  bool includeKey = false;
};

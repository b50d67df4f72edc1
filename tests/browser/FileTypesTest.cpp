/*
 * Checks the table that pairs file types with extensions, read in both directions, and the two
 * helpers that find the extension and the file name inside a path. Both lookups depend on row
 * order, since some types and extensions stand in more than one row, so one test pins the rows
 * themselves. Types are compared as four-character text, which keeps a failure readable.
 */
#include <gtest/gtest.h>

#include <string>

#include "browser/CorvelFileTypes.h"

namespace {
// Keeps all four bytes, so a short type shows its padding: "DLS " and "MP3 " end in a space.
std::string TagText(CorvelTag t) {
  uint8_t b[4];
  CorvelTagToBytes(t, b);
  return std::string(b, b + 4);
}
}  // namespace

TEST(FileTypes, ExtensionsGiveTheFirstMatchingRowWithoutRegardToCase) {
  // Five rows carry .tqb; the lookup gives K8B0 because that row comes first. An extension without
  // a row gives the tag spelled "null".
  const struct {
    std::u16string extension;
    const char* type;
  } cases[] = {
      {u".tqb", "K8B0"},  {u".TQB", "K8B0"}, {u".k7b", "K7B0"},  {u".K7r", "K7Br"}, {u".k6x", "KqB0"},
      {u".kfsi", "KiB0"}, {u".wav", "WAVE"}, {u".WaV", "WAVE"},  {u".WAV", "WAVE"}, {u".aiff", "AIFF"},
      {u".AIF", "AIFF"},  {u".AIFF", "AIFF"}, {u".mid", "Midi"}, {u".gig", "DLS "}, {u".sf2", "sfbk"},
      {u".rx2", "REX2"},  {u".Mp3", "MP3 "},
      // No row: no wildcard, no trimming, the dot counts.
      {u".txt", "null"},  {u"", "null"},     {u".wav ", "null"}, {u"wav", "null"},  {u".wa", "null"},
      {u".ẇav", "null"},  {u".kfsi2", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(TagText(FileTypeFromExtension(c.extension)), c.type);
}

TEST(FileTypes, TypesGiveTheExtensionOfTheirFirstRow) {
  // The two lookups are not inverses: K7P1 leads to .tqb, but .tqb leads to K8B0. AIFF has a row
  // for .aiff and one for .aif and gives the earlier. Tags match by exact bytes, so "aiff" finds
  // nothing.
  const struct {
    const char* type;
    std::u16string extension;
  } cases[] = {
      {"K8B0", u".tqb"}, {"K7P1", u".tqb"}, {"K8P1", u".tqb"}, {"K6S1", u".tqb"}, {"K8S1", u".tqb"},
      {"K7B0", u".k7b"}, {"K7Br", u".k7r"}, {"KqB0", u".k6x"}, {"KiB0", u".kfsi"}, {"WAVE", u".wav"},
      {"AIFF", u".aiff"}, {"Midi", u".mid"}, {"DLS ", u".gig"}, {"sfbk", u".sf2"}, {"REX2", u".rx2"},
      {"MP3 ", u".mp3"}, {"null", u""},     {"K7Ma", u""},     {"aiff", u""},
  };
  for (const auto& c : cases) {
    const CorvelTag tag = CorvelTagFromBytes(reinterpret_cast<const uint8_t*>(c.type));
    EXPECT_EQ(FileTypeExtension(tag), c.extension) << c.type;
  }
}

TEST(FileTypes, TheTableHoldsSeventeenRowsInOrder) {
  // A table of fewer than seventeen rows does not compile here, and a longer one leaves null
  // pointers at the end of types. A new row needs its entry in both arrays.
  const char* types[kFileTypeRows] = {"K8B0", "K7B0", "K7Br", "KqB0", "KiB0", "WAVE", "AIFF", "AIFF", "Midi",
                                      "DLS ", "sfbk", "K7P1", "K8P1", "K6S1", "K8S1", "REX2", "MP3 "};
  const std::u16string extensions[kFileTypeRows] = {u".tqb", u".k7b", u".k7r", u".k6x", u".kfsi", u".wav",
                                                    u".aiff", u".aif", u".mid", u".gig", u".sf2", u".tqb",
                                                    u".tqb", u".tqb", u".tqb", u".rx2", u".mp3"};
  for (int i = 0; i < kFileTypeRows; ++i) {
    EXPECT_EQ(TagText(kCorvelFileTypes[i].type), types[i]) << i;
    EXPECT_EQ(kCorvelFileTypes[i].extension, extensions[i]) << i;
  }
}

TEST(FileTypes, FindExtensionAndFindFileNamePointIntoThePath) {
  const struct {
    std::u16string path, extension, fileName;
  } cases[] = {
      {u"C:\\Samples\\kick.wav", u".wav", u"kick.wav"},
      {u"C:\\take.1\\kick", u"", u"kick"},  // the folder's dot is not the file's
      {u"/home/u/take.1/kick", u"", u"kick"},
      {u"loop.part.aif", u".aif", u"loop.part.aif"},
      {u"kick", u"", u"kick"},
      {u"C:\\Samples\\", u"", u"C:\\Samples\\"},  // a final separator: the whole path
      {u"C:kick.wav", u".wav", u"kick.wav"},       // drive-relative
      {u".tqb", u".tqb", u".tqb"},
      {u"", u"", u""},
      {u"Банк/Струны.tqb", u".tqb", u"Струны.tqb"},
      {u"a/b.", u".", u"b."},
  };
  for (const auto& c : cases) {
    const char16_t* p = c.path.c_str();
    const char16_t* ext = FindExtension(p);
    // Ends the test on a null result before a string is built from it. A path without an extension
    // gives the position of its terminating zero, which reads as an empty string.
    ASSERT_GE(ext, p);
    EXPECT_EQ(std::u16string(ext), c.extension);
    EXPECT_EQ(std::u16string(FindFileName(p)), c.fileName);
  }
  EXPECT_EQ(FindExtension(nullptr), nullptr);
  EXPECT_EQ(FindFileName(nullptr), nullptr);
  const char16_t* bare = u"kick";
  EXPECT_EQ(FindExtension(bare), bare + 4);  // the terminating zero
}

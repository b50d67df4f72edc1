#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelTextUtil.h"
#include "support/TestDirs.h"
#include "tests/browser/NodeRig.h"

namespace {
std::u16string U16(const std::filesystem::path& p) { return p.u16string(); }

void Touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

// A node of a chosen type tag, named as given.
class TaggedNode final : public CorvelNode {
 public:
  TaggedNode(CorvelNode* parent, CorvelTag tag, const std::u16string& name) : CorvelNode(parent, tag, 0) {
    SetName(name);
    Attach();
  }
  int GetKind() const override { return kNodeMemorySample; }
};
}  // namespace

TEST(TextUtil, RoundToIntTakesHalvesAwayFromZero) {
  const struct {
    float x;
    int32_t out;
  } cases[] = {{2.5f, 3}, {-2.5f, -3}, {-0.5f, -1}, {0.5f, 1}, {0.49f, 0}, {-0.49f, 0},
               {0.0f, 0}, {1.0f, 1},   {-7.6f, -8}, {1e6f + 0.5f, 1000001}};
  for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.x), c.out) << c.x;
}

// Cut at 32 UTF-16 units and every unit above 127 shown as '-': a character
// beyond the basic plane is two units and becomes two hyphens.
TEST(TextUtil, FileDisplayNamesAreCutAt32UnitsAndKeepOnlyAscii) {
  const struct {
    std::u16string path, name;
  } cases[] = {
      {u"/home/u/Samples/Grand Piano C3 (a long take of the middle octave).wav", u"Grand Piano C3 (a long take of t"},
      {u"/s/Kick: hard\\soft.wav", u"Kick: hard\\soft"},  // only '/' separates
      {u"/samples/kick.wav", u"kick"},
      {u"/samples/take.1/kick", u"kick"},
      {u"snare.tar.gz", u"snare.tar"},
      {u"12345678901234567890123456789012.wav", u"12345678901234567890123456789012"},
      {u"123456789012345678901234567890123.wav", u"12345678901234567890123456789012"},
      {u"/s/Flûte ouverte.aif", u"Fl-te ouverte"},
      // Cyrillic letters are one unit each: 32 of the name's units stay.
      {u"/s/Струнные пиццикато и смычок на одной ноте.wav", u"-------- --------- - ------ -- -"},
      {u"/s/太鼓.wav", u"--"},
      {u"/s/\U0001D11E clef.wav", u"-- clef"},
      // 31 letters and a character of two units: the cut falls between them.
      {u"/s/" + std::u16string(31, u'a') + u"\U0001D11E.wav", std::u16string(31, u'a') + u"-"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    const std::u16string name = GetFileDisplayName(c.path);
    EXPECT_EQ(name, c.name);
    EXPECT_LE(name.size(), 32u);
  }
}

TEST(TextUtil, DraggedOutNamesTakeTheirTypesExtensionAndLegalCharacters) {
  const struct {
    const char* tag;
    std::u16string name, file;
  } cases[] = {
      {"WAVE", u"Kick/Snare", u"Kick-Snare.wav"},
      {"WAVE", u"Kick.wav", u"Kick.wav"},
      {"WAVE", u"Kick.WAV", u"Kick.WAV.wav"},  // case-sensitive ending
      {"AIFF", u"Pad", u"Pad.aiff"},
      {"K7P1", u"Strings: \"Slow\" <A|B>", u"Strings- -Slow- -A-B-.tqb"},
      {"K6S1", u"Hit*?\\", u"Hit---.tqb"},
      {"K7Ma", u"Setup", u"Setup"},  // no row: no extension
      {"K6S1", u"Гитара", u"Гитара.tqb"},
      {"K6S1", u"Tab\tName", u"Tab-Name.tqb"},
  };
  CorvelRootNode root;
  for (const auto& c : cases) {
    auto* node = new TaggedNode(&root, CorvelTagFromBytes(reinterpret_cast<const uint8_t*>(c.tag)), c.name);
    EXPECT_EQ(FileTypeExtension(*node), c.file);
  }
}

TEST(TextUtil, UniqueFileNamesCountUpFromAHyphen) {
  TempDir dir;
  const struct {
    std::vector<std::u16string> existing;
    std::u16string asked, given;
  } cases[] = {
      {{}, u"take.wav", u"take.wav"},
      {{u"take.wav"}, u"take.wav", u"take -1.wav"},
      {{u"take.wav", u"take -1.wav"}, u"take.wav", u"take -2.wav"},
      {{u"take-7.wav"}, u"take-7.wav", u"take-8.wav"},
      {{u"take7.wav"}, u"take7.wav", u"take7 -1.wav"},
      {{u"-3.wav"}, u"-3.wav", u"-4.wav"},
      {{u"42.wav"}, u"42.wav", u"42 -1.wav"},  // digits up to the start of the name
      {{u"take-9.wav"}, u"take-9.wav", u"take-10.wav"},
      {{u"kick"}, u"kick", u"kick -1"},
      {{u"a:b-3.wav"}, u"a:b-3.wav", u"a:b-4.wav"},
      {{u"x\\7.wav"}, u"x\\7.wav", u"x\\7 -1.wav"},
      {{u"Запись.wav"}, u"Запись.wav", u"Запись -1.wav"},
  };
  for (const auto& c : cases) {
    const std::filesystem::path folder = dir.path() / std::to_string(&c - cases);
    std::filesystem::create_directories(folder);
    for (const auto& e : c.existing) Touch(folder / e);
    std::u16string path = U16(folder / c.asked);
    MakeUniqueFileName(path);
    EXPECT_EQ(path, U16(folder / c.given));
  }
  // A folder with a dot: the extension is the file's only.
  const std::filesystem::path dotted = dir.path() / "take.1";
  std::filesystem::create_directories(dotted);
  Touch(dotted / "kick");
  std::u16string path = U16(dotted / "kick");
  MakeUniqueFileName(path);
  EXPECT_EQ(path, U16(dotted / "kick -1"));
}

TEST(TextUtil, CreateFolderPathMakesEveryMissingFolderAndRefusesAFile) {
  TempDir dir;
  const std::filesystem::path deep = dir.path() / "A" / "B" / "C";
  EXPECT_TRUE(CreateFolderPath(U16(deep) + u"/"));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(CreateFolderPath(U16(deep)));  // there already
  Touch(dir.path() / "file");
  EXPECT_FALSE(CreateFolderPath(U16(dir.path() / "file")));
  EXPECT_FALSE(CreateFolderPath(U16(dir.path() / "file" / "below")));
  EXPECT_TRUE(CreateFolderPath(U16(dir.path() / "Сэмплы" / "鼓")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Сэмплы" / "鼓"));
}

TEST(TextUtil, NoteNamesAreFoundInCapitalsWithAnOptionalSharpAndMinus) {
  const struct {
    std::u16string text, note;
  } cases[] = {
      {u"Piano_C#3_loud", u"C#3"}, {u"bass-E-1", u"E-1"}, {u"piano c3", u""}, {u"no note here", u""},
      {u"A#10 long", u"A#10"},     {u"G9", u"G9"},        {u"H3", u""},       {u"Cello", u""},
      {u"Флейта D4", u"D4"},       {u"Флейта", u""},      {u"弦C#-2", u"C#-2"}, {u"B#", u""},
      {u"xF#123", u"F#12"},
  };
  for (const auto& c : cases) EXPECT_EQ(FindNoteNameInString(c.text), c.note);
}

TEST(TextUtil, SampleNamesGiveTheKeyOfTheirFirstNoteName) {
  const struct {
    std::u16string text;
    int32_t key;
  } cases[] = {
      {u"Piano_C#3_loud", 61}, {u"bass-E-1", 16}, {u"no note here", -1}, {u"piano c3", -1},
      {u"A#10 long", 46},      {u"C-2", 0},       {u"G8", 127},          {u"G#8", -1},
      {u"Флейта D4", 74},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNoteNameFromString(c.text), c.key) << std::string(c.text.begin(), c.text.end());
}

TEST(TextUtil, GeneratedNamesCountFromOneOrTakeTheKey) {
  WideStringStream names;
  names.base = u"Take ";
  std::u16string name;
  names.Format(name, u"C3");
  EXPECT_EQ(name, u"Take 1");
  names.Format(name, u"D3");
  EXPECT_EQ(name, u"Take 2");
  names.includeKey = true;
  names.base = u"Орган ";
  names.Format(name, u"C#3");
  EXPECT_EQ(name, u"Орган C#3");
  names.Clear();
  names.Format(name, u"");
  EXPECT_EQ(name, u"1");
}

// Template files and the store of templates: what is written is read back
// and checked by Python's own XML parser; files from elsewhere that are not
// templates load nothing and say why.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/CorvelMessageBox.h"
#include "support/TestDirs.h"
#include "tests/views/TemplateDump.h"
#include "views/templates/TemplateFile.h"
#include "views/templates/TemplateStore.h"

namespace {

// Binary mode keeps the \r\n line ends as they are in the file, which the comparisons below spell
// out.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Creates the kind's folder if needed and replaces an existing file, so the cases of a table can
// share one name.
void WriteAll(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// A documents folder of its own per test, and every message box answered and recorded.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    hadDocs_ = old != nullptr;
    // Copied into a string at once, because the setenv that follows may invalidate the pointer
    // from getenv.
    if (old) oldDocs_ = old;
    setenv("XDG_DOCUMENTS_DIR", dir_.path().c_str(), 1);
    // Records each text and answers with the first button offered, or 0 if there is none. Tests
    // count the recorded messages to check that a failure is reported exactly once.
    CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest& r) {
      messages.push_back(QString::fromStdU16String(r.text).toStdString());
      return r.buttons.empty() ? 0 : r.buttons.front();
    });
  }
  void TearDown() override {
    // The script captures this fixture, so it has to go before the fixture is destroyed.
    CorvelSetMessageBoxScript({});
    if (hadDocs_)
      setenv("XDG_DOCUMENTS_DIR", oldDocs_.c_str(), 1);
    else
      unsetenv("XDG_DOCUMENTS_DIR");
  }
  std::filesystem::path File(const std::u16string& kind, const std::u16string& name) {
    return TemplateFilePath(kind, name);
  }
  std::string Dump(const std::filesystem::path& file) {
    return DumpTemplateFile(file);
  }

  TempDir dir_;
  std::vector<std::string> messages;
  bool hadDocs_ = false;
  std::string oldDocs_;
};

// An empty section makes the template's paths start from the root; a section title makes them
// relative to that section's block.
TemplateEntry Entry(const std::u16string& module, const std::u16string& name, const std::u16string& section) {
  TemplateEntry e;
  e.module = module;
  e.name = name;
  e.sectionTitle = section;
  return e;
}

}  // namespace

TEST_F(TemplateTest, TheFolderIsTheFamilysTemplatesFolderInTheUsersDocuments) {
  // The empty last part stands for a trailing separator, which counts when paths are compared.
  EXPECT_EQ(GetTemplatesFolder(), dir_.path() / "Quenfor Professional" / "Tarrow Family" / "Templates" / "");
  EXPECT_EQ(File(u"Envelope", u"Pad"), GetTemplatesFolder() / "Envelope" / "Pad.xml");
  // Names that would leave the kind folder are no template names.
  for (const std::u16string bad : {u"", u".", u"..", u"../x", u"a/b"}) {
    // An empty path is how a bad name is reported. The kind is checked as strictly as the name,
    // since either could lead out of the folder.
    EXPECT_TRUE(File(u"Envelope", bad).empty());
    EXPECT_TRUE(File(bad, u"Pad").empty());
    TemplateEntry e = Entry(u"Envelope", bad, u"");
    EXPECT_EQ(SaveTemplateFile(e), kTemplateBadName);
  }
}

// Writes one value of each kind, checks the raw bytes and the view of an outside parser, then
// reads the file back. The type attribute comes from the value and not from the parameter: 670 is
// written as a bool here, 669 as a long.
TEST_F(TemplateTest, EveryValueKindIsWrittenInTheFileFormAndReadsBack) {
  // The name holds the characters that must be escaped in an XML attribute. It is used as the file
  // name too, so it must also pass the name check.
  TemplateEntry e = Entry(u"Voice Processing", u"All <Kinds> & \"more\"", u"");
  e.SetValue(630, ControlValue::Float(0.5f));        // envelope/amp/attack-1-time
  // Small enough to be written with an exponent, as 1e-07, which the reader has to accept.
  e.SetValue(631, ControlValue::Float(1e-7f));
  e.SetValue(632, ControlValue::Float(120.0f));
  e.SetValue(669, ControlValue::Int(-3));            // envelope/amp/mode
  e.SetValue(670, ControlValue::Bool(false));        // envelope/amp/repeat
  e.SetValue(671, ControlValue::Bool(true));
  e.SetValue(105, ControlValue::Double(3.14159265)); // lfo/1/frequency
  // A value without a kind is written with no type attribute and the text <unknown>, and reads
  // back as a value without a kind.
  e.SetValue(106, ControlValue::None());             // lfo/1/shape, no kind
  // Both numbers lie in the generator with index 2, so they have to share one function-generator
  // element.
  e.SetValue(5096 + 6 + 0, ControlValue::Float(2));  // function-generator/2/value/0
  e.SetValue(5096 + 6 + 1, ControlValue::Float(3));
  e.SetValue(4096, ControlValue::Int(7));            // no path: "unknown"
  ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);

  const std::filesystem::path file = File(u"Voice Processing", e.name);
  std::string raw = ReadAll(file);
  // The declaration is 22 characters long and the line end adds 2, which makes 24.
  EXPECT_EQ(raw.substr(0, 24), "<?xml version=\"1.0\" ?>\r\n");
  EXPECT_NE(raw.find("<template module=\"Voice Processing\" name=\"All &lt;Kinds&gt; &amp; &quot;more&quot;\" >\r\n"),
            std::string::npos);
  // The value's text starts on a new line inside its element, so a reader has to skip that white
  // space before the number.
  EXPECT_NE(raw.find("<attack-1-time type=\"float\" >\r\n0.5</attack-1-time>\r\n"), std::string::npos);
  EXPECT_NE(raw.find("<function-generator index=\"2\" >\r\n<value index=\"0\" type=\"float\" >\r\n2</value>\r\n"
                     "<value index=\"1\" type=\"float\" >\r\n3</value>\r\n</function-generator>\r\n"),
            std::string::npos);

  // Elements follow the order of the parameter numbers, not the order of the SetValue calls: 105
  // comes before 630, and 4096 before 5102. Neighbours with a common parent share it, so the five
  // amp values sit under one amp element and 671 opens filter.
  EXPECT_EQ(Dump(file),
            "<?xml version=\"1.0\" ?>\n"
            "template|module=Voice Processing,name=All <Kinds> & \"more\"|\n"
            "template/lfo|index=1|\n"
            "template/lfo/frequency|type=double|3.14159\n"
            "template/lfo/shape||<unknown>\n"
            "template/envelope||\n"
            "template/envelope/amp||\n"
            "template/envelope/amp/attack-1-time|type=float|0.5\n"
            "template/envelope/amp/attack-1-level|type=float|1e-07\n"
            "template/envelope/amp/attack-2-time|type=float|120\n"
            "template/envelope/amp/mode|type=long|-3\n"
            "template/envelope/amp/repeat|type=bool|0\n"
            "template/envelope/filter||\n"
            "template/envelope/filter/mode|type=bool|1\n"
            "template/unknown|type=long|7\n"
            "template/function-generator|index=2|\n"
            "template/function-generator/value|index=0,type=float|2\n"
            "template/function-generator/value|index=1,type=float|3\n");

  TemplateEntry back = Entry(e.module, e.name, u"");
  ASSERT_EQ(LoadTemplateFile(back), kTemplateOk);
  EXPECT_TRUE(messages.empty());
  std::map<int32_t, ControlValue> expected = e.values;
  expected.erase(4096);  // "unknown" reads as nothing
  expected[105] = ControlValue::Double(3.14159);  // six significant digits
  ASSERT_EQ(back.values.size(), expected.size());
  for (const auto& [n, v] : expected) {
    // Checked first because operator[] on the map would insert a missing number and hide the loss.
    ASSERT_TRUE(back.values.count(n)) << n;
    EXPECT_EQ(back.values[n].kind, v.kind) << n;
    // Floats are compared relative to their size. A fixed tolerance wide enough for 120 would
    // accept almost anything for 1e-7. For values without a kind only the kind is compared.
    if (v.kind == kCorvelValueFloat)
      EXPECT_NEAR(back.values[n].RawFloat(), v.RawFloat(), std::fabs(v.RawFloat()) * 1e-6) << n;
    else if (v.kind == kCorvelValueDouble)
      EXPECT_NEAR(back.values[n].RawDouble(), v.RawDouble(), 1e-9) << n;
    else if (v.kind != kCorvelValueNone)
      EXPECT_EQ(back.values[n], v) << n;
  }
}

// Saves a section of one instance and loads it for another of the same kind. The file holds paths
// below the section's block, and the section title in the entry supplies the rest when it is read.
TEST_F(TemplateTest, SectionTemplatesAreRelativeToTheirBlockAndMoveBetweenInstances) {
  struct Case {
    const char16_t* kind;
    const char16_t* savedFrom;
    std::vector<int32_t> numbers;
    const char16_t* appliedTo;
    std::vector<int32_t> arrive;
    const char* firstLeaf;
  };
  // The numbers move by path and not by a fixed distance: from LFO 2 to LFO 1 the first five drop
  // by 5, from 110 to 105, but the last drops by 1, from 676 to 675.
  const Case cases[] = {
      {u"LFO", u"LFO 2", {110, 111, 112, 113, 114, 676}, u"LFO 1", {105, 106, 107, 108, 109, 675},
       "template/frequency|type=float|1"},
      {u"Effects", u"Effects A", {902, 903, 926}, u"Effects 4", {17286, 17287, 17310}, "template/wet-dry|type=float|1"},
      {u"Preset Cords", u"Preset Cords 09 - 09", {712, 713, 714}, u"Preset Cords 01 - 01", {688, 689, 690},
       "template/preset-cord|index=1|"},
      {u"Cords", u"Cords 10 - 10", {162}, u"Cords 19 - 19", {278}, "template/voice-cord|index=3|"},
      {u"Envelope", u"Amp Envelope", {630, 669}, u"Filter Envelope", {642, 671},
       "template/attack-1-time|type=float|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.savedFrom).toStdString());
    TemplateEntry e = Entry(c.kind, u"t", c.savedFrom);
    for (int32_t n : c.numbers) e.SetValue(n, ControlValue::Float(1));
    ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);
    std::string dump = Dump(File(c.kind, u"t"));
    // The line breaks on both sides force a whole-line match, so a path still carrying its block,
    // such as template/lfo/frequency, would not pass.
    EXPECT_NE(dump.find(std::string("\n") + c.firstLeaf + "\n"), std::string::npos) << dump;
    TemplateEntry back = Entry(c.kind, u"t", c.appliedTo);
    ASSERT_EQ(LoadTemplateFile(back), kTemplateOk);
    std::vector<int32_t> got;
    // The map is ordered by number, so the arrive lists have to be in ascending order.
    for (const auto& [n, v] : back.values) got.push_back(n);
    EXPECT_EQ(got, c.arrive);
  }
  // Read without a prefix, relative names are no paths and are skipped.
  TemplateEntry plain = Entry(u"LFO", u"t", u"");
  // Skipping each value is not an error: the load still reports success, only with nothing read.
  EXPECT_EQ(LoadTemplateFile(plain), kTemplateOk);
  EXPECT_TRUE(plain.values.empty());
}

// Saves 18 labels and an effect type, which are written as text rather than as numbers, and checks
// what is left after reading them back.
TEST_F(TemplateTest, LabelsAndEffectTypesKeepTheirTexts) {
  TemplateEntry e = Entry(u"Preset", u"labels", u"");
  // The empty label has to be written as well; leaving it out would move every later label up by
  // one.
  e.labels = {u"Mod & <Wheel>", u""};
  for (int i = 2; i < 18; ++i) e.labels.push_back(QStringLiteral("L%1").arg(i).toStdU16String());
  e.SetValue(2, ControlValue::Int(64));  // initial-controller/1/amount
  e.SetValue(901, ControlValue::Float(0));  // effect/1/type: no loaded effect has it
  ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);
  std::string dump = Dump(File(u"Preset", u"labels"));
  EXPECT_NE(dump.find("template/initial-controller/label|type=string|Mod & <Wheel>\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("template/effect/type|type=guid|{00000000-0000-0000-0000-000000000000}\n"),
            std::string::npos);
  // Labels count from 0, so L16 is the seventeenth and the first to be left out.
  EXPECT_EQ(dump.find("L16"), std::string::npos);  // only the first 16 labels are written

  TemplateEntry back = Entry(u"Preset", u"labels", u"");
  ASSERT_EQ(LoadTemplateFile(back), kTemplateOk);
  ASSERT_EQ(back.labels.size(), 16u);
  EXPECT_EQ(back.labels[0], u"Mod & <Wheel>");
  EXPECT_EQ(back.labels[1], u"");
  EXPECT_EQ(back.labels[15], u"L15");
  EXPECT_EQ(back.values[2], ControlValue::Int(64));
  ASSERT_TRUE(back.values.count(901));
  // Written as guid text, yet it comes back with the float kind it was set with.
  EXPECT_EQ(back.values[901].kind, kCorvelValueFloat);
}

// Feeds the loader damaged, foreign and oversized files. Malformed XML must add no values and show
// one message. Well-formed XML with unknown content loads quietly and takes over what it can.
TEST_F(TemplateTest, FilesThatAreNoTemplatesLoadNothingAndSayWhy) {
  struct Case {
    const char* what;
    std::string text;
    int status;
    size_t values;
    bool message;
  };
  const std::string good =
      "<?xml version=\"1.0\" ?>\r\n<template module=\"Envelope\" name=\"x\" >\r\n"
      "<attack-1-time type=\"float\" >\r\n0.25</attack-1-time>\r\n</template>\r\n";
  // The closing tag with its line end is 13 bytes, so cutting 14 removes it whole. The finished
  // attack-1-time element before the cut must be dropped too: a damaged file gives no values at
  // all.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() - 14), kTemplateMalformed, 0, true},
      {"empty", "", kTemplateMalformed, 0, true},
      {"binary", std::string("\0\x01\x02\xff\xfe", 5), kTemplateMalformed, 0, true},
      {"outside entity",
       "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
       "<template><attack-1-time type=\"long\">&e;</attack-1-time></template>",
       kTemplateMalformed, 0, true},  // an outside entity is never fetched
      {"wrong root, read from the root", "<other><attack-1-time type=\"float\">0.5</attack-1-time></other>", kTemplateOk,
       1, false},
      {"unknown paths", "<template><nothing type=\"float\">1</nothing><attack-9-time type=\"float\">1</attack-9-time>"
                        "</template>", kTemplateOk, 0, false},
      {"wrong types", "<template><attack-1-time type=\"Float\">1</attack-1-time><mode type=\"long\">abc</mode>"
                      "<repeat type=\"bool\">99999999999999999999</repeat></template>", kTemplateOk, 3, false},
      {"deep nesting", "", kTemplateOk, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    std::string text = c.text;
    // The table leaves this text empty because it is built here: 5000 nested elements around one
    // value. The reader must get through that depth, and the path is unknown, so nothing is
    // loaded.
    if (std::string(c.what) == "deep nesting") {
      text = "<template>";
      for (int i = 0; i < 5000; ++i) text += "<a>";
      text += "<attack-1-time type=\"float\">1</attack-1-time>";
      for (int i = 0; i < 5000; ++i) text += "</a>";
      text += "</template>";
    }
    WriteAll(File(u"Envelope", u"bad"), text);
    // The Amp Envelope section turns attack-1-time, mode and repeat into 630, 669 and 670, the
    // numbers checked below.
    TemplateEntry e = Entry(u"Envelope", u"bad", u"Amp Envelope");
    e.SetValue(1, ControlValue::Int(5));  // what the entry held stays
    EXPECT_EQ(LoadTemplateFile(e), c.status);
    // One more than the file gives, for the value the entry held before the load.
    EXPECT_EQ(e.values.size(), c.values + 1);
    EXPECT_EQ(e.values[1], ControlValue::Int(5));
    EXPECT_EQ(messages.size(), c.message ? 1u : 0u);
    // Only the start of the message is compared, because the rest is the parser's own wording. The
    // empty check keeps messages[0] valid if the count above has already failed.
    if (c.message && !messages.empty())
      EXPECT_EQ(messages[0].rfind("Error while parsing " + File(u"Envelope", u"bad").string() + "\n  Exception message:", 0),
                0u) << messages[0];
    if (std::string(c.what) == "wrong types") {
      // Type names are case-sensitive, so "Float" gives a value without a kind. Text that is no
      // number reads as 0 for a long, and a bool with a number too large for an integer still
      // reads as true.
      EXPECT_EQ(e.values[630].kind, kCorvelValueNone);
      EXPECT_EQ(e.values[669], ControlValue::Int(0));
      EXPECT_EQ(e.values[670], ControlValue::Bool(true));
    }
  }

  messages.clear();
  TemplateEntry missing = Entry(u"Envelope", u"none", u"");
  // A missing file has a status of its own, but it is reported with a message just as a damaged
  // one is.
  EXPECT_EQ(LoadTemplateFile(missing), kTemplateMissing);
  EXPECT_EQ(messages.size(), 1u);

  // A file far larger than any template is not parsed at all.
  messages.clear();
  // The text is well-formed and, with its tags, 21 bytes over the limit, so only its size can be
  // the reason for refusing it.
  WriteAll(File(u"Envelope", u"huge"), "<template>" + std::string(kTemplateMaxFileBytes, ' ') + "</template>");
  TemplateEntry huge = Entry(u"Envelope", u"huge", u"");
  EXPECT_EQ(LoadTemplateFile(huge), kTemplateTooLarge);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(TemplateTest, ASaveReplacesTheOldFileOnlyWhenComplete) {
  TemplateEntry e = Entry(u"Envelope", u"keep", u"Amp Envelope");
  e.SetValue(630, ControlValue::Float(0.5f));
  ASSERT_EQ(SaveTemplateFile(e), kTemplateOk);
  const std::string before = ReadAll(File(u"Envelope", u"keep"));
  // A kind folder that cannot be written to: the save fails, the old file stays whole.
  std::filesystem::permissions(File(u"Envelope", u"keep").parent_path(), std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_exec);
  // Changes the entry so that a file written in spite of the failure would differ from the old
  // one.
  e.SetValue(631, ControlValue::Float(1));
  int status = SaveTemplateFile(e);
  // Write access is given back before the checks, so that the folder can be removed after the test
  // even when one of them fails.
  std::filesystem::permissions(File(u"Envelope", u"keep").parent_path(), std::filesystem::perms::owner_all);
  // Root is not bound by permission bits, so the save would succeed there and these two checks do
  // not apply.
  if (geteuid() != 0) EXPECT_EQ(status, kTemplateWriteFailed);
  if (geteuid() != 0) EXPECT_EQ(ReadAll(File(u"Envelope", u"keep")), before);
  std::vector<std::u16string> list;
  ScanTemplateFolder(u"Envelope", list);
  EXPECT_EQ(list, std::vector<std::u16string>{u"keep"});  // no temporary file left beside it
}

// Follows one kind folder through its life: sorted by name without a table, ordered by the table
// once there is one, and back to sorted when the table cannot be read. The steps build on each
// other, so their order matters.
TEST_F(TemplateTest, TheTableOfContentsOrdersListsAndDropsWhatHasNoFile) {
  std::vector<std::u16string> list;
  EXPECT_EQ(ScanTemplateFolder(u"Cords", list), 0);
  // Nothing has been saved yet, so it was the scan that created the folder.
  EXPECT_TRUE(std::filesystem::is_directory(GetTemplatesFolder() / "Cords"));

  // Saved out of order, so the sorted result cannot simply be the order of saving.
  for (const char16_t* n : {u"b", u"A", u"c"}) ASSERT_EQ(SaveTemplateFile(Entry(u"Cords", n, u"")), kTemplateOk);
  list.clear();
  EXPECT_EQ(ScanTemplateFolder(u"Cords", list), 3);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"A", u"b", u"c"}));  // upper case first

  // The table is written exactly as given, even with names that have no file. The scan does the
  // sorting out: x and " b" have no file and the second c is a repeat, which leaves c and b; A is
  // not in the table and follows them.
  ASSERT_TRUE(WriteTemplateToc(u"Cords", {u"c", u"x", u"b", u"c", u" b"}));
  EXPECT_EQ(ReadAll(GetTemplatesFolder() / "Cords" / "template.toc"),
            "<?xml version=\"1.0\" ?>\r\n<toc>\r\n<item>c</item>\r\n<item>x</item>\r\n<item>b</item>\r\n"
            "<item>c</item>\r\n<item> b</item>\r\n</toc>\r\n");
  list.clear();
  EXPECT_EQ(ScanTemplateFolder(u"Cords", list), 3);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"c", u"b", u"A"}));

  // A new template comes after the names of the table, though it sorts first.
  ASSERT_EQ(SaveTemplateFile(Entry(u"Cords", u"0 first", u"")), kTemplateOk);
  list.clear();
  ScanTemplateFolder(u"Cords", list);
  // Names outside the table are sorted among themselves after it, so "0 first" stands before A but
  // behind c and b.
  EXPECT_EQ(list, (std::vector<std::u16string>{u"c", u"b", u"0 first", u"A"}));

  // Rename and delete change files only; the table forgets the old names at the next scan.
  EXPECT_FALSE(RenameTemplateFile(u"Cords", u"c", u"b"));
  // The refused rename must leave both files alone, since moving c onto b would lose a template.
  EXPECT_TRUE(std::filesystem::exists(File(u"Cords", u"c")));
  EXPECT_FALSE(RenameTemplateFile(u"Cords", u"missing", u"new"));
  EXPECT_FALSE(RenameTemplateFile(u"Cords", u"c", u"../escaped"));
  EXPECT_TRUE(RenameTemplateFile(u"Cords", u"c", u"Amp & <More>"));
  EXPECT_TRUE(DeleteTemplateFile(u"Cords", u"b"));
  // The file is already gone, and deleting nothing counts as a failure.
  EXPECT_FALSE(DeleteTemplateFile(u"Cords", u"b"));
  list.clear();
  ScanTemplateFolder(u"Cords", list);
  // The table still names c and b, which have no files any more, so nothing in it applies and all
  // three names come out sorted.
  EXPECT_EQ(list, (std::vector<std::u16string>{u"0 first", u"A", u"Amp & <More>"}));
  ASSERT_TRUE(WriteTemplateToc(u"Cords", {u"Amp & <More>", u"A"}));
  list.clear();
  ScanTemplateFolder(u"Cords", list);
  // The name with XML characters has to survive being written to the table and read back, or it
  // would not match its file and would lose its first place.
  EXPECT_EQ(list, (std::vector<std::u16string>{u"Amp & <More>", u"A", u"0 first"}));
  // The refused renames and the second delete report through their result alone, without a message
  // box.
  EXPECT_TRUE(messages.empty());

  // A table that is no XML says so once and gives no order.
  WriteAll(GetTemplatesFolder() / "Cords" / "template.toc", "<toc><item>A</item");
  list.clear();
  ScanTemplateFolder(u"Cords", list);
  // The item A can be read before the broken end, yet it is not used: A would otherwise come
  // first.
  EXPECT_EQ(list, (std::vector<std::u16string>{u"0 first", u"A", u"Amp & <More>"}));
  EXPECT_EQ(messages.size(), 1u);
}

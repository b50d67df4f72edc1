// A dialog's remembered values: written to its section of the settings store,
// read back by a second dialog object, and checked in the store itself with
// the store's own key class (below the application's settings code).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/PersistentDialog.h"
#include "os/OsRegistry.h"
#include "support/TestRegistry.h"

namespace {
constexpr char16_t kSettings[] = u"Software\\Quenfor Professional\\Tarrow\\Settings\\";

// A dialog with two values of its own; its defaults either fixed or taken
// from the members its constructor set.
class TestDialog : public PersistentDialog {
 public:
  enum Defaults { kNone, kFixed, kFromMembers };
  explicit TestDialog(std::u16string section, Defaults d = kNone) : section_(std::move(section)), defaults_(d) {}
  void ControlsToMap() override {
    Number(u"Mix") = mix;
    Text(u"Folder") = folder;
  }
  void MapToControls() override {
    mix = Number(u"Mix");
    folder = Text(u"Folder");
  }
  std::u16string GetSectionName() const override { return section_; }
  void SetDefaults() override {
    if (defaults_ == kFixed) Number(u"Mix") = 50;
    if (defaults_ == kFromMembers) ControlsToMap();
  }
  int32_t mix = 25;
  std::u16string folder = u"/tmp/made";

 private:
  std::u16string section_;
  Defaults defaults_;
};

class DialogStore : public ::testing::Test {
 protected:
  OsRegistryKey Section(const std::u16string& section, bool create = false) {
    OsRegistryKey key;
    key.Open(OsRegistryHive::kCurrentUser, kSettings + section, create);
    return key;
  }
  bool HasSection(const std::u16string& section) { return Section(section).IsOpen(); }
  void Put(const std::u16string& section, const std::u16string& name, uint32_t type, const void* data,
           size_t bytes) {
    OsRegistryKey key = Section(section, true);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_EQ(key.SetValue(name, type, data, bytes), kOsRegOk);
  }
  void PutText(const std::u16string& section, const std::u16string& name, const std::u16string& text) {
    std::u16string stored = text + u'\0';
    Put(section, name, kOsRegString, stored.data(), stored.size() * 2);
  }
  void PutNumber(const std::u16string& section, const std::u16string& name, uint32_t v) {
    Put(section, name, kOsRegDword, &v, 4);
  }
  // The stored value's type and bytes; type 0 when it is not there.
  std::pair<uint32_t, std::vector<uint8_t>> Stored(const std::u16string& section, const std::u16string& name) {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    OsRegistryKey key = Section(section);
    if (!key.IsOpen() || key.GetValue(name, &type, &data) != kOsRegOk) return {0, {}};
    return {type, data};
  }
  static std::vector<uint8_t> TextBytes(const std::u16string& text) {
    std::vector<uint8_t> b((text.size() + 1) * 2, 0);
    std::memcpy(b.data(), text.data(), text.size() * 2);
    return b;
  }
  static std::vector<uint8_t> NumberBytes(int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  }

  TestRegistry registry_;
};

TEST_F(DialogStore, ValuesRoundTripThroughTheSection) {
  TestDialog first(u"Time Compress");
  first.Load();
  first.mix = -7;
  first.folder = u"/home/ünïcode/音/😀 folder";
  first.ControlsToMap();
  first.Number(u"Lowest") = INT32_MIN;
  first.Number(u"Highest") = INT32_MAX;
  first.Text(u"Empty") = u"";
  first.Save();

  // The store holds 4-byte numbers and texts with their terminator.
  EXPECT_EQ(Stored(u"Time Compress", u"Mix"), std::make_pair(uint32_t{kOsRegDword}, NumberBytes(-7)));
  EXPECT_EQ(Stored(u"Time Compress", u"Lowest"), std::make_pair(uint32_t{kOsRegDword}, NumberBytes(INT32_MIN)));
  EXPECT_EQ(Stored(u"Time Compress", u"Folder"),
            std::make_pair(uint32_t{kOsRegString}, TextBytes(u"/home/ünïcode/音/😀 folder")));
  EXPECT_EQ(Stored(u"Time Compress", u"Empty"), std::make_pair(uint32_t{kOsRegString}, TextBytes(u"")));

  // Another dialog of the same section (the batch form of the same dialog) reads them all.
  TestDialog second(u"Time Compress");
  second.Load();
  second.MapToControls();
  EXPECT_EQ(second.mix, -7);
  EXPECT_EQ(second.folder, u"/home/ünïcode/音/😀 folder");
  EXPECT_EQ(second.Numbers(), first.Numbers());
  EXPECT_EQ(second.Texts(), first.Texts());
  // Another section sees none of it.
  TestDialog other(u"Pitch Shift");
  other.Load();
  EXPECT_TRUE(other.Numbers().empty());
  EXPECT_TRUE(other.Texts().empty());
}

TEST_F(DialogStore, AMissingSectionLeavesTheDefaults) {
  struct Case {
    const char* what;
    TestDialog::Defaults defaults;
    std::map<std::u16string, int32_t> numbers;
    std::map<std::u16string, std::u16string> texts;
  } cases[] = {
      {"no defaults", TestDialog::kNone, {}, {}},
      {"fixed", TestDialog::kFixed, {{u"Mix", 50}}, {}},
      {"from the members", TestDialog::kFromMembers, {{u"Mix", 25}}, {{u"Folder", u"/tmp/made"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDialog d(u"Stereo To Mono", c.defaults);
    d.Load();
    EXPECT_EQ(d.Numbers(), c.numbers);
    EXPECT_EQ(d.Texts(), c.texts);
    // Names in neither the store nor the defaults read as 0 and the empty
    // text, and are entries from then on.
    EXPECT_EQ(d.Number(u"Never Stored"), 0);
    EXPECT_EQ(d.Text(u"Never Stored Text"), u"");
    EXPECT_EQ(d.Numbers().count(u"Never Stored"), 1u);
    EXPECT_FALSE(HasSection(u"Stereo To Mono"));
  }
  // The first save makes the section with every entry.
  TestDialog d(u"Stereo To Mono", TestDialog::kFixed);
  d.Load();
  d.Number(u"Never Stored");
  d.Save();
  EXPECT_EQ(Stored(u"Stereo To Mono", u"Mix"), std::make_pair(uint32_t{kOsRegDword}, NumberBytes(50)));
  EXPECT_EQ(Stored(u"Stereo To Mono", u"Never Stored"), std::make_pair(uint32_t{kOsRegDword}, NumberBytes(0)));
}

TEST_F(DialogStore, StoredValuesOverwriteDefaultsAndMissingOnesKeepThem) {
  PutNumber(u"Centrisol", u"Mix", 80);
  TestDialog d(u"Centrisol", TestDialog::kFromMembers);
  d.Load();
  d.MapToControls();
  EXPECT_EQ(d.mix, 80);
  EXPECT_EQ(d.folder, u"/tmp/made");
  // Every load reads the store again.
  PutText(u"Centrisol", u"Folder", u"/data");
  d.Load();
  d.MapToControls();
  EXPECT_EQ(d.mix, 80);
  EXPECT_EQ(d.folder, u"/data");
}

TEST_F(DialogStore, NamesWithOddCharactersRoundTrip) {
  const std::u16string names[] = {
      u"Back\\slash",  u"Forward/slash", u"Quote \" and ' apostrophe", u"'; DROP TABLE keys; --",
      u"%s %n %%",     u"  spaced  ",   u"Ünïcödé 音 名前",           u"😀 surrogate pair",
      u"tab\there",    u"a",            std::u16string(1021, u'n'),  // "T " + it fills the buffer
  };
  TestDialog w(u"Beat Analysis");
  int32_t i = 0;
  for (const std::u16string& n : names) {
    w.Number(n) = ++i;
    w.Text(u"T " + n) = u"text of " + n.substr(0, 40);
  }
  w.Save();
  TestDialog r(u"Beat Analysis");
  r.Load();
  EXPECT_EQ(r.Numbers(), w.Numbers());
  EXPECT_EQ(r.Texts(), w.Texts());
  EXPECT_EQ(Stored(u"Beat Analysis", u"Back\\slash").second, NumberBytes(1));
  // A section name is appended as it stands.
  TestDialog spaced(u"Create Voices From Note Markers");
  spaced.Number(u"X") = 3;
  spaced.Save();
  EXPECT_EQ(Stored(u"Create Voices From Note Markers", u"X").second, NumberBytes(3));
}

TEST_F(DialogStore, AValueOfAnotherTypeThanExpectedStaysWhatItWas) {
  PutText(u"Adjust Gain", u"Gain", u"loud");
  TestDialog d(u"Adjust Gain");
  d.Number(u"Gain") = 0;  // what a default would put there
  d.Load();
  EXPECT_EQ(d.Number(u"Gain"), 0);
  EXPECT_EQ(d.Text(u"Gain"), u"loud");
  d.Save();
  // Numbers are written first, texts after them: the text stands.
  EXPECT_EQ(Stored(u"Adjust Gain", u"Gain"), std::make_pair(uint32_t{kOsRegString}, TextBytes(u"loud")));
}

TEST_F(DialogStore, TextsLongerThanTheBufferReadAsTheirDefault) {
  struct Case {
    size_t length;
    bool whole;
  } cases[] = {{0, true}, {1, true}, {1023, true}, {1024, false}, {5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::u16string text(c.length, u'x');
    PutText(u"Import Samples", u"Folder", text);
    TestDialog d(u"Import Samples", TestDialog::kFromMembers);
    d.Load();
    EXPECT_EQ(d.Text(u"Folder"), c.whole ? text : u"/tmp/made");
    TestDialog none(u"Import Samples");
    none.Load();
    EXPECT_EQ(none.Texts().at(u"Folder"), c.whole ? text : u"");
  }
  // A text stored with a zero inside reads up to it.
  PutText(u"Import Samples", u"Cut", std::u16string(u"front\0back", 10));
  TestDialog d(u"Import Samples");
  d.Load();
  EXPECT_EQ(d.Text(u"Cut"), u"front");
}

TEST_F(DialogStore, OtherTypesAndForeignValuesSurviveLoadAndSave) {
  const uint8_t binary[3] = {1, 2, 3};
  const uint64_t qword = 0x1122334455667788ull;
  const std::u16string expand = std::u16string(u"%HOME%") + u'\0';
  Put(u"Acquire Samples", u"Blob", kOsRegBinary, binary, 3);
  Put(u"Acquire Samples", u"Wide", 11, &qword, 8);
  Put(u"Acquire Samples", u"Path", 2, expand.data(), expand.size() * 2);
  PutNumber(u"Acquire Samples", u"From Another Version", 9);
  PutText(u"Acquire Samples", u"Old Text", u"kept");
  TestDialog d(u"Acquire Samples");
  d.Load();
  EXPECT_EQ(d.Numbers(), (std::map<std::u16string, int32_t>{{u"From Another Version", 9}}));
  EXPECT_EQ(d.Texts(), (std::map<std::u16string, std::u16string>{{u"Old Text", u"kept"}}));
  d.Number(u"Mix") = 1;
  d.Save();
  EXPECT_EQ(Stored(u"Acquire Samples", u"Blob"),
            std::make_pair(uint32_t{kOsRegBinary}, std::vector<uint8_t>(binary, binary + 3)));
  EXPECT_EQ(Stored(u"Acquire Samples", u"Wide").first, 11u);
  EXPECT_EQ(Stored(u"Acquire Samples", u"Path").first, 2u);
  EXPECT_EQ(Stored(u"Acquire Samples", u"From Another Version").second, NumberBytes(9));
  EXPECT_EQ(Stored(u"Acquire Samples", u"Old Text").second, TextBytes(u"kept"));
  EXPECT_EQ(Stored(u"Acquire Samples", u"Mix").second, NumberBytes(1));
}

TEST_F(DialogStore, AnEmptySectionNameNeitherLoadsNorSaves) {
  PutNumber(u"", u"Mix", 99);  // on the "Settings" key itself
  TestDialog d(u"", TestDialog::kFixed);
  d.Load();
  EXPECT_EQ(d.Number(u"Mix"), 50);
  d.Number(u"Mix") = 7;
  d.Save();
  EXPECT_EQ(Stored(u"", u"Mix").second, NumberBytes(99));
}

// A value name too long for the enumeration's buffer ends the walk there:
// what was written before it still loads.
TEST_F(DialogStore, ANameTooLongEndsTheWalk) {
  PutNumber(u"Record Audio", u"First", 1);
  PutNumber(u"Record Audio", std::u16string(1024, u'L'), 2);
  PutNumber(u"Record Audio", u"After", 3);
  TestDialog d(u"Record Audio");
  d.Load();
  EXPECT_EQ(d.Numbers(), (std::map<std::u16string, int32_t>{{u"First", 1}}));
}
}  // namespace

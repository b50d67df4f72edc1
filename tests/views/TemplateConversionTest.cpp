// First-format templates in the settings store become template files once:
// checked by reading the files back and with Python's own XML parser.
#include <gtest/gtest.h>

#include <QString>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/CorvelAppSettings.h"
#include "app/CorvelMessageBox.h"
#include "os/OsRegistry.h"
#include "support/TestRegistry.h"
#include "tests/views/TemplateDump.h"
#include "views/templates/TemplateConversion.h"
#include "views/templates/TemplateFile.h"
#include "views/templates/TemplateStore.h"

namespace {

// Fills a settings store with first-format templates, runs the conversion, and checks the
// resulting files through the normal loader and through an outside XML parser. PutFloats and
// PutLabels write the old layout; Load and Dump read the new one. The old data has to be in place
// before ConvertTemplatesToV2 runs, because a finished run leaves a mark that stops later ones.
class TemplateConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DOCUMENTS_DIR", docs_.path().c_str(), 1);
    // Answers every message box with 0, so a conversion that reports something does not wait for a
    // user.
    CorvelSetMessageBoxScript([](const CorvelMessageBoxRequest&) { return 0; });
  }
  void TearDown() override {
    CorvelSetMessageBoxScript({});
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  std::u16string TemplatesKey() { return GetFamilyRegistryPath() + u"\\Templates\\"; }
  // Writes one template in the old form: a binary value named after the template, under the key of
  // its kind, holding the floats back to back. An empty list writes a value of zero length.
  void PutFloats(const std::u16string& kind, const std::u16string& name, const std::vector<float>& values) {
    OsRegistryKey k;
    ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, TemplatesKey() + kind, true), kOsRegOk);
    std::vector<uint8_t> bytes(values.size() * 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());  // little-endian here
    ASSERT_EQ(k.SetValue(name, kOsRegBinary, bytes.data(), bytes.size()), kOsRegOk);
  }
  // Labels live one level deeper than the floats, in a subkey named after the template. Each is a
  // string named by its three-digit number, so 3 becomes the value "003" with the text "Label 3".
  void PutLabels(const std::u16string& kind, const std::u16string& name, const std::vector<int>& numbers) {
    OsRegistryKey k;
    ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, TemplatesKey() + kind + u"\\" + name, true), kOsRegOk);
    for (int n : numbers)
      k.SetString(QString::asprintf("%03d", n).toStdU16String(), u"Label " + QString::number(n).toStdU16String());
  }
  // The section title chooses the block that relative paths are resolved against; an empty one
  // leaves them without a block. EXPECT is used because ASSERT cannot return from a function that
  // gives back a value.
  TemplateEntry Load(const std::u16string& kind, const std::u16string& name, const std::u16string& section = u"") {
    TemplateEntry e;
    e.module = kind;
    e.name = name;
    e.sectionTitle = section;
    EXPECT_EQ(LoadTemplateFile(e), kTemplateOk);
    return e;
  }
  std::string Dump(const std::u16string& kind, const std::u16string& name) {
    return DumpTemplateFile(TemplateFilePath(kind, name));
  }

  TestRegistry registry_;
  TempDir docs_;
};

}  // namespace

TEST_F(TemplateConversion, EnvelopeCordsAndLabelsBecomeFilesOnce) {
  std::vector<float> envelope(14, 0.25f);
  envelope[12] = 2.9f;   // mode, a long
  // Longs are cut towards zero, not rounded: 2.9 becomes 2 and -2.9 becomes -2, where rounding
  // down would give -3.
  envelope[13] = -2.9f;  // repeat, a long
  // The old store allows a slash in a name but a file name cannot hold one, so the file is
  // expected as Pad-Soft.
  PutFloats(u"Envelope", u"Pad/Soft", envelope);
  std::vector<float> cords(27);
  // Three floats make one cord. The first cord gets 0.5, 1.5 and 2.5: its source and destination
  // are longs and become 0 and 1, while the amount stays 2.5.
  for (int i = 0; i < 27; ++i) cords[static_cast<size_t>(i)] = static_cast<float>(i) + 0.5f;
  PutFloats(u"Cords", u"Routing", cords);
  PutFloats(u"Lags", u"Long", {0.1f, 0.2f, 0.3f, 0.4f});  // longer than its layout
  PutFloats(u"Glide", u"Short", {7.0f});                  // shorter
  PutFloats(u"Preset Initial Controllers", u"All", std::vector<float>(16, 64.0f));
  PutLabels(u"Preset Initial Controllers", u"All", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  PutFloats(u"Preset Initial Controllers", u"Gap", {1.0f});
  // Number 2 is missing. Labels are read up to the first gap, so 0 and 1 are kept and 3 is
  // dropped.
  PutLabels(u"Preset Initial Controllers", u"Gap", {0, 1, 3});
  PutFloats(u"Nonsense", u"x", {1.0f});
  {
    // A template whose data cannot be read: listed, without values.
    OsRegistryKey k;
    ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, TemplatesKey() + u"Bend", true), kOsRegOk);
  }

  ConvertTemplatesToV2();

  std::vector<std::u16string> list;
  ScanTemplateFolder(u"Envelope", list);
  EXPECT_EQ(list, std::vector<std::u16string>{u"Pad-Soft"});
  const std::string env = Dump(u"Envelope", u"Pad-Soft");
  EXPECT_NE(env.find("template|module=Envelope,name=Pad-Soft|\n"), std::string::npos) << env;
  EXPECT_NE(env.find("template/attack-1-time|type=float|0.25\n"), std::string::npos) << env;
  EXPECT_NE(env.find("template/release-2-level|type=float|0.25\n"), std::string::npos);
  EXPECT_NE(env.find("template/mode|type=long|2\n"), std::string::npos);
  EXPECT_NE(env.find("template/repeat|type=long|-2\n"), std::string::npos);
  // Relative to its block, so it applies to any envelope.
  TemplateEntry filter = Load(u"Envelope", u"Pad-Soft", u"Filter Envelope");
  EXPECT_EQ(filter.values.size(), 14u);
  // The file says only "mode". Loaded for the Filter Envelope it becomes number 671, and the long
  // kind survives the trip.
  EXPECT_EQ(filter.values[671], ControlValue::Int(2));

  const std::string cord = Dump(u"Cords", u"Routing");
  EXPECT_NE(cord.find("template/voice-cord|index=1|\ntemplate/voice-cord/source|type=long|0\n"
                      "template/voice-cord/destination|type=long|1\ntemplate/voice-cord/amount|type=float|2.5\n"),
            std::string::npos) << cord;
  // 27 floats at three to a cord make nine cords, so the last index is 9.
  EXPECT_NE(cord.find("template/voice-cord|index=9|\n"), std::string::npos);
  EXPECT_EQ(Load(u"Cords", u"Routing").values.size(), 27u);

  TemplateEntry lags = Load(u"Lags", u"Long");
  // The layout of Lags has two values, so the third and fourth floats are ignored.
  EXPECT_EQ(lags.values.size(), 2u);
  EXPECT_FLOAT_EQ(lags.values[116].AsFloat(), 0.2f);
  TemplateEntry glide = Load(u"Glide", u"Short");
  // A template shorter than its layout gives only the values it has; the rest are left out rather
  // than filled with zero.
  ASSERT_EQ(glide.values.size(), 1u);
  EXPECT_FLOAT_EQ(glide.values[63].AsFloat(), 7.0f);

  TemplateEntry all = Load(u"Preset Initial Controllers", u"All");
  ASSERT_EQ(all.labels.size(), 16u);
  EXPECT_EQ(all.labels[15], u"Label 15");
  // Stored as the float 64.0, but this parameter is a long, so it comes back as an Int.
  EXPECT_EQ(all.values[524], ControlValue::Int(64));
  EXPECT_EQ(Load(u"Preset Initial Controllers", u"Gap").labels,
            (std::vector<std::u16string>{u"Label 0", u"Label 1"}));

  list.clear();
  ScanTemplateFolder(u"Nonsense", list);
  EXPECT_TRUE(list.empty()) << "a kind without a layout is not converted";

  // The mark is set; a second call converts nothing again.
  OsRegistryKey k;
  ASSERT_EQ(k.Open(OsRegistryHive::kCurrentUser, TemplatesKey()), kOsRegOk);
  uint32_t mark = 0;
  ASSERT_EQ(k.GetDword(u"ConvertedToV2", &mark), kOsRegOk);
  EXPECT_EQ(mark, 1u);
  // The converted file is removed first, so a second conversion would show itself by bringing it
  // back.
  ASSERT_TRUE(DeleteTemplateFile(u"Envelope", u"Pad-Soft"));
  ConvertTemplatesToV2();
  EXPECT_FALSE(std::filesystem::exists(TemplateFilePath(u"Envelope", u"Pad-Soft")));
  // The old data stays.
  OsRegistryKey old;
  // Opened for reading and without creating, so success proves that the key is still there.
  EXPECT_EQ(old.Open(OsRegistryHive::kCurrentUser, TemplatesKey() + u"Envelope", false, kOsRegRead), kOsRegOk);
}

TEST_F(TemplateConversion, TheTableListsTheConvertedNamesInTheStoresOrder) {
  PutFloats(u"LFO", u"b", {1.0f, 2.0f});
  PutFloats(u"LFO", u"a", {1.0f});
  PutFloats(u"LFO", u"Bad", {});
  ConvertTemplatesToV2();
  std::vector<std::u16string> list;
  ScanTemplateFolder(u"LFO", list);
  // Sorted by name the list would be Bad, a, b. Getting the order in which the templates were
  // stored shows that the conversion also wrote the table of contents. Bad has no floats and is
  // listed all the same.
  EXPECT_EQ(list, (std::vector<std::u16string>{u"b", u"a", u"Bad"}));
  // LFO templates are relative to LFO 1: applied to LFO 2 they set its values.
  TemplateEntry b = Load(u"LFO", u"b", u"LFO 2");
  // The first LFO value is number 105 for LFO 1 and 110 for LFO 2; the section title given to Load
  // decides which is set.
  EXPECT_FLOAT_EQ(b.values[110].AsFloat(), 1.0f);
  EXPECT_EQ(b.values[111], ControlValue::Int(2));  // the shape is a long
}

TEST_F(TemplateConversion, NoTemplatesKeyConvertsNothingAndMarksNothing) {
  ConvertTemplatesToV2();
  OsRegistryKey k;
  // Opened without creating, since the check would otherwise make the very key it looks for. No
  // key also means no mark.
  EXPECT_NE(k.Open(OsRegistryHive::kCurrentUser, TemplatesKey(), false, kOsRegRead), kOsRegOk);
  EXPECT_FALSE(std::filesystem::exists(GetTemplatesFolder()));
}

// The templates' parameter paths: the four tables, the lookups both ways,
// section prefixes and the cord pages' index offsets.
#include <gtest/gtest.h>

#include <set>

#include "views/templates/TemplatePaths.h"

namespace {

// Both sets are shared by all four tables, so a path or number that turns up in two different
// tables fails here, just like a repeat inside one table.
TEST(TemplatePaths, TheTablesHoldEveryPathAndNumberOnce) {
  EXPECT_EQ(VoiceTemplatePaths().size(), 637u);
  EXPECT_EQ(PresetTemplatePaths().size(), 128u);
  EXPECT_EQ(AuxEffectTemplatePaths().size(), 78u);
  EXPECT_EQ(TonegrabTemplatePaths().size(), 10u);
  std::set<std::string> paths;
  std::set<int32_t> ids;
  // The loop keeps addresses, so the tables are read in place rather than copied into the list.
  for (const auto* table : {&VoiceTemplatePaths(), &PresetTemplatePaths(), &AuxEffectTemplatePaths(), &TonegrabTemplatePaths()})
    for (const TemplatePathRow& row : *table) {
      EXPECT_TRUE(paths.insert(row.path).second) << row.path;
      EXPECT_TRUE(ids.insert(row.id).second) << row.id;
      // Every row goes both ways.
      EXPECT_EQ(TemplatePathToId(row.path), row.id);
      EXPECT_EQ(TemplateIdToPath(row.id), row.path);
    }
}

// A path that isn't found gives -1. Case counts and a trailing slash isn't trimmed: "transpose" is
// 0, while "Transpose" and "transpose/" both miss. 0 is a real number here, so callers must test
// for -1 and not for zero.
TEST(TemplatePaths, LookupsAreExact) {
  const struct {
    const char* path;
    int32_t id;
  } cases[] = {
      {"envelope/amp/attack-1-time", 630},
      {"envelope/aux/repeat", 674},
      {"transpose", 0},
      {"Transpose", -1},
      {"transpose/", -1},
      {"lfo/2/tempo-sync", 676},
      {"filter/designer-section/6/type", 409},
      {"oscillator/chorus-initial-itd", 60},
      {"voice-cord/18/amount", 182},
      {"voice-cord/19/source", 272},
      {"voice-cord/36/amount", 590},
      {"function-generator/3/trigger/63", 9192 + 133},
      {"initial-controller/5/amount", 513},
      {"effect/2/type", 4997},
      {"effect/2/parameter/24", 4997 + 25},
      {"aux-effect/1/type", 9093},
      {"aux-effect/3/wet-dry", 17286},
      {"tonegrab/key-scale", 12297},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(TemplatePathToId(c.path), c.id) << c.path;
  EXPECT_EQ(TemplatePathToIdW(u"effect/1/wet-dry"), 902);
  // A character outside ASCII makes the wide lookup miss; it isn't dropped or replaced to reach
  // "transpose".
  EXPECT_EQ(TemplatePathToIdW(u"transpos\u00e9"), -1);
  EXPECT_EQ(TemplateIdToPath(4997), "effect/2/type");
  // The reverse lookup reports a miss as the text "unknown", not as an empty string.
  EXPECT_EQ(TemplateIdToPath(4096), "unknown");
  EXPECT_EQ(TemplateIdToPath(-1), "unknown");
}

TEST(TemplatePaths, PrefixesMoveATemplateBetweenInstancesOfASection) {
  EXPECT_EQ(SectionPathPrefix("Effects 4"), "aux-effect/3");
  // A section without a path prefix gives an empty one.
  EXPECT_EQ(SectionPathPrefix("Effects C"), "");
  // The relative path drops the section and its instance, and a named instance such as "amp"
  // counts like a number.
  EXPECT_EQ(TemplateRelativePath("effect/1/parameter/3"), "parameter/3");
  EXPECT_EQ(TemplateRelativePath("function-generator/2/value/0"), "value/0");
  EXPECT_EQ(TemplateRelativePath("envelope/amp/attack-1-time"), "attack-1-time");
  // Saved from the amp envelope, applied to the filter's.
  EXPECT_EQ(TemplatePathToId(TemplateFullPath("Filter Envelope", TemplateRelativePath("envelope/amp/attack-1-time"))), 642);
  EXPECT_EQ(TemplatePathToId(TemplateFullPath("Effects 4", "wet-dry")), 17286);
  // With no prefix for the section, the joined path matches no row, so the lookup ends in -1 and
  // not in another section's parameter.
  EXPECT_EQ(TemplatePathToId(TemplateFullPath("Cords 01 - 01", "wet-dry")), -1);

  std::vector<std::string> parts{"x"};
  // Splitting appends to the vector and returns its whole size: the "x" already there plus four
  // parts makes 5.
  EXPECT_EQ(SplitTemplatePath("effect/1/parameter/3", &parts), 5u);
  EXPECT_EQ(parts, (std::vector<std::string>{"x", "effect", "1", "parameter", "3"}));
  EXPECT_EQ(PathLastComponent("volume"), "volume");
  // A path without a slash is its own parent, so code climbing upwards can't wait for an empty
  // string.
  EXPECT_EQ(PathParent("volume"), "volume");
  EXPECT_EQ(PathParent("lfo/1/shape"), "lfo/1");
}

TEST(TemplatePaths, CordPagesShiftTheirIndices) {
  // The offset is the page's first cord number less one, with or without "Preset" in front.
  EXPECT_EQ(CordIndexOffset(u"Cords 10 - 10"), 9);
  EXPECT_EQ(CordIndexOffset(u"Cords 19 - 19"), 18);
  EXPECT_EQ(CordIndexOffset(u"Cords 28 - 28"), 27);
  EXPECT_EQ(CordIndexOffset(u"Preset Cords 09 - 09"), 8);
  EXPECT_EQ(CordIndexOffset(u"Cords 01 - 01"), 0);
  // Voice cord 12 saved from the second page is index 3; on the third page it is cord 21.
  const int stored = TemplateIndexToStored(12, CordIndexOffset(u"Cords 10 - 10"));
  EXPECT_EQ(stored, 3);
  const int read = TemplateIndexFromStored(stored, CordIndexOffset(u"Cords 19 - 19"));
  EXPECT_EQ(TemplatePathToId("voice-cord/" + std::to_string(read) + "/source"), 278);
  // An index below the offset isn't stored as a negative number. Index 0 stays 0 with offset 9,
  // but reads back as 9, so this pair doesn't round trip.
  EXPECT_EQ(TemplateIndexToStored(0, 9), 0);
  EXPECT_EQ(TemplateIndexFromStored(0, 9), 9);
  EXPECT_EQ(TemplateIndexFromStored(5, 0), 5);
}

}  // namespace

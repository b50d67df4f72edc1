// The bridge of a preset's voices and zones: the selection both voice views
// share, its texts, and the voice and zone commands, each one undo step.
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/CMainFrame.h"
#include "resources/CorvelResources.h"
#include "tests/bridges/PresetPartsRig.h"

namespace {
namespace fs = std::filesystem;
using Set = CorvelNumberSet;

// Voice 1 of one zone, voices 2 and 3 of group 2 with three and two zones,
// voice 4 layered over voice 1's keys.
const std::vector<VoiceSpec> kVoices = {
    {1, 36, 47, {{60}}},
    {2, 48, 59, {{61, 48, 50}, {62, 51, 55}, {63, 56, 127}}},
    {2, 60, 72, {{64}, {65}}},
    {3, 40, 52, {{66}}},
};
const char* const kShape = "1:60 2:61,62,63 2:64,65 3:66";

struct ZonesRig : PresetPartsRig {
  ZonesRig() { Build(kVoices); }
  CMemoryVoiceZonesUiBridge& Z() { return *Zones(); }
};
}  // namespace

TEST(VoiceZonesBridge, TheFactoryGivesEachPartNodeItsBridgeAndMenus) {
  ZonesRig r;
  ASSERT_NE(r.Zones(), nullptr);
  ASSERT_NE(r.Links(), nullptr);
  ASSERT_NE(r.Processing(), nullptr);
  EXPECT_EQ(r.Zones()->objectMenuId, 253);
  EXPECT_EQ(r.Links()->objectMenuId, 255);
  EXPECT_EQ(r.Links()->contextMenuId, 256);
  EXPECT_EQ(r.Processing()->objectMenuId, 195);
  EXPECT_EQ(r.Zones()->Node()->Name(), u"Voices and Zones");
  EXPECT_EQ(r.Links()->Node()->Name(), u"Links");
  EXPECT_EQ(r.Processing()->Node()->Name(), u"Voice Processing");
  EXPECT_STREQ(r.Zones()->ViewClass()->name, "CCorvelVoiceZonesView");
  EXPECT_STREQ(r.Links()->ViewClass()->name, "CCorvelLinksView");
  EXPECT_STREQ(r.Processing()->ViewClass()->name, "CCorvelVoiceProcessingView");
  EXPECT_EQ(r.Processing()->VoiceZones(), r.Zones());
  std::unique_ptr<QMenu> context(r.Links()->GetContextMenu(false));
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(context->actions().size(), 1);
  EXPECT_EQ(context->actions().at(0)->text(), "&New Link\tCtrl+W");
  EXPECT_EQ(r.Zones()->GetContextMenu(false), nullptr);
  // The preset's menu, with each item in the state its rule gives it.
  std::vector<QMenu*> menus = r.Zones()->CreateObjectMenus(nullptr);
  ASSERT_EQ(menus.size(), 1u);
  r.Z().SetSelectedVoices({1});
  QStringList items;
  for (QAction* a : menus[0]->actions())
    if (!a->isSeparator() && a->data().toInt() < 33308)
      items << (r.Enabled(r.Zones(), a->data().toInt()) ? "+" : ".") + a->text();
  EXPECT_EQ(items, (QStringList{"+&New Voice\tCtrl+W", "+&Delete Voices\tDel", "+D&uplicate Voices",
                                "+New Sa&mple Zone\tAlt+W", ".Delete Sample &Zones\tDel", "+Du&plicate Sample Zones",
                                ".&Combine Voices", "+E&xpand Voice"}));
  for (QMenu* m : menus) delete m;
}

TEST(VoiceZonesBridge, SelectionKeepsZonesToOneVoiceAndForgetsTheGroup) {
  ZonesRig r;
  auto& z = r.Z();
  z.SetSelectedZones(1, {0, 2});
  EXPECT_EQ(z.SelectedVoices(), (Set{1}));
  EXPECT_TRUE(z.IsZoneSelected(1, 2));
  EXPECT_FALSE(z.IsZoneSelected(2, 2));
  uint16_t v = 0, zone = 0;
  z.GetSelectedItem(&v, &zone, 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(zone, 2);
  z.AddSelectedZones(1, {1});
  EXPECT_EQ(z.SelectedZones(), (Set{0, 1, 2}));
  // Zones of another voice start a selection of their own.
  z.AddSelectedZones(2, {1});
  EXPECT_EQ(z.SelectedVoices(), (Set{2}));
  EXPECT_EQ(z.SelectedZones(), (Set{1}));
  z.SelectAllVoices(2);
  EXPECT_EQ(z.SelectedGroup(), 2);
  EXPECT_EQ(z.SelectedVoices(), (Set{1, 2}));
  z.AddSelectedVoices({0});
  EXPECT_EQ(z.SelectedGroup(), -2);
  EXPECT_TRUE(z.SelectedZones().empty());
  z.GetSelectedItem(&v, &zone, 2);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(zone, CMemoryVoiceZonesUiBridge::kNone);
  z.SelectAllVoices(-1);
  EXPECT_EQ(z.SelectedVoices(), (Set{0, 1, 2, 3}));
  EXPECT_EQ(z.SelectedGroup(), -1);
  z.ClearSelection();
  z.GetSelectedItem(&v, &zone, 0);
  EXPECT_EQ(v, CMemoryVoiceZonesUiBridge::kNone);
  EXPECT_EQ(zone, CMemoryVoiceZonesUiBridge::kNone);
  EXPECT_EQ(z.SelectedGroup(), -2);
}

TEST(VoiceZonesBridge, IndexShiftingFollowsInsertedAndRemovedObjects) {
  ZonesRig r;
  auto& z = r.Z();
  z.SetSelectedVoices({1, 3});
  z.OnVoiceInserted(CMemoryVoiceZonesUiBridge::kNone);
  EXPECT_EQ(z.SelectedVoices(), (Set{1, 3}));
  z.OnVoiceInserted(2);
  EXPECT_EQ(z.SelectedVoices(), (Set{1, 2, 4}));
  z.SetSelectedZones(1, {0, 2});
  // An unselected voice still moves the higher numbers down, and the zones go.
  z.OnVoiceRemoved(0);
  EXPECT_EQ(z.SelectedVoices(), (Set{0}));
  EXPECT_TRUE(z.SelectedZones().empty());
  z.SetSelectedZones(1, {0, 2});
  z.OnZoneInserted(1, 1);
  EXPECT_EQ(z.SelectedZones(), (Set{0, 1, 3}));
  z.OnZoneRemoved(1, 0);
  EXPECT_EQ(z.SelectedZones(), (Set{0, 2}));
  EXPECT_EQ(z.SelectedVoices(), (Set{1}));
  // A zone of another voice: that voice is selected with only the new zone,
  // not with zone numbers of the voice before.
  z.OnZoneInserted(2, 0);
  EXPECT_EQ(z.SelectedVoices(), (Set{2}));
  EXPECT_EQ(z.SelectedZones(), (Set{0}));
  z.SetSelectedZones(1, {0, 2});
  z.OnZoneRemoved(2, 1);
  EXPECT_EQ(z.SelectedVoices(), (Set{2}));
  EXPECT_TRUE(z.SelectedZones().empty());
}

TEST(VoiceZonesBridge, OneVoiceOfOneZoneIsSelectedWhenThePresetHasNoLinks) {
  const struct {
    std::vector<VoiceSpec> voices;
    std::vector<int> links;
    bool selected;
  } cases[] = {
      {{{1, 0, 127, {{60}}}}, {}, true},
      {{{1, 0, 127, {{60}}}}, {16383}, false},
      {{{1, 0, 127, {{60}, {61}}}}, {}, false},
      {{{1, 0, 127, {{60}}}, {1, 0, 127, {{60}}}}, {}, false},
  };
  for (const auto& c : cases) {
    PresetPartsRig r;
    // The preset's parts are made anew over the preset as built.
    r.Build(c.voices, c.links);
    CorvelNode::Delete(r.PresetNode());
    r.rig.Bridge()->OnRefresh();
    r.PresetNode()->EnsurePopulated();
    EXPECT_EQ(r.Zones()->SelectedVoices(), c.selected ? Set{0} : Set{}) << c.voices.size() << c.links.size();
  }
}

// What a view does with the MIDI keys it hears: a first key selects the
// voices on it, the same key again steps through them, another key selects
// the voices over the span between the two.
TEST(VoiceZonesBridge, SelectionByKeyRangeStepsThroughLayeredVoices) {
  ZonesRig r;
  auto& z = r.Z();
  const struct {
    int low, high, n;
    Set selected;
  } steps[] = {
      {45, 45, -1, {0, 3}},  // key 45: voices 1 and 4
      {45, 45, 0, {0}},      {45, 45, 1, {3}},  {45, 45, 2, {0}},  // n = candidates: the first again
      {45, 45, -7, {0}},     {100, 100, -1, {0}},  // nothing on key 100: as it was
      {47, 60, -1, {0, 1, 2, 3}}, {73, 127, 0, {0, 1, 2, 3}},
  };
  for (const auto& s : steps) {
    z.SelectVoicesByKeyRange(s.low, s.high, s.n);
    EXPECT_EQ(z.SelectedVoices(), s.selected) << s.low << ".." << s.high << " n " << s.n;
  }
  // Keys are taken as bytes: 256 + 45 is key 45.
  z.SelectVoicesByKeyRange(256 + 45, 256 + 45, 1);
  EXPECT_EQ(z.SelectedVoices(), (Set{3}));
}

TEST(VoiceZonesBridge, KeysPlayedInMidiEditSelectAndStepThroughVoices) {
  ZonesRig r;
  CVoiceKeySelection keys;
  const struct {
    uint8_t status, key, velocity;
    bool taken;
    Set selected;
  } notes[] = {
      {0x90, 45, 100, true, {0, 3}},  // voices 1 and 4 lie on key 45
      {0x80, 45, 64, false, {0, 3}},  // releases change nothing
      {0x90, 45, 0, false, {0, 3}},   // nor a note-on of velocity 0
      {0x93, 45, 90, true, {0}},      {0x90, 45, 90, true, {3}}, {0x90, 45, 90, true, {0}},
      {0x90, 62, 90, true, {0, 1, 2, 3}},  // the span 45..62
      {0x90, 65, 90, true, {2}},          // afresh: the voice on key 65
      {0xB0, 7, 90, false, {2}},
  };
  for (const auto& n : notes) {
    EXPECT_EQ(keys.OnMidi(r.Zones(), n.status, n.key, n.velocity), n.taken) << int(n.status) << " " << int(n.key);
    EXPECT_EQ(r.Z().SelectedVoices(), n.selected) << int(n.status) << " " << int(n.key);
  }
  EXPECT_EQ(keys.RememberedKey(), 65);
}

TEST(VoiceZonesBridge, GroupsInUseAndTheFirstFreeOne) {
  ZonesRig r;
  std::set<int> used;
  r.Z().CollectUsedGroups(&used);
  EXPECT_EQ(used, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(r.Z().FindFreeGroup(), 4);
  r.Build({{2, 0, 127, {{60}}}, {3, 0, 127, {{60}}}});
  EXPECT_EQ(r.Z().FindFreeGroup(), 1);
  std::vector<VoiceSpec> all;
  for (int g = 1; g <= 99; ++g) all.push_back({g, 0, 127, {{60}}});
  r.Build(all);
  EXPECT_EQ(r.Z().FindFreeGroup(), -1);
  r.Z().SelectAllVoices(57);
  EXPECT_EQ(r.Z().SelectedVoices(), (Set{56}));
}

TEST(VoiceZonesBridge, NumberRangesShowRunsAndStopAtTheFourth) {
  const struct {
    Set numbers;
    const char16_t* text;
  } cases[] = {
      {{0, 1, 2, 4}, u"1-3, 5"},           {{0, 2, 3, 5}, u"1, 3-4, 6"},
      {{0, 2, 4, 6}, u"1, 3, 5, 7..."},    {{0, 2, 4, 6, 7, 9}, u"1, 3, 5, 7..."},
      {{4}, u"5"},                         {{0, 1, 5, 6, 9, 11, 12}, u"1-2, 6-7, 10, 12..."},
  };
  for (const auto& c : cases) {
    std::u16string text = u"x ";
    CMemoryVoiceZonesUiBridge::FormatNumberRanges(&text, c.numbers);
    EXPECT_EQ(text, std::u16string(u"x ") + c.text);
  }
}

TEST(VoiceZonesBridge, CaptionsNameTheSelectionAndItsKeys) {
  ZonesRig r;
  auto& z = r.Z();
  std::u16string text = u"old";
  int low = -5, high = -5, zoneLow = 7, zoneHigh = 7;
  z.FormatVoiceSelection(&text, &low, &high);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);

  r.Build({{1, 36, 47, {{60}}}, {1, 48, 59, {{60}}}, {1, 36, 67, {{60}}}});
  z.SetSelectedVoices({2});
  z.FormatVoiceSelection(&text, &low, &high);
  EXPECT_EQ(text, u"Voice 3, C1 - G3");
  EXPECT_EQ(low, 36);
  EXPECT_EQ(high, 67);
  z.SetSelectedVoices({0, 1});
  z.FormatVoiceSelection(&text, &low, &high);
  EXPECT_EQ(text, u"2 voices, C1 - B2");

  r.Build(kVoices);
  z.SetSelectedVoices({0, 1, 3});
  z.FormatVoiceZoneSelection(&text, &low, &high, &zoneLow, &zoneHigh);
  EXPECT_EQ(text, u"Voices 1-2, 4");
  EXPECT_EQ(low, 36);
  EXPECT_EQ(high, 59);
  EXPECT_EQ(zoneLow, -1);
  EXPECT_EQ(zoneHigh, -1);
  z.SetSelectedVoices({2});
  z.FormatVoiceZoneSelection(&text, &low, &high, &zoneLow, &zoneHigh);
  EXPECT_EQ(text, u"Voice 3");
  z.SetSelectedZones(1, {1});
  z.FormatVoiceZoneSelection(&text, &low, &high, &zoneLow, &zoneHigh);
  EXPECT_EQ(text, u"Voice 2: Zone 2");
  EXPECT_EQ(low, 48);
  EXPECT_EQ(high, 59);
  EXPECT_EQ(zoneLow, 51);
  EXPECT_EQ(zoneHigh, 55);
  z.SetSelectedZones(1, {0, 2});
  z.FormatVoiceZoneSelection(&text, &low, &high, &zoneLow, &zoneHigh);
  EXPECT_EQ(text, u"Voice 2: Zones 1, 3");
  EXPECT_EQ(zoneLow, 48);
  EXPECT_EQ(zoneHigh, 127);

  // The frame's text of the nodes: the preset, then the counts or the selection.
  const std::u16string preset = r.Zones()->Owner()->GetDisplayName();
  EXPECT_EQ(r.Zones()->GetDescription(), preset + u" (4 voices)");
  z.SetSelectedVoices({});
  EXPECT_EQ(r.Processing()->GetDescription(), preset + u" ()");
  z.SetSelectedVoices({0});
  EXPECT_EQ(r.Processing()->GetDescription(), preset + u" (Voice 1, C1 - B1)");
  r.Build({{1, 0, 127, {{60}}}});
  EXPECT_EQ(r.Zones()->GetDescription(), preset + u" (1 voice)");
  EXPECT_EQ(CMemoryVoiceZonesUiBridge::FormatObjectId(7), u"P007");
  // The tree keeps the node's own name.
  EXPECT_EQ(r.Zones()->GetDisplayName(), u"Voices and Zones");
}

// Each command on a selection: the voices after it, as one undo step.
TEST(VoiceZonesBridge, EachCommandIsOneUndoStep) {
  const struct {
    const char* what;
    std::function<void(CMemoryVoiceZonesUiBridge&)> select;
    int command;
    uint32_t label;
    const char* after;
  } cases[] = {
      {"new voice", [](auto& z) { z.SetSelectedVoices({1}); }, 32795, 16391, "1:60 2:61,62,63 2:64,65 3:66 1:60"},
      {"delete voices", [](auto& z) { z.SetSelectedVoices({0, 2}); }, 32787, 16392, "2:61,62,63 3:66"},
      {"duplicate voices", [](auto& z) { z.SetSelectedVoices({0, 2}); }, 32839, 16390,
       "1:60 2:61,62,63 2:64,65 3:66 1:60 2:64,65"},
      {"combine voices", [](auto& z) { z.SetSelectedVoices({1, 2}); }, 32857, 16397, "1:60 2:61,62,63,64,65 3:66"},
      {"expand voice", [](auto& z) { z.SetSelectedVoices({1}); }, 32856, 16396, "1:60 2:61 2:62 2:63 2:64,65 3:66"},
      {"new zone", [](auto& z) { z.SetSelectedVoices({2}); }, 32835, 16394, "1:60 2:61,62,63 2:64,65,60 3:66"},
      {"delete zones", [](auto& z) { z.SetSelectedZones(1, {0, 2}); }, 32836, 16395, "1:60 2:62 2:64,65 3:66"},
      {"duplicate zones", [](auto& z) { z.SetSelectedZones(1, {0, 2}); }, 32840, 16393,
       "1:60 2:61,62,63,63,61 2:64,65 3:66"},
      // With only voices selected their first zones are copied.
      {"duplicate first zones", [](auto& z) { z.SetSelectedVoices({0, 2}); }, 32840, 16393,
       "1:60,60 2:61,62,63 2:64,65,64 3:66"},
      {"delete on zones", [](auto& z) { z.SetSelectedZones(2, {1}); }, 32789, 16395, "1:60 2:61,62,63 2:64 3:66"},
      {"delete on voices", [](auto& z) { z.SetSelectedVoices({3}); }, 32789, 16392, "1:60 2:61,62,63 2:64,65"},
      {"duplicate on zones", [](auto& z) { z.SetSelectedZones(2, {1}); }, 32906, 16393,
       "1:60 2:61,62,63 2:64,65,65 3:66"},
      {"duplicate on voices", [](auto& z) { z.SetSelectedVoices({3}); }, 32906, 16390,
       "1:60 2:61,62,63 2:64,65 3:66 3:66"},
      {"cut voices", [](auto& z) { z.SetSelectedVoices({1}); }, 57635, 16392, "1:60 2:64,65 3:66"},
      {"cut zones", [](auto& z) { z.SetSelectedZones(1, {1}); }, 57635, 16395, "1:60 2:61,63 2:64,65 3:66"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZonesRig r;
    ASSERT_EQ(r.Shape(), kShape);
    c.select(r.Z());
    ASSERT_TRUE(r.Enabled(r.Zones(), c.command));
    const size_t done = r.rig.hub->DoneCount();
    EXPECT_TRUE(r.Zones()->OnCommand(c.command));
    ExpectOneUndoStep(r, done, c.label, kShape, c.after, [&] { return r.Shape(); });
  }
}

TEST(VoiceZonesBridge, CommandsThatMakeObjectsClearTheSelectionAndCutFillsTheClipboard) {
  ZonesRig r;
  auto& z = r.Z();
  z.SetSelectedVoices({0, 2});
  EXPECT_TRUE(z.OnCommand(32839));
  EXPECT_TRUE(z.SelectedVoices().empty());
  z.SetSelectedZones(1, {0});
  EXPECT_TRUE(z.OnCommand(32840));
  EXPECT_TRUE(z.SelectedVoices().empty());
  // Deletes leave the selection to the views' shifting.
  z.SetSelectedVoices({4});
  EXPECT_TRUE(z.OnCommand(32787));
  EXPECT_EQ(z.SelectedVoices(), (Set{4}));
  // Combine keeps it when the command fails: the voices are not all there.
  z.SetSelectedVoices({1, 40});
  EXPECT_TRUE(z.OnCommand(32857));
  EXPECT_EQ(z.SelectedVoices(), (Set{1, 40}));

  // Cut of zones holds zones only, in ascending order, whatever was there.
  r.clipboard.CopyVoice(r.Preset()->GetVoices()->GetVoice(0));
  z.SetSelectedZones(1, {2, 0});
  EXPECT_TRUE(z.OnCommand(57635));
  EXPECT_EQ(CorvelFilledEntries(r.clipboard.voices), 0);
  ASSERT_EQ(CorvelFilledEntries(r.clipboard.zones), 2);
  EXPECT_EQ(r.clipboard.zones->GetZone(0)->originalKey, 61);
  EXPECT_EQ(r.clipboard.zones->GetZone(1)->originalKey, 63);
}

TEST(VoiceZonesBridge, EnableRulesKeepToTheBanksLimits) {
  std::vector<VoiceSpec> wide = {{1, 0, 127, {}}, {1, 0, 127, {}}};
  for (int i = 0; i < 200; ++i) wide[0].zones.push_back({60});
  for (int i = 0; i < 55; ++i) wide[1].zones.push_back({61});
  std::vector<VoiceSpec> full = {{1, 0, 127, {}}, {1, 0, 127, {{60}}}};
  for (int i = 0; i < 255; ++i) full[0].zones.push_back({60});
  const struct {
    const char* what;
    std::vector<VoiceSpec> voices;
    std::function<void(CMemoryVoiceZonesUiBridge&)> select;
    int command;
    bool enabled;
  } cases[] = {
      {"the last voice stays", {{1, 0, 127, {{60}}}}, [](auto& z) { z.SetSelectedVoices({0}); }, 32787, false},
      {"the last voice stays (cut)", {{1, 0, 127, {{60}}}}, [](auto& z) { z.SetSelectedVoices({0}); }, 57635, false},
      {"the last voice stays (delete)", {{1, 0, 127, {{60}}}}, [](auto& z) { z.SetSelectedVoices({0}); }, 32789,
       false},
      {"the last zone stays", kVoices, [](auto& z) { z.SetSelectedZones(1, {0, 1, 2}); }, 32836, false},
      {"delete needs a selection", kVoices, [](auto&) {}, 32787, false},
      {"zones selected: no duplicate voices", kVoices, [](auto& z) { z.SetSelectedZones(1, {0}); }, 32839, false},
      {"zones selected: delete acts on zones", kVoices, [](auto& z) { z.SetSelectedZones(1, {0}); }, 32789, true},
      {"combine needs two voices", kVoices, [](auto& z) { z.SetSelectedVoices({1}); }, 32857, false},
      {"combine up to 255 zones", wide, [](auto& z) { z.SetSelectedVoices({0, 1}); }, 32857, true},
      {"combine over 255 zones", full, [](auto& z) { z.SetSelectedVoices({0, 1}); }, 32857, false},
      {"expand needs two zones", kVoices, [](auto& z) { z.SetSelectedVoices({0}); }, 32856, false},
      {"expand one voice only", kVoices, [](auto& z) { z.SetSelectedVoices({1, 2}); }, 32856, false},
      {"a new zone below 255", wide, [](auto& z) { z.SetSelectedVoices({0}); }, 32835, true},
      {"no new zone at 255", full, [](auto& z) { z.SetSelectedVoices({0}); }, 32835, false},
      {"a new zone into one voice", kVoices, [](auto& z) { z.SetSelectedVoices({0, 1}); }, 32835, false},
      {"duplicate zones up to 255", wide, [](auto& z) { z.SetSelectedVoices({1}); }, 32840, true},
      {"duplicate zones over 255", full, [](auto& z) { z.SetSelectedZones(0, {0}); }, 32840, false},
      {"copy needs a voice", kVoices, [](auto&) {}, 57634, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PresetPartsRig r;
    r.Build(c.voices);
    c.select(*r.Zones());
    EXPECT_EQ(r.Enabled(r.Zones(), c.command), c.enabled);
    // A command whose rule says no does nothing when it comes all the same.
    if (!c.enabled) {
      const std::string shape = r.Shape();
      const size_t done = r.rig.hub->DoneCount();
      r.Zones()->OnCommand(c.command);
      EXPECT_EQ(r.Shape(), shape);
      EXPECT_EQ(r.rig.hub->DoneCount(), done);
    }
  }
}

TEST(VoiceZonesBridge, NewVoiceAndPasteStopAtTwoThousandVoicesAndLinks) {
  PresetPartsRig r;
  r.Build({{1, 0, 127, {{60}}}, {1, 0, 127, {{60}}}}, {16383});
  auto& z = *r.Zones();
  // Empty slots count: 2 voices and 2046 links.
  r.PutLinkAt(2045);
  EXPECT_FALSE(r.Enabled(&z, 32795));
  z.SetSelectedVoices({0});
  z.OnCommand(57634);
  // One voice on the clipboard fits no more either.
  EXPECT_FALSE(r.Enabled(&z, 57637));
  {
    EngineQuiesce change(r.rig.hub, false);
    delete r.Preset()->GetLinks()->RemoveAt(2045);
    change.Reattach(false);
  }
  // 2 + 2045 + 1 = 2048: the paste fits, a new voice too, a duplicate not.
  EXPECT_TRUE(r.Enabled(&z, 57637));
  EXPECT_TRUE(r.Enabled(&z, 32795));
  EXPECT_FALSE(r.Enabled(&z, 32839));
}

TEST(VoiceZonesBridge, PasteEnablingFollowsWhatTheClipboardHolds) {
  ZonesRig r;
  auto& z = r.Z();
  z.SetSelectedVoices({0});
  EXPECT_FALSE(r.Enabled(&z, 57637));
  z.OnCommand(57634);
  EXPECT_TRUE(r.Enabled(&z, 57637));
  z.ClearSelection();
  EXPECT_TRUE(r.Enabled(&z, 57637));  // voices go anywhere
  // Zones need exactly one voice to go into, with room for them.
  z.SetSelectedZones(1, {0, 1});
  z.OnCommand(57634);
  EXPECT_TRUE(r.Enabled(&z, 57637));
  z.SetSelectedVoices({0, 1});
  EXPECT_FALSE(r.Enabled(&z, 57637));
  z.ClearSelection();
  EXPECT_FALSE(r.Enabled(&z, 57637));
  std::vector<VoiceSpec> full = {{1, 0, 127, {}}};
  for (int i = 0; i < 254; ++i) full[0].zones.push_back({60});
  r.Build(full);
  z.SetSelectedVoices({0});
  EXPECT_FALSE(r.Enabled(&z, 57637));
}

TEST(VoiceZonesBridge, PastedVoicesMoveTheirKeysAndTakeANewGroup) {
  ZonesRig r;
  auto& z = r.Z();
  z.SetSelectedVoices({0, 1});
  EXPECT_TRUE(z.OnCommand(57634));
  const std::string shapeBefore = r.Shape(), keysBefore = r.Keys();
  r.AnswerPaste({4, 5}, 12, true);
  const size_t done = r.rig.hub->DoneCount();
  EXPECT_TRUE(z.OnCommand(57637));
  ASSERT_EQ(r.pasteRequests.size(), 1u);
  const CorvelPartPasteRequest& q = r.pasteRequests[0];
  EXPECT_EQ(q.kind, kTagVoice);
  EXPECT_EQ(q.selection, (Set{0, 1}));
  EXPECT_EQ(q.lowKey, 36);
  EXPECT_EQ(q.voice, 0xFFFF);
  EXPECT_TRUE(z.SelectedVoices().empty());
  // Group 4 is the first free one; a voice of one zone moves only its
  // original key, the others their zones' ranges too, held inside the keyboard.
  EXPECT_EQ(r.Shape(), shapeBefore + " 4:72 4:73,74,75");
  const std::string pastedKeys = " 48-59[0-127/72] 60-71[60-62/73 63-67/74 68-127/75]";
  EXPECT_EQ(r.Keys(), keysBefore + pastedKeys);
  ExpectOneUndoStep(r, done, 16409, keysBefore, keysBefore + pastedKeys, [&] { return r.Keys(); });
  EXPECT_EQ(r.Shape(), shapeBefore + " 4:72 4:73,74,75");
}

TEST(VoiceZonesBridge, PastedVoicesWithoutANewGroupOrAFreeOneGoIntoGroupOne) {
  for (const bool allUsed : {false, true}) {
    SCOPED_TRACE(allUsed);
    PresetPartsRig r;
    std::vector<VoiceSpec> voices = {{5, 36, 47, {{60}}}};
    if (allUsed)
      for (int g = 1; g <= 99; ++g) voices.push_back({g, 0, 127, {{61}}});
    r.Build(voices);
    auto& z = *r.Zones();
    z.SetSelectedVoices({0});
    z.OnCommand(57634);
    r.AnswerPaste({0}, 0, allUsed);
    EXPECT_TRUE(z.OnCommand(57637));
    CCorvelVoice* pasted = r.Preset()->GetVoices()->GetVoice(0);
    EXPECT_EQ(pasted->group + 1, 1);
    // No shift: the keys stay.
    EXPECT_EQ(ReadParam(pasted, 45), 36);
    EXPECT_EQ(pasted->GetZone(0)->originalKey, 60);
    EXPECT_EQ(r.Preset()->GetVoices()->GetVoice(1)->group + 1, 5);
  }
}

TEST(VoiceZonesBridge, PastedZonesGoIntoTheSelectedVoiceAtTheChosenPlaces) {
  ZonesRig r;
  auto& z = r.Z();
  z.SetSelectedZones(1, {0, 2});
  z.OnCommand(57634);
  z.SetSelectedZones(2, {1});
  const std::string before = r.Shape(), keysBefore = r.Keys();
  r.AnswerPaste({1, 2}, -12, false);
  const size_t done = r.rig.hub->DoneCount();
  EXPECT_TRUE(z.OnCommand(57637));
  ASSERT_EQ(r.pasteRequests.size(), 1u);
  EXPECT_EQ(r.pasteRequests[0].kind, kTagZone);
  EXPECT_EQ(r.pasteRequests[0].voice, 2);
  EXPECT_EQ(r.pasteRequests[0].selection, (Set{1}));
  EXPECT_EQ(r.pasteRequests[0].lowKey, 48);
  const std::string after = "1:60 2:61,62,63 2:64,49,51,65 3:66";
  EXPECT_EQ(r.Shape(), after);
  // Moved down an octave: 48-50 and 56-127 become 36-38 and 44-115.
  const std::string keys = r.Keys();
  EXPECT_NE(keys.find("36-38/49 44-115/51"), std::string::npos) << keys;
  ExpectOneUndoStep(r, done, 16409, before, after, [&] { return r.Shape(); });
  EXPECT_EQ(r.rig.hub->Undo(), true);
  EXPECT_EQ(r.Keys(), keysBefore);
}

TEST(VoiceZonesBridge, ACancelledPasteChangesNothingAndTheDefaultPlacementUsesTheSelection) {
  ZonesRig r;
  auto& z = r.Z();
  z.SetSelectedVoices({3});
  z.OnCommand(57634);
  z.SetSelectedVoices({1});
  r.CancelPaste();
  const size_t done = r.rig.hub->DoneCount();
  EXPECT_TRUE(z.OnCommand(57637));
  EXPECT_EQ(r.pasteRequests.size(), 1u);
  EXPECT_EQ(r.Shape(), kShape);
  EXPECT_EQ(r.rig.hub->DoneCount(), done);
  EXPECT_EQ(z.SelectedVoices(), (Set{1}));
  // Without a dialog the paste goes to the start of the selection, in a new group.
  CorvelSetPartPasteRunner(nullptr);
  EXPECT_TRUE(z.OnCommand(57637));
  EXPECT_EQ(r.Shape(), "1:60 4:66 2:61,62,63 2:64,65 3:66");
  z.ClearSelection();
  EXPECT_TRUE(z.OnCommand(57637));
  EXPECT_EQ(r.Shape(), "1:60 4:66 2:61,62,63 2:64,65 3:66 5:66");
}

TEST(VoiceProcessingBridge, DuplicateStopsDisabledAtTheNode) {
  ZonesRig r;
  r.Z().SetSelectedVoices({0});
  CorvelCommandUpdate u = r.Update(r.Processing(), 32906);
  EXPECT_FALSE(u.enabled);
  const std::string shape = r.Shape();
  EXPECT_TRUE(r.Processing()->OnCommand(32906));
  EXPECT_EQ(r.Shape(), shape);
  // Other commands go on to the preset's bridge and further up.
  EXPECT_TRUE(r.Processing()->OnCommand(57643));
}

// The frame puts each part node's menu between View and Options and routes
// the Edit menu's commands to the node's bridge.
TEST(PresetPartMenus, TheFrameShowsEachPartsMenuAndRoutesTheEditCommands) {
  ZonesRig r;
  if (r.rig.hub->Engine()) r.rig.hub->Engine()->realTime = false;
  CMainFrame frame(std::make_unique<CCorvelDoc>(nullptr));
  auto titles = [&] {
    QStringList out;
    for (QAction* a : frame.menuBar()->actions()) out << a->text();
    return out;
  };
  const struct {
    CCorvelUiBridge* bridge;
    const char* title;
    const char* shot;
  } nodes[] = {
      {r.Zones(), "&Preset", "menu-voices-zones.png"},
      {r.Links(), "&Links", "menu-links.png"},
      {r.Processing(), "&Voice Processing", "menu-voice-processing.png"},
  };
  r.Z().SetSelectedVoices({1});
  for (const auto& n : nodes) {
    frame.SelectNode(n.bridge, true, false);
    EXPECT_EQ(titles(), (QStringList{"&File", "&Edit", "&View", n.title, "&Options", "&Help"}));
    QMenu* menu = frame.menuBar()->actions().at(3)->menu();
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && !a->menu()) a->setEnabled(frame.RouteUpdate(a->data().toInt()).enabled);
    menu->adjustSize();
    EXPECT_TRUE(menu->grab().save(QString::fromStdString((fs::path("/tmp") / n.shot).string())));
  }
  // The voice processing menu holds the two template submenus.
  QStringList submenus;
  for (QAction* a : frame.menuBar()->actions().at(3)->menu()->actions())
    if (a->menu()) submenus << a->text() + QString::number(a->menu()->actions().size());
  EXPECT_EQ(submenus, (QStringList{"&Voice Processing Templates5", "&Templates5"}));
  // Duplicate stops disabled at the voice processing node; on the voices node it acts.
  EXPECT_FALSE(frame.RouteUpdate(32906).enabled);
  frame.SelectNode(r.Zones(), true, false);
  EXPECT_TRUE(frame.RouteUpdate(32906).enabled);
  EXPECT_TRUE(frame.RouteCommand(32906));
  EXPECT_EQ(r.Shape(), "1:60 2:61,62,63 2:64,65 3:66 2:61,62,63");
  // A pick in the node's menu runs its command.
  QAction* newVoice = frame.menuBar()->actions().at(3)->menu()->actions().at(0);
  ASSERT_EQ(newVoice->data().toInt(), 32795);
  newVoice->trigger();
  EXPECT_EQ(r.Shape(), "1:60 2:61,62,63 2:64,65 3:66 2:61,62,63 1:60");
  frame.ResetHistory();
  frame.SetCurrentNodeUi(nullptr);
  frame.SetInstrumentNodeUi(nullptr);
}

// Every menu of the frame that shows keys, opened from its title as the user
// does, with the title in the middle of the screen and near its right edge:
// the menu stays on the screen whole once its items have their images, and
// each key is drawn whole inside its item.
TEST(PresetPartMenus, EveryMenuShowsItsKeysWholeOnTheScreen) {
  ZonesRig r;
  if (r.rig.hub->Engine()) r.rig.hub->Engine()->realTime = false;
  CMainFrame frame(std::make_unique<CCorvelDoc>(nullptr));
  frame.resize(900, 600);
  frame.show();
  QApplication::processEvents();
  QMenuBar* bar = frame.menuBar();
  const QRect screen = frame.screen()->availableGeometry();
  struct Node {
    CCorvelUiBridge* bridge;
    const char* name;
  };
  const QString original = QApplication::style()->name();
  for (const char* style : {"fusion", "windows"})
  for (const Node& node : {Node{r.Links(), "links"}, Node{r.Zones(), "voices"}, Node{r.Processing(), "processing"}}) {
    QApplication::setStyle(QString::fromLatin1(style));
    frame.SelectNode(node.bridge, true, false);
    for (int title = 0; title < bar->actions().size(); ++title) {
      QMenu* menu = bar->actions().at(title)->menu();
      ASSERT_NE(menu, nullptr);
      for (const bool nearEdge : {false, true}) {
        SCOPED_TRACE(testing::Message() << style << ": " << node.name << " menu " << menu->title().toStdString()
                                        << (nearEdge ? " near the right edge" : ""));
        // The title's left end put 100 pixels inside the screen's right edge, or at its middle.
        const QRect t = bar->actionGeometry(bar->actions().at(title));
        const int titleX = bar->mapTo(&frame, t.topLeft()).x();
        frame.move((nearEdge ? screen.right() - 100 : screen.center().x()) - titleX, screen.top() + 40);
        QApplication::processEvents();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().at(title)).center());
        QApplication::processEvents();
        ASSERT_TRUE(menu->isVisible());
        EXPECT_TRUE(screen.contains(menu->geometry())) << "menu at " << menu->geometry().x() << "," << menu->geometry().y()
                                                       << " " << menu->width() << "x" << menu->height();
        const QImage shot = menu->grab().toImage();
        for (QAction* a : menu->actions()) {
          if (a->isSeparator() || !a->isVisible()) continue;
          const QString key = a->text().contains('\t') ? a->text().section('\t', 1) : a->shortcut().toString(QKeySequence::NativeText);
          if (key.isEmpty()) continue;
          const QRect item = menu->actionGeometry(a);
          // The rightmost ink of the item's row (its rows clear of the menu's
          // top and bottom lines), the key's last letter; a column marked all
          // the way down is the menu's frame.
          std::map<QRgb, int> colours;  // the item's commonest colour is its background
          for (int x = item.left(); x <= item.right(); ++x) ++colours[shot.pixel(x, item.top() + 2)];
          const QRgb background =
              std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
          int ink = -1, inside = item.right();
          for (int x = item.right(); x > item.left() && ink < 0; --x) {
            int marked = 0;
            for (int y = item.top() + 2; y <= item.bottom() - 2; ++y) marked += shot.pixel(x, y) != background;
            if (marked == item.height() - 4)
              inside = x - 1;
            else if (marked > 0)
              ink = x;
          }
          EXPECT_LT(ink, inside - 1) << key.toStdString() << " runs to the item's edge";
          EXPECT_GE(ink - menu->fontMetrics().horizontalAdvance(key), item.left()) << key.toStdString();
        }
        if (nearEdge && node.name == std::string("links") && title == 3)
          menu->grab().save(QString::fromStdString((fs::path("/tmp") / (std::string("menu-links-near-edge-") + style + ".png")).string()));
        menu->close();
        QApplication::processEvents();
      }
    }
  }
  QApplication::setStyle(original);
  frame.ResetHistory();
  frame.SetCurrentNodeUi(nullptr);
  frame.SetInstrumentNodeUi(nullptr);
}

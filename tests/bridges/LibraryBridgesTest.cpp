// The Library's bridges over a real index: the filter view's search text and
// category hide entries, the folders' columns, rows, counts and sorts.
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

#include "app/CorvelWindowUtils.h"
#include "engine/core/CorvelExecution.h"
#include "tests/bridges/LibraryRig.h"

namespace {

using Names = std::vector<std::u16string>;

// Two banks with four presets and three samples. "Piano" occurs in a bank name, in object names
// and as the category of Low C, which shows that the search text looks at names only. The
// categories "Strings" and "strings" differ only in case.
const std::vector<LibraryBank> kBanks = {
    {"Piano.tqb",
     {{{0, u"Grand \"Piano\"", u"Keys"}, {1, u"100% Strings", u"Strings"}, {2, u"Piano Pad", u"Pads"}},
      {{1, u"PIANO C3", u"Keys", 1024, false}, {2, u"Strings%", u"strings", 450, false}}}},
    {"orchestra.tqb", {{{0, u"Cello", u"String Section"}}, {{1, u"Low C", u"Piano", 2000, true}}}},
};

// Hints pile up over a test, so callers compare running totals rather than the count since the
// last step.
int Count(const std::vector<int>& hints, int code) { return static_cast<int>(std::count(hints.begin(), hints.end(), code)); }

TEST(LibraryBridges, TheSearchTextAndTheCategoryHideWhatDoesNotPass) {
  LibraryRig lib(kBanks);
  ASSERT_NE(lib.bridge, nullptr);
  EXPECT_EQ(lib.bridge->BankEntries().size(), 2u);
  // Four presets and three samples; banks have a list of their own.
  EXPECT_EQ(lib.bridge->ObjectEntries().size(), 7u);
  // The expected lists are in name order without regard to case, which is why orchestra.tqb stands
  // before Piano.tqb.
  const Names allPresets{u"100% Strings", u"Cello", u"Grand \"Piano\"", u"Piano Pad"};
  const Names allSamples{u"Low C", u"PIANO C3", u"Strings%"};
  const Names allBanks{u"orchestra.tqb", u"Piano.tqb"};
  // Search and category must both pass. "STR" with "STRINGS" keeps 100% Strings and Strings%,
  // drops Cello, whose category only begins alike, and keeps orchestra.tqb because the letters str
  // occur inside its name.
  struct Case {
    std::u16string search, category;
    Names presets, samples, banks;
  } cases[] = {
      {u"", u"<Any>", allPresets, allSamples, allBanks},
      {u"Piano", u"<Any>", {u"Grand \"Piano\"", u"Piano Pad"}, {u"PIANO C3"}, {u"Piano.tqb"}},
      // Quotes, percent signs and underscores are plain characters of the name.
      {u"\"piano\"", u"<Any>", {u"Grand \"Piano\""}, {}, {}},
      {u"%", u"<Any>", {u"100% Strings"}, {u"Strings%"}, {}},
      {u"_", u"<Any>", {}, {}, {}},
      {u"x' OR '1'='1", u"<Any>", {}, {}, {}},
      // The category must match whole, in any case; the banks know none.
      {u"", u"Strings", {u"100% Strings"}, {u"Strings%"}, allBanks},
      {u"STR", u"STRINGS", {u"100% Strings"}, {u"Strings%"}, {u"orchestra.tqb"}},
      {u"", u"String Section", {u"Cello"}, {}, allBanks},
      {u"", u"<Any>", allPresets, allSamples, allBanks},
  };
  // All cases run on the same filter, one after the other. The last repeats the first to show that
  // hidden entries come back once the filter is cleared.
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.search + u" / " + c.category).toStdString());
    // Each setter can filter by itself, so between these two calls the new text may be combined
    // with the previous category. Only the state after both is checked.
    lib.bridge->SetSearchText(c.search);
    lib.bridge->SetCategoryFilter(c.category);
    EXPECT_EQ(lib.Shown(kNodeLibraryPresetsFolder), c.presets);
    EXPECT_EQ(lib.Shown(kNodeLibrarySamplesFolder), c.samples);
    EXPECT_EQ(lib.Shown(kNodeLibraryBanksFolder), c.banks);
  }
}

TEST(LibraryBridges, OnlyANewTextRunsTheQueryAndEachFolderRefills) {
  LibraryRig lib(kBanks);
  ASSERT_NE(lib.bridge, nullptr);
  // A reference, not a copy, so that it also sees the hints sent later.
  std::vector<int>& hints = lib.r.hints.hints;
  lib.bridge->SetSearchText(u"Piano");
  // The text is kept in lower case, so "PIANO" below equals what is already set and runs no query.
  EXPECT_EQ(lib.bridge->SearchText(), u"piano");
  EXPECT_EQ(Count(hints, kHintLibraryFiltered), 3);  // banks, presets, samples
  lib.bridge->SetSearchText(u"PIANO");
  lib.bridge->SetCategoryFilter(u"<ANY>");
  EXPECT_EQ(Count(hints, kHintLibraryFiltered), 3);
  lib.bridge->SetCategoryFilter(u"Keys");
  EXPECT_EQ(lib.bridge->CategoryFilter(), u"keys");
  // One more real change adds one hint for each of the three folders, 3 + 3 = 6.
  EXPECT_EQ(Count(hints, kHintLibraryFiltered), 6);

  // After a repopulation the entries are found again with their flags as they were.
  const Names shown = lib.Shown(kNodeLibraryPresetsFolder);
  lib.bridge->RefilterEntries();
  // Still seven, so the entries are rebuilt and not added to the old ones.
  EXPECT_EQ(lib.bridge->ObjectEntries().size(), 7u);
  EXPECT_EQ(lib.Shown(kNodeLibraryPresetsFolder), shown);

  // A removed node's bridge leaves its list; one not there changes nothing.
  CCorvelUiBridge* cello = lib.r.map.Find(lib.Folder(kNodeLibraryPresetsFolder)->Children()[1]);
  lib.bridge->RemoveEntry(cello);
  // The second call with the same bridge finds nothing, so the count drops from 7 to 6 only once.
  lib.bridge->RemoveEntry(cello);
  EXPECT_EQ(lib.bridge->ObjectEntries().size(), 6u);
  lib.bridge->RemoveEntry(lib.bridge->BankEntries().front());
  // The same method serves both lists. Taking out a bank's entry leaves the entries of its objects
  // alone.
  EXPECT_EQ(lib.bridge->BankEntries().size(), 1u);
  EXPECT_EQ(lib.bridge->ObjectEntries().size(), 6u);
}

TEST(LibraryBridges, FoldersGiveTheirColumnsRowsCountsAndSorts) {
  LibraryRig lib(kBanks);
  ASSERT_NE(lib.bridge, nullptr);
  const std::u16string piano = (lib.root / "Piano.tqb").u16string();
  const std::u16string orchestra = (lib.root / "orchestra.tqb").u16string();
  // Each folder type is checked against its captions, its one right-aligned column, if there is
  // one, and its description with the item count.
  struct Case {
    int folder;
    QStringList captions;
    int rightAligned;  // -1 none
    std::u16string description;
  } cases[] = {
      {kNodeLibraryBanksFolder, {"Name", "In Folder", "Size", "Type", "Modified"}, 2, u"Banks (2 items)"},
      {kNodeLibraryPresetsFolder, {"Name", "In Bank", "Category"}, -1, u"Presets (4 items)"},
      {kNodeLibrarySamplesFolder, {"Name", "In Bank", "Category", "Size"}, 3, u"Samples (3 items)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    CCorvelUiBridge* folder = lib.FolderBridge(c.folder);
    ASSERT_NE(folder, nullptr);
    // A new widget for each folder, so columns of the previous one can't stay in the header.
    QTreeWidget list;
    EXPECT_EQ(folder->InsertColumns(&list), c.captions.size());
    for (int i = 0; i < c.captions.size(); ++i) {
      EXPECT_EQ(list.headerItem()->text(i), c.captions[i]);
      // Only the right-align bit is tested, as the value can carry vertical alignment as well.
      // With -1 no index matches, so every column must lack the bit.
      EXPECT_EQ((list.headerItem()->textAlignment(i) & Qt::AlignRight) != 0, i == c.rightAligned) << i;
    }
    EXPECT_EQ(folder->GetDescription(), c.description);
    // The display name is the description up to its first space: "Banks (2 items)" gives "Banks".
    EXPECT_EQ(folder->GetDisplayName(), c.description.substr(0, c.description.find(u' ')));
  }

  // Rows: the bank's path and the category; a sample's size in KB.
  QTreeWidget samples;
  CCorvelUiBridge* samplesFolder = lib.FolderBridge(kNodeLibrarySamplesFolder);
  // Columns go in before the rows, whose texts are read by column index below.
  samplesFolder->InsertColumns(&samples);
  samplesFolder->FillListView(&samples, true);
  ASSERT_EQ(samples.topLevelItemCount(), 3);
  QTreeWidgetItem* low = samples.topLevelItem(0);
  EXPECT_EQ(low->text(1).toStdU16String(), orchestra);
  EXPECT_EQ(low->text(2), QStringLiteral("Piano"));
  // The size belongs to the bank object interface, not to the plain node, so the cast has to
  // succeed before it is asked for.
  auto* lowNode = dynamic_cast<const CorvelBankObjectInterface*>(CCorvelUiBridge::NodeOfItem(low));
  ASSERT_NE(lowNode, nullptr);
  // Column and description show the same size but pass a different second argument to the
  // formatter, 3 here and 1 in the description.
  EXPECT_EQ(low->text(3).toStdU16String(), FormatByteSize(lowNode->GetObjectSize(), 3));
  EXPECT_TRUE(low->text(3).endsWith(QStringLiteral(" KB")));
  EXPECT_EQ(lib.r.map.Find(CCorvelUiBridge::NodeOfItem(low))->GetDescription(),
            u"Low C (" + FormatByteSize(lowNode->GetObjectSize(), 1) + u")");

  // By size, as numbers; by bank, upper case before lower case.
  auto sizes = [&](bool ascending) {
    // Sorts the one list in place, then reads the sizes from the nodes. The shown texts wouldn't
    // do, since they are rounded and would compare as characters.
    CCorvelUiBridge::SortRows(&samples, samplesFolder->GetCompareFunction(3), ascending);
    std::vector<uint32_t> out;
    for (int i = 0; i < samples.topLevelItemCount(); ++i)
      out.push_back(dynamic_cast<const CorvelBankObjectInterface*>(CCorvelUiBridge::NodeOfItem(samples.topLevelItem(i)))
                        ->GetObjectSize());
    return out;
  };
  const std::vector<uint32_t> up = sizes(true);
  EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
  EXPECT_LT(up.front(), 1024u) << "450 frames of 16 bits";
  // The longest sample has 2000 frames, which at 2 bytes each already make 4000 bytes. The
  // shortest has 450, or 900 bytes.
  EXPECT_GT(up.back(), 2048u);
  const std::vector<uint32_t> down = sizes(false);
  // Sorted when read backwards means descending.
  EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));

  QTreeWidget presets;
  CCorvelUiBridge* presetsFolder = lib.FolderBridge(kNodeLibraryPresetsFolder);
  presetsFolder->InsertColumns(&presets);
  presetsFolder->FillListView(&presets, true);
  CCorvelUiBridge::SortRows(&presets, presetsFolder->GetCompareFunction(1), true);
  // Both paths share the same folder, so the file names decide: the capital P has a lower code
  // than o. This order differs from the name order, which ignores case. Three presets come from
  // Piano.tqb, so row 3 is the first one from orchestra.tqb.
  EXPECT_EQ(presets.topLevelItem(0)->text(1).toStdU16String(), piano);
  EXPECT_EQ(presets.topLevelItem(3)->text(1).toStdU16String(), orchestra);
  CCorvelUiBridge::SortRows(&presets, presetsFolder->GetCompareFunction(2), true);
  // By category this is Keys, Pads, String Section, Strings. The space in "String Section" sorts
  // before the s of "Strings".
  EXPECT_EQ(LibraryRig::RowNames(presets), (Names{u"Grand \"Piano\"", u"Piano Pad", u"Cello", u"100% Strings"}));
  CCorvelUiBridge::SortRows(&presets, presetsFolder->GetCompareFunction(0), false);
  EXPECT_EQ(LibraryRig::RowNames(presets), (Names{u"Piano Pad", u"Grand \"Piano\"", u"Cello", u"100% Strings"}));

  // The bank files by their size on disk.
  QTreeWidget banks;
  CCorvelUiBridge* banksFolder = lib.FolderBridge(kNodeLibraryBanksFolder);
  banksFolder->InsertColumns(&banks);
  banksFolder->FillListView(&banks, true);
  CCorvelUiBridge::SortRows(&banks, banksFolder->GetCompareFunction(2), true);
  ASSERT_EQ(banks.topLevelItemCount(), 2);
  // Compared with the real files rather than the shown text. Equal sizes would pass as well, since
  // either order is then correct.
  EXPECT_LE(std::filesystem::file_size(CCorvelUiBridge::NodeOfItem(banks.topLevelItem(0))->GetPath()),
            std::filesystem::file_size(CCorvelUiBridge::NodeOfItem(banks.topLevelItem(1))->GetPath()));
}

TEST(LibraryBridges, SpaceOnALibrarySampleAuditionsIt) {
  LibraryRig lib(kBanks);
  CorvelNode* sample = lib.Folder(kNodeLibrarySamplesFolder)->Children()[0];
  CCorvelUiBridge* b = lib.r.map.Find(sample);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->ClassName(), "CCorvelLibrarySampleUiBridge");
  EXPECT_EQ(b->contextMenuId, 363);
  EXPECT_EQ(b->objectMenuId, 367);
  // The sample is made the frame's selection before the command is sent, as it would be when Space
  // is pressed in the list.
  lib.r.frame.selection = {b};
  ASSERT_TRUE(b->OnCommand(kCmdPlaySpace));
  EXPECT_TRUE(lib.r.hub->Execution()->AuditionActive());
  // Stop goes to the rig's own bridge, not to the sample's, and still ends the audition.
  lib.r.Bridge()->OnCommand(kCmdStop);
  EXPECT_FALSE(lib.r.hub->Execution()->AuditionActive());
  // A preset has no Space of its own.
  CCorvelUiBridge* preset = lib.r.map.Find(lib.Folder(kNodeLibraryPresetsFolder)->Children()[0]);
  // The selection moves to the preset first, so the sample can't answer for it. The false result
  // says the command was not handled.
  lib.r.frame.selection = {preset};
  EXPECT_FALSE(preset->OnCommand(kCmdPlaySpace));
}

}  // namespace
